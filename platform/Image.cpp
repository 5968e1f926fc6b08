/*
 * Turns encoded or raw pixels into an immutable shared Image. A file is read whole and passed to
 * fromBytes, which decodes it and premultiplies the colours; fromBytes and callers with ready
 * pixels both end in fromPixels, where the size is checked before an Image is made.
 */
#include "platform/Image.h"

#include <fstream>
#include <iterator>

#include "engine_util/ImagePixels.h"
#include "platform/SystemLog.h"

std::shared_ptr<const Image> Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        systemLog("Image: cannot open %s", path.c_str());
        return nullptr;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::shared_ptr<const Image> image = fromBytes(bytes.data(), bytes.size());
    if (!image) systemLog("Image: cannot decode %s", path.c_str());
    return image;
}

std::shared_ptr<const Image> Image::fromBytes(const uint8_t* bytes, size_t length) {
    DecodedImage decoded;
    if (!decodeImagePixels(bytes, length, decoded)) return nullptr;
    std::vector<uint8_t>& px = decoded.rgba;
    // Each colour is scaled by its alpha, and adding 127 rounds to nearest: 200 at alpha 128 gives
    // (25600 + 127) / 255 = 100.
    if (decoded.hasAlpha) {
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            const unsigned a = px[i + 3];
            for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>((px[i + c] * a + 127) / 255);
        }
    }
    return fromPixels(static_cast<int>(decoded.width), static_cast<int>(decoded.height), std::move(px));
}

std::shared_ptr<const Image> Image::fromPixels(int width, int height, std::vector<uint8_t> rgba) {
    // The signs are tested first because a negative side would turn into a huge size_t.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return nullptr;
    return std::shared_ptr<const Image>(new Image(width, height, std::move(rgba)));
}
