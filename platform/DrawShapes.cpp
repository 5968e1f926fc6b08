// Rounded rectangles, their borders and clip rectangles of the draw list.
#include <algorithm>
#include <cmath>

#include "platform/DrawList.h"

namespace {

constexpr int kCornerSegments = 6;
constexpr double kPi = 3.14159265358979323846;

// The outline of r with corners of radius radius, clockwise from the top-left corner's left end;
// kCornerSegments + 1 points per corner.
std::vector<Point> outline(Rect r, float radius) {
    // A 100 by 40 rectangle allows a radius of at most 20, so neighbouring corners meet but do not
    // overlap.
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) / 2);
    const Point centres[4] = {{r.x + radius, r.y + radius},
                              {r.x + r.width - radius, r.y + radius},
                              {r.x + r.width - radius, r.y + r.height - radius},
                              {r.x + radius, r.y + r.height - radius}};
    std::vector<Point> points;
    points.reserve(4 * (kCornerSegments + 1));
    for (int corner = 0; corner < 4; ++corner) {
        // Angle pi points left, and as y grows downwards, increasing angles run clockwise on
        // screen. Corner 0 goes from left to top in steps of 15 degrees.
        const double start = kPi + corner * kPi / 2;
        // Both ends are included, giving 28 points whatever the radius; roundedBorder relies on
        // that to pair two outlines by index.
        for (int i = 0; i <= kCornerSegments; ++i) {
            const double a = start + i * (kPi / 2) / kCornerSegments;
            points.push_back({static_cast<float>(centres[corner].x + radius * std::cos(a)),
                              static_cast<float>(centres[corner].y + radius * std::sin(a))});
        }
    }
    return points;
}

Rect intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet give a zero size rather than a negative one: spans 0 to 10 and
    // 20 to 30 give width 0 at x 20.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

void DrawList::roundedRect(Rect r, float radius, Color c) {
    if (radius <= 0) {
        fillRect(r, c);
        return;
    }
    const std::vector<Point> ring = outline(r, radius);
    const Point centre{r.x + r.width / 2, r.y + r.height / 2};
    std::vector<Point> v;
    v.reserve(ring.size() * 3);
    // A fan around the centre covers the shape because it is convex; the modulo joins the last
    // point to the first.
    for (size_t i = 0; i < ring.size(); ++i)
        v.insert(v.end(), {centre, ring[i], ring[(i + 1) % ring.size()]});
    triangles(std::move(v), c);
}

void DrawList::roundedBorder(Rect r, float radius, float width, Color c) {
    // At half the shorter side the inner outline shrinks to a line, and the band fills the whole
    // shape.
    width = std::min(width, std::min(r.width, r.height) / 2);
    if (width <= 0) return;
    const std::vector<Point> outer = outline(r, radius);
    // Taking the width off the radius keeps both arcs on the same centre: radius 10 and width 3
    // give an inner radius of 7. When the width is larger, the inner corners are square and their
    // seven points coincide.
    const std::vector<Point> inner =
        outline({r.x + width, r.y + width, r.width - 2 * width, r.height - 2 * width},
                std::max(0.0f, radius - width));
    std::vector<Point> v;
    v.reserve(outer.size() * 6);
    for (size_t i = 0; i < outer.size(); ++i) {
        const size_t j = (i + 1) % outer.size();
        // Two triangles fill the strip between each pair of neighbouring points.
        v.insert(v.end(), {outer[i], outer[j], inner[i], inner[i], outer[j], inner[j]});
    }
    triangles(std::move(v), c);
}

void DrawList::pushClip(Rect r) {
    // The stored clip is already cut to the outer ones, so the last element alone is the clip in
    // force and popping it brings the outer one back.
    clips_.push_back(clips_.empty() ? r : intersect(clips_.back(), r));
    emitClip();
}

void DrawList::popClip() {
    // A pop without a push is ignored and emits no command.
    if (clips_.empty()) return;
    clips_.pop_back();
    emitClip();
}

void DrawList::emitClip() {
    DrawCommand d;
    d.kind = DrawCommand::Kind::kClip;
    // After the last pop this is false, which lifts the clip for later commands.
    d.clipped = !clips_.empty();
    if (d.clipped) d.rect = clips_.back();
    commands_.push_back(std::move(d));
}
