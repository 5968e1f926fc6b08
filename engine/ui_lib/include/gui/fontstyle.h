// The small text style the GUI font measures and draws with: a system-font size, its cached line height and
// descent, and a row height that is the least height reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Graphic;

class FontStyle {
public:
    // Size 16 and row height 18.
    FontStyle();

    // Stores the size (its low 8 bits) and caches the system font's line height and descent for it.
    void setSize(int size);
    int getSize() const { return size_; }
    void setRowHeight(int height) { rowHeight_ = height; }
    int getRowHeight() const { return rowHeight_; }
    int getLineHeight() const { return lineHeight_; }
    float getDescent() const { return descent_; }

    // System-font width of the whole text at the style's size.
    int getWidth(const std::string& text) const;
    // The larger of the size's line height and the row height.
    int getHeight() const;

    // The text in colour (0xAARRGGBB) at (x, y); alignment 0 left, 1 right, 2 centre. view is the scale and
    // centre of a widget's view factors, or null.
    void drawString(Graphic& graphic, const std::string& text, int x, int y, uint32_t color, int alignment,
                    int style, const float* view) const;
    // length bytes of text with a shadow copy at (x + dx, y + dy) in the shadow colour under it.
    void drawStringScaled(Graphic& graphic, const char* text, size_t length, int x, int y, int alignment,
                          uint32_t color, float value, float dx, float dy, uint32_t shadowColor,
                          const float* view) const;

private:
    uint8_t size_ = 16;
    uint16_t lineHeight_ = 0;
    float descent_ = 0;
    int32_t rowHeight_ = 18;
};
