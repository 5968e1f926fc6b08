/*
 * Reads, measures, draws and writes one frame: a list of owned excerpts with timing values and
 * collision rectangles. While reading, each excerpt goes through addExcerpt, which grows the
 * bounds; the stored width and height then replace the computed ones, and the scaled bounds are
 * measured again from the images alone. Angles and scales are kept here and also pushed into the
 * image excerpts, so they have to be changed through the setters to reach both.
 */
#include "engine_res/Frame.h"

#include <algorithm>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_util/CInputStream.h"
#include "engine_util/COutputStream.h"
#include "engine_util/FloatToInt.h"

Frame::Frame() = default;
Frame::~Frame() = default;

void Frame::draw(Graphic* graphic, const float* viewFactors, float extraAngle, int blendKind, float x,
                 float y, float scaleX, float scaleY) {
    // Drawn in list order, so later excerpts land on top of earlier ones.
    for (auto& excerpt : excerpts_)
        excerpt->draw(graphic, blendKind, viewFactors, x, y, scaleX, scaleY, extraAngle);
}

int Frame::update() {
    // The excerpts' own results are dropped; the frame reports 1 even when it is empty.
    for (auto& excerpt : excerpts_) excerpt->update();
    return 1;
}

void Frame::addExcerpt(std::unique_ptr<ResExcerpt> excerpt) {
    // Taken before the move; it stays valid because the list then owns the same object. The
    // excerpt must not be null.
    ResExcerpt* e = excerpt.get();
    excerpts_.push_back(std::move(excerpt));
    float sx = 1.0f, sy = 1.0f;
    if (auto* image = dynamic_cast<ImageExcerpt*>(e)) {
        // The frame's angle and scale go in before the effective scale is asked for. Excerpts that
        // are not images are measured with scale 1.
        image->setFrameAngle(frameAngle_);
        image->setFrameScale(frameScaleX_, frameScaleY_);
        image->getEffectiveScale(sx, sy);
    }
    const float ox = e->getOffsetX(), oy = e->getOffsetY();
    const float l = e->getLeft(), t = e->getTop();
    const float w = float(e->getWidth()), h = float(e->getHeight());
    // The first excerpt sets the edges outright, so a lone one from 20 to 50 gives left 20 and
    // width 30, not a span from 0.
    if (!hasFirst_) {
        hasFirst_ = true;
        left_ = ox;
        top_ = oy;
        right_ = ox + w;
        bottom_ = oy + h;
        scaledLeft_ = l * sx;
        scaledTop_ = t * sy;
        scaledRight_ = sx * (l + w);
        scaledBottom_ = sy * (t + h);
    } else {
        left_ = std::min(left_, ox);
        top_ = std::min(top_, oy);
        right_ = std::max(right_, ox + w);
        bottom_ = std::max(bottom_, oy + h);
        scaledLeft_ = std::min(scaledLeft_, l * sx);
        scaledTop_ = std::min(scaledTop_, t * sy);
        scaledRight_ = std::max(scaledRight_, sx * (l + w));
        scaledBottom_ = std::max(scaledBottom_, sy * (t + h));
    }
    width_ = truncateToUint16(right_ - left_);
    height_ = truncateToUint16(bottom_ - top_);
    scaledWidth_ = std::max(0.0f, scaledRight_ - scaledLeft_);
    scaledHeight_ = std::max(0.0f, scaledBottom_ - scaledTop_);
}

void Frame::read(CInputStream& in, const char* fileName) {
    const float d = ResExcerpt::divisorOf(version_);
    // Wide records hold an angle and two scales, version 6 holds neither, and the others hold a
    // byte angle and one scale for both axes. Version 1 is wide but divides by 10: a stored 25
    // means 2.5 there and 0.25 in version 3.
    if (ResExcerpt::wideRecord(version_)) {
        frameAngle_ = in.readShort();
        const int16_t sx = in.readShort();
        const int16_t sy = in.readShort();
        frameScaleX_ = sx / d;
        frameScaleY_ = sy / d;
    } else if (version_ != 6) {
        frameAngle_ = uint8_t(in.read());
        frameScaleX_ = frameScaleY_ = in.readShort() / d;
    }
    // A count beyond the data stops where the data ends.
    const int count = std::max<int>(0, in.readShort());
    for (int i = 0; i < count && in.available() > 0; ++i) {
        const int type = in.read();
        std::unique_ptr<ResExcerpt> excerpt;
        // Type 3 is a nested animation; every other value is read as an image.
        if (type == 3) {
            excerpt = std::make_unique<AnimExcerpt>();
        } else {
            excerpt = std::make_unique<ImageExcerpt>();
        }
        // Must precede read, because the constructor only set a default version, not the one of
        // this record.
        excerpt->setFileVersion(version_);
        excerpt->read(in, fileName);
        addExcerpt(std::move(excerpt));
    }
    // These two fields are present only when there are excerpts, and write keeps the same
    // condition; otherwise the fields after them would shift.
    if (!excerpts_.empty()) {
        width_ = uint16_t(in.readShort());
        height_ = uint16_t(in.readShort());
    }
    duration_ = uint16_t(in.readShort());
    second_ = uint16_t(in.readShort());
    const int rectCount = uint16_t(in.readShort());
    rects_.clear();
    for (int i = 0; i < rectCount && in.available() > 0; ++i) {
        CollisionRect r;
        r.x = uint16_t(in.readShort());
        r.y = uint16_t(in.readShort());
        r.width = uint16_t(in.readShort());
        r.height = uint16_t(in.readShort());
        rects_.push_back(r);
    }
    setFrameAngleScale(frameAngle_, frameScaleX_, frameScaleY_);
    recomputeScaledBounds();
}

void Frame::recomputeScaledBounds() {
    // Edges start at 0, so the origin is always inside: an image from 10 to 30 at scale 2 gives
    // left 0, right 60 and width 60.
    float l = 0, t = 0, r = 0, b = 0;
    for (auto& excerpt : excerpts_) {
        auto* image = dynamic_cast<ImageExcerpt*>(excerpt.get());
        // Nested animations do not count towards these bounds.
        if (image == nullptr) continue;
        float sx, sy;
        image->getEffectiveScale(sx, sy);
        const float left = image->getLeft(), top = image->getTop();
        l = std::min(l, left * sx);
        t = std::min(t, top * sy);
        r = std::max(r, (left + image->getWidth()) * sx);
        b = std::max(b, (top + image->getHeight()) * sy);
    }
    scaledLeft_ = l;
    scaledTop_ = t;
    scaledRight_ = r;
    scaledBottom_ = b;
    scaledWidth_ = std::max(0.0f, r - l);
    scaledHeight_ = std::max(0.0f, b - t);
}

void Frame::setFrameAngleScale(float angle, float scaleX, float scaleY) {
    frameAngle_ = angle;
    frameScaleX_ = scaleX;
    frameScaleY_ = scaleY;
    for (auto& excerpt : excerpts_) {
        if (auto* image = dynamic_cast<ImageExcerpt*>(excerpt.get())) {
            image->setFrameAngle(angle);
            image->setFrameScale(scaleX, scaleY);
        }
    }
}

void Frame::setAnimAngleScale(float angle, float scaleX, float scaleY) {
    animAngle_ = angle;
    animScaleX_ = scaleX;
    animScaleY_ = scaleY;
    for (auto& excerpt : excerpts_) {
        if (auto* image = dynamic_cast<ImageExcerpt*>(excerpt.get())) {
            image->setAnimAngle(angle);
            image->setAnimScale(scaleX, scaleY);
        }
    }
}

void Frame::setPivots(float left, float top, int halfWidth, int halfHeight) {
    for (auto& excerpt : excerpts_) {
        auto* image = dynamic_cast<ImageExcerpt*>(excerpt.get());
        if (image == nullptr) continue;
        float sx, sy;
        image->getEffectiveScale(sx, sy);
        // The pivot is the centre of the animation's bounds, measured from the image's own scaled
        // corner. With left -20, half width 50 and an image at 10 with scale 1, x is 20.
        image->setPivot(left + halfWidth - image->getLeft() * sx, top + halfHeight - image->getTop() * sy);
    }
}

void Frame::mirror() {
    const float frameLeft = left_;
    const float frameWidth = float(width_);
    for (auto& excerpt : excerpts_) {
        const int flip = excerpt->getFlip();
        // A piece flipped 'v' becomes '~' and the reverse, so its vertical flip is kept.
        excerpt->setFlip(flip == 'v' ? '~' : (flip == '~' ? 'v' : 'h'));
        const float ox = excerpt->getOffsetX(), oy = excerpt->getOffsetY();
        const float left = excerpt->getLeft();
        const float w = float(excerpt->getWidth());
        const int edges =
            std::abs(truncateToInt(frameLeft)) - std::abs(truncateToInt(frameLeft + frameWidth));
        // Swaps the gaps to the frame's two edges, then shifts by the difference of the edges'
        // distances from 0. For a frame from 0 to 100 and a piece at 10 of width 20, that is 10 +
        // 70 - 10 - 100 = -30: the span 10 to 30 becomes -30 to -10.
        const float x = ox + (frameLeft + frameWidth - left - w) - (left - frameLeft) + float(edges);
        excerpt->setOffset(float(truncateToInt(x)), float(truncateToInt(oy)));
    }
}

void Frame::write(COutputStream& out) {
    const float d = ResExcerpt::divisorOf(version_);
    if (ResExcerpt::wideRecord(version_)) {
        out.writeShort(truncateToInt16(frameAngle_));
        out.writeShort(truncateToInt16(frameScaleX_ * d));
        out.writeShort(truncateToInt16(frameScaleY_ * d));
    } else if (version_ != 6) {
        out.writeByte(int8_t(frameAngle_));
        out.writeShort(truncateToInt16(frameScaleX_ * d));
    }
    out.writeShort(int16_t(excerpts_.size()));
    // No type byte is written here, so each excerpt's write has to begin with it for read to find
    // it.
    for (auto& excerpt : excerpts_) excerpt->write(out);
    if (!excerpts_.empty()) {
        out.writeShort(width_);
        out.writeShort(height_);
    }
    out.writeShort(duration_);
    out.writeShort(second_);
    out.writeShort(int16_t(rects_.size()));
    for (const CollisionRect& r : rects_) {
        out.writeShort(r.x);
        out.writeShort(r.y);
        out.writeShort(r.width);
        out.writeShort(r.height);
    }
}
