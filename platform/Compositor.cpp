// The compositor: collecting a view tree, saving and restoring GL state, and drawing the commands.
#include "platform/Compositor.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Image.h"
#include "platform/TextRenderer.h"
#include "platform/TextureFramebuffer.h"
#include "platform/View.h"

namespace {

// Textures unused for this many frames are deleted.
constexpr uint64_t kKeepFrames = 120;

// Walks the tree depth first, parent before children, so later commands cover earlier ones. Frames
// are relative to the parent, so origins add up on the way down, and alphas multiply: 0.5 inside
// 0.5 draws at 0.25. Layout runs before the children are read, as it may move or replace them.
void visit(View& view, float originX, float originY, float parentAlpha, DrawList& out) {
    if (view.isHidden()) return;
    const float alpha = parentAlpha * view.presentationAlpha();
    if (alpha <= 0.001f) return;
    view.layoutIfNeeded();
    const Rect f = view.presentationFrame();
    const Rect inWindow{originX + f.x, originY + f.y, f.width, f.height};
    view.draw(out, inWindow, alpha);
    // A copy: drawing never changes the tree, but a layout below may.
    const std::vector<std::shared_ptr<View>> children = view.subviews();
    if (children.empty()) return;
    // The clip goes on after the view's own drawing, so it limits the subviews only, and comes off
    // before the next sibling is visited.
    if (view.clipsToBounds()) out.pushClip(inWindow);
    for (const auto& child : children) visit(*child, inWindow.x, inWindow.y, alpha, out);
    if (view.clipsToBounds()) out.popClip();
}

// The GL state that the compositor changes, taken before and put back after.
struct SavedState {
    GLint viewport[4];
    GLboolean blend, texture2d, scissor, depth, cull, alphaTest;
    GLboolean vertexArray, texCoordArray, colorArray, normalArray;
    GLint blendSrc, blendDst, boundTexture, arrayBuffer, elementBuffer, texEnv;
    GLfloat color[4];

    // Pushes both matrices besides reading values, so each take needs exactly one restore; a
    // missing one would leave an entry on each GL matrix stack for every frame.
    void take() {
        glGetIntegerv(GL_VIEWPORT, viewport);
        blend = glIsEnabled(GL_BLEND);
        texture2d = glIsEnabled(GL_TEXTURE_2D);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        depth = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        alphaTest = glIsEnabled(GL_ALPHA_TEST);
        vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        colorArray = glIsEnabled(GL_COLOR_ARRAY);
        normalArray = glIsEnabled(GL_NORMAL_ARRAY);
        glGetIntegerv(GL_BLEND_SRC, &blendSrc);
        glGetIntegerv(GL_BLEND_DST, &blendDst);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &texEnv);
        glGetFloatv(GL_CURRENT_COLOR, color);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }

    static void set(GLenum cap, GLboolean on) {
        if (on) {
            glEnable(cap);
        } else {
            glDisable(cap);
        }
    }
    static void setClient(GLenum array, GLboolean on) {
        if (on) {
            glEnableClientState(array);
        } else {
            glDisableClientState(array);
        }
    }

    // Pops the matrices that take pushed, naming the mode before each pop because glPopMatrix
    // works on the current stack. The matrix mode itself ends as GL_MODELVIEW.
    void restore() const {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        set(GL_BLEND, blend);
        set(GL_TEXTURE_2D, texture2d);
        set(GL_SCISSOR_TEST, scissor);
        set(GL_DEPTH_TEST, depth);
        set(GL_CULL_FACE, cull);
        set(GL_ALPHA_TEST, alphaTest);
        setClient(GL_VERTEX_ARRAY, vertexArray);
        setClient(GL_TEXTURE_COORD_ARRAY, texCoordArray);
        setClient(GL_COLOR_ARRAY, colorArray);
        setClient(GL_NORMAL_ARRAY, normalArray);
        glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, texEnv);
        glColor4f(color[0], color[1], color[2], color[3]);
    }
};

// Multiplies colour by alpha to suit the GL_ONE source factor set in execute: red at half alpha
// becomes (0.5, 0, 0, 0.5).
void setPremultipliedColor(const Color& c) {
    glColor4f(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
}

// Fills the top-left width x height part of a larger texture, which is why callers draw with
// coordinates that end below 1. glTexSubImage2D writes to the bound texture, so
// createLinearTexture must leave the new one bound. RGBA rows are multiples of four bytes, which
// fits the unpack alignment.
GLuint uploadTexture(const uint8_t* rgba, int width, int height, int texWidth, int texHeight) {
    const GLuint name = createLinearTexture(texWidth, texHeight);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return name;
}

}  // namespace

Compositor::Compositor() = default;

// Needs the GL context that made the textures to be current, as glDeleteTextures acts on the
// current one.
Compositor::~Compositor() {
    for (auto& [key, t] : images_) glDeleteTextures(1, &t.name);
    for (auto& [key, t] : texts_) glDeleteTextures(1, &t.name);
}

void Compositor::collect(View& root, DrawList& out) {
    visit(root, 0, 0, 1, out);
}

// Collecting is finished before execute touches GL, so layouts and the views' draw calls run with
// the caller's GL state in place.
void Compositor::composite(View& root, float scale, int pixelWidth, int pixelHeight) {
    last_.clear();
    collect(root, last_);
    execute(last_, scale, pixelWidth, pixelHeight);
}

// Finds or uploads the texture of an image, keyed by the image's address. The weak pointer guards
// that key: the cache does not keep images alive, so an address can be used again by another
// image, and then lock() no longer equals the one asked for. The result points into the map and
// holds until its entry is erased, so it is for use within the current command.
Compositor::Texture* Compositor::imageTexture(const std::shared_ptr<const Image>& image) {
    auto it = images_.find(image.get());
    if (it != images_.end() && it->second.image.lock() != image) {  // a new image at a freed address
        glDeleteTextures(1, &it->second.name);
        images_.erase(it);
        it = images_.end();
    }
    if (it == images_.end()) {
        Texture t;
        t.width = image->width();
        t.height = image->height();
        t.texWidth = textureSideFor(t.width);
        t.texHeight = textureSideFor(t.height);
        t.image = image;
        t.name = uploadTexture(image->pixels().data(), t.width, t.height, t.texWidth, t.texHeight);
        it = images_.emplace(image.get(), t).first;
    }
    it->second.usedAt = frame_;
    return &it->second;
}

// The key holds the size in pixels, so the same text at another scale or wrap width gets a texture
// of its own. Colour is not part of it: one white bitmap serves all tints.
Compositor::Texture* Compositor::textTexture(const std::string& text, int pixelSize, int wrapPixels) {
    const TextKey key{text, pixelSize, wrapPixels};
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        // White, so that the draw colour tints it.
        const TextBitmap bitmap = rasterizeText(text, pixelSize, 0xFFFFFFFF, wrapPixels);
        // Nothing is cached for a text without pixels, so it is rasterized again each time it is
        // drawn.
        if (bitmap.rgba.empty()) return nullptr;
        Texture t;
        t.width = bitmap.width;
        t.height = bitmap.height;
        t.texWidth = textureSideFor(t.width);
        t.texHeight = textureSideFor(t.height);
        t.name = uploadTexture(bitmap.rgba.data(), t.width, t.height, t.texWidth, t.texHeight);
        it = texts_.emplace(key, t).first;
    }
    it->second.usedAt = frame_;
    return &it->second;
}

// Draws a rectangle given in pixels. Only whether t is null matters here, its fields are not read;
// the caller binds the texture and sets the colour first.
void Compositor::drawQuad(float x0, float y0, float x1, float y1, const Texture* t, float u1, float v1,
                          bool flipped) {
    // Strip order: top left, top right, bottom left, bottom right. GL reads these arrays during
    // glDrawArrays, so locals are enough.
    const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    if (!t && u1 <= 0) {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        return;
    }
    // The v coordinate normally grows downwards, from 0 at the top edge to v1 at the bottom.
    // Flipped swaps them for a picture whose first row is its lowest, as in textures rendered by
    // GL: with v1 = 0.75 the top edge reads 0.75 and the bottom edge 0.
    const GLfloat top = flipped ? v1 : 0, bottom = flipped ? 0 : v1;
    const GLfloat coords[] = {0, top, u1, top, 0, bottom, u1, bottom};
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Counts the frame, sets up a plain 2D state, draws the commands in list order and puts the
// caller's state back. The frame number moves on first, so that textures used below carry the
// current number when purge compares them.
void Compositor::execute(const DrawList& list, float scale, int pixelWidth, int pixelHeight) {
    ++frame_;
    SavedState saved;
    saved.take();
    glViewport(0, 0, pixelWidth, pixelHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with y = 0 at the top and growing downwards like the views'
    // coordinates.
    glOrthof(0, static_cast<GLfloat>(pixelWidth), static_cast<GLfloat>(pixelHeight), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied pixels and colours
    // With a buffer bound, GL would take the vertex pointers of drawQuad as offsets into that
    // buffer instead of addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Texture times current colour: this tints white text and fades images.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    for (const DrawCommand& c : list.commands()) {
        const float x0 = c.rect.x * scale, y0 = c.rect.y * scale;
        const float x1 = (c.rect.x + c.rect.width) * scale, y1 = (c.rect.y + c.rect.height) * scale;
        switch (c.kind) {
            case DrawCommand::Kind::kFill:
                setPremultipliedColor(c.color);
                drawQuad(x0, y0, x1, y1, nullptr, 0, 0, false);
                break;
            case DrawCommand::Kind::kTriangles: {
                std::vector<GLfloat> v;
                v.reserve(c.vertices.size() * 2);
                for (const Point& p : c.vertices) {
                    v.push_back(p.x * scale);
                    v.push_back(p.y * scale);
                }
                setPremultipliedColor(c.color);
                glDisable(GL_TEXTURE_2D);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glVertexPointer(2, GL_FLOAT, 0, v.data());
                // Rounded down to whole triangles: 8 points draw 6.
                glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(c.vertices.size() / 3 * 3));
                break;
            }
            case DrawCommand::Kind::kImage: {
                if (!c.image) break;
                const Texture* t = imageTexture(c.image);
                glBindTexture(GL_TEXTURE_2D, t->name);
                // All four channels carry the alpha because the pixels are premultiplied; fading
                // alpha alone would leave the colours too bright.
                glColor4f(c.alpha, c.alpha, c.alpha, c.alpha);
                // The part of the texture that the picture fills: 100 pixels in a texture 128 wide
                // end at 0.78125.
                drawQuad(x0, y0, x1, y1, t, static_cast<float>(t->width) / t->texWidth,
                         static_cast<float>(t->height) / t->texHeight, false);
                break;
            }
            case DrawCommand::Kind::kText: {
                // Text is rasterized at its final pixel size instead of being stretched: 17 points
                // at scale 1.5 are 25.5, rounded to 26.
                const int size = static_cast<int>(std::lround(c.fontSize * scale));
                // One point of slack: a text measured at one size may come out a pixel wider at another.
                const int wrap = c.wrap ? std::max(1, static_cast<int>(std::ceil((c.rect.width + 1) * scale))) : 0;
                // A wrap of 0 stands for unwrapped text, so wrapped text asks for at least 1
                // however narrow its rectangle is.
                const Texture* t = textTexture(c.text, size, wrap);
                if (!t) break;
                float left = x0;
                // Text wider than the rectangle sticks out evenly on both sides when centred, and
                // on the left when aligned right. Other alignments start at x0.
                if (c.alignment == TextAlignment::kCenter) left = (x0 + x1 - t->width) / 2;
                if (c.alignment == TextAlignment::kRight) left = x1 - t->width;
                const float top = std::round((y0 + y1 - t->height) / 2);
                // Whole pixels keep texels and screen pixels one to one, so the text stays sharp:
                // edges 10 and 110 with a text 41 wide give 39.5, drawn at 40.
                left = std::round(left);
                glBindTexture(GL_TEXTURE_2D, t->name);
                setPremultipliedColor(c.color);
                drawQuad(left, top, left + t->width, top + t->height, t, static_cast<float>(t->width) / t->texWidth,
                         static_cast<float>(t->height) / t->texHeight, false);
                break;
            }
            case DrawCommand::Kind::kClip:
                // A clip command replaces the scissor box and nothing here combines it with an
                // earlier one, so its rectangle must already be the whole clip in force.
                if (!c.clipped) {
                    glDisable(GL_SCISSOR_TEST);
                    break;
                }
                {
                    // Window rows count from the bottom.
                    const int left = static_cast<int>(std::floor(x0)), right = static_cast<int>(std::ceil(x1));
                    const int top = static_cast<int>(std::floor(y0)), bottom = static_cast<int>(std::ceil(y1));
                    glEnable(GL_SCISSOR_TEST);
                    // In a viewport 960 high, a clip from row 100 to row 300 starts at 960 - 300 =
                    // 660 and is 200 high. Edges were rounded outwards so partly covered pixels
                    // stay, and negative sizes, which GL rejects, become 0.
                    glScissor(left, pixelHeight - bottom, std::max(0, right - left), std::max(0, bottom - top));
                }
                break;
            case DrawCommand::Kind::kTexture:
                if (!c.texture) break;
                glBindTexture(GL_TEXTURE_2D, c.texture);
                glColor4f(c.alpha, c.alpha, c.alpha, c.alpha);
                {
                    Texture any;  // marks the quad as textured
                    // The texture's extent comes from the command, as its size is not known here.
                    drawQuad(x0, y0, x1, y1, &any, c.u1, c.v1, c.flipped);
                }
                break;
        }
    }
    saved.restore();
    purge();
}

// Runs after drawing, when textures used in this frame have age 0. A text last used in frame 10
// stays through frame 130 and goes in frame 131. An image's texture also goes as soon as the image
// itself is gone.
void Compositor::purge() {
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second.image.expired() || frame_ - it->second.usedAt > kKeepFrames) {
            glDeleteTextures(1, &it->second.name);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.usedAt > kKeepFrames) {
            glDeleteTextures(1, &it->second.name);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}
