/*
 * Builds binary test inputs in memory and provides the file and directory helpers to store them.
 * BeWriter splits each wider integer into halves, high half first, until single bytes reach u8.
 * makeLegacyPvr does without it because that header is little-endian. The overrides change just
 * the number written and leave the data as given, so a test can announce more or fewer items than
 * follow.
 */
#include "res/ResWriters.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testres {

BeWriter& BeWriter::u8(std::uint8_t v) {
    data_.push_back(v);
    return *this;
}

BeWriter& BeWriter::u16(std::uint16_t v) {
    // 0x1234 goes out as 0x12, 0x34.
    u8(static_cast<std::uint8_t>(v >> 8));
    return u8(static_cast<std::uint8_t>(v));
}

BeWriter& BeWriter::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    return u16(static_cast<std::uint16_t>(v));
}

BeWriter& BeWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v >> 32));
    return u32(static_cast<std::uint32_t>(v));
}

BeWriter& BeWriter::bytes(const Bytes& b) {
    data_.insert(data_.end(), b.begin(), b.end());
    return *this;
}

BeWriter& BeWriter::text(const std::string& s) {
    data_.insert(data_.end(), s.begin(), s.end());
    return *this;
}

Bytes makeDt0(std::int64_t id, const std::vector<Dt0Frame>& frames, const Bytes& image,
              std::optional<std::uint16_t> countOverride) {
    BeWriter w;
    // Each frame record takes 10 bytes: two frames with an override of 5 give a count of 5
    // followed by 20 bytes of records.
    w.i64(id).u16(countOverride.value_or(static_cast<std::uint16_t>(frames.size())));
    for (const Dt0Frame& f : frames) w.u16(f.unused).u16(f.x).u16(f.y).u16(f.width).u16(f.height);
    w.bytes(image);
    return w.data();
}

Bytes makeResourceMap(const std::vector<MapEntry>& entries, std::optional<std::uint16_t> countOverride) {
    BeWriter w;
    w.u16(countOverride.value_or(static_cast<std::uint16_t>(entries.size())));
    for (const MapEntry& e : entries) {
        w.i64(e.id).u16(e.lengthOverride.value_or(static_cast<std::uint16_t>(e.name.size()))).text(e.name);
    }
    return w.data();
}

Bytes makeLegacyPvr(std::uint32_t pixelType, std::uint32_t width, std::uint32_t height, const Bytes& data,
                    std::uint32_t alphaMask, std::optional<std::uint32_t> dataLength,
                    std::uint32_t extraFlags) {
    // Header words not set below stay zero.
    Bytes out(52, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 52);
    put(4, height);
    put(8, width);
    // Type and flags share one word, so extraFlags must keep clear of the type's bits.
    put(16, pixelType | extraFlags);
    put(20, dataLength.value_or(static_cast<std::uint32_t>(data.size())));
    put(40, alphaMask);
    std::memcpy(&out[44], "PVR!", 4);
    put(48, 1);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty result, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::filesystem::path& path, const Bytes& data) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "res-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so the string must be writable and then holds the real
    // name.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // Resolves symbolic links in the temporary directory's own path.
    path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testres
