#pragma once

// The version file "NewVersion.conf" of the update server: "<key>=<version>;<key>=<code>;" followed by
// one "<url>#<bytes>;" per patch archive. The text is trimmed of white space at both ends and split at
// every ";"; the last piece is never a patch (a file that ends with ";" makes it empty), so patches are
// read only from files of four pieces or more. Values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PatchEntry {
    std::string url;       // the text before the first "#", trimmed
    std::string fileName;  // the URL's last path component
    // The archive's size in bytes: the decimal number after the "#"; none without one.
    std::optional<std::int64_t> bytes;
};

struct VersionFile {
    std::string version;  // the server's patch version, a dotted text
    std::string code;     // the server's version code, a decimal text
    std::vector<PatchEntry> patches;

    // None when the text has fewer than two pieces or its first two lack a "=".
    static std::optional<VersionFile> parse(std::string_view text);
};

// The pieces of a version file: the text trimmed of white space at both ends, split at every ";".
std::vector<std::string> versionFilePieces(std::string_view text);
// The patch of one piece: the text before its first "#", trimmed, and the number after it.
PatchEntry patchEntryOf(std::string_view piece);
// text without white space (blanks, tabs, line ends) at either end.
std::string trimmedText(std::string_view text);
// The last component of a URL or path, after any trailing "/" is dropped.
std::string lastPathComponent(std::string_view path);
// The leading decimal integer of text after optional white space and sign, as a 64-bit number; 0
// when there is none (so "12abc" reads 12).
std::int64_t leadingInteger(std::string_view text);
