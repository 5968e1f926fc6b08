// Configuration: config.json with its defaults, the "subChannel" list, the numeric-address test and the
// login host's resolution.
#include "shell/Config.h"

#include <gtest/gtest.h>

#include <memory>

#include "ShellTestFiles.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"

namespace {

// Runs Config against files written into a per-test folder and compares its answers with literal
// values. TestSources sits between the two: it supplies the folders, the bundle and the built-in
// settings, and records what Config hands back, namely channel values and host lookups. Most tests
// write config.json, call makeConfig and then read the getters, in that order, because a Config
// keeps the first content it has read. The last test uses start() and the process-wide Config
// instead, with the platform's own lookup.
const char kFullConfig[] = R"({
  "UpdateServer": {"address": "update.test", "port": "9010"},
  "UpdateVer": "8",
  "PatchType": "android",
  "LoginServer": {"address": "10.1.2.3", "port": "7000"},
  "PushServer": {"address": "push.test", "port": "9000"},
  "GameInfo": {"sdkid": "301", "channelid": "22", "subchannel": "5"}
})";

// No host here equals one in kFullConfig, so an answer shows whether it came from the file or from
// the settings. The login address is numeric, which the resolution test relies on for its case
// without a lookup.
ShellSettings testSettings() {
    ShellSettings s;
    s.updateHost = "update.default";
    s.loginAddress = "192.0.2.20";
    s.pushHost = "push.default";
    s.fallbackUpdateAddress = "192.0.2.21";
    return s;
}

// Every endpoint value in getter order.
struct Endpoints {
    // Braced lists fill these by position and all eight are strings, so a swapped pair would still
    // compile and only show as a failed comparison.
    std::string updateHost, updatePort, updateVer, patchType, loginHost, loginPort, pushHost, pushPort;
    bool operator==(const Endpoints&) const = default;
};

// Goes through the public getters without calling loadConfigFile first, so it also covers a Config
// that has not been told to load.
Endpoints endpointsOf(Config& c) {
    return {c.getUpdateServerHost(), c.getUpdateServerPort(), c.getUpdateVer(),      c.getPatchType(),
            c.getLoginServerHost(),  c.getLoginServerPort(),  c.getPushServerHost(), c.getPushServerPort()};
}

// The three hosts repeat testSettings() and have to change with it. The ports, the version and the
// patch type are not set there; they are the values the code under test supplies itself.
const Endpoints kDefaults{"update.default", "8010", "7", "ios", "192.0.2.20", "6668", "push.default", "8000"};

// Sources over the test's folders, recording what the Config hands out.
class TestSources : public ConfigSources {
public:
    TestSources(std::string documents, const std::string& bundlePath)
        : documents_(std::move(documents)), bundle_(Bundle::open(bundlePath)) {}
    std::string documentsPath() const override { return documents_; }
    const Bundle& bundle() const override { return *bundle_; }
    ShellSettings settings() const override { return testSettings(); }
    void gameInfo(const GameChannelInfo& info) override { gameInfos.push_back(info); }
    // Parks the callback instead of calling it, so the test decides when the answer arrives and
    // whether it is a success. A second lookup replaces the parked callback, while lookups keeps
    // both names.
    void resolveHost(const std::string& host, std::function<void(bool, const std::string&)> done) override {
        lookups.push_back(host);
        pendingLookup = std::move(done);
    }

    // One entry per hand-over, so the size tells how often Config reported the channel values, not
    // just whether it did.
    std::vector<GameChannelInfo> gameInfos;
    std::vector<std::string> lookups;
    std::function<void(bool, const std::string&)> pendingLookup;

private:
    std::string documents_;
    std::unique_ptr<Bundle> bundle_;
};

class ConfigTest : public ShellRootTest {
protected:
    // A Config over the test's Documents and bundle folders as they are now.
    std::unique_ptr<Config> makeConfig() {
        auto owned = std::make_unique<TestSources>(documents(), bundle());
        // The raw pointer is taken before the move, since owned is null afterwards. The Config
        // then owns the sources, so this pointer is valid only as long as that Config lives.
        sources = owned.get();
        return std::make_unique<Config>(std::move(owned));
    }
    TestSources* sources = nullptr;  // of the last Config made
};

TEST_F(ConfigTest, ReadsEveryValueOfTheFile) {
    bundleFile("config.json", kFullConfig);
    auto config = makeConfig();
    EXPECT_EQ(endpointsOf(*config),
              (Endpoints{"update.test", "9010", "8", "android", "10.1.2.3", "7000", "push.test", "9000"}));
    // The getters above have already caused the file to be used; this further load must answer
    // true without handing the channel values over again, which the size check below proves.
    EXPECT_TRUE(config->loadConfigFile());
    ASSERT_EQ(sources->gameInfos.size(), 1u) << "the channel values are handed over once";
    EXPECT_EQ(sources->gameInfos[0].sdkId, "301");
    EXPECT_EQ(sources->gameInfos[0].channelId, "22");
    EXPECT_EQ(sources->gameInfos[0].subChannel, "5");
    // The numeric fallback ignores the file: config.json names update.test and 9010, yet the
    // answers are the settings' address and the default port.
    EXPECT_EQ(config->getIPUpdateServerHost(), "192.0.2.21");
    EXPECT_EQ(config->getIPUpdateServerPort(), "8010");
}

TEST_F(ConfigTest, MissingMistypedOrMalformedValuesFallBackToTheDefaultsWithALogLine) {
    const struct {
        const char* name;
        const char* file;  // null: no file
        // Expected answer of loadConfigFile: true as soon as the file is a JSON object, even an
        // empty one or one with mistyped values. A bad value costs only itself: with UpdateVer 9
        // and PatchType "pc", the version falls back to "7" while "pc" is taken.
        bool parsed;
        Endpoints expected;
        const char* logged;
    } cases[] = {
        {"no file", nullptr, false, kDefaults, "none in Documents or the bundle"},
        {"not JSON", "{\"UpdateVer\": \"8\",", false, kDefaults, "not a JSON object"},
        {"not an object", "[\"8\"]", false, kDefaults, "not a JSON object"},
        {"not UTF-8", "{\"UpdateVer\": \"\xff\"}", false, kDefaults, "not a JSON object"},
        {"empty object", "{}", true, kDefaults, "no \"UpdateServer.address\""},
        {"a number for a text", R"({"UpdateVer": 9, "PatchType": "pc"})", true,
         {"update.default", "8010", "7", "pc", "192.0.2.20", "6668", "push.default", "8000"},
         "\"UpdateVer\" is not a text"},
        {"a text for an object", R"({"UpdateServer": "update.test", "UpdateVer": "8"})", true,
         {"update.default", "8010", "8", "ios", "192.0.2.20", "6668", "push.default", "8000"},
         "\"UpdateServer\" is not an object"},
        {"an inner value of the wrong type", R"({"LoginServer": {"address": "login.test", "port": 7000}})", true,
         {"update.default", "8010", "7", "ios", "login.test", "6668", "push.default", "8000"},
         "\"LoginServer.port\" is not a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's file so that the rows do not depend on their order. Removing a
        // file that is not there is no error, which the first row needs.
        std::filesystem::remove(bundle() + "/config.json");
        if (c.file) bundleFile("config.json", c.file);
        // Created before the Config, so that lines logged while the file is read are caught.
        LogLines log;
        auto config = makeConfig();
        EXPECT_EQ(config->loadConfigFile(), c.parsed);
        EXPECT_EQ(endpointsOf(*config), c.expected);
        EXPECT_TRUE(log.contains(c.logged)) << "no log line with: " << c.logged;
        EXPECT_TRUE(sources->gameInfos.empty());
    }
}

TEST_F(ConfigTest, GameInfoCountsOnlyWithAnSdkId) {
    const struct {
        const char* file;
        // A numeric sdkid counts as absent, just like a missing one, and then a valid channelid is
        // not handed over either. With the sdkid alone, the channel becomes "1".
        int handedOver;
        const char* channel;
    } cases[] = {
        {R"({"GameInfo": {"channelid": "22"}})", 0, nullptr},
        {R"({"GameInfo": {"sdkid": 301, "channelid": "22"}})", 0, nullptr},
        {R"({"GameInfo": "301"})", 0, nullptr},
        {R"({"GameInfo": {"sdkid": "301"}})", 1, "1"},
        {R"({"GameInfo": {"sdkid": "301", "channelid": "9"}})", 1, "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        bundleFile("config.json", c.file);
        auto config = makeConfig();
        config->loadConfigFile();
        const auto& got = sources->gameInfos;
        ASSERT_EQ(static_cast<int>(got.size()), c.handedOver);
        // The channel column is null in the rows without a hand-over, so it may be compared only
        // here.
        if (c.handedOver) {
            EXPECT_EQ(got[0].channelId, c.channel);
            EXPECT_FALSE(got[0].subChannel.has_value());
        }
    }
}

TEST_F(ConfigTest, TheDocumentsFileWinsEvenWithoutTheKeysOfTheBundlesFile) {
    bundleFile("config.json", kFullConfig);
    // This file has no GameInfo, while the bundle's has a complete one. The empty gameInfos below
    // therefore shows that the two files are not merged.
    documentsFile("config.json", R"({"UpdateVer": "9"})");
    auto config = makeConfig();
    EXPECT_EQ(config->getConfigFilePath("config.json"), documents() + "/config.json");
    Endpoints expected = kDefaults;
    expected.updateVer = "9";
    EXPECT_EQ(endpointsOf(*config), expected) << "missing keys take the built-in defaults, not the bundle's";
    EXPECT_TRUE(sources->gameInfos.empty());
}

TEST_F(ConfigTest, TheFileIsReadOnce) {
    bundleFile("config.json", R"({"UpdateVer": "8"})");
    auto config = makeConfig();
    EXPECT_EQ(config->getUpdateVer(), "8");
    // Written after the first getter call, so an answer of "9" would mean the file had been read
    // again.
    bundleFile("config.json", R"({"UpdateVer": "9"})");
    EXPECT_EQ(config->getUpdateVer(), "8");
    EXPECT_TRUE(config->loadConfigFile());
    std::filesystem::remove(bundle() + "/config.json");
    EXPECT_TRUE(config->loadConfigFile()) << "the first answer stands";
}

TEST_F(ConfigTest, SubChannelValuesAreReadAtEveryCallAsTexts) {
    // One Config serves the whole test. Unlike config.json, the list is not kept, so each rewrite
    // below must show in the next call.
    auto config = makeConfig();
    EXPECT_EQ(config->getConfSdkId(), "(null)") << "no list";
    bundleFile("subChannel.plist",
               plistOf({{"subid", "sub-7"}, {"appkey", "k3y"}, {"serverplatform", "ios_main"}},
                       {{"appid", 1000123}, {"sdkid", 3}}));
    // The getters run while this array is built, so all six answers come from the list just
    // written. Integers come back as decimal text, 1000123 as "1000123", and the missing key gives
    // the text "(null)", not an empty one.
    const std::pair<std::string, std::string> expected[] = {
        {config->getHuxSubChannelId(), "sub-7"}, {config->getQDSDKAPPID(), "1000123"},
        {config->getQDSDKAPPKEY(), "k3y"},       {config->getQDSDKAPPEXT(), "(null)"},
        {config->getServerPlatform(), "ios_main"}, {config->getConfSdkId(), "3"},
    };
    for (const auto& [got, want] : expected) EXPECT_EQ(got, want);
    bundleFile("subChannel.plist", plistOf({{"sdkid", "7"}}));
    EXPECT_EQ(config->getConfSdkId(), "7");
    EXPECT_EQ(config->getHuxSubChannelId(), "(null)");
    bundleFile("subChannel.plist", "<plist><dict><key>sdkid</key>");
    EXPECT_EQ(config->getConfSdkId(), "(null)") << "a damaged list";
}

TEST(IsIPString, AcceptsDottedIpv4AddressesOnly) {
    // The rejected texts each break one rule: wrong separator, five parts, a part above 255, a
    // name, nothing at all, three parts, a leading space and an IPv6 address.
    const std::pair<const char*, bool> cases[] = {
        {"120.1.2.3", true},  {"0.0.0.0", true},       {"255.255.255.255", true}, {"10-0-0-1", false},
        {"1.2.3.4.5", false}, {"256.1.1.1", false},    {"login.example.net", false}, {"", false},
        {"1.2.3", false},     {" 1.2.3.4", false},     {"::1", false},
    };
    for (const auto& [text, ip] : cases) EXPECT_EQ(isIPString(text), ip) << text;
}

TEST_F(ConfigTest, ALoginHostNameIsReplacedByItsAddressOnceResolved) {
    // A numeric host is never looked up.
    auto numeric = makeConfig();
    numeric->resolveServerHost();
    EXPECT_TRUE(sources->lookups.empty());

    bundleFile("config.json", R"({"LoginServer": {"address": "login.test"}})");
    for (bool resolves : {false, true}) {
        SCOPED_TRACE(resolves ? "resolves" : "does not resolve");
        auto config = makeConfig();
        config->resolveServerHost();
        ASSERT_EQ(sources->lookups, std::vector<std::string>{"login.test"});
        EXPECT_EQ(config->getLoginServerHost(), "login.test") << "until the answer";
        // A failed lookup passes an empty address, which must not overwrite the host name.
        sources->pendingLookup(resolves, resolves ? "198.51.100.4" : "");
        EXPECT_EQ(config->getLoginServerHost(), resolves ? "198.51.100.4" : "login.test");
    }
    // An answer after the Config has gone lands nowhere.
    auto gone = makeConfig();
    gone->resolveServerHost();
    // The callback has to be moved out before the reset, because sources is destroyed together
    // with the Config. The call that follows is itself the check: it must return without reaching
    // the destroyed object.
    auto answer = std::move(sources->pendingLookup);
    gone.reset();
    answer(true, "198.51.100.5");
}

TEST_F(ConfigTest, TheProcessConfigResolvesItsLoginHostThroughThePlatform) {
    documentsFile("config.json", R"({"LoginServer": {"address": "localhost", "port": "7001"}})");
    start();
    // The platform's lookup posts to the process's main loop, which outlives it.
    RunLoop& loop = RunLoop::main();
    Config& config = Config::getConfigInstance();
    EXPECT_EQ(&config, &Config::getConfigInstance());
    // Asserted because the wait below ends as soon as the host differs from "localhost"; with any
    // other starting value it would succeed without a lookup.
    ASSERT_EQ(config.getLoginServerHost(), "localhost");
    EXPECT_EQ(config.getLoginServerPort(), "7001");
    config.resolveServerHost();
    // Keeps the main loop turning until the posted answer has replaced the host, for ten seconds
    // at most. Without running the loop the answer would never be delivered.
    EXPECT_TRUE(loop.runUntil([&] { return config.getLoginServerHost() != "localhost"; }, std::chrono::seconds(10)));
    const std::string address = config.getLoginServerHost();
    EXPECT_TRUE(address == "127.0.0.1" || address == "::1") << address;
}

}  // namespace
