// Animations and maps drawn on a real headless OpenGL ES 1.1 surface and read back.
#include <gmock/gmock.h>

#include "ExcerptTestSupport.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/Map.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_video/opengl/Graphic.h"
#include "engine_video/opengl/TextureUpload.h"
#include "platform/GlSurface.h"

namespace {

constexpr int kSize = 128;

// Kept for the whole program, like the GL driver it holds.
GlSurface* sharedSurface(std::string* error) {
    // Created by the first call only, and release() gives up ownership so that it is never
    // destroyed. A failed creation is kept as null in the same way, and error is filled only by
    // the call that tried.
    static GlSurface* surface = createHeadlessGlSurface(kSize, kSize, error).release();
    return surface;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// The scales of 100 keep an image at its own size, so a 16-pixel image covers 16 pixels on the
// surface and the tests can name exact edges.
testres::ImageRecord placed(int64_t image, int16_t x, int16_t y) {
    testres::ImageRecord r;
    r.imageId = image;
    r.offsetX = x;
    r.offsetY = y;
    r.scale = 10;
    r.frameIndex = -1;
    r.scaleX = r.scaleY = 100;
    return r;
}

}  // namespace

// Runs the whole drawing path: excerpts and maps queue draws, endFrame flushes them to the
// surface, and at() reads the pixels that came out. Without a surface the tests are skipped, not
// failed.
class ResPixelTest : public ExcerptTest {
protected:
    void SetUp() override {
        ExcerptTest::SetUp();
        std::string error;
        surface_ = sharedSurface(&error);
        if (surface_ == nullptr) GTEST_SKIP() << "no headless OpenGL ES 1.1: " << error;
        // The GL context must be current before InitGraphics and everything after it, as GL calls
        // act on the current context.
        ASSERT_TRUE(surface_->makeCurrent());
        InitGraphics(kSize, kSize, 1);
        // With linear filtering the edge pixels could be blends of neighbours; without it they are
        // exactly one of the solid colours, and comparing for equality works.
        setTextureLinearFilter(false);
        graphic_ = std::make_unique<Graphic>(nullptr);
        // Solid 16 x 16 images: 1 red, 2 green, 3 blue, 4 white.
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<testres::MapEntry> table;
        const Rgb colours[] = {kRed, kGreen, kBlue, kWhite};
        for (int i = 0; i < 4; ++i) {
            const std::string name = "img/c" + std::to_string(i + 1) + ".dt0";
            const Rgb c = colours[i];
            files.emplace_back(
                name,
                testres::makeDt0(i + 1, {}, solidPng(16, 16, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b))));
            table.push_back({i + 1, name});
        }
        testres::Dt1Anim anim;
        anim.id = 50;
        testres::Dt1Frame first;
        first.scaleX = first.scaleY = 100;
        first.excerpts = {testres::imagePiece(placed(1, 0, 0))};
        first.width = first.height = 16;
        // A copy of the red frame with only its piece replaced, so size and scale are equal and a
        // change of colour can come only from the change of frame.
        testres::Dt1Frame second = first;
        second.excerpts = {testres::imagePiece(placed(2, 0, 0))};
        anim.frames = {first, second};
        files.emplace_back("anim/50.dt1", testres::makeDt1(anim));
        table.push_back({50, "anim/50.dt1"});
        writeAssets(table, files);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when no GL has been set up. Otherwise draws
        // left in the queue are flushed and the buffers freed before the base class takes down
        // what they refer to.
        if (surface_ != nullptr) {
            flushRenderCommands();
            freeRenderBuffers();
        }
        graphic_.reset();
        ExcerptTest::TearDown();
    }

    void beginFrame() {
        clearScreen(1);
        queueClip(0, 0, kSize, kSize);
    }
    // Draws are only queued until the flush, so the pixels must be read after it.
    void endFrame() {
        flushRenderCommands();
        pixels_ = surface_->readPixels();
    }
    Rgb at(int x, int y) const {
        // Four bytes for each pixel, row by row, with the fourth left out of the result. The pixel
        // (40, 30) starts at (30 * 128 + 40) * 4 = 15520. Both coordinates must be within 0 to
        // 127, as nothing is checked here.
        const uint8_t* p = &pixels_[(size_t(y) * kSize + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    GlSurface* surface_ = nullptr;
    std::unique_ptr<Graphic> graphic_;
    std::vector<uint8_t> pixels_;
};

TEST_F(ResPixelTest, TwoFrameAnimationShowsEachFrameInTurn) {
    TestClock clock(1000);
    AnimExcerpt e;
    e.bindResource(ResourceManager::getInstance()->getResource(50));
    ASSERT_NE(e.animation(), nullptr);

    e.update();
    beginFrame();
    e.draw(graphic_.get(), 0, nullptr, 40, 30, 1, 1, 0);
    endFrame();
    // The image covers x 40 to 55 and y 30 to 45. The checks take both opposite corners and then
    // the first pixel beyond the right, left and bottom edges.
    EXPECT_EQ(at(40, 30), kRed);
    EXPECT_EQ(at(55, 45), kRed);
    EXPECT_EQ(at(56, 30), kBlack);
    EXPECT_EQ(at(39, 30), kBlack);
    EXPECT_EQ(at(40, 46), kBlack);

    // 102 on the test clock is enough for the next update to move on to the second frame. The draw
    // is otherwise the same, so the place stays and red turns to green.
    clock.advance(102);
    e.update();
    beginFrame();
    e.draw(graphic_.get(), 0, nullptr, 40, 30, 1, 1, 0);
    endFrame();
    EXPECT_EQ(at(40, 30), kGreen);
    EXPECT_EQ(at(55, 45), kGreen);
}

// Samples the middle of each tile, 8 pixels in: the red tile starts at (20, 10), so (28, 18) is
// its centre, and the others follow 16 further on. The pixels at x 52 and x 19 lie just outside
// the 32-pixel map.
TEST_F(ResPixelTest, SmallMapDrawsTheTilesOfTheView) {
    testres::Dt2Map m;
    m.rows = m.cols = 2;
    m.layers[0] = {placed(1, 0, 0), placed(2, 16, 0), placed(3, 0, 16), placed(4, 16, 16)};
    const Bytes bytes = testres::makeDt2(m);
    CByteArrayInputStream in(bytes.data(), int32_t(bytes.size()));
    Map map;
    map.load(in, nullptr);
    ASSERT_TRUE(map.complete());

    beginFrame();
    map.draw(graphic_.get(), 20, 10, 0, 0, 32, 32);
    endFrame();
    EXPECT_EQ(at(28, 18), kRed);
    EXPECT_EQ(at(44, 18), kGreen);
    EXPECT_EQ(at(28, 34), kBlue);
    EXPECT_EQ(at(44, 34), kWhite);
    EXPECT_EQ(at(52, 18), kBlack);
    EXPECT_EQ(at(19, 18), kBlack);

    // A view of the right column only: the green and white tiles land at the screen position.
    beginFrame();
    // The green tile's map x of 16 less the view's 16 plus the screen's 20 gives 20, where the red
    // tile was before. The column ends at 36, so x 44 is now black.
    map.draw(graphic_.get(), 20, 10, 16, 0, 16, 32);
    endFrame();
    EXPECT_EQ(at(28, 18), kGreen);
    EXPECT_EQ(at(28, 34), kWhite);
    EXPECT_EQ(at(44, 18), kBlack);
}

// A draw keeps the view factors it was queued with: the excerpt that made it may be deleted before the
// flush (the address sanitizer checks that the flush does not read it).
TEST_F(ResPixelTest, QueuedDrawOutlivesTheExcerptThatMadeIt) {
    auto excerpt = std::make_unique<ImageExcerpt>();
    excerpt->bindResource(ResourceManager::getInstance()->getResource(1));
    ASSERT_NE(excerpt->image(), nullptr);
    // These factors double position and size alike: the left edge goes from 10 to 20 and the right
    // edge from 26 to 52, so 51 is the last red pixel.
    const float twice[4] = {2, 2, 0, 0};
    beginFrame();
    excerpt->draw(graphic_.get(), 0, twice, 10, 10, 1, 1, 0);
    // Has to stay between the draw and endFrame: after the flush, the deletion would prove
    // nothing.
    excerpt.reset();
    endFrame();
    // The 16 x 16 image at (10, 10), doubled about the origin: (20, 20) to (52, 52).
    EXPECT_EQ(at(20, 20), kRed);
    EXPECT_EQ(at(51, 51), kRed);
    EXPECT_EQ(at(19, 19), kBlack);
    EXPECT_EQ(at(52, 52), kBlack);
}
