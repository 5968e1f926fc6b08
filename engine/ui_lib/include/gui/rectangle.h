#pragma once

namespace gui {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Rectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    Rectangle() = default;
    Rectangle(float x0, float y0, float w, float h) : x(x0), y(y0), width(w), height(h) {}

    // Both far edges count as inside.
    bool isPointInRect(int px, int py) const {
        return px >= x && py >= y && px <= x + width && py <= y + height;
    }
    // Overlap test in whole numbers, this rectangle cut to the other's extent.
    bool isIntersecting(const Rectangle& other) const;
    // Intersection of the infinite lines a-b and c-d. For parallel lines the result is true only when
    // they coincide at a parameter of 0, and out is left unchanged.
    static bool lineIntersection(Point a, Point b, Point c, Point d, Point& out);

    bool operator==(const Rectangle&) const = default;
};

// Scale about a centre: a point p is drawn at centre + (p - centre) * scale on each axis.
struct ViewFactors {
    float scaleX = 1;
    float scaleY = 1;
    float centreX = 0;
    float centreY = 0;
    bool operator==(const ViewFactors&) const = default;
};

}  // namespace gui
