#include "engine_util/FloatToInt.h"

#include <cstdint>

int truncateToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}
