/*
 * Keeps the installed registry in one atomic pointer; it is not owned here and is never deleted.
 */
#include "engine_res/ExcerptHandles.h"

#include <atomic>

namespace {
std::atomic<ExcerptHandleRegistry*> gRegistry{nullptr};
}  // namespace

ExcerptHandleRegistry::~ExcerptHandleRegistry() = default;

void setExcerptHandleRegistry(ExcerptHandleRegistry* registry) {
    gRegistry.store(registry);
}

ExcerptHandleRegistry* getExcerptHandleRegistry() {
    return gRegistry.load();
}
