#pragma once
// Key and mouse input as the GUI reads it, and the input interface its backends implement. Game
// thread only.

#include <string>

namespace gui {

// A key value (character code or special key number) and, for text input, the typed text.
// The one-character text "\t" marks a key without text.
class Key {
public:
    // Key values the widgets act on.
    enum Value {
        TAB = 9,
        ENTER = 10,
        SPACE = 32,
        HOME = 1011,
        PAGE_UP = 1012,
        DELETE = 1013,
        END = 1014,
        PAGE_DOWN = 1015,
        BACKSPACE = 1018,
        LEFT = 1039,
        RIGHT = 1040,
        UP = 1041,
        DOWN = 1042
    };

    explicit Key(int value = 0) : value_(value), text_("\t") {}
    explicit Key(std::string text) : value_(0), text_(std::move(text)) {}

    int getValue() const { return value_; }
    const std::string& getText() const { return text_; }
    bool isCharacter() const {
        return (value_ >= 32 && value_ <= 126) || (value_ >= 162 && value_ <= 255) || value_ == 9;
    }
    bool hasText() const { return text_ != "\t"; }

private:
    int value_;
    std::string text_;
};

class KeyInput {
public:
    enum Type { PRESSED = 0, RELEASED = 1 };

    KeyInput() = default;
    KeyInput(const Key& key, int type) : key_(key), type_(type) {}

    const Key& getKey() const { return key_; }
    void setKey(const Key& key) { key_ = key; }
    int getType() const { return type_; }
    void setType(int type) { type_ = type; }
    bool isShiftPressed() const { return shift_; }
    void setShiftPressed(bool v) { shift_ = v; }
    bool isControlPressed() const { return control_; }
    void setControlPressed(bool v) { control_ = v; }
    bool isAltPressed() const { return alt_; }
    void setAltPressed(bool v) { alt_ = v; }
    bool isMetaPressed() const { return meta_; }
    void setMetaPressed(bool v) { meta_ = v; }
    bool isNumericPad() const { return numericPad_; }
    void setNumericPad(bool v) { numericPad_ = v; }

private:
    Key key_;
    int type_ = PRESSED;
    bool shift_ = false;
    bool control_ = false;
    bool alt_ = false;
    bool meta_ = false;
    bool numericPad_ = false;
};

class MouseInput {
public:
    enum Type { MOVED = 0, PRESSED = 1, RELEASED = 2, WHEEL_MOVED_DOWN = 3, WHEEL_MOVED_UP = 4 };
    enum Button { EMPTY = 0, LEFT = 1, RIGHT = 2, MIDDLE = 3 };

    MouseInput() = default;
    MouseInput(int type, int button, int timeStamp, int x, int y, int touchId)
        : type_(type), button_(button), timeStamp_(timeStamp), x_(x), y_(y), touchId_(touchId) {}

    int getType() const { return type_; }
    void setType(int type) { type_ = type; }
    int getButton() const { return button_; }
    void setButton(int button) { button_ = button; }
    int getTimeStamp() const { return timeStamp_; }
    int getX() const { return x_; }
    void setX(int x) { x_ = x; }
    int getY() const { return y_; }
    void setY(int y) { y_ = y; }
    int getTouchId() const { return touchId_; }
    void setTouchId(int id) { touchId_ = id; }

private:
    int type_ = MOVED;
    int button_ = EMPTY;
    int timeStamp_ = 0;
    int x_ = 0;
    int y_ = 0;
    int touchId_ = 1;
};

// The two input queues the GUI root drains each logic step.
class Input {
public:
    virtual ~Input() = default;
    virtual bool isKeyQueueEmpty() = 0;
    virtual KeyInput dequeueKeyInput() = 0;
    virtual bool isMouseQueueEmpty() = 0;
    virtual MouseInput dequeueMouseInput() = 0;
    virtual void _pollInput() = 0;
};

}  // namespace gui
