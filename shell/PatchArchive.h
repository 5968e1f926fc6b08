#pragma once

// Unpacking of downloaded patch archives (zip files) into a directory, overwriting the files there.
// Every entry is first written into a staging folder inside the destination and checked (its size and
// CRC); only when every archive of a set has been read do their files move into place (by renames), so
// a set with an archive that is damaged, holds an unsafe entry name or meets a full disk leaves nothing
// of itself behind. (A rename that fails part-way leaves the files moved before it.) An entry name that
// would leave the destination (an absolute path, a ".." component, a backslash) refuses its archive.
//
// Any thread, one staging per destination at a time.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class UnpackEnd {
    kDone,
    kMissing,       // no regular file at the archive's path
    kNotAnArchive,  // not a zip file
    kUnsafeEntry,   // an entry name that would leave the destination
    kDamaged,       // an entry that cannot be read whole or fails its CRC
    kWriteFailed,   // a file or folder of the staging place could not be written
    kMoveFailed,    // a staged file could not be moved into place
};

struct UnpackResult {
    UnpackEnd end = UnpackEnd::kDone;
    std::string detail;       // what failed, for the log ("" when done)
    std::size_t files = 0;    // files moved into place
    std::uint64_t bytes = 0;  // their bytes
    bool ok() const { return end == UnpackEnd::kDone; }
};

const char* unpackEndText(UnpackEnd end);

// A set of archives on its way into a destination folder.
class PatchStaging {
public:
    // A staging folder inside destination (an existing folder); leftovers of an earlier staging that
    // was cut short are removed first.
    explicit PatchStaging(std::string destination);
    // Removes the staging folder with whatever is still in it.
    ~PatchStaging();
    PatchStaging(const PatchStaging&) = delete;
    PatchStaging& operator=(const PatchStaging&) = delete;

    // Unpacks every entry of the archive into the staging folder, over what earlier archives of the
    // set put there. After a failure the staging takes nothing more and commits nothing.
    UnpackResult stage(const std::string& archivePath);
    // Moves every staged file into the destination: folders are made as needed, files already there
    // are replaced. files and bytes count the whole set.
    UnpackResult commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One archive staged and committed.
UnpackResult unpackArchive(const std::string& archivePath, const std::string& destination);

// True when an entry name stays inside the folder it is unpacked into: not empty, relative, without a
// ".." component, a backslash or a NUL byte.
bool isSafeEntryName(std::string_view name);

// The staging folders of destination start with this name.
inline constexpr const char* kUnpackStagingPrefix = ".unpack-";

// Test seam: the write used for unpacked bytes (null restores ::write).
using UnpackWriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void setUnpackWriteForTesting(UnpackWriteFunction write);
