/*
 * Checks a scroll area's bars, scroll limits, drags, flings, animations, drawing and content
 * ownership against numbers worked out by hand. The fixture puts one area in a test GUI, and input
 * helpers such as press, move and release go through that GUI, with each call also running a logic
 * step. That step matters to most of the counts here: it places the content and uses up one point
 * of a running scroll path. Probe listeners record the events and a recording graphics object
 * keeps the draw calls as text, so the tests compare both as ordered lists. Tests that need no
 * input build their own areas and call the widget directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine_util/GameInput.h"
#include "gui/exception.h"
#include "gui/widgets/scrollarea.h"
#include "support/gui/gui_harness.h"
#include "support/gui/mouse_event.h"
#include "support/gui/expect_exception.h"
#include "support/gui/fake_image.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::mouseEvent;
using test::expectGuiException;
using test::ProbeListener;
using test::ProbeWidget;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps just the scroll limit events, in the order they arrived, because the same probe also
// listens for mouse events and its entries mix the two.
std::vector<int> limitKinds(const ProbeListener& probe) {
    std::vector<int> kinds;
    for (const auto& e : probe.entries()) {
        if (e.what == "scrollLimit") kinds.push_back(e.kind);
    }
    return kinds;
}

// A 200 x 200 scroll area at (100, 100) of an 800 x 600 GUI over a 200 x 1000 content.
class ScrollAreaTest : public ::testing::Test, public test::GuiHarness {
protected:
    // The probe is registered twice, as widget listener for the scroll limits and as mouse
    // listener for the touch events. The content is passed with false, so the area does not own
    // it: it is a member of the fixture and must not be deleted by the area.
    ScrollAreaTest() {
        area.setId("area");
        area.setDimension(Rectangle(100, 100, 200, 200));
        area.setScrollbarWidth(12);
        area.setContent(&content, false);
        area.addWidgetListener(&probe);
        area.addMouseEventListener(&probe);
        top.add(&area);
    }

    // Frames run here come on top of the logic step inside each input helper, so tests that count
    // path points have to add up both.
    void runLogic(int frames) {
        for (int i = 0; i < frames; ++i) gui.logic();
    }

    test::TestClock clock{50000};
    // The width of 188 is the area's 200 less the 12 of the vertical bar. The content therefore
    // still fits beside that bar, and no horizontal bar appears until a test widens it.
    ProbeWidget content{"content", Rectangle(0, 0, 188, 1000)};
    ScrollArea area;
    ProbeListener probe;
};

TEST(ScrollAreaPolicyTest, BarsFollowPoliciesAndContentSize) {
    struct Case {
        const char* name;
        // As the rows show, policy 0 keeps a bar visible, 1 keeps it hidden and 2 shows it when
        // the content does not fit. Fitting exactly counts as fitting: a height of 100 in an area
        // of 100 needs no bar, while 101 does.
        int horizontal;
        int vertical;
        int contentWidth;
        int contentHeight;
        bool hBar;
        bool vBar;
    };
    // A 100 x 100 area, bar width 10.
    const Case cases[] = {
        {"both fit", 2, 2, 100, 100, false, false},
        {"taller", 2, 2, 95, 150, true, true},  // the bar narrows the width to 90 < 95
        {"taller narrow", 2, 2, 90, 150, false, true},
        {"wider", 2, 2, 150, 90, true, false},
        {"wider takes room", 2, 2, 150, 95, true, true},
        {"never horizontal", 1, 2, 300, 100, false, false},
        {"never horizontal tall", 1, 2, 300, 101, false, true},
        {"always horizontal", 0, 2, 10, 95, true, true},
        {"always both", 0, 0, 10, 10, true, true},
        {"never both", 1, 1, 500, 500, false, false},
        {"auto horizontal, vertical always", 2, 0, 95, 10, true, true},
    };
    // Each bar takes 10 pixels from the other direction, so one bar can bring on the second. In
    // "wider takes room" the content is 150 wide, which calls for the horizontal bar; that leaves
    // 90 of height for 95 of content, so the vertical bar follows. With a height of 90, as in
    // "wider", it still fits and the chain stops.
    for (const Case& c : cases) {
        ProbeWidget inner("inner", Rectangle(0, 0, static_cast<float>(c.contentWidth),
                                             static_cast<float>(c.contentHeight)));
        ScrollArea area(&inner, false);
        area.setSize(100, 100);
        area.setScrollbarWidth(10);
        area.setHorizontalScrollPolicy(c.horizontal);
        area.setVerticalScrollPolicy(c.vertical);
        // No GUI drives this area with logic steps, so the test asks for the bar calculation
        // itself.
        area.checkPolicies();
        EXPECT_EQ(area.isHorizontalBarVisible(), c.hBar) << c.name;
        EXPECT_EQ(area.isVerticalBarVisible(), c.vBar) << c.name;
    }

    // An area without content must still answer these questions: a forced bar shows, an automatic
    // one stays hidden and there is nothing to scroll.
    ScrollArea empty;
    empty.setSize(100, 100);
    empty.setHorizontalScrollPolicy(0);
    EXPECT_TRUE(empty.isHorizontalBarVisible());
    EXPECT_FALSE(empty.isVerticalBarVisible());
    EXPECT_EQ(empty.getVerticalMaxScroll(), 0);
}

// Setters have to check a value before storing it, so a refused call leaves the earlier setting in
// force. The values read back, 2 for both policies and 12 for the bar width, are the defaults, as
// the test sets neither successfully.
TEST(ScrollAreaPolicyTest, InvalidPoliciesAndWidthsAreRefusedWithoutBeingStored) {
    ProbeWidget inner("inner", Rectangle(0, 0, 50, 500));
    ScrollArea area(&inner, false);
    area.setSize(100, 100);
    expectGuiException("Horizontal scroll policy invalid.", [&] { area.setHorizontalScrollPolicy(3); });
    expectGuiException("Vertical scroll policy invalid.", [&] { area.setVerticalScrollPolicy(-1); });
    EXPECT_EQ(area.getHorizontalScrollPolicy(), 2);
    EXPECT_EQ(area.getVerticalScrollPolicy(), 2);
    area.logic();  // would raise every frame had the policy been kept
    expectGuiException("Width should be greater then 0.", [&] { area.setScrollbarWidth(0); });
    EXPECT_EQ(area.getScrollbarWidth(), 12);

    // Calls that pass through to the content need one to be there, and raise a GUI exception when
    // the area is empty.
    ScrollArea none;
    expectGuiException("There's no content here!", [&] { none.getTargetHeight(ScrollArea::CONTENT); });
    expectGuiException("There's no content here!", [&] { none.setTargetPosition(ScrollArea::CONTENT, 0, 5); });
    // Showing a part is accepted for the content widget alone; the area itself, passed here, is
    // refused.
    expectGuiException("Widget not content widget", [&] { area.showWidgetPart(&area, Rectangle()); });
}

// A limit event marks arrival at an end, not a request for it. From 5 to 0 reports the top once;
// the second 0 and the -40, which clamps to 0, change nothing and stay silent. Likewise 5000
// clamps to 800 and reports the bottom, and setting 800 again adds no event.
TEST_F(ScrollAreaTest, ScrollAmountsClampAndReportEachLimitOnce) {
    // The range is the content height less the visible height: 1000 - 200 = 800.
    EXPECT_EQ(area.getVerticalMaxScroll(), 800);
    area.setVerticalScrollAmount(5);
    area.setVerticalScrollAmount(0);
    area.setVerticalScrollAmount(0);
    area.setVerticalScrollAmount(-40);
    area.setVerticalScrollAmount(5000);
    EXPECT_EQ(area.getVerticalScrollAmount(), 800);
    area.setVerticalScrollAmount(800);
    EXPECT_THAT(limitKinds(probe), ElementsAre(ScrollArea::LIMIT_TOP, ScrollArea::LIMIT_BOTTOM));

    probe.clear();
    content.setWidth(400);  // now wider than the area: a horizontal bar takes 12 pixels of height
    // The vertical bar leaves 188 of width and the new horizontal bar 188 of height, so both
    // ranges are measured against 188. The 300 requested below is clamped to 212, which is why it
    // reports the right edge.
    EXPECT_EQ(area.getHorizontalMaxScroll(), 400 - 188);
    EXPECT_EQ(area.getVerticalMaxScroll(), 1000 - 188);
    area.setHorizontalScrollAmount(300);
    area.setHorizontalScrollAmount(0);
    EXPECT_THAT(limitKinds(probe), ElementsAre(ScrollArea::LIMIT_RIGHT, ScrollArea::LIMIT_LEFT));
}

// The content follows the finger, so an upward drag raises the scroll amount: from y = 250 to 220
// is 30 pixels up and 30 pixels of scroll.
TEST_F(ScrollAreaTest, DraggingTheContentScrollsByTheFingerDistance) {
    press(150, 250);
    move(150, 220);
    EXPECT_EQ(area.getVerticalScrollAmount(), 30);
    EXPECT_EQ(content.getY(), -30) << "logic places the content";
    // Starting 10 pixels short of the end makes the next 30-pixel move overshoot: 790 + 30 is
    // clamped to 800 and reports the bottom. The move after that is already at the limit, so it
    // adds a drag event but no second limit event.
    area.setVerticalScrollAmount(790);
    probe.clear();
    move(150, 190);
    move(150, 160);
    // The slide is measured from the press to the release, 250 - 160 = 90 pixels, even though the
    // scroll itself stopped at the limit on the way.
    release(150, 160);
    EXPECT_EQ(area.getVerticalScrollAmount(), 800);
    EXPECT_THAT(limitKinds(probe), ElementsAre(ScrollArea::LIMIT_BOTTOM));
    std::vector<int> touches;
    for (const auto& e : probe.entries()) {
        if (e.what == "touch") touches.push_back(e.type);
    }
    // Drags, then the slide of 90 pixels, then the release.
    EXPECT_THAT(touches, ElementsAre(MouseEvent::TOUCH_DRAG, MouseEvent::TOUCH_DRAG, MouseEvent::TOUCH_SLIDE,
                                     MouseEvent::TOUCH_LEFT_RELEASE));
}

// A fling needs at least 40 pixels of travel within 300 ms and a time difference above zero. The
// rows sit on both sides of each bound: 39 against 40 pixels, 300 against 301 ms. A slide event is
// a separate matter: it depends on the distance alone, so slow or same-time gestures still send
// one, while 10 pixels is too short.
TEST_F(ScrollAreaTest, FlingTable) {
    struct Case {
        const char* name;
        int64_t dt;
        float dx;
        float dy;
        // The path holds one point more than it has steps, up to 51 points. The last row, with 48
        // steps, gives 49 and so shows a path below that cap.
        size_t points;
        bool slide;
    };
    const Case cases[] = {
        {"100 px in 300 ms", 300, 0, 100, 51, true},
        {"100 px in 301 ms", 301, 0, 100, 0, true},
        {"39 px flick", 50, 0, 39, 0, true},
        {"40 px flick", 50, 0, 40, 51, true},
        {"same time stamp", 0, 0, 100, 0, true},
        {"10 px", 20, 10, 0, 0, false},
        {"sideways 60 px in 290 ms", 290, 60, 0, 51, true},  // 61 steps, cut at 51 points
        {"40 px in 280 ms", 280, 0, 40, 49, true},            // v = 5.7: 48 steps
    };
    for (const Case& c : cases) {
        ScrollArea a(&content, false);
        a.setSize(200, 200);
        ProbeListener slides;
        a.addMouseEventListener(&slides);
        // The events are handed straight to the area without a GUI tracking the pointer, so the
        // test has to mark it as inside.
        a.setPointerInside(true);
        MouseEvent press = mouseEvent(&a, MouseEvent::PRESSED, MouseEvent::LEFT, 50, 50, 1000);
        MouseEvent release =
            mouseEvent(&a, MouseEvent::RELEASED, MouseEvent::LEFT, 50 + c.dx, 50 + c.dy, 1000 + c.dt);
        // Distance and duration come from the two events passed together, which lets each row
        // choose exact times without moving the clock.
        a.mousePressReleased(press, release);
        EXPECT_EQ(a.getPathLength(), c.points) << c.name;
        EXPECT_EQ(slides.entries().size(), c.slide ? 1u : 0u) << c.name;
        if (c.slide) {
            // The slide event carries the displacement between press and release in x and y, not a
            // position.
            EXPECT_EQ(slides.entries()[0].x, static_cast<int>(c.dx)) << c.name;
            EXPECT_EQ(slides.entries()[0].y, static_cast<int>(c.dy)) << c.name;
            EXPECT_EQ(slides.entries()[0].type, MouseEvent::TOUCH_SLIDE) << c.name;
        }
        // Takes the fixture's content out before this area is destroyed, so the next row can hand
        // the same widget to a new area.
        a.setContent(nullptr, false);
    }
}

// A fling is a precomputed list of points, and each logic step takes one off it. Path length is
// therefore a count of frames left, and the tests can follow it exactly.
TEST_F(ScrollAreaTest, FlingReplaysOnePointPerFrameAndAPressStopsIt) {
    area.setVerticalScrollAmount(800);
    // A 100-pixel downward flick in 300 ms: vy = 13.3, 86 steps cut to 51 points, the last 476 px on.
    press(150, 150);
    // The clock moves only by hand. Two advances of 150 put the release 300 ms after the press,
    // the longest time that still starts a fling.
    clock.advance(150);
    move(150, 200);
    clock.advance(150);
    move(150, 250);
    release(150, 250);
    // The downward drag has already taken the scroll from 800 to 700. The first path point, used
    // up in the release, adds no movement, so the fling proper starts from 700.
    EXPECT_EQ(area.getVerticalScrollAmount(), 700);
    EXPECT_EQ(area.getPathLength(), 50u) << "the release's own logic step used the first point";
    runLogic(10);
    const int afterTen = area.getVerticalScrollAmount();
    EXPECT_LT(afterTen, 700);
    EXPECT_EQ(area.getPathLength(), 40u);
    // Forty more frames use the remaining 40 points. The last point lies 476 pixels further down
    // than the start, hence 700 - 476 = 224.
    runLogic(40);
    EXPECT_EQ(area.getPathLength(), 0u);
    EXPECT_EQ(area.getVerticalScrollAmount(), 700 - 476);

    // A new fling, stopped by the next press.
    area.setVerticalScrollAmount(800);
    press(150, 150);
    clock.advance(100);
    move(150, 250);
    release(150, 250);
    ASSERT_GT(area.getPathLength(), 0u);
    // The press has to drop the remaining points at once; otherwise the content would keep sliding
    // under a finger that is holding it.
    press(150, 150);
    EXPECT_EQ(area.getPathLength(), 0u);
    const int stopped = area.getVerticalScrollAmount();
    // Releasing at the pressed spot means no travel, so no new fling starts and the five frames
    // that follow must leave the amount alone.
    release(150, 150);
    runLogic(5);
    EXPECT_EQ(area.getVerticalScrollAmount(), stopped);
}

// Positive amounts move the content down, which lowers the scroll: from 400, a move of 300 ends at
// 100.
TEST_F(ScrollAreaTest, ScrollAnimationMovesByTheGivenAmountAndBlocksInput) {
    area.setVerticalScrollAmount(400);
    area.setScrollAnimation(0, 300, 10, 1.0f);
    EXPECT_TRUE(area.isAnimating());
    EXPECT_EQ(area.getPathLength(), 51u);
    // A drag of 50 pixels that would normally scroll the area. While the animation runs, press,
    // move and release leave the path in place and only cost their one logic step each, 51 - 3 =
    // 48.
    press(150, 150);
    move(150, 100);
    release(150, 100);
    EXPECT_EQ(area.getPathLength(), 48u) << "input is ignored: three logic steps used three points";
    runLogic(48);
    EXPECT_EQ(area.getVerticalScrollAmount(), 100);
    EXPECT_TRUE(area.isAnimating()) << "cleared on the first step with nothing left";
    // The flag outlives the path by one frame: after the last point is used the area still counts
    // as animating, and the next step, finding the path empty, clears it.
    runLogic(1);
    EXPECT_FALSE(area.isAnimating());

    struct Case {
        int steps;
        float factor;
        size_t points;
    };
    // The rows fit this rule: fewer than 30 steps become 50, the result is multiplied by the
    // factor, and the product is kept between 30 and kMaxAnimationSteps; the path has one point
    // more. So 10 x 0.5 gives 50 x 0.5 = 25, raised to 30, thus 31 points, while 29 x 1 gives 51
    // and 60 x 2 gives 121.
    const Case cases[] = {{10, 0.5f, 31},   {60, 1.0f, 61},   {60, 2.0f, 121},
                          {10, 0.0f, 31},   {29, 1.0f, 51},   {1000000, 1000.0f, ScrollArea::kMaxAnimationSteps + 1}};
    for (const Case& c : cases) {
        // The previous row's animation is still running here, so each call must replace the old
        // path rather than extend it.
        area.setScrollAnimation(0, 10, c.steps, c.factor);
        EXPECT_EQ(area.getPathLength(), c.points) << c.steps << " x " << c.factor;
    }
    // Sets a known path of 51 points first, because the last row left a far longer one. The call
    // with the invalid factor must leave these points as they are.
    area.setScrollAnimation(0, 10, 10, 1.0f);
    area.setScrollAnimation(0, 10, 10, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(area.getPathLength(), 51u) << "a factor that is not a number starts nothing";
}

// Script amounts at the ends of the int range: the path's points stay ints and the scroll ends clamped.
TEST_F(ScrollAreaTest, ScrollAnimationByExtremeAmountsEndsAtTheLimits) {
    content.setSize(1000, 1000);
    area.setHorizontalScrollAmount(100);
    area.setVerticalScrollAmount(100);
    // The tap runs two logic steps, so the content is placed at x = -100 and y = -100 before the
    // animation begins. Adding the smallest int to -100 would already leave the int range, which
    // is the case under test.
    press(150, 150);
    release(150, 150);
    area.setScrollAnimation(std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 30, 1.0f);
    ASSERT_EQ(area.getPathLength(), 31u);
    // Thirty steps give 31 points, and one further frame is needed to clear the animating flag.
    runLogic(32);
    EXPECT_FALSE(area.isAnimating());
    EXPECT_EQ(area.getHorizontalScrollAmount(), 0) << "moving the path right scrolls back to the left edge";
    EXPECT_EQ(area.getVerticalScrollAmount(), area.getVerticalMaxScroll());
    // The same with the signs swapped, so each axis is driven to its other end: 0 to the maximum
    // horizontally, the maximum to 0 vertically.
    area.setScrollAnimation(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 30, 1.0f);
    runLogic(32);
    EXPECT_EQ(area.getHorizontalScrollAmount(), area.getHorizontalMaxScroll());
    EXPECT_EQ(area.getVerticalScrollAmount(), 0);
}

TEST_F(ScrollAreaTest, MarkerGeometryDragAndBarPages) {
    // Content 188 x 1000 in a 200 x 200 area: bar (188, 0, 12, 200), marker 40 long over 160 of travel.
    EXPECT_EQ(area.getVerticalBarDimension(), Rectangle(188, 0, 12, 200));
    // Marker length is the bar length times the visible share of the content, 200 * 200 / 1000 =
    // 40. Its position spreads the scroll range over the travel left: at 400 of 800 it stands at
    // 160 / 2 = 80.
    EXPECT_EQ(area.getVerticalMarkerDimension(), Rectangle(188, 0, 12, 40));
    area.setVerticalScrollAmount(400);
    EXPECT_EQ(area.getVerticalMarkerDimension(), Rectangle(188, 80, 12, 40));

    // Grab the marker 5 pixels below its top and drag it to the end of the bar.
    press(100 + 194, 100 + 85);
    // The grab offset of 5 is kept for the whole drag. The pointer at 165 puts the marker's top at
    // 160, the end of its travel, which is a scroll of 800.
    move(100 + 194, 100 + 165);
    EXPECT_EQ(area.getVerticalScrollAmount(), 800);
    // The pointer at 45 puts the top at 40, and 40 * 800 / 160 = 200.
    move(100 + 194, 100 + 45);
    EXPECT_EQ(area.getVerticalScrollAmount(), (45 - 5) * 800 / 160);
    release(100 + 194, 100 + 45);

    // A tap on the bar pages by 95% of the viewport, towards the tap.
    area.setVerticalScrollAmount(400);
    // The marker covers 80 to 120 here, so a press at 190 hits the bar below it and pages down by
    // 0.95 * 200 = 190. At 590 the marker starts at 118, so the tap at 2 lies above it and pages
    // back.
    press(100 + 194, 100 + 190);
    release(100 + 194, 100 + 190);
    EXPECT_EQ(area.getVerticalScrollAmount(), 590);
    press(100 + 194, 100 + 2);
    release(100 + 194, 100 + 2);
    EXPECT_EQ(area.getVerticalScrollAmount(), 400);

    // The wheel moves by an eighth of the viewport.
    pointer(GameInput::kWheelDown, 150, 150);
    // One notch is 200 / 8 = 25 pixels: 400 goes to 425, and two notches up bring it to 375.
    EXPECT_EQ(area.getVerticalScrollAmount(), 425);
    pointer(GameInput::kWheelUp, 150, 150);
    pointer(GameInput::kWheelUp, 150, 150);
    EXPECT_EQ(area.getVerticalScrollAmount(), 375);
}

// With this mode on, growing content moves the scroll along as long as the view counts as being at
// the bottom. Being up to 5 pixels off still does, 6 does not. The frame after each manual scroll
// lets the area take note of where the user stopped before the content grows again.
TEST_F(ScrollAreaTest, ScrollFromBackPinsTheBottomUntilTheUserScrollsUp) {
    area.setScrollFromBack(true);
    EXPECT_EQ(area.getVerticalScrollAmount(), 800);
    runLogic(1);
    content.setHeight(1100);
    // The new maximum of 1100 - 200 = 900 is taken as soon as the height changes, without waiting
    // for a frame.
    EXPECT_EQ(area.getVerticalScrollAmount(), 900);
    runLogic(1);
    area.setVerticalScrollAmount(895);
    runLogic(1);
    content.setHeight(1200);
    EXPECT_EQ(area.getVerticalScrollAmount(), 1000) << "5 pixels up still counts as the bottom";
    runLogic(1);
    area.setVerticalScrollAmount(994);
    runLogic(1);
    EXPECT_TRUE(area.isAwayFromBottom());
    content.setHeight(1300);
    // The maximum is now 1100, but the view stays where the user left it.
    EXPECT_EQ(area.getVerticalScrollAmount(), 994);

    // Content shrinking below the scroll: clamped at the next logic step, with the bottom event.
    probe.clear();
    content.setHeight(600);
    // Shrinking leaves the amount out of range for a moment, 994 against a new maximum of 400. The
    // next frame puts that right.
    EXPECT_EQ(area.getVerticalScrollAmount(), 994);
    runLogic(1);
    EXPECT_EQ(area.getVerticalScrollAmount(), 400);
    EXPECT_THAT(limitKinds(probe), ElementsAre(ScrollArea::LIMIT_BOTTOM));
}

TEST_F(ScrollAreaTest, ShowPartAndHitTesting) {
    ProbeWidget small("small", Rectangle(0, 0, 50, 50));
    ScrollArea viewport(&small, false);
    viewport.setDimension(Rectangle(400, 100, 200, 200));
    top.add(&viewport);
    // The whole children area belongs to the content, even where a small content does not reach.
    EXPECT_EQ(viewport.getWidgetAt(150, 150), &small);
    // Positions are relative to the area; the bar begins at x = 188, so 190 lies on it.
    EXPECT_EQ(area.getWidgetAt(190, 10), nullptr) << "the vertical bar is not the content";
    EXPECT_EQ(area.getWidgetAt(10, 10), &content);

    // Scrolling goes just as far as needed. This part ends at 520, below the view, so its lower
    // edge is aligned with the bottom: 520 - 200 = 320. The next part lies above the view, so its
    // top edge is aligned instead and the scroll becomes 100.
    content.showPart(Rectangle(0, 500, 10, 20));
    EXPECT_EQ(area.getVerticalScrollAmount(), 520 - 200);
    content.showPart(Rectangle(0, 100, 10, 20));
    EXPECT_EQ(area.getVerticalScrollAmount(), 100);
    // The second area and its content are locals and die before the GUI does, so the area has to
    // leave the tree first.
    top.remove(&viewport);
}

// Both bars are needed at once to get the corner between them, so the content is widened to 400;
// each bar then takes 12 pixels and leaves a children area of 188 x 188.
TEST_F(ScrollAreaTest, ClassicDrawingOfBothBars) {
    content.setWidth(400);
    area.checkPolicies();
    // Records the clip areas too. Each part of a bar is drawn in a clip of its own, so a push
    // entry tells where that part sits.
    graphics.recordClip = true;
    gui.draw();
    const auto calls = graphics.texts();
    // Gives the position of the first matching call or -1, so comparing two positions compares
    // drawing order. The check on the content guards the comparisons that build on it.
    auto index = [&](const std::string& text) {
        auto it = std::find(calls.begin(), calls.end(), text);
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    };
    const int children = index("draw content");
    const int vBar = index("push 188,0,12,188");
    const int hBar = index("push 0,188,188,12");
    const int corner = index("fill 188,188,12,12");
    ASSERT_GE(children, 0);
    EXPECT_GT(vBar, children) << "bars are drawn over the content";
    EXPECT_GT(hBar, vBar);
    EXPECT_GT(corner, hBar);
    EXPECT_GE(index("fill 0,0,188,188"), 0) << "the background covers the children area only";
    // Vertical marker: 188 * 188 / 1000 = 35 long at the top; its bevel lines inside its own clip.
    EXPECT_GE(index("push 188,0,12,35"), 0);
    EXPECT_GE(index("line 0,0 11,0"), 0);
    // Coordinates inside a clip start at its corner and the last pixel is size - 1, so a marker of
    // 12 x 35 has its right edge at 11 and its bottom at 34.
    EXPECT_GE(index("line 11,0 11,34"), 0);
}

// The order of adding decides the role of a layer: marker first, then bar, then background.
TEST_F(ScrollAreaTest, ImageLayersDrawBackgroundBarAndMarkerInSlices) {
    // Layers: 0 marker (10 wide, 30 high), 1 bar (8 wide, 40 high), 2 background (50 x 50, a nine-grid).
    test::FakeImage marker("marker", 10, 30);
    test::FakeImage bar("bar", 8, 40);
    test::FakeImage back("back", 50, 50);
    const Color none;
    area.addImage(true, &marker, false, 0, none, 0, 1, 1, 0, 0);
    area.addImage(true, &bar, false, 0, none, 0, 1, 1, 0, 0);
    area.addImage(true, &back, false, 0, none, 0, 1, 1, 0, 0);
    area.setNineGridRect(Rectangle(10, 10, 30, 30), 1);
    area.setVerticalScrollAmount(400);  // marker (188, 80, 12, 40)
    graphics.recordClip = true;
    gui.draw();
    EXPECT_TRUE(area.isBackgroundNineGridDrawn());
    EXPECT_EQ(area.getBackgroundImageRect(), Rectangle(0, 0, 50, 50));
    const auto calls = graphics.texts();
    auto between = [&](const std::string& from, const std::string& to) {
        std::vector<std::string> out;
        auto it = std::find(calls.begin(), calls.end(), from);
        for (++it; it != calls.end() && *it != to; ++it) out.push_back(*it);
        return out;
    };
    // The bar: 200 high, its image centred at (12 - 8) / 2 = 2, ends of 10, a 20-row middle repeated.
    const std::vector<std::string> barSlices = between("push 188,0,12,200", "pop");
    // Two ends of 10 leave 180 of the bar's 200, filled by nine copies of the 20-row middle. The
    // ends are drawn first, then the copies from the top; the last starts at 10 + 8 * 20 = 170.
    ASSERT_EQ(barSlices.size(), 2u + 9u);
    EXPECT_EQ(barSlices[0], "image bar 0,0 -> 2,0 8x10");
    EXPECT_EQ(barSlices[1], "image bar 0,30 -> 2,190 8x10");
    EXPECT_EQ(barSlices[2], "image bar 0,10 -> 2,10 8x20");
    EXPECT_EQ(barSlices.back(), "image bar 0,10 -> 2,170 8x20");
    // The marker: 40 long, a 10-row middle twice.
    EXPECT_THAT(between("push 188,80,12,40", "pop"),
                ElementsAre("image marker 0,0 -> 1,0 10x10", "image marker 0,20 -> 1,30 10x10",
                            "image marker 0,10 -> 1,10 10x10", "image marker 0,10 -> 1,20 10x10"));

    // Images too short to slice are drawn once: a short marker image does not stall the frame.
    test::FakeImage tiny("tiny", 12, 6);
    // Two ends of 10 leave an image of 6 rows no middle at all, and repeating a middle without
    // rows would never fill the marker. The 20-row bar image below is the boundary case: its
    // middle would have exactly 0 rows.
    area.replaceImage(&tiny, 0, false, 0, -1.0f);
    test::FakeImage shortBar("short", 12, 20);
    area.replaceImage(&shortBar, 1, false, 0, -1.0f);
    // Drops the first frame's calls, so the searches below see the second frame alone.
    graphics.reset();
    gui.draw();
    const auto again = graphics.texts();
    EXPECT_NE(std::find(again.begin(), again.end(), "image tiny 0,0 -> 0,0 12x6"), again.end());
    EXPECT_NE(std::find(again.begin(), again.end(), "line 0,0 0,200"), again.end())
        << "a bar image under 21 high gives the classic bar";
    // The images are locals and are destroyed before the fixture's area, so the area must let go
    // of them here.
    area.clearImages(false);
}

TEST(ScrollAreaContentTest, ReplacedOwnedContentDiesWithTheAreaOrOnItsOwn) {
    ProbeListener deaths;
    // Ownership of both widgets goes to the area with the true flag. Replacing the first does not
    // delete it; the area merely detaches it and would free it later, unless it dies earlier.
    auto* first = new ProbeWidget("first");
    auto* second = new ProbeWidget("second");
    first->addDeathListener(&deaths);
    second->addDeathListener(&deaths);
    {
        ScrollArea area(first, true);
        area.setContent(second, true);
        EXPECT_EQ(area.getContent(), second);
        EXPECT_EQ(first->getParent(), nullptr);
        EXPECT_TRUE(first->getWidgetListeners().empty());
        delete first;  // deleted by someone else: the area must not delete it again
        EXPECT_THAT(deaths.log(), ElementsAre("death first"));
    }
    // The second dies with the area, and the first still appears once, not twice.
    EXPECT_THAT(deaths.log(), ElementsAre("death first", "death second"));

    ProbeWidget kept("kept", Rectangle(7, 7, 10, 10));
    {
        ScrollArea area(&kept, false);
        // Taking a widget as content moves it to the origin, here from 7 to 0, since its position
        // then expresses the scroll.
        EXPECT_EQ(kept.getX(), 0);
        area.setCornerRadiusWithContent(4);
        EXPECT_EQ(kept.getCornerRadius(), 4u);
        // Calls with CONTENT as the target are applied to the content widget, not to the area.
        area.setTargetHeight(ScrollArea::CONTENT, 300);
        EXPECT_EQ(area.getTargetHeight(ScrollArea::CONTENT), 300);
    }
    // Content given with false survives the area, and the area's listener must be gone from it, or
    // later events would reach a destroyed object.
    EXPECT_TRUE(Widget::widgetExists(&kept));
    EXPECT_TRUE(kept.getWidgetListeners().empty());
}

// Covers the two other ways out, remove and clear. Each must take the area's listener off the
// content straight away, because the area no longer knows the widget when it is destroyed.
TEST(ScrollAreaContentTest, ContentTakenOutLivesOnWithoutTheArea) {
    ProbeWidget removed("removed", Rectangle(0, 0, 10, 10));
    ProbeWidget cleared("cleared", Rectangle(0, 0, 10, 10));
    {
        ScrollArea first(&removed, false);
        first.remove(&removed);
        EXPECT_TRUE(removed.getWidgetListeners().empty());
        ScrollArea second(&cleared, false);
        second.clear(false);
        EXPECT_TRUE(cleared.getWidgetListeners().empty());
    }
    // Both areas are gone; resizing what they showed reaches none of them.
    removed.setSize(20, 20);
    // A resize notifies the widget's listeners, so a listener left behind would be called after
    // its area is gone.
    cleared.setSize(20, 20);
    EXPECT_EQ(removed.getWidth(), 20);
}

}  // namespace
}  // namespace gui
