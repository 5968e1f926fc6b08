/*
 * Walks the widget tree depth-first, with search() picking a container's children and visit()
 * testing one child and descending into it. The root itself is not compared. WidgetIdCache puts a
 * map of earlier answers in front of that walk.
 */
#include "game/WidgetSearch.h"

#include "gui/basiccontainer.h"
#include "gui/widget.h"
#include "gui/widgets/tabbedarea.h"

namespace {

gui::Widget* search(gui::BasicContainer& container, const std::string& id, bool directOnly);

// One child: itself, then (unless directOnly) its descendants.
gui::Widget* visit(gui::Widget* child, const std::string& id, bool directOnly) {
    if (child->getId() == id) return child;
    if (directOnly) return nullptr;
    auto* container = child->asBasicContainer();
    return container ? search(*container, id, false) : nullptr;
}

gui::Widget* search(gui::BasicContainer& container, const std::string& id, bool directOnly) {
    // Tested before getChildren() so that a tabbed area is searched through its tab pairs, whose
    // second member is the content widget.
    if (auto* tabs = dynamic_cast<gui::TabbedArea*>(&container)) {
        const auto& pairs = tabs->getTabs();
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            if (gui::Widget* found = visit(it->second, id, directOnly)) return found;
        }
        return nullptr;
    }
    const auto& children = container.getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (gui::Widget* found = visit(*it, id, directOnly)) return found;
    }
    return nullptr;
}

}  // namespace

gui::Widget* findWidgetNewestFirst(gui::BasicContainer& root, const std::string& id, bool directOnly) {
    if (id.empty()) return nullptr;
    return search(root, id, directOnly);
}

gui::Widget* WidgetIdCache::find(gui::BasicContainer& root, const std::string& id) {
    const uint64_t revision = gui::Widget::treeRevision();
    // The size test comes before the lookup, so a full cache is emptied even when the id is in it.
    if (&root != root_ || revision != revision_ || found_.size() >= kLimit) {
        found_.clear();
        root_ = &root;
        revision_ = revision;
    }
    if (auto it = found_.find(id); it != found_.end()) return it->second;
    gui::Widget* widget = findWidgetNewestFirst(root, id, false);
    // A miss is stored as a null pointer; the lookup compares with end(), so a known miss also
    // skips the walk.
    found_.emplace(id, widget);
    return widget;
}
