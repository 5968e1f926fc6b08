// Command queueing and batching: draw calls per frame for sequences of commands.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/TextureUpload.h"
#include "engine_video/opengl/gles_graphics.h"
#include "video/GlFixture.h"

namespace {

// Supplies a white texture a_ and a red texture b_, both 8 x 8, and a Graphic to draw with. The
// members are public because the case tables reach them through a BatchingTest&, which protected
// access would not allow from the derived test classes.
class BatchingTest : public GlTest {
public:
    void SetUp() override {
        GlTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // textures would still be made.
        if (IsSkipped()) return;
        a_ = makeRgbaTexture(8, 8, [](int, int) { return Rgba{255, 255, 255, 255}; });
        b_ = makeRgbaTexture(8, 8, [](int, int) { return Rgba{255, 0, 0, 255}; });
        ASSERT_TRUE(a_ && b_);
    }

    // Draws the whole texture with its top edge at y = 10. At scale 1 and angle 0 it covers rows
    // 10 to 17, which is why later tests look at y = 14, four pixels into the image.
    void image(TextureData* t, float x, float angle = 0, int blend = 0, float scale = 1) {
        graphic_.drawImage(t, nullptr, nullptr, 0, 0, 0, blend, x, 10, 0, 0, scale, scale, angle, 0);
    }

    Graphic graphic_{nullptr};
    TexturePtr a_{nullptr, nullptr};
    TexturePtr b_{nullptr, nullptr};
};

// Each case queues its commands between beginFrame and endFrame, and endFrame returns the number
// of draw calls the flush needed. A split shows as a higher count, a wrong merge as a lower one.
TEST_F(BatchingTest, DrawCallsPerFrame) {
    struct Case {
        const char* name;
        std::function<void(BatchingTest&)> draw;
        int drawCalls;
    };
    const Case cases[] = {
        {"no commands", [](BatchingTest&) {}, 0},
        {"fills of different colours share one batch",
         [](BatchingTest& t) {
             t.graphic_.setColor(0xFFFF0000);
             t.graphic_.fillRect(0, 0, 10, 10);
             t.graphic_.setColor(0xFF00FF00);
             t.graphic_.fillRect(20, 0, 10, 10);
         },
         1},
        {"lines of different colours share one batch",
         [](BatchingTest& t) {
             t.graphic_.setColor(0xFFFF0000);
             t.graphic_.drawLine(0, 0, 10, 10);
             t.graphic_.setColor(0xFF0000FF);
             t.graphic_.drawLine(0, 20, 10, 30);
         },
         1},
        {"a fill then a line",
         [](BatchingTest& t) {
             // Filled rectangles and lines do not share a batch, even in the same colour.
             t.graphic_.fillRect(0, 0, 10, 10);
             t.graphic_.drawLine(0, 20, 10, 30);
         },
         2},
        {"outlines",
         [](BatchingTest& t) {
             for (int i = 0; i < 5; ++i) t.graphic_.drawRect(i * 10.0f, 0, 8, 8);
         },
         1},
        {"same texture merges",
         [](BatchingTest& t) {
             t.image(t.a_.get(), 0);
             t.image(t.a_.get(), 20);
             t.image(t.a_.get(), 40);
         },
         1},
        {"same texture, different angles",
         [](BatchingTest& t) {
             t.image(t.a_.get(), 0, 0);
             t.image(t.a_.get(), 20, 45);
             t.image(t.a_.get(), 40, 90);
         },
         1},
        {"same texture, different scales",
         [](BatchingTest& t) {
             t.image(t.a_.get(), 0, 0, 0, 1);
             t.image(t.a_.get(), 20, 0, 0, 2);
         },
         1},
        {"turned and scaled images between texture changes",
         [](BatchingTest& t) {
             // Angle and scale change with each image but the texture changes once, after the
             // third, so the six images make two batches.
             for (int i = 0; i < 6; ++i)
                 t.image(i < 3 ? t.a_.get() : t.b_.get(), i * 20.0f, i * 30.0f, 0, 1 + i);
         },
         2},
        {"new batch on texture change",
         [](BatchingTest& t) {
             // Commands are drawn in the order queued, so the third image does not join the first
             // although both use a_; moving it would change what covers what.
             t.image(t.a_.get(), 0);
             t.image(t.b_.get(), 20);
             t.image(t.a_.get(), 40);
         },
         3},
        {"new batch on blend change",
         [](BatchingTest& t) {
             // The split comes between blend 0 and 4; the second image with 4 joins the first.
             t.image(t.a_.get(), 0, 0, 0);
             t.image(t.a_.get(), 20, 0, 4);
             t.image(t.a_.get(), 40, 0, 4);
         },
         2},
        {"blend kinds with the same factors do not split",
         [](BatchingTest& t) {
             // Kinds 0 and 3 lead to the same pair of GL factors, and it is the pair, not the
             // kind, that decides a split.
             t.image(t.a_.get(), 0, 0, 0);
             t.image(t.a_.get(), 20, 0, 3);
         },
         1},
        {"clip between images",
         [](BatchingTest& t) {
             // The clip applies only to what is drawn after it, so the two images cannot share a
             // draw call despite the same texture.
             t.image(t.a_.get(), 0);
             t.graphic_.setClip(0, 0, 100, 100);
             t.image(t.a_.get(), 20);
         },
         2},
        {"image without GL texture draws nothing",
         [](BatchingTest& t) {
             t.a_->colorTexture = 0;
             t.image(t.a_.get(), 0);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saved because the last case sets the texture name to 0. Without the restore, a_ would
        // lose its GL texture for any case added after that one.
        const uint32_t name = a_->colorTexture;
        beginFrame();
        c.draw(*this);
        EXPECT_EQ(endFrame(), c.drawCalls);
        a_->colorTexture = name;
        EXPECT_EQ(getQueuedCommandCount(), 0);
    }
}

// Overlapping translucent sprites, each turned further than the last, scaled, mirrored, turned about a pivot
// or placed under view factors: one batch gives the same pixels as a draw call per sprite.
TEST_F(BatchingTest, OneBatchAcrossAnglesAndScalesDrawsTheSamePixels) {
    // The left half has red and the right half none, and the top half has more green than the
    // bottom, so a wrong turn or mirror changes pixels. Every third diagonal has alpha 128, which
    // makes the result depend on drawing order where sprites overlap. No colour exceeds its alpha:
    // pixel (0, 0) is {128, 128, 64, 128}.
    auto sprite = makeRgbaTexture(16, 16, [](int x, int y) {
        const int a = (x + y) % 3 != 0 ? 255 : 128;
        return Rgba{x < 8 ? a : 0, y < 8 ? a : a / 4, a / 2, a};
    });
    ASSERT_TRUE(sprite);
    static const float view[4] = {0.75f, 0.75f, 128, 128};
    constexpr int kSprites = 120;
    // Lays out 12 columns by 10 rows, 19 and 22 pixels apart, with 16-pixel sprites scaled up to
    // 2.5 times across, so neighbours overlap. Flip, view factors, scale and second angle repeat
    // with different periods, so many combinations occur. Sprite 30, for example, is flipped 'v',
    // uses the view factors and has angles 30 and 210.
    auto draw = [&](int i) {
        const float x = 10 + static_cast<float>(i % 12) * 19, y = 10 + static_cast<float>(i / 12) * 22;
        const int flips[4] = {0, 'h', 'v', '~'};
        graphic_.drawImage(sprite.get(), nullptr, i % 5 == 0 ? view : nullptr, truncateToInt(x) + 3,
                           truncateToInt(y) + 5, flips[i % 4], 0, x, y, x + 8, y + 8,
                           1 + static_cast<float>(i % 7) / 4, 1 + static_cast<float>(i % 5) / 5,
                           static_cast<float>(i), i % 3 == 0 ? static_cast<float>(7 * i) : 0);
    };

    beginFrame();
    for (int i = 0; i < kSprites; ++i) draw(i);
    EXPECT_EQ(endFrame(), 1);
    // A copy, because the second pass draws over the frame that frame() returns.
    const PixelFrame batched = frame();

    beginFrame();
    int drawCalls = 0;
    for (int i = 0; i < kSprites; ++i) {
        draw(i);
        flushRenderCommands();
        // The count starts again with each flush, so the sum over 120 flushes is 120. A count that
        // ran on through the frame would add up to 1 + 2 + ... + 120 = 7260.
        drawCalls += getDrawCallCount();
    }
    endFrame();
    EXPECT_EQ(drawCalls, kSprites);
    int differing = 0, drawn = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            differing += !(frame().at(x, y) == batched.at(x, y));
            // Counts pixels that are no longer the black background, so that two blank frames
            // cannot pass as equal.
            drawn += !(batched.at(x, y) == Rgba{0, 0, 0, 255});
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, kWidth * kHeight / 4) << "the sprites cover much of the frame";
}

// 16-bit indices reach 16,384 quads; a longer batch is split before they wrap.
TEST_F(BatchingTest, BatchSplitsBeforeIndicesWrap) {
    struct Case {
        int quads;
        int drawCalls;
    };
    // Each quad has four vertices, and 16,384 x 4 = 65,536 is all that a 16-bit index can address.
    // 20,000 quads therefore need two batches, and 40,000 need three, since two hold only 32,768.
    for (const Case c :
         {Case{kMaxBatchQuads, 1}, Case{kMaxBatchQuads + 1, 2}, Case{20000, 2}, Case{40000, 3}}) {
        SCOPED_TRACE(c.quads);
        beginFrame();
        for (int i = 0; i < c.quads; ++i) {
            const float x = static_cast<float>(i % 200), y = static_cast<float>(i / 200);
            // Scale 0.125 turns the 8-pixel texture into one pixel, and 200 quads fill a row, so
            // quad i lands at (i % 200, i / 200).
            graphic_.drawImage(a_.get(), nullptr, nullptr, 0, 0, 0, 0, x, y, x, y, 0.125f, 0.125f, 0, 0);
        }
        EXPECT_EQ(endFrame(), c.drawCalls);
        // Each quad covers one pixel: the last quads of the frame land where they belong.
        const int last = c.quads - 1;
        EXPECT_EQ(frame().at(last % 200, last / 200), (Rgba{255, 255, 255, 255}));
        // Looks 150 quads back, which for kMaxBatchQuads + 1 falls in the first batch while the
        // last quad is alone in the second: quads 16,234 and 16,384, at (34, 81) and (184, 81).
        // Column 210 lies outside the 200 used and must stay black.
        EXPECT_EQ(frame().at((last - 150) % 200, (last - 150) / 200), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(frame().at(210, 10), (Rgba{0, 0, 0, 255}));
    }
}

TEST_F(BatchingTest, ManyOutlinesFitTheIndexArray) {
    beginFrame();
    graphic_.setColor(0xFF00FF00);
    for (int i = 0; i < 150; ++i)
        graphic_.drawRect(static_cast<float>(i % 15) * 16, static_cast<float>(i / 15) * 16, 10, 10);
    EXPECT_EQ(endFrame(), 1);
    EXPECT_GT(frame().at(5, 1).g, 100);
    // Outline 149 is in column 14 and row 9, so this point is on the top edge of the last one and
    // shows that the end of the batch was drawn too.
    EXPECT_GT(frame().at(14 * 16 + 5, 9 * 16 + 1).g, 100);
}

TEST_F(BatchingTest, BlendPairIsQueuedOnceUntilItChanges) {
    beginFrame();
    // Counts are taken relative to this, so the test does not depend on whether beginFrame queues
    // commands of its own.
    const int start = getQueuedCommandCount();
    queueBlend(GL_SRC_ALPHA, GL_ONE);
    queueBlend(GL_SRC_ALPHA, GL_ONE);
    EXPECT_EQ(getQueuedCommandCount(), start + 1);
    queueBlend(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    queueBlend(GL_SRC_ALPHA, GL_ONE);
    // Only the last pair is remembered, so going back to an earlier pair is a change and is queued
    // again: one command for the first two calls and one for each of these.
    EXPECT_EQ(getQueuedCommandCount(), start + 3);
    const RenderCommand* last = getQueuedCommand(start + 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, kRenderBlend);
    EXPECT_EQ(last->blendSource, static_cast<uint32_t>(GL_SRC_ALPHA));
    EXPECT_EQ(last->blendDestination, static_cast<uint32_t>(GL_ONE));
    // The pair queued last is the same one queued again below. If it were still remembered after
    // the flush, that call would add nothing and the count would be 0.
    endFrame();
    // A flush forgets the last pair.
    queueBlend(GL_SRC_ALPHA, GL_ONE);
    EXPECT_EQ(getQueuedCommandCount(), 1);
}

TEST_F(BatchingTest, CommandListGrowsInStepsOfHundredAndDropsWhenGrowthFails) {
    for (int i = 0; i < 100; ++i) queueFillRect(0xFFFFFFFF, GL_UNSIGNED_BYTE, 0, 0, 1, 1);
    EXPECT_EQ(getCommandCapacity(), 100);
    // The first 100 commands fill the list exactly; the 101st is the one that makes it grow.
    queueFillRect(0xFFFFFFFF, GL_UNSIGNED_BYTE, 0, 0, 1, 1);
    EXPECT_EQ(getCommandCapacity(), 200);
    EXPECT_EQ(getQueuedCommandCount(), 101);
    flushRenderCommands();
    EXPECT_EQ(getCommandCapacity(), 200);  // kept after the flush

    LogCapture log;
    // The limit equals the capacity already held, so the 201st command would need 300 and is
    // dropped, while the 200 before it stay queued.
    setCommandCapacityLimit(200);
    for (int i = 0; i < 201; ++i) queueFillRect(0xFFFFFFFF, GL_UNSIGNED_BYTE, 0, 0, 1, 1);
    EXPECT_EQ(getQueuedCommandCount(), 200);
    EXPECT_EQ(getCommandCapacity(), 200);
    EXPECT_TRUE(log.contains("GL_MAX_COMMAND = 200"));
}

TEST_F(BatchingTest, ImageWithEmptyRegionOrNoRecordQueuesNothing) {
    const SourceRect empty{0, 0, 0, 8};
    // Blend 4 is used because it normally queues a blend command ahead of the image. The count of
    // 0 shows that a region of zero width is rejected before that command is queued, and the null
    // record below likewise.
    graphic_.drawImage(a_.get(), &empty, nullptr, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0);
    graphic_.drawImage(nullptr, nullptr, nullptr, 0, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(getQueuedCommandCount(), 0);
    // Nearly every argument has its own value, so a field filled from the wrong one shows up in
    // the checks. The blend command comes first, since it has to take effect before the image is
    // drawn.
    graphic_.drawImage(a_.get(), nullptr, nullptr, 3, 4, 'h', 4, 1, 2, 5, 6, 2, 3, 7, 8);
    ASSERT_EQ(getQueuedCommandCount(), 2);
    EXPECT_EQ(getQueuedCommand(0)->kind, kRenderBlend);
    const RenderCommand& c = *getQueuedCommand(1);
    EXPECT_EQ(c.kind, kRenderImage);
    EXPECT_EQ(c.srcWidth, 8);
    EXPECT_EQ(c.pivotX, 3);
    EXPECT_EQ(c.flip, 'h');
    EXPECT_EQ(c.scaleY, 3);
    EXPECT_EQ(c.secondAngle, 8);
    EXPECT_EQ(c.color, 0xFFFFFFFFu);
}

TEST_F(BatchingTest, DrawCallStatistics) {
    // Fills and lines alternate so that nothing merges: each round costs two draw calls.
    auto frameWith = [this](int draws) {
        beginFrame();
        graphic_.setColor(0xFFFFFFFF);
        for (int i = 0; i < draws; ++i) {
            graphic_.fillRect(0, 0, 1, 1);
            graphic_.drawLine(0, 0, 1, 1);
        }
        endFrame();
    };
    frameWith(2);  // 4 draw calls: running average (0 + 1) / 2, (0 + 2) / 2, (1 + 3) / 2, (2 + 4) / 2
    EXPECT_EQ(getDrawCallCount(), 4);
    // The average is updated after each draw call with the count so far, in whole numbers, and
    // carries over into the next frame. It therefore leans towards recent counts and is not a mean
    // per frame.
    EXPECT_EQ(getAverageDrawCalls(), 3);
    EXPECT_EQ(getMaxDrawCalls(), 4);
    frameWith(1);  // 2 draw calls: average (3 + 1) / 2, (2 + 2) / 2
    EXPECT_EQ(getDrawCallCount(), 2);
    EXPECT_EQ(getAverageDrawCalls(), 2);
    EXPECT_EQ(getMaxDrawCalls(), 4);
    resetDrawCallStats();
    EXPECT_EQ(getAverageDrawCalls(), 0);
    EXPECT_EQ(getMaxDrawCalls(), 0);

    // Turns off the counting but not the drawing: the count stays 0 after six draws, and the pixel
    // check shows that they still reached the frame.
    setRendererDebugClient(false);
    frameWith(3);
    EXPECT_EQ(getDrawCallCount(), 0);
    EXPECT_NE(frame().at(0, 0), (Rgba{0, 0, 0, 255}));
}

TEST_F(BatchingTest, GlErrorIsLoggedAndTheFrameGoesOn) {
    LogCapture log;
    beginFrame();
    // GL rejects the factor with GL_INVALID_ENUM and keeps the blend state it had, so the opaque
    // fill after it still comes out plain red.
    queueBlend(0x1234, GL_ONE);  // not a blend factor
    graphic_.setColor(0xFFFF0000);
    graphic_.fillRect(10, 10, 10, 10);
    EXPECT_EQ(endFrame(), 1);
    EXPECT_EQ(log.glError("engine/engine_video/opengl/gles_graphics", "renderImages"),
              static_cast<unsigned>(GL_INVALID_ENUM));
    EXPECT_EQ(frame().at(15, 15), (Rgba{255, 0, 0, 255}));
}

// A record destroyed after its draws were queued is never read by the flush: on the GL thread its draws
// are dropped at once, on another thread the deletion waits until the frame is drawn. Run under the
// address checker, a read of the freed record fails the test.
TEST_F(BatchingTest, DestroyingARecordMidFrameDropsItsQueuedDraws) {
    struct Case {
        const char* name;
        bool upload;
        bool failedUpload;
        bool otherThread;
    };
    const Case cases[] = {
        {"uploaded, GL thread", true, false, false},
        {"never uploaded, GL thread", false, false, false},
        {"failed upload, GL thread", false, true, false},
        {"uploaded, other thread", true, false, true},
        {"never uploaded, other thread", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TexturePtr victim = makeRecord(8, 8, kPixelRGBA8888, std::vector<uint8_t>(8 * 8 * 4, 0xFF));
        if (c.upload) {
            ASSERT_EQ(makeTexture(victim.get()), 1);
        }
        if (c.failedUpload) {
            // The failed upload must leave a record that can still be queued and destroyed like
            // the others.
            victim->length = 4;  // too few pixels for 8 x 8
            ASSERT_EQ(makeTexture(victim.get()), 0);
        }
        const GLuint name = victim->colorTexture;
        beginFrame();
        image(victim.get(), 0);
        // The red image between the two victim draws survives. With the victim alive this order
        // could take three draw calls; once its draws are dropped, one is left.
        image(b_.get(), 20);
        image(victim.get(), 40);
        if (c.otherThread) {
            // Joined before the flush, so the record is certainly released while its draws are
            // still queued. GL calls need the context of the GL thread, so the texture itself
            // cannot be deleted from here.
            std::thread([&] { victim.reset(); }).join();
        } else {
            victim.reset();
        }
        EXPECT_EQ(endFrame(), 1);
        EXPECT_EQ(frame().at(24, 14), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(frame().at(4, 14), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(frame().at(44, 14), (Rgba{0, 0, 0, 255}));
        // A record without a GL texture has name 0, so there is nothing to look up. For the
        // others, the name must be gone once endFrame returns, whichever thread released the
        // record.
        if (name != 0) {
            EXPECT_FALSE(glIsTexture(name));
        }
        EXPECT_EQ(getQueuedCommandCount(), 0);
    }
}

// Records destroyed on another thread while a frame is drawn: the flush reads each record whole or reset,
// never between (the thread checker sees no race), and every texture is gone once the frames are drawn.
TEST_F(BatchingTest, RecordsDestroyedOnAnotherThreadDuringTheFlush) {
    constexpr int kRecords = 64, kDrawsEach = 40;
    std::vector<TexturePtr> records;
    // Kept apart because the records, and the names in them, are gone by the time the textures are
    // checked.
    std::vector<GLuint> names;
    for (int i = 0; i < kRecords; ++i) {
        records.push_back(makeRgbaTexture(4, 4, [](int, int) { return Rgba{255, 255, 255, 255}; }));
        ASSERT_TRUE(records.back());
        names.push_back(records.back()->colorTexture);
    }
    beginFrame();
    // Goes through all 64 records before repeating one, so neighbouring draws use different
    // textures and do not merge. The 2,560 queued images keep the flush busy long enough to
    // overlap with the other thread.
    for (int d = 0; d < kDrawsEach; ++d) {
        for (TexturePtr& r : records) image(r.get(), static_cast<float>(d));
    }
    std::atomic<bool> started{false};
    std::thread loader([&] {
        // Set before the first reset, and the GL thread waits for it, so the flush does not begin
        // before the loader is running. How the two interleave still varies, so no draw count or
        // pixel is checked.
        started = true;
        for (TexturePtr& r : records) r.reset();
    });
    while (!started) std::this_thread::yield();
    endFrame();
    loader.join();
    // Deletions that arrived too late for the first frame are carried out by this one. It must
    // follow the join, or some records might not have been released yet.
    endFrame();
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << name;
    EXPECT_EQ(getQueuedCommandCount(), 0);
}

// Deleting only the GL texture of a record that stays alive keeps the record's other draws harmless.
TEST_F(BatchingTest, DeletingATextureMidFrameDropsItsQueuedDraws) {
    beginFrame();
    image(a_.get(), 0);
    image(b_.get(), 20);
    // Unlike a reset of a_, this leaves the record itself in place, so the queued command still
    // refers to a live record that no longer has a texture to draw.
    destroyTextureData(*a_);
    EXPECT_EQ(endFrame(), 1);
    EXPECT_EQ(frame().at(24, 14), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(frame().at(4, 14), (Rgba{0, 0, 0, 255}));
}

}  // namespace
