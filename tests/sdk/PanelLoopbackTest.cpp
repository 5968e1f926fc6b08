// The panels over the platform's HTTP client against the loopback account server: a login typed and
// pressed in the panel reaches the server signed and the game hears its session id; every kind of
// failing answer is shown as it should be and leaves the panel usable; a login that the server
// wants verified completes only after the real-name panel's submit; a guest logs in and later binds;
// a password is reset by account with an SMS code. An order is paid through each payment channel
// with what the payment server signed, and a prepaid card typed in its panel reaches the server
// whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LoopbackSdkServer.h"
#include "PanelRig.h"
#include "platform/Button.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDFindPasswordUIView.h"
#include "sdk/panels/QDGuestRegisterUIView.h"
#include "sdk/panels/QDInputValidateCodeToFindPasswordUIView.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDSelectTypeForFindPasswordUIView.h"
#include "sdk/panels/QDShenzhoufuPayUIView.h"
#include "sdk/panels/QDUITextField.h"
#include "sdk/panels/QDVerifyUIView.h"

namespace {

using namespace sdk;
using support_sdk::LoopbackSdkServer;
using support_sdk::PanelRig;
using support_sdk::PanelRigOptions;
using support_sdk::ServerReply;
using support_sdk::ServerRole;
using Events = std::vector<std::string>;

// The longest a test waits in real time. It must stay well above the request time-out of 0.5 s set
// below, so that a held answer has turned into a network alert long before the wait gives up.
constexpr auto kRealTimeout = std::chrono::seconds(10);

// Settings that send every base address to one loopback server. With refused set, only the account
// base moves to an address that takes no connection; the fallback and payment bases still lead to
// the running server. Each test declares the server before the rig, so the server is destroyed
// last and outlives the transport that talks to it.
PanelRigOptions loopbackOptions(LoopbackSdkServer& server, bool refused = false) {
    PanelRigOptions o;
    SdkSettings s = support_sdk::SdkRig::defaultSettings();
    s.releaseAccountBase = refused ? server.refusedBase() : server.base(ServerRole::Account);
    s.fallbackBase = server.base(ServerRole::Fallback);
    s.releasePayBase = server.base(ServerRole::Pay);
    s.requestTimeout = 0.5;  // a held answer ends soon
    o.settings = s;
    // A factory instead of a finished transport: it needs a RunLoop, and the options are filled in
    // before there is a rig to supply one.
    o.transport = [](RunLoop& loop) { return std::make_unique<PlatformHttpTransport>(loop); };
    return o;
}

// Runs the loop until the host has recorded event.
bool waitForEvent(PanelRig& rig, const std::string& event) {
    // The whole string has to match, so "toast " stands for a toast with no text and not for any
    // toast. Events recorded before the call count too: a test that waits for the same event twice
    // must empty the list with take() in between, or the second wait ends at once. False means
    // that the time ran out.
    return rig.loop.runUntil(
        [&] {
            return std::find(rig.host->events.begin(), rig.host->events.end(), event) !=
                   rig.host->events.end();
        },
        kRealTimeout);
}

// A tap in the middle of the control: for one of 200 by 40 that is (100, 20) in its own
// coordinates, converted to the window's. The touch goes through the window instead of straight to
// the control, so a view lying on top would take it. Both phases carry touch id 1 and the same
// point, so nothing moves in between.
void press(PanelRig& rig, View& control) {
    const Point at = control.convertToWindow({control.frame().width / 2, control.frame().height / 2});
    rig.window->sendTouches(Window::TouchPhase::kBegan, {{1, at}});
    rig.window->sendTouches(Window::TouchPhase::kEnded, {{1, at}});
}

TEST(PanelLoopback, ALoginTypedInThePanelReachesTheServerSignedAndTheGameHearsTheSid) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    PanelRig rig(loopbackOptions(server));
    rig.sdk.sdk->initSDK();
    // The initialisation has to finish before the panel opens, because its answer decides which
    // links the panel offers. It also fixes the indexes used below: request 0 and posted result 0
    // belong to it, number 1 to the login.
    ASSERT_TRUE(rig.loop.runUntil([&] { return rig.sdk.sdk->isInit(); }, kRealTimeout));
    rig.open(PanelKind::kLogin);
    auto& login = rig.shown<QDAccountLoginUIView>();
    EXPECT_EQ(login.links().size(), 4u);  // the server enabled the real-name link
    // sendText gives its text to the window and names no field, so each field is pressed first to
    // make it the one that receives the typing.
    press(rig, login.txtUserName());
    rig.window->sendText("walker_1");
    press(rig, login.txtPassword());
    rig.window->sendText("Secret12");
    press(rig, login.btnPhoneLogin());
    ASSERT_TRUE(waitForEvent(rig, "close login"));
    // The list is compared whole, which also proves that no toast or alert came in between and
    // that the spinner was hidden before the panel was removed.
    EXPECT_EQ(rig.host->take(),
              (Events{"spinner 登陆中", "hide spinner", "remove QDAccountLoginUIView", "close login"}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/login/v3/nlogin");
    EXPECT_TRUE(requests[1].signatureOk);
    const auto body = nlohmann::json::parse(requests[1].body);
    EXPECT_EQ(body["account"], "walker_1");
    EXPECT_EQ(body["password"], "Secret12");
    ASSERT_EQ(rig.sdk.host->posted.size(), 2u);  // the initialisation's, then the login's
    const auto& posted = rig.sdk.host->posted[1];
    EXPECT_EQ(posted.name, kLoginResultNotification);
    using Data = std::map<std::string, std::string>;
    // std::get throws if the result holds another kind of data, so this line checks the type as
    // well as the content.
    EXPECT_EQ(std::get<Data>(posted.result.data), (Data{{"sid", "S1"}}));
    // Read through a new tool on the same SDK, so the password comes from what was stored and not
    // from the panel's field.
    EXPECT_EQ(QDUserDefaultsTool(*rig.sdk.sdk).savedPassword("walker_1"), "Secret12");
}

TEST(PanelLoopback, EveryFailingAnswerIsShownAndThePanelStaysUsable) {
    // One kind of failure: reply is what the server is told to answer to the first login, absent
    // when the port is refused, as nothing can answer there. shown is the exact event the host
    // must record.
    struct Case {
        const char* name;
        std::optional<ServerReply> reply;
        bool refused;
        std::string shown;
    };
    // Three outcomes are told apart. An answer with a msg shows it, whether the status is an
    // error, missing or the number 0 instead of a string. An answer without readable JSON, such as
    // the 500 page or an empty body, gives a toast with no text. No answer at all, by time-out,
    // dropped connection or refused port, gives the network alert.
    const Case cases[] = {
        {"error status", ServerReply::json(R"({"status":"QDDL_005","msg":"账号已冻结"})"), false,
         "toast 账号已冻结"},
        {"no status", ServerReply::json(R"({"msg":"系统维护"})"), false, "toast 系统维护"},
        {"numeric status", ServerReply::json(R"({"status":0,"msg":"x"})"), false, "toast x"},
        {"HTTP 500 page", ServerReply::of(ServerReply::Kind::Html500), false, "toast "},
        {"empty body", ServerReply::of(ServerReply::Kind::Empty), false, "toast "},
        {"held past the time-out", ServerReply::of(ServerReply::Kind::Hold), false, "network alert"},
        {"connection dropped", ServerReply::of(ServerReply::Kind::Drop), false, "network alert"},
        {"port refused", std::nullopt, true, "network alert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and rig for each case, so that the checks for no posted result and no saved
        // account start from nothing and no scripted answer is left over from the case before.
        LoopbackSdkServer server(support_sdk::kRigAppKey);
        PanelRig rig(loopbackOptions(server, c.refused));
        // A scripted answer serves one request. The first login uses it up and the retry below
        // gets the server's ordinary success.
        if (c.reply) server.script("/login/v3/nlogin", *c.reply);
        rig.open(PanelKind::kLogin);
        auto& login = rig.shown<QDAccountLoginUIView>();
        login.txtUserName().setText("walker");
        login.txtPassword().setText("secret1");
        login.aLogin();
        ASSERT_TRUE(waitForEvent(rig, c.shown));
        EXPECT_EQ(rig.host->take(), (Events{"spinner 登陆中", "hide spinner", c.shown}));
        EXPECT_TRUE(rig.sdk.host->posted.empty());
        EXPECT_TRUE(QDUserDefaultsTool(*rig.sdk.sdk).savedAccounts().empty());
        // With the port refused a retry could only fail again, so the case ends once its failure
        // has been checked.
        if (c.refused) continue;
        // The same panel logs in on the next try.
        login.aLogin();
        ASSERT_TRUE(waitForEvent(rig, "close login"));
        // One result in total: the failed try added none, and this test does not run the
        // initialisation, which would have posted its own.
        EXPECT_EQ(rig.sdk.host->posted.size(), 1u);
    }
}

TEST(PanelLoopback, ALoginTheServerWantsVerifiedCompletesAfterTheRealNameSubmit) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    PanelRig rig(loopbackOptions(server));
    // The session id S7 and the msg arrive with this answer, before the player is verified. They
    // have to be kept through the real-name panel, since the result checked at the end carries
    // both.
    server.script("/login/v3/nlogin",
                  ServerReply::json(R"({"status":"QDDL_111","msg":"请实名","sid":"S7"})"));
    rig.open(PanelKind::kLogin);
    auto& login = rig.shown<QDAccountLoginUIView>();
    login.txtUserName().setText("walker");
    login.txtPassword().setText("secret1");
    login.aLogin();
    ASSERT_TRUE(waitForEvent(rig, "switch QDAccountLoginUIView -> QDVerifyUIView"));
    // Stored before verification; the game has heard nothing yet.
    EXPECT_EQ(QDUserDefaultsTool(*rig.sdk.sdk).savedAccounts(), std::vector<std::string>{"walker"});
    EXPECT_TRUE(rig.sdk.host->posted.empty());
    auto& verify = rig.shown<QDVerifyUIView>();
    // The card types come in after the panel has been switched to, so the switch event alone is
    // not enough to wait for.
    ASSERT_TRUE(rig.loop.runUntil([&] { return !verify.tableData().empty(); }, kRealTimeout));
    EXPECT_EQ(verify.tableData(), (std::vector<std::string>{"身份证", "护照", "军官证"}));
    EXPECT_TRUE(verify.backArea().isHidden());

    // A refusal first: shown, and the panel submits again.
    server.script("/realname/save", ServerReply::json(R"({"status":"SMZ_002","msg":"证件号格式错误"})"));
    server.script("/realname/save", ServerReply::of(ServerReply::Kind::Hold));
    press(rig, verify.realNameField());
    rig.window->sendText("张三");
    press(rig, verify.cardNumField());
    rig.window->sendText("110101199001011234");
    // Drops the switch event and whatever else came before, so that the first round of the loop
    // can compare the full list.
    rig.host->take();
    // Neither round types anything again: the name and card number stay in their fields through
    // both failures, as the last request shows.
    for (const char* shown : {"toast 证件号格式错误", "network alert"}) {
        press(rig, verify.submitButton());
        ASSERT_TRUE(waitForEvent(rig, shown));
        EXPECT_EQ(rig.host->take(), (Events{"spinner 认证中", "hide spinner", shown}));
    }
    press(rig, verify.submitButton());
    ASSERT_TRUE(waitForEvent(rig, "close login"));
    const auto requests = server.requests();
    // The last request is the third submit; the refused one and the held one went to the same path
    // before it.
    const auto& save = requests.back();
    EXPECT_EQ(save.path, "/realname/save");
    EXPECT_TRUE(save.signatureOk);
    const auto body = nlohmann::json::parse(save.body);
    EXPECT_EQ(body["account"], "walker");
    EXPECT_EQ(body["realName"], "张三");
    // The test picks no card type, so this is what the panel sends when the player leaves the
    // choice as it opened.
    EXPECT_EQ(body["cardType"], "1");
    // Exactly one result: neither the login's answer nor the two failed submits told the game
    // anything.
    ASSERT_EQ(rig.sdk.host->posted.size(), 1u);
    using Data = std::map<std::string, std::string>;
    EXPECT_EQ(std::get<Data>(rig.sdk.host->posted[0].result.data), (Data{{"sid", "S7"}}));
    EXPECT_EQ(rig.sdk.host->posted[0].result.msg, "请实名");
}

TEST(PanelLoopback, AGuestPlaysAndLaterBindsAndARefusedBindKeepsTheGuestAccount) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    PanelRig rig(loopbackOptions(server));
    rig.open(PanelKind::kGuestRegister);
    press(rig, rig.shown<QDGuestRegisterUIView>().loginButton());
    ASSERT_TRUE(waitForEvent(rig, "close login"));
    EXPECT_EQ(QDUserDefaultsTool(*rig.sdk.sdk).getGuestAccount(), "guest001");
    EXPECT_EQ(rig.sdk.sdk->sid(), "S2");

    // Needed because "close login" is already in the list from the guest login. Left there, the
    // wait for it after the bind would end before the server had answered.
    rig.host->take();
    rig.open(PanelKind::kGuestRegister);
    Button* toBind = rig.shown<QDGuestRegisterUIView>().bindButton();
    ASSERT_NE(toBind, nullptr);
    press(rig, *toBind);
    auto& bind = rig.shown<QDGuestBindUIView>();
    EXPECT_EQ(bind.txtUserName().text(), "guest001");
    press(rig, bind.txtUserName());
    // The field already holds the guest's name and the typing is added to its end: "guest001" and
    // "x" give the new account "guest001x", while the uid sent with it stays "guest001".
    rig.window->sendText("x");
    press(rig, bind.txtPassword());
    rig.window->sendText("Secret12");
    // Only the first submit is refused. The second press sends the same fields and gets the
    // ordinary success.
    server.script("/register/v2/g", ServerReply::json(R"({"status":"QDBD_002","msg":"账号已存在"})"));
    press(rig, bind.btnSubmit());
    ASSERT_TRUE(waitForEvent(rig, "toast 账号已存在"));
    // The refusal must leave the stored state alone: the guest can still play under the old
    // account, and no named account has appeared.
    EXPECT_EQ(QDUserDefaultsTool(*rig.sdk.sdk).getGuestAccount(), "guest001");
    EXPECT_TRUE(QDUserDefaultsTool(*rig.sdk.sdk).savedAccounts().empty());

    press(rig, bind.btnSubmit());
    ASSERT_TRUE(waitForEvent(rig, "close login"));
    const auto requests = server.requests();
    // The guest login, the refused bind and the accepted bind.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) EXPECT_TRUE(r.signatureOk) << r.path;
    const auto body = nlohmann::json::parse(requests.back().body);
    EXPECT_EQ(body["uid"], "guest001");
    EXPECT_EQ(body["newAccount"], "guest001x");
    QDUserDefaultsTool tool(*rig.sdk.sdk);
    EXPECT_TRUE(tool.isGuestFirstLogin());
    EXPECT_EQ(tool.savedAccounts(), std::vector<std::string>{"walker2"});  // as the server names it
    // The typed password is filed under the name in the server's answer, walker2, and not under
    // the typed guest001x.
    EXPECT_EQ(tool.savedPassword("walker2"), "Secret12");
    EXPECT_EQ(rig.sdk.sdk->sid(), "S4");
    // One result for the guest login and one for the accepted bind; the refusal posted nothing.
    EXPECT_EQ(rig.sdk.host->posted.size(), 2u);
}

TEST(PanelLoopback, ARecoveryByAccountResetsThePasswordWithTheSmsCodeAndTheLoginPanelShowsIt) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    PanelRig rig(loopbackOptions(server));
    rig.open(PanelKind::kFindPassword);
    auto& entry = rig.shown<QDFindPasswordUIView>();
    // Chosen before the typing, so that the text entered next is taken as an account name.
    entry.accountSelected();
    press(rig, entry.txtInput());
    rig.window->sendText("walker");
    press(rig, entry.btnSubmit());
    ASSERT_TRUE(waitForEvent(rig, "switch QDFindPasswordUIView -> QDSelectTypeForFindPasswordUIView"));
    auto& choice = rig.shown<QDSelectTypeForFindPasswordUIView>();
    ASSERT_EQ(choice.ways().size(), 2u);
    // The first of the two ways is the SMS code: the panel it leads to names the masked phone
    // number.
    press(rig, *choice.ways()[0]);
    ASSERT_TRUE(
        waitForEvent(rig, "switch QDSelectTypeForFindPasswordUIView -> QDInputValidateCodeToFindPasswordUIView"));
    auto& reset = rig.shown<QDInputValidateCodeToFindPasswordUIView>();
    EXPECT_EQ(reset.hintLine()->text(), "正在向手机138****1234发送验证码");
    press(rig, reset.txtValidateCode());
    rig.window->sendText("4321");
    press(rig, *reset.numberPad().key(10));  // done: the pad no longer covers the password
    press(rig, reset.txtPassword());
    rig.window->sendText("NewPass1");
    press(rig, reset.btnSubmit());
    // The event gives the alert's title, message and button with bars between them; nothing before
    // the first bar means an alert without a title.
    ASSERT_TRUE(waitForEvent(rig, "alert |密码已重置|确定"));
    // The login panel comes up only when the alert is dismissed, so it is looked up afterwards.
    rig.host->dismissAlert();
    auto& login = rig.shown<QDAccountLoginUIView>();
    EXPECT_EQ(login.txtUserName().text(), "walker");
    EXPECT_EQ(login.txtPassword().text(), "NewPass1");

    std::vector<std::string> paths;
    for (const auto& r : server.requests()) {
        paths.push_back(r.path);
        EXPECT_TRUE(r.signatureOk) << r.path;
    }
    // One request for each step, in this order: the account, the chosen way, and the new password
    // with its code.
    EXPECT_EQ(paths, (std::vector<std::string>{"/retrievePwd/a", "/retrievePwd/b", "/retrievePwd/v2/d"}));
    const auto body = nlohmann::json::parse(server.requests().back().body);
    EXPECT_EQ(body["account"], "walker");
    EXPECT_EQ(body["vcode"], "4321");
    EXPECT_EQ(body["password"], "NewPass1");
}

TEST(PayLoopback, AnOrderIsPaidThroughEachChannelWithWhatTheServerSigned) {
    // start is a pointer to a member function, which lets one loop body run all the channels.
    // started is what the host records once the channel's client is called.
    struct Case {
        const char* name;
        void (QDSelectPayTypeUIView::*start)();
        const char* path;
        const char* reply;
        const char* started;  // the host's event, or "" for the Alipay client
    };
    // Only the WeChat pay answer carries a status; for the other two channels the msg alone is
    // enough to go on.
    const Case cases[] = {
        {"Alipay", &QDSelectPayTypeUIView::startAlipay, "/pay/sign/alipay", R"({"msg":"ALI-ORDER"})", ""},
        {"WeChat pay", &QDSelectPayTypeUIView::startWeixin, "/pay/sign/weixinpay",
         R"({"status":"QDZFQM_000","msg":"WX-DATA"})", "weixin pay WX-DATA"},
        {"UnionPay", &QDSelectPayTypeUIView::startUnionPay, "/pay/sign/unionpay", R"({"msg":"TN-77"})",
         "union pay TN-77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSdkServer server(support_sdk::kRigAppKey);
        server.script(c.path, ServerReply::json(c.reply));
        PanelRigOptions options = loopbackOptions(server);
        options.tablet = true;
        PanelRig rig(options);
        // The order is handed over before the panel opens, since the panel asks the server to sign
        // this order. The price is in hundredths, 1999 for 19.99. The spaces, the ampersand and
        // the Chinese text in the goods name have to come through signing and sending unchanged.
        rig.sdk.sdk->payWithCpOrderId("cp-loop", "u-7", "一袋金币 & 宝石", "1999", "雾川", "demo-scheme");
        rig.open(PanelKind::kSelectPayType);
        (rig.shown<QDSelectPayTypeUIView>().*c.start)();
        // An empty string marks the channel without a host event. Alipay's start is seen in the
        // recording client's list of payments instead.
        if (*c.started) {
            ASSERT_TRUE(waitForEvent(rig, c.started));
        } else {
            ASSERT_TRUE(rig.loop.runUntil([&] { return !rig.sdk.alipay->payments.empty(); }, kRealTimeout));
            EXPECT_EQ(rig.sdk.alipay->payments[0].orderText, "ALI-ORDER");
        }
        const auto requests = server.requests();
        // No initialisation or login runs here, so the signing request is the only one.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].role, ServerRole::Pay);
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_TRUE(requests[0].signatureOk);
        const auto body = nlohmann::json::parse(requests[0].body);
        EXPECT_EQ(body["goodsName"], "一袋金币 & 宝石");
        EXPECT_EQ(body["price"], "1999");
    }
}

TEST(PayLoopback, APrepaidCardTypedInThePanelReachesTheServerSignedAndClosesTheContainer) {
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    // The first try is refused; the second finds no scripted answer left and is accepted.
    server.script("/pay/sign/szf", ServerReply::json(R"({"status":"QDZFQM_104","msg":"卡号或密码错误"})"));
    PanelRig rig(loopbackOptions(server));
    rig.sdk.sdk->payWithCpOrderId("cp-card", "u-7", "月光石", "2500", "雾川", "demo-scheme");
    rig.open(PanelKind::kShenzhoufuPay);
    auto& panel = rig.shown<QDShenzhoufuPayUIView>();
    // The space and the characters &, = and | would split or alter a value that was pasted
    // unescaped into a form or a joined text, so they show whether the card arrives whole.
    rig.type(panel.cardAccount(), "1100 2200&x=3");
    rig.type(panel.cardPassword(), "pw=9|9");
    panel.startShenzhoufu();
    ASSERT_TRUE(waitForEvent(rig, "alert |卡号或密码错误|确定"));
    panel.startShenzhoufu();  // the server takes it now
    ASSERT_TRUE(waitForEvent(rig, "close pay"));

    const auto requests = server.requests();
    // Both tries carry the same card, so the refusal did not clear the fields.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.path, "/pay/sign/szf");
        EXPECT_TRUE(r.signatureOk);
        const auto body = nlohmann::json::parse(r.body);
        EXPECT_EQ(body["cardNo"], "1100 2200&x=3");
        EXPECT_EQ(body["cardPassword"], "pw=9|9");
        // No card value is picked in the test. The order is 2500 hundredths, 25.00, and the panel
        // sends 30, a value that covers it.
        EXPECT_EQ(body["cardPrice"], "30");
        EXPECT_EQ(body["price"], "2500");
    }
}

}  // namespace
