#pragma once

#include "gui/color.h"
#include "gui/graphics.h"

namespace gui {

// The classic raised or sunken outline of a w x h box with corner radius r: the top and left edges and
// their three corner arcs in topLeft, then the right and bottom edges and their arcs in bottomRight.
inline void drawBevel(Graphics* graphics, int w, int h, int r, const Color& topLeft, const Color& bottomRight,
                      const ViewFactors* factors) {
    const auto box = [](int x, int y, int size) {
        return Rectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(size),
                         static_cast<float>(size));
    };
    graphics->setColor(topLeft);
    graphics->drawLine(r, 0, w - r, 0, factors);
    graphics->drawLine(0, r, 0, h - r, factors);
    graphics->drawArc(180, 90, factors, false, box(0, 0, 2 * r));
    graphics->drawArc(270, 45, factors, false, box(w - 2 * r, 0, 2 * r));
    graphics->drawArc(135, 45, factors, false, box(0, h - 2 * r, 2 * r));
    graphics->setColor(bottomRight);
    graphics->drawLine(w, r, w, h - r, factors);
    graphics->drawLine(r, h, w - r, h, factors);
    graphics->drawArc(0, 90, factors, false, box(w - 2 * r, h - 2 * r, 2 * r));
    graphics->drawArc(315, 45, factors, false, box(w - 2 * r, 0, 2 * r));
    graphics->drawArc(90, 45, factors, false, box(0, h - 2 * r, 2 * r));
}

}  // namespace gui
