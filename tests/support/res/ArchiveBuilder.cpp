/*
 * Collects entries in memory, writes them through minizip in the order they were added, and can
 * then damage the finished archive. The damage functions read the whole file, find the entry's
 * headers by scanning for their signatures, patch bytes in memory and write the file back. They
 * need an archive that write() has completed, since the central headers reach the file only at
 * zipClose.
 */
#include <minizip/zip.h>

#include <cstring>

#include "res/ResWriters.h"

namespace testres {

ArchiveBuilder& ArchiveBuilder::add(const std::string& name, const Bytes& data, bool stored) {
    entries_.push_back({name, data, stored});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::add(const std::string& name, const std::string& data, bool stored) {
    return add(name, Bytes(data.begin(), data.end()), stored);
}

ArchiveBuilder& ArchiveBuilder::folder(const std::string& name) {
    // The name ends in one slash either way: "img" and "img/" both become "img/".
    entries_.push_back({name.ends_with('/') ? name : name + "/", {}, true});
    return *this;
}

bool ArchiveBuilder::write(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zf == nullptr) return false;
    bool ok = true;
    for (const Entry& e : entries_) {
        zip_fileinfo info{};
        int method = e.stored ? 0 : Z_DEFLATED;
        if (zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
            ok = false;
            break;
        }
        // An empty entry skips the write but is still opened and closed, so it gets its headers.
        if (!e.data.empty() &&
            zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK) {
            ok = false;
        }
        if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
        if (!ok) break;
    }
    // Runs after a failed entry too, because it releases the handle as well as writing the central
    // directory.
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    return ok;
}

namespace {

std::uint32_t le32(const Bytes& b, std::size_t at) {
    // The top byte is widened first, as shifting an int by 24 could reach its sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t le16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

void putLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets of the local header (signature 0x04034b50) and of the central header (0x02014b50) of an entry.
struct HeaderPos {
    std::size_t local = 0, central = 0;
    bool foundLocal = false, foundCentral = false;
};

HeaderPos findHeaders(const Bytes& b, const std::string& name) {
    HeaderPos pos;
    // 46 bytes is the fixed part of a central header and 30 that of a local one, so the fixed
    // fields read below stay inside the buffer.
    for (std::size_t i = 0; i + 46 <= b.size(); ++i) {
        std::uint32_t sig = le32(b, i);
        if (sig == 0x04034b50 && !pos.foundLocal) {
            std::size_t len = le16(b, i + 26);
            if (i + 30 + len <= b.size() && len == name.size() &&
                std::memcmp(&b[i + 30], name.data(), len) == 0) {
                pos.local = i;
                pos.foundLocal = true;
            }
        } else if (sig == 0x02014b50 && !pos.foundCentral) {
            std::size_t len = le16(b, i + 28);
            if (i + 46 + len <= b.size() && len == name.size() &&
                std::memcmp(&b[i + 46], name.data(), len) == 0) {
                pos.central = i;
                pos.foundCentral = true;
            }
        }
    }
    return pos;
}

}  // namespace

bool flipStoredByte(const std::filesystem::path& archive, const std::string& entry, std::size_t offset) {
    Bytes b = readFile(archive);
    HeaderPos pos = findHeaders(b, entry);
    if (!pos.foundLocal) return false;
    // Data starts after the 30 fixed bytes, the name and the extra field: a header at 0 with a
    // 5-byte name and no extra field puts it at 35.
    std::size_t data = pos.local + 30 + le16(b, pos.local + 26) + le16(b, pos.local + 28) + offset;
    if (data >= b.size()) return false;
    b[data] ^= 0x5a;
    return writeFile(archive, b);
}

bool declareUncompressedSize(const std::filesystem::path& archive, const std::string& entry,
                             std::uint32_t size) {
    Bytes b = readFile(archive);
    HeaderPos pos = findHeaders(b, entry);
    if (!pos.foundLocal || !pos.foundCentral) return false;
    // Offsets 22 and 24 hold the uncompressed size in the local and the central header.
    putLe32(b, pos.local + 22, size);
    putLe32(b, pos.central + 24, size);
    return writeFile(archive, b);
}

}  // namespace testres
