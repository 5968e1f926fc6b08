#pragma once
// Legacy PVR containers: header parse, mip chain and upload through the installed TextureUploader.
// A compressed format the GL lacks is decoded in software to RGBA 8888 first.

#include <cstdint>

#include "engine_util/TextureData.h"

class CCTexturePVR {
public:
    static constexpr uint32_t kHeaderSize = 52;

    struct Level {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
    };

    static CCTexturePVR& getInstance();

    // Parses the record's pixels and uploads the chain. True with the record's colour texture set.
    bool makeTexture(TextureData& record);

    // Parse only (no upload): fills the level table. False with a log line on a bad container.
    bool parse(const uint8_t* data, uint32_t length);

    int levelCount() const { return levelCount_; }
    const Level& level(int i) const { return levels_[i]; }
    int formatIndex() const { return formatIndex_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    uint32_t textureName() const { return name_; }

private:
    bool upload(TextureData& record);

    Level levels_[TextureLevelChain::kMaxLevels];
    int levelCount_ = 0;
    int formatIndex_ = -1;
    uint32_t width_ = 0, height_ = 0;
    uint32_t name_ = 0;
    bool hasAlpha_ = false;
};
