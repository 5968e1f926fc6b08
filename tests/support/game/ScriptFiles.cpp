/*
 * Builds packed script files and archives, and points the engine at a temporary directory holding
 * them. A chunk goes through dt5Of into a ScriptArchive, which ScriptEnvironment::install writes
 * as assets.zip before it drops the resource manager. Failures of LZO or of the installing write
 * abort the test program.
 */
#include "game/ScriptFiles.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdlib>

#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"

namespace testgame {

Bytes lzoPack(const Bytes& data) {
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready) std::abort();
    // LZO can enlarge data it can't pack, so the buffer has room for that worst case; the true
    // length is cut to afterwards.
    Bytes out(data.size() + data.size() / 16 + 64 + 3);
    Bytes work(LZO1X_1_MEM_COMPRESS);
    // An empty vector may give a null pointer, so the compressor gets the address of a real byte
    // with length 0.
    static const std::uint8_t empty = 0;
    lzo_uint length = 0;
    if (lzo1x_1_compress(data.empty() ? &empty : data.data(), data.size(), out.data(), &length, work.data()) !=
        LZO_E_OK) {
        std::abort();
    }
    out.resize(length);
    return out;
}

Bytes dt5File(std::uint32_t firstSize, std::uint32_t secondSize, const Bytes& packed) {
    testres::BeWriter w;
    w.u32(firstSize).u32(secondSize).bytes(packed);
    return w.data();
}

Bytes dt5Of(const std::string& chunk) {
    const Bytes plain(chunk.begin(), chunk.end());
    // The header holds the size after the first pass, then the plain size; the size after both
    // passes isn't stored.
    const Bytes once = lzoPack(plain);
    return dt5File(static_cast<std::uint32_t>(once.size()), static_cast<std::uint32_t>(plain.size()),
                   lzoPack(once));
}

ScriptArchive& ScriptArchive::module(const std::string& name, const std::string& source) {
    std::string path = "assets/dt5/" + name;
    std::replace(path.begin(), path.end(), '.', '/');
    // The extension is added after the dots became slashes, or its own dot would be replaced too.
    builder_.add(path + ".dt5", dt5Of(source));
    return *this;
}

ScriptArchive& ScriptArchive::file(const std::string& path, const Bytes& bytes) {
    builder_.add(path, bytes);
    return *this;
}

bool ScriptArchive::write(const std::filesystem::path& directory) const {
    return builder_.write(directory / "assets.zip");
}

ScriptEnvironment::ScriptEnvironment()
    : resources_(dir_.path() / "bundle"), documents_(dir_.path() / "Documents") {
    std::filesystem::create_directories(resources_);
    std::filesystem::create_directories(documents_);
    setResourcesPathOverride(resources_.c_str());
    setDocumentPathOverride(documents_.c_str());
    ResourceManager::destroyInstance();
}

ScriptEnvironment::~ScriptEnvironment() {
    // Runs before the members are destroyed, so the manager is gone before its temporary directory
    // is.
    ResourceManager::destroyInstance();
    setResourcesPathOverride(nullptr);
    setDocumentPathOverride(nullptr);
}

void ScriptEnvironment::install(const ScriptArchive& archive) {
    if (!archive.write(resources_)) std::abort();
    ResourceManager::destroyInstance();
}

}  // namespace testgame
