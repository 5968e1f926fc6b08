/*
 * Checks the widget base class together with the colour and rectangle values it is built on. The
 * widget tests call a widget directly, without a Gui: they hand it mouse events, a focus handler
 * or new settings, then read back its state or the log a listener kept. Containers come in where
 * an answer depends on ancestors, as with position, visibility, modal focus and scale. Click tests
 * run on a test clock and need a fixed order: press, release, then distributeActionEvent, which
 * sends the action. The global font and the registry of live widgets are shared between widgets,
 * so one test puts the font back and another compares counts by difference.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/font.h"
#include "gui/widget.h"
#include "gui/widgets/container.h"
#include "support/gui/fixed_font.h"
#include "support/gui/mouse_event.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::mouseEvent;
using test::ProbeListener;
using test::ProbeWidget;
using ::testing::ElementsAre;

// The prefix counts only in lower case: "0xff8800" parses, while "0Xff" gives 0. One bad digit
// makes the whole text 0 instead of keeping the digits before it, so "12g4" is not 0x12. Eight
// digits fill all 32 bits, which is why "FF000000" comes back as a negative int.
TEST(ColorTest, HexTextTable) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"ff8800", 0xFF8800},
        {"0xff8800", 0xFF8800},
        {"FF8800", 0xFF8800},
        {"", 0},
        {"0x", 0},
        {"0Xff", 0},
        {"fg", 0},
        {"12g4", 0},
        {"FF000000", static_cast<int>(0xFF000000u)},
    };
    for (const Case& c : cases) EXPECT_EQ(hexToInt(c.text), c.value) << c.text;
}

// Sums and differences are clamped per channel, and the result is opaque whatever the operands'
// alpha.
TEST(ColorTest, ConstructionPackingAndArithmetic) {
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color("0x0000FF", 128), Color(0, 0, 255, 128));
    EXPECT_EQ(Color(0x123456u, 7), Color(0x12, 0x34, 0x56, 7));
    EXPECT_EQ(Color(1, 2, 3, 99).getRGB(), 0x010203);
    // Red 200 + 100 stops at 255. Alpha is 255, not 10 + 10 = 20.
    EXPECT_EQ(Color(200, 10, 0, 10) + Color(100, 10, 0, 10), Color(255, 20, 0, 255));
    // Red 10 - 20 stops at 0, and two fully transparent operands still give alpha 255.
    EXPECT_EQ(Color(10, 10, 10, 0) - Color(20, 0, 0, 0), Color(0, 10, 10, 255));
}

// The two checks treat edges differently. A point on the far edge is inside, so (10, 10) belongs
// to a 10 x 10 rectangle at the origin, but rectangles that merely share an edge do not intersect.
TEST(RectangleTest, PointsAndIntersections) {
    const Rectangle r(0, 0, 10, 10);
    EXPECT_TRUE(r.isPointInRect(10, 10));
    EXPECT_TRUE(r.isPointInRect(0, 0));
    EXPECT_FALSE(r.isPointInRect(11, 10));
    EXPECT_FALSE(r.isPointInRect(-1, 5));

    // {-5, 0, 5, 10} ends at x 0, exactly where the other begins, and does not intersect; one more
    // unit of width does. An empty rectangle intersects nothing even when its corner lies on the
    // other.
    struct Case {
        Rectangle a, b;
        bool expected;
    } cases[] = {
        {{5, 5, 10, 10}, {0, 0, 10, 10}, true},  {{-5, 0, 6, 10}, {0, 0, 10, 10}, true},
        {{-5, 0, 5, 10}, {0, 0, 10, 10}, false}, {{10, 0, 5, 5}, {0, 0, 10, 10}, false},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, false},  {{2, 2, 3, 3}, {0, 0, 10, 10}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.isIntersecting(c.b), c.expected) << c.a.x << "," << c.a.width;

    // The point starts at (-1, -1), which is no real crossing here, so that a call which leaves it
    // unwritten can be told from one that sets it.
    Point out{-1, -1};
    EXPECT_TRUE(Rectangle::lineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}, out));
    EXPECT_EQ(out, (Point{5, 5}));
    out = {-1, -1};
    EXPECT_FALSE(Rectangle::lineIntersection({0, 0}, {10, 0}, {0, 5}, {10, 5}, out));  // parallel
    // Overlapping segments on one line have no single crossing point, so the call returns true and
    // leaves the point alone. A caller must not read the point on the strength of the result only.
    EXPECT_TRUE(Rectangle::lineIntersection({0, 0}, {10, 0}, {2, 0}, {5, 0}, out));    // same line
    EXPECT_EQ(out, (Point{-1, -1}));
    // A segment of zero length, here the point (1, 1), is accepted and simply does not meet the
    // line at y 5.
    EXPECT_FALSE(Rectangle::lineIntersection({1, 1}, {1, 1}, {0, 5}, {10, 5}, out));
}

TEST(WidgetTest, Defaults) {
    ProbeWidget w;
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_FALSE(w.isFocusable());
    EXPECT_TRUE(w.isTabInEnabled());
    EXPECT_TRUE(w.isTabOutEnabled());
    EXPECT_TRUE(w.isClickable());
    EXPECT_EQ(w.getForegroundColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(w.getBackgroundColor(), Color(255, 255, 255, 255));
    EXPECT_EQ(w.getBaseColor(), Color(0x80, 0x80, 0x90, 255));
    EXPECT_EQ(w.getSelectionColor(), Color(0xC3, 0xD9, 0xFF, 255));
    EXPECT_EQ(w.getFrameColor(), Color(0x80, 0x80, 0x90, 255));
    EXPECT_EQ(*w.getViewFactors(), ViewFactors());
    EXPECT_EQ(*w.getDrawFactors(), ViewFactors());
    EXPECT_NE(w.getAnimation(), nullptr);
    EXPECT_NE(w.getFont(), nullptr);
    // A widget without a font of its own answers with the global one, so getFont gives a usable
    // font from the start.
    EXPECT_EQ(w.getFont(), Widget::getGlobalFont());
}

TEST(WidgetTest, GeometryTruncatesAndSendsResizedBeforeMoved) {
    ProbeWidget w;
    ProbeListener probe;
    w.addWidgetListener(&probe);
    // The getters cut toward zero, so -2.7 reads as -2 where rounding down would give -3. The
    // fraction stays stored: the width reads 10 but is still 10.5, which matters for the setSize
    // call further down.
    w.setDimension(Rectangle(1.9f, -2.7f, 10.5f, 20));
    EXPECT_EQ(w.getX(), 1);
    EXPECT_EQ(w.getY(), -2);
    EXPECT_EQ(w.getWidth(), 10);
    ASSERT_EQ(probe.entries().size(), 2u);
    EXPECT_EQ(probe.entries()[0].what, "resized");
    EXPECT_EQ(probe.entries()[0].kind, 0);
    EXPECT_EQ(probe.entries()[1].what, "moved");
    EXPECT_EQ(probe.entries()[1].kind, 4);

    probe.clear();
    w.setPosition(5, 5);
    EXPECT_THAT(probe.log(), ElementsAre("moved "));
    probe.clear();
    w.setSize(10, 20);  // 10.5 -> 10 is a change of width
    EXPECT_THAT(probe.log(), ElementsAre("resized "));
    probe.clear();
    // The same size again sends nothing, as the stored width is now exactly 10.
    w.setSize(10, 20);
    EXPECT_TRUE(probe.log().empty());
}

TEST(WidgetTest, AbsolutePositionAddsParentsAndChildrenArea) {
    Container outer;
    Container inner;
    ProbeWidget leaf;
    outer.setDimension(Rectangle(100, 50, 400, 300));
    inner.setDimension(Rectangle(10.7f, 20.2f, 100, 100));
    leaf.setDimension(Rectangle(3, 4, 5, 5));
    outer.add(&inner);
    inner.add(&leaf);
    int x = 0;
    int y = 0;
    // The fractions do not carry into an extra pixel: x is 100 + 10.7 + 3 = 113.7, given as 113,
    // and y is 50 + 20.2 + 4 = 74.2, given as 74.
    leaf.getAbsolutePosition(x, y);
    EXPECT_EQ(x, 113);
    EXPECT_EQ(y, 74);
}

TEST(WidgetTest, VisibilityEnablingAndFocusFollowAncestors) {
    Container grandparent;
    Container parent;
    ProbeWidget w;
    grandparent.add(&parent);
    parent.add(&w);
    w.setFocusable(true);
    EXPECT_TRUE(w.isFocusable());
    // Nothing is called on w itself, so its three answers have to come from looking up through the
    // parents, here two levels.
    grandparent.setVisible(false);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isEnabled());
    EXPECT_FALSE(w.isFocusable());
    grandparent.setVisible(true);
    w.setEnabled(false);
    EXPECT_FALSE(w.isFocusable());
}

TEST(WidgetTest, HidingTheFocusedWidgetClearsFocusBeforeHiddenEvent) {
    FocusHandler focus;
    ProbeWidget w("w");
    w._setFocusHandler(&focus);
    w.setFocusable(true);
    w.requestFocus();
    ASSERT_TRUE(w.isFocused());
    ProbeListener probe;
    w.addFocusListener(&probe);
    w.addWidgetListener(&probe);
    w.setVisible(false);
    // The order is part of the contract: a focus listener hears of the loss before a widget
    // listener hears that the widget is hidden.
    EXPECT_THAT(probe.log(), ElementsAre("focusLost w", "hidden w"));
    EXPECT_FALSE(w.isFocused());
    probe.clear();
    w.setVisible(true);
    EXPECT_THAT(probe.log(), ElementsAre("shown w"));
    w._setFocusHandler(nullptr);
}

TEST(WidgetTest, SetFocusableFalseDropsFocus) {
    FocusHandler focus;
    ProbeWidget w;
    w._setFocusHandler(&focus);
    w.setFocusable(true);
    w.requestFocus();
    w.setFocusable(false);
    EXPECT_EQ(focus.getFocused(), nullptr);
    w._setFocusHandler(nullptr);
}

// The five operations raise the same message, function and file name, so the line number is what
// tells them apart. These numbers are expected values that the exception carries.
TEST(WidgetTest, FocusOperationsWithoutHandlerRaiseWithTheirLines) {
    ProbeWidget w;
    auto lineOf = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage(), "No focushandler set (did you add the widget to the gui?).");
            EXPECT_EQ(e.getFunction(), "?");
            EXPECT_EQ(e.getFilename(), "engine/ui_lib/src/widget");
            return e.getLine();
        }
        // Reached only when nothing was thrown; -1 matches none of the expected lines, so a call
        // that stops raising fails its check.
        return -1;
    };
    EXPECT_EQ(lineOf([&] { w.requestFocus(); }), 380);
    EXPECT_EQ(lineOf([&] { w.requestModalFocus(); }), 714);
    EXPECT_EQ(lineOf([&] { w.requestModalMouseInputFocus(); }), 724);
    EXPECT_EQ(lineOf([&] { (void)w.isModalFocused(); }), 754);
    EXPECT_EQ(lineOf([&] { (void)w.isModalMouseInputFocused(); }), 770);
    // Releasing and asking for plain focus must work without a handler; an exception from any of
    // these three calls would fail the test.
    w.releaseModalFocus();
    w.releaseModalMouseInputFocus();
    EXPECT_FALSE(w.isFocused());
}

TEST(WidgetTest, ModalFocusCountsAncestors) {
    FocusHandler focus;
    Container window;
    ProbeWidget inside;
    ProbeWidget outside;
    window._setFocusHandler(&focus);
    outside._setFocusHandler(&focus);
    // The inner widget is given no handler directly, yet it can answer isModalFocused once it is
    // in the window.
    window.add(&inside);
    window.requestModalFocus();
    EXPECT_TRUE(window.isModalFocused());
    EXPECT_TRUE(inside.isModalFocused());
    // Sharing the handler is not enough: the modal widget must be the widget itself or one of its
    // ancestors.
    EXPECT_FALSE(outside.isModalFocused());
    // Leaving the handler releases the modal focus the widget holds.
    window._setFocusHandler(nullptr);
    EXPECT_EQ(focus.getModalFocused(), nullptr);
    outside._setFocusHandler(nullptr);
}

// A repeat is dropped only when it directly follows the same listener. After l and m, adding l
// again gives l, m, l, so a listener can be in the list twice, and one remove call takes out both.
TEST(WidgetTest, ListenerAddDropsConsecutiveDuplicatesAndRemoveTakesAll) {
    ProbeWidget w;
    ProbeListener l;
    ProbeListener m;
    w.addActionListener(&l);
    w.addActionListener(&l);
    EXPECT_EQ(w.getActionListeners().size(), 1u);
    w.addActionListener(&m);
    w.addActionListener(&l);
    EXPECT_THAT(w.getActionListeners(), ElementsAre(&l, &m, &l));
    w.removeActionListener(&l);
    EXPECT_THAT(w.getActionListeners(), ElementsAre(&m));
}

TEST(WidgetTest, HasActionListenerInChain) {
    Container parent;
    ProbeWidget child;
    parent.add(&child);
    EXPECT_FALSE(child.hasActionListenerInChain());
    ProbeListener l;
    parent.addActionListener(&l);
    // The child has no listener of its own; the parent's is enough.
    EXPECT_TRUE(child.hasActionListenerInChain());
}

// Press at (5, 5) on a 100 x 100 widget, an optional drag, then a release; true when an action resulted.
struct PressCase {
    const char* name;
    int button;
    float dragX, dragY;
    // Passed to setX after the press. The widget starts at x 0, so the value is also the distance
    // moved.
    int moveWidgetBy;  // the widget's own move during the press
    float releaseX, releaseY;
    // The time since the last action must be greater than this, not equal: with 500, a gap of 500
    // fails and 600 passes.
    uint32_t interval;
    uint32_t sincePreviousAction;
    bool action;
};

// The drag limit holds for each axis by itself: from (5, 5) to (15, 15) is 10 on both axes and
// still clicks, though the straight distance is about 14. The widget's own movement has the same
// limit. For the release the far edge is outside, so on a width of 100 the last good x is 99,
// unlike Rectangle::isPointInRect.
TEST(WidgetTest, PressAndClickTable) {
    const PressCase cases[] = {
        {"plain click", 1, 5, 5, 0, 5, 5, 0, 1000, true},
        {"drag of exactly 10 still clicks", 1, 15, 15, 0, 15, 15, 0, 1000, true},
        {"drag of 11 cancels", 1, 16, 5, 0, 16, 5, 0, 1000, false},
        {"widget moved 11 cancels", 1, 5, 5, 11, 5, 5, 0, 1000, false},
        {"widget moved 10 still clicks", 1, 5, 5, 10, 5, 5, 0, 1000, true},
        {"release at x = width is outside", 1, 5, 5, 0, 100, 5, 0, 1000, false},
        {"release at the last pixel", 1, 5, 5, 0, 99, 99, 0, 1000, true},
        {"interval not yet passed", 1, 5, 5, 0, 5, 5, 500, 400, false},
        {"interval equal is not enough", 1, 5, 5, 0, 5, 5, 500, 500, false},
        {"interval passed", 1, 5, 5, 0, 5, 5, 500, 600, true},
    };
    for (const PressCase& c : cases) {
        test::TestClock clock(10000);
        ProbeWidget w("w", Rectangle(0, 0, 100, 100));
        ProbeListener probe;
        w.addActionListener(&probe);
        w.setActionTimeInterval(c.interval);
        // A first action stamps the last action time.
        w.handlePress(mouseEvent(&w, MouseEvent::PRESSED, 1, 5, 5));
        w.handleRelease(mouseEvent(&w, MouseEvent::RELEASED, 1, 5, 5));
        w.distributeActionEvent();
        // Drops the action of the first click so that only the second click is counted.
        probe.clear();
        // The first action was stamped at 10000, so a case with 400 makes its second click at
        // 10400.
        clock.advance(c.sincePreviousAction);

        w.handlePress(mouseEvent(&w, MouseEvent::PRESSED, c.button, 5, 5));
        w.setX(c.moveWidgetBy);
        // The result is not used; whether the click held is judged by the action at the end.
        w.isClick(mouseEvent(&w, MouseEvent::DRAGGED, c.button, c.dragX, c.dragY));
        w.handleRelease(mouseEvent(&w, MouseEvent::RELEASED, c.button, c.releaseX, c.releaseY));
        w.distributeActionEvent();
        EXPECT_EQ(probe.log().size(), c.action ? 1u : 0u) << c.name;
    }
}

TEST(WidgetTest, ActionCarriesTheActionEventIdAndStampsTime) {
    test::TestClock clock(5000);
    ProbeWidget w;
    w.setActionEventId("buy");
    struct IdProbe : ActionListener {
        std::string id;
        void action(const ActionEvent& e) override { id = e.getId(); }
    } probe;
    w.addActionListener(&probe);
    w.setActionTimeInterval(100);
    // No press is needed, because a new widget is already clickable.
    w.distributeActionEvent();
    EXPECT_EQ(probe.id, "buy");
    // The stamped time makes an immediate second release fail the interval.
    w.setSize(10, 10);
    // The size set above puts (1, 1) inside the widget. The clock has not moved since the action,
    // so the time passed is 0, which is not above 100.
    w.handleRelease(mouseEvent(&w, MouseEvent::RELEASED, 1, 1, 1));
    EXPECT_FALSE(w.isClickable());
}

TEST(WidgetTest, TouchFeedbackScalesAboutTheMiddleAndRestoresExactly) {
    Container parent;
    ProbeWidget w("w", Rectangle(40, 20, 100, 50));
    parent.add(&w);
    w.setTouchScale(1.2f, 1.2f, 1);
    w.handlePress(mouseEvent(&w, MouseEvent::PRESSED, 1, 5, 5));
    EXPECT_FLOAT_EQ(w.getViewFactors()->scaleX, 1.2f);
    // The centre is the middle of the widget in absolute coordinates: 40 + 100 / 2 = 90 and 20 +
    // 50 / 2 = 45.
    EXPECT_FLOAT_EQ(w.getViewFactors()->centreX, 90);
    EXPECT_FLOAT_EQ(w.getViewFactors()->centreY, 45);
    EXPECT_FLOAT_EQ(w.getDrawFactors()->scaleY, 1.2f);
    // A second press before any release does not stack the feedback.
    w.handlePress(mouseEvent(&w, MouseEvent::PRESSED, 1, 5, 5));
    EXPECT_FLOAT_EQ(w.getViewFactors()->scaleX, 1.2f);
    w.handleRelease(mouseEvent(&w, MouseEvent::RELEASED, 1, 5, 5));
    // Compared exactly, not as nearly equal floats: the factors must return to their earlier
    // values without rounding drift.
    EXPECT_EQ(*w.getViewFactors(), ViewFactors());
    EXPECT_EQ(*w.getDrawFactors(), ViewFactors());

    // A right press does neither; a release without a press leaves the scale alone.
    w.handlePress(mouseEvent(&w, MouseEvent::PRESSED, 2, 5, 5));
    w.handleRelease(mouseEvent(&w, MouseEvent::RELEASED, 1, 5, 5));
    EXPECT_EQ(*w.getViewFactors(), ViewFactors());

    // Feedback starts from a scale the widget already has.
    w.setViewFactor(2, 0.5f, 0.5f, 0, 0);
    const ViewFactors before = *w.getViewFactors();
    w.handlePress(mouseEvent(&w, MouseEvent::PRESSED, 1, 5, 5));
    // The touch scale multiplies the existing one: 0.5 * 1.2 = 0.6.
    EXPECT_FLOAT_EQ(w.getViewFactors()->scaleX, 0.6f);
    w.handleRelease(mouseEvent(&w, MouseEvent::RELEASED, 1, 5, 5));
    EXPECT_EQ(*w.getViewFactors(), before);
}

// The delivered type depends on the touch kind and the button. Outside the widget a press, drag or
// slide is not delivered, but a release is, so a listener that saw the press also learns of its
// end. A release with button 0 keeps the plain RELEASED type.
TEST(WidgetTest, TouchCodeTable) {
    struct Case {
        int kind, button;
        bool inside;
        int expectedType;  // -1: nothing delivered
    } cases[] = {
        {Widget::TOUCH_PRESS, 1, true, 4},    {Widget::TOUCH_PRESS, 2, true, 6},
        {Widget::TOUCH_PRESS, 3, true, 9},    {Widget::TOUCH_PRESS, 2, false, -1},
        {Widget::TOUCH_RELEASE, 1, false, 3}, {Widget::TOUCH_RELEASE, 2, true, 5},
        {Widget::TOUCH_RELEASE, 3, true, 8},  {Widget::TOUCH_RELEASE, 0, true, MouseEvent::RELEASED},
        {Widget::TOUCH_DRAG, 1, true, 7},     {Widget::TOUCH_DRAG, 1, false, -1},
        {Widget::TOUCH_SLIDE, 1, true, 12},   {Widget::TOUCH_SLIDE, 1, false, -1},
    };
    for (const Case& c : cases) {
        ProbeWidget w("w");
        ProbeListener probe;
        w.addMouseEventListener(&probe);
        // Drags and slides are sent in as PRESSED events too, so their codes 7 and 12 can come
        // only from the kind argument.
        const int type = c.kind == Widget::TOUCH_RELEASE ? MouseEvent::RELEASED : MouseEvent::PRESSED;
        w.distributeTouchEvent(mouseEvent(&w, type, c.button, 3, 4), c.kind, c.inside);
        if (c.expectedType < 0) {
            EXPECT_TRUE(probe.entries().empty()) << c.kind << "/" << c.button;
        } else {
            ASSERT_EQ(probe.entries().size(), 1u) << c.kind << "/" << c.button;
            EXPECT_EQ(probe.entries()[0].type, c.expectedType) << c.kind << "/" << c.button;
            EXPECT_EQ(probe.entries()[0].source, "w");
            EXPECT_EQ(probe.entries()[0].x, 3);
        }
    }
}

TEST(WidgetTest, ViewFactorKindsAndComposition) {
    Container parent;
    parent.setDimension(Rectangle(100, 200, 50, 50));
    ProbeWidget w("w", Rectangle(10, 20, 30, 41));
    parent.add(&w);
    struct Case {
        int kind;
        float cx, cy;
    } kinds[] = {{0, 110, 220}, {1, 140, 220}, {2, 125, 240}, {7, 3, 4}};
    // The widget's absolute corner is (110, 220). Kind 0 takes that corner, kind 1 the right end
    // of the top edge at 110 + 30 = 140, and kind 2 the middle, where half of height 41 is cut to
    // 20, giving 240. Kind 7 uses the centre passed in.
    for (const Case& c : kinds) {
        w.setViewFactor(c.kind, 2, 3, 3, 4);
        EXPECT_EQ(*w.getViewFactors(), (ViewFactors{2, 3, c.cx, c.cy})) << c.kind;
        EXPECT_EQ(*w.getDrawFactors(), *w.getViewFactors()) << "unscaled parent copies";
    }

    // Parent drawn at 2 about (100, 100): a child without a centre takes the parent's centre.
    const ViewFactors scaledParent{2, 2, 100, 100};
    parent.setViewFactors(&scaledParent);
    const ViewFactors noCentre{1, 1, 0, 0};
    w.setViewFactors(&noCentre);
    // A centre of (0, 0) counts as none.
    EXPECT_EQ(*w.getDrawFactors(), (ViewFactors{2, 2, 100, 100}));
    const ViewFactors ownCentre{1.5f, 1, 10, 10};
    w.setViewFactors(&ownCentre);
    // Scales multiply, 1.5 * 2 = 3 and 1 * 2 = 2. The child's centre is itself moved by the
    // parent's scale: 100 + (10 - 100) * 2 = -80.
    EXPECT_EQ(*w.getDrawFactors(), (ViewFactors{3, 2, -80, -80}));
    w.setViewFactors(nullptr);
    // Null is ignored and does not reset the factors.
    EXPECT_EQ(*w.getViewFactors(), ownCentre);
}

// Kind 1 sets x to the full width and kind 2 to half of it, where 101 / 2 is cut to 50. Kind 0
// takes the offsets given.
TEST(WidgetTest, AlignmentKinds) {
    ProbeWidget w("w", Rectangle(0, 0, 101, 10));
    w.setAlignment(0, 0, 1);
    EXPECT_EQ(w.getAlign().x, 101);
    w.setAlignment(0, 0, 2);
    EXPECT_EQ(w.getAlign().x, 50);
    EXPECT_EQ(w.getAlign().kind, 2);
    w.setAlignment(7, 3, 0);
    EXPECT_EQ(w.getAlign().x, 7);
    EXPECT_EQ(w.getAlign().y, 3);
    EXPECT_EQ(w.getAlign().kind, 2) << "an offset leaves the kind";
    w.setAlignment(0, 0, 5);
    EXPECT_EQ(w.getAlign().x, 7) << "an unknown kind changes only the kind";
    EXPECT_EQ(w.getAlign().kind, 5);
}

TEST(WidgetTest, DestructionLeavesRegistryBeforeDeathListeners) {
    ProbeListener probe;
    auto w = std::make_unique<ProbeWidget>("dying");
    Widget* raw = w.get();
    w->addDeathListener(&probe);
    EXPECT_TRUE(Widget::widgetExists(raw));
    // Other widgets may be alive, so only the difference is checked.
    const size_t live = Widget::liveWidgetCount();
    w.reset();
    EXPECT_FALSE(Widget::widgetExists(raw));
    EXPECT_EQ(Widget::liveWidgetCount(), live - 1);
    ASSERT_EQ(probe.entries().size(), 1u);
    EXPECT_EQ(probe.entries()[0].what, "death");
    EXPECT_EQ(probe.entries()[0].source, "dying");
    // The probe noted during the callback whether the source was still registered. It was not,
    // though its id could still be read, so a death listener cannot rely on widgetExists for the
    // dying widget.
    EXPECT_FALSE(probe.entries()[0].sourceExisted);
}

TEST(WidgetTest, FontOwnershipAndFallbacks) {
    ProbeWidget w;
    EXPECT_EQ(w.getFont(), Widget::getGlobalFont());
    auto* own = new test::FixedFont;
    // True hands the font to the widget, which then frees it; the test never deletes it.
    w.setFont(own, true);
    w.setFont(own, true);  // the same font again must not free it
    EXPECT_EQ(w.getFont(), own);
    EXPECT_EQ(w.getFont()->getWidth("ab"), 20);
    w.setFont(nullptr, false);  // frees the owned font (ASan checks)
    EXPECT_EQ(w.getFont(), Widget::getGlobalFont());

    struct Counting : ProbeWidget {
        int changes = 0;
        void fontChanged() override { ++changes; }
    } a, b;
    test::FixedFont global;
    test::FixedFont bOwn;
    b.setFont(&bOwn, false);
    // Clears whatever the setup counted, such as b getting its own font.
    a.changes = b.changes = 0;
    Widget::setGlobalFont(&global);
    EXPECT_EQ(a.getFont(), &global);
    EXPECT_EQ(a.changes, 1);
    // b has its own font, so a change of the global one does not concern it.
    EXPECT_EQ(b.changes, 0);
    // The global font is a local of this test, so it must be unset before it goes out of scope.
    // Null brings back the built-in DefaultFont, not a null pointer.
    Widget::setGlobalFont(nullptr);
    EXPECT_NE(dynamic_cast<DefaultFont*>(Widget::getGlobalFont()), nullptr);
}

}  // namespace
}  // namespace gui
