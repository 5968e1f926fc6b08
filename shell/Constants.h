#pragma once

// Shell-wide operations: the application's directories, stored values in the user defaults, the stored
// patch version and version code, MD5, time texts, the device id and the start-up JSON that the scripts
// receive before the game view starts.
//
// Main thread only; the cached paths and kept values are not locked.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

// Every value of the start-up JSON, gathered apart from writing it.
struct StartupInfo {
    std::string uid, sid;
    std::string sdkId;  // written bare when it is a JSON number, else as a text
    std::string channelId, subChannel, deviceImei;
    std::string totalRam, availableRam, curTaskRam;
    std::string clientVersionName, iosVersionName;
    std::string clientVersion;  // written bare when it is a JSON number, else as a text
    std::string phoneModel, apn, osType;
    unsigned long width = 0, height = 0;
    std::string loginAddress, environment, extValue, useHttpsSdkIds;
    std::optional<std::string> inServer;  // the "bInServer" key only when set
    std::string paymentBase;
};

// The start-up JSON of info: its keys in their fixed order, every text escaped, so that any value reads
// back unchanged.
std::string startupJson(const StartupInfo& info);

class Constants {
public:
    Constants() = delete;

    // Directories ("" while the platform has none); each is logged when it is first seen.
    static std::string getDocumentPath();
    static std::string getTmpPath();
    static std::string getResourcesPath();
    // The bundle's "assets.zip" ("" when it has none).
    static std::string getResApkPath();

    // Values of the standard user defaults. An empty key or a none value stores nothing.
    static PropertyValue getConfigValue(const std::string& key);
    static bool setConfigValue(const std::string& key, const PropertyValue& value);
    static void removeConfigValue(const std::string& key);

    // The bundle's short version; none when it has none.
    static std::optional<std::string> getAppCFVersion();
    static void setAppCFVersion(const std::string& version);

    // The installed patch version. On a first start, or when the bundle's version is newer than the one
    // last recorded (or the cover mark is not "3"), the Documents "assets" folder is deleted and the
    // bundle's version becomes the patch version.
    static std::optional<std::string> getAppVersion();
    static bool setAppVersion(const std::string& version);
    // The installed version code; none until a version check stores one.
    static std::optional<std::string> getVersionCode();
    static bool setVersionCode(const std::string& code);
    // Compares dotted versions by their numbers, part by part ("1.2" equals "1.2.0", "1.2.10" is newer
    // than "1.2.9" and older than "1.3.0"): negative, 0 or positive.
    static int compareVersions(const std::string& a, const std::string& b);

    // Today as "yyyy-MM-dd" in local time.
    static std::string getCurrentDateString();
    // MD5 of the text's bytes up to its first NUL, as 32 lower-case hex digits.
    static std::string md5(const std::string& text);
    // Milliseconds since 1970 with six fraction digits.
    static std::string getMsForm1970();
    // The device id: the identifier the system version calls for, hashed; stored in Config's iosUuid.
    static std::string getUniqueId();
    // A new random UUID, stored under "deviceid"; answers its MD5 in upper-case hex.
    static std::string hashedISU();

    // The start-up JSON for a session id and a user id (the application start-up passes two "").
    static std::string getSDKInfo(const std::string& sessionId, const std::string& userId);
    // What getSDKInfo writes.
    static StartupInfo gatherStartupInfo(const std::string& sessionId, const std::string& userId);

    // The game channel values of config.json; defaults "210", "1" and none.
    static void setGameChannelInfo(const std::string& sdkId, const std::string& channelId,
                                   const std::optional<std::string>& subChannel);
    static std::string gameSdkId();
    static std::string channelId();
    static std::optional<std::string> subChannel();

    static void setSpecificCurRam(std::uint64_t value);
    static void setSpecificAvailableRam(std::uint64_t value);
    static std::uint64_t getSpecificCurRam();
    static std::uint64_t getSpecificAvailableRam();

    // The process's resident size in MB, or 2^63 when it cannot be read.
    static double usedMemory();
};
