// Fixture of the updater and update-scene tests: a fresh application root and bundle (version 1.0.0,
// sdk id 3, server platform "ios", config.json naming the loopback update server), the loopback servers
// of an update, a Config of the test's own, an updater setup aimed at those servers with short
// time-outs, a main run loop on a manual clock, recorded alerts and a captured system log.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "ShellTestFiles.h"
#include "UpdateServers.h"
#include "platform/Alert.h"
#include "platform/ManualLoop.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "res/ResWriters.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/Updater.h"

namespace update_rig {

namespace fs = std::filesystem;
using support_net::ScriptedReply;

// The bytes of a zip archive of the given entries.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path path = fs::temp_directory_path() / ("update_rig_" + std::to_string(::getpid()) + ".zip");
    testres::ArchiveBuilder builder;
    for (const auto& [name, content] : entries) builder.add(name, content);
    EXPECT_TRUE(builder.write(path));
    const testres::Bytes bytes = testres::readFile(path);
    fs::remove(path);
    return std::string(bytes.begin(), bytes.end());
}

// Every regular file under dir (relative path -> content), "" when dir is missing.
inline std::map<std::string, std::string> treeOf(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const testres::Bytes bytes = testres::readFile(it->path());
        out[fs::relative(it->path(), dir).string()] = std::string(bytes.begin(), bytes.end());
    }
    return out;
}

constexpr const char* kDiagnosticsHead = "VersionName:download/error/iosEND_FALG\r\n:";

class UpdateRigTest : public ShellRootTest {
protected:
    UpdateRigTest() {
        auto presenter = std::make_unique<RecordingAlertPresenter>();
        alerts = presenter.get();
        setAlertPresenter(std::move(presenter));
        bundleFile("Info.plist", plistOf({{"CFBundleIdentifier", "com.example.client"},
                                          {"CFBundleShortVersionString", "1.0.0"}}));
        bundleFile("subChannel.plist", plistOf({{"serverplatform", "ios"}, {"subid", "1"}}, {{"sdkid", 3}}));
        bundleFile("shell-settings.json", R"({"updateHost": "127.0.0.1", "fallbackUpdateAddress": "127.0.0.1",
                                              "cdnHost": "localhost"})");
        start();
        Constants::getAppVersion();  // the first start records the bundle's version
        freshServers();
    }
    ~UpdateRigTest() override {
        QDDownLoadCollecter::abortKept();
        setAlertPresenter(nullptr);
    }

    // New servers (the address configuration served), config.json naming them, a new Config and setup.
    void freshServers() {
        QDDownLoadCollecter::abortKept();
        servers.reset();
        servers = std::make_unique<support_net::UpdateServers>();
        servers->serveAddressConfig();
        bundleFile("config.json", R"({"UpdateServer": {"address": "127.0.0.1", "port": ")" +
                                      std::to_string(servers->update.port()) +
                                      R"("}, "UpdateVer": "7", "PatchType": "ios"})");
        config = std::make_unique<Config>();
        setup = makeSetup();
    }

    UpdaterSetup makeSetup() {
        UpdaterSetup s;
        s.config = config.get();
        s.fallbackUpdatePort = std::to_string(servers->fallback.port());
        s.cdnHost = "localhost";
        s.timeouts = {3000, 3000, 400, 400};
        const std::string collector = support_net::UpdateServers::base(servers->collector);
        s.collecter.collectorUrl = collector + "/feedback/Collector";
        s.collecter.locationBase = collector;
        s.collecter.publicAddressBase = collector;
        s.collecter.editionBase = collector;
        s.collecter.cdnHost = "localhost";
        s.collecter.editionsDirectory = root() + "/no-editions";
        s.collecter.resolveIpv4 = [](const std::string&) { return std::vector<std::string>{}; };
        s.collecter.requestTimeoutMs = 3000;
        return s;
    }

    // Runs the main loop (its clock moving on) until done() or ten seconds of real time.
    bool runUntil(const std::function<bool()>& done) { return runLoopWhileWaiting(loop, done); }

    // The failure reports the collector received (the diagnostics report left out), by their "msg".
    std::vector<std::string> failureMessages() {
        std::vector<std::string> out;
        for (const std::string& body : servers->collectorPosts()) {
            if (body.rfind(kDiagnosticsHead, 0) == 0) continue;
            const auto at = body.find("\"msg\":\"");
            if (at != std::string::npos) out.push_back(body.substr(at + 7, body.find('"', at + 7) - at - 7));
        }
        return out;
    }
    // Stores a patch version and code (none removes it) as a finished earlier run would have.
    static void storeVersion(const std::string& version, const std::optional<std::string>& code) {
        UserDefaults::standard().setString("appVersion", version);
        if (code) {
            UserDefaults::standard().setString("appVersionCode", *code);
        } else {
            UserDefaults::standard().remove("appVersionCode");
        }
    }
    // The stored patch version and code as they stand in the user defaults.
    std::pair<std::optional<std::string>, std::optional<std::string>> stored() const {
        return {UserDefaults::standard().string("appVersion"), UserDefaults::standard().string("appVersionCode")};
    }
    std::string cdnUrl(const std::string& name) const { return servers->cdnBase() + name; }

    LogLines log;
    ManualLoopClock clock;
    RunLoop loop{clock};
    ScopedMainRunLoop scope{loop};
    std::unique_ptr<support_net::UpdateServers> servers;
    RecordingAlertPresenter* alerts = nullptr;
    std::unique_ptr<Config> config;
    UpdaterSetup setup;
};

}  // namespace update_rig
