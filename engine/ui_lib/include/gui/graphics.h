#pragma once
// The GUI's drawing interface with its clip stack; the backends implement it. Game thread only.

#include <string>
#include <vector>

#include "gui/color.h"
#include "gui/rectangle.h"

namespace gui {

class Font;
class Image;

// One clip-stack entry: the clip area in screen coordinates and the screen position of the local origin.
struct ClipRectangle : Rectangle {
    float xOffset = 0;
    float yOffset = 0;

    ClipRectangle() = default;
    ClipRectangle(const Rectangle& area, float xOff, float yOff)
        : Rectangle(area), xOffset(xOff), yOffset(yOff) {}
    ClipRectangle& operator=(const Rectangle& area) {
        Rectangle::operator=(area);
        return *this;
    }
};

// The GUI's drawing interface. Integer coordinates are relative to the widget being drawn: the clip
// stack's top offsets turn them into screen coordinates.
class Graphics {
public:
    enum Alignment { LEFT = 0, RIGHT = 1, CENTER = 2 };

    virtual ~Graphics() = default;
    virtual void _beginDraw() {}
    virtual void _endDraw() {}
    // Pushes the area (relative to the current top) cut to the current top; true when they intersect.
    virtual bool pushClipArea(Rectangle area);
    virtual void popClipArea();
    virtual const ClipRectangle& getCurrentClipArea();

    virtual void drawImageRegion(Image* image, int srcX, int srcY, int dstX, int dstY, int width, int height,
                                 float scaleX, float scaleY, float angle, const ViewFactors* factors) = 0;
    virtual void drawImage(Image* image, int dstX, int dstY, const ViewFactors* factors = nullptr,
                           float scaleX = 1, float scaleY = 1, float angle = 0);
    virtual void drawFlippedImage(Image* image, int flip, const ViewFactors* factors, int dstX, int dstY,
                                  float scaleX = 1, float scaleY = 1, float angle = 0);
    virtual void drawAnimation(Image* image, int x, int y, bool unclipped, const ViewFactors* factors) {}
    virtual void drawAnimationInRect(Image* image, int x, int y, bool unclipped, const ViewFactors* factors,
                                     int rx, int ry, int rw, int rh) {}
    virtual void drawPoint(int x, int y, const ViewFactors* factors) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2, const ViewFactors* factors) = 0;
    virtual void drawRectangle(const Rectangle& rectangle, const ViewFactors* factors, int cornerRadius) = 0;
    virtual void fillRectangle(const Rectangle& rectangle, const ViewFactors* factors, int cornerRadius) = 0;
    virtual void drawArc(int angle1, int angle2, const ViewFactors* factors, bool filled,
                         const Rectangle& bounds) = 0;
    virtual void setColor(const Color& color) = 0;
    virtual const Color& getColor() = 0;
    virtual void setFont(Font* font) { font_ = font; }
    virtual void drawText(const std::string& text, int x, int y, const ViewFactors* factors = nullptr,
                          int alignment = LEFT);

    Font* getFont() const { return font_; }
    size_t getClipDepth() const { return clipStack_.size(); }
    bool isClipStackEmpty() const { return clipStack_.empty(); }
    // Drops every entry; a draw pass starts from an empty stack.
    void clearClipStack() { clipStack_.clear(); }

protected:
    std::vector<ClipRectangle> clipStack_;
    Font* font_ = nullptr;
};

}  // namespace gui
