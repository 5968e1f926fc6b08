// Pixels drawn by the renderer and the drawing facade, read back from a real GLES 1.1 framebuffer.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine_util/CanvasScale.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/gles_graphics.h"
#include "video/GlFixture.h"

namespace {

// These are in red, green, blue, alpha order, unlike the argument of setColor: kRed matches
// 0xFFFF0000 and kBlue matches 0xFF0000FF.
const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

struct Probe {
    int x, y;
    Rgba expected;
};

// Uses EXPECT and not ASSERT, so one run reports each wrong probe with its position and both
// colours. The default tolerance of 2 per channel leaves room for rounding in the GL.
void expectProbes(const PixelFrame& frame, const std::vector<Probe>& probes, int tolerance = 2) {
    for (const Probe& p : probes) {
        EXPECT_TRUE(near(frame.at(p.x, p.y), p.expected, tolerance))
            << "at (" << p.x << ", " << p.y << "): " << frame.at(p.x, p.y) << " expected " << p.expected;
    }
}

// A 32 x 32 texture: red, green / blue, white quadrants.
Rgba quadrants(int x, int y) {
    if (y < 16) return x < 16 ? kRed : kGreen;
    return x < 16 ? kBlue : kWhite;
}

// The same picture mirrored left to right.
Rgba mirroredQuadrants(int x, int y) {
    // Column 0 reads column 31 and column 15 reads column 16, so red and green change places, as
    // do blue and white.
    return quadrants(31 - x, y);
}

// Tests put their drawing between beginFrame() and endFrame() and then look at the pixels through
// frame(). The Graphic is a member, so its colour and clip carry over from one frame to the next
// within a test.
class RendererPixelTest : public GlTest {
protected:
    // A frame with one whole image at (100, 100).
    PixelFrame drawAt100(TextureData* texture, int flip, float angle) {
        beginFrame();
        // Only flip and angle vary. The factors are 1 and the second angle is 0, so the anchor at
        // (0, 0) has no effect, and the angle turns the image about its own centre.
        graphic.drawImage(texture, nullptr, nullptr, 0, 0, flip, 0, 100, 100, 0, 0, 1, 1, angle, 0);
        endFrame();
        return frame();
    }

    Graphic graphic{nullptr};
};

TEST_F(RendererPixelTest, FilledRectangleAtCanvasScale) {
    setCanvasScale(1.5f);
    beginFrame();
    graphic.setColor(0xFFFF0000);
    graphic.fillRect(10, 10, 20, 20);
    endFrame();
    // Scaled by 1.5, the rectangle from 10 to 30 runs from 15 to 45, so pixels 15 to 44 are filled
    // while 14 and 45 stay black.
    expectProbes(frame(), {{15, 15, kRed},
                           {44, 44, kRed},
                           {30, 20, kRed},
                           {14, 14, kBlack},
                           {45, 45, kBlack},
                           {45, 20, kBlack}});
}

TEST_F(RendererPixelTest, OutlineIsInsetByOnePixelAndLeavesTheInside) {
    beginFrame();
    graphic.setColor(0xFF00FF00);
    // The one-pixel inset turns 19.5 into 20.5 and the size 41 into 40, so the edges run at 20.5
    // and 60.5, the centres of pixels 20 and 60. Whole coordinates would put them on the border
    // between two pixels, where the row that gets drawn is less certain.
    graphic.drawRect(19.5f, 19.5f, 41, 41);  // outline through pixel rows and columns 20 and 60
    endFrame();
    for (const Probe& p :
         std::vector<Probe>{{40, 20, kGreen}, {20, 40, kGreen}, {40, 60, kGreen}, {60, 40, kGreen}}) {
        EXPECT_GT(frame().at(p.x, p.y).g, 128) << "edge at (" << p.x << ", " << p.y << ")";
    }
    expectProbes(frame(), {{40, 40, kBlack}, {40, 15, kBlack}, {65, 40, kBlack}, {30, 30, kBlack}});
}

TEST_F(RendererPixelTest, LineCoversItsRowOnly) {
    beginFrame();
    graphic.setColor(0xFF0000FF);
    // The half puts the line on the centre of pixel row 50, and the next one on the centre of
    // column 120. The black probes lie four pixels to either side and five past the end.
    graphic.drawLine(10, 50.5f, 100, 50.5f);
    graphic.drawLine(120.5f, 10, 120.5f, 90);
    endFrame();
    EXPECT_GT(frame().at(50, 50).b, 200);
    EXPECT_GT(frame().at(120, 60).b, 200);
    expectProbes(frame(), {{50, 46, kBlack}, {50, 54, kBlack}, {105, 50, kBlack}, {116, 60, kBlack}});
}

TEST_F(RendererPixelTest, ClipRectIntersectsAndRestoreClipBringsBackTheSavedClip) {
    beginFrame();
    graphic.setClip(0, 0, 200, 200);
    graphic.saveClip();
    // The right edge, 50 + 300 = 350, is cut at 200, which leaves a width of 150. The bottom edge,
    // 70, is already inside, so the height stays 20.
    graphic.clipRect(50, 50, 300, 20);  // cut by the current clip to (50, 50, 150, 20)
    const ClipRect inner = graphic.getClip();
    EXPECT_EQ(inner.x, 50);
    EXPECT_EQ(inner.width, 150);
    EXPECT_EQ(inner.height, 20);
    graphic.setColor(0xFF00FF00);
    graphic.fillRect(0, 0, 256, 256);
    graphic.restoreClip();
    graphic.setColor(0xFFFF0000);
    // This square lies wholly outside the inner clip, so red at (10, 10) appears only if the saved
    // clip is back in force.
    graphic.fillRect(0, 0, 20, 20);
    graphic.fillRect(210, 210, 20, 20);  // outside the restored clip
    endFrame();
    expectProbes(frame(), {{50, 50, kGreen},
                           {199, 69, kGreen},
                           {49, 50, kBlack},
                           {100, 70, kBlack},
                           {200, 60, kBlack},
                           {10, 10, kRed},
                           {220, 220, kBlack}});
}

TEST_F(RendererPixelTest, DisjointClipRectsGiveAnEmptyClip) {
    beginFrame();
    graphic.setClip(0, 0, 40, 40);
    graphic.clipRect(100, 100, 10, 10);
    // The size must come out as zero and not negative. A clip with a negative size leaves the
    // previous scissor in place, as ClipWithNegativeSizeKeepsTheScissor shows, and the fill below
    // would then reach (10, 10).
    EXPECT_EQ(graphic.getClip().width, 0);
    EXPECT_EQ(graphic.getClip().height, 0);
    graphic.setColor(0xFFFFFFFF);
    graphic.fillRect(0, 0, 256, 256);
    endFrame();
    expectProbes(frame(), {{10, 10, kBlack}, {105, 105, kBlack}, {200, 200, kBlack}});
}

TEST_F(RendererPixelTest, ClipAtCanvasScaleRoundsItsSizeUp) {
    setCanvasScale(1.5f);
    beginFrame();
    queueClip(10, 10, 5, 5);
    // The command has to be inspected before endFrame(), while it is still in the queue. At scale
    // 1.5 the origin 10 becomes 15 and the size 5 becomes 7.5, rounded up to 8, so the clip covers
    // pixels 15 to 22.
    const RenderCommand* clip = getQueuedCommand(getQueuedCommandCount() - 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->x, 15);
    EXPECT_EQ(clip->y, 15);
    EXPECT_EQ(clip->srcWidth, 8);
    EXPECT_EQ(clip->srcHeight, 8);
    graphic.setColor(0xFFFFFFFF);
    graphic.fillRect(0, 0, 170, 170);
    endFrame();
    expectProbes(frame(), {{15, 15, kWhite}, {22, 22, kWhite}, {23, 23, kBlack}, {14, 14, kBlack}});
}

TEST_F(RendererPixelTest, ClipWithNegativeSizeKeepsTheScissor) {
    beginFrame();
    queueClip(0, 0, 20, 20);
    // This clip is ignored, so the scissor from the line before still limits the fill to pixels 0
    // to 19.
    queueClip(100, 100, -5, 50);
    graphic.setColor(0xFFFFFFFF);
    graphic.fillRect(0, 0, 256, 256);
    endFrame();
    expectProbes(frame(), {{10, 10, kWhite}, {19, 19, kWhite}, {20, 20, kBlack}, {120, 120, kBlack}});
}

// Shape colours packed in each pixel type come out as the same colour.
TEST_F(RendererPixelTest, ShapeColourIsUnpackedByPixelType) {
    struct Case {
        uint32_t pixelType;
        uint32_t color;
        Rgba expected;
    };
    // The byte format has red lowest, so 0xFF3366CC is red 0xCC, green 0x66, blue 0x33. The packed
    // formats have red highest: in 0xC63F each digit is one channel and is doubled, C to 0xCC. In
    // 5-6-5 full red and green give yellow, and with no alpha bits the result is opaque. In
    // 5-5-5-1 full red, full blue and the alpha bit give magenta.
    const Case cases[] = {
        {GL_UNSIGNED_BYTE, 0xFF3366CC, {0xCC, 0x66, 0x33, 255}},
        {GL_UNSIGNED_SHORT_4_4_4_4, 0xC63F, {0xCC, 0x66, 0x33, 255}},
        {GL_UNSIGNED_SHORT_5_6_5, 0xF800 | (0x3F << 5), {255, 255, 0, 255}},
        {GL_UNSIGNED_SHORT_5_5_5_1, (31u << 11) | (31u << 1) | 1u, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelType);
        beginFrame();
        // One and zero replace the background, so the probe sees the unpacked colour itself and
        // not a mixture. The fill is queued directly because the facade's fillRect offers no
        // choice of pixel type.
        queueBlend(GL_ONE, GL_ZERO);
        queueFillRect(c.color, c.pixelType, 10, 10, 20, 20);
        endFrame();
        expectProbes(frame(), {{20, 20, c.expected}, {40, 40, kBlack}});
    }
}

TEST_F(RendererPixelTest, EveryBlendKindMixesTheImageWithTheBackground) {
    struct Case {
        int kind;
        uint32_t source, destination;
    };
    // Kinds 0 and 3 share one pair, and an unknown kind such as 99 falls back to that same pair.
    const Case cases[] = {
        {0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR},
        {2, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA},
        {3, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {4, GL_SRC_ALPHA, GL_ONE},
        {5, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {99, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    };
    // These two must match the texture below and the fill colour 0xFF6496C8, whose bytes 0x64,
    // 0x96 and 0xC8 are 100, 150 and 200. The expected result is computed from them.
    const Rgba texel{200, 100, 50, 128};
    const Rgba background{100, 150, 200, 255};
    auto texture = makeRgbaTexture(4, 4, [](int, int) { return Rgba{200, 100, 50, 128}; });
    ASSERT_TRUE(texture);
    for (const Case& c : cases) {
        SCOPED_TRACE("blend kind " + std::to_string(c.kind));
        const BlendPair pair = blendModePair(c.kind);
        EXPECT_EQ(pair.source, c.source);
        EXPECT_EQ(pair.destination, c.destination);
        beginFrame();
        graphic.setColor(0xFF6496C8);
        graphic.fillRect(0, 0, 64, 64);
        // Scaled by 4 about its own corner (10, 10), the 4 x 4 image covers pixels 10 to 25. The
        // probe at (20, 20) is thus inside it and (5, 5) shows the untouched background.
        graphic.drawImage(texture.get(), nullptr, nullptr, 0, 0, 0, c.kind, 10, 10, 10, 10, 4, 4, 0, 0);
        endFrame();
        EXPECT_EQ(graphic.getBlendSource(), c.source);
        const int s[4] = {texel.r, texel.g, texel.b, texel.a};
        const int d[4] = {background.r, background.g, background.b, background.a};
        // Recomputes the GL blend factor of one channel in floating point. A factor not listed
        // returns -1, so a new pair in the table needs its own case here.
        auto factor = [&](uint32_t which, int ch) -> double {
            switch (which) {
                case GL_ONE:
                    return 1;
                case GL_SRC_ALPHA:
                    return s[3] / 255.0;
                case GL_ONE_MINUS_SRC_ALPHA:
                    return 1 - s[3] / 255.0;
                case GL_ONE_MINUS_SRC_COLOR:
                    return 1 - s[ch] / 255.0;
                case GL_DST_COLOR:
                    return d[ch] / 255.0;
            }
            return -1;
        };
        int out[4];
        for (int ch = 0; ch < 4; ++ch) {
            // The GL sum is source times its factor plus destination times its factor, limited to
            // 255. For kind 4, red is 200 * 128 / 255 + 100, about 200, while alpha would reach
            // 319 and is cut to 255.
            const double v = s[ch] * factor(c.source, ch) + d[ch] * factor(c.destination, ch);
            out[ch] = v > 255 ? 255 : static_cast<int>(v + 0.5);
        }
        expectProbes(frame(), {{20, 20, {out[0], out[1], out[2], out[3]}}, {5, 5, background}}, 3);
    }
}

// One image draw at (100, 100) of the quadrant texture and what it must show.
struct QuadCase {
    const char* name;
    // Holds a character code: 'h', 'v' or '~' for both. Other values, 0 included, leave the image
    // upright.
    int flip = 0;
    // The point that stays fixed when the image is scaled; with scale 1 it does not matter.
    float anchorX = 0, anchorY = 0;
    float scale = 1;
    float angle = 0;
    // Turns the finished quad about a separate pivot given in the draw call, and only when
    // positive.
    float secondAngle = 0;
    const float* view = nullptr;
    const SourceRect* region = nullptr;
    std::vector<Probe> probes;
};

TEST_F(RendererPixelTest, TexturedQuadFlipRotationScaleAndView) {
    auto texture = makeRgbaTexture(32, 32, quadrants);
    ASSERT_TRUE(texture);
    // The x and y factors, then the point that stays in place. The quad's right edge at 132 moves
    // to 100 + 32 * 0.5 = 116, so x = 112 is still inside and x = 120 is black.
    static const float halfView[4] = {0.5f, 0.5f, 100, 100};
    static const SourceRect greenQuarter{16, 0, 16, 16};
    const std::vector<Probe> upright = {
        {108, 108, kRed}, {124, 108, kGreen}, {108, 124, kBlue}, {124, 124, kWhite}};
    // The angle turns the quad about its centre (116, 116), so its square stays where it is and
    // the quadrants move round. The second angle turns about the corner (100, 100) and moves the
    // whole quad: the centre of red, 8 right and 8 down, goes to 8 left and 8 down, at (92, 108).
    // With scale 2 about the centre the quad runs from 84 to 148, which leaves 80 and 150 black.
    const QuadCase cases[] = {
        {.name = "plain",
         .probes = {{108, 108, kRed},
                    {124, 108, kGreen},
                    {108, 124, kBlue},
                    {124, 124, kWhite},
                    {140, 108, kBlack},
                    {99, 99, kBlack}}},
        {.name = "flip h",
         .flip = 'h',
         .probes = {{108, 108, kGreen}, {124, 108, kRed}, {108, 124, kWhite}, {124, 124, kBlue}}},
        {.name = "flip v",
         .flip = 'v',
         .probes = {{108, 108, kBlue}, {124, 108, kWhite}, {108, 124, kRed}, {124, 124, kGreen}}},
        {.name = "flip both",
         .flip = '~',
         .probes = {{108, 108, kWhite}, {124, 108, kBlue}, {108, 124, kGreen}, {124, 124, kRed}}},
        {.name = "unknown flip code", .flip = 'x', .probes = upright},
        {.name = "angle 90 turns clockwise",
         .angle = 90,
         .probes = {{108, 108, kBlue}, {124, 108, kRed}, {124, 124, kGreen}, {108, 124, kWhite}}},
        {.name = "angle 450 is angle 90", .angle = 450, .probes = {{108, 108, kBlue}, {124, 108, kRed}}},
        {.name = "scale 2 about the top left",
         .anchorX = 100,
         .anchorY = 100,
         .scale = 2,
         .probes = {{116, 116, kRed},
                    {148, 116, kGreen},
                    {116, 148, kBlue},
                    {148, 148, kWhite},
                    {170, 170, kBlack},
                    {99, 110, kBlack}}},
        {.name = "scale 2 about the centre",
         .anchorX = 116,
         .anchorY = 116,
         .scale = 2,
         .probes = {{92, 92, kRed},
                    {140, 92, kGreen},
                    {92, 140, kBlue},
                    {140, 140, kWhite},
                    {80, 80, kBlack},
                    {150, 150, kBlack}}},
        {.name = "view factors halve the quad about (100, 100)",
         .view = halfView,
         .probes = {{104, 104, kRed},
                    {112, 104, kGreen},
                    {104, 112, kBlue},
                    {112, 112, kWhite},
                    {120, 104, kBlack},
                    {104, 120, kBlack}}},
        {.name = "second angle 90 about the top left",
         .secondAngle = 90,
         .probes =
             {{92, 108, kRed}, {92, 124, kGreen}, {76, 108, kBlue}, {76, 124, kWhite}, {108, 108, kBlack}}},
        {.name = "negative second angle does not turn", .secondAngle = -90, .probes = upright},
        {.name = "source region",
         .region = &greenQuarter,
         .probes = {{102, 102, kGreen}, {113, 113, kGreen}, {118, 104, kBlack}, {104, 118, kBlack}}},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        beginFrame();
        // The pivot of the second angle is the quad's top-left corner.
        graphic.drawImage(texture.get(), c.region, c.view, 100, 100, c.flip, 0, 100, 100, c.anchorX,
                          c.anchorY, c.scale, c.scale, c.angle, c.secondAngle);
        endFrame();
        expectProbes(frame(), c.probes);
    }
}

TEST_F(RendererPixelTest, CanvasScaleScalesTexturedQuads) {
    auto texture = makeRgbaTexture(32, 32, quadrants);
    ASSERT_TRUE(texture);
    setCanvasScale(2.0f);
    beginFrame();
    // The canvas scale applies to position, anchor and size alike: corner and anchor go from 50 to
    // 100 and the side from 32 to 64. The image ends at 164, with its quadrants meeting at 132.
    graphic.drawImage(texture.get(), nullptr, nullptr, 0, 0, 0, 0, 50, 50, 50, 50, 1, 1, 0, 0);
    endFrame();
    expectProbes(frame(), {{116, 116, kRed},
                           {148, 116, kGreen},
                           {116, 148, kBlue},
                           {148, 148, kWhite},
                           {99, 99, kBlack},
                           {165, 165, kBlack}});
}

// Counts pixels that differ by more than the tolerance in any channel.
int differingPixels(const PixelFrame& a, const PixelFrame& b, int tolerance) {
    int n = 0;
    // The size is taken from the first frame alone, so the second must not be smaller.
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) n += near(a.at(x, y), b.at(x, y), tolerance) ? 0 : 1;
    }
    return n;
}

TEST_F(RendererPixelTest, NegativeAngleTurnsLikeItsPositiveRemainder) {
    auto texture = makeRgbaTexture(32, 32, quadrants);
    ASSERT_TRUE(texture);
    const PixelFrame minus90 = drawAt100(texture.get(), 0, -90);
    const PixelFrame plus270 = drawAt100(texture.get(), 0, 270);
    // No tolerance is needed: both angles have to reduce to the same turn and so give identical
    // pixels.
    EXPECT_EQ(differingPixels(minus90, plus270, 0), 0);
    // Turned 270 clockwise: the top-right quadrant comes to the top left.
    expectProbes(plus270, {{108, 108, kGreen}, {124, 124, kBlue}});
}

TEST_F(RendererPixelTest, MirroredQuadTurnsTheOtherWay) {
    auto texture = makeRgbaTexture(32, 32, quadrants);
    auto mirrored = makeRgbaTexture(32, 32, mirroredQuadrants);
    ASSERT_TRUE(texture && mirrored);
    // Mirroring reverses the sense of the turn, so 'h' at 30 degrees has to look like the mirrored
    // picture at 330, which is 30 the other way.
    const PixelFrame flipped = drawAt100(texture.get(), 'h', 30);
    // Same quad, other triangle diagonal: allow a few interpolation differences along it.
    EXPECT_LT(differingPixels(flipped, drawAt100(mirrored.get(), 0, 330), 8), 20);
    // The counter-check: turned the same way, the pictures must differ clearly. Without it, the
    // limit of 20 above could also pass on a comparison that sees no difference.
    EXPECT_GT(differingPixels(flipped, drawAt100(mirrored.get(), 0, 30), 8), 200);
}

TEST_F(RendererPixelTest, WindowClearIgnoresTheClip) {
    beginFrame();
    graphic.setColor(0xFFFFFFFF);
    graphic.fillRect(0, 0, 256, 256);
    graphic.setClip(0, 0, 10, 10);
    // Sends the small clip to the GL before the clear. If the clear obeyed that scissor, (100,
    // 100) would stay white.
    flushRenderCommands();
    clearScreen(1);
    // The frame is stored by hand because this test does not go through endFrame().
    frame_ = readFrame();
    expectProbes(frame(), {{5, 5, kBlack}, {100, 100, kBlack}});
    clearScreen(0);
    EXPECT_EQ(readFrame().at(100, 100), kBlack);
}

// Orientation mode 2 turns the canvas by 90 degrees; the scissor turns with it.
TEST_F(RendererPixelTest, RotatedModeTurnsShapesAndClips) {
    InitGraphics(kWidth, kHeight, 2);
    beginFrame();
    graphic.setColor(0xFFFFFFFF);
    graphic.fillRect(0, 0, 40, 40);
    endFrame();
    // The canvas' top-left corner is shown at the top right.
    expectProbes(frame(), {{225, 30, kWhite}, {245, 10, kWhite}, {30, 30, kBlack}, {210, 30, kBlack}});
    beginFrame();
    // The colour is still white from the first frame. An unturned scissor would lie at the top
    // left of the screen and cut the whole square away; white at (245, 10) shows that it turned
    // along with the shapes.
    graphic.setClip(0, 0, 20, 20);
    graphic.fillRect(0, 0, 40, 40);
    endFrame();
    expectProbes(frame(), {{245, 10, kWhite}, {225, 10, kBlack}, {245, 30, kBlack}});
}

// Values from scripts can be anything: they must not break the frame.
TEST_F(RendererPixelTest, ExtremeValuesDrawWithoutFault) {
    auto texture = makeRgbaTexture(32, 32, quadrants);
    ASSERT_TRUE(texture);
    const float nan = std::nanf("");
    beginFrame();
    // The limits here and below go past the int32 range, for example 3e9 against 2147483647. In
    // C++, converting such a float or a NaN to an integer is undefined, so these values test what
    // happens ahead of the conversion.
    graphic.setClip(-1e30f, -1e30f, 1e38f, 1e38f);
    graphic.clipRect(-3e9f, -3e9f, 9e9f, 9e9f);
    queueClip(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    graphic.fillRect(nan, 0, 10, 10);
    // Brings back a clip over the whole canvas; otherwise the probes at the end would depend on
    // what the odd clips left behind.
    graphic.setClip(0, 0, kWidth, kHeight);
    // At 1e30 a float no longer changes when 360 is subtracted, so reducing the angle by repeated
    // subtraction would never finish.
    graphic.drawImage(texture.get(), nullptr, nullptr, 0, 0, 0, 0, 10, 10, 0, 0, 1, 1, 1e30f, -1e30f);
    graphic.drawImage(texture.get(), nullptr, nullptr, 0, 0, 0, 0, 100, 100, 0, 0, 1, 1, nan, nan);
    endFrame();
    // A turn that is not a number is no turn.
    expectProbes(frame(), {{108, 108, kRed}, {124, 124, kWhite}});
}

}  // namespace
