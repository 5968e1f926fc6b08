// The GL surfaces and the frame driver of the platform layer.
#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_util/GameInput.h"
#include "platform/FrameDriver.h"
#include "platform/GlSurface.h"
#include "video/GlFixture.h"

namespace {

// Writes one letter per call, so a correct frame reads "ur". Clearing to green also lets a test
// see in the pixels that render ran with a current context.
class RecordingClient : public FrameClient {
public:
    void update(GameInput* input) override {
        trace += "u";
        lastInput = input;
    }
    void render() override {
        trace += "r";
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::string trace;
    GameInput* lastInput = nullptr;
};

class PlatformSurfaceTest : public GlTest {};

TEST_F(PlatformSurfaceTest, HeadlessContextIsOpenGlEs11WithAFramebufferOfItsSize) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // Compares just the 16 characters of the prefix, since a driver may add its own text after the
    // version.
    EXPECT_EQ(std::strncmp(version, "OpenGL ES-CM 1.1", 16), 0) << version;
    EXPECT_EQ(surface()->width(), kWidth);
    GLint viewport[4] = {};
    GLint bits = 0;
    glGetIntegerv(GL_RED_BITS, &bits);
    EXPECT_EQ(bits, 8);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Elements 2 and 3 of the viewport are its width and height; 0 and 1 are its origin.
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    EXPECT_EQ(readFrame().rgba.size(), static_cast<size_t>(kWidth) * kHeight * 4);
}

TEST_F(PlatformSurfaceTest, AnotherHeadlessSurfaceComingAndGoingLeavesThisOneWorking) {
    std::string error;
    {
        std::unique_ptr<GlSurface> other = createHeadlessGlSurface(8, 8, &error);
        ASSERT_TRUE(other) << error;
        // The other surface is current when the block ends and destroys it. This is the hard case:
        // its going must not take the fixture's context along.
        ASSERT_TRUE(other->makeCurrent());
    }
    // The current context was switched away above, so the fixture's has to be made current before
    // any GL call.
    ASSERT_TRUE(surface()->makeCurrent());
    // glClear is limited by the scissor box, so the test has to be off for the clear to fill the
    // whole surface, whatever earlier code left set.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(readFrame().at(1, 1), (Rgba{0, 0, 255, 255}));
}

TEST_F(PlatformSurfaceTest, ReadPixelsReturnsRowsFromTheTop) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, kHeight - 10, kWidth, 10);  // GL's bottom-up rows: the top ten rows of the picture
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const PixelFrame f = readFrame();
    // Row 2 lies within the ten red rows at the top and row kHeight - 2 near the black bottom. A
    // picture returned bottom-up would swap the two colours.
    EXPECT_EQ(f.at(3, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(f.at(3, kHeight - 2), (Rgba{0, 0, 0, 255}));
}

TEST_F(PlatformSurfaceTest, DriverRunsUpdateThenRenderEveryFrame) {
    RecordingClient client;
    GameInput input;
    FrameDriver driver(*surface(), client, &input);
    // With no context current, the green picture below can come only from a driver that makes the
    // surface current before the first frame.
    surface()->releaseCurrent();
    EXPECT_EQ(driver.run(3), 3);  // makes the context current itself
    EXPECT_EQ(client.trace, "ururur");
    EXPECT_EQ(client.lastInput, &input);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(readFrame().at(100, 100), (Rgba{0, 255, 0, 255}));
}

TEST(PlatformSurface, BadSizesAreRefused) {
    std::string error;
    EXPECT_EQ(createHeadlessGlSurface(0, 10, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(PngWriter, WritesRowsFromTheTopAndRefusesBadInput) {
    // The process id in the name keeps test programs running at the same time from writing to one
    // file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("png-writer-" + std::to_string(getpid()) + ".png"))
            .string();
    // Two by two pixels: red and half-transparent green, then blue and (1, 2, 3, 4). The low alpha
    // values would expose a writer that drops or multiplies by alpha, and the four different
    // pixels one that swaps rows.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 1, 2, 3, 4};
    ASSERT_TRUE(writePngRgba(path, 2, 2, rgba));
    // libpng's simplified reader needs the version set before it begins, and the output format set
    // before the buffer size is computed. In RGBA this image takes 2 * 2 * 4 = 16 bytes.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(back, rgba);
    std::filesystem::remove(path);

    // One byte short of the 16 needed. A writer that trusted the given size would read past the
    // end of the vector.
    EXPECT_FALSE(writePngRgba(path, 2, 2, std::vector<uint8_t>(15)));
    EXPECT_FALSE(writePngRgba(path, 0, 2, {}));
    EXPECT_FALSE(writePngRgba("/nonexistent-dir/x.png", 2, 2, rgba));
}

}  // namespace
