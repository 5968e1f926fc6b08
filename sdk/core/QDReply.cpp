/*
 * Turns a server's reply body into members that can be looked up by name. QDReply::parse checks
 * the raw text's nesting first, then parses it and passes each top-level member through valueOf,
 * which stores its kind, plain text and JSON text. The lookups text and value read the map that
 * parse filled and return copies.
 */
#include "sdk/core/QDReply.h"

#include "engine_util/PlatformServices.h"
#include "sdk/core/JsonText.h"

namespace sdk {

namespace {

using nlohmann::json;

ReplyValue valueOf(const json& v) {
    ReplyValue out;
    out.json = dumpJson(v);
    switch (v.type()) {
    case json::value_t::string:
        out.kind = ReplyValue::Kind::Text;
        out.plain = v.get<std::string>();
        break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        out.kind = ReplyValue::Kind::Integer;
        // The JSON text of a number has no quotes, so it serves as the plain form too: 12 gives
        // "12" in both.
        out.plain = out.json;
        break;
    case json::value_t::number_float:
        out.kind = ReplyValue::Kind::Real;
        out.plain = out.json;
        break;
    case json::value_t::boolean:
        out.kind = ReplyValue::Kind::Boolean;
        out.plain.assign(1, v.get<bool>() ? '1' : '0');
        break;
    case json::value_t::null:
        // plain stays empty here while json holds null, so kind is what tells a null from an empty
        // text.
        out.kind = ReplyValue::Kind::Null;
        break;
    default:
        out.kind = ReplyValue::Kind::Structure;
        out.plain = out.json;
        break;
    }
    return out;
}

// Replies nested deeper than this are refused before parsing: the parser's output would otherwise be
// walked recursively, and a hostile reply could exhaust the stack.
constexpr int kMaxReplyDepth = 64;

bool nestsTooDeep(const std::string& data) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : data) {
        // Brackets inside a string do not count, and the character after a backslash is skipped so
        // that an escaped quote does not end the string. The text {"a":"[[\"["} therefore reaches
        // depth 1.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // 64 open levels pass; the 65th ends the scan.
            if (++depth > kMaxReplyDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

ReplyValue ReplyValue::text(const std::string& value) {
    return {Kind::Text, value, dumpJson(nlohmann::json(value))};
}

QDReply QDReply::parse(const std::string& data) {
    QDReply reply;
    if (nestsTooDeep(data)) {
        platformLog("qdsdk: a reply nested deeper than %d levels is ignored\n", kMaxReplyDepth);
        return reply;
    }
    // With exceptions off, malformed text yields a discarded value, which the object test below
    // turns away.
    json object = json::parse(data, nullptr, false);
    if (!object.is_object()) return reply;
    reply.isObject_ = true;
    for (auto it = object.begin(); it != object.end(); ++it) reply.members_.emplace(it.key(), valueOf(it.value()));
    // Has to follow the loop, because text searches members_. A numeric status such as 1 leaves
    // status_ empty, and statusIs is then false for it.
    reply.status_ = reply.text("status");
    reply.msg_ = reply.text("msg");
    return reply;
}

std::optional<std::string> QDReply::text(const std::string& key) const {
    auto it = members_.find(key);
    if (it == members_.end() || it->second.kind != ReplyValue::Kind::Text) return std::nullopt;
    return it->second.plain;
}

std::optional<ReplyValue> QDReply::value(const std::string& key) const {
    auto it = members_.find(key);
    if (it == members_.end()) return std::nullopt;
    return it->second;
}

}  // namespace sdk
