/*
 * Draws shapes, gradients and text into an array of float pixels whose alpha is not premultiplied.
 * The soft-edged shapes turn the distance from a pixel's centre to their edge into a coverage and
 * hand it to blend, which composites over what is there and ignores pixels outside the canvas.
 * Calls therefore layer in order and may run past the edges. paste goes through set and replaces
 * pixels instead.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/TextRenderer.h"

namespace demoart {

Colour rgb(int r, int g, int b, int a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

// Casting to unsigned first makes negative coordinates and overflowing products wrap instead of
// being undefined. The pictures and the step sound depend on these constants.
float noise(int x, int y, unsigned seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

Canvas::Canvas(int width, int height, Colour fill)
    : w_(width), h_(height), px_(size_t(width) * size_t(height), fill) {}

// Outside the canvas this gives a default Colour, which is opaque black because a defaults to 1.
Colour Canvas::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    return px_[size_t(y) * size_t(w_) + size_t(x)];
}

void Canvas::set(int x, int y, const Colour& c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    px_[size_t(y) * size_t(w_) + size_t(x)] = c;
}

void Canvas::blend(int x, int y, const Colour& c, float coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    Colour& d = px_[size_t(y) * size_t(w_) + size_t(x)];
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    // White at alpha 0.5 over opaque black gives outA 1 and grey 0.5. Over an empty pixel it gives
    // outA 0.5 and stays white, because the division takes the alpha back out.
    const float outA = a + d.a * (1 - a);
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

void Canvas::fillRect(float x, float y, float w, float h, const Colour& c) {
    for (int py = int(std::floor(y)); py < int(std::ceil(y + h)); ++py)
        for (int px = int(std::floor(x)); px < int(std::ceil(x + w)); ++px) blend(px, py, c);
}

void Canvas::fillEllipse(float cx, float cy, float rx, float ry, const Colour& c) {
    for (int py = int(cy - ry - 1); py <= int(cy + ry + 1); ++py) {
        for (int px = int(cx - rx - 1); px <= int(cx + rx + 1); ++px) {
            const float dx = (px + 0.5f - cx) / rx, dy = (py + 0.5f - cy) / ry;
            // Signed distance in pixels, exact for a circle and approximate for an ellipse, whose
            // edge is softer along the longer axis. On the edge d is 0 and the coverage 0.5.
            const float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
            blend(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    }
}

void Canvas::fillCircle(float cx, float cy, float radius, const Colour& c) {
    fillEllipse(cx, cy, radius, radius, c);
}

namespace {

// Distance from (px, py) to the rounded rectangle's edge: negative inside.
float roundRectDistance(float px, float py, float x, float y, float w, float h, float r) {
    // Measures from a core rectangle shrunk by r on each side, so r must not exceed half the
    // shorter side. At half the side of a square the core is a point and the shape a circle.
    const float qx = std::abs(px - (x + w / 2)) - (w / 2 - r);
    const float qy = std::abs(py - (y + h / 2)) - (h / 2 - r);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

void Canvas::fillRoundRect(float x, float y, float w, float h, float radius, const Colour& c) {
    for (int py = int(y) - 1; py <= int(y + h) + 1; ++py)
        for (int px = int(x) - 1; px <= int(x + w) + 1; ++px)
            blend(px, py, c,
                  std::clamp(0.5f - roundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius), 0.0f, 1.0f));
}

void Canvas::strokeRoundRect(float x, float y, float w, float h, float radius, float width, const Colour& c) {
    for (int py = int(y) - 2; py <= int(y + h) + 2; ++py) {
        for (int px = int(x) - 2; px <= int(x + w) + 2; ++px) {
            const float d = std::abs(roundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius)) - width / 2;
            blend(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
    }
}

void Canvas::line(float x0, float y0, float x1, float y1, float width, const Colour& c) {
    // The floor on len2 avoids dividing by zero when both ends coincide; the line is then a round
    // dot.
    const float vx = x1 - x0, vy = y1 - y0, len2 = std::max(vx * vx + vy * vy, 1e-6f);
    for (int py = int(std::min(y0, y1) - width - 1); py <= int(std::max(y0, y1) + width + 1); ++py) {
        for (int px = int(std::min(x0, x1) - width - 1); px <= int(std::max(x0, x1) + width + 1); ++px) {
            // Clamping t measures pixels beyond an end from the end point, which gives round caps.
            const float t = std::clamp(((px + 0.5f - x0) * vx + (py + 0.5f - y0) * vy) / len2, 0.0f, 1.0f);
            const float dx = px + 0.5f - (x0 + t * vx), dy = py + 0.5f - (y0 + t * vy);
            blend(px, py, c, std::clamp(width / 2 + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f));
        }
    }
}

void Canvas::verticalGradient(float y0, float y1, const Colour& top, const Colour& bottom) {
    for (int py = std::max(0, int(y0)); py < std::min(h_, int(y1)); ++py) {
        // Row y1 is excluded, so stacked gradients share no row: from 0 to 400 the last row has t
        // = 399/400.
        const Colour c = top.mix(bottom, (py - y0) / std::max(1.0f, y1 - y0));
        for (int px = 0; px < w_; ++px) blend(px, py, c);
    }
}

void Canvas::grain(float amount, unsigned seed) {
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            Colour& c = px_[size_t(y) * size_t(w_) + size_t(x)];
            const float f = 1 + amount * (noise(x, y, seed) - 0.5f);
            c.r = std::clamp(c.r * f, 0.0f, 1.0f);
            c.g = std::clamp(c.g * f, 0.0f, 1.0f);
            c.b = std::clamp(c.b * f, 0.0f, 1.0f);
        }
    }
}

void Canvas::text(const std::string& s, float x, float y, int pixelSize, const Colour& c, bool centred) {
    // Rasterized opaque, as c.a is applied once, in blend. Channels must lie in 0..1 or their bits
    // would spill into the neighbours.
    const uint32_t argb =
        0xFF000000u | uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255);
    const TextBitmap bitmap = rasterizeText(s, pixelSize, argb);
    const int left = int(centred ? x - bitmap.width / 2.0f : x);
    for (int py = 0; py < bitmap.height; ++py) {
        for (int px = 0; px < bitmap.width; ++px) {
            const uint8_t* p = &bitmap.rgba[(size_t(py) * size_t(bitmap.width) + size_t(px)) * 4];
            if (p[3] == 0) continue;
            const float a = p[3] / 255.0f;
            // Dividing by a undoes premultiplied alpha: byte 128 at alpha 128 becomes 1. The skip
            // above keeps a from being zero.
            blend(left + px, int(y) + py, {p[0] / 255.0f / a, p[1] / 255.0f / a, p[2] / 255.0f / a, c.a}, a);
        }
    }
}

void Canvas::paste(const Canvas& from, int x, int y, int w, int h, int dx, int dy, bool mirror) {
    // Mirrored, a width of 32 fills column 0 from source column 31. Alpha is copied too, so empty
    // source pixels erase.
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) set(dx + px, dy + py, from.at(x + (mirror ? w - 1 - px : px), y + py));
}

std::vector<uint8_t> Canvas::rgba() const {
    std::vector<uint8_t> out;
    out.reserve(px_.size() * 4);
    for (const Colour& c : px_) {
        for (float v : {c.r, c.g, c.b, c.a})
            out.push_back(uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
    }
    return out;
}

std::vector<uint8_t> Canvas::rgb() const {
    std::vector<uint8_t> out;
    out.reserve(px_.size() * 3);
    for (const Colour& c : px_) {
        for (float v : {c.r * c.a, c.g * c.a, c.b * c.a})
            out.push_back(uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)));
    }
    return out;
}

}  // namespace demoart
