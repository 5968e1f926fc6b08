// The drawing functions, the draw-command arrays, the excerpt frame functions and the text metrics, run
// as script snippets in the real game against the renderer's queued commands. The canvas is the field
// map's, at (28, 32) with scale 1, so every position shows whether the canvas offset was added.
#include <gtest/gtest.h>

#include <cstdio>

#include "ApiFixture.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/SystemText.h"
#include "game/DrawCommands.h"
#include "game/StringObject.h"
#include "gui/widget.h"

namespace {

// One table row: a snippet and the text expected from it. The snippet may be statements, an array
// literal or an expression, depending on which helper the test passes it to, so the second field
// holds either a describe() text or the script's results.
struct Case {
    const char* code;
    const char* drawn;
};

// %g drops trailing zeros and keeps six significant digits, so 29.0 becomes "29" and 34.5 stays
// "34.5". The expected strings in the tables are written in this form.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// A short account of queued commands: shapes and clips with their rectangles, images and texts with
// their place; consecutive images of one texture (other than the text atlas) are counted. Blend commands
// are left out.
std::string describe(const std::vector<RenderCommand>& commands) {
    std::string out;
    const TextureData* lastTexture = nullptr;
    int run = 0;
    // Appends the count to the item already written, and only when it is above one: a lone image
    // stays "img@33,38", while 601 of one texture end in "*601".
    auto flushRun = [&] {
        if (run > 1) out += "*" + std::to_string(run);
        run = 0;
    };
    for (const RenderCommand& c : commands) {
        // Skipped before the run test below, so a blend change between two tiles does not split
        // their run.
        if (c.kind == kRenderBlend) continue;
        const bool text = c.kind == kRenderImage && c.texture == getTextAtlasRecord();
        // Only the texture is compared. The place shown for a run is that of its first image, and
        // the places of the others are not checked.
        if (c.kind == kRenderImage && !text && c.texture == lastTexture && run > 0) {
            ++run;
            continue;
        }
        // Must come before the separator, so that the count sticks to the item it belongs to.
        flushRun();
        if (!out.empty()) out += " ";
        // Shapes carry their size in the source fields. For a line these hold the distance to the
        // end point: from -1 to 10 gives 11.
        const std::string rect =
            "(" + number(c.x) + "," + number(c.y) + "," + number(c.srcWidth) + "," + number(c.srcHeight) + ")";
        switch (c.kind) {
            case kRenderImage:
                out += (text ? "text@" : "img@") + number(c.x) + "," + number(c.y);
                lastTexture = c.texture;
                run = 1;
                // Continues the for loop, not just the switch, and so passes over the reset of
                // lastTexture below. With a break here, equal images would no longer be counted
                // together.
                continue;
            case kRenderFillRect:
                out += "fill" + rect;
                break;
            case kRenderRect:
                out += "rect" + rect;
                break;
            case kRenderLine:
                out += "line" + rect;
                break;
            case kRenderClip:
                out += "clip" + rect;
                break;
            default:
                out += "other";
        }
        lastTexture = nullptr;
    }
    // A run at the end of the queue has no next item to write its count.
    flushRun();
    return out;
}


// Starts the game for each test and offers two ways to look at what it queues: as the short text
// of describe(), or as raw commands where a test needs fields that the text leaves out, such as
// scale, angle or flip.
class DrawingApiTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the game is started.
        if (IsSkipped() || HasFatalFailure()) return;
        g_ = &startApi(apitest::kHandles);
        // The expected positions are all worked out from this offset: x 5 becomes 33 and y 6
        // becomes 38. If the canvas moved, whole tables would fail, so the test stops here
        // instead.
        ASSERT_EQ(g_->canvas().x, 28);
        ASSERT_EQ(g_->canvas().y, 32);
    }
    void TearDown() override {
        // Two tests install FakeClock::read. Removing it here rather than at their ends also
        // covers a test that a fatal assertion cuts short.
        setTickSource(nullptr);
        ApiTest::TearDown();
    }
    std::string drawn(const std::string& code) { return describe(queuedBy(code)); }
    // Stores the array under the name the walk reads, then runs the background layer directly. The
    // first flush drops what was queued before, so the text describes this walk alone.
    std::string drawnByArray(const std::string& array) {
        run("fill(C_DrawCmdArrays, " + array + ")");
        flushRenderCommands();
        runDrawCommands(g_->scripts(), *g_, DrawLayer::Background);
        std::vector<RenderCommand> commands;
        // Copied by value, since the queue is flushed before the copies are described.
        for (int i = 0; i < getQueuedCommandCount(); ++i) commands.push_back(*getQueuedCommand(i));
        flushRenderCommands();
        return describe(commands);
    }
    // The %d format writes the handle out as a whole integer, where the script's own conversion
    // could give a large number an exponent. std::stoll throws if the name does not hold a number.
    int64_t handle(const char* name) { return std::stoll(run(std::string("return string.format('%d', ") + name + ")")); }
    template <class T>
    T* object(const char* name) {
        return g_->handles().get<T>(handle(name));
    }
    // A fatal assertion cannot be used in a function that returns a value, so an empty queue is
    // recorded as a failure and a default command is returned. The caller's checks then still run.
    const RenderCommand firstImage(const std::string& code) {
        const std::vector<RenderCommand> images = ofKind(queuedBy(code), kRenderImage);
        EXPECT_FALSE(images.empty()) << code;
        return images.empty() ? RenderCommand{} : images.front();
    }

    // Null until SetUp gets past the base class.
    MainGameV2* g_ = nullptr;
};

}  // namespace

// The outline row traced: x is 5 + 28 + 1 = 34, y is 6 + 32 + 1 = 39, and width and height each
// lose 1. A numeric text such as '1' counts as a number, while 'x' or a missing value makes the
// whole call draw nothing.
TEST_F(DrawingApiTest, ShapesTakeTheCanvasOffsetAndNeedAllFourNumbers) {
    const Case cases[] = {
        {"FillRect(1, 2.5, 3, 4)", "fill(29,34.5,3,4)"},
        {"FillRect('1', 2, 3, 4)", "fill(29,34,3,4)"},
        {"FillRect(1, 2, 3)", ""},
        {"FillRect(1, 2, 3, 'x')", ""},
        {"DrawRect(5, 6, 7, 8)", "rect(34,39,6,7)"},  // the outline lies inside the rectangle
        {"DrawRect()", ""},
        {"DrawLine(-1, 0, 10, 20)", "line(27,32,11,20)"},
        {"DrawLine(1, 2, 3, nil)", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.code), c.drawn) << c.code;
}

// Numbers out of range are held at the ends and do not wrap: -5 gives 0 and 2^40 gives 0xFFFFFFFF.
// The last two rows set a colour first, so that a change made by the bad call would show.
TEST_F(DrawingApiTest, ColoursAreUnsignedAndABadOneChangesNothing) {
    const struct {
        const char* code;
        uint32_t color;
    } cases[] = {
        {"SetColor(0xFFFF0000)", 0xFFFF0000u},
        {"SetColor(0x00FF00)", 0x0000FF00u},  // 0xRRGGBB has alpha 0
        {"SetColor(-5)", 0u},
        {"SetColor(2^40)", 0xFFFFFFFFu},
        {"SetColor(0xFF123456) SetColor()", 0xFF123456u},
        {"SetColor(0xFF123456) SetColor('red')", 0xFF123456u},
    };
    for (const auto& c : cases) {
        run(c.code);
        EXPECT_EQ(g_->graphic()->getColor(), c.color) << c.code;
    }
}

// The rows run in order on one clip state, and the last row relies on the 100 by 100 clip left by
// the row before it. In the row with 200 by 200, the canvas rectangle starts at (28, 32) and is
// cut at 100, leaving 100 - 28 = 72 by 100 - 32 = 68.
TEST_F(DrawingApiTest, ClipsAreSavedRestoredAndOffsetExceptSetClipRegion) {
    const struct {
        const char* code;
        ClipRect clip;
    } cases[] = {
        {"SetClipRegion(0, 0, 100, 100)", {0, 0, 100, 100}},
        {"SetClipRegion(0, 0, 100, 100) SaveCanvas() SetClipRegion(50, 50, 10, 10) RestoreCanvas()", {0, 0, 100, 100}},
        // ClipRegion goes back to the saved clip, then intersects it with the canvas rectangle.
        {"SetClipRegion(0, 0, 100, 100) SaveCanvas() SetClipRegion(0, 0, 40, 40) ClipRegion(0, 0, 50, 50)",
         {28, 32, 50, 50}},
        {"SetClipRegion(0, 0, 100, 100) SaveCanvas() ClipRegion(0, 0, 200, 200)", {28, 32, 72, 68}},
        {"SetClipRegion(0, 0, 100, 100) ClipRegion(0, 0, 50)", {0, 0, 100, 100}},
        {"SetClipRegion(1, 2, 3)", {0, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        run(c.code);
        const ClipRect& clip = g_->graphic()->getClip();
        // Compared as one text, so that a failure shows all four numbers together.
        EXPECT_EQ(number(clip.x) + "," + number(clip.y) + "," + number(clip.width) + "," + number(clip.height),
                  number(c.clip.x) + "," + number(c.clip.y) + "," + number(c.clip.width) + "," +
                      number(c.clip.height))
            << c.code;
    }
}

// Opcode 7 takes a plain value and draws nothing itself. Opcode 8 adds the canvas offset to its
// clip and 9 does not. In the last row, 10 saves the clip and 11 restores it, which queues the 256
// by 256 clip again.
TEST_F(DrawingApiTest, DrawCommandArraysRunEveryOpcode) {
    const Case cases[] = {
        {"{0, {field, 0, 0, 0, 0, 0}}", "img@28,32*601"},  // 600 tiles and the animation element
        {"{0, {field, 0, 0, 0, 0}}", ""},                    // not exactly six values
        {"{0, {field, 0, 0, 0, 0, 0, 0}}", ""},
        {"{1, {img, 5, 6}}", "img@33,38"},
        {"{1, {img, 5}}", ""},
        {"{2, {img, 5, 6, 1}}", "img@33,38"},
        {"{3, {text, 5, 6, 0xFF00FF00, 0}}", "text@33,38"},
        {"{3, {text, 5, 6, 0xFF00FF00}}", ""},
        {"{4, {1, 2, 3, 4}}", "rect(30,35,2,3)"},
        {"{5, {1, 2, 3, 4}}", "fill(29,34,3,4)"},
        {"{5, {1, 'x', 2, 3, 4}}", "fill(29,34,3,4)"},  // values that are not numbers do not count
        {"{5, {1, 2, 3}}", ""},
        {"{6, {1, 2, 3, 4}}", "line(29,34,2,2)"},
        {"{7, 0xFFFF0000, 5, {10, 20, 30, 40}}", "fill(38,52,30,40)"},
        {"{8, {0, 0, 10, 10, 1}}", "clip(28,32,10,10)"},
        {"{9, {0, 0, 10, 10}}", "clip(0,0,10,10)"},
        {"{10, 0, 9, {0, 0, 10, 10}, 11, 0}", "clip(0,0,10,10) clip(0,0,256,256)"},
    };
    for (const Case& c : cases) {
        // Rows change the clip, so each one starts from the same one; the save and restore row
        // expects exactly this rectangle back. Anything this call queues is dropped by the flush
        // in drawnByArray.
        run("SetClipRegion(0, 0, 256, 256)");
        EXPECT_EQ(drawnByArray(c.code), c.drawn) << c.code;
    }
}

// An opcode stays in force until another number replaces it, so in the first row the second table
// is drawn as a rectangle too. The 2^40 row guards the range check: cut to 32 bits it would be 0,
// which is a valid opcode.
TEST_F(DrawingApiTest, DrawCommandWalkKeepsOrEndsTheOpcode) {
    const Case cases[] = {
        // A text in an opcode position keeps the opcode before it.
        {"{4, {1, 2, 3, 4}, 'again', {5, 6, 7, 8}}", "rect(30,35,2,3) rect(34,39,6,7)"},
        // An opcode outside 0..11, or a first value that is no number, ends the walk.
        {"{12, {1, 2, 3, 4}, 5, {1, 2, 3, 4}}", ""},
        {"{'x', {1, 2, 3, 4}, 5, {1, 2, 3, 4}}", ""},
        {"{5, {1, 2, 3, 4}, -1, {1, 2, 3, 4}, 5, {5, 6, 7, 8}}", "fill(29,34,3,4)"},
        {"{5, {1, 2, 3, 4}, 2^40, {1, 2, 3, 4}}", "fill(29,34,3,4)"},
        {"{5.9, {1, 2, 3, 4}}", "fill(29,34,3,4)"},  // the opcode is taken as an integer
        {"{}", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(drawnByArray(c.code), c.drawn) << c.code;
}

// Decimals beyond the second are cut, not rounded: 1.256 gives 1.25, not 1.26, and 3.14159 gives
// 3.14. The walk is run by hand here because describe() leaves out scales, angles and view
// factors.
TEST_F(DrawingApiTest, ExcerptEntriesKeepTwoDecimalsFromTheScaleOn) {
    run("fill(C_DrawCmdArrays, {1, {img, 5.7, 6.2, 1.256, -0.999, 0, 30.9, 0.5, 0.25, 3.14159, 4}})");
    flushRenderCommands();
    runDrawCommands(g_->scripts(), *g_, DrawLayer::Background);
    ASSERT_GT(getQueuedCommandCount(), 0);
    const RenderCommand* c = nullptr;
    // Goes through the whole queue and so ends on the last image. The pointer refers to the queue
    // itself, so the checks come before the next flush.
    for (int i = 0; i < getQueuedCommandCount(); ++i) {
        if (getQueuedCommand(i)->kind == kRenderImage) c = getQueuedCommand(i);
    }
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->x, 33) << "x and y are integers";
    EXPECT_FLOAT_EQ(c->y, 38);
    EXPECT_FLOAT_EQ(c->scaleX, 1.25f);
    EXPECT_FLOAT_EQ(c->scaleY, 0.1f) << "-0.99 is raised to the least scale";
    EXPECT_FLOAT_EQ(c->secondAngle, 30) << "the angle keeps two decimals, then is cut to an integer";
    EXPECT_FLOAT_EQ(c->view[0], 0.5f);
    EXPECT_FLOAT_EQ(c->view[2], 3.14f);
    flushRenderCommands();

    // An image entry of thirteen numbers: flip and blend are integers, the values from sx on two decimals.
    run("fill(C_DrawCmdArrays, {2, {img, 1, 2, 1, 104, 0, 2.009, 1.5, -45.5, 1, 1, 0, 0}})");
    runDrawCommands(g_->scripts(), *g_, DrawLayer::Background);
    c = nullptr;
    for (int i = 0; i < getQueuedCommandCount(); ++i) {
        if (getQueuedCommand(i)->kind == kRenderImage) c = getQueuedCommand(i);
    }
    ASSERT_NE(c, nullptr);
    // 104 is the character code of 'h'; the flip is passed as a number and stored as that
    // character.
    EXPECT_EQ(c->flip, 'h');
    // The image is 24 wide with sub-images of 8, so sub-image 1 starts at 1 * 8.
    EXPECT_FLOAT_EQ(c->srcX, 8) << "sub-image 1";
    EXPECT_FLOAT_EQ(c->scaleX, 2);
    EXPECT_FLOAT_EQ(c->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(c->secondAngle, -45) << "a negative angle stays negative";
    flushRenderCommands();
    EXPECT_EQ(results("GetExcerptInfo(img)"), "0 0 24 8 0 0") << "the sub-image is put back";
    EXPECT_EQ(object<ImageExcerpt>("img")->getFlip(), 0) << "and so is the flip";
}

TEST_F(DrawingApiTest, ExcerptDrawsTakeTheirOptionalArgumentsInTurn) {
    // The source fields show which part was drawn: 0 and 24 are the whole image, while 8 and 8 are
    // sub-image 1.
    struct ImageCase {
        const char* code;
        float x, y, scaleX, scaleY, angle;
        float srcX, srcWidth;
        int flip;
    };
    // The functions differ on a bad value. DrawResExcerpt stops at the 'x' given for sy, so the 45
    // after it is lost, while DrawImageExcerpt still reads the angle 30. If sx itself is bad, sy
    // and angle are dropped as well. In the last row, sub-image 1 starts at 8 and the region at 1
    // within it, hence srcX 9. The flips 118 and 126 are the codes of 'v' and '~'.
    const ImageCase cases[] = {
        {"DrawResExcerpt(img, 5, 6)", 33, 38, 1, 1, 0, 0, 24, 0},
        {"DrawResExcerpt(img, 5, 6, 2, 3, 0, 45)", 33, 38, 2, 3, 45, 0, 24, 0},
        {"DrawResExcerpt(img, 5, 6, 2, 'x', 0, 45)", 33, 38, 2, 1, 0, 0, 24, 0},
        {"DrawImageExcerpt(img, 5, 6, 1)", 33, 38, 1, 1, 0, 8, 8, 0},
        {"DrawImageExcerpt(img, 5, 6, 2, 118)", 33, 38, 1, 1, 0, 16, 8, 'v'},
        {"DrawImageExcerpt(img, 5, 6, 0, 0, 0, 2)", 33, 38, 2, 1, 0, 0, 8, 0},
        // With sx given, sy and angle are each read on their own.
        {"DrawImageExcerpt(img, 5, 6, 0, 0, 0, 2, 'x', 30)", 33, 38, 2, 1, 30, 0, 8, 0},
        {"DrawImageExcerpt(img, 5, 6, 0, 0, 0, 2, 3)", 33, 38, 2, 3, 0, 0, 8, 0},
        {"DrawImageExcerpt(img, 5, 6, 0, 0, 0, 'x', 3, 30)", 33, 38, 1, 1, 0, 0, 8, 0},
        // A region of the sub-image: the current one (-1), or the one given, moved by its frame.
        {"DrawSubImageExcerpt(img, 5, 6, 1, 1, 4, 4)", 33, 38, 1, 1, 0, 1, 4, 0},
        {"DrawSubImageExcerpt(img, 5, 6, 1, 1, 4, 4, 1, 126, 0, 2, 2, 90)", 33, 38, 2, 2, 90, 9, 4, '~'},
    };
    for (const ImageCase& c : cases) {
        const RenderCommand image = firstImage(c.code);
        EXPECT_FLOAT_EQ(image.x, c.x) << c.code;
        EXPECT_FLOAT_EQ(image.y, c.y) << c.code;
        EXPECT_FLOAT_EQ(image.scaleX, c.scaleX) << c.code;
        EXPECT_FLOAT_EQ(image.scaleY, c.scaleY) << c.code;
        EXPECT_FLOAT_EQ(image.secondAngle, c.angle) << c.code;
        EXPECT_FLOAT_EQ(image.srcX, c.srcX) << c.code;
        EXPECT_FLOAT_EQ(image.srcWidth, c.srcWidth) << c.code;
        EXPECT_EQ(image.flip, c.flip) << c.code;
        // Drawing selects a sub-image and flip on the shared object, so both are checked after
        // each row. A leftover would also change what the next row draws.
        EXPECT_EQ(results("GetExcerptInfo(img)"), "0 0 24 8 0 0") << "sub-image put back after " << c.code;
        EXPECT_EQ(object<ImageExcerpt>("img")->getFlip(), 0) << "flip put back after " << c.code;
    }

    // The last four arguments land in view[0] to view[3] in order.
    const RenderCommand factors = firstImage("DrawImageExcerpt(img, 5, 6, 0, 0, 0, 1, 1, 0, 0.5, 0.5, 10, 10)");
    EXPECT_FLOAT_EQ(factors.view[0], 0.5f);
    EXPECT_FLOAT_EQ(factors.view[3], 10);
    const std::vector<RenderCommand> blended = queuedBy("DrawResExcerpt(img, 5, 6, 1, 1, 3, 0)");
    const BlendPair pair = blendModePair(3);
    // Fatal, because back() on an empty vector is undefined. The last blend command is the one
    // compared, as others may be queued before it.
    ASSERT_FALSE(ofKind(blended, kRenderBlend).empty());
    EXPECT_EQ(ofKind(blended, kRenderBlend).back().blendSource, pair.source);
    EXPECT_EQ(ofKind(blended, kRenderBlend).back().blendDestination, pair.destination);
}

// Covers handles of the wrong kind, a number that is no handle, missing required arguments, and
// nil or empty texts. Since describe() leaves out blend commands, an empty text here does not rule
// those out.
TEST_F(DrawingApiTest, ExcerptDrawsOfOtherKindsOrBadArgumentsDrawNothing) {
    const char* cases[] = {
        "DrawResExcerpt(text, 5, 6)",        "DrawResExcerpt(12345, 5, 6)",     "DrawResExcerpt(img, 5)",
        "DrawResExcerpt(field, 5, 6)",       "DrawImageExcerpt(anim, 5, 6, 0)", "DrawImageExcerpt(img, 5, 6)",
        "DrawSubImageExcerpt(anim, 5, 6, 0, 0, 4, 4)", "DrawSubImageExcerpt(img, 5, 6, 0, 0, 4)",
        "DrawMap(img, 0, 0, 0)",             "DrawMap(field, 0, 0)",            "DrawStringObject(img, 1, 2, 0)",
        "DrawStringObject(text, 1, 2)",      "DrawString(nil, 1, 2, 0)",        "DrawString('', 1, 2, 0)",
        "DrawShaderStringObject(img, 1, 2, 0)", "DrawShaderString('hi', 1, 2)",
    };
    for (const char* code : cases) EXPECT_EQ(drawn(code), "") << code;
}

TEST_F(DrawingApiTest, AnAnimationDrawsItsCurrentFrame) {
    EXPECT_FLOAT_EQ(firstImage("DrawResExcerpt(anim, 5, 6)").srcX, 0) << "frame 0 at first";
    run("SetCurrentFrameIndex(anim, 1)");
    const RenderCommand image = firstImage("DrawResExcerpt(anim, 5, 6, 2, 2)");
    EXPECT_FLOAT_EQ(image.x, 33);
    EXPECT_FLOAT_EQ(image.srcX, 8) << "frame 1 shows sub-image 1";
    EXPECT_FLOAT_EQ(image.scaleX, 2);
    // Scale and angle are kept on the animation object, so the next draw passes neither and still
    // shows them: 30 tenths give 3.
    run("SetAnimScale(anim, 30) SetAnimAngle(anim, 45)");
    const RenderCommand transformed = firstImage("DrawResExcerpt(anim, 5, 6)");
    EXPECT_FLOAT_EQ(transformed.scaleX, 3) << "the scale is in tenths";
    EXPECT_FLOAT_EQ(transformed.secondAngle, 45);
}

TEST_F(DrawingApiTest, MapsDrawTheirViewAtTheCanvasOffset) {
    const std::vector<RenderCommand> images = ofKind(queuedBy("DrawMap(field, 0, 10, 20, 8, 0)"), kRenderImage);
    // The view (map x 8 on, the canvas width wide) holds columns 1 to 24 and the animation element.
    ASSERT_EQ(images.size(), 24u * 24u + 1u);
    // Its left edge, map x 8, lands at canvas x 10.
    EXPECT_FLOAT_EQ(images.front().x, 28 + 10);
    EXPECT_FLOAT_EQ(images.front().y, 32 + 20);
    // With viewX read as 0, column 0 is back and the count is 25 * 24 + 1 = 601.
    EXPECT_EQ(describe(queuedBy("DrawMap(field, 0, 0, 0, 'x', 0)")), "img@28,32*601") << "viewX takes 0";
}

// The text's top is the baseline less the size: 32 + 40 - 12 = 60 when no size is given, and 52
// for size 20. A shadow is queued before its text, so that the text lies over it; offsets 2 and 3
// put it at (40, 63) against (38, 60).
TEST_F(DrawingApiTest, TextsAreDrawnAboveTheirBaselineBySize) {
    const Case cases[] = {
        {"DrawString('hi', 10, 40, 0xFF000000)", "text@38,60"},
        {"DrawString('hi', 10, 40, 0xFF000000, 0, 20)", "text@38,52"},
        {"DrawString(42, 10, 40, 0xFF000000)", "text@38,60"},  // a number is a text
        {"DrawShaderString('hi', 10, 40, 0xFFFFFFFF, 0, 12, 0, 2, 3, 0xFF000000)", "text@40,63 text@38,60"},
        {"DrawStringObject(text, 10, 40, 0xFF00FF00)", "text@38,60"},
        {"DrawStringObject(text, 10, 40, 0xFF00FF00, 0, 0, 0)", "text@38,72"},  // size and style 0: as it is
        {"DrawShaderStringObject(text, 10, 40, 0xFF00FF00, 0, 16, 0, 2, 2, 0xFF000000)", "text@40,58 text@38,56"},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn(c.code), c.drawn) << c.code;

    // The size given to DrawString stays set on the facade after the call.
    run("DrawString('x', 0, 0, 0, 0, 30)");
    EXPECT_EQ(g_->graphic()->getFontSize(), 30);
    // Both calls act on the text object's own font, so the later size, 24, remains. Had they
    // changed the widgets' shared font, every widget using it would change size and gain a shadow.
    run("DrawStringObject(text, 10, 40, 0, 0, 20) DrawShaderStringObject(text, 1, 2, 0, 0, 24, 0, 1, 1, 0)");
    EXPECT_EQ(object<StringObject>("text")->getFont()->getSize(), 24);
    EXPECT_EQ(gui::Widget::getGlobalFont()->getSize(), 14) << "the widgets' font keeps its size";
    EXPECT_TRUE(gui::Widget::getGlobalFont()->getShaders().empty()) << "and gets no shadow";
}

TEST_F(DrawingApiTest, ExcerptInfoAndFrameQueries) {
    // The clock stands still, so no frame can advance between setting an index and reading it
    // back.
    FakeClock::now = 5000;
    setTickSource(&FakeClock::read);
    // The frame rows build on each other. With three frames, index 7 is held at 2, a call without
    // an index leaves it at 2, and -3 is held at 0. A missing handle returns nothing at all,
    // whereas one of the wrong kind returns zeros.
    const Case cases[] = {
        {"GetExcerptInfo(img)", "0 0 24 8 0 0"},
        {"GetExcerptInfo(anim)", "0 0 8 8 8 8"},
        {"GetExcerptInfo(text)", "0 0 0 0 0 0"},
        {"GetExcerptInfo()", ""},
        {"GetAnimFrameSize(anim)", "3"},
        {"GetAnimFrameSize(img)", "0"},
        {"GetAnimFrameSize()", ""},
        {"GetCurrentFrameSize(img)", "0 0 0 0 0"},
        {"GetSubImageExSize(img, 3)", "4 2"},
        {"GetSubImageExSize(img, 1)", "8 8"},
        {"GetSubImageExSize(anim, 1)", "0 0"},
        {"GetSubImageExSize(img)", ""},
        {"SetCurrentFrameIndex(anim, 1) return GetCurrentFrameSize(anim)", "8 8 0 0 1"},
        {"SetCurrentFrameIndex(anim, 7) return GetCurrentFrameSize(anim)", "8 8 0 0 2"},
        {"SetCurrentFrameIndex(anim) return GetCurrentFrameSize(anim)", "8 8 0 0 2"},
        {"ResetAnimFrame(anim) return GetCurrentFrameSize(anim)", "8 8 0 0 0"},
        {"SetCurrentFrameIndex(anim, 2) ResetAnimFrame() return GetCurrentFrameSize(anim)", "8 8 0 0 2"},
        {"SetCurrentFrameIndex(anim, -3) return GetCurrentFrameSize(anim)", "8 8 0 0 0"},
    };
    for (const Case& c : cases) {
        const std::string code(c.code);
        // results() takes an expression, so statements before " return " are run on their own
        // first. The 8 below is the length of that separator.
        const size_t split = code.find(" return ");
        if (split != std::string::npos) run(code.substr(0, split));
        const std::string expression = split == std::string::npos ? code : code.substr(split + 8);
        EXPECT_EQ(results(expression), c.drawn) << c.code;
    }
    EXPECT_EQ(results("GetExcerptInfo(img)"), "0 0 24 8 0 0") << "the measured sub-image is put back";
}

TEST_F(DrawingApiTest, AutoRunAdvancesByTheClock) {
    FakeClock::now = 5000;
    // Installed before the reset, so that times read from here on come from the fake clock.
    setTickSource(&FakeClock::read);
    run("ResetAnimFrame(anim)");
    std::vector<std::string> frames;
    for (int step = 0; step < 4; ++step) {
        frames.push_back(run("local r, f = ExcerptAutoRun(anim) return f"));
        // One step of 110 moves the animation on by exactly one frame, so four calls show 0, 1, 2
        // and then 0 again.
        FakeClock::now += 110;
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"0", "1", "2", "0"})) << "the animation loops";
    EXPECT_EQ(results("ExcerptAutoRun(img)"), "0 0");
    EXPECT_EQ(results("ExcerptAutoRun()"), "");

    // End mode 1 holds the last frame.
    run("setAnimFixedFrame(anim, 1)");
    EXPECT_EQ(object<AnimExcerpt>("anim")->endMode(), 1);
    // Five steps are more than the three frames need, so a looping animation would have started
    // over. Staying on 2 shows that the end mode holds.
    for (int step = 0; step < 5; ++step) {
        run("ExcerptAutoRun(anim)");
        FakeClock::now += 110;
    }
    EXPECT_EQ(run("local r, f = ExcerptAutoRun(anim) return f"), "2");
    run("setAnimFixedFrame(anim)");
    EXPECT_EQ(object<AnimExcerpt>("anim")->endMode(), -1) << "no value means -1";
}

TEST_F(DrawingApiTest, RunRatesScalesAndAngles) {
    // Fetched once and read after each script call, so the checks see the very objects the scripts
    // change.
    AnimExcerpt* anim = object<AnimExcerpt>("anim");
    ImageExcerpt* image = object<ImageExcerpt>("img");
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(image, nullptr);

    run("setAnimRunRate(anim, 2, 3)");
    EXPECT_FLOAT_EQ(anim->animation()->speedFactor(), 2);
    EXPECT_EQ(anim->repeatCount(), 3);
    run("setAnimRunRate(anim, -1, 1)");
    EXPECT_FLOAT_EQ(anim->animation()->speedFactor(), 1) << "rates of 0 or less become 1";
    EXPECT_EQ(anim->repeatCount(), 1);
    // Resetting the frame also puts the rate and the repeat count back to 1.
    run("setAnimRunRate(anim, 4, 5) ResetAnimFrame(anim)");
    EXPECT_FLOAT_EQ(anim->animation()->speedFactor(), 1);
    EXPECT_EQ(anim->repeatCount(), 1);
    // Count 0 (or none): every animation's setting, whatever the handle.
    run("setAnimRunRate(0, 5)");
    EXPECT_FLOAT_EQ(AnimObject::frameTimeOffset(), 5);
    run("setAnimRunRate(anim)");
    EXPECT_FLOAT_EQ(AnimObject::frameTimeOffset(), 5) << "no rate: nothing";
    // This setting is static and outlives the game object, so it is set to 1 here to keep the 5
    // from reaching later tests in the same process.
    AnimObject::setFrameTimeOffset(1.0f);

    // Scales are in tenths, so 15 gives 1.5, and a missing or non-numeric value gives 1. The last
    // row passes the animation's handle and expects the image to keep the 1 from the row before.
    const struct {
        const char* code;
        float scale;
    } scales[] = {
        {"SetImageScale(img)", 1.0f},
        {"SetImageScale(img, 15)", 1.5f},
        {"SetImageScale(img, 'x')", 1.0f},
        {"SetImageScale(anim, 30)", 1.0f},
    };
    for (const auto& s : scales) {
        run(s.code);
        // Starting from 0 makes a getScale() that writes nothing fail, since no row expects 0.
        float x = 0, y = 0;
        image->getScale(x, y);
        EXPECT_FLOAT_EQ(x, s.scale) << s.code;
        EXPECT_FLOAT_EQ(y, s.scale) << s.code;
    }
    run("SetImageAngle(img, 30.7)");
    EXPECT_FLOAT_EQ(image->getAngle(), 30) << "angles are integers";
    run("SetImageAngle(img)");
    EXPECT_FLOAT_EQ(image->getAngle(), 0);
    run("SetImageAngle(anim, 10)");
    EXPECT_FLOAT_EQ(image->getAngle(), 0);
}

TEST_F(DrawingApiTest, FontMetricsUseTheFacadesFont) {
    // Calls that give no size, or 0, fall back to this one.
    g_->graphic()->setFontSize(16);
    // Builds the result from the same system font calls, so the test does not depend on which font
    // is installed. A line is at least 18 high, and the height is multiplied by the number of
    // lines: two for "ab\ncd".
    auto expected = [](const std::string& text, int size, int lines) {
        const int height = std::max(systemFontLineHeight(size), 18) * lines;
        return std::to_string(height) + " " + std::to_string(measureSystemTextWidth(text, size));
    };
    // If the font measured nothing, the rows that expect "0" for missing arguments could not be
    // told from real widths.
    ASSERT_GT(measureSystemTextWidth("a", 16), 0) << "the system font measures";
    // The size 276 is 256 + 20, so its low 8 bits give 20. GetStringWidth needs both text and
    // size: without a size it returns 0, though a size of 0 means the facade's 16.
    const struct {
        const char* call;
        std::string result;
    } cases[] = {
        {"GetFontInfo()", expected("a", 16, 1)},
        {"GetFontInfo('ab\\ncd', 20)", expected("ab\ncd", 20, 2)},
        {"GetFontInfo(20)", expected("a", 16, 1)},  // no text: the size is not read either
        {"GetFontInfo('ab', 0)", expected("ab", 16, 1)},
        {"GetFontInfo('ab', 276)", expected("ab", 20, 1)},  // the low 8 bits
        {"GetStringWidth('abc', 20)", std::to_string(measureSystemTextWidth("abc", 20))},
        {"GetStringWidth('abc', 0)", std::to_string(measureSystemTextWidth("abc", 16))},
        {"GetStringWidth('abc')", "0"},
        {"GetStringWidth()", "0"},
        {"GetStringHeight(3)", "0"},
        {"GetStringHeight()", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(results(c.call), c.result) << c.call;
    EXPECT_EQ(g_->graphic()->getFontSize(), 16) << "measuring leaves the facade's size alone";
}
