// The headless GL surface the game's benchmarks draw on, made current; the program ends when there is
// none, since nothing could be measured.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
