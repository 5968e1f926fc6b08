/*
 * Turns one device profile into the values that panels are laid out by. The tablet flag and the
 * height share test the same idiom, so they agree within one PanelMetrics.
 */
#include "sdk/panels/QDDevice.h"

#include "platform/DeviceProfile.h"

namespace sdk {

std::string QDDevice::getDeviceType(const std::string& machine) {
    static const struct {
        const char* model;
        const char* type;
    } kModels[] = {
        {"iPhone3,1", "4"}, {"iPhone3,2", "4"}, {"iPhone3,3", "4"}, {"iPhone4,1", "4"}, {"iPhone5,1", "5"},
        {"iPhone5,2", "5"}, {"iPhone5,3", "5"}, {"iPhone5,4", "5"}, {"iPhone6,1", "6"}, {"iPhone6,2", "6"},
        {"iPhone7,1", "7"}, {"iPhone7,2", "7"}, {"iPhone8,1", "8"}, {"iPhone8,2", "8"},
    };
    // The whole text must match exactly: "iPhone7,2" gives "7", while "iPhone9,1" or an empty text
    // passes through the table and gives "".
    for (const auto& m : kModels) {
        if (machine == m.model) return m.type;
    }
    return "";
}

float QDDevice::getRectSizeHeightPercent(bool tablet) {
    return tablet ? 0.3f : 0.15f;
}

QDDevice QDDevice::forProfile(const DeviceProfile& profile) {
    return {getDeviceType(profile.machine), getRectSizeHeightPercent(profile.idiom == DeviceIdiom::kPad)};
}

PanelMetrics PanelMetrics::forProfile(const DeviceProfile& profile) {
    // Assigning every field here means the defaults in the struct matter only for a PanelMetrics
    // made without a profile.
    PanelMetrics m;
    m.isTablet = profile.idiom == DeviceIdiom::kPad;
    m.systemVersion = profile.systemVersionNumber();
    m.screenWidth = profile.screenWidth;
    m.screenHeight = profile.screenHeight;
    m.device = QDDevice::forProfile(profile);
    return m;
}

PanelMetrics PanelMetrics::current() {
    return forProfile(deviceProfile());
}

}  // namespace sdk
