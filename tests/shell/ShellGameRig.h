// Fixture of the tests that run the shell over the real game: a temporary application root and bundle
// started as the platform's (an Info.plist, the "subChannel" list with sdk id 3, the game's archive),
// the shell's host services installed, and helpers to read what reached the scripts. The game's
// "game" script keeps every C_UpdateSDKInfo text in the list "infos" and counts C_MainLoop calls in
// "frames". Also a fake of the account SDK for the bridge.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../game/ScriptEval.h"
#include "engine_res/ResourceManager.h"
#include "game/HostServices.h"
#include "game/MainGameV2.h"
#include "game/ScriptFiles.h"
#include "game/TaskQueue.h"
#include "platform/DeviceProfile.h"
#include "platform/ManualLoop.h"
#include "platform/Platform.h"
#include "shell/PelmoraPlatform.h"
#include "shell/PlatformGlue.h"
#include "video/GlFixture.h"

inline constexpr const char kRecordingGame[] = R"(
infos = {}
frames = 0
function C_UpdateSDKInfo(text) infos[#infos + 1] = text end
function C_MainLoop() frames = frames + 1 end
)";

// The SDK as the bridge sees it: every call kept as a line of text.
class RecordingSdk : public SdkFacade {
public:
    explicit RecordingSdk(std::vector<std::string>& calls, bool initialised = false)
        : initialised(initialised), calls_(calls) {}
    void setAppId(const std::string& v) override { calls_.push_back("appId " + v); }
    void setAppKey(const std::string& v) override { calls_.push_back("appKey " + v); }
    void setPackageName(const std::string& v) override { calls_.push_back("package " + v); }
    void setExt(const std::string& v) override { calls_.push_back("ext " + v); }
    void setIsRelease(bool v) override { calls_.push_back(v ? "release" : "test"); }
    bool isInit() const override { return initialised; }
    void initSDK() override { calls_.push_back("init"); }
    void loginWithAccount(const std::string& a, const std::string& p) override {
        calls_.push_back("login [" + a + "] [" + p + "]");
    }
    void login() override { calls_.push_back("login panel"); }
    void logout() override { calls_.push_back("logout"); }
    void payWithCpOrderId(const std::string& id, const std::string& uid, const std::string& goods,
                          const std::string& price, const std::string& game,
                          const std::string& scheme) override {
        calls_.push_back("pay " + id + " " + uid + " " + goods + " " + price + " " + game + " " + scheme);
    }
    bool initialised;

private:
    std::vector<std::string>& calls_;
};

class ShellGameRig : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        setDeviceProfile(DeviceProfile{});
        std::string pattern = (std::filesystem::temp_directory_path() / "shell_game.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        top = pattern;
        std::filesystem::create_directories(bundle());
        bundleFile("Info.plist", plist({{"CFBundleIdentifier", "org.test.client"},
                                        {"CFBundleShortVersionString", "1.4.2"},
                                        {"CFBundleName", "client"}}));
        bundleFile("subChannel.plist", plist({{"sdkid", "3"},
                                              {"subid", "77"},
                                              {"appid", "app-1"},
                                              {"appkey", "key-1"},
                                              {"appext", "ext-1"}}));
        std::string error;
        ASSERT_TRUE(startPlatform({root(), bundle()}, &error)) << error;
        installShellGameHostServices();
    }
    void TearDown() override {
        MainGameV2::destroyInstance();
        clearPostedTasks();
        installGameHostServices(nullptr);
        ResourceManager::destroyInstance();
        std::error_code ec;
        if (!top.empty()) std::filesystem::remove_all(top, ec);
        setDeviceProfile(DeviceProfile{});
        GlTest::TearDown();
    }

    std::string root() const { return top + "/root"; }
    std::string documents() const { return root() + "/Documents"; }
    std::string bundle() const { return top + "/bundle"; }
    static void writeText(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    void bundleFile(const std::string& name, const std::string& bytes) {
        writeText(bundle() + "/" + name, bytes);
    }

    static std::string plist(const std::vector<std::pair<std::string, std::string>>& strings) {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        for (const auto& [k, v] : strings) out += "<key>" + k + "</key><string>" + v + "</string>";
        return out + "</dict></plist>\n";
    }

    // Writes the game's archive into the bundle, with the recording "game" script and its own code.
    void installGame(const std::string& extraGameCode = "") {
        testgame::ScriptArchive archive;
        archive.module("config", "IS_CONFIGURED = true")
            .module("game", std::string(kRecordingGame) + extraGameCode);
        ASSERT_TRUE(archive.write(bundle()));
        ResourceManager::destroyInstance();
    }

    lua_State* scripts() const {
        MainGameV2* game = MainGameV2::getInstance(nullptr);
        return game ? game->scripts().state() : nullptr;
    }
    std::string run(const std::string& code) const { return evaluate(scripts(), code); }
    // The texts C_UpdateSDKInfo has had, parsed; a text that is no JSON gives a discarded value.
    std::vector<nlohmann::json> infos() const {
        std::vector<nlohmann::json> out;
        const int count = std::stoi(run("return tostring(#infos)"));
        for (int i = 1; i <= count; ++i) {
            out.push_back(
                nlohmann::json::parse(run("return infos[" + std::to_string(i) + "]"), nullptr, false));
        }
        return out;
    }
    // The commands among them (the texts with a "cmd").
    std::vector<nlohmann::json> commands() const {
        std::vector<nlohmann::json> out;
        for (const nlohmann::json& j : infos())
            if (j.is_object() && j.contains("cmd")) out.push_back(j);
        return out;
    }

    void runTo(double seconds) { runLoopTo(loop, seconds); }
    double nowSeconds() const { return std::chrono::duration<double>(loop.now()).count(); }

    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::string top;
};
