// A script host over a test-built archive, with a recording script API, and helpers to run code in its
// state and read what the scripts saw.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MockScriptApi.h"
#include "engine_res/ResSettings.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "game/HostServices.h"
#include "game/ScriptFiles.h"
#include "game/ScriptHost.h"

// Scripts use record(name, ...) to keep their arguments as one text: "a,b,c".
inline const char kRecorder[] = R"(
seen = {}
function record(name, ...)
  local parts = {}
  for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
  seen[name] = table.concat(parts, ",")
end
)";

class ReportSettings : public GameHostServices {
public:
    ReportSettings(std::string url, std::string path, std::string device)
        : url_(std::move(url)), path_(std::move(path)), device_(std::move(device)) {}
    std::string luaLogUrl() override { return url_; }
    std::string luaLogPath() override { return path_; }
    std::string deviceDescription() override { return device_; }

private:
    std::string url_, path_, device_;
};

class HostTest : public ::testing::Test {
protected:
    void TearDown() override {
        host.reset();
        setDebugClient(false);
        setLoadOldVersion(false);
        installGameHostServices(nullptr);
    }

    // "config" gets the recorder in front of it.
    int start(const std::string& config, const std::string& game) {
        archive.module("config", kRecorder + config).module("game", game);
        env.install(archive);
        host = std::make_unique<ScriptHost>(limits);
        return host->loadScript(&api);
    }

    lua_State* L() { return host->state(); }

    // Runs code; answers the text of its first result, or "error: <message>".
    std::string run(const std::string& code) {
        const int top = lua_gettop(L());
        std::string out;
        if (luaL_loadstring(L(), code.c_str()) != 0 || lua_pcall(L(), 0, 1, 0) != 0) {
            out = std::string("error: ") + (lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?");
        } else if (lua_isstring(L(), -1)) {
            out = lua_tostring(L(), -1);
        } else {
            out = lua_typename(L(), lua_type(L(), -1));
        }
        lua_settop(L(), top);
        return out;
    }

    std::string seen(const std::string& name) { return run("return seen['" + name + "']"); }

    testgame::ScriptEnvironment env;
    testgame::ScriptArchive archive;
    ::testing::NiceMock<MockScriptApi> api;
    ErrorReporter::Limits limits;
    std::unique_ptr<ScriptHost> host;
};
