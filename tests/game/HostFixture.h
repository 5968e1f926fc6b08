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
#include "ScriptEval.h"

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

    std::string run(const std::string& code) { return evaluate(L(), code); }

    std::string seen(const std::string& name) { return run("return seen['" + name + "']"); }

    testgame::ScriptEnvironment env;
    testgame::ScriptArchive archive;
    ::testing::NiceMock<MockScriptApi> api;
    ErrorReporter::Limits limits;
    std::unique_ptr<ScriptHost> host;
};
