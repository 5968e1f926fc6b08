#pragma once

// The shell's configuration: server endpoints read once from "config.json" (the Documents directory's
// file when there is one, else the bundle's) with built-in defaults; channel values read from the
// bundle's property list "subChannel" at every call; values that arrive at run time (the address
// configuration, the device id) as plain properties.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/ShellSettings.h"

class Bundle;

// The game channel values of config.json's "GameInfo".
struct GameChannelInfo {
    std::string sdkId;
    std::string channelId = "1";
    std::optional<std::string> subChannel;
};

// Where a Config takes its values from. The defaults are the application's, looked at anew at every use:
// the Documents directory, the main bundle, the shipped settings, Constants for the channel values and
// the platform's host lookup. Tests replace them.
class ConfigSources {
public:
    virtual ~ConfigSources() = default;
    // Where a config.json overrides the bundle's ("" for nowhere).
    virtual std::string documentsPath() const;
    // Holds the bundle's config.json and its "subChannel" list.
    virtual const Bundle& bundle() const;
    // The built-in hosts.
    virtual ShellSettings settings() const;
    // Receives config.json's "GameInfo" when it has an "sdkid".
    virtual void gameInfo(const GameChannelInfo& info);
    // Resolves host to one numeric address (the last the lookup gives) and calls done later on the main
    // thread: false and "" when it does not resolve.
    virtual void resolveHost(const std::string& host, std::function<void(bool resolved, const std::string& address)> done);
};

// True when text is a numeric IPv4 address in dotted form.
bool isIPString(const std::string& text);

class Config {
public:
    explicit Config(std::unique_ptr<ConfigSources> sources = std::make_unique<ConfigSources>());

    // The process's configuration, made on first use over the application's sources.
    static Config& getConfigInstance();

    // Path of the config file: Documents/name when that file exists, else the bundle's "config.json"
    // ("" when neither).
    std::string getConfigFilePath(const std::string& name) const;
    // Reads and parses config.json, once: later calls answer the first call's result without reading.
    // True when the file was parsed. Missing or mistyped values keep their defaults, each with a log
    // line.
    bool loadConfigFile();

    // Endpoint values (the file is read on the first call): the file's value or the default.
    std::string getUpdateServerHost();
    std::string getUpdateServerPort();
    std::string getUpdateVer();
    std::string getPatchType();
    std::string getLoginServerHost();
    std::string getLoginServerPort();
    std::string getPushServerHost();
    std::string getPushServerPort();
    // The fallback update endpoint, never read from a file.
    std::string getIPUpdateServerHost() const;
    std::string getIPUpdateServerPort() const;

    // Values of the "subChannel" list, read again at every call: a text as it is, a number as its
    // decimal text, a missing list or key (or another type) as "(null)".
    std::string getHuxSubChannelId() const;
    std::string getQDSDKAPPID() const;
    std::string getQDSDKAPPKEY() const;
    std::string getQDSDKAPPEXT() const;
    std::string getServerPlatform() const;
    std::string getConfSdkId() const;

    // Replaces a login host name that is not a numeric address with its resolved address, once the
    // lookup answers; a host that does not resolve stays.
    void resolveServerHost();

    // Set at run time: by the address configuration, and the device id by Constants::getUniqueId.
    std::optional<std::string> sCdnUrl;
    std::optional<std::string> sUploadEnvironment;
    std::optional<std::string> sUploadExtValue;
    std::optional<std::string> sUploadLoginAddress;
    std::optional<std::string> sUploadUseHttpsSdkIds;
    std::optional<std::string> sUploadInServer;
    std::optional<std::string> sLogUrl;
    std::optional<std::string> iosUuid;

private:
    struct FileValues {
        std::optional<std::string> updateHost, updatePort, updateVer, patchType;
        std::optional<std::string> loginHost, loginPort, pushHost, pushPort;
    };
    void parseConfigText(const std::string& text);
    std::string subChannelValue(const char* key) const;

    std::unique_ptr<ConfigSources> sources_;
    bool loaded_ = false;
    bool parsed_ = false;
    FileValues file_;
    // The resolved login host; shared with a lookup that may answer after this object has gone.
    std::shared_ptr<std::optional<std::string>> resolvedLoginHost_;
};
