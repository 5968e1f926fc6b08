/*
 * Turns an animation record into a list of owned frames, derives bounds that cover them, and
 * decides from the clock which frame index follows. The steps in load depend on each other: frames
 * are read first because the scale divisor comes from the last one, and pivots are set last
 * because they need the finished bounds. save emits the fields in the order load expects, with the
 * leading marker, so a record read in the legacy layout is written back in the newer one.
 */
#include "engine_res/AnimObject.h"

#include <algorithm>
#include <atomic>

#include "engine_util/CInputStream.h"
#include "engine_util/COutputStream.h"
#include "engine_util/Clock.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/PlatformServices.h"

namespace {

// Atomic, so a change made on one thread can be read on another without a data race.
std::atomic<float> gFrameTimeOffset{1.0f};

}  // namespace

AnimObject::AnimObject() = default;
AnimObject::~AnimObject() = default;

void AnimObject::setFrameTimeOffset(float milliseconds) {
    gFrameTimeOffset.store(milliseconds);
}

float AnimObject::frameTimeOffset() {
    return gFrameTimeOffset.load();
}

void AnimObject::load(CInputStream& in, const char* name) {
    if (name != nullptr) {
        fileName_ = name;
        setName(name);
    }
    frames_.clear();
    const int64_t first = in.readLong();
    // A leading 1 marks the layout that carries an id and a version; any other value is itself the
    // id. So 1, 500, 5 gives id 500 at version 5, while a record starting with 500 gives id 500 at
    // version 6.
    if (first == 1) {
        legacy_ = 0;
        id_ = in.readLong();
        version_ = uint8_t(in.read());
    } else {
        legacy_ = 1;
        id_ = first;
        version_ = 6;
    }
    // Frames stop where the data ends, whatever the count says.
    const int count = std::max<int>(0, in.readShort());
    for (int i = 0; i < count && in.available() > 0; ++i) {
        auto frame = std::make_unique<Frame>();
        frame->setVersion(version_);
        frame->read(in, name);
        frames_.push_back(std::move(frame));
    }
    if (frames_.size() < size_t(count)) {
        platformLog("AnimObject %lld: %d of %d frames in %s", (long long)id_, int(frames_.size()), count,
                    name ? name : "");
    }

    // Version 4 divides by 100, so a stored 150 means 1.5. Without frames the divisor is 10; save
    // picks it the same way, which keeps the stored number stable over a load and save.
    const float x = frames_.empty() ? 10.0f : ResExcerpt::divisorOf(frames_.back()->version());
    if (ResExcerpt::wideRecord(version_)) {
        animAngle_ = uint16_t(in.readShort());
        animScaleX_ = in.readShort() / x;
        animScaleY_ = in.readShort() / x;
    } else if (version_ != 6) {
        animAngle_ = uint8_t(in.read());
        animScaleX_ = animScaleY_ = in.readShort() / x;
    } else {
        animAngle_ = 0;
        animScaleX_ = animScaleY_ = 1.0f;
    }
    for (auto& frame : frames_) frame->setAnimAngleScale(animAngle_, animScaleX_, animScaleY_);

    // Minimums start at 0, so frames with lefts 5 and 8 give 0, while -3 and 5 give -3.
    float maxW = 0, maxH = 0, minSL = 0, minST = 0, minL = 0, minT = 0;
    for (auto& frame : frames_) {
        maxW = std::max(maxW, frame->scaledWidth());
        maxH = std::max(maxH, frame->scaledHeight());
        minSL = std::min(minSL, frame->scaledLeft());
        minST = std::min(minST, frame->scaledTop());
        minL = std::min(minL, frame->left());
        minT = std::min(minT, frame->top());
    }
    // Bounds are 16-bit: huge scaled frames saturate rather than wrap.
    boundsWidth_ = truncateToInt16(maxW);
    boundsHeight_ = truncateToInt16(maxH);
    maxScaledWidth_ = maxW;
    maxScaledHeight_ = maxH;
    minScaledLeft_ = minSL;
    minScaledTop_ = minST;
    minLeft_ = minL;
    minTop_ = minT;
    // The halves are integer divisions: a bounds width of 101 passes 50.
    for (auto& frame : frames_) frame->setPivots(minSL, minST, boundsWidth_ / 2, boundsHeight_ / 2);
}

void AnimObject::save(COutputStream* out) {
    if (out == nullptr) return;
    out->writeLong(1);
    out->writeLong(id_);
    out->writeByte(version_);
    out->writeShort(int16_t(frames_.size()));
    for (auto& frame : frames_) frame->write(*out);
    const float x = frames_.empty() ? 10.0f : ResExcerpt::divisorOf(frames_.back()->version());
    if (ResExcerpt::wideRecord(version_)) {
        out->writeShort(truncateToInt16(animAngle_));
        out->writeShort(truncateToInt16(animScaleX_ * x));
        out->writeShort(truncateToInt16(animScaleY_ * x));
    } else if (version_ != 6) {
        out->writeByte(int8_t(animAngle_));
        out->writeShort(truncateToInt16(animScaleX_ * x));
    }
}

Frame* AnimObject::getFrame(int index) const {
    if (index < 0 || index >= int(frames_.size())) return nullptr;
    return frames_[size_t(index)].get();
}

int AnimObject::nextFrame(int index, uint64_t startTime) const {
    const int count = frameCount();
    if (count <= 0) return -2;
    if (index >= 0 && index < count) {
        // The difference is taken in 32 bits, so it survives a wrap of the tick counter: start
        // 0xFFFFFFF0 and now 0x10 give 32.
        const float elapsed = float(uint32_t(getTickCount() - uint32_t(startTime))) - frameTimeOffset();
        // The comparison is strict. With duration 100, speed 1.0 and offset 1.0, the frame still
        // holds at 101 ms and moves on at 102.
        if (elapsed > speed_ * float(frames_[size_t(index)]->duration())) {
            return index + 1 == count ? -1 : index + 1;
        }
        return index;
    }
    return index + 1 == count ? -1 : index + 1;
}

void AnimObject::mirror() {
    // Frames are changed in place, so every excerpt playing this animation is affected.
    for (auto& frame : frames_) frame->mirror();
}

void AnimObject::getAnimScale(float& x, float& y) const {
    if (frames_.empty()) {
        x = y = 1.0f;
        return;
    }
    x = frames_.front()->animScaleX();
    y = frames_.front()->animScaleY();
}
