// The headless GL surface the game's benchmarks draw on, made current; the program ends when there is
// none, since nothing could be measured. BenchGame: the game over an archive on that surface.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine_video/opengl/EGLWindow.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "platform/GlSurface.h"

inline std::unique_ptr<GlSurface> headlessSurfaceOrExit(int width, int height) {
    std::string error;
    std::unique_ptr<GlSurface> surface = createHeadlessGlSurface(width, height, &error);
    if (!surface || !surface->makeCurrent()) {
        std::fprintf(stderr, "no headless OpenGL ES 1.1: %s\n", error.c_str());
        std::exit(1);
    }
    return surface;
}

// The surface, an engine window of its size and the game over the archive's scripts; before is called
// once the surface is current and before the window is made (the system text goes in there).
struct BenchGame {
    testgame::ScriptEnvironment env;
    std::unique_ptr<GlSurface> surface;
    std::unique_ptr<EGLWindow> window;
    MainGameV2* game = nullptr;

    template <class Before>
    BenchGame(int width, int height, const testgame::ScriptArchive& archive, Before before) {
        surface = headlessSurfaceOrExit(width, height);
        before();
        window = EGLWindow::create(width, height);
        env.install(archive);
        game = MainGameV2::getInstance(window.get());
    }
    BenchGame(int width, int height, const testgame::ScriptArchive& archive)
        : BenchGame(width, height, archive, [] {}) {}
};
