#pragma once

#include "gui/color.h"

namespace gui {

// The colour with amount added to each of red, green and blue (negative darkens), clamped to 0..255,
// keeping the colour's alpha: the highlight and shadow tones of the classic widget look.
inline Color shaded(const Color& color, int amount) {
    Color c = amount >= 0 ? color + Color(amount, amount, amount, 255) : color - Color(-amount, -amount, -amount, 255);
    c.a = color.a;
    return c;
}

}  // namespace gui
