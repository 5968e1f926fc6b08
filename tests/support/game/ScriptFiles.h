// Script files and archives for the game's tests. The .dt5 writer calls LZO itself and shares no code with
// the game's codec, so that a test checks the reader against an independent idea of the format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "res/ResWriters.h"

namespace testgame {

using testres::Bytes;

// One LZO1X-1 pass.
Bytes lzoPack(const Bytes& data);
// A .dt5 file with the given header values and packed data.
Bytes dt5File(std::uint32_t firstSize, std::uint32_t secondSize, const Bytes& packed);
// A well-formed .dt5 file of a chunk: packed twice, true sizes in the header.
Bytes dt5Of(const std::string& chunk);

// An asset archive with script modules ("a.b" at assets/dt5/a/b.dt5) and other files.
class ScriptArchive {
public:
    ScriptArchive& module(const std::string& name, const std::string& source);
    ScriptArchive& file(const std::string& path, const Bytes& bytes);
    // Writes <directory>/assets.zip.
    bool write(const std::filesystem::path& directory) const;

private:
    testres::ArchiveBuilder builder_;
};

// A temporary resource and Documents directory installed as the engine's paths, with a fresh resource
// manager over its archive; everything is put back and removed when it ends.
class ScriptEnvironment {
public:
    ScriptEnvironment();
    ~ScriptEnvironment();
    ScriptEnvironment(const ScriptEnvironment&) = delete;
    ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;

    // Writes the archive and makes the resource manager read it.
    void install(const ScriptArchive& archive);
    const std::filesystem::path& resources() const { return resources_; }
    const std::filesystem::path& documents() const { return documents_; }

private:
    testres::TempDir dir_;
    std::filesystem::path resources_;
    std::filesystem::path documents_;
};

}  // namespace testgame
