// The demo frame: shapes, clipping, textured sprites with flips, turns and scales, the blend kinds, and
// a tile map and a two-frame animation drawn through the resource excerpts, and below them a GUI window.
#pragma once

#include <memory>

#include "DemoGui.h"
#include "DemoResources.h"
#include "engine_util/TextureData.h"
#include "engine_video/opengl/RenderHandler.h"

class EGLWindow;

class DemoScene : public RenderHandler {
public:
    explicit DemoScene(EGLWindow& window);
    ~DemoScene() override;
    // False when the sprite textures could not be made.
    bool ready() const {
        return sprite_ != nullptr && glow_ != nullptr && resources_.ready() && gui_.ready();
    }
    void render() override;

private:
    EGLWindow& window_;
    std::unique_ptr<TextureData> sprite_;
    std::unique_ptr<TextureData> glow_;
    DemoResources resources_;
    DemoGui gui_;  // goes before the resources, whose images it shows
};
