// A framebuffer object whose colour buffer is a texture (OES framebuffer-object extension), so that
// what is drawn into it can be shown elsewhere: the game view's frame, moved and faded by the
// compositor. The texture's sides are powers of two; the picture fills its lower-left corner (GL
// rows run from the bottom); it is sampled without filtering, as it is shown pixel for pixel.
// Main thread only, with the GL context that made it current.
#pragma once

#include <cstdint>

// The power of two at least as large as pixels (at most 16384): a texture side for a picture.
int textureSideFor(int pixels);

// A new bound texture of texWidth x texHeight RGBA texels with linear filtering and clamped edges;
// its content is undefined until written.
uint32_t createLinearTexture(int texWidth, int texHeight);

// The extension's entry points, looked up through EGL once per process.
struct FramebufferFunctions;
const FramebufferFunctions* framebufferFunctions();

class TextureFramebuffer {
public:
    TextureFramebuffer() = default;
    ~TextureFramebuffer();
    TextureFramebuffer(const TextureFramebuffer&) = delete;
    TextureFramebuffer& operator=(const TextureFramebuffer&) = delete;

    // Makes the framebuffer and its texture for a picture of width x height pixels (anything made
    // before is deleted first) and leaves it bound. Answers the completeness status, 0x8CD5 when
    // complete, or 0 when the extension is missing or the size is not positive.
    uint32_t create(int width, int height);
    void destroy();
    void bind() const;

    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The part of the texture the picture covers.
    float usedWidth() const { return texWidth_ ? static_cast<float>(width_) / texWidth_ : 0; }
    float usedHeight() const { return texHeight_ ? static_cast<float>(height_) / texHeight_ : 0; }

private:
    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
    int width_ = 0, height_ = 0;
    int texWidth_ = 0, texHeight_ = 0;
};
