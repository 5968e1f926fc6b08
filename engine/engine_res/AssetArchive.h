#pragma once
// The asset archive "assets.zip" with its name index, and the file lookup over loose files and the
// archive. Every returned buffer is a scratch block of QD_AllocManager that the caller releases.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AssetArchive {
public:
    // Entries larger than this are refused (they would not fit the scratch allocator's callers).
    static constexpr uint64_t kMaxEntrySize = 256u << 20;
    // Entry names are read with this limit.
    static constexpr unsigned kMaxNameLength = 259;

    AssetArchive() = default;
    ~AssetArchive();
    AssetArchive(const AssetArchive&) = delete;
    AssetArchive& operator=(const AssetArchive&) = delete;

    // Opens the archive file and builds the index. False when it cannot be opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    size_t entryCount() const { return index_.size(); }
    bool contains(const std::string& name) const { return index_.count(name) != 0; }

    // The entry's bytes followed by one NUL, or null (and a log line) when the entry is missing,
    // cannot be read whole or fails its CRC check.
    uint8_t* readEntry(const std::string& name, uint32_t* size);

    // Names of every entry of an archive file, in central-directory order; empty when it cannot be opened.
    static std::vector<std::string> listEntries(const std::string& path);

private:
    struct Entry {
        uint64_t posInZipDirectory = 0;
        uint64_t numFile = 0;
        uint64_t size = 0;
    };
    void buildIndex();

    void* handle_ = nullptr;  // unzFile
    std::map<std::string, Entry> index_;
};

// True when a name may be looked up as a loose file: relative, no "." or ".." component, no empty
// name. Other names are only looked up in the archive.
bool isSafeRelativePath(const char* path);

// The file lookup: a loose file at the path (working directory), then in the Documents directory, then
// the archive (opened from resourceDir + "/assets.zip" on first use). Null with *size 0 when not found.
uint8_t* getFileDataFromZip(AssetArchive& archive, const char* resourceDir, const char* path, uint32_t* size);

// The loose-file steps alone: the path to open (working directory, then Documents), or "" when the name
// is unsafe or no such file exists.
std::string findLooseFile(const char* path);
