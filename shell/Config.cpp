/*
 * Supplies the shell's server addresses, ports and channel values. The server getters first make
 * sure config.json has been read, which happens once per object, then return the file's text or a
 * default for that key alone. The channel getters bypass that file and read the bundle's
 * subChannel property list. Paths, settings, the bundle and host lookups all come through
 * ConfigSources, and an address found by resolveServerHost() takes precedence over the configured
 * login host.
 */
#include "shell/Config.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Bundle.h"
#include "platform/SystemLog.h"
#include "shell/Constants.h"
#include "shell/DNSResolver.h"

namespace {

using nlohmann::json;

// These stand in key by key for texts the file lacks. The hosts have no constant here; their
// defaults come from the sources' settings.
constexpr const char* kDefaultUpdatePort = "8010";
constexpr const char* kDefaultUpdateVer = "7";
constexpr const char* kDefaultPatchType = "ios";
constexpr const char* kDefaultLoginPort = "6668";
constexpr const char* kDefaultPushPort = "8000";
constexpr const char* kFallbackUpdatePort = "8010";
// A config file is a few hundred bytes; a bigger one is refused rather than read into memory.
constexpr std::streamoff kMaxConfigBytes = 1 << 20;

bool isRegularFile(const std::string& path) {
    // A directory that happens to bear the file's name does not count, so the search moves on to
    // the bundle.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The text under key (or key.inner) of the file's object; absent, with a log line, when it is missing or
// not a text.
std::optional<std::string> fileText(const json& root, const char* key, const char* inner = nullptr) {
    // Used in the log lines only, for example "LoginServer.port".
    const std::string name = inner ? std::string(key) + "." + inner : std::string(key);
    const json* value = nullptr;
    const auto it = root.find(key);
    if (it != root.end()) {
        if (!inner) {
            value = &*it;
        } else if (it->is_object()) {
            const auto in = it->find(inner);
            // A missing inner key leaves value null, so it shares the log line and the default of
            // a missing outer key.
            if (in != it->end()) value = &*in;
        } else {
            systemLog("config.json: \"%s\" is not an object; \"%s\" keeps its default", key, name.c_str());
            return std::nullopt;
        }
    }
    if (!value) {
        systemLog("config.json: no \"%s\"; its default is used", name.c_str());
        return std::nullopt;
    }
    // Numbers are not converted: a port written as 6668 without quotes is dropped for the default.
    // An empty text does count as present, and value_or in the getters then returns it instead of
    // the default.
    if (!value->is_string()) {
        systemLog("config.json: \"%s\" is not a text; its default is used", name.c_str());
        return std::nullopt;
    }
    return value->get<std::string>();
}

// The GameInfo object when it has an "sdkid" text.
std::optional<GameChannelInfo> gameInfo(const json& root) {
    const auto it = root.find("GameInfo");
    if (it == root.end()) return std::nullopt;
    if (!it->is_object()) {
        systemLog("config.json: \"GameInfo\" is not an object; it is ignored");
        return std::nullopt;
    }
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto v = it->find(key);
        if (v == it->end()) return std::nullopt;
        if (!v->is_string()) {
            systemLog("config.json: \"GameInfo.%s\" is not a text; it is ignored", key);
            return std::nullopt;
        }
        return v->get<std::string>();
    };
    const auto sdkId = text("sdkid");
    // Without a usable sdkid the whole object is dropped, even if the channel keys are fine.
    if (!sdkId) return std::nullopt;
    GameChannelInfo info;
    info.sdkId = *sdkId;
    if (auto channel = text("channelid")) info.channelId = *channel;
    // Left absent when the key is missing, so the receiver can tell that from an empty text;
    // channelId merely keeps its initial value.
    info.subChannel = text("subchannel");
    return info;
}

std::string propertyText(const PropertyValue* value) {
    // A missing value becomes the literal text "(null)", so callers cannot detect it by testing
    // for an empty string.
    if (!value) return "(null)";
    if (const std::string* s = value->asString()) return *s;
    if (auto i = value->asInteger()) return std::to_string(*i);
    if (auto b = value->asBoolean()) return *b ? "1" : "0";
    if (auto r = value->asReal()) {
        std::ostringstream out;
        out << *r;
        return out.str();
    }
    return "(null)";
}

}  // namespace

bool isIPString(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string ConfigSources::documentsPath() const { return Constants::getDocumentPath(); }
const Bundle& ConfigSources::bundle() const { return Bundle::main(); }
ShellSettings ConfigSources::settings() const { return shippedShellSettings(); }

void ConfigSources::gameInfo(const GameChannelInfo& info) {
    Constants::setGameChannelInfo(info.sdkId, info.channelId, info.subChannel);
}

void ConfigSources::resolveHost(const std::string& host, std::function<void(bool, const std::string&)> done) {
    DNSResolver::resolveHost(host, [done = std::move(done)](bool resolved, const std::optional<std::string>& address) {
        // A missing address is passed on as empty text, which resolveServerHost() ignores even
        // when resolved is true.
        done(resolved, address.value_or(""));
    });
}

Config::Config(std::unique_ptr<ConfigSources> sources)
    : sources_(std::move(sources)), resolvedLoginHost_(std::make_shared<std::optional<std::string>>()) {}

Config& Config::getConfigInstance() {
    static Config config;
    return config;
}

// A regular file in Documents wins over the bundled one. The name applies to Documents only; the
// bundle is always asked for config.json.
std::string Config::getConfigFilePath(const std::string& name) const {
    const std::string documents = sources_->documentsPath();
    if (!documents.empty()) {
        const std::string inDocuments = documents + "/" + name;
        if (isRegularFile(inDocuments)) return inDocuments;
    }
    return sources_->bundle().pathForResource("config", "json");
}

bool Config::loadConfigFile() {
    if (loaded_) return parsed_;
    // Set before any reading, so a failed attempt is not repeated by each getter, and a file that
    // appears later is not picked up by this object. Later calls just return the first outcome.
    loaded_ = true;
    const std::string path = getConfigFilePath("config.json");
    if (path.empty()) {
        systemLog("config.json: none in Documents or the bundle; every value keeps its default");
        return false;
    }
    // Opening at the end makes tellg() give the size, so the limit is checked before memory is
    // reserved. A file that cannot be opened yields -1 and is refused by the same test; exactly
    // 1048576 bytes is still accepted.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || size > kMaxConfigBytes) {
        systemLog("config.json: %s cannot be read or is too big; every value keeps its default", path.c_str());
        return false;
    }
    // The stream still stands at the end after the size check; without going back, the read would
    // get nothing.
    in.seekg(0);
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), size);
    parseConfigText(text);
    return parsed_;
}

void Config::parseConfigText(const std::string& text) {
    // With exceptions turned off, broken input gives a discarded value, which is not an object, so
    // bad syntax and a top-level array or text leave by the same exit.
    const json root = json::parse(text, nullptr, false);
    if (!root.is_object()) {
        systemLog("config.json: not a JSON object in UTF-8; every value keeps its default");
        return;
    }
    // Says only that the text was a JSON object; it stays true even if every key below falls back
    // to its default.
    parsed_ = true;
    file_.updateHost = fileText(root, "UpdateServer", "address");
    file_.updatePort = fileText(root, "UpdateServer", "port");
    file_.updateVer = fileText(root, "UpdateVer");
    file_.patchType = fileText(root, "PatchType");
    file_.loginHost = fileText(root, "LoginServer", "address");
    file_.loginPort = fileText(root, "LoginServer", "port");
    file_.pushHost = fileText(root, "PushServer", "address");
    file_.pushPort = fileText(root, "PushServer", "port");
    // The channel details are not kept in this object. They are handed to the sources as part of
    // loading, so they take effect only once a getter or loadConfigFile() has run.
    if (auto info = gameInfo(root)) sources_->gameInfo(*info);
}

std::string Config::getUpdateServerHost() {
    loadConfigFile();
    return file_.updateHost.value_or(sources_->settings().updateHost);
}
std::string Config::getUpdateServerPort() {
    loadConfigFile();
    return file_.updatePort.value_or(kDefaultUpdatePort);
}
std::string Config::getUpdateVer() {
    loadConfigFile();
    return file_.updateVer.value_or(kDefaultUpdateVer);
}
std::string Config::getPatchType() {
    loadConfigFile();
    return file_.patchType.value_or(kDefaultPatchType);
}
std::string Config::getLoginServerHost() {
    loadConfigFile();
    // The outer dereference reaches the shared slot and the inner one its text. Until a lookup has
    // succeeded the slot is empty and the configured name is returned.
    if (*resolvedLoginHost_) return **resolvedLoginHost_;
    return file_.loginHost.value_or(sources_->settings().loginAddress);
}
std::string Config::getLoginServerPort() {
    loadConfigFile();
    return file_.loginPort.value_or(kDefaultLoginPort);
}
std::string Config::getPushServerHost() {
    loadConfigFile();
    return file_.pushHost.value_or(sources_->settings().pushHost);
}
std::string Config::getPushServerPort() {
    loadConfigFile();
    return file_.pushPort.value_or(kDefaultPushPort);
}
// Neither fallback value consults config.json, so an entry there cannot change them.
std::string Config::getIPUpdateServerHost() const { return sources_->settings().fallbackUpdateAddress; }
std::string Config::getIPUpdateServerPort() const { return kFallbackUpdatePort; }

std::string Config::subChannelValue(const char* key) const {
    const std::optional<PropertyValue> list = sources_->bundle().propertyList("subChannel");
    // find() points into the list, so the text is copied out while the list still exists. A
    // missing list and a missing key both give "(null)".
    return propertyText(list ? list->find(key) : nullptr);
}

std::string Config::getHuxSubChannelId() const { return subChannelValue("subid"); }
std::string Config::getQDSDKAPPID() const { return subChannelValue("appid"); }
std::string Config::getQDSDKAPPKEY() const { return subChannelValue("appkey"); }
std::string Config::getQDSDKAPPEXT() const { return subChannelValue("appext"); }
std::string Config::getServerPlatform() const { return subChannelValue("serverplatform"); }
std::string Config::getConfSdkId() const { return subChannelValue("sdkid"); }

void Config::resolveServerHost() {
    const std::string host = getLoginServerHost();
    // An address needs no lookup. This also ends repeated calls: once an IPv4 address has been
    // stored, getLoginServerHost() returns it and no new request is made.
    if (isIPString(host)) return;
    // The answer may come after this object is gone; it lands in the shared slot only.
    sources_->resolveHost(host, [slot = resolvedLoginHost_](bool resolved, const std::string& address) {
        // A failed or empty answer leaves the slot as it was, so the host name stays in use and a
        // later call can try again.
        if (resolved && !address.empty()) *slot = address;
    });
}
