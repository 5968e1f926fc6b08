// Sections: directories and stored values; the stored patch version; hashing, time and the device id;
// the start-up JSON; kept values.

#include "shell/Constants.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "engine_util/MD5.h"
#include "platform/Bundle.h"
#include "platform/DeviceProfile.h"
#include "platform/Platform.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "shell/Config.h"
#include "shell/DeviceInfo.h"
#include "shell/ShellSettings.h"

namespace {

// State shared by the static methods of Constants for the life of the process. The three paths are
// the last ones logged and serve only to notice a change; the getters still ask the platform at
// every call. The channel values start as "210", "1" and none until setGameChannelInfo replaces
// them.
struct Kept {
    std::string documentPath;
    std::string resourcesPath;
    std::string resApkPath;
    std::string gameSdkId = "210";
    std::string channelId = "1";
    std::optional<std::string> subChannel;
    std::uint64_t specificCurRam = 0;
    std::uint64_t specificAvailableRam = 0;
};

// A function-local static is built at the first call, so the values are ready even for code that
// runs during static initialisation of another source file.
Kept& kept() {
    static Kept k;
    return k;
}

constexpr const char* kAppVersionKey = "appVersion";
constexpr const char* kVersionCodeKey = "appVersionCode";
// Holds the bundle's version as of the last reset in getAppVersion. It is kept apart from
// "appVersion" because setAppVersion changes that one alone, and the test for a newer bundle must
// not compare against an installed patch.
constexpr const char* kOldBundleVersionKey = "OldBundleVersion";
constexpr const char* kCoverKey = "IPA_COVER";
// A stored mark that differs from this text makes getAppVersion delete the assets and start again
// from the bundle's version. Changing the constant therefore forces one such reset on every
// installation that has a mark and a bundle version.
constexpr const char* kCoverMark = "3";

std::optional<std::string> storedText(const char* key) { return UserDefaults::standard().string(key); }

}  // namespace

// ---- directories and stored values ----

std::string Constants::getDocumentPath() {
    const std::string path = appDirectories().documents;
    Kept& k = kept();
    // An empty answer is returned but not remembered, so a path that disappears for a while and
    // comes back unchanged is logged once, not twice.
    if (!path.empty() && path != k.documentPath) {
        k.documentPath = path;
        systemLog("documentPath:%s", path.c_str());
    }
    return path;
}

std::string Constants::getTmpPath() { return appDirectories().temporary; }

std::string Constants::getResourcesPath() {
    const std::string path = Bundle::main().resourcePath();
    Kept& k = kept();
    if (path != k.resourcesPath) {
        k.resourcesPath = path;
        systemLog("RESOURCES_PATH = %s", path.c_str());
    }
    return path;
}

std::string Constants::getResApkPath() {
    const std::string path = Bundle::main().pathForResource("assets", "zip");
    Kept& k = kept();
    if (path != k.resApkPath) {
        k.resApkPath = path;
        systemLog("ResApkPath:%s", path.c_str());
    }
    return path;
}

PropertyValue Constants::getConfigValue(const std::string& key) {
    return key.empty() ? PropertyValue() : UserDefaults::standard().object(key);
}

bool Constants::setConfigValue(const std::string& key, const PropertyValue& value) {
    // Refused before the defaults are touched, so a none value leaves what was stored under the
    // key; removeConfigValue is the way to clear it.
    if (key.empty() || value.isNone()) return false;
    return UserDefaults::standard().set(key, value);
}

void Constants::removeConfigValue(const std::string& key) {
    if (!key.empty()) UserDefaults::standard().remove(key);
}

std::optional<std::string> Constants::getAppCFVersion() {
    const auto version = Bundle::main().infoString("CFBundleShortVersionString");
    systemLog("===getAppCFVersion==%s", version ? version->c_str() : "(null)");
    return version;
}

void Constants::setAppCFVersion(const std::string&) { systemLog("====setAppCFVersion==="); }

// ---- the stored patch version ----

int Constants::compareVersions(const std::string& a, const std::string& b) {
    // The numbers of the dotted parts; a part without digits counts as 0.
    const auto parts = [](const std::string& text) {
        std::vector<unsigned long long> out;
        std::size_t from = 0;
        while (true) {
            const std::size_t dot = text.find('.', from);
            const std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
            unsigned long long n = 0;
            // Reads the leading digits of the part and stops at the first other character, so
            // "10b" counts as 10 and "b10" as 0. The limit of 18 digits keeps n below 10^18, which
            // fits 64 bits without overflow; further digits are ignored.
            for (std::size_t i = 0; i < part.size() && i < 18 && part[i] >= '0' && part[i] <= '9'; ++i)
                n = n * 10 + static_cast<unsigned>(part[i] - '0');
            out.push_back(n);
            if (dot == std::string::npos) return out;
            from = dot + 1;
        }
    };
    const auto pa = parts(a);
    const auto pb = parts(b);
    // Runs to the longer of the two lists and takes 0 for a part the shorter one lacks. For
    // "1.2.10" and "1.2.9" the first two parts are equal, then 10 against 9 gives 1; for "1.2" and
    // "1.2.0" no part differs and the result is 0.
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const unsigned long long x = i < pa.size() ? pa[i] : 0;
        const unsigned long long y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Decides between the stored patch version and a reset to the bundle's version, so a call can
// delete files and rewrite three stored values. All stored values are read first, because reset
// overwrites them. After a reset the recorded and bundle versions are equal and the mark matches,
// so the next call simply answers the stored patch version until the bundle changes.
std::optional<std::string> Constants::getAppVersion() {
    UserDefaults& defaults = UserDefaults::standard();
    const auto stored = storedText(kAppVersionKey);
    const auto old = storedText(kOldBundleVersionKey);
    const auto cover = storedText(kCoverKey);
    const auto bundle = Bundle::main().infoString("CFBundleShortVersionString");
    // A missing mark counts as a match, so an installation with a recorded version and no mark is
    // not reset for that reason alone.
    const bool coverMarked = !cover || *cover == kCoverMark;
    // Dereferences bundle, so it may run only after the bundle version is known to exist; both
    // calls below stand behind such a test.
    const auto reset = [&] {
        // Without a documents directory the path stays empty and nothing is deleted; otherwise the
        // text would become "/assets" at the file system's root.
        const std::string assets = getDocumentPath().empty() ? std::string() : getDocumentPath() + "/assets";
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link whose target is gone is still found,
        // and remove_all then deletes the link and not what it points to.
        if (!assets.empty() && std::filesystem::exists(std::filesystem::symlink_status(assets, ec))) {
            std::filesystem::remove_all(assets, ec);
            if (ec) systemLog("cannot delete %s: %s", assets.c_str(), ec.message().c_str());
        }
        // Written after the deletion: if the process ends while files are being removed, the old
        // values are still stored and the next call starts the reset again.
        defaults.setString(kAppVersionKey, *bundle);
        defaults.setString(kOldBundleVersionKey, *bundle);
        defaults.setString(kCoverKey, kCoverMark);
        defaults.synchronize();
    };
    if (!old && coverMarked) {
        if (!bundle) return std::nullopt;
        reset();
        return bundle;
    }
    if (!bundle) return stored;
    // With a recorded "1.2.9", a bundle of "1.2.10" resets, while "1.2.9" or "1.2.8" keeps the
    // stored patch version. The comparison uses the recorded bundle version, so a patch already
    // installed over that bundle has no influence on it.
    if (!coverMarked || !old || compareVersions(*bundle, *old) > 0) {
        reset();
        return bundle;
    }
    return stored;
}

bool Constants::setAppVersion(const std::string& version) {
    return UserDefaults::standard().setString(kAppVersionKey, version);
}

std::optional<std::string> Constants::getVersionCode() { return storedText(kVersionCodeKey); }

bool Constants::setVersionCode(const std::string& code) {
    return UserDefaults::standard().setString(kVersionCodeKey, code);
}

// ---- hashing, time and the device id ----

std::string Constants::getCurrentDateString() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

std::string Constants::md5(const std::string& text) { return md5HexString(text.c_str()); }

std::string Constants::getMsForm1970() {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    char text[64];
    // Dividing microseconds by 1000.0 keeps the part below a millisecond: 1500123 microseconds
    // give "1500.123000".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(us) / 1000.0);
    return text;
}

// The system version picks one source: below 6 the UDID, 6.x the MAC address, 7.x the IDFV, from 8
// the IDFA. Whatever the source, the result has the same 32-digit form. gatherStartupInfo reads
// the id from Config's iosUuid and does not call this method, so it must run beforehand or
// "Device_IMEI" is empty.
std::string Constants::getUniqueId() {
    const double version = deviceProfile().systemVersionNumber();
    std::string id;
    if (version < 6) {
        id = DeviceInfo::UDID();
    } else if (version < 7) {
        id = DeviceInfo::MACAddress().value_or("");
    } else if (version < 8) {
        id = DeviceInfo::IDFV();
    } else {
        id = DeviceInfo::IDFA();
        // An advertising id of "" or "0" identifies no device, so the current time text is hashed
        // in its place.
        if (id.empty() || id == "0") id = getMsForm1970();
    }
    const std::string hashed = md5(id);
    Config::getConfigInstance().iosUuid = hashed;
    systemLog("getUniqueId id = %s,md5 = %s,ios version = %f", id.c_str(), hashed.c_str(), version);
    return hashed;
}

// Stores the UUID text itself with its hyphens but answers the MD5 of that text, so the stored and
// the returned value differ. Each call makes a new UUID and overwrites the stored one.
std::string Constants::hashedISU() {
    std::random_device random;
    unsigned char b[16];
    for (auto& byte : b) byte = static_cast<unsigned char>(random());
    // The masks keep the random low bits and fix the high ones: a random 0xAB in byte 6 becomes
    // 0x4B, and 0xFF in byte 8 becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // the standard's variant
    // 32 hex digits, 4 hyphens and the closing NUL.
    char uuid[37];
    std::snprintf(uuid, sizeof uuid, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    UserDefaults::standard().setString("deviceid", uuid);
    std::string hex = md5(uuid);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

// ---- the start-up JSON ----

namespace {

using ordered_json = nlohmann::ordered_json;

// A value written without quotes: the text itself when it is a JSON number, else the text as a string.
ordered_json bare(const std::string& text) {
    // Parsing without exceptions gives a discarded value for text that is not JSON. The comparison
    // with dump() lets a number through only when it would be written back exactly as it came:
    // "210" goes out as 210, whereas "1e3" would turn into 1000.0 and "007" is not valid JSON, so
    // both stay quoted texts.
    const ordered_json parsed = ordered_json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_number() && parsed.dump() == text) return parsed;
    return text;
}

std::string networkKind(Reachability r) {
    switch (r) {
        case Reachability::kWifi:
            return "wifi";
        case Reachability::kMobile:
            return "3G/2G";
        case Reachability::kNone:
            break;
    }
    return "None";
}

}  // namespace

std::string startupJson(const StartupInfo& s) {
    // ordered_json writes the keys in the order of the assignments below, where the plain json
    // type would sort them; moving a line changes the output.
    ordered_json j;
    j["uid"] = s.uid;
    j["sid"] = s.sid;
    j["sdkid"] = bare(s.sdkId);
    j["cpid"] = 1;
    j["gameid"] = 5;
    j["channelid"] = s.channelId;
    j["subchannel"] = s.subChannel;
    j["mEngine"] = "1";
    j["accountchannel"] = "3";
    j["CPUInfo"] = 0;
    j["CpuCoresNum"] = 0;
    j["SimOperator"] = "0";
    j["Memory"] = 0;
    j["Device_IMEI"] = s.deviceImei;
    j["totalRam"] = s.totalRam;
    j["availableRam"] = s.availableRam;
    j["curTaskRam"] = s.curTaskRam;
    j["ClientVersionName"] = s.clientVersionName;
    j["IosVersionName"] = s.iosVersionName;
    j["ClientVersion"] = bare(s.clientVersion);
    j["PHONE_MODEL_EX"] = s.phoneModel;
    j["APN"] = s.apn;
    j["OsType"] = s.osType;
    // The value is a text that itself contains JSON, so its quotes are escaped in the output and a
    // reader has to parse it a second time.
    j["3rdSDKInfo"] = "{\"sdkCPid\":1,\"sdkGameid\":5,\"sdkproxyip\":\"192.168\"}";
    j["width"] = s.width;
    j["height"] = s.height;
    j["sLoginAddress"] = s.loginAddress;
    j["sPatchDownEnvironment"] = s.environment;
    j["sExtVulue"] = s.extValue;
    j["sUseHttpsSdkid"] = s.useHttpsSdkIds;
    if (s.inServer) j["bInServer"] = *s.inServer;
    j["srcType"] = 5;
    j["alipayUrl"] = s.paymentBase + "/alipay/sign";
    j["alipayResultUrl"] = s.paymentBase + "/alipay/validate";
    j["cardpayurl"] = s.paymentBase + "/card/pay";
    // Bytes that are not UTF-8 become U+FFFD rather than failing the whole text.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Collects the values from Config, the kept channel values, the stored defaults and the device. It
// is more than a read: getAppVersion can reset the patch version and delete the assets folder. The
// SDK id and the sub-channel come from Config's "subChannel" list, while the channel id is the one
// kept by setGameChannelInfo.
StartupInfo Constants::gatherStartupInfo(const std::string& sessionId, const std::string& userId) {
    Config& config = Config::getConfigInstance();
    const DeviceProfile profile = deviceProfile();
    StartupInfo s;
    s.uid = userId;
    s.sid = sessionId;
    s.sdkId = config.getConfSdkId();
    s.channelId = channelId();
    s.subChannel = config.getHuxSubChannelId();
    s.deviceImei = config.iosUuid.value_or("");
    s.totalRam = DeviceInfo::totalRam();
    s.availableRam = DeviceInfo::avaiableRam();
    s.curTaskRam = DeviceInfo::CurTaskMem();
    systemLog("====NSTotalMemory====%s", s.totalRam.c_str());
    systemLog("====NSAvailableMemory====%s", s.availableRam.c_str());
    systemLog("====NSCurTaskMemory====%s", s.curTaskRam.c_str());
    s.clientVersionName = getAppVersion().value_or("0");
    s.iosVersionName = getAppCFVersion().value_or("0");
    s.clientVersion = getVersionCode().value_or("0");
    s.phoneModel = DeviceInfo::platformString();
    s.apn = networkKind(profile.reachability);
    char osType[64];
    std::snprintf(osType, sizeof osType, "%f", profile.systemVersionNumber());
    s.osType = osType;
    // The longer side is taken as the width, so the figures describe a landscape screen however
    // the device is held. The casts drop any fraction.
    s.width = static_cast<unsigned long>(profile.longerSide());
    s.height = static_cast<unsigned long>(profile.shorterSide());
    // An address configuration without one of these elements gives "".
    s.loginAddress = config.sUploadLoginAddress.value_or("");
    s.environment = config.sUploadEnvironment.value_or("");
    s.extValue = config.sUploadExtValue.value_or("");
    s.useHttpsSdkIds = config.sUploadUseHttpsSdkIds.value_or("");
    s.inServer = config.sUploadInServer;
    s.paymentBase = shippedShellSettings().paymentBase;
    return s;
}

std::string Constants::getSDKInfo(const std::string& sessionId, const std::string& userId) {
    return startupJson(gatherStartupInfo(sessionId, userId));
}

// ---- kept values ----

void Constants::setGameChannelInfo(const std::string& sdkId, const std::string& channel,
                                   const std::optional<std::string>& sub) {
    // The three values are replaced together, so passing no sub-channel clears an earlier one.
    Kept& k = kept();
    k.gameSdkId = sdkId;
    k.channelId = channel;
    k.subChannel = sub;
}

std::string Constants::gameSdkId() { return kept().gameSdkId; }
std::string Constants::channelId() { return kept().channelId; }
std::optional<std::string> Constants::subChannel() { return kept().subChannel; }

void Constants::setSpecificCurRam(std::uint64_t value) { kept().specificCurRam = value; }
void Constants::setSpecificAvailableRam(std::uint64_t value) { kept().specificAvailableRam = value; }
std::uint64_t Constants::getSpecificCurRam() { return kept().specificCurRam; }
std::uint64_t Constants::getSpecificAvailableRam() { return kept().specificAvailableRam; }

double Constants::usedMemory() {
    const auto resident = systemMemoryFigures().residentBytes;
    // Reads the system's figures directly, so a source set with setMemoryFiguresSource does not
    // change this result. 157286400 resident bytes give 150.0; the huge fallback makes an
    // unreadable size look like very high use, not like none.
    return resident ? static_cast<double>(*resident) / 1024.0 / 1024.0 : std::ldexp(1.0, 63);
}
