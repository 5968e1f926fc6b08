/*
 * Draws images, animations, primitives and text on a Graphic, limited by the top of a clip stack
 * and optionally scaled about a centre. _beginDraw seeds the stack from the Graphic's clip and
 * _endDraw pops it; pushClipArea and popClipArea keep clipEmpty_ in step with the top. Image
 * regions and primitives are shifted by the top's offset and cut by arithmetic in unscaled
 * coordinates before scaling. Clipped animations and text that reaches past the area are cut by
 * switching the Graphic's own clip for one draw and putting it back.
 */
#include "gui/uigraphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/ImageRegion.h"
#include "gui/exception.h"
#include "gui/font.h"
#include "gui/image.h"

namespace gui {

namespace {

constexpr const char* kFile = "engine/ui_lib/src/game/UiGraphics";
constexpr const char* kEmptyStack =
    "Clip stack is empty, perhaps you called a draw funtion outside of _beginDraw() and _endDraw()?";
constexpr const char* kUnknownFormat = "Trying to draw an image of unknown format, must be an SkiaImage.";

bool isScaled(const ViewFactors* f) {
    return f != nullptr && (f->scaleX != 1 || f->scaleY != 1);
}

// The factors as the renderer takes them (scale x, scale y, centre x, centre y), none when unscaled.
const float* viewOf(const ViewFactors* f) {
    // Only the address of the first float is handed on, so ViewFactors must keep scaleX, scaleY,
    // centreX and centreY adjacent and in this order. The pointer is into the caller's factors and
    // is valid no longer than they are.
    return isScaled(f) ? &f->scaleX : nullptr;
}

void transformPoint(const ViewFactors* f, float& x, float& y) {
    if (!isScaled(f)) return;
    // The centre maps to itself: with scale 2 and centre 4, x = 10 gives 20 - 4 = 16 and x = 4
    // stays 4.
    x = x * f->scaleX + f->centreX * (1 - f->scaleX);
    y = y * f->scaleY + f->centreY * (1 - f->scaleY);
}

void transformRectangle(const ViewFactors* f, Rectangle& r) {
    if (!isScaled(f)) return;
    transformPoint(f, r.x, r.y);
    r.width *= f->scaleX;
    r.height *= f->scaleY;
}

// The part of r inside the clip area, in floats; false when it has no area.
bool intersect(const ClipRectangle& clip, Rectangle r, Rectangle& out) {
    const float left = std::max(r.x, clip.x);
    const float top = std::max(r.y, clip.y);
    const float width = std::min(r.x + r.width, clip.x + clip.width) - left;
    const float height = std::min(r.y + r.height, clip.y + clip.height) - top;
    // Written as a negation so that a NaN size counts as no area.
    if (!(width > 0) || !(height > 0)) return false;
    out = Rectangle(left, top, width, height);
    return true;
}

// Cuts the segment to the rectangle (both far edges inside); false when nothing of it is inside.
bool clipSegment(const Rectangle& r, float& x1, float& y1, float& x2, float& y2) {
    // Liang-Barsky clipping: the segment is start + t * (dx, dy) with t from 0 to 1, and each edge
    // may raise t0 or lower t1. From x = -50 to 150 against 0..100, the left edge gives t0 =
    // 50/200 = 0.25 and the right edge t1 = 150/200 = 0.75, so the piece runs from 0 to 100.
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    float t0 = 0;
    float t1 = 1;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {x1 - r.x, r.x + r.width - x1, y1 - r.y, r.y + r.height - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: the segment is either wholly outside it or not limited by it, and
        // the division below would be by zero.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float t = q[i] / p[i];
        // Negative p means the segment enters across this edge, positive that it leaves.
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    // The start is copied because x1 and y1 are overwritten before the far end is computed from
    // it.
    const float sx = x1;
    const float sy = y1;
    x1 = sx + dx * t0;
    y1 = sy + dy * t0;
    x2 = sx + dx * t1;
    y2 = sy + dy * t1;
    return true;
}

bool contains(const ClipRectangle& clip, float x, float y) {
    return clip.isPointInRect(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

// drawGameImage divides by this value, so it must not be 0.
float getGlobalUiScale() {
    return 1.0f;
}

// Turns a draw of a source region into its visible part and the matching source part. The source
// start moves by as much as the destination was cut at left and top; out is left untouched when
// nothing is visible.
bool clipImageRegion(const ClipRectangle& clip, float srcX, float srcY, float dstX, float dstY, float width,
                     float height, char flip, float sourceWidth, float sourceHeight, ClippedRegion& out) {
    const Rectangle d(dstX + clip.xOffset, dstY + clip.yOffset, width, height);
    Rectangle visible;
    if (!intersect(clip, d, visible)) return false;
    Rectangle source(srcX + visible.x - d.x, srcY + visible.y - d.y, visible.width, visible.height);
    // In a mirrored image a cut on one side of the screen removes the opposite side of the source.
    // A source 100 wide drawn at -20 against a clip from 0 shows 80 pixels: unflipped they start
    // at source x 20, flipped at 100 - 20 - 80 = 0. '~' applies both flips.
    if (flip == 'h' || flip == '~') source.x = sourceWidth - (srcX + visible.x - d.x) - visible.width;
    if (flip == 'v' || flip == '~') source.y = sourceHeight - (srcY + visible.y - d.y) - visible.height;
    out = {visible, source};
    return true;
}

UiGraphics::UiGraphics(Graphic* graphic) : graphic_(graphic) {}

// clipEmpty_ is a cached answer about the top area, so this has to run after a change of the
// stack.
void UiGraphics::updateClipEmpty() {
    if (clipStack_.empty()) {
        // Outside a pass nothing is hidden: primitives see the empty stack, images raise on it.
        clipEmpty_ = false;
        return;
    }
    const ClipRectangle& top = clipStack_.back();
    clipEmpty_ = top.width <= 0 || top.height <= 0;
}

void UiGraphics::_beginDraw() {
    // A pass starts from the facade's clip whatever an earlier pass left behind.
    clearClipStack();
    const ClipRect& c = graphic_->getClip();
    pushClipArea(Rectangle(std::trunc(c.x), std::trunc(c.y), std::trunc(c.width), std::trunc(c.height)));
    drawing_ = true;
}

void UiGraphics::_endDraw() {
    // Pops one area, the one from _beginDraw when pushes and pops were balanced; leftovers go at
    // the next _beginDraw.
    if (!clipStack_.empty()) popClipArea();
    drawing_ = false;
}

bool UiGraphics::pushClipArea(Rectangle area) {
    const bool result = Graphics::pushClipArea(area);
    updateClipEmpty();
    return result;
}

void UiGraphics::popClipArea() {
    Graphics::popClipArea();
    updateClipEmpty();
}

// The order of the tests matters: under an empty clip area the call returns false even for a null
// image; otherwise an empty stack or a null image raises. An image without an excerpt also gives
// false.
bool UiGraphics::mayDrawImage(Image* image) {
    if (clipEmpty_) return false;
    if (clipStack_.empty()) throw Exception(kEmptyStack, "?", kFile, __LINE__);
    if (image == nullptr) throw Exception(kUnknownFormat, "?", kFile, __LINE__);
    return image->excerpt() != nullptr;
}

namespace {

// The excerpt's angle and scale follow the draw only where it asks for other than the neutral values.
void applyAngleAndScale(ImageExcerpt* excerpt, float scaleX, float scaleY, float angle) {
    if (angle != 0) excerpt->setAngle(angle);
    if (scaleX != 1 || scaleY != 1) excerpt->setScale(scaleX, scaleY);
}

int flipOfTag(int tag) {
    switch (tag) {
        case 3:
            return '~';
        case 2:
            return 'v';
        case 1:
            return 'h';
        default:
            return 0;
    }
}

}  // namespace

// Needs a non-empty clip stack and the excerpt's flip already set, since both decide which source
// part is visible.
void UiGraphics::drawExcerptRegion(ImageExcerpt* excerpt, int srcX, int srcY, int dstX, int dstY, int width,
                                   int height, const ViewFactors* factors) {
    ClippedRegion part;
    if (!clipImageRegion(clipStack_.back(), static_cast<float>(srcX), static_cast<float>(srcY),
                         static_cast<float>(dstX), static_cast<float>(dstY), static_cast<float>(width),
                         static_cast<float>(height), static_cast<char>(excerpt->getFlip()),
                         static_cast<float>(excerpt->getWidth()), static_cast<float>(excerpt->getHeight()),
                         part))
        return;
    const ImageRegion source{part.source.x, part.source.y, part.source.width, part.source.height, 0};
    excerpt->drawInRect(graphic_, &source, viewOf(factors), part.destination.x, part.destination.y);
}

void UiGraphics::drawImageRegion(Image* image, int srcX, int srcY, int dstX, int dstY, int width, int height,
                                 float scaleX, float scaleY, float angle, const ViewFactors* factors) {
    // A null image is ignored here, while drawImage can raise for it; the flip stays whatever the
    // excerpt holds.
    if (image == nullptr || clipEmpty_) return;
    if (clipStack_.empty()) throw Exception(kEmptyStack, "?", kFile, __LINE__);
    auto* excerpt = dynamic_cast<ImageExcerpt*>(image->excerpt());
    if (excerpt == nullptr) return;
    applyAngleAndScale(excerpt, scaleX, scaleY, angle);
    drawExcerptRegion(excerpt, srcX, srcY, dstX, dstY, width, height, factors);
}

void UiGraphics::drawImage(Image* image, int dstX, int dstY, const ViewFactors* factors, float scaleX,
                           float scaleY, float angle) {
    if (!mayDrawImage(image)) return;
    auto* excerpt = dynamic_cast<ImageExcerpt*>(image->excerpt());
    // Without a still image the draw goes to the animation path, unclipped and with scale 1 and
    // angle 0 instead of the arguments given.
    if (excerpt == nullptr) {
        drawAnimation(image, dstX, dstY, true, factors);
        return;
    }
    applyAngleAndScale(excerpt, scaleX, scaleY, angle);
    // Set before drawExcerptRegion, which reads the flip back to pick the source part.
    excerpt->setFlip(flipOfTag(image->tag()));
    drawExcerptRegion(excerpt, 0, 0, dstX, dstY, image->width(), image->height(), factors);
}

void UiGraphics::drawAnimationAt(AnimExcerpt* animation, int x, int y, bool unclipped,
                                 const ViewFactors* factors, const Rectangle* within) {
    const ClipRectangle& top = clipStack_.back();
    const int ax = x + static_cast<int>(top.xOffset);
    const int ay = y + static_cast<int>(top.yOffset);
    const float fx = static_cast<float>(ax);
    const float fy = static_cast<float>(ay);
    if (unclipped) {
        // Only the draw position is tested, clip offset included, and a position on the border
        // counts as outside; the extent of the animation plays no part. within has no effect on a
        // clipped draw.
        if (within != nullptr && !(within->x < fx && fx < within->x + within->width && within->y < fy &&
                                   fy < within->y + within->height))
            return;
        animation->draw(graphic_, 0, viewOf(factors), fx, fy, 1, 1, 0);
        return;
    }
    // The animation draws as a whole: the facade's clip is switched to the clip area around it.
    const ClipRect saved = graphic_->getClip();
    // A copy, because it is scaled next: the facade's clip has to cover the area where the scaled
    // picture lands, and the stack must stay as it is.
    Rectangle area = top;
    transformRectangle(factors, area);
    graphic_->setClip(area.x, area.y, area.width, area.height);
    animation->draw(graphic_, 0, viewOf(factors), fx, fy, 1, 1, 0);
    graphic_->setClip(saved.x, saved.y, saved.width, saved.height);
}

void UiGraphics::drawAnimation(Image* image, int x, int y, bool unclipped, const ViewFactors* factors) {
    if (!mayDrawImage(image)) return;
    if (auto* animation = dynamic_cast<AnimExcerpt*>(image->excerpt()))
        drawAnimationAt(animation, x, y, unclipped, factors, nullptr);
}

void UiGraphics::drawAnimationInRect(Image* image, int x, int y, bool unclipped, const ViewFactors* factors,
                                     int rx, int ry, int rw, int rh) {
    if (!mayDrawImage(image)) return;
    const Rectangle within(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rw),
                           static_cast<float>(rh));
    if (auto* animation = dynamic_cast<AnimExcerpt*>(image->excerpt()))
        drawAnimationAt(animation, x, y, unclipped, factors, &within);
}

void UiGraphics::drawPoint(int x, int y, const ViewFactors* factors) {
    // Outside a pass the stack is empty and primitives draw nothing, where images raise.
    if (clipEmpty_ || color_.a == 0 || clipStack_.empty()) return;
    const ClipRectangle& top = clipStack_.back();
    float px = static_cast<float>(x) + top.xOffset;
    float py = static_cast<float>(y) + top.yOffset;
    // The test comes before the scaling, because the clip area is kept in unscaled coordinates.
    if (!contains(top, px, py)) return;
    graphic_->setColor(packedColor_);
    transformPoint(factors, px, py);
    graphic_->drawPoint(px, py);
}

void UiGraphics::drawLine(int x1, int y1, int x2, int y2, const ViewFactors* factors) {
    if (clipEmpty_ || color_.a == 0 || clipStack_.empty()) return;
    const ClipRectangle& top = clipStack_.back();
    float ax = static_cast<float>(x1) + top.xOffset;
    float ay = static_cast<float>(y1) + top.yOffset;
    float bx = static_cast<float>(x2) + top.xOffset;
    float by = static_cast<float>(y2) + top.yOffset;
    // An end outside: the piece inside the clip area, if the segment crosses it at all.
    if (!(contains(top, ax, ay) && contains(top, bx, by)) && !clipSegment(top, ax, ay, bx, by)) return;
    graphic_->setColor(packedColor_);
    transformPoint(factors, ax, ay);
    transformPoint(factors, bx, by);
    graphic_->drawLine(ax, ay, bx, by);
}

void UiGraphics::drawClippedRectangle(const Rectangle& rectangle, const ViewFactors* factors, bool filled) {
    if (clipEmpty_ || color_.a == 0 || clipStack_.empty()) return;
    const ClipRectangle& top = clipStack_.back();
    Rectangle r;
    // The rectangle is cut before it is scaled, in the same order as points and lines.
    if (!intersect(top,
                   Rectangle(rectangle.x + top.xOffset, rectangle.y + top.yOffset, rectangle.width,
                             rectangle.height),
                   r))
        return;
    graphic_->setColor(packedColor_);
    transformRectangle(factors, r);
    if (filled) {
        graphic_->fillRect(r.x, r.y, r.width, r.height);
    } else {
        graphic_->drawRect(r.x, r.y, r.width, r.height);
    }
}

void UiGraphics::fillRectangle(const Rectangle& rectangle, const ViewFactors* factors, int cornerRadius) {
    drawClippedRectangle(rectangle, factors, true);
}

void UiGraphics::drawRectangle(const Rectangle& rectangle, const ViewFactors* factors, int cornerRadius) {
    drawClippedRectangle(rectangle, factors, false);
}

void UiGraphics::drawArc(int angle1, int angle2, const ViewFactors* factors, bool filled,
                         const Rectangle& bounds) {
    drawClippedRectangle(bounds, factors, filled);
}

// Stores the colour twice: as given for the alpha tests, and packed as ARGB for the facade. a 255,
// r 16, g 32, b 48 pack to 0xFF102030. Nothing reaches the facade until a draw passes packedColor_
// on.
void UiGraphics::setColor(const Color& color) {
    color_ = color;
    // Channels are masked so that out-of-range values cannot bleed into their neighbours.
    packedColor_ = (static_cast<uint32_t>(color.a & 0xFF) << 24) |
                   (static_cast<uint32_t>(color.r & 0xFF) << 16) |
                   (static_cast<uint32_t>(color.g & 0xFF) << 8) | static_cast<uint32_t>(color.b & 0xFF);
}

namespace {

// Whether the text, drawn at (x, y) with the alignment and every shader copy, stays inside the clip area.
bool textInside(const ClipRectangle& clip, const Font& font, const std::string& text, int x, int y,
                int alignment, const std::vector<FontShader>& shaders) {
    const int width = font.getWidth(text);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    // With x = 100 and a width of 41, CENTER starts at 100 - 20 = 80 and RIGHT at 59.
    float left = static_cast<float>(alignment == Graphics::RIGHT    ? x - width
                                    : alignment == Graphics::CENTER ? x - width / 2
                                                                    : x);
    float top = static_cast<float>(y);
    float right = left + static_cast<float>(width);
    float bottom = top + static_cast<float>(lines * font.getHeight());
    // Starting from 0 keeps the plain text's box inside the result, so shader offsets can only
    // enlarge it: dx values of -2 and 3 widen it by 2 on the left and 3 on the right.
    float minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
    for (const FontShader& s : shaders) {
        minDx = std::min(minDx, s.dx);
        maxDx = std::max(maxDx, s.dx);
        minDy = std::min(minDy, s.dy);
        maxDy = std::max(maxDy, s.dy);
    }
    left += minDx;
    right += maxDx;
    top += minDy;
    bottom += maxDy;
    return left >= clip.x && top >= clip.y && right <= clip.x + clip.width && bottom <= clip.y + clip.height;
}

}  // namespace

// Unlike images, text may be drawn outside a pass: it is then neither shifted nor cut.
void UiGraphics::drawText(const std::string& text, int x, int y, const ViewFactors* factors, int alignment) {
    if (clipEmpty_ || color_.a == 0) return;
    if (!clipStack_.empty()) {
        x = static_cast<int>(static_cast<float>(x) + clipStack_.back().xOffset);
        y = static_cast<int>(static_cast<float>(y) + clipStack_.back().yOffset);
    }
    graphic_->setColor(packedColor_);
    const float* view = viewOf(factors);
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const std::vector<FontShader> shaders =
        font_ != nullptr ? font_->getShaders() : std::vector<FontShader>();
    // System-font text is drawn as whole images of the text: one that reaches past the clip area is cut by
    // the facade's clip rectangle, switched around it as for animations.
    const bool cut = !clipStack_.empty() && (font_ == nullptr || !textInside(clipStack_.back(), *font_, text,
                                                                             x, y, alignment, shaders));
    const ClipRect saved = graphic_->getClip();
    if (cut) {
        Rectangle area = clipStack_.back();
        transformRectangle(factors, area);
        graphic_->setClip(area.x, area.y, area.width, area.height);
    }
    // Without a font the text is not measured, so it is cut whenever there is a clip area, and it
    // is drawn with LEFT whatever the alignment asked for.
    if (font_ == nullptr) {
        graphic_->drawString(text.c_str(), LEFT, packedColor_, view, fx, fy);
    } else {
        graphic_->setFontSize(font_->getSize());
        // With shaders the plain string is not drawn; each shader draws the text once, in list
        // order.
        if (shaders.empty()) graphic_->drawString(text.c_str(), alignment, packedColor_, view, fx, fy);
        for (const FontShader& s : shaders)
            graphic_->drawShaderString(text.c_str(), alignment, packedColor_, s.color, view, fx, fy, s.value,
                                       s.dx, s.dy);
    }
    if (cut) graphic_->setClip(saved.x, saved.y, saved.width, saved.height);
}

// x and y are taken as they are, without the clip offset that the other image draws add, and view
// is passed on unchanged. Clipping is done in whole pixels.
void UiGraphics::drawGameImage(GameImage* image, const ImageRegion* region, const float* view, int x, int y,
                               bool clipped, int blendKind) {
    if (region == nullptr || image == nullptr) return;
    const float s = 1 / getGlobalUiScale();
    ImageRegion drawn = *region;
    int drawX = x;
    int drawY = y;
    if (clipped && !clipStack_.empty()) {
        const ClipRectangle& top = clipStack_.back();
        const int cx = static_cast<int>(top.x);
        const int cy = static_cast<int>(top.y);
        const int w = static_cast<int>(s * region->width);
        const int h = static_cast<int>(s * region->height);
        const int ix = std::max(x, cx);
        const int iy = std::max(y, cy);
        const int iw = std::min(x + w, cx + static_cast<int>(top.width)) - ix;
        const int ih = std::min(y + h, cy + static_cast<int>(top.height)) - iy;
        if (iw <= 0 || ih <= 0) return;
        // What was cut on screen is divided by s to give source units. With s = 1, a region at x
        // 10 and 50 wide, drawn at 0 against a clip that starts at 20, becomes a region at x 30,
        // 30 wide, drawn at 20.
        drawn = {region->x + static_cast<float>(ix - x) / s, region->y + static_cast<float>(iy - y) / s,
                 static_cast<float>(iw) / s, static_cast<float>(ih) / s, 0};
        drawX = ix;
        drawY = iy;
    }
    const float fx = static_cast<float>(drawX);
    const float fy = static_cast<float>(drawY);
    image->drawRegion(graphic_, &drawn, view, drawX, drawY, 0, blendKind, fx, fy, fx, fy, s, s, 0, 0);
}

}  // namespace gui
