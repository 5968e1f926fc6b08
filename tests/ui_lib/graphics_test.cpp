/*
 * Checks the drawing base class and the fonts through a recorder that turns draw calls into text
 * lines. The clip tests push areas onto the stack and compare the resulting absolute rectangle and
 * drawing offset. The drawing tests compare recorded lines, which shows how alignment and image
 * positions become coordinates. The font tests cover mapping an x position to a character index,
 * the default font's output and the shader list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/exception.h"
#include "gui/font.h"
#include "support/gui/fake_image.h"
#include "support/gui/fixed_font.h"
#include "support/gui/recording_graphics.h"

namespace gui {
namespace {

using test::RecordingGraphics;
using ::testing::ElementsAre;

// The rectangle is in absolute coordinates; xo and yo are where the area's own origin lies, which
// differs from x and y once the area is cut on the left or top.
ClipRectangle clip(float x, float y, float w, float h, float xo, float yo) {
    return ClipRectangle(Rectangle(x, y, w, h), xo, yo);
}

void expectClip(const ClipRectangle& actual, const ClipRectangle& expected, const char* name) {
    // The casts compare the rectangle part alone, so a wrong offset is reported separately below.
    EXPECT_EQ(static_cast<const Rectangle&>(actual), static_cast<const Rectangle&>(expected)) << name;
    EXPECT_EQ(actual.xOffset, expected.xOffset) << name;
    EXPECT_EQ(actual.yOffset, expected.yOffset) << name;
}

// Each area is relative to a root at (100, 50) of 200 x 100. An area at x -10, 30 wide, spans 90
// to 120 and is cut to 100 to 120: width 20, while the offset stays 90. Fully left, 50 to 60 cut
// at 100 gives width -40 and the result false. A negative input size is stored as an all-zero
// entry and returns true.
TEST(ClipStackTest, PushTable) {
    struct Case {
        const char* name;
        Rectangle area;
        bool result;
        ClipRectangle top;
    } cases[] = {
        {"inside", {10, 10, 20, 20}, true, clip(110, 60, 20, 20, 110, 60)},
        {"partly left is cut", {-10, 5, 30, 10}, true, clip(100, 55, 20, 10, 90, 55)},
        {"partly past the right edge", {190, 0, 30, 10}, true, clip(290, 50, 10, 10, 290, 50)},
        {"partly above and below", {0, -5, 10, 200}, true, clip(100, 50, 10, 100, 100, 45)},
        {"entirely right", {250, 0, 10, 10}, false, clip(350, 50, 0, 10, 350, 50)},
        {"entirely left", {-50, 0, 10, 10}, false, clip(100, 50, -40, 10, 50, 50)},
        {"negative width", {5, 5, -1, 10}, true, clip(0, 0, 0, 0, 0, 0)},
        {"negative height", {5, 5, 10, -1}, true, clip(0, 0, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        RecordingGraphics g;
        ASSERT_TRUE(g.pushClipArea(Rectangle(100, 50, 200, 100)));
        expectClip(g.getCurrentClipArea(), clip(100, 50, 200, 100, 100, 50), "root");
        EXPECT_EQ(g.pushClipArea(c.area), c.result) << c.name;
        expectClip(g.getCurrentClipArea(), c.top, c.name);
        // The entry is pushed even when the result is false, so a pop is due in both cases.
        EXPECT_EQ(g.getClipDepth(), 2u);
    }
}

TEST(ClipStackTest, NestedOffsetsAccumulateAndAnEmptyAreaStaysEmptyBelow) {
    RecordingGraphics g;
    g.pushClipArea(Rectangle(0, 0, 100, 100));
    g.pushClipArea(Rectangle(10, 10, 50, 50));
    // The origin is 10 + 5 = 15 and the parent ends at 60, so the width of 100 is cut to 45.
    g.pushClipArea(Rectangle(5, 5, 100, 10));
    expectClip(g.getCurrentClipArea(), clip(15, 15, 45, 10, 15, 15), "nested");
    g.popClipArea();
    g.popClipArea();
    // After two pops the root is on top again. The negative width pushes an empty entry, and a
    // valid area inside it must not become visible.
    g.pushClipArea(Rectangle(0, 0, -1, 5));
    EXPECT_FALSE(g.pushClipArea(Rectangle(0, 0, 10, 10)));
    EXPECT_LE(g.getCurrentClipArea().width, 0);
}

TEST(ClipStackTest, EmptyStackRaises) {
    RecordingGraphics g;
    try {
        g.popClipArea();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Tried to pop clip area from empty stack.");
        EXPECT_EQ(e.getFilename(), "engine/ui_lib/src/graphics");
    }
    try {
        g.getCurrentClipArea();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "The clip area stack is empty.");
    }
}

TEST(GraphicsTest, DrawTextAlignsThroughTheFont) {
    RecordingGraphics g;
    try {
        g.drawText("abc", 0, 0);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "No font set.");
    }
    test::FixedFont font;
    g.setFont(&font);
    // The fixed font is 10 wide per character: right-aligned "abc" starts at 100 - 30 = 70,
    // centred "abcde" at 100 - 25 = 75.
    g.drawText("abc", 100, 5, nullptr, Graphics::LEFT);
    g.drawText("abc", 100, 5, nullptr, Graphics::RIGHT);
    g.drawText("abcde", 100, 5, nullptr, Graphics::CENTER);
    EXPECT_THAT(g.texts(), ElementsAre("text abc at 100,5", "text abc at 70,5", "text abcde at 75,5"));
    try {
        g.drawText("abc", 0, 0, nullptr, 3);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Unknown alignment.");
    }
}

// The flipped call adds the image's own position, 10 + 3 and 20 + 4, while the plain call draws at
// the given point. Source position and size default to 0,0 and the image's size. A null image
// draws nothing.
TEST(GraphicsTest, ImageDefaultsGoThroughImageRegion) {
    RecordingGraphics g;
    test::FakeImage image("a.png", 32, 16);
    image.setX(3);
    image.setY(4);
    g.drawImage(&image, 10, 20);
    g.drawFlippedImage(&image, 2, nullptr, 10, 20);
    g.drawImage(nullptr, 0, 0);
    EXPECT_THAT(g.texts(), ElementsAre("image a.png 0,0 -> 10,20 32x16", "image a.png flip2 0,0 -> 13,24 32x16"));
    EXPECT_EQ(image.tag(), 2);
}

TEST(FontTest, StringIndexAt) {
    test::FixedFont fixed;
    EXPECT_EQ(fixed.getStringIndexAt("abc", 0), 1) << "the first prefix wider than x";
    EXPECT_EQ(fixed.getStringIndexAt("abc", 15), 2);
    // No prefix is wider than 30, so the whole length is returned.
    EXPECT_EQ(fixed.getStringIndexAt("abc", 30), 3);
    EXPECT_EQ(fixed.getStringIndexAt("", 5), 0);
    EXPECT_EQ(fixed.getStringIndexAt("abc", -1), 0);

    DefaultFont d;
    EXPECT_EQ(d.getStringIndexAt("abc", 30), 3);
    // The default font, 8 wide per character, divides instead: 12 / 8 gives 1, where the prefix
    // rule would give 2. The result is capped at the length, as for x 30.
    EXPECT_EQ(d.getStringIndexAt("abc", 12), 1);
    EXPECT_EQ(d.getStringIndexAt("abc", 24), 3);
    EXPECT_EQ(d.getStringIndexAt("abc", -9), 0) << "never a negative index";
}

TEST(FontTest, DefaultFontDrawsOutlinedSquares) {
    RecordingGraphics g;
    DefaultFont d;
    EXPECT_EQ(d.getWidth("abc"), 24);
    EXPECT_EQ(d.getHeight(), 8);
    // One square is drawn per character, the second starting 8 further right at 13.
    d.drawString(&g, "ab", 5, 6, 0);
    EXPECT_THAT(g.texts(), ElementsAre("rect 5,6,8,8", "rect 13,6,8,8"));
}

TEST(FontTest, ShaderList) {
    test::FixedFont f;
    // The colour comes first in this call but last in the FontShader fields.
    f.addShader(0xFF000000u, 1.5f, 1, 2);
    f.addShader(FontShader{0, -1, -1, 0x80FFFFFFu});
    ASSERT_EQ(f.getShaders().size(), 2u);
    EXPECT_EQ(f.getShaders()[0], (FontShader{1.5f, 1, 2, 0xFF000000u}));
    // Setting a list replaces the two entries added before.
    f.setShaders({FontShader{2, 3, 4, 5}});
    EXPECT_THAT(f.getShaders(), ElementsAre(FontShader{2, 3, 4, 5}));
}

}  // namespace
}  // namespace gui
