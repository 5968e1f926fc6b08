/*
 * Maps pixel offsets to character positions, stores a font's list of shader effects and supplies a
 * plain font that draws every byte as an 8 by 8 box.
 */
#include "gui/font.h"

#include "gui/graphics.h"
#include "gui/rectangle.h"

namespace gui {

int Font::getStringIndexAt(const std::string& text, int x) const {
    for (size_t n = 0; n < text.size(); ++n) {
        // Returns the length of the first prefix wider than x: at 8 pixels a character, x = 10
        // gives 2.
        if (x < getWidth(text.substr(0, n))) return static_cast<int>(n);
    }
    return static_cast<int>(text.size());
}

void Font::addShader(uint32_t color, float value, float dx, float dy) {
    shaders_.push_back({value, dx, dy, color});
}

void Font::addShader(const FontShader& shader) {
    shaders_.push_back(shader);
}

void Font::setShaders(const std::vector<FontShader>& shaders) {
    shaders_ = shaders;
}

int DefaultFont::getStringIndexAt(const std::string& text, int x) const {
    const int length = static_cast<int>(text.size());
    if (8 * length < x) return length;
    // With x = 10 the result is 1; a negative x gives 0.
    return x > 0 ? x / 8 : 0;
}

int DefaultFont::drawGlyph(Graphics* graphics, unsigned char glyph, int x, int y) {
    graphics->drawRectangle(Rectangle(static_cast<float>(x), static_cast<float>(y), 8, 8), nullptr, 0);
    return 8;
}

void DefaultFont::drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) {
    for (unsigned char c : text) x += drawGlyph(graphics, c, x, y);
}

}  // namespace gui
