// Widget decorations: image layers and who frees their images, the tiled nine-grid, the frame and corner
// grip, and the static and animated icons (the animated ones from a real animation file).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_res/AnimExcerpt.h"
#include "gui/uiimagecache.h"
#include "gui/widgets/container.h"
#include "support/gui/fake_image.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/test_clock.h"
#include "support/gui/ui_assets.h"

namespace gui {
namespace {

using test::CountedImage;
using test::FakeImage;
using test::ProbeWidget;
using test::RecordingGraphics;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lists the image pointers from the first layer to the last, so a test can check the order by
// identity even where two images share a name.
std::vector<Image*> layerImages(const Widget& w) {
    std::vector<Image*> out;
    for (const Widget::WidgetImage& l : w.getImages()) out.push_back(l.image);
    return out;
}

// Adds a visible layer whose image the widget has to free. The third argument of addImage is what
// passes the ownership on; the remaining ones leave the image unflipped, unscaled and at the
// origin.
bool addOwned(Widget& w, Image* image) {
    return w.addImage(true, image, true, 0, Color(), 0, 1, 1, 0, 0);
}

// Same layer, but the caller stays responsible for freeing the image, so it may also live on the
// stack.
bool addUnowned(Widget& w, Image* image) {
    return w.addImage(true, image, false, 0, Color(), 0, 1, 1, 0, 0);
}

// The installed object refers to the loader, so the loader is declared first and is destroyed
// after it.
class LayerTest : public ::testing::Test {
protected:
    test::FakeImageLoader loader;
    test::ScopedImageLoader installed{&loader};
    int deaths = 0;
};

TEST_F(LayerTest, AddingSetsTheFlagAndTakesOnlyWhatItShows) {
    ProbeWidget w;
    // The first argument becomes the widget's drawing flag and also decides whether the image is
    // loaded at all. The result says whether a layer was added, which is a separate matter: a
    // missing file sets the flag and still returns false.
    EXPECT_FALSE(w.addImageByName(false, "a.dt0", 0, Color(), 0, 0, 1, 1, 0));
    EXPECT_FALSE(w.isDrawImageLayers());
    EXPECT_TRUE(loader.asked.empty()) << "nothing loaded when not shown";
    EXPECT_FALSE(w.addImageByName(true, "none.jpg", 0, Color(), 0, 0, 1, 1, 0));
    EXPECT_TRUE(w.isDrawImageLayers()) << "the flag is set even when nothing loads";
    EXPECT_TRUE(w.addImageByName(true, "a.dt0", 2, Color(1, 2, 3, 4), 5, 6, 1.5f, 2.5f, 7));
    ASSERT_EQ(w.getImages().size(), 1u);
    const Widget::WidgetImage& layer = w.getImages()[0];
    EXPECT_EQ(layer.image->name(), "a.dt0");
    EXPECT_EQ(layer.flip, 2);
    EXPECT_EQ(layer.color, Color(1, 2, 3, 4));
    EXPECT_EQ(layer.x, 5);
    EXPECT_EQ(layer.y, 6);
    EXPECT_EQ(layer.scaleX, 1.5f);
    EXPECT_EQ(layer.angle, 7);

    // The test keeps ownership in a unique_ptr because the call is refused although it offers the
    // image as owned. If the widget kept it anyway, it would be freed twice.
    auto refused = std::make_unique<CountedImage>("r", &deaths);
    EXPECT_FALSE(w.addImage(false, refused.get(), true, 0, Color(), 0, 1, 1, 0, 0));
    EXPECT_FALSE(w.isDrawImageLayers());
    EXPECT_EQ(w.getImages().size(), 1u) << "not taken: the caller keeps it";
}

// Every case ends with the widget destroyed; the images it owned die exactly once and the others live.
TEST_F(LayerTest, OwnedImagesDieOnceAndNeverWhileShown) {
    // The cases are plain function pointers and capture nothing, so the widget, the three images
    // and the counter are passed in. Images 0 and 2 are both named "a" and image 1 is "b". The
    // expected deaths include images that a case deletes itself.
    struct Case {
        const char* name;
        void (*run)(Widget& w, std::vector<Image*>& images, int& deaths);
        int deathsBeforeEnd;  // deaths while the widget lives
        int deathsAtEnd;      // once the widget is gone and the test freed what came back to it
    } cases[] = {
        {"replace with the image already there",
         [](Widget& w, std::vector<Image*>& im, int&) {
             addOwned(w, im[0]);
             // The new image is the one being replaced, so freeing the old one first would leave
             // the layer with a dead image. It dies once, with the widget.
             w.replaceImage(im[0], 0, true, 0, -1);
         },
         0, 1},
        {"replace frees the old owned image",
         [](Widget& w, std::vector<Image*>& im, int&) {
             addOwned(w, im[0]);
             // Image 0 dies at once because no layer shows it any more; image 1 is now owned and
             // dies with the widget.
             w.replaceImage(im[1], 0, true, 0, -1);
         },
         1, 2},
        {"one owned image in two layers",
         [](Widget& w, std::vector<Image*>& im, int& deaths) {
             addOwned(w, im[0]);
             addOwned(w, im[0]);
             // Two layers own the same image. Removing one with deletion has to look for other
             // users first, and the remaining layer frees the image at the end.
             w.removeImage(im[0], true);
             EXPECT_EQ(deaths, 0) << "the second layer still shows it";
             EXPECT_EQ(w.getImages().size(), 1u);
         },
         0, 1},
        {"remove by name frees the removed layer's image, not the probe",
         [](Widget& w, std::vector<Image*>& im, int&) {
             addOwned(w, im[0]);                // "a"
             // The layer is matched by name, so the argument merely describes what to look for.
             // Image 0, which the layer showed, is freed by the widget, and the case itself
             // deletes image 2: two deaths.
             w.removeImageByName(im[2], true);  // another image named "a", owned by the test
             EXPECT_THAT(w.getImages(), IsEmpty());
             delete im[2];
         },
         2, 2},
        {"removeImageAt without deleting hands the owned image back",
         [](Widget& w, std::vector<Image*>& im, int&) {
             addOwned(w, im[0]);
             // Without deletion the ownership goes back to the caller along with the pointer, so
             // the case has to delete it.
             Image* back = w.removeImageAt(0, false);
             EXPECT_EQ(back, im[0]);
             delete back;
         },
         1, 1},
        {"removeImageAt with deleting",
         [](Widget& w, std::vector<Image*>& im, int&) {
             addOwned(w, im[0]);
             addUnowned(w, im[1]);
             EXPECT_EQ(w.removeImageAt(0, true), nullptr);
             // After the first removal image 1 has moved to index 0. A non-null result is the
             // caller's to free even though deletion was requested, while null means that the
             // image was freed or that there is no such layer.
             EXPECT_EQ(w.removeImageAt(0, true), im[1]) << "not the widget's: returned";
             EXPECT_EQ(w.removeImageAt(0, true), nullptr) << "past the last layer";
             delete im[1];
         },
         2, 2},
        {"clear with deletion",
         [](Widget& w, std::vector<Image*>& im, int&) {
             addOwned(w, im[0]);
             addUnowned(w, im[1]);
             // Clearing frees the owned image 0, merely drops image 1 and also switches layer
             // drawing off.
             w.clearImages(true);
             EXPECT_FALSE(w.isDrawImageLayers());
             delete im[1];
         },
         2, 2},
        {"a layer image that is also the icon outlives the layer",
         [](Widget& w, std::vector<Image*>& im, int& deaths) {
             // The kind must be set before setIconImage, which ignores an image that is neither a
             // still nor an animation; the case would then no longer have a second user of the
             // image.
             static_cast<FakeImage*>(im[0])->setSourceKind(Image::IMAGE_EXCERPT);
             addOwned(w, im[0]);
             w.setIconImage(im[0], true, 0, -1);
             w.clearImages(true);
             EXPECT_EQ(deaths, 0);
             EXPECT_EQ(w.getIcon(), im[0]);
         },
         0, 1},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        // The total alone could not tell one image freed twice from two images freed once each.
        int each[3] = {0, 0, 0};
        // Each image counts into the total and into its own counter.
        struct TrackedImage : CountedImage {
            TrackedImage(const std::string& n, int* total, int* own) : CountedImage(n, total), own_(own) {}
            ~TrackedImage() override { ++*own_; }
            int* own_;
        };
        std::vector<Image*> images = {new TrackedImage("a", &deaths, &each[0]),
                                      new TrackedImage("b", &deaths, &each[1]),
                                      new TrackedImage("a", &deaths, &each[2])};
        {
            // The widget lives in a scope of its own so that the counts can be taken both before
            // and after its destructor has run.
            ProbeWidget w;
            c.run(w, images, deaths);
            EXPECT_EQ(deaths, c.deathsBeforeEnd) << c.name;
        }
        EXPECT_EQ(deaths, c.deathsAtEnd) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(each[i], 1) << c.name << ": image " << i << " freed twice";
            // Done after the total was compared, because these deletions raise the counters as
            // well. A zero here means that neither the widget nor the case freed the image.
            if (each[i] == 0) delete images[i];  // never the widget's
        }
    }
}

TEST_F(LayerTest, SharedCacheImagesSurviveAClearWhileAWidgetShowsThem) {
    // The cache is a singleton and outlives a single test, while the loader belongs to this one.
    // Destroying it here starts from an empty cache, and destroying it again at the end leaves no
    // images behind for the next test.
    UiImageCache::destroy();
    UiImageCache& cache = *UiImageCache::getInstance();
    {
        ProbeWidget w;
        // The test keeps just a raw pointer. Once the cache has let go, the image can survive only
        // because the layer holds a share of it, even though it is added as not owned.
        Image* panel = cache.getSharedImage("panel.png").get();
        ASSERT_NE(panel, nullptr);
        addUnowned(w, panel);
        cache.getSharedImage("other.png");
        // Two images are cached at this point; the one without a layer dies now, the other has to
        // wait for the widget.
        cache.clear();
        EXPECT_EQ(loader.deaths, 1) << "only the image nothing showed";
        EXPECT_EQ(w.getImages()[0].image->name(), "assets/image/ui_image/panel.dt0") << "still alive (asan)";
        RecordingGraphics g;
        g.pushClipArea(Rectangle(0, 0, 100, 100));
        // Drawing uses the image after the cache has dropped it, so a layer left with a dangling
        // pointer would show up here.
        w.drawImageBackground(&g);
        EXPECT_EQ(g.texts("image").size(), 1u);
    }
    EXPECT_EQ(loader.deaths, 2) << "freed with the last widget that showed it";
    UiImageCache::destroy();
}

TEST_F(LayerTest, MovesStopAtTheEnds) {
    FakeImage a("a", 1, 1), b("b", 1, 1), c("c", 1, 1);
    ProbeWidget w;
    for (Image* i : {&a, &b, &c}) addUnowned(w, i);
    w.moveImageUp(&a);
    w.moveImageDown(&c);
    EXPECT_THAT(layerImages(w), ElementsAre(&a, &b, &c)) << "first up and last down change nothing";
    // Up means towards the first layer: a, b, c becomes a, c, b, and moving a down then gives c,
    // a, b.
    w.moveImageUp(&c);
    EXPECT_THAT(layerImages(w), ElementsAre(&a, &c, &b));
    w.moveImageDown(&a);
    EXPECT_THAT(layerImages(w), ElementsAre(&c, &a, &b));
    w.setImageMode(&a, 3);
    w.setImageColor(&b, Color(9, 9, 9, 9));
    FakeImage namedLikeC("c", 1, 1);
    // The argument is a different object from the one in the layer; its name alone selects the
    // layer to colour.
    w.setImageColorByName(&namedLikeC, Color(7, 7, 7, 7));
    // The moves above left the layers as c, a, b, so a is read at index 1, b at 2 and c at 0.
    EXPECT_EQ(w.getImages()[1].flip, 3);
    EXPECT_EQ(w.getImages()[2].color, Color(9, 9, 9, 9));
    EXPECT_EQ(w.getImages()[0].color, Color(7, 7, 7, 7));
}

// One drawn nine-grid piece.
struct Piece {
    int srcX, srcY, x, y, w, h;
};

std::vector<Piece> pieces(const RecordingGraphics& g) {
    std::vector<Piece> out;
    for (const std::string& t : g.texts("image")) {
        Piece p{};
        char name[64];
        // The width of 63 leaves room for the terminator in the buffer. Demanding seven values
        // drops entries of another shape, such as a flipped image, where a word stands in place of
        // the first number.
        if (std::sscanf(t.c_str(), "image %63s %d,%d -> %d,%d %dx%d", name, &p.srcX, &p.srcY, &p.x, &p.y,
                        &p.w, &p.h) == 7)
            out.push_back(p);
    }
    return out;
}

// Draws the first layer of a widget of the given size as a nine-grid.
struct NineGrid {
    // The grid gives the left and top border and then the size of the centre; the right and bottom
    // borders are what remains of the image. With 8,8,16,16 on 32 x 32 that is 32 - 8 - 16 = 8.
    // The constructor draws at once, so a test just reads the results.
    NineGrid(int widgetW, int widgetH, Rectangle grid, int imageW = 32, int imageH = 32)
        : image("grid", imageW, imageH), widget("w", Rectangle(0, 0, float(widgetW), float(widgetH))) {
        addUnowned(widget, &image);
        widget.setNineGrid(grid);
        g.pushClipArea(Rectangle(0, 0, 4000, 4000));
        drawn = widget.drawNineGrid(&g, widget.getImages()[0], 0, 0, 1, 1);
    }
    // Declared before the widget, which does not own it, so that it is destroyed after the widget.
    FakeImage image;
    ProbeWidget widget;
    RecordingGraphics g;
    bool drawn = false;
};

// Every pixel of the w x h area is covered by exactly one piece, and every piece takes its source from
// inside the image.
void expectExactCover(const std::vector<Piece>& ps, int w, int h, int iw, int ih) {
    // One counter for each pixel, row by row: a gap shows up as 0 and an overlap as 2 or more.
    std::vector<int> cover(size_t(w) * h, 0);
    for (const Piece& p : ps) {
        EXPECT_GE(p.srcX, 0);
        EXPECT_GE(p.srcY, 0);
        EXPECT_LE(p.srcX + p.w, iw);
        EXPECT_LE(p.srcY + p.h, ih);
        for (int y = p.y; y < p.y + p.h; ++y) {
            for (int x = p.x; x < p.x + p.w; ++x) {
                // Stops before the increment below could write outside the vector. ASSERT leaves
                // this helper only, so the calling test carries on.
                ASSERT_TRUE(x >= 0 && y >= 0 && x < w && y < h) << x << "," << y;
                ++cover[size_t(y) * w + x];
            }
        }
    }
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(cover[i], 1) << "pixel " << i % w << "," << i / w;
}

TEST(NineGridTest, TilesTheCentreAndEdgesOverTheWidget) {
    NineGrid n(100, 40, Rectangle(8, 8, 16, 16));
    ASSERT_TRUE(n.drawn);
    EXPECT_TRUE(n.widget.isNineGridDrawn());
    const std::vector<Piece> ps = pieces(n.g);
    expectExactCover(ps, 100, 40, 32, 32);
    std::set<int> centreWidths, centreHeights, centreColumns;
    int centre = 0;
    for (const Piece& p : ps) {
        // Both source offsets equal the border of 8 only for centre tiles; edges and corners start
        // at 0 or 24 in at least one direction.
        if (p.srcX == 8 && p.srcY == 8) {
            ++centre;
            centreWidths.insert(p.w);
            centreHeights.insert(p.h);
            centreColumns.insert(p.x);
        }
    }
    // Between the borders lie 100 - 16 = 84 by 40 - 16 = 24 pixels. With 16-pixel tiles that is
    // five whole columns and one of 4, by one whole row and one of 8. Tiles at the end are cut
    // off, not squeezed.
    EXPECT_EQ(centre, 12) << "six columns by two rows";
    EXPECT_EQ(centreWidths, (std::set<int>{16, 4}));
    EXPECT_EQ(centreHeights, (std::set<int>{16, 8}));
    EXPECT_EQ(centreColumns, (std::set<int>{8, 24, 40, 56, 72, 88}));
    // The right and bottom borders are 8 wide: the corners sit at the far edges.
    EXPECT_EQ(ps.back().srcX, 24);
    EXPECT_EQ(ps.back().x, 92);
    EXPECT_EQ(ps.back().y, 32);
}

TEST(NineGridTest, SmallWidgetsAndOneWaySlicing) {
    {
        // The widget is smaller than the borders: the grid spreads to the borders' size.
        NineGrid n(10, 10, Rectangle(8, 8, 16, 16));
        ASSERT_TRUE(n.drawn);
        // Two borders of 8 need 16 pixels, so the covered area is 16 x 16 although the widget is
        // 10 x 10, and no room is left for a centre.
        expectExactCover(pieces(n.g), 16, 16, 32, 32);
    }
    {
        // Horizontal slicing only: the full height is drawn in three columns of tiles.
        NineGrid n(70, 32, Rectangle(8, 0, 16, 0));
        ASSERT_TRUE(n.drawn);
        // The borders leave 70 - 16 = 54 pixels, which takes three tiles of 16 and one cut to 6.
        expectExactCover(pieces(n.g), 70, 32, 32, 32);
    }
}

TEST(NineGridTest, GridsThatCannotSliceDrawNothing) {
    // Slicing needs a border on both sides of the centre. In the first row 8 + 24 = 32 leaves
    // nothing on the right, and in the last 20 + 20 = 40 is already past the 32-pixel image.
    struct Case {
        const char* name;
        Rectangle grid;
    } cases[] = {
        {"left plus centre reach the image width", {8, 0, 24, 0}},
        {"no left border", {0, 0, 16, 16}},
        {"centre narrower than one pixel", {8, 8, 0.5f, 0.5f}},
        {"centre and borders beyond the image", {20, 20, 20, 20}},
    };
    for (const Case& c : cases) {
        NineGrid n(100, 40, c.grid);
        EXPECT_FALSE(n.drawn) << c.name;
        EXPECT_FALSE(n.widget.isNineGridDrawn()) << c.name;
        // The grid has to be rejected before the first piece is drawn, so that no half-finished
        // background is left.
        EXPECT_THAT(n.g.texts("image"), IsEmpty()) << c.name;
    }
    NineGrid fractional(50, 40, Rectangle(8, 8, 1.9f, 16));
    EXPECT_TRUE(fractional.drawn) << "a centre of 1.9 tiles in whole pixels";
    expectExactCover(pieces(fractional.g), 50, 40, 32, 32);
}

TEST(NineGridTest, HugeWidgetsQueueABoundedNumberOfPieces) {
    // With borders and a centre of one pixel, tiling in full would take about ten thousand million
    // pieces, so the number must be capped. More than four shows that it is not just the corners
    // that get drawn.
    NineGrid n(100000, 100000, Rectangle(1, 1, 1, 1), 3, 3);
    EXPECT_TRUE(n.drawn);
    const size_t count = n.g.texts("image").size();
    EXPECT_GT(count, 4u);
    EXPECT_LE(count, 4096u + 4u);
}

TEST(NineGridTest, ContainerDrawsLayersAsItsBackground) {
    Container c;
    c.setDimension(Rectangle(0, 0, 100, 40));
    FakeImage bg("bg", 32, 32), over("over", 10, 10);
    over.setX(3);
    over.setY(4);
    c.addImage(true, &bg, false, 1, Color(), 0, 1, 1, 0, 0);
    // In this argument list x comes right after the colour but y comes last. The layer offset 5,6
    // plus the image's own 3,4 gives the 8,10 expected below.
    c.addImage(true, &over, false, 2, Color(), 5, 1, 1, 0, 6);
    RecordingGraphics g;
    g.recordClip = false;
    g.pushClipArea(Rectangle(0, 0, 100, 40));
    c.draw(&g);
    // Without a nine-grid the background is drawn flipped at the layer position, the next layer over it
    // at its position plus the image's own offset.
    EXPECT_THAT(g.texts(),
                ElementsAre("image bg flip1 0,0 -> 0,0 32x32", "image over flip2 0,0 -> 8,10 10x10"));
    EXPECT_EQ(c.getNineGridImageRect(), Rectangle(0, 0, 32, 32));

    g.reset();
    c.setNineGrid(Rectangle(8, 8, 16, 16));
    c.draw(&g);
    // 12 centre tiles, 6 each along the top and bottom, 2 each along the left and right, and 4
    // corners make 32. The grid applies to the first layer; the second is still drawn once.
    EXPECT_EQ(g.texts("image bg").size(), 32u);
    EXPECT_EQ(g.texts("image over").size(), 1u);

    g.reset();
    c.setOpaque(false);
    c.draw(&g);
    EXPECT_THAT(g.texts(), IsEmpty()) << "a transparent container draws no background";
}

TEST(FrameTest, RectanglesAndArcsAroundTheWidget) {
    struct Case {
        const char* name;
        unsigned size, radius;
        std::vector<std::string> calls;
    } cases[] = {
        {"square, size 2 around 10 x 10",
         2,
         0,
         {"color 1,2,3,255", "fill 0,0,14,2", "fill 0,12,14,2", "fill 0,2,2,10", "fill 12,2,2,10"}},
        {"size 0",
         0,
         0,
         {"color 1,2,3,255", "fill 0,0,10,0", "fill 0,10,10,0", "fill 0,0,0,10", "fill 10,0,0,10"}},
        {"rounded",
         2,
         3,
         {"color 1,2,3,255", "fill 3,0,8,2", "fill 3,12,8,2", "fill 0,3,2,8", "fill 12,3,2,8",
          "arc filled 0,0,6,6", "arc filled 8,0,6,6", "arc filled 0,8,6,6", "arc filled 8,8,6,6",
          "arc filled 8,0,6,6", "arc filled 0,8,6,6"}},
    };
    for (const Case& c : cases) {
        // The position 5,5 appears nowhere in the expected calls, since the frame is drawn
        // relative to its own outer corner. Size 2 around 10 gives an outer edge of 14, with the
        // far strips at 14 - 2 = 12. For radius 3 the strips begin at 3 and are 14 - 6 = 8 long,
        // and each arc box measures 6.
        ProbeWidget w("w", Rectangle(5, 5, 10, 10));
        w.setFrameSize(c.size);
        w.setCornerRadius(c.radius);
        w.setFrameColor(Color(1, 2, 3, 255));
        RecordingGraphics g;
        w.drawFrame(&g);
        EXPECT_EQ(g.texts(), c.calls) << c.name;
    }
}

TEST(FrameTest, CornerGripDrawsFiveWhiteStrokes) {
    Container c;
    c.setDimension(Rectangle(0, 0, 50, 40));
    RecordingGraphics g;
    c.drawCornerGrip(&g);
    // Stroke i runs from the right edge at 40 - 2i to the bottom edge at 50 - 2i, for i from 1 to
    // 5.
    EXPECT_THAT(g.texts(), ElementsAre("color 255,255,255,255", "line 50,38 48,40", "line 50,36 46,40",
                                       "line 50,34 44,40", "line 50,32 42,40", "line 50,30 40,40"));
}

class IconTest : public ::testing::Test {
protected:
    test::FakeImageLoader loader;
    test::ScopedImageLoader installed{&loader};
};

TEST_F(IconTest, StaticIconIsCentredAndFlipped) {
    // The odd sizes make the halves uneven: (41 - 10) / 2 gives 15 and (30 - 7) / 2 gives 11, and
    // the offset of 1 passed to drawIcon makes that 16,12.
    ProbeWidget w("w", Rectangle(0, 0, 41, 30));
    w.setIconFlip('v');  // no icon yet: nothing to flip
    FakeImage icon("icon", 10, 7);
    icon.setSourceKind(Image::IMAGE_EXCERPT);
    w.setIconImage(&icon, false, 0, -1);
    // The flip requested before there was an icon is not remembered for this one.
    EXPECT_EQ(icon.tag(), 0);
    w.setIconFlip('~');
    EXPECT_EQ(icon.tag(), 3);
    // A letter without a meaning puts the icon back to unflipped instead of keeping the previous
    // flip.
    w.setIconFlip('x');
    EXPECT_EQ(icon.tag(), 0);
    RecordingGraphics g;
    w.drawIcon(&g, 1);
    EXPECT_THAT(g.texts(), ElementsAre("image icon 0,0 -> 16,12 10x7")) << "integer halves plus the offset";

    FakeImage other("other", 1, 1);  // neither still nor animation: ignored
    // The image is on the stack and still offered as owned. That works because an ignored image is
    // not taken over, so the widget never tries to free it.
    w.setIconImage(&other, true, 0, -1);
    EXPECT_EQ(w.getIcon(), &icon);
    w.setIconImage(nullptr, false, 0, -1);
    EXPECT_EQ(w.getIcon(), nullptr);
}

TEST_F(IconTest, SetIconByExtension) {
    ProbeWidget w;
    w.setIcon("a.dt0");
    ASSERT_NE(w.getIcon(), nullptr);
    EXPECT_TRUE(w.isIconOwned());
    // The still and the animated icon have separate places: loading this one leaves a.dt0 in
    // place, as the name check below confirms.
    w.setIcon("b.dt1");
    ASSERT_NE(w.getIconAnimationRecord().image, nullptr);
    EXPECT_TRUE(w.getIconAnimationRecord().owned);
    w.setIcon("c.jpg");
    EXPECT_EQ(w.getIcon()->name(), "a.dt0") << "another extension changes nothing";
    w.setIcon("d.dt0");
    EXPECT_EQ(w.getIcon()->name(), "d.dt0");
    EXPECT_EQ(loader.deaths, 1) << "the owned icon it replaced";
    loader.missing = {"e.dt0"};
    // The old icon is given up even though its replacement cannot be loaded, so d.dt0 is the
    // second death.
    w.setIcon("e.dt0");
    EXPECT_EQ(w.getIcon(), nullptr) << "a failed load leaves no icon";
    EXPECT_EQ(loader.deaths, 2);
    // Setting the same owned image again keeps it.
    Image* anim = w.getIconAnimationRecord().image;
    w.setIconImage(anim, true, 0, -1);
    // Freeing the old image before storing the new one would destroy the very image being set.
    w.setIconImage(anim, true, 0, -1);
    EXPECT_EQ(w.getIconAnimationRecord().image, anim);
    EXPECT_EQ(loader.deaths, 2);
}

TEST_F(IconTest, AnimationSettingsNeedAnAnimatedIcon) {
    ProbeWidget w("w", Rectangle(0, 0, 40, 30));
    // With no animated icon yet these settings are dropped and not kept for a later one; the loop
    // count stays at -1.
    w.setIconAnimation(3, true, false, false, 0, 0, 0, 0, 2, 1);
    int loops = 99, endFrame = 99, alignment = 99;
    bool above = true, unclipped = false;
    EXPECT_FALSE(w.getIconAnimation(loops, above, unclipped, endFrame, alignment));
    EXPECT_EQ(loops, 99) << "outputs untouched";
    EXPECT_EQ(w.getIconAnimationRecord().loops, -1);

    w.setIcon("spin.dt1");
    // Zero loops means endless. The requested end frame 5 could then never be reached, so it is
    // replaced by -1.
    w.setIconAnimation(0, true, false, false, 0, 0, 0, 0, 5, 1);
    ASSERT_TRUE(w.getIconAnimation(loops, above, unclipped, endFrame, alignment));
    EXPECT_EQ(endFrame, -1) << "endless loops keep no end frame";
    EXPECT_TRUE(above);
    EXPECT_FALSE(unclipped);
    EXPECT_EQ(alignment, 1);

    // Placement by alignment: 1 bottom edge, 3 centre, other values below the centre by half the image.
    FakeImage still("still", 10, 10);
    still.setSourceKind(Image::IMAGE_EXCERPT);
    w.setIconImage(&still, false, 0, -1);
    RecordingGraphics g;
    for (int a : {1, 3, 2}) {
        // The third argument turns clipping off for the first round, and the fourth makes the
        // rectangle 1,2,3,4 count in the second. Since above is true, the still icon is logged
        // before the animation each time.
        w.setIconAnimation(0, true, a == 1, a == 3, 1, 2, 3, 4, -1, a);
        w.drawIcon(&g, 0);
    }
    // The still stays at (40 - 10) / 2 = 15 and (30 - 10) / 2 = 10. The animation is placed at x
    // 20, with y 30 at the bottom edge, 15 at the centre and 15 + 4 = 19 for the remaining
    // alignment.
    EXPECT_THAT(g.texts(),
                ElementsAre("image still 0,0 -> 15,10 10x10", "anim spin.dt1 20,30",
                            "image still 0,0 -> 15,10 10x10", "anim spin.dt1 20,15 in 1,2,3,4 clipped",
                            "image still 0,0 -> 15,10 10x10", "anim spin.dt1 20,19 clipped"));
}

// The animated icon over a real two-frame animation of 100 ms frames.
class AnimatedIconTest : public ::testing::Test {
protected:
    // The files must be written before setIcon loads the animation from them. A failed ASSERT in
    // SetUp keeps the test body from running, so the tests may use excerpt() without checking it.
    void SetUp() override {
        assets.add("img/dot.dt0", test::UiAssets::solidDt0(31, 4, 4, 0xFFFF0000), 31);
        assets.add("anim/blink.dt1", test::UiAssets::framesDt1(32, 31, 2, 100, 4, 4), 32);
        ASSERT_TRUE(assets.write());
        widget.addWidgetListener(&probe);
        widget.setIcon("anim/blink.dt1");
        ASSERT_NE(excerpt(), nullptr);
    }
    // Looks the animation up anew on each call, because setIcon replaces the image and a stored
    // pointer would then be stale.
    AnimExcerpt* excerpt() {
        Image* image = widget.getIconAnimationRecord().image;
        return image ? dynamic_cast<AnimExcerpt*>(image->excerpt()) : nullptr;
    }
    // Updates every 102 ms, so that each update after the first shows the next frame: the first pass ends
    // on the third update, each later one two updates after the one before.
    int passesUntilDone(int updates) {
        for (int i = 0; i < updates; ++i) {
            widget.updateIconAnimation();
            clock.advance(102);
        }
        // This is the number of events the listener has logged so far, not the number of passes.
        return static_cast<int>(probe.entries().size());
    }

    // Declared before the widget, so the widget already runs on the test clock when it is created.
    test::TestClock clock{1000};
    test::UiAssets assets;
    ProbeWidget widget{"w", Rectangle(0, 0, 20, 20)};
    test::ProbeListener probe;
};

TEST_F(AnimatedIconTest, HidesAfterItsLastLoopWithOneEvent) {
    // Two loops with end frame -1: after the last pass the icon is hidden instead of resting on a
    // frame.
    widget.setIconAnimation(2, false, true, false, 0, 0, 0, 0, -1, 2);
    passesUntilDone(3);
    EXPECT_FALSE(widget.getIconAnimationRecord().hidden) << "one pass so far";
    // The second pass ends on the fifth update; the many that follow show that no further event is
    // sent.
    passesUntilDone(20);
    EXPECT_TRUE(widget.getIconAnimationRecord().hidden);
    ASSERT_EQ(probe.entries().size(), 1u);
    EXPECT_EQ(probe.entries()[0].what, "animation");
    EXPECT_EQ(probe.entries()[0].kind, 2);
    RecordingGraphics g;
    widget.drawIcon(&g, 0);
    EXPECT_THAT(g.texts(), IsEmpty()) << "a hidden icon draws nothing";
}

TEST_F(AnimatedIconTest, StopsOnTheLastFrameOrOneGiven) {
    // End frame -2 asks for the last frame, which is index 1 in this animation of two.
    widget.setIconAnimation(1, false, true, false, 0, 0, 0, 0, -2, 2);
    passesUntilDone(10);
    EXPECT_EQ(widget.getIconAnimationRecord().stopped, 1);
    EXPECT_EQ(excerpt()->getFrameIndex(), 1) << "frame 10000 clamps to the last";
    EXPECT_EQ(probe.entries().size(), 1u);

    // Loading the icon again gives a fresh animation, since the first one has stopped for good.
    widget.setIcon("anim/blink.dt1");
    widget.setIconAnimation(1, false, true, false, 0, 0, 0, 0, 0, 2);
    // Discards the event of the first run, so the count below belongs to the second.
    probe.clear();
    passesUntilDone(10);
    EXPECT_EQ(excerpt()->getFrameIndex(), 0);
    EXPECT_EQ(probe.entries().size(), 1u);
}

TEST_F(AnimatedIconTest, EndlessLoopsNeverStop) {
    widget.setIconAnimation(0, false, true, false, 0, 0, 0, 0, -1, 2);
    // Passes end on updates 3, 5 and so on up to 49, which makes 24 of them without one event.
    passesUntilDone(50);
    EXPECT_FALSE(widget.getIconAnimationRecord().hidden);
    EXPECT_THAT(probe.entries(), IsEmpty());
}

TEST_F(AnimatedIconTest, AnAnimationHoldingItsEndFrameCountsEachPassOnce) {
    // The animation itself ends on its last frame after one pass and then reports its end on every update.
    excerpt()->setFixedFrame(1);
    widget.setIconAnimation(3, false, true, false, 0, 0, 0, 0, -1, 2);
    passesUntilDone(3);
    // The field counts down the passes still to come: 3 at the start and 2 after the first.
    EXPECT_EQ(widget.getIconAnimationRecord().loops, 2) << "one pass, however often the end is reported";
    passesUntilDone(2);
    EXPECT_EQ(widget.getIconAnimationRecord().loops, 1) << "it was started over for the next pass";
    // The third pass ends two updates later; the rest check that the icon stays hidden and sends
    // no second event.
    passesUntilDone(10);
    EXPECT_TRUE(widget.getIconAnimationRecord().hidden);
    EXPECT_EQ(probe.entries().size(), 1u);
}

}  // namespace
}  // namespace gui
