#pragma once
// The engine's texture record: the pixels an upload needs, the sizes, the pixel type and the GL texture
// names the upload fills in. The record makes no GL call itself: uploads and deletions go through the
// TextureUploader that the renderer installs.
//
// Queued draws keep a pointer to their record until the end of the frame. Destroying a record on the GL
// thread drops its queued draws; a record owned by std::unique_ptr and deleted on another thread is kept
// until the GL thread has drawn the frame, then deleted there.

#include <cstdint>
#include <memory>

// Pixel types, numbered as the GL type constants they stand for.
enum : uint32_t {
    kPixelRGBA8888 = 5121,    // GL_UNSIGNED_BYTE, 4 bytes a pixel
    kPixelRGB565 = 0x8363,    // GL_UNSIGNED_SHORT_5_6_5
    kPixelRGBA4444 = 0x8033,  // GL_UNSIGNED_SHORT_4_4_4_4
    kPixelRGBA5551 = 0x8034,  // GL_UNSIGNED_SHORT_5_5_5_1
    kPixelRGB888 = 2,
};

struct TextureData {
    TextureData() = default;
    TextureData(TextureData&&) = default;
    TextureData& operator=(TextureData&&) = default;
    // Tells the installed uploader, so that no queued draw is left pointing at the record.
    ~TextureData();

    uint8_t uploaded = 0;  // the GL texture exists
    uint8_t pvrData = 0;   // the pixels are a whole legacy PVR file
    uint8_t hasAlpha = 0;
    uint8_t dirty = 0;  // pixels changed and must be uploaded again; an upload then keeps them
    // Update area of the text atlas record; the re-upload takes updateHeight.
    uint16_t updateX = 0, updateY = 0, updateWidth = 0, updateHeight = 0;
    // The pixels: owned, or borrowed from an owner that keeps drawing into them (the text atlas).
    std::unique_ptr<uint8_t[]> ownedPixels;
    uint8_t* borrowedPixels = nullptr;
    uint32_t length = 0;  // bytes of pixels; for PVR data the length of the whole file
    uint32_t color = 0;   // opaque white packed in pixelType
    uint32_t colorTexture = 0;
    uint32_t alphaTexture = 0;
    uint32_t imageWidth = 0, imageHeight = 0;
    uint32_t textureWidth = 0, textureHeight = 0;
    uint32_t pixelType = kPixelRGBA8888;
    float centerX = 0, centerY = 0;
    int64_t resourceId = 0;
    float estimatedMB = 0;  // this record's share of the global estimate
    uint8_t exclude = 0;    // counts 0 while the debug-client switch is on

    uint8_t* pixels() const { return ownedPixels ? ownedPixels.get() : borrowedPixels; }
    void setPixels(std::unique_ptr<uint8_t[]> data, uint32_t bytes);
};

// One mip level of a texture upload.
struct TextureLevel {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t width = 0, height = 0;
};

// A mip chain in one GL format; compressed chains go to the compressed-image upload.
struct TextureLevelChain {
    static constexpr int kMaxLevels = 16;
    uint32_t internalFormat = 0, format = 0, type = 0;
    bool compressed = false;
    int levelCount = 0;
    TextureLevel levels[kMaxLevels];
};

// GL side of texture records, implemented by the renderer and installed at start-up (owned by it).
class TextureUploader {
public:
    virtual ~TextureUploader();
    // Uploads the record's pixels (texture width x height, pixelType); sets colorTexture. False on failure.
    virtual bool makeTexture(TextureData& record) = 0;
    // Uploads a mip chain, level 0 first; sets colorTexture. False on failure (nothing left behind).
    virtual bool makeLevelTexture(TextureData& record, const TextureLevelChain& chain) = 0;
    // Whether the GL takes this compressed internal format.
    virtual bool hasCompressedFormat(uint32_t internalFormat) = 0;
    // Deletes one GL texture name.
    virtual void deleteTextureName(uint32_t name) = 0;
    // The record is being destroyed on the calling thread: forget every reference to it. The default
    // does nothing.
    virtual void forgetRecord(const TextureData* record);
    // Takes over a record whose deletion has to wait (it is deleted on another thread than the one that
    // draws it) and deletes it later. False (the default): the caller deletes it now.
    virtual bool deferRecordDeletion(TextureData* record);
    // Bracket a change of a record's fields, so that a frame being drawn on another thread never reads
    // a record half changed. The defaults do nothing.
    virtual void lockRecordChanges();
    virtual void unlockRecordChanges();
};

// The installed uploader, or null (then no texture can be made). The caller keeps the object alive.
void setTextureUploader(TextureUploader* uploader);
TextureUploader* getTextureUploader();

// Deletes a heap record now, or hands it to the uploader when the deletion has to wait. Every
// std::unique_ptr<TextureData> deletes through here.
void deleteTextureRecord(TextureData* record);

// Takes the record's estimate off the global estimate, frees the pixels, deletes both textures and
// resets the record; a frame being drawn meanwhile sees the record before or after, never between.
void destroyTextureData(TextureData& record);
// Frees the pixels (a borrowed buffer is only forgotten) and sets the length to 0.
void freeTexturePixels(TextureData& record);
// Deletes the colour and alpha textures that exist and sets their names to 0.
void deleteTexture(TextureData& record);
// Recomputes the record's estimate and its share of the global estimate.
void updateTextureMemory(TextureData& record);
// The global texture-memory estimate in megabytes.
float getTextureMemoryMB();

// The debug-client switch as the memory estimate sees it; the game sets it together with its own.
void setTextureDebugClient(bool on);
bool textureDebugClient();

// Packs 8-bit components in the layout of a pixel type.
uint32_t packColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t pixelType);

// The smallest power of two not below n (1 for 0 and 1).
uint32_t nextPowerOfTwo(uint32_t n);

// Records owned by std::unique_ptr go through deleteTextureRecord.
template <>
struct std::default_delete<TextureData> {
    constexpr default_delete() noexcept = default;
    void operator()(TextureData* record) const { deleteTextureRecord(record); }
};
