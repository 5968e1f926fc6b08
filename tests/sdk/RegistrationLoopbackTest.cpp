// Every request of the registration, guest and recovery panels over the platform's HTTP client
// against the loopback account server, answered in each way a server can fail: an error status, no
// status, a numeric status, an HTTP 500 page, an empty body, an answer held past the time-out and a
// dropped connection. Each is shown as its panel shows failures, and nothing is stored.
#include <gtest/gtest.h>

#include "LoopbackSdkServer.h"
#include "PanelRig.h"
#include "platform/Button.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDAccountRegisterUIView.h"
#include "sdk/panels/QDFindPasswordUIView.h"
#include "sdk/panels/QDGuestRegisterUIView.h"
#include "sdk/panels/QDInputValidateCodeToFindPasswordUIView.h"
#include "sdk/panels/QDPhoneRegisterUIView.h"
#include "sdk/panels/QDSelectTypeForFindPasswordUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace {

using namespace sdk;
using support_sdk::LoopbackSdkServer;
using support_sdk::PanelRig;
using support_sdk::PanelRigOptions;
using support_sdk::ServerReply;
using support_sdk::ServerRole;
using Events = std::vector<std::string>;

// How a panel shows a transfer error.
enum class TransferShown { kNetworkAlert, kAlertToLogin };

// One row is one test parameter. path does two jobs: the server's reply is scripted under it, and
// the request that arrives must carry it. name becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct Request {
    const char* name;
    const char* path;
    // Opens the panel with what it needs and sends the request.
    std::function<void(PanelRig&)> send;
    // Left empty by the three rows that ask for a code. For them the failure is the only event
    // expected.
    std::optional<std::string> spinner;  // the label of the spinner over the request, if any
    // Consulted only when no answer arrived in full (held or dropped). An answer that did arrive,
    // even a broken one, is expected as a toast on every panel.
    TransferShown transfer;
};

// The hand-over comes before the show, so a panel already has its values when it appears. P has to
// be the class the factory makes for kind. The caller gets a plain reference, and the local
// shared_ptr ends here, so the rig has to keep the panel alive.
template <typename P>
P& open(PanelRig& rig, PanelKind kind, HandOver handOver = {}) {
    std::shared_ptr<QDPanel> panel = rig.context->factory.make(kind, rig.context);
    // Decided by info alone: a hand-over with an opener but no values would not be passed on by
    // this helper.
    if (!handOver.info.empty()) panel->handOver(handOver);
    rig.host->show(panel);
    return rig.shown<P>();
}

// Fills in nothing but text values; the opener stays unset, so panels opened this way have no
// panel to go back to.
HandOver info(std::map<std::string, std::string> values) {
    HandOver h;
    for (auto& [k, v] : values) h.info[k] = ReplyValue::text(v);
    return h;
}

// Each row only starts its request; the test body then runs the loop until the outcome shows.
// Paths may repeat (/retrievePwd/b serves both RecoveryWay and ResetCodeAgainByAccount), so rows
// are told apart by name.
const Request kRequests[] = {
    {"AccountRegistration", "/register/v2/r",
     [](PanelRig& rig) {
         // The account comes in by hand-over, so the password is the only thing left to type.
         auto& p = open<QDAccountRegisterUIView>(rig, PanelKind::kAccountRegister,
                                                  info({{"uid", "12345"}, {"account", "qd12345"}}));
         p.txtPassword().setText("Secret12");
         p.submit();
     },
     "注册中", TransferShown::kNetworkAlert},
    {"SmsCode", "/register/v2/rvcode",
     [](PanelRig& rig) {
         auto& p = open<QDPhoneRegisterUIView>(rig, PanelKind::kPhoneRegister);
         // Only the number is typed: asking for a code goes ahead without a code or a password.
         p.txtPhoneNumber().setText("13800138000");
         p.sendValidateCode();
     },
     std::nullopt, TransferShown::kNetworkAlert},
    {"MobileRegistration", "/register/v2/mr",
     [](PanelRig& rig) {
         // The code is typed without asking for one first. Asking would send a request of its own
         // and break the count of exactly one request per run.
         auto& p = open<QDPhoneRegisterUIView>(rig, PanelKind::kPhoneRegister);
         p.txtPhoneNumber().setText("13800138000");
         p.txtValidateCode().setText("4321");
         p.txtPassword().setText("Secret12");
         p.submit();
     },
     "注册中", TransferShown::kNetworkAlert},
    {"GuestLogin", "/register/g",
     [](PanelRig& rig) { open<QDGuestRegisterUIView>(rig, PanelKind::kGuestRegister).guestLogin(); }, "登陆中",
     TransferShown::kNetworkAlert},
    {"GuestBinding", "/register/v2/g",
     [](PanelRig& rig) {
         // Gives the panel a guest account to bind. It goes to the guest record, which the closing
         // checks for saved accounts and last login do not read, so they can still expect nothing.
         QDUserDefaultsTool(*rig.sdk.sdk).updateGuestAccount("guest001");
         auto& p = open<QDGuestBindUIView>(rig, PanelKind::kGuestBind);
         p.txtPassword().setText("Secret12");
         p.guestBind();
     },
     "注册中", TransferShown::kNetworkAlert},
    {"RecoveryByNumber", "/retrievePwd/v2/a",
     [](PanelRig& rig) {
         auto& p = open<QDFindPasswordUIView>(rig, PanelKind::kFindPassword);
         p.txtInput().setText("13800138000");
         p.submit();
     },
     "请稍等", TransferShown::kNetworkAlert},
    {"RecoveryByAccount", "/retrievePwd/a",
     [](PanelRig& rig) {
         auto& p = open<QDFindPasswordUIView>(rig, PanelKind::kFindPassword);
         // Switches the panel from its opening choice, the phone number, to the account. The same
         // submit() then goes to /retrievePwd/a instead of /retrievePwd/v2/a.
         p.accountSelected();
         p.txtInput().setText("walker");
         p.submit();
     },
     "请稍等", TransferShown::kNetworkAlert},
    {"RecoveryWay", "/retrievePwd/b",
     [](PanelRig& rig) {
         auto& p = open<QDSelectTypeForFindPasswordUIView>(rig, PanelKind::kSelectTypeForFindPassword,
                                                           info({{"account", "walker"}, {"phone", "13800138000"}}));
         // This request starts from a tap on the first way offered. at() throws on an empty list,
         // so a panel that offers no way fails the test here.
         p.ways().at(0)->tap();
     },
     "请稍等", TransferShown::kAlertToLogin},
    {"ResetByAccount", "/retrievePwd/v2/d",
     [](PanelRig& rig) {
         // One class serves both resets, and the kind and the values handed over decide the path:
         // account and phone lead to /retrievePwd/v2/d, the phone alone under kFindPasswordByPhone
         // to /retrievePwd/v2/c.
         auto& p = open<QDInputValidateCodeToFindPasswordUIView>(
             rig, PanelKind::kInputValidateCodeToFindPassword, info({{"account", "walker"}, {"phone", "13800138000"}}));
         p.txtValidateCode().setText("4321");
         p.txtPassword().setText("Secret12");
         p.submit();
     },
     "处理中", TransferShown::kAlertToLogin},
    {"ResetByNumber", "/retrievePwd/v2/c",
     [](PanelRig& rig) {
         auto& p = open<QDInputValidateCodeToFindPasswordUIView>(rig, PanelKind::kFindPasswordByPhone,
                                                                 info({{"phone", "13800138000"}}));
         p.txtValidateCode().setText("4321");
         p.txtPassword().setText("Secret12");
         p.submit();
     },
     "处理中", TransferShown::kAlertToLogin},
    {"ResetCodeAgainByAccount", "/retrievePwd/b",
     [](PanelRig& rig) {
         auto& p = open<QDInputValidateCodeToFindPasswordUIView>(
             rig, PanelKind::kInputValidateCodeToFindPassword, info({{"account", "walker"}, {"phone", "13800138000"}}));
         // A minute passes on the loop first, so a timer of up to 60 seconds started there when
         // the panel opened has run out before the code is asked for again.
         rig.loop.runFor(loopSeconds(60));
         p.sendValidateCode();
     },
     std::nullopt, TransferShown::kAlertToLogin},
    {"ResetCodeAgainByNumber", "/retrievePwd/v2/b",
     [](PanelRig& rig) {
         auto& p = open<QDInputValidateCodeToFindPasswordUIView>(rig, PanelKind::kFindPasswordByPhone,
                                                                 info({{"phone", "13800138000"}}));
         rig.loop.runFor(loopSeconds(60));
         p.sendValidateCode();
     },
     std::nullopt, TransferShown::kAlertToLogin},
};

// Holds no state: the server and the rigs are locals of the test body, so rows cannot affect each
// other.
class RegistrationLoopback : public ::testing::TestWithParam<Request> {};

// Each request goes through all the failures in turn. The server lives for the whole test while
// the rig is built anew for each failure, so requests are counted as a difference and events and
// records start fresh.
TEST_P(RegistrationLoopback, EveryFailingAnswerIsShownAndNothingIsStored) {
    const Request& request = GetParam();
    struct Failure {
        const char* what;
        ServerReply reply;
        std::optional<std::string> toast;  // nothing: a transfer error
    };
    // The first three answers differ in status but are shown alike, by their msg. The 500 page and
    // the empty body have no msg to show and still count as toasts, since the server did answer;
    // only the last two rows are transfer errors.
    const Failure failures[] = {
        {"error status", ServerReply::json(R"({"status":"QDXX_009","msg":"请稍后再试"})"), "请稍后再试"},
        {"no status", ServerReply::json(R"({"msg":"系统维护"})"), "系统维护"},
        {"numeric status", ServerReply::json(R"({"status":0,"msg":"x"})"), "x"},
        {"HTTP 500 page", ServerReply::of(ServerReply::Kind::Html500), ""},
        {"empty body", ServerReply::of(ServerReply::Kind::Empty), ""},
        {"held past the time-out", ServerReply::of(ServerReply::Kind::Hold), std::nullopt},
        {"connection dropped", ServerReply::of(ServerReply::Kind::Drop), std::nullopt},
    };
    LoopbackSdkServer server(support_sdk::kRigAppKey);
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        PanelRigOptions o;
        SdkSettings s = support_sdk::SdkRig::defaultSettings();
        s.releaseAccountBase = server.base(ServerRole::Account);
        // Ends the held answer after half a second. The value has to stay well below the ten
        // seconds the loop is given further down, or that wait would give up first.
        s.requestTimeout = 0.5;
        o.settings = s;
        // Replaces the rig's transport with the platform's HTTP client, built on the loop that
        // this test runs.
        o.transport = [](RunLoop& loop) { return std::make_unique<PlatformHttpTransport>(loop); };
        PanelRig rig(o);
        // Taken after the rig is built, so only what the panel sends afterwards is counted.
        const size_t before = server.requestCount();
        // Scripted before the send, because the request may reach the server as soon as the panel
        // lets go of it.
        server.script(request.path, f.reply);
        request.send(rig);

        // The spinner must be hidden before the failure is shown. AccountRegistration with "no
        // status" expects "spinner 注册中", "hide spinner", "toast 系统维护"; SmsCode with a dropped
        // connection expects "network alert" alone.
        Events expected;
        if (request.spinner) expected = {"spinner " + *request.spinner, "hide spinner"};
        if (f.toast) {
            expected.push_back("toast " + *f.toast);
        } else {
            expected.push_back(request.transfer == TransferShown::kNetworkAlert
                                   ? "network alert"
                                   : "alert |网络连接不可用,请稍后重试|确定");
        }
        // Waits for the number of events, not their content, so a wrong event is reported by the
        // comparison below with both lists. Too few events fail here after ten seconds and end the
        // test, leaving out the remaining failures.
        ASSERT_TRUE(rig.loop.runUntil([&] { return rig.host->events.size() >= expected.size(); },
                                      std::chrono::seconds(10)));
        EXPECT_EQ(rig.host->take(), expected);
        const auto requests = server.requests();
        // One request and no more, so a silent retry would be caught. It is an ASSERT because
        // back() needs a list that is not empty.
        ASSERT_EQ(server.requestCount(), before + 1);
        EXPECT_EQ(requests.back().path, request.path);
        EXPECT_TRUE(requests.back().signatureOk);

        // Works on the rig's own SDK, so it sees whatever the panel would have written there.
        QDUserDefaultsTool tool(*rig.sdk.sdk);
        EXPECT_TRUE(tool.savedAccounts().empty());
        EXPECT_FALSE(tool.lastLoginInfo().has_value());
        EXPECT_FALSE(rig.sdk.sdk->sid().has_value());
        EXPECT_TRUE(rig.sdk.host->posted.empty());
        // The alert alone changes nothing here; dismissing it is what brings up the login panel.
        // The other failures are not followed any further.
        if (request.transfer == TransferShown::kAlertToLogin && !f.toast) {
            rig.host->dismissAlert();
            EXPECT_EQ(rig.host->current->kind(), PanelKind::kLogin);
        }
    }
}

// Names a run after its row, so it ends in "/SmsCode" rather than in an index.
INSTANTIATE_TEST_SUITE_P(EachRequest, RegistrationLoopback, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

}  // namespace
