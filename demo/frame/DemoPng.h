#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// The width x height RGBA pixels as a PNG file in memory; empty when libpng fails.
inline std::vector<uint8_t> encodeRgbaPng(int width, int height, const std::vector<uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}
