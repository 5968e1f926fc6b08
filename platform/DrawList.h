// What views ask the compositor to draw in one frame: filled rectangles, triangles, images, texts and
// GL textures, in window points, back to front, and the clip rectangles they are drawn in. Plain
// data; the compositor turns it into GL calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// Straight (not premultiplied) components from 0 to 1.
struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    static Color rgb(int r, int g, int b, float a = 1) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
    bool isClear() const { return a <= 0; }
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

class Image;

enum class TextAlignment { kLeft, kCenter, kRight };

struct DrawCommand {
    enum class Kind { kFill, kTriangles, kImage, kText, kTexture, kClip };
    Kind kind = Kind::kFill;
    Rect rect;                          // fill, image, text box, texture, clip
    Color color;                        // fill, triangles, text (alpha already applied)
    float alpha = 1;                    // image, texture
    std::vector<Point> vertices;        // triangles, three points each
    std::shared_ptr<const Image> image; // image
    std::string text;                   // text
    float fontSize = 0;                 // text, in points
    TextAlignment alignment = TextAlignment::kLeft;
    bool wrap = false;                  // text: break lines at the box width
    uint32_t texture = 0;               // GL texture name
    float u1 = 1, v1 = 1;               // texture: the used part of the texture
    bool flipped = false;               // texture: rows from the bottom (a framebuffer's texture)
    bool clipped = false;               // clip: later commands draw only inside rect; false: anywhere
};

class DrawList {
public:
    void fillRect(Rect r, Color c);
    void triangles(std::vector<Point> vertices, Color c);
    void image(Rect r, std::shared_ptr<const Image> image, float alpha);
    void text(Rect box, std::string text, float fontSize, Color c, TextAlignment alignment, bool wrap);
    void texture(Rect r, uint32_t texture, float alpha, bool flipped, float u1 = 1, float v1 = 1);
    // A rectangle with rounded corners (radius cut to half the shorter side), and the band of the
    // given width along its inside edge; both as triangles.
    void roundedRect(Rect r, float radius, Color c);
    void roundedBorder(Rect r, float radius, float width, Color c);
    // Later commands draw only inside r and the clips pushed before it, until the matching popClip.
    void pushClip(Rect r);
    void popClip();
    // The clip in force; nothing when commands draw anywhere.
    const Rect* currentClip() const { return clips_.empty() ? nullptr : &clips_.back(); }

    const std::vector<DrawCommand>& commands() const { return commands_; }
    void clear() {
        commands_.clear();
        clips_.clear();
    }

private:
    void emitClip();

    std::vector<DrawCommand> commands_;
    std::vector<Rect> clips_;
};
