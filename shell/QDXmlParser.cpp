/*
 * Feeds a whole document to expat in one call and turns its start and end tags into writes to
 * Config. A per-parse Run reaches the handlers as expat's user data, while platformSelected_ and
 * addressList_ carry state from tag to tag. Past the environment name, a tag counts only between
 * the start and end of a platform element whose name equals the configured one. Values are stored
 * as their tags arrive, so a later tag overwrites an earlier one and a failure rolls nothing back.
 */
#include "shell/QDXmlParser.h"

#include <expat.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/SystemLog.h"
#include "shell/Config.h"

namespace {

// Attribute values go to the log cut to this many bytes.
constexpr std::size_t kLoggedBytes = 200;

// expat passes names and values alternately in one array ended by a null, hence the step of two.
// An absent attribute gives nullopt, which stays distinct from one present but empty.
std::optional<std::string> attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return std::string(a[1]);
    return std::nullopt;
}

// Empty pieces are kept: "12,,7" gives "12", "" and "7", and an empty text gives one empty piece.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        pieces.push_back(text.substr(from, comma - from));
    pieces.push_back(text.substr(from));
    return pieces;
}

// A value of exactly 200 bytes is logged whole; one of 201 is cut to 200 and gets "...".
std::string logged(const std::optional<std::string>& value) {
    if (!value) return "(null)";
    return value->size() > kLoggedBytes ? value->substr(0, kLoggedBytes) + "..." : *value;
}

}  // namespace

// One parse: the expat parser and what the handlers need.
struct QDXmlParser::Run {
    QDXmlParser* self = nullptr;
    XML_Parser parser = nullptr;
    std::string serverPlatform;
    std::string sdkId;
    int depth = 0;
    bool refused = false;

    // Only the first reason is logged. The flag also tells parser() that the stop was deliberate,
    // since expat reports an aborted parse as an error like any other.
    void refuse(const char* why) {
        if (refused) return;
        refused = true;
        systemLog("address configuration refused: %s", why);
        XML_StopParser(parser, XML_FALSE);
    }
};

QDXmlParser::QDXmlParser() : config_(Config::getConfigInstance()) {}

bool QDXmlParser::parser(const std::string& text) {
    // Each document starts afresh.
    platformSelected_ = false;
    // A document that failed inside a platform element never reached its end tag, so the previous
    // parse may have left both members set.
    addressList_.clear();
    if (text.size() > kMaxDocumentBytes) {
        systemLog("address configuration refused: %zu bytes", text.size());
        return false;
    }
    Run run;
    run.self = this;
    run.serverPlatform = config_.getServerPlatform();
    run.sdkId = config_.getConfSdkId();
    run.parser = XML_ParserCreate("UTF-8");
    if (!run.parser) return false;
    XML_SetUserData(run.parser, &run);
    XML_SetStartDoctypeDeclHandler(run.parser, [](void* data, const XML_Char*, const XML_Char*,
                                                  const XML_Char*, int) {
        static_cast<Run*>(data)->refuse("a document type declaration");
    });
    XML_SetElementHandler(
        run.parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* r = static_cast<Run*>(data);
            // The root element has depth 1, so 64 nested elements pass and the 65th is refused
            // before startElement sees it.
            if (++r->depth > kMaxDepth) return r->refuse("nesting too deep");
            r->self->startElement(*r, name, attributes);
        },
        [](void* data, const XML_Char* name) {
            auto* r = static_cast<Run*>(data);
            --r->depth;
            r->self->endElement(name);
        });
    // The size limit checked above keeps the length well within an int. XML_TRUE marks this as the
    // final piece, so elements left open count as errors.
    const XML_Status status = XML_Parse(run.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status != XML_STATUS_OK && !run.refused) {
        systemLog("address configuration: %s at line %lu", XML_ErrorString(XML_GetErrorCode(run.parser)),
                  static_cast<unsigned long>(XML_GetCurrentLineNumber(run.parser)));
    }
    XML_ParserFree(run.parser);
    return status == XML_STATUS_OK && !run.refused;
}

void QDXmlParser::startElement(Run& run, const std::string& name, const char** a) {
    systemLog("elementName:%s", logged(name).c_str());
    Config& c = config_;
    if (name == "main") {
        c.sUploadEnvironment = attribute(a, "name");
        systemLog("sEnvironment:%s", logged(c.sUploadEnvironment).c_str());
        return;
    }
    if (name == "platform") {
        const auto platform = attribute(a, "name");
        // A name that does not match leaves the flag alone; the platform end tag is what clears
        // it.
        if (platform && *platform == run.serverPlatform) platformSelected_ = true;
        systemLog("getServerPlatform:%s", logged(run.serverPlatform).c_str());
        return;
    }
    if (!platformSelected_) return;
    if (name == "ext") {
        c.sUploadExtValue = attribute(a, "value");
        systemLog("sExtValue:%s", logged(c.sUploadExtValue).c_str());
    } else if (name == "cdnhttp") {
        c.sCdnUrl = attribute(a, "url");
        systemLog("cdnhttp:%s", logged(c.sCdnUrl).c_str());
    } else if (name == "cdnhttps") {
        const auto onOff = attribute(a, "switch");
        systemLog("httpsSwitch:%s", logged(onOff).c_str());
        // A missing switch compares unequal to "on" and so counts as off. Off stores an empty
        // list, whereas on without sdkid stores nullopt.
        if (onOff != "on") {
            c.sUploadUseHttpsSdkIds = std::string();
            return;
        }
        const auto ids = attribute(a, "sdkid");
        c.sUploadUseHttpsSdkIds = ids;
        if (!ids) return;
        for (const std::string& piece : splitAtCommas(*ids)) {
            if (piece == run.sdkId) {
                // Replaces the address cdnhttp stored, provided this tag comes later in the
                // document; a cdnhttp after it would overwrite the choice.
                c.sCdnUrl = attribute(a, "url");
                break;
            }
        }
    } else if (name == "login") {
        addressList_.clear();
        systemLog("init sloginAddress");
    } else if (name == "adress") {
        const auto ip = attribute(a, "ip");
        const auto port = attribute(a, "port");
        systemLog("ip:%s", logged(ip).c_str());
        systemLog("port:%s", logged(port).c_str());
        addressList_ += ip.value_or("") + "-" + port.value_or("") + ",";
    } else if (name == "IsSelectedInServer") {
        c.sUploadInServer = attribute(a, "switch");
        systemLog("IsSelectedInServer switch:%s", logged(c.sUploadInServer).c_str());
    } else if (name == "logurl") {
        c.sLogUrl = attribute(a, "url");
    }
}

void QDXmlParser::endElement(const std::string& name) {
    if (!platformSelected_) return;
    if (name == "platform") {
        platformSelected_ = false;
    } else if (name == "login") {
        // The list reaches Config only here, once complete, so a document that breaks off inside
        // login leaves the earlier addresses in place. A login without entries stores an empty
        // text.
        config_.sUploadLoginAddress = addressList_;
        systemLog("sLoginAdrresss:%s", logged(config_.sUploadLoginAddress).c_str());
    }
}
