/*
 * Intersects rectangles by taking the larger of the near edges and the smaller of the far edges;
 * an area exists only where the far edge lies beyond the near one on both axes. The integer
 * versions add position and size in 64 bits, and the snapped version truncates the edges before it
 * takes the sizes.
 */
#include "engine_util/RectUtil.h"

#include <algorithm>
#include <cstdint>

#include "engine_util/FloatToInt.h"

namespace {

// Edges are summed in 64 bits: positions and sizes may come from anywhere in the int range.
int64_t farEdge(int position, int size) {
    return int64_t{position} + size;
}

int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Strict comparison makes touching edges fail: x 0 with width 10 against x 10 compares 10 > 10. A
// negative size fails as well.
bool rectsOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
    return std::min(farEdge(x1, w1), farEdge(x2, w2)) > std::max(x1, x2) &&
           std::min(farEdge(y1, h1), farEdge(y2, h2)) > std::max(y1, y2);
}

// Spans 0 to 10 and 5 to 15 give rx 5 and rw 10 - 5 = 5. Without an overlap rx and ry still
// receive the larger near edges, so callers must check the result.
bool intersectRect(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2, int& rx, int& ry, int& rw,
                   int& rh) {
    rx = std::max(x1, x2);
    ry = std::max(y1, y2);
    rw = clampToInt(std::max<int64_t>(0, std::min(farEdge(x1, w1), farEdge(x2, w2)) - rx));
    rh = clampToInt(std::max<int64_t>(0, std::min(farEdge(y1, h1), farEdge(y2, h2)) - ry));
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

// Edges 1.5 and 4.9 become 1 and 4, width 3, while 1.1 and 1.9 both become 1 and give false. All
// edges are read before out is written, so out may be a or b itself.
bool intersectRectSnapped(const RectF& a, const RectF& b, RectF& out) {
    // Edges saturate at the int range (NaN gives 0); the sizes are taken in 64 bits.
    const int64_t left = truncateToInt(std::max(a.x, b.x));
    const int64_t top = truncateToInt(std::max(a.y, b.y));
    const int64_t right = truncateToInt(std::min(a.x + a.width, b.x + b.width));
    const int64_t bottom = truncateToInt(std::min(a.y + a.height, b.y + b.height));
    out.x = static_cast<float>(left);
    out.y = static_cast<float>(top);
    out.width = static_cast<float>(std::max<int64_t>(right - left, 0));
    out.height = static_cast<float>(std::max<int64_t>(bottom - top, 0));
    return out.width > 0 && out.height > 0;
}
