#include "engine_util/RectUtil.h"

#include <algorithm>

bool rectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
    return std::min(x1 + w1, x2 + w2) > std::max(x1, x2) && std::min(y1 + h1, y2 + h2) > std::max(y1, y2);
}

bool intersectRect(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2, int& rx, int& ry, int& rw,
                   int& rh) {
    rx = std::max(x1, x2);
    ry = std::max(y1, y2);
    rw = std::max(0, std::min(x1 + w1, x2 + w2) - rx);
    rh = std::max(0, std::min(y1 + h1, y2 + h2) - ry);
    return rw > 0 && rh > 0;
}

bool intersectRectF(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2, float& rx,
                    float& ry, float& rw, float& rh) {
    rx = std::max(x1, x2);
    ry = std::max(y1, y2);
    rw = std::max(0.0f, std::min(x1 + w1, x2 + w2) - rx);
    rh = std::max(0.0f, std::min(y1 + h1, y2 + h2) - ry);
    return rw > 0 && rh > 0;
}

bool intersectRectSnapped(const RectF& a, const RectF& b, RectF& out) {
    int left = static_cast<int>(std::max(a.x, b.x));
    int top = static_cast<int>(std::max(a.y, b.y));
    int right = static_cast<int>(std::min(a.x + a.width, b.x + b.width));
    int bottom = static_cast<int>(std::min(a.y + a.height, b.y + b.height));
    out.x = static_cast<float>(left);
    out.y = static_cast<float>(top);
    out.width = static_cast<float>(std::max(0, right - left));
    out.height = static_cast<float>(std::max(0, bottom - top));
    return out.width > 0 && out.height > 0;
}
