/*
 * Manages the pixels, texture names and memory estimate of texture records, and passes the GL work
 * to one installed uploader. A record's destructor tells the uploader to forget it, and a deletion
 * first offers the record to the uploader, which may keep it for later. Each record stores its own
 * share of the global estimate, so that a recalculation can replace the old share with the new one
 * under a single mutex.
 */
#include "engine_util/TextureData.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<TextureUploader*> gUploader{nullptr};
std::atomic<bool> gDebugClient{false};
// Records are made and destroyed on the loader thread as well as the game thread.
std::mutex gEstimateMutex;
float gTextureMemoryMB = 0;

}  // namespace

TextureUploader::~TextureUploader() = default;

void TextureUploader::forgetRecord(const TextureData*) {}

bool TextureUploader::deferRecordDeletion(TextureData*) {
    return false;
}

void TextureUploader::lockRecordChanges() {}
void TextureUploader::unlockRecordChanges() {}

TextureData::~TextureData() {
    if (TextureUploader* uploader = getTextureUploader()) uploader->forgetRecord(this);
}

void deleteTextureRecord(TextureData* record) {
    if (!record) return;
    TextureUploader* uploader = getTextureUploader();
    // True means the uploader now owns the record, so it must not be touched here again.
    if (uploader && uploader->deferRecordDeletion(record)) return;
    delete record;
}

void TextureData::setPixels(std::unique_ptr<uint8_t[]> data, uint32_t bytes) {
    ownedPixels = std::move(data);
    borrowedPixels = nullptr;
    // Null data gives length 0 whatever bytes says, so the length does not describe a missing
    // buffer.
    length = ownedPixels ? bytes : 0;
}

void setTextureUploader(TextureUploader* uploader) {
    gUploader.store(uploader);
}
TextureUploader* getTextureUploader() {
    return gUploader.load();
}

void setTextureDebugClient(bool on) {
    gDebugClient.store(on);
}
bool textureDebugClient() {
    return gDebugClient.load();
}

void freeTexturePixels(TextureData& record) {
    record.ownedPixels.reset();
    record.borrowedPixels = nullptr;
    record.length = 0;
}

void deleteTexture(TextureData& record) {
    TextureUploader* uploader = getTextureUploader();
    if (record.colorTexture != 0) {
        if (uploader != nullptr) uploader->deleteTextureName(record.colorTexture);
        // Setting the name to 0 lets a repeated call pass over a texture that is already deleted.
        record.colorTexture = 0;
    }
    if (record.alphaTexture != 0) {
        if (uploader != nullptr) uploader->deleteTextureName(record.alphaTexture);
        record.alphaTexture = 0;
    }
}

// The estimate and the texture names must be used before the assignment resets them. The
// uploader's bracket spans all the steps, while the estimate mutex is held just for the
// subtraction.
void destroyTextureData(TextureData& record) {
    TextureUploader* uploader = getTextureUploader();
    if (uploader != nullptr) uploader->lockRecordChanges();
    {
        std::lock_guard<std::mutex> lock(gEstimateMutex);
        gTextureMemoryMB -= record.estimatedMB;
    }
    freeTexturePixels(record);
    deleteTexture(record);
    record = TextureData{};
    if (uploader != nullptr) uploader->unlockRecordChanges();
}

static uint32_t bytesPerPixel(uint32_t pixelType) {
    switch (pixelType) {
        case kPixelRGB565:
        case kPixelRGBA4444:
            return 2;
        case kPixelRGB888:
            return 3;
        default:
            return 4;
    }
}

// A record without a colour texture counts 0. An RGBA8888 texture of 100 x 60 is counted as 128 x
// 64 x 4 = 32768 bytes, or 0.03125 MB; PVR data counts a quarter byte per pixel at its unrounded
// size.
void updateTextureMemory(TextureData& record) {
    double bytes = 0;
    if (record.colorTexture != 0 && !(record.exclude && textureDebugClient())) {
        if (record.pvrData) {
            bytes = double(record.textureWidth) * record.textureHeight * 0.25;
        } else {
            bytes = double(nextPowerOfTwo(record.textureWidth)) * nextPowerOfTwo(record.textureHeight) *
                    bytesPerPixel(record.pixelType);
        }
    }
    float mb = static_cast<float>(bytes / 1024 / 1024);
    std::lock_guard<std::mutex> lock(gEstimateMutex);
    // Taking off the old share first keeps repeated calls from counting the record twice.
    gTextureMemoryMB -= record.estimatedMB;
    record.estimatedMB = mb;
    gTextureMemoryMB += mb;
}

float getTextureMemoryMB() {
    std::lock_guard<std::mutex> lock(gEstimateMutex);
    return gTextureMemoryMB;
}

// Each component keeps its top bits: 255, 128, 0 in RGB565 gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
// The default layout puts red in the lowest byte and alpha in the highest.
uint32_t packColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t pixelType) {
    switch (pixelType) {
        case kPixelRGBA4444:
            return (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4);
        case kPixelRGBA5551:
            return (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | (a >> 7);
        case kPixelRGB565:
            return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        default:
            return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }
}

// Doubles from 1, so 100 gives 128. The second loop condition stops at 0x80000000, since one more
// shift would give 0 and the loop would not end; a larger n gets 0x80000000.
uint32_t nextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n && p < 0x80000000u) p <<= 1;
    return p;
}
