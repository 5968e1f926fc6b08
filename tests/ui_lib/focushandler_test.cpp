/*
 * Drives one focus handler directly and checks which widget ends up focused and which focus events
 * are sent on the way. The fixture joins four focusable widgets to the handler and lets them log
 * into a shared probe, so the order of events across different widgets can be read from one list.
 * Tests clear the probe after their set-up steps, so the log holds just the step under test.
 * Direct requests, the next/previous walk, tabbing and modal focus are covered, then what the
 * handler forgets when a widget leaves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/widgets/container.h"
#include "support/gui/probe_listener.h"
#include "support/gui/probe_widget.h"

namespace gui {
namespace {

using test::ProbeListener;
using test::ProbeWidget;
using ::testing::ElementsAre;

// Widgets A, B, C, D joined to one handler, each logging its focus events into one probe.
class FocusHandlerTest : public ::testing::Test {
protected:
    // The order of joining is the order of the walk: A, B, C, D are w(0) to w(3), and later tests
    // count on the wrap between D and A.
    void SetUp() override {
        for (const char* id : {"A", "B", "C", "D"}) {
            widgets.push_back(std::make_unique<ProbeWidget>(id));
            widgets.back()->_setFocusHandler(&focus);
            widgets.back()->setFocusable(true);
            widgets.back()->addFocusListener(&probe);
        }
    }
    // Each widget leaves the handler while handler and probe are still alive. A widget that a test
    // has already detached gets null a second time here.
    void TearDown() override {
        for (auto& w : widgets) w->_setFocusHandler(nullptr);
    }
    ProbeWidget& w(int i) { return *widgets[i]; }

    // Members are destroyed in reverse order, so the widgets go before the probe and the handler
    // they point to.
    FocusHandler focus;
    ProbeListener probe;
    std::vector<std::unique_ptr<ProbeWidget>> widgets;
};

TEST_F(FocusHandlerTest, RequestFocusSendsLostThenGained) {
    focus.requestFocus(&w(0));
    EXPECT_THAT(probe.log(), ElementsAre("focusGained A"));
    probe.clear();
    // Asking again for the widget that already has the focus sends no events.
    focus.requestFocus(&w(0));
    EXPECT_TRUE(probe.log().empty());
    focus.requestFocus(&w(2));
    EXPECT_THAT(probe.log(), ElementsAre("focusLost A", "focusGained C"));
    // A null request is no way to clear the focus: C keeps it. Other tests use focusNone() for
    // that.
    focus.requestFocus(nullptr);
    EXPECT_EQ(focus.getFocused(), &w(2));
}

// The stranger was never joined to the handler, so the request raises. B must still be focused
// afterwards, which means the check comes before the old focus is given up.
TEST_F(FocusHandlerTest, RequestFocusOfUnknownWidgetRaisesAndChangesNothing) {
    ProbeWidget stranger;
    focus.requestFocus(&w(1));
    try {
        focus.requestFocus(&stranger);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Trying to focus a none existing widget.");
        EXPECT_EQ(e.getFilename(), "engine/ui_lib/src/focushandler");
        EXPECT_EQ(e.getLine(), 95);
    }
    EXPECT_EQ(focus.getFocused(), &w(1));
}

// The walk sends gained before lost, the reverse of requestFocus(). With B unfocusable, the step
// from A lands on C.
TEST_F(FocusHandlerTest, FocusNextSendsGainedBeforeLostAndSkipsUnfocusable) {
    w(1).setFocusable(false);
    focus.requestFocus(&w(0));
    probe.clear();
    focus.focusNext();
    EXPECT_THAT(probe.log(), ElementsAre("focusGained C", "focusLost A"));
    focus.focusNext();
    focus.focusNext();  // D, then wraps to A
    EXPECT_EQ(focus.getFocused(), &w(0));
}

// The walk finds no candidate besides A in either direction, so it must end without sending A a
// lost and gained pair.
TEST_F(FocusHandlerTest, FocusNextWithOnlyTheFocusedFocusableChangesNothing) {
    for (int i = 1; i < 4; ++i) w(i).setFocusable(false);
    focus.requestFocus(&w(0));
    probe.clear();
    focus.focusNext();
    focus.focusPrevious();
    EXPECT_TRUE(probe.log().empty());
    EXPECT_EQ(focus.getFocused(), &w(0));
}

TEST_F(FocusHandlerTest, FocusPreviousStepsBackAndWraps) {
    focus.requestFocus(&w(1));
    focus.focusPrevious();
    EXPECT_EQ(focus.getFocused(), &w(0));
    focus.focusPrevious();
    EXPECT_EQ(focus.getFocused(), &w(3));
    focus.focusNone();
    focus.focusPrevious();
    EXPECT_EQ(focus.getFocused(), &w(3)) << "from none the walk starts at the last widget";
    focus.focusNone();
    focus.focusNext();
    EXPECT_EQ(focus.getFocused(), &w(0)) << "from none the walk starts at the first widget";
}

TEST_F(FocusHandlerTest, TabbingHonoursTabFlagsAndModalFocus) {
    focus.requestFocus(&w(0));
    // The flag of the focused widget is asked first: with tab-out off, A keeps the focus although
    // B could take it.
    w(0).setTabOutEnabled(false);
    focus.tabNext();
    EXPECT_EQ(focus.getFocused(), &w(0));
    w(0).setTabOutEnabled(true);
    w(1).setTabInEnabled(false);
    probe.clear();
    focus.tabNext();
    EXPECT_THAT(probe.log(), ElementsAre("focusGained C", "focusLost A"));
    // B still refuses tab-in, so the step back from C passes over it to A; the next one wraps from
    // A to D.
    focus.tabPrevious();
    EXPECT_EQ(focus.getFocused(), &w(0));
    focus.tabPrevious();
    EXPECT_EQ(focus.getFocused(), &w(3));
}

TEST_F(FocusHandlerTest, TabNextStaysInsideTheModalWindow) {
    Container window;
    ProbeWidget inner1("in1");
    ProbeWidget inner2("in2");
    window._setFocusHandler(&focus);
    inner1.setFocusable(true);
    inner2.setFocusable(true);
    // Adding to a window that already has the handler joins the children to it too; otherwise the
    // request for inner1 would raise as for an unknown widget.
    window.add(&inner1);
    window.add(&inner2);
    focus.requestFocus(&inner1);
    window.requestModalFocus();
    focus.tabNext();
    EXPECT_EQ(focus.getFocused(), &inner2);
    // A to D are joined and focusable as well, so going from inner2 back to inner1 shows that the
    // walk leaves out widgets beyond the modal window.
    focus.tabNext();
    EXPECT_EQ(focus.getFocused(), &inner1);
    // The children are locals destroyed before the window, so it has to let go of them first.
    window.clear(false);
    window._setFocusHandler(nullptr);
}

TEST_F(FocusHandlerTest, ModalFocusIsExclusive) {
    focus.requestFocus(&w(3));
    focus.requestModalFocus(&w(0));
    EXPECT_EQ(focus.getFocused(), nullptr) << "focus outside the modal widget is dropped";
    try {
        focus.requestModalFocus(&w(1));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Another widget already has modal focus.");
        EXPECT_EQ(e.getLine(), 119);
    }
    EXPECT_EQ(focus.getModalFocused(), &w(0));
    // A repeated request by the holder is accepted; the exception is for a different widget.
    focus.requestModalFocus(&w(0));
    focus.requestModalMouseInputFocus(&w(0));
    try {
        focus.requestModalMouseInputFocus(&w(1));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Another widget already has modal input focus.");
        EXPECT_EQ(e.getLine(), 136);
    }
    // A release by a widget that does not hold the modal focus is ignored.
    focus.releaseModalFocus(&w(1));
    EXPECT_EQ(focus.getModalFocused(), &w(0));
    focus.releaseModalFocus(&w(0));
    focus.releaseModalMouseInputFocus(&w(0));
    EXPECT_EQ(focus.getModalFocused(), nullptr);
    EXPECT_EQ(focus.getModalMouseInputFocused(), nullptr);
}

// One widget is put in four roles at once, then detached. Each role must read null afterwards, or
// the handler would keep a pointer to a widget that may be destroyed.
TEST_F(FocusHandlerTest, RemoveLeavesNoReferenceBehind) {
    focus.requestFocus(&w(2));
    focus.setDraggedWidget(&w(2));
    focus.setLastWidgetPressed(&w(2));
    focus.setLastWidgetWithMouse(&w(2));
    probe.clear();
    w(2)._setFocusHandler(nullptr);
    EXPECT_TRUE(probe.log().empty()) << "removal sends no focus event";
    EXPECT_EQ(focus.getFocused(), nullptr);
    EXPECT_EQ(focus.getDraggedWidget(), nullptr);
    EXPECT_EQ(focus.getLastWidgetPressed(), nullptr);
    EXPECT_EQ(focus.getLastWidgetWithMouse(), nullptr);
    EXPECT_EQ(focus.getWidgets().size(), 3u);
}

}  // namespace
}  // namespace gui
