/*
 * Reads the bound framebuffer back into memory and turns it into a top-down picture.
 */
#include "platform/GlSurface.h"

#include <GLES/gl.h>

#include <cstring>

std::vector<uint8_t> GlSurface::readPixels() {
    std::vector<uint8_t> picture = readFramebuffer();
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    return picture;
}

std::vector<uint8_t> GlSurface::readFramebuffer() {
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> bottomUp(row * height_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    // GL hands back the bottom row first: with a height of 480, output row 0 copies input row 479.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(&topDown[y * row], &bottomUp[(height_ - 1 - y) * row], row);
    }
    return topDown;
}
