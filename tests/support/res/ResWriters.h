// Writers of resource files for tests. They share no code with the readers, so a test checks the
// readers against an independent idea of the formats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testres {

using Bytes = std::vector<std::uint8_t>;

// Big-endian byte writer.
class BeWriter {
public:
    BeWriter& u8(std::uint8_t v);
    BeWriter& u16(std::uint16_t v);
    BeWriter& u32(std::uint32_t v);
    BeWriter& u64(std::uint64_t v);
    BeWriter& i64(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
    BeWriter& bytes(const Bytes& b);
    BeWriter& text(const std::string& s);
    const Bytes& data() const { return data_; }

private:
    Bytes data_;
};

struct Dt0Frame {
    std::uint16_t unused = 0;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

// A ".dt0" file: id, frame count, frame records, then the encoded image.
// countOverride replaces the written count field (the records written stay those of frames).
Bytes makeDt0(std::int64_t id, const std::vector<Dt0Frame>& frames, const Bytes& image,
              std::optional<std::uint16_t> countOverride = std::nullopt);

struct MapEntry {
    std::int64_t id = 0;
    std::string name;  // may hold NUL bytes
    std::optional<std::uint16_t> lengthOverride{};
};

// The id table "resource_map": u16 count, then per entry i64 id, u16 length, name bytes.
Bytes makeResourceMap(const std::vector<MapEntry>& entries,
                      std::optional<std::uint16_t> countOverride = std::nullopt);

// A zip archive written with minizip's zip API.
class ArchiveBuilder {
public:
    // Adds an entry; stored (no compression) when stored is true, else deflated.
    ArchiveBuilder& add(const std::string& name, const Bytes& data, bool stored = false);
    ArchiveBuilder& add(const std::string& name, const std::string& data, bool stored = false);
    // A folder entry ("name/").
    ArchiveBuilder& folder(const std::string& name);
    // Writes the archive; false when minizip fails.
    bool write(const std::filesystem::path& path) const;

private:
    struct Entry {
        std::string name;
        Bytes data;
        bool stored;
    };
    std::vector<Entry> entries_;
};

// Damage to a written archive, for the error paths of the reader.
// Flips the first byte of the stored data of the entry (its CRC no longer matches).
bool flipStoredByte(const std::filesystem::path& archive, const std::string& entry, std::size_t offset = 0);
// Declares a larger uncompressed size for the entry in both its local and central headers, so that a
// read ends short.
bool declareUncompressedSize(const std::filesystem::path& archive, const std::string& entry,
                             std::uint32_t size);

Bytes readFile(const std::filesystem::path& path);
bool writeFile(const std::filesystem::path& path, const Bytes& data);

// Images. Pixels are given row by row, tightly packed, in the channel layout of the colour type.
enum class PngColor { Grey, GreyAlpha, Rgb, Rgba, Palette };
struct PngSpec {
    std::uint32_t width = 0, height = 0;
    PngColor color = PngColor::Rgba;
    int bitDepth = 8;
    Bytes pixels;                       // samples; for bit depths below 8 one sample per byte
    std::vector<std::uint8_t> palette;  // RGB triples for Palette
    std::vector<std::uint8_t> trns;     // palette alphas
    bool interlaced = false;            // Adam7
};
Bytes makePng(const PngSpec& spec);
// An RGB (3 channels) or grey (1 channel) JPEG at the given quality.
Bytes makeJpeg(std::uint32_t width, std::uint32_t height, int channels, const Bytes& pixels,
               int quality = 95);

// A legacy PVR container: 52-byte little-endian header ("PVR!" at 44), then the level data.
// dataLength replaces the header's data length when given.
Bytes makeLegacyPvr(std::uint32_t pixelType, std::uint32_t width, std::uint32_t height, const Bytes& data,
                    std::uint32_t alphaMask = 0, std::optional<std::uint32_t> dataLength = std::nullopt,
                    std::uint32_t extraFlags = 0);

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testres
