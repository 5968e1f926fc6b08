/*
 * Turns game events into gui key and mouse inputs and holds them until they are taken.
 * pushGameEvent picks the queue by the kind of event and translates key codes on the way. The
 * dequeue methods return inputs in order of arrival, but the two queues keep no order between a
 * key input and a mouse input.
 */
#include "gui/uiinput.h"

#include "gui/exception.h"

namespace gui {

namespace {
constexpr const char* kFile = "engine/ui_lib/src/game/UiInput";
int modifierMask = 0;
}  // namespace

int getModifierMask() {
    return modifierMask;
}

KeyInput UiInput::dequeueKeyInput() {
    // An empty queue is an error for the caller, not a null result, so check for waiting input
    // before calling.
    if (keyQueue_.empty()) throw Exception("Key queue is empty.", "?", kFile, 156);
    // Copied before the pop, which destroys the element that front() refers to.
    KeyInput input = keyQueue_.front();
    keyQueue_.pop_front();
    return input;
}

MouseInput UiInput::dequeueMouseInput() {
    if (mouseQueue_.empty()) throw Exception("Mouse queue is empty.", "?", kFile, 171);
    MouseInput input = mouseQueue_.front();
    mouseQueue_.pop_front();
    return input;
}

int UiInput::convertKeyCode(int code, int charValue) {
    // Maps event codes to gui key values by range: 1 to 4 become 1039 to 1042, 1005 to 1025 become
    // 1010 to 1030, and 1036 to 1039 become 1034 to 1037. A code without a rule, including 1026 to
    // 1035, yields the character value instead.
    if (code >= 1 && code <= 4) return code + 1038;
    if (code == 9 || code == 10 || code == 32 || code == 1000) return code;
    if (code == 1001) return 1002;
    if (code == 1002) return 1004;
    if (code == 1003) return 1006;
    if (code == 1004) return 1007;
    if (code >= 1005 && code <= 1025) return code + 5;
    if (code >= 1036 && code <= 1039) return code - 2;
    return charValue;
}

void UiInput::pushGameEvent(const GameInput::GameEvent& e) {
    auto pushKey = [this](const Key& key, int type, bool fromKeyboard, int code) {
        KeyInput input(key, type);
        if (fromKeyboard) {
            // Tested on the raw code, since conversion replaces codes in this range with their
            // character value.
            input.setNumericPad(code >= 1026 && code <= 1035);
            input.setShiftPressed(modifierMask & 1);
            input.setControlPressed(modifierMask & 2);
            input.setAltPressed(modifierMask & 4);
            input.setMetaPressed(modifierMask & 0x18);
        }
        keyQueue_.push_back(input);
    };
    auto pushMouse = [this, &e](int type, int button) {
        mouseQueue_.emplace_back(type, button, 0, e.x, e.y, e.pointerId);
    };
    switch (e.kind) {
        case GameInput::kKeyReleased:
            pushKey(Key(convertKeyCode(e.code, e.value)), KeyInput::RELEASED, true, e.code);
            break;
        case GameInput::kKeyPressed:
            // Presses of these two codes are not queued from this event kind, though their
            // releases are; a press can still arrive as kText or kKeyCode.
            if (e.code == 9 || e.code == 32) break;
            pushKey(Key(convertKeyCode(e.code, e.value)), KeyInput::PRESSED, true, e.code);
            break;
        case GameInput::kPointerReleased:
            pushMouse(MouseInput::RELEASED, MouseInput::LEFT);
            break;
        case GameInput::kPointerPressed:
            pushMouse(MouseInput::PRESSED, MouseInput::LEFT);
            break;
        case GameInput::kRightReleased:
            pushMouse(MouseInput::RELEASED, MouseInput::RIGHT);
            break;
        case GameInput::kRightPressed:
            pushMouse(MouseInput::PRESSED, MouseInput::RIGHT);
            break;
        case GameInput::kPointerMoved:
            pushMouse(MouseInput::MOVED, MouseInput::EMPTY);
            break;
        case GameInput::kWheelUp:
            pushMouse(MouseInput::WHEEL_MOVED_UP, MouseInput::MIDDLE);
            break;
        case GameInput::kWheelDown:
            pushMouse(MouseInput::WHEEL_MOVED_DOWN, MouseInput::MIDDLE);
            break;
        case GameInput::kText:
            pushKey(Key(e.text), KeyInput::PRESSED, false, 0);
            break;
        case GameInput::kKeyCode:
            // Converted like a keyboard key, but the numeric pad and modifier flags are left
            // unset.
            pushKey(Key(convertKeyCode(e.code, e.value)), KeyInput::PRESSED, false, 0);
            break;
        default:
            break;
    }
}

}  // namespace gui
