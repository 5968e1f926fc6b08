// System alerts: a title, a message and buttons; the press of a button reports its index. The
// cancel button, when there is one, has index 0 and the other buttons follow in order. Alerts do not
// block the run loop: the action runs later, when the player presses.
//
// Main thread only. The installed presenter shows them: by default alert views over the key window
// (mouse, Return and Escape press); tests install a RecordingAlertPresenter and press by hand.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/View.h"

struct Alert {
    std::string title;
    std::string message;
    std::string cancelButton;               // none when empty
    std::vector<std::string> otherButtons;
    std::function<void(int buttonIndex)> onPress;  // may be empty

    // The buttons in index order.
    std::vector<std::string> buttons() const;
    // The index of the button pressed by Escape (the cancel button, else the last) and by Return
    // (the last button); -1 when the alert has none.
    int cancelIndex() const;
    int defaultIndex() const;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual void present(Alert alert) = 0;
};

// Shows the alert with the installed presenter.
void showAlert(Alert alert);
AlertPresenter& alertPresenter();
// Null restores the presenter over the key window.
void setAlertPresenter(std::unique_ptr<AlertPresenter> presenter);

// Keeps every alert; press() plays the player's part.
class RecordingAlertPresenter : public AlertPresenter {
public:
    void present(Alert alert) override { alerts_.push_back({std::move(alert), false}); }
    size_t count() const { return alerts_.size(); }
    const Alert& alert(size_t i) const { return alerts_.at(i).alert; }
    const Alert& last() const { return alerts_.back().alert; }
    bool isOpen(size_t i) const { return !alerts_.at(i).pressed; }
    // Presses the button of alert i: false when there is no such alert or button, or it was pressed.
    bool press(size_t i, int buttonIndex);

private:
    struct Shown {
        Alert alert;
        bool pressed;
    };
    std::vector<Shown> alerts_;
};

// One alert drawn over the whole window: a dimmed background and a box with the title, the message
// and a row of buttons. Taps on a button press it.
class AlertView : public View {
public:
    AlertView(Rect frame, Alert alert, std::function<void(int)> pressed);
    const Alert& alert() const { return alert_; }
    // The button rectangles in this view's coordinates, in index order.
    std::vector<Rect> buttonRects() const;
    Rect boxRect() const;
    void press(int buttonIndex);
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void draw(DrawList& list, Rect frameInWindow, float alpha) const override;

private:
    Alert alert_;
    std::function<void(int)> pressed_;
    bool done_ = false;
};

// Shows one alert at a time over the key window, the others waiting in order.
class WindowAlertPresenter : public AlertPresenter {
public:
    void present(Alert alert) override;
    // The alert view on screen, null when none.
    AlertView* current() const { return current_.get(); }
    // Keys of the windowed back end: Return presses the default button, Escape the cancel button.
    bool pressDefault();
    bool pressCancel();

private:
    void showNext();
    std::vector<Alert> waiting_;
    std::shared_ptr<AlertView> current_;
};
