/*
 * Turns resource names and ids into shared objects. Archive loads by name end in loadFromLookup,
 * which tries the name table, then reads the file, builds an object through the type table and
 * offers it to addResource for caching. Lookups by id find the item first, and only getResource
 * and getImageResource go on to load its registered name. What the manager keeps is handed out as
 * a borrowed pointer, good until gc deletes an unused object or the tables are cleared;
 * LoadedResource::owned marks the rest. The private helpers take no lock and rely on their callers
 * holding mutex_.
 */
#include "engine_res/ResourceManager.h"

#include <atomic>
#include <cstring>

#include "engine_res/AnimExcerpt.h"
#include "engine_res/GameImage.h"
#include "engine_res/ImageExcerpt.h"
#include "engine_res/ResourceTypes.h"
#include "engine_util/CByteArrayInputStream.h"
#include "engine_util/CFileInputStream.h"
#include "engine_util/MD5.h"
#include "engine_util/PlatformServices.h"
#include "engine_util/QD_AllocManager.h"

namespace {

std::mutex gInstanceMutex;
// Owns the manager; gCurrent below only mirrors the pointer for the lock-free path, so both change
// together under gInstanceMutex.
std::unique_ptr<ResourceManager> gInstance;
std::atomic<ResourceManager*> gCurrent{nullptr};

// Releases a scratch buffer when the scope ends.
struct ScratchGuard {
    uint8_t* data;
    ~ScratchGuard() {
        if (data != nullptr) QD_AllocManager::getInstance().free(&data);
    }
};

}  // namespace

ResourceManager* ResourceManager::getInstance() {
    // The common path takes no lock: excerpts ask for the manager while holding its mutex.
    if (ResourceManager* current = gCurrent.load(std::memory_order_acquire)) return current;
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    // Checked again under the lock: another thread may have made the manager since the first look
    // at gCurrent.
    if (!gInstance) {
        gInstance = std::make_unique<ResourceManager>();
        gCurrent.store(gInstance.get(), std::memory_order_release);
    }
    return gInstance.get();
}

void ResourceManager::destroyInstance() {
    // Declared outside the block so that the old manager dies after gInstanceMutex is released.
    // Its destructor waits for mutex_, and a thread holding that one may be waiting for
    // gInstanceMutex in getInstance.
    std::unique_ptr<ResourceManager> old;
    {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        gCurrent.store(nullptr, std::memory_order_release);
        old = std::move(gInstance);
    }
}

ResourceManager::ResourceManager() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    loadIdTable();
}

ResourceManager::~ResourceManager() {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Objects without users go first; clear then deletes those still counted as in use,
        // animations before the others.
        for (auto& [id, item] : items_.items()) {
            if (item.object && item.object->useCount() == 0) items_.setObject(item, nullptr);
        }
        items_.clear();
        archive_.close();
    }
    platformLog("gameClientDebug ResourceManager destory~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~");
}

// Fills the tables from a 16-bit entry count followed by entries of an 8-byte id, a 16-bit name
// length and the name bytes. An entry with a 12-byte name thus takes 22 bytes. A missing or empty
// file leaves the tables empty.
void ResourceManager::loadIdTable() {
    items_.clear();
    std::string path = std::string(getAssetDirName()) + "/resource_map";
    uint32_t size = 0;
    ScratchGuard data{getFileDataFromZip(archive_, getResourcesPathCString(), path.c_str(), &size)};
    if (data.data == nullptr || size == 0) return;
    CByteArrayInputStream in(data.data, int32_t(size));
    // The cast keeps counts above 32767 positive: the bits of 40000 read as a signed short would
    // be -25536 and the loop would not run.
    int count = uint16_t(in.readShort());
    // Every entry needs at least its id and length; a count beyond the bytes there ends early.
    for (int i = 0; i < count && in.available() >= 10; ++i) {
        int64_t id = in.readLong();
        int length = uint16_t(in.readShort());
        // The stream position after a bad length means nothing, so reading stops here; entries
        // added before it stay.
        if (length > in.available()) {
            platformLog("resource_map: entry %d runs past the end of the table", i);
            break;
        }
        std::string name(length, '\0');
        if (length > 0) in.read(name.data(), length);
        name.resize(std::strlen(name.c_str()));  // used up to its first NUL
        // Registers the id without an object; the file is read when the id or name is first asked
        // for.
        items_.add(id, name, nullptr);
    }
}

uint8_t* ResourceManager::readFileFromZip(const char* resourceDir, const char* path, uint32_t* size) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return getFileDataFromZip(archive_, resourceDir, path, size);
}

int ResourceManager::readFileToString(const char* path, std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    text.clear();
    uint32_t size = 0;
    ScratchGuard data{getFileDataFromZip(archive_, getResourcesPathCString(), path, &size)};
    if (data.data == nullptr || size == 0) return 0;
    text = md5HexBytes(data.data, size);
    return 1;
}

void ResourceManager::listZipDirectory(std::vector<std::string>& list, const char* archivePath,
                                       const char* directory) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    list.clear();
    if (archivePath == nullptr || directory == nullptr) return;
    // The platform's Documents hook adds nothing here.
    for (const std::string& name : AssetArchive::listEntries(archivePath)) {
        // The directory text may occur anywhere in the entry name, not just at its start.
        if (name.find(directory) == std::string::npos || name.ends_with('/')) continue;
        bool listed = false;
        for (const std::string& known : list) {
            // The outcome depends on the archive's order: after "assets/img/a.dt0" the entry
            // "img/a.dt0" is skipped, but in the opposite order both are listed.
            if (known.ends_with(name)) {
                listed = true;
                break;
            }
        }
        if (!listed) list.push_back(name);
    }
}

// Never loads: a registered id whose object is not in memory gives null, just as an unknown id
// does.
ResObject* ResourceManager::getById(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (id == 0) return nullptr;
    ResItem* item = items_.find(id);
    return item ? item->object.get() : nullptr;
}

GameImage* ResourceManager::getImageById(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ResObject* object = getById(id);
    // The kind test is what makes the static_cast valid, since one id space holds images,
    // animations and maps.
    return object && object->kind() == kResKindImage ? static_cast<GameImage*>(object) : nullptr;
}

ResObject* ResourceManager::getAnimById(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ResObject* object = getById(id);
    return object && object->kind() == kResKindAnim ? object : nullptr;
}

ResObject* ResourceManager::getResource(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (id == 0) return nullptr;
    ResItem* item = items_.find(id);
    if (item == nullptr) return nullptr;
    if (item->object) return item->object.get();
    if (item->name.empty()) return nullptr;
    std::string name = item->name;
    // A file that cannot be cached (its id is not registered) is not kept.
    LoadedResource loaded = loadFromLookup(getResourcesPathCString(), name);
    // An owned object is deleted together with `loaded` on return, so its pointer must not leave
    // this method. A failed load gives null here as well.
    return loaded.owned ? nullptr : loaded.object;
}

GameImage* ResourceManager::getImageResource(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ResItem* item = id != 0 ? items_.find(id) : nullptr;
    if (item == nullptr) return nullptr;
    // Checked before loading, so that a wrong file type costs no read. An object already in memory
    // skips the name test, because images made from data carry an empty name; its kind is tested
    // below.
    if (!item->object && !item->name.ends_with(".dt0")) return nullptr;
    ResObject* object = getResource(id);
    return object && object->kind() == kResKindImage ? static_cast<GameImage*>(object) : nullptr;
}

ResObject* ResourceManager::loadKept(const char* resourceDir, const char* name, int kind) {
    if (name == nullptr) return nullptr;
    LoadedResource loaded = loadFromLookup(resourceDir, name);
    // On a wrong kind an owned object is deleted with `loaded`, while a cached one stays in the
    // table for other callers.
    if (!loaded || loaded.object->kind() != kind) return nullptr;
    if (!loaded.owned) return loaded.object;
    // Not cached: its id has no item. The manager keeps it under a new one.
    const int64_t id = loaded.object->id();
    // add takes the object only when it inserts a new item, so an id already present would lose
    // it. Cached types with a registered id were stored by addResource before this point and do
    // not get here.
    if (id == 0 || items_.find(id) != nullptr) {
        platformLog("ResourceManager: %s (id %lld) cannot be kept", name, (long long)id);
        return nullptr;
    }
    ResObject* object = loaded.object;
    // Also maps the name to the id, so the next load of this name finds the object in memory.
    items_.add(id, name, std::move(loaded.owned));
    return object;
}

std::unique_ptr<ImageExcerpt> ResourceManager::createImageExcerpt(const char* resourceDir, const char* name) {
    // Held over both load and bind: otherwise a gc on another thread could delete the image before
    // the excerpt counts as its user.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ResObject* image = loadKept(resourceDir, name, kResKindImage);
    if (image == nullptr) return nullptr;
    auto excerpt = std::make_unique<ImageExcerpt>();
    excerpt->bindResource(image);
    return excerpt;
}

std::unique_ptr<AnimExcerpt> ResourceManager::createAnimExcerpt(const char* resourceDir, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ResObject* anim = loadKept(resourceDir, name, kResKindAnim);
    if (anim == nullptr) return nullptr;
    auto excerpt = std::make_unique<AnimExcerpt>();
    excerpt->bindResource(anim);
    return excerpt;
}

// The name alone decides a hit in memory; resourceDir matters only when the file has to be read.
// The result is empty for an unknown extension or a file not found, owned when the object could
// not be cached, and otherwise borrowed from the table.
LoadedResource ResourceManager::loadFromLookup(const char* resourceDir, const std::string& name) {
    LoadedResource result;
    if (ResItem* item = items_.findByName(name); item && item->object) {
        result.object = item->object.get();
        return result;
    }
    const ResourceType* type = resourceTypeOf(name);
    if (type == nullptr) return result;
    uint32_t size = 0;
    ScratchGuard data{getFileDataFromZip(archive_, resourceDir, name.c_str(), &size)};
    if (data.data == nullptr) return result;
    std::unique_ptr<ResObject> object = type->create();
    CByteArrayInputStream in(data.data, int32_t(size));
    object->load(in, type->named ? name.c_str() : nullptr);
    if (type->cached) {
        // addResource either consumes the object or, by returning null, leaves it here to be
        // handed to the caller below. The pointer to use is the returned one, since the new object
        // may have been dropped for one already held.
        if (ResObject* held = addResource(object)) {
            result.object = held;
            return result;
        }
    }
    result.object = object.get();
    result.owned = std::move(object);
    return result;
}

ResObject* ResourceManager::addResource(std::unique_ptr<ResObject>& object) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!object || object->id() == 0) return nullptr;
    // The id the object read from its own content picks the item, not the name it was loaded by.
    ResItem* item = items_.find(object->id());
    if (item == nullptr) return nullptr;
    // Excerpts and queued draws may point at the held object: it stays.
    if (item->object) {
        object.reset();
        return item->object.get();
    }
    items_.setObject(*item, std::move(object));
    return item->object.get();
}

int64_t ResourceManager::loadIdByName(const char* resourceDir, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (name == nullptr) return 0;
    // A registered name answers at once, without loading its file or checking that it exists.
    if (const ResItem* item = items_.findByName(name)) return item->id;
    const ResourceType* type = resourceTypeOf(name);
    // Maps have id 0 and belong to whoever loads them: not loaded here.
    if (type == nullptr || !type->cached) return 0;
    LoadedResource loaded = loadFromLookup(resourceDir, name);
    return loaded ? loaded.object->id() : 0;  // an uncached object goes with `loaded`
}

LoadedResource ResourceManager::readResEx(const char* path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    LoadedResource result;
    if (path == nullptr) return result;
    const ResourceType* type = resourceTypeOf(path);
    if (type == nullptr) return result;
    std::string file = findLooseFile(path);
    if (file.empty()) return result;
    CFileInputStream in;
    if (!in.open(file.c_str())) return result;
    std::unique_ptr<ResObject> object = type->create();
    object->load(in, type->named ? path : nullptr);
    if (type->cached) {
        // The id is known only once the file has been read, so the comparison comes after the
        // load. With a match the fresh copy is deleted on return; an object of another kind under
        // that id does not count.
        ResObject* held = getById(object->id());
        if (held != nullptr && held->kind() == object->kind()) {
            result.object = held;
            return result;
        }
    }
    result.object = object.get();
    result.owned = std::move(object);
    return result;
}

LoadedResource ResourceManager::readResExFromZip(const char* resourceDir, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (name == nullptr) return {};
    return loadFromLookup(resourceDir, name);
}

GameImage* ResourceManager::createImageFromData(int64_t id, const uint8_t* bytes, int32_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (id == 0 || bytes == nullptr || length <= 0) return nullptr;
    // An id already loaded wins and the new bytes are ignored. If it holds another kind of
    // resource, the result is null.
    if (ResObject* held = getById(id)) {
        return held->kind() == kResKindImage ? static_cast<GameImage*>(held) : nullptr;
    }
    auto image = std::make_unique<GameImage>("", bytes, length, id);
    GameImage* result = image.get();
    if (ResItem* item = items_.find(id)) {
        items_.setObject(*item, std::move(image));
    } else {
        // The empty name means getResource cannot bring this image back once gc has deleted it; it
        // has to be created from its bytes again.
        items_.add(id, "", std::move(image));
    }
    return result;
}

// Counts like a clock: low and middle run from 0 to 59, and five bits of high are used. From the
// initial 1, 1, 1 the first call raises low to 2 and gives 0x2ff00420000 | 1 << 12 | 1 << 6 | 2 =
// 0x2ff00421042. The counters move on with each call, so two calls in a row differ even before the
// first id is stored.
int64_t ResourceManager::newResourceId() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int64_t id = 0;
    // The id space repeats after 32 x 60 x 60 ids: pass over those still in use.
    for (int attempt = 0; attempt < 32 * 60 * 60; ++attempt) {
        int64_t old = idLow_;
        int64_t low;
        idLow_ = idLow_ + 1;
        if (old < 59) {
            low = idLow_ & 0x3f;
        } else {
            // Carry: after low 59 comes low 0 with middle one higher.
            idLow_ = 0;
            low = 0;
            idMiddle_ = idMiddle_ + 1;
        }
        if (idMiddle_ > 59) {
            idMiddle_ = 0;
            idHigh_ = idHigh_ + 1;
        }
        id = 0x2ff00420000LL | (idHigh_ & 0x1f) << 12 | (idMiddle_ & 0x3f) << 6 | low;
        if (items_.find(id) == nullptr) break;
    }
    return id;
}

int ResourceManager::gc() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++gcCount_;
    platformLog("%d >>>>>> before gc : %d", gcCount_, items_.loadedCount());
    for (auto& [id, item] : items_.items()) {
        // Only the object goes; the item and its name stay, so getResource can load it again and
        // the loop's iterator remains valid. The single pass runs in id order: an object that
        // loses its last user after its turn waits for the next gc.
        if (item.object && item.object->useCount() == 0 && id != 0) items_.setObject(item, nullptr);
    }
    platformLog(">>>>>> after gc : %d", items_.loadedCount());
    return items_.loadedCount();
}

int ResourceManager::loadedCount() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return items_.loadedCount();
}

const ResItem* ResourceManager::findItemByName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The pointer is used after the lock is gone; map nodes do not move, so it holds until the
    // tables are cleared.
    return items_.findByName(name);
}
