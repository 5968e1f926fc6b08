// The eight-value record of an excerpt that the scripts read (as 16-bit values):
// image excerpt: 1 left and 2 top of its bounds, 3 width and 4 height of its current sub-image,
//   7 the current sub-image index; 5, 6 and 8 are 0;
// animation excerpt: 1 left and 2 top of its bounds, 3 the animation's width (the largest frame width),
//   4 the first frame's height, 5 the animation's width again, 6 its height (the largest frame height),
//   8 its frame count; 7 is 0.
// Anything else gives eight zeros.
#pragma once

#include "game/ScriptAPI.h"

class Excerpt;

ExcerptRecord excerptRecord(Excerpt* excerpt);
