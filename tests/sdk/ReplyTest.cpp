// Reading replies: members by kind, bodies that are no object, and replies nested past the limit,
// which are refused without walking them.

#include <gtest/gtest.h>

#include "log/LogCapture.h"
#include "sdk/core/QDReply.h"

namespace {

using sdk::QDReply;
using sdk::ReplyValue;

// A value has two spellings: plain is the bare text, json is how it stands in a document. The flag
// true gives "1" and "true", and the name gains quotes only in json.
TEST(Reply, MembersKeepTheirKindAndOnlyTextsReadAsText) {
    const QDReply r = QDReply::parse(
        R"({"status":"QDZCXX_000","msg":"ok","uid":12345,"big":1.5,"yes":true,"none":null,"list":[1,"a"],"name":"张三"})");
    ASSERT_TRUE(r.isObject());
    EXPECT_TRUE(r.statusIs("QDZCXX_000"));
    EXPECT_EQ(r.msg(), "ok");
    struct Case {
        const char* key;
        ReplyValue::Kind kind;
        const char* plain;
        const char* json;
    };
    const Case cases[] = {
        {"uid", ReplyValue::Kind::Integer, "12345", "12345"},
        {"big", ReplyValue::Kind::Real, "1.5", "1.5"},
        {"yes", ReplyValue::Kind::Boolean, "1", "true"},
        {"none", ReplyValue::Kind::Null, "", "null"},
        {"list", ReplyValue::Kind::Structure, R"([1,"a"])", R"([1,"a"])"},
        {"name", ReplyValue::Kind::Text, "张三", R"("张三")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto v = r.value(c.key);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->kind, c.kind);
        EXPECT_EQ(v->plain, c.plain);
        EXPECT_EQ(v->json, c.json);
        // No conversion takes place: uid is 12345 in the body, so text("uid") gives nothing and a
        // caller has to go through value().
        EXPECT_EQ(r.text(c.key).has_value(), c.kind == ReplyValue::Kind::Text);
    }
    EXPECT_FALSE(r.value("missing"));
}

TEST(Reply, BodiesThatAreNoObjectHaveNoMembers) {
    // Deep enough that a parser recursing once per bracket could run out of stack.
    const std::string deep = "{\"x\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // Brackets inside texts do not count.
    const std::string deepInText = R"({"status":"ok","msg":")" + std::string(200, '[') + R"(\"{"})";
    // The outer object counts as a level: 1 + 63 arrays makes 64, which is still accepted, and 1 +
    // 64 makes 65, which is refused.
    const std::string sixtyFour = "{\"status\":\"ok\",\"x\":" + std::string(63, '[') + std::string(63, ']') + "}";
    const std::string sixtyFive = "{\"status\":\"ok\",\"x\":" + std::string(64, '[') + std::string(64, ']') + "}";
    const std::pair<std::string, bool> cases[] = {
        {"", false},        {"<html>500</html>", false}, {"[1,2]", false}, {"\"text\"", false},
        {"{\"status\":", false}, {deep, false},         {deepInText, true}, {sixtyFour, true},
        {sixtyFive, false},
    };
    for (const auto& [body, isObject] : cases) {
        // Cut to 40 characters, as one body is over 400,000 long.
        SCOPED_TRACE(body.substr(0, 40));
        LogCapture log;
        const QDReply r = QDReply::parse(body);
        EXPECT_EQ(r.isObject(), isObject);
        // Holds because both accepted bodies carry a status; an accepted body without one would
        // need its own expectation.
        EXPECT_EQ(r.status().has_value(), isObject);
        // Of these bodies only deep is longer than 1000 characters, so the log line is looked for
        // there alone.
        if (body.size() > 1000 && !isObject) {
            EXPECT_TRUE(log.contains("nested deeper"));
        }
    }
    // The escaped quote neither ends the text nor is lost: msg is 200 brackets, a quote and a
    // brace.
    EXPECT_EQ(QDReply::parse(deepInText).msg(), std::string(200, '[') + "\"{");
}

}  // namespace
