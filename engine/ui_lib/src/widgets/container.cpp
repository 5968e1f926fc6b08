/*
 * Holds child widgets, draws them over an optional background, and can show a child for a limited
 * time. Timed children sit in a list with their start tick and duration; the list is checked only
 * when the container draws, so a widget is hidden at the first draw that finds it overdue.
 * Removing a widget or clearing the container drops the timed entries too. The mouse handlers
 * report touch, slide and action events and consume presses, releases and drags.
 */
#include "gui/widgets/container.h"

#include "engine_util/Clock.h"
#include "gui/graphics.h"

namespace gui {

Container::Container() {
    setWidgetType("Container");
    addMouseListener(this);
}

Container::~Container() {
    timedWidgets_.clear();
}

void Container::draw(Graphics* graphics) {
    // Runs before the children are drawn, so a widget that has just expired is already hidden in
    // this frame.
    expireTimedWidgets();
    if (opaque_ && !drawImageBackground(graphics)) {
        // The plain fill draws unscaled.
        static const ViewFactors unscaled;
        graphics->setColor(getBaseColor());
        graphics->fillRectangle(Rectangle(0, 0, dimension_.width, dimension_.height), &unscaled,
                                static_cast<int>(getCornerRadius()));
    }
    drawIcon(graphics, 0);
    drawChildren(graphics);
}

void Container::remove(Widget* widget, bool deleteIt) {
    // The base is told not to delete, so the timed entry is dropped before the widget is destroyed
    // below.
    BasicContainer::remove(widget, false);
    dropTimedEntry(widget);
    if (deleteIt) delete widget;
}

void Container::clear(bool deleteOwned) {
    BasicContainer::clear(deleteOwned);
    timedWidgets_.clear();
}

void Container::add(Widget* widget, int x, int y, bool owned) {
    if (widget == nullptr) return;
    widget->setPosition(x, y);
    add(widget, owned);
}

void Container::dropTimedEntry(Widget* widget) {
    timedWidgets_.remove_if([widget](const TimedWidget& t) { return t.widget == widget; });
}

void Container::showForDuration(Widget* widget, uint32_t milliseconds) {
    if (widget == nullptr) return;
    widget->setVisible(true);
    const uint32_t now = getTickCount();
    for (TimedWidget& t : timedWidgets_) {
        // A widget has at most one entry: showing it again restarts its time with the new
        // duration.
        if (t.widget == widget) {
            t.duration = milliseconds;
            t.start = now;
            return;
        }
    }
    timedWidgets_.push_back({widget, milliseconds, now});
}

void Container::expireTimedWidgets() {
    if (timedWidgets_.empty()) return;
    const uint32_t now = getTickCount();
    for (auto it = timedWidgets_.begin(); it != timedWidgets_.end(); ++it) {
        // Unsigned subtraction survives a wrap of the tick counter: start 0xFFFFFFF0 and now 0x10
        // give 32 elapsed. A duration of 100 expires at 101.
        if (it->duration < now - it->start) {
            Widget* widget = it->widget;
            // The pointer was copied first because erase invalidates it. The loop must then end,
            // so one widget expires per draw and others wait for the next.
            timedWidgets_.erase(it);
            if (widgetExists(widget)) widget->setVisible(false);
            return;
        }
    }
}

void Container::mousePressed(MouseEvent& event) {
    handlePress(event);
    distributeTouchEvent(event, TOUCH_PRESS, isPointerInside());
    event.consume();
    if (event.getButton() == MouseEvent::LEFT && isTouchScaling() && widgetExists(this)) applyPressFeedback();
}

void Container::mouseReleased(MouseEvent& event) {
    handleRelease(event);
    if (event.getButton() == MouseEvent::LEFT) distributeActionEvent();
    // An action listener may have deleted the container.
    if (!widgetExists(this)) return;
    distributeTouchEvent(event, TOUCH_RELEASE, isPointerInside());
    event.consume();
    // handleRelease has restored the factors from before the press, feedback included.
}

void Container::mouseDragged(MouseEvent& event) {
    isClick(event);
    distributeTouchEvent(event, TOUCH_DRAG, isPointerInside());
    event.consume();
}

void Container::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    distributeSlideEvent(press, release, isPointerInside());
}

void Container::mouseEntered(MouseEvent& event) {
    setPressMayClick(true);
}

void Container::mouseExited(MouseEvent& event) {
    setPressMayClick(false);
}

}  // namespace gui
