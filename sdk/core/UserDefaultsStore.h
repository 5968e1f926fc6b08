#pragma once
// The SDK's records kept in the platform's user defaults: one dictionary of texts per key, each write
// replacing the file atomically at once (mode 0600). Entries of another type than text inside a
// record read as absent. Main thread only.

#include "sdk/core/DefaultsStore.h"

class UserDefaults;

namespace sdk {

class UserDefaultsStore : public DefaultsStore {
public:
    // Over the standard user defaults, looked up at every call (the shell may replace them).
    UserDefaultsStore() = default;
    // Over one given store, which outlives this object.
    explicit UserDefaultsStore(UserDefaults& defaults) : defaults_(&defaults) {}

    std::optional<TextDictionary> dictionary(const std::string& key) override;
    // A write that the user defaults refuse is logged (key only) and leaves the record as it was.
    void setDictionary(const std::string& key, const TextDictionary& value) override;
    void remove(const std::string& key) override;

private:
    UserDefaults& defaults();
    UserDefaults* defaults_ = nullptr;
};

}  // namespace sdk
