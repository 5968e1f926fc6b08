#include "sdk/panels/InputRules.h"

#include "platform/TextUnits.h"
#include "sdk/core/QDStringTool.h"

namespace sdk {

bool acceptsChange(const std::string& current, TextRange range, const std::string& replacement,
                   size_t maxLength, std::string_view allowed) {
    const size_t length = utf16Length(current);
    if (range.length > length) return false;
    if (length - range.length + utf16Length(replacement) > maxLength) return false;
    if (allowed.empty()) return true;
    for (char c : replacement) {
        if (allowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string> checkAccountAndPassword(const std::string& account, const std::string& password) {
    const size_t a = utf16Length(account), p = utf16Length(password);
    if (QDStringTool::isBlankString(account) || a < 4 || a > 12) return std::string(kAccountLengthMessage);
    if (QDStringTool::isBlankString(password) || p < 6 || p > 12) return std::string(kPasswordLengthMessage);
    return std::nullopt;
}

}  // namespace sdk
