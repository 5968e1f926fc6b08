#pragma once
// Tweens of a widget: precomputed move, scale, fade and resize steps. Game thread only.

#include <deque>
#include <utility>
#include <vector>

namespace gui {

class Widget;

// Precomputed frames of a simple tween (move, scale, fade or resize), one applied per step.
class Animation {
public:
    enum Kind { NONE = 0, MOVE = 1, SCALE = 2, ALPHA = 3, RESIZE_FIRST = 4, RESIZE_CENTRED = 8 };
    // Upper bound on the frames one tween may build (scripts pass fps and seconds).
    static constexpr float kMaxFrames = 3600;

    virtual void move(Widget* widget, int fromX, int fromY, int toX, int toY, int fps, float seconds);
    virtual void scale(Widget* widget, int fps, float fromX, float fromY, float toX, float toY,
                       float seconds);
    virtual void alpha(Widget* widget, int fps, float from, float to, float seconds);
    virtual void resize(Widget* widget, int kind, int fromWidth, int fromHeight, int toWidth, int toHeight,
                        int fps, float seconds);
    virtual void start(Widget* widget, int kind, int fps, float a, float b, float c, float d, float e);
    // Applies one frame; true only when a move has no frames left.
    virtual bool step(Widget* widget);

    int getKind() const { return kind_; }
    const std::deque<std::pair<int, int>>& getMoveFrames() const { return moveFrames_; }
    const std::deque<std::pair<float, float>>& getScaleFrames() const { return scaleFrames_; }
    const std::deque<std::pair<int, int>>& getSizeFrames() const { return sizeFrames_; }
    const std::deque<std::pair<int, int>>& getPositionFrames() const { return positionFrames_; }
    const std::vector<float>& getAlphaFrames() const { return alphaFrames_; }

    // Frame count N for a rate and duration: at least 2, at most kMaxFrames; 0 for non-finite input.
    static float frameCount(int fps, float seconds);

    virtual ~Animation() = default;

private:
    std::deque<std::pair<int, int>> moveFrames_;
    std::deque<std::pair<float, float>> scaleFrames_;
    std::deque<std::pair<int, int>> sizeFrames_;
    std::deque<std::pair<int, int>> positionFrames_;
    std::vector<float> alphaFrames_;
    int kind_ = NONE;
};

}  // namespace gui
