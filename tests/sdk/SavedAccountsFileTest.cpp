// Saved accounts in the platform's user-defaults file: kept across a reopen, whole after a write
// that dies before its rename, private to the user, and never holding a password in the clear.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SdkRig.h"
#include "platform/AtomicFile.h"
#include "platform/UserDefaults.h"
#include "sdk/core/QDUserDefaultsTool.h"
#include "sdk/core/UserDefaultsStore.h"

namespace {

using sdk::QDUserDefaultsTool;

// Gives each test a directory of its own, so the listing shows nothing but what that test's writes
// left behind. The facades come from open() and work on defaults_, which the fixture owns and
// which therefore has to stay in place while a facade is in use.
class SavedAccountsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "sdk_records.XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own buffer. dir_ is
        // set only after success; if this fails, the test body is skipped and TearDown has no
        // directory to remove.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
    }
    void TearDown() override {
        // The hook is set through a free function and would otherwise stay in force for later
        // tests in the same process.
        setAtomicWriteHookForTesting(nullptr);
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing.
        std::filesystem::remove_all(dir_, ec);
    }

    std::string path() const { return dir_ + "/prefs.plist"; }

    // A facade over a fresh open of the file, as after a restart.
    std::unique_ptr<sdk::qdsdk> open() {
        // The new file is opened before the assignment destroys the old UserDefaults, so a change
        // is seen only if it had reached the disk by then. A facade from an earlier call must be
        // gone already, which is why the tests keep the first one in a block.
        defaults_ = UserDefaults::open(path());
        sdk::SdkServices services;
        services.store = std::make_unique<sdk::UserDefaultsStore>(*defaults_);
        services.device = std::make_unique<support_sdk::FakeSdkDevice>();
        services.transport = std::make_unique<support_sdk::ScriptedTransport>();
        return std::make_unique<sdk::qdsdk>(std::move(services), support_sdk::SdkRig::defaultSettings());
    }

    // Reads the raw bytes past UserDefaults, so the search for clear passwords does not depend on
    // the code under test.
    std::string fileText() const {
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The order of a directory listing is unspecified, so comparing it with a fixed list works
    // only for a single name.
    std::vector<std::string> filesInDir() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
        return names;
    }

    std::string dir_;
    std::unique_ptr<UserDefaults> defaults_;
};

TEST_F(SavedAccountsFileTest, RecordsSurviveAReopenInAPrivateFileWithoutClearPasswords) {
    {
        auto facade = open();
        QDUserDefaultsTool tool(*facade);
        tool.saveDataWithAccount("walker", "secret1");
        tool.saveDataWithAccount("alice", "hidden2");
        tool.updateLastLoginWithAccount("walker", "secret1");
        tool.updateGuestAccount("guest001");
        tool.deleteSelectedAccount("alice");
        EXPECT_EQ(tool.getLoginImei(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    }
    auto facade = open();
    QDUserDefaultsTool tool(*facade);
    EXPECT_EQ(tool.savedAccounts(), std::vector<std::string>{"walker"});
    EXPECT_EQ(tool.savedPassword("walker"), "secret1");
    EXPECT_EQ(tool.decipher(tool.lastLoginInfo()->at("password")), "secret1");
    EXPECT_EQ(tool.getGuestAccount(), "guest001");
    // A new facade does not load the device id by itself; the getLoginImei() call below brings it
    // in.
    EXPECT_EQ(facade->loginInfo().imei, std::nullopt);
    EXPECT_EQ(tool.getLoginImei(), "0F8FAD5B-D9CB-469F-A165-70867728950E");

    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = fileText();
    // Shows first that a known key can be found in the bytes. Without that, not finding the
    // passwords would prove little.
    EXPECT_NE(text.find("qdAccountInfo"), std::string::npos);
    EXPECT_EQ(text.find("secret1"), std::string::npos);
    EXPECT_EQ(text.find("hidden2"), std::string::npos);
}

// _exit ends the process on the spot, with no destructors or exit handlers that could still finish
// or tidy up the write. Status 3 is what the test waits for, so a child ending in another way
// fails it.
void dieBeforeRename(const char*) {
    _exit(3);
}

TEST_F(SavedAccountsFileTest, AWriteThatDiesBeforeItsRenameLeavesTheOldRecords) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's directory
    {
        auto facade = open();
        QDUserDefaultsTool(*facade).saveDataWithAccount("walker", "secret1");
    }
    // The statement runs in a forked child, so the hook and the child's defaults_ never touch the
    // parent. The hook is set only after open(), so it meets the save and not the opening.
    EXPECT_EXIT(
        {
            auto facade = open();
            setAtomicWriteHookForTesting(dieBeforeRename);
            QDUserDefaultsTool(*facade).saveDataWithAccount("walker", "changed9");
        },
        ::testing::ExitedWithCode(3), "");
    auto facade = open();
    QDUserDefaultsTool tool(*facade);
    EXPECT_EQ(tool.savedAccounts(), std::vector<std::string>{"walker"});
    EXPECT_EQ(tool.savedPassword("walker"), "secret1");
    // Opening removed what the dead writer left.
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"prefs.plist"});
}

// The wrong values are put in through defaults_, beneath the tool, which is why open() comes
// first: it creates defaults_.
TEST_F(SavedAccountsFileTest, ValuesOfAnotherTypeReadAsAbsent) {
    auto facade = open();
    ASSERT_TRUE(defaults_->setString("qdAccountInfo", "not a dictionary"));
    ASSERT_TRUE(defaults_->setDictionary(
        "qdLastLoginInfo", {{"loginType", PropertyValue::integer(1)}, {"account", PropertyValue::string("walker")}}));
    ASSERT_TRUE(defaults_->setInteger("qdGuestInfo", 7));
    QDUserDefaultsTool tool(*facade);
    EXPECT_TRUE(tool.savedAccounts().empty());
    // Only the member of another type is left out; the text beside it is still read.
    EXPECT_EQ(tool.lastLoginInfo(), (sdk::TextDictionary{{"account", "walker"}}));
    EXPECT_TRUE(tool.isGuestFirstLogin());
    // Deleting the account of a record whose type is not "account" leaves that record alone.
    tool.deleteSelectedAccount("walker");
    EXPECT_EQ(tool.lastLoginInfo(), (sdk::TextDictionary{{"account", "walker"}}));
    // The string in qdAccountInfo does not stand in the way: saving puts a dictionary in its
    // place.
    tool.saveDataWithAccount("walker", "secret1");
    EXPECT_EQ(tool.savedAccounts(), std::vector<std::string>{"walker"});
}

}  // namespace
