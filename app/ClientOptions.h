// The game client's command line: where its data and bundle are, headless or windowed, how many
// frames, screenshots, the scripted input of a headless run and the fast clock. Values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ClientOptions {
    enum class Screen { kAuto, kHeadless, kWindow };
    Screen screen = Screen::kAuto;
    std::string appRoot;          // "" : $GAME_CLIENT_ROOT, else the default root
    std::string bundlePath;       // "" : $GAME_CLIENT_BUNDLE, else "res" beside the program
    int frames = -1;              // game frames to run; -1: 600 headless, no limit in a window
    std::string screenshot;       // saved after the last frame
    std::string events;           // the scripted input (see ClientEvents.h)
    bool fastClock = false;       // timers fire as soon as nothing else is due
    bool verbose = false;         // the shell's log on standard error too
    double timeoutSeconds = 120;  // real time a headless run may take
    bool help = false;
};

// The options of argv, or absent with the reason in error (an unknown option, a bad number).
std::optional<ClientOptions> parseClientOptions(const std::vector<std::string>& args, std::string* error);

// The text of --help.
std::string clientUsage();
