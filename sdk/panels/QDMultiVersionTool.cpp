/*
 * Turns device metrics into the landscape screen size and derives from it the centred login
 * rectangle and the full-screen payment rectangle.
 */
#include "sdk/panels/QDMultiVersionTool.h"

namespace sdk {

ScreenSize QDMultiVersionTool::getRectSize(const PanelMetrics& m) {
    if (m.systemVersion < 8.0) return {m.screenHeight, m.screenWidth};
    return {m.screenWidth, m.screenHeight};
}

Rect QDMultiVersionTool::getLoginRect(const PanelMetrics& m) {
    const ScreenSize s = getRectSize(m);
    float dx, dy;
    if (m.isTablet) {
        dx = 0.2f * s.width;
        dy = 0.28f * s.height;
    } else {
        dx = 0.083f * s.width;
        dy = (m.device.deviceType == "4" ? 0.158f : 0.092f) * s.height;
    }
    // Each inset is taken off twice to centre the panel: a 1024 x 768 tablet gives x 204.8, y
    // 215.04, width 614.4 and height 337.92.
    return {dx, dy, s.width - 2 * dx, s.height - 2 * dy};
}

Rect QDMultiVersionTool::getPayRect(const PanelMetrics& m) {
    const ScreenSize s = getRectSize(m);
    return {0, 0, s.width, s.height};
}

}  // namespace sdk
