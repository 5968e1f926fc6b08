#pragma once
// The process-wide resource cache over the asset archive: loading by id and by name, raw file reads,
// synthetic ids for images made at run time and garbage collection. Every public operation takes the
// manager's (recursive) mutex, so the loader thread and the game thread may call in at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine_res/AssetArchive.h"
#include "engine_res/ResItemManager.h"
#include "engine_res/ResObject.h"

class AnimExcerpt;
class GameImage;
class ImageExcerpt;

// A resource handed out by a load that may not cache it: object is the resource; owned is set (and
// equal to object) when the caller owns it, empty when the manager keeps it.
struct LoadedResource {
    ResObject* object = nullptr;
    std::unique_ptr<ResObject> owned;
    explicit operator bool() const { return object != nullptr; }
};

class ResourceManager {
public:
    static ResourceManager* getInstance();
    // Deletes the process-wide manager (shutdown and tests); the next getInstance makes a new one.
    static void destroyInstance();

    // Reads the id table "assets/resource_map" through the file lookup.
    ResourceManager();
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Raw files. The buffer is a scratch block; the caller releases it with QD_AllocManager::free.
    uint8_t* readFileFromZip(const char* resourceDir, const char* path, uint32_t* size);
    // 1 with the MD5 digest (lower-case hex) of a found, non-empty file in text; else 0, text empty.
    int readFileToString(const char* path, std::string& text);
    // The entry names of the archive at archivePath that contain directory, without folder entries and
    // without names that an entry already listed ends with.
    void listZipDirectory(std::vector<std::string>& list, const char* archivePath, const char* directory);

    ResObject* getById(int64_t id);
    GameImage* getImageById(int64_t id);
    ResObject* getAnimById(int64_t id);
    // The object of a registered id, loaded by its registered name (and cached) when not loaded yet.
    ResObject* getResource(int64_t id);
    // getResource for images only: an id whose registered name is not a ".dt0" file gives null, so an
    // image piece never loads an animation or a map.
    GameImage* getImageResource(int64_t id);
    // The id of a registered name; otherwise the resource is loaded by name (and cached when its id is
    // registered) and its id returned. 0 for a null name or a file that cannot be loaded. Maps are not
    // loaded here.
    int64_t loadIdByName(const char* resourceDir, const char* name);
    // A resource read from a loose file (working directory, then Documents) by extension, not cached;
    // an image or animation already held under the same id is returned instead.
    LoadedResource readResEx(const char* path);
    // A resource through the file lookup by extension, cached when its id is registered.
    LoadedResource readResExFromZip(const char* resourceDir, const char* name);
    // A new piece bound to the image (animation) loaded by name; null when it cannot be had. A loaded
    // resource whose id has no item yet gets one, so that it stays with the manager.
    std::unique_ptr<ImageExcerpt> createImageExcerpt(const char* resourceDir, const char* name);
    std::unique_ptr<AnimExcerpt> createAnimExcerpt(const char* resourceDir, const char* name);
    // An image made from encoded bytes received at run time, stored under id (a new item when needed).
    GameImage* createImageFromData(int64_t id, const uint8_t* bytes, int32_t length);
    // The next synthetic id; ids whose item exists are passed over.
    int64_t newResourceId();
    // Releases every loaded object no excerpt uses; returns the number still loaded.
    int gc();
    int loadedCount();
    // Stores a loaded object into its item and returns the object now held there. When the item already
    // holds one, that one stays and the newcomer is deleted. Null, with the object left to the caller,
    // when the id is 0 or not registered.
    ResObject* addResource(std::unique_ptr<ResObject>& object);
    // The item of a registered name, or null.
    const ResItem* findItemByName(const std::string& name);

    std::recursive_mutex& mutex() { return mutex_; }

private:
    void loadIdTable();
    LoadedResource loadFromLookup(const char* resourceDir, const std::string& name);
    // The resource of a name kept by the manager (stored under a new item when needed), or null.
    ResObject* loadKept(const char* resourceDir, const char* name, int kind);

    std::recursive_mutex mutex_;
    ResItemManager items_;
    AssetArchive archive_;
    int gcCount_ = 0;
    // Synthetic id counters.
    int64_t idLow_ = 1, idMiddle_ = 1, idHigh_ = 1;
};
