// The shell's platform functions for the engine and the game: the script-error log path and URL and the
// device description, from the configuration, the stored version and the device profile.
#include "shell/PlatformGlue.h"

#include <gtest/gtest.h>

#include "ShellTestFiles.h"
#include "engine_res/ResourceManager.h"
#include "game/HostServices.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/DeviceInfo.h"

namespace {

class PlatformGlueTest : public ShellRootTest {
protected:
    PlatformGlueTest() {
        // The version and the sdkid return in the expected log paths, the subid at the end of the
        // device description.
        bundleFile("Info.plist", plistOf({{"CFBundleIdentifier", "com.example.glue"},
                                          {"CFBundleShortVersionString", "1.0.5"}}));
        bundleFile("subChannel.plist", plistOf({{"sdkid", "210"}, {"subid", "3"}}));
        start();
        // The profile is copied, changed and set back, so only the system version differs from
        // what start() left.
        DeviceProfile profile = deviceProfile();
        profile.systemVersion = "9.3";
        setDeviceProfile(profile);
    }
    ~PlatformGlueTest() override {
        // Config is one shared instance. Without these resets the next test would find a log URL
        // where it expects none.
        Config::getConfigInstance().sLogUrl.reset();
        Config::getConfigInstance().iosUuid.reset();
        installGameHostServices(nullptr);
    }
};

TEST_F(PlatformGlueTest, TheLogPathJoinsFourPartsWithExactlyFourSeparators) {
    EXPECT_EQ(getLuaLogPath(), "lualog/7/210/1.0.5/lua.log");
    // A version set at run time takes the place of the bundle's 1.0.5; the other parts of the path
    // stay.
    ASSERT_TRUE(Constants::setAppVersion("1.2.10"));
    EXPECT_EQ(getLuaLogPath(), "lualog/7/210/1.2.10/lua.log");
}

TEST_F(PlatformGlueTest, TheReportUrlIsAbsentUntilConfiguredAndTheGameGetsAllThree) {
    EXPECT_FALSE(getLuaLogUrl());
    // An empty URL counts as not configured, the same as no value.
    Config::getConfigInstance().sLogUrl = "";
    EXPECT_FALSE(getLuaLogUrl());
    Config::getConfigInstance().sLogUrl = "http://127.0.0.1:9/log";
    EXPECT_EQ(getLuaLogUrl(), "http://127.0.0.1:9/log");
    Config::getConfigInstance().iosUuid = "0123abcd";
    // The model comes from the running machine, so the expected text is built with it instead of a
    // fixed name.
    const std::string device = "0123abcd,OS:9.3,device:" + DeviceInfo::platformString() + ",subchannelid:3";
    EXPECT_EQ(getDeviceDescription(), device);

    installShellGameHostServices();
    // The game reads the same three values through its host services as the direct calls return.
    EXPECT_EQ(gameHostServices().luaLogUrl(), "http://127.0.0.1:9/log");
    EXPECT_EQ(gameHostServices().luaLogPath(), "lualog/7/210/1.0.5/lua.log");
    EXPECT_EQ(gameHostServices().deviceDescription(), device);
    EXPECT_EQ(getResourceManager(), ResourceManager::getInstance());
}

}  // namespace
