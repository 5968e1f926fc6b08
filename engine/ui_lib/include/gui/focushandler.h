#pragma once
// Which widget has the focus and which holds modal focus or modal mouse input. Game thread only.

#include <vector>

namespace gui {

class Event;
class Widget;

// Focus of one widget tree: the focusable widgets in tab order, keyboard and modal focus, and the
// pointer bookkeeping of the GUI root.
class FocusHandler {
public:
    virtual ~FocusHandler() = default;
    virtual void requestFocus(Widget* widget);
    virtual void requestModalFocus(Widget* widget);
    virtual void requestModalMouseInputFocus(Widget* widget);
    virtual void releaseModalFocus(Widget* widget);
    virtual void releaseModalMouseInputFocus(Widget* widget);
    virtual bool isFocused(const Widget* widget) const { return widget == focused_; }
    virtual Widget* getFocused() const { return focused_; }
    virtual Widget* getModalFocused() const { return modalFocused_; }
    virtual Widget* getModalMouseInputFocused() const { return modalMouseInputFocused_; }
    virtual void focusNext();
    virtual void focusPrevious();
    virtual void add(Widget* widget) { widgets_.push_back(widget); }
    virtual void remove(Widget* widget);
    virtual void focusNone();
    virtual void tabNext();
    virtual void tabPrevious();
    virtual Widget* getDraggedWidget() const { return dragged_; }
    virtual void setDraggedWidget(Widget* widget) { dragged_ = widget; }
    virtual Widget* getLastWidgetWithMouse() const { return lastWithMouse_; }
    virtual void setLastWidgetWithMouse(Widget* widget) { lastWithMouse_ = widget; }
    virtual Widget* getLastWidgetWithModalFocus() const { return lastWithModalFocus_; }
    virtual void setLastWidgetWithModalFocus(Widget* widget) { lastWithModalFocus_ = widget; }
    virtual Widget* getLastWidgetWithModalMouseInputFocus() const { return lastWithModalMouseInputFocus_; }
    virtual void setLastWidgetWithModalMouseInputFocus(Widget* widget) {
        lastWithModalMouseInputFocus_ = widget;
    }
    virtual Widget* getLastWidgetPressed() const { return lastPressed_; }
    virtual void setLastWidgetPressed(Widget* widget) { lastPressed_ = widget; }
    virtual void distributeFocusLostEvent(const Event& event);
    virtual void distributeFocusGainedEvent(const Event& event);

    const std::vector<Widget*>& getWidgets() const { return widgets_; }

private:
    // Walks cyclically from the focused index in one direction; the first widget accepted by the test
    // becomes focused (gained first, then lost). Stops unchanged when the walk returns to the start.
    template <typename Accept>
    void moveFocus(int direction, Accept accept);
    // Tabbing forward (1) or backward (-1): focusable widgets with tab-in on, inside the modal widget.
    void tab(int direction);

    std::vector<Widget*> widgets_;
    Widget* focused_ = nullptr;
    Widget* modalFocused_ = nullptr;
    Widget* modalMouseInputFocused_ = nullptr;
    Widget* dragged_ = nullptr;
    Widget* lastWithMouse_ = nullptr;
    Widget* lastWithModalFocus_ = nullptr;
    Widget* lastWithModalMouseInputFocus_ = nullptr;
    Widget* lastPressed_ = nullptr;
};

}  // namespace gui
