// The start-up JSON: a golden text for a fixed device, the optional in-server key, and texts that need
// escaping read back by a JSON parser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ShellTestFiles.h"
#include "platform/UserDefaults.h"
#include "shell/Config.h"
#include "shell/Constants.h"
#include "shell/DeviceInfo.h"

namespace {

// Checks the start-up JSON at two levels. The fixture's tests fill the sources that
// Constants::getSDKInfo gathers from, such as the device profile, bundle lists, user defaults and
// Config, and examine the finished text. The plain tests fill a StartupInfo by hand and check only
// how startupJson writes it. Config and the channel values outlive a test, so the fixture's
// constructor clears them before fixDevice or the test sets its own.
class StartupJsonTest : public ShellRootTest {
protected:
    // The process's values that an earlier test of this program may have set.
    StartupJsonTest() {
        Config& c = Config::getConfigInstance();
        // These values are optional, and unset differs from empty: an unset sUploadInServer leaves
        // the bInServer key out altogether.
        for (auto* v : {&c.sCdnUrl, &c.sUploadEnvironment, &c.sUploadExtValue, &c.sUploadLoginAddress,
                        &c.sUploadUseHttpsSdkIds, &c.sUploadInServer, &c.sLogUrl, &c.iosUuid})
            v->reset();
        // The second value, "1", is the one that comes back as channelid when a test sets no other
        // channel.
        Constants::setGameChannelInfo("210", "1", std::nullopt);
    }
    // A phone of 320 by 568 points (bounds as a portrait report gives them), system 9.1, on Wi-Fi, with
    // fixed memory figures; a bundle of version 2.1.0 with its channel list; patch 2.1.3, code 14.
    void fixDevice() {
        DeviceProfile p;
        p.idiom = DeviceIdiom::kPhone;
        // The shorter side is given as the width, yet the golden text has width 568 and height
        // 320, the longer side first.
        p.screenWidth = 320;
        p.screenHeight = 568;
        p.systemVersion = "9.1";
        p.machine = "iPhone6,2";
        p.reachability = Reachability::kWifi;
        setDeviceProfile(p);
        setMemoryFiguresSource([] {
            // Shifting by 20 bits turns mebibytes into bytes; the JSON gives them back as "2048",
            // "300" and "95".
            return MemoryFigures{2048ull << 20, 300ull << 20, 95ull << 20};
        });
        bundleFile("Info.plist", plistOf({{"CFBundleIdentifier", "com.example.client"},
                                          {"CFBundleShortVersionString", "2.1.0"}}));
        bundleFile("subChannel.plist", plistOf({{"subid", "1001"}, {"serverplatform", "ios_main"}}, {{"sdkid", 3}}));
        bundleFile("shell-settings.json", R"({"paymentBase": "http://pay.test:4004/"})");
        // The platform starts over the bundle as it is at this moment, so the files above have to
        // be written first.
        start();
        UserDefaults& d = UserDefaults::standard();
        d.setString("OldBundleVersion", "2.1.0");
        d.setString("IPA_COVER", "3");
        // The patch's version and code become ClientVersionName and ClientVersion, while the
        // bundle's 2.1.0 appears as IosVersionName.
        d.setString("appVersion", "2.1.3");
        d.setString("appVersionCode", "14");
        Constants::setGameChannelInfo("301", "22", std::nullopt);
        Config& c = Config::getConfigInstance();
        c.iosUuid = "0123456789abcdef0123456789abcdef";
        c.sUploadLoginAddress = "203.0.113.1-6001,";
        c.sUploadEnvironment = "release";
        c.sUploadExtValue = "ext-1";
        c.sUploadUseHttpsSdkIds = "2,3";
    }
    ~StartupJsonTest() override { setMemoryFiguresSource(nullptr); }
};

TEST_F(StartupJsonTest, AFixedDeviceGivesTheGoldenText) {
    fixDevice();
    LogLines log;
    // The text is compared byte for byte, so key order and quoting count as much as the values:
    // sdkid is the bare number 3, but accountchannel is the text "3". 3rdSDKInfo is itself JSON
    // kept in a string, hence its escaped quotes.
    const std::string golden =
        R"j({"uid":"u-9","sid":"s-1","sdkid":3,"cpid":1,"gameid":5,"channelid":"22","subchannel":"1001",)j"
        R"j("mEngine":"1","accountchannel":"3","CPUInfo":0,"CpuCoresNum":0,"SimOperator":"0","Memory":0,)j"
        R"j("Device_IMEI":"0123456789abcdef0123456789abcdef","totalRam":"2048","availableRam":"300",)j"
        R"j("curTaskRam":"95","ClientVersionName":"2.1.3","IosVersionName":"2.1.0","ClientVersion":14,)j"
        R"j("PHONE_MODEL_EX":"iPhone 5s (Global)","APN":"wifi","OsType":"9.100000",)j"
        R"j("3rdSDKInfo":"{\"sdkCPid\":1,\"sdkGameid\":5,\"sdkproxyip\":\"192.168\"}","width":568,"height":320,)j"
        R"j("sLoginAddress":"203.0.113.1-6001,","sPatchDownEnvironment":"release","sExtVulue":"ext-1",)j"
        R"j("sUseHttpsSdkid":"2,3","srcType":5,"alipayUrl":"http://pay.test:4004/alipay/sign",)j"
        R"j("alipayResultUrl":"http://pay.test:4004/alipay/validate","cardpayurl":"http://pay.test:4004/card/pay"})j";
    const std::string text = Constants::getSDKInfo("s-1", "u-9");
    EXPECT_EQ(text, golden);
    EXPECT_TRUE(log.contains("====NSTotalMemory====2048"));
    for (const std::string& line : LogLines::lines()) {
        EXPECT_EQ(line.find("s-1"), std::string::npos) << "the session id is not logged: " << line;
    }
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    // A second parse is needed because the outer one yields 3rdSDKInfo only as text; it shows that
    // the inner quotes were escaped correctly.
    EXPECT_EQ(nlohmann::json::parse(parsed["3rdSDKInfo"].get<std::string>())["sdkproxyip"], "192.168");
}

TEST_F(StartupJsonTest, TheInServerKeyStandsBeforeTheSourceTypeOnlyWhenSet) {
    fixDevice();
    std::string text = Constants::getSDKInfo("", "");
    // The neighbouring keys are searched for in the raw text, since nlohmann::json sorts its keys
    // and a parsed object would no longer show their order.
    EXPECT_NE(text.find(R"("sUseHttpsSdkid":"2,3","srcType":5)"), std::string::npos);
    EXPECT_EQ(text.find("bInServer"), std::string::npos);
    Config::getConfigInstance().sUploadInServer = "1";
    text = Constants::getSDKInfo("", "");
    EXPECT_NE(text.find(R"("sUseHttpsSdkid":"2,3","bInServer":"1","srcType":5)"), std::string::npos) << text;
}

TEST_F(StartupJsonTest, MissingValuesGiveTheirStandIns) {
    bundleFile("Info.plist", plistOf({{"CFBundleIdentifier", "com.example.client"}}));
    start();
    const auto j = nlohmann::json::parse(Constants::getSDKInfo("", ""), nullptr, false);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["sdkid"], "(null)") << "not a number, so written as a text";
    EXPECT_EQ(j["subchannel"], "(null)");
    EXPECT_EQ(j["ClientVersionName"], "0");
    EXPECT_EQ(j["IosVersionName"], "0");
    EXPECT_EQ(j["ClientVersion"], 0);
    EXPECT_EQ(j["channelid"], "1");
    for (const char* key : {"sLoginAddress", "sPatchDownEnvironment", "sExtVulue", "sUseHttpsSdkid", "Device_IMEI"})
        EXPECT_EQ(j[key], "") << key;
}

TEST(StartupJson, EveryTextReadsBackUnchanged) {
    StartupInfo s;
    s.uid = "a\"quote";
    s.sid = "back\\slash";
    // Pasted in without escaping, this value would close its string and add a key named "evil".
    s.sdkId = "3\",\"evil\":\"1";
    s.channelId = "line\nbreak\ttab";
    // The explicit length of 8 keeps the zero byte and what follows it; from the bare literal the
    // string would end after "nul".
    s.subChannel = std::string("nul\0byte", 8);
    s.deviceImei = "</script>";
    s.phoneModel = "设备 \u00e9";
    s.environment = "\x01\x1f";
    s.extValue = "{\"json\":\"inside\"}";
    s.loginAddress = "1.2.3.4-5,";
    s.clientVersion = "012";
    s.paymentBase = "http://p\"";
    s.inServer = "\"";
    const auto j = nlohmann::json::parse(startupJson(s), nullptr, false);
    ASSERT_TRUE(j.is_object());
    // The golden text has 34 keys, and bInServer, which is set here, makes 35. A value that broke
    // out of its quotes would change the count.
    EXPECT_EQ(j.size(), 35u) << "no key was injected";
    EXPECT_EQ(j["uid"], s.uid);
    EXPECT_EQ(j["sid"], s.sid);
    EXPECT_EQ(j["sdkid"], s.sdkId) << "a text where a number stands is written as a text";
    EXPECT_EQ(j["channelid"], s.channelId);
    EXPECT_EQ(j["subchannel"], s.subChannel);
    EXPECT_EQ(j["Device_IMEI"], s.deviceImei);
    EXPECT_EQ(j["PHONE_MODEL_EX"], s.phoneModel);
    EXPECT_EQ(j["sPatchDownEnvironment"], s.environment);
    EXPECT_EQ(j["sExtVulue"], s.extValue);
    EXPECT_EQ(j["ClientVersion"], "012") << "not a JSON number";
    EXPECT_EQ(j["bInServer"], "\"");
    EXPECT_EQ(j["alipayUrl"], "http://p\"/alipay/sign");
    const auto keys = [&] {
        std::vector<std::string> out;
        // ordered_json keeps the keys in the order of the text, which the plain json type does
        // not.
        const auto ordered = nlohmann::ordered_json::parse(startupJson(s));
        for (auto it = ordered.begin(); it != ordered.end(); ++it) out.push_back(it.key());
        return out;
    }();
    ASSERT_EQ(keys.size(), 35u);
    EXPECT_EQ(keys.front(), "uid");
    EXPECT_EQ(keys[30], "bInServer");
    EXPECT_EQ(keys.back(), "cardpayurl");
}

TEST(StartupJson, BareValuesAreWrittenAsTheyAreWhenTheyAreNumbers) {
    // A value stays bare only if it is a JSON number that can be held. 1e400 has the right form
    // but overflows a double, so it is quoted, as are the empty text, 0x10 and "3 " with its
    // trailing blank.
    const std::pair<const char*, const char*> cases[] = {
        {"210", R"("sdkid":210,)"},     {"-3", R"("sdkid":-3,)"},    {"1.5", R"("sdkid":1.5,)"},
        {"1e400", R"("sdkid":"1e400",)"}, {"", R"("sdkid":"",)"},      {"0x10", R"("sdkid":"0x10",)"},
        {"3 ", R"("sdkid":"3 ",)"},
    };
    for (const auto& [value, written] : cases) {
        StartupInfo s;
        s.sdkId = value;
        // The comma in the expected text marks the end of the value, so "3 " cannot pass as 3.
        EXPECT_NE(startupJson(s).find(written), std::string::npos) << value;
    }
}

}  // namespace
