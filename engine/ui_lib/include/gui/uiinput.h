#pragma once
// The GUI's input backend: the game's pointer, key and text events queued for the GUI. Game thread
// only.

#include <deque>

#include "engine_util/GameInput.h"
#include "gui/input.h"

namespace gui {

// Input queues filled by the game from the platform's key, text and pointer queues.
class UiInput : public Input {
public:
    bool isKeyQueueEmpty() override { return keyQueue_.empty(); }
    KeyInput dequeueKeyInput() override;
    bool isMouseQueueEmpty() override { return mouseQueue_.empty(); }
    MouseInput dequeueMouseInput() override;
    void _pollInput() override {}

    // Converts one platform event and appends it to the matching queue (or drops it).
    void pushGameEvent(const GameInput::GameEvent& event);

    // Maps a platform key code to the GUI key value.
    static int convertKeyCode(int code, int charValue);

private:
    std::deque<KeyInput> keyQueue_;
    std::deque<MouseInput> mouseQueue_;
};

// Process-wide modifier mask: bit 0 shift, bit 1 control, bit 2 alt, bits 3 and 4 meta.
int getModifierMask();

}  // namespace gui
