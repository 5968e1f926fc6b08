/*
 * Finds a file by name and returns its bytes, trying loose files before the zip archive. Opening
 * the archive indexes its entries by name, so a later read jumps straight to the stored position.
 * The archive is opened on first need and then stays open. Reads move the position of its one zip
 * handle, so two reads on the same archive must not overlap.
 */
#include "engine_res/AssetArchive.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "engine_util/CFileInputStream.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"

AssetArchive::~AssetArchive() {
    close();
}

bool AssetArchive::open(const std::string& path) {
    // Reopening drops the previous handle and index first, so a failed open leaves the archive
    // closed and empty.
    close();
    handle_ = unzOpen64(path.c_str());
    if (handle_ == nullptr) return false;
    buildIndex();
    return true;
}

void AssetArchive::close() {
    if (handle_ != nullptr) unzClose(handle_);
    // Clearing the handle lets close run again, as the destructor does after an explicit close,
    // without closing it twice.
    handle_ = nullptr;
    index_.clear();
}

void AssetArchive::buildIndex() {
    index_.clear();
    unzFile zip = handle_;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        // One zeroed byte beyond the limit keeps the name terminated even when it fills all 259
        // bytes; a longer name is indexed by its first 259.
        char name[kMaxNameLength + 1] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, kMaxNameLength, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        unz64_file_pos pos{};
        // A failure here skips this entry alone, while a failure to read the entry's info ends the
        // scan and keeps what was indexed so far.
        if (unzGetFilePos64(zip, &pos) != UNZ_OK) continue;
        // The first entry of a name wins.
        index_.emplace(std::string(name),
                       Entry{pos.pos_in_zip_directory, pos.num_of_file, info.uncompressed_size});
    }
}

uint8_t* AssetArchive::readEntry(const std::string& name, uint32_t* size) {
    *size = 0;
    auto it = index_.find(name);
    if (handle_ == nullptr || it == index_.end()) return nullptr;
    const Entry& entry = it->second;
    // Checked before allocating; the limit also guarantees that the size fits the 32-bit result.
    // An entry of exactly the limit is accepted.
    if (entry.size > kMaxEntrySize) {
        platformLog("----- getFileDataFromZip : entry too large, fileSize = %llu, fileName = %s",
                    (unsigned long long)entry.size, name.c_str());
        return nullptr;
    }
    unz64_file_pos pos{entry.posInZipDirectory, entry.numFile};
    int rc = unzGoToFilePos64(handle_, &pos);
    if (rc != UNZ_OK) {
        platformLog("----- getFileDataFromZip : fail unzGoToFilePos = %d", rc);
        return nullptr;
    }
    rc = unzOpenCurrentFile(handle_);
    if (rc != UNZ_OK) {
        platformLog("----- getFileDataFromZip : fail unzOpenCurrentFile = %d", rc);
        return nullptr;
    }
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    // The extra byte, zeroed below, is the NUL after the data; it is not counted in the returned
    // size.
    auto* buffer = static_cast<uint8_t*>(scratch.alloc(size_t(entry.size) + 1));
    if (buffer == nullptr) {
        unzCloseCurrentFile(handle_);
        return nullptr;
    }
    std::memset(buffer, 0, size_t(entry.size) + 1);
    // Success only when every declared byte arrives and the entry then ends with a good CRC.
    uint64_t got = 0;
    int last = 0;
    // A read may deliver less than asked, so the loop goes on until all declared bytes are there.
    // An empty entry skips it and is judged by the probe read alone.
    while (got < entry.size) {
        unsigned chunk = unsigned(std::min<uint64_t>(entry.size - got, 1u << 30));
        last = unzReadCurrentFile(handle_, buffer + got, chunk);
        if (last <= 0) break;
        got += unsigned(last);
    }
    if (got == entry.size) {
        char probe;
        last = unzReadCurrentFile(handle_, &probe, 1);  // 0 at the end; more data means a wrong size
    }
    // minizip reports a CRC mismatch from this call, and only once the entry was read to its end,
    // so its result has to be part of the success test.
    int closeRc = unzCloseCurrentFile(handle_);
    if (got != entry.size || last != 0 || closeRc != UNZ_OK) {
        platformLog(
            "----- getFileDataFromZip::unzReadCurrentFile error = %d, fileSize = %lluld, fileName = %s",
            last < 0 ? last : closeRc, (unsigned long long)entry.size, name.c_str());
        scratch.free(&buffer);
        return nullptr;
    }
    *size = uint32_t(entry.size);
    return buffer;
}

std::vector<std::string> AssetArchive::listEntries(const std::string& path) {
    std::vector<std::string> names;
    // Uses its own handle, so the position of an archive that is already open is not disturbed.
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) return names;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[kMaxNameLength + 1] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, kMaxNameLength, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        names.emplace_back(name);
    }
    unzClose(zip);
    return names;
}

bool isSafeRelativePath(const char* path) {
    if (path == nullptr || path[0] == '\0' || path[0] == '/') return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // Whole components are compared: "a/../b" and "./a" are rejected, "..a/b" passes.
        if (part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // A directory with the requested name does not count, so the lookup carries on past it.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads a whole loose file into a scratch buffer; null when it is empty or cannot be read whole.
uint8_t* readLooseFile(const std::string& path, uint32_t* size) {
    CFileInputStream in;
    if (!in.open(path.c_str())) return nullptr;
    int32_t available = in.available();
    if (available <= 0) return nullptr;
    QD_AllocManager& scratch = QD_AllocManager::getInstance();
    auto* buffer = static_cast<uint8_t*>(scratch.alloc(size_t(available)));
    if (buffer == nullptr) return nullptr;
    // A short read releases the buffer and counts as failure, leaving the size at the 0 set by the
    // caller.
    if (in.read(buffer, available) != available) {
        scratch.free(&buffer);
        return nullptr;
    }
    *size = uint32_t(available);
    return buffer;
}

// The places a loose file of that name may be, in lookup order (none for an unsafe name).
std::vector<std::string> looseCandidates(const char* path) {
    std::vector<std::string> places;
    if (!isSafeRelativePath(path)) return places;
    places.emplace_back(path);
    const char* documents = getDocumentPathCString();
    if (documents != nullptr && documents[0] != '\0') places.push_back(std::string(documents) + "/" + path);
    return places;
}

}  // namespace

std::string findLooseFile(const char* path) {
    for (const std::string& place : looseCandidates(path)) {
        if (isRegularFile(place)) return place;
    }
    return {};
}

uint8_t* getFileDataFromZip(AssetArchive& archive, const char* resourceDir, const char* path,
                            uint32_t* size) {
    if (size == nullptr) return nullptr;
    *size = 0;
    if (resourceDir == nullptr || path == nullptr) return nullptr;
    // The first loose file found is used; when it is empty or cannot be read whole, the archive is.
    std::string loose = findLooseFile(path);
    if (!loose.empty()) {
        if (uint8_t* data = readLooseFile(loose, size)) return data;
    }
    // A failed open is tried again on the next call, since the archive still reports itself
    // closed.
    if (!archive.isOpen() && !archive.open(std::string(resourceDir) + "/assets.zip")) return nullptr;
    return archive.readEntry(path, size);
}
