/*
 * Keeps the records in memory: reads return copies, a write replaces the key's whole dictionary,
 * and removing an absent key does nothing.
 */
#include "sdk/core/DefaultsStore.h"

namespace sdk {

std::optional<TextDictionary> MemoryDefaultsStore::dictionary(const std::string& key) {
    auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

void MemoryDefaultsStore::setDictionary(const std::string& key, const TextDictionary& value) {
    records_[key] = value;
}

void MemoryDefaultsStore::remove(const std::string& key) {
    records_.erase(key);
}

}  // namespace sdk
