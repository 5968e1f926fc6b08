/*
 * Walks UTF-8 text from the front, one character at a time, to convert between bytes and UTF-16
 * units. All three functions step through characterAt, so they agree on where characters start,
 * even in malformed text.
 */
#include "platform/TextUnits.h"

namespace {

// The byte length of the character at text[i] (1 for a byte that starts none), and its UTF-16 units.
size_t characterAt(const std::string& text, size_t i, size_t& units) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // A character cut off by the end of the text counts as single bytes, which also keeps the loop
    // below within the text.
    if (i + length > text.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            length = 1;
            break;
        }
    }
    units = length == 4 ? 2 : 1;
    return length;
}

}  // namespace

size_t utf16Length(const std::string& text) {
    size_t total = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units = 0;
        i += characterAt(text, i, units);
        total += units;
    }
    return total;
}

size_t byteOffsetOfUtf16(const std::string& text, size_t units) {
    size_t counted = 0;
    for (size_t i = 0; i < text.size();) {
        size_t u = 0;
        const size_t length = characterAt(text, i, u);
        // The position falls inside a two-unit character: in "a" plus a four-byte character,
        // position 2 gives byte 1.
        if (counted + u > units) return i;
        counted += u;
        i += length;
        if (counted == units) return i;
    }
    return text.size();
}

size_t lastCharacterBytes(const std::string& text) {
    size_t last = 0;
    for (size_t i = 0; i < text.size();) {
        size_t units = 0;
        last = characterAt(text, i, units);
        i += last;
    }
    return last;
}
