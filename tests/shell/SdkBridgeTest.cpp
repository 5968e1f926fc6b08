// The bridge to the account SDK over a fake SDK and the real notification centre: the configuration
// from the channel list, the order of its observations (init result, then login results, then logout
// results), the login result reaching the scripts as command 103, the alert of a failed start, and
// orders turned into payments.
#include <gtest/gtest.h>

#include "ShellGameRig.h"
#include "platform/Alert.h"
#include "sdk/core/QDResult.h"
#include "sdk/core/ResultNotifications.h"
#include "shell/GameGLView.h"
#include "shell/PelmoraPlatform.h"

namespace {

class SdkBridgeTest : public ShellGameRig {
protected:
    void SetUp() override {
        ShellGameRig::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the rest
        // would run on a rig that was not set up.
        if (IsSkipped()) return;
        // The scheme returns as the last word of each expected payment.
        bundleFile("shell-settings.json", R"({"urlScheme": "gameclient"})");
        installGame();
        view = GameGLView::create({0, 0, 568, 320}, mainGameStarter());
        ASSERT_TRUE(view);
        view->layoutIfNeeded();
        auto fake = std::make_unique<RecordingSdk>(calls);
        // The bridge takes ownership of the fake in the next line. The raw pointer stays usable
        // until TearDown replaces the facade; the alert recorder below is handled the same way.
        sdk = fake.get();
        bridge.setFacade(std::move(fake));
        bridge.setOldUIAccount("ann");
        bridge.setOldUIPassword("pw");
        auto recorder = std::make_unique<RecordingAlertPresenter>();
        alerts = recorder.get();
        setAlertPresenter(std::move(recorder));
    }
    void TearDown() override {
        // The bridge is a shared instance that outlives the test, so the fake has to go before the
        // list of calls it writes to is destroyed.
        bridge.setFacade(nullptr);
        setAlertPresenter(nullptr);
        view.reset();
        ShellGameRig::TearDown();
    }
    static void post(const char* name, bool success, sdk::QDResult result = {}) {
        // Overrides whatever success flag the given result carries. The tests check the bridge's
        // state right after posting, so they rely on delivery within the call.
        result.isSuccess = success;
        sdk::postResultNotification(name, result);
    }
    static sdk::QDResult loginResult(std::map<std::string, std::string> data) {
        sdk::QDResult r;
        r.data = std::move(data);
        return r;
    }
    // The commands 103 the scripts got since the last call.
    std::vector<nlohmann::json> logins() {
        // One turn of the loop lets waiting commands reach the scripts before they are read.
        view->gameLoop();
        std::vector<nlohmann::json> out;
        const std::vector<nlohmann::json> all = commands();
        for (size_t i = seen; i < all.size(); ++i)
            if (all[i]["cmd"] == 103) out.push_back(all[i]);
        // commands() returns the full history. The mark moves past commands of other numbers too,
        // so no command is looked at twice.
        seen = all.size();
        return out;
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> out;
        // The swap empties the list, so each check sees only the calls made since the previous
        // one.
        out.swap(calls);
        return out;
    }

    PelmoraPlatform& bridge = PelmoraPlatform::sharePlatform();
    std::shared_ptr<GameGLView> view;
    std::vector<std::string> calls;
    RecordingSdk* sdk = nullptr;
    RecordingAlertPresenter* alerts = nullptr;
    size_t seen = 0;
};

using Waiting = PelmoraPlatform::Waiting;

TEST_F(SdkBridgeTest, AStartLogsInWithTheOldAccountAndTheSessionReachesTheScriptsOnce) {
    bridge.initSDK();
    // The order matters: all settings reach the SDK before init.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"appId app-1", "appKey key-1", "package org.test.client",
                                                     "ext ext-1", "release", "init"}));
    EXPECT_EQ(bridge.waiting(), Waiting::kInitResult);
    post(sdk::kLoginResultNotification, true, loginResult({{"sid", "early"}}));  // not listened to yet
    post(sdk::kInitResultNotification, true);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"login [ann] [pw]"});
    EXPECT_EQ(bridge.waiting(), Waiting::kLoginResults);
    // The session "early" was posted before the init result and must not turn up later either.
    EXPECT_TRUE(logins().empty());

    post(sdk::kLoginResultNotification, false);  // the SDK's panel shows it; the bridge keeps listening
    EXPECT_EQ(bridge.waiting(), Waiting::kLoginResults);
    post(sdk::kLoginResultNotification, true, loginResult({{"sid", "S-42"}}));
    post(sdk::kLoginResultNotification, true, loginResult({{"sid", "S-43"}}));  // a second: not forwarded
    EXPECT_EQ(bridge.waiting(), Waiting::kLogoutResults);
    EXPECT_EQ(logins(),
              (std::vector<nlohmann::json>{
                  {{"cmd", 103}, {"sdkid", "3"}, {"srcType", "5"}, {"uid", ""}, {"sid", "S-42,,,2"}}}));

    // A logout starts a new login with nothing filled in; its session is forwarded again.
    post(sdk::kLogoutResultNotification, false);
    // A failed logout changes nothing: no new login is started.
    EXPECT_TRUE(takeCalls().empty());
    post(sdk::kLogoutResultNotification, true);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"login [] []"});
    EXPECT_EQ(bridge.waiting(), Waiting::kLoginResults);
    // A result without data is still forwarded, but the command then has no sid.
    post(sdk::kLoginResultNotification, true, loginResult({}));
    EXPECT_EQ(logins(),
              (std::vector<nlohmann::json>{{{"cmd", 103}, {"sdkid", "3"}, {"srcType", "5"}, {"uid", ""}}}));
    EXPECT_EQ(alerts->count(), 0u);
}

TEST_F(SdkBridgeTest, AFailedStartShowsTheSdksMessageAndStillListensForLogins) {
    bridge.initSDK();
    sdk::QDResult failed;
    failed.msg = "应用不存在";
    post(sdk::kInitResultNotification, false, failed);
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->last().title, "");
    EXPECT_EQ(alerts->last().message, "应用不存在");
    EXPECT_EQ(alerts->last().buttons(), std::vector<std::string>{"确定"});
    // The last call is still init, so no login was started by the bridge itself. It listens all
    // the same, for a login that comes about some other way.
    EXPECT_EQ(takeCalls().back(), "init");
    EXPECT_EQ(bridge.waiting(), Waiting::kLoginResults);
    // A notification someone else posts under the SDK's name carries no result: ignored.
    NotificationCenter::defaultCenter().post({sdk::kLoginResultNotification, nullptr, {}});
    EXPECT_EQ(bridge.waiting(), Waiting::kLoginResults);
}

TEST_F(SdkBridgeTest, AStartOfAnSdkAlreadyStartedConfiguresItAndLogsInAtOnce) {
    // With the SDK already initialised, no init call is expected and no init result has to be
    // posted: the settings are followed directly by the login.
    sdk->initialised = true;
    bridge.initSDK();
    const std::vector<std::string> got = takeCalls();
    EXPECT_EQ(got, (std::vector<std::string>{"appId app-1", "appKey key-1", "package org.test.client",
                                             "ext ext-1", "release", "login [ann] [pw]"}));
    EXPECT_EQ(bridge.waiting(), Waiting::kLoginResults);
    post(sdk::kLoginResultNotification, true, loginResult({{"sid", "again"}}));
    EXPECT_EQ(logins().size(), 1u);
}

TEST_F(SdkBridgeTest, OrdersBecomePaymentsInFen) {
    // The first field is the order number and the fifth the price, both trimmed; further fields
    // are ignored. The price is multiplied by 100: 6 gives 600, 6.5 gives 650 and 0.05 gives 5. No
    // payment is made for a third decimal as in 6.555, a negative, empty or missing price, or a
    // blank order number.
    const struct {
        const char* order;
        const char* expected;  // "" for no payment
    } cases[] = {
        {" 2024-77 ,name,x,y,6", "pay 2024-77 u 行者金币 600 雾港行者 gameclient"},
        {"a1,n,x,y, 30 ", "pay a1 u 行者金币 3000 雾港行者 gameclient"},
        {"a2,n,x,y,6.5", "pay a2 u 行者金币 650 雾港行者 gameclient"},
        {"a3,n,x,y,0.05", "pay a3 u 行者金币 5 雾港行者 gameclient"},
        {"a4,n,x,y,12.34,extra", "pay a4 u 行者金币 1234 雾港行者 gameclient"},
        {"a5,n,x,y,6.555", ""},
        {"a6,n,x,y,-6", ""},
        {"a7,n,x,y,", ""},
        {"a8,n,x,y", ""},
        {" ,n,x,y,6", ""},
    };
    bridge.setUserId("u");
    for (const auto& c : cases) {
        bridge.pay(c.order);
        const std::vector<std::string> got = takeCalls();
        // An empty expectation means that the SDK was not called at all, not that it was called
        // with an empty order.
        EXPECT_EQ(got, *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.order;
    }
}

}  // namespace
