#pragma once
// The resource of a ".dt0" file: a table of frame rectangles and one texture record. The GL texture is
// made lazily on the game thread (never while the background loader runs).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine_res/ImageRegion.h"
#include "engine_res/ResObject.h"
#include "engine_util/TextureData.h"

class Graphic;

class GameImage : public ResObject {
public:
    // An image to be loaded from a stream.
    GameImage();
    // An image over a record (or none); id 0, no frames; tries to make the texture at once.
    GameImage(const std::string& name, std::unique_ptr<TextureData> record);
    // An image decoded from encoded bytes; the record's resource id becomes id.
    GameImage(const std::string& name, const uint8_t* bytes, int32_t length, int64_t id);
    ~GameImage() override;

    int width() const override;
    int height() const override;
    int kind() const override { return kResKindImage; }
    // The ".dt0" reader: id, frame table, then the encoded image to the end of the stream.
    void load(CInputStream& in, const char* name) override;
    void save(COutputStream* out) override;
    int64_t id() const override { return id_; }

    // Queues the whole image (drawRegion without a region).
    virtual void draw(Graphic* graphic, const float* view, int pivotX, int pivotY, int flip, int blendKind,
                      float x, float y, float anchorX, float anchorY, float scaleX, float scaleY, float angle,
                      float secondAngle);
    // Makes the texture when needed and queues the region (or the whole image) through the graphic;
    // nothing without a record or when the texture cannot be made now.
    void drawRegion(Graphic* graphic, const ImageRegion* region, const float* view, int pivotX, int pivotY,
                    int flip, int blendKind, float x, float y, float anchorX, float anchorY, float scaleX,
                    float scaleY, float angle, float secondAngle);
    // drawRegion with the frame of the table at index (the whole image for an index out of the table).
    void drawFrame(Graphic* graphic, int index, const float* view, int pivotX, int pivotY, int flip,
                   int blendKind, float x, float y, float anchorX, float anchorY, float scaleX, float scaleY,
                   float angle, float secondAngle);

    // Makes the GL texture if it is missing; true only when this call made it. Never on the loader
    // thread or while the loader loads a group.
    bool makeTexture();
    // The frame rectangle, or null for an index out of the table.
    const ImageRegion* getFrame(int index) const;
    int frameCount() const { return int(frames_.size()); }
    bool hasAlphaTexture() const;
    bool textureMade() const { return textureMade_; }
    TextureData* textureData() const { return record_.get(); }

private:
    void readImageData(CInputStream& in);
    void dropRecord();

    std::unique_ptr<TextureData> record_;
    std::vector<ImageRegion> frames_;
    bool textureMade_ = false;
};
