/*
 * Keeps one atomic flag shared by all threads and a separate mark for each thread, which starts
 * out false.
 */
#include "engine_res/LoaderFlag.h"

#include <atomic>

namespace {
std::atomic<bool> gLoading{false};
thread_local bool tLoaderThread = false;
}  // namespace

bool isLoaderLoading() {
    return gLoading.load();
}
void setLoaderLoading(bool loading) {
    gLoading.store(loading);
}

void markLoaderThread() {
    tLoaderThread = true;
}
bool onLoaderThread() {
    return tLoaderThread;
}
