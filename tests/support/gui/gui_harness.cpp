/*
 * Wires a GUI to its top container, graphics and input, then feeds it one event at a time. Each
 * helper queues an event and runs a logic step at once, so a test can check the result straight
 * after the call.
 */
#include "support/gui/gui_harness.h"

namespace gui::test {

GuiHarness::GuiHarness(Rectangle topArea) {
    top.setId("top");
    top.setDimension(topArea);
    gui.setTop(&top);
    gui.setGraphics(&graphics);
    gui.setInput(&input);
}

// Children the test still holds are let go; the owned ones go with the top.
GuiHarness::~GuiHarness() {
    // Done while top and gui both still exist, before the members are destroyed.
    gui.setTop(nullptr);
}

void GuiHarness::pointer(int kind, int x, int y, int touchId) {
    GameInput::GameEvent e;
    e.kind = kind;
    // Coordinates must fit 16 bits, or they change here.
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.pointerId = touchId;
    input.pushGameEvent(e);
    gui.logic();
}

void GuiHarness::key(int kind, int code) {
    GameInput::GameEvent e;
    e.kind = kind;
    e.code = code;
    e.value = code;
    input.pushGameEvent(e);
    gui.logic();
}

void GuiHarness::text(const std::string& typed) {
    GameInput::GameEvent e;
    e.kind = GameInput::kText;
    e.text = typed;
    input.pushGameEvent(e);
    gui.logic();
}

}  // namespace gui::test
