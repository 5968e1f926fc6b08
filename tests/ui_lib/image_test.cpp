// GUI images: the loader over the resource manager, the image cache's name rule, shared images and the
// holds that keep them alive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "gui/exception.h"
#include "gui/image.h"
#include "gui/uiimage.h"
#include "gui/uiimagecache.h"
#include "support/gui/fake_image.h"
#include "support/gui/ui_assets.h"

namespace gui {
namespace {

using ::testing::ElementsAre;

using test::CountedImage;

class ImageCacheTest : public ::testing::Test {
protected:
    // The cache is a static instance, so it is destroyed around each test to drop kept images and
    // remembered failures. The second call comes before loader is destroyed, which matters because
    // its images report their deaths to it.
    void SetUp() override { UiImageCache::destroy(); }
    void TearDown() override { UiImageCache::destroy(); }
    UiImageCache& cache() { return *UiImageCache::getInstance(); }

    test::FakeImageLoader loader;
    // Must follow loader, since the reverse order of destruction then ends the installation first.
    test::ScopedImageLoader installed{&loader};
};

TEST_F(ImageCacheTest, NamesBecomeArchivePaths) {
    struct Case {
        const char* name;
        // An empty string differs from null: "btn.jpg" does reach the loader, with an empty path,
        // while "" and "0" are turned away before it.
        const char* path;  // what the loader is asked for; null when it is not asked
    } cases[] = {
        {"btn.png", "assets/image/ui_image/btn.dt0"},
        {"sub/btn.png", "assets/image/ui_image/sub/btn.dt0"},
        {"assets/image/other/btn.png", "assets/image/other/btn.dt0"},
        {"assets/image/other/btn.dt0", "assets/image/other/btn.dt0"},
        {"btn.dt0", "assets/image/ui_image/btn.dt0"},
        {"./anim/walk.dt1", "anim/walk.dt1"},
        {"x/./a.png", "assets/image/ui_image/a.dt0"},
        {"a.png.png", "assets/image/ui_image/a.dt0.png"},
        {"btn.jpg", ""},
        {"", nullptr},
        {"0", nullptr},
    };
    // Everything up to and including "./" is cut, so "x/./a.png" becomes "a.png" before the
    // directory is added. A name that already begins with assets/image/ keeps its own directory.
    // Just the first ".png" turns into ".dt0", which is why "a.png.png" ends in ".dt0.png".
    for (const Case& c : cases) {
        // The record is emptied for each case so that the check sees this name's request alone.
        loader.asked.clear();
        std::unique_ptr<Image> image = cache().getImage(c.name);
        if (c.path == nullptr) {
            EXPECT_TRUE(loader.asked.empty()) << c.name;
            EXPECT_EQ(image, nullptr) << c.name;
            continue;
        }
        EXPECT_THAT(loader.asked, ElementsAre(c.path)) << c.name;
        // An image is expected wherever the path contains ".dt", which includes "a.dt0.png" but
        // not the empty path.
        EXPECT_EQ(image != nullptr, std::string(c.path).find(".dt") != std::string::npos) << c.name;
    }
}

TEST_F(ImageCacheTest, GetImageMakesNewImagesAndSharedImagesAreOne) {
    std::unique_ptr<Image> a = cache().getImage("a.png");
    std::unique_ptr<Image> b = cache().getImage("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(cache().sharedCount(), 0u) << "getImage keeps nothing";

    std::shared_ptr<Image> s = cache().getSharedImage("a.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cache().getSharedImage("./a.png"), s) << "the key is cut after ./";
    EXPECT_TRUE(s->isShared());
    EXPECT_FALSE(a->isShared());
    // Two requests come from getImage and one from the first shared lookup; "./a.png" was answered
    // from the cache.
    EXPECT_EQ(loader.asked.size(), 3u);
}

TEST_F(ImageCacheTest, FailedNamesAreRememberedUntilClear) {
    loader.missing = {"assets/image/ui_image/gone.dt0"};
    EXPECT_EQ(cache().getSharedImage("gone.png"), nullptr);
    EXPECT_EQ(cache().getSharedImage("gone.png"), nullptr);
    // The second lookup is answered from the remembered failure without asking the loader. Making
    // the file available is not enough on its own, as clear must forget the name first.
    EXPECT_EQ(loader.asked.size(), 1u);
    cache().clear();
    loader.missing.clear();
    EXPECT_NE(cache().getSharedImage("gone.png"), nullptr) << "tried again after clear";
    EXPECT_EQ(loader.asked.size(), 2u);
}

TEST_F(ImageCacheTest, ClearFreesOnlyImagesNothingElseHolds) {
    std::shared_ptr<Image> kept = cache().getSharedImage("kept.png");
    // The temporary share ends with this statement, so the raw pointer stays valid just because
    // the cache still holds the image. The hold must be made before clear.
    Image* raw = cache().getSharedImage("held.png").get();
    ImageHold hold(raw);  // a widget given the raw pointer of a shared image shares it
    EXPECT_TRUE(hold.isShare());
    cache().getSharedImage("free.png");
    // Three images exist: one held by kept, one by hold and one by the cache alone. Dropping the
    // cache's shares frees the third, so deaths is 1.
    cache().clear();
    EXPECT_EQ(loader.deaths, 1) << "only the image nobody else held";
    EXPECT_EQ(hold.get()->name(), "assets/image/ui_image/held.dt0");
    EXPECT_EQ(kept->name(), "assets/image/ui_image/kept.dt0");
    // Giving up the last share destroys the image, so null comes back instead of a dangling
    // pointer, and raw must not be used from here on.
    EXPECT_EQ(hold.release(), nullptr) << "the last share is gone, and the image with it";
    EXPECT_EQ(loader.deaths, 2);
    kept.reset();
    EXPECT_EQ(loader.deaths, 3);
}

TEST_F(ImageCacheTest, AddImageTakesOnlyNewNames) {
    // Declared before the images, which count into it as they die, so that it outlives them.
    int deaths = 0;
    auto first = std::make_unique<CountedImage>("one", &deaths);
    auto second = std::make_unique<CountedImage>("two", &deaths);
    EXPECT_TRUE(cache().addImage(first.get(), "row"));
    // Ownership passes when addImage returns true, so the unique_ptr lets go after that and not
    // before. A refused image stays with its owner, as second does.
    Image* taken = first.release();
    EXPECT_FALSE(cache().addImage(second.get(), "row")) << "the name is present";
    EXPECT_FALSE(cache().addImage(nullptr, "other"));
    EXPECT_EQ(cache().getSharedImage("row").get(), taken);
    cache().clear();
    EXPECT_EQ(deaths, 1) << "the cache freed what it took, not what it refused";
    EXPECT_EQ(second->name(), "two");
}

TEST(ImageHoldTest, OwnedImagesAreHandedBackAndSharesDropped) {
    int deaths = 0;
    Image* owned = new CountedImage("o", &deaths);
    // A pointer that no shared_ptr manages is taken as owned. release then passes ownership back
    // to the caller and leaves the hold empty, whereas reset deletes the image.
    ImageHold hold(owned);
    EXPECT_FALSE(hold.isShare());
    Image* back = hold.release();
    EXPECT_EQ(back, owned);
    EXPECT_EQ(deaths, 0) << "handed back, not freed";
    EXPECT_FALSE(hold);

    ImageHold again(back);
    again.reset();
    EXPECT_EQ(deaths, 1);

    auto shared = std::make_shared<CountedImage>("s", &deaths);
    // The raw pointer of an image managed by a shared_ptr makes the hold a further share. release
    // drops that share and can still return the pointer, because shared keeps the image alive.
    ImageHold share(shared.get());
    EXPECT_TRUE(share.isShare());
    EXPECT_EQ(share.release(), shared.get()) << "others still hold it";
    EXPECT_EQ(deaths, 1);
}

TEST(ImageLoadTest, WithoutLoaderRaisesAtTheImageSource) {
    // The loader is a global setting, so it is saved here and put back after the catch.
    // ADD_FAILURE does not leave the function, so the restore is reached even when nothing is
    // thrown.
    ImageLoader* previous = Image::getImageLoader();
    Image::setImageLoader(nullptr);
    try {
        Image::load("a.dt0", true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Trying to load an image but no image loader is set.");
        EXPECT_EQ(e.getFunction(), "?");
        EXPECT_EQ(e.getFilename(), "engine/ui_lib/src/image");
        // The source name and this number are compared exactly, so they have to change together
        // with the values that load puts into the exception.
        EXPECT_EQ(e.getLine(), 86);
    }
    Image::setImageLoader(previous);
}

// Real files through the resource manager.
class UiImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        assets.add("assets/image/ui_image/panel.dt0", test::UiAssets::solidDt0(11, 40, 20, 0xFF336699), 11);
        assets.add("anim/spin.dt1", test::UiAssets::framesDt1(21, 11, 2, 100, 40, 20), 21);
        // The files must be written before an image is asked for. A fatal failure in SetUp makes
        // the test framework skip the test body.
        ASSERT_TRUE(assets.write());
    }
    test::UiAssets assets;
};

TEST_F(UiImageFileTest, ImagesAndAnimationsLoadWithTheirKindsNamesAndSizes) {
    // getImage hands the image to the caller and the cache keeps nothing, so it is gone before the
    // fixture's files are.
    std::unique_ptr<Image> panel = UiImageCache::getInstance()->getImage("panel.png");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sourceKind(), Image::IMAGE_EXCERPT);
    EXPECT_EQ(panel->name(), "assets/image/ui_image/panel.png") << "named back with .png";
    EXPECT_EQ(panel->width(), 40);
    EXPECT_EQ(panel->height(), 20);
    EXPECT_EQ(panel->area(), Rectangle(0, 0, 40, 20));
    auto* excerpt = dynamic_cast<ImageExcerpt*>(panel->excerpt());
    ASSERT_NE(excerpt, nullptr);
    // The size follows the excerpt's scale at once: 40 * 1.5 = 60 and 20 * 0.5 = 10.
    excerpt->setScale(1.5f, 0.5f);
    EXPECT_EQ(panel->width(), 60);
    EXPECT_EQ(panel->height(), 10);

    const ImageRegion part{4, 2, 10, 6, 0};
    // The region replaces the full size as the base, so the width is now 10 * 1.5 = 15.
    panel->setRegion(&part);
    ASSERT_NE(panel->region(), nullptr);
    EXPECT_EQ(panel->region()->width, 10);
    EXPECT_EQ(panel->width(), 15) << "the region times the scale";

    std::unique_ptr<Image> spin = UiImageCache::getInstance()->getImage("./anim/spin.dt1");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->sourceKind(), Image::ANIMATION_EXCERPT);
    EXPECT_EQ(spin->name(), "anim/spin.dt1");
    EXPECT_EQ(spin->width(), 40);
    EXPECT_NE(dynamic_cast<AnimExcerpt*>(spin->excerpt()), nullptr);
    // For an animation the call is ignored without an error, and the region stays null.
    spin->setRegion(&part);
    EXPECT_EQ(spin->region(), nullptr) << "only image excerpts take a region";

    // A file that cannot be found gives null for both kinds, not an exception.
    EXPECT_EQ(UiImageCache::getInstance()->getImage("missing.png"), nullptr);
    EXPECT_EQ(UiImageCache::getInstance()->getImage("./anim/none.dt1"), nullptr);
}

TEST_F(UiImageFileTest, FreeSourceDeletesOnlyAnOwnedExcerpt) {
    auto borrowed = std::make_unique<ImageExcerpt>();
    {
        // The last argument, false, marks the excerpt as borrowed. freeSource then just forgets
        // the pointer, and without a source the width is 0.
        UiImage image(borrowed.get(), "b", false);
        EXPECT_EQ(image.sourceKind(), Image::IMAGE_EXCERPT);
        image.freeSource();
        EXPECT_EQ(image.excerpt(), nullptr);
        EXPECT_EQ(image.width(), 0);
    }
    // Touches the excerpt after the image's scope has ended, so a deletion by freeSource or by the
    // destructor would be caught here.
    borrowed->setScale(2, 2);  // still alive (asan)

    std::unique_ptr<Image> owned = UiImageCache::getInstance()->getImage("panel.png");
    ASSERT_NE(owned, nullptr);
    owned->freeSource();  // deleted here, not again by the destructor
    EXPECT_EQ(owned->excerpt(), nullptr);
}

}  // namespace
}  // namespace gui
