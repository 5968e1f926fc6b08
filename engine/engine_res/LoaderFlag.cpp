#include "engine_res/LoaderFlag.h"

#include <atomic>

namespace {
std::atomic<bool> gLoading{false};
}

bool isLoaderLoading() {
    return gLoading.load();
}
void setLoaderLoading(bool loading) {
    gLoading.store(loading);
}
