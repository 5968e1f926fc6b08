/*
 * Drives a code button through a countdown held in one counter and one repeating timer. start()
 * arms the timer and ticks once by hand; each tick writes the title and blocks touches until the
 * counter reaches zero, when finish() drops the timer and restores both.
 */
#include "sdk/panels/SmsCountdown.h"

#include <cstdio>

#include "platform/Button.h"

namespace sdk {

namespace {

const Color kOrange = Color::rgb(255, 102, 0);
const Color kBlack{0, 0, 0, 1};

}  // namespace

SmsCountdown::SmsCountdown(Button& button, std::vector<View*> locked)
    : button_(button), locked_(std::move(locked)) {}

SmsCountdown::~SmsCountdown() {
    // The timer's callback captures this, so it must not outlive the object.
    if (timer_ && loop_) loop_->cancelTimer(timer_);
}

std::string SmsCountdown::tickTitle(int seconds) {
    char digits[16];
    // The precision pads 9 to "09", which keeps the orange part four characters long at each tick.
    std::snprintf(digits, sizeof digits, "%.2d", seconds);
    return std::string(" ") + digits + "s重新获取 ";
}

void SmsCountdown::showIdleTitle() {
    setTitle(kGetCodeTitle, 6);  // all but the closing blank
}

void SmsCountdown::start() {
    // Without this the old timer would go on ticking too, and the count would fall twice a second.
    if (timer_ && loop_) loop_->cancelTimer(timer_);
    counter_ = kCountdownSeconds;
    loop_ = &RunLoop::main();
    timer_ = loop_->addRepeatingTimer(loopSeconds(1), [this] { tick(); });
    tick();
}

void SmsCountdown::tick() {
    if (counter_ <= 0) {
        finish();
        return;
    }
    setTitle(tickTitle(counter_), 4);  // the blank, the two digits and "s"
    setTouchable(false);
    // Lowered after the title is written, so the counter is one behind the button: with 60 on show
    // it holds 59, which is why secondsLeft() adds one. At 01 it holds 0, and the next tick
    // finishes.
    --counter_;
}

void SmsCountdown::finish() {
    if (loop_) loop_->cancelTimer(timer_);
    timer_ = 0;
    showIdleTitle();
    setTouchable(true);
}

void SmsCountdown::setTitle(const std::string& title, size_t orangeUnits) {
    button_.setTitle(title, ControlState::kNormal);
    button_.setTitleColor(kBlack, ControlState::kNormal);
    button_.titleLabel().setColorRanges({{0, orangeUnits, kOrange}});
    button_.titleLabel().setAlignment(TextAlignment::kCenter);
    button_.titleLabel().setAdjustsFontSizeToFitWidth(true);
}

void SmsCountdown::setTouchable(bool on) {
    button_.setUserInteractionEnabled(on);
    for (View* v : locked_) v->setUserInteractionEnabled(on);
}

std::shared_ptr<Button> makeCodeButton(Rect frame, float fontSize) {
    auto b = std::make_shared<Button>(frame);
    b->setBackgroundColor({0, 0, 0, 0});
    b->setBorderColor(kOrange);
    b->setBorderWidth(0.5f);
    b->setCornerRadius(4);
    b->setClipsToBounds(true);
    b->titleLabel().setFontSize(fontSize);
    b->titleLabel().setAlignment(TextAlignment::kCenter);
    b->titleLabel().setAdjustsFontSizeToFitWidth(true);
    return b;
}

}  // namespace sdk
