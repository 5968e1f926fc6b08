// What the game needs from the application shell: where script-error reports go and what they say about
// the device. The shell installs its implementation at start-up; the default posts no reports.
#pragma once

#include <memory>
#include <string>

class GameHostServices {
public:
    virtual ~GameHostServices();
    // The script-error report URL; "" when none is configured (reports are then not posted).
    virtual std::string luaLogUrl();
    // The first part of every report ("lualog/lua.log" by default).
    virtual std::string luaLogPath();
    // Device id, ",OS:" system version, ",device:" model, ",subchannelid:" sub-channel id.
    virtual std::string deviceDescription();
};

// Replaces the services (null restores the default). The object is kept until replaced.
void installGameHostServices(std::unique_ptr<GameHostServices> services);
GameHostServices& gameHostServices();
