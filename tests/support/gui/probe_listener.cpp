/*
 * Turns each callback into an entry that copies what the event held at that moment, so tests can
 * check it after the event is gone. Every callback goes through add, and the mouse callbacks
 * mostly through addMouse, which also consumes on request.
 */
#include "support/gui/probe_listener.h"

#include "gui/widget.h"

namespace gui::test {

ProbeListener::Entry& ProbeListener::add(const std::string& what, Widget* source) {
    Entry entry;
    entry.what = prefix_ + what;
    // Asks whether the widget is still registered at this moment; a null source is logged as "-".
    entry.sourceExisted = Widget::widgetExists(source);
    // A dying widget is still whole as far as the widget part goes, so its id can be read.
    entry.source = source != nullptr ? source->getId() : "-";
    entries_.push_back(entry);
    // Valid only until the next add, which may move the entries.
    return entries_.back();
}

void ProbeListener::addMouse(const std::string& what, MouseEvent& e) {
    Entry& entry = add(what, e.getSource());
    entry.x = e.getX();
    entry.y = e.getY();
    entry.type = e.getType();
    entry.button = e.getButton();
    entry.touchId = e.getTouchId();
    if (consumeMouse) e.consume();
}

void ProbeListener::mousePressReleased(MouseEvent& press, MouseEvent& release) {
    Entry& entry = add("pressReleased", release.getSource());
    // The position is the press's, while the source is the release's; type, button and touch id
    // stay 0.
    entry.x = press.getX();
    entry.y = press.getY();
}

void ProbeListener::keyPressed(KeyEvent& e) {
    add("keyPressed", e.getSource()).keyValue = e.getKey().getValue();
    if (consumeKeys) e.consume();
}

void ProbeListener::keyReleased(KeyEvent& e) {
    add("keyReleased", e.getSource()).keyValue = e.getKey().getValue();
    if (consumeKeys) e.consume();
}

void ProbeListener::mouseEvent(MouseEvent& e, Widget* widget) {
    // Logs the widget passed in, not the event's source, and leaves the event unconsumed even with
    // consumeMouse set.
    Entry& entry = add("touch", widget);
    entry.x = e.getX();
    entry.y = e.getY();
    entry.type = e.getType();
    entry.button = e.getButton();
    entry.touchId = e.getTouchId();
}

std::vector<std::string> ProbeListener::log() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_) out.push_back(e.what + " " + e.source);
    return out;
}

}  // namespace gui::test
