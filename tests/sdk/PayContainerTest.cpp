// The payment container over the view layer, opened by the facade's pay call: the channel panel on
// white over the game, the WeChat-pay and tablet UnionPay clients it starts and the alert of every
// result they report, which closes the container or leaves the channels for another choice; a new
// order in place of one shown; and the clients this system ships, which report themselves
// unavailable.
#include <gtest/gtest.h>

#include "PanelRig.h"
#include "platform/Alert.h"
#include "platform/DeviceProfile.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PlatformSdkHost.h"
#include "sdk/panels/QDPayViewController.h"
#include "sdk/panels/QDSelectPayTypeUIView.h"
#include "sdk/panels/QDShenzhoufuPayUIView.h"
#include "sdk/panels/SdkResources.h"

namespace {

using namespace sdk;

// Wires a facade to the view host with a scripted transport and, on request, recording payment
// clients, so that a test plays both the payment server and the client. The plain pointers kept
// here own nothing; the clients and the host must not be used once the facade is gone.
class PayContainerTest : public ::testing::Test {
protected:
    // googletest builds fixtures without arguments, so the derived fixtures below fix the two
    // flags. With fakeClients false the three client pointers stay null and a test must not touch
    // them.
    explicit PayContainerTest(bool fakeClients = true, bool tablet = false) {
        DeviceProfile profile = savedProfile;
        if (tablet) {
            profile.idiom = DeviceIdiom::kPad;
            profile.screenWidth = 1024;
            profile.screenHeight = 768;
        }
        // Set before the window and the facade are made, so that both start on the chosen profile;
        // the window takes its size from it.
        setDeviceProfile(profile);
        window = std::make_shared<Window>(Rect{0, 0, profile.screenWidth, profile.screenHeight});
        window->makeKeyAndVisible();
        // The presenter passes into the ownership of the alert layer here. The alerts pointer
        // stays good for the tests until the destructor installs null.
        setAlertPresenter(std::unique_ptr<AlertPresenter>(alerts));
        // Made in two steps because the view host's services need a facade to refer to: first with
        // empty services, then installServices gives it the real ones.
        facade = std::make_unique<qdsdk>(SdkServices{}, support_sdk::SdkRig::defaultSettings());
        auto wired = support_sdk::viewHostServices(*facade, std::make_unique<support_sdk::MemoryDefaultsStore>());
        transport = wired.transport;
        host = wired.host;
        SdkServices& services = wired.services;
        if (fakeClients) {
            auto a = std::make_unique<support_sdk::RecordingAlipayClient>();
            // Taken before the move, which leaves the unique_ptr null. The same holds for the two
            // clients after it.
            alipay = a.get();
            services.alipay = std::move(a);
            auto g = std::make_unique<support_sdk::CountingAggregatorClient>();
            aggregator = g.get();
            services.aggregator = std::move(g);
            auto u = std::make_unique<support_sdk::RecordingUnionPayClient>();
            unionPay = u.get();
            services.unionPay = std::move(u);
        }
        facade->installServices(std::move(services));
        facade->setIsRelease(true);
    }
    ~PayContainerTest() override {
        // The clock is a manual one, so these two seconds cost no real waiting. The loop has to
        // run first, while the facade, the alert presenter and the device profile are still in
        // place for whatever the fades finish.
        loop.runFor(std::chrono::seconds(2));  // fades end, so that their views go
        facade.reset();
        setAlertPresenter(nullptr);
        setDeviceProfile(savedProfile);
    }

    void pay() { facade->payWithCpOrderId("cp-9", "u-9", "月光石", "600", "雾川", "demo-scheme"); }
    // Only for use while a container is shown: before pay() or after a close the host returns null
    // and this would dereference it.
    QDPayViewController& container() { return *host->payContainer(); }
    // Looks up the current panel on each call, as panels and containers are replaced during a
    // test. If another kind of panel is shown, the cast throws and the test fails there.
    QDSelectPayTypeUIView& channels() { return dynamic_cast<QDSelectPayTypeUIView&>(*container().currentPanel()); }
    // Whether the last alert is the open "提示" alert with message and "确定".
    ::testing::AssertionResult resultAlert(const std::string& message) {
        // Checked first because the index of the last alert is count() - 1, which would wrap round
        // for an unsigned count of 0.
        if (alerts->count() == 0) return ::testing::AssertionFailure() << "no alert";
        const Alert& a = alerts->last();
        if (!alerts->isOpen(alerts->count() - 1) || a.title != "提示" || a.message != message ||
            a.buttons() != std::vector<std::string>{"确定"}) {
            return ::testing::AssertionFailure() << "alert " << a.title << "|" << a.message;
        }
        return ::testing::AssertionSuccess();
    }

    // Its initialiser runs before the constructor's body changes the profile, so it holds the one
    // to restore at the end.
    DeviceProfile savedProfile = deviceProfile();
    ManualLoopClock clock;
    // Clock, loop and scope build on one another in this order, and they stand before the window
    // and the facade so that they are destroyed after them.
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::shared_ptr<Window> window;
    RecordingAlertPresenter* alerts = new RecordingAlertPresenter;
    std::unique_ptr<qdsdk> facade;
    support_sdk::ScriptedTransport* transport = nullptr;
    PlatformSdkHost* host = nullptr;
    support_sdk::RecordingAlipayClient* alipay = nullptr;
    support_sdk::CountingAggregatorClient* aggregator = nullptr;
    support_sdk::RecordingUnionPayClient* unionPay = nullptr;
};

TEST_F(PayContainerTest, ThePayCallShowsTheChannelPanelOnWhiteOverTheGame) {
    pay();
    ASSERT_NE(host->payContainer(), nullptr);
    EXPECT_TRUE(facade->isDisplay());
    // The last subview is the topmost, so the container lies over the game's views.
    EXPECT_EQ(window->subviews().back(), container().viewPointer());
    EXPECT_EQ(channels().view()->backgroundColor(), Color::rgb(255, 255, 255));
    // The order's 600 is in hundredths and is shown as 6.00; the second order's 1200 becomes
    // 12.00.
    EXPECT_EQ(channels().totalLabel().text(), "总价：￥6.00");
    // A channel panel made later by the prepaid-card panel keeps its own background.
    channels().toShenzhouFu();
    dynamic_cast<QDShenzhoufuPayUIView&>(*container().currentPanel()).toOtherPayType();
    EXPECT_EQ(channels().view()->backgroundColor(), Color::rgb(250, 251, 252));

    // A second order replaces the first in a new container.
    QDPayViewController* first = host->payContainer();
    facade->payWithCpOrderId("cp-10", "u-9", "两块月光石", "1200", "雾川", "demo-scheme");
    ASSERT_NE(host->payContainer(), nullptr);
    EXPECT_NE(host->payContainer(), first);
    EXPECT_TRUE(facade->isDisplay());
    EXPECT_EQ(channels().totalLabel().text(), "总价：￥12.00");
    size_t containers = 0;
    for (const auto& v : window->subviews()) containers += v == container().viewPointer();
    EXPECT_EQ(containers, 1u);

    // The close icon takes it away.
    channels().ClosePayVC();
    EXPECT_EQ(host->payContainer(), nullptr);
    EXPECT_FALSE(facade->isDisplay());
}

TEST_F(PayContainerTest, EveryWeChatPayResultIsShownAndOnlyFailureAndSuccessCloseTheContainer) {
    struct Case {
        int code;
        std::string message;
        bool closes;
    };
    // Codes 0 and 3 show the same failure text with the client's reason, yet only 0 closes the
    // container. A code without a meaning, such as 9, still raises an alert, with an empty
    // message, and leaves the channels open.
    const Case cases[] = {
        {0, "支付失败:余额不足", true}, {1, "支付成功", true}, {2, "支付被取消", false},
        {3, "支付失败:余额不足", false}, {9, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        pay();
        channels().startWeixin();
        // The reply is handled within this call: the client has been started by the next line
        // although the loop has not run.
        transport->reply(R"({"status":"QDZFQM_000","msg":"PAY-DATA"})");
        EXPECT_EQ(aggregator->calls, (std::vector<std::string>{"hide logo", "pay PAY-DATA"}));
        // Emptied so that the next case compares its own calls only. The payments are not emptied,
        // which is why the newest is read with back().
        aggregator->calls.clear();
        ASSERT_FALSE(aggregator->payments.empty());
        EXPECT_EQ(aggregator->payments.back().scheme, "demo-scheme");
        EXPECT_EQ(aggregator->payments.back().presenter, host->payContainer());
        // The 17 turns up in none of the expected messages; the text is used for the failure codes
        // alone.
        ASSERT_TRUE(aggregator->finish(c.code, 17, "余额不足"));
        EXPECT_TRUE(resultAlert(c.message));
        EXPECT_NE(host->payContainer(), nullptr);  // until the alert is dismissed
        alerts->press(alerts->count() - 1, 0);
        EXPECT_EQ(host->payContainer() == nullptr, c.closes);
        EXPECT_EQ(facade->isDisplay(), !c.closes);
        if (!c.closes) channels().ClosePayVC();
    }
}

TEST_F(PayContainerTest, AResultAfterTheContainerClosedIsDropped) {
    pay();
    channels().startWeixin();
    transport->reply(R"({"status":"QDZFQM_000","msg":"PAY-DATA"})");
    channels().ClosePayVC();
    // The client still takes the result after its container has gone; what must not follow is an
    // alert over the game.
    ASSERT_TRUE(aggregator->finish(1, 0, ""));
    EXPECT_EQ(alerts->count(), 0u);
}

class TabletPayContainerTest : public PayContainerTest {
protected:
    TabletPayContainerTest() : PayContainerTest(true, true) {}
};

TEST_F(TabletPayContainerTest, EveryUnionPayResultButACancelIsShownAndClosesTheContainer) {
    struct Case {
        const char* result;
        std::optional<std::string> message;
    };
    // No message and an empty one differ: a cancel raises no alert and keeps the container, while
    // the unknown "odd" raises an alert with an empty message and closes it, unlike an unknown
    // WeChat pay code.
    const Case cases[] = {{"success", "支付成功"}, {"fail", "支付失败"}, {"cancel", std::nullopt}, {"odd", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        pay();
        channels().startUnionPay();
        transport->reply(R"({"msg":"TN-5"})");
        ASSERT_FALSE(unionPay->payments.empty());
        EXPECT_EQ(unionPay->payments.back().transactionNumber, "TN-5");
        EXPECT_EQ(unionPay->payments.back().mode, "00");
        EXPECT_EQ(unionPay->payments.back().presenter, host->payContainer());
        // Alerts add up over the cases, so a cancel is checked against the count just before it.
        const size_t before = alerts->count();
        ASSERT_TRUE(unionPay->finish(c.result));
        if (!c.message) {
            EXPECT_EQ(alerts->count(), before);
            ASSERT_NE(host->payContainer(), nullptr);
            channels().ClosePayVC();
            continue;
        }
        EXPECT_TRUE(resultAlert(*c.message));
        alerts->press(alerts->count() - 1, 0);
        EXPECT_EQ(host->payContainer(), nullptr);
        EXPECT_FALSE(facade->isDisplay());
    }
}

class ShippedClientsTest : public PayContainerTest {
protected:
    ShippedClientsTest() : PayContainerTest(false, true) {}
};

TEST_F(ShippedClientsTest, EachClientReportsItselfUnavailableInALaterTurnAndThePlayerSeesTheFailure) {
    struct Case {
        const char* name;
        void (QDSelectPayTypeUIView::*start)();
        const char* reply;
        std::string title, message;
        bool closes;
    };
    // Alipay's alert has no title. The WeChat pay message is built like that of code 0 above, with
    // the shipped client's own text as the reason, and it closes the container likewise.
    const Case cases[] = {
        {"Alipay", &QDSelectPayTypeUIView::startAlipay, R"({"msg":"ORDER"})", "", "订单支付失败", true},
        {"UnionPay", &QDSelectPayTypeUIView::startUnionPay, R"({"msg":"TN"})", "提示", "支付失败", true},
        {"WeChat pay", &QDSelectPayTypeUIView::startWeixin, R"({"status":"QDZFQM_000","msg":"DATA"})", "提示",
         std::string("支付失败:") + kAggregatorUnavailableText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pay();
        (channels().*c.start)();
        transport->reply(c.reply);
        // Counted after the reply and before the loop runs: an alert raised inside the reply would
        // already be included, and the check for one more would fail. That proves the client
        // reports in a later turn.
        const size_t before = alerts->count();
        loop.runPending();
        ASSERT_EQ(alerts->count(), before + 1);
        EXPECT_EQ(alerts->last().title, c.title);
        EXPECT_EQ(alerts->last().message, c.message);
        alerts->press(alerts->count() - 1, 0);
        EXPECT_EQ(host->payContainer() == nullptr, c.closes);
    }
}

}  // namespace
