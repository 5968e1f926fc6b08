// The account registration panel against the recording panel host and the scripted transport,
// reached from the login panel's pre-registration as a player reaches it: the proposed name and uid,
// the typing filter and the checks, the agreement box and the agreement round trip, every reply of
// the registration, and back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Button.h"
#include "platform/Pasteboard.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDAccountRegisterUIView.h"
#include "sdk/panels/QDServiceRuleUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using Events = std::vector<std::string>;
using Data = std::map<std::string, std::string>;

// The uid is a bare JSON number, which lets the tests see whether it keeps its type until it is
// sent back.
constexpr const char* kProposal = R"({"status":"QDZCXX_000","uid":12345,"account":"qd12345"})";

// The login panel's pre-registration answered with kProposal: the registration panel is shown.
QDAccountRegisterUIView& openRegistration(PanelRig& rig) {
    rig.open(PanelKind::kLogin);
    rig.shown<QDAccountLoginUIView>().accountRegister();
    // Answers the request that accountRegister sent. That request stays in the transport's list,
    // so every test using this helper starts with one recorded request.
    rig.sdk.transport->reply(kProposal);
    // Throws away the events recorded on the way here, so that the next take() returns only what
    // the test itself causes.
    rig.host->take();
    return rig.shown<QDAccountRegisterUIView>();
}

nlohmann::json lastBody(PanelRig& rig) {
    // Needs at least one recorded request, since back() on an empty list is undefined; a body that
    // is not JSON makes parse throw and fails the test.
    return nlohmann::json::parse(rig.sdk.transport->requests.back().request.body);
}

TEST(AccountRegisterPanel, TheProposedNameIsShownAndGoesOutWithTheProposedUidAsTheServerGaveIt) {
    PanelRig rig;
    auto& panel = openRegistration(rig);
    EXPECT_EQ(panel.txtUserName().text(), "qd12345");
    EXPECT_EQ(panel.txtPassword().text(), "");
    EXPECT_TRUE(panel.txtPassword().isSecureTextEntry());
    EXPECT_TRUE(panel.agreeBox().isSelected());
    EXPECT_TRUE(panel.btnSubmit().isEnabled());

    panel.txtPassword().setText("Secret12");
    panel.btnSubmit().sendActions();
    // The reply is still outstanding, so the spinner has been shown and not yet hidden.
    EXPECT_EQ(rig.host->take(), Events{"spinner 注册中"});
    // Entry 0 is the pre-registration and entry 1 the registration; the size is asserted before
    // the second is read.
    ASSERT_EQ(rig.sdk.transport->requests.size(), 2u);
    EXPECT_EQ(rig.sdk.transport->requests[1].request.url, "http://release.test:4003/register/v2/r");
    const auto body = lastBody(rig);
    EXPECT_EQ(body["uid"], 12345);  // a number, as the pre-registration gave it
    EXPECT_EQ(body["password"], "Secret12");
    EXPECT_EQ(body["newAccount"], "qd12345");
}

TEST(AccountRegisterPanel, BothFieldsTakeAtMostTwelveLettersAndDigits) {
    const auto type = support_sdk::typing;
    const auto paste = support_sdk::pasting;
    // The steps run in order on the same two fields, and the flag selects the field: false for the
    // account, true for the password. The account starts as the 7 characters of "qd12345", grows
    // to 10 with "abc" and to 12 with "de", refuses "f", and is left with 9 after three deletions.
    // Text that arrives in one piece is taken or refused whole: "a_b" leaves the password empty
    // instead of "ab".
    const std::vector<support_sdk::FieldStep> steps = {
        {"account takes letters and digits to 12", false, type("abc"), "qd12345abc"},
        {"account refuses an underscore", false, type("_"), "qd12345abc"},
        {"account refuses a blank", false, type(" "), "qd12345abc"},
        {"account refuses a non-ASCII letter", false, type("é"), "qd12345abc"},
        {"a pasted text with a blank is refused whole", false, paste("d e"), "qd12345abc"},
        {"account takes the 12th", false, type("de"), "qd12345abcde"},
        {"account refuses the 13th", false, type("f"), "qd12345abcde"},
        {"deleting works", false, [](PanelRig& r, TextField&) { r.backspace(3); }, "qd12345ab"},
        {"password refuses an underscore", true, type("a_b"), ""},
        {"password takes 12", true, type("Secret123456"), "Secret123456"},
        {"password refuses the 13th", true, type("7"), "Secret123456"},
    };
    PanelRig rig;
    auto& panel = openRegistration(rig);
    support_sdk::runFieldSteps(rig, steps, panel.txtUserName(), panel.txtPassword());
}

TEST(AccountRegisterPanel, AFailedCheckShowsItsMessageAndSendsNothing) {
    struct Case {
        std::string account, password;
        const char* toast;
    };
    // The lengths sit just under the limits: 3 characters where the account needs 4, and 5 where
    // the password needs 6. Four blanks have the right length but still fail, so blanks do not
    // count as an account name.
    const Case cases[] = {
        {"abc", "secret1", "请输入4至12位账号"},
        {"    ", "secret1", "请输入4至12位账号"},
        {"abcd", "secre", "请输入6至12位密码"},
        {"abcd", "", "请输入6至12位密码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " / " + c.password);
        PanelRig rig;
        auto& panel = openRegistration(rig);
        // setText places the text directly, which lets a case hold the blanks that the typing
        // filter would refuse.
        panel.txtUserName().setText(c.account);
        panel.txtPassword().setText(c.password);
        panel.btnSubmit().sendActions();
        // The toast is the only event expected: a failed check stops before the spinner.
        EXPECT_EQ(rig.host->take(), Events{std::string("toast ") + c.toast});
        EXPECT_EQ(rig.sdk.transport->requests.size(), 1u);  // the pre-registration only
    }
}

// Follows one panel through three states: the box unticked, the agreement opened and closed, and
// the box ticked again. What was typed, the proposed uid and the state of the box have to survive
// the round trip.
TEST(AccountRegisterPanel, UntickingTheAgreementDisablesConfirmAndTheAgreementComesBackToTheSamePanel) {
    PanelRig rig;
    auto& panel = openRegistration(rig);
    panel.txtUserName().setText("walker7");
    panel.txtPassword().setText("Secret12");
    rig.tap(panel.agreeBox());
    EXPECT_FALSE(panel.agreeBox().isSelected());
    EXPECT_FALSE(panel.btnSubmit().isEnabled());
    EXPECT_FLOAT_EQ(panel.btnSubmit().alpha(), 0.5f);
    // Goes through tap rather than sendActions, as a player's touch does; the disabled button must
    // let nothing through, so the count stays at the pre-registration.
    rig.tap(panel.btnSubmit());
    EXPECT_EQ(rig.sdk.transport->requests.size(), 1u);

    rig.tap(panel.ruleLink());
    EXPECT_EQ(rig.host->take(), Events{"switch QDAccountRegisterUIView -> QDServiceRuleUIView"});
    // Keeps a shared owner of the panel, so that the comparison below is about the same object and
    // not about another panel of the same class.
    std::shared_ptr<QDPanel> registration = panel.shared_from_this();
    rig.shown<QDServiceRuleUIView>().backToPreviousView();
    ASSERT_EQ(rig.host->current, registration);
    EXPECT_EQ(panel.txtUserName().text(), "walker7");
    EXPECT_EQ(panel.txtPassword().text(), "Secret12");
    // The uid is held as its JSON text, so the number 12345 reads as "12345" without quotes.
    EXPECT_EQ(panel.uuid().json, "12345");
    // Reading the agreement is not accepting it: the box is still unticked, and confirm comes back
    // only with the tap below.
    EXPECT_FALSE(panel.agreeBox().isSelected());

    rig.tap(panel.agreeBox());
    EXPECT_TRUE(panel.btnSubmit().isEnabled());
    EXPECT_FLOAT_EQ(panel.btnSubmit().alpha(), 1.0f);
}

TEST(AccountRegisterPanel, EachRegistrationReplyCompletesOrShowsAsItShould) {
    // In posted, no value means that no login result goes to the game, while an empty Data means
    // that one is posted with an empty dictionary. In sid, no value means that the session stays
    // without an id.
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // nothing: a transfer error
        bool forceRealName;
        Events events;
        bool stored;
        std::optional<std::string> sid;
        std::optional<Data> posted;
        PanelKind shown;
    };
    // Only QDZC_000 stores the account. With real names required, the account and sid are kept but
    // no login result is posted yet; the verification panel opens instead. A reply that is not
    // JSON has no message, hence the toast with nothing after it, while a transfer error raises
    // the network alert. After a plain success the recording host still names the registration
    // panel as current.
    const Case cases[] = {
        {"success",
         R"({"status":"QDZC_000","msg":"注册成功","sid":"S3"})",
         false,
         {"spinner 注册中", "hide spinner", "remove QDAccountRegisterUIView", "close login"},
         true,
         "S3",
         Data{{"sid", "S3"}},
         PanelKind::kAccountRegister},
        {"success without a sid",
         R"({"status":"QDZC_000","msg":"注册成功"})",
         false,
         {"spinner 注册中", "hide spinner", "remove QDAccountRegisterUIView", "close login"},
         true,
         std::nullopt,
         Data{},
         PanelKind::kAccountRegister},
        {"success with real names required",
         R"({"status":"QDZC_000","msg":"注册成功","sid":"S3"})",
         true,
         {"spinner 注册中", "hide spinner", "spinner 实名制初始信息获取中",
          "switch QDAccountRegisterUIView -> QDVerifyUIView"},
         true,
         "S3",
         std::nullopt,
         PanelKind::kVerify},
        {"another status",
         R"({"status":"QDZC_002","msg":"账号已存在"})",
         false,
         {"spinner 注册中", "hide spinner", "toast 账号已存在"},
         false,
         std::nullopt,
         std::nullopt,
         PanelKind::kAccountRegister},
        {"not JSON",
         "<html>502</html>",
         false,
         {"spinner 注册中", "hide spinner", "toast "},
         false,
         std::nullopt,
         std::nullopt,
         PanelKind::kAccountRegister},
        {"transfer error",
         std::nullopt,
         false,
         {"spinner 注册中", "hide spinner", "network alert"},
         false,
         std::nullopt,
         std::nullopt,
         PanelKind::kAccountRegister},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelRig rig;
        // The initialisation normally delivers this switch; here it is set by hand, because the
        // rig is not taken through a reply that carries it.
        if (c.forceRealName) rig.sdk.sdk->loginInfo().forceRegistRN = "1";
        auto& panel = openRegistration(rig);
        panel.txtUserName().setText("walker7");
        panel.txtPassword().setText("Secret12");
        panel.submit();
        // Exactly one of the two ends the waiting registration request, either with a body or with
        // a transfer error.
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);

        QDUserDefaultsTool tool(*rig.sdk.sdk);
        // The password is looked up under the name that was typed, not under the proposed one, and
        // a failed registration must leave nothing stored.
        EXPECT_EQ(tool.savedPassword("walker7"), c.stored ? std::optional<std::string>("Secret12") : std::nullopt);
        const auto last = tool.lastLoginInfo();
        // Fatal, so that the record is read only when its presence agrees with the case.
        ASSERT_EQ(last.has_value(), c.stored);
        if (last) {
            EXPECT_EQ(last->at("account"), "walker7");
        }
        EXPECT_EQ(rig.sdk.sdk->sid(), c.sid);
        // Fatal as well, because posted[0] is read below whenever a result is expected.
        ASSERT_EQ(rig.sdk.host->posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            const auto& p = rig.sdk.host->posted[0];
            EXPECT_EQ(p.name, "qdsdk_login_result_notification");
            EXPECT_TRUE(p.result.isSuccess);
            EXPECT_EQ(p.result.msg, "注册成功");
            // std::get throws if the result holds a plain text instead of a dictionary. The whole
            // map is compared, so a missing sid has to be absent and not present with an empty
            // value.
            EXPECT_EQ(std::get<Data>(p.result.data), *c.posted);
        }
        EXPECT_EQ(rig.host->current->kind(), c.shown);
        if (c.shown == PanelKind::kVerify) {
            auto& verify = rig.shown<QDVerifyUIView>();
            EXPECT_EQ(verify.type(), "2");
            EXPECT_EQ(verify.uaccount(), "walker7");
        }
        // After a failure the same panel is still shown and must keep both entries, so that the
        // player can correct them and try again.
        if (!c.stored) {
            EXPECT_EQ(panel.txtUserName().text(), "walker7");
            EXPECT_EQ(panel.txtPassword().text(), "Secret12");
        }
    }
}

TEST(AccountRegisterPanel, BackLeadsToANewLoginPanelAndDropsWhatWasTyped) {
    PanelRig rig;
    auto& panel = openRegistration(rig);
    panel.txtPassword().setText("Secret12");
    panel.backToPreviousView();
    EXPECT_EQ(rig.host->take(), Events{"switch QDAccountRegisterUIView -> QDAccountLoginUIView"});
    // The password typed in the registration must not turn up in the login panel.
    EXPECT_EQ(rig.shown<QDAccountLoginUIView>().txtPassword().text(), "");
    // Going back stores nothing; only a completed registration puts an account on the saved list.
    EXPECT_TRUE(QDUserDefaultsTool(*rig.sdk.sdk).savedAccounts().empty());
}

}  // namespace
