/*
 * Value objects that describe one happening on a widget and travel to listeners. The base holds a
 * source pointer; input events add the modifier keys and a consumed flag, and mouse and key events
 * build on those. Action, widget and selection events derive straight from the base, so they have
 * no consumed flag and cannot be marked as handled.
 */
#pragma once

#include <cstdint>
#include <string>

#include "gui/input.h"

namespace gui {

class Widget;

class Event {
public:
    explicit Event(Widget* source) : source_(source) {}
    // Virtual, so deleting a derived event through a base pointer also destroys members such as
    // the id string.
    virtual ~Event() = default;
    Widget* getSource() const { return source_; }

protected:
    // Not owned: the event never deletes it. In a death event the widget is already inside its
    // destructor, so handlers should compare the pointer and not call through it.
    Widget* source_;
};

class InputEvent : public Event {
public:
    InputEvent(Widget* source, bool shift, bool control, bool alt, bool meta)
        : Event(source), shift_(shift), control_(control), alt_(alt), meta_(meta) {}

    bool isShiftPressed() const { return shift_; }
    bool isControlPressed() const { return control_; }
    bool isAltPressed() const { return alt_; }
    bool isMetaPressed() const { return meta_; }
    void consume() { consumed_ = true; }
    bool isConsumed() const { return consumed_; }

protected:
    bool shift_;
    bool control_;
    bool alt_;
    bool meta_;
    // Goes from false to true only; no method here clears it, so an event object that is reused
    // stays consumed.
    bool consumed_ = false;
};

class MouseEvent : public InputEvent {
public:
    enum Type {
        MOVED = 0,
        PRESSED = 1,
        RELEASED = 2,
        WHEEL_MOVED_DOWN = 3,
        WHEEL_MOVED_UP = 4,
        CLICKED = 5,
        ENTERED = 6,
        EXITED = 7,
        DRAGGED = 8
    };
    enum Button { EMPTY = 0, LEFT = 1, RIGHT = 2, MIDDLE = 3 };
    // Codes carried in the type field of events handed to mouse-event listeners.
    enum TouchCode {
        TOUCH_LEFT_RELEASE = 3,
        TOUCH_LEFT_PRESS = 4,
        TOUCH_RIGHT_RELEASE = 5,
        TOUCH_RIGHT_PRESS = 6,
        TOUCH_DRAG = 7,
        TOUCH_MIDDLE_RELEASE = 8,
        TOUCH_MIDDLE_PRESS = 9,
        TOUCH_SLIDE = 12
    };

    // A time stamp of 0 is replaced by the current tick count.
    MouseEvent(Widget* source, bool shift, bool control, bool alt, bool meta, int type, int button, float x,
               float y, int clickCount, int64_t timeStamp = 0, int touchId = 1);

    int getType() const { return type_; }
    void setType(int type) { type_ = type; }
    int getButton() const { return button_; }
    float getX() const { return x_; }
    float getY() const { return y_; }
    void setPosition(float x, float y) {
        x_ = x;
        y_ = y;
    }
    int getTouchId() const { return touchId_; }
    int getClickCount() const { return clickCount_; }
    int64_t getTimeStamp() const { return timeStamp_; }
    Widget* getDistributor() const { return distributor_; }

    // Takes the other event's values; source, modifiers and the consumed flag stay.
    void copyFrom(const MouseEvent& other);

protected:
    // Holds either a Type or a TouchCode, whose numbers overlap from 3 to 8: 4 is WHEEL_MOVED_UP
    // in one and TOUCH_LEFT_PRESS in the other. The reader must know which set applies.
    int type_;
    int button_;
    float x_;
    float y_;
    int touchId_;
    int clickCount_;
    Widget* distributor_;
    int64_t timeStamp_;
};

class KeyEvent : public InputEvent {
public:
    // Numbered differently from the mouse types: PRESSED is 0 here but 1 in MouseEvent, so the two
    // must not be mixed.
    enum Type { PRESSED = 0, RELEASED = 1 };

    KeyEvent(Widget* source, bool shift, bool control, bool alt, bool meta, int type, bool numericPad,
             const Key& key)
        : InputEvent(source, shift, control, alt, meta), type_(type), numericPad_(numericPad), key_(key) {}

    int getType() const { return type_; }
    bool isNumericPad() const { return numericPad_ != 0; }
    const Key& getKey() const { return key_; }

protected:
    int type_;
    int numericPad_;
    // A copy, so the event does not depend on the lifetime of the caller's key.
    Key key_;
};

class ActionEvent : public Event {
public:
    ActionEvent(Widget* source, std::string id) : Event(source), id_(std::move(id)) {}
    const std::string& getId() const { return id_; }

protected:
    std::string id_;
};

class WidgetEvent : public Event {
public:
    WidgetEvent(Widget* source, int kind) : Event(source), kind_(kind) {}
    int getKind() const { return kind_; }

protected:
    int kind_;
};

class SelectionEvent : public Event {
public:
    explicit SelectionEvent(Widget* source) : Event(source) {}
};

}  // namespace gui
