// Writers of animation (".dt1") and map (".dt2") files and of the excerpt records they embed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "res/ResWriters.h"

namespace testres {

// An image excerpt record. Versions 1, 3, 4 and 5 write the wide tail (two scales, blend kinds, angle,
// tier, visibility); 0, 2 and 7 and above the narrow one (one scale byte, angle); 6 none.
struct ImageRecord {
    std::int16_t offsetX = 0, offsetY = 0;
    std::int64_t imageId = 0;
    std::int16_t frameIndex = 0;
    std::uint8_t flip = 0;
    std::int16_t scaleX = 0, scaleY = 0;  // wide
    std::uint8_t blend = 0, fallbackBlend = 0;
    std::int16_t angle = 0;  // wide and narrow
    std::uint8_t tier = 1, visibleLowest = 1;
    std::uint8_t scale = 0;  // narrow
};
void writeImageRecord(BeWriter& w, const ImageRecord& r, int version);

// An animation excerpt record: offsets and the animation id.
struct AnimRecord {
    std::int16_t offsetX = 0, offsetY = 0;
    std::int64_t animId = 0;
};
void writeAnimRecord(BeWriter& w, const AnimRecord& r);

struct Dt1Excerpt {
    std::uint8_t type = 1;  // 3: an animation record follows; anything else: an image record
    ImageRecord image;
    AnimRecord anim;
};
inline Dt1Excerpt imagePiece(const ImageRecord& r) {
    return Dt1Excerpt{1, r, {}};
}
inline Dt1Excerpt animPiece(const AnimRecord& r) {
    return Dt1Excerpt{3, {}, r};
}

struct Dt1Frame {
    // Wide versions: angle, scale x and y (i16 each); narrow versions: angle as one byte and scaleX as
    // the one scale; version 6: none.
    std::int16_t angle = 0, scaleX = 10, scaleY = 10;
    std::vector<Dt1Excerpt> excerpts;
    std::int16_t width = 0, height = 0;  // written when there is an excerpt
    std::int16_t duration = 100, second = 0;
    std::vector<std::array<std::int16_t, 4>> rects;
    std::optional<std::int16_t> excerptCountOverride;
    std::optional<std::int16_t> rectCountOverride;
};

struct Dt1Anim {
    bool marker = true;  // false: the file starts with the id and has version 6
    std::int64_t id = 0;
    std::uint8_t version = 3;
    std::vector<Dt1Frame> frames;
    std::optional<std::int16_t> frameCountOverride;
    // Trailer (wide: angle, scale x, scale y; narrow: angle byte and scaleX; version 6: none).
    std::int16_t angle = 0, scaleX = 100, scaleY = 100;
};
Bytes makeDt1(const Dt1Anim& anim);

struct Dt2AnimTile {
    ImageRecord record;
    std::int16_t interval = 15;
};

// A typed map item: type 0 is an absent item (presence byte 0); 1 an image record; 3 an animation
// record; any other type is written as presence and type byte alone.
struct Dt2Item {
    std::uint8_t type = 0;
    ImageRecord image;
    AnimRecord anim;
};

struct Dt2Map {
    bool withId = true;  // the id is left out for the legacy layout
    std::int64_t id = 0;
    std::uint8_t tileWidth = 16, tileHeight = 16;
    std::int16_t rows = 0, cols = 0;
    std::int16_t parallaxA = 0, parallaxB = 0, third = 0;
    std::int16_t blockRows = 0, blockCols = 0;
    std::uint8_t cellWidth = 16, cellHeight = 16;
    Bytes blockGrid;        // blockRows x blockCols bytes, row by row
    int recordVersion = 0;  // the version the map's records are written in (0, or 6 for legacy)
    // rows x cols cells each, row by row (missing cells are empty).
    std::vector<std::optional<ImageRecord>> layers[3];
    std::vector<std::optional<Dt2AnimTile>> animTiles;
    // False: no cell is written whatever the header says (a grid announced beyond the data).
    bool writeCells = true;
    std::array<std::vector<ImageRecord>, 4> lists;
    std::vector<Dt2Item> elements, handles;
};
Bytes makeDt2(const Dt2Map& map);

}  // namespace testres
