#pragma once
// The typing filters and input checks of the panels. Lengths count UTF-16 units of the text as it
// stands (untrimmed), as the platform's texts do.

#include <optional>
#include <string>
#include <string_view>

#include "platform/TextField.h"

namespace sdk {

inline constexpr std::string_view kLettersAndDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::string_view kLettersDigitsAndUnderscore =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

inline constexpr const char* kAccountLengthMessage = "请输入4至12位账号";
inline constexpr const char* kPasswordLengthMessage = "请输入6至12位密码";
inline constexpr const char* kBadPhoneMessage = "请填写正确的手机号";
inline constexpr const char* kCodeLengthMessage = "请输入4位验证码";

// Whether replacing range of current with replacement may stand: the result is at most maxLength
// units long, and every character of the replacement is one of allowed (any character when allowed
// is empty). A deletion passes the character test.
bool acceptsChange(const std::string& current, TextRange range, const std::string& replacement,
                   size_t maxLength, std::string_view allowed);

// The first failure of an account of 4 to 12 and a password of 6 to 12 units, neither blank; nothing
// when both pass.
std::optional<std::string> checkAccountAndPassword(const std::string& account, const std::string& password);
// The password's part of that check.
std::optional<std::string> checkPassword(const std::string& password);
// An SMS code of exactly 4 units, not blank, then the password.
std::optional<std::string> checkCodeAndPassword(const std::string& code, const std::string& password);

// A mobile number as the panels accept it: not blank, 11 units, the first of them "1". Only the length
// and the first character are tested.
bool isPhoneNumber(const std::string& text);

// The digit pad's keys on the field being edited (none: nothing): a digit is appended while the text
// is shorter than maxLength units; backspace drops the last character.
void appendDigit(TextField* field, int digit, size_t maxLength);
void dropLastCharacter(TextField* field);

}  // namespace sdk
