/*
 * Keeps the SDK's login records in the defaults store, each a dictionary of texts under its own
 * key. Changes to saved accounts and the last login read the whole record, alter it and write it
 * back, because the store replaces a record as a unit. Passwords pass through encipher on the way
 * in and decipher on the way out, both using the key text of the settings, so changing that text
 * affects passwords already stored. The device id is also held in the session's login info, which
 * is consulted before the store.
 */
#include "sdk/core/QDUserDefaultsTool.h"

#include "engine_util/PlatformServices.h"
#include "sdk/core/Des_Base64.h"
#include "sdk/core/QDStringTool.h"
#include "sdk/core/qdsdk.h"

namespace sdk {

namespace {

constexpr const char* kLoginType = "loginType";
constexpr const char* kLoginTypeAccount = "account";
constexpr const char* kAccount = "account";
constexpr const char* kPassword = "password";
constexpr const char* kGuestAccount = "guestAccount";

}  // namespace

std::string QDUserDefaultsTool::encipher(const std::string& password) {
    const std::string& key = sdk_.settings().passwordKeyText;
    // Without a key text the callers still write their entry, with "" as the password, so the
    // account name is remembered and the password is not.
    if (key.empty() && !password.empty()) {
        platformLog("qdsdk: no password key text is set, the password is not kept\n");
        return "";
    }
    return Des_Base64::base64StringFromText(password, key);
}

std::optional<std::string> QDUserDefaultsTool::decipher(const std::string& stored) {
    const std::string& key = sdk_.settings().passwordKeyText;
    // Mirrors encipher: without a key text, a stored password gives nothing rather than a wrong
    // text.
    if (key.empty() && !stored.empty()) return std::nullopt;
    return Des_Base64::textFromBase64String(stored, key);
}

void QDUserDefaultsTool::saveDataWithAccount(const std::string& account, const std::string& password) {
    // Starts from the existing record so that the other accounts survive the write; the first save
    // starts from an empty one.
    TextDictionary accounts = sdk_.store().dictionary(kAccountInfoKey).value_or(TextDictionary{});
    accounts[account] = encipher(password);
    sdk_.store().setDictionary(kAccountInfoKey, accounts);
}

void QDUserDefaultsTool::updateLastLoginWithAccount(const std::string& account, const std::string& password) {
    TextDictionary record = sdk_.store().dictionary(kLastLoginInfoKey).value_or(TextDictionary{});
    record[kLoginType] = kLoginTypeAccount;
    record[kAccount] = account;
    record[kPassword] = encipher(password);
    sdk_.store().setDictionary(kLastLoginInfoKey, record);
}

void QDUserDefaultsTool::deleteSelectedAccount(const std::string& account) {
    DefaultsStore& store = sdk_.store();
    // An absent record is left absent instead of being created empty.
    if (auto accounts = store.dictionary(kAccountInfoKey)) {
        accounts->erase(account);
        store.setDictionary(kAccountInfoKey, *accounts);
    }
    auto record = store.dictionary(kLastLoginInfoKey);
    if (!record) return;
    auto type = record->find(kLoginType);
    auto last = record->find(kAccount);
    // The last login is touched only if it was an account login by this same account; another
    // login type or another account keeps its record.
    if (type == record->end() || type->second != kLoginTypeAccount || last == record->end() || last->second != account)
        return;
    // loginType stays, so the record still exists afterwards but has no account or password.
    // Readers of lastLoginInfo must expect that.
    record->erase(kAccount);
    record->erase(kPassword);
    store.setDictionary(kLastLoginInfoKey, *record);
}

void QDUserDefaultsTool::updateGuestAccount(const std::string& account) {
    sdk_.store().setDictionary(kGuestInfoKey, TextDictionary{{kGuestAccount, account}});
}

bool QDUserDefaultsTool::isGuestFirstLogin() {
    // Tests that the record exists, not what it holds: even an empty guest account makes this
    // false, and deleteGuestInfo makes it true again.
    return !sdk_.store().dictionary(kGuestInfoKey).has_value();
}

void QDUserDefaultsTool::deleteGuestInfo() {
    sdk_.store().remove(kGuestInfoKey);
}

std::string QDUserDefaultsTool::getGuestAccount() {
    auto record = sdk_.store().dictionary(kGuestInfoKey);
    if (!record) return "";
    auto it = record->find(kGuestAccount);
    return it == record->end() ? std::string() : it->second;
}

std::string QDUserDefaultsTool::getLoginImei() {
    // A reference into the session's login info, so the assignments to cached below also serve
    // later calls.
    auto& cached = sdk_.loginInfo().imei;
    if (!QDStringTool::isBlankString(cached)) return *cached;
    if (auto record = sdk_.store().dictionary(kLoginImeiKey)) {
        auto it = record->find(kLoginImeiKey);
        // A blank stored id counts as missing and is replaced further down.
        if (it != record->end() && !QDStringTool::isBlankString(it->second)) {
            cached = it->second;
            return it->second;
        }
    }
    SdkDevice& device = sdk_.device();
    auto vendor = device.vendorIdentifier();
    std::string id = vendor ? *vendor : device.newUuid();
    // Reached when the vendor identifier is present but blank, or the new UUID is blank. The
    // substitute is "autoimei", the 17-digit date-time and a number from 0 to 98.
    if (QDStringTool::isBlankString(id))
        id = "autoimei" + QDStringTool::getCurDateTime(device) + std::to_string(device.random32() % 99);
    cached = id;
    // Writing the id back lets later sessions find it above instead of making another one.
    sdk_.store().setDictionary(kLoginImeiKey, TextDictionary{{kLoginImeiKey, id}});
    return id;
}

std::vector<std::string> QDUserDefaultsTool::savedAccounts() {
    std::vector<std::string> out;
    if (auto accounts = sdk_.store().dictionary(kAccountInfoKey)) {
        for (const auto& [account, stored] : *accounts) out.push_back(account);
    }
    return out;
}

std::optional<std::string> QDUserDefaultsTool::savedPassword(const std::string& account) {
    auto accounts = sdk_.store().dictionary(kAccountInfoKey);
    if (!accounts) return std::nullopt;
    auto it = accounts->find(account);
    if (it == accounts->end()) return std::nullopt;
    return decipher(it->second);
}

std::optional<TextDictionary> QDUserDefaultsTool::lastLoginInfo() {
    return sdk_.store().dictionary(kLastLoginInfoKey);
}

}  // namespace sdk
