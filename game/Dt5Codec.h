// Script files (".dt5"): two 4-byte big-endian sizes, A after the first unpacking stage and B after the
// second, then a script chunk (source text or a precompiled chunk) packed twice with LZO1X.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dt5 {

inline constexpr size_t kHeaderSize = 8;
// Neither stage may declare more than this.
inline constexpr uint32_t kMaxStageSize = 64u << 20;

// Calls lzo_init once per process; every decode and encode does it first.
bool initLzo();

// The archive path of a module: "assets/dt5/" + the module name, every "." of the whole path turned
// into "/", then ".dt5". So "ui.login" is "assets/dt5/ui/login.dt5".
std::string modulePath(const std::string& moduleName);

// Unpacks a file. Refused, with one log line naming the file: fewer than 8 bytes; a declared size above
// kMaxStageSize or above what LZO1X can expand the bytes before it to; a stage that fails, leaves input
// over or yields another size than declared.
std::optional<std::vector<uint8_t>> decode(const uint8_t* bytes, size_t size, const char* name);

// Packs a chunk the way decode expects it (LZO1X-1, both stages). Empty optional when the chunk is
// larger than kMaxStageSize or compression fails.
std::optional<std::vector<uint8_t>> encode(const uint8_t* bytes, size_t size);

// The most bytes LZO1X data of this length can unpack to (a generous bound: at most 255 bytes of output
// per byte of input, plus the literals and matches of one instruction).
uint64_t maxUnpackedSize(uint64_t packedSize);

}  // namespace dt5
