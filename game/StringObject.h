// The scripts' text object: a text block that keeps the source text appended to it and is laid out with
// its own copy of the UI font's settings, so that resizing the object or giving it a shadow leaves the
// font of every widget alone. Game thread only.
#pragma once

#include <string>

#include "gui/stringexcerpt.h"
#include "gui/uiimagefont.h"

class StringObject : public StringExcerpt {
public:
    // The object's font takes the size and row height of the font given (none: the UI font's 14 and 16).
    explicit StringObject(const gui::Font* uiFont = nullptr) {
        font_.setSize(uiFont ? uiFont->getSize() : 14);
        font_.setRowHeight(uiFont ? uiFont->getRowHeight() : 16);
    }
    ~StringObject() override = default;

    // Appends the text and lays the whole text out in one line per piece, without wrapping.
    void append(const std::string& text) { appendText(text.data(), text.size(), &font_, false, 0); }
    gui::UiImagefont& font() { return font_; }

private:
    gui::UiImagefont font_;
};
