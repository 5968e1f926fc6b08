#pragma once
// Float to int conversions that are defined for every input: a plain cast is undefined for NaN and
// for values outside the int range.

// Truncates toward zero like a cast, saturating at the int range; NaN gives 0.
int truncateToInt(float value);
