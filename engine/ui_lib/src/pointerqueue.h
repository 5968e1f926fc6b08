#pragma once

#include <deque>

namespace gui {

class Widget;

// Widgets that have received mouse-entered and not yet mouse-exited, innermost first; shared by all
// GUI roots. A dying widget removes itself.
std::deque<Widget*>& widgetsUnderPointer();

}  // namespace gui
