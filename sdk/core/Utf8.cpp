/*
 * Decodes one UTF-8 sequence at a time and validates whole buffers by repeating that step; a
 * reported length of 0 is the failure signal, because a returned 0 may also be the code point
 * U+0000.
 */
#include "sdk/core/Utf8.h"

namespace sdk {

uint32_t decodeUtf8(const uint8_t* p, size_t n, size_t& length) {
    length = 0;
    if (n == 0) return 0;
    const uint8_t lead = p[0];
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    size_t size = 0;
    uint32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        size = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (size > n) return 0;
    for (size_t k = 1; k < size; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    // Indexed by sequence length: the bytes C0 80 decode to 0, below the two-byte minimum 0x80,
    // and are refused as overlong.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = size;
    return c;
}

bool isUtf8(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n;) {
        size_t length = 0;
        decodeUtf8(p + i, n - i, length);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace sdk
