// What the game needs from the application shell: where script-error reports go and what they say about
// the device, and the native views and the end of the application that the scripts ask for. The shell
// installs its implementation at start-up; the default posts no reports, opens no views and ends
// nothing (each of these writes a debug-log line).
#pragma once

#include <memory>
#include <optional>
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
    // Opens the native view with the id, handing it the optional text and parameter.
    virtual void showAsyncView(int id, const std::optional<std::string>& text,
                               const std::optional<std::string>& parameter);
    // Closes the native view with the id (0 to 1023).
    virtual void closeAsyncView(int id);
    // Ends the application once the current frame is over.
    virtual void quitApplication();
};

// Replaces the services (null restores the default). The object is kept until replaced.
void installGameHostServices(std::unique_ptr<GameHostServices> services);
GameHostServices& gameHostServices();
