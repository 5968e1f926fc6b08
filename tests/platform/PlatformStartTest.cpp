// Start-up of the stand-in: options from flags and the environment, the directory tree under one
// root with a private temporary directory, the bundle and its lookups, the engine's paths.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine_util/PlatformServices.h"
#include "platform/Bundle.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"
#include "TestFiles.h"

namespace {

// Checks start-up from option parsing to the installed directories and bundle, against real files
// in temporary folders. Options are read under environment variables that are set for one case and
// then restored. The start tests build a small bundle, call startPlatform and then inspect both
// the disk and the process-wide state it installs: the application directories, the main bundle,
// the standard defaults and the engine's path strings. That state outlives a call, which is how
// the failure tests can show that a refused start leaves the earlier one in place. Bundle lookups
// are also tested on a bundle opened directly, without a start.
const char kInfoPlist[] =
    "<plist version=\"1.0\"><dict>"
    "<key>CFBundleIdentifier</key><string>com.example.client</string>"
    "<key>CFBundleShortVersionString</key><string>1.2.3</string>"
    "<key>CFBundleVersion</key><string>45</string>"
    "<key>CFBundleName</key><string>Client</string>"
    "<key>Number</key><integer>7</integer>"
    "</dict></plist>";

mode_t modeOf(const std::string& path) {
    // Uses lstat so that a symbolic link is reported as a link and not as the directory it points
    // to. A path that cannot be examined gives 0, which fails the directory check.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Copies the old value now, because the setenv or unsetenv below may invalidate the
        // pointer that getenv returned.
        if (old) old_ = old;
        // Kept apart from old_ so that a variable that was set but empty is restored as empty,
        // while one that was absent is unset again.
        had_ = old != nullptr;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Holds the pointer without copying the text, so the name must outlive the object; the callers
    // here pass string literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PlatformOptionsTest, FlagsWinOverTheEnvironmentWhichWinsOverTheDefaults) {
    const struct {
        const char* name;
        std::vector<const char*> args;
        const char* envRoot;
        const char* envBundle;
        std::string root;
        std::string bundle;
    } cases[] = {
        {"flags", {"prog", "--app-root=/r", "other", "--bundle=/b"}, "/er", "/eb", "/r", "/b"},
        {"environment", {"prog", "other"}, "/er", "/eb", "/er", "/eb"},
        {"mixed", {"prog", "--bundle=/b"}, "/er", nullptr, "/er", "/b"},
        {"empty flag falls through", {"prog", "--app-root="}, "/er", nullptr, "/er", defaultBundlePath()},
        {"defaults", {"prog"}, nullptr, nullptr, defaultAppRoot(), defaultBundlePath()},
    };
    for (const auto& c : cases) {
        // A null value in the table unsets the variable. Both objects end with the iteration, so
        // no case sees the settings of the one before it.
        ScopedEnv root("GAME_CLIENT_ROOT", c.envRoot);
        ScopedEnv bundle("GAME_CLIENT_BUNDLE", c.envBundle);
        const PlatformOptions o = readPlatformOptions(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(o.appRoot, c.root) << c.name;
        EXPECT_EQ(o.bundlePath, c.bundle) << c.name;
    }
}

TEST(PlatformOptionsTest, TheDefaultRootFollowsTheDataHome) {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    EXPECT_EQ(defaultAppRoot(), "/data/game_client");
    // Shadows the setting above for the rest of the test. Destruction runs in reverse order, so
    // this object puts /data back first and the earlier one then restores the original value.
    ScopedEnv noData("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(defaultAppRoot(), "/home/u/.local/share/game_client");
}

class PlatformStartTest : public ::testing::Test {
protected:
    PlatformStartTest() {
        writeTextFile(bundleDir.file("Info.plist"), kInfoPlist);
        writeTextFile(bundleDir.file("logo.jpg"), "jpg");
        writeTextFile(bundleDir.file("noext"), "x");
        // A directory named like an image, to check that a resource lookup does not take it for a
        // file.
        std::filesystem::create_directories(bundleDir.file("folder.png"));
    }
    // Nothing creates this folder in the constructor, so a start has to make the whole tree
    // itself.
    std::string root() const { return rootDir.file("app"); }

    TempDir rootDir;
    TempDir bundleDir;
};

TEST_F(PlatformStartTest, MakesTheTreeUnderTheRootAndInstallsItsPaths) {
    std::string error;
    // The trailing slash must be dropped: the root reported below has none, and the other paths
    // are built from it.
    ASSERT_TRUE(startPlatform({root() + "/", bundleDir.path()}, &error)) << error;

    const AppDirectories dirs = appDirectories();
    EXPECT_EQ(dirs.root, root());
    for (const std::string& d : {dirs.documents, dirs.library, dirs.preferences, dirs.caches, dirs.temporary}) {
        EXPECT_TRUE(S_ISDIR(modeOf(d))) << d;
    }
    EXPECT_EQ(dirs.documents, root() + "/Documents");
    EXPECT_EQ(modeOf(dirs.temporary) & 0777, 0700u);
    EXPECT_STREQ(getDocumentPathCString(), (root() + "/Documents").c_str());
    EXPECT_STREQ(getTemporaryPathCString(), (root() + "/tmp").c_str());
    EXPECT_STREQ(getResourcesPathCString(), bundleDir.path().c_str());

    // The file name comes from the bundle identifier, so the defaults depend on the bundle's
    // information having been read.
    EXPECT_EQ(UserDefaults::standard().path(), root() + "/Library/Preferences/com.example.client.plist");
    EXPECT_TRUE(UserDefaults::standard().setString("k", "v"));
    EXPECT_EQ(Bundle::main().identifier(), "com.example.client");
    EXPECT_EQ(Bundle::main().shortVersion(), "1.2.3");
    EXPECT_EQ(Bundle::main().version(), "45");
    EXPECT_EQ(Bundle::main().name(), "Client");
    // Number is an integer in the list, and infoString answers for strings without converting
    // other types.
    EXPECT_FALSE(Bundle::main().infoString("Number"));
}

TEST_F(PlatformStartTest, ATemporaryDirectoryOpenToOthersIsMadePrivateAndALinkIsRefused) {
    std::filesystem::create_directories(root() + "/tmp");
    ::chmod((root() + "/tmp").c_str(), 0777);
    ASSERT_TRUE(startPlatform({root(), bundleDir.path()}));
    EXPECT_EQ(modeOf(root() + "/tmp") & 0777, 0700u);

    const std::string other = rootDir.file("other");
    std::filesystem::create_directories(other + "/real");
    // The link leads to a real directory, so a check that followed links would accept it; the
    // start must refuse it all the same.
    std::filesystem::create_directory_symlink(other + "/real", other + "/tmp");
    std::string error;
    EXPECT_FALSE(startPlatform({other, bundleDir.path()}, &error));
    EXPECT_NE(error.find("not a directory of its own"), std::string::npos) << error;
    EXPECT_EQ(appDirectories().root, root());  // the earlier start still stands
}

TEST_F(PlatformStartTest, AMissingBundleFolderFailsAndReplacesNothing) {
    ASSERT_TRUE(startPlatform({root(), bundleDir.path()}));
    std::string error;
    // Both the root and the bundle differ from the first start, so the two checks at the end would
    // notice either one being replaced.
    EXPECT_FALSE(startPlatform({rootDir.file("second"), bundleDir.file("missing")}, &error));
    EXPECT_NE(error.find("no bundle folder"), std::string::npos) << error;
    EXPECT_EQ(Bundle::main().resourcePath(), bundleDir.path());
    EXPECT_EQ(appDirectories().root, root());
}

TEST_F(PlatformStartTest, BundleFindsOnlyRegularFilesAndReadsPropertyListsAnew) {
    std::unique_ptr<Bundle> b = Bundle::open(bundleDir.path());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pathForResource("logo", "jpg"), bundleDir.file("logo.jpg"));
    EXPECT_EQ(b->pathForResource("noext", ""), bundleDir.file("noext"));
    // An empty extension means the exact name, so logo does not match logo.jpg.
    EXPECT_EQ(b->pathForResource("logo", ""), "");
    EXPECT_EQ(b->pathForResource("folder", "png"), "");
    EXPECT_EQ(b->pathForResource("", "jpg"), "");

    // The list does not exist yet and the answer is empty. After that the same bundle object reads
    // the integer 3 and, once the file is rewritten, the string 4, so neither the absence nor the
    // first content was cached.
    EXPECT_FALSE(b->propertyList("subChannel"));
    writeTextFile(bundleDir.file("subChannel.plist"),
                  "<plist><dict><key>subid</key><integer>3</integer></dict></plist>");
    EXPECT_EQ(b->propertyList("subChannel")->find("subid")->asInteger(), 3);
    writeTextFile(bundleDir.file("subChannel.plist"),
                  "<plist><dict><key>subid</key><string>4</string></dict></plist>");
    EXPECT_EQ(*b->propertyList("subChannel")->find("subid")->asString(), "4");
    // This bundle holds no translations, so the key itself comes back.
    EXPECT_EQ(b->localizedString("温馨提示"), "温馨提示");
}

TEST_F(PlatformStartTest, ADamagedInfoListLeavesTheInformationEmpty) {
    // The elements are left unclosed, so the list cannot be parsed. The bundle must still open,
    // with empty information and an empty identifier.
    writeTextFile(bundleDir.file("Info.plist"), "<plist><dict>");
    std::unique_ptr<Bundle> b = Bundle::open(bundleDir.path());
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->infoDictionary().empty());
    EXPECT_EQ(b->identifier(), "");
}

}  // namespace
