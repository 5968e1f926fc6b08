/*
 * Times the caret's blink and does the byte-level UTF-8 work behind typing and caret placement.
 * Nothing is stored here: the blink phase lives in the caller's blinkTime, so carets with separate
 * variables blink independently. Positions are byte offsets.
 */
#include "textediting.h"

#include <algorithm>

#include "gui/guitext.h"

namespace gui {

bool caretShown(uint32_t& blinkTime, uint32_t now) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512.
    const uint32_t since = now - blinkTime;
    if (since < 500) return false;
    if (since > 1500) blinkTime = now;
    return true;
}

std::string keyText(int value) {
    std::string out;
    const auto c = static_cast<unsigned>(value);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        // Two bytes are enough up to 0x7FF. The value 0xE9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool isUtf8(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + length > n) return false;
        // Keeps the lead byte's payload bits: mask 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        uint32_t c = b & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. E0 80 80 decodes
        // to 0, below the minimum 0x800.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

size_t characterEndAtOrAfter(const std::string& text, size_t offset) {
    size_t end = 0;
    while (end < offset && end < text.size()) end += static_cast<size_t>(utf8CharLength(text, static_cast<int>(end)));
    // A sequence cut short at the end could carry the last step past the text.
    return std::min(end, text.size());
}

}  // namespace gui
