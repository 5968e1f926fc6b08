/*
 * Turns the shell's JSON settings into a ShellSettings value on an all-or-nothing basis: one wrong
 * member rejects the whole text, so a caller gets no half-filled struct. The entry points are
 * stacked: the bundle lookup finds the path, the file reader loads the bytes and the parser does
 * the checking. A failure is logged where it is found and travels up as nullopt, which the bundle
 * lookup turns into empty settings.
 */
#include "shell/ShellSettings.h"

#include <arpa/inet.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Bundle.h"
#include "platform/SystemLog.h"

namespace {

using nlohmann::json;

// False means that the member has the wrong type; an absent key returns true and leaves out as it
// was.
bool readText(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string()) {
        systemLog("shell settings: \"%s\" is not a text", key);
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// inet_pton wants all four decimal parts, so a host name or a short form such as "10.1" fails.
bool isNumericIpv4(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

}  // namespace

std::optional<ShellSettings> parseShellSettings(const std::string& jsonText) {
    // With exceptions switched off a syntax error gives a discarded value, which is no object, so
    // the next test catches broken JSON as well as a top-level array.
    const json object = json::parse(jsonText, nullptr, false);
    if (!object.is_object()) {
        systemLog("shell settings: not a JSON object");
        return std::nullopt;
    }
    ShellSettings s;
    if (!readText(object, "updateHost", s.updateHost) || !readText(object, "loginAddress", s.loginAddress) ||
        !readText(object, "pushHost", s.pushHost) ||
        !readText(object, "fallbackUpdateAddress", s.fallbackUpdateAddress) ||
        !readText(object, "paymentBase", s.paymentBase) || !readText(object, "cdnHost", s.cdnHost) ||
        !readText(object, "collectorHost", s.collectorHost) || !readText(object, "locationHost", s.locationHost) ||
        !readText(object, "publicAddressHost", s.publicAddressHost) ||
        !readText(object, "crashReportUrl", s.crashReportUrl) || !readText(object, "urlScheme", s.urlScheme)) {
        return std::nullopt;
    }
    if (!s.fallbackUpdateAddress.empty() && !isNumericIpv4(s.fallbackUpdateAddress)) {
        systemLog("shell settings: \"fallbackUpdateAddress\" is not a numeric IPv4 address");
        return std::nullopt;
    }
    for (const auto& [key, url] : {std::pair<const char*, const std::string*>{"paymentBase", &s.paymentBase},
                                   {"crashReportUrl", &s.crashReportUrl}}) {
        if (!url->empty() && url->rfind("http://", 0) != 0 && url->rfind("https://", 0) != 0) {
            systemLog("shell settings: \"%s\" has no http or https scheme", key);
            return std::nullopt;
        }
    }
    while (!s.paymentBase.empty() && s.paymentBase.back() == '/') s.paymentBase.pop_back();
    return s;
}

std::optional<ShellSettings> readShellSettingsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        systemLog("shell settings: cannot read %s", path.c_str());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseShellSettings(text.str());
}

ShellSettings shippedShellSettings() {
    const std::string path = Bundle::main().pathForResource("shell-settings", "json");
    if (path.empty()) {
        systemLog("shell settings: the bundle has no shell-settings.json");
        return {};
    }
    return readShellSettingsFile(path).value_or(ShellSettings{});
}
