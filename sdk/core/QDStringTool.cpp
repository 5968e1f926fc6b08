/*
 * Holds text helpers that keep no state of their own. The blank test decodes UTF-8 one character
 * at a time, the date-time text is built from the device's clock, and the preselected card value
 * comes from a price text read by integerValue.
 */
#include "sdk/core/QDStringTool.h"

#include <climits>
#include <cstdio>
#include <ctime>

#include "sdk/core/QDLoginInfo.h"
#include "sdk/core/SdkDevice.h"
#include "sdk/core/Utf8.h"

namespace sdk {

namespace {

// Tab and the characters of Unicode category Zs.
bool isSpaceCodePoint(uint32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool QDStringTool::isBlankString(const std::optional<std::string>& text) {
    return !text || isBlankString(*text);
}

bool QDStringTool::isBlankString(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 0;
        const uint32_t c =
            decodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + i, text.size() - i, length);
        // A decoded length of zero counts as not blank, which also keeps the loop from standing
        // still.
        if (length == 0 || !isSpaceCodePoint(c)) return false;
        i += length;
    }
    return true;
}

std::string QDStringTool::getCurDateTime(SdkDevice& device) {
    using namespace std::chrono;
    const auto now = device.now();
    const auto sinceEpoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
    long long seconds = sinceEpoch / 1000;
    long long millis = sinceEpoch % 1000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: -1 ms
    // gives 0 s and -1 ms, corrected here to -1 s and 999 ms.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%03lld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}

// The bounds are tested from the top down and are exclusive: 5000 gives 50, 5001 gives 100, 1500
// gives 20. A price text without leading digits reads as 0 and gives 10.
int QDStringTool::getShenzhoufuDefaultSelectedPrice(const QDPayInfo& payInfo) {
    const long long price = integerValue(payInfo.price);
    if (price > 10000) return 300;
    if (price > 5000) return 100;
    if (price > 3000) return 50;
    if (price > 2000) return 30;
    if (price <= 1000) return 10;
    return 20;
}

long long QDStringTool::integerValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, so value never overflows: after 922337203685477580 a digit 7
        // still fits, while an 8 returns the limit for the sign. As value stays within LLONG_MAX,
        // negating it below is also defined.
        if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace sdk
