#pragma once
// A laid-out block of colour text: the text split at line breaks, each piece one line or wrapped to the
// block's width, drawn through the GUI graphics or the engine's facade. The captions of the text widgets
// and the scripts' text objects are string excerpts. Game thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_res/Excerpt.h"
#include "gui/guitext.h"
#include "gui/rectangle.h"

class Graphic;

namespace gui {
class Font;
class Graphics;
}  // namespace gui

class StringExcerpt : public Excerpt {
public:
    StringExcerpt();
    ~StringExcerpt() override;

    // Stores the font when one is given (the font is not owned), stores the text and lays it out: wrapped
    // when the wrap flag is set, else one line per piece between line breaks.
    void setText(const std::string& text, gui::Font* font = nullptr);
    void setWrap(bool wrap, int preferredWidth);
    void setSize(int width, int height);
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    // The lines without escapes.
    const std::vector<std::string>& lines() const { return plainLines_; }
    const std::vector<gui::GuiText>& textLines() const { return lines_; }
    int lastLineIndex() const { return static_cast<int>(plainLines_.size()) - 1; }
    // The plain text of line i; empty past the lines.
    const std::string& lineAt(int i) const;
    // Measures every line again with the font.
    void remeasure();
    // Gives the font the size (the font may be shared: every user sees it) and lays out again; nothing when
    // it already has it.
    void setFontSize(int size);
    // Adds to the accumulated source text, takes the wrap settings and lays the whole text out again.
    void appendText(const char* text, size_t length, gui::Font* font, bool wrap, int preferredWidth);

    // Line i at (x, y + the heights of the lines before), through the GUI graphics; extra goes to the
    // graphics' text drawing.
    void draw(gui::Graphics* graphics, int extra, const gui::ViewFactors* factors, int x, int y);
    // The block centred vertically in the box; each line at x 1 (alignment 3), centred in the box width (2)
    // or at 0.
    void drawAligned(gui::Graphics* graphics, int extra, int alignment, const gui::ViewFactors* factors,
                     int boxWidth, int boxHeight);
    // Through the engine facade in its current colour.
    void drawOnGraphic(Graphic& graphic, int anchor, const gui::ViewFactors* factors, float x, float y);
    void drawColored(Graphic& graphic, int anchor, uint32_t color, float x, float y);
    // The font's shader list becomes one shader (the change stays on the font).
    void drawShadowed(Graphic& graphic, int anchor, uint32_t textColor, uint32_t shaderColor, float x,
                      float y, float value, float dx, float dy);

    const std::string& getText() const { return text_; }
    // The font laid out with: the one given, else the fallback font of laid-out text.
    gui::Font* getFont() const;
    bool isWrap() const { return wrap_; }
    int getPreferredWidth() const { return preferredWidth_; }
    const gui::ViewFactors& getViewFactors() const { return viewFactors_; }

private:
    void layoutLines();
    void layoutWrapped();
    void clearLayout();

    std::string text_;
    std::vector<gui::GuiText> lines_;
    gui::Font* font_ = nullptr;
    std::vector<std::string> plainLines_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool wrap_ = false;
    int32_t preferredWidth_ = 0;
    gui::ViewFactors viewFactors_;
    std::string source_;
};
