// The script functions' frame: the argument reader's policies, the registration of all functions, the
// bindings built so far against a recording script API, and the toolkit's exceptions at the boundary.
#include <gtest/gtest.h>

#include <set>

#include "HostFixture.h"
#include "game/script_api/ScriptArgs.h"
#include "game/script_api/ScriptFunctions.h"
#include "gui/exception.h"
#include "log/LogCapture.h"

using ::testing::_;
using ::testing::FloatEq;
using ::testing::Return;
using ::testing::Throw;

namespace {

// A state with one C function `read` that reads its arguments with the reader and answers what it took.
struct ReaderCase {
    const char* call;
    // Compared with what evaluate answers, so a call that returns no value at all is written as
    // "nil" here.
    const char* result;
};

// The %g format drops trailing zeros, which is why the expected texts hold "2" for 2.0 and "1.5"
// for the default. Texts past 127 characters are cut by snprintf.
void pushResult(lua_State* L, int32_t a, float b, bool c, const std::string& d) {
    char text[128];
    std::snprintf(text, sizeof text, "%d %g %s %s", a, static_cast<double>(b), c ? "true" : "false", d.c_str());
    lua_pushstring(L, text);
}

// The locals start unset: the optional ones rely on opt writing a value or its default even after
// the reading has ended, and a is used only once the reader has tested true. Returning 0 results
// shows up as "nil" in evaluate.
int readWithEndsReading(lua_State* L) {
    int32_t a;
    float b;
    bool c;
    std::string d;
    ScriptArgs args(L);
    args.req(a).opt(b, 1.5f).opt(c, true).opt(d, "none");
    if (!args) return 0;
    pushResult(L, a, b, c, d);
    return 1;
}

// Differs from readWithEndsReading in the policy alone: a mismatched optional argument takes its
// default and the ones after it are still read.
int readWithTakesDefault(lua_State* L) {
    int32_t a;
    float b;
    bool c;
    std::string d;
    ScriptArgs args(L, ScriptArgs::Mismatch::TakesDefault);
    args.req(a).opt(b, 1.5f).opt(c, true).opt(d, "none");
    if (!args) return 0;
    pushResult(L, a, b, c, d);
    return 1;
}

// The number is pushed as a double, which holds every uint32_t exactly, so the cases see the
// reader's result unrounded.
int readUnsigned(lua_State* L) {
    uint32_t value;
    if (!ScriptArgs(L).req(value)) return 0;
    lua_pushnumber(L, value);
    return 1;
}

class ReaderTest : public ::testing::Test {
protected:
    // No standard library is opened, so the test calls can use just these three functions and
    // plain operators.
    void SetUp() override {
        L = luaL_newstate();
        lua_register(L, "ends", readWithEndsReading);
        lua_register(L, "defaults", readWithTakesDefault);
        lua_register(L, "unsigned", readUnsigned);
    }
    void TearDown() override { lua_close(L); }
    lua_State* L = nullptr;
};

}  // namespace

TEST_F(ReaderTest, RequiredArgumentsMustBePresentAndOfTheirKind) {
    // A numeric string counts as a number, and fractions are cut toward zero: 7.9 gives 7 and -7.9
    // gives -7, not -8.
    const ReaderCase cases[] = {
        {"return ends()", "nil"},
        {"return ends('x')", "nil"},
        {"return ends(nil, 2)", "nil"},
        {"return ends('7')", "7 1.5 true none"},
        {"return ends(7.9)", "7 1.5 true none"},
        {"return ends(-7.9)", "-7 1.5 true none"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(L, c.call), c.result) << c.call;
}

TEST_F(ReaderTest, OptionalArgumentsFollowTheReadersPolicy) {
    // The two policies part on (1, 'x', false, 'd'): "ends" stops at 'x' and answers "1 1.5 true
    // none", while "defaults" replaces 'x' alone and keeps false and d.
    const ReaderCase cases[] = {
        {"return ends(1, 2, false, 'd')", "1 2 false d"},
        {"return ends(1, 2)", "1 2 true none"},
        {"return ends(1, 2, 1, 'd')", "1 2 true none"},      // a number is no boolean: reading ends
        {"return ends(1, 'x', false, 'd')", "1 1.5 true none"},  // a mismatch ends the reading
        {"return ends(1, nil, false)", "1 1.5 true none"},
        {"return ends(1, 2, false, 33)", "1 2 false 33"},      // a number is a text
        {"return defaults(1, 2, 1, 'd')", "1 2 true d"},     // the mismatched one alone takes its default
        {"return defaults(1, 'x', false, 'd')", "1 1.5 false d"},
        {"return defaults(1, 2)", "1 2 true none"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(L, c.call), c.result) << c.call;
}

TEST_F(ReaderTest, UnsignedValuesSaturate) {
    // Values outside the range go to its nearest end instead of wrapping: 2^32 is one past the
    // maximum and gives 4294967295. Not-a-number becomes 0.
    const ReaderCase cases[] = {
        {"return unsigned(-1)", "0"},
        {"return unsigned(0xFFFF0000)", "4294901760"},
        {"return unsigned(2^32)", "4294967295"},
        {"return unsigned(2^40)", "4294967295"},
        {"return unsigned(0/0)", "0"},
        {"return unsigned(3.9)", "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate(L, c.call), c.result) << c.call;
}

// Names without duplicates, rows that are all known names, no row twice and equal counts together
// prove a one-to-one match. Each group is walked until the row whose name is null.
TEST(ScriptFunctionTable, EveryGroupRowIsARegisteredNameOfExactlyOneGroup) {
    const auto names = scriptFunctionNames();
    EXPECT_EQ(names.size(), 210u);
    const std::set<std::string_view> all(names.begin(), names.end());
    EXPECT_EQ(all.size(), names.size()) << "no name twice";
    std::set<std::string_view> rows;
    for (const luaL_Reg* group : scriptFunctionGroups()) {
        for (const luaL_Reg* row = group; row->name; ++row) {
            EXPECT_TRUE(all.count(row->name)) << row->name << " is not a script function";
            EXPECT_TRUE(rows.insert(row->name).second) << row->name << " is in two groups";
            EXPECT_NE(row->func, nullptr) << row->name;
        }
    }
    EXPECT_EQ(rows.size(), names.size()) << "every name has a row";
}

TEST_F(HostTest, EveryScriptFunctionIsAGlobalFunction) {
    ASSERT_EQ(start("", "-- game"), 1);
    for (std::string_view name : scriptFunctionNames()) {
        const std::string global(name);
        EXPECT_EQ(run("return type(" + global + ")"), "function") << global;
    }
}

// Calls with a missing or mismatched required argument must not reach the API: FillRect(1, 2, 3),
// FillRect(1, 2, 3, 'x') and SetColor() have no expectation, so passing them on would fail the
// test.
TEST_F(HostTest, DrawingFunctionsPassTheirArgumentsOn) {
    ASSERT_EQ(start("", "-- game"), 1);
    ::testing::InSequence order;
    EXPECT_CALL(api, FillRect(FloatEq(1), FloatEq(2.5f), FloatEq(3), FloatEq(4)));
    EXPECT_CALL(api, DrawRect(FloatEq(5), FloatEq(6), FloatEq(7), FloatEq(8)));
    EXPECT_CALL(api, DrawLine(FloatEq(-1), FloatEq(0), FloatEq(10), FloatEq(20)));
    EXPECT_CALL(api, SetColor(0xFFFF0000u));
    // From SetColor(-5): a negative colour saturates to 0.
    EXPECT_CALL(api, SetColor(0u));
    // The script gives four numbers; the 2 is the default of the fifth.
    EXPECT_CALL(api, ClipRegion(FloatEq(1), FloatEq(2), FloatEq(3), FloatEq(4), 2));
    EXPECT_CALL(api, SetClipRegion(FloatEq(0), FloatEq(0), FloatEq(100), FloatEq(50)));
    EXPECT_CALL(api, SaveCanvas());
    EXPECT_CALL(api, RestoreCanvas());
    run("FillRect(1, 2.5, 3, 4) FillRect(1, 2, 3) FillRect(1, 2, 3, 'x') DrawRect(5, 6, 7, 8) "
        "DrawLine(-1, 0, 10, 20) SetColor(0xFFFF0000) SetColor(-5) SetColor() ClipRegion(1, 2, 3, 4) "
        "SetClipRegion(0, 0, 100, 50) SaveCanvas() RestoreCanvas()");
}

TEST_F(HostTest, HandleAndDiagnosticFunctionsPassTheirArgumentsOn) {
    ASSERT_EQ(start("", "-- game"), 1);
    ::testing::InSequence order;
    // The handle needs more than 32 bits, so a narrowing on the way would change it.
    // ReleaseCObject() without a handle makes no call.
    EXPECT_CALL(api, ReleaseCObject(140000000000));
    EXPECT_CALL(api, InitClientMapData(12));
    EXPECT_CALL(api, SetResTextureLevel(2u));
    // SetUiSizeFactor() without an argument passes 1.
    EXPECT_CALL(api, SetUiSizeFactor(FloatEq(1.0f)));
    EXPECT_CALL(api, SetUiSizeFactor(FloatEq(0.5f)));
    EXPECT_CALL(api, GameGC());
    EXPECT_CALL(api, ClientLogToFileOn(std::optional<std::string>("run")));
    // From ClientLogToFileOn(7): here a number is not taken as a text, and the API is still
    // called, without a name.
    EXPECT_CALL(api, ClientLogToFileOn(std::optional<std::string>()));
    EXPECT_CALL(api, ClientLogToFileOff());
    EXPECT_CALL(api, ClientCheckMemoryOn());
    EXPECT_CALL(api, ClientCheckMemoryOff());
    run("ReleaseCObject(140000000000) ReleaseCObject() InitClientMapData(12) SetResTextureLevel(2) "
        "SetUiSizeFactor() SetUiSizeFactor(0.5) GameGC() ClientLogToFileOn('run') ClientLogToFileOn(7) "
        "ClientLogToFileOff() ClientCheckMemoryOn() ClientCheckMemoryOff()");
}

// The record has eight fields, of which the script gets the first six. A bad handle answers no
// values at all, not nil, which select('#') tells apart, and it must not reach the API because
// WillOnce allows one call.
TEST_F(HostTest, ExcerptInfoAnswersSixValues) {
    ASSERT_EQ(start("", "-- game"), 1);
    EXPECT_CALL(api, GetExcerptInfo(77)).WillOnce(Return(ExcerptRecord{1, -2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(run("return table.concat({GetExcerptInfo(77)}, ' ')"), "1 -2 3 4 5 6");
    EXPECT_EQ(run("return select('#', GetExcerptInfo('x'))"), "0");
}

// The binding itself catches the exception and logs its message, so the script goes on with its
// next statement and no script error arises.
TEST_F(HostTest, AToolkitExceptionMakesTheFunctionDoNothing) {
    ASSERT_EQ(start("", "-- game"), 1);
    EXPECT_CALL(api, SetColor(_)).WillOnce(Throw(gui::Exception("No such tab index.", "f", "tab.cpp", 3)));
    LogCapture log;
    EXPECT_EQ(run("SetColor(1) return 'went on'"), "went on");
    EXPECT_TRUE(log.contains("No such tab index."));
}
