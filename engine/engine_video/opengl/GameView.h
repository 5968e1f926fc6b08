#pragma once

// The abstract engine window.
class GameView {
public:
    virtual ~GameView() = default;
};
