// The demo game's pictures, drawn in code: the field's tiles, the walking hero, the guide, coins,
// flags, the title picture and small UI pieces for the archive; the logo, copyright and loading
// pictures of the bundle.
#pragma once

#include <string>

#include "Canvas.h"

namespace demoart {

// Sub-images of the tile sheet, 32 x 32 each, in one row.
enum Tile { kGrass, kFlowers, kSand, kWater, kWaterB, kStone, kTree, kTileCount };

Canvas tileSheet();
// Eight frames of 32 x 48: walking right (0 to 3), walking left (4 to 7).
Canvas heroSheet();
// Two frames of 32 x 48.
Canvas guideSheet();
// Four frames of 16 x 16.
Canvas coinSheet();
// Two frames of 32 x 48.
Canvas flagSheet();
// The title picture behind the login window: 1136 x 640.
Canvas titlePicture();
// The chat button (64 x 64) and the marker of a touched spot (24 x 24), side by side.
Canvas uiSheet();

// Pictures of the bundle, 1136 x 640 unless said otherwise.
Canvas logoPicture();
Canvas copyrightPicture();
// Loading and update backgrounds, three moods.
Canvas backgroundPicture(int which);
// 37 x 37, white on transparent.
Canvas checkmarkPicture();

}  // namespace demoart
