/*
 * Packs and unpacks script files made of two nested LZO1X stages behind an 8-byte header. decode
 * checks both declared sizes before it allocates anything, then feeds the output of the first
 * stage to the second. encode runs the stages the other way round, so its inner result is what
 * decode's first stage yields.
 */
#include "game/Dt5Codec.h"

#include <lzo/lzo1x.h>

#include <algorithm>

#include "engine_util/BigEndian.h"
#include "engine_util/PlatformServices.h"

namespace dt5 {

namespace {

// One LZO1X stage into exactly expected bytes.
bool unpackStage(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out, uint32_t expected) {
    // A zero-size stage still gets a buffer, so that the decompressor is never handed a null pointer.
    out.resize(std::max<uint32_t>(expected, 1));
    // On entry this is the room in out, on return the bytes written, so a stage that would unpack
    // to more than expected fails instead of overrunning the buffer.
    lzo_uint written = expected;
    const int result = lzo1x_decompress_safe(in, inSize, out.data(), &written, nullptr);
    if (result != LZO_E_OK || written != expected) return false;
    // Drops the spare byte when expected is 0.
    out.resize(expected);
    return true;
}

// out is sized for the worst case first and cut to the written length afterwards. Empty input is
// replaced by a pointer to a real byte, so in may be null when inSize is 0.
bool packStage(const uint8_t* in, size_t inSize, std::vector<uint8_t>& out) {
    // Worst case of LZO1X-1 on incompressible input.
    out.resize(inSize + inSize / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    static const uint8_t kEmpty = 0;
    lzo_uint written = 0;
    if (lzo1x_1_compress(inSize ? in : &kEmpty, inSize, out.data(), &written, work.data()) != LZO_E_OK) {
        return false;
    }
    out.resize(written);
    return true;
}

// With 10 packed bytes the bound is 10 * 256 + 4096 = 6656, so a header declaring 7000 is refused
// without allocating.
bool fits(uint32_t declared, uint64_t packedSize) {
    return declared <= kMaxStageSize && declared <= maxUnpackedSize(packedSize);
}

}  // namespace

bool initLzo() {
    // The static keeps the first result, so a failed start is not tried again.
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

uint64_t maxUnpackedSize(uint64_t packedSize) {
    return packedSize * 256 + 4096;
}

std::string modulePath(const std::string& moduleName) {
    std::string path = std::string(getAssetDirName()) + "/dt5/" + moduleName;
    // Runs before the extension is added, which keeps its dot.
    std::replace(path.begin(), path.end(), '.', '/');
    return path + ".dt5";
}

std::optional<std::vector<uint8_t>> decode(const uint8_t* bytes, size_t size, const char* name) {
    if (!name) name = "";
    if (!initLzo()) {
        platformLog("dt5 %s: LZO did not start", name);
        return std::nullopt;
    }
    if (bytes == nullptr || size < kHeaderSize) {
        platformLog("dt5 %s: %zu bytes, shorter than the header", name, bytes ? size : 0);
        return std::nullopt;
    }
    const uint32_t first = be::load32(bytes);
    const uint32_t second = be::load32(bytes + 4);
    const size_t packed = size - kHeaderSize;
    // The second size is measured against the first, since stage one's output is stage two's
    // input.
    if (!fits(first, packed) || !fits(second, first)) {
        platformLog("dt5 %s: declared sizes %u and %u do not fit %zu packed bytes", name, first, second, packed);
        return std::nullopt;
    }
    std::vector<uint8_t> stage1;
    if (!unpackStage(bytes + kHeaderSize, packed, stage1, first)) {
        platformLog("dt5 %s: first stage does not unpack to %u bytes", name, first);
        return std::nullopt;
    }
    std::vector<uint8_t> stage2;
    if (!unpackStage(stage1.data(), stage1.size(), stage2, second)) {
        platformLog("dt5 %s: second stage does not unpack to %u bytes", name, second);
        return std::nullopt;
    }
    return stage2;
}

std::optional<std::vector<uint8_t>> encode(const uint8_t* bytes, size_t size) {
    if (!initLzo() || size > kMaxStageSize) return std::nullopt;
    std::vector<uint8_t> stage1, stage2;
    // The inner stage can grow past its input, so its size is checked as well; decode would refuse
    // a larger one.
    if (!packStage(bytes, size, stage1) || stage1.size() > kMaxStageSize) return std::nullopt;
    if (!packStage(stage1.data(), stage1.size(), stage2)) return std::nullopt;
    std::vector<uint8_t> file;
    file.reserve(kHeaderSize + stage2.size());
    // The inner packed size comes first because decode unpacks to it first.
    be::putBigEndian(stage1.size(), 4, [&](int b) { file.push_back(static_cast<uint8_t>(b)); return 0; });
    be::putBigEndian(size, 4, [&](int b) { file.push_back(static_cast<uint8_t>(b)); return 0; });
    file.insert(file.end(), stage2.begin(), stage2.end());
    return file;
}

}  // namespace dt5
