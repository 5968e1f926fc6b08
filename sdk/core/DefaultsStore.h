#pragma once
// The user defaults as the SDK uses them: records of text-to-text dictionaries under a key. Every
// write reaches the disk before it returns (written whole and renamed into place by the real store).
// Main thread only.

#include <map>
#include <optional>
#include <string>

namespace sdk {

using TextDictionary = std::map<std::string, std::string>;

class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;
    // The dictionary under key; nothing when the key is absent or holds a value of another kind.
    virtual std::optional<TextDictionary> dictionary(const std::string& key) = 0;
    virtual void setDictionary(const std::string& key, const TextDictionary& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

}  // namespace sdk
