/*
 * Sizes, draws and fades a box around an indicator and a label. The geometry is worked out afresh
 * on each call from the mode, label, margin and custom view; layoutSubviews and draw both take it
 * from boxRect and indicatorRect, so the custom view and the painted parts line up. Showing and
 * hiding share a flag, a serial number that voids outdated fade completions, and one delayed-hide
 * timer; a hide that runs its course ends in finishHiding.
 */
#include "platform/ProgressOverlay.h"

#include <cmath>

#include "platform/TextRenderer.h"

namespace {

constexpr float kIndicatorSide = 37;
constexpr float kLabelFontSize = 16;
constexpr float kLabelGap = 4;
constexpr int kSpinnerBars = 12;
constexpr double kPi = 3.14159265358979323846;

// Turns an offset along and across a direction into a point. With y pointing down, angles grow
// clockwise: at -pi/2, 9 along lands 9 above the centre.
Point rotated(Point centre, double angle, float along, float across) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {static_cast<float>(centre.x + along * c - across * s), static_cast<float>(centre.y + along * s + across * c)};
}

// Two triangles of a band of the ring between angles a0 and a1.
void appendArc(std::vector<Point>& v, Point centre, float inner, float outer, double a0, double a1) {
    const Point p0 = rotated(centre, a0, inner, 0), p1 = rotated(centre, a0, outer, 0);
    const Point p2 = rotated(centre, a1, inner, 0), p3 = rotated(centre, a1, outer, 0);
    v.insert(v.end(), {p0, p1, p2, p2, p1, p3});
}

}  // namespace

std::shared_ptr<ProgressOverlay> ProgressOverlay::addTo(View& view) {
    // Plain new, as make_shared cannot reach the private constructor.
    std::shared_ptr<ProgressOverlay> overlay(new ProgressOverlay(view.bounds()));
    overlay->setHidden(true);
    overlay->setAlpha(0);
    view.addSubview(overlay);
    return overlay;
}

void ProgressOverlay::setProgress(float progress) {
    // clamp would let a NaN through, since its comparisons with both bounds are false.
    progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0f, 1.0f);
}

void ProgressOverlay::setCustomView(std::shared_ptr<View> view) {
    if (custom_) custom_->removeFromSuperview();
    custom_ = std::move(view);
    if (custom_) addSubview(custom_);
    setNeedsLayout();
}

void ProgressOverlay::layoutSubviews() {
    if (!custom_) return;
    const Rect place = indicatorRect(boxRect());
    // Moves the view but keeps its size, which boxRect reads to size the box.
    custom_->setFrame({place.x, place.y, custom_->frame().width, custom_->frame().height});
    custom_->setHidden(mode_ != Mode::kCustomView);
}

float ProgressOverlay::indicatorSize() const {
    switch (mode_) {
        case Mode::kIndeterminate:
        case Mode::kDeterminateRing:
            return kIndicatorSide;
        case Mode::kCustomView:
            return 0;  // the custom view's own size
        case Mode::kTextOnly:
            return 0;
    }
    return 0;
}

Rect ProgressOverlay::boxRect() const {
    const Rect b = bounds();
    float iw = indicatorSize(), ih = indicatorSize();
    if (mode_ == Mode::kCustomView && custom_) {
        iw = custom_->frame().width;
        ih = custom_->frame().height;
    }
    const TextSize label = label_.empty() ? TextSize{} : measureText(label_, kLabelFontSize);
    const float contentW = std::max(iw, label.width);
    // The gap counts when there is both an indicator and a label: a 37-point spinner over a
    // 20-point label gives 37 + 4 + 20 = 61, and margins of 20 make the box 101 high.
    const float contentH = ih + (label.height > 0 ? (ih > 0 ? kLabelGap : 0) + label.height : 0);
    const float w = contentW + 2 * margin_, h = contentH + 2 * margin_;
    return {(b.width - w) / 2, (b.height - h) / 2 + yOffset_, w, h};
}

Rect ProgressOverlay::indicatorRect(const Rect& box) const {
    float iw = indicatorSize(), ih = indicatorSize();
    if (mode_ == Mode::kCustomView && custom_) {
        iw = custom_->frame().width;
        ih = custom_->frame().height;
    }
    return {box.x + (box.width - iw) / 2, box.y + margin_, iw, ih};
}

void ProgressOverlay::cancelDelayedHide() {
    if (delayedHide_) RunLoop::main().cancelTimer(delayedHide_);
    delayedHide_ = 0;
}

void ProgressOverlay::show(bool animated) {
    cancelDelayedHide();
    // Makes the completion of a fade-out still running stale; it would otherwise hide the overlay
    // just shown.
    ++hideSerial_;
    shown_ = true;
    setHidden(false);
    if (animated) {
        setAlpha(presentationAlpha());
        animateViews({kFadeSeconds, 0, AnimationCurve::kEaseInOut}, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressOverlay::hide(bool animated) {
    cancelDelayedHide();
    // An overlay already hidden or fading out returns here, so the handler runs once for each
    // hide. A pending delayed hide has been cancelled all the same.
    if (!shown_) return;
    shown_ = false;
    const uint64_t serial = ++hideSerial_;
    if (!animated) {
        finishHiding();
        return;
    }
    // The completion holds this reference so that the overlay outlives its own fade.
    std::shared_ptr<View> self = weak_from_this().lock();
    animateViews({kFadeSeconds, 0, AnimationCurve::kEaseInOut}, [this] { setAlpha(0); },
                 [this, self, serial](bool) {
                     // If a hide takes serial 2 and a show during its fade makes it 3, the
                     // completion finds 3 and does nothing.
                     if (hideSerial_ == serial) finishHiding();
                 });
}

void ProgressOverlay::hide(bool animated, double afterSeconds) {
    cancelDelayedHide();
    // A weak reference, so a waiting timer does not keep the overlay alive; once the overlay is
    // gone the timer does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    delayedHide_ = RunLoop::main().addTimer(loopSeconds(afterSeconds), [this, weak, animated] {
        if (weak.expired()) return;
        // This timer has fired, so its id is cleared before hide would try to cancel it.
        delayedHide_ = 0;
        hide(animated);
    });
}

void ProgressOverlay::finishHiding() {
    std::shared_ptr<View> keep = weak_from_this().lock();  // removal may drop the last reference
    setAlpha(0);
    setHidden(true);
    // Copied so that the handler may replace onWasHidden_ while it runs. It is called last, when
    // the overlay is already hidden and, if asked, removed, so it may show it again.
    std::function<void()> handler = onWasHidden_;
    if (removeOnHide_) removeFromSuperview();
    if (handler) handler();
}

View* ProgressOverlay::hitTest(Point point) {
    if (isHidden() || !bounds().contains(point)) return nullptr;
    return this;  // the overlay covers its view and takes its touches
}

void ProgressOverlay::drawSpinner(DrawList& list, Point centre, float alpha) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(RunLoop::main().now()).count();
    // The position comes from the loop's clock, so no state is kept between draws. 1000 / 12 is 83
    // in whole milliseconds, which makes a turn 996 ms.
    const int lead = static_cast<int>((ms / (1000 / kSpinnerBars)) % kSpinnerBars);
    for (int i = 0; i < kSpinnerBars; ++i) {
        const double angle = 2 * kPi * i / kSpinnerBars - kPi / 2;
        // Steps since the lead passed bar i; adding 12 keeps the remainder from going negative.
        // With the lead at 0, bar 11 has age 1 and bar 1 has age 11, the faintest at a shade of
        // 0.25.
        const int age = (lead - i + kSpinnerBars) % kSpinnerBars;
        const float shade = 1.0f - 0.75f * static_cast<float>(age) / (kSpinnerBars - 1);
        const Point a = rotated(centre, angle, 9, -1.5f), b = rotated(centre, angle, 17, -1.5f);
        const Point c = rotated(centre, angle, 9, 1.5f), d = rotated(centre, angle, 17, 1.5f);
        list.triangles({a, b, c, c, b, d}, {1, 1, 1, shade * alpha});
    }
}

void ProgressOverlay::drawRing(DrawList& list, Point centre, float alpha) const {
    constexpr int kSegments = 48;
    std::vector<Point> track, done;
    for (int i = 0; i < kSegments; ++i) {
        const double a0 = 2 * kPi * i / kSegments - kPi / 2, a1 = 2 * kPi * (i + 1) / kSegments - kPi / 2;
        appendArc(track, centre, 15, 18, a0, a1);
    }
    // Rounds to whole segments, clockwise from the top: 0.5 fills 24 of 48, and progress below
    // 1/96 fills none.
    const int filled = static_cast<int>(std::lround(progress_ * kSegments));
    for (int i = 0; i < filled; ++i) {
        const double a0 = 2 * kPi * i / kSegments - kPi / 2, a1 = 2 * kPi * (i + 1) / kSegments - kPi / 2;
        appendArc(done, centre, 15, 18, a0, a1);
    }
    list.triangles(std::move(track), {1, 1, 1, 0.15f * alpha});
    if (!done.empty()) list.triangles(std::move(done), {1, 1, 1, alpha});
}

void ProgressOverlay::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    View::draw(list, frameInWindow, alpha);
    const Rect box = boxRect();
    const Rect boxInWindow{frameInWindow.x + box.x, frameInWindow.y + box.y, box.width, box.height};
    if (!boxColor_.isClear()) {
        Color c = boxColor_;
        c.a *= alpha;
        list.fillRect(boxInWindow, c);
    }
    const Rect ind = indicatorRect(box);
    const Point centre{frameInWindow.x + ind.x + ind.width / 2, frameInWindow.y + ind.y + ind.height / 2};
    if (mode_ == Mode::kIndeterminate) drawSpinner(list, centre, alpha);
    if (mode_ == Mode::kDeterminateRing) drawRing(list, centre, alpha);
    if (!label_.empty()) {
        const float top = ind.height > 0 ? ind.y + ind.height + kLabelGap : box.y + margin_;
        // The height is what remains above the bottom margin. For a box 101 high at y 0 with a
        // spinner, top is 20 + 37 + 4 = 61 and 101 - 20 - 61 leaves the label its 20 points.
        list.text({boxInWindow.x + margin_, frameInWindow.y + top, box.width - 2 * margin_, box.y + box.height - margin_ - top},
                  label_, kLabelFontSize, {1, 1, 1, alpha}, TextAlignment::kCenter, false);
    }
}
