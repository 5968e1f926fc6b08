// Whole frames through the engine window on the headless GL surface, read back: a map with its
// animation element, an animation and texts drawn by the scripts; the two draw-command layers around
// the GUI; and a window a script loads from a layout and fills.
#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "engine_util/GameInput.h"
#include "gui/ui_assets.h"
#include "gui/widgets/container.h"
#include "platform/FrameDriver.h"
#include "platform/GlSurface.h"

namespace {

using apitest::kBlue;
using apitest::kGreen;
using apitest::kRed;

// Runs scripts against the engine, draws whole frames and compares chosen pixels with the colours
// expected there. A test first prepares its archive files and starts the game through startApi;
// runFrames then drives the window for some frames and reads back the surface as it stands after
// the last one. Flat areas are compared at single points, while texts and icons are searched for
// inside a rectangle, because their exact shape is not fixed.
class ApiPixelTest : public ApiTest {
protected:
    void TearDown() override {
        // Takes the fake clock away again, so that it does not stay in use after the test.
        setTickSource(nullptr);
        ApiTest::TearDown();
    }
    PixelFrame runFrames(int count) {
        GameInput input;
        WindowClient client(*window);
        FrameDriver driver(*surface(), client, &input);
        // A failed frame is reported but does not stop the loop: an ASSERT cannot be used in a
        // function that returns a value.
        for (int i = 0; i < count; ++i) EXPECT_TRUE(driver.runFrame()) << "frame " << i;
        return readFrame();
    }
    // Whether some pixel of the rectangle is within tolerance of the colour.
    static bool anyNear(const PixelFrame& frame, int x, int y, int width, int height, const Rgba& color) {
        for (int py = y; py < y + height; ++py) {
            for (int px = x; px < x + width; ++px) {
                // The allowance of 40 is much wider than the 2 used for flat areas, since the
                // edges of glyphs blend with what lies behind them.
                if (near(frame.at(px, py), color, 40)) return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(ApiPixelTest, AMapWithAnimationsAndTextsDrawnByScripts) {
    // A still clock keeps every animation on the frame it shows.
    FakeClock::now = 5000;
    setTickSource(&FakeClock::read);
    startApi(R"(
        function C_InitGame()
          field = ReadResExFromZip('res', 'maps/field.dt2')
          walk = ReadResExFromZip('res', 'walk.dt1')
          SetCurrentFrameIndex(walk, 1)
          label = CreateCStringObject('WWW')
        end
        function C_MainLoop()
          DrawMap(field, 0, 0, 0, 0, 0)
          DrawResExcerpt(walk, 100, 100)
          DrawString('WWW', 20, 180, 0xFFFFFF00, 0, 24)
          DrawStringObject(label, 120, 180, 0xFFFF00FF, 0, 24)
        end
    )");
    // The canvas is centred: (256 - 200) / 2 = 28 across and (256 - 192) / 2 = 32 down. The points
    // below add these offsets to map coordinates, so a different origin would make them
    // meaningless.
    ASSERT_EQ(game().canvas().x, 28);
    const PixelFrame picture = runFrames(3);
    EXPECT_TRUE(near(picture.at(10, 10), Rgba{0, 0, 0, 255}, 2)) << "outside the canvas " << picture.at(10, 10);
    EXPECT_TRUE(near(picture.at(30, 34), kBlue, 2)) << "the ground " << picture.at(30, 34);
    EXPECT_TRUE(near(picture.at(220, 200), kBlue, 2)) << "the ground " << picture.at(220, 200);
    // The element stands at (40, 40) and is 8 pixels wide, so 44 samples its middle. It shows red
    // while the script's own handle shows green, so setting the frame of one leaves the other
    // alone.
    EXPECT_TRUE(near(picture.at(28 + 44, 32 + 44), kRed, 2)) << "the map's animation element, frame 0 "
                                                              << picture.at(72, 76);
    EXPECT_TRUE(near(picture.at(28 + 104, 32 + 104), kGreen, 2)) << "the script's animation, frame 1 "
                                                                 << picture.at(132, 136);
    // The texts stand above their baselines (y 180 minus the size 24) in their colours.
    EXPECT_TRUE(anyNear(picture, 28 + 20, 32 + 156, 60, 30, Rgba{255, 255, 0, 255})) << "DrawString";
    EXPECT_TRUE(anyNear(picture, 28 + 120, 32 + 156, 60, 30, Rgba{255, 0, 255, 255})) << "the text object";
    // This band ends at canvas y 150, 6 pixels above the band where the text was found.
    EXPECT_FALSE(anyNear(picture, 28 + 20, 32 + 120, 60, 30, Rgba{255, 255, 0, 255})) << "nothing above";
}

TEST_F(ApiPixelTest, BothDrawCommandLayersLieAroundTheGui) {
    MainGameV2& g = startApi(R"(
        function C_InitGame()
          img = ReadResExFromZip('res', 'img.dt0')
          fill(C_DrawCmdArrays, {7, 0xFFFF0000, 5, {0, 0, 120, 120}, 2, {img, 150, 0, 1}})
          fill(C_DrawTopCmdArrays, {7, 0xFF0000FF, 5, {90, 90, 20, 20}})
        end
    )");
    // This local hides the window that runFrames hands to the WindowClient; the two are different
    // objects.
    auto* window = new gui::Container();
    window->setId("1");
    window->setDimension(gui::Rectangle(50, 50, 100, 100));
    window->setBaseColor(gui::Color(255, 255, 255, 255));
    g.topContainer()->add(window, true);
    const PixelFrame picture = runFrames(2);
    // There is no map here, so the points are plain window coordinates.
    EXPECT_TRUE(near(picture.at(20, 20), kRed, 2)) << "the background layer " << picture.at(20, 20);
    EXPECT_TRUE(near(picture.at(154, 4), kGreen, 2)) << "its image entry " << picture.at(154, 4);
    // (70, 70) lies in both the red square, which ends at 120, and the container, which spans 50
    // to 150. White there means that the GUI is drawn after the background layer.
    EXPECT_TRUE(near(picture.at(70, 70), Rgba{255, 255, 255, 255}, 2)) << "the GUI over it " << picture.at(70, 70);
    EXPECT_TRUE(near(picture.at(130, 130), Rgba{255, 255, 255, 255}, 2)) << picture.at(130, 130);
    // (100, 100) lies inside all three areas, so it shows the whole order: red, then white, then
    // blue on top.
    EXPECT_TRUE(near(picture.at(100, 100), kBlue, 2)) << "the top layer over the GUI " << picture.at(100, 100);
    EXPECT_TRUE(near(picture.at(200, 200), Rgba{0, 0, 0, 255}, 2)) << picture.at(200, 200);
}

TEST_F(ApiPixelTest, AWindowLoadedFromALayoutAndFilledByAScript) {
    // Holds the shared tail of the dimension element, with its closing tag; each widget opens the
    // element and gives its own position and size.
    const std::string dimension = "<frame>0</frame><radius>0</radius></dimension>";
    const std::string layout =
        "<layout><widget type=\"Container\"><actionid>box</actionid><visible>true</visible><opaque>true</opaque>"
        "<dimension><x>10</x><y>10</y><w>100</w><h>60</h>" + dimension + "</widget>"
        "<widget type=\"Label\" caption=\"x\"><actionid>title</actionid><visible>true</visible>"
        "<dimension><x>10</x><y>90</y><w>120</w><h>30</h>" + dimension + "</widget>"
        "<widget type=\"Button\" caption=\"\"><actionid>go</actionid><visible>true</visible><opaque>false</opaque>"
        "<dimension><x>150</x><y>10</y><w>40</w><h>40</h>" + dimension + "</widget>"
        "<widget type=\"ListBox\"><actionid>rows</actionid><visible>true</visible><rowheight>24</rowheight><lists sel=\"-1\"><r>old</r></lists>"
        "<dimension><x>10</x><y>140</y><w>200</w><h>100</h>" + dimension + "</widget></layout>";
    // The files have to be in the archive before startApi, whose script loads them. The script
    // asks for icon.png, yet the file that answers is icon.dt0.
    archive.file("assets/pix.xml", testres::Bytes(layout.begin(), layout.end()))
        .file("assets/image/ui_image/icon.dt0", gui::test::UiAssets::solidDt0(31, 8, 8, 0xFFFF0000u));
    startApi(R"(
        function C_InitGame()
          loaded = _LoadUI('pix.xml', 1)
          WSetBaseColor('box', 0xFF00FF00)
          WSetCaption('title', 'WWWW')
          WSetForegroundColor('title', 0xFFFFFF00)
          iconSet = WSetIcon('go', 'icon.png')
          WSetForegroundColor('rows', 0xFF00FFFF)
          WListBoxClearElements('rows')
          WAddElements('rows', 'MMMM')
          WAddElements('rows', 'MMMM')
        end
    )");
    const PixelFrame picture = runFrames(3);
    // Both names are globals of the script, so a later run can still read them. The pixel checks
    // mean little if either load failed.
    ASSERT_EQ(run("return results(loaded, iconSet)"), "1 1");
    EXPECT_TRUE(near(picture.at(60, 40), kGreen, 2)) << "the box in its base colour " << picture.at(60, 40);
    EXPECT_TRUE(anyNear(picture, 10, 90, 120, 30, Rgba{255, 255, 0, 255})) << "the caption";
    EXPECT_TRUE(anyNear(picture, 150, 10, 40, 40, kRed)) << "the button's icon";
    // This area covers the label, below and to the left of the button.
    EXPECT_FALSE(anyNear(picture, 0, 80, 140, 50, kRed)) << "the icon stays on the button";
    // The list's layout row went with the clear; the two new rows make it 48 high.
    EXPECT_EQ(run("return WGetHeight('rows')"), "48");
    EXPECT_TRUE(anyNear(picture, 10, 140, 200, 24, Rgba{0, 255, 255, 255})) << "the first row's text";
    // The two rows end at 140 + 48 = 188, just above this area. A third row would reach 212 and
    // show up here.
    EXPECT_FALSE(anyNear(picture, 10, 190, 200, 50, Rgba{0, 255, 255, 255})) << "nothing below the rows";
}
