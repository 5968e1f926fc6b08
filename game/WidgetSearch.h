// The scripts' search for a widget by its id text below a container: the children are looked at from
// the last added back to the first, a child is compared before its own children, and the first match
// wins, so that a newer window's widget hides an older window's widget of the same id. A tabbed area's
// content widgets stand for its children (its tab row and content frame are not searched). An empty id
// finds nothing. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace gui {
class BasicContainer;
class Widget;
}  // namespace gui

// directOnly: only the container's own children are compared.
gui::Widget* findWidgetNewestFirst(gui::BasicContainer& root, const std::string& id, bool directOnly);

// The same search with its answers kept, found widgets and misses alike, while the toolkit's tree
// revision stays: any change of an id, a parent, a child order or a tabbed area's tabs, and any widget
// destroyed, drops them all. At most kLimit answers are kept.
class WidgetIdCache {
public:
    static constexpr size_t kLimit = 4096;

    gui::Widget* find(gui::BasicContainer& root, const std::string& id);
    size_t size() const { return found_.size(); }

private:
    const gui::BasicContainer* root_ = nullptr;
    uint64_t revision_ = 0;
    std::unordered_map<std::string, gui::Widget*> found_;
};
