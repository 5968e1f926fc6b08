#pragma once

#include "gui/graphics.h"

namespace gui {

class Image;

// Stretches an image along a length by slices: its first 10 and last 10 pixels at the two ends, its middle
// repeated in between, the last repetition cut at 10 pixels before the far end. Vertical runs down from
// (across, 0); horizontal runs right from (0, across). An image of 20 pixels or less along the run has no
// middle and is drawn once, unsliced.
void drawThreeSlice(Graphics* graphics, Image* image, int length, int across, bool vertical,
                    const ViewFactors* factors);

}  // namespace gui
