// A process-wide headless OpenGL ES 1.1 surface for tests, with pixel read-back; the engine's platform log
// goes to the shared log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_util/TextureData.h"
#include "log/LogCapture.h"
#include "platform/GlSurface.h"

class EGLWindow;

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

// True when every channel differs by at most tolerance.
bool near(const Rgba& a, const Rgba& b, int tolerance);

// The framebuffer read back with its own alpha, rows from the top. Named apart from the animation
// frame class so that both can be linked into one test program.
struct PixelFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Rgba at(int x, int y) const;
};

// Surface of kWidth x kHeight shared by the test program; made current in SetUp. The renderer is
// started for it and the draw-call statistics are switched on. Skips the test when no GLES 1.1.
class GlTest : public ::testing::Test {
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

protected:
    void SetUp() override;
    void TearDown() override;

    static GlSurface* surface();

    // Clears to opaque black and sets the clip to the whole canvas.
    void beginFrame();
    // Flushes and reads back the frame; returns the draw calls of the flush.
    int endFrame();
    const PixelFrame& frame() const { return frame_; }
    PixelFrame readFrame();

    // A record of width x height RGBA 8888 pixels from fill(x, y), uploaded; null on failure.
    using PixelFill = Rgba (*)(int x, int y);
    std::unique_ptr<TextureData, void (*)(TextureData*)> makeRgbaTexture(int width, int height,
                                                                         PixelFill fill);

    PixelFrame frame_;
};

using TexturePtr = std::unique_ptr<TextureData, void (*)(TextureData*)>;
// A record that owns a copy of the given pixels, not uploaded.
TexturePtr makeRecord(uint32_t width, uint32_t height, uint32_t pixelType,
                      const std::vector<uint8_t>& pixels);
