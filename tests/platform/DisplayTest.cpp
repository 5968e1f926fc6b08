// The application's lifecycle events and the headless display: refresh order, the frame timer and
// the picture it presents.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/DeviceProfile.h"
#include "platform/ManualLoop.h"
#include "platform/Display.h"
#include "platform/NotificationCenter.h"
#include "video/GlFixture.h"

namespace {

// Each callback appends one word or phrase to the same list, so a test can compare the whole order
// of events in one check, including events that must not appear.
class RecordingDelegate : public ApplicationDelegate {
public:
    void applicationDidFinishLaunching(const PropertyValue::Dictionary& o) override {
        // The suffix depends on the option dictionary, so a launch entry shows which launch call
        // got through: the one with a url or the empty one.
        trace.push_back("launch" + std::string(o.count("url") ? " with url" : ""));
    }
    void applicationWillResignActive() override { trace.push_back("resign"); }
    void applicationDidEnterBackground() override { trace.push_back("background"); }
    void applicationWillEnterForeground() override { trace.push_back("foreground"); }
    void applicationDidBecomeActive() override { trace.push_back("active"); }
    void applicationDidReceiveMemoryWarning() override { trace.push_back("memory"); }
    void applicationWillTerminate() override { trace.push_back("terminate"); }
    void applicationDidReceiveLocalNotification(const PropertyValue::Dictionary& n) override {
        // An entry appears only when the user info key is present, which shows that the dictionary
        // itself reached the delegate.
        if (n.count(kLocalNotificationUserInfoKey)) trace.push_back("notification");
    }
    bool applicationOpenURL(const std::string& url, const std::string& source) override {
        trace.push_back("open " + url + " from " + source);
        return true;
    }
    std::vector<std::string> trace;
};

// The application is process-wide; this test is its only user in the program.
TEST(ApplicationTest, LifecycleEventsComeInPairsAndOnlyFromTheRightState) {
    RunLoop loop;
    ScopedMainRunLoop scope(loop);
    Application& app = Application::shared();
    RecordingDelegate delegate;
    app.setDelegate(&delegate);
    int warnings = 0;
    // The address of the local counter serves as the observer's identity. The same address has to
    // be given to removeObserver before the test returns, since the centre outlives both the
    // counter and the lambda that refers to it.
    NotificationCenter::defaultCenter().addObserver(&warnings, kMemoryWarningNotification, nullptr,
                                                    [&](const Notification&) { ++warnings; });
    app.enterForeground();  // not launched: nothing
    app.launch({{"url", PropertyValue::string("x")}});
    // A second launch must add nothing. The first one accounts for both "launch with url" and
    // "active".
    app.launch({});
    app.enterForeground();  // already active: nothing
    app.enterBackground();
    app.enterBackground();
    EXPECT_EQ(app.state(), Application::State::kBackground);
    app.enterForeground();
    app.memoryWarning();
    EXPECT_TRUE(app.openURLFromOtherApplication("scheme://pay", "wallet"));
    app.receiveLocalNotification({{kLocalNotificationUserInfoKey, PropertyValue::dictionary({})}});
    app.terminate(3);
    // The first terminate wins: the trace holds one "terminate" and the exit code stays 3, not 4.
    app.terminate(4);
    loop.run();  // the stop asked for by terminate ends it at once
    NotificationCenter::defaultCenter().removeObserver(&warnings);
    // The delegate lives on this stack frame while the application is process-wide, so the pointer
    // is cleared before the frame goes.
    app.setDelegate(nullptr);
    EXPECT_EQ(delegate.trace, (std::vector<std::string>{"launch with url", "active", "resign", "background",
                                                        "foreground", "active", "memory", "open scheme://pay from wallet",
                                                        "notification", "terminate"}));
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(app.exitCode(), 3);
}

TEST(ApplicationTest, OnlyWebAddressesAreOpenedOutside) {
    Application& app = Application::shared();
    // The list belongs to the shared application, so the test counts from its present size instead
    // of assuming that it is empty.
    const size_t before = app.openedURLs().size();
    EXPECT_TRUE(app.openExternalURL("https://example.com/a?b=c"));
    EXPECT_TRUE(app.openExternalURL("HTTP://example.com"));
    // The last entry has one slash after the colon, so the scheme name alone is not enough to
    // pass.
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "scheme://x", "", "http:/x"}) {
        EXPECT_FALSE(app.openExternalURL(refused)) << refused;
    }
    EXPECT_EQ(app.openedURLs().size(), before + 2);
}

// Derives from the GL fixture so that the process keeps its GL driver loaded the whole run.
class DisplayTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only. Without this check the
        // display would be opened after the fixture had already given up.
        if (IsSkipped()) return;
        DeviceProfile small;
        small.screenWidth = 40;  // portrait bounds: the display turns them to landscape
        small.screenHeight = 80;
        small.screenScale = 2;
        setDeviceProfile(small);
        std::string error;
        // The profile has to be set before this call. The 40 by 80 bounds become a window of 80 by
        // 40 points, and the scale of 2 makes the surface 160 by 80 pixels.
        display = Display::open({}, &error);
        if (!display) GTEST_SKIP() << error;
    }
    void TearDown() override {
        // The display goes first, then the default profile comes back for later tests. The
        // fixture's own surface is made current again so that the base TearDown has its context.
        display.reset();
        setDeviceProfile(DeviceProfile{});
        if (surface()) surface()->makeCurrent();
        GlTest::TearDown();
    }
    void runTo(double seconds) { runLoopTo(loop, seconds); }

    // The order of these members matters: the loop is built on the clock and the scope on the
    // loop. Destruction runs in reverse, so the display goes before the loop.
    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::unique_ptr<Display> display;
};

TEST_F(DisplayTest, EachRefreshRunsTheLinksThenShowsTheWindow) {
    EXPECT_EQ(Display::current(), display.get());
    EXPECT_EQ(display->window().frame(), (Rect{0, 0, 80, 40}));
    EXPECT_EQ(display->surface().width(), 160);
    EXPECT_EQ(display->scale(), 2);
    EXPECT_EQ(Window::keyWindow(), &display->window());
    auto red = std::make_shared<View>(Rect{0, 0, 40, 40});
    red->setBackgroundColor({1, 0, 0, 1});
    display->window().addSubview(red);
    std::vector<std::string> trace;
    const Display::LinkId first = display->addDisplayLink([&] { trace.push_back("a"); });
    display->addDisplayLink([&] { trace.push_back("b"); });
    EXPECT_TRUE(display->refresh());
    // The first refresh adds "a" and "b". With the first link removed, the second adds just "b",
    // which gives a, b, b.
    display->removeDisplayLink(first);
    EXPECT_TRUE(display->refresh());
    EXPECT_EQ(trace, (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_EQ(display->refreshCount(), 2u);

    const std::vector<uint8_t> shot = display->screenshot();
    ASSERT_EQ(shot.size(), 160u * 80 * 4);
    // Picks red, green and blue of one pixel and leaves out alpha. Pixel (10, 10) starts at byte
    // (10 * 160 + 10) * 4 = 6440.
    auto at = [&](int x, int y) { return std::vector<int>(shot.begin() + (y * 160 + x) * 4, shot.begin() + (y * 160 + x) * 4 + 3); };
    EXPECT_EQ(at(10, 10), (std::vector<int>{255, 0, 0}));
    // The red view is 40 points wide, which is 80 pixels at scale 2. Column 10 falls inside it and
    // column 150 shows the bare window.
    EXPECT_EQ(at(150, 10), (std::vector<int>{0, 0, 0}));
}

TEST_F(DisplayTest, StartedItRefreshesSixtyTimesASecondUntilStopped) {
    display->start();
    EXPECT_TRUE(display->isRunning());
    // Half a second at sixty a second is 30 refreshes. The extra microsecond keeps the thirtieth
    // from being lost to rounding at the boundary.
    runTo(0.5 + 1e-6);
    EXPECT_EQ(display->refreshCount(), 30u);
    display->stop();
    runTo(1);
    EXPECT_EQ(display->refreshCount(), 30u);
}

}  // namespace
