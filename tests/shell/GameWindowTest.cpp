// The game view in the SDL2 window on an X display (CTest runs it under xvfb-run): a few frames of a
// stand-in game with the loading overlay over it and an alert over everything, a mouse click that
// reaches the game as a touch, and a screenshot saved and read back for the overlay's pixels.
#include <GLES/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/RenderHandler.h"
#include "platform/Alert.h"
#include "platform/DeviceProfile.h"
#include "platform/Display.h"
#include "platform/ManualLoop.h"
#include "shell/AsyncIndicator.h"
#include "shell/GameViewController.h"
#include "StubGame.h"
#include "video/GlFixture.h"

namespace {

// A PNG read back from its file: RGBA rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Picture readPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

// Derives from the GL fixture so that the process keeps its GL driver loaded the whole run.
class GameWindowTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (CTest runs this test under xvfb-run)";
        setDeviceProfile(DeviceProfile{});
        std::string error;
        display = Display::open({true, "game-window-test"}, &error);
        ASSERT_TRUE(display) << error;
        dir = std::filesystem::temp_directory_path() / ("game-window-test." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        display.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        if (surface()) surface()->makeCurrent();
        GlTest::TearDown();
    }
    static void push(uint32_t type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::unique_ptr<Display> display;
    std::filesystem::path dir;
};

TEST_F(GameWindowTest, TheGameRunsUnderTheOverlayAndAnAlertAndTheMouseReachesItAsATouch) {
    auto game = std::make_shared<StubGame>();
    std::vector<int> commands;
    auto controller = std::make_shared<GameViewController>(
        game, [&](int cmd, const std::vector<std::pair<std::string, std::string>>&) { commands.push_back(cmd); });
    display->window().setRootViewController(controller);
    ASSERT_EQ(display->surface().width(), 1136);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(display->refresh());
    EXPECT_EQ(game->frames, 2);  // the first refresh lays the view out, which starts its frame loop
    EXPECT_EQ(commands, std::vector<int>{102});

    AsyncIndicator::showLoadingBackgroundViewAbove(controller->gameView());
    // A click at window pixel (300, 200), that is point (150, 100): the game view's pixel (300, 200).
    push(SDL_MOUSEBUTTONDOWN, 300, 200);
    ASSERT_TRUE(display->refresh());
    push(SDL_MOUSEBUTTONUP, 300, 200);
    ASSERT_TRUE(display->refresh());
    EXPECT_EQ(game->taken, (std::vector<std::string>{"4 300,200", "3 300,200"}));

    int pressed = -1;
    showAlert({"温馨提示", "更新完成", "确定", {}, [&](int i) { pressed = i; }});
    runLoopTo(loop, 1);  // the fades end
    ASSERT_TRUE(display->refresh());
    const std::string file = (dir / "screenshot.png").string();
    ASSERT_TRUE(writePngRgba(file, display->surface().width(), display->surface().height(), display->screenshot()));
    const Picture shot = readPng(file);
    ASSERT_EQ(shot.width, 1136);
    ASSERT_EQ(shot.height, 640);

    // The overlay's spinner and label are the only white below the alert, over the dimmed game.
    int overlayLit = 0;
    for (int y = 480; y < 600; ++y) {
        for (int x = 468; x < 668; ++x) overlayLit += shot.at(x, y)[0] > 100;
    }
    EXPECT_GT(overlayLit, 100);
    int cornerLit = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) cornerLit += shot.at(x, y)[0] > 100;
    }
    EXPECT_EQ(cornerLit, 0);
    const uint8_t* corner = shot.at(20, 20);  // the game's colour under the alert's dimming
    EXPECT_NEAR(corner[2], 153, 3);
    EXPECT_NEAR(corner[1], 77, 3);
    const uint8_t* box = shot.at(308, 320);  // inside the alert's box
    EXPECT_GT(box[0], 230);

    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    ASSERT_EQ(SDL_PushEvent(&enter), 1);
    ASSERT_TRUE(display->refresh());
    EXPECT_EQ(pressed, 0);

    AsyncIndicator::hideIndicator();
    runLoopTo(loop, 2);
    display->window().setRootViewController(nullptr);
}

}  // namespace
