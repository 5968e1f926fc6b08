#pragma once
// The GUI font over the system-font text. Game thread only.

#include <string>

#include "gui/font.h"
#include "gui/fontstyle.h"

namespace gui {

// The font of all GUI text: measures and draws with the system font through its own text style.
class UiImagefont : public Font {
public:
    // The font name is accepted for the callers' sake and not used: all text uses the system font.
    explicit UiImagefont(const std::string& fontName = "");

    int getWidth(const std::string& text) const override { return style_.getWidth(text); }
    int getHeight() const override { return style_.getHeight(); }
    // Byte position of the first character at which the summed character widths reach x; the length when
    // none does. Malformed UTF-8 counts one byte per character.
    int getStringIndexAt(const std::string& text, int x) const override;
    // Left-aligned through the graphics' drawText, at the widget-relative position given.
    void drawString(Graphics* graphics, const std::string& text, int x, int y, int unused) override;
    void setRowHeight(int height) override { style_.setRowHeight(height); }
    int getRowHeight() const override { return style_.getRowHeight(); }
    void setSize(int size) override { style_.setSize(size & 0xFF); }
    int getSize() const override { return style_.getSize(); }

    int getLineHeight() const { return style_.getLineHeight(); }
    const FontStyle& getStyle() const { return style_; }

private:
    FontStyle style_;
    bool drawing_ = false;
};

}  // namespace gui
