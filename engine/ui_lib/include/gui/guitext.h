#pragma once
// Colour text: a text parsed into lines of segments, each a palette colour and a piece of text with its
// width, or an inline image. "^" with one or two digits switches the palette colour; "#" with a number of
// up to four digits (first digit 1-9) shows the UI image named by that entry of the text table. The
// palette (100 colours) and the text table (1037 names) are process-wide and filled by the scripts.
// Game thread only: the tables are unsynchronised and drawing writes palette entry 0.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/color.h"
#include "gui/rectangle.h"

class Graphic;

namespace gui {

class Font;
class Graphics;

// A piece of text and its width in the font it was measured with.
struct SplitTextString {
    std::string text;
    int32_t width = 0;
};

// One line of colour text.
class GuiText {
public:
    static constexpr int kPaletteSize = 100;
    static constexpr int kTextTableSize = 1037;

    // A colour index 0-99 and its text, or an inline image: colour -n for text-table entry n, the text the
    // escape itself and the width the image's.
    using Segment = std::pair<int, SplitTextString>;

    GuiText() = default;
    // A copy carries the segments (and sizes) over; its current colour is the last segment's (0 without).
    GuiText(const GuiText& other);
    GuiText& operator=(const GuiText& other);
    GuiText(GuiText&&) noexcept = default;
    GuiText& operator=(GuiText&&) noexcept = default;

    // Palette entries first..last (not above 99) from 0xAARRGGBB values[i]; entries past the values or
    // below 0 are left alone.
    static void setTable(const std::vector<uint32_t>& values, int first, int last);
    // Text-table entries first..last (not above 1036) from values[i]; an empty optional leaves the entry.
    static void setTable(const std::vector<std::optional<std::string>>& values, int first, int last);
    static const Color& paletteColor(int index);
    static const std::string& tableText(int index);
    // Back to opaque black and empty names (tests).
    static void resetTables();

    // Parses text onto the end of the line; a null font means the GUI's default font.
    void append(const std::string& text, Font* font, bool imagesOn);
    // Height: the font's, raised to the tallest inline image; width: the sum of the segments. Returns the
    // height.
    int measure(Font* font);
    int getHeight() const { return height_; }
    int getWidth() const { return width_; }
    // The segments' texts joined: escapes removed, an inline image giving its escape.
    std::string getPlainText() const;
    const std::vector<Segment>& segments() const { return segments_; }
    int getCurrentColor() const { return currentColor_; }
    void clearSegments() { segments_.clear(); }

    // Parses text (images on) and appends its lines of at most width to lines, their plain texts to
    // plainLines. Width 0 or an empty text add one empty line when the lists are empty.
    static void wrap(const std::string& text, int width, Font* font, std::vector<GuiText>& lines,
                     std::vector<std::string>& plainLines);

    // Draws each segment at (x, y) onwards through the GUI graphics: text in its palette colour (index 0
    // the graphics' colour at the call), inline images at their place. The graphics' colour is restored.
    void draw(Graphics* graphics, Font* font, int x, int y, const ViewFactors* factors, int extra);
    // As draw, with inline images lifted by half of what the row is taller than the font; the last image's
    // height goes to imageHeight.
    void drawInRow(Graphics* graphics, int& imageHeight, Font* font, int x, int y, const ViewFactors* factors,
                   int extra, int rowHeight);
    // Draws through the engine's facade in the facade's colour (no palette), with the font's size and
    // shaders; anchor 0 left, 1 right, 2 centre per text segment.
    void drawOnGraphic(Graphic& graphic, Font* font, int x, int y, const ViewFactors* factors, int anchor);

private:
    class LineFiller;

    // A piece in colour c: merged into the last segment when that has the colour, else a new segment.
    void addPiece(const std::string& piece, int color, Font* font);
    // A piece with its "#" image escapes.
    void addWithImages(const std::string& piece, int color, Font* font);
    void drawSegments(Graphics* graphics, int* imageHeight, Font* font, int x, int y,
                      const ViewFactors* factors, int extra, const int* rowHeight);

    std::vector<Segment> segments_;
    int32_t currentColor_ = 0;
    int32_t height_ = 0;
    int32_t width_ = 0;
};

// UTF-8 steps that never leave the text: a character is as long as its lead byte says only when that many
// continuation bytes follow; any other byte is one character.
// Bytes of the character at position: 0 at or past the end.
int utf8CharLength(const std::string& text, int position);
// Bytes of the character that ends at position (contains byte position - 1): 0 at position 0 or less.
int utf8PrevCharLength(const std::string& text, int position);
// The byte position of the first character whose width brings the summed widths to limit or above; the
// text's length when the sum stays below.
int byteIndexForWidth(const std::string& text, int limit, Font* font);

}  // namespace gui
