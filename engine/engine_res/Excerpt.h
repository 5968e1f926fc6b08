#pragma once
// Placed, drawable pieces of loaded resources. The resource stays shared in the resource manager; each
// excerpt carries its own offset, file version and view factors. Updated, drawn and changed on the game
// thread only; the loader thread makes the pieces of the resources it reads, under the manager's lock,
// before the game sees them.

#include <cstdint>

class CInputStream;
class COutputStream;
class Graphic;
class ResObject;

class Excerpt {
public:
    virtual ~Excerpt();
};

class ResExcerpt : public Excerpt {
public:
    // The file version starts as 6 with the legacy layout switched on, else 0.
    ResExcerpt();
    ~ResExcerpt() override;

    virtual void draw(Graphic* graphic, int blendKind, const float* viewFactors, float x, float y,
                      float scaleX, float scaleY, float extraAngle) {}
    virtual int getWidth() { return 0; }
    virtual int getHeight() { return 0; }
    virtual int getBoundsWidth() { return 0; }
    virtual int getBoundsHeight() { return 0; }
    virtual void setFlip(int flip) {}
    virtual int getFlip() { return 0; }
    virtual float getLeft() { return offsetX_; }
    virtual float getTop() { return offsetY_; }
    virtual float getBoundsLeft() { return offsetX_; }
    virtual float getBoundsTop() { return offsetY_; }
    virtual float getOffsetX() { return offsetX_; }
    virtual float getOffsetY() { return offsetY_; }
    // Reads the record that follows the type byte (the caller reads that byte).
    virtual void read(CInputStream& in, const char* fileName) = 0;
    virtual void write(COutputStream& out) = 0;
    virtual void bindResource(ResObject* resource) = 0;
    virtual ResObject* getResource() = 0;
    virtual int update() { return 0; }
    virtual void setFrameIndex(int index) {}
    virtual float getFirstFrameLeft() { return 0; }
    virtual float getFirstFrameTop() { return 0; }
    virtual void mirror() {}

    void setOffset(float x, float y) {
        offsetX_ = x;
        offsetY_ = y;
    }
    // 100 for file versions 3, 4 and 5, else 10.
    float fixedPointDivisor() const { return divisorOf(fileVersion_); }
    static float divisorOf(int version) { return version >= 3 && version <= 5 ? 100.0f : 10.0f; }
    // Versions 1, 3, 4 and 5 store two scales, blend kinds, tier and visibility; 0, 2 and 7 and
    // above one scale; 6 none.
    static bool wideRecord(int version) { return version == 1 || (version >= 3 && version <= 5); }
    int fileVersion() const { return fileVersion_; }
    void setFileVersion(int version) { fileVersion_ = version; }
    // fx, fy, cx, cy: an extra scale (fx, fy) about (cx, cy) applied by the renderer.
    const float* viewFactors() const { return view_; }
    void setViewFactors(const float* factors);

    // Set while the resource manager deletes everything: excerpts then leave the use counts of their
    // resources alone, since those may already be gone.
    static bool resourcesTearingDown();
    static void setResourcesTearingDown(bool on);

protected:
    // Drops the use count of a bound resource, unless everything is being torn down.
    static void releaseResource(ResObject* resource);

    float offsetX_ = 0, offsetY_ = 0;
    int32_t fileVersion_ = 0;
    float view_[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};
