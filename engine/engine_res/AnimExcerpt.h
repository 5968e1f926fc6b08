#pragma once
// A placed, running instance of an animation: the current frame, advanced by the clock on every
// update, drawn through the frame's excerpts. Game thread only, as every excerpt (see Excerpt.h).

#include "engine_res/Excerpt.h"

class AnimObject;
class Frame;

// Bits of AnimExcerpt::update.
enum AnimUpdateBits : int {
    kAnimFrameShown = 1,
    kAnimEnded = 2,
    kAnimHasCollision = 4,
    kAnimHasSecondRect = 8,
};

class AnimExcerpt : public ResExcerpt {
public:
    AnimExcerpt();
    ~AnimExcerpt() override;
    AnimExcerpt(const AnimExcerpt&) = delete;
    AnimExcerpt& operator=(const AnimExcerpt&) = delete;

    void draw(Graphic* graphic, int blendKind, const float* viewFactors, float x, float y, float scaleX,
              float scaleY, float extraAngle) override;
    int getWidth() override;
    int getHeight() override;
    int getBoundsWidth() override;
    int getBoundsHeight() override;
    float getLeft() override;
    float getTop() override;
    float getBoundsLeft() override;
    float getBoundsTop() override;
    void read(CInputStream& in, const char* fileName) override;
    void write(COutputStream& out) override;
    void bindResource(ResObject* resource) override;
    ResObject* getResource() override;
    int update() override;
    // With an animation bound: the index clamped to its frames, restarted now.
    void setFrameIndex(int index) override;
    float getFirstFrameLeft() override;
    float getFirstFrameTop() override;
    void mirror() override;
    virtual int getCurrentWidth();
    virtual int getCurrentHeight();

    // The animation's speed factor (above 0, else 1.0) and the passes it lasts (at least 1).
    void setRunRate(int repeat, float speed);
    void resetFrame();
    // End mode: 1 hold the last frame, 0 end on frame 0, -1 loop, n end on frame n.
    void setFixedFrame(int mode);
    void setScale(float x, float y) {
        scaleX_ = x;
        scaleY_ = y;
    }
    void setAngle(float angle) { angle_ = angle; }
    int getFrameIndex() const { return frameIndex_; }
    void getScaledSize(float& x, float& y);
    int getAnimWidth();
    int getAnimHeight();

    // Bytes of the record: offsets and the animation id.
    static constexpr int kRecordSize = 2 + 2 + 8;

    AnimObject* animation() const { return anim_; }
    int64_t animId() const { return animId_; }
    void setAnimId(int64_t id) { animId_ = id; }
    Frame* currentFrame() const { return current_; }
    int endMode() const { return endMode_; }
    bool finished() const { return finished_ != 0; }
    int repeatCount() const { return repeat_; }

private:
    AnimObject* boundAnimation();

    AnimObject* anim_ = nullptr;
    int64_t animId_ = 0;
    int16_t frameIndex_ = 0;
    uint64_t startTime_ = 0;
    Frame* current_ = nullptr;
    int32_t endMode_ = -1;
    uint8_t finished_ = 0;
    int32_t repeat_ = 1;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float angle_ = 0;
};
