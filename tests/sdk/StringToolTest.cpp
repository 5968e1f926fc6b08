// The SDK's text operations: the blank test, the date-time text and the preselected card value.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "SdkFakes.h"
#include "sdk/core/QDLoginInfo.h"
#include "sdk/core/QDStringTool.h"

namespace {

using sdk::QDStringTool;

// Checks three text helpers against tables and one fixed moment. The blank test treats an absent
// text like an empty one and works on Unicode characters, which is why the cases are spelled as
// UTF-8 bytes. The card value and date tests use no rig; the date test changes the time zone of
// the whole process and has to put it back.
TEST(BlankText, TrimsTabsAndUnicodeSpacesButNotLineBreaks) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        bool blank;
    };
    const Case cases[] = {
        {"nothing", std::nullopt, true},
        {"empty", "", true},
        {"spaces and tabs", " \t  ", true},
        {"no-break space", "\xc2\xa0", true},
        {"ideographic space", "\xe3\x80\x80", true},
        {"en quad and narrow no-break space", "\xe2\x80\x80\xe2\x80\xaf", true},
        {"line feed", "\n", false},
        {"carriage return", " \r ", false},
        {"zero-width space is not a space", "\xe2\x80\x8b", false},
        {"text between spaces", "  a  ", false},
        {"Chinese", "行者", false},
        {"a byte that is not UTF-8", "\xff", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QDStringTool::isBlankString(c.text), c.blank);
    }
}

TEST(CardFaceValue, PreselectsTheValueForThePriceInFen) {
    // A price maps to the smallest card value that covers it at 100 fen each: 2000 gives 20 and
    // 2001 gives 30. Above 10000 the answer stays 300. Leading digits count, so " 1500yuan" is
    // read as 1500 and gives 20, while a text without a number gives 10.
    const std::pair<const char*, int> cases[] = {
        {"0", 10},       {"1000", 10},   {"1001", 20},  {"2000", 20},   {"2001", 30},   {"3000", 30},
        {"3001", 50},    {"5000", 50},   {"5001", 100}, {"10000", 100}, {"10001", 300}, {" 1500yuan", 20},
        {"-5", 10},      {"abc", 10},    {"", 10},      {"99999999999999999999999", 300},
    };
    for (const auto& [price, value] : cases) {
        SCOPED_TRACE(price);
        sdk::QDPayInfo pay;
        pay.price = price;
        EXPECT_EQ(QDStringTool::getShenzhoufuDefaultSelectedPrice(pay), value);
    }
}

TEST(DateTimeText, UsesTheCalendarYearAndMilliseconds) {
    const char* oldTz = std::getenv("TZ");
    // A copy, because the pointer from getenv may no longer be valid once setenv has replaced the
    // variable.
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ before the local time is formed.
    tzset();
    support_sdk::FakeSdkDevice device;
    // 2018-12-31 23:59:58.007 UTC: a Monday whose week already belongs to 2019.
    device.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1546300798007LL));
    EXPECT_EQ(QDStringTool::getCurDateTime(device), "20181231235958007");
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        // A variable that was not set before is removed again, since an empty TZ is not the same
        // as none.
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
