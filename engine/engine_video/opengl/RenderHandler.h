#pragma once

// Draws one whole game frame; the engine window calls it once per frame before the flush.
class RenderHandler {
public:
    virtual ~RenderHandler() = default;
    virtual void render() = 0;
};
