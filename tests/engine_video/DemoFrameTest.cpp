// The demo program: headless it writes the demo frame as a PNG file and says where; with --window it
// shows the same frame in an SDL2 window (run under a virtual X server).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process/RunProcess.h"

namespace {

namespace fs = std::filesystem;

using testproc::ProcessResult;
using testproc::runProcess;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool readPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

class DemoFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("demo-frame-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the demo headless and decodes its picture.
    void headlessPicture(Picture& picture) {
        const std::string out = (dir_ / "headless.png").string();
        const ProcessResult r = runProcess({DEMO_FRAME_PROGRAM, "--out", out}, testproc::glChildEnvironment());
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("frame written to " + out), std::string::npos) << r.output;
        ASSERT_TRUE(readPng(out, picture));
    }

    fs::path dir_;
};

TEST_F(DemoFrameTest, HeadlessRunWritesTheFrameAndSaysWhere) {
    Picture p;
    headlessPicture(p);
    ASSERT_EQ(p.width, 480);
    ASSERT_EQ(p.height, 440);
    // The first sprite: red top-left quarter, blue bottom-left quarter; the mirrored one next to it.
    const uint8_t* red = p.at(126, 64);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 80);
    const uint8_t* blue = p.at(126, 100);
    EXPECT_GT(blue[2], 200);
    EXPECT_LT(blue[0], 80);
    const uint8_t* mirroredBlue = p.at(222, 100);
    EXPECT_GT(mirroredBlue[2], 200);
    // The clipped window keeps the big sprite inside its outline: just outside it is background.
    const uint8_t* outside = p.at(230, 290);
    const uint8_t* inside = p.at(30, 300);
    EXPECT_NE(outside[0] + outside[1] + outside[2], inside[0] + inside[1] + inside[2]);
    // The GUI window below: its light frame around a dark tiled centre.
    const uint8_t* frame = p.at(11, 380);
    EXPECT_GT(frame[0], 150);
    EXPECT_LT(frame[2], 140);
    const uint8_t* centre = p.at(300, 390);
    EXPECT_LT(centre[0], 60);
    // Opaque everywhere, as the display shows it, blended sprites and text included.
    int translucent = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) translucent += p.rgba[i] != 255;
    EXPECT_EQ(translucent, 0);

    const ProcessResult bad = runProcess({DEMO_FRAME_PROGRAM, "--frames", "x"}, testproc::glChildEnvironment());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("usage: demo-frame"), std::string::npos);
    const ProcessResult help = runProcess({DEMO_FRAME_PROGRAM, "--help"}, testproc::glChildEnvironment());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: demo-frame"), std::string::npos);
}

// With no display a window is refused, unless the offscreen driver is asked for by name; either way the
// run ends (after three frames when it starts).
TEST_F(DemoFrameTest, WindowWithoutADisplayFailsUnlessOffscreenIsAsked) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"no display", {}, 1, "no display was found"},
        {"offscreen asked for", {"SDL_VIDEODRIVER=offscreen"}, 0, "3 frames shown"},
        {"offscreen among others", {"SDL_VIDEODRIVER=x11,offscreen"}, 0, "3 frames shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = testproc::glChildEnvironment();
        env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY="});
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ProcessResult r = runProcess({DEMO_FRAME_PROGRAM, "--window", "--frames", "3"}, env);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    }
}

TEST_F(DemoFrameTest, WindowShowsTheSameFrame) {
    const ProcessResult probe = runProcess({"sh", "-c", "command -v xvfb-run"}, {});
    if (probe.status != 0) GTEST_SKIP() << "xvfb-run is not installed: the windowed demo is not run";
    Picture headless;
    headlessPicture(headless);
    const std::string out = (dir_ / "window.png").string();
    const ProcessResult r =
        runProcess({"xvfb-run", "-a", DEMO_FRAME_PROGRAM, "--window", "--frames", "10", "--out", out},
                   testproc::glChildEnvironment());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("10 frames shown"), std::string::npos) << r.output;
    Picture window;
    ASSERT_TRUE(readPng(out, window));
    ASSERT_EQ(window.width, headless.width);
    ASSERT_EQ(window.height, headless.height);
    int differing = 0;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            for (int c = 0; c < 4; ++c) differing += std::abs(window.at(x, y)[c] - headless.at(x, y)[c]) > 2;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
