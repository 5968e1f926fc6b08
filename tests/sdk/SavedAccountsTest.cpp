// The SDK's records: saved accounts, the last login, the guest account and the device id, with the
// enciphered passwords, kept across a reopen of the records.

#include <gtest/gtest.h>

#include <cctype>

#include "SdkRig.h"
#include "log/LogCapture.h"
#include "sdk/core/Des_Base64.h"
#include "sdk/core/QDUserDefaultsTool.h"

namespace {

using sdk::QDUserDefaultsTool;
using sdk::TextDictionary;
using support_sdk::SdkRig;

// "autoimei", 17 digits of date and time, then one or two digits.
bool isDatedId(const std::string& id) {
    // The prefix has 8 characters and the digits number 17 + 1 or 17 + 2, so valid lengths are 26
    // and 27. The last part varies because a remainder of 99 runs from 0 to 98 and is not padded.
    if (id.rfind("autoimei", 0) != 0 || id.size() < 8 + 18 || id.size() > 8 + 19) return false;
    for (size_t i = 8; i < id.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// Works as an expected value because the same password under the same key gives the same text each
// time.
std::string enciphered(const std::string& password) {
    return sdk::Des_Base64::base64StringFromText(password, support_sdk::kRigPasswordKey);
}

// The order comes from the account names, not from the saves: walker is saved first and listed
// second. Saving walker again replaces its password without adding an entry.
TEST(SavedAccounts, KeepOneEntryPerAccountInAccountOrderAcrossAReopen) {
    SdkRig rig;
    {
        QDUserDefaultsTool tool(*rig.sdk);
        tool.saveDataWithAccount("walker", "first1");
        tool.saveDataWithAccount("alice", "alice1");
        tool.saveDataWithAccount("zed_9", "zed999");
        tool.saveDataWithAccount("walker", "second2");
    }
    // The first tool is confined to the block above and a second is made below, so none is used
    // across the reopening.
    rig.reopen();
    QDUserDefaultsTool tool(*rig.sdk);
    EXPECT_EQ(tool.savedAccounts(), (std::vector<std::string>{"alice", "walker", "zed_9"}));
    EXPECT_EQ(tool.savedPassword("walker"), "second2");
    // Read from the records directly, to show that the cipher text is what is stored and not
    // merely what the tool gives back.
    EXPECT_EQ(rig.records.dictionary("qdAccountInfo"),
              (TextDictionary{{"alice", enciphered("alice1")},
                              {"walker", enciphered("second2")},
                              {"zed_9", enciphered("zed999")}}));
    EXPECT_EQ(tool.savedPassword("nobody"), std::nullopt);
}

// Deleting walker, who logged in last, takes account and password out of qdLastLoginInfo and
// leaves loginType and extra. Deleting alice, or ghost who was never saved, leaves that record as
// it was.
TEST(SavedAccounts, DeletingTheLastLoginAccountEmptiesThatRecordButKeepsIt) {
    struct Case {
        const char* name;
        std::string deleted;
        TextDictionary lastLogin;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {"the last login's account",
         "walker",
         {{"loginType", "account"}, {"extra", "kept"}},
         {"alice"}},
        {"another account",
         "alice",
         {{"loginType", "account"}, {"extra", "kept"}, {"account", "walker"}, {"password", enciphered("walker1")}},
         {"walker"}},
        {"an account that was never saved",
         "ghost",
         {{"loginType", "account"}, {"extra", "kept"}, {"account", "walker"}, {"password", enciphered("walker1")}},
         {"alice", "walker"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdkRig rig;
        // Seeds a member the tool does not know. It has to outlive both the update and the
        // deletion, so neither may write the record from scratch.
        rig.records.setDictionary("qdLastLoginInfo", {{"extra", "kept"}});
        QDUserDefaultsTool tool(*rig.sdk);
        tool.saveDataWithAccount("alice", "alice1");
        tool.saveDataWithAccount("walker", "walker1");
        tool.updateLastLoginWithAccount("walker", "walker1");
        tool.deleteSelectedAccount(c.deleted);
        EXPECT_EQ(tool.lastLoginInfo(), c.lastLogin);
        EXPECT_EQ(tool.savedAccounts(), c.remaining);
    }
}

// A caller can tell a password that cannot be read from one that is merely empty: the first gives
// no value at all.
TEST(SavedAccounts, ARecordThatDoesNotDecipherGivesNoPassword) {
    SdkRig rig;
    // The first entry holds a character outside the Base64 alphabet, so it fails before any
    // deciphering; the second is sound Base64 and fails only at the key.
    rig.records.setDictionary("qdAccountInfo", {{"broken", "not*base64"}, {"other-key", "sHTd/9exYuk="}, {"none", ""}});
    QDUserDefaultsTool tool(*rig.sdk);
    EXPECT_EQ(tool.savedPassword("broken"), std::nullopt);
    // Enciphered under "abcdefgh", not under the rig's key.
    EXPECT_EQ(tool.savedPassword("other-key"), std::nullopt);
    EXPECT_EQ(tool.savedPassword("none"), "");
}

// Without key text the account is still recorded, but its password is dropped rather than written
// in the clear. The same holds for the last login.
TEST(SavedAccounts, WithoutAKeyTextPasswordsAreNotKept) {
    sdk::SdkSettings settings = SdkRig::defaultSettings();
    settings.passwordKeyText.clear();
    SdkRig rig(settings);
    // Set up before the saves, as the line it must catch is logged while they run.
    LogCapture log;
    QDUserDefaultsTool tool(*rig.sdk);
    tool.saveDataWithAccount("walker", "secret1");
    tool.updateLastLoginWithAccount("walker", "secret1");
    EXPECT_EQ(rig.records.dictionary("qdAccountInfo"), (TextDictionary{{"walker", ""}}));
    EXPECT_EQ(tool.lastLoginInfo()->at("password"), "");
    EXPECT_EQ(tool.savedPassword("walker"), "");
    EXPECT_TRUE(log.contains("no password key text"));
    // The log is checked too, so the message about the missing key may not quote the password it
    // concerns.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret1"), std::string::npos);
}

// The "first login" state is simply the absence of a guest record: true at the start, false after
// an update, true again after the deletion.
TEST(GuestAccount, IsKeptUntilDeleted) {
    SdkRig rig;
    QDUserDefaultsTool tool(*rig.sdk);
    EXPECT_TRUE(tool.isGuestFirstLogin());
    EXPECT_EQ(tool.getGuestAccount(), "");
    // Planted to show that an update replaces the whole record: "other" is gone afterwards, unlike
    // the extra members of the last login record.
    rig.records.setDictionary("qdGuestInfo", {{"guestAccount", "old"}, {"other", "x"}});
    tool.updateGuestAccount("guest001");
    EXPECT_EQ(rig.records.dictionary("qdGuestInfo"), (TextDictionary{{"guestAccount", "guest001"}}));
    EXPECT_FALSE(tool.isGuestFirstLogin());
    EXPECT_EQ(tool.getGuestAccount(), "guest001");
    tool.deleteGuestInfo();
    EXPECT_TRUE(tool.isGuestFirstLogin());
    EXPECT_EQ(tool.getGuestAccount(), "");
}

// The id is taken from the vendor id, else from a new UUID, else built from the clock and a random
// number. Whichever it is, it is stored at once and read back from then on.
TEST(DeviceId, IsMadeOncePerInstallationAndSurvivesARestart) {
    struct Case {
        const char* name;
        std::optional<std::string> vendorId;
        std::string uuid;
        const char* expected;  // null: the dated form
    };
    // The UUID must not be used while there is a vendor id: the first row sets it to "unused",
    // which would show up in the result.
    const Case cases[] = {
        {"vendor id", "A1B2C3D4-0000-4000-8000-000000000001", "unused", "A1B2C3D4-0000-4000-8000-000000000001"},
        {"new UUID without a vendor id", std::nullopt, "0F8FAD5B-D9CB-469F-A165-70867728950E",
         "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"blank id falls back to the dated form", " ", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdkRig rig;
        rig.device->vendorId = c.vendorId;
        rig.device->uuid = c.uuid;
        rig.device->random = 4000000000u;  // 4000000000 % 99 == 40
        const std::string id = QDUserDefaultsTool(*rig.sdk).getLoginImei();
        if (c.expected) {
            EXPECT_EQ(id, c.expected);
        } else {
            EXPECT_TRUE(isDatedId(id)) << id;
        }
        // The id is also put into the facade's login info, so the record and the facade have to
        // agree.
        EXPECT_EQ(rig.sdk->loginInfo().imei, id);
        EXPECT_EQ(rig.records.dictionary("qdLoginImei"), (TextDictionary{{"qdLoginImei", id}}));

        rig.reopen();
        // A different vendor id is offered after the restart. Getting the old id back proves that
        // the stored record wins over making a new one.
        rig.device->vendorId = "FFFFFFFF-0000-4000-8000-000000000009";
        EXPECT_EQ(QDUserDefaultsTool(*rig.sdk).getLoginImei(), id);
    }
    SdkRig rig;
    rig.device->vendorId = "";
    rig.device->random = 4000000000u;
    // Two seconds before a new year in UTC, so the time zone can change even the year in the
    // digits. Hence only the prefix and the last five digits are compared, which no zone alters;
    // 007 also shows that milliseconds are padded to three digits.
    rig.device->time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1546300798007LL));
    const std::string id = QDUserDefaultsTool(*rig.sdk).getLoginImei();
    EXPECT_EQ(id.substr(0, 8), "autoimei");
    EXPECT_EQ(id.substr(id.size() - 5), "00740");  // milliseconds 007, then 40
}

}  // namespace
