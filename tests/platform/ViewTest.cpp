// The view tree: animations on a manual clock, easing, the tree and hit tests, touches through the
// window, the first responder with its keyboard notifications and text routing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ManualLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/View.h"

using namespace std::chrono_literals;

namespace {

using ViewTest = ManualMainLoopTest;

// Checks views, their animations and the window's input by recording what they report. The
// animation tests change values inside animateViews, move the manual main loop to a given second
// with runTo, and compare the shown value with the model value and the flag passed to the
// completion. The tree tests look at parents, front-to-back order and hit tests without a window.
// The window tests send touches and text to a Window and read the calls logged by probe views, so
// routing and order show up as lists of strings.
TEST_F(ViewTest, AnAlphaFadeFollowsItsDelayCurveAndCompletesAtItsEnd) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    view->setAlpha(0);
    std::vector<std::pair<double, bool>> completions;
    // One second of delay comes before one second of fade. The shown alpha stays 0 up to 1.0, at
    // 1.5 it is the curve's value for a progress of (1.5 - 1.0) / 1.0 = 0.5, and the fade ends at
    // 2.0.
    animateViews({1.0, 1.0, AnimationCurve::kEaseOut}, [&] { view->setAlpha(1); },
                 [&](bool finished) { completions.push_back({nowSeconds(), finished}); });

    EXPECT_EQ(view->alpha(), 1.0f);  // the model value changes at once
    const struct {
        double at;
        float shown;
    } samples[] = {{0.0, 0}, {0.5, 0}, {1.0, 0}, {1.5, static_cast<float>(easeCurve(AnimationCurve::kEaseOut, 0.5))}};
    for (const auto& s : samples) {
        runTo(s.at);
        EXPECT_NEAR(view->presentationAlpha(), s.shown, 1e-5) << "at " << s.at;
    }
    EXPECT_TRUE(completions.empty());
    runTo(2.0);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_DOUBLE_EQ(completions[0].first, 2.0);
    EXPECT_TRUE(completions[0].second);
    EXPECT_FALSE(view->hasAnimations());
    EXPECT_EQ(view->presentationAlpha(), 1.0f);
}

TEST_F(ViewTest, AReplacedAnimationEndsUnfinishedAndTheNextStartsWhereItWas) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<std::string> trace;
    animateViews({1.0, 0, AnimationCurve::kLinear}, [&] { view->setFrame({100, 0, 10, 10}); },
                 [&](bool f) { trace.push_back(f ? "first done" : "first cut"); });
    runTo(0.5);
    EXPECT_FLOAT_EQ(view->presentationFrame().x, 50);
    // The new animation has to start from the shown x of 50, not from the model value of 100, or
    // the view would jump. The replaced one reports false to its completion.
    animateViews({1.0, 0, AnimationCurve::kLinear}, [&] { view->setFrame({0, 0, 10, 10}); },
                 [&](bool f) { trace.push_back(f ? "second done" : "second cut"); });
    EXPECT_FLOAT_EQ(view->presentationFrame().x, 50);
    runTo(1.0);
    // Half of the second animation has passed, from 50 towards 0, so x is 25. It ends at 1.5, well
    // before the next stop at 2.0.
    EXPECT_FLOAT_EQ(view->presentationFrame().x, 25);
    runTo(2.0);
    EXPECT_EQ(trace, (std::vector<std::string>{"first cut", "second done"}));
}

TEST_F(ViewTest, RemovingOrOverridingAnimationsEndsThemAtTheModelValue) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<bool> results;
    // Alpha and frame change in one block and share one completion, so ending both adds a single
    // false to the results.
    animateViews({1.0, 0, AnimationCurve::kLinear},
                 [&] {
                     view->setAlpha(0);
                     view->setFrame({5, 5, 10, 10});
                 },
                 [&](bool f) { results.push_back(f); });
    runTo(0.25);
    view->removeAllAnimations();
    // The view shows the final values of the block at once, not those it had reached after a
    // quarter of the way.
    EXPECT_EQ(view->presentationAlpha(), 0.0f);
    EXPECT_EQ(view->presentationFrame(), (Rect{5, 5, 10, 10}));

    animateViews({1.0, 0, AnimationCurve::kLinear}, [&] { view->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    runTo(0.5);
    view->setAlpha(0.5f);  // a plain set ends the fade
    EXPECT_EQ(view->presentationAlpha(), 0.5f);

    // This block changes nothing, so there is nothing to wait for. The clock already stands at
    // 0.5, and the next runTo must deliver true without the stated second passing.
    animateViews({1.0, 0, AnimationCurve::kLinear}, [] {}, [&](bool f) { results.push_back(f); });
    runTo(0.5);
    EXPECT_EQ(results, (std::vector<bool>{false, false, true}));
}

TEST_F(ViewTest, AnimatedViewsStayAliveUntilTheirAnimationEnds) {
    std::weak_ptr<View> weak;
    bool done = false;
    {
        auto view = std::make_shared<View>();
        weak = view;
        // The first block may capture view by reference because it runs inside this call. The
        // completion runs after the scope has ended, so it touches only done.
        animateViews({0.5, 0, AnimationCurve::kLinear}, [&] { view->setAlpha(0); }, [&](bool) { done = true; });
    }
    EXPECT_FALSE(weak.expired());
    runTo(1.0);
    EXPECT_TRUE(done);
    // The animation held the last reference and must let go of it once it ends, or the view would
    // leak.
    EXPECT_TRUE(weak.expired());
}

TEST(EaseCurveTest, CurvesRunFromZeroToOneAndBendTheirOwnWay) {
    for (AnimationCurve c : {AnimationCurve::kLinear, AnimationCurve::kEaseIn, AnimationCurve::kEaseOut,
                             AnimationCurve::kEaseInOut}) {
        // Progress outside 0 to 1 is clamped, so a late or early sample cannot overshoot.
        EXPECT_EQ(easeCurve(c, -1), 0);
        EXPECT_EQ(easeCurve(c, 0), 0);
        EXPECT_EQ(easeCurve(c, 1), 1);
        EXPECT_EQ(easeCurve(c, 2), 1);
        double last = 0;
        // Twenty steps check that a curve never turns back, each value being compared with the one
        // before.
        for (int i = 1; i <= 20; ++i) {
            const double v = easeCurve(c, i / 20.0);
            EXPECT_GE(v, last);
            last = v;
        }
    }
    EXPECT_DOUBLE_EQ(easeCurve(AnimationCurve::kLinear, 0.3), 0.3);
    EXPECT_LT(easeCurve(AnimationCurve::kEaseIn, 0.5), 0.4);
    EXPECT_GT(easeCurve(AnimationCurve::kEaseOut, 0.5), 0.6);
    EXPECT_NEAR(easeCurve(AnimationCurve::kEaseInOut, 0.5), 0.5, 1e-6);
    // Ease-in-out is symmetric about its middle, so its values at 0.2 and 0.8 add up to 1.
    EXPECT_NEAR(easeCurve(AnimationCurve::kEaseInOut, 0.2) + easeCurve(AnimationCurve::kEaseInOut, 0.8), 1, 1e-6);
}

TEST(ViewTreeTest, SubviewsMoveBetweenParentsAndNeverFormACycle) {
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    a->addSubview(c);
    // Adding c to b takes it away from a, so a view never has two parents.
    b->addSubview(c);
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(c->superview(), b.get());
    c->addSubview(b);  // b holds c: refused
    EXPECT_EQ(b->superview(), nullptr);
    c->setTag(7);
    EXPECT_EQ(b->viewWithTag(7), c.get());
    EXPECT_EQ(b->viewWithTag(8), nullptr);
    auto d = std::make_shared<View>();
    b->addSubview(d);
    // The order is c, d before this call and d, c after it. The last subview is the front one.
    b->bringSubviewToFront(c.get());
    EXPECT_EQ(b->subviews().back().get(), c.get());
    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(b->subviews().size(), 1u);
}

TEST(ViewTreeTest, HitTestsFindTheFrontMostVisibleInteractiveView) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto back = std::make_shared<View>(Rect{0, 0, 50, 50});
    auto front = std::make_shared<View>(Rect{10, 10, 20, 20});
    auto inner = std::make_shared<View>(Rect{5, 5, 5, 5});
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);
    // The point 16,16 is 6,6 inside front, whose origin is 10,10, and inner covers 5 to 10 there,
    // so inner wins. 11,11 is only 1,1 inside front and misses inner. 40,40 lies beyond front's
    // edge at 30 but still inside back.
    const struct {
        const char* name;
        Point at;
        View* expected;
    } cases[] = {{"inner, through two offsets", {16, 16}, inner.get()},
                 {"front", {11, 11}, front.get()},
                 {"back", {40, 40}, back.get()},
                 {"root", {80, 80}, root.get()},
                 {"outside", {120, 5}, nullptr}};
    for (const auto& c : cases) EXPECT_EQ(root->hitTest(c.at), c.expected) << c.name;
    front->setHidden(true);
    // A hidden view takes its subviews out of the test as well, so the point falls through to back
    // and not to inner. Zero alpha and disabled interaction act the same way below.
    EXPECT_EQ(root->hitTest({16, 16}), back.get());
    front->setHidden(false);
    front->setAlpha(0);
    EXPECT_EQ(root->hitTest({16, 16}), back.get());
    front->setAlpha(1);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({16, 16}), back.get());
    // The way out adds the origins again: 1 + 5 + 10 = 16 on both axes.
    EXPECT_EQ(inner->convertToWindow({1, 1}), (Point{16, 16}));
}

// Records the touch calls it gets, by the touches' locations in itself.
class TouchProbe : public View {
public:
    using View::View;
    void touchesBegan(const std::vector<Touch*>& t) override { log("began", t); }
    void touchesMoved(const std::vector<Touch*>& t) override { log("moved", t); }
    void touchesEnded(const std::vector<Touch*>& t) override { log("ended", t); }
    void touchesCancelled(const std::vector<Touch*>& t) override { log("cancelled", t); }
    std::vector<std::string> calls;
    // The pointers are kept to compare identity and are not owned, so a test should not read
    // through them after the release.
    std::vector<Touch*> seen;

private:
    // Writes one entry per call, with the touches in the order given and their locations cut to
    // whole numbers.
    void log(const char* phase, const std::vector<Touch*>& touches) {
        std::string s = phase;
        for (Touch* t : touches) {
            const Point p = t->locationIn(this);
            s += " " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
            seen.push_back(t);
        }
        calls.push_back(s);
    }
};

TEST(WindowTouchTest, TouchesStayWithTheViewTheirPressHitAndKeepTheirIdentity) {
    Window window({0, 0, 200, 100});
    auto left = std::make_shared<TouchProbe>(Rect{0, 0, 100, 100});
    auto right = std::make_shared<TouchProbe>(Rect{100, 0, 100, 100});
    window.addSubview(left);
    window.addSubview(right);
    using Phase = Window::TouchPhase;
    // Fingers 1 and 3 press the left view and arrive together in one call. Finger 2 at 150,20 is
    // 50,20 in the right view, whose origin is at x 100.
    window.sendTouches(Phase::kBegan, {{1, {10, 10}}, {2, {150, 20}}, {3, {20, 30}}});
    window.sendTouches(Phase::kMoved, {{1, {180, 10}}});  // across into the right half
    window.sendTouches(Phase::kEnded, {{1, {190, 10}}, {3, {20, 30}}});
    window.sendTouches(Phase::kCancelled, {{2, {150, 20}}});
    window.sendTouches(Phase::kMoved, {{2, {0, 0}}});  // that finger is up: nothing
    EXPECT_EQ(left->calls, (std::vector<std::string>{"began 10,10 20,30", "moved 180,10", "ended 190,10 20,30"}));
    EXPECT_EQ(right->calls, (std::vector<std::string>{"began 50,20", "cancelled 50,20"}));
    // The left view saw fingers 1 and 3 in the first call, then 1, then 1 and 3 again, so finger 1
    // is at indexes 0, 2 and 3.
    EXPECT_EQ(left->seen[0], left->seen[2]);  // finger 1 is one Touch from press to release
    EXPECT_EQ(left->seen[2], left->seen[3]);
}

// A view that takes text, like the game view.
class TextProbe : public View {
public:
    using View::View;
    // A plain View refuses to become first responder, so the probe has to opt in.
    bool canBecomeFirstResponder() const override { return true; }
    bool acceptsTextInput() const override { return true; }
    void insertText(const std::string& t) override { calls.push_back("insert " + t); }
    void deleteBackward() override { calls.push_back("delete"); }
    void setMarkedText(const std::string& t) override { calls.push_back("mark " + t); }
    void unmarkText() override { calls.push_back("unmark"); }
    std::vector<std::string> calls;
};

TEST(WindowResponderTest, KeyboardNotificationsBracketTheFirstResponder) {
    Window window({0, 0, 568, 320});
    window.setKeyboardHeight(162);
    auto field = std::make_shared<TextProbe>(Rect{0, 0, 10, 10});
    window.addSubview(field);
    std::vector<std::string> trace;
    // Only the address of this variable matters: it identifies the observers, so that one call can
    // remove them all.
    int token = 0;
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {"KeyboardWillShow", "KeyboardDidShow", "KeyboardWillHide", "KeyboardDidHide"}) {
        // The name is copied because the loop variable changes, while the trace and the field are
        // captured by reference. The observers must therefore be removed before this test returns,
        // as the shared center outlives it.
        center.addObserver(&token, name, nullptr, [&, name](const Notification& n) {
            trace.push_back(std::string(name) + (field->isFirstResponder() ? " first" : " not first") + " y=" +
                            std::to_string(static_cast<int>(*n.userInfo.at("frameY").asReal())));
        });
    }
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(window.isKeyboardShown());
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_TRUE(field->resignFirstResponder());  // again: nothing more
    center.removeObserver(&token);
    // The keyboard's top is at 320 - 162 = 158. The field is already first responder when the
    // keyboard is about to show, and gives up the role between the two hide notifications.
    EXPECT_EQ(trace, (std::vector<std::string>{"KeyboardWillShow first y=158", "KeyboardDidShow first y=158",
                                               "KeyboardWillHide first y=158", "KeyboardDidHide not first y=158"}));
    auto plain = std::make_shared<View>();
    window.addSubview(plain);
    EXPECT_FALSE(plain->becomeFirstResponder());
}

TEST(WindowResponderTest, TextGoesToTheFirstResponderOnlyWhileItTakesText) {
    Window window({0, 0, 100, 100});
    auto field = std::make_shared<TextProbe>();
    window.addSubview(field);
    window.sendText("lost");  // no first responder yet
    ASSERT_TRUE(field->becomeFirstResponder());
    window.sendText("a");
    window.sendBackspace();
    window.sendMarkedText("ni");
    window.sendUnmarkText();
    // The text sent before there was a first responder is dropped, not kept for later, so the list
    // starts with "a".
    EXPECT_EQ(field->calls, (std::vector<std::string>{"insert a", "delete", "mark ni", "unmark"}));
    field->removeFromSuperview();
    // A view that leaves the window must give up the role, or the window would go on sending text
    // to a view it no longer holds.
    EXPECT_EQ(window.firstResponder(), nullptr);
}

}  // namespace
