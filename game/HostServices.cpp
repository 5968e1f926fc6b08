/*
 * Holds the single services object of the process and supplies defaults that answer fixed texts or
 * log the request. installGameHostServices swaps the object, and gameHostServices hands out a
 * reference to the current one. The holder stays non-null because a null argument is turned into a
 * new default.
 */
#include "game/HostServices.h"

#include "engine_util/PlatformServices.h"

namespace {
std::unique_ptr<GameHostServices>& installed() {
    // Built on first use, so a caller that runs during static initialisation finds it ready.
    static std::unique_ptr<GameHostServices> services = std::make_unique<GameHostServices>();
    return services;
}
}  // namespace

GameHostServices::~GameHostServices() = default;

std::string GameHostServices::luaLogUrl() {
    return "";
}

std::string GameHostServices::luaLogPath() {
    return "lualog/lua.log";
}

std::string GameHostServices::deviceDescription() {
    return "";
}

void GameHostServices::showAsyncView(int id, const std::optional<std::string>& text,
                                     const std::optional<std::string>& parameter) {
    platformLog("ShowAsyncView %d (%s, %s): no native views\n", id, text ? text->c_str() : "none",
                parameter ? parameter->c_str() : "none");
}

void GameHostServices::closeAsyncView(int id) {
    platformLog("CloseAsyncView %d: no native views\n", id);
}

void GameHostServices::quitApplication() {
    platformLog("QuitGame: no application to end\n");
}

void installGameHostServices(std::unique_ptr<GameHostServices> services) {
    // The assignment destroys the previous object, so a reference obtained earlier must not be
    // used after this call.
    installed() = services ? std::move(services) : std::make_unique<GameHostServices>();
}

GameHostServices& gameHostServices() {
    return *installed();
}
