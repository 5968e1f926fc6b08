#pragma once
// Reading a server reply: the body parsed as a JSON object, its text members "status" and "msg", and
// any member kept with its JSON kind. A body that is not a JSON object has no members at all; a
// member of another kind than text reads as no text.

#include <map>
#include <optional>
#include <string>

namespace sdk {

// One JSON value as the SDK passes it on: its plain text form (what a signature carries) and its JSON
// text (what a body carries, so that the kind the server gave survives).
struct ReplyValue {
    enum class Kind { Text, Integer, Real, Boolean, Null, Structure };
    Kind kind = Kind::Text;
    std::string plain;  // a text as it is, numbers in decimal, booleans "1" and "0", null ""
    std::string json;   // the value as compact JSON

    static ReplyValue text(const std::string& value);
    bool operator==(const ReplyValue&) const = default;
};

class QDReply {
public:
    static QDReply parse(const std::string& data);

    bool isObject() const { return isObject_; }
    const std::optional<std::string>& status() const { return status_; }
    const std::optional<std::string>& msg() const { return msg_; }
    // A member that is a JSON string.
    std::optional<std::string> text(const std::string& key) const;
    // A member of any kind.
    std::optional<ReplyValue> value(const std::string& key) const;
    // Whether status equals one of the given codes.
    bool statusIs(const char* code) const { return status_ && *status_ == code; }

private:
    bool isObject_ = false;
    std::optional<std::string> status_;
    std::optional<std::string> msg_;
    std::map<std::string, ReplyValue> members_;
};

}  // namespace sdk
