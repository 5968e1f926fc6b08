/*
 * Reads the SDK's settings from JSON text or from a file holding it. Each reader takes one member,
 * leaves the default in place when the member is absent, and returns false after logging when it
 * is unusable. parseSdkSettings chains the readers and gives either a complete set of settings or
 * nothing.
 */
#include "sdk/core/SdkSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine_util/PlatformServices.h"

namespace sdk {

namespace {

using nlohmann::json;

// True means "carry on", not "found": an absent member also returns true and leaves out as it was.
bool readText(const json& object, const char* key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string()) {
        platformLog("qdsdk settings: \"%s\" is not a text\n", key);
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool readBase(const json& object, const char* key, std::string& out) {
    if (!readText(object, key, out)) return false;
    if (out.empty()) return true;
    if (out.rfind("http://", 0) != 0 && out.rfind("https://", 0) != 0) {
        platformLog("qdsdk settings: \"%s\" has no http or https scheme\n", key);
        return false;
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return true;
}

bool readSeconds(const json& object, const char* key, double& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    // The type is tested first because get<double> throws on a text. Zero is refused along with
    // negative values.
    if (!it->is_number() || it->get<double>() <= 0) {
        platformLog("qdsdk settings: \"%s\" is not a positive number\n", key);
        return false;
    }
    out = it->get<double>();
    return true;
}

}  // namespace

std::optional<SdkSettings> parseSdkSettings(const std::string& jsonText) {
    json object = json::parse(jsonText, nullptr, false);
    if (!object.is_object()) {
        platformLog("qdsdk settings: not a JSON object\n");
        return std::nullopt;
    }
    SdkSettings s;
    // The chain stops at the first member that fails, so one bad file logs one line. A setting
    // added to SdkSettings needs its own reader here to be loaded.
    const bool ok = readBase(object, "releaseAccountBase", s.releaseAccountBase) &&
                    readBase(object, "releasePayBase", s.releasePayBase) &&
                    readBase(object, "testAccountBase", s.testAccountBase) &&
                    readBase(object, "testPayBase", s.testPayBase) &&
                    readBase(object, "fallbackBase", s.fallbackBase) &&
                    readText(object, "passwordKeyText", s.passwordKeyText) &&
                    readText(object, "ipInterfaceName", s.ipInterfaceName) &&
                    readText(object, "customerServicePhone", s.customerServicePhone) &&
                    readSeconds(object, "initOddTimeout", s.initOddTimeout) &&
                    readSeconds(object, "initEvenTimeout", s.initEvenTimeout) &&
                    readSeconds(object, "requestTimeout", s.requestTimeout);
    // Members read before the failure are dropped with s, so a caller never sees half-read
    // settings.
    if (!ok) return std::nullopt;
    return s;
}

std::optional<SdkSettings> readSdkSettingsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        platformLog("qdsdk settings: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSdkSettings(text.str());
}

}  // namespace sdk
