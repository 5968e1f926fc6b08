// Image excerpts: the record of every version, quality tiers, drawing and animated tiles.
#include <gmock/gmock.h>

#include "ExcerptTestSupport.h"
#include "engine_res/AnimTileItem.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_video/opengl/Graphic.h"

using testres::BeWriter;
using testres::ImageRecord;

namespace {

// Reads one record of the version followed by a sentinel byte, which must be the next byte left.
std::unique_ptr<ImageExcerpt> readRecord(const ImageRecord& r, int version) {
    BeWriter w;
    testres::writeImageRecord(w, r, version);
    w.u8(0xAB);
    CByteArrayInputStream in(w.data().data(), int32_t(w.data().size()));
    auto excerpt = std::make_unique<ImageExcerpt>();
    // read() gets no version argument, so the version has to be set first. Read under a different
    // one, the same bytes would be split into fields wrongly.
    excerpt->setFileVersion(version);
    excerpt->read(in, nullptr);
    // These are EXPECT checks because the ASSERT macros return without a value, which a function
    // returning a pointer cannot do. After a failure the excerpt still reaches the caller.
    EXPECT_EQ(in.available(), 1) << "version " << version;
    EXPECT_EQ(in.read(), 0xAB) << "version " << version;
    return excerpt;
}

}  // namespace

TEST_F(ExcerptTest, RecordOfEveryVersion) {
    writeAssets();
    struct Case {
        int version;
        ImageRecord record;
        float offsetX, offsetY, scaleX, scaleY;
        int blend, fallback;
        float angle;
        int tier;
        bool visibleLowest;
    };
    // Raw record values for versions 1 and 3 to 5. Versions 3 to 5 take the scale in hundredths,
    // so 150 gives 1.5, and a stored 0 reads as 1.0. Versions 4 and 5 also take offsets in tenths:
    // 125 gives 12.5 and -30 gives -3, while versions 1 and 3 keep them whole.
    ImageRecord wide;
    wide.offsetX = 125;
    wide.offsetY = -30;
    wide.scaleX = 150;
    wide.scaleY = 0;
    wide.blend = 3;
    wide.fallbackBlend = 4;
    wide.angle = -30;
    wide.tier = 2;
    wide.visibleLowest = 0;
    // Version 1 stores the two scales in tenths: 15 gives 1.5 and 25 gives 2.5.
    ImageRecord v1 = wide;
    v1.scaleX = 15;
    v1.scaleY = 25;
    // Versions 0, 2 and 7 carry one scale in tenths for both axes, so 20 gives 2.0 twice. They
    // have no blend, tier or visibility values to check, so the expected results are 100, 1 and
    // true.
    ImageRecord narrow;
    narrow.offsetX = 125;
    narrow.offsetY = 7;
    narrow.scale = 20;
    narrow.angle = 45;
    // A zero in the single scale also reads as 1.0, not as an invisible piece.
    ImageRecord narrowZero = narrow;
    narrowZero.scale = 0;
    // Expected values follow the record in each row. Version 6 gets the same record as version 7
    // but is expected to leave scale 1, angle 0 and both blend kinds 0.
    const Case cases[] = {
        {3, wide, 125, -30, 1.5f, 1.0f, 3, 4, -30, 2, false},
        {4, wide, 12.5f, -3, 1.5f, 1.0f, 3, 4, -30, 2, false},
        {5, wide, 12.5f, -3, 1.5f, 1.0f, 3, 4, -30, 2, false},
        {1, v1, 125, -30, 1.5f, 2.5f, 3, 4, -30, 2, false},
        {0, narrow, 125, 7, 2.0f, 2.0f, 100, 100, 45, 1, true},
        {2, narrowZero, 125, 7, 1.0f, 1.0f, 100, 100, 45, 1, true},
        {7, narrow, 125, 7, 2.0f, 2.0f, 100, 100, 45, 1, true},
        {6, narrow, 125, 7, 1.0f, 1.0f, 0, 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        auto e = readRecord(c.record, c.version);
        EXPECT_FLOAT_EQ(e->getOffsetX(), c.offsetX);
        EXPECT_FLOAT_EQ(e->getOffsetY(), c.offsetY);
        float sx, sy;
        e->getScale(sx, sy);
        EXPECT_FLOAT_EQ(sx, c.scaleX);
        EXPECT_FLOAT_EQ(sy, c.scaleY);
        EXPECT_EQ(e->blendKind(), c.blend);
        EXPECT_EQ(e->fallbackBlendKind(), c.fallback);
        EXPECT_FLOAT_EQ(e->getAngle(), c.angle);
        EXPECT_EQ(e->qualityTier(), c.tier);
        EXPECT_EQ(e->visibleAtLowestQuality(), c.visibleLowest);
    }
}

TEST_F(ExcerptTest, RecordFieldsAndBinding) {
    writeAssets();
    ImageRecord r;
    // Reading binds the image at once, because the archive already holds it and the default
    // quality level admits the record's tier.
    r.imageId = kFramedImage;
    r.frameIndex = 1;
    r.flip = 'v';
    auto e = readRecord(r, 0);
    EXPECT_EQ(e->imageId(), kFramedImage);
    EXPECT_EQ(e->frameIndex(), 1);
    EXPECT_EQ(e->getFlip(), 'v');
    ASSERT_NE(e->image(), nullptr);
    EXPECT_EQ(e->image()->useCount(), 1);
    // Frame 1 of the table is 2 x 4.
    EXPECT_EQ(e->getWidth(), 2);
    EXPECT_EQ(e->getHeight(), 4);
    // A region of its own takes precedence over the frame: the width becomes 3 instead of the
    // frame's 2.
    ImageRegion own{1, 1, 3, 2, 0};
    e->setRegion(&own);
    EXPECT_EQ(e->getWidth(), 3);
    // A region with zero width counts as no region, so getRegion returns null afterwards instead
    // of an empty rectangle.
    ImageRegion empty{1, 1, 0, 2, 0};
    e->setRegion(&empty);
    EXPECT_EQ(e->getRegion(), nullptr);
    e->setFrameIndex(9);  // no such frame: the whole image
    EXPECT_EQ(e->getWidth(), 4);

    r.flip = 'x';
    // Reading and the setter both turn an unknown flip letter into 0. The temporary excerpt dies
    // at the end of this statement and gives its use of the image back, which the count at the end
    // of the test depends on.
    EXPECT_EQ(readRecord(r, 0)->getFlip(), 0);
    e->setFlip('x');
    EXPECT_EQ(e->getFlip(), 0);

    // The raw pointer is fetched while the excerpt still exists. Reading the count after reset
    // works because the image outlives its last use: dropping to 0 does not delete it at once.
    GameImage* image = e->image();
    e.reset();
    EXPECT_EQ(image->useCount(), 0);
}

TEST_F(ExcerptTest, QualityLevelDecidesBindingAndDrawing) {
    writeAssets();
    Graphic graphic(nullptr);
    for (int level = 1; level <= 3; ++level) {
        for (int tier = 1; tier <= 3; ++tier) {
            SCOPED_TRACE("level " + std::to_string(level) + " tier " + std::to_string(tier));
            // The level has to be set before the record is read, since binding is decided during
            // read. Tier 2 at level 1, for example, stays unbound, and its draw queues nothing.
            setTextureQualityLevel(level);
            ImageRecord r;
            r.imageId = kPlainImage;
            r.tier = uint8_t(tier);
            auto e = readRecord(r, 3);
            const bool bound = tier <= level;
            EXPECT_EQ(e->image() != nullptr, bound);
            e->draw(&graphic, 0, nullptr, 10, 10, 1, 1, 0);
            // takeImageCommands empties the queue, so the count covers this one draw and nothing
            // from earlier passes of the loop.
            EXPECT_EQ(takeImageCommands().size(), bound ? 1u : 0u);
        }
    }
    // A piece not visible at the lowest quality is drawn at levels 2 and 3 only.
    setTextureQualityLevel(3);
    ImageRecord r;
    r.imageId = kPlainImage;
    r.visibleLowest = 0;
    // Read at level 3, so the image is bound for the whole loop below. Any difference between
    // levels then comes from the check made while drawing.
    auto hidden = readRecord(r, 3);
    for (int level = 1; level <= 3; ++level) {
        setTextureQualityLevel(level);
        hidden->draw(&graphic, 0, nullptr, 0, 0, 1, 1, 0);
        EXPECT_EQ(takeImageCommands().size(), level == 1 ? 0u : 1u) << "level " << level;
    }
}

TEST_F(ExcerptTest, DrawQueuesOneCommandWithTheCombinedValues) {
    writeAssets();
    ImageRecord r;
    r.imageId = kFramedImage;
    r.frameIndex = 1;
    r.offsetX = 5;
    r.offsetY = 7;
    r.flip = 'h';
    r.scaleX = 200;
    r.scaleY = 5;  // 0.05: raised to 0.1 once combined
    r.blend = 100;
    r.fallbackBlend = 3;
    r.angle = 30;
    // The setters below add animation and frame values on top of the record's own. draw combines
    // them with the caller's arguments.
    auto e = readRecord(r, 3);
    e->setAnimAngle(10);
    e->setAnimScale(0.5f, 1.0f);
    e->setFrameAngle(20);
    e->setFrameScale(2.0f, 1.0f);
    e->setPivot(3, 4);
    Graphic graphic(nullptr);
    const float view[4] = {2, 2, 50, 50};
    e->draw(&graphic, 0, view, 100.5f, 200, 1.5f, 1.0f, 5);
    auto images = takeImageCommands();
    // ASSERT stops the test here if nothing was queued, so images[0] is not read from an empty
    // vector.
    ASSERT_EQ(images.size(), 1u);
    const RenderCommand& c = images[0];
    // The position is the caller's plus the record's offset, 100.5 + 5 and 200 + 7. The anchor
    // stays at the caller's position without the offset.
    EXPECT_FLOAT_EQ(c.x, 105.5f);
    EXPECT_FLOAT_EQ(c.y, 207);
    EXPECT_FLOAT_EQ(c.anchorX, 100.5f);
    EXPECT_FLOAT_EQ(c.anchorY, 200);
    // Four factors multiply to 3.0: record 2, animation 0.5, frame 2 and caller 1.5. The minimum
    // of 0.1 applies to the finished product: on y that is 0.05 * 1 * 1 * 1.
    EXPECT_FLOAT_EQ(c.scaleX, 2.0f * 0.5f * 2.0f * 1.5f);
    EXPECT_FLOAT_EQ(c.scaleY, 0.1f);
    EXPECT_FLOAT_EQ(c.angle, 30);
    // The caller's angle of 5 goes into secondAngle, giving 30 + 5, and stays out of angle.
    EXPECT_FLOAT_EQ(c.secondAngle, 35);
    // The pivot is relative to the caller's position, not the offset one, and loses its fraction:
    // 100.5 + 3 becomes 103.
    EXPECT_EQ(c.pivotX, 103);
    EXPECT_EQ(c.pivotY, 204);
    EXPECT_EQ(c.flip, 'h');
    // Frame 1 of the table.
    EXPECT_FLOAT_EQ(c.srcX, 2);
    EXPECT_FLOAT_EQ(c.srcWidth, 2);
    EXPECT_FLOAT_EQ(c.srcHeight, 4);
    // The view factors were copied into the piece and from it into the command.
    EXPECT_THAT(c.view, ::testing::ElementsAreArray(e->viewFactors(), 4));
    EXPECT_FLOAT_EQ(c.view[2], 50);
    // Blend: the fallback (3) when the own kind is unset, the caller's when given.
    const BlendPair fallback = blendModePair(3);
    EXPECT_EQ(graphic.getBlendSource(), fallback.source);
    EXPECT_EQ(graphic.getBlendDestination(), fallback.destination);
    e->draw(&graphic, 5, nullptr, 0, 0, 1, 1, 0);
    // The returned commands are dropped; the call is made to empty the queue. The blend factors
    // are read from the Graphic, where draw leaves them.
    takeImageCommands();
    EXPECT_EQ(graphic.getBlendSource(), blendModePair(5).source);
    EXPECT_EQ(graphic.getBlendDestination(), blendModePair(5).destination);
}

TEST_F(ExcerptTest, DrawRegionClipsToTheFrameAndLoadsOnFirstUse) {
    writeAssets();
    Graphic graphic(nullptr);
    ImageExcerpt e;
    e.setImageId(kFramedImage);
    e.setFrameIndex(1);  // x 2, y 0, 2 x 4
    // The rectangle is relative to the frame's top left corner, not to the whole image.
    ImageRegion rect{0, 1, 1, 2, 0};
    // Unbound: loads and binds, draws nothing in this call; draw never loads.
    e.draw(&graphic, 0, nullptr, 0, 0, 1, 1, 0);
    EXPECT_EQ(e.image(), nullptr);
    e.drawRegion(&graphic, &rect, -1, 0, nullptr, 0, 0, 1, 1, 0);
    EXPECT_TRUE(takeImageCommands().empty());
    ASSERT_NE(e.image(), nullptr);

    // The same call now finds the image bound and queues a command. The first call left rect
    // alone, otherwise x would be 4 here instead of 2.
    e.drawRegion(&graphic, &rect, -1, 0, nullptr, 0, 0, 1, 1, 0);
    auto images = takeImageCommands();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FLOAT_EQ(rect.x, 2);  // moved in place by the frame's position
    EXPECT_FLOAT_EQ(images[0].srcX, 2);
    EXPECT_FLOAT_EQ(images[0].srcY, 1);
    EXPECT_FLOAT_EQ(images[0].srcWidth, 1);
    EXPECT_FLOAT_EQ(images[0].srcHeight, 2);

    // Partly outside: cut to the frame; wholly outside: nothing.
    ImageRegion wide{1, 3, 5, 5, 0};
    // Moved by the frame's x of 2, the rectangle starts at (3, 3). The frame ends at 4 on both
    // axes, so 1 x 1 of the 5 x 5 remains.
    e.drawRegion(&graphic, &wide, -1, 0, nullptr, 0, 0, 1, 1, 0);
    images = takeImageCommands();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FLOAT_EQ(images[0].srcX, 3);
    EXPECT_FLOAT_EQ(images[0].srcY, 3);
    EXPECT_FLOAT_EQ(images[0].srcWidth, 1);
    EXPECT_FLOAT_EQ(images[0].srcHeight, 1);
    // Moved to x 12 this lies past the frame's right edge at 4, so no command is queued, not even
    // an empty one.
    ImageRegion outside{10, 0, 2, 2, 0};
    e.drawRegion(&graphic, &outside, -1, 0, nullptr, 0, 0, 1, 1, 0);
    EXPECT_TRUE(takeImageCommands().empty());

    // drawInRect divides the rectangle by the piece's scale.
    e.setScale(2, 4);
    // Divided by the scale of 2 and 4, this becomes x 1, y 1, 2 x 2. The frame's x of 2 is not
    // added, unlike in drawRegion.
    ImageRegion part{2, 4, 4, 8, 0};
    e.drawInRect(&graphic, &part, nullptr, 0, 0);
    images = takeImageCommands();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FLOAT_EQ(images[0].srcX, 1);
    EXPECT_FLOAT_EQ(images[0].srcY, 1);
    EXPECT_FLOAT_EQ(images[0].srcWidth, 2);
    EXPECT_FLOAT_EQ(images[0].srcHeight, 2);
}

TEST_F(ExcerptTest, ImagePieceNeverLoadsAnotherKindOfResource) {
    const int64_t animId = 300;
    testres::Dt1Anim anim;
    anim.id = animId;
    // The id and its file both exist in the archive, so the null results below come from the kind
    // of resource and not from a failed lookup.
    writeAssets({{animId, "anim/a.dt1"}}, {{"anim/a.dt1", testres::makeDt1(anim)}});
    ImageRecord r;
    r.imageId = animId;
    auto e = readRecord(r, 0);
    EXPECT_EQ(e->image(), nullptr);
    Graphic graphic(nullptr);
    ImageRegion rect{0, 0, 1, 1, 0};
    // drawRegion is the call that loads on first use, so it is tried as well as read. The lookup
    // that follows shows that neither left the animation in the manager.
    e->drawRegion(&graphic, &rect, -1, 0, nullptr, 0, 0, 1, 1, 0);
    EXPECT_EQ(ResourceManager::getInstance()->getById(animId), nullptr);
}

TEST_F(ExcerptTest, SeparateAlphaTextureSetsBlendKindFive) {
    writeAssets();
    // getImageById finds images that are already loaded and does not load, hence null. getResource
    // loads the file.
    GameImage* image = ResourceManager::getInstance()->getImageById(kPlainImage);
    ASSERT_EQ(image, nullptr);
    image = static_cast<GameImage*>(ResourceManager::getInstance()->getResource(kPlainImage));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->textureData(), nullptr);
    // The alpha texture must be set before the record is read: the blend kinds are replaced by 5
    // when the excerpt binds to the image, overriding the record's 1 and 2.
    image->textureData()->alphaTexture = 77;
    image->textureData()->hasAlpha = 1;
    ImageRecord r;
    r.imageId = kPlainImage;
    r.blend = 1;
    r.fallbackBlend = 2;
    auto e = readRecord(r, 3);
    EXPECT_EQ(e->blendKind(), 5);
    EXPECT_EQ(e->fallbackBlendKind(), 5);
    // No upload created texture 77, so the field returns to 0 before the test ends.
    image->textureData()->alphaTexture = 0;
}

TEST_F(ExcerptTest, AnimatedTileStepsThroughEightFramesOnTheClock) {
    writeAssets();
    TestClock clock(1000);
    BeWriter w;
    ImageRecord r;
    r.imageId = kPlainImage;
    // Starting at 6 reaches the wrap in two steps. The image has no frame table, so the range of 0
    // to 7 belongs to the tile and not to the image.
    r.frameIndex = 6;
    // A tile is a leading byte, an image record, here in the layout of version 0, and a 16-bit
    // step interval.
    w.u8(0);
    testres::writeImageRecord(w, r, 0);
    w.u16(15);
    CByteArrayInputStream in(w.data().data(), int32_t(w.data().size()));
    AnimTileItem tile;
    tile.readTile(in);
    EXPECT_EQ(in.available(), 0);
    EXPECT_EQ(tile.stepInterval(), 15);
    ASSERT_NE(tile.image(), nullptr);

    EXPECT_EQ(tile.update(), -1);  // first step: 6 -> 7
    EXPECT_EQ(tile.frameIndex(), 7);
    // The comparison is strict: 15 ms after the step is too early, and one more ms makes it 16. A
    // step and a refused step both return -1, so the frame index has to be checked too.
    clock.advance(15);
    EXPECT_EQ(tile.update(), -1);  // not more than the interval: no step
    EXPECT_EQ(tile.frameIndex(), 7);
    clock.advance(1);
    EXPECT_EQ(tile.update(), 0);  // wraps from 7 to 0
    EXPECT_EQ(tile.frameIndex(), 0);
    clock.advance(16);
    EXPECT_EQ(tile.update(), -1);
    EXPECT_EQ(tile.frameIndex(), 1);

    // Without its image loaded it does not step.
    AnimTileItem unbound;
    // No image with this id is loaded. The result is 0, the same value as on a wrap, so 0 alone
    // does not prove that a step was made.
    unbound.setImageId(999);
    EXPECT_EQ(unbound.update(), 0);
}

TEST_F(ExcerptTest, ImageDrawsItsFramesAndNothingWithoutATexture) {
    writeAssets();
    auto* image = static_cast<GameImage*>(ResourceManager::getInstance()->getResource(kFramedImage));
    ASSERT_NE(image, nullptr);
    Graphic graphic(nullptr);
    // The three draws queue in call order: frame 1, the whole image, then a frame number past the
    // table, which falls back to the whole image.
    image->drawFrame(&graphic, 1, nullptr, 0, 0, 0, 0, 3, 4, 3, 4, 1, 1, 0, 0);
    image->draw(&graphic, nullptr, 0, 0, 0, 0, 3, 4, 3, 4, 1, 1, 0, 0);
    image->drawFrame(&graphic, 5, nullptr, 0, 0, 0, 0, 3, 4, 3, 4, 1, 1, 0, 0);  // no such frame
    auto images = takeImageCommands();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_FLOAT_EQ(images[0].srcX, 2);
    EXPECT_FLOAT_EQ(images[0].srcWidth, 2);
    EXPECT_FLOAT_EQ(images[0].srcHeight, 4);
    EXPECT_FLOAT_EQ(images[1].srcWidth, 4);  // the whole image
    EXPECT_FLOAT_EQ(images[2].srcWidth, 4);
    EXPECT_FLOAT_EQ(images[0].x, 3);
    EXPECT_FLOAT_EQ(images[0].y, 4);

    // A failed upload leaves the image without a record: it draws nothing.
    ResourceManager::getInstance()->gc();
    uploader.failUploads = true;
    // This is the first load of the plain image in this test, so it meets the failing uploader.
    // The manager still returns an image object, which draw has to cope with.
    image = static_cast<GameImage*>(ResourceManager::getInstance()->getResource(kPlainImage));
    ASSERT_NE(image, nullptr);
    image->draw(&graphic, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    EXPECT_TRUE(takeImageCommands().empty());
    uploader.failUploads = false;
}
