#pragma once
// The device facts that the panels lay out by: the model class of the hardware, the share of the
// screen height that the keyboard lift adds, and the screen and system of the device profile.

#include <string>

struct DeviceProfile;

namespace sdk {

struct QDDevice {
    std::string deviceType;               // model class: "4" to "8", or "" for every other model
    float rectSizeHeightPercent = 0.15f;  // 0.3 on a tablet, 0.15 on a phone

    // The model class of a hardware model text ("iPhone4,1" gives "4").
    static std::string getDeviceType(const std::string& machine);
    static float getRectSizeHeightPercent(bool tablet);
    static QDDevice forProfile(const DeviceProfile& profile);
};

// What a panel is laid out for, taken from the device profile when the panel's container is made.
struct PanelMetrics {
    bool isTablet = false;
    double systemVersion = 9.0;
    float screenWidth = 568;  // main-screen bounds as the platform reports them
    float screenHeight = 320;
    QDDevice device;

    static PanelMetrics forProfile(const DeviceProfile& profile);
    // The current device profile's.
    static PanelMetrics current();
};

}  // namespace sdk
