#pragma once

#include <cstdint>

#include "engine_util/GameInput.h"
#include "gui/gui.h"
#include "gui/uiinput.h"
#include "gui/widgets/container.h"
#include "support/gui/recording_graphics.h"

namespace gui::test {

// A GUI root over a top container (id "top", 800 x 600 by default) drawing into recording graphics, fed
// through the platform input conversion; each input helper runs one logic step.
class GuiHarness {
public:
    explicit GuiHarness(Rectangle topArea = Rectangle(0, 0, 800, 600));
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    void pointer(int kind, int x, int y, int touchId = 1);
    void press(int x, int y, int touchId = 1) { pointer(GameInput::kPointerPressed, x, y, touchId); }
    void release(int x, int y, int touchId = 1) { pointer(GameInput::kPointerReleased, x, y, touchId); }
    void move(int x, int y, int touchId = 1) { pointer(GameInput::kPointerMoved, x, y, touchId); }
    // A key event of a platform kind (1 released, 2 pressed, 11 key code) whose character value is the code.
    void key(int kind, int code);
    void text(const std::string& typed);

    Container top;
    Gui gui;
    RecordingGraphics graphics;
    UiInput input;
};

}  // namespace gui::test
