/*
 * Turns drawing calls into queued renderer commands while remembering the colour, blend pair, clip
 * and font size that later calls build on. Shapes and images queue their blend pair first and then
 * the geometry. Clip changes go through one helper that stores and queues the rectangle together.
 * GUI images and text are not queued here but handed to installed backends, and without a backend
 * those calls draw nothing.
 */
#include "engine_video/opengl/Graphic.h"

#include <GLES/gl.h>

#include <algorithm>

#include "engine_util/RectUtil.h"
#include "engine_util/TextureData.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/gles_graphics.h"

namespace {

// Not owned: whoever installs the backend must keep it alive while text may be drawn, or install
// null first.
GraphicTextBackend* g_textBackend = nullptr;

// Swaps bytes 0 and 2 and leaves alpha and green alone: 0xFF112233 becomes 0xFF332211. Applying it
// twice gives the input back, so the setter and the getter can share it.
uint32_t swapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
}

}  // namespace

void setGraphicTextBackend(GraphicTextBackend* backend) {
    g_textBackend = backend;
}

Graphic::Graphic(EGLWindow* window)
    : blendSource_(GL_SRC_ALPHA), blendDestination_(GL_ONE_MINUS_SRC_ALPHA), window_(window) {
    // The starting clip is only stored, not queued. Without a window it stays 0 by 0 until setClip
    // is called.
    if (window) {
        clip_.width = window->getWidth();
        clip_.height = window->getHeight();
    }
}

Graphic::~Graphic() = default;

std::unique_ptr<Graphic> graphicNew(EGLWindow* window) {
    return std::make_unique<Graphic>(window);
}

void Graphic::setColor(uint32_t argb) {
    color_ = swapRedBlue(argb);
}
uint32_t Graphic::getColor() const {
    return swapRedBlue(color_);
}

void Graphic::drawImage(TextureData* texture, const SourceRect* region, const float* view, int pivotX,
                        int pivotY, int flip, int blendKind, float x, float y, float anchorX, float anchorY,
                        float scaleX, float scaleY, float angle, float secondAngle) {
    if (!texture) return;
    RenderCommand c;
    if (region) {
        // Written as a negated comparison so that a NaN size is rejected along with zero and
        // negative ones.
        if (!(region->width > 0) || !(region->height > 0)) return;
        c.srcX = region->x;
        c.srcY = region->y;
        c.srcWidth = region->width;
        c.srcHeight = region->height;
    } else {
        c.srcWidth = static_cast<float>(texture->imageWidth);
        c.srcHeight = static_cast<float>(texture->imageHeight);
    }
    const BlendPair pair = blendModePair(blendKind);
    // The pair is kept for the getters as well as queued, and it is queued before the image it
    // applies to.
    blendSource_ = pair.source;
    blendDestination_ = pair.destination;
    queueBlend(pair.source, pair.destination);

    c.texture = texture;
    // An image takes its colour from the texture; the colour set with setColor affects only lines
    // and rectangles.
    c.color = texture->color;
    c.pixelType = texture->pixelType;
    // Pivots are narrowed to 16 bits, so they must lie within -32768 to 32767.
    c.pivotX = static_cast<int16_t>(pivotX);
    c.pivotY = static_cast<int16_t>(pivotY);
    c.flip = flip;
    c.x = x;
    c.y = y;
    c.anchorX = anchorX;
    c.anchorY = anchorY;
    c.scaleX = scaleX;
    c.scaleY = scaleY;
    c.angle = angle;
    c.secondAngle = secondAngle;
    // A view is four floats, copied so that the caller's array need not outlive the call. With no
    // view the command keeps its default.
    if (view) std::copy(view, view + 4, c.view);
    queueImage(c);
}

void Graphic::drawGameImage(GameImage* image, const ImageRegion* region, const float* view, float x,
                            float y) {
    if (!region || !uiGraphics_) return;
    uiGraphics_->drawGameImage(image, region, view, truncateToInt(x), truncateToInt(y),
                               uiGraphics_->isClipped(), 3);
}

void Graphic::queueStandardBlend() {
    blendSource_ = GL_SRC_ALPHA;
    blendDestination_ = GL_ONE_MINUS_SRC_ALPHA;
    queueBlend(blendSource_, blendDestination_);
}

void Graphic::drawLine(float x1, float y1, float x2, float y2) {
    queueStandardBlend();
    queueLine(color_, GL_UNSIGNED_BYTE, x1, y1, x2, y2);
}

void Graphic::drawRect(float x, float y, float w, float h) {
    // The left and top edges move in by one while the right and bottom stay put: (10, 20, 50, 30)
    // is queued as (11, 21, 49, 29), still ending at 60 and 50.
    queueStandardBlend();
    queueRect(color_, GL_UNSIGNED_BYTE, x + 1, y + 1, w - 1, h - 1);
}

void Graphic::fillRect(float x, float y, float w, float h) {
    queueStandardBlend();
    queueFillRect(color_, GL_UNSIGNED_BYTE, x, y, w, h);
}

void Graphic::storeAndQueueClip(const ClipRect& rect) {
    // The stored clip keeps its fractions, and only the queued copy is converted to integers.
    clip_ = rect;
    queueClip(truncateToInt(rect.x), truncateToInt(rect.y), truncateToInt(rect.width),
              truncateToInt(rect.height));
}

void Graphic::setClip(float x, float y, float w, float h) {
    storeAndQueueClip({x, y, w, h, 0});
}

void Graphic::clipRect(float x, float y, float w, float h) {
    RectF snapped;
    // The result becomes the current clip, so repeated calls build on each other until setClip or
    // restoreClip replaces it.
    intersectRectSnapped({x, y, w, h}, {clip_.x, clip_.y, clip_.width, clip_.height}, snapped);
    storeAndQueueClip({snapped.x, snapped.y, snapped.width, snapped.height, 0});
}

void Graphic::restoreClip() {
    // There is one saved clip, not a stack: a second saveClip overwrites the first, and restoring
    // leaves it in place. With nothing saved, this sets an empty clip.
    storeAndQueueClip(savedClip_);
}

void Graphic::drawString(const char* text, int anchor, uint32_t color, const float* view, float x, float y) {
    if (!text || !*text || !g_textBackend) return;
    g_textBackend->drawString(*this, text, truncateToInt(x), truncateToInt(y), color, anchor, 0, fontSize_,
                              view);
}

void Graphic::drawSizedString(const char* text, int anchor, uint32_t color, int size, int style,
                              const float* view, float x, float y) {
    // The size is set before the text is checked, so it changes even when nothing is drawn, and
    // later drawString calls use it. Only the low byte is kept: 300 becomes 44.
    setFontSize(size);
    if (!text || !*text || !g_textBackend) return;
    g_textBackend->drawString(*this, text, truncateToInt(x), truncateToInt(y), color, anchor, style,
                              fontSize_, view);
}

// The unnamed float is accepted but has no effect on the drawing.
void Graphic::drawShaderString(const char* text, int anchor, uint32_t color, uint32_t shadowColor,
                               const float* view, float x, float y, float, float dx, float dy) {
    if (!text || !*text || !g_textBackend) return;
    g_textBackend->drawShadowed(*this, text, truncateToInt(x), truncateToInt(y), color, anchor, fontSize_, dx,
                                dy, shadowColor, view);
}
