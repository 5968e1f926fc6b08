// Constants and device facts: directories, stored values, the stored-version rule, MD5 and time texts,
// the device id, and the facts read from the running system.
#include "shell/Constants.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ShellTestFiles.h"
#include "engine_util/MD5.h"
#include "platform/UserDefaults.h"
#include "shell/Config.h"
#include "shell/DeviceInfo.h"

namespace {

// Checks the static functions of Constants and DeviceInfo against the test's own folders, a
// replaceable device description and the running system. The fixture cases write bundle files
// where they need them and then call start(), after which Constants and the standard UserDefaults
// work on those folders. The device cases steer the answers through hooks for the profile, the
// identity source and the memory figures. infoPlist builds the bundle's version file; a null
// version leaves the version key out, which the stored-version table uses for its rows without a
// bundle version.
std::string infoPlist(const char* shortVersion) {
    return shortVersion ? plistOf({{"CFBundleIdentifier", "com.example.client"},
                                   {"CFBundleShortVersionString", shortVersion}})
                        : plistOf({{"CFBundleIdentifier", "com.example.client"}});
}

// An empty text is refused, so a figure that could not be read does not pass as a number.
bool allOf(const std::string& s, const char* set) {
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}
bool isLowerHex32(const std::string& s) { return s.size() == 32 && allOf(s, "0123456789abcdef"); }
bool isDecimal(const std::string& s) { return allOf(s, "0123456789"); }
// An upper-case UUID text; version 4 of the standard's variant when v4.
bool isUuidText(const std::string& s, bool v4 = false) {
    // The 36 characters are 32 hex digits in groups of 8-4-4-4-12 with four dashes between them.
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The conditional binds more loosely than ||, so both digit tests belong to the branch
        // without a dash. islower is reached only for characters that are already known to be hex
        // digits. The cast is needed because isxdigit is undefined for negative char values.
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])) || std::islower(s[i])) return false;
    }
    // Character 14 opens the third group and holds the version, character 19 opens the fourth and
    // holds the variant, whose two fixed top bits leave 8, 9, A or B.
    return !v4 || (s[14] == '4' && std::string("89AB").find(s[19]) != std::string::npos);
}

class ConstantsTest : public ShellRootTest {};

TEST_F(ConstantsTest, DirectoriesAreThoseOfThePlatform) {
    bundleFile("Info.plist", infoPlist("1.0.0"));
    bundleFile("assets.zip", "PK");
    start();
    EXPECT_EQ(Constants::getDocumentPath(), documents());
    EXPECT_EQ(Constants::getTmpPath(), root() + "/tmp");
    EXPECT_EQ(Constants::getResourcesPath(), bundle());
    EXPECT_EQ(Constants::getResApkPath(), bundle() + "/assets.zip");
}

TEST_F(ConstantsTest, ConfigValuesNeedAKeyAndAValue) {
    start();
    EXPECT_TRUE(Constants::setConfigValue("k", PropertyValue::string("v")));
    EXPECT_EQ(Constants::getConfigValue("k"), PropertyValue::string("v"));
    EXPECT_FALSE(Constants::setConfigValue("", PropertyValue::string("v")));
    // A none value is refused and does not act as a removal: the "v" stored before has to survive,
    // as the next line checks.
    EXPECT_FALSE(Constants::setConfigValue("k", PropertyValue()));
    EXPECT_EQ(Constants::getConfigValue("k"), PropertyValue::string("v")) << "a none value stores nothing";
    EXPECT_TRUE(Constants::getConfigValue("").isNone());
    // Removing the empty key has to be harmless; the real key goes only with the next call.
    Constants::removeConfigValue("");
    Constants::removeConfigValue("k");
    EXPECT_TRUE(Constants::getConfigValue("k").isNone());
    // Written through to the defaults file at once.
    EXPECT_TRUE(Constants::setConfigValue("kept", PropertyValue::integer(3)));
    // A second object opened on the same path knows only what is in the file, so it proves the
    // write happened without any explicit save.
    auto reopened = UserDefaults::open(UserDefaults::standard().path());
    EXPECT_EQ(reopened->integer("kept"), 3);
}

TEST_F(ConstantsTest, TheStoredVersionFollowsTheBundleOnFirstStartsAndNewerBundles) {
    // The rows pin these rules. Without a bundle version nothing changes. Otherwise a reset
    // happens when no old bundle version is stored, when the cover mark is another than "3", or
    // when the bundle is newer than the old bundle version. In all other rows the stored version
    // is the answer.
    const struct {
        const char* name;
        const char* stored;  // "appVersion"
        // This, and not the stored version, is what the bundle is compared with. In the row "newer
        // bundle", 1.0.1 beats the old 1.0.0 and becomes the answer although 1.0.5 was stored.
        // Parts compare as numbers: 1.10 is newer than 1.9, which a text comparison would turn
        // round.
        const char* old;     // "OldBundleVersion"
        const char* cover;   // "IPA_COVER"
        const char* bundle;  // CFBundleShortVersionString
        // Null stands for no answer at all, as when neither a stored nor a bundle version exists
        // to fall back on, or when no bundle version meets a first start.
        const char* answer;
        bool reset;  // assets deleted, the three keys rewritten
    } cases[] = {
        {"first start", "1.0.5", nullptr, nullptr, "1.0.0", "1.0.0", true},
        {"first start with the mark", nullptr, nullptr, "3", "1.0.0", "1.0.0", true},
        {"same bundle", "1.0.5", "1.0.0", "3", "1.0.0", "1.0.5", false},
        {"newer bundle", "1.0.5", "1.0.0", "3", "1.0.1", "1.0.1", true},
        {"older bundle", "1.0.5", "1.0.0", "3", "0.9.9", "1.0.5", false},
        {"newer bundle with a two-digit part", "1.9.5", "1.9", "3", "1.10", "1.10", true},
        {"a newer major number beats a longer text", "1.10.5", "1.10", "3", "2.0", "2.0", true},
        {"trailing zero parts are equal", "1.2.5", "1.2.0", "3", "1.2", "1.2.5", false},
        {"another cover mark", "1.0.5", "1.0.0", "2", "1.0.0", "1.0.0", true},
        {"another cover mark on a first start", "1.0.5", nullptr, "2", "1.0.0", "1.0.0", true},
        {"no bundle version", "1.0.5", "1.0.0", "3", nullptr, "1.0.5", false},
        {"no bundle version on a first start", "1.0.5", nullptr, nullptr, nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bundleFile("Info.plist", infoPlist(c.bundle));
        // Drops the folders and stored values of the previous row before start() sets them up
        // again. The Info.plist written just above must survive this, so the bundle folder has to
        // lie outside root().
        std::filesystem::remove_all(root());
        start();
        UserDefaults& d = UserDefaults::standard();
        // A null column leaves its key unset, which is not the same as storing an empty text: an
        // absent old version is what marks a first start.
        if (c.stored) d.setString("appVersion", c.stored);
        if (c.old) d.setString("OldBundleVersion", c.old);
        if (c.cover) d.setString("IPA_COVER", c.cover);
        // The assets folder is what a reset deletes. The second file lies beside it in Documents
        // and must remain in every row.
        documentsFile("assets/dt5/game.dt5", "patched");
        documentsFile("kept.txt", "not a patch");

        // This getter has side effects: the decision, the deletion and the rewriting of the keys
        // all happen inside this one call, so everything below inspects its results.
        const auto answer = Constants::getAppVersion();
        EXPECT_EQ(answer, c.answer ? std::optional<std::string>(c.answer) : std::nullopt);
        EXPECT_EQ(std::filesystem::exists(documents() + "/assets"), !c.reset);
        EXPECT_TRUE(std::filesystem::exists(documents() + "/kept.txt"));
        if (c.reset) {
            EXPECT_EQ(d.string("appVersion"), c.bundle);
            EXPECT_EQ(d.string("OldBundleVersion"), c.bundle);
            EXPECT_EQ(d.string("IPA_COVER"), "3");
            // The rewritten keys are on disk.
            EXPECT_EQ(UserDefaults::open(d.path())->string("OldBundleVersion"), c.bundle);
        } else {
            // Without a reset the old bundle version is left alone. After the older bundle 0.9.9
            // it still reads 1.0.0, so going back to 1.0.0 later does not count as newer.
            EXPECT_EQ(d.string("OldBundleVersion"), c.old ? std::optional<std::string>(c.old) : std::nullopt);
        }
    }
}

TEST_F(ConstantsTest, AnAssetsLinkIsRemovedWithoutTouchingWhereItPoints) {
    bundleFile("Info.plist", infoPlist("1.0.0"));
    start();
    writeFile(root() + "/elsewhere/precious.txt", "keep");
    std::filesystem::create_directory_symlink(root() + "/elsewhere", documents() + "/assets");
    // Nothing is stored yet, so this is a first start and takes the path that deletes the assets.
    EXPECT_EQ(Constants::getAppVersion(), "1.0.0");
    // symlink_status looks at the link itself. Plain exists would follow it, and a link left
    // behind with its target gone would then pass as removed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(documents() + "/assets")));
    EXPECT_TRUE(std::filesystem::exists(root() + "/elsewhere/precious.txt"));
}

TEST(CompareVersions, ComparesDottedNumbersPartByPart) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"1.2.9", "1.2.10", -1}, {"1.2.10", "1.3.0", -1}, {"1.2", "1.2.0", 0}, {"2.0", "1.10", 1},
        {"1.0.5", "1.0.5", 0},   {"10", "9", 1},          {"", "0", 0},        {"1.x", "1.0", 0},
        {"1.2a", "1.2", 0},      {"0.0.1", "0.0.0.9", 1},
    };
    for (const auto& c : cases) {
        const int got = Constants::compareVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is promised. The line after
        // swaps the arguments and expects the opposite sign.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ((Constants::compareVersions(c.b, c.a) > 0) - (Constants::compareVersions(c.b, c.a) < 0), -c.sign);
    }
}

TEST_F(ConstantsTest, VersionCodeIsAbsentUntilStored) {
    start();
    EXPECT_EQ(Constants::getVersionCode(), std::nullopt);
    EXPECT_TRUE(Constants::setVersionCode("12"));
    EXPECT_EQ(Constants::getVersionCode(), "12");
    // The setter writes straight to the key that the stored-version rule reads, with no comparison
    // against the bundle.
    EXPECT_TRUE(Constants::setAppVersion("1.0.7"));
    EXPECT_EQ(UserDefaults::standard().string("appVersion"), "1.0.7");
}

TEST(Md5, GivesTheStandardsDigestsInLowerCase) {
    // The last entry is built with an explicit length of 7, since a plain literal would already
    // end at the NUL. Its digest equals that of "abc", so the bytes after the NUL are not hashed.
    const std::pair<std::string, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},  // up to the NUL
    };
    for (const auto& [text, digest] : vectors) EXPECT_EQ(Constants::md5(text), digest);
}

TEST_F(ConstantsTest, HashedIsuStoresANewUuidAndAnswersItsDigestInUpperCase) {
    start();
    const std::string first = Constants::hashedISU();
    // The defaults keep the plain UUID, while the caller gets only its digest.
    const auto uuid = UserDefaults::standard().string("deviceid");
    ASSERT_TRUE(uuid);
    EXPECT_TRUE(isUuidText(*uuid, true)) << *uuid;
    std::string upper = md5HexString(uuid->c_str());
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(first, upper);
    // Each call makes a fresh UUID, so the answer must not be used as a stable identifier.
    EXPECT_NE(Constants::hashedISU(), first);
}

TEST(TimeTexts, AreTodayAndTheMillisecondsSince1970) {
    using namespace std::chrono;
    // Two clock readings bracket the call. The text must lie between them, with one millisecond of
    // slack on either side for rounding.
    const double before = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    const std::string ms = Constants::getMsForm1970();
    const double after = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    const std::size_t dot = ms.find('.');
    ASSERT_NE(dot, std::string::npos) << ms;
    // Exactly six digits follow the point, and both sides are plain digits, so a sign or an
    // exponent would fail.
    EXPECT_TRUE(isDecimal(ms.substr(0, dot)) && isDecimal(ms.substr(dot + 1)) && ms.size() - dot - 1 == 6) << ms;
    EXPECT_GE(std::atof(ms.c_str()), before - 1);
    EXPECT_LE(std::atof(ms.c_str()), after + 1);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[16];
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &local);
    EXPECT_EQ(Constants::getCurrentDateString(), expected);
}

// Four different texts, so the resulting hash tells which field was used. No row below expects the
// second one.
const DeviceIdentity kIdentity{"UDID-TEXT", "DEVICE-TEXT", "ADVERTISING-TEXT", "VENDOR-TEXT"};

TEST_F(ConstantsTest, TheDeviceIdIsTheHashOfTheIdentifierTheSystemVersionCallsFor) {
    start();
    const struct {
        const char* version;
        DeviceIdentity identity;
        std::string hashed;
    } cases[] = {
        {"5.1", kIdentity, Constants::md5("UDID-TEXT")},
        {"7.1", kIdentity, Constants::md5("VENDOR-TEXT")},
        {"8.0", kIdentity, Constants::md5("ADVERTISING-TEXT")},
        {"9.3.5", kIdentity, Constants::md5("ADVERTISING-TEXT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        DeviceProfile p = deviceProfile();
        p.systemVersion = c.version;
        setDeviceProfile(p);
        setDeviceIdentitySource([&] { return c.identity; });
        EXPECT_EQ(Constants::getUniqueId(), c.hashed);
        // Asking for the id also stores it in the process-wide Config, so the call is more than a
        // query.
        EXPECT_EQ(Config::getConfigInstance().iosUuid, c.hashed);
    }
    // The installed source refers to the table of this test and has to be taken out before that
    // table goes out of scope.
    setDeviceIdentitySource(nullptr);
}

TEST_F(ConstantsTest, WithoutAnAdvertisingIdentifierTheDeviceIdChangesEveryTime) {
    start();
    // Both "0" and an empty text count as having no advertising identifier.
    for (const char* advertising : {"0", ""}) {
        SCOPED_TRACE(advertising);
        setDeviceIdentitySource([&] { return DeviceIdentity{"u", "d", advertising, "v"}; });
        const std::string first = Constants::getUniqueId();
        // Puts at least 2 ms between the calls, so an answer that depends on a millisecond clock
        // has changed by the second one.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string second = Constants::getUniqueId();
        EXPECT_TRUE(isLowerHex32(first)) << first;
        EXPECT_NE(first, second);
        // The placeholder itself must not be hashed, or every device without an identifier would
        // share one id.
        EXPECT_NE(first, Constants::md5(advertising));
    }
    setDeviceIdentitySource(nullptr);
}

TEST(DeviceInfoTest, IdentifiersDependOnTheSystemVersionAndStayStable) {
    // The profile is shared by the whole process, so it is saved here and put back at the end.
    const DeviceProfile saved = deviceProfile();
    DeviceProfile p = saved;
    p.systemVersion = "9.0";
    setDeviceProfile(p);
    const std::string idfa = DeviceInfo::IDFA();
    const std::string idfv = DeviceInfo::IDFV();
    const std::string device = DeviceInfo::deviceIdentifierValue();
    // The shape and the difference of the identifiers are checked only where a machine id file
    // exists. The stability checks after this block run everywhere.
    if (std::filesystem::exists("/etc/machine-id") || std::filesystem::exists("/var/lib/dbus/machine-id")) {
        for (const std::string& id : {idfa, idfv, device, DeviceInfo::UDID()}) EXPECT_TRUE(isUuidText(id)) << id;
        EXPECT_NE(idfa, idfv) << "one identifier per purpose";
    }
    EXPECT_EQ(DeviceInfo::IDFA(), idfa);
    EXPECT_EQ(DeviceInfo::deviceIdentifierValue(), device);
    p.systemVersion = "6.1";
    setDeviceProfile(p);
    EXPECT_EQ(DeviceInfo::IDFV(), "") << "no vendor identifier before 7";
    // The advertising identifier keeps its value when the version drops from 9.0 to 6.1; only
    // below 6 does it become empty.
    EXPECT_EQ(DeviceInfo::IDFA(), idfa);
    p.systemVersion = "5.1";
    setDeviceProfile(p);
    EXPECT_EQ(DeviceInfo::IDFA(), "") << "no advertising identifier before 6";
    setDeviceProfile(saved);
}

TEST(DeviceInfoTest, MemoryFiguresComeFromTheRunningSystem) {
    // atol gives 0 for an empty text, so a failed query shows up in the comparisons with zero
    // below.
    const long total = std::atol(DeviceInfo::totalRam().c_str());
    const long available = std::atol(DeviceInfo::avaiableRam().c_str());
    const long task = std::atol(DeviceInfo::CurTaskMem().c_str());
    for (const std::string& text : {DeviceInfo::totalRam(), DeviceInfo::avaiableRam(), DeviceInfo::CurTaskMem()})
        EXPECT_TRUE(isDecimal(text)) << text;
    EXPECT_GT(total, 0);
    EXPECT_LE(available, total);
    EXPECT_GT(task, 0) << "this test program has pages of its own";
    EXPECT_LT(task, total);
    const double used = Constants::usedMemory();
    // usedMemory is read after task, and the program may have grown in between, so up to 64 units
    // more are accepted, but never less.
    EXPECT_GE(used, static_cast<double>(task));
    EXPECT_LT(used, static_cast<double>(task) + 64);

    setMemoryFiguresSource([] { return MemoryFigures{}; });
    // A figure left at its initial value is reported as an empty text and not as "0", so callers
    // can tell a failure from a number.
    EXPECT_EQ(DeviceInfo::totalRam(), "") << "a failed query gives an empty text";
    setMemoryFiguresSource(nullptr);
}

TEST(DeviceInfoTest, TheModelTextIsTheKernelsAndItsNameComesFromTheTable) {
    const DeviceProfile saved = deviceProfile();
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(DeviceInfo::getDeviceVersion(), u.machine) << "the default profile's machine";

    // Models not in the name table come back unchanged, as iPhone10,3 and aarch64 do. For x86_64
    // and i386 the screen width decides: 767 is still a phone simulator, 768 is a pad.
    const struct {
        const char* machine;
        float width;
        const char* name;
    } cases[] = {
        {"iPhone6,1", 568, "iPhone 5s (GSM)"}, {"iPad4,4", 1024, "iPad mini 2G (WiFi)"},
        {"iPod5,1", 568, "iPod touch 5G"},     {"iPhone10,3", 812, "iPhone10,3"},
        {"x86_64", 568, "iPhone Simulator"},   {"x86_64", 1024, "iPad Simulator"},
        {"i386", 767, "iPhone Simulator"},     {"i386", 768, "iPad Simulator"},
        {"aarch64", 568, "aarch64"},
    };
    for (const auto& c : cases) {
        DeviceProfile p = saved;
        p.machine = c.machine;
        p.screenWidth = c.width;
        // The height is the same in every row, so only the width can turn a simulator from phone
        // to pad.
        p.screenHeight = 320;
        setDeviceProfile(p);
        EXPECT_EQ(DeviceInfo::platformString(), c.name) << c.machine << " " << c.width;
    }
    setDeviceProfile(saved);
}

TEST(DeviceInfoTest, WithoutAnEn0InterfaceThereIsNoLinkAddress) {
    // The missing interface is the condition under test, so a machine that has an en0 cannot run
    // it.
    if (std::filesystem::exists("/sys/class/net/en0")) GTEST_SKIP() << "this machine has an en0";
    LogLines log;
    EXPECT_EQ(DeviceInfo::MACAddress(), std::nullopt);
    EXPECT_TRUE(log.contains("Error: if_nametoindex error"));
}

}  // namespace
