// The whole game on the headless GL surface: an archive with "config" and "game" scripts, 60 frames
// driven through the engine window, the scripts drawing through C_MainLoop and a draw-command array,
// the GUI drawing a window, and the frame read back.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "engine_util/GameInput.h"
#include "gui/widgets/container.h"
#include "platform/FrameDriver.h"
#include "platform/GlSurface.h"

namespace {

const char kConfig[] = R"(
    BACKGROUND = 0xFF2040C0
)";

const char kGame[] = R"(
    frames = 0
    touches = 0
    function C_InitGame() started = true end
    function C_TouchEvent(kind, x, y) if kind == 4 then touches = touches + 1 end end
    function C_MainLoop(window, fps)
      frames = frames + 1
      SetColor(BACKGROUND)
      FillRect(0, 0, 128, 256)
      if frames == 60 then
        SetColor(0xFFFFFF00)
        FillRect(200, 200, 20, 20)
      end
    end
    C_DrawTopCmdArrays = {7, 0xFF00FF00, 5, {128, 0, 64, 64}}
)";

}  // namespace

TEST_F(GameTest, SixtyFramesOfScriptsAndGuiReachThePixels) {
    MainGameV2& g = start(kConfig, kGame);
    auto* window = new gui::Container();
    window->setId("1");
    window->setDimension(gui::Rectangle(0, 160, 40, 40));
    window->setBaseColor(gui::Color(255, 0, 0, 255));
    g.topContainer()->add(window, true);

    GameInput input;
    input.pushPointerEvent(20, 20, GameInput::kPointerPressed, 1);
    WindowClient client(*this->window);
    FrameDriver driver(*surface(), client, &input);
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(driver.runFrame()) << "frame " << i;

    EXPECT_EQ(run("return tostring(started) .. ' ' .. frames .. ' ' .. touches"), "true 60 1");
    EXPECT_TRUE(g.scripts().reporter().reportedTexts().empty());
    const PixelFrame picture = readFrame();
    EXPECT_TRUE(near(picture.at(10, 10), Rgba{0x20, 0x40, 0xC0, 255}, 2)) << picture.at(10, 10);
    EXPECT_TRUE(near(picture.at(150, 10), Rgba{0, 255, 0, 255}, 2)) << picture.at(150, 10);
    EXPECT_TRUE(near(picture.at(210, 210), Rgba{255, 255, 0, 255}, 2)) << picture.at(210, 210);
    EXPECT_TRUE(near(picture.at(20, 180), Rgba{255, 0, 0, 255}, 2)) << "the GUI window " << picture.at(20, 180);
    EXPECT_TRUE(near(picture.at(200, 120), Rgba{0, 0, 0, 255}, 2)) << picture.at(200, 120);
}
