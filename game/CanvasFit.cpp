/*
 * Scales a map by height to a window height corrected for extreme aspect ratios, then centres it.
 * A 1000x1000 window gives h 750; a 400x500 map then gets scale 1.5, offsets 200 and 125 pixels,
 * so x 133, y 83 and width 400.
 */
#include "game/CanvasFit.h"

#include <cmath>

#include "engine_util/FloatToInt.h"

namespace {
constexpr float kNarrowest = 1.3333334f;  // 4:3
constexpr float kWidest = 2.1653333f;     // 2436:1125
}  // namespace

std::optional<CanvasFit> fitCanvas(int windowWidth, int windowHeight, int mapWidth, int mapHeight,
                                   float uiSizeFactor) {
    // Written as a negation so that a NaN factor is refused too.
    if (mapWidth <= 0 || mapHeight <= 0 || windowWidth <= 0 || windowHeight <= 0 || !(uiSizeFactor > 0)) {
        return std::nullopt;
    }
    const float w = static_cast<float>(windowWidth);
    const float hWindow = static_cast<float>(windowHeight);
    int h = windowHeight;
    if (w / static_cast<float>(h) < kNarrowest) h = truncateToInt(w / kNarrowest);
    // This raises h above the window's height, so offY turns negative and y stays 0.
    if (w / static_cast<float>(h) > kWidest) h = truncateToInt(w / kWidest);

    CanvasFit fit;
    fit.scale = static_cast<float>(h) / static_cast<float>(mapHeight);
    fit.height = mapHeight;
    // Rounded up so that the canvas leaves no uncovered strip at the window's edge.
    fit.width = static_cast<int>(std::ceil(w / fit.scale));

    const int offX = truncateToInt((w - static_cast<float>(mapWidth) * fit.scale) * 0.5f);
    if (offX >= 1) {
        fit.x = truncateToInt(static_cast<float>(offX) / fit.scale);
        fit.width = mapWidth;
    }
    const int offY = truncateToInt((hWindow - static_cast<float>(mapHeight) * fit.scale) * 0.5f);
    if (offY >= 1) {
        fit.y = truncateToInt(static_cast<float>(offY) / fit.scale);
        fit.height = mapHeight;
    }
    fit.width = truncateToInt(static_cast<float>(fit.width) / uiSizeFactor);
    fit.height = truncateToInt(static_cast<float>(fit.height) / uiSizeFactor);
    return fit;
}
