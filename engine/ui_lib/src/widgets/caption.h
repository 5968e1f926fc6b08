#pragma once
// Caption handling shared by the text widgets.

#include <string>

#include "gui/font.h"
#include "gui/stringexcerpt.h"
#include "gui/widget.h"

namespace gui {

// Enter and Space act on buttons, check boxes and radio buttons.
inline bool isActivationKey(const KeyEvent& event) {
    const int value = event.getKey().getValue();
    return value == 10 || value == 32;
}

// Lays the caption out as the caption text, the block first sized width x height.
inline void layoutCaption(StringExcerpt& text, Font* font, const std::string& caption, int width,
                          int height) {
    text.setSize(width, height);
    text.setText(caption, font);
}

// Alignment offsets that centre the laid-out caption in the widget; with floorSlack a slack of less than
// 2 pixels gives an offset of 0. Division truncates toward zero.
inline void centreCaption(Widget& widget, const StringExcerpt& text, bool floorSlack) {
    const int dw = widget.getWidth() - text.getWidth();
    const int dh = widget.getHeight() - text.getHeight();
    const int x = floorSlack && dw < 2 ? 0 : dw / 2;
    const int y = floorSlack && dh < 2 ? 0 : dh / 2;
    widget.setAlign(x, y, widget.getAlign().kind);
}

}  // namespace gui
