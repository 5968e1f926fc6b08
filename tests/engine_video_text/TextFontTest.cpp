// The system font on the installed CJK face: UTF-8 decoding, metrics, character wrapping and drawing into
// pixels that never leaves the target.
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "engine_video/opengl/SystemFont.h"
#include "engine_video/opengl/SystemText.h"
#include "video/GlFixture.h"

namespace {

// Checks text handling from single bytes up to drawn pixels. The decoder is tested on its own; the
// fixture then opens a SystemFont at 20 pixels for the tests of metrics, wrapping and drawing, and
// the last test goes through the free measuring functions, which take a size on each call. Drawing
// goes into GuardedPixels, whose guard bytes show writes that leave the buffer and whose alpha
// bytes show where ink landed.
struct Utf8Case {
    const char* name;
    std::string bytes;
    uint32_t expected;
    size_t consumed;
};

TEST(TextUtf8Test, DecodesOneCharacterAndStepsOverIt) {
    // Valid sequences join the payload bits: E5 AD 97 gives 0x5000 + 0xB40 + 0x17 = 0x5B57. Each
    // broken one gives U+FFFD and uses up a single byte, so decoding resumes at the very next byte
    // and, after the bad E5, the 0x41 and 0x42 are still read as characters.
    const Utf8Case cases[] = {
        {"ascii", "A", 'A', 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE5\xAD\x97", 0x5B57, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"truncated", "\xE5\xAD", 0xFFFD, 1},
        {"lone continuation", "\x80", 0xFFFD, 1},
        {"bad continuation", "\xE5\x41\x42", 0xFFFD, 1},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", 0xFFFD, 1},
    };
    for (const Utf8Case& c : cases) {
        size_t i = 0;
        EXPECT_EQ(nextUtf8Char(c.bytes, i), c.expected) << c.name;
        EXPECT_EQ(i, c.consumed) << c.name;
    }
}

class TextFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = SystemFont::open();
        // A fatal failure in SetUp keeps the test body from running, so font() does not
        // dereference a null pointer there.
        ASSERT_TRUE(font_) << "no system font";
        ASSERT_TRUE(font_->setPixelSize(20));
    }
    SystemFont& font() { return *font_; }

    std::unique_ptr<SystemFont> font_;
};

TEST_F(TextFontTest, SystemFontIsTheCjkFace) {
    EXPECT_EQ(font().family(), "WenQuanYi Micro Hei");
    EXPECT_NE(font().file().find("wqy-microhei"), std::string::npos) << font().file();
}

TEST_F(TextFontTest, MissingFontFileIsRefusedWithALogLine) {
    LogCapture log;
    setSystemFontFile("/nonexistent/font.ttf");
    EXPECT_EQ(SystemFont::open(), nullptr);
    // The override is shared by the whole process. It has to be replaced before the next open, or
    // that open and the SetUp of later tests would fail.
    setSystemFontFile("");
    EXPECT_TRUE(log.contains("system font: cannot open /nonexistent/font.ttf"));
    EXPECT_NE(SystemFont::open(), nullptr);
}

TEST_F(TextFontTest, MetricsFollowThePixelSize) {
    const int h20 = font().lineHeight();
    EXPECT_GE(h20, 20);
    EXPECT_LE(h20, 30);
    // The font's own descender is negative, below the baseline, while systemFontDescent answers a
    // positive distance.
    EXPECT_LT(font().descender(), 0);
    ASSERT_TRUE(font().setPixelSize(40));
    // Twice the pixel size gives twice the line height; the 2 pixels allow for rounding.
    EXPECT_NEAR(font().lineHeight(), 2 * h20, 2);
    // Sizes out of range keep the current one.
    EXPECT_FALSE(font().setPixelSize(0));
    EXPECT_FALSE(font().setPixelSize(SystemFont::kMaxPixelSize + 1));
    EXPECT_EQ(font().pixelSize(), 40);
}

TEST_F(TextFontTest, WidthsOfLatinAndCjkText) {
    // CJK characters are square: about one em each.
    EXPECT_NEAR(font().lineWidth("字体"), 40, 2);
    const double latin = font().lineWidth("Hello");
    EXPECT_GT(latin, 5 * 6);
    EXPECT_LT(latin, 5 * 20);
    // Advances simply add up, with no adjustment where the two words meet, so wrapping can sum
    // widths character by character.
    EXPECT_DOUBLE_EQ(font().lineWidth("HelloHello"), 2 * latin);
    // The widest line counts; control characters take no room.
    EXPECT_DOUBLE_EQ(font().textWidth("Hi\nHello\nA"), latin);
    EXPECT_DOUBLE_EQ(font().lineWidth("Hel\tlo"), latin);
    EXPECT_EQ(font().textWidth(""), 0);
}

TEST_F(TextFontTest, WrapsAtLineBreaksAndBeforeCharactersThatPassTheWidth) {
    // These measured widths are used as limits. A line exactly as wide as the limit still fits, so
    // four holds "AAAA", while half a pixel less holds only "AAA". A width of 0 still puts one
    // character on each line, so wrapping moves forward, and a trailing line break leaves an empty
    // last line.
    const double four = font().lineWidth("AAAA");
    const double cjkTwo = font().lineWidth("字体");
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"AAAAAAAA", four, {"AAAA", "AAAA"}},
        {"AAAAAAAA", four - 0.5, {"AAA", "AAA", "AA"}},
        {"字体字体字", cjkTwo, {"字体", "字体", "字"}},
        {"AB\nCD", 1000, {"AB", "CD"}},
        {"AB\n", 1000, {"AB", ""}},
        {"ABC", 0, {"A", "B", "C"}},
        {"", 100, {""}},
        // No wrapping at an infinite or huge width; NaN wraps like 0.
        {"AAAAAAAA", std::numeric_limits<double>::infinity(), {"AAAAAAAA"}},
        {"AAAAAAAA", 1e300, {"AAAAAAAA"}},
        {"ABC", std::numeric_limits<double>::quiet_NaN(), {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> got = font().wrap(c.text, c.width);
        std::vector<std::string> lines(got.begin(), got.end());
        EXPECT_EQ(lines, c.lines) << c.text << " in " << c.width;
    }
}

// A target inside a larger buffer whose margin must stay untouched.
struct GuardedPixels {
    static constexpr uint8_t kGuard = 0x5A;
    // Counted in bytes on each side. For a 40 x 30 target with rows of 160 bytes this is a little
    // over 25 rows.
    static constexpr int kMargin = 4096;
    GuardedPixels(int w, int h) : width(w), height(h), bytes(kMargin * 2 + size_t(w) * h * 4, kGuard) {
        std::fill(bytes.begin() + kMargin, bytes.end() - kMargin, 0);
    }
    // Points into bytes, so it is valid only while this object lives. Rows follow each other
    // without padding, 4 bytes a pixel.
    TextPixels target() { return {bytes.data() + kMargin, width, height, width * 4}; }
    bool guardsIntact() const {
        for (int i = 0; i < kMargin; ++i) {
            // Walks both margins at once, the front one upwards and the back one downwards from
            // the last byte.
            if (bytes[i] != kGuard || bytes[bytes.size() - 1 - i] != kGuard) return false;
        }
        return true;
    }
    // Alpha is the fourth byte of a pixel.
    int alphaAt(int x, int y) const { return bytes[kMargin + (size_t(y) * width + x) * 4 + 3]; }
    int inkCount() const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += alphaAt(x, y) > 0;
        return n;
    }
    int width, height;
    std::vector<uint8_t> bytes;
};

TEST_F(TextFontTest, DrawingNeverWritesOutsideTheTarget) {
    struct Case {
        const char* name;
        int x, y;
        bool inkExpected;
    };
    // The first three edge cases need partial clipping: at y 20 the second line starts at 40 or
    // lower, below the 30 rows, so only the first line can leave ink. In the extreme case, adding
    // a positive offset to INT_MAX leaves the range of int.
    const Case cases[] = {
        {"inside", 2, 2, true},
        {"over the left top corner", -8, -10, true},
        {"over the right edge", 30, 4, true},
        {"over the bottom edge", 2, 20, true},
        {"far left", -100000, 0, false},
        {"far below", 0, 100000, false},
        {"extreme", INT_MIN, INT_MAX, false},
    };
    for (const Case& c : cases) {
        GuardedPixels p(40, 30);
        font().draw("字W\n体g", c.x, c.y, 1024, 0xFFFFFFFF, p.target());
        EXPECT_TRUE(p.guardsIntact()) << c.name;
        EXPECT_EQ(p.inkCount() > 0, c.inkExpected) << c.name;
    }
}

TEST_F(TextFontTest, DrawnPixelsArePremultipliedInTheColour) {
    GuardedPixels p(60, 30);
    // The colour is ARGB and the pixels are RGBA bytes. A fully covered pixel has alpha 0x80 =
    // 128, so red is 128, green is 128 * 64 / 255 = 32 and blue is 0.
    font().draw("字", 0, 0, 1024, 0x80FF4000, p.target());
    int full = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = &p.bytes[GuardedPixels::kMargin + (size_t(y) * p.width + x) * 4];
            ASSERT_LE(px[3], 0x80);
            EXPECT_NEAR(px[0], px[3], 1);               // red 255 x alpha
            EXPECT_NEAR(px[1], px[3] * 0x40 / 255, 1);  // green 64 x alpha
            EXPECT_EQ(px[2], 0);
            full += px[3] == 0x80;
        }
    }
    // An untouched target would pass the checks above with all zeros, so some fully covered pixels
    // are required.
    EXPECT_GT(full, 10);
}

TEST_F(TextFontTest, WrappedLinesAreDrawnOneLineHeightApart) {
    const int line = font().lineHeight();
    const double width = font().lineWidth("字体");
    // The target has room for three lines though the text fills two, so the third band shows that
    // nothing is drawn too low.
    GuardedPixels p(80, line * 3);
    font().draw("字体字体", 0, 0, width, 0xFFFFFFFF, p.target());
    auto inkInRows = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < p.width; ++x) n += p.alphaAt(x, y) > 0;
        return n;
    };
    EXPECT_GT(inkInRows(0, line), 30);
    EXPECT_GT(inkInRows(line, 2 * line), 30);
    EXPECT_EQ(inkInRows(2 * line, 3 * line), 0);
    // Nothing right of the wrap width.
    for (int y = 0; y < p.height; ++y)
        for (int x = static_cast<int>(width) + 2; x < p.width; ++x)
            ASSERT_EQ(p.alphaAt(x, y), 0) << x << "," << y;
}

TEST(TextMeasureTest, HeightCountsLinesAndCachesLineHeightAndDescent) {
    const int line = systemFontLineHeight(16);
    EXPECT_GE(line, 16);
    EXPECT_LE(line, 24);
    // The height is the number of lines times the line height. A final line break opens one more
    // line, so "a\n" counts as two.
    EXPECT_EQ(measureSystemTextHeight("a\nb\nc", 16), 3 * line);
    EXPECT_EQ(measureSystemTextHeight("a\n", 16), 2 * line);
    EXPECT_EQ(measureSystemTextHeight("", 16), line);
    const float descent = systemFontDescent(16);
    EXPECT_GT(descent, 0);
    EXPECT_LT(descent, line / 2.0f);
    EXPECT_EQ(measureSystemTextWidth("字体", 16), 32);
    EXPECT_EQ(measureSystemTextWidth("", 16), 0);
    // Sizes the font refuses measure nothing.
    EXPECT_EQ(measureSystemTextWidth("abc", 0), 0);
    EXPECT_EQ(measureSystemTextWidth("abc", 5000), 0);
    EXPECT_EQ(systemFontLineHeight(5000), 0);
}

}  // namespace
