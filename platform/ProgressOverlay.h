// The progress overlay: a box centred over the view it covers, holding a spinner, a progress ring, a
// custom view or nothing, and a one-line label below. It takes every touch over its view while shown.
// Shows and hides with a fade, hides after a delay, and reports once it has hidden ("was hidden").
//
// Main thread only; fades and delays run on the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/View.h"

class ProgressOverlay : public View {
public:
    enum class Mode { kIndeterminate, kDeterminateRing, kTextOnly, kCustomView };

    // Seconds of the show and hide fades.
    static constexpr double kFadeSeconds = 0.3;

    // A hidden overlay covering view's bounds, added on top of its subviews.
    static std::shared_ptr<ProgressOverlay> addTo(View& view);

    Mode mode() const { return mode_; }
    void setMode(Mode mode) {
        mode_ = mode;
        setNeedsLayout();
    }
    const std::string& labelText() const { return label_; }
    void setLabelText(std::string text) {
        label_ = std::move(text);
        setNeedsLayout();
    }
    // 0..1, shown by the ring.
    float progress() const { return progress_; }
    void setProgress(float progress);
    // Space between the box's edge and its content, in points (20 by default).
    float margin() const { return margin_; }
    void setMargin(float margin) {
        margin_ = margin;
        setNeedsLayout();
    }
    // Moves the box down from the centre, in points.
    float yOffset() const { return yOffset_; }
    void setYOffset(float offset) {
        yOffset_ = offset;
        setNeedsLayout();
    }
    // The box's colour (translucent black by default; clear shows only the content).
    Color boxColor() const { return boxColor_; }
    void setBoxColor(Color c) { boxColor_ = c; }
    // Shown in the box in the custom-view mode.
    void setCustomView(std::shared_ptr<View> view);
    View* customView() const { return custom_.get(); }
    bool removesFromSuperviewOnHide() const { return removeOnHide_; }
    void setRemovesFromSuperviewOnHide(bool on) { removeOnHide_ = on; }
    // Called once each time the overlay has hidden (after its fade, when animated).
    void setOnWasHidden(std::function<void()> handler) { onWasHidden_ = std::move(handler); }

    // Showing cancels a pending hide.
    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterSeconds);
    bool isShown() const { return shown_; }

    // The box in the overlay's coordinates, as laid out for the current content.
    Rect boxRect() const;
    View* hitTest(Point point) override;
    // Places the custom view in the box.
    void layoutSubviews() override;
    void draw(DrawList& list, Rect frameInWindow, float alpha) const override;

private:
    explicit ProgressOverlay(Rect frame) : View(frame) {}
    void cancelDelayedHide();
    void finishHiding();
    Rect indicatorRect(const Rect& box) const;
    void drawSpinner(DrawList& list, Point centre, float alpha) const;
    void drawRing(DrawList& list, Point centre, float alpha) const;
    float indicatorSize() const;

    Mode mode_ = Mode::kIndeterminate;
    std::string label_;
    float progress_ = 0;
    float margin_ = 20;
    float yOffset_ = 0;
    Color boxColor_{0, 0, 0, 0.8f};
    std::shared_ptr<View> custom_;
    bool removeOnHide_ = false;
    bool shown_ = false;
    uint64_t hideSerial_ = 0;  // a hide in progress; a later show or hide makes it stale
    RunLoop::TimerId delayedHide_ = 0;
    std::function<void()> onWasHidden_;
};
