#pragma once
// Small text operations of the SDK: the blank test, the current date-time text and the face value
// preselected for a prepaid card.

#include <optional>
#include <string>

namespace sdk {

class SdkDevice;
struct QDPayInfo;

class QDStringTool {
public:
    // True for nothing and for a text that is empty once tabs and Unicode space characters are
    // trimmed from both ends (line breaks are not trimmed).
    static bool isBlankString(const std::optional<std::string>& text);
    static bool isBlankString(const std::string& text);
    // The device's local date and time as "yyyyMMddHHmmssSSS" (calendar year, milliseconds).
    static std::string getCurDateTime(SdkDevice& device);
    // The face value preselected for the order's price in fen.
    static int getShenzhoufuDefaultSelectedPrice(const QDPayInfo& payInfo);
    // The leading integer of a text as the platform reads it: blanks, a sign, digits; 0 when none.
    static long long integerValue(const std::string& text);
};

}  // namespace sdk
