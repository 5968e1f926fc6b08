/*
 * Manages an ordered list of child widgets and passes drawing, logic, focus, visibility and draw
 * factors on to them. The list order is the stacking order: the last child is drawn last and hit
 * first. A second list names the children this container must delete, and a death listener on each
 * child keeps both lists free of widgets destroyed elsewhere. Drawing and logic walk snapshots
 * with a liveness check, since child code may change the list meanwhile.
 */
#include "gui/basiccontainer.h"

#include <algorithm>
#include <vector>

#include "gui/exception.h"
#include "gui/focushandler.h"
#include "gui/graphics.h"
#include "snapshot.h"

namespace gui {

namespace {
constexpr const char* kFile = "engine/ui_lib/src/basiccontainer";
constexpr const char* kNoSuchWidget = "There is no such widget in this container.";
}  // namespace

BasicContainer::BasicContainer() {
    setWidgetType("BasicContainer");
}

BasicContainer::~BasicContainer() {
    // Derived parts are already destroyed at this point, so just this class's own clearing runs.
    BasicContainer::clear(true);
}

BasicContainer::WidgetList::iterator BasicContainer::findChild(Widget* widget) {
    return std::find(children_.begin(), children_.end(), widget);
}

// Undoes the links made by add(). It does not touch the lists; callers take the child out of them
// themselves.
void BasicContainer::detach(Widget* widget) {
    widget->_setFocusHandler(nullptr);
    widget->_setParent(nullptr);
    widget->removeDeathListener(this);
}

// The source is being destroyed, so it is only compared by address here. Dropping it from the
// owned list as well prevents a second delete later. childDied() runs after both lists are up to
// date.
void BasicContainer::death(const Event& event) {
    Widget* source = event.getSource();
    auto it = findChild(source);
    if (it == children_.end()) return;
    children_.erase(it);
    ownedChildren_.remove(source);
    childDied(source);
}

// Overwrites the flag of each descendant, so a child hidden on its own before is shown again by a
// call with true.
void BasicContainer::setChildrenVisible(bool visible) {
    for (Widget* child : children_) {
        child->setVisible(visible);
        if (BasicContainer* container = child->asBasicContainer()) container->setChildrenVisible(visible);
    }
}

void BasicContainer::deleteOwnedChildren() {
    WidgetList owned;
    // The list is moved to a local one first, so callbacks during a delete cannot alter the list
    // being walked.
    owned.swap(ownedChildren_);
    for (Widget* child : owned) {
        // A child still in the container is detached before its delete, so its destructor does not
        // report back to death(). After clear() the child list is already empty and this is
        // skipped.
        if (auto it = findChild(child); it != children_.end()) {
            children_.erase(it);
            detach(child);
        }
        delete child;
    }
}

// A null widget is ignored. Duplicates are not checked, so a widget must be added only once. An
// internal focus handler takes precedence over the inherited one.
void BasicContainer::add(Widget* widget, bool owned) {
    if (widget == nullptr) return;
    children_.push_back(widget);
    if (owned) ownedChildren_.push_back(widget);
    widget->_setFocusHandler(internalFocusHandler_ != nullptr ? internalFocusHandler_ : focusHandler_);
    widget->_setParent(this);
    widget->updateDrawFactors();
    widget->addDeathListener(this);
}

// The child is unlinked before any delete, so its destruction no longer reaches this container.
// Without deleteIt an owned child's ownership passes to the caller.
void BasicContainer::remove(Widget* widget, bool deleteIt) {
    auto it = findChild(widget);
    if (it == children_.end()) throw Exception(kNoSuchWidget, "?", kFile, __LINE__);
    children_.erase(it);
    detach(widget);
    ownedChildren_.remove(widget);
    if (deleteIt) delete widget;
}

// With deleteOwned false, owned children leave the container but stay in the owned list; a later
// clear(true) or the destructor still deletes them.
void BasicContainer::clear(bool deleteOwned) {
    for (Widget* child : children_) detach(child);
    children_.clear();
    if (deleteOwned) deleteOwnedChildren();
}

void BasicContainer::drawChildren(Graphics* graphics) {
    graphics->pushClipArea(getChildrenArea());
    const PointerSnapshot<Widget, 16> children(children_);
    const WidgetLiveCheck exists;
    for (Widget* child : children) {
        if (!exists(child) || !child->isVisible()) continue;
        const Rectangle& d = child->getDimension();
        const float f = static_cast<float>(child->getFrameSize());
        if (f > 0) {
            // The frame lies outside the child, so the clip grows by the frame size on every side:
            // x 10, width 50 and frame 2 give x 8, width 54.
            if (graphics->pushClipArea(Rectangle(d.x - f, d.y - f, d.width + 2 * f, d.height + 2 * f)))
                child->drawFrame(graphics);
            graphics->popClipArea();
        }
        if (graphics->pushClipArea(child->getDimension())) child->draw(graphics);
        // Popped even when the push reported false, which keeps pushes and pops paired.
        graphics->popClipArea();
    }
    graphics->popClipArea();
}

void BasicContainer::logicChildren() {
    // Over a copy: a child's logic may add, remove or delete children.
    const PointerSnapshot<Widget, 16> children(children_);
    const WidgetLiveCheck exists;
    for (Widget* child : children) {
        if (!exists(child)) continue;
        child->logic();
        // Checked again because the child may have been deleted by its own logic().
        if (exists(child)) child->updateIconAnimation();
    }
}

// Searches depth first: a child is tested before its descendants, and its whole subtree before the
// next sibling. With duplicate ids the first in that order wins; an empty id finds nothing.
Widget* BasicContainer::findWidgetById(const std::string& id, bool directChildrenOnly) {
    if (id.empty()) return nullptr;
    for (Widget* child : children_) {
        if (child->getId() == id) return child;
        if (directChildrenOnly) continue;
        if (BasicContainer* container = child->asBasicContainer()) {
            if (Widget* found = container->findWidgetById(id, false)) return found;
        }
    }
    return nullptr;
}

void BasicContainer::_setFocusHandler(FocusHandler* focusHandler) {
    Widget::_setFocusHandler(focusHandler);
    // Children under an internal handler keep it, so a change from outside stops here.
    if (internalFocusHandler_ != nullptr) return;
    for (Widget* child : children_) child->_setFocusHandler(focusHandler);
}

void BasicContainer::setInternalFocusHandler(FocusHandler* focusHandler) {
    Widget::setInternalFocusHandler(focusHandler);
    // Removing the internal handler gives the children the inherited one again.
    FocusHandler* given = internalFocusHandler_ != nullptr ? internalFocusHandler_ : focusHandler_;
    for (Widget* child : children_) child->_setFocusHandler(given);
}

namespace {

// A rectangle of a container at (ax, ay) as drawn with the factors v.
Rectangle scaledRect(const Rectangle& r, const ViewFactors& v, int ax, int ay) {
    // Scales about the centre, made relative to the container. With x 10, scale 2 and relative
    // centre 50 this gives 20 - 50 = -30, the same as 50 + (10 - 50) * 2.
    return Rectangle(r.x * v.scaleX + (1 - v.scaleX) * (v.centreX - static_cast<float>(ax)),
                     r.y * v.scaleY + (1 - v.scaleY) * (v.centreY - static_cast<float>(ay)),
                     r.width * v.scaleX, r.height * v.scaleY);
}

}  // namespace

bool BasicContainer::hitsChildrenArea(int x, int y, int& px, int& py) {
    int ax = 0;
    int ay = 0;
    getAbsolutePosition(ax, ay);
    const Rectangle a = getChildrenArea();
    px = static_cast<int>(x - a.x);
    py = static_cast<int>(y - a.y);
    return scaledRect(a, *getDrawFactors(), ax, ay).isPointInRect(px, py);
}

Widget* BasicContainer::getWidgetAt(int x, int y) {
    int px = 0;
    int py = 0;
    if (!hitsChildrenArea(x, y, px, py)) return nullptr;
    int ax = 0;
    int ay = 0;
    getAbsolutePosition(ax, ay);
    // Walks backwards so that, where children overlap, the one drawn on top is returned.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        Widget* child = *it;
        if (child->isVisible() &&
            scaledRect(child->getDimension(), *child->getDrawFactors(), ax, ay).isPointInRect(px, py))
            return child;
    }
    return nullptr;
}

void BasicContainer::moveToTop(Widget* widget) {
    auto it = findChild(widget);
    if (it == children_.end()) throw Exception(kNoSuchWidget, "?", kFile, __LINE__);
    // Splicing relinks the existing node, so the child stays attached and its ownership does not
    // change.
    children_.splice(children_.end(), children_, it);
    noteTreeChange();
}

void BasicContainer::moveToBottom(Widget* widget) {
    auto it = findChild(widget);
    if (it == children_.end()) throw Exception(kNoSuchWidget, "?", kFile, __LINE__);
    children_.splice(children_.begin(), children_, it);
    noteTreeChange();
}

namespace {

// Focuses the first focusable child after the focused one, wrapping around the list, in the direction of
// the iterators; none when the walk comes back to the focused child.
template <typename Iterator>
void focusAfter(Iterator begin, Iterator end, Iterator focused) {
    for (Iterator it = std::next(focused);; ++it) {
        // The wrap must come before the comparison, since the end iterator cannot be dereferenced.
        // With A, B, C and C focused, the walk starts at the end and goes on with A.
        if (it == end) it = begin;
        if (it == focused) return;
        if ((*it)->isFocusable()) {
            (*it)->requestFocus();
            return;
        }
    }
}

template <typename Iterator>
void focusFirstFocusable(Iterator from, Iterator end) {
    auto it = std::find_if(from, end, [](Widget* w) { return w->isFocusable(); });
    if (it != end) (*it)->requestFocus();
}

bool isFocusedChild(const Widget* w) {
    return w->isFocused();
}

}  // namespace

void BasicContainer::focusNext() {
    auto focused = std::find_if(children_.begin(), children_.end(), isFocusedChild);
    if (focused != children_.end()) {
        focusAfter(children_.begin(), children_.end(), focused);
    } else if (!children_.empty()) {
        // Nothing focused: the children after the first, in order.
        focusFirstFocusable(std::next(children_.begin()), children_.end());
    }
}

void BasicContainer::focusPrevious() {
    auto focused = std::find_if(children_.rbegin(), children_.rend(), isFocusedChild);
    if (focused != children_.rend()) {
        focusAfter(children_.rbegin(), children_.rend(), focused);
    } else {
        // Nothing focused: the search starts at the last child and runs backwards. An empty list
        // needs no guard, as both iterators are then equal.
        focusFirstFocusable(children_.rbegin(), children_.rend());
    }
}

void BasicContainer::showWidgetPart(Widget* widget, Rectangle area) {
    const Rectangle c = getChildrenArea();
    // The area is given relative to the widget and is moved into the children area's coordinates.
    // If it then spans 90 to 120 in a width of 100, the widget shifts left by 20.
    area.x += static_cast<float>(widget->getX());
    area.y += static_cast<float>(widget->getY());
    if (area.x + area.width > c.width)
        widget->setX(static_cast<int>(widget->getX() - area.x - area.width + c.width));
    if (area.y + area.height > c.height)
        widget->setY(static_cast<int>(widget->getY() - area.y - area.height + c.height));
    if (area.x < 0) widget->setX(static_cast<int>(widget->getX() - area.x));
    if (area.y < 0) widget->setY(static_cast<int>(widget->getY() - area.y));
}

void BasicContainer::passDrawFactors() {
    for (Widget* child : children_) child->setDrawFactors(getDrawFactors());
}

void BasicContainer::setViewFactor(int kind, float scaleX, float scaleY, float centreX, float centreY) {
    // The widget's computation; its updateDrawFactors hands the result on to the children.
    Widget::setViewFactor(kind, scaleX, scaleY, centreX, centreY);
}

void BasicContainer::setViewFactors(const ViewFactors* factors) {
    Widget::setViewFactors(factors);
}

void BasicContainer::setDrawFactors(const ViewFactors* factors) {
    // The container's own factors must be stored first, because passDrawFactors() reads them back
    // for the children.
    Widget::setDrawFactors(factors);
    passDrawFactors();
}

void BasicContainer::updateDrawFactors() {
    Widget::updateDrawFactors();
    passDrawFactors();
}

}  // namespace gui
