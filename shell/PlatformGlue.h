// The platform functions through which the engine and the game reach the shell: the resource manager,
// the script-error report URL and log path, and the device description, handed to the game as its
// host services with the native views. The hexadecimal texts, the directories and the asset folder's
// name are engine_util's (PlatformServices.h); the host lookup before a connection is the network
// client's (NetUtil.h).
// Main thread only.
#pragma once

#include <optional>
#include <string>

class ResourceManager;

ResourceManager* getResourceManager();
// The configured script-error report URL; absent when none is configured.
std::optional<std::string> getLuaLogUrl();
// "lualog/" + update version + "/" + sdk id + "/" + stored patch version + "/lua.log".
std::string getLuaLogPath();
// Device id + ",OS:" + system version + ",device:" + model name + ",subchannelid:" + sub-channel id.
std::string getDeviceDescription();

// Makes the three above, the native views and the end of the application (NativeViews.h) the game's
// host services.
void installShellGameHostServices();
