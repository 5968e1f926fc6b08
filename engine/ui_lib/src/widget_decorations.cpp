// The widget's decorations: image layers and the images it holds, the nine-grid, the frame and corner grip,
// and the static and animated icons.
//
// Sections: image holds; image layers; nine-grid; frame and corner grip; icons.
#include <algorithm>
#include <cstdint>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/PlatformServices.h"
#include "gui/graphics.h"
#include "gui/widget.h"

namespace gui {

namespace {

// Pieces one nine-grid draw may queue: a centre of 1-pixel tiles over a large widget would otherwise
// queue millions of draws a frame.
constexpr int kMaxNineGridPieces = 4096;

// An angle of 0 and a scale of -1 mean leave as is, so an excerpt rotated earlier cannot be turned
// back to 0 here. An image whose excerpt is of neither kind is left alone.
void applyExcerptTransform(Image* image, int angle, float scale) {
    if (image == nullptr) return;
    if (auto* still = dynamic_cast<ImageExcerpt*>(image->excerpt())) {
        if (angle != 0) still->setAngle(static_cast<float>(angle));
        if (scale != -1.0f) still->setScale(scale, scale);
    } else if (auto* anim = dynamic_cast<AnimExcerpt*>(image->excerpt())) {
        if (angle != 0) anim->setAngle(static_cast<float>(angle));
        if (scale != -1.0f) anim->setScale(scale, scale);
    }
}

}  // namespace

// Image holds

void Widget::holdImage(Image* image, bool owned) {
    // A hold is one entry per image, however many layers and icons show it, so the image is not
    // deleted twice. Holding again changes nothing, whatever owned says.
    if (image == nullptr || holdsImage(image)) return;
    // An unshared image that is not handed over stays with the caller and gets no hold.
    if (!owned && !image->isShared()) return;
    heldImages_.emplace_back(image);
}

bool Widget::holdsImage(const Image* image) const {
    return std::any_of(heldImages_.begin(), heldImages_.end(),
                       [image](const ImageHold& h) { return h.get() == image; });
}

// Looks through the three places that can show an image: still icon, animated icon and layers.
// letGoImage relies on it to keep an image that one of them still uses.
bool Widget::showsImage(const Image* image) const {
    if (image == nullptr) return false;
    if (icon_ == image || animIcon_.image == image) return true;
    return std::any_of(images_.begin(), images_.end(),
                       [image](const WidgetImage& l) { return l.image == image; });
}

// Callers must first clear the slot that showed the image, or showsImage keeps the hold. An image
// without a hold is returned as it came; one shown elsewhere gives null and stays held; otherwise
// deleteIt ends the hold and gives null, or the released pointer passes to the caller.
Image* Widget::letGoImage(Image* image, bool deleteIt) {
    if (image == nullptr) return nullptr;
    auto it = std::find_if(heldImages_.begin(), heldImages_.end(),
                           [image](const ImageHold& h) { return h.get() == image; });
    if (it == heldImages_.end()) return image;
    if (showsImage(image)) return nullptr;
    ImageHold hold = std::move(*it);
    heldImages_.erase(it);
    if (deleteIt) {
        hold.reset();
        return nullptr;
    }
    return hold.release();
}

// Image layers

bool Widget::addImageByName(bool show, const std::string& name, int flip, const Color& color, int x, int y,
                            float scaleX, float scaleY, float angle) {
    // The switch is set even when nothing is added: show false turns layer drawing off and keeps
    // the existing layers.
    drawImageLayers_ = show;
    if (!show) return false;
    std::unique_ptr<Image> image = Image::load(name, true);
    if (!image) return false;
    images_.push_back({image.get(), flip, color, x, y, scaleX, scaleY, angle});
    holdImage(image.release(), true);
    return true;
}

bool Widget::addImage(bool show, Image* image, bool owned, int flip, const Color& color, int x, float scaleX,
                      float scaleY, float angle, int y) {
    drawImageLayers_ = show;
    if (image == nullptr || !show) return false;
    images_.push_back({image, flip, color, x, y, scaleX, scaleY, angle});
    holdImage(image, owned);
    return true;
}

bool Widget::addImage(bool show, const WidgetImage& layer, bool owned) {
    return addImage(show, layer.image, owned, layer.flip, layer.color, layer.x, layer.scaleX, layer.scaleY,
                    layer.angle, layer.y);
}

void Widget::replaceImageByName(const std::string& name, int index) {
    std::unique_ptr<Image> image = Image::load(name, true);
    // A failed load or a bad index leaves the layer as it was, and the unique_ptr frees the unused
    // image.
    if (!image || index < 0 || static_cast<size_t>(index) >= images_.size()) return;
    Image* old = images_[index].image;
    images_[index].image = image.get();
    holdImage(image.release(), true);
    // The old image goes after the layer points to the new one; if another layer or an icon shows
    // it, it stays held.
    letGoImage(old, true);
}

void Widget::replaceImage(Image* image, int index, bool owned, int angle, float scale) {
    if (image == nullptr || index < 0 || static_cast<size_t>(index) >= images_.size()) return;
    if (dynamic_cast<ImageExcerpt*>(image->excerpt()) != nullptr) applyExcerptTransform(image, angle, scale);
    Image* old = images_[index].image;
    images_[index].image = image;
    holdImage(image, owned);
    if (old != image) letGoImage(old, true);
}

void Widget::setImageMode(Image* image, int flip) {
    // Stops at the first match, so of two layers with the same image the one drawn first changes.
    for (WidgetImage& layer : images_) {
        if (layer.image == image) {
            layer.flip = flip;
            return;
        }
    }
}

void Widget::setImageColor(Image* image, const Color& color) {
    for (WidgetImage& layer : images_) {
        if (layer.image == image) {
            layer.color = color;
            return;
        }
    }
}

void Widget::setImageColorByName(Image* image, const Color& color) {
    if (image == nullptr) return;
    for (WidgetImage& layer : images_) {
        // Compares names, so a different Image object loaded under the same name matches too.
        if (layer.image != nullptr && layer.image->name() == image->name()) {
            layer.color = color;
            return;
        }
    }
}

void Widget::moveImageUp(Image* image) {
    // Up means towards the front of the list, which drawImageBackground draws earlier, so the
    // layer moves further back on screen. Reaching index 0 also makes it the layer that
    // drawImageBackground sends through drawLayer, where the nine-grid applies. The loop starts at
    // 1 because index 0 has nowhere to go.
    for (size_t i = 1; i < images_.size(); ++i) {
        if (images_[i].image == image) {
            std::swap(images_[i], images_[i - 1]);
            return;
        }
    }
}

void Widget::moveImageDown(Image* image) {
    for (size_t i = 0; i + 1 < images_.size(); ++i) {
        if (images_[i].image == image) {
            std::swap(images_[i], images_[i + 1]);
            return;
        }
    }
}

void Widget::removeImage(Image* image, bool deleteIt) {
    auto it = std::find_if(images_.begin(), images_.end(),
                           [image](const WidgetImage& l) { return l.image == image; });
    if (it == images_.end()) return;
    // Erased before letGoImage, which would otherwise still find the image in this layer.
    images_.erase(it);
    letGoImage(image, deleteIt);
}

void Widget::removeImageByName(Image* image, bool deleteIt) {
    if (image == nullptr) return;
    const std::string name = image->name();
    auto it = std::find_if(images_.begin(), images_.end(), [&name](const WidgetImage& l) {
        return l.image != nullptr && l.image->name() == name;
    });
    if (it == images_.end()) return;
    // The removed layer's own image goes; the image given only names it and stays with its holder.
    Image* removed = it->image;
    images_.erase(it);
    letGoImage(removed, deleteIt);
}

// A null result means a bad index, an empty layer, or an image that was deleted or is still shown
// elsewhere. An image without a hold is returned even with deleteIt set, as it was not this
// widget's to delete.
Image* Widget::removeImageAt(int index, bool deleteIt) {
    if (index < 0 || static_cast<size_t>(index) >= images_.size()) return nullptr;
    Image* image = images_[index].image;
    images_.erase(images_.begin() + index);
    return letGoImage(image, deleteIt);
}

void Widget::clearImages(bool deleteIt) {
    std::vector<WidgetImage> layers;
    layers.swap(images_);
    for (const WidgetImage& layer : layers) letGoImage(layer.image, deleteIt);
    // With show false this adds no layer; it is called to switch layer drawing off.
    addImage(false, nullptr, false, 0, Color(), 0, 1, 1, 0, 0);
}

void Widget::drawLayer(Graphics* graphics, size_t index, int offsetX, int offsetY) {
    if (index >= images_.size() || images_[index].image == nullptr) return;
    const WidgetImage layer = images_[index];
    nineGridImageRect_ = layer.image->area();
    if (drawNineGrid(graphics, layer, offsetX, offsetY, layer.scaleX, layer.scaleY)) return;
    graphics->drawFlippedImage(layer.image, layer.flip, drawFactors_.get(), layer.x + offsetX,
                               layer.y + offsetY, 1, 1, 0);
}

void Widget::drawLayerPlain(Graphics* graphics, size_t index, int x, int y) {
    if (index >= images_.size() || images_[index].image == nullptr) return;
    const WidgetImage& layer = images_[index];
    graphics->drawFlippedImage(layer.image, layer.flip, drawFactors_.get(), layer.x + x, layer.y + y, 1, 1,
                               0);
}

bool Widget::drawImageBackground(Graphics* graphics) {
    if (!drawImageLayers_ || images_.empty()) return false;
    // Layer 0 is the background that may be tiled as a nine-grid; the rest are drawn plainly over
    // it. A false result means that layers are switched off or there are none.
    drawLayer(graphics, 0);
    for (size_t i = 1; i < images_.size(); ++i) drawLayerPlain(graphics, i, 0, 0);
    return true;
}

// Nine-grid

bool Widget::drawNineGrid(Graphics* graphics, const WidgetImage& layer, int x, int y, float scaleX,
                          float scaleY) {
    nineGridDrawn_ = drawImageNineGrid(graphics, layer, nineGrid_, x, y, scaleX, scaleY);
    return nineGridDrawn_;
}

namespace {

// The slicing of one nine-grid draw over a W x H area, in whole pixels: left and top borders l and t,
// centre tiles of cw x ch, right and bottom borders rw and bh.
struct NineGridSlices {
    // One layout serves source and target: the source is cut at l, l + cw and t, t + ch, while in
    // the target the far borders start at W - rw and H - bh.
    int l, t, cw, ch, rw, bh, W, H;
    bool horizontal, vertical;
};

// Queues the pieces of one nine-grid draw until the budget runs out; pieces without area are skipped.
class NineGridPieces {
public:
    NineGridPieces(Graphics* graphics, Image* image, const NineGridSlices& s, int x, int y, float sx,
                   float sy, const ViewFactors* f)
        : graphics_(graphics), image_(image), s_(s), x_(x), y_(y), sx_(sx), sy_(sy), factors_(f) {}

    // The centre tiles, row by row.
    void centre() {
        // remainH and remainW count down what is left to cover, so the last tile is cut to fit.
        // With W 100, l and rw 10 and cw 30, the 80 pixels are covered by tiles of 30, 30 and 20
        // at 10, 40 and 70.
        for (int j = 0, remainH = s_.H - s_.t - s_.bh; remainH > 0 && !spent(); ++j, remainH -= s_.ch) {
            for (int i = 0, remainW = s_.W - s_.l - s_.rw; remainW > 0; ++i, remainW -= s_.cw) {
                if (!draw(s_.l, s_.t, s_.l + i * s_.cw, s_.t + j * s_.ch, std::min(remainW, s_.cw),
                          std::min(remainH, s_.ch)))
                    return;
            }
        }
    }
    // The top and bottom edges, tile by tile.
    void topAndBottom() {
        for (int i = 0, remain = s_.W - s_.l - s_.rw; remain > 0; ++i, remain -= s_.cw) {
            const int w = std::min(remain, s_.cw);
            const int x = s_.l + i * s_.cw;
            if (!draw(s_.l, 0, x, 0, w, s_.t) || !draw(s_.l, s_.t + s_.ch, x, s_.H - s_.bh, w, s_.bh)) return;
        }
    }
    // The left and right edges, tile by tile.
    void leftAndRight() {
        for (int j = 0, remain = s_.H - s_.t - s_.bh; remain > 0; ++j, remain -= s_.ch) {
            const int h = std::min(remain, s_.ch);
            const int y = s_.t + j * s_.ch;
            if (!draw(0, s_.t, 0, y, s_.l, h) || !draw(s_.l + s_.cw, s_.t, s_.W - s_.rw, y, s_.rw, h)) return;
        }
    }
    // The four corners, whatever the tiling spent.
    void corners() {
        budget_ += 4;
        draw(0, 0, 0, 0, s_.l, s_.t);
        draw(0, s_.t + s_.ch, 0, s_.H - s_.bh, s_.l, s_.bh);
        draw(s_.l + s_.cw, 0, s_.W - s_.rw, 0, s_.rw, s_.t);
        draw(s_.l + s_.cw, s_.t + s_.ch, s_.W - s_.rw, s_.H - s_.bh, s_.rw, s_.bh);
    }
    bool spent() const { return budget_ <= 0; }

private:
    // False once the budget is spent.
    bool draw(int srcX, int srcY, int dx, int dy, int width, int height) {
        if (budget_ <= 0) return false;
        // Pieces without area use up budget as well, so the budget also bounds the number of loop
        // steps.
        --budget_;
        if (width > 0 && height > 0)
            graphics_->drawImageRegion(image_, srcX, srcY, x_ + dx, y_ + dy, width, height, sx_, sy_, 0,
                                       factors_);
        return true;
    }

    Graphics* graphics_;
    Image* image_;
    NineGridSlices s_;
    int x_, y_;
    float sx_, sy_;
    const ViewFactors* factors_;
    int budget_ = kMaxNineGridPieces;
};

}  // namespace

bool Widget::drawImageNineGrid(Graphics* graphics, const WidgetImage& layer, const Rectangle& grid, int x,
                               int y, float scaleX, float scaleY) {
    Image* image = layer.image;
    if (image == nullptr) return false;
    // Pieces are cut in whole pixels: a centre narrower than one pixel cannot be tiled.
    const int iw = truncateToInt(image->area().width);
    const int ih = truncateToInt(image->area().height);
    NineGridSlices s{};
    s.l = truncateToInt(grid.x);
    s.t = truncateToInt(grid.y);
    s.cw = truncateToInt(grid.width);
    s.ch = truncateToInt(grid.height);
    // The sum is taken in 64 bits because two large ints could overflow. It must be strictly less
    // than the image width, leaving at least one pixel for the right border: an image 30 wide with
    // l 10 tiles with cw 10 but not with cw 20.
    s.horizontal = s.l > 0 && s.cw > 0 && static_cast<int64_t>(s.l) + s.cw < iw;
    s.vertical = s.t > 0 && s.ch > 0 && static_cast<int64_t>(s.t) + s.ch < ih;
    if (!s.horizontal && !s.vertical) {
        nineGridDrawn_ = false;
        return false;
    }
    image->setTag(layer.flip);
    s.rw = iw - s.l - s.cw;
    s.bh = ih - s.t - s.ch;
    // A widget narrower than its two borders is treated as wide as both together, so they do not
    // overlap: with l and rw 10 and a width of 15, W becomes 20 and no centre is left. The height
    // works the same way.
    s.W = std::max(getWidth(), s.l + s.rw);
    s.H = std::max(getHeight(), s.t + s.bh);
    NineGridPieces pieces(graphics, image, s, x, y, scaleX, scaleY, drawFactors_.get());
    // A centre needs both axes; with one axis tiled, only its two edges and the corners are drawn.
    if (s.horizontal && s.vertical) pieces.centre();
    if (s.horizontal) pieces.topAndBottom();
    if (s.vertical) pieces.leftAndRight();
    if (pieces.spent()) {
        // Drawing may repeat every frame, so the message is limited to one for the whole process,
        // not one per widget.
        static bool logged = false;
        if (!logged) {
            logged = true;
            platformLog("Widget %s: nine-grid of %d x %d tiles over %d x %d cut at %d pieces", id_.c_str(),
                        s.cw, s.ch, s.W, s.H, kMaxNineGridPieces);
        }
    }
    pieces.corners();
    return true;
}

// Frame and corner grip

void Widget::drawFrame(Graphics* graphics) {
    // The frame lies outside the widget: a frame of 2 around 100 x 50 gives W 104 and H 54, with
    // the origin at the frame's outer corner.
    const float f = static_cast<float>(frameSize_);
    const float W = dimension_.width + 2 * f;
    const float H = dimension_.height + 2 * f;
    const float r = static_cast<float>(cornerRadius_);
    const ViewFactors* factors = drawFactors_.get();
    const int radius = static_cast<int>(cornerRadius_);
    graphics->setColor(frameColor_);
    if (cornerRadius_ == 0) {
        graphics->fillRectangle(Rectangle(0, 0, W, f), factors, radius);
        graphics->fillRectangle(Rectangle(0, H - f, W, f), factors, radius);
        // The side bars start below the top bar and end above the bottom one, so corner pixels are
        // filled once, which matters for a translucent colour.
        graphics->fillRectangle(Rectangle(0, f, f, H - 2 * f), factors, radius);
        graphics->fillRectangle(Rectangle(W - f, f, f, H - 2 * f), factors, radius);
        return;
    }
    graphics->fillRectangle(Rectangle(r, 0, W - 2 * r, f), factors, radius);
    graphics->fillRectangle(Rectangle(r, H - f, W - 2 * r, f), factors, radius);
    graphics->fillRectangle(Rectangle(0, r, f, H - 2 * r), factors, radius);
    graphics->fillRectangle(Rectangle(W - f, r, f, H - 2 * r), factors, radius);
    // Each arc sits in a square of side 2r in its corner and joins the bars, which stop r short of
    // the ends. Top right and bottom left are each made of two 45-degree halves, starting at 270
    // and 315 and at 135 and 90.
    graphics->drawArc(180, 90, factors, true, Rectangle(0, 0, 2 * r, 2 * r));
    graphics->drawArc(270, 45, factors, true, Rectangle(W - 2 * r, 0, 2 * r, 2 * r));
    graphics->drawArc(135, 45, factors, true, Rectangle(0, H - 2 * r, 2 * r, 2 * r));
    graphics->drawArc(0, 90, factors, true, Rectangle(W - 2 * r, H - 2 * r, 2 * r, 2 * r));
    graphics->drawArc(315, 45, factors, true, Rectangle(W - 2 * r, 0, 2 * r, 2 * r));
    graphics->drawArc(90, 45, factors, true, Rectangle(0, H - 2 * r, 2 * r, 2 * r));
}

void Widget::drawCornerGrip(Graphics* graphics) {
    graphics->setColor(Color(0xFFFFFFu, 255));
    const Rectangle c = getChildrenArea();
    for (int i = 2; i <= 10; i += 2) {
        graphics->drawLine(static_cast<int>(c.x + c.width), static_cast<int>(c.y + c.height - i),
                           static_cast<int>(c.x + c.width - i), static_cast<int>(c.y + c.height),
                           drawFactors_.get());
    }
}

// Icons

void Widget::releaseAnimIcon() {
    // The slot is reset before letGoImage, since showsImage would find the image in it. The reset
    // also clears loops, end frame and the other playback settings.
    Image* old = animIcon_.image;
    animIcon_ = AnimIcon();
    letGoImage(old, true);
}

void Widget::setIcon(const std::string& name) {
    // The slot is chosen by a match anywhere in the name. Each branch changes its own slot, so a
    // still and an animated icon can be set together; a name with no match changes nothing.
    if (name.find(".dt1") != std::string::npos) {
        std::unique_ptr<Image> loaded = Image::load(name, true);
        Image* old = animIcon_.image;
        if (animIcon_.owned) animIcon_ = AnimIcon();
        // A new icon plays from the start.
        animIcon_.stopped = 0;
        animIcon_.hidden = false;
        // A failed load leaves this null: the old icon is dropped and none takes its place.
        animIcon_.image = loaded.get();
        animIcon_.owned = true;
        holdImage(loaded.release(), true);
        if (old != animIcon_.image) letGoImage(old, true);
        return;
    }
    if (name.find(".dt0") != std::string::npos || name.find(".png") != std::string::npos) {
        std::unique_ptr<Image> loaded = Image::load(name, true);
        Image* old = icon_;
        icon_ = loaded.get();
        iconOwned_ = true;
        holdImage(loaded.release(), true);
        if (old != icon_) letGoImage(old, true);
    }
}

bool Widget::getIconAnimation(int& loops, bool& drawAbove, bool& unclipped, int& endFrame,
                              int& iconAlignment) const {
    if (animIcon_.image == nullptr) return false;
    loops = animIcon_.loops;
    drawAbove = animIcon_.drawAbove;
    unclipped = animIcon_.unclipped;
    endFrame = animIcon_.endFrame;
    iconAlignment = iconAlignment_;
    return true;
}

void Widget::setIconAnimation(int loops, bool drawAbove, bool unclipped, bool useRect, int rx, int ry, int rw,
                              int rh, int endFrame, int iconAlignment) {
    // Settings need an animated icon to belong to, so the icon must be set first; without one the
    // call has no effect.
    if (animIcon_.image == nullptr) return;
    animIcon_.loops = loops;
    animIcon_.drawAbove = drawAbove;
    animIcon_.unclipped = unclipped;
    animIcon_.useRect = useRect;
    animIcon_.rectX = rx;
    animIcon_.rectY = ry;
    animIcon_.rectWidth = rw;
    animIcon_.rectHeight = rh;
    // With loops at 0 or less, updateIconAnimation does not count passes and reaches no end, so
    // the end frame is set to -1.
    animIcon_.endFrame = loops <= 0 ? -1 : endFrame;
    iconAlignment_ = iconAlignment;
}

void Widget::setIconImage(Image* image, bool owned, int angle, float scale) {
    if (image == nullptr) {
        releaseAnimIcon();
        Image* old = icon_;
        icon_ = nullptr;
        iconOwned_ = false;
        letGoImage(old, true);
        return;
    }
    if (image->sourceKind() == Image::ANIMATION_EXCERPT) {
        // Releasing first when the same image comes in again could delete the very image being
        // set.
        if (image != animIcon_.image) {
            releaseAnimIcon();
            animIcon_.image = image;
        }
        // The same image set again keeps its hold; a new icon plays from the start.
        animIcon_.owned = owned;
        animIcon_.stopped = 0;
        animIcon_.hidden = false;
        holdImage(image, owned);
        applyExcerptTransform(image, angle, scale);
        return;
    }
    // An image of any other source kind is ignored and gets no hold, so it stays with the caller.
    if (image->sourceKind() == Image::IMAGE_EXCERPT) {
        Image* old = icon_;
        icon_ = image;
        iconOwned_ = owned;
        holdImage(image, owned);
        if (old != image) letGoImage(old, true);
        applyExcerptTransform(image, angle, scale);
    }
}

void Widget::setIconFlip(char flip) {
    if (icon_ == nullptr) return;
    icon_->setTag(flip == 'h' ? 1 : flip == 'v' ? 2 : flip == '~' ? 3 : 0);
}

void Widget::drawAnimIcon(Graphics* graphics, int offset) {
    if (animIcon_.hidden || animIcon_.image == nullptr) return;
    const int W = getWidth();
    const int H = getHeight();
    const int x = offset + W / 2;
    int y;
    switch (iconAlignment_) {
        case 1:
            y = offset + H;
            break;
        case 3:
            y = offset + H / 2;
            break;
        default:
            // This is the lower edge of the image when centred: an image 40 high in a widget of
            // 100 gives 70, as it would cover 30 to 70.
            y = offset + (animIcon_.image->height() + H) / 2;
            break;
    }
    if (animIcon_.useRect) {
        graphics->drawAnimationInRect(animIcon_.image, x, y, animIcon_.unclipped, drawFactors_.get(),
                                      animIcon_.rectX, animIcon_.rectY, animIcon_.rectWidth,
                                      animIcon_.rectHeight);
    } else {
        graphics->drawAnimation(animIcon_.image, x, y, animIcon_.unclipped, drawFactors_.get());
    }
}

void Widget::drawIcon(Graphics* graphics, int offset) {
    if (!animIcon_.drawAbove) drawAnimIcon(graphics, offset);
    if (icon_ != nullptr) {
        graphics->drawImage(icon_, offset + (getWidth() - icon_->width()) / 2,
                            offset + (getHeight() - icon_->height()) / 2, drawFactors_.get(), 1, 1, 0);
    }
    if (animIcon_.drawAbove) drawAnimIcon(graphics, offset);
}

void Widget::updateIconAnimation() {
    if (animIcon_.hidden || animIcon_.image == nullptr || animIcon_.stopped != 0) return;
    auto* anim = dynamic_cast<AnimExcerpt*>(animIcon_.image->excerpt());
    if (anim == nullptr) return;
    // An animation that ended and stays ended reports the end on every update: only the update that runs
    // past its end counts as a pass.
    const bool endedBefore = anim->finished();
    // update() advances the animation, so it comes first in the condition and runs on each call
    // that gets here; finished() was read before it because update() can change that answer.
    if ((anim->update() & kAnimEnded) == 0 || endedBefore || anim->currentFrame() == nullptr) return;
    if (animIcon_.loops < 1) return;
    // With loops 3, the first two passes leave 2 and 1 and go on; the third leaves 0 and applies
    // endFrame.
    if (--animIcon_.loops != 0) {
        // An animation that holds its end frame starts its next pass over.
        if (anim->finished()) anim->resetFrame();
        return;
    }
    switch (animIcon_.endFrame) {
        case -2:
            anim->setFrameIndex(10000);
            animIcon_.stopped = 1;
            break;
        case -1:
            // Hiding keeps the image held but stops both drawing and updates; the other cases keep
            // the icon on screen and set stopped, which blocks further updates.
            animIcon_.hidden = true;
            break;
        default:
            anim->setFrameIndex(static_cast<int16_t>(animIcon_.endFrame));
            animIcon_.stopped = 1;
            break;
    }
    // Sent last, as a listener may destroy the widget and nothing here may be touched afterwards.
    distributeAnimationEvent(ANIMATION_ICON_DONE);
}

}  // namespace gui
