#pragma once
// Decoding of encoded image bytes into texture records: legacy PVR containers are kept whole for the
// PVR upload; PNG and JPEG are decoded into a power-of-two buffer, premultiplied RGBA 8888, or RGB 565
// for opaque images of fewer than 8 bits a component.

#include <cstdint>
#include <memory>

#include "engine_util/ImagePixels.h"
#include "engine_util/TextureData.h"

// A new record, or null when the bytes cannot be decoded.
std::unique_ptr<TextureData> decodeTextureImage(const uint8_t* bytes, uint32_t length);

// True when the bytes carry the legacy PVR tag "PVR!" at offset 44.
bool hasLegacyPvrTag(const uint8_t* bytes, uint32_t length);
