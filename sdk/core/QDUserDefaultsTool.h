#pragma once
// The SDK's records in the user defaults, and their only writer: saved accounts ("qdAccountInfo",
// account to enciphered password), the last login ("qdLastLoginInfo"), the guest account
// ("qdGuestInfo") and the device id ("qdLoginImei"). Passwords are enciphered with the key text of
// the settings. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "sdk/core/DefaultsStore.h"

namespace sdk {

class qdsdk;

inline constexpr const char* kAccountInfoKey = "qdAccountInfo";
inline constexpr const char* kLastLoginInfoKey = "qdLastLoginInfo";
inline constexpr const char* kGuestInfoKey = "qdGuestInfo";
inline constexpr const char* kLoginImeiKey = "qdLoginImei";

class QDUserDefaultsTool {
public:
    explicit QDUserDefaultsTool(qdsdk& sdk) : sdk_(sdk) {}

    // Sets account to the enciphered password in the saved accounts, replacing an older entry.
    void saveDataWithAccount(const std::string& account, const std::string& password);
    // Sets "loginType" to "account", "account" and "password" (enciphered) in the last-login record,
    // keeping its other keys.
    void updateLastLoginWithAccount(const std::string& account, const std::string& password);
    // Removes the account from the saved accounts; when it is the account of the last login, also
    // removes "account" and "password" from that record.
    void deleteSelectedAccount(const std::string& account);
    void updateGuestAccount(const std::string& account);
    bool isGuestFirstLogin();
    void deleteGuestInfo();
    // The stored guest account, or "".
    std::string getGuestAccount();
    // The device id: the session's, else the stored one, else made once and stored.
    std::string getLoginImei();

    // Readers for the login panel: the saved accounts in account order, and the password of a saved
    // account or of the last login deciphered (nothing when absent or unreadable).
    std::vector<std::string> savedAccounts();
    std::optional<std::string> savedPassword(const std::string& account);
    std::optional<TextDictionary> lastLoginInfo();
    std::optional<std::string> decipher(const std::string& stored);

private:
    std::string encipher(const std::string& password);

    qdsdk& sdk_;
};

}  // namespace sdk
