/*
 * Wraps an image or animation excerpt as a gui image. The dynamic type of the excerpt decides the
 * kind, which the constructor records once along with the initial area, whereas sizes are computed
 * again on each call. A flag tells whether the wrapper deletes the excerpt.
 */
#include "gui/uiimage.h"

#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"

namespace gui {

namespace {

int kindOf(ResExcerpt* excerpt) {
    if (dynamic_cast<AnimExcerpt*>(excerpt) != nullptr) return Image::ANIMATION_EXCERPT;
    if (dynamic_cast<ImageExcerpt*>(excerpt) != nullptr) return Image::IMAGE_EXCERPT;
    return Image::NONE;
}

}  // namespace

UiImage::UiImage(ResExcerpt* excerpt, std::string name, bool owns)
    : excerpt_(excerpt), owns_(owns), name_(std::move(name)) {
    sourceKind_ = kindOf(excerpt_);
    area_ = Rectangle(0, 0, static_cast<float>(width()), static_cast<float>(height()));
}

// Taking over a unique_ptr always means ownership, so the delegated call passes true and the
// destructor deletes the excerpt.
UiImage::UiImage(std::unique_ptr<ResExcerpt> excerpt, std::string name)
    : UiImage(excerpt.release(), std::move(name), true) {}

UiImage::~UiImage() {
    if (owns_) delete excerpt_;
}

void UiImage::freeSource() {
    if (owns_) delete excerpt_;
    // With the pointer cleared, the casts below fail, so width and height read 0 from here on; the
    // recorded kind and area stay.
    excerpt_ = nullptr;
    owns_ = false;
}

int UiImage::width() const {
    return scaledSize().first;
}

int UiImage::height() const {
    return scaledSize().second;
}

std::pair<int, int> UiImage::scaledSize() const {
    float w = 0, h = 0, sx = 1, sy = 1;
    if (auto* image = dynamic_cast<ImageExcerpt*>(excerpt_)) {
        image->getScale(sx, sy);
        w = static_cast<float>(image->getWidth());
        h = static_cast<float>(image->getHeight());
    } else if (auto* anim = dynamic_cast<AnimExcerpt*>(excerpt_)) {
        anim->getScaledSize(sx, sy);
        w = static_cast<float>(anim->getWidth());
        h = static_cast<float>(anim->getHeight());
    }
    // Fractions are cut off: an image 15 wide at scale 0.5 reports 7.
    return {static_cast<int>(w * sx), static_cast<int>(h * sy)};
}

// Changes the area only; width() and height() still come from the excerpt.
void UiImage::setSize(int width, int height) {
    area_.width = static_cast<float>(width);
    area_.height = static_cast<float>(height);
}

void UiImage::setRegion(const ImageRegion* region) {
    // Regions exist for image excerpts only; with an animation or a freed source the call does
    // nothing, and region() gives null.
    if (auto* image = dynamic_cast<ImageExcerpt*>(excerpt_)) image->setRegion(region);
}

const ImageRegion* UiImage::region() const {
    auto* image = dynamic_cast<ImageExcerpt*>(excerpt_);
    return image != nullptr ? image->getRegion() : nullptr;
}

}  // namespace gui
