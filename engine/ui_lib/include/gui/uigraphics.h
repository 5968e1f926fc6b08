#pragma once
// The GUI's drawing backend over the engine's facade. Game thread only, like the facade.

#include <cstdint>

#include "engine_video/opengl/Graphic.h"
#include "gui/graphics.h"

class AnimExcerpt;
class GameImage;
class ImageExcerpt;
struct ImageRegion;

namespace gui {

// The process-wide GUI scale (canvas units per GUI unit); always 1.0.
float getGlobalUiScale();

// A source rectangle cut to the part of a destination that lies in a clip area.
struct ClippedRegion {
    Rectangle destination;  // the visible part, in screen coordinates
    Rectangle source;       // the matching part of the source
};

// Cuts the destination (dstX, dstY, width, height) to the clip area and maps the visible part back into
// the source at (srcX, srcY); flip 'h', 'v' or '~' mirrors it inside a source of sourceWidth by
// sourceHeight. False when nothing is visible.
bool clipImageRegion(const ClipRectangle& clip, float srcX, float srcY, float dstX, float dstY, float width,
                     float height, char flip, float sourceWidth, float sourceHeight, ClippedRegion& out);

// The GUI's drawing backend over the engine's facade: clips every primitive, text and game image
// against the clip stack in software, applies view factors after clipping and hands colours over as
// 0xAARRGGBB.
class UiGraphics : public Graphics, public GraphicGuiBackend {
public:
    explicit UiGraphics(Graphic* graphic);

    void _beginDraw() override;
    void _endDraw() override;
    bool pushClipArea(Rectangle area) override;
    void popClipArea() override;
    void drawImageRegion(Image* image, int srcX, int srcY, int dstX, int dstY, int width, int height,
                         float scaleX, float scaleY, float angle, const ViewFactors* factors) override;
    void drawImage(Image* image, int dstX, int dstY, const ViewFactors* factors = nullptr, float scaleX = 1,
                   float scaleY = 1, float angle = 0) override;
    void drawAnimation(Image* image, int x, int y, bool unclipped, const ViewFactors* factors) override;
    void drawAnimationInRect(Image* image, int x, int y, bool unclipped, const ViewFactors* factors, int rx,
                             int ry, int rw, int rh) override;
    void drawPoint(int x, int y, const ViewFactors* factors) override;
    void drawLine(int x1, int y1, int x2, int y2, const ViewFactors* factors) override;
    void drawRectangle(const Rectangle& rectangle, const ViewFactors* factors, int cornerRadius) override;
    void fillRectangle(const Rectangle& rectangle, const ViewFactors* factors, int cornerRadius) override;
    void drawArc(int angle1, int angle2, const ViewFactors* factors, bool filled,
                 const Rectangle& bounds) override;
    void setColor(const Color& color) override;
    const Color& getColor() override { return color_; }
    void drawText(const std::string& text, int x, int y, const ViewFactors* factors = nullptr,
                  int alignment = LEFT) override;

    // The facade's hook for images of system-font text: drawn at (x, y), cut to the clip area when
    // clipped is set.
    void drawGameImage(GameImage* image, const ImageRegion* region, const float* view, int x, int y,
                       bool clipped, int blendKind) override;
    // True between _beginDraw and _endDraw.
    bool isClipped() const override { return drawing_; }

    uint32_t getPackedColor() const { return packedColor_; }
    bool isClipEmpty() const { return clipEmpty_; }

private:
    void updateClipEmpty();
    // Checks shared by the image and animation draws; false when nothing is to be drawn.
    bool mayDrawImage(Image* image);
    // The part of an image excerpt's source region that falls in the clip area, drawn there.
    void drawExcerptRegion(ImageExcerpt* excerpt, int srcX, int srcY, int dstX, int dstY, int width,
                           int height, const ViewFactors* factors);
    // An animation anchored at (x, y) plus the clip offsets; unclipped ones only when the anchor lies
    // strictly inside within (when given), clipped ones under the facade clip of the clip area.
    void drawAnimationAt(AnimExcerpt* animation, int x, int y, bool unclipped, const ViewFactors* factors,
                         const Rectangle* within);
    // Clip-area cut and draw of a rectangle outline or fill.
    void drawClippedRectangle(const Rectangle& rectangle, const ViewFactors* factors, bool filled);

    Graphic* graphic_;
    uint32_t packedColor_ = 0xFF000000u;
    Color color_;
    bool clipEmpty_ = false;
    bool drawing_ = false;
};

}  // namespace gui
