/*
 * Looks for the farthest point an L-shaped walk can reach. walkToFreePoint tries the preferred
 * axis order and walks the other only if that falls short; each walk is up to two walkAxis legs
 * moving one shared point. The last field of the answer is 1 for y first and 0 for x first.
 */
#include "game/BlockWalk.h"

#include <cstdint>

namespace {

struct Point {
    int32_t x, y;
};

using Blocked = std::function<bool(int32_t, int32_t)>;

// Moves one coordinate of p toward target; false when a blocked point ended the walk.
bool walkAxis(Point& p, bool alongX, int32_t target, int32_t step, const Blocked& blocked) {
    int32_t& moving = alongX ? p.x : p.y;
    auto free = [&](int32_t value) { return alongX ? !blocked(value, p.y) : !blocked(p.x, value); };
    const int64_t direction = target >= moving ? 1 : -1;
    // From 0 to 10 with step 4 this tests 4 and 8; 12 is not short of 10, so 10 itself is tested
    // after the loop. next is 64-bit so that it cannot wrap near the 32-bit limits.
    while (true) {
        const int64_t next = moving + direction * step;
        const bool shortOfTarget = direction > 0 ? next < target : next > target;
        if (!shortOfTarget) break;
        if (!free(static_cast<int32_t>(next))) return false;
        moving = static_cast<int32_t>(next);
    }
    if (!free(target)) return false;
    moving = target;
    return true;
}

// One walk: first along x (or y), then along the other axis.
Point walk(const BlockWalk& w, bool yFirst, const Blocked& blocked) {
    Point p{w.fromX, w.fromY};
    const bool firstAlongX = !yFirst;
    if (!walkAxis(p, firstAlongX, firstAlongX ? w.toX : w.toY, w.step, blocked)) return p;
    walkAxis(p, !firstAlongX, firstAlongX ? w.toY : w.toX, w.step, blocked);
    return p;
}

int64_t squaredDistance(const BlockWalk& w, const Point& p) {
    const int64_t dx = int64_t{p.x} - w.fromX;
    const int64_t dy = int64_t{p.y} - w.fromY;
    return dx * dx + dy * dy;
}

}  // namespace

BlockPosition walkToFreePoint(const BlockWalk& w, const Blocked& blocked) {
    // A step of 0 would keep next short of the target forever on free ground.
    if ((w.fromX == w.toX && w.fromY == w.toY) || w.step <= 0) return {w.fromX, w.fromY, 0};
    auto reached = [&](const Point& p) { return p.x == w.toX && p.y == w.toY; };
    const Point first = walk(w, w.yFirst, blocked);
    if (reached(first)) return {w.toX, w.toY, w.yFirst ? 1 : 0};
    const Point second = walk(w, !w.yFirst, blocked);
    const Point& xFirst = w.yFirst ? second : first;
    const Point& yFirst = w.yFirst ? first : second;
    // A tie goes to x first.
    if (squaredDistance(w, xFirst) < squaredDistance(w, yFirst)) return {yFirst.x, yFirst.y, 1};
    return {xFirst.x, xFirst.y, 0};
}
