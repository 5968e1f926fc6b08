#pragma once
// The 60-second countdown of an SMS-code button. It ticks on the main run loop, the first tick at
// once and then every second: the button's title shows " NNs重新获取 " from 60 down to 01 (its first
// four characters orange), and the button and the views locked with it ignore touches. The tick after
// 01 puts back " 获取验证码 " (orange) and lets them be touched again.
//
// A panel has one countdown for its button: starting it while it runs starts it again from 60, so
// two countdowns never write into one title. The countdown stops when it is destroyed (with its
// panel). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/DrawList.h"
#include "platform/RunLoop.h"

class Button;
class View;

namespace sdk {

inline constexpr int kCountdownSeconds = 60;
inline constexpr const char* kGetCodeTitle = " 获取验证码 ";

class SmsCountdown {
public:
    // Neither button nor the locked views are owned; they must outlive the countdown (the panel owns
    // all of them).
    SmsCountdown(Button& button, std::vector<View*> locked = {});
    ~SmsCountdown();
    SmsCountdown(const SmsCountdown&) = delete;
    SmsCountdown& operator=(const SmsCountdown&) = delete;

    // Shows the idle title " 获取验证码 " without counting.
    void showIdleTitle();
    void start();
    bool isRunning() const { return timer_ != 0; }
    // Seconds still shown on the button (0 when idle).
    int secondsLeft() const { return isRunning() ? counter_ + 1 : 0; }

    // The title of a tick showing seconds, " %.2ds重新获取 ".
    static std::string tickTitle(int seconds);

private:
    void tick();
    void finish();
    void setTitle(const std::string& title, size_t orangeUnits);
    void setTouchable(bool on);

    Button& button_;
    std::vector<View*> locked_;
    int counter_ = 0;
    RunLoop* loop_ = nullptr;
    RunLoop::TimerId timer_ = 0;
};

// The code button: clear, with a rounded orange border (0.5 point, radius 4) and its title centred,
// shrinking to fit, in fontSize.
std::shared_ptr<Button> makeCodeButton(Rect frame, float fontSize);

}  // namespace sdk
