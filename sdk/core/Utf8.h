#pragma once
// UTF-8 reading shared by the SDK's text operations.

#include <cstddef>
#include <cstdint>

namespace sdk {

// The code point that starts at p (n bytes available) and its length in bytes; length 0 when the bytes
// start no valid, shortest-form sequence.
uint32_t decodeUtf8(const uint8_t* p, size_t n, size_t& length);
bool isUtf8(const uint8_t* p, size_t n);

}  // namespace sdk
