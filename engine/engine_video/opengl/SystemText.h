// System-font text: every distinct text (size, colour, style) is rasterised once into the shared 1024 x 1024
// RGBA text atlas and drawn afterwards as a region of the atlas. Sizes are font sizes, positions GUI units.
// Game thread only, except the measuring functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine_util/TextureData.h"

class Graphic;

constexpr int kTextAtlasSize = 1024;

// A zeroed record of width x height with image and texture size both given, centre at half the size, opaque
// white packed in the pixel type, marked dirty, without pixels.
std::unique_ptr<TextureData> createTextureData(uint32_t width, uint32_t height, uint32_t pixelType);

// Makes the system font of that size the current one (nothing when it already is).
void selectSystemFont(int size);

// The atlas: a zeroed 1024 x 1024 RGBA 8888 record, marked dirty, and the system font at size 14. Without
// memory for the pixels the atlas stays without pixels and draws nothing; measuring still works.
void initTextAtlas();
// Deletes the atlas record and its GL texture, frees the pixels and destroys the font cache.
void releaseTextAtlas();
// Clears the atlas to transparent, empties its update area, marks it dirty and resets the cursors.
void clearTextAtlas();

// Width of the text in pixels: the cached width of the text at that pixel size, or else the widest of its
// lines in the system font, truncated. 0 without a system font.
int measureSystemTextWidth(std::string_view text, int size);
// Number of lines (pieces between "\n") x the line height of the size.
int measureSystemTextHeight(std::string_view text, int size);
// Line height of the size: the height of the sample text "字体" in the system font, cached.
int systemFontLineHeight(int size);
// Descent of the size: minus the system font's descender, truncated, cached.
float systemFontDescent(int size);

// Draws length bytes of text into the atlas pixels at (x, y) in the colour 0xAARRGGBB, wrapping characters
// within the atlas width; nothing for length 0 or without atlas pixels.
void rasterizeSystemText(const char* text, size_t length, int x, int y, uint32_t color, int size);

// Draws the text (anchor 0: left edge at x, 1: right edge, 2: centred), rasterising it first when the cache
// has no text of that size, colour and style. A text wider or taller than the atlas is never drawn; one that
// does not fit in the rows left waits for the next trim.
void drawSystemText(Graphic& graphic, const char* text, size_t length, float x, float y, uint32_t color,
                    int size, int anchor, int style, const float* view);
// The text at (x + dx, y + dy) in the shadow colour, then at (x, y) in its colour, both with style 0. value
// is not used.
void drawSystemTextShadowed(Graphic& graphic, const char* text, size_t length, float x, float y,
                            uint32_t color, int size, int anchor, float value, float dx, float dy,
                            uint32_t shadowColor, const float* view);

// The engine window's trim before each frame's drawing: when the row cursor is past the atlas height minus
// twice the current row height, or a text found no room, the atlas and the font cache are emptied. True when
// it trimmed.
bool trimTextAtlasIfNearlyFull();

struct TextAtlasCursor {
    int column = 0;
    int row = 0;
    int rowHeight = 0;
    bool trimRequested = false;  // a text found no room in the rows left
};
TextAtlasCursor getTextAtlasCursor();
// The atlas record (null before initTextAtlas); its pixels are owned by the atlas.
TextureData* getTextAtlasRecord();

// Installs the system-font text as the window's text atlas services and the facade's text backend.
void installSystemText();
