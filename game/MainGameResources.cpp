// The game object's resource operations: one resource of the asset archive as a handle, the loader
// request the scripts prepare, and the block tests of maps.
#include <string_view>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/Map.h"
#include "engine_res/ResSettings.h"
#include "engine_res/ResourceManager.h"
#include "engine_util/PlatformServices.h"
#include "game/BlockWalk.h"
#include "game/MainGameV2.h"

namespace {

// A request line naming a resource file rather than a folder.
bool namesResourceFile(std::string_view line) {
    for (std::string_view extension : {".dt0", ".dt1", ".dt2"}) {
        if (line.find(extension) != std::string_view::npos) return true;
    }
    return false;
}

// Keeps the old-file-layout switch for one load and puts the previous value back.
class OldFormatScope {
public:
    explicit OldFormatScope(std::optional<bool> oldFormat) : previous_(isLoadOldVersion()) {
        if (oldFormat) setLoadOldVersion(*oldFormat);
    }
    ~OldFormatScope() { setLoadOldVersion(previous_); }
    OldFormatScope(const OldFormatScope&) = delete;
    OldFormatScope& operator=(const OldFormatScope&) = delete;

private:
    bool previous_;
};

}  // namespace

LoadedHandle MainGameV2::ReadResExFromZip(const std::string& resourceDir, const std::string& path,
                                          std::optional<bool> oldFormat) {
    LoadedHandle result;
    {
        OldFormatScope scope(oldFormat);
        ResourceManager* manager = ResourceManager::getInstance();
        LoadedResource loaded = manager->readResExFromZip(resourceDir.c_str(), path.c_str());
        if (!loaded) return result;
        const int kind = loaded.object->kind();
        if (kind == kResKindMap) {
            // Maps are never kept by the manager: the handle table takes the one just read.
            if (loaded.owned) result.handle = registerMap(std::unique_ptr<Map>(static_cast<Map*>(loaded.owned.release())));
        } else if (!loaded.owned) {
            result.handle = CreateCResObject(loaded.object);
        } else if (kind == kResKindImage) {
            // An image or animation the manager did not keep would go with `loaded`: the manager keeps
            // it under an item of its own and the excerpt is bound to that.
            result.handle = handles_.add(manager->createImageExcerpt(resourceDir.c_str(), path.c_str()));
        } else if (kind == kResKindAnim) {
            result.handle = handles_.add(manager->createAnimExcerpt(resourceDir.c_str(), path.c_str()));
        }
        if (result.handle != 0) result.kind = kind;
    }
    if (result.kind == kResKindMap) InitClientMapData(result.handle);
    return result;
}

void MainGameV2::LoaderPrepare() {
    pendingRequest_.reportFlag = 0;
    pendingRequest_.requestId = -1;
    pendingRequest_.fileNames.clear();
}

void MainGameV2::LoaderAddRequest(const std::string& text) {
    const std::string archive = std::string(getResourcesPathCString()) + "/assets.zip";
    std::vector<std::string> listed;
    std::string_view rest(text);
    while (true) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (namesResourceFile(line)) {
            pendingRequest_.fileNames.emplace_back(line);
        } else if (!line.empty()) {
            ResourceManager::getInstance()->listZipDirectory(listed, archive.c_str(), std::string(line).c_str());
            pendingRequest_.fileNames.insert(pendingRequest_.fileNames.end(), listed.begin(), listed.end());
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

void MainGameV2::LoaderSendRequest(int64_t id, bool keepResults) {
    if (!loader_) return;
    pendingRequest_.requestId = id;
    pendingRequest_.reportFlag = keepResults ? 1 : 0;
    loader_->addRequest(pendingRequest_);
}

bool MainGameV2::IsBlock(int64_t map, int x, int y) {
    const Map* object = handles_.get<Map>(map);
    return object && object->isBlocked(static_cast<int16_t>(x), static_cast<int16_t>(y)) != 0;
}

BlockPosition MainGameV2::CheckBlockPosition(int64_t map, const BlockWalk& walk) {
    const Map* object = handles_.get<Map>(map);
    if (!object) return {walk.fromX, walk.fromY, 0};
    return walkToFreePoint(walk, [object](int32_t x, int32_t y) { return object->isBlocked(x, y) != 0; });
}
