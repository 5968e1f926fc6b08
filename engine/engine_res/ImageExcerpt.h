#pragma once
// A placed piece of a GameImage: a frame of its table or an own region, with its own scale, angle,
// flip, quality tier and blend kinds, and the angle and scale that an animation and its frame add.
// Game thread only, as every excerpt (see Excerpt.h).

#include <memory>

#include "engine_res/Excerpt.h"
#include "engine_res/ImageRegion.h"

class GameImage;

// The blend kind value that means "not set".
constexpr int kBlendKindUnset = 100;

class ImageExcerpt : public ResExcerpt {
public:
    ImageExcerpt();
    ~ImageExcerpt() override;
    ImageExcerpt(const ImageExcerpt&) = delete;
    ImageExcerpt& operator=(const ImageExcerpt&) = delete;

    // Queues the piece; never loads (an unbound piece draws nothing).
    void draw(Graphic* graphic, int blendKind, const float* viewFactors, float x, float y, float scaleX,
              float scaleY, float extraAngle) override;
    int getWidth() override;
    int getHeight() override;
    int getBoundsWidth() override { return getWidth(); }
    int getBoundsHeight() override { return getHeight(); }
    // 'h', 'v' or '~'; anything else stores 0.
    void setFlip(int flip) override;
    int getFlip() override { return flip_; }
    void read(CInputStream& in, const char* fileName) override;
    void write(COutputStream& out) override;
    void bindResource(ResObject* resource) override;
    ResObject* getResource() override;
    void setFrameIndex(int index) override { frameIndex_ = int16_t(index); }

    // Draws rect (relative to the frame's top left, moved in place into texture pixels) of the frame;
    // an unbound piece loads its image and draws nothing in this call.
    virtual void drawRegion(Graphic* graphic, ImageRegion* rect, int frameIndex, int blendKind,
                            const float* viewFactors, float x, float y, float scaleX, float scaleY,
                            float extraAngle);
    // Draws the part rect (in scaled canvas units) of the piece.
    virtual void drawInRect(Graphic* graphic, const ImageRegion* rect, const float* viewFactors, float x,
                            float y);
    // Copies a region of non-zero size; null or a zero size removes the own region.
    virtual void setRegion(const ImageRegion* region);
    virtual const ImageRegion* getRegion() const { return region_.get(); }
    virtual void setScale(float x, float y) {
        scaleX_ = x;
        scaleY_ = y;
    }
    virtual void getScale(float& x, float& y) const {
        x = scaleX_;
        y = scaleY_;
    }
    virtual void setAngle(float angle) { angle_ = angle; }
    virtual float getAngle() const { return angle_; }
    virtual void setAnimAngle(float angle) { animAngle_ = angle; }
    virtual void setAnimScale(float x, float y) {
        animScaleX_ = x;
        animScaleY_ = y;
    }
    virtual float getAnimAngle() const { return animAngle_; }
    virtual void getAnimScale(float& x, float& y) const {
        x = animScaleX_;
        y = animScaleY_;
    }
    virtual void setFrameAngle(float angle) { frameAngle_ = angle; }
    virtual void setFrameScale(float x, float y) {
        frameScaleX_ = x;
        frameScaleY_ = y;
    }
    virtual float getFrameAngle() const { return frameAngle_; }
    virtual void getFrameScale(float& x, float& y) const {
        x = frameScaleX_;
        y = frameScaleY_;
    }
    virtual void setPivot(float x, float y) {
        pivotX_ = x;
        pivotY_ = y;
    }

    // Bytes of the record of a file version.
    static int recordSize(int version);

    // Animation scale x frame scale x own scale, each axis at least 0.1.
    void getEffectiveScale(float& x, float& y) const;

    GameImage* image() const { return image_; }
    int64_t imageId() const { return imageId_; }
    void setImageId(int64_t id) { imageId_ = id; }
    int frameIndex() const { return frameIndex_; }
    int qualityTier() const { return qualityTier_; }
    bool visibleAtLowestQuality() const { return visibleLowest_ != 0; }
    int blendKind() const { return blendKind_; }
    int fallbackBlendKind() const { return fallbackBlendKind_; }
    float pivotX() const { return pivotX_; }
    float pivotY() const { return pivotY_; }

protected:
    // The blend kind a draw uses: the caller's unless 0, else the own one, else the fallback.
    int drawBlendKind(int callerKind) const;
    // The loaded image of the id, bound first when needed; never loads.
    GameImage* boundImage();
    // Loads the image of the id (images only) and binds it.
    void loadAndBind();
    void queue(Graphic* graphic, const ImageRegion* region, int blendKind, float x, float y, float sx,
               float sy, float secondAngle);

    GameImage* image_ = nullptr;
    int64_t imageId_ = 0;
    int16_t frameIndex_ = -1;
    int8_t flip_ = 0;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float angle_ = 0;
    int32_t qualityTier_ = 1;
    int32_t visibleLowest_ = 1;
    float animAngle_ = 0, animScaleX_ = 1.0f, animScaleY_ = 1.0f;
    float frameAngle_ = 0, frameScaleX_ = 1.0f, frameScaleY_ = 1.0f;
    float pivotX_ = 0, pivotY_ = 0;
    int32_t blendKind_ = kBlendKindUnset;
    int32_t fallbackBlendKind_ = kBlendKindUnset;
    std::unique_ptr<ImageRegion> region_;
};
