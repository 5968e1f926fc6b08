#pragma once
// The panel rectangles: the landscape screen size, the rectangle of the login-side panels and that
// of the payment panels, for the metrics of the device.

#include "platform/DrawList.h"
#include "sdk/panels/QDDevice.h"

namespace sdk {

struct ScreenSize {
    float width = 0;
    float height = 0;
};

class QDMultiVersionTool {
public:
    // The main screen's bounds size, its sides exchanged below system version 8.0 (where the
    // platform reports them in portrait).
    static ScreenSize getRectSize(const PanelMetrics& metrics);
    // The landscape screen inset by dx and dy on each side: 0.2 W and 0.28 H on a tablet; on a phone
    // 0.083 W and 0.158 H for model class "4", else 0.092 H.
    static Rect getLoginRect(const PanelMetrics& metrics);
    // The whole landscape screen.
    static Rect getPayRect(const PanelMetrics& metrics);
};

}  // namespace sdk
