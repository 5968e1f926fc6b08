// User defaults: a store of typed values by key, kept in one property-list file that every write
// replaces atomically at once (temporary file, flush, rename), with mode 0600. Thread-safe: every
// call takes the store's lock, so the SDK's and the shell's threads may share one store.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"

class UserDefaults {
public:
    // Opens the store kept at path. A missing file gives an empty store; a damaged one is moved
    // aside to path + ".damaged" (one log line) and the store starts empty, so nothing written later
    // overwrites it. Leftovers of an interrupted write are removed.
    static std::unique_ptr<UserDefaults> open(const std::string& path);

    // The application's store, set by startPlatform (Platform.h); before that, an empty store that
    // keeps its values in memory only.
    static UserDefaults& standard();
    // Makes store the standard one. Earlier stores stay alive for the process, so references that
    // callers still hold never dangle.
    static void setStandard(std::unique_ptr<UserDefaults> store);

    const std::string& path() const { return path_; }

    // Typed reads: a missing key or a value of another type reads as absent.
    PropertyValue object(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<double> real(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<PropertyValue::Dictionary> dictionary(const std::string& key) const;
    bool contains(const std::string& key) const;
    std::vector<std::string> keys() const;

    // Each write stores the value and writes the file at once. False (and nothing changed, in memory
    // or on disk) for an empty key, a none value, a text that a property list cannot hold, or a
    // file that cannot be written.
    bool set(const std::string& key, const PropertyValue& value);
    bool setString(const std::string& key, const std::string& value);
    bool setInteger(const std::string& key, int64_t value);
    bool setBoolean(const std::string& key, bool value);
    bool setStringArray(const std::string& key, const std::vector<std::string>& value);
    bool setDictionary(const std::string& key, const PropertyValue::Dictionary& value);
    // Removing a missing key is a success and writes nothing.
    bool remove(const std::string& key);
    // Writes the file again; true when the file holds every value.
    bool synchronize();

private:
    explicit UserDefaults(std::string path) : path_(std::move(path)) {}
    // Caller holds mutex_. Writes values (the file is left as it was when that fails).
    bool writeLocked(const PropertyValue::Dictionary& values);

    std::string path_;  // empty: memory only
    mutable std::mutex mutex_;
    PropertyValue::Dictionary values_;
};
