// The guest panel and the guest binding panel against the recording panel host and the scripted
// transport: one or two buttons by the stored guest account, every guest login reply, the binding
// check, every binding reply with what it leaves on the device, and the way back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PanelRig.h"
#include "platform/Button.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDGuestRegisterUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace {

using namespace sdk;
using support_sdk::PanelRig;
using Events = std::vector<std::string>;
using Data = std::map<std::string, std::string>;

// Switches the host to a guest panel and returns it by its own type. The stored guest account must
// be written before this call, because the panel decides by it whether a bind button exists.
QDGuestRegisterUIView& openGuest(PanelRig& rig) {
    rig.open(PanelKind::kGuestRegister);
    return rig.shown<QDGuestRegisterUIView>();
}

// The account is stored before the guest panel opens, since without one bindButton() is null and
// the call through it would fail. Sending the button's actions switches to the binding panel, and
// take() then empties the event record, so that a test's first expectation does not have to list
// that switch.
QDGuestBindUIView& openBinding(PanelRig& rig, const std::string& guest) {
    QDUserDefaultsTool(*rig.sdk.sdk).updateGuestAccount(guest);
    openGuest(rig).bindButton()->sendActions();
    rig.host->take();
    return rig.shown<QDGuestBindUIView>();
}

TEST(GuestPanel, AGuestLoginStoresTheGuestAccountAndTheNextGuestPanelOffersTheBinding) {
    PanelRig rig;
    rig.sdk.sdk->loginInfo().forceRegistRN = "1";  // guests never pass through real names
    auto& guest = openGuest(rig);
    // With no guest account stored there is nothing to bind, so the login button stands alone at
    // 0.832 of the panel's width. Once an account is stored it shrinks to 0.372 to leave room for
    // the second button.
    EXPECT_EQ(guest.bindButton(), nullptr);
    EXPECT_EQ(guest.loginButton().currentTitle(), "同意并登录");
    EXPECT_FLOAT_EQ(guest.loginButton().frame().width, 0.832f * guest.view()->frame().width);
    EXPECT_NE(guest.disclaimer().text().find("游客模式"), std::string::npos);

    rig.tap(guest.loginButton());
    ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
    EXPECT_EQ(rig.sdk.transport->requests[0].request.url, "http://release.test:4003/register/g");
    rig.sdk.transport->reply(R"({"status":"QDYKZC_000","msg":"ok","sid":"S2","account":"guest001"})");
    // The order matters: the spinner goes before the panel does, and the container closes last. No
    // real-name panel appears among the events although forceRegistRN is set.
    EXPECT_EQ(rig.host->take(),
              (Events{"spinner 登陆中", "hide spinner", "remove QDGuestRegisterUIView", "close login"}));
    QDUserDefaultsTool tool(*rig.sdk.sdk);
    EXPECT_EQ(tool.getGuestAccount(), "guest001");
    // A guest login leaves the records of formal accounts alone. If it wrote a saved account or a
    // last login, the login panel would offer the guest among the formal accounts.
    EXPECT_TRUE(tool.savedAccounts().empty());
    EXPECT_FALSE(tool.lastLoginInfo().has_value());
    EXPECT_EQ(rig.sdk.sdk->sid(), "S2");
    ASSERT_EQ(rig.sdk.host->posted.size(), 1u);
    EXPECT_EQ(rig.sdk.host->posted[0].name, "qdsdk_login_result_notification");
    // The game receives the session id and nothing else; the guest account name from the reply
    // stays out of the notification.
    EXPECT_EQ(std::get<Data>(rig.sdk.host->posted[0].result.data), (Data{{"sid", "S2"}}));

    // The account is read again from the stored records, so the guest001 written by the first
    // login is what brings the bind button here.
    auto& again = openGuest(rig);
    ASSERT_NE(again.bindButton(), nullptr);
    EXPECT_EQ(again.bindButton()->currentTitle(), "转正式账号");
    EXPECT_FLOAT_EQ(again.loginButton().frame().width, 0.372f * again.view()->frame().width);
    rig.tap(*again.bindButton());
    EXPECT_EQ(rig.host->take(), Events{"switch QDGuestRegisterUIView -> QDGuestBindUIView"});
    EXPECT_EQ(rig.shown<QDGuestBindUIView>().txtUserName().text(), "guest001");
}

TEST(GuestPanel, EachGuestLoginReplyStoresOrShowsAsItShould) {
    struct Case {
        const char* what;
        std::optional<std::string> reply;
        Events events;
        std::string guest;  // the stored guest account afterwards
        std::optional<std::string> sid;
    };
    // The events of a successful login, shared by the two success cases, which differ in what is
    // stored and not in what is shown.
    const Events done{"spinner 登陆中", "hide spinner", "remove QDGuestRegisterUIView", "close login"};
    const Case cases[] = {
        {"a known guest", R"({"status":"QDYKDL_000","msg":"ok","sid":"S7","account":"guest002"})", done, "guest002",
         "S7"},
        {"no account named: the stored one stays", R"({"status":"QDYKDL_000","msg":"ok","sid":"S7"})", done,
         "guest001", "S7"},
        {"another status", R"({"status":"QDYK_001","msg":"设备受限"})",
         {"spinner 登陆中", "hide spinner", "toast 设备受限"}, "guest001", std::nullopt},
        {"transfer error", std::nullopt, {"spinner 登陆中", "hide spinner", "network alert"}, "guest001",
         std::nullopt},
    };
    // The rig is new in every round, so a guest account or session id from one case cannot satisfy
    // the next. Storing guest001 first lets the check tell a kept account from a replaced one: the
    // first case must end with guest002, the others with guest001.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        QDUserDefaultsTool(*rig.sdk.sdk).updateGuestAccount("guest001");
        openGuest(rig).guestLogin();
        // The conditional is used for its effect: a case without reply text makes the transfer
        // itself fail, which is a different path from a reply with a bad status.
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);
        EXPECT_EQ(QDUserDefaultsTool(*rig.sdk.sdk).getGuestAccount(), c.guest);
        EXPECT_EQ(rig.sdk.sdk->sid(), c.sid);
        // In these cases a session id is expected exactly where the login succeeded, so c.sid also
        // tells whether one notification or none must have been posted.
        EXPECT_EQ(rig.sdk.host->posted.size(), c.sid ? 1u : 0u);
    }
}

TEST(GuestBindPanel, TheCheckAllowsTwentyCharactersThoughItsMessageNamesTwelve) {
    struct Case {
        std::string account, password;
        std::optional<std::string> toast;
    };
    // The account limits are 4 and 20: three letters and three spaces fail, 21 letters fail, 20
    // pass. For the password 5 characters fail, while 7 and 12 pass. A toast means that nothing
    // was sent.
    const Case cases[] = {
        {"abc", "secret1", "请输入4至12位账号"},
        {"   ", "secret1", "请输入4至12位账号"},
        {"abcdefghijklmnopqrstu", "secret1", "请输入4至12位账号"},
        {"abcd", "secre", "请输入6至12位密码"},
        {"abcdefghijklmnopqrst", "secret1", std::nullopt},  // a long prefilled guest account passes
        {"abcd", "secret123456", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " / " + c.password);
        PanelRig rig;
        // The account comes in as the stored guest account and is not typed, because typing stops
        // at twelve characters and could not produce the cases of 20 and 21.
        auto& bind = openBinding(rig, c.account);
        EXPECT_EQ(bind.txtUserName().text(), c.account);
        bind.txtPassword().setText(c.password);
        bind.btnSubmit().sendActions();
        // No reply is given, so an accepted input stops at the spinner with one request waiting.
        EXPECT_EQ(rig.host->take(), c.toast ? Events{"toast " + *c.toast} : Events{"spinner 注册中"});
        EXPECT_EQ(rig.sdk.transport->requests.size(), c.toast ? 0u : 1u);
    }
}

TEST(GuestBindPanel, TypingKeepsTheAccountToTwelveLettersAndDigits) {
    PanelRig rig;
    auto& bind = openBinding(rig, "guest001");
    // The prefilled guest001 has 8 characters. The underscore is refused, abcd brings the text to
    // exactly 12, and the e would be the 13th and is refused.
    rig.type(bind.txtUserName(), "_");
    rig.type(bind.txtUserName(), "abcd");
    rig.type(bind.txtUserName(), "e");
    EXPECT_EQ(bind.txtUserName().text(), "guest001abcd");
}

TEST(GuestBindPanel, EachBindingReplyStoresOrShowsAsItShould) {
    struct Case {
        const char* what;
        std::optional<std::string> reply;
        bool forceRealName;
        Events events;
        std::optional<std::string> saved;  // the formal account saved, or nothing saved
    };
    const Case cases[] = {
        {"bound: the account the reply names is saved",
         R"({"status":"QDBD_000","msg":"绑定成功","account":"walker2","sid":"S4"})",
         false,
         {"spinner 注册中", "hide spinner", "remove QDGuestBindUIView", "close login"},
         "walker2"},
        {"bound without an account named: the typed one is saved",
         R"({"status":"QDBD_000","msg":"绑定成功","sid":"S4"})",
         false,
         {"spinner 注册中", "hide spinner", "remove QDGuestBindUIView", "close login"},
         "mywalker"},
        {"bound with real names required",
         R"({"status":"QDBD_000","msg":"绑定成功","account":"walker2","sid":"S4"})",
         true,
         {"spinner 注册中", "hide spinner", "spinner 实名制初始信息获取中",
          "switch QDGuestBindUIView -> QDVerifyUIView"},
         "walker2"},
        {"another status",
         R"({"status":"QDBD_002","msg":"账号已存在"})",
         false,
         {"spinner 注册中", "hide spinner", "toast 账号已存在"},
         std::nullopt},
        {"transfer error", std::nullopt, false, {"spinner 注册中", "hide spinner", "network alert"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRig rig;
        if (c.forceRealName) rig.sdk.sdk->loginInfo().forceRegistRN = "1";
        auto& bind = openBinding(rig, "guest001");
        // The typed name differs from guest001 and from walker2, so the name saved afterwards
        // shows whether it came from the field, the guest record or the reply.
        bind.txtUserName().setText("mywalker");
        bind.txtPassword().setText("Secret12");
        bind.guestBind();
        ASSERT_EQ(rig.sdk.transport->requests.size(), 1u);
        EXPECT_EQ(rig.sdk.transport->requests[0].request.url, "http://release.test:4003/register/v2/g");
        const auto body = nlohmann::json::parse(rig.sdk.transport->requests[0].request.body);
        // The request carries both names: uid is the stored guest account being converted,
        // newAccount the text in the field.
        EXPECT_EQ(body["uid"], "guest001");
        EXPECT_EQ(body["newAccount"], "mywalker");
        EXPECT_EQ(body["password"], "Secret12");
        c.reply ? rig.sdk.transport->reply(*c.reply) : rig.sdk.transport->fail();
        EXPECT_EQ(rig.host->take(), c.events);

        QDUserDefaultsTool tool(*rig.sdk.sdk);
        if (c.saved) {
            // The saved name is the reply's account where there is one and the typed text
            // otherwise, but the password is the typed one in both cases, as no reply carries it.
            EXPECT_EQ(tool.savedAccounts(), std::vector<std::string>{*c.saved});
            EXPECT_EQ(tool.savedPassword(*c.saved), "Secret12");
            EXPECT_EQ(tool.lastLoginInfo()->at("account"), *c.saved);
            EXPECT_TRUE(tool.isGuestFirstLogin());  // the guest account is gone
            EXPECT_EQ(rig.sdk.sdk->sid(), "S4");
        } else {
            EXPECT_TRUE(tool.savedAccounts().empty());
            EXPECT_FALSE(tool.lastLoginInfo().has_value());
            EXPECT_EQ(tool.getGuestAccount(), "guest001");  // kept across the failed bind
            EXPECT_EQ(bind.txtUserName().text(), "mywalker");
        }
        // With real names required the bind is already stored and the session id set, yet the game
        // is not told, because the verification panel still stands between the player and the
        // finished login.
        const bool reported = c.saved && !c.forceRealName;
        EXPECT_EQ(rig.sdk.host->posted.size(), reported ? 1u : 0u);
        if (c.forceRealName) {
            // The verification must run for the account the server named, walker2, and not for the
            // typed mywalker.
            EXPECT_EQ(rig.shown<QDVerifyUIView>().uaccount(), "walker2");
        }
    }
}

TEST(GuestBindPanel, BackLeadsToAGuestPanelAndTheGuestPanelBackToTheLogin) {
    PanelRig rig;
    // openBinding has already emptied the event record, so the single event below is the way back.
    // Each step back is a switch and sends the player one panel nearer to the login, with the
    // container still open.
    openBinding(rig, "guest001").backToPreviousView();
    EXPECT_EQ(rig.host->take(), Events{"switch QDGuestBindUIView -> QDGuestRegisterUIView"});
    rig.shown<QDGuestRegisterUIView>().backToPreviousView();
    EXPECT_EQ(rig.host->take(), Events{"switch QDGuestRegisterUIView -> QDAccountLoginUIView"});
}

}  // namespace
