#include "engine_util/CanvasScale.h"

#include <atomic>

namespace {
std::atomic<float> gCanvasScale{1.0f};
}

float getCanvasScale() {
    return gCanvasScale.load(std::memory_order_relaxed);
}

void setCanvasScale(float scale) {
    gCanvasScale.store(scale, std::memory_order_relaxed);
}
