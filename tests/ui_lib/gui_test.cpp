/*
 * Feeds pointer and key input through a GUI and checks which listeners hear of it, in what order
 * and with what positions. Input helpers send the events, the GUI works out the source widget and
 * passes each event up through its parents, and probes write down what they receive. One probe
 * usually listens on several widgets, so its log shows the order across the tree. Other tests
 * cover drawing through a recorder, errors for a GUI that is not set up, and a widget deleted in
 * the middle of an event.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine_util/GameInput.h"
#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/gui.h"
#include "gui/uiinput.h"
#include "gui/widgets/container.h"
#include "support/gui/gui_harness.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::ProbeListener;
using test::ProbeWidget;
using test::RecordingGraphics;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A GUI over an 800 x 600 top container, fed through the platform input conversion.
class GuiTest : public ::testing::Test, public test::GuiHarness {
protected:
    // A container child of the top with a probe on its mouse listeners.
    std::unique_ptr<Container> box(const std::string& id, Rectangle r, Container* parent = nullptr) {
        // The caller owns the box; the parent is handed a plain pointer. The id is what the log
        // prints after the event name, as in "pressed b".
        auto c = std::make_unique<Container>();
        c->setId(id);
        c->setDimension(r);
        (parent != nullptr ? parent : &top)->add(c.get());
        // Parent and child boxes share this probe, so an event that climbs from child to parent is
        // logged once per level, each time with the id of the source.
        c->addMouseListener(&probe);
        return c;
    }

    test::TestClock clock{100000};
    ProbeListener probe;
};

TEST_F(GuiTest, PressAndReleaseOnOneWidgetClick) {
    auto button = box("b", Rectangle(100, 100, 50, 50));
    press(110, 110);
    release(120, 120);
    EXPECT_THAT(probe.log(), ElementsAre("pressed b", "released b", "clicked b"));
    EXPECT_EQ(probe.entries()[0].x, 10) << "positions are relative to the receiving widget";
    EXPECT_EQ(probe.entries()[1].y, 20);
}

// The release goes to the widget that was pressed, not to the one under the pointer, and a click
// needs both on the same widget.
TEST_F(GuiTest, ReleaseOnAnotherWidgetDoesNotClick) {
    auto a = box("a", Rectangle(100, 100, 50, 50));
    auto b = box("b", Rectangle(300, 100, 50, 50));
    press(110, 110);
    release(310, 110);
    EXPECT_THAT(probe.log(), ElementsAre("pressed a", "released a"));
}

// Widget b is entered, but the drag belongs to a, whose positions may lie outside it: 310 - 100 =
// 210. With a drag under way, the release is preceded by pressReleased, which carries the press
// position 110 - 100 = 10.
TEST_F(GuiTest, DragGoesToThePressedWidgetAndEndsWithPressReleased) {
    auto a = box("a", Rectangle(100, 100, 50, 50));
    auto b = box("b", Rectangle(300, 100, 50, 50));
    press(110, 110);
    move(310, 115);
    release(310, 115);
    EXPECT_THAT(probe.log(),
                ElementsAre("pressed a", "entered b", "dragged a", "pressReleased a", "released a"));
    const auto& pr = probe.entries()[3];
    EXPECT_EQ(pr.x, 10) << "the press position relative to the receiving widget";
    EXPECT_EQ(pr.y, 10);
    EXPECT_EQ(probe.entries()[2].x, 210);
    EXPECT_FALSE(probe.isDragged());
}

TEST_F(GuiTest, EnterExitAndLeavingTheTop) {
    auto outer = box("outer", Rectangle(100, 100, 200, 200));
    auto inner = box("inner", Rectangle(10, 10, 50, 50), outer.get());
    move(115, 115);
    EXPECT_THAT(probe.log(), ElementsAre("entered inner", "entered outer", "moved inner", "moved inner"))
        << "moved reaches inner's listener and, at the parent level, the same probe again";
    probe.clear();
    // The point is outside inner (110 to 160) but still inside outer (100 to 300), so outer gets
    // no second "entered".
    move(250, 250);
    EXPECT_THAT(probe.log(), ElementsAre("exited inner", "moved outer"));
    probe.clear();
    // A position off the top has no widget under it, so outer is exited and nothing is moved.
    move(-1, 5);
    EXPECT_THAT(probe.log(), ElementsAre("exited outer"));
    probe.clear();
    move(250, 250);
    move(900, 100);  // outside the top
    EXPECT_THAT(probe.log(), ElementsAre("entered outer", "moved outer", "exited outer"));
    EXPECT_FALSE(probe.isPointerInside());
}

TEST_F(GuiTest, ModalFocusBlocksPressesOutsideAndKeepsFocus) {
    auto field = box("field", Rectangle(500, 100, 50, 50));
    field->setFocusable(true);
    auto window = box("window", Rectangle(100, 100, 200, 200));
    auto inside = box("inside", Rectangle(10, 10, 50, 50), window.get());
    press(510, 110);
    release(510, 110);
    ASSERT_TRUE(field->isFocused());
    window->requestModalFocus();
    EXPECT_FALSE(field->isFocused()) << "modal focus drops a focus outside it";
    // Lets the GUI take note of the new modal widget first; whatever that logs is dropped by the
    // clear below.
    gui.logic();
    probe.clear();
    press(510, 110);
    release(510, 110);
    EXPECT_THAT(probe.log(), IsEmpty());
    EXPECT_FALSE(field->isFocused()) << "a press outside the modal window does not focus";
    // With the probe on the top as well, an event climbing past the window would show up as a
    // third entry.
    top.addMouseListener(&probe);
    press(115, 115);
    release(115, 115);
    // Each event climbs from inside to the modal window and stops below the top.
    EXPECT_THAT(probe.log(), ElementsAre("pressed inside", "pressed inside", "released inside",
                                         "released inside", "clicked inside", "clicked inside"));
    window->releaseModalFocus();
}

// The pointer rests at (110, 110) throughout. The exit and the new enter come from logic()
// noticing the change of modal focus, without any move.
TEST_F(GuiTest, ModalFocusGainedExitsAndReleasedReenters) {
    auto a = box("a", Rectangle(100, 100, 50, 50));
    auto window = box("window", Rectangle(400, 100, 200, 200));
    move(110, 110);
    probe.clear();
    window->requestModalFocus();
    gui.logic();
    EXPECT_THAT(probe.log(), ElementsAre("exited a"));
    probe.clear();
    window->releaseModalFocus();
    gui.logic();
    EXPECT_THAT(probe.log(), ElementsAre("entered a"));
}

TEST_F(GuiTest, ModalMouseInputFocusTakesEveryPointerEvent) {
    auto popup = box("popup", Rectangle(100, 100, 100, 100));
    auto other = box("other", Rectangle(400, 100, 50, 50));
    popup->requestModalMouseInputFocus();
    // The GUI takes note of the change here, before the first press.
    gui.logic();
    press(410, 110);  // over other: the popup is the source
    release(410, 110);
    EXPECT_THAT(probe.log(), ElementsAre("pressed popup", "released popup", "clicked popup"));
    // The pointer is far outside the popup, and the position is still measured from its corner:
    // 410 - 100 = 310.
    EXPECT_EQ(probe.entries()[0].x, 310) << "relative to the popup";
    probe.clear();
    // Moves are delivered to the popup even from outside, but "entered" waits until the pointer is
    // really over it.
    move(420, 120);  // outside the popup: nothing is entered
    move(150, 150);
    EXPECT_THAT(probe.log(), ElementsAre("moved popup", "entered popup", "moved popup"));
    popup->releaseModalMouseInputFocus();
}

TEST_F(GuiTest, HidingAWidgetUnderThePointerExitsItOnTheNextMove) {
    auto w = box("w", Rectangle(100, 100, 100, 100));
    move(150, 150);
    probe.clear();
    // Hiding sends nothing by itself here. The next move finds w no longer under the pointer, so
    // it is exited and gets no "moved".
    w->setVisible(false);
    move(151, 151);
    EXPECT_THAT(probe.log(), ElementsAre("exited w"));
}

TEST_F(GuiTest, PointerIsMappedThroughTheSourceScale) {
    auto w = box("w", Rectangle(50, 50, 200, 200));
    // The factors are 2 in both directions about the centre (100, 100). The pointer is mapped back
    // before the widget's position is taken off: 100 + 20 / 2 = 110, then 110 - 50 = 60.
    const ViewFactors twice{2, 2, 100, 100};
    w->setViewFactors(&twice);
    // Drawn at 2 about (100, 100): the pointer at (120, 100) is the widget's unscaled (110, 100).
    press(120, 100);
    ASSERT_FALSE(probe.entries().empty());
    EXPECT_EQ(probe.entries()[0].what, "pressed");
    EXPECT_FLOAT_EQ(probe.entries()[0].x, 110 - 50);
    EXPECT_FLOAT_EQ(probe.entries()[0].y, 100 - 50);
    release(120, 100);
}

TEST_F(GuiTest, TouchScaledWidgetStillClicksAfterASmallDrag) {
    auto button = box("button", Rectangle(500, 100, 100, 50));
    button->setTouchScale(1.2f, 1.2f, 1);
    // A probe of its own keeps the action events apart from the mouse events.
    ProbeListener actions;
    button->addActionListener(&actions);
    // The middle and two points 5 from the left and right edges, where a scale about the centre
    // shifts positions most.
    for (int x : {550, 505, 595}) {
        // Time passes between the rounds, so that one press does not count as a quick repeat of
        // the last.
        clock.advance(1000);
        actions.clear();
        probe.clear();
        press(x, 120);
        EXPECT_FLOAT_EQ(probe.entries()[0].x, static_cast<float>(x - 500)) << "press seen where it landed";
        // A move of one pixel starts a drag, yet the release must still give the action.
        move(x + 1, 121);
        release(x + 1, 121);
        EXPECT_THAT(actions.log(), ElementsAre("action button")) << "press at " << x;
        EXPECT_EQ(*button->getViewFactors(), (ViewFactors{1, 1, 0, 0})) << "scale back after the release";
    }
}

TEST_F(GuiTest, TouchIdAndWheel) {
    auto w = box("w", Rectangle(0, 0, 100, 100));
    // The first argument picks the kind of event, here 8 for wheel up and 9 for wheel down; the
    // last is the touch id.
    pointer(8, 10, 10, 3);
    pointer(9, 10, 10, 3);
    EXPECT_THAT(probe.log(), ElementsAre("wheelUp w", "wheelDown w"));
    EXPECT_EQ(probe.entries().back().touchId, 3);
    EXPECT_EQ(probe.entries().back().button, 3);
}

TEST_F(GuiTest, KeysGoToGlobalListenersFirstThenTheFocusedWidgetUpward) {
    auto window = box("window", Rectangle(0, 0, 300, 300));
    ProbeWidget field("field", Rectangle(10, 10, 100, 20));
    window->add(&field);
    field.setFocusable(true);
    field.requestFocus();
    ProbeListener global1("g1:");
    ProbeListener global2("g2:");
    ProbeListener keys;
    gui.addGlobalKeyListener(&global1);
    gui.addGlobalKeyListener(&global2);
    field.addKeyListener(&keys);
    window->addKeyListener(&keys);
    // The value 11 sends a press and 1 a release. Global listeners log "-" because no widget is
    // the source; the focused field and its window each pass the event to the same probe, hence
    // the doubled entries.
    key(11, 65);
    key(1, 65);
    EXPECT_THAT(global1.log(), ElementsAre("g1:keyPressed -", "g1:keyReleased -"));
    EXPECT_THAT(keys.log(), ElementsAre("keyPressed field", "keyPressed field", "keyReleased field",
                                        "keyReleased field"));
    EXPECT_EQ(keys.entries()[0].keyValue, 65);

    keys.clear();
    global2.clear();
    // A key consumed by the first global listener reaches neither the second one nor the focused
    // widget.
    global1.consumeKeys = true;
    key(11, 66);
    EXPECT_THAT(global2.log(), IsEmpty());
    EXPECT_THAT(keys.log(), IsEmpty());
    // The listeners are locals while the GUI belongs to the fixture and outlives them, so they are
    // taken off before they are destroyed.
    gui.removeGlobalKeyListener(&global1);
    gui.removeGlobalKeyListener(&global2);
    window->remove(&field);
}

TEST_F(GuiTest, UnfocusableFocusedWidgetLosesFocusOnTheNextKey) {
    ProbeWidget field("field", Rectangle(10, 10, 100, 20));
    top.add(&field);
    field.setFocusable(true);
    field.requestFocus();
    ProbeListener keys;
    field.addKeyListener(&keys);
    // Disabling leaves the focus in place. The next key event notices it, drops the focus and does
    // not deliver the key.
    field.setEnabled(false);
    ASSERT_TRUE(field.isFocused());
    key(11, 65);
    EXPECT_FALSE(field.isFocused());
    EXPECT_THAT(keys.log(), IsEmpty());
    top.remove(&field);
}

TEST_F(GuiTest, TabChangesNoFocus) {
    ProbeWidget a("a", Rectangle(0, 0, 10, 10));
    ProbeWidget b("b", Rectangle(20, 0, 10, 10));
    top.add(&a);
    top.add(&b);
    a.setFocusable(true);
    b.setFocusable(true);
    a.requestFocus();
    // The key value 9 must leave the focus on a whether tabbing is switched on or off.
    for (bool tabbing : {true, false}) {
        gui.setTabbingEnabled(tabbing);
        key(11, 9);
        key(1, 9);
        EXPECT_TRUE(a.isFocused());
    }
    top.remove(&a);
    top.remove(&b);
}

TEST_F(GuiTest, DrawClipsTheTopAndSkipsAHiddenTop) {
    ProbeWidget child("child", Rectangle(10, 20, 30, 40));
    top.add(&child);
    top.setOpaque(false);
    // The frame is drawn outside the widget, in a clip one larger on each side: -1,-1 and 802 x
    // 602. Its four strips are followed by a pop, then the top's own area and the child's; the
    // pushes and pops must pair up.
    top.setFrameSize(1);
    gui.draw();
    EXPECT_THAT(graphics.texts(),
                ElementsAre("begin", "push -1,-1,802,602", "color 128,128,144,255", "fill 0,0,802,1",
                            "fill 0,601,802,1", "fill 0,1,1,600", "fill 801,1,1,600", "pop", "push 0,0,800,600",
                            "push 0,0,800,600", "push 10,20,30,40", "draw child", "pop", "pop", "pop", "end"));
    graphics.reset();
    top.setVisible(false);
    gui.draw();
    EXPECT_THAT(graphics.texts(), IsEmpty());
    // The hidden top logs no "begin", so this count is the one from the first draw and is not
    // cleared by reset().
    EXPECT_EQ(graphics.beginCount, 1);
    top.remove(&child);
}

TEST_F(GuiTest, ADrawThatRaisesLeavesTheClipStackBalanced) {
    ProbeWidget bad("bad", Rectangle(10, 10, 10, 10));
    // The panel puts one more level between the top and the widget that raises, so several clip
    // areas are open when the exception passes through.
    Container panel;
    panel.setDimension(Rectangle(5, 5, 100, 100));
    panel.add(&bad);
    top.add(&panel);
    bad.throwOnDraw = true;
    EXPECT_THROW(gui.draw(), Exception);
    EXPECT_EQ(graphics.getClipDepth(), 0u);
    // The end of drawing is signalled in spite of the exception, so the next draw starts from a
    // clean state.
    EXPECT_EQ(graphics.endCount, 1);
    bad.throwOnDraw = false;
    graphics.reset();
    gui.draw();
    EXPECT_EQ(graphics.getClipDepth(), 0u);
    EXPECT_EQ(graphics.texts("draw"), std::vector<std::string>{"draw bad"});
    top.remove(&panel);
}

TEST_F(GuiTest, MisuseRaises) {
    Gui bare;
    // Joins message and line into one string to compare; "none" means that nothing was raised.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const Exception& e) {
            return e.getMessage() + "@" + std::to_string(e.getLine());
        }
        return std::string("none");
    };
    EXPECT_EQ(message([&] { bare.logic(); }), "No top widget set@160");
    // Graphics are missing too at this point, so the top is checked first. Once a top is set, the
    // same call complains about the graphics.
    EXPECT_EQ(message([&] { bare.draw(); }), "No top widget set@182");
    Container other;
    bare.setTop(&other);
    EXPECT_EQ(message([&] { bare.draw(); }), "No graphics set@186");
}

// The first listener deletes the widget during the press. Neither its second listener nor the top
// may then be called for that press, so the log starts with the release. That one lands on the
// top, which was never pressed and so gets no click.
TEST_F(GuiTest, AListenerThatDeletesItsWidgetEndsTheWalk) {
    auto* doomed = new Container();
    doomed->setId("doomed");
    doomed->setDimension(Rectangle(100, 100, 50, 50));
    top.add(doomed, true);
    struct Deleter : MouseListener {
        Widget* target;
        void mousePressed(MouseEvent&) override { delete target; }
    } deleter;
    deleter.target = doomed;
    doomed->addMouseListener(&deleter);
    doomed->addMouseListener(&probe);  // would be called after the delete
    top.addMouseListener(&probe);
    press(110, 110);
    release(110, 110);
    move(120, 120);
    EXPECT_FALSE(Widget::widgetExists(doomed));
    EXPECT_THAT(probe.log(), ElementsAre("released top", "entered top", "moved top"));
}

TEST_F(GuiTest, TouchesFromThePlatformQueuesReachTheWidget) {
    auto button = box("b", Rectangle(100, 100, 50, 50));
    GameInput platform;
    platform.pushPointerEvent(110, 120, GameInput::kPointerPressed, 2);
    platform.pushPointerEvent(112, 121, GameInput::kPointerMoved, 2);
    platform.pushPointerEvent(112, 121, GameInput::kPointerReleased, 2);
    // One event of the queue per frame, as the game takes them.
    for (int frame = 0; frame < 3; ++frame) {
        // The event passes from the platform queue to the GUI's input and is handled by logic() in
        // the same frame, so the order of the three touches is kept.
        input.pushGameEvent(platform.popPointerEvent());
        gui.logic();
    }
    // The press alone does not enter b; the move does. The drag stays on b, so the click still
    // follows.
    EXPECT_THAT(probe.log(), ElementsAre("pressed b", "entered b", "dragged b", "pressReleased b",
                                         "released b", "clicked b"));
    EXPECT_EQ(probe.entries()[0].x, 10);
    EXPECT_EQ(probe.entries()[0].y, 20);
    EXPECT_EQ(probe.entries()[0].touchId, 2);
}

// The test clock is never advanced here, so the second press counts as quick.
TEST_F(GuiTest, ClickCountGrowsWithQuickPressesOfOneButton) {
    auto w = box("w", Rectangle(0, 0, 100, 100));
    press(10, 10);
    EXPECT_EQ(gui.getClickCount(), 1);
    release(10, 10);
    press(10, 10);
    EXPECT_EQ(gui.getClickCount(), 2);
    // With y 150 the pointer is below w, which ends at 100.
    release(50, 150);  // on the top: no click, the count resets
    EXPECT_EQ(gui.getClickCount(), 0);
    pointer(6, 10, 10);
    EXPECT_EQ(gui.getClickCount(), 1);
    pointer(5, 10, 10);
}

}  // namespace
}  // namespace gui
