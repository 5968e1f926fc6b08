/*
 * Lowers the use count by compare-and-swap and stops at zero, so a surplus release changes
 * nothing.
 */
#include "engine_res/ResObject.h"

ResObject::~ResObject() = default;

void ResObject::releaseUse() {
    int32_t n = useCount_.load();
    while (n > 0 && !useCount_.compare_exchange_weak(n, n - 1)) {
    }
}
