/*
 * Places one image, or a part of it, inside an animation frame, with its own offset, scale, angle,
 * flip and blend kind. read fills the fields from a record and usually binds the image by id; the
 * excerpt holds a reference to it until it binds another or is destroyed. The draw methods combine
 * the excerpt's scale and angles with those of the frame and animation, choose a source rectangle
 * and pass it to queue, which needs a bound image.
 */
#include "engine_res/ImageExcerpt.h"

#include <algorithm>

#include "engine_res/GameImage.h"
#include "engine_res/ResSettings.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/CInputStream.h"
#include "engine_util/COutputStream.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/RectUtil.h"

ImageExcerpt::ImageExcerpt() = default;

ImageExcerpt::~ImageExcerpt() {
    releaseResource(image_);
}

void ImageExcerpt::setFlip(int flip) {
    // Anything but the three known flip characters becomes 0, so flip_ holds one of four values.
    flip_ = (flip == 'h' || flip == 'v' || flip == '~') ? int8_t(flip) : 0;
}

void ImageExcerpt::bindResource(ResObject* resource) {
    if (resource == nullptr || resource->kind() != kResKindImage) return;
    // Binding the same image again must stop here: releasing first could give up the last
    // reference before retain. A null or non-image resource also leaves the old binding in place.
    if (resource == image_) return;
    releaseResource(image_);
    image_ = static_cast<GameImage*>(resource);
    image_->retain();
    imageId_ = image_->id();
}

GameImage* ImageExcerpt::boundImage() {
    // An id that could not be found stays unbound and is looked up again at the next call.
    if (image_ == nullptr && imageId_ != 0) {
        if (GameImage* loaded = ResourceManager::getInstance()->getImageById(imageId_)) bindResource(loaded);
    }
    return image_;
}

ResObject* ImageExcerpt::getResource() {
    return boundImage();
}

void ImageExcerpt::loadAndBind() {
    if (imageId_ == 0) return;
    bindResource(ResourceManager::getInstance()->getImageResource(imageId_));
}

int ImageExcerpt::getWidth() {
    GameImage* image = boundImage();
    if (image == nullptr) return 0;
    // The size comes from the excerpt's own region first, then from the table frame, then from the
    // whole image.
    if (region_) return truncateToInt16(region_->width);
    if (const ImageRegion* frame = image->getFrame(frameIndex_)) return truncateToInt16(frame->width);
    return int16_t(image->width());
}

int ImageExcerpt::getHeight() {
    GameImage* image = boundImage();
    if (image == nullptr) return 0;
    if (region_) return truncateToInt16(region_->height);
    if (const ImageRegion* frame = image->getFrame(frameIndex_)) return truncateToInt16(frame->height);
    return int16_t(image->height());
}

void ImageExcerpt::setRegion(const ImageRegion* region) {
    // An empty rectangle means no region, so drawing goes back to the table frame.
    if (region == nullptr || region->width == 0 || region->height == 0) {
        region_.reset();
        return;
    }
    if (!region_) region_ = std::make_unique<ImageRegion>();
    *region_ = *region;
}

void ImageExcerpt::getEffectiveScale(float& x, float& y) const {
    // The product is kept at 0.1 or more: 0.5 * 0.4 * 0.2 = 0.04 becomes 0.1. A negative scale
    // also ends at 0.1, so it cannot mirror; flip_ does that. It also keeps the divisions in
    // drawInRect away from zero.
    x = std::max(0.1f, animScaleX_ * frameScaleX_ * scaleX_);
    y = std::max(0.1f, animScaleY_ * frameScaleY_ * scaleY_);
}

int ImageExcerpt::drawBlendKind(int callerKind) const {
    // A caller's kind other than 0 wins; after it comes the excerpt's own kind, and the fallback
    // only when that is unset.
    if (callerKind != 0) return callerKind;
    return blendKind_ == kBlendKindUnset ? fallbackBlendKind_ : blendKind_;
}

void ImageExcerpt::queue(Graphic* graphic, const ImageRegion* region, int blendKind, float x, float y,
                         float sx, float sy, float secondAngle) {
    // The offset moves the image but not the anchor, which stays at x, y. The pivot is cut to
    // whole numbers, and the excerpt's own angle is passed apart from the summed one.
    image_->drawRegion(graphic, region, view_, truncateToInt(pivotX_ + x), truncateToInt(pivotY_ + y), flip_,
                       blendKind, x + offsetX_, y + offsetY_, x, y, sx, sy, angle_, secondAngle);
}

void ImageExcerpt::draw(Graphic* graphic, int blendKind, const float* viewFactors, float x, float y,
                        float scaleX, float scaleY, float extraAngle) {
    if (visibleLowest_ == 0 && getTextureQualityLevel() == 1) return;
    // Unlike drawRegion and drawInRect, this does not load a missing image.
    if (image_ == nullptr) return;
    setViewFactors(viewFactors);
    const float sx = std::max(0.1f, scaleX_ * animScaleX_ * frameScaleX_ * scaleX);
    const float sy = std::max(0.1f, scaleY_ * animScaleY_ * frameScaleY_ * scaleY);
    // An index outside the table gives null here, which draws the whole image.
    const ImageRegion* region = region_ ? region_.get() : image_->getFrame(frameIndex_);
    queue(graphic, region, drawBlendKind(blendKind), x, y, sx, sy, animAngle_ + frameAngle_ + extraAngle);
}

void ImageExcerpt::drawRegion(Graphic* graphic, ImageRegion* rect, int frameIndex, int blendKind,
                              const float* viewFactors, float x, float y, float scaleX, float scaleY,
                              float extraAngle) {
    if (image_ == nullptr) {
        // The call that finds no image only loads it; drawing starts with the next call.
        loadAndBind();
        return;
    }
    if (rect == nullptr) return;
    if (frameIndex < 0) frameIndex = frameIndex_;
    ImageRegion drawn = *rect;
    if (const ImageRegion* frame = image_->getFrame(frameIndex)) {
        // rect is relative to the frame and is moved in place, so the caller's rectangle is
        // changed. With a frame at 100, 50 of 64 x 64, a rect of 10, 10, 80 x 20 moves to 110, 60
        // and is cut to 54 x 20. One wholly outside the frame draws nothing.
        rect->x += frame->x;
        rect->y += frame->y;
        float rx, ry, rw, rh;
        if (!intersectRectF(rect->x, rect->y, rect->width, rect->height, frame->x, frame->y, frame->width,
                            frame->height, rx, ry, rw, rh)) {
            return;
        }
        drawn = ImageRegion{rx, ry, rw, rh, 0};
    }
    setViewFactors(viewFactors);
    const float sx = std::max(0.1f, scaleX_ * animScaleX_ * frameScaleX_ * scaleX);
    const float sy = std::max(0.1f, scaleY_ * animScaleY_ * frameScaleY_ * scaleY);
    queue(graphic, &drawn, drawBlendKind(blendKind), x, y, sx, sy, animAngle_ + frameAngle_ + extraAngle);
}

void ImageExcerpt::drawInRect(Graphic* graphic, const ImageRegion* rect, const float* viewFactors, float x,
                              float y) {
    if (image_ == nullptr) {
        loadAndBind();
        return;
    }
    if (rect == nullptr) return;
    setViewFactors(viewFactors);
    float sx, sy;
    getEffectiveScale(sx, sy);
    // rect is in drawn size, so it is divided by the scale to get source pixels: 100 wide at scale
    // 2 takes 50 pixels, drawn 100 wide.
    const ImageRegion drawn{rect->x / sx, rect->y / sy, rect->width / sx, rect->height / sy, 0};
    queue(graphic, &drawn, drawBlendKind(0), x, y, sx, sy, animAngle_ + frameAngle_);
}

int ImageExcerpt::recordSize(int version) {
    // The common part is 18 bytes. Wide records have 28, version 6 has 18 and the others 21; these
    // sums must match what read consumes.
    constexpr int kCommon = 2 + 2 + 8 + 2 + 3 + 1;
    if (wideRecord(version)) return kCommon + 2 + 2 + 1 + 1 + 2 + 1 + 1;
    return version == 6 ? kCommon : kCommon + 1 + 2;
}

void ImageExcerpt::read(CInputStream& in, const char* fileName) {
    const int version = fileVersion_;
    const float d = fixedPointDivisor();
    // A stored 25 is 2.5 in versions 4 and 5, and 25 in the others.
    const float offsetDivisor = (version == 4 || version == 5) ? 10.0f : 1.0f;
    offsetX_ = in.readShort() / offsetDivisor;
    offsetY_ = in.readShort() / offsetDivisor;
    imageId_ = in.readLong();
    frameIndex_ = in.readShort();
    // Three bytes are passed over to reach the flip.
    for (int i = 0; i < 3; ++i) in.read();
    setFlip(in.read());
    if (wideRecord(version)) {
        const int16_t sx = in.readShort();
        const int16_t sy = in.readShort();
        // A stored 0 means unscaled, not invisible.
        scaleX_ = sx == 0 ? 1.0f : sx / d;
        scaleY_ = sy == 0 ? 1.0f : sy / d;
        blendKind_ = uint8_t(in.read());
        fallbackBlendKind_ = uint8_t(in.read());
        angle_ = in.readShort();
        qualityTier_ = uint8_t(in.read());
        visibleLowest_ = uint8_t(in.read());
    } else if (version == 6) {
        scaleX_ = scaleY_ = 1.0f;
        blendKind_ = fallbackBlendKind_ = 0;
        angle_ = 0;
    } else {
        const uint8_t scale = uint8_t(in.read());
        // One byte serves both axes here, and the blend kinds keep the values they had.
        scaleX_ = scaleY_ = scale == 0 ? 1.0f : scale / d;
        angle_ = in.readShort();
    }

    const int level = getTextureQualityLevel();
    // At level 1 tiers from 2 up are not loaded, at level 2 tiers from 3 up. The return comes
    // after the last field, so the stream already stands at the next record. The id is kept, so
    // boundImage can still fetch the image later.
    if ((level == 1 && qualityTier_ >= 2) || (level == 2 && qualityTier_ >= 3)) return;
    loadAndBind();
    // A separate alpha texture overrides both blend kinds from the record. This needs the bound
    // image, so it must follow loadAndBind.
    if (image_ != nullptr && image_->hasAlphaTexture()) blendKind_ = fallbackBlendKind_ = 5;
}

void ImageExcerpt::write(COutputStream& out) {
    const float d = fixedPointDivisor();
    out.writeByte(1);
    out.writeShort(truncateToInt16(offsetX_ * 10));
    out.writeShort(truncateToInt16(offsetY_ * 10));
    out.writeLong(imageId_);
    out.writeShort(frameIndex_);
    // Fills the three bytes that read passes over, which keeps the flip in its place.
    for (int i = 0; i < 3; ++i) out.writeByte(0);
    out.writeByte(flip_);
    if (wideRecord(fileVersion_)) {
        out.writeShort(truncateToInt16(scaleX_ * d));
        out.writeShort(truncateToInt16(scaleY_ * d));
        out.writeByte(int8_t(blendKind_));
        out.writeByte(int8_t(fallbackBlendKind_));
        out.writeShort(truncateToInt16(angle_));
    } else if (fileVersion_ != 6) {
        out.writeByte(int8_t(scaleX_ * d));
    }
}
