// Process-wide cache of system-font texts rasterised into the text atlas, found by text, pixel size, colour
// and style, with the line heights and descents of each size. One mutex guards it all.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine_video/opengl/Graphic.h"

// Where a rasterised text lies in the atlas and how big it is, in GUI units.
struct TextPlacement {
    int32_t height = 0;
    int32_t width = 0;
    float descent = 0;
    SourceRect region;  // atlas pixels
};

// One rasterised text.
struct TextTextureEntry {
    TextPlacement placement;
    int32_t pixelSize = 0;
    int32_t style = 0;
    uint32_t color = 0;  // 0xAARRGGBB
    std::string text;
};

class FontManager {
public:
    static FontManager& getInstance();
    // Deletes the process-wide instance (with every entry); the next getInstance makes a new one.
    static void destroyInstance();

    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The first entry of the text with that pixel size, colour and style: its placement is copied to out.
    // False when there is none.
    bool find(std::string_view text, int pixelSize, uint32_t color, int style, TextPlacement* out) const;
    // Adds an entry after the entries of equal text.
    void add(std::unique_ptr<TextTextureEntry> entry);
    // The width of the first entry of the text with that pixel size, 0 when there is none.
    int cachedWidth(std::string_view text, int pixelSize) const;
    // Lookups answer 0 when absent; stores keep an existing value.
    int lineHeight(int size) const;
    void setLineHeight(int size, int value);
    int descent(int size) const;
    void setDescent(int size, int value);
    // Deletes every text entry (line heights and descents stay).
    void clear();
    size_t entryCount() const;

private:
    FontManager() = default;

    mutable std::mutex mutex_;
    std::multimap<std::string, std::unique_ptr<TextTextureEntry>, std::less<>> textures_;
    std::map<int, int> lineHeights_;
    std::map<int, int> descents_;
};
