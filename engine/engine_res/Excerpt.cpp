/*
 * Holds what resource excerpts share: the starting file version, the view factors and the
 * process-wide teardown flag.
 */
#include "engine_res/Excerpt.h"

#include <atomic>

#include "engine_res/ResObject.h"
#include "engine_res/ResSettings.h"

namespace {
std::atomic<bool> gTearingDown{false};
}  // namespace

Excerpt::~Excerpt() = default;

ResExcerpt::ResExcerpt() : fileVersion_(isLoadOldVersion() ? 6 : 0) {}

ResExcerpt::~ResExcerpt() = default;

void ResExcerpt::setViewFactors(const float* factors) {
    // Null keeps the current factors.
    if (factors == nullptr) return;
    for (int i = 0; i < 4; ++i) view_[i] = factors[i];
}

bool ResExcerpt::resourcesTearingDown() {
    return gTearingDown.load();
}

void ResExcerpt::setResourcesTearingDown(bool on) {
    gTearingDown.store(on);
}

void ResExcerpt::releaseResource(ResObject* resource) {
    // The flag must be set before resources are deleted, or this would touch a freed one.
    if (resource != nullptr && !resourcesTearingDown()) resource->releaseUse();
}
