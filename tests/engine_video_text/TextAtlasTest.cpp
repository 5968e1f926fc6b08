// System-font text through the engine window on real GLES 1.1: texts rasterised into the atlas and drawn from
// it (read back with glReadPixels), the cache, atlas rows, refused texts and the trim.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/FontManager.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/RenderHandler.h"
#include "engine_video/opengl/SystemText.h"
#include "engine_video/opengl/gles_graphics.h"
#include "video/GlFixture.h"

namespace {

// Colours are 0xAARRGGBB: 0xFFFF0000 is drawn as red and 0xFF0000FF as blue further down.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Hands the frame that the window renders to whatever function the running test has stored in
// draw. The fixture sets graphic once the window exists; draw is filled and emptied around each
// frame by TextAtlasTest::render.
class DrawHandler : public RenderHandler {
public:
    void render() override {
        graphic->setClip(0, 0, GlTest::kWidth, GlTest::kHeight);
        if (draw) draw(*graphic);
    }
    Graphic* graphic = nullptr;
    std::function<void(Graphic&)> draw;
};

// Points at the four bytes of one atlas pixel in the record's own memory: red, green, blue, then
// alpha at index 3. Rows are kTextAtlasSize pixels long, so (2, 1) lies at byte (kTextAtlasSize +
// 2) * 4. There is no range check, so callers keep x and y within 0 to kTextAtlasSize - 1, and the
// record must exist.
const uint8_t* atlasPixel(int x, int y) {
    return getTextAtlasRecord()->pixels() + (static_cast<size_t>(y) * kTextAtlasSize + x) * 4;
}

// A distinct one-line text at least minWidth pixels wide at the size.
std::string wideText(int index, int size, int minWidth) {
    // The index keeps the texts apart in the cache, where equal texts would share one entry. The
    // width passes minWidth by less than one added " wide".
    std::string text = "Line " + std::to_string(index) + ":";
    while (measureSystemTextWidth(text, size) < minWidth) text += " wide";
    return text;
}

// Runs each test against a real window whose frames are read back and compared with the atlas
// memory. A test draws through render(), asks placement() where the text landed, and lets
// showsText() compare the two; placement() finds a text only after it has been drawn with the same
// size, colour and style.
class TextAtlasTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before anything touches GL.
        if (IsSkipped() || HasFatalFailure()) return;
        // Nearest sampling: every screen pixel of a text is one atlas pixel.
        setTextureLinearFilter(false);
        installSystemText();
        window_ = EGLWindow::create(kWidth, kHeight);
        ASSERT_TRUE(window_);
        ASSERT_NE(getTextAtlasRecord(), nullptr);
        handler_.graphic = window_->getGraphic();
        window_->setRenderHandler(&handler_);
    }
    void TearDown() override {
        // The window goes first, because destroying it also releases the atlas; the text hooks are
        // cleared after that. GoogleTest calls TearDown even when SetUp stopped early, and then
        // window_ is null and the reset does nothing.
        window_.reset();
        setGraphicTextBackend(nullptr);
        setWindowTextServices(nullptr);
        GlTest::TearDown();
    }

    // One frame through the window, read back.
    const PixelFrame& render(std::function<void(Graphic&)> draw) {
        // The function is held just for this one frame, since the tests' lambdas capture locals by
        // reference. The returned reference is to frame_, which the next call overwrites.
        handler_.draw = std::move(draw);
        window_->render();
        handler_.draw = nullptr;
        frame_ = readFrame();
        return frame_;
    }

    // Looks the text up in the cache without drawing it. A miss is recorded as a failure but does
    // not stop the test, as the ASSERT macros cannot be used in a function that returns a value;
    // the caller then gets a default placement.
    static TextPlacement placement(const std::string& text, int size, uint32_t color, int style = 0) {
        TextPlacement p;
        EXPECT_TRUE(FontManager::getInstance().find(text, size, color, style, &p)) << text;
        return p;
    }

    // The frame shows the atlas region of the text with its top-left corner at (left, top) over black, and
    // black everywhere else; the region holds at least minInk inked pixels.
    ::testing::AssertionResult showsText(const TextPlacement& p, int left, int top, int minInk = 10) {
        int ink = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgba got = frame_.at(x, y);
                Rgba want{0, 0, 0, 255};
                const int u = x - left, v = y - top;
                if (u >= 0 && v >= 0 && u < p.region.width && v < p.region.height) {
                    const uint8_t* a =
                        atlasPixel(static_cast<int>(p.region.x) + u, static_cast<int>(p.region.y) + v);
                    // Atlas colours are already multiplied by alpha, so over black the blended
                    // pixel equals the stored colour: a half-covered white pixel stored as (128,
                    // 128, 128, 128) shows as (128, 128, 128) with a frame alpha of 255.
                    want = {a[0], a[1], a[2], 255};
                    ink += a[3] > 0;
                }
                if (!near(got, want, 1)) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << got << ", expected " << want;
                }
            }
        }
        // Without a minimum of ink, a blank region would match a black frame and the check would
        // pass with no text drawn.
        if (ink < minInk) return ::testing::AssertionFailure() << "only " << ink << " inked pixels";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<EGLWindow> window_;
    DrawHandler handler_;
};

TEST_F(TextAtlasTest, LatinAndCjkTextIsDrawnFromItsAtlasRegion) {
    struct Case {
        const char* text;
        int size;
        int x, y;
    };
    const Case cases[] = {
        {"Hello, world", 16, 10, 20},
        {"系统字体", 24, 30, 100},
        {"Mixed 中文 text", 20, 5, 200},
    };
    for (const Case& c : cases) {
        // drawString takes no size, so the font size has to be set on the Graphic first.
        render([&](Graphic& g) {
            g.setFontSize(c.size);
            g.drawString(c.text, 0, kWhite, nullptr, static_cast<float>(c.x), static_cast<float>(c.y));
        });
        const TextPlacement p = placement(c.text, c.size, kWhite);
        EXPECT_EQ(p.width, measureSystemTextWidth(c.text, c.size)) << c.text;
        EXPECT_EQ(p.height, systemFontLineHeight(c.size)) << c.text;
        EXPECT_EQ(p.descent, systemFontDescent(c.size)) << c.text;
        // The ink demanded grows with the font size: 80 pixels at size 16, 120 at size 24.
        EXPECT_TRUE(showsText(p, c.x, c.y, 5 * c.size)) << c.text;
    }
}

TEST_F(TextAtlasTest, AnchorsPutTheLeftEdgeRightEdgeOrCentreAtX) {
    const std::string text = "Anchor 锚";
    const int w = measureSystemTextWidth(text, 20);
    // Indexed by anchor: 0 puts the left edge at x, 1 the right edge, 2 the centre. The halving is
    // in whole pixels: a width of 85 at x = 128 starts at 128 - 42 = 86.
    const int lefts[] = {128, 128 - w, 128 - w / 2};
    for (int anchor = 0; anchor < 3; ++anchor) {
        render([&](Graphic& g) {
            drawSystemText(g, text.data(), text.size(), 128, 60, kWhite, 20, anchor, 0, nullptr);
        });
        EXPECT_TRUE(showsText(placement(text, 20, kWhite), lefts[anchor], 60)) << "anchor " << anchor;
    }
}

TEST_F(TextAtlasTest, TextColourIsPremultipliedIntoTheAtlas) {
    const std::string text = "红色 Red";
    render([&](Graphic& g) {
        drawSystemText(g, text.data(), text.size(), 20, 20, 0xFFFF0000, 24, 0, 0, nullptr);
    });
    const TextPlacement p = placement(text, 24, 0xFFFF0000);
    ASSERT_TRUE(showsText(p, 20, 20));
    int solid = 0;
    for (int v = 0; v < p.region.height; ++v) {
        for (int u = 0; u < p.region.width; ++u) {
            const Rgba got = frame_.at(20 + u, 20 + v);
            const int alpha =
                atlasPixel(static_cast<int>(p.region.x) + u, static_cast<int>(p.region.y) + v)[3];
            // For opaque red the premultiplied red channel equals the coverage, so the red on
            // screen must match the atlas alpha while green and blue stay 0.
            ASSERT_TRUE(near(got, (Rgba{alpha, 0, 0, 255}), 1)) << u << "," << v << " " << got;
            solid += got.r == 255;
        }
    }
    EXPECT_GT(solid, 30);
}

TEST_F(TextAtlasTest, ShadowIsDrawnUnderTheTextAtItsOffset) {
    const std::string text = "影A";
    render([&](Graphic& g) {
        g.setFontSize(28);
        g.drawShaderString(text.c_str(), 0, 0xFFFF0000, 0xFF0000FF, nullptr, 40, 40, 0, 3, 3);
    });
    const TextPlacement red = placement(text, 28, 0xFFFF0000);
    const TextPlacement blue = placement(text, 28, 0xFF0000FF);
    // Alpha of the text at a position relative to its region, and 0 outside it, so that
    // neighbouring atlas entries are never counted.
    auto coverage = [](const TextPlacement& p, int u, int v) {
        if (u < 0 || v < 0 || u >= p.region.width || v >= p.region.height) return 0;
        return int(atlasPixel(static_cast<int>(p.region.x) + u, static_cast<int>(p.region.y) + v)[3]);
    };
    // Counts of pixels with full shadow and no text, and of pixels with full text. They prove that
    // both layers were really visible, which the blend comparison alone would not show.
    int shadowOnly = 0, textPixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int t = coverage(red, x - 40, y - 40);
            const int s = coverage(blue, x - 43, y - 43);
            // Red text blended over blue shadow: red is the text coverage t, and blue is the
            // shadow coverage s dimmed by what the text hides. Adding 127 rounds the division: s =
            // 200 and t = 55 give (40000 + 127) / 255 = 157.
            const Rgba want{t, 0, (s * (255 - t) + 127) / 255, 255};
            ASSERT_TRUE(near(frame_.at(x, y), want, 2))
                << x << "," << y << " " << frame_.at(x, y) << " " << want;
            shadowOnly += s == 255 && t == 0;
            textPixels += t == 255;
        }
    }
    EXPECT_GT(shadowOnly, 10);
    EXPECT_GT(textPixels, 10);
}

TEST_F(TextAtlasTest, SameTextIsRasterisedOnceAndOtherVariantsAgain) {
    const std::string text = "缓存 cached";
    auto draw = [&](uint32_t color, int size, int style) {
        return render([&](Graphic& g) {
            drawSystemText(g, text.data(), text.size(), 8, 8, color, size, 0, style, nullptr);
        });
    };
    draw(kWhite, 18, 0);
    const TextAtlasCursor first = getTextAtlasCursor();
    // The cursor column ends exactly at the text's width, so the next text in the row starts there
    // with no gap.
    EXPECT_EQ(first.column, measureSystemTextWidth(text, 18));
    draw(kWhite, 18, 0);
    // The second identical draw must reuse the entry: the count stays 1 and the cursor does not
    // move.
    EXPECT_EQ(FontManager::getInstance().entryCount(), 1u);
    EXPECT_EQ(getTextAtlasCursor().column, first.column);
    EXPECT_TRUE(showsText(placement(text, 18, kWhite), 8, 8));

    // Each variant is a new entry placed after the previous one, uploaded before it is drawn.
    struct Variant {
        uint32_t color;
        int size, style;
    };
    const Variant variants[] = {{0xFF00FF00, 18, 0}, {kWhite, 18, 1}, {kWhite, 22, 0}};
    size_t entries = 1;
    for (const Variant& v : variants) {
        const int column = getTextAtlasCursor().column;
        draw(v.color, v.size, v.style);
        // Colour, style and size are each part of the cache key, so the count goes 2, 3, 4.
        EXPECT_EQ(FontManager::getInstance().entryCount(), ++entries);
        const TextPlacement p = placement(text, v.size, v.color, v.style);
        EXPECT_EQ(p.region.x, column);
        EXPECT_TRUE(showsText(p, 8, 8)) << std::hex << v.color << std::dec << " " << v.size << " " << v.style;
    }
}

TEST_F(TextAtlasTest, TextPastTheRowEndStartsANewRow) {
    // Fill the first row with texts until the next one would pass the atlas width.
    int index = 0;
    std::string next = wideText(index, 16, 150);
    render([&](Graphic& g) {
        // The cursor moves as soon as a text is drawn, so the loop can test the room left within a
        // single frame. It ends with next holding the first text that no longer fits, which has
        // not been drawn yet.
        while (getTextAtlasCursor().column + measureSystemTextWidth(next, 16) <= kTextAtlasSize) {
            drawSystemText(g, next.data(), next.size(), 0, 0, kWhite, 16, 0, 0, nullptr);
            next = wideText(++index, 16, 150);
        }
    });
    const TextAtlasCursor before = getTextAtlasCursor();
    ASSERT_GT(before.column, kTextAtlasSize - 300);
    ASSERT_EQ(before.row, 0);
    ASSERT_EQ(before.rowHeight, systemFontLineHeight(16));

    render(
        [&](Graphic& g) { drawSystemText(g, next.data(), next.size(), 4, 50, kWhite, 16, 0, 0, nullptr); });
    const TextPlacement p = placement(next, 16, kWhite);
    EXPECT_EQ(p.region.x, 0);
    // Rows are kept one pixel apart: after a first row 20 high, the second begins at y = 21.
    EXPECT_EQ(p.region.y, before.rowHeight + 1);
    const TextAtlasCursor after = getTextAtlasCursor();
    EXPECT_EQ(after.column, p.width);
    EXPECT_EQ(after.row, before.rowHeight + 1);
    EXPECT_TRUE(showsText(p, 4, 50));

    // The update area reaches the widest column and the bottom of the new row.
    const TextureData& record = *getTextAtlasRecord();
    EXPECT_EQ(record.updateX, 0);
    EXPECT_EQ(record.updateY, 0);
    // The new row is shorter than the first, so the width still comes from the first row's end,
    // while the height follows the new row.
    EXPECT_EQ(record.updateWidth, before.column);
    EXPECT_EQ(record.updateHeight, after.row + p.height);
}

TEST_F(TextAtlasTest, TextsWiderOrTallerThanTheAtlasAreRefused) {
    // Each text breaks one limit only: this one is a single line that is too wide, the next a
    // narrow column of lines that is too tall.
    std::string wide;
    while (measureSystemTextWidth(wide, 16) <= kTextAtlasSize) wide += "W";
    std::string tall = "x";
    while (measureSystemTextHeight(tall, 20) <= kTextAtlasSize) tall += "\nx";
    const std::pair<const std::string*, int> cases[] = {{&wide, 16}, {&tall, 20}};
    for (const auto& [text, size] : cases) {
        LogCapture log;
        render([&](Graphic& g) {
            drawSystemText(g, text->data(), text->size(), 0, 0, kWhite, size, 0, 0, nullptr);
        });
        EXPECT_EQ(FontManager::getInstance().entryCount(), 0u) << size;
        const TextAtlasCursor c = getTextAtlasCursor();
        // The three values are added so that one comparison shows the cursor has not moved at all.
        EXPECT_EQ(c.column + c.row + c.rowHeight, 0) << size;
        // No trim is requested, since even an empty atlas could not hold the text.
        EXPECT_FALSE(c.trimRequested);
        EXPECT_TRUE(log.contains("does not fit the atlas")) << size;
        EXPECT_EQ(frame_.at(5, 5), (Rgba{0, 0, 0, 255}));
    }
}

TEST_F(TextAtlasTest, TextWithoutRoomBelowTheLastRowWaitsForTheTrim) {
    // Rows of one text each down to the middle of the atlas.
    int index = 0;
    render([&](Graphic& g) {
        while (getTextAtlasCursor().row < 500) {
            const std::string line = wideText(index++, 16, 700);
            drawSystemText(g, line.data(), line.size(), 0, 0, kWhite, 16, 0, 0, nullptr);
        }
    });
    // Too tall for the space left below row 500, yet small enough for an empty atlas, which is
    // what makes waiting for a trim worthwhile.
    std::string tall = "tall";
    while (measureSystemTextHeight(tall, 16) < 600) tall += "\ntall";
    const TextAtlasCursor before = getTextAtlasCursor();
    const size_t entries = FontManager::getInstance().entryCount();

    render(
        [&](Graphic& g) { drawSystemText(g, tall.data(), tall.size(), 10, 10, kWhite, 16, 0, 0, nullptr); });
    // The first attempt adds no entry and draws nothing; it just leaves the request that the next
    // frame acts on.
    EXPECT_EQ(FontManager::getInstance().entryCount(), entries);
    EXPECT_TRUE(getTextAtlasCursor().trimRequested);
    EXPECT_EQ(frame_.at(12, 12), (Rgba{0, 0, 0, 255}));
    // The atlas is not nearly full by the row rule: the trim runs because the text asked for it.
    EXPECT_LE(before.row, kTextAtlasSize - 2 * before.rowHeight);

    render(
        [&](Graphic& g) { drawSystemText(g, tall.data(), tall.size(), 10, 10, kWhite, 16, 0, 0, nullptr); });
    // The trim runs before this frame's drawing and drops the older entries, so the tall text is
    // the sole one left and sits at the atlas origin.
    EXPECT_EQ(FontManager::getInstance().entryCount(), 1u);
    const TextPlacement p = placement(tall, 16, kWhite);
    EXPECT_EQ(p.region.x, 0);
    EXPECT_EQ(p.region.y, 0);
    EXPECT_FALSE(getTextAtlasCursor().trimRequested);
    EXPECT_TRUE(showsText(p, 10, 10, 200));
}

TEST_F(TextAtlasTest, WindowTrimsTheAtlasBeforeTheFrameOnceNearlyFull) {
    // One new row a frame; the frame that finds the cache empty is the trim.
    const std::string firstText = wideText(0, 16, 600);
    TextAtlasCursor previous;
    int trimFrame = -1;
    for (int frame = 0; frame < 200 && trimFrame < 0; ++frame) {
        size_t entriesAtStart = 0;
        TextAtlasCursor atStart;
        // The state is sampled inside the draw function, after the window's trim but before the
        // new text is added. Sampled after render(), the cache would never look empty.
        render([&](Graphic& g) {
            entriesAtStart = FontManager::getInstance().entryCount();
            atStart = getTextAtlasCursor();
            const std::string line = wideText(frame, 16, 600);
            drawSystemText(g, line.data(), line.size(), 0, 0, kWhite, 16, 0, 0, nullptr);
        });
        // previous is the cursor as the last frame left it, so this predicts whether the window
        // should trim at the start of the current one: when fewer than two row heights remain
        // below the top of the last row.
        const bool nearlyFull = previous.row > kTextAtlasSize - 2 * previous.rowHeight;
        // Frame 0 also starts with an empty cache, but because nothing has been drawn yet, so it
        // does not count as a trim.
        if (frame > 0 && entriesAtStart == 0) {
            trimFrame = frame;
            EXPECT_TRUE(nearlyFull) << "row " << previous.row << " height " << previous.rowHeight;
            EXPECT_EQ(atStart.row, 0);
            EXPECT_EQ(atStart.column, 0);
        } else {
            ASSERT_FALSE(nearlyFull) << "frame " << frame << " was not trimmed at row " << previous.row;
        }
        previous = getTextAtlasCursor();
    }
    ASSERT_GT(trimFrame, 30);
    // The atlas pixels below the text drawn in the trim frame were cleared.
    for (int y = previous.rowHeight; y < kTextAtlasSize; y += 7) {
        for (int x = 0; x < kTextAtlasSize; x += 5) ASSERT_EQ(atlasPixel(x, y)[3], 0) << x << "," << y;
    }
    // A text cached before the trim is rasterised again on its next draw.
    render([&](Graphic& g) {
        drawSystemText(g, firstText.data(), firstText.size(), 2, 2, kWhite, 16, 0, 0, nullptr);
    });
    // The trim frame's own text and this one. Both are at least 600 wide and do not share a row,
    // so this one starts the second.
    EXPECT_EQ(FontManager::getInstance().entryCount(), 2u);
    const TextPlacement p = placement(firstText, 16, kWhite);
    EXPECT_EQ(p.region.y, previous.rowHeight + 1);
    EXPECT_TRUE(showsText(p, 2, 2));
}

TEST_F(TextAtlasTest, GlyphWritesStayInsideTheAtlas) {
    const std::string text = "边界 Edge\n字 text";
    // Rasterises straight into the atlas, past the cache and the placement rules. Here just a 30
    // by 20 pixel corner is in range; the next call starts 40 pixels left of the atlas and 15
    // above it. The parts that fall inside must still leave ink.
    rasterizeSystemText(text.data(), text.size(), kTextAtlasSize - 30, kTextAtlasSize - 20, kWhite, 24);
    rasterizeSystemText(text.data(), text.size(), -40, -15, kWhite, 24);
    auto inkIn = [](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += atlasPixel(x, y)[3] > 0;
        return n;
    };
    EXPECT_GT(inkIn(kTextAtlasSize - 30, kTextAtlasSize - 20, kTextAtlasSize, kTextAtlasSize), 10);
    EXPECT_GT(inkIn(0, 0, 100, 20), 10);
}

TEST_F(TextAtlasTest, ReleasedAtlasDrawsNothingAndMeasuringStillWorks) {
    LogCapture log;
    const std::string text = "释放";
    render([&](Graphic& g) { drawSystemText(g, text.data(), text.size(), 0, 0, kWhite, 20, 0, 0, nullptr); });
    // Destroys the window in mid-test to release the atlas; the reset in TearDown then finds it
    // null.
    window_.reset();
    EXPECT_EQ(getTextAtlasRecord(), nullptr);
    EXPECT_TRUE(log.contains("~FontManager"));
    EXPECT_EQ(FontManager::getInstance().entryCount(), 0u);
    // Drawing needs a separate Graphic now, as the one used by render() came from the window. With
    // no atlas, the draw must neither queue a command nor add a cache entry.
    Graphic graphic(nullptr);
    drawSystemText(graphic, text.data(), text.size(), 0, 0, kWhite, 20, 0, 0, nullptr);
    EXPECT_EQ(getQueuedCommandCount(), 0);
    EXPECT_EQ(FontManager::getInstance().entryCount(), 0u);
    // Two full-width characters at size 20 take 20 pixels each; measuring does not need the atlas.
    EXPECT_EQ(measureSystemTextWidth(text, 20), 40);
}

}  // namespace
