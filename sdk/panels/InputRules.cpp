/*
 * Holds the rules for text in panel fields, applied to each edit and again to the finished input.
 * The finished-input checks stop at the first failure and return its message, and the account and
 * code checks end by handing over to the password check.
 */
#include "sdk/panels/InputRules.h"

#include "platform/TextUnits.h"
#include "sdk/core/QDStringTool.h"

namespace sdk {

bool acceptsChange(const std::string& current, TextRange range, const std::string& replacement,
                   size_t maxLength, std::string_view allowed) {
    const size_t length = utf16Length(current);
    // Keeps the unsigned subtraction below from wrapping. With 10 units present, replacing 2 by 5
    // gives 10 - 2 + 5 = 13, which a maxLength of 12 refuses.
    if (range.length > length) return false;
    if (length - range.length + utf16Length(replacement) > maxLength) return false;
    if (allowed.empty()) return true;
    // Compares bytes, so a multi-byte character fails against the ASCII sets in the header.
    for (char c : replacement) {
        if (allowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string> checkAccountAndPassword(const std::string& account, const std::string& password) {
    const size_t a = utf16Length(account);
    if (QDStringTool::isBlankString(account) || a < 4 || a > 12) return std::string(kAccountLengthMessage);
    return checkPassword(password);
}

std::optional<std::string> checkPassword(const std::string& password) {
    const size_t p = utf16Length(password);
    if (QDStringTool::isBlankString(password) || p < 6 || p > 12) return std::string(kPasswordLengthMessage);
    return std::nullopt;
}

std::optional<std::string> checkCodeAndPassword(const std::string& code, const std::string& password) {
    if (QDStringTool::isBlankString(code) || utf16Length(code) != 4) return std::string(kCodeLengthMessage);
    return checkPassword(password);
}

bool isPhoneNumber(const std::string& text) {
    return !QDStringTool::isBlankString(text) && utf16Length(text) == 11 && text[0] == '1';
}

void appendDigit(TextField* field, int digit, size_t maxLength) {
    if (!field || utf16Length(field->text()) >= maxLength) return;
    field->setText(field->text() + std::to_string(digit));
}

void dropLastCharacter(TextField* field) {
    if (!field || field->text().empty()) return;
    std::string text = field->text();
    // The cut is in bytes, as resize expects, not in UTF-16 units.
    text.resize(text.size() - lastCharacterBytes(text));
    field->setText(std::move(text));
}

}  // namespace sdk
