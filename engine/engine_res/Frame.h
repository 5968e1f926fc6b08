#pragma once
// One frame of an animation: its excerpts, bounds, duration and collision rectangles. Read with its
// animation (game or loader thread); drawn and changed on the game thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine_res/Excerpt.h"

class ImageExcerpt;

struct CollisionRect {
    uint16_t x = 0, y = 0, width = 0, height = 0;
};

class Frame {
public:
    Frame();
    virtual ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    virtual int type() const { return 2; }
    // Draws every excerpt in order.
    virtual void draw(Graphic* graphic, const float* viewFactors, float extraAngle, int blendKind, float x,
                      float y, float scaleX, float scaleY);
    virtual int width() const { return width_; }
    virtual int height() const { return height_; }
    // Updates every excerpt; returns 1.
    virtual int update();

    // Reads one frame record of the frame's file version.
    void read(CInputStream& in, const char* fileName);
    void write(COutputStream& out);
    // Appends an excerpt and widens the bounds by it.
    void addExcerpt(std::unique_ptr<ResExcerpt> excerpt);
    // Gives the frame's angle and scale to the image excerpts.
    void setFrameAngleScale(float angle, float scaleX, float scaleY);
    // Keeps the animation's angle and scale and gives them to the image excerpts.
    void setAnimAngleScale(float angle, float scaleX, float scaleY);
    // Pivot of every image excerpt about the centre of the animation's bounds.
    void setPivots(float left, float top, int halfWidth, int halfHeight);
    // Reflects the excerpts (see AnimObject::mirror).
    void mirror();

    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }
    const std::vector<std::unique_ptr<ResExcerpt>>& excerpts() const { return excerpts_; }
    float left() const { return left_; }
    float top() const { return top_; }
    float right() const { return right_; }
    float bottom() const { return bottom_; }
    uint16_t duration() const { return duration_; }
    const std::vector<CollisionRect>& collisionRects() const { return rects_; }
    bool hasSecondRect() const { return secondRect_[2] != 0 || secondRect_[3] != 0; }
    float frameAngle() const { return frameAngle_; }
    float frameScaleX() const { return frameScaleX_; }
    float frameScaleY() const { return frameScaleY_; }
    float animScaleX() const { return animScaleX_; }
    float animScaleY() const { return animScaleY_; }
    float scaledLeft() const { return scaledLeft_; }
    float scaledTop() const { return scaledTop_; }
    float scaledWidth() const { return scaledWidth_; }
    float scaledHeight() const { return scaledHeight_; }

private:
    void recomputeScaledBounds();

    std::vector<std::unique_ptr<ResExcerpt>> excerpts_;
    float left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    uint16_t width_ = 0, height_ = 0;
    uint16_t duration_ = 0, second_ = 0;
    std::vector<CollisionRect> rects_;
    uint16_t secondRect_[4] = {0, 0, 0, 0};
    float frameAngle_ = 0, frameScaleX_ = 1.0f, frameScaleY_ = 1.0f;
    float animScaleX_ = 1.0f, animScaleY_ = 1.0f, animAngle_ = 0;
    int32_t version_ = 0;
    float scaledLeft_ = 0, scaledTop_ = 0, scaledRight_ = 0, scaledBottom_ = 0;
    float scaledWidth_ = 0, scaledHeight_ = 0;
    bool hasFirst_ = false;
};
