// The one path from native code to the scripts: a command number and text parameters become one
// compact JSON object for the script callback C_UpdateSDKInfo, queued for the game thread's next run
// of posted tasks (commands sent before the game object exists wait there).
//
// Main thread only (it reads the channel configuration).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class LUAInterface {
public:
    LUAInterface() = delete;

    // Keys and values in order; a value that is none ends the list there (the later pairs are left
    // out), as the platform's dictionary literal does.
    using Params = std::vector<std::pair<std::string, std::optional<std::string>>>;

    // The JSON text: the parameters as texts plus "sdkid" (the channel's sdk id) and "cmd" (the
    // command, a number); those two win over parameters of the same name.
    static std::string commandJson(int command, const Params& params);
    // Queues commandJson for C_UpdateSDKInfo.
    static void callCommand(int command, const Params& params);
    // The same for parameters that are all given (the game view's controller sends these).
    static void callCommandWithTexts(int command,
                                     const std::vector<std::pair<std::string, std::string>>& params);
};
