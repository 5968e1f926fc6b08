/*
 * Parses hexadecimal text into an integer and adds or subtracts colours channel by channel.
 */
#include "gui/color.h"

#include <algorithm>

namespace gui {

// An empty text or any invalid character gives 0. Beyond eight digits the high ones drop out;
// "ffffffff" becomes -1.
int hexToInt(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
    uint32_t value = 0;
    for (char c : text) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        value = value * 16 + digit;
    }
    return static_cast<int>(value);
}

namespace {
int clampChannel(int v) {
    return std::clamp(v, 0, 255);
}
}  // namespace

// Sums saturate, so 200 + 100 gives 255; the result's alpha is 255 whatever the operands had.
Color Color::operator+(const Color& o) const {
    return Color(clampChannel(r + o.r), clampChannel(g + o.g), clampChannel(b + o.b), 255);
}

Color Color::operator-(const Color& o) const {
    return Color(clampChannel(r - o.r), clampChannel(g - o.g), clampChannel(b - o.b), 255);
}

}  // namespace gui
