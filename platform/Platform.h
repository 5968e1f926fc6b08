// Start-up of the stand-in for the phone platform: the application's directories under one root, the
// bundle, the standard user defaults, the main run loop and the engine's platform services.
// startPlatform runs on the main thread, before anything asks for these.
#pragma once

#include <string>

#include "platform/AppDirectories.h"

struct PlatformOptions {
    std::string appRoot;     // "" : the default root
    std::string bundlePath;  // "" : the "res" folder beside the program
};

// The flags --app-root=DIR and --bundle=DIR, else the environment variables GAME_CLIENT_ROOT and
// GAME_CLIENT_BUNDLE, else the defaults (defaultAppRoot, defaultBundlePath). Other arguments are
// left for the caller.
PlatformOptions readPlatformOptions(int argc, const char* const argv[]);

// Makes the directories, opens the bundle and the user defaults
// (Library/Preferences/<bundle identifier or "defaults">.plist), makes the calling thread's loop the
// main run loop, and installs the engine's platform services (Documents, resources and temporary
// paths). May be called again (tests): the new directories, bundle and defaults replace the old.
// False, with the reason in error and nothing replaced, when a directory or the bundle is missing.
bool startPlatform(const PlatformOptions& options, std::string* error = nullptr);

// The directories of the last successful startPlatform; empty paths before it.
AppDirectories appDirectories();
