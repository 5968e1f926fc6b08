// The application's directories, all under one root: Documents, Library with Preferences and
// Caches, and a private temporary directory. Values; any thread.
#pragma once

#include <optional>
#include <string>

struct AppDirectories {
    std::string root;
    std::string documents;    // root/Documents
    std::string library;      // root/Library
    std::string preferences;  // root/Library/Preferences
    std::string caches;       // root/Library/Caches
    std::string temporary;    // root/tmp: mode 0700, this user's, never a link

    // Makes the directories that are missing. Absent, with the reason in error, when one cannot be
    // made or the temporary directory is not private (a link, or another user's).
    static std::optional<AppDirectories> create(const std::string& root, std::string* error = nullptr);
};

// The root used when neither a flag nor the environment names one: $XDG_DATA_HOME/game_client, or
// ~/.local/share/game_client; "" without either variable.
std::string defaultAppRoot();
