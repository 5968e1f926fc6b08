// The asset archive: the input is written as the archive file, opened and indexed, and every entry
// (up to 64) read whole with its CRC check.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_res/AssetArchive.h"
#include "engine_util/QD_AllocManager.h"

namespace {

// One file of the process for the archive, removed when the process ends.
class ArchiveFile {
public:
    ArchiveFile() {
        path_ = (std::filesystem::temp_directory_path() / "fuzz-archive-XXXXXX").string();
        const int fd = mkstemp(path_.data());
        if (fd < 0) std::abort();
        close(fd);
    }
    ~ArchiveFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

    bool write(const uint8_t* data, size_t size) const {
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

private:
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ArchiveFile file;
    if (!file.write(data, size)) return 0;
    AssetArchive archive;
    if (!archive.open(file.path())) return 0;
    const std::vector<std::string> names = AssetArchive::listEntries(file.path());
    for (size_t i = 0; i < names.size() && i < 64; ++i) {
        uint32_t length = 0;
        uint8_t* bytes = archive.readEntry(names[i], &length);
        if (bytes) {
            if (bytes[length] != 0) std::abort();  // the entry is followed by one NUL
            QD_AllocManager::getInstance().free(&bytes);
        }
    }
    return 0;
}
