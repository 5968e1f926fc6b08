#pragma once
// PNG and JPEG bytes decoded into rows of RGBA 8888 with straight alpha at the image's own size. Damaged
// data, other formats and images past the size limit are refused with one log line. Any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

// Images wider or taller than this are refused.
constexpr uint32_t kMaxImageDimension = 4096;

struct DecodedImage {
    uint32_t width = 0, height = 0;
    bool hasAlpha = false;
    bool lowDepth = false;  // fewer than 8 bits a component
    std::vector<uint8_t> rgba;
};

// Decodes PNG (by its signature) or JPEG (by its start-of-image marker). False for anything else.
bool decodeImagePixels(const uint8_t* bytes, size_t length, DecodedImage& out);
