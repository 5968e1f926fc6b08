#pragma once

// Unpacking of a downloaded patch archive (a zip file) into a directory, overwriting the files there.
// Every entry is first written into a staging folder inside the destination and checked (its size and
// CRC); only when the whole archive has been read do its files move into place (by renames), so an
// archive that is damaged, holds an unsafe entry name or meets a full disk leaves nothing of itself
// behind. (A rename that fails part-way leaves the files moved before it.) An entry name that would
// leave the destination (an absolute path, a ".." component, a backslash) refuses the whole archive.
//
// Any thread, one unpack per destination at a time.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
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

// Unpacks every entry of the archive into destination (an existing folder): folders are made as
// needed, files already there are replaced. Leftovers of an earlier unpack that was cut short are
// removed first.
UnpackResult unpackArchive(const std::string& archivePath, const std::string& destination);

// True when an entry name stays inside the folder it is unpacked into: not empty, relative, without a
// ".." component, a backslash or a NUL byte.
bool isSafeEntryName(std::string_view name);

// The staging folders of destination start with this name.
inline constexpr const char* kUnpackStagingPrefix = ".unpack-";

// Test seam: the write used for unpacked bytes (null restores ::write).
using UnpackWriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void setUnpackWriteForTesting(UnpackWriteFunction write);
