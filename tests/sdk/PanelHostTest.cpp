// The panel conventions on the view layer: the spinner, the 1-second toast, the network alert, the
// replacement in the container, closing, the container taking every touch, and the SDK's host that
// presents the login container from the facade.
#include <gtest/gtest.h>

#include "PanelRig.h"
#include "platform/Alert.h"
#include "platform/NotificationCenter.h"
#include "platform/ProgressOverlay.h"
#include "sdk/core/ResultNotifications.h"
#include "sdk/core/qdsdk.h"
#include "sdk/panels/PanelContainer.h"
#include "sdk/panels/PlatformSdkHost.h"
#include "sdk/panels/QDAccountLoginUIView.h"
#include "sdk/panels/QDMultiVersionTool.h"
#include "sdk/panels/SdkResources.h"

namespace {

using namespace sdk;

double seconds(const RunLoop& loop) {
    return std::chrono::duration<double>(loop.now()).count();
}

// Takes an absolute loop time, not a duration, so callers add to seconds(loop) when they mean
// "from now". A target that is not in the future, as in runTo(loop, 0), only runs the work already
// pending.
void runTo(RunLoop& loop, double s) {
    const LoopTime target = LoopTime(loopSeconds(s));
    if (target > loop.now()) {
        loop.runFor(target - loop.now());
    } else {
        loop.runPending();
    }
}

// Counts the touches that reach it.
class TouchCounter : public View {
public:
    using View::View;
    void touchesBegan(const std::vector<Touch*>&) override { ++touches; }
    int touches = 0;
};

class PanelHostTest : public ::testing::Test {
protected:
    // The game view is added before the container is presented, so the container lies above it.
    // That order is what makes a touch count of zero on the game meaningful.
    PanelHostTest() {
        window->makeKeyAndVisible();
        window->addSubview(game);
        // Ownership of the presenter passes to the platform layer here. The member alerts stays a
        // plain pointer for reading what was recorded, and must not be deleted by the fixture.
        setAlertPresenter(std::unique_ptr<AlertPresenter>(alerts));
        container =
            PanelContainer::create(PanelContainer::Role::kLogin, PanelKind::kLogin, *sdk.sdk,
                                   std::make_shared<SdkResources>(support_sdk::sdkResourceRoot()), metrics);
        container->presentIn(*window);
    }
    // The loop has to run after the dismissal and while clock, loop and scope still exist, since
    // overlays leave their parent only when a timed fade has ended.
    ~PanelHostTest() override {
        container->dismiss();
        runTo(loop, seconds(loop) + 2);  // fades end, so that their views go
        setAlertPresenter(nullptr);
    }
    // Dereferences the current panel without a check, so it may be called only while one is shown.
    // After closing, currentPanel() is null.
    QDPanel& login() { return *container->currentPanel(); }
    PanelHost& host() { return *container->context()->host; }
    // Looks at direct subviews only and returns the first overlay, or null when there is none. The
    // result owns nothing, so it must not be used once the overlay has left the panel.
    ProgressOverlay* overlayOn(QDPanel& panel) {
        for (const auto& v : panel.view()->subviews()) {
            if (auto* o = dynamic_cast<ProgressOverlay*>(v.get())) return o;
        }
        return nullptr;
    }

    // The order of these members matters: the loop refers to the clock and the scope to the loop.
    // Destruction runs in reverse, so the container, the game and the window go while the loop is
    // still there.
    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    support_sdk::SdkRig sdk;
    PanelMetrics metrics;  // a phone of 568 by 320
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    std::shared_ptr<TouchCounter> game = std::make_shared<TouchCounter>(Rect{0, 0, 568, 320});
    RecordingAlertPresenter* alerts = new RecordingAlertPresenter;
    std::shared_ptr<PanelContainer> container;
};

TEST_F(PanelHostTest, TheContainerCoversTheWindowAndTakesEveryTouchOverTheGame) {
    ASSERT_EQ(container->viewPointer()->superview(), window.get());
    EXPECT_EQ(container->view().frame(), window->bounds());
    ASSERT_NE(container->currentPanel(), nullptr);
    EXPECT_EQ(login().kind(), PanelKind::kLogin);
    EXPECT_EQ(login().view()->frame(), QDMultiVersionTool::getLoginRect(metrics));
    // The first and last points are near opposite corners of the 568 by 320 window, so the
    // container is tested near its edges as well as further in.
    for (Point p : {Point{5, 5}, Point{100, 100}, Point{560, 310}}) {
        window->sendTouches(Window::TouchPhase::kBegan, {{1, p}});
        // Ending each touch lets the next point begin a new one under the same id, 1.
        window->sendTouches(Window::TouchPhase::kEnded, {{1, p}});
    }
    EXPECT_EQ(game->touches, 0);
    EXPECT_EQ(container->supportedInterfaceOrientations(), 24);
}

TEST_F(PanelHostTest, TheSpinnerCoversThePanelUntilHiddenAndTheToastHidesAfterASecond) {
    host().showSpinner(login(), "登陆中");
    ProgressOverlay* spinner = overlayOn(login());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->mode(), ProgressOverlay::Mode::kIndeterminate);
    EXPECT_EQ(spinner->labelText(), "登陆中");
    EXPECT_EQ(spinner->frame(), login().view()->bounds());
    // The window's hit test works in window coordinates, so the point, half the panel's width
    // across and 40 down, is converted first. Getting the spinner back shows that it keeps touches
    // from whatever lies under it in the panel.
    const Point field = login().view()->convertToWindow({0.5f * login().view()->frame().width, 40});
    EXPECT_EQ(window->hitTest(field), spinner);
    host().hideSpinner(login());
    // This is counted from loop time zero. It works as "after the fade" because neither the
    // fixture nor this test has run the loop before.
    runTo(loop, ProgressOverlay::kFadeSeconds + 0.01);
    EXPECT_EQ(overlayOn(login()), nullptr);

    host().showToast(login(), "请输入4至12位账号");
    ProgressOverlay* toast = overlayOn(login());
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->mode(), ProgressOverlay::Mode::kTextOnly);
    EXPECT_EQ(toast->labelText(), "请输入4至12位账号");
    const double shownAt = seconds(loop);
    // The two checks enclose the toast's life: 0.01 s before its time is up it is still shown, and
    // 0.01 s after the fade it is gone. The second check searches the panel again, because the
    // toast pointer may no longer be valid by then.
    runTo(loop, shownAt + kToastSeconds - 0.01);
    EXPECT_TRUE(toast->isShown());
    runTo(loop, shownAt + kToastSeconds + ProgressOverlay::kFadeSeconds + 0.01);
    EXPECT_EQ(overlayOn(login()), nullptr);
}

TEST_F(PanelHostTest, TheNetworkAlertHasTheFixedTextsAndOneButton) {
    host().showNetworkAlert(login());
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->last().title, "");
    EXPECT_EQ(alerts->last().message, "网络连接不可用,请稍后重试");
    EXPECT_EQ(alerts->last().buttons(), std::vector<std::string>{"确定"});
    EXPECT_TRUE(alerts->press(0, 0));
    int dismissed = 0;
    // The earlier alert stays in the recorder after its button is pressed, so this one has index 1
    // in the press below. Pressing its only button is what runs the callback.
    host().showAlert(login(), "温馨提示", "邮件已发送", "确定", [&] { ++dismissed; });
    alerts->press(1, 0);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(PanelHostTest, AReplacementShowsTheNextPanelAtOnceAndTheOldOneLeavesWhenItEnds) {
    // A weak pointer watches the old panel without keeping it alive, so its expiry shows that the
    // container and the host have let go of it too.
    std::weak_ptr<QDPanel> old = login().shared_from_this();
    std::shared_ptr<QDPanel> next =
        container->context()->factory.make(PanelKind::kServiceRule, container->context());
    host().replacePanel(login(), next);
    EXPECT_EQ(container->currentPanel(), next.get());
    // Compares the whole list of subviews, so it also proves that the old panel's view is already
    // off the container although the panel object still lives.
    EXPECT_EQ(container->view().subviews(), std::vector<std::shared_ptr<View>>{next->view()});
    EXPECT_FALSE(old.expired());  // until the switch has finished
    // Running the pending work, without waiting for any time to pass, is enough to release the old
    // panel.
    runTo(loop, 0);
    EXPECT_TRUE(old.expired());
    // A panel that is not shown is not replaced.
    std::shared_ptr<QDPanel> stray =
        container->context()->factory.make(PanelKind::kLogin, container->context());
    host().replacePanel(*stray, container->context()->factory.make(PanelKind::kVerify, container->context()));
    EXPECT_EQ(container->currentPanel(), next.get());
}

TEST_F(PanelHostTest, ClosingTakesTheContainerOffTheWindowAndClearsIsDisplay) {
    // Starts the flag at true, so that the false after closing is a change and not just the
    // initial value.
    sdk.sdk->setIsDisplay(true);
    host().closePayContainer();  // not this container
    EXPECT_TRUE(container->isShown());
    int dismissed = 0;
    container->setOnDismiss([&] { ++dismissed; });
    // login() needs a current panel, so this call has to come before the container is closed.
    // Removing the panel and then closing still gives a single dismissal callback, as the count
    // below checks.
    host().removePanel(login());
    host().closeLoginContainer();
    EXPECT_FALSE(container->isShown());
    EXPECT_FALSE(sdk.sdk->isDisplay());
    EXPECT_EQ(container->viewPointer()->superview(), nullptr);
    EXPECT_EQ(container->currentPanel(), nullptr);
    EXPECT_EQ(dismissed, 1);
    // The same point was taken by the container while it was shown. The game hears it at once
    // after closing, with no loop run in between.
    window->sendTouches(Window::TouchPhase::kBegan, {{1, {100, 100}}});
    EXPECT_EQ(game->touches, 1);

    // A container whose first panel is not available is not shown at all.
    sdk.sdk->setIsDisplay(true);
    // The default-built factory passed last has no panel to offer for the requested kind, which is
    // how the container ends up without a first panel. The flag was set to true above, so
    // presentIn itself must clear it.
    auto empty = PanelContainer::create(PanelContainer::Role::kPay, PanelKind::kLogin, *sdk.sdk,
                                        std::make_shared<SdkResources>(support_sdk::sdkResourceRoot()), metrics,
                                        PanelFactory());
    empty->presentIn(*window);
    EXPECT_FALSE(empty->isShown());
    EXPECT_FALSE(sdk.sdk->isDisplay());
    EXPECT_EQ(window->subviews().size(), 1u);  // the game alone
}

// The facade with the SDK's host over the view layer.
class PlatformHostTest : public ::testing::Test {
protected:
    PlatformHostTest() {
        window->makeKeyAndVisible();
        setAlertPresenter(std::unique_ptr<AlertPresenter>(alerts));
        // The facade is built in two steps. The view host's services need a facade to refer to, so
        // it starts with empty services and receives the real ones through installServices.
        facade = std::make_unique<qdsdk>(SdkServices{}, support_sdk::SdkRig::defaultSettings());
        auto wired = support_sdk::viewHostServices(*facade, std::make_unique<support_sdk::ForwardingStore>(records));
        // These plain pointers are copied out before the services are moved into the facade. They
        // own nothing and serve the tests for scripting replies and looking at the host.
        transport = wired.transport;
        host = wired.host;
        facade->installServices(std::move(wired.services));
    }
    ~PlatformHostTest() override {
        runTo(loop, seconds(loop) + 2);  // fades end, so that their views go
        // The facade is destroyed by hand while the window, the loop and the alert presenter still
        // exist, and only then is the presenter taken away.
        facade.reset();
        setAlertPresenter(nullptr);
    }

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    // Declared before the facade, and so destroyed after it, because the store handed to the
    // facade is built over these records.
    support_sdk::MemoryDefaultsStore records;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    RecordingAlertPresenter* alerts = new RecordingAlertPresenter;
    std::unique_ptr<qdsdk> facade;
    support_sdk::ScriptedTransport* transport = nullptr;
    PlatformSdkHost* host = nullptr;
};

TEST_F(PlatformHostTest, LoginPresentsOneLoginContainerOverTheKeyWindow) {
    facade->login();
    ASSERT_NE(host->loginContainer(), nullptr);
    EXPECT_TRUE(facade->isDisplay());
    // The last subview is the topmost one, so the container must lie above all else on the window.
    EXPECT_EQ(window->subviews().back(), host->loginContainer()->viewPointer());
    EXPECT_NE(dynamic_cast<QDAccountLoginUIView*>(host->loginContainer()->currentPanel()), nullptr);
    // The initialisation started with it shows its overlay on the window.
    ProgressOverlay* overlay = nullptr;
    for (const auto& v : window->subviews()) {
        // Keeps the last match, which is the topmost overlay if the window holds several.
        if (auto* o = dynamic_cast<ProgressOverlay*>(v.get())) overlay = o;
    }
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->labelText(), "正在初始化");
    // The reply takes effect within this call: the overlay counts as not shown straight away,
    // though the loop has not run.
    transport->reply(R"({"status":"QDCSH_000","msg":"ok","showSMZ":"SMZ_000"})");
    EXPECT_FALSE(overlay->isShown());

    // Counted right before the second login with no loop run between the two counts, so a view
    // that leaves on a timer cannot disturb the comparison.
    const size_t views = window->subviews().size();
    facade->login();  // shown already: no second container
    EXPECT_EQ(window->subviews().size(), views);
    host->loginContainer()->dismiss();
    EXPECT_EQ(host->loginContainer(), nullptr);
    EXPECT_FALSE(facade->isDisplay());
    facade->login();
    EXPECT_NE(host->loginContainer(), nullptr);
}

TEST_F(PlatformHostTest, ResultsArePostedOnTheNotificationCentreAndAlertsShown) {
    std::vector<std::string> heard;
    NotificationCenter::defaultCenter().addObserver(this, kLogoutResultNotification, nullptr,
                                                    [&](const Notification& n) {
                                                        const QDResult* r = resultOfNotification(n);
                                                        // A missing or failed result is written down as "?",
                                                        // so the comparison below fails with a readable
                                                        // value instead of a null being dereferenced here.
                                                        heard.push_back(r && r->isSuccess ? *r->msg : "?");
                                                    });
    facade->logout();
    // The observer captures the local list by reference and the centre is shared by the whole
    // process, so it has to be removed before the test returns. No loop run precedes this line, so
    // the result must be posted inside logout() itself.
    NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(heard, std::vector<std::string>{"注销成功"});
    host->showAlert("", "网络连接不可用,请稍后重试", "确定");
    ASSERT_EQ(alerts->count(), 1u);
    EXPECT_EQ(alerts->last().buttons(), std::vector<std::string>{"确定"});
}

}  // namespace
