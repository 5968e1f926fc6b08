#pragma once

class GameInput;

// Takes the platform input queues of the frame; the engine window calls it from its update.
class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void onEvent(GameInput* input) = 0;
};
