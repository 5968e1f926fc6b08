// A decoded picture: premultiplied RGBA 8888 rows from the top. Immutable once made; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Image {
public:
    // PNG or JPEG from a file or bytes; null (one log line) when it cannot be read or decoded.
    static std::shared_ptr<const Image> fromFile(const std::string& path);
    static std::shared_ptr<const Image> fromBytes(const uint8_t* bytes, size_t length);
    // Pixels already premultiplied; null when their size is not width x height x 4.
    static std::shared_ptr<const Image> fromPixels(int width, int height, std::vector<uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return rgba_; }

private:
    Image(int width, int height, std::vector<uint8_t> rgba) : width_(width), height_(height), rgba_(std::move(rgba)) {}

    int width_;
    int height_;
    std::vector<uint8_t> rgba_;
};
