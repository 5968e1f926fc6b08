/*
 * Exercises Container with probe widgets and listeners that log what happens to them. Adding a
 * child makes the container its parent and death listener and hands down the focus handler and
 * draw factors, and through that death event a child deleted elsewhere leaves the child, owned and
 * timed lists. Event handlers and timers are called directly and time comes from a test clock, so
 * no test waits. Children on the stack are added without ownership, while children created with
 * new are handed over to the container.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/widgets/container.h"
#include "support/gui/mouse_event.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"
#include "support/gui/recording_graphics.h"
#include "support/gui/test_clock.h"

namespace gui {
namespace {

using test::mouseEvent;
using test::ProbeListener;
using test::ProbeWidget;
using test::RecordingGraphics;
using ::testing::ElementsAre;

// Passes when the call throws an Exception with the missing-child message. A call that returns
// normally is recorded as a failure, and an exception of another type is not caught here.
void expectNoSuchWidget(const std::function<void()>& call) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "There is no such widget in this container.");
        EXPECT_EQ(e.getFunction(), "?");
    }
}

// Keeps the list order, so ElementsAre on the result checks the stacking order as well as the
// membership.
std::vector<std::string> ids(const BasicContainer::WidgetList& list) {
    std::vector<std::string> out;
    for (Widget* w : list) out.push_back(w->getId());
    return out;
}

TEST(ContainerTest, AddSetsParentFocusHandlerAndFactors) {
    FocusHandler focus;
    Container c;
    c._setFocusHandler(&focus);
    const ViewFactors scaled{2, 2, 10, 10};
    c.setViewFactors(&scaled);
    ProbeWidget w("w");
    c.add(&w);
    EXPECT_EQ(w.getParent(), &c);
    EXPECT_EQ(w._getFocusHandler(), &focus);
    EXPECT_EQ(*w.getDrawFactors(), scaled);
    // This registration is how the container learns that a child was deleted by someone else;
    // removal has to undo it, as checked further down.
    EXPECT_THAT(w.getDeathListeners(), ElementsAre(&c));
    // Adding null is ignored: the child count stays at one.
    c.add(nullptr);
    EXPECT_EQ(c.getChildren().size(), 1u);

    // An internal handler takes over the children.
    FocusHandler internal;
    c.setInternalFocusHandler(&internal);
    EXPECT_EQ(w._getFocusHandler(), &internal);
    // Without an internal handler the children fall back to the one the container was given from
    // outside, so the container must remember both.
    c.setInternalFocusHandler(nullptr);
    EXPECT_EQ(w._getFocusHandler(), &focus);

    c.remove(&w);
    EXPECT_EQ(w.getParent(), nullptr);
    EXPECT_EQ(w._getFocusHandler(), nullptr);
    EXPECT_TRUE(w.getDeathListeners().empty());
    expectNoSuchWidget([&] { c.remove(&w); });
    c._setFocusHandler(nullptr);
}

TEST(ContainerTest, DeletesExactlyTheOwnedChildren) {
    // Declared before the widgets it listens to, so it still exists when kept is destroyed at the
    // end of the test.
    ProbeListener deaths;
    ProbeWidget kept("kept");
    kept.addDeathListener(&deaths);
    {
        // The inner scope ends the container's life while kept lives on; the death log then shows
        // which of the two children went with it.
        Container c;
        auto* owned = new ProbeWidget("owned");
        owned->addDeathListener(&deaths);
        c.add(owned, true);
        c.add(&kept, false);
        EXPECT_THAT(ids(c.getOwnedChildren()), ElementsAre("owned"));
    }
    EXPECT_THAT(deaths.log(), ElementsAre("death owned"));
    EXPECT_EQ(kept.getParent(), nullptr);
    EXPECT_TRUE(Widget::widgetExists(&kept));
}

TEST(ContainerTest, OwnedChildDeletedElsewhereIsNotDeletedAgain) {
    Container c;
    auto* owned = new ProbeWidget("owned");
    c.add(owned, true);
    delete owned;  // its death takes it out of both lists
    EXPECT_FALSE(c.hasChildren());
    EXPECT_TRUE(c.getOwnedChildren().empty());
    c.clear(true);  // and ASan would report a second delete here
}

TEST(ContainerTest, RemoveWithDeletionAndClear) {
    Container c;
    auto* a = new ProbeWidget("a");
    auto* b = new ProbeWidget("b");
    ProbeWidget d("d");
    c.add(a, true);
    c.add(b, true);
    c.add(&d);
    c.remove(a, true);
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("b", "d"));
    c.remove(b, false);
    EXPECT_TRUE(c.getOwnedChildren().empty()) << "a child removed without deletion leaves the owned list";
    // After removal without deletion the widget belongs to the test again.
    delete b;
    // Deletion applies to owned children; d lives on the stack and was added without ownership, so
    // it is merely detached.
    c.clear(true);
    EXPECT_FALSE(c.hasChildren());
    EXPECT_EQ(d.getParent(), nullptr);
}

TEST(ContainerTest, DeathOfAStrangerIsIgnored) {
    Container c;
    ProbeWidget child("child");
    ProbeWidget stranger("stranger");
    c.add(&child);
    // A container registered as death listener of a widget that is not its child (or no longer is):
    // the destructor of that widget must not raise.
    auto* other = new ProbeWidget("other");
    other->addDeathListener(&c);
    delete other;
    // Delivers a death event directly for a living widget that was never a child; the child list
    // must stay as it is.
    c.death(Event(&stranger));
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("child"));
}

TEST(ContainerTest, FindWidgetById) {
    Container root;
    Container first;
    Container second;
    ProbeWidget empty("");
    ProbeWidget deepDup("dup");
    ProbeWidget laterDup("dup");
    ProbeWidget leaf("leaf");
    first.setId("first");
    second.setId("second");
    root.add(&empty);
    root.add(&first);
    root.add(&laterDup);
    root.add(&second);
    first.add(&deepDup);
    second.add(&leaf);
    // An empty id never matches, although the first child of root has exactly that id.
    EXPECT_EQ(root.findWidgetById(""), nullptr);
    EXPECT_EQ(root.findWidgetById("dup"), &deepDup) << "depth first: the first child's subtree wins";
    // The second argument limits the search to direct children, so the duplicate inside first is
    // passed over and the later one under root is found.
    EXPECT_EQ(root.findWidgetById("dup", true), &laterDup);
    EXPECT_EQ(root.findWidgetById("leaf"), &leaf);
    EXPECT_EQ(root.findWidgetById("leaf", true), nullptr);
    EXPECT_EQ(root.findWidgetById("second"), &second);
    EXPECT_EQ(root.findWidgetById("none"), nullptr);
}

TEST(ContainerTest, TheTreeRevisionMovesOnEveryChangeASearchByIdCouldSee) {
    Container root;
    auto* a = new ProbeWidget("a");
    auto* b = new ProbeWidget("b");
    root.add(a, true);
    root.add(b, true);
    // The rows run in order on one tree and depend on each other: b is gone after the remove row
    // and a after the delete row, so later rows must not touch them. The widget added by the
    // second row is still there for clear to remove, which makes that row a real change too.
    const struct {
        const char* change;
        std::function<void()> apply;
        bool moves;
    } cases[] = {
        {"setId", [&] { a->setId("renamed"); }, true},
        {"add", [&] { root.add(new ProbeWidget("c"), true); }, true},
        {"moveToTop", [&] { root.moveToTop(a); }, true},
        {"moveToBottom", [&] { root.moveToBottom(a); }, true},
        {"remove", [&] { root.remove(b, true); }, true},
        {"delete a child", [&] { delete a; }, true},
        {"clear", [&] { root.clear(true); }, true},
        {"position, size, caption, visibility", [&] {
             root.setPosition(3, 4);
             root.setSize(5, 6);
             root.setCaption("x");
             root.setVisible(false);
         }, false},
    };
    for (const auto& c : cases) {
        // The counter belongs to the class, not to one tree, so a row compares it before and after
        // its own change; how far it moves does not matter.
        const uint64_t before = Widget::treeRevision();
        c.apply();
        EXPECT_EQ(Widget::treeRevision() != before, c.moves) << c.change;
    }
}

TEST(ContainerTest, ChildOrder) {
    Container c;
    ProbeWidget a("a"), b("b"), d("d");
    c.add(&a);
    c.add(&b);
    c.add(&d);
    // Up leads to the front of the list and down to its back. The first child cannot go further up
    // nor the last further down, so both calls leave the order alone.
    c.moveUp(&a);
    c.moveDown(&d);
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("a", "b", "d"));
    // The top is the back of the list, the child drawn last; d is already there.
    c.moveToTop(&d);
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("a", "b", "d"));
    c.moveToTop(&a);
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("b", "d", "a"));
    // The child asks its parent to do the move: b, d, a becomes d, b, a.
    d.requestMoveToBottom();
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("d", "b", "a"));
    ProbeWidget stranger;
    expectNoSuchWidget([&] { c.moveToTop(&stranger); });
    expectNoSuchWidget([&] { c.moveToBottom(&stranger); });
    EXPECT_THAT(ids(c.getChildren()), ElementsAre("d", "b", "a"));
}

TEST(ContainerTest, WidgetAtHonoursScaleVisibilityAndOrder) {
    Container root;
    root.setDimension(Rectangle(0, 0, 400, 400));
    Container panel;
    panel.setDimension(Rectangle(100, 100, 100, 100));
    root.add(&panel);
    ProbeWidget under("under", Rectangle(10, 10, 20, 20));
    ProbeWidget over("over", Rectangle(10, 10, 20, 20));
    ProbeWidget hidden("hidden", Rectangle(50, 50, 20, 20));
    panel.add(&under);
    panel.add(&over);
    panel.add(&hidden);
    hidden.setVisible(false);
    EXPECT_EQ(root.getWidgetAt(150, 150), &panel);
    EXPECT_EQ(panel.getWidgetAt(15, 15), &over) << "topmost first";
    // The child starts at 10 and is 20 wide, so 30 is its far edge, which still counts as inside.
    EXPECT_EQ(panel.getWidgetAt(30, 30), &over) << "far edges count";
    EXPECT_EQ(panel.getWidgetAt(55, 55), nullptr) << "an invisible child is never found";
    EXPECT_EQ(panel.getWidgetAt(101, 5), nullptr) << "outside the children area";

    // Panel drawn at twice its size about its top-left corner (100, 100): the child at (10..30) is
    // drawn at (20..60).
    panel.setViewFactor(0, 2, 2, 0, 0);
    EXPECT_EQ(*over.getDrawFactors(), (ViewFactors{2, 2, 100, 100}));
    EXPECT_EQ(panel.getWidgetAt(50, 50), &over);
    // This point hit the child at normal size, but the child now begins at 20.
    EXPECT_EQ(panel.getWidgetAt(15, 15), nullptr);
    // The hidden child spans 50 to 70 and would be drawn at 100 to 140, so 110 would find it if it
    // were visible.
    EXPECT_EQ(panel.getWidgetAt(110, 110), nullptr) << "hidden stays hidden when scaled";
    // The panel starts at 100 and its 100 pixels are doubled, so it reaches 300, while its own
    // dimension ends at 200.
    EXPECT_EQ(root.getWidgetAt(290, 290), &panel) << "the scaled panel covers up to 300";
}

TEST(ContainerTest, DrawFactorsReachTheChildren) {
    Container outer;
    Container inner;
    ProbeWidget leaf;
    outer.add(&inner);
    inner.add(&leaf);
    // The leaf sits two levels down, so the factors have to be passed on by inner as well as by
    // outer.
    const ViewFactors f{0.5f, 0.5f, 40, 30};
    outer.setViewFactors(&f);
    EXPECT_EQ(*inner.getDrawFactors(), f);
    EXPECT_EQ(*leaf.getDrawFactors(), f);
    const ViewFactors g{3, 3, 1, 1};
    outer.setDrawFactors(&g);
    EXPECT_EQ(*leaf.getDrawFactors(), g);
}

TEST(ContainerTest, DrawChildrenClipsEachVisibleChild) {
    Container c;
    c.setDimension(Rectangle(0, 0, 100, 80));
    c.setBaseColor(Color(1, 2, 3, 255));
    ProbeWidget framed("framed", Rectangle(10, 10, 20, 20));
    framed.setFrameSize(2);
    ProbeWidget hidden("hidden", Rectangle(0, 0, 5, 5));
    hidden.setVisible(false);
    ProbeWidget outside("outside", Rectangle(200, 0, 10, 10));
    c.add(&framed);
    c.add(&hidden);
    c.add(&outside);
    RecordingGraphics g;
    g.pushClipArea(Rectangle(0, 0, 100, 80));
    c.draw(&g);
    g.popClipArea();
    // The frame is drawn in the frame colour inside the grown clip area, relative to its outer corner.
    EXPECT_THAT(g.texts(), ElementsAre("push 0,0,100,80", "color 1,2,3,255", "fill 0,0,100,80",
                                       "push 0,0,100,80", "push 8,8,24,24", "color 128,128,144,255",
                                       "fill 0,0,24,2", "fill 0,22,24,2", "fill 0,2,2,20", "fill 22,2,2,20",
                                       "pop", "push 10,10,20,20", "draw framed", "pop",
                                       "push 200,0,10,10 empty", "pop", "pop", "pop"));
    EXPECT_EQ(g.getClipDepth(), 0u);
}

TEST(ContainerTest, TransparentContainerDrawsOnlyChildren) {
    Container c;
    c.setDimension(Rectangle(0, 0, 50, 50));
    c.setOpaque(false);
    ProbeWidget w("w", Rectangle(1, 1, 5, 5));
    c.add(&w);
    RecordingGraphics g;
    // Leaves pushes and pops out of the log, so just the drawing calls remain to compare.
    g.recordClip = false;
    c.draw(&g);
    EXPECT_THAT(g.texts(), ElementsAre("draw w"));
}

TEST(ContainerTest, LogicRunsEveryChild) {
    Container c;
    ProbeWidget a, b;
    c.add(&a);
    c.add(&b);
    c.logic();
    c.logic();
    EXPECT_EQ(a.logicCount, 2);
    EXPECT_EQ(b.logicCount, 2);
}

TEST(ContainerTest, SetChildrenVisibleRecursesButLeavesTheContainer) {
    Container c;
    Container inner;
    ProbeWidget a, b;
    c.add(&a);
    c.add(&inner);
    // b is a grandchild, so hiding it takes recursion through inner.
    inner.add(&b);
    c.setChildrenVisible(false);
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    EXPECT_TRUE(c.isVisible());
}

TEST(ContainerTest, TimedWidgets) {
    test::TestClock clock(1000);
    Container c;
    ProbeWidget a("a"), b("b");
    c.add(&a);
    c.add(&b);
    c.showForDuration(&a, 100);
    c.showForDuration(&b, 100);
    // A null widget adds no entry; the list below still has two.
    c.showForDuration(nullptr, 5);
    EXPECT_EQ(c.getTimedWidgets().size(), 2u);
    clock.advance(90);
    c.showForDuration(&a, 100);  // restarts a's timer
    clock.advance(20);           // b: 110 ms, a: 20 ms
    c.expireTimedWidgets();
    EXPECT_FALSE(b.isVisible());
    EXPECT_TRUE(a.isVisible());
    // Now 120 ms have passed since a was restarted, which is more than its 100.
    clock.advance(100);
    c.expireTimedWidgets();
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(c.getTimedWidgets().empty());

    // Two due at once go in consecutive calls; exactly the duration is not yet due.
    a.setVisible(true);
    c.showForDuration(&a, 50);
    // b was hidden when its first timer ran out and the test does not show it again, so the
    // visibility check below also proves that showForDuration makes a widget visible.
    c.showForDuration(&b, 50);
    clock.advance(50);
    c.expireTimedWidgets();
    EXPECT_TRUE(a.isVisible() && b.isVisible());
    clock.advance(1);
    c.expireTimedWidgets();
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(b.isVisible());
    c.expireTimedWidgets();
    EXPECT_FALSE(b.isVisible());
}

TEST(ContainerTest, TimedWidgetDeletedOrRemovedLeavesTheList) {
    test::TestClock clock(1000);
    Container c;
    auto* a = new ProbeWidget("a");
    ProbeWidget b("b");
    c.add(a, true);
    c.add(&b);
    c.showForDuration(a, 10);
    c.showForDuration(&b, 10);
    delete a;
    c.remove(&b);
    EXPECT_TRUE(c.getTimedWidgets().empty());
    clock.advance(100);
    // Both timers would be due by now. The call must not reach the deleted widget through a stale
    // entry.
    c.expireTimedWidgets();
}

TEST(ContainerTest, PressedContainerGrowsByTheSquareOfTheTouchScaleAndRestoresExactly) {
    Container parent;
    Container c;
    c.setDimension(Rectangle(10, 10, 100, 40));
    parent.add(&c);
    c.setTouchScale(1.1f, 1.1f, 1);
    // A copy, because the press changes the factors in place of the ones compared after the
    // release.
    const ViewFactors before = *c.getViewFactors();
    MouseEvent press = mouseEvent(&c, MouseEvent::PRESSED, 1, 5, 5);
    c.mousePressed(press);
    EXPECT_TRUE(press.isConsumed());
    // The press applies the touch scale twice: 1.1 * 1.1 = 1.21.
    EXPECT_FLOAT_EQ(c.getViewFactors()->scaleX, 1.21f);
    EXPECT_FLOAT_EQ(c.getDrawFactors()->scaleY, 1.21f);
    EXPECT_FLOAT_EQ(c.getPressFeedbackX(), 1.21f);
    MouseEvent release = mouseEvent(&c, MouseEvent::RELEASED, 1, 5, 5);
    c.mouseReleased(release);
    // Compared exactly, not approximately: scaling back by division could leave a rounding error
    // that grows with repeated presses, so the former factors have to come back unchanged.
    EXPECT_EQ(*c.getViewFactors(), before);
    EXPECT_FLOAT_EQ(c.getPressFeedbackX(), 1);
}

TEST(ContainerTest, PressDragReleaseReportTouchesAndAction) {
    test::TestClock clock(1000);
    Container c;
    c.setId("c");
    c.setDimension(Rectangle(0, 0, 100, 100));
    ProbeListener probe;
    c.addMouseEventListener(&probe);
    c.addActionListener(&probe);
    c.setPointerInside(true);
    MouseEvent press = mouseEvent(&c, MouseEvent::PRESSED, 1, 5, 5);
    c.mousePressed(press);
    MouseEvent drag = mouseEvent(&c, MouseEvent::DRAGGED, 1, 12, 5);
    c.mouseDragged(drag);
    MouseEvent release = mouseEvent(&c, MouseEvent::RELEASED, 1, 12, 5);
    c.mouseReleased(release);
    EXPECT_THAT(probe.log(), ElementsAre("touch c", "touch c", "action c", "touch c"));
    // Entry 2 is the action, which the release raises before its own touch event; the touches are
    // therefore entries 0, 1 and 3.
    EXPECT_EQ(probe.entries()[0].type, 4);
    EXPECT_EQ(probe.entries()[1].type, 7);
    EXPECT_EQ(probe.entries()[3].type, 3);

    // After the pointer left, press and drag are not reported but the release is, and an exit
    // cancels the click.
    probe.clear();
    c.setPointerInside(false);
    clock.advance(10);
    c.mousePressed(press);
    // The drag event stands in for the exit. Because the click is cancelled, the release below
    // adds a touch but no action.
    c.mouseExited(drag);
    c.mouseDragged(drag);
    c.mouseReleased(release);
    EXPECT_THAT(probe.log(), ElementsAre("touch c"));
}

TEST(ContainerTest, SlideNeedsMoreThanTenPixels) {
    struct Case {
        float dx, dy;
        bool slide;
    } cases[] = {{10, 10, false}, {-10, 0, false}, {11, 0, true}, {0, -11, true}, {30, 40, true}};
    for (const Case& c : cases) {
        Container box;
        box.setId("box");
        ProbeListener probe;
        box.addMouseEventListener(&probe);
        box.setPointerInside(true);
        MouseEvent press = mouseEvent(&box, MouseEvent::PRESSED, 1, 20, 20, 1000);
        MouseEvent release = mouseEvent(&box, MouseEvent::RELEASED, 1, 20 + c.dx, 20 + c.dy, 1250);
        box.mousePressReleased(press, release);
        if (!c.slide) {
            EXPECT_TRUE(probe.entries().empty()) << c.dx << "," << c.dy;
            continue;
        }
        ASSERT_EQ(probe.entries().size(), 1u);
        const auto& e = probe.entries()[0];
        EXPECT_EQ(e.type, MouseEvent::TOUCH_SLIDE);
        // The event carries the distance moved, not the release position: for 30,40 the release is
        // at 50,60 and the event says 30,40.
        EXPECT_EQ(e.x, c.dx);
        EXPECT_EQ(e.y, c.dy);
        EXPECT_EQ(e.touchId, 1);
    }
}

TEST(ContainerTest, FocusNextAndPreviousAmongChildren) {
    FocusHandler focus;
    Container c;
    c._setFocusHandler(&focus);
    ProbeWidget a("a"), b("b"), d("d");
    for (ProbeWidget* w : {&a, &b, &d}) {
        w->setFocusable(true);
        c.add(w);
    }
    c.focusNext();
    EXPECT_EQ(focus.getFocused(), &b) << "with nothing focused the first child is not considered";
    c.focusNext();
    EXPECT_EQ(focus.getFocused(), &d);
    // From the last child the focus wraps round to the first, and focusPrevious below wraps back
    // the other way.
    c.focusNext();
    EXPECT_EQ(focus.getFocused(), &a);
    c.focusPrevious();
    EXPECT_EQ(focus.getFocused(), &d);
    focus.focusNone();
    // With nothing focused the search starts from the first child, so one step back wraps to the
    // last, just as one step forward led to b.
    c.focusPrevious();
    EXPECT_EQ(focus.getFocused(), &d);
    b.setFocusable(false);
    a.setFocusable(false);
    c.focusNext();
    EXPECT_EQ(focus.getFocused(), &d) << "the only focusable child keeps the focus";
    // The children are on the stack and not owned, so they are detached without deletion.
    c.clear(false);
    c._setFocusHandler(nullptr);
}

TEST(ContainerTest, ShowWidgetPartMovesTheChildIntoView) {
    Container c;
    c.setDimension(Rectangle(0, 0, 100, 100));
    ProbeWidget w("w", Rectangle(50, 50, 200, 200));
    c.add(&w);
    // The part is given relative to the child: 50 + 40 + 20 = 110 against a width of 100, so the
    // child moves left by 10. Vertically it covers 60 to 80, which already fits, so y stays.
    w.showPart(Rectangle(40, 10, 20, 20));  // right edge at 110: 10 too far
    EXPECT_EQ(w.getX(), 40);
    EXPECT_EQ(w.getY(), 50);
    // The child is now at 40, so the part starts at 40 - 50 = -10 and the child moves right by 10.
    w.showPart(Rectangle(-50, 0, 10, 10));  // left of the area
    EXPECT_EQ(w.getX(), 50);
}

}  // namespace
}  // namespace gui
