/*
 * Translates between the SDK's text dictionaries and the property values of the platform's user
 * defaults, logging refused writes and removals instead of reporting them to the caller.
 */
#include "sdk/core/UserDefaultsStore.h"

#include "engine_util/PlatformServices.h"
#include "platform/UserDefaults.h"

namespace sdk {

UserDefaults& UserDefaultsStore::defaults() {
    return defaults_ ? *defaults_ : UserDefaults::standard();
}

std::optional<TextDictionary> UserDefaultsStore::dictionary(const std::string& key) {
    auto record = defaults().dictionary(key);
    if (!record) return std::nullopt;
    TextDictionary out;
    for (const auto& [name, value] : *record) {
        // A record with no text entries yields an empty dictionary, not nothing, so it still
        // counts as present.
        if (const std::string* text = value.asString()) out.emplace(name, *text);
    }
    return out;
}

void UserDefaultsStore::setDictionary(const std::string& key, const TextDictionary& value) {
    // The new record is built from value alone, so callers must pass each entry they want to keep.
    PropertyValue::Dictionary record;
    for (const auto& [name, text] : value) record.emplace(name, PropertyValue::string(text));
    if (!defaults().setDictionary(key, record)) platformLog("qdsdk: the record \"%s\" was not written\n", key.c_str());
}

void UserDefaultsStore::remove(const std::string& key) {
    if (!defaults().remove(key)) platformLog("qdsdk: the record \"%s\" was not removed\n", key.c_str());
}

}  // namespace sdk
