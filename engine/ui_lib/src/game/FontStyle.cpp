/*
 * Holds a system font size with the line height and descent derived from it, and passes measuring
 * and drawing on to the system text functions. setSize() updates all three values together, so
 * size_ should not be changed on its own.
 */
#include "gui/fontstyle.h"

#include <algorithm>

#include "engine_video/opengl/SystemText.h"

FontStyle::FontStyle() {
    setSize(16);
}

void FontStyle::setSize(int size) {
    // Only the low byte is kept, so 256 becomes 0 and 300 becomes 44.
    size_ = static_cast<uint8_t>(size & 0xFF);
    // Line heights of sizes up to 255 fit 16 bits; the clamp keeps a bad font from wrapping.
    lineHeight_ = static_cast<uint16_t>(std::clamp(systemFontLineHeight(size_), 0, 0xFFFF));
    descent_ = systemFontDescent(size_);
}

int FontStyle::getWidth(const std::string& text) const {
    return measureSystemTextWidth(text, size_);
}

int FontStyle::getHeight() const {
    // rowHeight_ can raise the height but not lower it: a line height of 20 and a row height of 16
    // give 20.
    return std::max(systemFontLineHeight(size_), static_cast<int>(rowHeight_));
}

void FontStyle::drawString(Graphic& graphic, const std::string& text, int x, int y, uint32_t color,
                           int alignment, int style, const float* view) const {
    drawSystemText(graphic, text.data(), text.size(), static_cast<float>(x), static_cast<float>(y), color,
                   size_, alignment, style, view);
}

void FontStyle::drawStringScaled(Graphic& graphic, const char* text, size_t length, int x, int y,
                                 int alignment, uint32_t color, float value, float dx, float dy,
                                 uint32_t shadowColor, const float* view) const {
    drawSystemTextShadowed(graphic, text, length, static_cast<float>(x), static_cast<float>(y), color, size_,
                           alignment, value, dx, dy, shadowColor, view);
}
