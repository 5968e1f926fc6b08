// The progress overlay's fades, delayed hide and layout, and alerts through the recording and the
// window presenters.
#include <gtest/gtest.h>

#include "platform/ManualLoop.h"
#include "platform/Alert.h"
#include "platform/Compositor.h"
#include "platform/Image.h"
#include "platform/ProgressOverlay.h"

namespace {

// Drives the overlay and the alerts without real time or a display. The overlay tests step a
// manual clock, so fades and delayed hides land on exact seconds, and they read results from the
// overlay's state, its box rectangle or the draw commands collected from the host view. The alert
// tests record the index passed to each completion, which shows both which button was reported and
// how often. The window tests also send touches through the key window, so button layout and hit
// testing take part.
class OverlayTest : public ManualMainLoopTest {
protected:
    size_t count(const DrawList& list, DrawCommand::Kind kind) const {
        size_t n = 0;
        for (const auto& c : list.commands()) n += c.kind == kind;
        return n;
    }

    // The centre of this view is (284, 160), which the layout test expects the box to be placed
    // around.
    std::shared_ptr<View> host = std::make_shared<View>(Rect{0, 0, 568, 320});
};

TEST_F(OverlayTest, HideAfterADelayFadesOutAndReportsWasHiddenOnce) {
    auto overlay = ProgressOverlay::addTo(*host);
    overlay->setRemovesFromSuperviewOnHide(true);
    std::vector<double> hiddenAt;
    overlay->setOnWasHidden([&] { hiddenAt.push_back(nowSeconds()); });
    overlay->setLabelText("正在检查更新....");
    overlay->show(true);
    runTo(ProgressOverlay::kFadeSeconds);
    EXPECT_FLOAT_EQ(overlay->presentationAlpha(), 1);
    overlay->hide(true, 1.0);  // at 0.3 s: fade from 1.3 s to 1.6 s
    // Just before the 1.3 s start of the fade the overlay still counts as shown. At 1.45 s,
    // halfway through, it no longer does, though its alpha is still between 0 and 1 and the
    // callback has not run yet.
    runTo(1.29);
    EXPECT_TRUE(overlay->isShown());
    runTo(1.45);
    EXPECT_FALSE(overlay->isShown());
    EXPECT_GT(overlay->presentationAlpha(), 0);
    EXPECT_LT(overlay->presentationAlpha(), 1);
    EXPECT_TRUE(hiddenAt.empty());
    // Running far past the end gives a repeated callback time to appear; the list must still hold
    // the single entry at 1.6 s.
    runTo(5);
    ASSERT_EQ(hiddenAt.size(), 1u);
    EXPECT_NEAR(hiddenAt[0], 1.6, 1e-9);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(OverlayTest, ShowingAgainCancelsAPendingHideAndHidingWhatIsNotShownDoesNothing) {
    auto overlay = ProgressOverlay::addTo(*host);
    int hidden = 0;
    overlay->setOnWasHidden([&] { ++hidden; });
    overlay->hide(false);
    EXPECT_EQ(hidden, 0);
    overlay->show(false);
    overlay->hide(true, 1.0);
    runTo(0.5);
    // The pending hide was due at 1.0 s. Showing again at 0.5 s cancels it, so the overlay is
    // still up at 3 s with no callback.
    overlay->show(false);
    runTo(3);
    EXPECT_TRUE(overlay->isShown());
    EXPECT_EQ(hidden, 0);
    overlay->hide(true);  // a show during the fade makes that fade's end stale
    runTo(3.1);
    overlay->show(false);
    runTo(4);
    EXPECT_EQ(hidden, 0);
    EXPECT_FALSE(overlay->isHidden());
    // Without animation the hide completes within the call, so the callback count is 1 with no
    // loop turn in between.
    overlay->hide(false);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(overlay->superview(), host.get());  // kept: it was not asked to leave
}

TEST_F(OverlayTest, TheBoxFitsItsContentAroundTheCentreAndTakesEveryTouch) {
    auto overlay = ProgressOverlay::addTo(*host);
    overlay->setMode(ProgressOverlay::Mode::kIndeterminate);
    const Rect spinner = overlay->boxRect();
    // The indeterminate content is 37 wide and the default margin adds 20 on both sides, making
    // 77. With the margin set to 10 below, the width becomes 57, while the vertical offset of 100
    // moves the centre from 160 to 260.
    EXPECT_FLOAT_EQ(spinner.width, 37 + 40);
    EXPECT_FLOAT_EQ(spinner.x + spinner.width / 2, 284);
    EXPECT_FLOAT_EQ(spinner.y + spinner.height / 2, 160);
    overlay->setYOffset(100);
    overlay->setMargin(10);
    EXPECT_FLOAT_EQ(overlay->boxRect().y + overlay->boxRect().height / 2, 260);
    EXPECT_FLOAT_EQ(overlay->boxRect().width, 37 + 20);

    overlay->setMode(ProgressOverlay::Mode::kTextOnly);
    overlay->setLabelText("更新失败");
    const Rect text = overlay->boxRect();
    // Two margins of 10 account for 20, so anything wider shows that the label was measured.
    EXPECT_GT(text.width, 20);
    EXPECT_LT(text.height, spinner.height);

    auto check = std::make_shared<ImageView>(Rect{0, 0, 37, 37});
    overlay->setCustomView(check);
    overlay->setMode(ProgressOverlay::Mode::kCustomView);
    // Setting the view and mode leaves its frame to the next layout pass, so layout is forced here
    // before the frame is read.
    overlay->layoutIfNeeded();
    const Rect box = overlay->boxRect();
    EXPECT_FLOAT_EQ(check->frame().x, box.x + (box.width - 37) / 2);
    EXPECT_FLOAT_EQ(check->frame().y, box.y + 10);
    EXPECT_FALSE(check->isHidden());

    EXPECT_EQ(host->hitTest({1, 1}), host.get());  // hidden: touches pass
    overlay->show(false);
    EXPECT_EQ(host->hitTest({1, 1}), overlay.get());
}

TEST_F(OverlayTest, TheSpinnerTurnsAndTheRingFillsWithProgress) {
    auto overlay = ProgressOverlay::addTo(*host);
    overlay->show(false);
    DrawList first, later;
    Compositor::collect(*host, first);
    EXPECT_EQ(count(first, DrawCommand::Kind::kTriangles), 12u);
    EXPECT_EQ(count(first, DrawCommand::Kind::kFill), 1u);
    // A quarter of a second is a quarter of a turn, and 12 bars make that three places. The modulo
    // covers a brightest bar that wraps past the last index, for example 10 to 1.
    runTo(0.25);
    Compositor::collect(*host, later);
    // A quarter of a turn later the brightest bar is three bars on.
    auto brightest = [](const DrawList& l) {
        size_t best = 0;
        float shade = -1;
        size_t bar = 0;
        for (const auto& c : l.commands()) {
            if (c.kind != DrawCommand::Kind::kTriangles) continue;
            if (c.color.a > shade) {
                shade = c.color.a;
                best = bar;
            }
            // Counts triangle commands alone, so the box's fill does not shift the bar index.
            ++bar;
        }
        return best;
    };
    EXPECT_EQ(brightest(later), (brightest(first) + 3) % 12);

    overlay->setMode(ProgressOverlay::Mode::kDeterminateRing);
    overlay->setProgress(0.5f);
    DrawList ring;
    Compositor::collect(*host, ring);
    ASSERT_EQ(count(ring, DrawCommand::Kind::kTriangles), 2u);
    // The full ring has 48 pieces of six vertices, 288 in all; at progress 0.5 the filled part has
    // 24 pieces, or 144 vertices.
    EXPECT_EQ(ring.commands()[1].vertices.size(), 48u * 6);
    EXPECT_EQ(ring.commands()[2].vertices.size(), 24u * 6);
    // Progress above the range is clamped to 1.
    overlay->setProgress(7);
    EXPECT_EQ(overlay->progress(), 1);
}

TEST(RecordingAlertTest, ButtonsAreIndexedFromTheCancelButtonAndPressOnlyOnce) {
    RecordingAlertPresenter alerts;
    std::vector<int> pressed;
    alerts.present({"温馨提示", "m", "取消", {"确定"}, [&](int i) { pressed.push_back(i); }});
    // With no cancel title there is no extra button, and the last one, index 1, serves as both
    // cancel and default. The offset of 10 keeps this alert's presses apart from the first one's
    // in the shared list.
    alerts.present({"", "no cancel", "", {"a", "b"}, [&](int i) { pressed.push_back(10 + i); }});
    EXPECT_EQ(alerts.alert(0).buttons(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_EQ(alerts.alert(0).cancelIndex(), 0);
    EXPECT_EQ(alerts.alert(1).cancelIndex(), 1);
    EXPECT_EQ(alerts.alert(1).defaultIndex(), 1);
    // Index 2 is past the two buttons, so the press is refused and the alert stays open for the
    // next line. Once button 1 is pressed the alert is closed, and a further press on button 0 is
    // refused too.
    EXPECT_FALSE(alerts.press(0, 2));
    EXPECT_TRUE(alerts.press(0, 1));
    EXPECT_FALSE(alerts.press(0, 0));
    EXPECT_TRUE(alerts.press(1, 0));
    EXPECT_FALSE(alerts.press(2, 0));
    EXPECT_EQ(pressed, (std::vector<int>{1, 10}));
    EXPECT_FALSE(alerts.isOpen(0));
}

TEST(WindowAlertTest, AlertsShowOneAtATimeOverTheKeyWindowAndTakeTapsAndKeys) {
    auto window = std::make_shared<Window>(Rect{0, 0, 568, 320});
    window->makeKeyAndVisible();
    WindowAlertPresenter presenter;
    std::vector<std::string> trace;
    presenter.present({"t1", "first", "取消", {"确定"}, [&](int i) { trace.push_back("1:" + std::to_string(i)); }});
    presenter.present({"t2", "second", "确定", {}, [&](int i) { trace.push_back("2:" + std::to_string(i)); }});
    presenter.present({"t3", "third", "", {"x", "y"}, [&](int i) { trace.push_back("3:" + std::to_string(i)); }});
    ASSERT_NE(presenter.current(), nullptr);
    EXPECT_EQ(presenter.current()->alert().title, "t1");
    // One subview for three presented alerts: the other two wait until the one before them is
    // answered.
    EXPECT_EQ(window->subviews().size(), 1u);

    // Index 1 is the button after the cancel button. Tapping its centre with a begin and an end at
    // the same point must report 1 and bring up the second alert.
    const Rect ok = presenter.current()->buttonRects().at(1);
    const Point tap{ok.x + ok.width / 2, ok.y + ok.height / 2};
    window->sendTouches(Window::TouchPhase::kBegan, {{1, tap}});
    window->sendTouches(Window::TouchPhase::kEnded, {{1, tap}});
    ASSERT_NE(presenter.current(), nullptr);
    EXPECT_EQ(presenter.current()->alert().title, "t2");
    EXPECT_TRUE(presenter.pressCancel());
    EXPECT_TRUE(presenter.pressDefault());  // the third alert's last button
    // The queue is empty after the third alert, so there is nothing left to press and the call
    // answers false.
    EXPECT_FALSE(presenter.pressDefault());
    EXPECT_EQ(trace, (std::vector<std::string>{"1:1", "2:0", "3:1"}));
    EXPECT_TRUE(window->subviews().empty());
}

}  // namespace
