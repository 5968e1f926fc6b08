// The registration and recovery flow in the SDL2 window, against an account server that gives its
// success replies: mobile registration clicked and typed through (the number on the digit pad, the
// code button's countdown running in its title, the code and the password typed, confirm), then
// account registration, the guest panel, a guest login, the binding panel, the recovery entry, the
// choice of a way and both reset panels, each of them saved as a screenshot.
#include <cstdio>

#include "WindowDriver.h"
#include "platform/Button.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDAccountRegisterUIView.h"
#include "sdk/panels/QDFindPasswordUIView.h"
#include "sdk/panels/QDGuestRegisterUIView.h"
#include "sdk/panels/QDInputValidateCodeToFindPasswordUIView.h"
#include "sdk/panels/QDPhoneRegisterUIView.h"
#include "sdk/panels/QDSelectTypeForFindPasswordUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace window_flow {

namespace {

// Pad keys are addressed by position: 1 to 9 are those digits, 10 is this one and 11 is zero.
constexpr int kDoneKey = 10;

// The pad's key of a digit ('0' is key 11).
void clickDigits(Run& run, sdk::QDNumberPadKeyboard& pad, const std::string& digits) {
    // "130" presses keys 1, 3 and 11. The string must hold nothing but '0' to '9', since the key
    // number is computed and the key dereferenced without a check.
    for (char d : digits) pushClick(run, *pad.key(d == '0' ? 11 : d - '0'));
}

// Clicks the login panel's link with label.
bool clickLink(Run& run, sdk::QDAccountLoginUIView& login, const std::string& label) {
    // The label must match exactly, and the first match wins. The function returns straight after
    // the click, because the click can replace the panel whose links are being walked.
    for (const auto& link : login.links()) {
        if (link.label != label) continue;
        pushClick(run, *link.area);
        return true;
    }
    return fail("no link " + label);
}

// The panel of type P once it is shown and its fade-in has ended, so that it takes clicks.
template <typename P>
P* waitShown(Run& run) {
    // The result of the wait is dropped on purpose: if P never appears within the default ten
    // seconds, the last line answers null, and that is what callers test.
    waitFor([&] { return shown<P>(run) != nullptr; });
    settle(run, 25);
    // The panel is looked up again instead of being kept from the wait, since another one may have
    // taken its place during the 25 refreshes.
    return shown<P>(run);
}

// Needs the login panel that startLogin leaves up. On success no panel is shown any more, so the
// caller has to log in again before the next step.
bool mobileRegistration(Run& run) {
    auto* login = shown<sdk::QDAccountLoginUIView>(run);
    if (!login || !clickLink(run, *login, "手机注册")) return fail("no login panel");
    auto* phone = waitShown<sdk::QDPhoneRegisterUIView>(run);
    if (!phone) return fail("no mobile registration panel");
    settle(run);
    // The number field is clicked before the pad is used, so that it is the field being edited
    // when the digits arrive.
    pushClick(run, phone->txtPhoneNumber());
    clickDigits(run, phone->numberPad(), "13800138000");
    if (phone->txtPhoneNumber().text() != "13800138000") return fail("the pad did not fill the number");
    pushClick(run, phone->btnTimer());
    if (!waitFor([&] { return phone->countdown().isRunning(); })) return fail("no countdown after the code");
    // Kept as the reference for the later wait. It is read as soon as the countdown runs, before
    // the overlay wait and the screenshot use up time.
    const std::string first = phone->btnTimer().currentTitle();
    if (!uncovered(*phone)) return fail("the toast stays");
    if (!shoot(run, "phone-register", {"手机注册", phone->btnTimer().currentTitle().c_str(), "确 认"})) return false;
    // A changed title is reported, not demanded: if three seconds pass without one, the next line
    // prints the same title twice and the flow goes on.
    waitFor([&] { return phone->btnTimer().currentTitle() != first; }, 3);
    std::printf("countdown %s then %s\n", first.c_str(), phone->btnTimer().currentTitle().c_str());

    pushClick(run, phone->txtValidateCode());
    pushText(run, "4321");
    // The pad's done key puts it away, so that it covers nothing below.
    pushClick(run, *phone->numberPad().key(kDoneKey));
    // The password goes in after the code, and both are compared only once typed, so text that
    // landed in the wrong field shows up in either comparison.
    pushClick(run, phone->txtPassword());
    pushText(run, "Secret12");
    if (phone->txtValidateCode().text() != "4321" || phone->txtPassword().text() != "Secret12") {
        return fail("typing did not reach the fields");
    }
    pushClick(run, phone->btnSubmit());
    // Both outcomes count as closed: the container is gone, or it is still there without a panel.
    // The container is tested first because without it shownPanel would turn to the payment
    // container.
    if (!waitFor([&] { return run.host->loginContainer() == nullptr || shownPanel(run) == nullptr; })) {
        return fail("the registration did not close the login");
    }
    std::printf("mobile registration done, sid %s\n", run.facade->sid().value_or("").c_str());
    return true;
}

// Starts from a login panel and ends on the way back from the binding panel, which leads to the
// guest panel that recoveryPanels waits for first. The two must therefore run in this order.
bool registrationPanels(Run& run) {
    auto* login = waitShown<sdk::QDAccountLoginUIView>(run);
    if (!login || !clickLink(run, *login, "账号注册")) return false;
    auto* account = waitShown<sdk::QDAccountRegisterUIView>(run);
    if (!account || !uncovered(*account)) return fail("no account registration panel");
    if (!shoot(run, "account-register", {"账号注册", "确 认", "同意《澄川游戏服务条款》"})) return false;
    account->backToPreviousView();

    // Going back changes the shown panel, so the login pointer is fetched anew rather than reused;
    // the same holds for guest further down.
    login = waitShown<sdk::QDAccountLoginUIView>(run);
    if (!login || !clickLink(run, *login, "游客登录")) return false;
    auto* guest = waitShown<sdk::QDGuestRegisterUIView>(run);
    if (!guest) return fail("no guest panel");
    if (!shoot(run, "guest", {"游客登录", "免责声明", "同意并登录"})) return false;
    pushClick(run, guest->loginButton());
    if (!waitFor([&] { return shownPanel(run) == nullptr; })) return fail("the guest login did not close");

    // The guest login closed everything, so a second login is needed to see the guest panel again,
    // this time with a guest already known.
    run.facade->login();
    login = waitShown<sdk::QDAccountLoginUIView>(run);
    if (!login || !clickLink(run, *login, "游客登录")) return false;
    guest = waitShown<sdk::QDGuestRegisterUIView>(run);
    // The binding button can be null. It is expected here because the guest login above has
    // succeeded, so this check depends on the earlier half of the function.
    if (!guest || !guest->bindButton()) return fail("no binding offered after a guest login");
    settle(run);
    pushClick(run, *guest->bindButton());
    auto* bind = waitShown<sdk::QDGuestBindUIView>(run);
    if (!bind) return fail("no binding panel");
    if (!shoot(run, "guest-bind", {"转为正式账号", "确认"})) return false;
    bind->backToPreviousView();
    return true;
}

bool recoveryPanels(Run& run) {
    auto* guest = waitShown<sdk::QDGuestRegisterUIView>(run);
    if (!guest) return fail("no guest panel after back");
    guest->backToPreviousView();
    auto* login = waitShown<sdk::QDAccountLoginUIView>(run);
    // The button is reached through its label, and a click on the middle of the label stands for a
    // click on the button. A missing login panel gives null as well, so one message covers both
    // cases.
    Label* forgot = login ? findLabel(*login->view(), "忘记密码") : nullptr;
    if (!forgot) return fail("no forgotten-password button");
    pushClick(run, *forgot);
    auto* entry = waitShown<sdk::QDFindPasswordUIView>(run);
    if (!entry) return fail("no recovery entry");
    if (!shoot(run, "find-password", {"找回密码", "手机号", "账号", "提 交"})) return false;

    // The entry is driven in both of its modes. An account name leads to a choice of ways and then
    // a reset panel, while the mobile number typed later leads straight to its own reset panel.
    pushClick(run, entry->accountRadioButton());
    pushClick(run, entry->txtInput());
    pushText(run, "walker1");
    pushClick(run, entry->btnSubmit());
    auto* choice = waitShown<sdk::QDSelectTypeForFindPasswordUIView>(run);
    // The count check also guards the index used for the click below.
    if (!choice || choice->ways().size() != 2) return fail("no choice of two ways");
    if (!shoot(run, "recovery-ways", {"找回密码", "手机找回（推荐）", "邮箱找回"})) return false;
    pushClick(run, *choice->ways()[0]);
    auto* reset = waitShown<sdk::QDInputValidateCodeToFindPasswordUIView>(run);
    if (!reset || !uncovered(*reset)) return fail("no reset panel");
    if (!shoot(run, "reset-by-account", {"重置密码", "确 认"})) return false;
    reset->backToPreviousView();

    entry = waitShown<sdk::QDFindPasswordUIView>(run);
    if (!entry) return fail("no recovery entry after back");
    settle(run);
    pushClick(run, entry->txtInput());
    clickDigits(run, entry->numberPad(), "13800138000");
    pushClick(run, *entry->numberPad().key(kDoneKey));
    pushClick(run, entry->btnSubmit());
    auto* byPhone = waitShown<sdk::QDFindPasswordByPhoneUIView>(run);
    // The number is compared too, which shows that the digits entered on the pad were handed over
    // to the next panel.
    if (!byPhone || byPhone->phoneNumber() != "13800138000") return fail("no reset by mobile number");
    return shoot(run, "reset-by-phone", {"重置密码", "确 认"});
}

}  // namespace

// Each stage starts from the panel the previous one left, and the first failure stops the rest.
// The login between them is needed because mobile registration ends with the login closed.
bool driveRegistration(Run& run) {
    if (!startLogin(run) || !mobileRegistration(run)) return false;
    run.facade->login();
    if (!registrationPanels(run) || !recoveryPanels(run)) return false;
    std::printf("all panels shown\n");
    return true;
}

}  // namespace window_flow
