// The payment panels over the platform's HTTP client against the loopback payment server, which
// checks every signature itself: an order is paid through each channel with what the server signed,
// and a prepaid card typed in the panel reaches the server whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LoopbackSdkServer.h"
#include "PanelRig.h"
#include "sdk/core/PlatformHttpTransport.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDShenzhoufuPayUIView.h"
#include "sdk/panels/QDUITextField.h"

namespace {

using namespace sdk;
using support_sdk::LoopbackSdkServer;
using support_sdk::PanelRig;
using support_sdk::PanelRigOptions;
using support_sdk::ServerReply;
using support_sdk::ServerRole;

// Passed to runUntil as the limit of each wait. Replies come back through the real HTTP client, so
// a test can't decide when they arrive.
constexpr auto kRealTimeout = std::chrono::seconds(10);

// Points the account, fallback and pay bases at one server, which tells them apart by role; a sign
// request sent to the wrong base then shows up as a wrong role. The transport is given as a
// factory because it must be built on the rig's own run loop.
PanelRigOptions loopbackOptions(LoopbackSdkServer& server, bool tablet) {
    PanelRigOptions o;
    o.tablet = tablet;
    SdkSettings s = support_sdk::SdkRig::defaultSettings();
    s.releaseAccountBase = server.base(ServerRole::Account);
    s.fallbackBase = server.base(ServerRole::Fallback);
    s.releasePayBase = server.base(ServerRole::Pay);
    o.settings = s;
    o.transport = [](RunLoop& loop) { return std::make_unique<PlatformHttpTransport>(loop); };
    return o;
}

// Searches the whole record, which is not cleared here, so an event recorded before the call
// satisfies the wait too. Wait only for text that can't have occurred earlier in the same test.
bool waitForEvent(PanelRig& rig, const std::string& event) {
    return rig.loop.runUntil(
        [&] { return std::find(rig.host->events.begin(), rig.host->events.end(), event) != rig.host->events.end(); },
        kRealTimeout);
}

TEST(PayLoopback, AnOrderIsPaidThroughEachChannelWithWhatTheServerSigned) {
    struct Case {
        const char* name;
        void (QDSelectPayTypeUIView::*start)();
        const char* path;
        const char* reply;
        // Tested by its first character below, so the empty string selects the wait on the Alipay
        // client's payments.
        const char* started;  // the host's event, or "" for the Alipay client
    };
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
        // Runs as a tablet because UnionPay on a phone closes the container and pays through a
        // portrait controller; the event "union pay TN-77" comes only on a tablet.
        PanelRig rig(loopbackOptions(server, true));
        // The ampersand and the multi-byte characters must survive encoding and still match the
        // signature the server computes.
        rig.sdk.sdk->payWithCpOrderId("cp-loop", "u-7", "一袋金币 & 宝石", "1999", "雾川", "demo-scheme");
        rig.open(PanelKind::kSelectPayType);
        (rig.shown<QDSelectPayTypeUIView>().*c.start)();
        if (*c.started) {
            ASSERT_TRUE(waitForEvent(rig, c.started));
        } else {
            ASSERT_TRUE(rig.loop.runUntil([&] { return !rig.sdk.alipay->payments.empty(); }, kRealTimeout));
            EXPECT_EQ(rig.sdk.alipay->payments[0].orderText, "ALI-ORDER");
        }
        const auto requests = server.requests();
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
    // Scripts a single refusal, for the first attempt only.
    server.script("/pay/sign/szf", ServerReply::json(R"({"status":"QDZFQM_104","msg":"卡号或密码错误"})"));
    PanelRig rig(loopbackOptions(server, false));
    rig.sdk.sdk->payWithCpOrderId("cp-card", "u-7", "月光石", "2500", "雾川", "demo-scheme");
    rig.open(PanelKind::kShenzhoufuPay);
    auto& panel = rig.shown<QDShenzhoufuPayUIView>();
    rig.type(panel.cardAccount(), "1100 2200&x=3");
    rig.type(panel.cardPassword(), "pw=9|9");
    panel.startShenzhoufu();
    // The refusal has to be seen before the second start, so that the two attempts are separate
    // requests.
    ASSERT_TRUE(waitForEvent(rig, "alert |卡号或密码错误|确定"));
    panel.startShenzhoufu();  // the server takes it now
    ASSERT_TRUE(waitForEvent(rig, "close pay"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both attempts must carry the same card, which shows that the refusal left the fields as
    // typed.
    for (const auto& r : requests) {
        EXPECT_EQ(r.path, "/pay/sign/szf");
        EXPECT_TRUE(r.signatureOk);
        const auto body = nlohmann::json::parse(r.body);
        EXPECT_EQ(body["cardNo"], "1100 2200&x=3");
        EXPECT_EQ(body["cardPassword"], "pw=9|9");
        // The order price is in fen and the face value in yuan: 2500 fen is 25 yuan, and the
        // smallest card that covers it is 30.
        EXPECT_EQ(body["cardPrice"], "30");
        EXPECT_EQ(body["price"], "2500");
    }
}

}  // namespace
