// Colour text. Sections: tables; UTF-8 steps; parsing; measuring and wrapping; drawing.
#include "gui/guitext.h"

#include <algorithm>
#include <array>
#include <memory>

#include "engine_res/ImageExcerpt.h"
#include "engine_video/opengl/Graphic.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "gui/image.h"
#include "gui/uiimagecache.h"
#include "gui/widget.h"

namespace gui {

namespace {

// Tables

std::array<Color, GuiText::kPaletteSize>& palette() {
    static std::array<Color, GuiText::kPaletteSize> colors;
    return colors;
}

std::array<std::string, GuiText::kTextTableSize>& textTable() {
    static auto* table = new std::array<std::string, GuiText::kTextTableSize>;  // outlives static destruction
    return *table;
}

Font* fontOr(Font* font) {
    return font != nullptr ? font : Widget::getGlobalFont();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The UI image of an inline-image segment's colour index, or null.
std::shared_ptr<Image> inlineImage(int color) {
    // Image segments carry their text table index negated in the colour field: -12 means entry 12.
    // Text colours are 0 or more, so they end here with null.
    const int n = -color;
    if (n <= 0 || n >= GuiText::kTextTableSize || textTable()[n].empty()) return nullptr;
    return UiImageCache::getInstance()->getSharedImage(textTable()[n]);
}

const float* viewOf(const ViewFactors* f) {
    // A scale of exactly 1 by 1 counts as no view. Anything read beyond the first float depends on
    // the field order of ViewFactors.
    return f != nullptr && (f->scaleX != 1 || f->scaleY != 1) ? &f->scaleX : nullptr;
}

}  // namespace

// The current colour comes from the last segment, not from the other object's currentColor_.
// append() leaves its object at 0, yet a copy whose last text has colour 3 goes on in colour 3.
GuiText::GuiText(const GuiText& other)
    : segments_(other.segments_),
      currentColor_(other.segments_.empty() ? 0 : other.segments_.back().first),
      height_(other.height_),
      width_(other.width_) {}

GuiText& GuiText::operator=(const GuiText& other) {
    // The temporary goes through the copy constructor, so both ways of copying set the current
    // colour alike. This needs a move assignment to be declared; without one the line would call
    // itself for ever.
    if (this != &other) *this = GuiText(other);
    return *this;
}

void GuiText::setTable(const std::vector<uint32_t>& values, int first, int last) {
    if (first < 0) return;
    for (int i = first; i <= last && i < kPaletteSize && static_cast<size_t>(i) < values.size(); ++i) {
        const uint32_t v = values[i];
        // The value is read as alpha, red, green, blue from the top byte down: 0xFF102030 gives
        // 16, 32, 48 and then 255.
        palette()[i] = Color(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                             static_cast<int>(v & 0xFF), static_cast<int>(v >> 24));
    }
}

void GuiText::setTable(const std::vector<std::optional<std::string>>& values, int first, int last) {
    if (first < 0) return;
    for (int i = first; i <= last && i < kTextTableSize && static_cast<size_t>(i) < values.size(); ++i) {
        // A missing value keeps the old entry, while an empty string replaces it and makes the
        // index count as unset for inline images.
        if (values[i]) textTable()[i] = *values[i];
    }
}

const Color& GuiText::paletteColor(int index) {
    static const Color none;
    return index >= 0 && index < kPaletteSize ? palette()[index] : none;
}

const std::string& GuiText::tableText(int index) {
    static const std::string none;
    return index >= 0 && index < kTextTableSize ? textTable()[index] : none;
}

void GuiText::resetTables() {
    palette().fill(Color());
    for (std::string& s : textTable()) s.clear();
}

// UTF-8 steps

int utf8CharLength(const std::string& text, int position) {
    if (position < 0 || static_cast<size_t>(position) >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[position]);
    int length = 0;
    if (lead >= 0xC0 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF7) length = 4;
    // ASCII bytes, stray continuation bytes and cut-off sequences count as one byte, so a loop
    // stepping by this length always moves on. For E4 BD alone, length is 3 but only 2 bytes
    // exist, so the result is 1.
    if (length == 0 || static_cast<size_t>(position) + length > text.size()) return 1;
    for (int k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[position + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

int utf8PrevCharLength(const std::string& text, int position) {
    if (position <= 0) return 0;
    const int end = std::min(position, static_cast<int>(text.size()));
    if (end <= 0) return 0;
    // The lead byte is at most three continuation bytes back; it must reach exactly to the end.
    for (int start = end - 1; start >= 0 && start >= end - 4; --start) {
        // For E4 BD A0 and position 3 the walk stops at index 0, where the forward length 3 equals
        // the distance 3. For 61 80 the forward length is 1 but the distance 2, so only the last
        // byte is stepped over.
        const auto byte = static_cast<unsigned char>(text[start]);
        if ((byte & 0xC0) != 0x80) return utf8CharLength(text, start) == end - start ? end - start : 1;
    }
    return 1;
}

int byteIndexForWidth(const std::string& text, int limit, Font* font) {
    font = fontOr(font);
    int sum = 0;
    for (int i = 0; static_cast<size_t>(i) < text.size();) {
        const int length = utf8CharLength(text, i);
        sum += font->getWidth(text.substr(i, length));
        // The character that reaches the limit is already left out, so the part before the result
        // is narrower than the limit. With 8-pixel characters and a limit of 16, the sums 8 and 16
        // give index 1, although two characters would fill 16 exactly.
        if (sum >= limit) return i;
        i += length;
    }
    return static_cast<int>(text.size());
}

// Parsing

void GuiText::addPiece(const std::string& piece, int color, Font* font) {
    if (piece.empty()) return;
    const int width = font->getWidth(piece);
    // Neighbouring pieces of one colour merge, with their widths added rather than measured again
    // as a whole. Colours beyond the palette are stored as 0, which keeps later palette lookups in
    // range.
    if (segments_.empty() || segments_.back().first != color) {
        segments_.push_back({color < kPaletteSize ? color : 0, {piece, width}});
        return;
    }
    segments_.back().second.text += piece;
    segments_.back().second.width += width;
}

void GuiText::addWithImages(const std::string& piece, int color, Font* font) {
    size_t pos = 0;
    while (pos < piece.size()) {
        const size_t hash = piece.find('#', pos);
        if (hash == std::string::npos || hash + 1 == piece.size()) {
            addPiece(piece.substr(pos), color, font);
            return;
        }
        addPiece(piece.substr(pos, hash - pos), color, font);
        if (piece[hash + 1] < '1' || piece[hash + 1] > '9') {
            addPiece("#", currentColor_, font);
            pos = hash + 1;
            continue;
        }
        // Reads at most four digits: "#12345" gives n = 1234 and leaves the 5 as text.
        size_t end = hash + 1;
        int n = 0;
        while (end < piece.size() && end < hash + 5 && isDigit(piece[end])) n = n * 10 + (piece[end++] - '0');
        const std::string escape = piece.substr(hash, end - hash);
        pos = end;
        if (n >= kTextTableSize || textTable()[n].empty()) continue;  // the escape is dropped
        if (std::shared_ptr<Image> image = inlineImage(-n)) {
            // Pushed directly instead of through addPiece(), so two equal images in a row stay two
            // segments. The escape is kept as the text, which lets getPlainText() give it back.
            segments_.push_back({-n, {escape, image->width()}});
        } else {
            addPiece(escape, color, font);
        }
    }
}

void GuiText::append(const std::string& text, Font* font, bool imagesOn) {
    font = fontOr(font);
    if (text.empty()) {
        if (segments_.empty()) segments_.push_back({0, {"", 0}});
        return;
    }
    auto add = [&](const std::string& piece, int color) {
        if (imagesOn) {
            addWithImages(piece, color, font);
        } else {
            addPiece(piece, color, font);
        }
    };
    size_t pos = 0;
    for (;;) {
        const size_t caret = text.find('^', pos);
        if (caret == std::string::npos || caret + 1 == text.size()) {
            // A caret as the last character is plain text. The colour goes back to 0 afterwards,
            // so a colour code lasts only for this call.
            add(text.substr(pos), currentColor_);
            currentColor_ = 0;
            return;
        }
        add(text.substr(pos, caret - pos), currentColor_);
        if (!isDigit(text[caret + 1])) {
            addPiece("^", currentColor_, font);
            pos = caret + 1;
            continue;
        }
        int color = text[caret + 1] - '0';
        pos = caret + 2;
        // A code takes one or two digits: "^123" selects colour 12 and leaves the 3 as text.
        if (pos < text.size() && isDigit(text[pos])) color = color * 10 + (text[pos++] - '0');
        currentColor_ = color;
    }
}

// Measuring and wrapping

int GuiText::measure(Font* font) {
    font = fontOr(font);
    // The font gives only the height; the widths were stored when the segments were added, so
    // another font does not change width_. drawSegments() centres text by height_, so measuring
    // has to come before drawing.
    height_ = font->getHeight();
    width_ = 0;
    for (const Segment& s : segments_) {
        width_ += s.second.width;
        if (s.first < 0) {
            if (std::shared_ptr<Image> image = inlineImage(s.first))
                height_ = std::max(height_, image->height());
        }
    }
    return height_;
}

std::string GuiText::getPlainText() const {
    std::string plain;
    for (const Segment& s : segments_) plain += s.second.text;
    return plain;
}

// Fills lines of at most width, finishing each into the output lists.
class GuiText::LineFiller {
public:
    LineFiller(int width, Font* font, std::vector<GuiText>& lines, std::vector<std::string>& plainLines)
        : width_(width), font_(font), lines_(lines), plainLines_(plainLines) {}

    // An image wider than the room starts the next line; one that fills it exactly ends its line.
    void image(const Segment& s) {
        const int w = s.second.width;
        const int room = width_ - x_;
        if (room < w) {
            if (!line_.segments_.empty()) finish();
            line_.segments_.push_back(s);
            // This may exceed width_ for a very wide image. The room is then negative, and
            // whatever comes next finishes this line first.
            x_ = w;
        } else {
            line_.segments_.push_back(s);
            x_ += w;
            if (room == w) finish();
        }
    }
    // What does not fit goes on the next lines; a first character wider than the whole line keeps the rest
    // of the text with it.
    void text(std::string rest, int color) {
        for (;;) {
            const int k = byteIndexForWidth(rest, width_ - x_, font_);
            // With k = 0 on an empty line nothing could be cut off and the loop would never end.
            // With width 20 and 8-pixel characters, "abcd" gives k = 2, so "ab" is finished and
            // "cd" fits the next line.
            if ((x_ == 0 && k == 0) || static_cast<size_t>(k) >= rest.size()) break;
            line_.addPiece(rest.substr(0, k), color, font_);
            finish();
            rest.erase(0, k);
        }
        line_.addPiece(rest, color, font_);
        x_ += font_->getWidth(rest);
    }
    void end() {
        if (!line_.segments_.empty()) finish();
    }

private:
    void finish() {
        lines_.push_back(line_);
        plainLines_.push_back(line_.getPlainText());
        line_.segments_.clear();
        x_ = 0;
    }

    int width_;
    Font* font_;
    std::vector<GuiText>& lines_;
    std::vector<std::string>& plainLines_;
    GuiText line_;
    int x_ = 0;
};

void GuiText::wrap(const std::string& text, int width, Font* font, std::vector<GuiText>& lines,
                   std::vector<std::string>& plainLines) {
    font = fontOr(font);
    // Results are added to the lists without clearing them. The blank line for empty text or width
    // 0 goes only into a list that is still empty.
    if (width == 0 || text.empty()) {
        if (lines.empty()) {
            GuiText empty;
            empty.segments_.push_back({0, {"", 0}});
            lines.push_back(std::move(empty));
        }
        if (plainLines.empty()) plainLines.emplace_back();
        return;
    }
    GuiText parsed;
    // The whole text is parsed before it is split, so a colour carries on across line breaks.
    parsed.append(text, font, true);
    LineFiller filler(width, font, lines, plainLines);
    for (const Segment& s : parsed.segments_) {
        if (s.first < 0) {
            filler.image(s);
        } else {
            filler.text(s.second.text, s.first);
        }
    }
    filler.end();
}

// Drawing

void GuiText::drawSegments(Graphics* graphics, int* imageHeight, Font* font, int x, int y,
                           const ViewFactors* factors, int extra, const int* rowHeight) {
    font = fontOr(font);
    // Entry 0 stands for the caller's colour, so segments of colour 0 draw in it, and the last
    // line of this method sets it again. The palette is shared, so the entry keeps this value
    // after the call.
    palette()[0] = graphics->getColor();
    const int fontHeight = font->getHeight();
    for (const Segment& s : segments_) {
        if (s.first < 0) {
            if (std::shared_ptr<Image> image = inlineImage(s.first)) {
                const int iy = rowHeight != nullptr ? y - (*rowHeight - fontHeight) / 2 : y;
                graphics->drawImage(image.get(), x, iy, factors, 1, 1, 0);
                if (imageHeight != nullptr) *imageHeight = image->height();
            }
        } else {
            graphics->setColor(palette()[s.first]);
            // Text is centred beside a taller image: height_ 24 and fontHeight 16 move it down by
            // 4.
            const int ty = height_ > fontHeight ? y + (height_ - fontHeight) / 2 : y;
            graphics->drawText(s.second.text, x, ty, factors, extra);
        }
        x += s.second.width;
    }
    graphics->setColor(palette()[0]);
}

void GuiText::draw(Graphics* graphics, Font* font, int x, int y, const ViewFactors* factors, int extra) {
    drawSegments(graphics, nullptr, font, x, y, factors, extra, nullptr);
}

void GuiText::drawInRow(Graphics* graphics, int& imageHeight, Font* font, int x, int y,
                        const ViewFactors* factors, int extra, int rowHeight) {
    drawSegments(graphics, &imageHeight, font, x, y, factors, extra, &rowHeight);
}

void GuiText::drawOnGraphic(Graphic& graphic, Font* font, int x, int y, const ViewFactors* factors,
                            int anchor) {
    font = fontOr(font);
    // Segment colours are not used on this path; text segments take the colour that the graphic
    // has on entry.
    const uint32_t color = graphic.getColor();
    const float* view = viewOf(factors);
    float cx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    int previousWidth = 0;
    int previousAnchor = anchor;
    bool afterImage = true;  // the first segment is placed at x itself
    for (const Segment& s : segments_) {
        if (s.first >= 0) {
            cx += static_cast<float>(previousWidth);
            // Text right after an image starts at the image's right edge, so it drops the anchor
            // and uses 0. The first segment and text that follows text keep the caller's anchor.
            const int a = afterImage && &s != &segments_.front() ? 0 : anchor;
            graphic.setColor(color);
            graphic.setFontSize(font->getSize());
            const std::vector<FontShader>& shaders = font->getShaders();
            if (shaders.empty()) graphic.drawString(s.second.text.c_str(), a, color, view, cx, fy);
            for (const FontShader& sh : shaders)
                graphic.drawShaderString(s.second.text.c_str(), a, color, sh.color, view, cx, fy, sh.value,
                                         sh.dx, sh.dy);
            previousWidth = s.second.width;
            previousAnchor = a;
            afterImage = false;
            continue;
        }
        std::shared_ptr<Image> image = inlineImage(s.first);
        // After a text segment the image starts at that text's right edge, wherever its anchor put it.
        float ix = cx;
        if (!afterImage) {
            // With cx 100 and a text width of 40, a right anchor gives 100, a centre anchor 120
            // and the others 140.
            ix = previousAnchor == Graphics::RIGHT    ? cx
                 : previousAnchor == Graphics::CENTER ? cx + static_cast<float>(previousWidth / 2)
                                                      : cx + static_cast<float>(previousWidth);
        }
        if (image && image->excerpt() != nullptr) {
            if (auto* still = dynamic_cast<ImageExcerpt*>(image->excerpt())) {
                const int tag = image->tag();
                // Set on each draw, 0 included, so a flip left by an earlier draw does not carry
                // over.
                still->setFlip(tag == 1 ? 'h' : tag == 2 ? 'v' : tag == 3 ? '~' : 0);
            }
            image->excerpt()->draw(&graphic, 0, view, ix, fy, 1, 1, 0);
        }
        // cx is now the image's right edge, so previousWidth goes to 0; otherwise the next text
        // would be shifted twice.
        cx = ix + static_cast<float>(image ? image->width() : s.second.width);
        previousWidth = 0;
        afterImage = true;
    }
}

}  // namespace gui
