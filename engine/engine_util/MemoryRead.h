#pragma once
// Block read shared by the in-memory input streams.

#include <cstdint>
#include <cstring>

// Copies min(length, end - pos) bytes from data + pos and advances pos. -1 for a null buffer, a
// negative length, no data or a position at the end; 0 for length 0.
inline int32_t memoryBlockRead(const uint8_t* data, uint32_t end, uint32_t& pos, void* buffer,
                               int32_t length) {
    if (!buffer || length < 0 || !data || pos >= end) return -1;
    uint32_t n = end - pos;
    if (static_cast<uint32_t>(length) < n) n = static_cast<uint32_t>(length);
    std::memcpy(buffer, data + pos, n);
    pos += n;
    return static_cast<int32_t>(n);
}
