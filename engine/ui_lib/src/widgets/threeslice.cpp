/*
 * Works out slice positions on one axis only, and a lambda turns each into a vertical or
 * horizontal region draw.
 */
#include "threeslice.h"

#include <algorithm>

#include "gui/image.h"

namespace gui {

namespace {
constexpr int kEnd = 10;
}

void drawThreeSlice(Graphics* graphics, Image* image, int length, int across, bool vertical,
                    const ViewFactors* factors) {
    if (image == nullptr) return;
    const int along = vertical ? image->height() : image->width();
    const int thickness = vertical ? image->width() : image->height();
    // Source and destination of one slice, given along the run.
    auto slice = [&](int src, int dst, int size) {
        if (size <= 0) return;
        if (vertical) {
            graphics->drawImageRegion(image, 0, src, across, dst, thickness, size, 1, 1, 0, factors);
        } else {
            graphics->drawImageRegion(image, src, 0, dst, across, size, thickness, 1, 1, 0, factors);
        }
    };
    const int middle = along - 2 * kEnd;
    if (middle < 1) {
        slice(0, 0, along);
        return;
    }
    // Image of 30 pixels, length 45: middle is 10, the ends land at 0 and 35, and the loop draws
    // 10 at 10, 10 at 20 and 5 at 30. A middle below 1 has returned above, so the loop moves on.
    slice(0, 0, kEnd);
    slice(along - kEnd, length - kEnd, kEnd);
    for (int at = kEnd; at < length - kEnd; at += middle) slice(kEnd, at, std::min(middle, length - kEnd - at));
}

}  // namespace gui
