// The shell's small views: image variants by screen class from real files, the loading background and
// message overlay, the alert flavours, and host lookups off the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ShellTestFiles.h"
#include "platform/Alert.h"
#include "platform/HostLookup.h"
#include "platform/Image.h"
#include "platform/ManualLoop.h"
#include "res/ResWriters.h"
#include "shell/AsyncIndicator.h"
#include "shell/DNSResolver.h"
#include "shell/Phone5ImageView.h"
#include "shell/ViewTools.h"

namespace {

// Checks the shell's small views and its host lookup against real files, a recording alert
// presenter and a replaceable resolver. The tests that look up pictures write the bundle first,
// start the platform over it and then set a screen profile, because the chosen file depends on
// both. The overlay test drives its fades on a manual clock, while the resolver tests run a main
// loop until enough answers have arrived. Picture source, alert presenter and resolver are shared
// by the process, so a test that replaces one puts the default back.
std::string pngBytes() {
    testres::PngSpec spec;
    // Two by two pixels at four bytes each make the 16 bytes below; the width of 2 is read back
    // later as proof that the file was decoded.
    spec.width = spec.height = 2;
    spec.pixels.assign(16, 200);
    const testres::Bytes png = testres::makePng(spec);
    return std::string(png.begin(), png.end());
}

class ShellViewsTest : public ShellRootTest {
protected:
    // The longer side goes into the width, so the profile describes a landscape screen with a
    // fixed shorter side of 375 points. The base fixture puts the earlier profile back when the
    // test ends.
    void screen(DeviceIdiom idiom, float longerSide) {
        DeviceProfile p;
        p.idiom = idiom;
        p.screenWidth = longerSide;
        p.screenHeight = 375;
        setDeviceProfile(p);
    }
};

// Each row names the files that exist, the screen, the name asked for and the place the path must
// come from. Expected places are written as short texts because the temporary root has a random
// name.
TEST_F(ShellViewsTest, AdaptivePathLooksOnlyForTheScreensVariantDocumentsFirst) {
    const struct {
        const char* name;
        DeviceIdiom idiom;
        float longerSide;
        std::vector<std::string> documents;  // under Documents/assets
        std::vector<std::string> bundle;
        const char* file;
        const char* expected;  // "docs/...", "bundle/..." or "" for none
    } cases[] = {
        {"the 812-point class takes -X from the bundle, not the plain name in Documents",
         DeviceIdiom::kPhone, 812, {"copyright.jpg"}, {"copyright-X.jpg"}, "copyright.jpg", "bundle/copyright-X.jpg"},
        {"Documents wins over the bundle", DeviceIdiom::kPhone, 812, {"copyright-X.jpg"}, {"copyright-X.jpg"},
         "copyright.jpg", "docs/copyright-X.jpg"},
        {"no fall-back to the plain name", DeviceIdiom::kPhone, 812, {}, {"copyright.jpg"}, "copyright.jpg", ""},
        {"736 points: the plain name", DeviceIdiom::kPhone, 736, {}, {"copyright.jpg", "copyright-X.jpg"},
         "copyright.jpg", "bundle/copyright.jpg"},
        {"above 812 points: the plain name", DeviceIdiom::kPhone, 896, {}, {"copyright.jpg"}, "copyright.jpg",
         "bundle/copyright.jpg"},
        {"below 568 points: -2_3", DeviceIdiom::kPhone, 480, {}, {"logo-2_3.jpg", "logo.jpg"}, "logo.jpg",
         "bundle/logo-2_3.jpg"},
        {"a tablet: -3_4", DeviceIdiom::kPad, 1024, {}, {"logo-3_4.jpg", "logo.jpg"}, "logo.jpg", "bundle/logo-3_4.jpg"},
        {"no extension: a lone dot in Documents", DeviceIdiom::kPhone, 568, {"bare."}, {}, "bare", "docs/bare."},
        {"no extension: an empty type in the bundle", DeviceIdiom::kPhone, 568, {}, {"bare"}, "bare", "bundle/bare"},
        {"only the first two pieces of the name", DeviceIdiom::kPhone, 568, {}, {"a.b"}, "a.b.c", "bundle/a.b"},
    };
    for (const auto& c : cases) {
        // A fresh Documents and bundle folder per case.
        std::filesystem::remove_all(documents());
        std::filesystem::remove_all(bundle());
        // A row may leave the bundle without files, so the folder is made here and not left to the
        // first file written.
        std::filesystem::create_directories(bundle());
        for (const std::string& f : c.documents) documentsFile("assets/" + f, "x");
        for (const std::string& f : c.bundle) bundleFile(f, "x");
        start();
        screen(c.idiom, c.longerSide);
        LogLines log;
        const std::optional<std::string> path = Phone5ImageView::adaptivePath(c.file);
        std::string shown;
        if (path && path->rfind(documents() + "/assets/", 0) == 0) shown = "docs/" + path->substr(documents().size() + 8);
        if (path && path->rfind(bundle() + "/", 0) == 0) shown = "bundle/" + path->substr(bundle().size() + 1);
        EXPECT_EQ(shown, c.expected) << c.name;
        // The log must name the path exactly when one was found. Without a path the text searched
        // for is "checking ?", which must not appear.
        EXPECT_EQ(path.has_value(), log.contains("checking " + path.value_or("?"))) << c.name;
    }
}

// The number source picks the file: 2 gives randomBG2.jpg, and 3, for which the bundle has no
// file, gives randomBG1.jpg. Once that first picture is removed too there is no name at all,
// although randomBG2.jpg still exists.
TEST_F(ShellViewsTest, RandomBackgroundsFallBackToTheFirstPicture) {
    bundleFile("randomBG2.jpg", pngBytes());
    bundleFile("randomBG1.jpg", pngBytes());
    start();
    screen(DeviceIdiom::kPhone, 667);
    AsyncIndicator::setPictureNumberSource([] { return 2; });
    EXPECT_EQ(AsyncIndicator::obtainRandomBGName(), bundle() + "/randomBG2.jpg");
    AsyncIndicator::setPictureNumberSource([] { return 3; });
    EXPECT_EQ(AsyncIndicator::obtainRandomBGName(), bundle() + "/randomBG1.jpg");
    std::filesystem::remove(bundle() + "/randomBG1.jpg");
    EXPECT_FALSE(AsyncIndicator::obtainRandomBGName());
    AsyncIndicator::setPictureNumberSource(nullptr);
    auto picture = Phone5ImageView::initWithFile("randomBG2.jpg", {0, 0, 10, 10});
    ASSERT_TRUE(picture->image());
    // The frame asked for is 10 by 10, so a width of 2 can only come from the decoded picture.
    EXPECT_EQ(picture->image()->width(), 2);
}

TEST_F(ShellViewsTest, OneOverlayAtATimeAndTheBackgroundLeavesWithItsAnimatedHide) {
    bundleFile("randomBG1.jpg", pngBytes());
    start();
    screen(DeviceIdiom::kPhone, 568);
    ManualLoopClock clock;
    RunLoop loop(clock);
    ScopedMainRunLoop scope(loop);
    AsyncIndicator::setPictureNumberSource([] { return 1; });
    auto host = std::make_shared<View>(Rect{0, 0, 320, 568});  // given in portrait: laid out landscape

    // Without a host view nothing is added and nothing counts as shown.
    AsyncIndicator::showLoadingBackgroundViewAbove(nullptr);
    EXPECT_FALSE(AsyncIndicator::isShown());
    // The background goes in first and the overlay above it, so they stand at index 0 and 1 of the
    // host's subviews.
    AsyncIndicator::showLoadingBackgroundViewAbove(host.get());
    ASSERT_EQ(host->subviews().size(), 2u);
    View* background = host->subviews()[0].get();
    EXPECT_EQ(background->frame(), (Rect{0, 0, 568, 320}));
    auto* picture = dynamic_cast<ImageView*>(background->viewWithTag(AsyncIndicator::kBackgroundImageTag));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->image());
    ProgressOverlay* overlay = AsyncIndicator::currentOverlay();
    EXPECT_EQ(host->subviews()[1].get(), overlay);
    EXPECT_EQ(overlay->labelText(), "正在载入...");
    EXPECT_EQ(overlay->yOffset(), 100);
    EXPECT_TRUE(overlay->boxColor().isClear());
    EXPECT_TRUE(AsyncIndicator::isShown() && AsyncIndicator::isBackgroundShown());

    // While an overlay is up a further message is dropped, and the same overlay object stays
    // current.
    AsyncIndicator::showMsg("ignored", host.get());
    EXPECT_EQ(AsyncIndicator::currentOverlay(), overlay);
    AsyncIndicator::hideIndicator();
    EXPECT_EQ(host->subviews().size(), 1u);  // the background leaves at once, the overlay fades
    // The time is a point on the manual clock, not a span. By one second the fade has ended and
    // the overlay has left the host.
    runLoopTo(loop, 1);
    EXPECT_TRUE(host->subviews().empty());
    EXPECT_FALSE(AsyncIndicator::isShown() || AsyncIndicator::isBackgroundShown());

    AsyncIndicator::showMsg("请稍候", host.get());
    overlay = AsyncIndicator::currentOverlay();
    EXPECT_EQ(overlay->labelText(), "请稍候");
    EXPECT_EQ(overlay->margin(), 10);
    // The rule holds the other way round too: with a message up, the request for the background is
    // refused and the host keeps its single subview.
    AsyncIndicator::showLoadingBackgroundViewAbove(host.get());
    EXPECT_EQ(host->subviews().size(), 1u);
    AsyncIndicator::hideIndicator();
    EXPECT_TRUE(host->subviews().empty());  // no animation without the background
    // Hiding when nothing is shown changes nothing.
    AsyncIndicator::hideIndicator();
    EXPECT_FALSE(AsyncIndicator::isShown());

    AsyncIndicator::showLoadingBackgroundViewAbove(host.get());
    EXPECT_EQ(host->subviews()[0].get(), background);  // made once
    AsyncIndicator::hideIndicator();
    // The second animated hide also runs on the local loop, so it is played to its end before the
    // loop and the host are destroyed.
    runLoopTo(loop, 3);
    AsyncIndicator::setPictureNumberSource(nullptr);
}

TEST_F(ShellViewsTest, AlertFlavoursNumberTheirButtonsFromTheCancelButton) {
    start();
    auto recorder = std::make_unique<RecordingAlertPresenter>();
    // The raw pointer is taken before ownership moves into setAlertPresenter. It must not be used
    // after the presenter is replaced at the end of the test.
    RecordingAlertPresenter* alerts = recorder.get();
    setAlertPresenter(std::move(recorder));
    std::vector<int> pressed;
    auto record = [&](int i) { pressed.push_back(i); };
    ViewTools::showSimpleAlert("更新出错", "message");
    ViewTools::showSimpleAlert("only a message");
    ViewTools::showSimpleAlert("with an action", record);
    ViewTools::showDoneOrCancelAlert("done or cancel", record);
    // The confirming text is passed before the cancelling one, yet the buttons are listed with the
    // cancelling one first: "好", "不" becomes {"不", "好"}.
    ViewTools::showChoseAlert("choose", "好", "不", record);
    ASSERT_EQ(alerts->count(), 5u);
    const struct {
        std::string title, message;
        std::vector<std::string> buttons;
    } expected[] = {{"更新出错", "message", {"确定"}},
                    {"温馨提示", "only a message", {"确定"}},
                    {"温馨提示", "with an action", {"确定"}},
                    {"温馨提示", "done or cancel", {"取消", "确定"}},
                    {"温馨提示", "choose", {"不", "好"}}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(alerts->alert(i).title, expected[i].title) << i;
        EXPECT_EQ(alerts->alert(i).message, expected[i].message) << i;
        EXPECT_EQ(alerts->alert(i).buttons(), expected[i].buttons) << i;
    }
    EXPECT_TRUE(alerts->press(0, 0));  // no action: nothing to call
    EXPECT_TRUE(alerts->press(2, 0));
    EXPECT_TRUE(alerts->press(3, 1));
    EXPECT_TRUE(alerts->press(4, 0));
    // The action gets the index of the pressed button. Index 0 is the cancel button where there is
    // one and the lone confirming button otherwise, so the presses on alerts 2, 3 and 4 give 0, 1,
    // 0. The press on alert 0 adds nothing.
    EXPECT_EQ(pressed, (std::vector<int>{0, 1, 0}));
    setAlertPresenter(nullptr);
}

// Makes its own loop the main one, so that completions reach the answers list while waitFor runs
// it. The destructor puts the default resolver back, because HostLookup is shared with later
// tests.
class DNSResolverTest : public ::testing::Test {
protected:
    ~DNSResolverTest() override { HostLookup::shared().setResolver(nullptr); }
    // Runs the main loop until n completions came.
    bool waitFor(size_t n) {
        // The count n is the total since the test began, not the number of new answers. The ten
        // seconds turn a missing completion into a false result instead of an endless wait.
        return loop.runUntil([&] { return answers.size() >= n; }, std::chrono::seconds(10));
    }
    DNSResolver::Completion record() {
        return [this](bool ok, const std::optional<std::string>& a) {
            answers.push_back(std::string(ok ? "yes " : "no ") + a.value_or("nil"));
        };
    }
    RunLoop loop;
    // The scope is built over the loop, so the loop must stay declared before it.
    ScopedMainRunLoop scope{loop};
    std::vector<std::string> answers;
};

TEST_F(DNSResolverTest, TheLastAddressAnswersAndTheLookupNeverRunsOnTheMainThread) {
    // Atomic because the resolver below is expected to run on another thread than the one that
    // reads the flag at the end.
    std::atomic<bool> onMain{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    HostLookup::shared().setResolver([&](const std::string& host) -> std::vector<std::string> {
        if (std::this_thread::get_id() == mainThread) onMain = true;
        if (host == "two.test") return {"10.0.0.1", "10.0.0.2"};
        if (host == "long.test") return {std::string(64, '1')};
        return {};
    });
    LogLines log;
    DNSResolver::resolveHost("two.test", record());
    // Each answer is awaited before the next request, since a second request would replace the
    // completion of one still under way.
    ASSERT_TRUE(waitFor(1));
    DNSResolver::resolveHost("nowhere.invalid", record());
    ASSERT_TRUE(waitFor(2));
    DNSResolver::resolveHost("long.test", record());  // an address text that does not convert
    ASSERT_TRUE(waitFor(3));
    // The answer is the last of the two addresses, although both are logged. An empty list and a
    // text of 64 ones, which is no address, both end as "no nil".
    EXPECT_EQ(answers, (std::vector<std::string>{"yes 10.0.0.2", "no nil", "no nil"}));
    EXPECT_TRUE(log.contains("解析到ip地址：10.0.0.1"));
    EXPECT_TRUE(log.contains("解析到ip地址：10.0.0.2"));
    EXPECT_TRUE(log.contains("地址格式转换错误"));
    EXPECT_FALSE(onMain.load());
}

TEST_F(DNSResolverTest, ASecondRequestReplacesTheFirstsCompletion) {
    HostLookup::shared().setResolver([](const std::string& host) { return std::vector<std::string>{host == "a" ? "10.0.0.1" : "10.0.0.9"}; });
    DNSResolver::resolveHost("a", [this](bool, const std::optional<std::string>&) { answers.push_back("first"); });
    DNSResolver::resolveHost("b", record());
    ASSERT_TRUE(waitFor(1));
    // The condition is never true, so the loop runs on for 50 milliseconds. That gives a late
    // first completion the chance to show up, and the list must still hold only the second's
    // answer.
    loop.runUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(answers, std::vector<std::string>{"yes 10.0.0.9"});
}

TEST_F(DNSResolverTest, LocalhostAndNumericTextsResolveOnTheMachine) {
    // No resolver is installed here, so the default one does the work.
    for (const char* host : {"localhost", "127.0.0.1", "::1"}) {
        DNSResolver::resolveHost(host, record());
        // The count is read after resolveHost has returned, so this relies on completions arriving
        // only while the loop runs.
        EXPECT_TRUE(waitFor(answers.size() + 1)) << host;
    }
    ASSERT_EQ(answers.size(), 3u);
    // Localhost can have an IPv4 and an IPv6 address, and which comes last depends on the machine,
    // so both are accepted.
    EXPECT_TRUE(answers[0] == "yes 127.0.0.1" || answers[0] == "yes ::1") << answers[0];
    EXPECT_EQ(answers[1], "yes 127.0.0.1");
    EXPECT_EQ(answers[2], "yes ::1");
}

}  // namespace
