/*
 * Connects the game to the shell by wrapping free functions in one host-services object that the
 * game then owns. The log address, log path and device description are put together from the
 * configuration and device data at each call, so later configuration changes show up without a new
 * installation.
 */
#include "shell/PlatformGlue.h"

#include <memory>

#include "engine_res/ResourceManager.h"
#include "game/HostServices.h"
#include "platform/DeviceProfile.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/DeviceInfo.h"
#include "shell/NativeViews.h"

namespace {

class ShellGameHostServices : public GameHostServices {
public:
    std::string luaLogUrl() override { return getLuaLogUrl().value_or(""); }
    std::string luaLogPath() override { return getLuaLogPath(); }
    std::string deviceDescription() override { return getDeviceDescription(); }
    void showAsyncView(int id, const std::optional<std::string>& text,
                       const std::optional<std::string>& parameter) override {
        ShowAsyncView(id, text, parameter);
    }
    void closeAsyncView(int id) override { CloseAsyncView(id); }
    // The leading :: is needed: inside the class the plain name means this method, which would
    // call itself without end.
    void quitApplication() override { ::quitApplication(); }
};

}  // namespace

ResourceManager* getResourceManager() {
    return ResourceManager::getInstance();
}

std::optional<std::string> getLuaLogUrl() {
    const std::optional<std::string>& url = Config::getConfigInstance().sLogUrl;
    // An empty configured address counts as none, so callers have one case to test; luaLogUrl()
    // turns it back into "".
    if (!url || url->empty()) return std::nullopt;
    return url;
}

std::string getLuaLogPath() {
    Config& config = Config::getConfigInstance();
    // An absent app version leaves an empty path component, so the path then contains "//lua.log".
    return "lualog/" + config.getUpdateVer() + "/" + config.getConfSdkId() + "/" +
           Constants::getAppVersion().value_or("") + "/lua.log";
}

std::string getDeviceDescription() {
    Config& config = Config::getConfigInstance();
    return config.iosUuid.value_or("") + ",OS:" + deviceProfile().systemVersion + ",device:" +
           DeviceInfo::platformString() + ",subchannelid:" + config.getHuxSubChannelId();
}

void installShellGameHostServices() {
    installGameHostServices(std::make_unique<ShellGameHostServices>());
}
