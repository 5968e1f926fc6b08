// One run of the game client: the platform over the application root and bundle, the shell's
// services, a display (an SDL2 window or offscreen), the application delegate's start-up scenes and
// the game, driven at 60 frames a second (or as fast as it goes on the fast clock) until the window
// closes, the game quits or the frames asked for have run. Main thread only.
#pragma once

#include <string>

#include "app/ClientOptions.h"

// Exit codes of a run.
inline constexpr int kClientOk = 0;
inline constexpr int kClientSetupFailed = 2;  // options, the bundle, the display, the events file
inline constexpr int kClientStartStopped =
    3;  // the start-up stopped before the game (an alert, the time-out)

// Messages for the user go to standard output (results) and standard error (failures).
int runClient(const ClientOptions& options);
