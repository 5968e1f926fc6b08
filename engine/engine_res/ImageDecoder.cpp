/*
 * Turns encoded bytes into a texture record ready for upload. The PVR tag is tested first, and
 * such data is copied whole; other data is decoded to RGBA and then repacked into a larger buffer
 * with power-of-two sides. Null or empty input, a failed decode or a failed buffer allocation
 * gives null.
 */
#include "engine_res/ImageDecoder.h"

#include <cstring>

namespace {

// Built byte by byte, so neither alignment nor the byte order of the machine matters: 00 01 00 00
// gives 256.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- records

std::unique_ptr<TextureData> recordFromPvr(const uint8_t* bytes, uint32_t length) {
    auto record = std::make_unique<TextureData>();
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), bytes, length);
    record->setPixels(std::move(copy), length);
    record->pvrData = 1;
    record->hasAlpha = 1;
    record->pixelType = kPixelRGBA8888;
    record->imageWidth = record->textureWidth = le32(bytes + 8);
    record->imageHeight = record->textureHeight = le32(bytes + 4);
    record->centerX = record->imageWidth / 2.0f;
    record->centerY = record->imageHeight / 2.0f;
    record->color = packColor(255, 255, 255, 255, kPixelRGBA8888);
    return record;
}

std::unique_ptr<TextureData> recordFromImage(const DecodedImage& image) {
    // A 100 x 60 image gets a 128 x 64 buffer. The record keeps both sizes, since the image fills
    // only the top left part.
    uint32_t tw = nextPowerOfTwo(image.width), th = nextPowerOfTwo(image.height);
    bool rgb565 = !image.hasAlpha && image.lowDepth;
    uint32_t bpp = rgb565 ? 2 : 4;
    size_t bytes = size_t(tw) * th * bpp;
    // The buffer starts zeroed, which leaves the padding right of and below the image transparent
    // black.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]());
    if (!pixels) return nullptr;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.rgba.data() + size_t(y) * image.width * 4;
        // Target rows step by the texture width and source rows by the image width.
        uint8_t* dst = pixels.get() + size_t(y) * tw * bpp;
        for (uint32_t x = 0; x < image.width; ++x, src += 4) {
            if (rgb565) {
                // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 31, 32, 0, which packs to
                // 0xFC00.
                uint16_t v = uint16_t((src[0] >> 3) << 11 | (src[1] >> 2) << 5 | (src[2] >> 3));
                std::memcpy(dst + x * 2, &v, 2);
            } else if (image.hasAlpha) {
                uint32_t a = src[3];
                // Adding 127 rounds to the nearest value: 100 at alpha 129 gives 51, where plain
                // division would give 50.
                dst[x * 4 + 0] = uint8_t((src[0] * a + 127) / 255);
                dst[x * 4 + 1] = uint8_t((src[1] * a + 127) / 255);
                dst[x * 4 + 2] = uint8_t((src[2] * a + 127) / 255);
                dst[x * 4 + 3] = uint8_t(a);
            } else {
                std::memcpy(dst + x * 4, src, 3);
                // Opaque images get full alpha here, whatever the fourth source byte holds.
                dst[x * 4 + 3] = 0xff;
            }
        }
    }
    auto record = std::make_unique<TextureData>();
    record->setPixels(std::move(pixels), uint32_t(bytes));
    record->imageWidth = image.width;
    record->imageHeight = image.height;
    record->textureWidth = tw;
    record->textureHeight = th;
    record->hasAlpha = image.hasAlpha ? 1 : 0;
    record->pixelType = rgb565 ? kPixelRGB565 : kPixelRGBA8888;
    record->centerX = image.width / 2.0f;
    record->centerY = image.height / 2.0f;
    record->color = packColor(255, 255, 255, 255, record->pixelType);
    return record;
}

}  // namespace

bool hasLegacyPvrTag(const uint8_t* bytes, uint32_t length) {
    // The length test must come first: the tag takes bytes 44 to 47.
    return bytes != nullptr && length >= 48 && std::memcmp(bytes + 44, "PVR!", 4) == 0;
}

std::unique_ptr<TextureData> decodeTextureImage(const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr || length == 0) return nullptr;
    if (hasLegacyPvrTag(bytes, length)) return recordFromPvr(bytes, length);
    DecodedImage image;
    if (!decodeImagePixels(bytes, length, image)) return nullptr;
    return recordFromImage(image);
}
