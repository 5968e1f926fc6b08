#pragma once
// Software decoding of PVRTC (version 1) data, 4 or 2 bits a pixel, for GLs without the compressed
// formats. The colours are interpolated between block centres and modulated per pixel; the result is
// straight-alpha RGBA 8888.

#include <cstdint>

// Bytes of PVRTC data for one level of the given size (block counts at least 2 in each direction).
uint64_t pvrtcLevelBytes(uint32_t width, uint32_t height, bool twoBitsPerPixel);

// Decodes one level into width x height RGBA 8888 pixels at out. False when the data is shorter than
// the level needs or the block grid cannot be addressed (a count that is not a power of two).
bool decodePvrtc(const uint8_t* data, uint64_t size, uint32_t width, uint32_t height, bool twoBitsPerPixel,
                 uint8_t* out);
