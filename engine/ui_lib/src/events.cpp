/*
 * Builds mouse events and copies the data of one event into another; the receiver keeps its own
 * source and records the other's source as distributor.
 */
#include "gui/events.h"

#include "engine_util/Clock.h"

namespace gui {

// A timeStamp of 0 means that none was given, and the current tick count is stored.
MouseEvent::MouseEvent(Widget* source, bool shift, bool control, bool alt, bool meta, int type, int button,
                       float x, float y, int clickCount, int64_t timeStamp, int touchId)
    : InputEvent(source, shift, control, alt, meta),
      type_(type),
      button_(button),
      x_(x),
      y_(y),
      touchId_(touchId),
      clickCount_(clickCount),
      distributor_(source),
      timeStamp_(timeStamp != 0 ? timeStamp : static_cast<int64_t>(getTickCount())) {}

void MouseEvent::copyFrom(const MouseEvent& other) {
    distributor_ = other.source_;
    type_ = other.type_;
    button_ = other.button_;
    x_ = other.x_;
    y_ = other.y_;
    touchId_ = other.touchId_;
    clickCount_ = other.clickCount_;
    timeStamp_ = other.timeStamp_;
}

}  // namespace gui
