// The SDK's settings file: the shipped file reads whole, and every fault is refused with a log line.

#include <gtest/gtest.h>

#include "log/LogCapture.h"
#include "sdk/core/SdkSettings.h"

namespace {

// Checks the shape of the shipped values rather than the values themselves, so hosts and key text
// may change as long as ports, lengths and time-out hold.
TEST(SdkSettingsFile, TheShippedFileReads) {
    auto s = sdk::readSdkSettingsFile(SDK_SETTINGS_FILE);
    ASSERT_TRUE(s);
    // rfind from position 0 is a prefix test; it accepts https as well.
    EXPECT_EQ(s->releaseAccountBase.rfind("http", 0), 0u);
    EXPECT_EQ(s->passwordKeyText.size(), 11u);
    // For a base shorter than five characters the subtraction wraps round and substr throws, which
    // also fails the test.
    EXPECT_EQ(s->releaseAccountBase.substr(s->releaseAccountBase.size() - 5), ":4003");
    EXPECT_EQ(s->releasePayBase.substr(s->releasePayBase.size() - 5), ":4004");
    EXPECT_EQ(s->testAccountBase, s->testPayBase);
    EXPECT_EQ(s->requestTimeout, 8.0);
    EXPECT_FALSE(s->customerServicePhone.empty());
}

// A single faulty member refuses the whole file, with no fallback to that member's default;
// defaults are for absent members only. logged is the text the log has to contain, mostly the name
// of the member at fault.
TEST(SdkSettingsFile, MembersAreCheckedAndBasesKeepTheirScheme) {
    struct Case {
        const char* name;
        const char* json;
        bool ok;
        const char* logged;
    };
    const Case cases[] = {
        {"https base, trailing slash dropped", R"({"releaseAccountBase":"https://a.test:4003/"})", true, nullptr},
        {"absent members keep defaults", "{}", true, nullptr},
        {"base without a scheme", R"({"releasePayBase":"a.test:4004"})", false, "releasePayBase"},
        {"base with another scheme", R"({"fallbackBase":"ftp://a.test"})", false, "fallbackBase"},
        {"key text of another type", R"({"passwordKeyText":12345678})", false, "passwordKeyText"},
        {"service phone of another type", R"({"customerServicePhone":4000000000})", false, "customerServicePhone"},
        {"time-out not positive", R"({"requestTimeout":0})", false, "requestTimeout"},
        {"time-out as text", R"({"initOddTimeout":"6"})", false, "initOddTimeout"},
        {"not an object", "[1,2]", false, "not a JSON object"},
        {"not JSON", "{", false, "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One capture per row, so a line from an earlier row cannot satisfy a later one.
        LogCapture log;
        auto s = sdk::parseSdkSettings(c.json);
        EXPECT_EQ(s.has_value(), c.ok);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    // Mixes given and absent members: the base loses its trailing slash but keeps https and the
    // port, initEvenTimeout takes 0.5, and initOddTimeout stays at its default of 6.0.
    auto s = sdk::parseSdkSettings(R"({"releaseAccountBase":"https://a.test:4003/","initEvenTimeout":0.5})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->releaseAccountBase, "https://a.test:4003");
    EXPECT_EQ(s->initEvenTimeout, 0.5);
    EXPECT_EQ(s->initOddTimeout, 6.0);
    EXPECT_EQ(s->ipInterfaceName, "en0");
    // A file that cannot be opened gives no settings, rather than defaults.
    EXPECT_FALSE(sdk::readSdkSettingsFile("/nonexistent/qdsdk-settings.json"));
}

}  // namespace
