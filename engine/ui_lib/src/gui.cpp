/*
 * Runs input, logic and drawing for a tree of widgets under a single top widget. logic() first
 * settles changes of modal focus, then drains the key queue and the mouse queue, and last runs the
 * widgets' own logic. A mouse input is mapped to a source widget, and distributeMouseEvent carries
 * the event from there up through the ancestors until the root or a modal limit stops it; keys
 * climb in a similar way from the focused widget. The focus handler and the list of widgets under
 * the pointer hold state between inputs. Listeners may delete widgets, hence the many
 * Widget::widgetExists tests.
 */
#include "gui/gui.h"

#include <algorithm>

#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/graphics.h"
#include "gui/listeners.h"
#include "gui/widget.h"
#include "pointerqueue.h"

namespace gui {

namespace {

constexpr const char* kFile = "engine/ui_lib/src/gui";

bool isQueued(const Widget* w) {
    const auto& q = widgetsUnderPointer();
    return std::find(q.begin(), q.end(), w) != q.end();
}

// Press feedback now applied to the widget and its ancestors: the pointer is mapped as if the widgets
// were not grown by it, so a press, its drags and its release see the same coordinates.
void pressFeedback(const Widget* w, float& fx, float& fy) {
    fx = 1;
    fy = 1;
    for (; w != nullptr; w = w->getParent()) {
        fx *= w->getPressFeedbackX();
        fy *= w->getPressFeedbackY();
    }
}

}  // namespace

Gui::Gui()
    : focusHandler_(std::make_unique<FocusHandler>()),
      rememberedPress_(nullptr, false, false, false, false, 0, 0, 0, 0, 0, 0, 1) {}

Gui::~Gui() {
    // The top widget may outlive this object and was given a raw pointer to the focus handler, so
    // it is detached before the handler is destroyed.
    if (top_ != nullptr && Widget::widgetExists(top_)) setTop(nullptr);
}

void Gui::setTop(Widget* top) {
    // Detaching comes before attaching, so passing the current top again leaves it with its
    // handler. An old top that has been deleted is skipped, since top_ would then dangle.
    if (top_ != nullptr && Widget::widgetExists(top_)) top_->_setFocusHandler(nullptr);
    if (top != nullptr) top->_setFocusHandler(focusHandler_.get());
    top_ = top;
}

void Gui::logic() {
    if (top_ == nullptr) throw Exception("No top widget set", "?", kFile, 160);
    handleModalFocus();
    handleModalMouseInputFocus();
    if (input_ != nullptr) {
        input_->_pollInput();
        handleKeyInput();
        handleMouseInput();
    }
    top_->logic();
}

void Gui::draw() {
    if (top_ == nullptr) throw Exception("No top widget set", "?", kFile, 182);
    if (graphics_ == nullptr) throw Exception("No graphics set", "?", kFile, 186);
    if (!top_->isVisible()) return;
    graphics_->_beginDraw();
    const size_t depth = graphics_->getClipDepth();
    try {
        const Rectangle& d = top_->getDimension();
        const float f = static_cast<float>(top_->getFrameSize());
        // The frame lies outside the widget's dimension and gets a clip area grown by f on each
        // side: with f 2, 100 by 50 at (10, 10) becomes 104 by 54 at (8, 8). It is popped before
        // the content clip is pushed, because a nested push would be offset by it.
        if (f > 0) {
            graphics_->pushClipArea(Rectangle(d.x - f, d.y - f, d.width + 2 * f, d.height + 2 * f));
            top_->drawFrame(graphics_);
            graphics_->popClipArea();
        }
        graphics_->pushClipArea(top_->getDimension());
        top_->draw(graphics_);
        graphics_->popClipArea();
    } catch (...) {
        // A draw that raises leaves the clip stack as _beginDraw made it and ends the pass.
        while (graphics_->getClipDepth() > depth) graphics_->popClipArea();
        graphics_->_endDraw();
        throw;
    }
    graphics_->_endDraw();
}

void Gui::focusNone() {
    focusHandler_->focusNone();
}

void Gui::handleMouseInput() {
    while (!input_->isMouseQueueEmpty()) {
        const MouseInput input = input_->dequeueMouseInput();
        // Position and touch id are kept because modal changes, handled in logic() without an
        // input at hand, send enter and exit events with them.
        lastMouseX_ = static_cast<float>(input.getX());
        lastMouseY_ = static_cast<float>(input.getY());
        touchId_ = input.getTouchId();
        switch (input.getType()) {
            case MouseInput::MOVED:
                handleMouseMoved(input);
                break;
            case MouseInput::PRESSED:
                handleMousePressed(input);
                break;
            case MouseInput::RELEASED:
                handleMouseReleased(input);
                break;
            case MouseInput::WHEEL_MOVED_DOWN:
                handleMouseWheelMovedDown(input);
                break;
            case MouseInput::WHEEL_MOVED_UP:
                handleMouseWheelMovedUp(input);
                break;
            default:
                throw Exception("Unknown mouse input type.", "?", kFile, 272);
        }
    }
}

void Gui::handleKeyInput() {
    while (!input_->isKeyQueueEmpty()) {
        const KeyInput input = input_->dequeueKeyInput();
        shiftPressed_ = input.isShiftPressed();
        metaPressed_ = input.isMetaPressed();
        controlPressed_ = input.isControlPressed();
        altPressed_ = input.isAltPressed();
        KeyEvent global(nullptr, shiftPressed_, controlPressed_, altPressed_, metaPressed_, input.getType(),
                        input.isNumericPad(), input.getKey());
        distributeKeyEventToGlobalKeyListeners(global);
        if (global.isConsumed()) continue;
        Widget* focused = focusHandler_->getFocused();
        if (focused == nullptr) continue;
        // The source may lie deeper than the focused widget, since getKeyEventSource follows
        // nested focus handlers. If the focused widget has stopped being focusable, the focus is
        // dropped and this key goes no further.
        KeyEvent event(getKeyEventSource(), shiftPressed_, controlPressed_, altPressed_, metaPressed_,
                       input.getType(), input.isNumericPad(), input.getKey());
        if (focused->isFocusable()) {
            distributeKeyEvent(event);
        } else {
            focusHandler_->focusNone();
        }
    }
}

void Gui::exitAllUnderPointer(int button, int touchId, float x, float y) {
    auto& q = widgetsUnderPointer();
    // The list is copied and emptied before a listener runs, because a listener can change it or
    // delete a widget still waiting for its EXITED. The event is forced, so disabled widgets and
    // those shut out by a modal one get it too.
    const std::deque<Widget*> queued = q;
    q.clear();
    for (Widget* w : queued) {
        if (Widget::widgetExists(w))
            distributeMouseEvent(w, MouseEvent::EXITED, button, touchId, true, true, x, y);
    }
}

void Gui::enterChain(Widget* w, int button, int touchId, bool force, float x, float y) {
    while (w != nullptr && Widget::widgetExists(w)) {
        // The parent is read before the callback, which may delete w.
        Widget* parent = w->getParent();
        if (!isQueued(w)) {
            distributeMouseEvent(w, MouseEvent::ENTERED, button, touchId, force, true, x, y);
            // Climbing from child to parent and pushing at the front puts a newly entered ancestor
            // ahead of its descendants. Widgets already listed get no second ENTERED.
            if (Widget::widgetExists(w)) widgetsUnderPointer().push_front(w);
        }
        w = parent;
    }
}

void Gui::handleMouseMoved(const MouseInput& input) {
    const int x = input.getX();
    const int y = input.getY();
    auto& q = widgetsUnderPointer();
    if (!q.empty()) {
        // A pointer that has left the top widget exits the whole list and ends the handling here,
        // so no MOVED or DRAGGED follows.
        if (x < 0 || y < 0 || !top_->getDimension().isPointInRect(x, y)) {
            exitAllUnderPointer(input.getButton(), input.getTouchId(), static_cast<float>(x),
                                static_cast<float>(y));
            return;
        }
        bool removed = true;
        // Erasing invalidates the iterator and EXITED listeners may alter the list, so each
        // removal restarts the scan until a full pass removes nothing.
        while (removed) {
            removed = false;
            for (auto it = q.begin(); it != q.end(); ++it) {
                Widget* w = *it;
                if (!Widget::widgetExists(w)) {
                    q.erase(it);
                    removed = true;
                    break;
                }
                int ax = 0;
                int ay = 0;
                w->getAbsolutePosition(ax, ay);
                const bool inside = x >= ax && y >= ay && x < ax + w->getWidth() && y < ay + w->getHeight();
                if (!inside || !w->isVisible()) {
                    // The widget leaves the list before its listeners run. The press time goes to
                    // 0 so that a press with a time stamp above 249 starts a new click series
                    // instead of continuing the old one.
                    q.erase(it);
                    clickCount_ = 1;
                    lastMousePressTimeStamp_ = 0;
                    distributeMouseEvent(w, MouseEvent::EXITED, input.getButton(), input.getTouchId(), true,
                                         true, static_cast<float>(x), static_cast<float>(y));
                    removed = true;
                    break;
                }
            }
        }
    }

    Widget* w = getMouseEventSource(x, y);
    Widget* modalMouse = focusHandler_->getModalMouseInputFocused();
    // getMouseEventSource returns the modal widget even when the pointer is elsewhere, so its
    // bounds are tested before it is treated as entered.
    if (modalMouse != nullptr && w == modalMouse && Widget::widgetExists(w)) {
        int ax = 0;
        int ay = 0;
        w->getAbsolutePosition(ax, ay);
        if (!(x >= ax && y >= ay && x < ax + w->getWidth() && y < ay + w->getHeight())) w = nullptr;
    }
    enterChain(w, input.getButton(), input.getTouchId(), true, static_cast<float>(x), static_cast<float>(y));

    // A dragged widget receives the movement even when the pointer is over another one, with the
    // button noted at the press. Otherwise the source is looked up again, as ENTERED listeners may
    // have changed the tree.
    if (Widget* dragged = focusHandler_->getDraggedWidget()) {
        distributeMouseEvent(dragged, MouseEvent::DRAGGED, lastMouseDragButton_, input.getTouchId(), false,
                             false, static_cast<float>(x), static_cast<float>(y));
    } else {
        distributeMouseEvent(getMouseEventSource(x, y), MouseEvent::MOVED, input.getButton(),
                             input.getTouchId(), false, false, static_cast<float>(x), static_cast<float>(y));
    }
}

void Gui::handleMousePressed(const MouseInput& input) {
    const int x = input.getX();
    const int y = input.getY();
    Widget* source = getMouseEventSource(x, y);
    if (Widget* dragged = focusHandler_->getDraggedWidget()) source = dragged;
    if (focusHandler_->getModalFocused() == nullptr || source->isModalFocused()) source->requestFocus();
    // For one button, presses at 1000, 1200 and 1500 count 1, 2 and 1, as the last gap of 300
    // exceeds 249. The count is set before the event is sent because the event carries it.
    if (input.getTimeStamp() - lastMousePressTimeStamp_ > 249 || lastMousePressButton_ != input.getButton()) {
        clickCount_ = 1;
    } else {
        ++clickCount_;
    }
    distributeMouseEvent(source, MouseEvent::PRESSED, input.getButton(), input.getTouchId(), false, false,
                         static_cast<float>(x), static_cast<float>(y));
    Widget* pressed = Widget::widgetExists(source) ? source : nullptr;
    focusHandler_->setLastWidgetPressed(pressed);
    focusHandler_->setDraggedWidget(pressed);
    lastMouseDragButton_ = input.getButton();
    lastMousePressButton_ = input.getButton();
    lastMousePressTimeStamp_ = input.getTimeStamp();
}

void Gui::distributeWheel(const MouseInput& input, int type) {
    Widget* source = getMouseEventSource(input.getX(), input.getY());
    if (Widget* dragged = focusHandler_->getDraggedWidget()) source = dragged;
    distributeMouseEvent(source, type, input.getButton(), input.getTouchId(), false, false,
                         static_cast<float>(input.getX()), static_cast<float>(input.getY()));
}

void Gui::handleMouseWheelMovedDown(const MouseInput& input) {
    distributeWheel(input, MouseEvent::WHEEL_MOVED_DOWN);
}

void Gui::handleMouseWheelMovedUp(const MouseInput& input) {
    distributeWheel(input, MouseEvent::WHEEL_MOVED_UP);
}

void Gui::handleMouseReleased(const MouseInput& input) {
    const float x = static_cast<float>(input.getX());
    const float y = static_cast<float>(input.getY());
    Widget* source = getMouseEventSource(input.getX(), input.getY());
    if (Widget* dragged = focusHandler_->getDraggedWidget()) {
        // Releasing over a widget other than the pressed one clears the record, so the test below
        // yields no CLICKED. RELEASED itself still goes to the dragged widget.
        if (source != focusHandler_->getLastWidgetPressed()) focusHandler_->setLastWidgetPressed(nullptr);
        source = dragged;
    }
    distributeMouseEvent(source, MouseEvent::RELEASED, input.getButton(), input.getTouchId(), false, false, x,
                         y);
    // CLICKED needs the button of the last press and a source that survived RELEASED. The click
    // count is kept on this branch so that a quick second press raises it.
    if (input.getButton() == lastMousePressButton_ && source == focusHandler_->getLastWidgetPressed() &&
        Widget::widgetExists(source)) {
        distributeMouseEvent(source, MouseEvent::CLICKED, input.getButton(), input.getTouchId(), false, false,
                             x, y);
        focusHandler_->setLastWidgetPressed(nullptr);
    } else {
        lastMousePressButton_ = 0;
        clickCount_ = 0;
    }
    if (focusHandler_->getDraggedWidget() != nullptr) focusHandler_->setDraggedWidget(nullptr);
}

void Gui::modalTransition(Widget* last, Widget* modal, void (FocusHandler::*setLast)(Widget*)) {
    // One step is taken per call. A switch from modal widget A to B first runs the release and
    // stores null; the next logic() pass then compares null with B and runs the gain.
    if (last == modal) return;
    if (last == nullptr) {
        handleModalFocusGained();
        (focusHandler_.get()->*setLast)(modal);
    } else {
        handleModalFocusReleased();
        (focusHandler_.get()->*setLast)(nullptr);
    }
}

void Gui::handleModalFocus() {
    modalTransition(focusHandler_->getLastWidgetWithModalFocus(), focusHandler_->getModalFocused(),
                    &FocusHandler::setLastWidgetWithModalFocus);
}

void Gui::handleModalMouseInputFocus() {
    modalTransition(focusHandler_->getLastWidgetWithModalMouseInputFocus(),
                    focusHandler_->getModalMouseInputFocused(),
                    &FocusHandler::setLastWidgetWithModalMouseInputFocus);
}

void Gui::handleModalFocusGained() {
    exitAllUnderPointer(lastMousePressButton_, touchId_, lastMouseX_, lastMouseY_);
    // Recording the modal mouse widget as already seen keeps handleModalMouseInputFocus, which
    // logic() calls next, from handling the same change again.
    focusHandler_->setLastWidgetWithModalMouseInputFocus(focusHandler_->getModalMouseInputFocused());
}

void Gui::handleModalFocusReleased() {
    // The widgets under the last known pointer position are entered at once, without waiting for a
    // movement. The events are not forced, so a modal widget that is still active can block them.
    Widget* w = getMouseEventSource(static_cast<int>(lastMouseX_), static_cast<int>(lastMouseY_));
    enterChain(w, lastMousePressButton_, touchId_, false, lastMouseX_, lastMouseY_);
}

bool Gui::blockedByModal(Widget* widget) const {
    if (focusHandler_->getModalFocused() != nullptr && !widget->isModalFocused()) return true;
    return focusHandler_->getModalMouseInputFocused() != nullptr && !widget->isModalMouseInputFocused();
}

void Gui::distributeMouseEvent(MouseEvent& event, bool force, bool toSourceOnly) {
    distributeMouseEvent(event.getDistributor(), event.getType(), event.getButton(), event.getTouchId(),
                         force, toSourceOnly, event.getX(), event.getY());
}

void Gui::distributeMouseEvent(Widget* source, int type, int button, int touchId, bool force,
                               bool toSourceOnly, float x, float y) {
    if (type < MouseEvent::MOVED || type > MouseEvent::DRAGGED)
        throw Exception("Unknown mouse event type.", "?", kFile, 839);
    if (source == nullptr || !Widget::widgetExists(source)) return;
    // force skips this modal test and also the enabled test further down.
    if (!force && blockedByModal(source)) return;

    // Back through the source's draw factors, with its press feedback taken out.
    const ViewFactors& f = *source->getDrawFactors();
    float feedbackX = 1;
    float feedbackY = 1;
    pressFeedback(source, feedbackX, feedbackY);
    // The distance from the centre is divided by the scale with the feedback taken out: with
    // centre 100, scale 2.5 and feedback 1.25, x 140 gives 100 + 40 * 1.25 / 2.5 = 120. A scale of
    // 0 leaves x as it is and avoids the division.
    const float mx = f.scaleX != 0 ? f.centreX + (x - f.centreX) * feedbackX / f.scaleX : x;
    const float my = f.scaleY != 0 ? f.centreY + (y - f.centreY) * feedbackY / f.scaleY : y;

    MouseEvent event(source, shiftPressed_, controlPressed_, altPressed_, metaPressed_, type, button, mx, my,
                     clickCount_, 0, touchId);
    Widget* widget = source;
    while (true) {
        Widget* parent = widget->getParent();
        if (widget->isEnabled() || force) {
            int ax = 0;
            int ay = 0;
            widget->getAbsolutePosition(ax, ay);
            event.setPosition(mx - static_cast<float>(ax), my - static_cast<float>(ay));
            // The loop runs over a copy, so a listener that adds or removes listeners on this
            // widget does not disturb the iteration.
            const Widget::MouseListenerList listeners = widget->_getMouseListeners();
            for (MouseListener* listener : listeners) {
                switch (type) {
                    case MouseEvent::MOVED:
                        listener->mouseMoved(event);
                        break;
                    case MouseEvent::PRESSED:
                        listener->mousePressed(event);
                        rememberedPress_.copyFrom(event);
                        // The point is remembered before it is made relative to a widget, so
                        // RELEASED can express it for whichever level it is serving: 50 in a
                        // widget at 30 becomes 20.
                        rememberedPressX_ = mx;
                        rememberedPressY_ = my;
                        break;
                    case MouseEvent::RELEASED:
                        // The DRAGGED case sets this flag. Such a listener gets the press and the
                        // release as a pair before its plain mouseReleased, and the flag is
                        // cleared once the widget is known to exist still.
                        if (listener->isDragged()) {
                            MouseEvent press = rememberedPress_;
                            press.setPosition(rememberedPressX_ - static_cast<float>(ax),
                                              rememberedPressY_ - static_cast<float>(ay));
                            listener->mousePressReleased(press, event);
                            if (!Widget::widgetExists(widget)) return;
                        }
                        listener->mouseReleased(event);
                        if (!Widget::widgetExists(widget)) return;
                        listener->setDragged(false);
                        break;
                    case MouseEvent::WHEEL_MOVED_DOWN:
                        listener->mouseWheelMovedDown(event);
                        break;
                    case MouseEvent::WHEEL_MOVED_UP:
                        listener->mouseWheelMovedUp(event);
                        break;
                    case MouseEvent::CLICKED:
                        listener->mouseClicked(event);
                        break;
                    case MouseEvent::ENTERED:
                        listener->setPointerInside(true);
                        listener->mouseEntered(event);
                        break;
                    case MouseEvent::EXITED:
                        listener->setPointerInside(false);
                        listener->mouseExited(event);
                        break;
                    case MouseEvent::DRAGGED:
                        listener->mouseDragged(event);
                        if (!Widget::widgetExists(widget)) return;
                        listener->setDragged(true);
                        break;
                }
                // A listener may delete the widget (and with it further listeners of this level).
                if (!Widget::widgetExists(widget)) return;
            }
        }
        // ENTERED and EXITED are sent this way, since their callers address each widget in turn
        // and climbing here would deliver them to ancestors twice.
        if (toSourceOnly) return;
        if (parent == nullptr || !Widget::widgetExists(parent)) return;
        // The climb ends at the modal limit, so ancestors shut out by a modal widget do not see
        // the event.
        if (focusHandler_->getModalFocused() != nullptr && !parent->isModalFocused()) return;
        if (focusHandler_->getModalMouseInputFocused() != nullptr && !parent->isModalMouseInputFocused())
            return;
        widget = parent;
    }
}

void Gui::distributeKeyEvent(KeyEvent& event) {
    if (event.getType() != KeyEvent::PRESSED && event.getType() != KeyEvent::RELEASED)
        throw Exception("Unknown key event type.", "?", kFile, 918);
    Widget* widget = event.getSource();
    // Modal mouse input can block a key at its source too, but the climb below tests modal focus
    // alone. Disabled widgets are passed over without ending the climb.
    if (widget == nullptr || !Widget::widgetExists(widget) || blockedByModal(widget)) return;
    while (true) {
        Widget* parent = widget->getParent();
        if (widget->isEnabled()) {
            const Widget::KeyListenerList listeners = widget->_getKeyListeners();
            for (KeyListener* listener : listeners) {
                if (event.getType() == KeyEvent::PRESSED) {
                    listener->keyPressed(event);
                } else {
                    listener->keyReleased(event);
                }
                if (!Widget::widgetExists(widget)) return;
            }
        }
        if (parent == nullptr || !Widget::widgetExists(parent)) return;
        if (focusHandler_->getModalFocused() != nullptr && !parent->isModalFocused()) return;
        widget = parent;
    }
}

void Gui::distributeKeyEventToGlobalKeyListeners(KeyEvent& event) {
    if (event.getType() != KeyEvent::PRESSED && event.getType() != KeyEvent::RELEASED)
        throw Exception("Unknown key event type.", "?", kFile, 952);
    // The copy lets a listener add or remove global listeners during the loop. The first one to
    // consume the event ends it.
    const std::list<KeyListener*> listeners = globalKeyListeners_;
    for (KeyListener* listener : listeners) {
        if (event.getType() == KeyEvent::PRESSED) {
            listener->keyPressed(event);
        } else {
            listener->keyReleased(event);
        }
        if (event.isConsumed()) return;
    }
}

Widget* Gui::getWidgetAt(int x, int y) {
    // Descends one level per round, passing the point relative to the current widget: for (50, 25)
    // and a widget at (30, 20) that is (20, 5). Without a matching child the current widget is the
    // answer, so top_ is returned even for points outside it.
    Widget* current = top_;
    while (true) {
        int ax = 0;
        int ay = 0;
        current->getAbsolutePosition(ax, ay);
        Widget* child = current->getWidgetAt(x - ax, y - ay);
        if (child == nullptr) return current;
        current = child;
    }
}

Widget* Gui::getMouseEventSource(int x, int y) {
    Widget* w = getWidgetAt(x, y);
    Widget* modalMouse = focusHandler_->getModalMouseInputFocused();
    // With modal mouse input active, a pointer over a widget shut out by it is redirected to the
    // modal widget.
    if (modalMouse != nullptr && !w->isModalMouseInputFocused()) return modalMouse;
    return w;
}

Widget* Gui::getKeyEventSource() {
    Widget* w = focusHandler_->getFocused();
    // Follows nested focus handlers down to the innermost focused widget, and stops where a
    // handler has nothing focused. The result is null when nothing has the focus.
    while (w != nullptr && w->_getInternalFocusHandler() != nullptr &&
           w->_getInternalFocusHandler()->getFocused() != nullptr) {
        w = w->_getInternalFocusHandler()->getFocused();
    }
    return w;
}

}  // namespace gui
