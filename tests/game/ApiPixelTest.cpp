// Whole frames through the engine window on the headless GL surface, read back: a map with its
// animation element, an animation and texts drawn by the scripts; and the two draw-command layers
// around the GUI.
#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "engine_util/GameInput.h"
#include "gui/widgets/container.h"
#include "platform/FrameDriver.h"
#include "platform/GlSurface.h"

namespace {

using apitest::kBlue;
using apitest::kGreen;
using apitest::kRed;

class ApiPixelTest : public ApiTest {
protected:
    void TearDown() override {
        setTickSource(nullptr);
        ApiTest::TearDown();
    }
    PixelFrame runFrames(int count) {
        GameInput input;
        WindowClient client(*window);
        FrameDriver driver(*surface(), client, &input);
        for (int i = 0; i < count; ++i) EXPECT_TRUE(driver.runFrame()) << "frame " << i;
        return readFrame();
    }
    // Whether some pixel of the rectangle is within tolerance of the colour.
    static bool anyNear(const PixelFrame& frame, int x, int y, int width, int height, const Rgba& color) {
        for (int py = y; py < y + height; ++py) {
            for (int px = x; px < x + width; ++px) {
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
    ASSERT_EQ(game().canvas().x, 28);
    const PixelFrame picture = runFrames(3);
    EXPECT_TRUE(near(picture.at(10, 10), Rgba{0, 0, 0, 255}, 2)) << "outside the canvas " << picture.at(10, 10);
    EXPECT_TRUE(near(picture.at(30, 34), kBlue, 2)) << "the ground " << picture.at(30, 34);
    EXPECT_TRUE(near(picture.at(220, 200), kBlue, 2)) << "the ground " << picture.at(220, 200);
    EXPECT_TRUE(near(picture.at(28 + 44, 32 + 44), kRed, 2)) << "the map's animation element, frame 0 "
                                                              << picture.at(72, 76);
    EXPECT_TRUE(near(picture.at(28 + 104, 32 + 104), kGreen, 2)) << "the script's animation, frame 1 "
                                                                 << picture.at(132, 136);
    // The texts stand above their baselines (y 180 minus the size 24) in their colours.
    EXPECT_TRUE(anyNear(picture, 28 + 20, 32 + 156, 60, 30, Rgba{255, 255, 0, 255})) << "DrawString";
    EXPECT_TRUE(anyNear(picture, 28 + 120, 32 + 156, 60, 30, Rgba{255, 0, 255, 255})) << "the text object";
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
    auto* window = new gui::Container();
    window->setId("1");
    window->setDimension(gui::Rectangle(50, 50, 100, 100));
    window->setBaseColor(gui::Color(255, 255, 255, 255));
    g.topContainer()->add(window, true);
    const PixelFrame picture = runFrames(2);
    EXPECT_TRUE(near(picture.at(20, 20), kRed, 2)) << "the background layer " << picture.at(20, 20);
    EXPECT_TRUE(near(picture.at(154, 4), kGreen, 2)) << "its image entry " << picture.at(154, 4);
    EXPECT_TRUE(near(picture.at(70, 70), Rgba{255, 255, 255, 255}, 2)) << "the GUI over it " << picture.at(70, 70);
    EXPECT_TRUE(near(picture.at(130, 130), Rgba{255, 255, 255, 255}, 2)) << picture.at(130, 130);
    EXPECT_TRUE(near(picture.at(100, 100), kBlue, 2)) << "the top layer over the GUI " << picture.at(100, 100);
    EXPECT_TRUE(near(picture.at(200, 200), Rgba{0, 0, 0, 255}, 2)) << picture.at(200, 200);
}
