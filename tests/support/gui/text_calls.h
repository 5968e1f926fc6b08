#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_video/opengl/Graphic.h"

namespace gui::test {

// Records the engine facade's text calls: "text <s> x,y a<anchor> s<size> <colour>" and "shadow <s> x,y
// a<anchor> <shadow colour> dx,dy". Install it with setGraphicTextBackend.
struct TextCalls : GraphicTextBackend {
    std::vector<std::string> calls;
    void drawString(Graphic&, const char* text, int x, int y, uint32_t color, int anchor, int style, int size,
                    const float* view) override {
        char b[160];
        std::snprintf(b, sizeof b, "text %s %d,%d a%d s%d %08X", text, x, y, anchor, size, color);
        calls.emplace_back(b);
    }
    void drawShadowed(Graphic&, const char* text, int x, int y, uint32_t color, int anchor, int size,
                      float dx, float dy, uint32_t shadow, const float* view) override {
        char b[160];
        std::snprintf(b, sizeof b, "shadow %s %d,%d a%d %08X %g,%g", text, x, y, anchor, shadow, dx, dy);
        calls.emplace_back(b);
    }
};

}  // namespace gui::test
