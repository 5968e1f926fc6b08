// Base library: registration, conversions, errors, protected calls and coroutines.
#include <gtest/gtest.h>

#include "lib_fixture.h"

namespace {

// Checks the base and coroutine functions from the script side by comparing exact texts. An
// expression given to eval comes back as its results joined by commas, with a table shown as just
// "table" and a raised error after "error: "; run executes statements and returns an empty string
// or the bare message. The chunk is named test, so a message that carries a position begins with
// "test:" and a line number. Calls within one test share the state, so a replaced global or a
// changed collector setting stays in force for the calls after it.
class BaseLibTest : public LibTest {};

TEST_F(BaseLibTest, RegistersEveryGlobalAndCoroutineFunction) {
    const char* globals[] = {"assert",       "collectgarbage", "dofile",   "error",      "gcinfo", "getfenv",
                             "getmetatable", "loadfile",       "load",     "loadstring", "next",   "pcall",
                             "print",        "rawequal",       "rawget",   "rawset",     "select", "setfenv",
                             "setmetatable", "tonumber",       "tostring", "type",       "unpack", "xpcall",
                             "ipairs",       "pairs",          "newproxy", "require",    "module"};
    // type() of an undefined global is "nil" rather than an error, so a missing function fails
    // with its name shown.
    for (const char* name : globals) EXPECT_EQ(eval(std::string("type(") + name + ")"), "function") << name;
    const char* co[] = {"create", "resume", "running", "status", "wrap", "yield"};
    for (const char* name : co)
        EXPECT_EQ(eval(std::string("type(coroutine.") + name + ")"), "function") << name;
    // getfenv(0) asks for the thread's own global table, so this ties three ways of reaching the
    // globals to one table.
    EXPECT_EQ(eval("_VERSION, _G == getfenv(0), package.loaded._G == _G"), "Lua 5.1,true,true");
    EXPECT_EQ(eval("package.loaded.coroutine == coroutine"), "true");
}

TEST_F(BaseLibTest, TonumberAndTostringForms) {
    // With a base, digits add up by place: 'zz' in base 36 is 35 * 36 + 35 = 1295, and
    // '7fffffffff' is 2^39 - 1, beyond 32 bits. Spaces around the number are accepted, but a digit
    // outside the base gives nil. An explicit nil converts to nil, while no argument at all
    // raises. Numbers print with 14 significant digits, so 2^53 = 9007199254740992 comes out as
    // 9.007199254741e+15.
    const EvalCase cases[] = {
        {"tonumber('10')", "10"},
        {"tonumber(' 0x1F ')", "31"},
        {"tonumber('1e2')", "100"},
        {"tonumber('abc')", "nil"},
        {"tonumber('')", "nil"},
        {"tonumber('ff', 16)", "255"},
        {"tonumber('ff ', 16)", "255"},
        {"tonumber('ffg', 16)", "nil"},
        {"tonumber('zz', 36)", "1295"},
        {"tonumber('777', 8)", "511"},
        {"tonumber('102', 2)", "nil"},
        {"tonumber('7fffffffff', 16)", "549755813887"},
        {"tonumber({})", "nil"},
        {"tonumber(nil)", "nil"},
        {"tonumber('10', 37)", "error: test:1: bad argument #2 to 'tonumber' (base out of range)"},
        {"tonumber('10', 1)", "error: test:1: bad argument #2 to 'tonumber' (base out of range)"},
        {"tonumber()", "error: test:1: bad argument #1 to 'tonumber' (value expected)"},
        {"tostring(nil), tostring(true), tostring(false)", "nil,true,false"},
        {"tostring(12), tostring(-0.5), tostring(1e15), tostring(2^53)", "12,-0.5,1e+15,9.007199254741e+15"},
        {"tostring('x')", "x"},
        {"tostring(setmetatable({}, {__tostring = function() return 'custom' end}))", "custom"},
        {"(string.match(tostring({}), '^table: 0x%x+$')) ~= nil", "true"},
        {"(string.match(tostring(print), '^function: 0x%x+$')) ~= nil", "true"},
        {"tostring()", "error: test:1: bad argument #1 to 'tostring' (value expected)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(BaseLibTest, SelectAndUnpack) {
    // A negative select index counts from the end: -1 is the last value, while -3 with two values
    // lies before the first and raises. Reading past the end gives nothing. unpack({1, 2}, -1, 1)
    // reads indices -1, 0 and 1, so two nils come before the 1. The huge ranges check that the
    // count, last minus first plus one, is refused rather than overflowing into a small number.
    const EvalCase cases[] = {
        {"select(-1, 'a', 'b')", "b"},
        {"select(2, 'a', 'b', 'c')", "b,c"},
        {"select(5, 'a')", ""},
        {"select('#', nil, nil)", "2"},
        {"select('#')", "0"},
        {"select(0, 'a')", "error: test:1: bad argument #1 to 'select' (index out of range)"},
        {"select(-3, 'a', 'b')", "error: test:1: bad argument #1 to 'select' (index out of range)"},
        {"select('x')", "error: test:1: bad argument #1 to 'select' (number expected, got string)"},
        {"unpack({1, 2, 3}, 2)", "2,3"},
        {"unpack({1, 2, 3})", "1,2,3"},
        {"unpack({}, 1, 0)", ""},
        {"unpack({1, 2}, -1, 1)", "nil,nil,1"},
        {"unpack({}, 1, 1e10)", "error: test:1: too many results to unpack"},
        {"unpack({}, -2^63, 2^63)", "error: test:1: too many results to unpack"},
        {"unpack({}, 1, 1e300)", "error: test:1: too many results to unpack"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(BaseLibTest, ErrorAddsPositionOnlyToStringsAndNumbersAboveLevelZero) {
    const EvalCase cases[] = {
        {"pcall(error, 'plain', 0)", "false,plain"},
        {"pcall(function() error('msg') end)", "false,test:1: msg"},
        {"pcall(function() error(42) end)", "false,test:1: 42"},
        {"pcall(function() error('lvl2', 2) end)", "false,lvl2"},
        {"pcall(function() local function f() error('up', 2) end f() end)", "false,test:1: up"},
        {"pcall(function() error({}) end)", "false,table"},
        {"pcall(function() error() end)", "false,nil"},
        {"pcall(assert, false)", "false,assertion failed!"},
        {"pcall(assert, nil, 'why')", "false,why"},
        {"assert(1, 2, 3)", "1,2,3"},
        {"pcall(assert)", "false,bad argument #1 to '?' (value expected)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(BaseLibTest, PcallAndXpcall) {
    // The handler receives the message with its position already added, and its first result
    // replaces the message. Further results are dropped: a handler returning 1, 2 still leaves two
    // values in total, false and 1. On success the handler is not called.
    const EvalCase cases[] = {
        {"pcall(function(...) return ... end, 1, 2)", "true,1,2"},
        {"pcall()", "error: test:1: bad argument #1 to 'pcall' (value expected)"},
        {"xpcall(function() error('e') end, function(m) return 'handled: ' .. m end)",
         "false,handled: test:1: e"},
        {"xpcall(function() return 'ok' end, print)", "true,ok"},
        {"select('#', xpcall(error, function() return 1, 2 end))", "2"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(BaseLibTest, PrintGoesThroughGlobalTostring) {
    testing::internal::CaptureStdout();
    // The doubled backslash leaves the \0 escape to Lua, which turns it into a zero byte inside
    // the string. Replacing the global tostring halfway through takes effect at the next print, so
    // print must look it up when called.
    EXPECT_EQ(run("print(1, nil, true) print() print('a\\0b') "
                  "tostring = function(v) return '<' .. type(v) .. '>' end print(1, 'x')"),
              "");
    // Pushes out text that may still sit in the stdio buffer before the capture is read.
    fflush(stdout);
    // The length is given because building the string from a plain pointer would stop at the zero
    // byte. It adds up as 11 for the first line, 1 for the empty one, 4 for the one with the zero
    // byte and 18 for the last.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("1\tnil\ttrue\n\na\0b\n<number>\t<string>\n", 34));
    // The new tostring returns a table, which print refuses to convert any further.
    EXPECT_EQ(run("tostring = function() return {} end print(1)"),
              "test:1: 'tostring' must return a string to 'print'");
}

TEST_F(BaseLibTest, MetatablesAndRawAccess) {
    // A __metatable field is returned in place of the real metatable and also locks it against
    // replacement. Two messages have no "test:1:" even though the caller is Lua code: those for
    // the nil index and the invalid key are raised by the core while a C function is running, and
    // only a running Lua function gets its line added.
    const EvalCase cases[] = {
        {"getmetatable(setmetatable({}, {__metatable = 'locked'}))", "locked"},
        {"pcall(setmetatable, setmetatable({}, {__metatable = 1}), {})",
         "false,cannot change a protected metatable"},
        {"setmetatable({}, 1)", "error: test:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"setmetatable(1, {})",
         "error: test:1: bad argument #1 to 'setmetatable' (table expected, got number)"},
        {"getmetatable('').__index == string", "true"},
        {"getmetatable(1)", "nil"},
        {"rawget(setmetatable({}, {__index = function() return 1 end}), 'k')", "nil"},
        {"rawequal('a', 'a'), rawequal({}, {})", "true,false"},
        {"rawset({}, nil, 1)", "error: table index is nil"},
        {"next({})", "nil"},
        {"next({}, 'nope')", "error: invalid key to 'next'"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(BaseLibTest, EnvironmentFunctions) {
    // A C function reports the global table as its environment.
    EXPECT_EQ(eval("getfenv(print) == _G, getfenv() == _G"), "true,true");
    EXPECT_EQ(eval("getfenv(-1)"),
              "error: test:1: bad argument #1 to 'getfenv' (level must be non-negative)");
    EXPECT_EQ(eval("getfenv(50)"), "error: test:1: bad argument #1 to 'getfenv' (invalid level)");
    // return f() is a tail call, so f takes over the frame of g. Level 1 is then f, and level 2 is
    // only a record of the lost call, with no function whose environment could be read.
    EXPECT_EQ(eval("(function() local function f() return getfenv(2) end local function g() return f() end "
                   "return pcall(g) end)()"),
              "false,test:1: no function environment for tail call at level 2");
    EXPECT_EQ(eval("pcall(setfenv, print, {})"), "false,'setfenv' cannot change environment of given object");
    // getfenv is saved in a local first, because once g has the environment {marker = 5} the
    // global name getfenv can no longer be found from inside it.
    EXPECT_EQ(run("local function f() return x end "
                  "setfenv(f, {x = 'inner'}) assert(f() == 'inner') "
                  "local gf = getfenv local g = function() return gf(1).marker end "
                  "setfenv(g, {marker = 5}) assert(g() == 5)"),
              "");
}

// The last check splits the source into 'return ', '4' and '2' and expects 42, so one token may
// span several pieces. The coroutine then finishes without a value, which ends the chunk.
TEST_F(BaseLibTest, LoadFamily) {
    // Failures to read or compile come back as nil plus a message, whereas a wrong argument type
    // raises. The chunk name defaults to the source text itself unless a second argument is given.
    // A reader that returns nil at once makes a valid empty chunk, so load has no second result to
    // select.
    const EvalCase cases[] = {
        {"loadstring('return 1 + 1')()", "2"},
        {"loadstring('syntax error here')",
         "nil,[string \"syntax error here\"]:1: '=' expected near 'error'"},
        {"loadstring('x=', 'name')", "nil,[string \"name\"]:1: unexpected symbol near '<eof>'"},
        {"select(2, load(function() return nil end))", ""},
        {"load(function() return {} end)", "nil,test:1: reader function must return a string"},
        {"load('x')", "error: test:1: bad argument #1 to 'load' (function expected, got string)"},
        {"loadfile('/nonexistent/file.lua')",
         "nil,cannot open /nonexistent/file.lua: No such file or directory"},
        {"pcall(dofile, '/nonexistent/file.lua')",
         "false,cannot open /nonexistent/file.lua: No such file or directory"},
    };
    EXPECT_EVAL_CASES(cases);
    // a reader that hands out the chunk in pieces
    EXPECT_EQ(eval("load(coroutine.wrap(function() coroutine.yield('return ') coroutine.yield('4') "
                   "coroutine.yield('2') end))()"),
              "42");
}

TEST_F(BaseLibTest, CollectgarbageOptions) {
    EXPECT_EQ(eval("type(collectgarbage('count')), collectgarbage('count') > 0"), "number,true");
    EXPECT_EQ(eval("collectgarbage()"), "0");
    // Only the type is checked, because the value depends on how far the collector has got.
    EXPECT_EQ(eval("type(collectgarbage('step'))"), "boolean");
    // Each call returns the previous setting: the first gives the default 200, the second gives
    // 150 and puts 200 back.
    EXPECT_EQ(eval("collectgarbage('setpause', 150), collectgarbage('setpause', 200)"), "200,150");
    EXPECT_EQ(eval("collectgarbage('bogus')"),
              "error: test:1: bad argument #1 to 'collectgarbage' (invalid option 'bogus')");
    // gcinfo reports whole kilobytes while 'count' has a fraction, so the fraction is dropped
    // before comparing.
    EXPECT_EQ(eval("math.floor(collectgarbage('count')) == gcinfo()"), "true");
}

TEST_F(BaseLibTest, IteratorsAndNewproxy) {
    // ipairs stops at the first nil: 1 * 5 + 2 * 6 = 17. Reaching the 8 at index 4 would add 32.
    EXPECT_EQ(eval("(function() local s = 0 for i, v in ipairs({5, 6, nil, 8}) do s = s + i * v end return s "
                   "end)()"),
              "17");
    EXPECT_EQ(
        eval("(function() local n = 0 for k, v in pairs({a = 1, b = 2, 3}) do n = n + v end return n end)()"),
        "6");
    EXPECT_EQ(eval("ipairs(1)"), "error: test:1: bad argument #1 to 'ipairs' (table expected, got number)");
    // Without an argument a proxy has no metatable; with true it gets a new one of its own.
    EXPECT_EQ(eval("getmetatable(newproxy()), type(getmetatable(newproxy(true)))"), "nil,table");
    // Passing an existing proxy makes the new one share its metatable instead of getting another.
    EXPECT_EQ(eval("(function() local a = newproxy(true) return getmetatable(newproxy(a)) == getmetatable(a) "
                   "end)()"),
              "true");
    EXPECT_EQ(eval("newproxy({})"),
              "error: test:1: bad argument #1 to 'newproxy' (boolean or proxy expected)");
}

TEST_F(BaseLibTest, CoroutineStatusResumeAndWrap) {
    // co is declared before either function so that both refer to the same variable. While co is
    // resuming inner it is neither running nor suspended, hence 'normal'. The first resume passes
    // a = 1 and yields 2; the second passes 5 as the result of yield and returns 10. After that
    // the coroutine is dead, and resuming it returns false with a message rather than raising.
    EXPECT_EQ(run("local co\n"
                  "local inner = coroutine.create(function() return coroutine.status(co) end)\n"
                  "co = coroutine.create(function(a)\n"
                  "  assert(coroutine.status(co) == 'running')\n"
                  "  assert(coroutine.running() == co)\n"
                  "  local ok, st = coroutine.resume(inner)\n"
                  "  assert(ok and st == 'normal', st)\n"
                  "  local b = coroutine.yield(a + 1)\n"
                  "  return b * 2\n"
                  "end)\n"
                  "assert(coroutine.status(co) == 'suspended')\n"
                  "local ok, v = coroutine.resume(co, 1) assert(ok and v == 2)\n"
                  "ok, v = coroutine.resume(co, 5) assert(ok and v == 10)\n"
                  "assert(coroutine.status(co) == 'dead')\n"
                  "ok, v = coroutine.resume(co) assert(not ok and v == 'cannot resume dead coroutine', v)\n"
                  "assert(coroutine.running() == nil)\n"),
              "");
    EXPECT_EQ(eval("coroutine.resume(coroutine.create(function() error('boom') end))"), "false,test:1: boom");
    // Unlike resume, a wrapped coroutine raises its error in the caller, so pcall is needed to
    // catch it. The text still carries just one position.
    EXPECT_EQ(eval("pcall(coroutine.wrap(function() error('in wrap') end))"), "false,test:1: in wrap");
    EXPECT_EQ(eval("pcall(coroutine.wrap(function() error({}) end))"), "false,table");
    // print is a C function, and a coroutine body has to be a Lua function.
    EXPECT_EQ(eval("coroutine.create(print)"),
              "error: test:1: bad argument #1 to 'create' (Lua function expected)");
    EXPECT_EQ(eval("coroutine.resume(1)"), "error: test:1: bad argument #1 to 'resume' (coroutine expected)");
    // A coroutine that has not been started counts as suspended.
    EXPECT_EQ(eval("coroutine.status(coroutine.create(function() end))"), "suspended");
    EXPECT_EQ(eval("(function() local co = coroutine.create(function() error('x') end) coroutine.resume(co) "
                   "return coroutine.status(co) end)()"),
              "dead");
    // pcall is a C function on the call path, and a yield cannot cross it.
    EXPECT_EQ(eval("pcall(coroutine.yield)"), "false,attempt to yield across metamethod/C-call boundary");
}

}  // namespace
