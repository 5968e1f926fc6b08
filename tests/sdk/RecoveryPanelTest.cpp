// The password-recovery panels against the recording panel host, the scripted transport and the
// manual clock: the entry by mobile number or account, the choice of a way, and the reset with an
// SMS code (by account and its twin by mobile number) with its countdown.
//
// Sections: the entry; the choice of a way; the reset with a code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Button.h"
#include "platform/Pasteboard.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDFindPasswordUIView.h"
#include "sdk/panels/QDInputValidateCodeToFindPasswordUIView.h"
#include "sdk/panels/QDSelectTypeForFindPasswordUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using Events = std::vector<std::string>;

// A plain character pointer, so a sum with it needs a std::string on the other side or an explicit
// conversion.
constexpr const char* kBase = "http://release.test:4003";
// What the choice and reset panels record when a transfer fails. Dismissing this alert leads to
// the login panel. The entry panel records "network alert" instead and stays open.
const std::string kNetworkAlert = "alert |网络连接不可用,请稍后重试|确定";

// A missing request makes at() throw and a body that is not JSON makes parse() throw, so either
// one fails the test instead of reading invalid data.
nlohmann::json body(PanelRig& rig, size_t i) {
    return nlohmann::json::parse(rig.sdk.transport->requests.at(i).request.body);
}

std::string url(PanelRig& rig, size_t i) {
    return rig.sdk.transport->requests.at(i).request.url;
}

// The panel opens in mobile mode; a test of the account mode has to switch first.
QDFindPasswordUIView& openEntry(PanelRig& rig) {
    rig.open(PanelKind::kFindPassword);
    return rig.shown<QDFindPasswordUIView>();
}

// The choice panel as the entry hands it the account and its bound ways.
QDSelectTypeForFindPasswordUIView& openChoice(PanelRig& rig, const std::string& reply) {
    // This takes the real path through the entry panel, so one request is already in the transport
    // when the choice panel appears. The reply must carry QDZHMM_000, or the entry stays and the
    // lookup of the choice panel does not match.
    auto& entry = openEntry(rig);
    entry.accountSelected();
    entry.txtInput().setText("walker");
    entry.submit();
    rig.sdk.transport->reply(reply);
    // Drops the events of the way here, so that a test sees those of its own steps.
    rig.host->take();
    return rig.shown<QDSelectTypeForFindPasswordUIView>();
}

// A reset panel of kind as its opener hands it over, the countdown started.
QDInputValidateCodeToFindPasswordUIView& openReset(PanelRig& rig, PanelKind kind, const std::string& phone) {
    // The panel is built directly by the factory, without the entry or choice panel, so the
    // transport is still empty and a test can count requests from 0.
    std::shared_ptr<QDPanel> panel = rig.context->factory.make(kind, rig.context);
    HandOver h;
    h.info["phone"] = ReplyValue::text(phone);
    // The twin by mobile number works with the number alone; the twin by account identifies the
    // user by this name and uses the number for display.
    if (kind == PanelKind::kInputValidateCodeToFindPassword) h.info["account"] = ReplyValue::text("walker");
    // The hand-over comes before show(), so the panel knows its number and account by the time it
    // is on the screen.
    panel->handOver(h);
    rig.host->show(panel);
    // Both twins are reached through this one type, which lets the tests below run the same steps
    // on either.
    return rig.shown<QDInputValidateCodeToFindPasswordUIView>();
}

// ---- the entry

TEST(RecoveryEntryPanel, ItStartsByMobileNumberAndEverySwitchOfTheModeEmptiesTheField) {
    // The test moves from mode 1 to 2, then to 2 again, then back to 1, so a repeated choice is
    // covered as well as both directions.
    PanelRig rig;
    auto& entry = openEntry(rig);
    EXPECT_EQ(entry.curSelectIndex(), 1u);
    EXPECT_TRUE(entry.phoneRadioButton().isSelected());
    EXPECT_FALSE(entry.accountRadioButton().isSelected());
    EXPECT_EQ(entry.txtInput().inputView(), &entry.numberPad());
    EXPECT_EQ(entry.txtInput().placeholder(), "请填写手机号");
    EXPECT_EQ(entry.helpLine().text(), "客服求助电话:" + rig.sdk.sdk->settings().customerServicePhone);

    entry.txtInput().setText("138");
    // The switch is made by the radio button here and by a direct call further down; both must
    // leave the index and the two buttons in agreement.
    entry.accountRadioButton().tap();
    EXPECT_EQ(entry.curSelectIndex(), 2u);
    EXPECT_EQ(entry.txtInput().text(), "");
    EXPECT_EQ(entry.txtInput().inputView(), nullptr);
    EXPECT_EQ(entry.txtInput().placeholder(), "请填写账号");
    EXPECT_FALSE(entry.phoneRadioButton().isSelected());

    entry.txtInput().setText("walker");
    // Choosing the current mode again has no shortcut: it empties the field as a real change does.
    entry.accountRadioButton().tap();  // the mode already chosen
    EXPECT_EQ(entry.txtInput().text(), "");

    entry.txtInput().setText("walker");
    entry.phoneSelected();
    EXPECT_EQ(entry.curSelectIndex(), 1u);
    EXPECT_EQ(entry.txtInput().text(), "");
    EXPECT_TRUE(entry.phoneRadioButton().isSelected());
    EXPECT_FALSE(entry.accountRadioButton().isSelected());
    EXPECT_EQ(entry.txtInput().inputView(), &entry.numberPad());
}

// The steps share one field and build on each other, so their order matters. In number mode the
// filter checks the length alone, while the pad keeps its input to digits.
TEST(RecoveryEntryPanel, TheFilterAndThePadFollowTheMode) {
    struct Step {
        const char* what;
        int mode;
        std::string paste;
        std::string text;
    };
    // "1a_ 5" has 5 characters and 6 more make 11, the limit for a number. "walker_01" has 9 and 3
    // more make 12, the limit for an account.
    const Step steps[] = {
        {"number mode tests no characters", 1, "1a_ 5", "1a_ 5"},
        {"up to 11", 1, "678901", "1a_ 5678901"},
        {"and no 12th", 1, "2", "1a_ 5678901"},
        {"account mode takes letters, digits and _", 2, "walker_01", "walker_01"},
        {"not a blank", 2, " ", "walker_01"},
        {"up to 12", 2, "abc", "walker_01abc"},
        {"and no 13th", 2, "d", "walker_01abc"},
    };
    PanelRig rig;
    auto& entry = openEntry(rig);
    int mode = 1;
    for (const Step& s : steps) {
        // The mode is chosen just when it changes, because choosing it again would empty the field
        // and lose the text that the next step builds on.
        if (s.mode != mode) {
            s.mode == 1 ? entry.phoneSelected() : entry.accountSelected();
            mode = s.mode;
        }
        generalPasteboard().setString(s.paste);
        entry.txtInput().paste();
        EXPECT_EQ(entry.txtInput().text(), s.text) << s.what;
    }

    // This also clears the account text, so the pad starts with an empty field.
    entry.phoneSelected();
    rig.type(entry.txtInput(), "");
    // The keys are 1 to 9, then 1, 2 and 3. The twelfth press, the 3, exceeds the limit and is
    // dropped.
    for (int i = 0; i < 12; ++i) entry.numberPad().pressKey(1 + i % 9);
    EXPECT_EQ(entry.txtInput().text(), "12345678912");
    entry.numberPad().pressKey(12);
    EXPECT_EQ(entry.txtInput().text(), "1234567891");
}

// The text is set directly, which lets values reach submit() that the typing filter would stop,
// such as an account with blanks around it.
TEST(RecoveryEntryPanel, SubmitChecksTheInputAndSendsItAsTyped) {
    struct Case {
        const char* what;
        int mode;
        std::string text;
        Events events;
        std::string path;  // "" when nothing is sent
        // The field of the request body that carries the text; it is not read when path is empty.
        const char* key;
    };
    // Blanks are left out for the test of emptiness but not for sending: three blanks are refused,
    // while " walker " goes out with both of its blanks. A number is tested for 11 characters and
    // a leading 1, so "1380013800a" passes.
    const Case cases[] = {
        {"an account of blanks", 2, "   ", {"toast 请填写账号"}, "", ""},
        {"an account with blanks around is sent with them", 2, " walker ", {"spinner 请稍等"}, "/retrievePwd/a",
         "account"},
        {"ten digits", 1, "1380013800", {"toast 请填写正确的手机号"}, "", ""},
        {"eleven digits not starting with 1", 1, "23800138000", {"toast 请填写正确的手机号"}, "", ""},
        {"eleven characters starting with 1", 1, "1380013800a", {"spinner 请稍等"}, "/retrievePwd/v2/a", "mobile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        auto& entry = openEntry(rig);
        if (c.mode == 2) entry.accountSelected();
        entry.txtInput().setText(c.text);
        rig.tap(entry.btnSubmit());
        EXPECT_EQ(rig.host->take(), c.events);
        // Submitting leaves the field as it was, whether the input was refused or sent.
        EXPECT_EQ(entry.txtInput().text(), c.text);
        if (c.path.empty()) {
            EXPECT_TRUE(rig.sdk.transport->requests.empty());
            continue;
        }
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(url(rig, 0), kBase + c.path);
        EXPECT_EQ(body(rig, 0)[c.key], c.text);
    }
}

// A reply either opens the next panel with its data or leaves the entry open with a message. An
// empty handedOver marks the second kind.
TEST(RecoveryEntryPanel, EachReplyHandsOverOrShowsAsItShould) {
    struct Case {
        const char* what;
        int mode;
        std::optional<std::string> reply;
        Events events;
        std::map<std::string, std::string> handedOver;  // the next panel's data
    };
    // The two modes differ in their events on success: by number the switch follows the first
    // spinner directly, by account "hide spinner" comes in between.
    const Case cases[] = {
        {"a code sent to the number",
         1,
         R"({"status":"QDZHMM_005","msg":"ok"})",
         {"spinner 请稍等", "switch QDFindPasswordUIView -> QDFindPasswordByPhoneUIView"},
         {{"phone", "13800138000"}}},
        {"the number has no account",
         1,
         R"({"status":"QDZHMM_001","msg":"手机号未注册"})",
         {"spinner 请稍等", "hide spinner", "toast 手机号未注册"},
         {}},
        {"transfer error by number", 1, std::nullopt, {"spinner 请稍等", "hide spinner", "network alert"}, {}},
        {"the account found with both ways",
         2,
         R"({"status":"QDZHMM_000","phone":"138****1234","email":"a@b.c"})",
         {"spinner 请稍等", "hide spinner", "switch QDFindPasswordUIView -> QDSelectTypeForFindPasswordUIView"},
         {{"account", "walker"}, {"phone", "138****1234"}, {"email", "a@b.c"}}},
        {"blank ways are not handed over",
         2,
         R"({"status":"QDZHMM_000","phone":"  ","email":""})",
         {"spinner 请稍等", "hide spinner", "switch QDFindPasswordUIView -> QDSelectTypeForFindPasswordUIView"},
         {{"account", "walker"}}},
        {"no such account",
         2,
         R"({"status":"QDZHMM_002","msg":"账号不存在"})",
         {"spinner 请稍等", "hide spinner", "toast 账号不存在"},
         {}},
        {"not JSON", 2, "<html>", {"spinner 请稍等", "hide spinner", "toast "}, {}},
        {"transfer error by account", 2, std::nullopt, {"spinner 请稍等", "hide spinner", "network alert"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        auto& entry = openEntry(rig);
        if (c.mode == 2) entry.accountSelected();
        entry.txtInput().setText(c.mode == 2 ? "walker" : "13800138000");
        entry.submit();
        // The reply may replace the entry panel, so the checks below go through the host and do
        // not touch entry again.
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        if (c.handedOver.empty()) {
            EXPECT_EQ(rig.host->current->kind(), PanelKind::kFindPassword);
            continue;
        }
        // By number the choice of a way is skipped: the reply already means that a code was sent,
        // so the reset panel comes next.
        if (c.mode == 1) {
            auto& reset = rig.shown<QDInputValidateCodeToFindPasswordUIView>();
            EXPECT_EQ(reset.phoneNumber(), c.handedOver.at("phone"));
            continue;
        }
        auto& choice = rig.shown<QDSelectTypeForFindPasswordUIView>();
        EXPECT_EQ(choice.inputAccount(), c.handedOver.at("account"));
        // A key missing from the table means that the panel must hold no value at all. An empty
        // string or the two blanks of the reply would fail here, because a blank way must not be
        // offered as one.
        auto optional = [&](const char* key) -> std::optional<std::string> {
            auto it = c.handedOver.find(key);
            return it == c.handedOver.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        EXPECT_EQ(choice.phone(), optional("phone"));
        EXPECT_EQ(choice.email(), optional("email"));
    }
}

TEST(RecoveryEntryPanel, BackLeadsToANewLoginPanel) {
    PanelRig rig;
    // The call may end the panel it is made on, so the result is read from the host and not
    // through the panel.
    openEntry(rig).backToPreviousView();
    EXPECT_EQ(rig.host->take(), Events{"switch QDFindPasswordUIView -> QDAccountLoginUIView"});
}

// ---- the choice of a way

TEST(RecoveryChoicePanel, ItOffersTheWaysTheAccountHas) {
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::string> labels;
        // The first way stands at 0.4 and the second at 0.55. An e-mail way that is alone moves up
        // to 0.4 and leaves no gap.
        std::vector<float> ys;  // fractions of the height
    };
    const Case cases[] = {
        {"both", R"({"status":"QDZHMM_000","phone":"138****1234","email":"a@b.c"})",
         {"手机找回（推荐）", "邮箱找回"}, {0.4f, 0.55f}},
        {"phone only", R"({"status":"QDZHMM_000","phone":"138****1234"})", {"手机找回（推荐）"}, {0.4f}},
        {"e-mail only", R"({"status":"QDZHMM_000","email":"a@b.c"})", {"邮箱找回"}, {0.4f}},
        {"none", R"({"status":"QDZHMM_000"})", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        auto& choice = openChoice(rig, c.reply);
        // Both lists must have the expected size before the loop indexes them; with no bound way
        // both are empty and the loop does not run.
        ASSERT_EQ(choice.wayLabels().size(), c.labels.size());
        ASSERT_EQ(choice.ways().size(), c.labels.size());
        const float h = choice.view()->frame().height;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(choice.wayLabels()[i]->text(), c.labels[i]);
            EXPECT_FLOAT_EQ(choice.ways()[i]->frame().y, c.ys[i] * h);
            // Neither way is chosen beforehand, so a request needs a tap.
            EXPECT_FALSE(choice.ways()[i]->isSelected());
        }
        if (!c.labels.empty() && c.labels[0] == "手机找回（推荐）") {
            // "推荐" in red, inside the text.
            const auto& ranges = choice.wayLabels()[0]->colorRanges();
            ASSERT_EQ(ranges.size(), 1u);
            // Positions count characters from 0: four for "手机找回" and one for the bracket put "推荐"
            // at 5 and 6. Counted in bytes the range would lie elsewhere.
            EXPECT_EQ(ranges[0].start, 5u);
            EXPECT_EQ(ranges[0].length, 2u);
        }
    }
}

TEST(RecoveryChoicePanel, EveryTapOnAWaySendsItsRequestAndEachReplyLeadsOn) {
    struct Case {
        const char* what;
        // The index into ways(), which here equals the place on the screen because the account has
        // both ways. The request sends it plus one, so phone is "1" and e-mail is "2".
        size_t way;  // 0 phone, 1 e-mail
        std::optional<std::string> reply;
        Events events;
        // The panel on the screen right after the reply, while an alert, if there is one, is still
        // open.
        PanelKind shown;
        bool alertLeadsToLogin;
    };
    const Case cases[] = {
        {"a code sent",
         0,
         R"({"status":"QDZHMM_005","msg":"ok"})",
         {"spinner 请稍等", "hide spinner",
          "switch QDSelectTypeForFindPasswordUIView -> QDInputValidateCodeToFindPasswordUIView"},
         PanelKind::kInputValidateCodeToFindPassword,
         false},
        {"a mail sent: the address goes into the text as it stands",
         1,
         R"({"status":"QDZHMM_006","msg":"ok"})",
         {"spinner 请稍等", "hide spinner", "alert |密码重置邮件已经发送至%@%s@b.c|确定"},
         PanelKind::kSelectTypeForFindPassword,
         true},
        {"another status",
         0,
         R"({"status":"QDZHMM_009","msg":"请稍后再试"})",
         {"spinner 请稍等", "hide spinner", "toast 请稍后再试"},
         PanelKind::kSelectTypeForFindPassword,
         false},
        {"transfer error", 1, std::nullopt, {"spinner 请稍等", "hide spinner", kNetworkAlert},
         PanelKind::kSelectTypeForFindPassword, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        // The address contains sequences that a format function would take for placeholders. The
        // expected alert shows them unchanged, which fails if the address is ever used as part of
        // a format string.
        auto& choice = openChoice(rig, R"({"status":"QDZHMM_000","phone":"13800138000","email":"%@%s@b.c"})");
        // Opening the panel has already sent the account request, so new requests are counted from
        // here.
        const size_t before = rig.sdk.transport->requests.size();
        choice.ways()[c.way]->tap();
        ASSERT_EQ(rig.sdk.transport->requests.size(), before + 1);
        EXPECT_EQ(url(rig, before), std::string(kBase) + "/retrievePwd/b");
        EXPECT_EQ(body(rig, before)["account"], "walker");
        // The value is a string in the JSON body, not a number.
        EXPECT_EQ(body(rig, before)["resetType"], std::to_string(c.way + 1));
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        EXPECT_EQ(rig.host->current->kind(), c.shown);
        if (c.shown == PanelKind::kInputValidateCodeToFindPassword) {
            auto& reset = rig.shown<QDInputValidateCodeToFindPasswordUIView>();
            // The reset panel needs the account for its requests and the number for its hint, so
            // both must survive the hand-over.
            EXPECT_EQ(reset.uaccount(), "walker");
            EXPECT_EQ(reset.phoneNumber(), "13800138000");
        }
        if (c.alertLeadsToLogin) {
            // The move to the login panel waits for the alert to be dismissed; until then the
            // choice panel stays behind it.
            rig.host->dismissAlert();
            EXPECT_EQ(rig.host->take(),
                      Events{"switch QDSelectTypeForFindPasswordUIView -> QDAccountLoginUIView"});
        }
        // This holds for the row with another status, where the panel stays open and usable. After
        // the alerts the panel has been replaced, so its ways must not be tapped any more.
        if (c.shown == PanelKind::kSelectTypeForFindPassword && !c.alertLeadsToLogin) {
            // The same way tapped again asks again.
            choice.ways()[c.way]->tap();
            EXPECT_EQ(rig.sdk.transport->requests.size(), before + 2);
        }
    }
}

TEST(RecoveryChoicePanel, BackLeadsToANewEntryPanel) {
    PanelRig rig;
    // One bound way is enough to open the panel; the value of the number plays no part here.
    openChoice(rig, R"({"status":"QDZHMM_000","phone":"1"})").backToPreviousView();
    EXPECT_EQ(rig.host->take(), Events{"switch QDSelectTypeForFindPasswordUIView -> QDFindPasswordUIView"});
    auto& entry = rig.shown<QDFindPasswordUIView>();
    EXPECT_EQ(entry.curSelectIndex(), 1u);
    // The new entry's radio group answers to it, not to the choice panel that is gone.
    entry.accountRadioButton().tap();
    EXPECT_EQ(entry.curSelectIndex(), 2u);
    // A change of mode stays inside the entry panel, so the host records nothing.
    EXPECT_TRUE(rig.host->take().empty());
}

// ---- the reset with a code

TEST(RecoveryResetPanel, TheHintShowsTheNumberInOrangeKeptInsideTheText) {
    struct Case {
        std::string phone;
        size_t orange;
    };
    const Case cases[] = {{"13800138000", 11}, {"138", 3}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        PanelRig rig;
        auto& reset = openReset(rig, PanelKind::kInputValidateCodeToFindPassword, c.phone);
        ASSERT_NE(reset.hintLine(), nullptr);
        EXPECT_EQ(reset.hintLine()->text(), "正在向手机" + c.phone + "发送验证码");
        const auto& ranges = reset.hintLine()->colorRanges();
        // An empty number still yields one range, of length 0, so ranges[0] exists in each case.
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(ranges[0].start, 5u);
        EXPECT_EQ(ranges[0].length, c.orange);
    }
}

// Both twins must follow the same rule: the panel opens with the countdown running, and a new code
// can be requested when it has ended. Unlike registration, the countdown starts with the request
// and does not wait for the reply.
TEST(RecoveryResetPanel, TheCountdownRunsFromTheStartAndASecondCodeWaitsForItsEnd) {
    for (PanelKind kind : {PanelKind::kInputValidateCodeToFindPassword, PanelKind::kFindPasswordByPhone}) {
        SCOPED_TRACE(panelKindName(kind));
        const bool byPhone = kind == PanelKind::kFindPasswordByPhone;
        PanelRig rig;
        auto& reset = openReset(rig, kind, "13800138000");
        EXPECT_EQ(reset.btnTimer().currentTitle(), " 60s重新获取 ");
        EXPECT_FALSE(reset.btnTimer().userInteractionEnabled());
        // Called directly, past the locked button, so the refusal comes from the method itself.
        reset.sendValidateCode();
        EXPECT_TRUE(rig.sdk.transport->requests.empty());

        rig.loop.runFor(loopSeconds(59));
        EXPECT_EQ(reset.btnTimer().currentTitle(), " 01s重新获取 ");
        // 59 + 1 = 60 seconds: the title and the touch return together.
        rig.loop.runFor(loopSeconds(1));
        EXPECT_EQ(reset.btnTimer().currentTitle(), " 获取验证码 ");
        EXPECT_TRUE(reset.btnTimer().userInteractionEnabled());

        rig.tap(reset.btnTimer());
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        // The twins differ in address and in how they name the user: the number alone, or the
        // account with resetType "1", the value the choice panel sends for the phone way.
        EXPECT_EQ(url(rig, 0), std::string(kBase) + (byPhone ? "/retrievePwd/v2/b" : "/retrievePwd/b"));
        if (byPhone) {
            EXPECT_EQ(body(rig, 0)["mobile"], "13800138000");
        } else {
            EXPECT_EQ(body(rig, 0)["account"], "walker");
            EXPECT_EQ(body(rig, 0)["resetType"], "1");
        }
        // The new countdown starts at once, and the reply does not free the button while it runs.
        EXPECT_EQ(reset.btnTimer().currentTitle(), " 60s重新获取 ");
        // The twins have different success statuses, and the wrong one would bring a toast, as the
        // next test shows.
        rig.sdk.transport->reply(byPhone ? R"({"status":"QDYZCF_000","msg":"ok"})"
                                         : R"({"status":"QDZHMM_005","msg":"ok"})");
        // A successful resend is silent; the running countdown is its one visible sign.
        EXPECT_TRUE(rig.host->take().empty());
        EXPECT_FALSE(reset.btnTimer().userInteractionEnabled());
        // The request is finished by now, so it is the countdown that refuses this call.
        reset.sendValidateCode();
        EXPECT_EQ(rig.sdk.transport->requests.size(), 1u);
        rig.loop.runFor(loopSeconds(1));
        EXPECT_EQ(reset.btnTimer().currentTitle(), " 59s重新获取 ");
    }
}

// Because the countdown begins with the request, a failure does not stop it and the button stays
// locked for the rest of the minute. In registration a failed request starts no countdown.
TEST(RecoveryResetPanel, ASendAgainThatFailsShowsWhyAndTheCountdownGoesOn) {
    struct Case {
        const char* what;
        std::optional<std::string> reply;
        Events events;
    };
    const Case cases[] = {
        {"another status", R"({"status":"QDZHMM_009","msg":"发送太频繁"})", {"toast 发送太频繁"}},
        {"a status of the other twin", R"({"status":"QDYZCF_000","msg":"x"})", {"toast x"}},
        {"transfer error", std::nullopt, {kNetworkAlert}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        auto& reset = openReset(rig, PanelKind::kInputValidateCodeToFindPassword, "13800138000");
        // The panel opens with a countdown running; without letting it end, the call below would
        // be refused and there would be no request to answer.
        rig.loop.runFor(loopSeconds(60));
        reset.sendValidateCode();
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        // This is read before the alert is dismissed, since dismissing it puts the login panel in
        // place of this one.
        EXPECT_TRUE(reset.countdown().isRunning());
        if (!c.reply) {
            rig.host->dismissAlert();
            EXPECT_EQ(rig.host->take(),
                      Events{"switch QDInputValidateCodeToFindPasswordUIView -> QDAccountLoginUIView"});
        }
    }
}

// The first half tests what the fields accept while typing, the second what submit() accepts. The
// limits are enforced in both places, because text set by code does not pass the filter.
TEST(RecoveryResetPanel, FiltersAndChecksRefuseBadInputLocally) {
    PanelRig rig;
    auto& reset = openReset(rig, PanelKind::kInputValidateCodeToFindPassword, "13800138000");
    // The input is refused whole; neither "ab" nor "12" gets in.
    rig.type(reset.txtValidateCode(), "ab_12");
    EXPECT_EQ(reset.txtValidateCode().text(), "");
    rig.type(reset.txtValidateCode(), "ab12");
    rig.type(reset.txtValidateCode(), "3");
    EXPECT_EQ(reset.txtValidateCode().text(), "ab12");
    // Emptied for the pad, which then adds its digits one by one: the fifth key finds four in the
    // field and is dropped.
    reset.txtValidateCode().setText("");
    for (int key : {1, 2, 3, 4, 5}) reset.numberPad().pressKey(key);
    EXPECT_EQ(reset.txtValidateCode().text(), "1234");
    // Thirteen characters typed at once exceed the limit of 12, so none of them is kept.
    rig.type(reset.txtPassword(), "abcdef1234567");
    EXPECT_EQ(reset.txtPassword().text(), "");
    EXPECT_TRUE(reset.txtPassword().isSecureTextEntry());

    struct Case {
        std::string code, password;
        const char* toast;
    };
    // Four blanks have the right length but do not count as a code. The password of 13 letters
    // gets here through setText() and shows that submit() tests the upper limit too.
    const Case cases[] = {
        {"123", "secret1", "请输入4位验证码"},
        {"    ", "secret1", "请输入4位验证码"},
        {"1234", "secre", "请输入6至12位密码"},
        {"1234", "abcdefghijklm", "请输入6至12位密码"},
    };
    // One panel serves all cases: both fields are overwritten in each round, and take() empties
    // the list of events.
    for (const Case& c : cases) {
        reset.txtValidateCode().setText(c.code);
        reset.txtPassword().setText(c.password);
        reset.submit();
        EXPECT_EQ(rig.host->take(), Events{std::string("toast ") + c.toast}) << c.code << " / " << c.password;
    }
    EXPECT_TRUE(rig.sdk.transport->requests.empty());
}

// A reset saves the new password as the last login but opens no session. The user still has to log
// in, and the login panel finds its fields filled from what was saved.
TEST(RecoveryResetPanel, AResetStoresTheNewPasswordAndTheLoginPanelShowsIt) {
    struct Case {
        const char* what;
        PanelKind kind;
        std::optional<std::string> reply;
        Events events;
        bool stored;
    };
    // The text of the success alert is the message of the reply, while a wrong code brings the
    // same kind of message as a toast and the panel stays.
    const Case cases[] = {
        {"by account", PanelKind::kInputValidateCodeToFindPassword, R"({"status":"QDZHMM_012","msg":"密码已重置"})",
         {"spinner 处理中", "hide spinner", "alert |密码已重置|确定"}, true},
        {"by mobile number", PanelKind::kFindPasswordByPhone, R"({"status":"QDZHMM_012","msg":"密码已重置"})",
         {"spinner 处理中", "hide spinner", "alert |密码已重置|确定"}, true},
        {"a wrong code", PanelKind::kInputValidateCodeToFindPassword, R"({"status":"QDZHMM_013","msg":"验证码错误"})",
         {"spinner 处理中", "hide spinner", "toast 验证码错误"}, false},
        {"transfer error", PanelKind::kFindPasswordByPhone, std::nullopt,
         {"spinner 处理中", "hide spinner", kNetworkAlert}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool byPhone = c.kind == PanelKind::kFindPasswordByPhone;
        // The name under which the password is saved and which the login panel shows. The twin by
        // mobile number knows no account name, so the number takes its place.
        const std::string account = byPhone ? "13800138000" : "walker";
        PanelRig rig;
        auto& reset = openReset(rig, c.kind, "13800138000");
        reset.txtValidateCode().setText("4321");
        reset.txtPassword().setText("abcdef123456");
        rig.tap(reset.btnSubmit());
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        // The confirm addresses differ between the twins just as those for the code do.
        EXPECT_EQ(url(rig, 0), std::string(kBase) + (byPhone ? "/retrievePwd/v2/c" : "/retrievePwd/v2/d"));
        const auto b = body(rig, 0);
        EXPECT_EQ(b[byPhone ? "mobile" : "account"], account);
        EXPECT_EQ(b["vcode"], "4321");
        EXPECT_EQ(b["password"], "abcdef123456");
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);

        QDUserDefaultsTool tool(*rig.sdk.sdk);
        // After a failure nothing may be saved, or the login panel would offer a password that the
        // server did not accept.
        EXPECT_EQ(tool.savedPassword(account), c.stored ? std::optional<std::string>("abcdef123456") : std::nullopt);
        EXPECT_EQ(tool.lastLoginInfo().has_value(), c.stored);
        EXPECT_FALSE(rig.sdk.sdk->sid().has_value());  // a reset logs nobody in
        EXPECT_TRUE(rig.sdk.host->posted.empty());
        // Success and a failed transfer both show an alert and lead to the login panel once it is
        // dismissed. A wrong code shows no alert, so there is nothing to dismiss.
        if (!c.reply || c.stored) {
            rig.host->dismissAlert();
            auto& login = rig.shown<QDAccountLoginUIView>();
            // Filled after a success, empty after a failed transfer, because this rig has no
            // earlier login to show.
            EXPECT_EQ(login.txtUserName().text(), c.stored ? account : "");
            EXPECT_EQ(login.txtPassword().text(), c.stored ? "abcdef123456" : "");
        } else {
            // The panel is still open here, so reset may be used. What was typed is kept, and the
            // user can correct the code without starting again.
            EXPECT_EQ(reset.txtValidateCode().text(), "4321");
        }
    }
}

TEST(RecoveryResetPanel, BackLeadsToANewEntryPanelInItsFirstMode) {
    for (PanelKind kind : {PanelKind::kInputValidateCodeToFindPassword, PanelKind::kFindPasswordByPhone}) {
        PanelRig rig;
        // Going back leads to the entry panel for both twins, even for the one by account, which
        // is normally opened from the choice panel.
        openReset(rig, kind, "13800138000").backToPreviousView();
        auto& entry = rig.shown<QDFindPasswordUIView>();
        // The entry is a new one, so it starts in mobile mode with an empty field, whichever mode
        // led to the reset.
        EXPECT_EQ(entry.curSelectIndex(), 1u);
        EXPECT_EQ(entry.txtInput().text(), "");
    }
}

}  // namespace
