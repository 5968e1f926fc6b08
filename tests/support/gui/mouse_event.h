#pragma once

#include <cstdint>

#include "gui/events.h"

namespace gui::test {

// A mouse event on w without modifiers, click count 1 and touch id 1; time 0 takes the tick count.
inline MouseEvent mouseEvent(Widget* w, int type, int button, float x, float y, int64_t time = 0) {
    return MouseEvent(w, false, false, false, false, type, button, x, y, 1, time, 1);
}

}  // namespace gui::test
