/*
 * Gives the tests of one process a shared headless surface and reads back what the renderer draws
 * on it. SetUp creates the surface on first use and starts the renderer with known switches;
 * TearDown flushes and frees the render buffers. Between them a test calls beginFrame, queues its
 * drawing and calls endFrame, which keeps the pixels for frame().
 */
#include "video/GlFixture.h"

#include <cstring>
#include <ostream>

#include "engine_util/CanvasScale.h"
#include "engine_video/opengl/TextureUpload.h"
#include "engine_video/opengl/gles_graphics.h"

namespace {

// Kept until the process ends: unloading the GL driver before exit would hide its allocations'
// origin from the leak checker, and its suppressions name the driver's libraries.
std::unique_ptr<GlSurface>& sharedSurface() {
    static auto* surface = new std::unique_ptr<GlSurface>();
    return *surface;
}

void destroyRecord(TextureData* record) {
    if (!record) return;
    destroyTextureData(*record);
    deleteTextureRecord(record);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

bool near(const Rgba& a, const Rgba& b, int t) {
    // Checks the difference both ways: with a tolerance of 3, 100 and 103 are close, 100 and 104
    // are not.
    auto close = [t](int x, int y) { return x - y <= t && y - x <= t; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

Rgba PixelFrame::at(int x, int y) const {
    // No byte read back can be -1, so a point outside the frame never equals a real colour.
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1, -1};
    // Rows follow each other without gaps, four bytes a pixel: in a frame 256 wide, (3, 2) starts
    // at byte (2 * 256 + 3) * 4 = 2060.
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

GlSurface* GlTest::surface() {
    return sharedSurface().get();
}

void GlTest::SetUp() {
    LogCapture::install();
    auto& s = sharedSurface();
    if (!s) {
        std::string error;
        s = createHeadlessGlSurface(kWidth, kHeight, &error);
        // The holder stays empty after a failure, so the next test tries again and skips with its
        // own error.
        if (!s) GTEST_SKIP() << "no headless OpenGL ES 1.1: " << error;
    }
    ASSERT_TRUE(s->makeCurrent());
    InitGraphics(kWidth, kHeight, 1);
    setTextureLinearFilter(true);
    setRendererDebugClient(true);
    resetDrawCallStats();
    setCommandCapacityLimit(0);
}

void GlTest::TearDown() {
    // GoogleTest calls TearDown after a skipped SetUp too, and then there is no surface to flush
    // to.
    if (!surface()) return;
    flushRenderCommands();
    // Scale and limit are put back so that a test's changes don't reach the next one.
    setCanvasScale(1.0f);
    setCommandCapacityLimit(0);
    freeRenderBuffers();
}

void GlTest::beginFrame() {
    clearScreen(1);
    queueClip(0, 0, kWidth, kHeight);
}

int GlTest::endFrame() {
    // Drawing is only queued until this flush, so reading first would miss it.
    flushRenderCommands();
    frame_ = readFrame();
    return getDrawCallCount();
}

PixelFrame GlTest::readFrame() {
    PixelFrame f;
    f.width = kWidth;
    f.height = kHeight;
    f.rgba = surface()->readFramebuffer();
    return f;
}

TexturePtr makeRecord(uint32_t width, uint32_t height, uint32_t pixelType,
                      const std::vector<uint8_t>& pixels) {
    TexturePtr record(new TextureData, destroyRecord);
    auto data = std::make_unique<uint8_t[]>(pixels.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!pixels.empty()) std::memcpy(data.get(), pixels.data(), pixels.size());
    record->setPixels(std::move(data), static_cast<uint32_t>(pixels.size()));
    record->imageWidth = record->textureWidth = width;
    record->imageHeight = record->textureHeight = height;
    record->pixelType = pixelType;
    record->color = packColor(255, 255, 255, 255, pixelType);
    // Dividing by a float keeps the half: a width of 5 gives 2.5.
    record->centerX = width / 2.0f;
    record->centerY = height / 2.0f;
    return record;
}

TexturePtr GlTest::makeRgbaTexture(int width, int height, PixelFill fill) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = fill(x, y);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            // The cast keeps the low eight bits, so fill must return 0 to 255; 256 would become 0.
            p[0] = static_cast<uint8_t>(c.r);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.b);
            p[3] = static_cast<uint8_t>(c.a);
        }
    }
    TexturePtr record = makeRecord(width, height, kPixelRGBA8888, pixels);
    // The deleter is a function pointer, so even a null result must name it. The failed record is
    // freed on return.
    if (makeTexture(record.get()) != 1) return TexturePtr(nullptr, destroyRecord);
    record->uploaded = 1;
    return record;
}
