/*
 * Tests the drawing layer that turns widget coordinates into commands on a Graphic and cuts them
 * to a stack of clip areas. _beginDraw starts the stack with the facade's own clip, pushClipArea
 * adds an area that also shifts the origin, and _endDraw closes the pass. Shapes are read from the
 * render queue: SetUp notes its length, and shapes() prints what was added since as short strings.
 * Text goes to a recording backend instead, and the last test reads rendered pixels. A test that
 * ends the frame itself must begin another, since TearDown ends one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/gles_graphics.h"
#include "gui/exception.h"
#include "gui/gui.h"
#include "gui/uigraphics.h"
#include "gui/widgets/container.h"
#include "support/gui/fake_image.h"
#include "support/gui/fixed_font.h"
#include "video/GlFixture.h"

namespace gui {
namespace {

using ::testing::ElementsAre;

TEST(ClipImageRegionTest, CutsDestinationAndMirrorsTheSource) {
    // The last two numbers shift widget positions to the screen, 90 across and 80 down; the area
    // itself covers 100 to 150 both ways.
    const ClipRectangle clip(Rectangle(100, 100, 50, 50), 90, 80);
    struct Case {
        const char* name;
        float dstX, dstY;
        char flip;
        bool visible;
        Rectangle destination, source;
    } cases[] = {
        // A 20 x 20 image from (0, 0) of a 32 x 32 source, placed at widget (0, 10): screen (90, 90),
        // so its left and top halves lie outside the clip area.
        {"half outside", 0, 10, 0, true, {100, 100, 10, 10}, {10, 10, 10, 10}},
        {"mirrored h", 0, 10, 'h', true, {100, 100, 10, 10}, {12, 10, 10, 10}},
        {"mirrored v", 0, 10, 'v', true, {100, 100, 10, 10}, {10, 12, 10, 10}},
        {"mirrored both", 0, 10, '~', true, {100, 100, 10, 10}, {12, 12, 10, 10}},
        {"inside", 20, 30, 0, true, {110, 110, 20, 20}, {0, 0, 20, 20}},
        {"right part cut", 50, 30, 0, true, {140, 110, 10, 20}, {0, 0, 10, 20}},
        {"outside", 100, 30, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        ClippedRegion out;
        // The first case spans 90 to 110 on screen, so 10 pixels go at the left and top, leaving
        // source (10, 10). When mirrored, the same part comes from the other side of the 32-wide
        // source: 32 - 10 - 10 = 12.
        ASSERT_EQ(clipImageRegion(clip, 0, 0, c.dstX, c.dstY, 20, 20, c.flip, 32, 32, out), c.visible)
            << c.name;
        if (!c.visible) continue;
        EXPECT_EQ(out.destination, c.destination) << c.name;
        EXPECT_EQ(out.source, c.source) << c.name;
    }
}

// Records the facade's text calls.
struct TextRecorder : GraphicTextBackend {
    std::vector<std::string> calls;
    // Colour and style are not recorded, and a view shows up only as a word, so the expectations
    // cannot notice a change in their values.
    void drawString(Graphic&, const char* text, int x, int y, uint32_t color, int anchor, int style, int size,
                    const float* view) override {
        calls.push_back(std::string("text ") + text + " " + std::to_string(x) + "," + std::to_string(y) +
                        " a" + std::to_string(anchor) + " s" + std::to_string(size) +
                        (view ? " scaled" : ""));
    }
    void drawShadowed(Graphic&, const char* text, int x, int y, uint32_t color, int anchor, int size,
                      float dx, float dy, uint32_t shadow, const float* view) override {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "shadow %08X %g,%g then text %s", shadow, dx, dy, text);
        calls.emplace_back(buffer);
    }
};

class UiGraphicsTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The base SetUp can skip the test. No frame is begun then, and TearDown checks the same
        // flag so that it does not end one.
        if (IsSkipped()) return;
        graphic.setClip(0, 0, kWidth, kHeight);
        setGraphicTextBackend(&text);
        beginFrame();
        // Whatever was queued up to here is left out of shapes() and of the clip test's own loop.
        first = getQueuedCommandCount();
    }
    void TearDown() override {
        // The backend is a member of this fixture and must not stay registered once the fixture is
        // gone.
        setGraphicTextBackend(nullptr);
        if (!IsSkipped()) endFrame();
        GlTest::TearDown();
    }

    // The shape commands queued since SetUp, as text.
    std::vector<std::string> shapes() const {
        std::vector<std::string> out;
        for (int i = first; i < getQueuedCommandCount(); ++i) {
            const RenderCommand& c = *getQueuedCommand(i);
            const char* kind = c.kind == kRenderFillRect ? "fill"
                               : c.kind == kRenderRect   ? "rect"
                               : c.kind == kRenderLine   ? "line"
                               : c.kind == kRenderImage  ? "image"
                                                         : nullptr;
            if (kind == nullptr) continue;
            char buffer[160];
            if (c.kind == kRenderImage) {
                std::snprintf(buffer, sizeof buffer, "image %g,%g src %g,%g,%g,%g", c.x, c.y, c.srcX, c.srcY,
                              c.srcWidth, c.srcHeight);
            } else if (c.kind == kRenderLine) {
                // A line keeps its extent, end minus start, in the source size fields, hence the
                // plus signs.
                std::snprintf(buffer, sizeof buffer, "line %g,%g +%g,%g", c.x, c.y, c.srcWidth, c.srcHeight);
            } else {
                std::snprintf(buffer, sizeof buffer, "%s %g,%g,%g,%g", kind, c.x, c.y, c.srcWidth,
                              c.srcHeight);
            }
            out.emplace_back(buffer);
        }
        return out;
    }

    // Declared before ui, so that it exists when ui is given its address and outlives it.
    Graphic graphic{nullptr};
    UiGraphics ui{&graphic};
    TextRecorder text;
    int first = 0;
};

TEST_F(UiGraphicsTest, RectanglesAreCutToTheClipAreaAndScaledAfterwards) {
    ui._beginDraw();
    ui.pushClipArea(Rectangle(10, 10, 100, 50));
    ui.setColor(Color(255, 0, 0, 255));
    EXPECT_EQ(ui.getPackedColor(), 0xFFFF0000u);
    // This spans 5 to 25 across on screen; the area begins at 10, so 15 of the 20 columns remain.
    ui.fillRectangle(Rectangle(-5, 0, 20, 20), nullptr, 0);
    // Starts at (100, 50) and is cut to 10 by 10 at the area's corner (110, 60); the inset then
    // gives 101, 51 and a size of 9 by 9.
    ui.drawRectangle(Rectangle(90, 40, 30, 30), nullptr, 0);
    const ViewFactors twice{2, 2, 10, 10};
    // The view doubles the square after the cut and keeps its corner at (10, 10).
    ui.fillRectangle(Rectangle(0, 0, 10, 10), &twice, 0);
    ui.drawArc(0, 90, nullptr, true, Rectangle(200, 0, 10, 10));  // outside: nothing
    ui.setColor(Color(255, 0, 0, 0));
    ui.fillRectangle(Rectangle(0, 0, 10, 10), nullptr, 0);  // alpha 0: nothing
    ui.popClipArea();
    ui._endDraw();
    // The facade draws outlines inset by one unit.
    EXPECT_THAT(shapes(), ElementsAre("fill 10,10,15,20", "rect 101,51,9,9", "fill 10,10,20,20"));
}

TEST_F(UiGraphicsTest, LinesWithAnEndOutsideAreCutAtTheEdges) {
    ui._beginDraw();
    ui.pushClipArea(Rectangle(10, 10, 100, 50));
    ui.setColor(Color(0, 255, 0, 255));
    ui.drawLine(10, 10, 200, 10, nullptr);    // from (20, 20) to the right edge at x = 110
    ui.drawLine(150, 0, 200, 5, nullptr);     // both ends outside, right of the area
    // Ends at (110, 50) on screen, exactly on the right edge, which still counts as inside.
    ui.drawLine(0, 0, 100, 40, nullptr);      // inside
    ui.drawLine(-20, 20, 150, 20, nullptr);   // both ends outside, across the area
    // On screen this runs from (0, 5) to (120, 65), one down for every two across, and so passes
    // through the area's corners (10, 10) and (110, 60).
    ui.drawLine(-10, -5, 110, 55, nullptr);   // corner to corner, both ends outside
    // On screen x goes from -30 to 0 and so never reaches the area's left edge at 10.
    ui.drawLine(-40, 30, -10, -30, nullptr);  // both ends outside, past the top-left corner
    ui.popClipArea();
    ui._endDraw();
    EXPECT_THAT(shapes(), ElementsAre("line 20,20 +90,0", "line 10,10 +100,40", "line 10,30 +100,0",
                                      "line 10,10 +100,50"));
}

TEST_F(UiGraphicsTest, AnEmptyClipAreaGatesEverything) {
    ui._beginDraw();
    ui.setColor(Color(1, 2, 3, 255));
    // A negative width makes the area empty, and the draws below queue nothing until it is popped.
    ui.pushClipArea(Rectangle(0, 0, -1, 10));
    EXPECT_TRUE(ui.isClipEmpty());
    ui.fillRectangle(Rectangle(0, 0, 10, 10), nullptr, 0);
    ui.drawText("hidden", 0, 0);
    test::FakeImage image("i.png", 4, 4);
    ui.drawImage(&image, 0, 0);
    ui.popClipArea();
    EXPECT_FALSE(ui.isClipEmpty());
    ui._endDraw();
    EXPECT_TRUE(shapes().empty());
    EXPECT_TRUE(text.calls.empty());
}

TEST_F(UiGraphicsTest, TextIsPlacedByTheClipOffsetsAndDrawnOncePerShader) {
    test::FixedFont font;
    font.setSize(20);
    ui._beginDraw();
    ui.pushClipArea(Rectangle(30, 40, 100, 100));
    ui.setColor(Color(255, 255, 255, 255));
    ui.drawText("plain", 1, 2);  // no font: the facade's own style, left-aligned
    ui.setFont(&font);
    const ViewFactors half{0.5f, 0.5f, 0, 0};
    // Placed at 30 + 5 and 40 + 6: the view does not change these numbers but is handed on to the
    // backend. Size 20 comes from the font, whereas the text drawn without one had 16.
    ui.drawText("sized", 5, 6, &half, Graphics::CENTER);
    font.addShader(0xFF000000u, 1, 2, 3);
    font.addShader(0xFF0000FFu, 1, -1, -1);
    // Two shaders mean two calls, in the order they were added, each with its own colour and
    // offset.
    ui.drawText("two", 0, 0);
    ui.setColor(Color(255, 255, 255, 0));
    ui.drawText("invisible", 0, 0);
    ui.popClipArea();
    ui._endDraw();
    EXPECT_THAT(text.calls,
                ElementsAre("text plain 31,42 a0 s16", "text sized 35,46 a2 s20 scaled",
                            "shadow FF000000 2,3 then text two", "shadow FF0000FF -1,-1 then text two"));
}

TEST_F(UiGraphicsTest, ImageDrawsCheckTheirArguments) {
    // Runs a call and returns the message of the Exception it raises, or "none". An exception of
    // an unrelated type would pass through and fail the test.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            EXPECT_EQ(e.getFilename(), "engine/ui_lib/src/game/UiGraphics");
            return e.getMessage();
        }
        return std::string("none");
    };
    test::FakeImage image("i.png", 4, 4);
    EXPECT_EQ(
        message([&] { ui.drawImage(&image, 0, 0); }),
        "Clip stack is empty, perhaps you called a draw funtion outside of _beginDraw() and _endDraw()?");
    ui._beginDraw();
    EXPECT_EQ(message([&] { ui.drawImage(nullptr, 0, 0); }),
              "Trying to draw an image of unknown format, must be an SkiaImage.");
    EXPECT_EQ(message([&] { ui.drawAnimation(nullptr, 0, 0, true, nullptr); }),
              "Trying to draw an image of unknown format, must be an SkiaImage.");
    // Unlike the two calls above, a region of a null image is passed over without an exception.
    EXPECT_EQ(message([&] { ui.drawImageRegion(nullptr, 0, 0, 0, 0, 4, 4, 1, 1, 0, nullptr); }), "none");
    ui._endDraw();
}

TEST_F(UiGraphicsTest, BeginDrawStartsFromTheFacadeClipWhateverWasLeft) {
    // The fractions are dropped, not rounded: 5.7 becomes 5 and 100.9 becomes 100.
    graphic.setClip(5.7f, 6.2f, 100.9f, 50);
    ui._beginDraw();
    ui.pushClipArea(Rectangle(1, 1, 10, 10));  // left behind by a pass that raised
    EXPECT_TRUE(ui.isClipped());
    // No _endDraw came before this, so the pushed area is still on the stack; beginning again must
    // discard it and keep just the facade's clip.
    ui._beginDraw();
    EXPECT_EQ(ui.getClipDepth(), 1u);
    EXPECT_EQ(static_cast<const Rectangle&>(ui.getCurrentClipArea()), Rectangle(5, 6, 100, 50));
    ui._endDraw();
    EXPECT_FALSE(ui.isClipped());
    EXPECT_EQ(ui.getClipDepth(), 0u);
}

// A 32 x 32 opaque image uploaded on the test's GL context.
std::unique_ptr<GameImage> uploadedImage() {
    auto record = std::make_unique<TextureData>();
    record->imageWidth = record->textureWidth = 32;
    record->imageHeight = record->textureHeight = 32;
    record->hasAlpha = 1;
    // Four bytes per pixel, all 255, make opaque white. The buffer passes to the record, and the
    // record to the image.
    auto pixels = std::make_unique<uint8_t[]>(32 * 32 * 4);
    std::fill(pixels.get(), pixels.get() + 32 * 32 * 4, uint8_t{255});
    record->setPixels(std::move(pixels), 32 * 32 * 4);
    return std::make_unique<GameImage>("picture", std::move(record));
}

TEST_F(UiGraphicsTest, GameImagesAreCutToTheClipArea) {
    auto image = uploadedImage();
    ASSERT_TRUE(image->textureMade());
    const ImageRegion region{64, 0, 40, 20, 0};
    ui._beginDraw();
    ui.pushClipArea(Rectangle(100, 100, 50, 50));
    // Positions here are screen positions, with no clip offset added. The area starts at 100, so
    // 20 columns go: the source moves from 64 to 84 and 20 of the 40 columns remain, while all 20
    // rows fit.
    ui.drawGameImage(image.get(), &region, nullptr, 80, 120, ui.isClipped(), 3);  // left 20 and bottom cut
    ui.drawGameImage(image.get(), &region, nullptr, 200, 120, true, 3);           // outside
    ui.drawGameImage(image.get(), &region, nullptr, 0, 0, false, 3);              // unclipped
    ui.drawGameImage(image.get(), nullptr, nullptr, 0, 0, false, 3);              // no region
    ui.popClipArea();
    ui._endDraw();
    // Four draws give two commands: the one outside the area and the one without a region queue
    // nothing.
    EXPECT_THAT(shapes(), ElementsAre("image 100,120 src 84,0,20,20", "image 0,0 src 64,0,40,20"));
    endFrame();  // the queued draws use the image's record
    beginFrame();
}

TEST_F(UiGraphicsTest, ImagesDrawTheirVisiblePartMirroredByTheirFlip) {
    auto picture = uploadedImage();
    ImageExcerpt excerpt;
    excerpt.bindResource(picture.get());
    test::FakeImage image("picture.png", 32, 32);
    image.setExcerpt(&excerpt);
    ui._beginDraw();
    ui.pushClipArea(Rectangle(50, 50, 100, 100));
    ui.drawImage(&image, -10, 0);  // the left 10 columns fall outside
    image.setTag(1);
    // Tag 1 has mirrored the image left to right. The same 22 columns of the screen are filled,
    // but now from source column 32 - 10 - 22 = 0.
    ui.drawImage(&image, -10, 0);
    // A region keeps the excerpt's flip: the visible 10 x 10 is mirrored inside the 32 wide source.
    ui.drawImageRegion(&image, 4, 4, 90, 90, 16, 16, 1, 1, 0, nullptr);
    ui.drawImage(&image, 200, 0);  // outside: nothing
    ui.popClipArea();
    ui._endDraw();
    // The region lands at (140, 140), and only 10 by 10 of its 16 by 16 fits before 150; mirrored,
    // its source starts at 32 - 4 - 10 = 18.
    EXPECT_THAT(shapes(), ElementsAre("image 50,50 src 10,0,22,32", "image 50,50 src 0,0,22,32",
                                      "image 140,140 src 18,4,10,10"));
    EXPECT_EQ(excerpt.getFlip(), 'h');
    endFrame();
    beginFrame();
}

TEST_F(UiGraphicsTest, ClippedAnimationsDrawUnderTheClipAreaAndRestoreTheFacadeClip) {
    AnimExcerpt animation;
    test::FakeImage image("walk.dt1", 16, 16);
    image.setExcerpt(&animation);
    graphic.setClip(0, 0, 200, 200);
    ui._beginDraw();
    ui.pushClipArea(Rectangle(10, 20, 30, 40));
    const ViewFactors twice{2, 2, 0, 0};
    // The area 10,20,30,40 is doubled to 20,40,60,80 for this draw, and then the facade's
    // 0,0,200,200 is put back.
    ui.drawAnimation(&image, 5, 5, false, &twice);
    ui.drawAnimationInRect(&image, 5, 5, false, nullptr, 0, 0, 1, 1);
    ui.drawAnimation(&image, 5, 5, true, nullptr);  // unclipped: the facade clip stays
    ui.popClipArea();
    ui._endDraw();
    std::vector<std::string> clips;
    for (int i = first; i < getQueuedCommandCount(); ++i) {
        const RenderCommand& c = *getQueuedCommand(i);
        // Only clip commands are compared; the first of them comes from the setClip call above.
        if (c.kind != kRenderClip) continue;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g,%g,%g,%g", c.x, c.y, c.srcWidth, c.srcHeight);
        clips.emplace_back(buffer);
    }
    EXPECT_THAT(clips,
                ElementsAre("0,0,200,200", "20,40,60,80", "0,0,200,200", "10,20,30,40", "0,0,200,200"));
    EXPECT_EQ(graphic.getClip().width, 200);
}

// An opaque top with a panel whose child reaches past the panel: the child is cut at the panel's edges.
TEST_F(UiGraphicsTest, PixelsOfAClippedChild) {
    Container top;
    top.setDimension(Rectangle(0, 0, kWidth, kHeight));
    top.setBaseColor(Color(255, 0, 0, 255));
    Container panel;
    panel.setDimension(Rectangle(50, 50, 100, 100));
    panel.setBaseColor(Color(0, 255, 0, 255));
    Container child;
    // Relative to the panel: on screen it would cover 130 to 230, but the panel ends at 150, so
    // 130 to 150 is left.
    child.setDimension(Rectangle(80, 80, 100, 100));
    child.setBaseColor(Color(0, 0, 255, 255));
    top.add(&panel);
    panel.add(&child);
    Gui gui;
    gui.setTop(&top);
    gui.setGraphics(&ui);
    gui.draw();
    // Ends the frame so that the queued drawing is carried out before frame() is read.
    endFrame();
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(frame().at(10, 10), red);
    EXPECT_EQ(frame().at(60, 60), green);
    EXPECT_EQ(frame().at(140, 140), blue);
    EXPECT_EQ(frame().at(149, 149), blue);
    EXPECT_EQ(frame().at(151, 140), red) << "the child is cut at the panel's right edge";
    EXPECT_EQ(frame().at(140, 155), red) << "and at its bottom edge";
    EXPECT_EQ(frame().at(200, 200), red);
    beginFrame();  // TearDown ends a frame
    // The panel is destroyed before top, so top has to let go of it first.
    top.clear(false);
}

}  // namespace
}  // namespace gui
