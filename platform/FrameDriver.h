// Drives the engine once per frame over a GL surface: make current, update with the input, render, present.
#pragma once

class GameInput;
class GlSurface;

// What the driver calls each frame; the engine window sits behind it.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    virtual void update(GameInput* input) = 0;
    virtual void render() = 0;
};

class FrameDriver {
public:
    FrameDriver(GlSurface& surface, FrameClient& client, GameInput* input)
        : surface_(surface), client_(client), input_(input) {}

    // One frame. False when the surface could not be made current or the user closed it.
    bool runFrame();
    // Runs frames at about 60 per second until the surface is closed or maxFrames ran (0: no limit).
    // Returns the number of frames run.
    int run(int maxFrames);

private:
    GlSurface& surface_;
    FrameClient& client_;
    GameInput* input_;
};
