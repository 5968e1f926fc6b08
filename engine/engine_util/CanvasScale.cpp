#include "engine_util/CanvasScale.h"

#include <atomic>
#include <cmath>

#include "engine_util/PlatformServices.h"

namespace {
std::atomic<float> gCanvasScale{1.0f};
}

float getCanvasScale() {
    return gCanvasScale.load(std::memory_order_relaxed);
}

void setCanvasScale(float scale) {
    // Input divides by the scale: zero, negative and non-finite scales would make coordinates garbage.
    if (!std::isfinite(scale) || !(scale > 0)) {
        platformLog("setCanvasScale: refused scale %g, keeping %g\n", static_cast<double>(scale),
                    static_cast<double>(getCanvasScale()));
        return;
    }
    gCanvasScale.store(scale, std::memory_order_relaxed);
}
