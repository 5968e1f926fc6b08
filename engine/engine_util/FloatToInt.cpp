/*
 * Converts in two stages: NaN and the int limits first, then the 16-bit range.
 */
#include "engine_util/FloatToInt.h"

#include <algorithm>

int truncateToInt(float value) {
    if (!(value == value)) return 0;
    // As a float INT32_MAX rounds up to 2147483648, so >= also catches that value.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}

int16_t truncateToInt16(float value) {
    return static_cast<int16_t>(std::clamp(truncateToInt(value), INT16_MIN, INT16_MAX));
}

uint16_t truncateToUint16(float value) {
    return static_cast<uint16_t>(std::clamp(truncateToInt(value), 0, UINT16_MAX));
}
