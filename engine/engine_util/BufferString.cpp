/*
 * Appends text and decimal numbers to one string, each call returning the builder so that calls
 * can be chained; a null text adds nothing.
 */
#include "engine_util/BufferString.h"

#include <cstdio>

BufferString::~BufferString() = default;

BufferString& BufferString::append(const char* text) {
    if (text) text_ += text;
    return *this;
}

BufferString& BufferString::appendUnsigned(uint32_t value) {
    char digits[128] = {};
    std::snprintf(digits, sizeof(digits), "%u", value);
    text_ += digits;
    return *this;
}

BufferString& BufferString::appendInt(int32_t value) {
    char digits[128] = {};
    std::snprintf(digits, sizeof(digits), "%d", value);
    text_ += digits;
    return *this;
}
