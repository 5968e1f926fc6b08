// Draws a view tree with OpenGL ES 1.1 into the bound framebuffer: coloured rectangles, triangles,
// images and system-font texts as textured quads, and GL textures (the game view's frame). Keeps the
// textures of images and texts between frames and drops those unused for a while.
//
// Main thread only, with one GL context current from construction to destruction. composite()
// saves the GL state it touches and puts it back, so the engine's renderer finds its own state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/DrawList.h"

class Image;
class View;

class Compositor {
public:
    Compositor();
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The draw commands of the visible views (hidden and fully transparent views and their subviews
    // are left out), back to front, at their shown frames and alpha. Lays out views that need it.
    static void collect(View& root, DrawList& out);

    // Draws the tree over the framebuffer's content at scale pixels per point, into a viewport of
    // pixelWidth x pixelHeight whose top-left is the window's origin.
    void composite(View& root, float scale, int pixelWidth, int pixelHeight);
    void execute(const DrawList& list, float scale, int pixelWidth, int pixelHeight);

    // The commands drawn by the last composite.
    const DrawList& lastFrame() const { return last_; }
    size_t cachedTextures() const { return images_.size() + texts_.size(); }

private:
    struct Texture {
        uint32_t name = 0;
        int width = 0, height = 0;  // the picture
        int texWidth = 0, texHeight = 0;  // the texture (powers of two)
        uint64_t usedAt = 0;
        std::weak_ptr<const Image> image;
    };
    using TextKey = std::tuple<std::string, int, int>;  // text, pixel size, wrap width in pixels

    Texture* imageTexture(const std::shared_ptr<const Image>& image);
    Texture* textTexture(const std::string& text, int pixelSize, int wrapPixels);
    void drawQuad(float x0, float y0, float x1, float y1, const Texture* t, float u1, float v1, bool flipped);
    void purge();

    DrawList last_;
    uint64_t frame_ = 0;
    std::map<const Image*, Texture> images_;
    std::map<TextKey, Texture> texts_;
};
