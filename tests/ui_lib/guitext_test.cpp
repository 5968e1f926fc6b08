// Colour text: escapes, inline images, wrapping, drawing through the GUI graphics and the engine facade,
// and UTF-8 steps that never leave the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_res/Excerpt.h"
#include "engine_video/opengl/Graphic.h"
#include "gui/guitext.h"
#include "gui/uiimagecache.h"
#include "support/gui/fake_image.h"
#include "support/gui/fixed_font.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/text_calls.h"

namespace gui {
namespace {

using test::FixedFont;
using test::RecordingGraphics;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// "<colour>:<text>/<width>" per segment.
std::vector<std::string> describe(const GuiText& line) {
    std::vector<std::string> out;
    // An image segment carries its table index negated in first, so entry 12 shows as -12. Its
    // text is the escape itself and its width is the image's, which gives "-12:#12/8" for the 8
    // wide test image.
    for (const GuiText::Segment& s : line.segments())
        out.push_back(std::to_string(s.first) + ":" + s.second.text + "/" + std::to_string(s.second.width));
    return out;
}

// Text-table entries 12 (an image 8 wide, 30 high) and 13 (a name that does not load); every character
// of the fixed font is 10 wide and 16 high.
class ColourTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The image cache and the text tables are static state, so both are emptied before and
        // after each test. Otherwise images and entries set by one test would show up in the next.
        UiImageCache::destroy();
        GuiText::resetTables();
        loader.height = 30;
        loader.missing = {"assets/image/ui_image/gone.dt0"};
        // Fourteen entries make 12 and 13 valid indices. The range passed to setTable below
        // includes both ends, and the unset entries give the cases a hole such as #11.
        std::vector<std::optional<std::string>> names(14);
        names[12] = "face.png";
        names[13] = "gone.png";
        GuiText::setTable(names, 12, 13);
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so cached images go while the
        // loader that made them still exists.
        UiImageCache::destroy();
        GuiText::resetTables();
    }
    // Parses into a fresh line, so the result depends on the text, the tables and the images flag
    // alone.
    GuiText parse(const std::string& text, bool images = true) {
        GuiText line;
        line.append(text, &font, images);
        return line;
    }

    FixedFont font;
    test::FakeImageLoader loader;
    // Declared after loader because members are destroyed in reverse order: the installation ends
    // before the loader it points to does.
    test::ScopedImageLoader installed{&loader};
};

// A colour takes at most two digits, so "^512" is colour 51 followed by the text "2". Neighbouring
// parts of equal colour join into one segment, as "^3a^3b" shows. An empty text still leaves one
// empty segment of colour 0, while a lone "^0" leaves none.
TEST_F(ColourTextTest, EscapesBecomeSegments) {
    struct Case {
        const char* text;
        std::vector<std::string> segments;
    } cases[] = {
        {"^5ab", {"5:ab/20"}},
        {"^05ab", {"5:ab/20"}},
        {"^512", {"51:2/10"}},
        {"^0", {}},
        {"a^b", {"0:a^b/30"}},
        {"ab^", {"0:ab^/30"}},
        {"^3red^7blue", {"3:red/30", "7:blue/40"}},
        {"^3a^3b", {"3:ab/20"}},
        {"#12", {"-12:#12/8"}},
        {"^5a#12b", {"5:a/10", "-12:#12/8", "5:b/10"}},
        {"#11x", {"0:x/10"}},    // entry 11 is empty: the escape vanishes
        {"#1500", {}},           // above the table
        {"#12345", {"0:5/10"}},  // four digits at most: 1234 is above the table
        {"#0", {"0:#0/20"}},     // not an escape
        {"a#b", {"0:a#b/30"}},   // not an escape
        {"x#", {"0:x#/20"}},     // a "#" at the end stays
        {"#13", {"0:#13/30"}},   // the image is missing: the escape stays as text
        {"", {"0:/0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(parse(c.text)), c.segments) << c.text;
    // With images off the escape is ordinary text: four characters at 10 each make 40, not 10 + 8.
    EXPECT_THAT(describe(parse("a#12", false)), ElementsAre("0:a#12/40")) << "images off";
}

TEST_F(ColourTextTest, ColourCarriesAcrossAppendsAndCopies) {
    GuiText line = parse("^3red");
    // The last colour does not leak into a later append: text added without an escape would start
    // in colour 0 again.
    EXPECT_EQ(line.getCurrentColor(), 0) << "the colour ends with the text";
    line.append("^4x^", &font, true);
    EXPECT_THAT(describe(line), ElementsAre("3:red/30", "4:x^/20"));
    // Unlike the line it came from, a copy takes its current colour from its last segment, here 4.
    GuiText copy = line;
    EXPECT_EQ(copy.getCurrentColor(), 4) << "a copy continues in the last segment's colour";
    EXPECT_EQ(copy.getPlainText(), "redx^");
    // Plain text loses the colour escapes but keeps image escapes as written, so "^5" goes and
    // "#12" stays.
    EXPECT_EQ(parse("^5a#12b").getPlainText(), "a#12b");
}

TEST_F(ColourTextTest, MeasureTakesTheTallestImage) {
    GuiText plain = parse("^5abc");
    // measure returns the height of the line: 16 from the font alone, or 30 once the image is
    // taller than the text. Width is the sum of the segments, 20 + 8 = 28 in the second case.
    EXPECT_EQ(plain.measure(&font), 16);
    EXPECT_EQ(plain.getWidth(), 30);
    GuiText withImage = parse("ab#12");
    EXPECT_EQ(withImage.measure(&font), 30);
    EXPECT_EQ(withImage.getWidth(), 28);
}

TEST_F(ColourTextTest, TablesTakeTheirRangeOnly) {
    std::vector<uint32_t> colors(100, 0);
    // Values are packed as alpha, red, green, blue: 0x80FF8000 is alpha 128, red 255, green 128,
    // blue 0. Color takes alpha last, hence Color(255, 128, 0, 128).
    colors[1] = 0x80FF8000u;
    colors[2] = 0xFF0000FFu;
    GuiText::setTable(colors, 1, 1);
    EXPECT_EQ(GuiText::paletteColor(1), Color(255, 128, 0, 128));
    EXPECT_EQ(GuiText::paletteColor(2), Color()) << "past last";
    GuiText::setTable(colors, -5, 2);
    EXPECT_EQ(GuiText::paletteColor(2), Color()) << "a negative first index changes nothing";
    // The range asks for 0 to 99 but there are three values, so entries 0 to 2 are written and the
    // copy stops there.
    GuiText::setTable(std::vector<uint32_t>(3, 0xFF112233u), 0, 99);
    EXPECT_EQ(GuiText::paletteColor(2), Color(0x11, 0x22, 0x33, 255));
    EXPECT_EQ(GuiText::paletteColor(3), Color()) << "entries past the values are left alone";

    // Both 1036 and 1037 lie inside the given range and inside the vector, yet 1037 reads back
    // empty: the text table ends at index 1036. Entry 12 still holds the name from SetUp because
    // nullopt means leave alone, not erase.
    std::vector<std::optional<std::string>> names(1100);
    names[12] = std::nullopt;
    names[1036] = "last.png";
    names[1037] = "beyond.png";
    GuiText::setTable(names, 12, 1099);
    EXPECT_EQ(GuiText::tableText(12), "face.png") << "an empty value leaves the entry";
    EXPECT_EQ(GuiText::tableText(1036), "last.png");
    EXPECT_EQ(GuiText::tableText(1037), "");
}

// Lines as "<plain text>" with their segments' colours.
std::vector<std::string> wrapped(const std::string& text, int width, Font* font) {
    std::vector<GuiText> lines;
    std::vector<std::string> plain;
    GuiText::wrap(text, width, font, lines, plain);
    // wrap fills two parallel lists, so index i must mean the same line in both. The loop relies
    // on this, and also checks that each line's own plain text equals its string.
    EXPECT_EQ(lines.size(), plain.size());
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string colours;
        for (const GuiText::Segment& s : lines[i].segments()) colours += " " + std::to_string(s.first);
        out.push_back(plain[i] + colours);
        EXPECT_EQ(lines[i].getPlainText(), plain[i]);
    }
    return out;
}

TEST_F(ColourTextTest, WrapMovesWhatDoesNotFitToTheNextLine) {
    const std::string thirty(30, 'x');
    // A line must stay narrower than the limit. Nine characters make 90, and a tenth would reach
    // exactly 100, so 30 characters split as 9, 9, 9 and 3.
    EXPECT_THAT(wrapped(thirty, 100, &font),
                ElementsAre("xxxxxxxxx 0", "xxxxxxxxx 0", "xxxxxxxxx 0", "xxx 0"))
        << "a character that exactly fills the room moves on";
    // The break falls inside the second colour: four a and five b fill 90, and the remaining three
    // b open the next line still in colour 4.
    EXPECT_THAT(wrapped("^3aaaa^4bbbbbbbb", 100, &font), ElementsAre("aaaabbbbb 3 4", "bbb 4"));
    EXPECT_THAT(wrapped("^3" + std::string(15, 'c'), 100, &font), ElementsAre("ccccccccc 3", "cccccc 3"));
    // No character fits into 5, yet the text is neither dropped nor split into empty lines; it
    // stays whole on one line.
    EXPECT_THAT(wrapped("abc", 5, &font), ElementsAre("abc 0")) << "a first character wider than the line";
    // Into empty lists an empty text yields one empty line whose single segment has colour 0, and
    // a width of 0 gives the same. The expected " 0" is an empty plain text followed by that
    // colour.
    EXPECT_THAT(wrapped("", 100, &font), ElementsAre(" 0"));
    EXPECT_THAT(wrapped("abc", 0, &font), ElementsAre(" 0"));
    // Images: one wider than the room starts the next line; one that fills it exactly ends its line.
    EXPECT_THAT(wrapped("aaaaaaaaa#12b", 95, &font), ElementsAre("aaaaaaaaa 0", "#12b -12 0"));
    EXPECT_THAT(wrapped("aaaaaaaa#12b", 88, &font), ElementsAre("aaaaaaaa#12 0 -12", "b 0"));
    // Breaks fall between whole characters, not bytes: each is three bytes long but 10 wide, so
    // two fit under 30.
    EXPECT_THAT(wrapped("中文字体测", 30, &font), ElementsAre("中文 0", "字体 0", "测 0"));
}

TEST_F(ColourTextTest, WrapAppendsToWhatTheListsHold) {
    std::vector<GuiText> lines(1);
    std::vector<std::string> plain{"kept"};
    // An empty text adds its empty line just when the lists are empty. Here they already hold one,
    // so nothing changes, and the later "abc" becomes a new entry instead of joining "kept".
    GuiText::wrap("", 100, &font, lines, plain);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_THAT(plain, ElementsAre("kept"));
    GuiText::wrap("abc", 100, &font, lines, plain);
    EXPECT_THAT(plain, ElementsAre("kept", "abc"));
}

TEST_F(ColourTextTest, DrawUsesThePaletteAndRestoresTheColour) {
    std::vector<uint32_t> colors(8, 0);
    colors[3] = 0xFF0000FFu;
    colors[7] = 0xFF00FF00u;
    GuiText::setTable(colors, 3, 7);
    RecordingGraphics g;
    g.setFont(&font);
    g.pushClipArea(Rectangle(0, 0, 500, 500));
    g.setColor(Color(9, 9, 9, 255));
    // Called after the set-up so that the record holds just what draw does. The colour set before
    // it stays in force, as the first expected entry shows.
    g.reset();
    GuiText line = parse("ab^3cd#12^7e");
    line.measure(&font);
    // Each segment starts where the one before it ends: 10, then 10 + 20 = 30, then 50 for the
    // image, and 50 + 8 = 58 for the last letter. The height of 30 centres 16 high text at 20 +
    // (30 - 16) / 2 = 27.
    line.draw(&g, &font, 10, 20, nullptr, 0);
    // The line is 30 high for the image: text sits 7 lower; the plain part takes the caller's colour.
    EXPECT_THAT(g.texts(),
                ElementsAre("color 9,9,9,255", "text ab at 10,27", "color 0,0,255,255", "text cd at 30,27",
                            "image assets/image/ui_image/face.dt0 0,0 -> 50,20 8x30", "color 0,255,0,255",
                            "text e at 58,27", "color 9,9,9,255"));
    // Drawing leaves the caller's colour in palette entry 0, the number that text without an
    // escape carries.
    EXPECT_EQ(GuiText::paletteColor(0), Color(9, 9, 9, 255));

    g.reset();
    // Passed by reference: drawInRow writes the image's height into it.
    int imageHeight = 0;
    GuiText row = parse("#12x");
    row.measure(&font);
    row.drawInRow(&g, imageHeight, &font, 0, 40, nullptr, 0, 36);
    EXPECT_EQ(imageHeight, 30);
    // The row also draws the letter x; the filter leaves the image calls alone.
    EXPECT_THAT(g.texts("image"), ElementsAre("image assets/image/ui_image/face.dt0 0,0 -> 0,30 8x30"));
}

// An engine excerpt that records where it is drawn.
struct RecordingExcerpt : ResExcerpt {
    // Writes into the same list as the text backend, so the expected calls also prove the order of
    // images and text.
    explicit RecordingExcerpt(std::vector<std::string>* calls) : calls_(calls) {}
    void draw(Graphic*, int blendKind, const float*, float x, float y, float, float, float) override {
        calls_->push_back("image " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void read(CInputStream&, const char*) override {}
    void write(COutputStream&) override {}
    void bindResource(ResObject*) override {}
    ResObject* getResource() override { return nullptr; }
    std::vector<std::string>* calls_;
};

TEST_F(ColourTextTest, DrawOnTheFacadeInItsColourWithShadersAndImages) {
    test::TextCalls text;
    // The backend is global and points at a local object, so it is set back to null before this
    // test returns.
    setGraphicTextBackend(&text);
    RecordingExcerpt excerpt(&text.calls);
    std::shared_ptr<Image> face = UiImageCache::getInstance()->getSharedImage("face.png");
    // The cache shares this object with the "#12" segment, so giving it an excerpt here makes the
    // line draw through the recorder.
    static_cast<test::FakeImage*>(face.get())->setExcerpt(&excerpt);
    Graphic graphic(nullptr);
    // The escapes ^3 and ^4 still split the text into two calls, but both parts come out in this
    // colour, FF112233.
    graphic.setColor(0xFF112233u);
    font.setSize(18);

    GuiText line = parse("^3ab^4cd#12ef");
    line.drawOnGraphic(graphic, &font, 100, 50, nullptr, 0);
    // Text segments follow each other; the image starts at the end of the text before it, and the text
    // after the image is drawn with anchor 0.
    EXPECT_THAT(text.calls, ElementsAre("text ab 100,50 a0 s18 FF112233", "text cd 120,50 a0 s18 FF112233",
                                        "image 140,50", "text ef 148,50 a0 s18 FF112233"));

    text.calls.clear();
    // With anchor 1 the given x is a text's right edge. "cd" drawn at 120 therefore ends at 120,
    // the image starts there, and "ef" follows at 120 + 8 = 128.
    line.drawOnGraphic(graphic, &font, 100, 50, nullptr, 1);
    EXPECT_THAT(text.calls, ElementsAre("text ab 100,50 a1 s18 FF112233", "text cd 120,50 a1 s18 FF112233",
                                        "image 120,50", "text ef 128,50 a0 s18 FF112233"))
        << "a right-anchored text ends where it was drawn";

    text.calls.clear();
    font.addShader(0xFF000000u, 0, 2, 3);
    font.addShader(0xFFFFFFFFu, 0, -1, 0);
    // With shaders on the font, each one produces a shadow call with its own colour and offset, in
    // the order added, and no plain text call is made.
    parse("hi").drawOnGraphic(graphic, &font, 0, 0, nullptr, 2);
    EXPECT_THAT(text.calls, ElementsAre("shadow hi 0,0 a2 FF000000 2,3", "shadow hi 0,0 a2 FFFFFFFF -1,0"));
    setGraphicTextBackend(nullptr);
    // The cache keeps the image until TearDown, after the local excerpt is gone, so the pointer
    // must be cleared first.
    static_cast<test::FakeImage*>(face.get())->setExcerpt(nullptr);
}

TEST(Utf8Test, StepsOverWholeCharactersOnly) {
    struct Case {
        const char* name;
        std::string text;
        int position;
        int length;
        int previous;  // utf8PrevCharLength at position
    } cases[] = {
        {"ascii", "ab", 1, 1, 1},
        {"two bytes", "\xC3\xA9x", 0, 2, 0},
        {"three bytes, before the end", "x\xE4\xB8\xAD", 1, 3, 1},
        {"three bytes, at the end", "x\xE4\xB8\xAD", 4, 0, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0, 4, 0},
        {"after four bytes", "\xF0\x9F\x98\x80", 4, 0, 4},
        {"lone continuation", "\x80z", 0, 1, 0},
        {"lead 0xFF", "\xFF\x80\x80\x80\x80", 0, 1, 0},
        {"lead 0xF8 claims five", "\xF8\x80\x80\x80\x80", 0, 1, 0},
        {"truncated at the end", "a\xE4\xB8", 1, 1, 1},
        {"step back over a truncated end", "a\xE4\xB8", 3, 0, 1},
        {"step back over stray continuations", "a\x80\x80\x80\x80", 5, 0, 1},
        {"past the end", "ab", 7, 0, 1},
        {"negative", "ab", -1, 0, 0},
    };
    // Malformed bytes count as steps of one. In "a\xE4\xB8" the lead claims three bytes but two
    // remain, so the step is 1 in both directions. A forward step is 0 at the end, past it or at a
    // negative position; a backward step is 0 at the start or before it.
    for (const Case& c : cases) {
        EXPECT_EQ(utf8CharLength(c.text, c.position), c.length) << c.name;
        EXPECT_EQ(utf8PrevCharLength(c.text, c.position), c.previous) << c.name;
    }
    FixedFont font;
    // The second character brings the width to exactly 20, so the result is its first byte, 3. A
    // limit of 31 is more than the full 30, and the result is the length of the text, 9.
    EXPECT_EQ(byteIndexForWidth("中文字", 20, &font), 3) << "the character that reaches the limit";
    EXPECT_EQ(byteIndexForWidth("中文字", 31, &font), 9);
    EXPECT_EQ(byteIndexForWidth("", 5, &font), 0);
}

// Every text of up to three bytes drawn from bytes that matter to the parsers: walking forwards and
// backwards covers the text exactly, and parsing and wrapping stay inside it (asan).
TEST(Utf8Test, MalformedTextIsNeverReadPastItsEnd) {
    // A mix of a zero byte, a letter, both escape signs, digits, continuation bytes, leads of two,
    // three and four bytes, and two bytes that can start no character. Sixteen values give 16 +
    // 256 + 4096 = 4368 texts.
    const unsigned char bytes[] = {0x00, 'a',  '^',  '#',  '1',  '9',  0x80, 0xBF,
                                   0xC0, 0xC3, 0xE4, 0xB8, 0xF0, 0xF7, 0xF8, 0xFF};
    FixedFont font;
    std::vector<std::string> texts;
    for (unsigned char a : bytes) {
        texts.push_back(std::string(1, char(a)));
        for (unsigned char b : bytes) {
            // A list of characters keeps a zero byte as part of the text, where a C string would
            // end at it.
            texts.push_back({char(a), char(b)});
            for (unsigned char c : bytes) texts.push_back({char(a), char(b), char(c)});
        }
    }
    for (const std::string& t : texts) {
        const int size = static_cast<int>(t.size());
        int forward = 0;
        while (forward < size) {
            const int n = utf8CharLength(t, forward);
            // A step of 0 would loop forever and a step too long would leave the text; either one
            // ends the test here.
            ASSERT_TRUE(n >= 1 && n <= 4 && forward + n <= size);
            forward += n;
        }
        int back = size;
        while (back > 0) {
            const int n = utf8PrevCharLength(t, back);
            ASSERT_TRUE(n >= 1 && n <= 4 && n <= back);
            back -= n;
        }
        const int index = byteIndexForWidth(t, 15, &font);
        ASSERT_TRUE(index >= 0 && index <= size);
        GuiText line;
        line.append(t, &font, false);
        std::vector<GuiText> lines;
        std::vector<std::string> plain;
        GuiText::wrap(t, 10, &font, lines, plain);
        std::string joined;
        for (const std::string& p : plain) joined += p;
        // Wrapping may drop bytes but must not add any: "^1a" keeps one byte of three because the
        // colour escape goes.
        ASSERT_LE(joined.size(), t.size());
    }
}

}  // namespace
}  // namespace gui
