#include "game/HostServices.h"

namespace {
std::unique_ptr<GameHostServices>& installed() {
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

void installGameHostServices(std::unique_ptr<GameHostServices> services) {
    installed() = services ? std::move(services) : std::make_unique<GameHostServices>();
}

GameHostServices& gameHostServices() {
    return *installed();
}
