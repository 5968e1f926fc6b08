// Header of precompiled chunks.
#include "engine_script/chunk_format.h"

#include <string.h>

#include "engine_script/lua.h"

namespace script {

void makeChunkHeader(char* h) {
    static const char kHeader[kChunkHeaderSize] = {
        LUA_SIGNATURE[0],
        LUA_SIGNATURE[1],
        LUA_SIGNATURE[2],
        LUA_SIGNATURE[3],
        0x51,  // version 5.1
        0,     // official format
        1,     // little-endian
        4,     // int
        4,     // string length field
        4,     // instruction
        8,     // number
        0,     // numbers are floating point
    };
    memcpy(h, kHeader, kChunkHeaderSize);
}

}  // namespace script
