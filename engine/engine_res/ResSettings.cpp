/*
 * Keeps the two reader settings in separate atomics, so threads read and set them without a lock;
 * the quality is clamped before it is stored.
 */
#include "engine_res/ResSettings.h"

#include <atomic>

namespace {
std::atomic<bool> gLoadOldVersion{false};
std::atomic<int> gTextureQuality{3};
}  // namespace

bool isLoadOldVersion() {
    return gLoadOldVersion.load();
}

void setLoadOldVersion(bool on) {
    gLoadOldVersion.store(on);
}

int getTextureQualityLevel() {
    return gTextureQuality.load();
}

void setTextureQualityLevel(int level) {
    gTextureQuality.store(level < 1 ? 1 : (level > 3 ? 3 : level));
}
