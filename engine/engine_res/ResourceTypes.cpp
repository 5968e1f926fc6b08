#include "engine_res/ResourceTypes.h"

#include <map>
#include <mutex>

#include "engine_res/GameImage.h"

namespace {

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<ResObject> makeImage() {
    return std::make_unique<GameImage>();
}

// The built-in types. Animations (".dt1", cached) and maps (".dt2", neither cached nor named) register
// here once their readers exist.
std::map<std::string, ResourceType> builtinTypes() {
    std::map<std::string, ResourceType> types;
    types[".dt0"] = ResourceType{makeImage, true, true};
    return types;
}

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
    auto it = table().find(name.substr(name.size() - 4));
    return it == table().end() ? nullptr : &it->second;
}
