/*
 * Splits a text into measured lines, at its line breaks or wrapped to a width, and draws them one
 * below another on a gui::Graphics or straight on a Graphic. Layout centres on setText, which
 * stores the text and rebuilds lines_ and plainLines_ for the draw methods and lineAt to read.
 * setWrap and setSize only store values, so they must come before the setText or appendText that
 * is to use them.
 */
#include "gui/stringexcerpt.h"

#include <algorithm>
#include <cmath>

#include "engine_util/FloatToInt.h"
#include "engine_video/opengl/Graphic.h"
#include "gui/font.h"

namespace {

// One font, made on first use, is shared by the excerpts without a font of their own; a size set
// through one of them applies to all.
gui::Font& fallbackFont() {
    static gui::DefaultFont font;
    return font;
}

// The pieces between line breaks; a text ending in a break gives a last, empty piece.
std::vector<std::string> splitLines(const std::string& text) {
    // "a", two breaks and "b" give three pieces, the middle one empty; an empty text gives one
    // empty piece, so there is at least one line.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

StringExcerpt::StringExcerpt() = default;
StringExcerpt::~StringExcerpt() = default;

gui::Font* StringExcerpt::getFont() const {
    return font_ != nullptr ? font_ : &fallbackFont();
}

void StringExcerpt::setText(const std::string& text, gui::Font* font) {
    // Null keeps the font already set; setFontSize relies on this.
    if (font != nullptr) font_ = font;
    text_ = text;
    plainLines_.clear();
    if (wrap_) {
        layoutWrapped();
    } else {
        layoutLines();
    }
}

void StringExcerpt::setWrap(bool wrap, int preferredWidth) {
    wrap_ = wrap;
    preferredWidth_ = preferredWidth;
}

void StringExcerpt::setSize(int width, int height) {
    width_ = width;
    height_ = height;
}

const std::string& StringExcerpt::lineAt(int i) const {
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const std::string none;
    return i >= 0 && static_cast<size_t>(i) < plainLines_.size() ? plainLines_[i] : none;
}

void StringExcerpt::remeasure() {
    for (gui::GuiText& line : lines_) line.measure(getFont());
}

void StringExcerpt::setFontSize(int size) {
    gui::Font* font = getFont();
    if (font->getSize() == size) return;
    font->setSize(size);
    // The lines were measured at the old size, so the same text is laid out again.
    setText(text_, nullptr);
}

void StringExcerpt::appendText(const char* text, size_t length, gui::Font* font, bool wrap,
                               int preferredWidth) {
    if (text != nullptr) source_.append(text, length);
    setWrap(wrap, preferredWidth);
    setText(source_, font);
}

void StringExcerpt::clearLayout() {
    lines_.clear();
    plainLines_.clear();
}

void StringExcerpt::layoutLines() {
    clearLayout();
    gui::Font* font = getFont();
    int total = 0;
    int widest = 0;
    for (const std::string& piece : splitLines(text_)) {
        gui::GuiText line;
        line.append(piece, font, true);
        total += line.measure(font);
        widest = std::max(widest, line.getWidth());
        plainLines_.push_back(line.getPlainText());
        lines_.push_back(std::move(line));
    }
    // A zero result keeps the size from before, such as one given by setSize.
    if (widest > 0) width_ = widest;
    if (total > 0) height_ = total;
}

void StringExcerpt::layoutWrapped() {
    if (preferredWidth_ > 0) {
        layoutLines();
        // layoutLines has just set width_ to the natural width. With a preferred width of 200, a
        // text 150 wide stays unwrapped and one 500 wide goes on to be wrapped at 200.
        if (preferredWidth_ >= width_) return;
        width_ = preferredWidth_;
        // Cleared, so the next setText wraps at width_ directly.
        preferredWidth_ = 0;
    }
    clearLayout();
    gui::Font* font = getFont();
    for (const std::string& piece : splitLines(text_))
        gui::GuiText::wrap(piece, width_, font, lines_, plainLines_);
    height_ = 0;
    for (gui::GuiText& line : lines_) height_ += line.measure(font);
}

void StringExcerpt::draw(gui::Graphics* graphics, int extra, const gui::ViewFactors* factors, int x, int y) {
    if (factors != nullptr) viewFactors_ = *factors;
    int top = y;
    for (gui::GuiText& line : lines_) {
        line.draw(graphics, getFont(), x, top, factors, extra);
        top += line.getHeight();
    }
}

void StringExcerpt::drawAligned(gui::Graphics* graphics, int extra, int alignment,
                                const gui::ViewFactors* factors, int boxWidth, int boxHeight) {
    // Centres the block by height_: 40 in a box of 100 starts at 30, and a taller text starts
    // above the box.
    int top = truncateToInt(static_cast<float>(boxHeight - height_) * 0.5f);
    for (gui::GuiText& line : lines_) {
        const int x = alignment == 3   ? 1
                      : alignment == 2 ? truncateToInt(static_cast<float>(boxWidth - line.getWidth()) * 0.5f)
                                       : 0;
        line.draw(graphics, getFont(), x, top, factors, extra);
        top += line.getHeight();
    }
}

void StringExcerpt::drawOnGraphic(Graphic& graphic, int anchor, const gui::ViewFactors* factors, float x,
                                  float y) {
    if (factors != nullptr) viewFactors_ = *factors;
    float top = y;
    for (gui::GuiText& line : lines_) {
        line.drawOnGraphic(graphic, getFont(), truncateToInt(x), truncateToInt(top), factors, anchor);
        top += static_cast<float>(line.getHeight());
    }
}

void StringExcerpt::drawColored(Graphic& graphic, int anchor, uint32_t color, float x, float y) {
    graphic.setColor(color);
    drawOnGraphic(graphic, anchor, nullptr, x, y);
}

void StringExcerpt::drawShadowed(Graphic& graphic, int anchor, uint32_t textColor, uint32_t shaderColor,
                                 float x, float y, float value, float dx, float dy) {
    gui::Font* font = getFont();
    // The shaders are replaced on the font itself and stay there after the draw, so other users of
    // the same font get them too.
    font->setShaders({});
    font->addShader(shaderColor, value, dx, dy);
    graphic.setColor(textColor);
    drawOnGraphic(graphic, anchor, nullptr, x, y);
}
