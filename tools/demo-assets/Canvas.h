// A small RGBA canvas for the demo's pictures: filled shapes with soft edges, gradients, a
// deterministic noise, text in the system font, and sub-rectangles pasted and mirrored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demoart {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;  // 0..1, not premultiplied
    Colour mix(const Colour& o, float t) const {
        return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
    }
    Colour scaled(float f) const { return {r * f, g * f, b * f, a}; }
};
Colour rgb(int r, int g, int b, int a = 255);

class Canvas {
public:
    Canvas(int width, int height, Colour fill = {0, 0, 0, 0});
    int width() const { return w_; }
    int height() const { return h_; }
    Colour at(int x, int y) const;
    // Paints c over the pixel with coverage alpha (0..1).
    void blend(int x, int y, const Colour& c, float coverage = 1);
    void set(int x, int y, const Colour& c);

    void fillRect(float x, float y, float w, float h, const Colour& c);
    // Edges anti-aliased over one pixel.
    void fillCircle(float cx, float cy, float radius, const Colour& c);
    void fillEllipse(float cx, float cy, float rx, float ry, const Colour& c);
    void fillRoundRect(float x, float y, float w, float h, float radius, const Colour& c);
    void strokeRoundRect(float x, float y, float w, float h, float radius, float width, const Colour& c);
    void line(float x0, float y0, float x1, float y1, float width, const Colour& c);
    void verticalGradient(float y0, float y1, const Colour& top, const Colour& bottom);
    // Each pixel's colour times 1 + amount * (noise - 0.5), with a fixed seed.
    void grain(float amount, unsigned seed);
    // Text in the system font, its top left at (x, y); centred on x when centred.
    void text(const std::string& text, float x, float y, int pixelSize, const Colour& c,
              bool centred = false);

    // The region (x, y, w, h) of another canvas placed at (dx, dy), mirrored left to right when asked.
    void paste(const Canvas& from, int x, int y, int w, int h, int dx, int dy, bool mirror = false);

    // RGBA bytes, rows from the top.
    std::vector<uint8_t> rgba() const;
    // RGB bytes over black, for pictures without alpha.
    std::vector<uint8_t> rgb() const;

private:
    int w_, h_;
    std::vector<Colour> px_;
};

// A value in 0..1 from integer coordinates and a seed, the same on every run.
float noise(int x, int y, unsigned seed);

}  // namespace demoart
