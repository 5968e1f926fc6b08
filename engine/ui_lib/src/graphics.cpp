/*
 * Keeps the stack of clip areas for nested drawing and turns the simple image and text calls into
 * region and font draws. Each push takes an area relative to the current top entry, makes it
 * absolute and trims it against that entry. Pushes and pops have to be paired, as popping or
 * reading an empty stack raises an Exception.
 */
#include "gui/graphics.h"

#include "gui/exception.h"
#include "gui/font.h"
#include "gui/image.h"

namespace gui {

namespace {
constexpr const char* kFile = "engine/ui_lib/src/graphics";
}

bool Graphics::pushClipArea(Rectangle area) {
    // A negative size still pushes a default entry, so the caller's matching popClipArea stays
    // balanced.
    if (area.width < 0 || area.height < 0) {
        clipStack_.emplace_back();
        return true;
    }
    if (clipStack_.empty()) {
        clipStack_.emplace_back(area, area.x, area.y);
        return true;
    }
    const ClipRectangle top = clipStack_.back();
    // The offsets keep the unclipped origin while x and y are trimmed below. With top x 10,
    // xOffset 10 and width 100, an area at -5 of width 20 gets xOffset 5, then x 10 and width 15.
    ClipRectangle entry(area, top.xOffset + area.x, top.yOffset + area.y);
    entry.x = area.x + top.xOffset;
    entry.y = area.y + top.yOffset;
    if (entry.x < top.x) {
        entry.width -= top.x - entry.x;
        entry.x = top.x;
    }
    if (entry.y < top.y) {
        entry.height -= top.y - entry.y;
        entry.y = top.y;
    }
    if (entry.x + entry.width > top.x + top.width) {
        entry.width = top.x + top.width - entry.x;
        if (entry.width < 0) entry.width = 0;
    }
    if (entry.y + entry.height > top.y + top.height) {
        entry.height = top.y + top.height - entry.y;
        if (entry.height < 0) entry.height = 0;
    }
    const bool intersects = entry.isIntersecting(top);
    clipStack_.push_back(entry);
    return intersects;
}

void Graphics::popClipArea() {
    if (clipStack_.empty()) throw Exception("Tried to pop clip area from empty stack.", "?", kFile, __LINE__);
    clipStack_.pop_back();
}

const ClipRectangle& Graphics::getCurrentClipArea() {
    if (clipStack_.empty()) throw Exception("The clip area stack is empty.", "?", kFile, __LINE__);
    return clipStack_.back();
}

void Graphics::drawImage(Image* image, int dstX, int dstY, const ViewFactors* factors, float scaleX,
                         float scaleY, float angle) {
    if (image == nullptr) return;
    drawImageRegion(image, 0, 0, dstX, dstY, image->width(), image->height(), scaleX, scaleY, angle, factors);
}

void Graphics::drawFlippedImage(Image* image, int flip, const ViewFactors* factors, int dstX, int dstY,
                                float scaleX, float scaleY, float angle) {
    if (image == nullptr) return;
    // The flip value is stored on the image itself and stays there after the call.
    image->setTag(flip);
    drawImage(image, dstX + image->x(), dstY + image->y(), factors, scaleX, scaleY, angle);
}

void Graphics::drawText(const std::string& text, int x, int y, const ViewFactors* factors, int alignment) {
    if (font_ == nullptr) throw Exception("No font set.", "?", kFile, __LINE__);
    switch (alignment) {
        case LEFT:
            break;
        // x is the right edge here and the middle for CENTER: with x 100 and a width of 30, the
        // text starts at 70 or 85.
        case RIGHT:
            x -= font_->getWidth(text);
            break;
        case CENTER:
            x -= font_->getWidth(text) / 2;
            break;
        default:
            throw Exception("Unknown alignment.", "?", kFile, __LINE__);
    }
    font_->drawString(this, text, x, y, 0);
}

}  // namespace gui
