// Layout settings of precompiled chunks shared by the chunk reader and writer.
#pragma once

#include <stddef.h>

namespace script {

// 12 bytes: signature, version 5.1, format 0, little-endian, int 4, string length 4, instruction 4,
// number 8, floating-point numbers.
constexpr size_t kChunkHeaderSize = 12;
void makeChunkHeader(char* h);

// Strings longer than this are neither written nor read (their length field must stay below 2^31).
constexpr size_t kMaxChunkString = 0x7FFFFFFF;

}  // namespace script
