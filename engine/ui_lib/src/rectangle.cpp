/*
 * Tests two rectangles for overlap in whole numbers and finds where two lines cross, using nothing
 * but the coordinates passed in.
 */
#include "gui/rectangle.h"

namespace gui {

bool Rectangle::isIntersecting(const Rectangle& other) const {
    const int dx = static_cast<int>(x - other.x);
    const int dy = static_cast<int>(y - other.y);
    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    const int ow = static_cast<int>(other.width);
    const int oh = static_cast<int>(other.height);
    if (dx < 0) {
        w += dx;
    } else if (dx + w > ow) {
        // With x 5, width 10 against x 0, width 8, dx is 5 and 5 + 10 > 8 clips w to 3; edges that
        // just touch give 0, which is no overlap.
        w = ow - dx;
    }
    if (dy < 0) {
        h += dy;
    } else if (dy + h > oh) {
        h = oh - dy;
    }
    return w > 0 && h > 0;
}

bool Rectangle::lineIntersection(Point a, Point b, Point c, Point d, Point& out) {
    if (a == b || c == d) return false;
    const float ta = (d.x - c.x) * (a.y - c.y) - (a.x - c.x) * (d.y - c.y);
    const float tb = (b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x);
    const float den = (b.x - a.x) * (d.y - c.y) - (b.y - a.y) * (d.x - c.x);
    // Parallel lines: a zero numerator means they coincide, which returns true and leaves out
    // unwritten.
    if (den == 0) return ta == 0 || tb == 0;
    const float t = ta / den;
    out = Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return true;
}

}  // namespace gui
