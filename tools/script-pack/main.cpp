// script-pack: packs script sources into the game's ".dt5" script files (LZO1X-1, two stages).
//   script-pack SOURCE.lua OUTPUT.dt5        one file
//   script-pack --tree SOURCE_DIR OUTPUT_DIR  every SOURCE_DIR/a/b.lua becomes OUTPUT_DIR/a/b.dt5 (module a.b)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/Dt5Codec.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: script-pack SOURCE.lua OUTPUT.dt5\n"
    "       script-pack --tree SOURCE_DIR OUTPUT_DIR\n"
    "Packs script sources (text or precompiled chunks) into .dt5 script files. In tree mode every\n"
    "SOURCE_DIR/a/b.lua becomes OUTPUT_DIR/a/b.dt5, the file of module a.b; a source whose name holds\n"
    "another dot could not be reached by a module name and is refused.\n";

// An empty file gives an empty vector, not nullopt, so the caller can tell it apart from a file
// that could not be opened.
std::optional<std::vector<uint8_t>> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Stream buffer iterators copy the bytes raw, without skipping whitespace, as
    // precompiled chunks need.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Reads and encodes wholly in memory before the output is opened, so a source that fails either
// step leaves an existing output file untouched.
bool packFile(const fs::path& source, const fs::path& output) {
    std::optional<std::vector<uint8_t>> bytes = readAll(source);
    if (!bytes) {
        std::fprintf(stderr, "script-pack: cannot read %s\n", source.c_str());
        return false;
    }
    std::optional<std::vector<uint8_t>> packed = dt5::encode(bytes->data(), bytes->size());
    if (!packed) {
        std::fprintf(stderr, "script-pack: cannot pack %s (%zu bytes)\n", source.c_str(), bytes->size());
        return false;
    }
    std::error_code error;
    // The error code is not checked here: if the directory cannot be made, opening the output
    // fails and the test after close() reports it. A bare name such as "b.dt5" has no parent to
    // create.
    if (output.has_parent_path()) fs::create_directories(output.parent_path(), error);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed->data()), static_cast<std::streamsize>(packed->size()));
    // Closing flushes the buffered bytes, so it must come before the test for a late write error
    // to be seen.
    out.close();
    if (!out) {
        std::fprintf(stderr, "script-pack: cannot write %s\n", output.c_str());
        return false;
    }
    return true;
}

// A refused or failed source does not stop the walk: the rest are still packed, and the result is
// then 1.
int packTree(const fs::path& sourceDir, const fs::path& outputDir) {
    std::error_code error;
    if (!fs::is_directory(sourceDir, error)) {
        std::fprintf(stderr, "script-pack: %s is not a directory\n", sourceDir.c_str());
        return 1;
    }
    int packed = 0;
    bool failed = false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceDir, error)) {
        // The match is case-sensitive, and a file named just ".lua" has no extension, so it is
        // skipped.
        if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
        const fs::path relative = fs::relative(entry.path(), sourceDir);
        // For SOURCE_DIR/a/b.lua this is "a/b". Directory names are part of it, so both a/b.c.lua
        // and a.b/c.lua are refused below, while dots in SOURCE_DIR itself do not count.
        const std::string stem = relative.parent_path() / relative.stem();
        if (stem.find('.') != std::string::npos) {
            std::fprintf(stderr, "script-pack: %s: no module name reaches a name with a dot\n",
                         relative.c_str());
            failed = true;
            continue;
        }
        if (!packFile(entry.path(), outputDir / (stem + ".dt5"))) {
            failed = true;
            continue;
        }
        ++packed;
    }
    if (error) {
        std::fprintf(stderr, "script-pack: cannot walk %s: %s\n", sourceDir.c_str(), error.message().c_str());
        return 1;
    }
    std::printf("script-pack: %d script files written to %s\n", packed, outputDir.c_str());
    return failed ? 1 : 0;
}

}  // namespace

// Exits with 0 on success, 1 when packing fails and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--tree") == 0) return packTree(argv[2], argv[3]);
    // Refusing a leading dash sends "--tree DIR" with its output missing to the usage text, not to
    // packFile as a source called "--tree".
    if (argc == 3 && argv[1][0] != '-') return packFile(argv[1], argv[2]) ? 0 : 1;
    std::fputs(kUsage, stderr);
    return 2;
}
