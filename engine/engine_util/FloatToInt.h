#pragma once
// Float to int conversions that are defined for every input: a plain cast is undefined for NaN and
// for values outside the target range.

#include <cstdint>

// Truncates toward zero like a cast, saturating at the int range; NaN gives 0.
int truncateToInt(float value);

// The same, saturating at the 16-bit ranges.
int16_t truncateToInt16(float value);
uint16_t truncateToUint16(float value);
