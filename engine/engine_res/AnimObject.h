#pragma once
// The resource of a ".dt1" file: frames of excerpts with their bounds, a speed factor shared by every
// excerpt that plays it, and the animation's angle and scale. Loaded through the resource manager on the
// game or the loader thread; played, drawn and changed on the game thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_res/Frame.h"
#include "engine_res/ResObject.h"

class AnimObject : public ResObject {
public:
    AnimObject();
    ~AnimObject() override;

    int width() const override { return 0; }
    int height() const override { return 0; }
    int kind() const override { return kResKindAnim; }
    void load(CInputStream& in, const char* name) override;
    void save(COutputStream* out) override;
    int64_t id() const override { return id_; }

    int frameCount() const { return int16_t(frames_.size()); }
    Frame* getFrame(int index) const;
    // The next frame index for a frame shown since startTime: the same index, the next one, -1 past
    // the last frame, -2 without frames.
    int nextFrame(int index, uint64_t startTime) const;
    void mirror();
    void getAnimScale(float& x, float& y) const;

    float speedFactor() const { return speed_; }
    void setSpeedFactor(float speed) { speed_ = speed; }
    int boundsWidth() const { return boundsWidth_; }
    int boundsHeight() const { return boundsHeight_; }
    float smallestScaledLeft() const { return minScaledLeft_; }
    float smallestScaledTop() const { return minScaledTop_; }
    float largestScaledWidth() const { return maxScaledWidth_; }
    float largestScaledHeight() const { return maxScaledHeight_; }
    float smallestLeft() const { return minLeft_; }
    float smallestTop() const { return minTop_; }
    int version() const { return version_; }
    bool legacyLayout() const { return legacy_ != 0; }
    float animAngle() const { return animAngle_; }
    const std::string& fileName() const { return fileName_; }

    // Process-wide milliseconds subtracted from every elapsed frame time (initially 1.0).
    static void setFrameTimeOffset(float milliseconds);
    static float frameTimeOffset();

private:
    int16_t boundsWidth_ = 0, boundsHeight_ = 0;
    float minScaledLeft_ = 0, minScaledTop_ = 0;
    float maxScaledWidth_ = 0, maxScaledHeight_ = 0;
    float minLeft_ = 0, minTop_ = 0;
    std::vector<std::unique_ptr<Frame>> frames_;
    float speed_ = 1.0f;
    uint16_t animAngle_ = 0;
    float animScaleX_ = 1.0f, animScaleY_ = 1.0f;
    uint8_t legacy_ = 1;
    int32_t version_ = 6;
    std::string fileName_;
};
