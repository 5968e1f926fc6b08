/*
 * Keeps typed values in a map in memory and mirrors them to a property-list file. open fills the
 * map from the file; after that reads are answered from memory, the typed ones by way of object,
 * which copies the value out under the lock. The typed setters all end in set. set and remove
 * change a copy of the map, hand it to writeLocked and swap it in once that has succeeded, so
 * memory does not run ahead of the file. mutex_ is not recursive: writeLocked relies on its
 * caller's lock and must not take it again.
 */
#include "platform/UserDefaults.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/KeptSingleton.h"
#include "platform/SystemLog.h"

namespace {

// The holder is allocated once and never deleted, so code that runs during process exit can still
// reach the standard store whatever the order in which statics are destroyed.
KeptSingleton<UserDefaults>& standardStore() {
    static auto* s = new KeptSingleton<UserDefaults>();
    return *s;
}

}  // namespace

std::unique_ptr<UserDefaults> UserDefaults::open(const std::string& path) {
    std::unique_ptr<UserDefaults> store(new UserDefaults(path));
    if (path.empty()) return store;
    removeAtomicLeftovers(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return store;
    std::string error;
    std::optional<PropertyValue> read = readPropertyListFile(path, &error);
    const PropertyValue::Dictionary* values = read ? read->asDictionary() : nullptr;
    if (values) {
        store->values_ = *values;
        return store;
    }
    if (error.empty()) error = "the file holds no dictionary";
    // rename replaces an existing target, so an earlier .damaged file gives way to the latest one.
    const std::string aside = path + ".damaged";
    const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
    systemLog("UserDefaults: %s: %s; %s", path.c_str(), error.c_str(),
              moved ? ("moved aside to " + aside).c_str() : "could not move it aside");
    if (!moved) store->path_.clear();  // never overwrite what could not be kept
    return store;
}

UserDefaults& UserDefaults::standard() {
    // The empty path makes a memory-only store: writeLocked still checks its values but touches no
    // file.
    return standardStore().current([] { return std::unique_ptr<UserDefaults>(new UserDefaults("")); });
}

void UserDefaults::setStandard(std::unique_ptr<UserDefaults> store) {
    standardStore().replace(std::move(store));
}

PropertyValue UserDefaults::object(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? PropertyValue() : it->second;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    // asString points into the value, so the copy must stay alive in v until the text has been
    // copied out.
    const PropertyValue v = object(key);
    if (const std::string* s = v.asString()) return *s;
    return std::nullopt;
}

std::optional<int64_t> UserDefaults::integer(const std::string& key) const {
    return object(key).asInteger();
}

std::optional<double> UserDefaults::real(const std::string& key) const {
    return object(key).asReal();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    return object(key).asBoolean();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    return object(key).asStringArray();
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionary(const std::string& key) const {
    const PropertyValue v = object(key);
    if (const PropertyValue::Dictionary* d = v.asDictionary()) return *d;
    return std::nullopt;
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.count(key) != 0;
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : values_) out.push_back(entry.first);
    return out;
}

bool UserDefaults::writeLocked(const PropertyValue::Dictionary& values) {
    // Conversion comes before the path check, so a memory-only store refuses the same values as
    // one with a file.
    const std::optional<std::string> xml = writePropertyListXml(PropertyValue::dictionary(values));
    if (!xml) return false;
    if (path_.empty()) return true;
    std::string error;
    if (!writeFileAtomically(path_, *xml, 0600, &error)) {
        systemLog("UserDefaults: %s", error.c_str());
        return false;
    }
    return true;
}

bool UserDefaults::set(const std::string& key, const PropertyValue& value) {
    if (key.empty() || value.isNone()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The change is made on a copy because writing can fail; values_ then still matches what the
    // file holds.
    PropertyValue::Dictionary next = values_;
    next[key] = value;
    if (!writeLocked(next)) return false;
    values_.swap(next);
    return true;
}

bool UserDefaults::setString(const std::string& key, const std::string& value) {
    return set(key, PropertyValue::string(value));
}

bool UserDefaults::setInteger(const std::string& key, int64_t value) {
    return set(key, PropertyValue::integer(value));
}

bool UserDefaults::setBoolean(const std::string& key, bool value) {
    return set(key, PropertyValue::boolean(value));
}

bool UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    return set(key, PropertyValue::stringArray(value));
}

bool UserDefaults::setDictionary(const std::string& key, const PropertyValue::Dictionary& value) {
    return set(key, PropertyValue::dictionary(value));
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.count(key) == 0) return true;
    PropertyValue::Dictionary next = values_;
    next.erase(key);
    if (!writeLocked(next)) return false;
    values_.swap(next);
    return true;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeLocked(values_);
}
