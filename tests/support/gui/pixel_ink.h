#pragma once

#include "video/GlFixture.h"

namespace gui::test {

struct Box {
    int x, y, width, height;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Pixels of the read-back frame within tolerance of the colour, in the box.
inline int inkIn(const PixelFrame& frame, Box box, const Rgba& color, int tolerance = 60) {
    int count = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x)
            if (near(frame.at(x, y), color, tolerance)) ++count;
    return count;
}

}  // namespace gui::test
