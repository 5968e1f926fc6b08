/*
 * Builds the JSON text of a native command and queues it with postSDKInfoToScript.
 * callCommandWithTexts wraps its plain texts as optionals and goes through callCommand, so both
 * entry points share the format made by commandJson.
 */
#include "shell/LUAInterface.h"

#include <nlohmann/json.hpp>

#include "game/TaskQueue.h"
#include "shell/Config.h"

std::string LUAInterface::commandJson(int command, const Params& params) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : params) {
        // Order matters to callers: command 105 with COPYSTR none and then srcType "5" carries
        // only sdkid and cmd.
        if (!value) break;
        object[key] = *value;
    }
    object["sdkid"] = Config::getConfigInstance().getConfSdkId();
    object["cmd"] = command;
    // Texts that are not valid UTF-8 are kept with U+FFFD in place of the bad bytes.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void LUAInterface::callCommand(int command, const Params& params) {
    const std::string text = commandJson(command, params);
    postSDKInfoToScript(text.c_str());
}

void LUAInterface::callCommandWithTexts(int command,
                                        const std::vector<std::pair<std::string, std::string>>& params) {
    Params given;
    given.reserve(params.size());
    for (const auto& [key, value] : params) given.emplace_back(key, value);
    callCommand(command, given);
}
