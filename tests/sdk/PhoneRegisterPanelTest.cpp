// The mobile registration panel against the recording panel host, the scripted transport and the
// manual clock: the digit pad and the typing filter, both checks, the SMS code request with its
// 60-second countdown in the code button's title, and the registration of the number.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Button.h"
#include "platform/Pasteboard.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDPhoneRegisterUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using Events = std::vector<std::string>;
using Data = std::map<std::string, std::string>;

// Keys are numbered, not lettered: 1 to 9 type their own digit and 11 types '0', which leaves 10
// and 12 for the two control keys.
constexpr int kBackspaceKey = 12;
constexpr int kDoneKey = 10;

// The reference points into the panel that the rig's host holds, so it must not be used after
// host->current is reset or the rig is gone.
QDPhoneRegisterUIView& openPhoneRegister(PanelRig& rig) {
    rig.open(PanelKind::kPhoneRegister);
    return rig.shown<QDPhoneRegisterUIView>();
}

// Digits pressed on the pad into the field being edited ('0' is key 11).
void pressDigits(QDPhoneRegisterUIView& panel, const std::string& digits) {
    // "105" presses keys 1, 11 and 5. The string must hold digits alone, since another character
    // would yield a meaningless key number. The presses need a field in editing, so callers run
    // rig.type() on it first.
    for (char d : digits) panel.numberPad().pressKey(d == '0' ? 11 : d - '0');
}

// The code button's title and its orange part.
struct TitleLook {
    std::string title;
    // Length of the first colour range in characters, not bytes; 0 when the title has no range.
    size_t orange;
    bool touchable;
};

// The result is a copy of the moment. Call it again after a reply or a run of the clock, or the
// test compares an outdated title.
TitleLook look(QDPhoneRegisterUIView& panel) {
    const Label& title = panel.btnTimer().titleLabel();
    const size_t orange = title.colorRanges().empty() ? 0 : title.colorRanges()[0].length;
    return {panel.btnTimer().currentTitle(), orange, panel.btnTimer().userInteractionEnabled()};
}

// The pad works key by key, so a surplus digit is dropped and the digits before it stay. A paste,
// tested below, is refused as a whole instead.
TEST(PhoneRegisterPanel, ThePadFillsTheNumberToElevenAndTheCodeToFourDigits) {
    PanelRig rig;
    auto& panel = openPhoneRegister(rig);
    EXPECT_EQ(panel.txtPhoneNumber().inputView(), &panel.numberPad());
    EXPECT_EQ(panel.txtValidateCode().inputView(), &panel.numberPad());
    // The password takes letters too, which the digit pad could not supply, so it has no such
    // input view.
    EXPECT_EQ(panel.txtPassword().inputView(), nullptr);

    panel.numberPad().pressKey(kBackspaceKey);  // nothing is being edited
    // Typing an empty string changes no text but makes the field the one being edited. Without it
    // the pad would have no target, as in the press just before.
    rig.type(panel.txtPhoneNumber(), "");
    panel.numberPad().pressKey(kBackspaceKey);  // an empty field stays empty
    EXPECT_EQ(panel.txtPhoneNumber().text(), "");
    // Twelve digits are pressed; the twelfth, the 9, finds eleven in the field and is dropped.
    pressDigits(panel, "138001380009");
    EXPECT_EQ(panel.txtPhoneNumber().text(), "13800138000");
    panel.numberPad().pressKey(kBackspaceKey);
    EXPECT_EQ(panel.txtPhoneNumber().text(), "1380013800");

    rig.type(panel.txtValidateCode(), "");
    pressDigits(panel, "12345");
    EXPECT_EQ(panel.txtValidateCode().text(), "1234");
    panel.numberPad().pressKey(kDoneKey);
    EXPECT_EQ(rig.window->firstResponder(), nullptr);
}

// The steps run in order on one panel and the text builds up, so a step's expected text depends on
// those before it. Moving or removing a row changes the results of the later ones.
TEST(PhoneRegisterPanel, TheTypingFilterKeepsEachFieldToItsLengthInLettersAndDigits) {
    struct Step {
        const char* what;
        int field;  // 0 number, 1 code, 2 password
        std::string paste;
        // The whole text of the field after the paste, not the piece that was added.
        std::string text;
    };
    // For the number, "1abc" holds 4 characters: 8 more would make 12 and are refused, while 7
    // more make exactly 11 and are taken.
    const Step steps[] = {
        {"letters pass into the number", 0, "1abc", "1abc"},
        {"a blank does not", 0, "2 3", "1abc"},
        {"a paste past 11 is refused whole", 0, "12345678", "1abc"},
        {"the number takes 11", 0, "1234567", "1abc1234567"},
        {"and no 12th", 0, "8", "1abc1234567"},
        {"the code takes 4", 1, "ab12", "ab12"},
        {"and no 5th", 1, "3", "ab12"},
        {"the password refuses an underscore", 2, "a_b", ""},
        {"the password takes 12", 2, "abcdef123456", "abcdef123456"},
        {"and no 13th", 2, "x", "abcdef123456"},
    };
    PanelRig rig;
    auto& panel = openPhoneRegister(rig);
    // The order must match the numbers in Step::field, because that value is the index here.
    TextField* fields[] = {&panel.txtPhoneNumber(), &panel.txtValidateCode(), &panel.txtPassword()};
    for (const Step& s : steps) {
        TextField& f = *fields[s.field];
        // The pasteboard is shared by the whole process, so it is filled anew before each paste
        // and does not depend on what an earlier step or test left there.
        generalPasteboard().setString(s.paste);
        f.paste();
        EXPECT_EQ(f.text(), s.text) << s.what;
    }
}

// A confirm case breaks one rule and keeps the other fields valid, so the message shows which
// check fired. The same empty number gives a different message by button: the code request has a
// text of its own for it, confirm treats it as a wrong number.
TEST(PhoneRegisterPanel, EachCheckShowsItsOwnMessageAndSendsNothing) {
    struct Case {
        const char* what;
        bool askCode;  // the code button, else confirm
        std::string phone, code, password;
        const char* toast;
    };
    const Case cases[] = {
        {"code: no number", true, "", "", "", "手机号不能为空"},
        {"code: 10 digits", true, "1380013800", "", "", "请填写正确的手机号"},
        {"code: 11 digits not starting with 1", true, "23800138000", "", "", "请填写正确的手机号"},
        {"confirm: no number", false, "", "1234", "secret1", "请填写正确的手机号"},
        {"confirm: a 3-digit code", false, "13800138000", "123", "secret1", "请输入4位验证码"},
        {"confirm: a 5-character password", false, "13800138000", "1234", "secre", "请输入6至12位密码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig per case starts with no events and no requests, so the checks below see this
        // case alone.
        PanelRig rig;
        auto& panel = openPhoneRegister(rig);
        panel.txtPhoneNumber().setText(c.phone);
        panel.txtValidateCode().setText(c.code);
        panel.txtPassword().setText(c.password);
        // Firing the button's own action covers the link from the button to the check as well as
        // the check.
        c.askCode ? panel.btnTimer().sendActions() : panel.btnSubmit().sendActions();
        // The complete list is compared, so a spinner or a second toast would fail the case too.
        EXPECT_EQ(rig.host->take(), Events{std::string("toast ") + c.toast});
        EXPECT_TRUE(rig.sdk.transport->requests.empty());
    }
    // Only the length and the first character are tested: letters reach the server.
    PanelRig rig;
    auto& panel = openPhoneRegister(rig);
    // Eleven characters beginning with 1, which is enough to pass both tests of the number.
    panel.txtPhoneNumber().setText("1abcdefghij");
    panel.sendValidateCode();
    ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(rig.sdk.transport->requests[0].request.body)["mobile"], "1abcdefghij");
}

// Two locks follow one another here: one from the request until its reply, then one from the reply
// until the countdown ends. The number field is checked under the second one.
TEST(PhoneRegisterPanel, ACodeSentStartsTheCountdownWhichLocksTheButtonAndTheNumberForAMinute) {
    PanelRig rig;
    auto& panel = openPhoneRegister(rig);
    EXPECT_EQ(look(panel).title, " 获取验证码 ");
    // The count fits the leading blank and the five characters of the title; in the countdown
    // title, 4 fits the blank and "60s".
    EXPECT_EQ(look(panel).orange, 6u);
    panel.txtPhoneNumber().setText("13800138000");
    rig.tap(panel.btnTimer());
    ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
    EXPECT_EQ(rig.sdk.transport->requests[0].request.url, "http://release.test:4003/register/v2/rvcode");
    EXPECT_FALSE(panel.btnTimer().userInteractionEnabled());  // while the request is on its way
    // A direct call does not pass through the button, so the refusal has to come from
    // sendValidateCode() itself and not just from the disabled touch.
    panel.sendValidateCode();
    EXPECT_EQ(rig.sdk.transport->requests.size(), 1u);

    rig.sdk.transport->reply(R"({"status":"QDZCYZ_000","msg":"验证码已发送"})");
    EXPECT_EQ(rig.host->take(), Events{"toast 验证码已发送"});
    EXPECT_EQ(look(panel).title, " 60s重新获取 ");
    EXPECT_EQ(look(panel).orange, 4u);
    EXPECT_FALSE(look(panel).touchable);
    // If the number could be edited now, the code already sent would belong to another number than
    // the one being registered.
    EXPECT_FALSE(panel.txtPhoneNumber().userInteractionEnabled());

    // A second request is refused while it runs, by a tap or by a direct call.
    rig.tap(panel.btnTimer());
    panel.sendValidateCode();
    EXPECT_EQ(rig.sdk.transport->requests.size(), 1u);

    // The clock is moved by hand, so the minute passes without real waiting and the ticks fall at
    // exact seconds.
    rig.loop.runFor(loopSeconds(1));
    EXPECT_EQ(look(panel).title, " 59s重新获取 ");
    // 1 + 58 = 59 seconds have passed and one is left. It is padded to "01s", which keeps the
    // title at the same length as "60s".
    rig.loop.runFor(loopSeconds(58));
    EXPECT_EQ(look(panel).title, " 01s重新获取 ");
    EXPECT_FALSE(look(panel).touchable);
    // The code and the password can still be entered while it counts.
    rig.type(panel.txtValidateCode(), "");
    pressDigits(panel, "4321");
    EXPECT_EQ(panel.txtValidateCode().text(), "4321");

    // The sixtieth second ends the countdown and restores the first title, the touch and the
    // number field together.
    rig.loop.runFor(loopSeconds(1));
    EXPECT_EQ(look(panel).title, " 获取验证码 ");
    EXPECT_EQ(look(panel).orange, 6u);
    EXPECT_TRUE(look(panel).touchable);
    EXPECT_TRUE(panel.txtPhoneNumber().userInteractionEnabled());
    // The timer has left the loop, rather than staying there without effect.
    EXPECT_EQ(rig.loop.timerCount(), 0u);

    // The number is still in the field, so this call passes the check and shows that both locks
    // are released.
    panel.sendValidateCode();
    EXPECT_EQ(rig.sdk.transport->requests.size(), 2u);
}

// A countdown after a failure would make the user wait a minute for a code that was not sent, so
// the button must be free again at once.
TEST(PhoneRegisterPanel, ACodeRequestThatFailsStartsNoCountdownAndFreesTheButton) {
    struct Case {
        const char* what;
        // No value stands for a failed transfer, as opposed to an answer with a bad status or an
        // unreadable body.
        std::optional<std::string> reply;
        Events events;
    };
    // An unreadable body supplies no message, hence the toast with empty text.
    const Case cases[] = {
        {"another status", R"({"status":"QDZCYZ_001","msg":"该手机号已注册"})", {"toast 该手机号已注册"}},
        {"not JSON", "oops", {"toast "}},
        {"transfer error", std::nullopt, {"network alert"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        auto& panel = openPhoneRegister(rig);
        panel.txtPhoneNumber().setText("13800138000");
        panel.sendValidateCode();
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        EXPECT_FALSE(panel.countdown().isRunning());
        EXPECT_EQ(look(panel).title, " 获取验证码 ");
        EXPECT_TRUE(look(panel).touchable);
        // The lock of the first request would refuse this call if the failure had left it set, so
        // the count of 2 proves its release.
        panel.sendValidateCode();
        EXPECT_EQ(rig.sdk.transport->requests.size(), 2u);
    }
}

TEST(PhoneRegisterPanel, TheCountdownGoesOnWhileTheAgreementShowsAndStopsWithThePanel) {
    PanelRig rig;
    auto& panel = openPhoneRegister(rig);
    panel.txtPhoneNumber().setText("13800138000");
    panel.sendValidateCode();
    rig.sdk.transport->reply(R"({"status":"QDZCYZ_000","msg":"ok"})");
    // The agreement is shown over this panel, which stays alive beneath it, so reading its button
    // afterwards is valid.
    panel.displayRule();
    rig.loop.runFor(loopSeconds(10));
    EXPECT_EQ(look(panel).title, " 50s重新获取 ");
    rig.host->current.reset();  // the agreement panel and with it this one go away
    // The panel's end must take its timer out of the loop, since a later tick would otherwise call
    // into a destroyed object. From here on the panel reference is dangling.
    EXPECT_EQ(rig.loop.timerCount(), 0u);
    rig.loop.runFor(loopSeconds(60));  // nothing left to tick
}

TEST(PhoneRegisterPanel, ARegisteredNumberIsSavedAsTheAccountAndTheLoginCompletesOrGoesToRealNames) {
    struct Case {
        const char* what;
        std::optional<std::string> reply;
        bool forceRealName;
        Events events;
        // Whether the reply leaves a saved password, a last login and a session id behind; the
        // three go together in these cases.
        bool stored;
    };
    const Case cases[] = {
        {"success",
         R"({"status":"QDZC_000","msg":"注册成功","sid":"S5"})",
         false,
         {"spinner 注册中", "hide spinner", "remove QDPhoneRegisterUIView", "close login"},
         true},
        {"success with real names required",
         R"({"status":"QDZC_000","msg":"注册成功","sid":"S5"})",
         true,
         {"spinner 注册中", "hide spinner", "spinner 实名制初始信息获取中",
          "switch QDPhoneRegisterUIView -> QDVerifyUIView"},
         true},
        {"a wrong code",
         R"({"status":"QDZC_003","msg":"验证码错误"})",
         false,
         {"spinner 注册中", "hide spinner", "toast 验证码错误"},
         false},
        {"transfer error", std::nullopt, false, {"spinner 注册中", "hide spinner", "network alert"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        // With "1" a successful reply leads on to QDVerifyUIView instead of closing the login.
        if (c.forceRealName) rig.sdk.sdk->loginInfo().forceRegistRN = "1";
        auto& panel = openPhoneRegister(rig);
        panel.txtPhoneNumber().setText("13800138000");
        panel.txtValidateCode().setText("4321");
        panel.txtPassword().setText("Secret12");
        panel.submit();
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(rig.sdk.transport->requests[0].request.url, "http://release.test:4003/register/v2/mr");
        const auto body = nlohmann::json::parse(rig.sdk.transport->requests[0].request.body);
        EXPECT_EQ(body["mobile"], "13800138000");
        EXPECT_EQ(body["vcode"], "4321");
        EXPECT_EQ(body["password"], "Secret12");
        // The spinner is already recorded by now, so the list taken next covers the request and
        // its reply.
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);

        QDUserDefaultsTool tool(*rig.sdk.sdk);
        // The password is stored under the mobile number, which serves as the account name.
        EXPECT_EQ(tool.savedPassword("13800138000"),
                  c.stored ? std::optional<std::string>("Secret12") : std::nullopt);
        EXPECT_EQ(tool.lastLoginInfo().has_value(), c.stored);
        EXPECT_EQ(rig.sdk.sdk->sid(), c.stored ? std::optional<std::string>("S5") : std::nullopt);
        // When real names are required, the number is saved and the session id set, but nothing
        // has been posted to the host at this point.
        const bool reported = c.stored && !c.forceRealName;
        // The assertion stops the test before posted[0] is read from an empty list.
        ASSERT_EQ(rig.sdk.host->posted.size(), reported ? 1u : 0u);
        if (reported) {
            EXPECT_EQ(std::get<Data>(rig.sdk.host->posted[0].result.data), (Data{{"sid", "S5"}}));
        }
        if (c.forceRealName) {
            // The next panel must learn which account the names belong to, and the number is
            // handed to it as that account.
            EXPECT_EQ(rig.shown<QDVerifyUIView>().uaccount(), "13800138000");
        }
    }
}

}  // namespace
