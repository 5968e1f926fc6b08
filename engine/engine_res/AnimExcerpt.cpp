/*
 * Plays an animation as an element placed at an offset, with its own frame position, clock and end
 * mode. The animation is found by id on first need through boundAnimation, and bindResource holds
 * a reference on it until it is replaced or the excerpt is destroyed. update() picks the frame and
 * leaves it in current_, which draw() then shows. Speed and mirroring live on the animation object
 * itself. A per-thread stack of active animations stops update and draw from recursing without
 * end.
 */
#include "engine_res/AnimExcerpt.h"

#include <algorithm>
#include <vector>

#include "engine_res/AnimObject.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/CInputStream.h"
#include "engine_util/COutputStream.h"
#include "engine_util/Clock.h"
#include "engine_util/FloatToInt.h"
#include "engine_util/PlatformServices.h"

namespace {

// The animations being drawn or updated on this thread, outermost first. An animation that is met
// again inside itself (directly or through others) is not entered: its data would recurse for ever.
constexpr size_t kMaxNesting = 8;
thread_local std::vector<const AnimObject*> tActive;
thread_local const AnimObject* tLastLogged = nullptr;

class ActiveGuard {
public:
    // For A holding B holding A, the inner A is refused and the outer entries stay. Callers must
    // test entered() before going on.
    explicit ActiveGuard(const AnimObject* anim) {
        if (tActive.size() >= kMaxNesting ||
            std::find(tActive.begin(), tActive.end(), anim) != tActive.end()) {
            if (tLastLogged != anim) {
                tLastLogged = anim;
                platformLog("AnimExcerpt: animation %lld contains itself; not entered",
                            (long long)anim->id());
            }
            return;
        }
        tActive.push_back(anim);
        entered_ = true;
    }
    ~ActiveGuard() {
        // A refused guard must not pop, or it would remove an outer animation's entry.
        if (entered_) tActive.pop_back();
    }
    bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

}  // namespace

AnimExcerpt::AnimExcerpt() = default;

AnimExcerpt::~AnimExcerpt() {
    releaseResource(anim_);
}

void AnimExcerpt::bindResource(ResObject* resource) {
    if (resource == nullptr || resource->kind() != kResKindAnim) return;
    auto* loaded = static_cast<AnimObject*>(ResourceManager::getInstance()->getAnimById(resource->id()));
    AnimObject* target = loaded != nullptr ? loaded : static_cast<AnimObject*>(resource);
    if (target != anim_) {
        releaseResource(anim_);
        anim_ = target;
        anim_->retain();
    }
    animId_ = anim_->id();
    if (loaded != nullptr) current_ = anim_->getFrame(0);
}

AnimObject* AnimExcerpt::boundAnimation() {
    // An id of 0 means no animation. A failed lookup leaves anim_ null, so the next call tries
    // again.
    if (anim_ == nullptr && animId_ != 0) {
        if (ResObject* loaded = ResourceManager::getInstance()->getAnimById(animId_)) bindResource(loaded);
    }
    return anim_;
}

ResObject* AnimExcerpt::getResource() {
    return boundAnimation();
}

void AnimExcerpt::read(CInputStream& in, const char* fileName) {
    // Versions 4 and 5 store tenths, so 125 means 12.5; other versions store whole units.
    const float divisor = (fileVersion_ == 4 || fileVersion_ == 5) ? 10.0f : 1.0f;
    offsetX_ = in.readShort() / divisor;
    offsetY_ = in.readShort() / divisor;
    animId_ = in.readLong();
    // Binding selects frame 0, so the frame at frameIndex_ is chosen again here.
    if (AnimObject* anim = boundAnimation()) current_ = anim->getFrame(frameIndex_);
}

void AnimExcerpt::write(COutputStream& out) {
    // read() does not take this byte back, so it must be consumed before read() is called. The
    // offsets below are in tenths, as read() expects for versions 4 and 5.
    out.writeByte(3);
    out.writeShort(truncateToInt16(offsetX_ * 10));
    out.writeShort(truncateToInt16(offsetY_ * 10));
    out.writeLong(animId_);
}

int AnimExcerpt::getWidth() {
    // Frame 0 is measured, so playback does not change the size; getCurrentWidth measures the
    // shown frame.
    AnimObject* anim = boundAnimation();
    Frame* first = anim ? anim->getFrame(0) : nullptr;
    return first ? first->width() : 0;
}

int AnimExcerpt::getHeight() {
    AnimObject* anim = boundAnimation();
    Frame* first = anim ? anim->getFrame(0) : nullptr;
    return first ? first->height() : 0;
}

int AnimExcerpt::getBoundsWidth() {
    AnimObject* anim = boundAnimation();
    return anim ? anim->boundsWidth() : 0;
}

int AnimExcerpt::getBoundsHeight() {
    AnimObject* anim = boundAnimation();
    return anim ? anim->boundsHeight() : 0;
}

float AnimExcerpt::getLeft() {
    return current_ ? current_->left() + offsetX_ : offsetX_;
}

float AnimExcerpt::getTop() {
    return current_ ? current_->top() + offsetY_ : offsetY_;
}

float AnimExcerpt::getBoundsLeft() {
    AnimObject* anim = boundAnimation();
    // offsetX_ is not added here, unlike in getLeft.
    return anim ? anim->smallestScaledLeft() : 0;
}

float AnimExcerpt::getBoundsTop() {
    AnimObject* anim = boundAnimation();
    return anim ? anim->smallestScaledTop() : 0;
}

float AnimExcerpt::getFirstFrameLeft() {
    AnimObject* anim = boundAnimation();
    Frame* first = anim ? anim->getFrame(0) : nullptr;
    return first ? first->left() : 0;
}

float AnimExcerpt::getFirstFrameTop() {
    AnimObject* anim = boundAnimation();
    Frame* first = anim ? anim->getFrame(0) : nullptr;
    return first ? first->top() : 0;
}

int AnimExcerpt::getCurrentWidth() {
    // boundAnimation goes first because binding may set current_.
    return boundAnimation() && current_ ? current_->width() : 0;
}

int AnimExcerpt::getCurrentHeight() {
    return boundAnimation() && current_ ? current_->height() : 0;
}

void AnimExcerpt::mirror() {
    if (AnimObject* anim = boundAnimation()) anim->mirror();
}

void AnimExcerpt::setFrameIndex(int index) {
    AnimObject* anim = boundAnimation();
    if (anim == nullptr) return;
    const int count = anim->frameCount();
    // With 5 frames, 9 becomes 4 and -3 becomes 0. An empty animation is handled apart because
    // std::clamp needs its low bound not above the high one.
    frameIndex_ = int16_t(count <= 0 ? 0 : std::clamp(index, 0, count - 1));
    startTime_ = getTickCount();
    current_ = anim->getFrame(frameIndex_);
}

void AnimExcerpt::setRunRate(int repeat, float speed) {
    AnimObject* anim = boundAnimation();
    if (anim == nullptr) return;
    // The speed is set on the animation object, not on this excerpt; update() sets it back to 1
    // when repeat_ runs out.
    anim->setSpeedFactor(speed > 0 ? speed : 1.0f);
    repeat_ = repeat > 1 ? repeat : 1;
}

void AnimExcerpt::resetFrame() {
    if (boundAnimation() == nullptr) return;
    setFrameIndex(0);
    // setFrameIndex leaves finished_ alone, and update() does nothing until it is cleared.
    finished_ = 0;
}

void AnimExcerpt::setFixedFrame(int mode) {
    endMode_ = mode;
    if (boundAnimation() == nullptr) return;
    setFrameIndex(0);
    finished_ = 0;
}

void AnimExcerpt::getScaledSize(float& x, float& y) {
    // These are factors, not sizes: own scale 2 and animation scale 1.5 give 3.
    x = scaleX_;
    y = scaleY_;
    if (AnimObject* anim = boundAnimation()) {
        float ax, ay;
        anim->getAnimScale(ax, ay);
        x *= ax;
        y *= ay;
    }
}

int AnimExcerpt::getAnimWidth() {
    AnimObject* anim = boundAnimation();
    return anim ? truncateToInt(anim->largestScaledWidth()) : 0;
}

int AnimExcerpt::getAnimHeight() {
    AnimObject* anim = boundAnimation();
    return anim ? truncateToInt(anim->largestScaledHeight()) : 0;
}

int AnimExcerpt::update() {
    AnimObject* anim = boundAnimation();
    if (anim == nullptr || finished_ != 0) return kAnimEnded;
    ActiveGuard guard(anim);
    if (!guard.entered()) return kAnimEnded;

    int result = kAnimEnded;
    Frame* frame = anim->getFrame(frameIndex_);
    current_ = frame;
    if (frame != nullptr) {
        // The flags describe the frame on entry, not the one chosen below.
        int base = 0;
        if (!frame->collisionRects().empty()) base |= kAnimHasCollision;
        if (frame->hasSecondRect()) base |= kAnimHasSecondRect;
        if (base == 0) base = kAnimEnded;
        const uint32_t now = getTickCount();
        if (startTime_ == 0) startTime_ = now;
        // The old start time has to be passed before the clock restarts, which happens on a change
        // of index, including to -1.
        const int next = anim->nextFrame(frameIndex_, startTime_);
        if (next != frameIndex_) startTime_ = now;
        if (next == -1) {
            // Mode 1 holds the last frame, 0 stops on frame 0, -1 loops, and another value stops
            // on the frame of that number, clamped to the range. finished_ survives setFrameIndex.
            if (endMode_ == 1) {
                finished_ = 1;
            } else if (endMode_ == 0) {
                finished_ = 1;
                setFrameIndex(0);
            } else if (endMode_ == -1) {
                setFrameIndex(0);
            } else {
                finished_ = 1;
                setFrameIndex(endMode_);
            }
            result = base | kAnimEnded;
            if (current_ != nullptr) current_->update();
        } else {
            frameIndex_ = int16_t(next);
            current_ = anim->getFrame(next);
            result = base == kAnimEnded ? kAnimFrameShown : base | kAnimFrameShown;
            if (current_ != nullptr) {
                current_->update();
                return result;
            }
            result = kAnimEnded;
        }
    }
    // A shown frame has already returned, so this counts ends of the run and missing frames. With
    // repeat_ 3 in loop mode, the third end resets the speed; playback itself goes on.
    if (repeat_ >= 1) {
        --repeat_;
        if (repeat_ == 0) {
            anim->setSpeedFactor(1.0f);
            repeat_ = 1;
        }
    }
    return result;
}

void AnimExcerpt::draw(Graphic* graphic, int blendKind, const float* viewFactors, float x, float y,
                       float scaleX, float scaleY, float extraAngle) {
    // Nothing is loaded here, so nothing is drawn until another call has bound the animation.
    if (current_ == nullptr || anim_ == nullptr) return;
    ActiveGuard guard(anim_);
    if (!guard.entered()) return;
    setViewFactors(viewFactors);
    // The excerpt's own angle loses its fraction before extraAngle is added. Offsets are not
    // scaled: x 100 with offset 10 draws at 110 for any scale.
    current_->draw(graphic, view_, float(truncateToInt(angle_)) + extraAngle, blendKind, x + offsetX_,
                   y + offsetY_, scaleX_ * scaleX, scaleY_ * scaleY);
}
