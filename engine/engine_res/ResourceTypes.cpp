/*
 * Maps file extensions to the functions that create empty resource objects, with flags for caching
 * and naming. Lookups and registrations share one table behind one mutex; a registration under a
 * known extension overwrites its entry.
 */
#include "engine_res/ResourceTypes.h"

#include <map>
#include <mutex>

#include "engine_res/AnimObject.h"
#include "engine_res/GameImage.h"
#include "engine_res/Map.h"

namespace {

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<ResObject> makeImage() {
    return std::make_unique<GameImage>();
}

std::unique_ptr<ResObject> makeAnim() {
    return std::make_unique<AnimObject>();
}

std::unique_ptr<ResObject> makeMap() {
    return std::make_unique<Map>();
}

// The built-in types: images and animations are cached; maps are neither cached nor named.
std::map<std::string, ResourceType> builtinTypes() {
    std::map<std::string, ResourceType> types;
    types[".dt0"] = ResourceType{makeImage, true, true};
    types[".dt1"] = ResourceType{makeAnim, true, true};
    types[".dt2"] = ResourceType{makeMap, false, false};
    return types;
}

// Built on first use, so a registration during static initialisation already finds the built-in
// types. Callers hold tableMutex.
std::map<std::string, ResourceType>& table() {
    static std::map<std::string, ResourceType> types = builtinTypes();
    return types;
}

}  // namespace

void registerResourceType(const std::string& extension, const ResourceType& type) {
    std::lock_guard<std::mutex> lock(tableMutex());
    table()[extension] = type;
}

const ResourceType* resourceTypeOf(const std::string& name) {
    if (name.size() < 5) return nullptr;
    std::lock_guard<std::mutex> lock(tableMutex());
    // The shortest match has one character before the extension, as in "a.dt0".
    auto it = table().find(name.substr(name.size() - 4));
    // The pointer outlives the lock because entries are never erased and map nodes do not move.
    return it == table().end() ? nullptr : &it->second;
}
