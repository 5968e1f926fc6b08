// Texts of the views in the system font: measured for layout, rasterised for the compositor. One
// font for the process behind one lock; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TextSize {
    float width = 0;
    float height = 0;
};

// The size of text at fontSize (points at scale 1), broken into lines at wrapWidth (0: only at line
// feeds). Zero without a system font.
TextSize measureText(const std::string& text, float fontSize, float wrapWidth = 0);

// Premultiplied RGBA rows from the top, as large as the text needs.
struct TextBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
// The text drawn at pixelSize in the colour 0xAARRGGBB, broken at wrapPixels (0: only at line
// feeds); empty without a system font or for an empty text.
TextBitmap rasterizeText(const std::string& text, int pixelSize, uint32_t argb, int wrapPixels = 0);
