#pragma once

#include <string>
#include <vector>

#include "gui/graphics.h"

namespace gui::test {

// Records every drawing call as a short text with the clip top it was made under. Images show their name
// and flip tag ("image a.png flip2 0,0 -> 10,20 32x16").
class RecordingGraphics : public Graphics {
public:
    struct Call {
        std::string text;
        ClipRectangle clip;  // the top entry at the call (all zero with an empty stack)
    };

    void _beginDraw() override;
    void _endDraw() override;
    bool pushClipArea(Rectangle area) override;
    void popClipArea() override;
    void drawImageRegion(Image* image, int srcX, int srcY, int dstX, int dstY, int width, int height,
                         float scaleX, float scaleY, float angle, const ViewFactors* factors) override;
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

    // Adds a call of the caller's own (widgets and fonts of the tests draw through it).
    void record(const std::string& text);
    std::vector<std::string> texts() const;
    // Only the calls whose text starts with the prefix.
    std::vector<std::string> texts(const std::string& prefix) const;
    const std::vector<Call>& calls() const { return calls_; }
    void reset() { calls_.clear(); }

    int beginCount = 0;
    int endCount = 0;
    // When false, push and pop are not recorded (drawing calls still are).
    bool recordClip = true;
    // When false, nothing is recorded at all (benchmarks measure the toolkit, not the recorder).
    bool recording = true;

private:
    Color color_;
    std::vector<Call> calls_;
};

std::string describe(const Rectangle& r);

}  // namespace gui::test
