// Fitting the canvas to a map: the canvas-to-pixel scale that shows the map's whole height in a window
// kept between 4:3 and 2436:1125, and where the canvas lies in the window, in canvas units.
#pragma once

#include <optional>

struct CanvasFit {
    float scale = 1.0f;
    int x = 0, y = 0;
    int width = 0, height = 0;
};

// Nothing for a map without pixels (a scale of h / 0 would be meaningless). uiSizeFactor must be above 0.
std::optional<CanvasFit> fitCanvas(int windowWidth, int windowHeight, int mapWidth, int mapHeight,
                                   float uiSizeFactor);
