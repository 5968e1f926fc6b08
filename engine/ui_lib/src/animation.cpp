/*
 * Turns a timed change of a widget's position, scale, alpha or size into a queue of precomputed
 * frames and plays position, scale and size back one frame per call. start() picks the builder by
 * kind; the builder fills the queues and stores kind_, which tells step() which queue to take
 * from. Frames are counted back from the target, so rounding errors cannot shift the end value.
 */
#include "gui/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/widget.h"

namespace gui {

namespace {

// Truncates toward zero into the coordinate range, so that script numbers (huge, NaN) convert without
// undefined behaviour and frame deltas cannot overflow; NaN gives 0.
constexpr float kMaxCoordinate = 1 << 24;

int toInt(float value) {
    // NaN must be caught first: it fails both comparisons in std::clamp, comes out unchanged, and
    // converting it to int is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -kMaxCoordinate, kMaxCoordinate));
}

// Appends, for k = m .. 0, target - step * k, then the target once more.
template <typename Frames, typename Make>
void buildFrames(Frames& frames, float n, Make make) {
    frames.clear();
    // With n = 10 and a change from 0 to 100 the step is 10 and m is 9, so the queue holds 10, 20
    // .. 100 and 100 again: 11 frames. A fractional n is cut here, which makes the first frame's
    // jump larger than one step.
    const int m = static_cast<int>(n - 1);
    for (int k = m; k >= 0; --k) frames.push_back(make(static_cast<float>(k)));
    frames.push_back(make(0.0f));
}

}  // namespace

// Rates below 20 fall back to 30 frames a second. The result is 0 only for a non-finite product,
// which callers treat as "do nothing"; otherwise it is at least 2, so dividing by it is fine.
float Animation::frameCount(int fps, float seconds) {
    const float rate = fps >= 20 ? static_cast<float>(fps) : 30.0f;
    const float n = rate * seconds;
    if (!std::isfinite(n)) return 0;
    return std::min(std::max(n, 2.0f), kMaxFrames);
}

void Animation::move(Widget* widget, int fromX, int fromY, int toX, int toY, int fps, float seconds) {
    const float n = frameCount(fps, seconds);
    // Returning here leaves the kind and the queues of an earlier animation as they were.
    if (n == 0) return;
    const float stepX = static_cast<float>(toX - fromX) / n;
    const float stepY = static_cast<float>(toY - fromY) / n;
    buildFrames(moveFrames_, n, [&](float k) {
        return std::pair(toInt(static_cast<float>(toX) - stepX * k),
                         toInt(static_cast<float>(toY) - stepY * k));
    });
    // The widget jumps to the start at once, because the first queued frame already lies past it.
    widget->setPosition(fromX, fromY);
    kind_ = MOVE;
}

void Animation::scale(Widget* widget, int fps, float fromX, float fromY, float toX, float toY,
                      float seconds) {
    const float n = frameCount(fps, seconds);
    if (n == 0) return;
    const float stepX = (toX - fromX) / n;
    const float stepY = (toY - fromY) / n;
    buildFrames(scaleFrames_, n, [&](float k) { return std::pair(toX - stepX * k, toY - stepY * k); });
    kind_ = SCALE;
}

void Animation::alpha(Widget* widget, int fps, float from, float to, float seconds) {
    const float n = frameCount(fps, seconds);
    if (n == 0) return;
    const float step = (to - from) / n;
    buildFrames(alphaFrames_, n, [&](float k) { return to - step * k; });
    kind_ = ALPHA;
}

void Animation::resize(Widget* widget, int kind, int fromWidth, int fromHeight, int toWidth, int toHeight,
                       int fps, float seconds) {
    const float n = frameCount(fps, seconds);
    if (n == 0) return;
    const int dW = toWidth - fromWidth;
    const int dH = toHeight - fromHeight;
    const float stepW = static_cast<float>(dW) / n;
    const float stepH = static_cast<float>(dH) / n;
    buildFrames(sizeFrames_, n, [&](float k) {
        return std::pair(toInt(static_cast<float>(toWidth) - stepW * k),
                         toInt(static_cast<float>(toHeight) - stepH * k));
    });
    const int x = widget->getX();
    const int y = widget->getY();
    if (kind == 4 || kind == 5) {
        buildFrames(positionFrames_, n,
                    [&](float k) { return std::pair(x, toInt(static_cast<float>(y + dH) + stepH * k)); });
    } else if (kind == 6 || kind == 7) {
        buildFrames(positionFrames_, n,
                    [&](float k) { return std::pair(toInt(static_cast<float>(x + dW) + stepW * k), y); });
    } else if (kind == 8) {
        // The origin moves by half the size change, which holds the centre still. For x 100, width
        // 40 to 60 and n = 10, cx is 90; at k = 9 x is 99 and the width 42, so the centre stays at
        // 120.
        const int cx = x - dW / 2;
        const int cy = y - dH / 2;
        buildFrames(positionFrames_, n, [&](float k) {
            return std::pair(toInt(static_cast<float>(cx) + stepW * k * 0.5f),
                             toInt(static_cast<float>(cy) + stepH * k * 0.5f));
        });
    } else {
        // Without this, step() would play position frames left over from an earlier resize.
        positionFrames_.clear();
    }
    kind_ = kind;
}

// The last number is the duration for each kind. Alpha reads its range from a and c and ignores b
// and d; an unknown kind changes nothing.
void Animation::start(Widget* widget, int kind, int fps, float a, float b, float c, float d, float e) {
    if (kind == MOVE) {
        move(widget, toInt(a), toInt(b), toInt(c), toInt(d), fps, e);
    } else if (kind == SCALE) {
        scale(widget, fps, a, b, c, d, e);
    } else if (kind == ALPHA) {
        alpha(widget, fps, a, c, e);
    } else if (kind >= RESIZE_FIRST && kind <= RESIZE_CENTRED) {
        resize(widget, kind, toInt(a), toInt(b), toInt(c), toInt(d), fps, e);
    }
}

// Plays at most one frame per call. True comes back only for a move whose queue is already empty,
// so the call that shows the last frame still returns false.
bool Animation::step(Widget* widget) {
    if (kind_ == MOVE) {
        if (moveFrames_.empty()) return true;
        const auto [x, y] = moveFrames_.front();
        moveFrames_.pop_front();
        widget->setPosition(x, y);
        return false;
    }
    if (kind_ == SCALE) {
        if (!scaleFrames_.empty()) {
            const auto [sx, sy] = scaleFrames_.front();
            scaleFrames_.pop_front();
            widget->setViewFactor(3, sx, sy, 0, 0);
        }
        return false;
    }
    if (kind_ >= RESIZE_FIRST && kind_ <= RESIZE_CENTRED) {
        if (!sizeFrames_.empty()) {
            const auto [w, h] = sizeFrames_.front();
            sizeFrames_.pop_front();
            widget->setSize(w, h);
        }
        // When both queues were built they have the same length, so size and position advance
        // together.
        if (!positionFrames_.empty()) {
            const auto [x, y] = positionFrames_.front();
            positionFrames_.pop_front();
            widget->setPosition(x, y);
        }
    }
    return false;
}

}  // namespace gui
