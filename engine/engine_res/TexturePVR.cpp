/*
 * Makes textures from legacy PVR data. makeTexture runs parse, which checks the header and records
 * where each mipmap level lies, then upload, which passes the levels to the platform's uploader,
 * converting those it cannot take as they are. The levels point into the record's own pixels, so
 * these must stay in place until upload returns. The parsed state lives in the object that
 * getInstance shares and has no lock, so calls on it must not overlap.
 */
#include "engine_res/TexturePVR.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine_res/PvrtcDecoder.h"
#include "engine_util/PlatformServices.h"

namespace {

// GL constants of the format table.
constexpr uint32_t kGlAlpha = 0x1906, kGlRgb = 0x1907, kGlRgba = 0x1908, kGlLuminance = 0x1909,
                   kGlLuminanceAlpha = 0x190A, kGlBgra = 0x80E1, kGlUnsignedByte = 0x1401,
                   kGlUnsignedShort4444 = 0x8033, kGlUnsignedShort5551 = 0x8034, kGlUnsignedShort565 = 0x8363,
                   kGlPvrtc4 = 0x8C02, kGlPvrtc2 = 0x8C03;

struct PvrFormat {
    // bits counts bits per pixel; compressed rows leave format and type at 0, as only
    // internalFormat describes them.
    uint32_t pixelType, internalFormat, format, type, bits;
    bool compressed;
};

// Searched in this order.
constexpr PvrFormat kFormats[] = {
    {16, kGlRgba, kGlRgba, kGlUnsignedShort4444, 16, false},
    {17, kGlRgba, kGlRgba, kGlUnsignedShort5551, 16, false},
    {18, kGlRgba, kGlRgba, kGlUnsignedByte, 32, false},
    {19, kGlRgb, kGlRgb, kGlUnsignedShort565, 16, false},
    {21, kGlRgb, kGlRgb, kGlUnsignedByte, 24, false},
    {27, kGlAlpha, kGlAlpha, kGlUnsignedByte, 8, false},
    {22, kGlLuminance, kGlLuminance, kGlUnsignedByte, 8, false},
    {23, kGlLuminanceAlpha, kGlLuminanceAlpha, kGlUnsignedByte, 16, false},
    {24, kGlPvrtc2, 0, 0, 2, true},
    {25, kGlPvrtc4, 0, 0, 4, true},
    {26, kGlRgba, kGlBgra, kGlUnsignedByte, 32, false},
};

// Assembles the value byte by byte, so neither the alignment of p nor the machine's byte order
// matters: 00 00 01 00 gives 0x10000.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Next mipmap size, rounded down but at least 1: 5, 2, 1, 1.
uint32_t halve(uint32_t v) {
    return std::max<uint32_t>(v / 2, 1);
}

}  // namespace

CCTexturePVR& CCTexturePVR::getInstance() {
    static CCTexturePVR instance;
    return instance;
}

// Clears the results of the previous texture first, so a failure leaves no old levels behind.
// Succeeds when at least one whole level was found.
bool CCTexturePVR::parse(const uint8_t* data, uint32_t length) {
    levelCount_ = 0;
    formatIndex_ = -1;
    width_ = height_ = 0;
    name_ = 0;
    hasAlpha_ = false;
    if (data == nullptr || length < kHeaderSize) {
        platformLog("PVR data shorter than its header (%u bytes)", unsigned(length));
        return false;
    }
    if (std::memcmp(data + 44, "PVR!", 4) != 0) {
        platformLog("Unsupported PVR format. Use the Legacy format until the new format is supported");
        return false;
    }
    uint32_t flags = le32(data + 16);
    // Only a warning: a flipped image is still loaded as it is.
    if (flags & 0x10000) platformLog("WARNING: Image is flipped. Regenerate it using PVRTexTool");
    uint32_t pixelType = flags & 0xff;
    const PvrFormat* format = nullptr;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        if (kFormats[i].pixelType == pixelType) {
            format = &kFormats[i];
            formatIndex_ = int(i);
            break;
        }
    }
    if (format == nullptr) {
        platformLog("WARNING: unsupported pvr pixel type: %x", unsigned(pixelType));
        return false;
    }
    height_ = le32(data + 4);
    width_ = le32(data + 8);
    hasAlpha_ = le32(data + 40) != 0;
    // The header's data length never reaches past the bytes really there.
    uint64_t dataLength = std::min<uint64_t>(le32(data + 20), length - kHeaderSize);
    const uint8_t* base = data + kHeaderSize;

    uint32_t w = width_, h = height_;
    uint64_t offset = 0;
    while (offset < dataLength && levelCount_ < TextureLevelChain::kMaxLevels) {
        uint64_t blockW = 1, blockH = 1;
        // Both compressed block shapes take 8 bytes: 8 x 4 pixels at 2 bits, or 4 x 4 at 4 bits.
        if (format->pixelType == 24) blockW = 8, blockH = 4;
        if (format->pixelType == 25) blockW = 4, blockH = 4;
        // Header sizes are 32-bit each: products are taken in 128 bits.
        using Wide = unsigned __int128;
        // At least two blocks count in each direction. A 64 x 64 level of type 25 has 16 x 16
        // blocks, or 2048 bytes; a 4 x 4 level still takes 2 x 2 blocks, or 32 bytes.
        Wide countX = std::max<uint64_t>(w / blockW, 2), countY = std::max<uint64_t>(h / blockH, 2);
        Wide fullSize = countX * countY * (blockW * blockH * format->bits / 8);
        // A level the data does not hold whole would make the upload read past the end: the chain stops.
        Wide needed = format->compressed ? fullSize : Wide(w) * h * format->bits / 8;
        if (needed > dataLength - offset) break;
        uint64_t size = uint64_t(std::min<Wide>(fullSize, dataLength - offset));
        levels_[levelCount_].data = base + offset;
        levels_[levelCount_].size = uint32_t(size);
        ++levelCount_;
        offset += size;
        w = halve(w);
        h = halve(h);
    }
    if (levelCount_ == 0) {
        platformLog("PVR data holds no whole level");
        return false;
    }
    return true;
}

// Needs a successful parse, as formatIndex_ is -1 otherwise. All levels go up in one format, so
// the choice between decoding, swizzling and passing through is made once for the chain.
bool CCTexturePVR::upload(TextureData& record) {
    TextureUploader* uploader = getTextureUploader();
    if (uploader == nullptr) return false;
    const PvrFormat& format = kFormats[formatIndex_];
    TextureLevelChain chain;
    chain.levelCount = levelCount_;
    // Converted levels (software-decoded or swizzled) live here until the upload returns.
    std::vector<std::vector<uint8_t>> converted;
    // Software decoding is the fallback when the uploader lacks the compressed format; it yields 4
    // bytes per pixel.
    bool decode = format.compressed && !uploader->hasCompressedFormat(format.internalFormat);
    bool swizzle = format.format == kGlBgra;
    if (decode || swizzle) {
        chain.internalFormat = kGlRgba;
        chain.format = kGlRgba;
        chain.type = kGlUnsignedByte;
        chain.compressed = false;
    } else {
        chain.internalFormat = format.internalFormat;
        chain.format = format.format;
        chain.type = format.type;
        chain.compressed = format.compressed;
    }
    uint32_t w = width_, h = height_;
    for (int i = 0; i < levelCount_; ++i) {
        TextureLevel& level = chain.levels[i];
        level.width = w;
        level.height = h;
        if (decode) {
            std::vector<uint8_t> rgba(size_t(w) * h * 4);
            if (!decodePvrtc(levels_[i].data, levels_[i].size, w, h, format.pixelType == 24, rgba.data())) {
                platformLog("PVR level %d cannot be decoded", i);
                // One bad level gives up the whole texture, before anything has been uploaded.
                return false;
            }
            converted.push_back(std::move(rgba));
            // Stays valid as converted grows: moving the inner vectors keeps their heap buffers
            // where they are.
            level.data = converted.back().data();
            level.size = uint32_t(converted.back().size());
        } else if (swizzle) {
            // parse accepted the level only with all w x h x 4 bytes present, so the copy stays
            // inside the data.
            std::vector<uint8_t> rgba(levels_[i].data, levels_[i].data + size_t(w) * h * 4);
            // Swaps blue and red: 10 20 30 FF becomes 30 20 10 FF.
            for (size_t p = 0; p < rgba.size(); p += 4) std::swap(rgba[p], rgba[p + 2]);
            converted.push_back(std::move(rgba));
            level.data = converted.back().data();
            level.size = uint32_t(converted.back().size());
        } else {
            level.data = levels_[i].data;
            level.size = levels_[i].size;
        }
        // Must shrink exactly as in parse, or sizes and level data would no longer match.
        w = halve(w);
        h = halve(h);
    }
    if (!uploader->makeLevelTexture(record, chain)) return false;
    name_ = record.colorTexture;
    return name_ != 0;
}

bool CCTexturePVR::makeTexture(TextureData& record) {
    // A texture made earlier belongs to its record and is never deleted here.
    if (!parse(record.pixels(), record.length) || !upload(record)) {
        platformLog("create pvr texture faile");
        return false;
    }
    // The record's size and format fields are written only after a successful upload. They
    // describe RGBA8888 with alpha whatever the source format or the header's alpha field says.
    record.textureWidth = record.imageWidth = width_;
    record.textureHeight = record.imageHeight = height_;
    record.pvrData = 1;
    record.hasAlpha = 1;
    record.pixelType = kPixelRGBA8888;
    // Divides as float, so a width of 63 centres at 31.5.
    record.centerX = record.imageWidth / 2.0f;
    record.centerY = record.imageHeight / 2.0f;
    record.color = packColor(255, 255, 255, 255, kPixelRGBA8888);
    return true;
}
