// A stand-in game for the game-view tests: it draws one colour and keeps the pointer events it takes, one
// a frame, as "kind x,y".
#pragma once

#include <GLES/gl.h>

#include <string>
#include <vector>

#include "engine_util/GameInput.h"
#include "engine_video/opengl/EGLWindow.h"
#include "engine_video/opengl/EventHandler.h"
#include "engine_video/opengl/RenderHandler.h"
#include "shell/GameGLView.h"

class StubGame : public GameStarter, public RenderHandler, public EventHandler {
public:
    void startGame(EGLWindow& window) override {
        ++starts;
        window.setRenderHandler(this);
        window.setEventHandler(this);
    }
    void render() override {
        ++frames;
        glClearColor(0, 0.5f, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void onEvent(GameInput* input) override {
        const GameInput::GameEvent& e = input->popPointerEvent();
        if (e.kind) taken.push_back(std::to_string(e.kind) + " " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
    int starts = 0;
    int frames = 0;
    std::vector<std::string> taken;
};
