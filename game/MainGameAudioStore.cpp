// The game object's operations of the audio and key/value store functions.
#include "engine_res/ResourceManager.h"
#include "engine_util/MD5.h"
#include "engine_util/PlatformServices.h"
#include "engine_video/opengl/gles_graphics.h"
#include "game/MainGameV2.h"

// Loading and saving share this one fixed file, so PersistendData writes what LoadPersistendData
// later merges back.
std::string MainGameV2::persistentPath() {
    return std::string(getDocumentPathCString()) + "/PERSISTENT";
}

int32_t MainGameV2::PlaySound2D(const std::string& name, bool loop, int32_t kind) {
    return audio_.playSound(name, loop, kind);
}

void MainGameV2::LoadPersistendData() {
    // The result is dropped: the caller is not told whether anything was merged.
    store_.load(persistentPath());
}

void MainGameV2::PersistendData() {
    store_.save(persistentPath());
}

std::optional<std::string> MainGameV2::GetExtraData(const std::string& key) {
    const std::string* value = store_.find(key);
    // nullopt marks an absent key, which keeps it apart from a key whose value is an empty text.
    if (!value) return std::nullopt;
    return *value;
}

std::optional<std::string> MainGameV2::CGetFileMD5CodeDigest(const std::string& name, int32_t mode) {
    // Mode 1 digests the bytes of name itself and opens no file. Modes other than 0, 1 and 2
    // answer nullopt.
    if (mode == 1) return md5HexBytes(name.data(), name.size());
    if (mode != 0 && mode != 2) return std::nullopt;
    std::string digest;
    if (ResourceManager::getInstance()->readFileToString(name.c_str(), digest) != 1) return std::nullopt;
    return digest;
}

void MainGameV2::SwitchGlobalTextureLinerFilter(bool on) {
    setTextureLinearFilter(on);
}
