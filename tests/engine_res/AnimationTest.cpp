// Animations: loading of every version, bounds and pivots, timing, end modes, repeats, mirroring and
// animations that contain themselves.
#include <gmock/gmock.h>

#include "ExcerptTestSupport.h"
#include "engine_res/AnimExcerpt.h"
#include "engine_res/AnimObject.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_video/opengl/Graphic.h"

using testres::AnimRecord;
using testres::Dt1Anim;
using testres::Dt1Frame;
using testres::ImageRecord;

namespace {

// Makes one image record at scale 100 and frame 0 unless told otherwise. Tests multiply the
// position themselves when a file version divides it.
ImageRecord piece(int64_t image, int16_t x, int16_t y, int16_t scaleX = 100, int16_t scaleY = 100,
                  int16_t frame = 0) {
    ImageRecord r;
    r.imageId = image;
    r.offsetX = x;
    r.offsetY = y;
    r.scaleX = scaleX;
    r.scaleY = scaleY;
    // The record holds the scale twice, as a pair and as a single byte. The byte keeps only the
    // low eight bits, so the two agree up to 255, while 32767 becomes 255 here.
    r.scale = uint8_t(scaleX);
    r.frameIndex = frame;
    return r;
}

// Loads the bytes straight from a stream; the whole file must be read.
std::unique_ptr<AnimObject> loadAnim(const Bytes& bytes) {
    CByteArrayInputStream in(bytes.data(), int32_t(bytes.size()));
    auto anim = std::make_unique<AnimObject>();
    anim->load(in, "anim/test.dt1");
    // Bytes left over mean that the reader skipped a field or stopped early. The check does not
    // abort, so the caller still gets the animation and its own checks show what was misread.
    EXPECT_EQ(in.available(), 0);
    return anim;
}

// The frame keeps ownership of the piece. An index past the end throws, and a piece of another
// kind gives null, which the callers here dereference without a check, so ask only for image
// pieces.
ImageExcerpt* imageAt(Frame* frame, size_t i) {
    return dynamic_cast<ImageExcerpt*>(frame->excerpts().at(i).get());
}

// A two-frame animation of 100 ms frames; the second frame has a collision rectangle.
Dt1Anim twoFrames(int64_t id) {
    Dt1Anim anim;
    anim.id = id;
    Dt1Frame first;
    first.scaleX = first.scaleY = 100;
    first.excerpts = {testres::imagePiece(piece(kPlainImage, 0, 0))};
    first.width = first.height = 8;
    // The copy carries over the scale of 100 and the size of 8 x 8; only the piece and the
    // rectangle list differ. The rectangle lets tests tell the frames apart by the
    // kAnimHasCollision bit.
    Dt1Frame second = first;
    second.excerpts = {testres::imagePiece(piece(kFramedImage, 2, 2))};
    second.rects = {{1, 2, 3, 4}};
    anim.frames = {first, second};
    return anim;
}

// Some tests spell out the name "anim/200.dt1", so this id and those strings have to change
// together.
constexpr int64_t kTwoFrames = 200;

}  // namespace

// Adds animation files to the archive of the base fixture and hands out excerpts bound through the
// manager. Archives must be written before the first lookup of an id they contain.
class AnimationTest : public ExcerptTest {
protected:
    // Archive with the images and the given animations, each registered as anim/<id>.dt1.
    void writeAnims(const std::vector<Dt1Anim>& anims,
                    std::vector<std::pair<std::string, Bytes>> files = {}) {
        // Only the animations get an entry in the id table. Files passed in by the caller go into
        // the archive without one, so no id leads to them through this table.
        std::vector<testres::MapEntry> table;
        for (const Dt1Anim& a : anims) {
            const std::string name = "anim/" + std::to_string(a.id) + ".dt1";
            table.push_back({a.id, name});
            files.emplace_back(name, testres::makeDt1(a));
        }
        writeAssets(table, files);
    }
    // The returned excerpt counts as one use of the animation for as long as it stays bound. Each
    // call binds a new excerpt to the object that the manager holds for that id.
    std::unique_ptr<AnimExcerpt> bound(int64_t id) {
        auto e = std::make_unique<AnimExcerpt>();
        e->bindResource(ResourceManager::getInstance()->getResource(id));
        return e;
    }
};

TEST_F(AnimationTest, BoundsAndPivotsOfATwoPieceFrame) {
    // The pieces take their sizes from the images in this archive, so it has to be in place before
    // the animation is loaded.
    writeAssets();
    for (int version : {3, 4}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Version 4 divides offsets by 10: the same places come from ten times the values.
        const int16_t k = version == 4 ? 10 : 1;
        Dt1Anim anim;
        anim.id = 7;
        anim.version = uint8_t(version);
        Dt1Frame f;
        f.scaleX = f.scaleY = 100;
        f.excerpts = {testres::imagePiece(piece(kPlainImage, int16_t(-4 * k), int16_t(-2 * k))),
                      testres::imagePiece(piece(kFramedImage, int16_t(10 * k), int16_t(6 * k), 200, 100, 1))};
        // The width of 20 matches neither the plain span of the pieces, 12 - (-4) = 16, nor the
        // scaled one of 28, so a width computed from the pieces would show. The height of 12
        // equals the span from -2 to 10.
        f.width = 20;
        f.height = 12;
        anim.frames = {f};
        auto a = loadAnim(testres::makeDt1(anim));
        ASSERT_EQ(a->frameCount(), 1);
        Frame* frame = a->getFrame(0);
        // These edges ignore the piece scales: the second piece starts at 10 and ends at 12
        // although it is drawn at 200 percent in x.
        EXPECT_FLOAT_EQ(frame->left(), -4);
        EXPECT_FLOAT_EQ(frame->top(), -2);
        EXPECT_FLOAT_EQ(frame->right(), 12);
        EXPECT_FLOAT_EQ(frame->bottom(), 10);
        EXPECT_EQ(frame->width(), 20);  // from the file
        EXPECT_EQ(frame->height(), 12);
        EXPECT_FLOAT_EQ(frame->scaledLeft(), -4);
        EXPECT_FLOAT_EQ(frame->scaledTop(), -2);
        // The x scale of the second piece applies to its offset as well: 10 to 12 becomes 20 to
        // 24, and 24 - (-4) = 28. Nothing is scaled in y, so the height stays at 10 - (-2) = 12.
        EXPECT_FLOAT_EQ(frame->scaledWidth(), 28);
        EXPECT_FLOAT_EQ(frame->scaledHeight(), 12);
        EXPECT_EQ(a->boundsWidth(), 28);
        EXPECT_EQ(a->boundsHeight(), 12);
        EXPECT_FLOAT_EQ(a->smallestScaledLeft(), -4);
        EXPECT_FLOAT_EQ(a->smallestLeft(), -4);
        // The expected pivots are the way from each piece's scaled offset to the centre of the
        // scaled bounds, (-4 + 14, -2 + 6) = (10, 4). The first piece gives 10 - (-4) = 14 and 4 -
        // (-2) = 6, the second 10 - 20 = -10 and 4 - 6 = -2.
        EXPECT_FLOAT_EQ(imageAt(frame, 0)->pivotX(), 14);
        EXPECT_FLOAT_EQ(imageAt(frame, 0)->pivotY(), 6);
        EXPECT_FLOAT_EQ(imageAt(frame, 1)->pivotX(), -10);
        EXPECT_FLOAT_EQ(imageAt(frame, 1)->pivotY(), -2);
    }
}

TEST_F(AnimationTest, EveryVersionReadsItsFieldsAndDivisors) {
    writeAssets();
    // Expected values after the division. Versions 0, 1, 2 and 7 divide scales by 10, so 150 gives
    // 15; versions 3, 4 and 5 divide by 100, giving 1.5. Version 6 ends with scale 1 and angle 0
    // whatever was set. In versions 0, 2 and 7 the y scale of the animation repeats the x scale,
    // 20 / 10 = 2, instead of using the 40.
    struct Case {
        int version;
        bool marker;
        float frameScale, animScaleX, animScaleY, animAngle, pieceScale;
    };
    // Frame scale field 150, trailer scales 20 and 40, trailer angle 30, piece scale 20.
    const Case cases[] = {
        {0, true, 15, 2, 2, 30, 2},
        {1, true, 15, 2, 4, 30, 2},
        {2, true, 15, 2, 2, 30, 2},
        {3, true, 1.5f, 0.2f, 0.4f, 30, 0.2f},
        {4, true, 1.5f, 0.2f, 0.4f, 30, 0.2f},
        {5, true, 1.5f, 0.2f, 0.4f, 30, 0.2f},
        {6, true, 1, 1, 1, 0, 1},
        {6, false, 1, 1, 1, 0, 1},
        {7, true, 15, 2, 2, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.marker ? "" : " without marker"));
        Dt1Anim anim;
        anim.marker = c.marker;
        anim.id = 4242;
        anim.version = uint8_t(c.version);
        anim.angle = 30;
        anim.scaleX = 20;
        anim.scaleY = 40;
        Dt1Frame f;
        f.angle = 12;
        f.scaleX = f.scaleY = 150;
        f.excerpts = {testres::imagePiece(piece(kPlainImage, 0, 0, 20, 20)),
                      testres::animPiece(AnimRecord{30, 40, 999})};
        f.duration = 250;
        f.rects = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        // The frame is written twice and the checks look at the second one. A field of the wrong
        // size in the first frame would shift everything after it and show up there.
        anim.frames = {f, f};
        auto a = loadAnim(testres::makeDt1(anim));
        EXPECT_EQ(a->id(), 4242);
        EXPECT_EQ(a->version(), c.version);
        EXPECT_EQ(a->legacyLayout(), !c.marker);
        ASSERT_EQ(a->frameCount(), 2);
        Frame* frame = a->getFrame(1);
        EXPECT_FLOAT_EQ(frame->frameScaleX(), c.frameScale);
        // Version 6 loses the angle and the scale of the frame, yet its duration and rectangles
        // still have to arrive.
        EXPECT_FLOAT_EQ(frame->frameAngle(), c.version == 6 ? 0 : 12);
        EXPECT_EQ(frame->duration(), 250);
        ASSERT_EQ(frame->collisionRects().size(), 2u);
        EXPECT_EQ(frame->collisionRects()[1].height, 8);
        ImageExcerpt* image = imageAt(frame, 0);
        float x, y;
        // A piece reports its own scale, that of its frame and that of the animation separately,
        // so a divisor applied at the wrong level is caught.
        image->getScale(x, y);
        EXPECT_FLOAT_EQ(x, c.pieceScale);
        image->getFrameScale(x, y);
        EXPECT_FLOAT_EQ(x, c.frameScale);
        image->getAnimScale(x, y);
        EXPECT_FLOAT_EQ(x, c.animScaleX);
        EXPECT_FLOAT_EQ(y, c.animScaleY);
        EXPECT_FLOAT_EQ(image->getAnimAngle(), c.animAngle);
        auto* nested = dynamic_cast<AnimExcerpt*>(frame->excerpts().at(1).get());
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->animId(), 999);
        // Offsets follow another split than scales: versions 4 and 5 divide them by 10, so 30
        // becomes 3, while version 3 keeps 30 although it shares their scale divisor.
        EXPECT_FLOAT_EQ(nested->getOffsetX(), c.version == 4 || c.version == 5 ? 3 : 30);
        EXPECT_EQ(nested->animation(), nullptr);  // never loaded by the reader
    }
}

TEST_F(AnimationTest, ManagerMakesBoundExcerpts) {
    writeAnims({twoFrames(kTwoFrames)});
    ResourceManager* manager = ResourceManager::getInstance();
    auto anim = manager->createAnimExcerpt(resDir.c_str(), "anim/200.dt1");
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(anim->animation(), nullptr);
    // The one use is the excerpt just made; loading alone does not count as a use.
    EXPECT_EQ(anim->animation()->useCount(), 1);
    EXPECT_EQ(anim->currentFrame(), anim->animation()->getFrame(0));
    EXPECT_EQ(anim->getWidth(), 8);
    auto image = manager->createImageExcerpt(resDir.c_str(), "img/plain.dt0");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 8);
    // The file exists but holds an image, so asking for an animation gives null instead of an
    // object of the wrong type.
    EXPECT_EQ(manager->createAnimExcerpt(resDir.c_str(), "img/plain.dt0"), nullptr);
    EXPECT_EQ(manager->createImageExcerpt(resDir.c_str(), "img/missing.dt0"), nullptr);
    // Bound resources survive a collection.
    manager->gc();
    EXPECT_NE(manager->getAnimById(kTwoFrames), nullptr);
    EXPECT_NE(manager->getImageById(kPlainImage), nullptr);
}

TEST_F(AnimationTest, FrameChangesOnlyAfterSpeedTimesDurationPlusOffset) {
    writeAnims({twoFrames(kTwoFrames)});
    TestClock clock(1000);
    auto e = bound(kTwoFrames);
    // The wait is 2 x 100 ms plus an offset of 1 ms, and the elapsed time must exceed it: at 1201
    // it is exactly 201 and frame 0 stays, at 1202 it is 202 and the frame changes.
    e->setRunRate(1, 2.0f);
    // This first update starts the timing at 1000; the later clock values are measured from it.
    EXPECT_EQ(e->update(), kAnimFrameShown);
    clock.set(1201);
    e->update();
    EXPECT_EQ(e->getFrameIndex(), 0);
    clock.set(1202);
    // Leaving frame 0 (no rectangles) for frame 1.
    EXPECT_EQ(e->update(), kAnimFrameShown);
    EXPECT_EQ(e->getFrameIndex(), 1);
    // An update reports the frame that was showing when it began, so the collision bit of frame 1
    // appears one update after the change to it.
    EXPECT_EQ(e->update(), kAnimHasCollision | kAnimFrameShown);
}

TEST_F(AnimationTest, EndModes) {
    writeAnims({twoFrames(kTwoFrames)});
    struct Case {
        int mode;
        bool finished;
        int index;
    };
    // Modes 0 and 1 finish on the frame of that index. Mode 3 lies beyond the two frames and
    // finishes on the last, index 1. Mode -1 never finishes and starts over at index 0.
    const Case cases[] = {{1, true, 1}, {0, true, 0}, {-1, false, 0}, {3, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("end mode " + std::to_string(c.mode));
        TestClock clock(1000);
        auto e = bound(kTwoFrames);
        e->setFixedFrame(c.mode);
        EXPECT_EQ(e->update(), kAnimFrameShown);
        // At normal speed 102 ms is the shortest step that exceeds the 100 + 1 ms of a frame, so
        // each advance moves by exactly one frame.
        clock.advance(102);
        e->update();
        ASSERT_EQ(e->getFrameIndex(), 1);
        clock.advance(102);
        // Past the last frame: ended, with the bits of the frame that was shown.
        EXPECT_EQ(e->update(), kAnimHasCollision | kAnimEnded);
        EXPECT_EQ(e->finished(), c.finished);
        EXPECT_EQ(e->getFrameIndex(), c.index);
        clock.advance(102);
        const int next = e->update();
        if (c.finished) {
            // Once finished, an update returns the ended bit alone, without the frame or collision
            // bits, and leaves the index where the mode put it.
            EXPECT_EQ(next, kAnimEnded);
            EXPECT_EQ(e->getFrameIndex(), c.index);
            // Resetting takes back both parts of the finished state, the flag and the index, also
            // for the modes that stopped on frame 1.
            e->resetFrame();
            EXPECT_FALSE(e->finished());
            EXPECT_EQ(e->getFrameIndex(), 0);
        } else {
            EXPECT_EQ(e->getFrameIndex(), 1);  // loops on
        }
    }
}

TEST_F(AnimationTest, RunRateSlowsThreePassesThenPlaysAtNormalSpeed) {
    writeAnims({twoFrames(kTwoFrames)});
    TestClock clock(1000);
    auto e = bound(kTwoFrames);
    e->setRunRate(3, 2.0f);
    // The factor is read from the animation, which excerpts of the same id share, whereas the
    // repeat count belongs to the excerpt.
    EXPECT_FLOAT_EQ(e->animation()->speedFactor(), 2.0f);
    EXPECT_EQ(e->repeatCount(), 3);
    e->update();
    std::vector<uint32_t> gaps;
    uint32_t last = 1000;
    int index = e->getFrameIndex();
    // The clock moves 1 ms at a time, so each gap is the first time at which the frame may change.
    // The eight gaps add up to 6 x 202 + 2 x 102 = 1416 ms, well before the limit of 3000, which
    // only ends the loop if frames stop changing.
    for (uint32_t t = 1001; t < 3000 && gaps.size() < 8; ++t) {
        clock.set(t);
        e->update();
        if (e->getFrameIndex() != index) {
            gaps.push_back(t - last);
            last = t;
            index = e->getFrameIndex();
        }
    }
    // Each frame lasts more than 2 x 100 + 1 ms for three passes of two frames, then 100 + 1 ms.
    EXPECT_THAT(gaps, ::testing::ElementsAre(202, 202, 202, 202, 202, 202, 102, 102));
    // After the last slowed pass both values fall back to their defaults, so the excerpt goes on
    // at normal speed without another call.
    EXPECT_FLOAT_EQ(e->animation()->speedFactor(), 1.0f);
    EXPECT_EQ(e->repeatCount(), 1);
}

TEST_F(AnimationTest, MirrorReflectsAboutTheFrameEdges) {
    Dt1Anim anim;
    anim.id = kTwoFrames;
    Dt1Frame f;
    f.scaleX = f.scaleY = 100;
    ImageRecord left = piece(kPlainImage, -10, 0);
    // Id 102 has to match the table entry and the id inside the image file written below.
    ImageRecord wide = piece(102, 5, 3);
    wide.flip = 'v';
    f.excerpts = {testres::imagePiece(left), testres::imagePiece(wide)};
    f.width = 40;  // the frame spans x = -10 .. 30
    f.height = 8;
    anim.frames = {f};
    writeAssets({{102, "img/wide.dt0"}, {kTwoFrames, "anim/200.dt1"}},
                {{"img/wide.dt0", testres::makeDt0(102, {}, solidPng(10, 4, 0, 200, 0))},
                 {"anim/200.dt1", testres::makeDt1(anim)}});

    auto e = bound(kTwoFrames);
    Frame* frame = e->animation()->getFrame(0);
    // The mirrored offset depends on this width, so the test stops here if the image did not load.
    ASSERT_EQ(imageAt(frame, 1)->getWidth(), 10);
    e->mirror();
    // The new offset is the negated right edge: the piece covers 5 to 15 and moves to -15, the
    // other covers -10 to -2 and moves to 2. The y offset is not touched.
    EXPECT_FLOAT_EQ(imageAt(frame, 1)->getOffsetX(), -15);
    EXPECT_FLOAT_EQ(imageAt(frame, 1)->getOffsetY(), 3);
    // Mirroring combines with a flip that is already there: 'v' becomes '~', while a piece without
    // one becomes 'h'. A second call undoes it, so '~' returns to 'v'.
    EXPECT_EQ(imageAt(frame, 1)->getFlip(), '~');
    EXPECT_FLOAT_EQ(imageAt(frame, 0)->getOffsetX(), 2);
    EXPECT_EQ(imageAt(frame, 0)->getFlip(), 'h');
    e->mirror();
    EXPECT_EQ(imageAt(frame, 1)->getFlip(), 'v');
}

TEST_F(AnimationTest, AnimationThatContainsItselfIsNotEntered) {
    // Each animation has one image of its own next to the nested piece, so the number of images
    // drawn tells how many animations were entered.
    auto nesting = [](int64_t id, int64_t inner) {
        Dt1Anim anim;
        anim.id = id;
        Dt1Frame f;
        f.scaleX = f.scaleY = 100;
        f.excerpts = {testres::imagePiece(piece(kPlainImage, 0, 0)),
                      testres::animPiece(AnimRecord{1, 1, inner})};
        anim.frames = {f};
        return anim;
    };
    writeAnims({nesting(400, 400), nesting(401, 402), nesting(402, 401)});
    ResourceManager* manager = ResourceManager::getInstance();
    ASSERT_NE(manager->getResource(402), nullptr);
    Graphic graphic(nullptr);
    struct Case {
        int64_t id;
        size_t images;
    };
    // Animation 400 draws its own image and does not enter itself. Animation 401 draws its own,
    // enters 402 for a second, and stops where 402 leads back to 401.
    for (const Case& c : {Case{400, 1}, Case{401, 2}}) {
        SCOPED_TRACE("animation " + std::to_string(c.id));
        auto e = bound(c.id);
        // Updating descends into nested pieces just as drawing does, so both have to stop at a
        // cycle or the recursion would not end.
        for (int i = 0; i < 3; ++i) e->update();
        e->draw(&graphic, 0, nullptr, 0, 0, 1, 1, 0);
        EXPECT_EQ(takeImageCommands().size(), c.images);
    }
}

TEST_F(AnimationTest, DamagedFilesEndQuickly) {
    writeAssets();
    const Bytes good = testres::makeDt1(twoFrames(5));
    // Every truncation of a good file, and counts far beyond the data.
    for (size_t n = 0; n < good.size(); ++n) {
        // The copy holds only the bytes that remain, so the address sanitizer can notice a read
        // past the cut. The first round has no bytes at all.
        Bytes cut(good.begin(), good.begin() + long(n));
        CByteArrayInputStream in(cut.data(), int32_t(cut.size()));
        AnimObject a;
        a.load(in, nullptr);
        EXPECT_LE(a.frameCount(), 2);
    }
    Dt1Anim huge = twoFrames(5);
    // The counts promise far more than the file holds. The limits below rest on each frame and
    // each piece taking at least one byte, so a reader that stops at the end of the data cannot
    // exceed the file size.
    huge.frameCountOverride = 32767;
    huge.frames[0].excerptCountOverride = 32767;
    huge.frames[1].rectCountOverride = -1;  // 65535 as unsigned
    const Bytes bad = testres::makeDt1(huge);
    CByteArrayInputStream in(bad.data(), int32_t(bad.size()));
    AnimObject a;
    a.load(in, nullptr);
    EXPECT_LE(a.frameCount(), int(bad.size()));
    size_t pieces = 0;
    for (int i = 0; i < a.frameCount(); ++i) pieces += a.getFrame(i)->excerpts().size();
    EXPECT_LE(pieces, bad.size());
    Dt1Anim negative = twoFrames(5);
    // A negative count means no frames; read as unsigned, it would be a huge one.
    negative.frameCountOverride = -3;
    const Bytes none = testres::makeDt1(negative);
    CByteArrayInputStream negativeIn(none.data(), int32_t(none.size()));
    AnimObject empty;
    empty.load(negativeIn, nullptr);
    EXPECT_EQ(empty.frameCount(), 0);
}

// Extents and scales that a damaged file can hold saturate where they become integers (the float
// conversions are checked by the undefined-behaviour sanitizer).
TEST_F(AnimationTest, HostileExtentsAndScalesSaturate) {
    // The largest scale at the animation, the frame and each piece multiplies to pivots and extents far
    // outside the int range.
    Dt1Anim anim;
    anim.id = 9;
    anim.scaleX = anim.scaleY = 32767;
    Dt1Frame f;
    f.scaleX = f.scaleY = 32767;
    f.excerpts = {testres::imagePiece(piece(kPlainImage, -32768, -32768, 32767, 32767)),
                  testres::imagePiece(piece(kPlainImage, 32767, 32767, 32767, 32767))};
    f.width = f.height = 32767;
    anim.frames = {f};
    writeAnims({anim});
    auto e = bound(9);
    ASSERT_NE(e->animation(), nullptr);
    // The two sizes have different limits: the bounds stop at the 16-bit maximum, the size at all
    // scales at the 32-bit one. With a divisor of 100 each scale is 327.67, and three of them
    // times a span of 65535 give about 2.3e12, far above INT32_MAX.
    EXPECT_EQ(e->animation()->boundsWidth(), 32767);
    EXPECT_EQ(e->getAnimWidth(), INT32_MAX);
    EXPECT_EQ(e->getAnimHeight(), INT32_MAX);
    Graphic graphic(nullptr);
    e->update();
    e->draw(&graphic, 0, nullptr, 100, 100, 1, 1, 0);
    // Saturated values must not drop a piece: both images still reach the command list.
    EXPECT_EQ(takeImageCommands().size(), 2u);

    // Pieces at both ends of the 16-bit range span more than 16 bits.
    Frame frame;
    for (float x : {-32768.0f, 32767.0f}) {
        auto image = std::make_unique<ImageExcerpt>();
        image->bindResource(ResourceManager::getInstance()->getResource(kPlainImage));
        image->setOffset(x, 0);
        frame.addExcerpt(std::move(image));
    }
    // With its 8 pixels the right piece would end at 32775 and the span would be 65543. The
    // expected 65535 is 32767 - (-32768), the widest distance between two 16-bit edges. Both
    // pieces lie at y 0, so the height stays 8.
    EXPECT_EQ(frame.width(), 65535);
    EXPECT_EQ(frame.height(), 8);
}

TEST_F(AnimationTest, ClearingTheManagerLeavesUseCountsOfDeletedAnimationsAlone) {
    // 601 holds a piece of 602 and 602 one of 601: whichever goes first, the other's pieces must not
    // touch it (checked by the address sanitizer).
    auto pair = [](int64_t id, int64_t other) {
        Dt1Anim anim;
        anim.id = id;
        Dt1Frame f;
        f.scaleX = f.scaleY = 100;
        // The nested piece comes first because the loop below looks for it at index 0.
        f.excerpts = {testres::animPiece(AnimRecord{0, 0, other}),
                      testres::imagePiece(piece(kPlainImage, 0, 0))};
        anim.frames = {f};
        return anim;
    };
    writeAnims({pair(601, 602), pair(602, 601)});
    ResourceManager* manager = ResourceManager::getInstance();
    auto* first = static_cast<AnimObject*>(manager->getResource(601));
    auto* second = static_cast<AnimObject*>(manager->getResource(602));
    ASSERT_TRUE(first && second);
    for (AnimObject* anim : {first, second}) {
        auto* nested = dynamic_cast<AnimExcerpt*>(anim->getFrame(0)->excerpts()[0].get());
        ASSERT_NE(nested, nullptr);
        EXPECT_NE(nested->getResource(), nullptr);
    }
    // The only use of each animation is the nested piece inside the other one; the pointers held
    // by this test do not count.
    EXPECT_EQ(first->useCount(), 1);
    EXPECT_EQ(second->useCount(), 1);
    // From here on manager, first and second point to deleted objects and must not be used again.
    ResourceManager::destroyInstance();
    // The flag is shared by all excerpts. If it stayed set, it would carry over to the next
    // manager and to later tests.
    EXPECT_FALSE(ResExcerpt::resourcesTearingDown());
    // A fresh manager loads them again.
    EXPECT_NE(ResourceManager::getInstance()->getResource(602), nullptr);
}

TEST_F(AnimationTest, ExcerptOfAnUnregisteredFileKeepsItsResourceWithTheManager) {
    Dt1Anim anim = twoFrames(700);
    // The id table is empty, so the two files can be reached only by name. Their ids, 700 and 701,
    // are known to the manager only from the files themselves.
    writeAssets({}, {{"anim/free.dt1", testres::makeDt1(anim)},
                     {"img/free.dt0", testres::makeDt0(701, {}, solidPng(4, 4, 1, 2, 3))}});
    ResourceManager* manager = ResourceManager::getInstance();
    auto e = manager->createAnimExcerpt(resDir.c_str(), "anim/free.dt1");
    auto image = manager->createImageExcerpt(resDir.c_str(), "img/free.dt0");
    ASSERT_TRUE(e && image);
    EXPECT_EQ(e->animation(), manager->getAnimById(700));
    EXPECT_EQ(image->image(), manager->getImageById(701));
    manager->gc();
    EXPECT_NE(manager->getAnimById(700), nullptr);
    // The same name gives the kept object again.
    auto again = manager->createAnimExcerpt(resDir.c_str(), "anim/free.dt1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->animation(), e->animation());
    // Both excerpts are bound to the one object, so it has two uses.
    EXPECT_EQ(e->animation()->useCount(), 2);
}
