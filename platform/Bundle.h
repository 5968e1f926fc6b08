// The application bundle: the read-only resource folder (assets.zip, config.json, property lists,
// pictures), its information dictionary (Info.plist) and resource lookup. Any thread once made.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

class Bundle {
public:
    // The bundle over an existing folder. Its Info.plist is read when present; a damaged one leaves
    // the information empty (one log line). Null, with the reason in error, when there is no folder.
    static std::unique_ptr<Bundle> open(const std::string& resourcePath, std::string* error = nullptr);

    // The application's bundle, set by startPlatform (Platform.h); before that, a bundle over the
    // "res" folder beside the program, which may not exist (lookups then find nothing).
    static const Bundle& main();
    // Makes bundle the main one; earlier ones stay alive for the process.
    static void setMain(std::unique_ptr<Bundle> bundle);

    const std::string& resourcePath() const { return resourcePath_; }

    // resourcePath/name.type, or resourcePath/name when type is empty, when that regular file
    // exists; "" otherwise.
    std::string pathForResource(const std::string& name, const std::string& type) const;

    const PropertyValue::Dictionary& infoDictionary() const { return info_; }
    // The text under key of the information dictionary; absent for other types and missing keys.
    std::optional<std::string> infoString(const std::string& key) const;
    // CFBundleIdentifier, CFBundleShortVersionString, CFBundleVersion, CFBundleName ("" when none).
    std::string identifier() const;
    std::string shortVersion() const;
    std::string version() const;
    std::string name() const;

    // The property list name.plist of the resource folder, read anew on every call; absent when
    // missing or damaged.
    std::optional<PropertyValue> propertyList(const std::string& name) const;

    // The shell's texts are their own keys and there are no tables: answers text.
    std::string localizedString(const std::string& text) const { return text; }

private:
    explicit Bundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

    std::string resourcePath_;
    PropertyValue::Dictionary info_;
};

// The folder named "res" beside the running program.
std::string defaultBundlePath();
