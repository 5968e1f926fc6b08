// The scripts' search for a widget by its id text below a container: the children are looked at from
// the last added back to the first, a child is compared before its own children, and the first match
// wins, so that a newer window's widget hides an older window's widget of the same id. A tabbed area's
// content widgets stand for its children (its tab row and content frame are not searched). An empty id
// finds nothing. Game thread only.
#pragma once

#include <string>

namespace gui {
class BasicContainer;
class Widget;
}  // namespace gui

// directOnly: only the container's own children are compared.
gui::Widget* findWidgetNewestFirst(gui::BasicContainer& root, const std::string& id, bool directOnly);
