/*
 * Keeps track of the focused widget and of the holders of modal focus and modal mouse input, and
 * reports focus changes to the listeners of the widgets concerned. Direct requests name their
 * target, while the tab and next/previous moves search widgets_ in list order for one that
 * qualifies. Widgets are not owned, so remove() has to run before one is destroyed, or a pointer
 * here would dangle.
 */
#include "gui/focushandler.h"

#include <algorithm>

#include "gui/events.h"
#include "gui/exception.h"
#include "gui/widget.h"

namespace gui {

namespace {
constexpr const char* kFile = "engine/ui_lib/src/focushandler";
}

void FocusHandler::requestFocus(Widget* widget) {
    if (widget == nullptr || widget == focused_) return;
    if (std::find(widgets_.begin(), widgets_.end(), widget) == widgets_.end())
        throw Exception("Trying to focus a none existing widget.", "?", kFile, 95);
    Widget* previous = focused_;
    // focused_ changes before any event goes out, so listeners that ask already see the new state.
    // The old widget hears of its loss first.
    focused_ = widget;
    if (previous != nullptr) distributeFocusLostEvent(Event(previous));
    distributeFocusGainedEvent(Event(widget));
}

void FocusHandler::requestModalFocus(Widget* widget) {
    if (modalFocused_ != nullptr && modalFocused_ != widget)
        throw Exception("Another widget already has modal focus.", "?", kFile, 119);
    modalFocused_ = widget;
    // modalFocused_ has to be set before this test, which drops the focus if the focused widget
    // does not count as modal focused.
    if (focused_ != nullptr && !focused_->isModalFocused()) focusNone();
}

void FocusHandler::requestModalMouseInputFocus(Widget* widget) {
    if (modalMouseInputFocused_ != nullptr && modalMouseInputFocused_ != widget)
        throw Exception("Another widget already has modal input focus.", "?", kFile, 136);
    modalMouseInputFocused_ = widget;
}

void FocusHandler::releaseModalFocus(Widget* widget) {
    // A release by a widget that is not the holder changes nothing.
    if (modalFocused_ == widget) modalFocused_ = nullptr;
}

void FocusHandler::releaseModalMouseInputFocus(Widget* widget) {
    if (modalMouseInputFocused_ == widget) modalMouseInputFocused_ = nullptr;
}

template <typename Accept>
void FocusHandler::moveFocus(int direction, Accept accept) {
    const int n = static_cast<int>(widgets_.size());
    if (n == 0) return;
    int start = -1;
    if (focused_ != nullptr) {
        auto it = std::find(widgets_.begin(), widgets_.end(), focused_);
        if (it != widgets_.end()) start = static_cast<int>(it - widgets_.begin());
    }
    // Without a focused widget the search starts at the first or the last entry. Adding n keeps
    // the index from going negative: with n = 3 and start = 0, direction -1 gives (0 - 1 + 3) % 3
    // = 2.
    int i = start < 0 ? (direction > 0 ? 0 : n - 1) : (start + direction + n) % n;
    for (int steps = 0; steps < n; ++steps, i = (i + direction + n) % n) {
        if (i == start) return;
        Widget* candidate = widgets_[i];
        if (!accept(candidate)) continue;
        Widget* previous = start >= 0 ? widgets_[start] : nullptr;
        focused_ = candidate;
        // Here the gained event goes out before the lost event, unlike in requestFocus().
        distributeFocusGainedEvent(Event(candidate));
        if (previous != nullptr) distributeFocusLostEvent(Event(previous));
        return;
    }
}

void FocusHandler::focusNext() {
    moveFocus(1, [](Widget* w) { return w->isFocusable(); });
}

void FocusHandler::focusPrevious() {
    if (widgets_.empty()) {
        focused_ = nullptr;
        return;
    }
    moveFocus(-1, [](Widget* w) { return w->isFocusable(); });
}

void FocusHandler::tab(int direction) {
    if (focused_ != nullptr && !focused_->isTabOutEnabled()) return;
    if (widgets_.empty()) {
        focused_ = nullptr;
        return;
    }
    moveFocus(direction, [this](Widget* w) {
        // While a widget has modal focus, tabbing reaches only widgets that report being modal
        // focused.
        return w->isFocusable() && w->isTabInEnabled() && (modalFocused_ == nullptr || w->isModalFocused());
    });
}

void FocusHandler::tabNext() {
    tab(1);
}

void FocusHandler::tabPrevious() {
    tab(-1);
}

void FocusHandler::remove(Widget* widget) {
    // No lost event is sent for a removed widget.
    if (widget == focused_) focused_ = nullptr;
    auto it = std::find(widgets_.begin(), widgets_.end(), widget);
    if (it != widgets_.end()) widgets_.erase(it);
    // The widget releases its modal focus before it leaves; clearing here as well keeps no pointer to a
    // widget that is no longer in the tree.
    for (Widget** ref : {&modalFocused_, &modalMouseInputFocused_, &dragged_, &lastWithMouse_,
                         &lastWithModalFocus_, &lastWithModalMouseInputFocus_, &lastPressed_}) {
        if (*ref == widget) *ref = nullptr;
    }
}

void FocusHandler::focusNone() {
    if (focused_ == nullptr) return;
    Widget* previous = focused_;
    focused_ = nullptr;
    distributeFocusLostEvent(Event(previous));
}

void FocusHandler::distributeFocusLostEvent(const Event& event) {
    Widget* source = event.getSource();
    // A copy of the list, so a listener may add or remove listeners during the loop without
    // breaking it.
    Widget::FocusListenerList listeners = source->_getFocusListeners();
    for (FocusListener* listener : listeners) listener->focusLost(event);
}

void FocusHandler::distributeFocusGainedEvent(const Event& event) {
    Widget* source = event.getSource();
    Widget::FocusListenerList listeners = source->_getFocusListeners();
    for (FocusListener* listener : listeners) listener->focusGained(event);
}

}  // namespace gui
