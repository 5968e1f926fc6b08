/*
 * Shows alerts one at a time and turns a tap or key press into a button index for the caller's
 * action. showAlert hands the alert to the installed presenter, by default one that queues alerts
 * over the key window. AlertView::press checks the index and calls back into that presenter, which
 * takes the view down, runs the action and brings up the next alert. Hit testing and drawing use
 * the same rectangles, so buttons are tapped where they are drawn.
 */
#include "platform/Alert.h"

#include "platform/SystemLog.h"
#include "platform/TextRenderer.h"

namespace {

constexpr float kBoxWidth = 270;
constexpr float kPadding = 16;
constexpr float kButtonHeight = 44;
constexpr float kTitleSize = 17;
constexpr float kMessageSize = 13;

std::unique_ptr<AlertPresenter>& installed() {
    static std::unique_ptr<AlertPresenter> presenter = std::make_unique<WindowAlertPresenter>();
    return presenter;
}

}  // namespace

std::vector<std::string> Alert::buttons() const {
    std::vector<std::string> all;
    if (!cancelButton.empty()) all.push_back(cancelButton);
    all.insert(all.end(), otherButtons.begin(), otherButtons.end());
    return all;
}

// Without a cancel button this is the last of the other buttons: three give 2, none gives -1.
int Alert::cancelIndex() const {
    if (!cancelButton.empty()) return 0;
    return static_cast<int>(otherButtons.size()) - 1;
}

int Alert::defaultIndex() const {
    return static_cast<int>(buttons().size()) - 1;
}

void showAlert(Alert alert) {
    alertPresenter().present(std::move(alert));
}

AlertPresenter& alertPresenter() {
    return *installed();
}

void setAlertPresenter(std::unique_ptr<AlertPresenter> presenter) {
    installed() = presenter ? std::move(presenter) : std::make_unique<WindowAlertPresenter>();
}

bool RecordingAlertPresenter::press(size_t i, int buttonIndex) {
    if (i >= alerts_.size() || alerts_[i].pressed) return false;
    if (buttonIndex < 0 || buttonIndex >= static_cast<int>(alerts_[i].alert.buttons().size())) return false;
    // Marked before the action runs, so an action that presses the same alert again gets false.
    alerts_[i].pressed = true;
    // Copied because a present from inside the action grows alerts_, which may move the stored
    // function while it runs.
    std::function<void(int)> action = alerts_[i].alert.onPress;  // the action may present more alerts
    if (action) action(buttonIndex);
    return true;
}

// ---- alert view

AlertView::AlertView(Rect frame, Alert alert, std::function<void(int)> pressed)
    : View(frame), alert_(std::move(alert)), pressed_(std::move(pressed)) {
    setBackgroundColor({0, 0, 0, 0.4f});
}

Rect AlertView::boxRect() const {
    const float textWidth = kBoxWidth - 2 * kPadding;
    const float title = alert_.title.empty() ? 0 : measureText(alert_.title, kTitleSize, textWidth).height;
    const float message = alert_.message.empty() ? 0 : measureText(alert_.message, kMessageSize, textWidth).height;
    // The gap of 6 counts only when both texts have height. A title 20 high, a message 16 high and
    // buttons give 16 + 20 + 6 + 16 + 16 + 44 = 118; in a 320 by 480 view the box then starts at
    // (25, 181).
    const float h = kPadding + title + (title > 0 && message > 0 ? 6 : 0) + message + kPadding +
                    (alert_.buttons().empty() ? 0 : kButtonHeight);
    const Rect b = bounds();
    return {(b.width - kBoxWidth) / 2, (b.height - h) / 2, kBoxWidth, h};
}

std::vector<Rect> AlertView::buttonRects() const {
    const std::vector<std::string> names = alert_.buttons();
    std::vector<Rect> rects;
    if (names.empty()) return rects;
    const Rect box = boxRect();
    // The buttons share the width equally in one row: two get 135 each, three get 90.
    const float w = box.width / static_cast<float>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        rects.push_back({box.x + w * static_cast<float>(i), box.y + box.height - kButtonHeight, w, kButtonHeight});
    }
    return rects;
}

void AlertView::press(int buttonIndex) {
    if (done_ || buttonIndex < 0 || buttonIndex >= static_cast<int>(alert_.buttons().size())) return;
    // Set before the callback, so a second press, even one made from inside the callback, is
    // ignored.
    done_ = true;
    // The callback may drop the last owner of this view, so keep holds it until press returns. The
    // function is copied so that its captures also outlive the call.
    std::shared_ptr<View> keep = weak_from_this().lock();
    std::function<void(int)> pressed = pressed_;
    if (pressed) pressed(buttonIndex);
}

void AlertView::touchesEnded(const std::vector<Touch*>& touches) {
    for (Touch* t : touches) {
        const Point p = t->locationIn(this);
        const std::vector<Rect> rects = buttonRects();
        for (size_t i = 0; i < rects.size(); ++i) {
            // The first touch inside a button decides. Nothing of the view is used afterwards,
            // since the press may have ended it.
            if (rects[i].contains(p)) return press(static_cast<int>(i));
        }
    }
}

void AlertView::draw(DrawList& list, Rect frameInWindow, float alpha) const {
    View::draw(list, frameInWindow, alpha);
    const Rect box = boxRect();
    const float x = frameInWindow.x + box.x, y = frameInWindow.y + box.y;
    list.fillRect({x, y, box.width, box.height}, {0.97f, 0.97f, 0.97f, alpha});
    const float textWidth = box.width - 2 * kPadding;
    float top = y + kPadding;
    if (!alert_.title.empty()) {
        const float h = measureText(alert_.title, kTitleSize, textWidth).height;
        list.text({x + kPadding, top, textWidth, h}, alert_.title, kTitleSize, {0, 0, 0, alpha}, TextAlignment::kCenter, true);
        // The same gap as in boxRect; change both together, or the texts no longer fit the box.
        top += h + 6;
    }
    if (!alert_.message.empty()) {
        const float h = measureText(alert_.message, kMessageSize, textWidth).height;
        list.text({x + kPadding, top, textWidth, h}, alert_.message, kMessageSize, {0, 0, 0, alpha}, TextAlignment::kCenter, true);
    }
    const std::vector<std::string> names = alert_.buttons();
    const std::vector<Rect> rects = buttonRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect r{frameInWindow.x + rects[i].x, frameInWindow.y + rects[i].y, rects[i].width, rects[i].height};
        list.fillRect({r.x, r.y, r.width, 1}, {0.75f, 0.75f, 0.75f, alpha});
        if (i > 0) list.fillRect({r.x, r.y, 1, r.height}, {0.75f, 0.75f, 0.75f, alpha});
        const float th = measureText(names[i], kTitleSize).height;
        list.text({r.x, r.y + (r.height - th) / 2, r.width, th}, names[i], kTitleSize, Color::rgb(0, 122, 255, alpha),
                  TextAlignment::kCenter, false);
    }
}

// ---- presenter over the key window

void WindowAlertPresenter::present(Alert alert) {
    waiting_.push_back(std::move(alert));
    if (!current_) showNext();
}

void WindowAlertPresenter::showNext() {
    current_.reset();
    if (waiting_.empty()) return;
    Window* window = Window::keyWindow();
    if (!window) {
        const Alert& a = waiting_.front();
        systemLog("alert without a window: %s: %s", a.title.c_str(), a.message.c_str());
        return;  // shown once a window asks again (the next present)
    }
    Alert alert = std::move(waiting_.front());
    waiting_.erase(waiting_.begin());
    std::function<void(int)> action = alert.onPress;
    current_ = std::make_shared<AlertView>(window->bounds(), std::move(alert), [this, action](int index) {
        std::shared_ptr<AlertView> done = current_;
        done->removeFromSuperview();
        // Cleared before the action, so that a present made by the action can call showNext
        // itself. With A up and B waiting, an action of A that presents C queues C behind B and
        // shows B at once; the check after the action then finds current_ set and leaves it.
        current_.reset();
        if (action) action(index);
        if (!current_) showNext();
    });
    window->addSubview(current_);
}

// True means that an alert was up, not that a button was pressed: without buttons the index is -1
// and AlertView::press ignores it.
bool WindowAlertPresenter::pressDefault() {
    if (!current_) return false;
    current_->press(current_->alert().defaultIndex());
    return true;
}

bool WindowAlertPresenter::pressCancel() {
    if (!current_) return false;
    current_->press(current_->alert().cancelIndex());
    return true;
}
