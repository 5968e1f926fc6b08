// Script code compiled and run through the C API: results, coercions, metamethods, and the
// run-time error messages with the names that the debug interface finds.
#include <string>

#include "vm_fixture.h"

namespace {

using ExecutionTest = VmTest;

// expr is an expression given to eval, whose results come back joined by commas, except in
// ErrorMessagesNameTheValues, where it is a whole chunk given to run, which returns the error
// message.
struct Case {
    const char* expr;
    const char* expected;
};

TEST_P(ExecutionTest, ResultsReadBackThroughTheApi) {
    ASSERT_EQ(loadText(L, "local a, b = ... return a + b, a .. b, {a, b}, nil, a < 5"), 0);
    // A number and a numeric string go in so that both coercions show: 3 + "4" converts the string
    // and gives 7, while 3 .. "4" converts the number and gives "34".
    lua_pushinteger(L, 3);
    lua_pushstring(L, "4");
    ASSERT_EQ(lua_pcall(L, 2, LUA_MULTRET, 0), 0);
    ASSERT_EQ(lua_gettop(L), 5);
    EXPECT_EQ(lua_tonumber(L, 1), 7);
    EXPECT_EQ(showValue(L, 2), "34");
    ASSERT_TRUE(lua_istable(L, 3));
    lua_rawgeti(L, 3, 2);
    EXPECT_EQ(showValue(L, -1), "4");
    lua_pop(L, 1);
    EXPECT_TRUE(lua_isnil(L, 4));
    EXPECT_EQ(lua_type(L, 5), LUA_TBOOLEAN);
    lua_settop(L, 0);
}

TEST_P(ExecutionTest, ArithmeticAndCoercion) {
    // A remainder takes the sign of the divisor: -5 % 3 is -5 - floor(-5 / 3) * 3 = -5 + 6 = 1.
    // Power binds tighter than unary minus, so -2 ^ 2 is -(2 ^ 2). The doubled backslashes leave
    // \0 for the script compiler, so those strings hold a zero byte and the comparison has to go
    // on past it.
    const Case cases[] = {
        {"'10' + 1", "11"},
        {"'0x10' + 0", "16"},
        {"' 5 ' * 2", "10"},
        {"5 % -3, -5 % 3, 5.5 % 2", "-1,1,1.5"},
        {"2 ^ 10, -2 ^ 2", "1024,-4"},
        {"1 .. 2", "12"},
        {"1 / 0, -1 / 0", "inf,-inf"},
        {"#'abc', #{1, 2}", "3,2"},
        {"not nil, not 0", "true,false"},
        {"1 == 1.0, '1' == 1, 'a' < 'b', 'a\\0b' < 'a\\0c', 'a' < 'a\\0'", "true,false,true,true,true"},
        {"nil and 1 or 2, false or nil, 1 and 2", "2,nil,2"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_P(ExecutionTest, NumericForLoops) {
    // A step that is not above zero is tested as a descending one, where the loop goes on while
    // limit <= i: for 1, 2, 0 that is false at once, and a NaN step fails the same test. Assigning
    // i in the body does not disturb the count, hence three rounds after i = 10. The values 0.5, 1
    // and 1.5 are exact in binary, so the limit itself is reached.
    const Case cases[] = {
        {"(function() local s = '' for i = 1, 3 do s = s .. i end return s end)()", "123"},
        {"(function() local s = '' for i = 3, 1, -1 do s = s .. i end return s end)()", "321"},
        {"(function() local n = 0 for i = 1, 0 do n = n + 1 end return n end)()", "0"},
        {"(function() local n = 0 for i = 1, 2, 0 do n = n + 1 end return n end)()",
         "0"},  // step 0, init < limit
        {"(function() local n = 0 for i = 1, 2, 0/0 do n = n + 1 end return n end)()", "0"},
        {"(function() local n = 0 for i = '1', '3' do n = n + i end return n end)()", "6"},
        {"(function() local n = 0 for i = 1, 3 do i = 10 n = n + 1 end return n end)()", "3"},
        {"(function() local n = 0 for i = 0.5, 1.5, 0.5 do n = n + 1 end return n end)()", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
    EXPECT_EQ(run("for i = {}, 1 do end"), "test:1: 'for' initial value must be a number");
    EXPECT_EQ(run("for i = 1, 'x' do end"), "test:1: 'for' limit must be a number");
    EXPECT_EQ(run("for i = 1, 2, nil do end"), "test:1: 'for' step must be a number");
    // step 0 with init >= limit runs until something stops it
    EXPECT_EQ(run("local n = 0 for i = 2, 1, 0 do n = n + 1 if n == 100 then raise('stopped ' .. n) end end"),
              "stopped 100");
}

TEST_P(ExecutionTest, ClosuresShareUpvalues) {
    // Each round has its own i, which its closure keeps after the round ends: fs[1] goes from 1 to
    // 11 to 21, while fs[2] and fs[3] start from their own 2 and 3.
    EXPECT_EQ(eval("(function() local fs = {} for i = 1, 3 do fs[i] = function() i = i + 10 return i end end "
                   "return fs[1](), fs[1](), fs[2](), fs[3]() end)()"),
              "11,21,12,13");
    EXPECT_EQ(
        eval("(function() local x = 1 local function get() return x end local function set(v) x = v end "
             "set(5) return get(), x end)()"),
        "5,5");
    // A nil among the varargs neither ends them nor shifts the later ones.
    EXPECT_EQ(eval("(function(...) local a, b = ... local t = {...} return t[3], t[2], a, b end)(1, nil, 3)"),
              "3,nil,1,nil");
}

TEST_P(ExecutionTest, VarargsAndMultipleResults) {
    EXPECT_EQ(eval("(function(...) return ... end)(1, 2, 3)"), "1,2,3");
    EXPECT_EQ(eval("(function(a, ...) local t = {...} return a, #t, t[2] end)(1, 2, 3)"), "1,2,3");
    EXPECT_EQ(eval("(function(...) local a, b, c = ... return c end)(1, 2)"), "nil");
    // Only the last call in a list keeps all its results, so the first f() is cut to one value.
    // The parentheses in the next check cut even a last call to one.
    EXPECT_EQ(eval("(function() local function f() return 1, 2 end return f(), f() end)()"), "1,1,2");
    EXPECT_EQ(eval("(function() local function f() return 1, 2 end return (f()) end)()"), "1");
    // the compatibility table of functions that use 'arg'
    EXPECT_EQ(eval("(function(a, ...) return arg.n, arg[1], arg[2] end)(1, 'x', 'y')"), "2,x,y");
}

TEST_P(ExecutionTest, TableConstructorsWithManyItems) {
    // more than 511 blocks of 50 items: the later SETLIST words carry the block number apart
    std::string code = "local t = {";
    // 26000 items make 520 blocks of 50. Block 511 ends at item 25550, so t[25551] is the first
    // item of block 512, and a wrong block number would store it at another index.
    for (int i = 1; i <= 26000; i++) code += std::to_string(i) + ",";
    code += "} return #t, t[1], t[25551], t[26000]";
    ASSERT_EQ(loadText(L, code), 0) << showValue(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << showValue(L, -1);
    EXPECT_EQ(showValue(L, 1) + "," + showValue(L, 2) + "," + showValue(L, 3) + "," + showValue(L, 4),
              "26000,1,25551,26000");
    lua_settop(L, 0);
}

TEST_P(ExecutionTest, Metamethods) {
    // The chunk only defines functions, so __add can name the global setmt before it exists; the
    // name is looked up when an addition runs, after the registration below.
    ASSERT_EQ(run("V = {} V.__index = V "
                  "V.__add = function(a, b) return setmt({v = a.v + b.v}) end "
                  "V.__eq = function(a, b) return a.v == b.v end "
                  "V.__lt = function(a, b) return a.v < b.v end "
                  "V.__le = nil "
                  "V.__concat = function(a, b) return 'cat' end "
                  "V.__len = function() return 99 end "
                  "V.__unm = function(a) return -a.v end "
                  "V.__call = function(self, x) return self.v + x end "
                  "function V.get(self) return self.v end"),
              "");
    // setmt expects one table as its argument: V is pushed above it and popped by
    // lua_setmetatable, which leaves the table on top as the single result.
    lua_pushcfunction(L, [](lua_State* L) {
        lua_getglobal(L, "V");
        lua_setmetatable(L, 1);
        return 1;
    });
    lua_setglobal(L, "setmt");
    // Without __le, a <= b is worked out as not (b < a): for 3 <= 2 that is not (2 < 3), so false.
    // The __eq row compares distinct tables, since a table equals itself without any metamethod.
    const Case cases[] = {
        {"(setmt({v = 1}) + setmt({v = 2})).v", "3"},
        {"setmt({v = 1}) == setmt({v = 1}), setmt({v = 1}) == setmt({v = 2})", "true,false"},
        {"setmt({v = 1}) < setmt({v = 2}), setmt({v = 3}) <= setmt({v = 2})",
         "true,false"},  // __le falls back to not __lt
        {"setmt({v = 1}) .. 'x', 'x' .. setmt({v = 1})", "cat,cat"},
        {"-setmt({v = 4})", "-4"},
        {"#setmt({v = 4})", "0"},  // tables do not consult __len
        {"setmt({v = 4})(3)", "7"},
        {"setmt({v = 4}):get()", "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_P(ExecutionTest, IndexChainsAndTheirLimit) {
    EXPECT_EQ(
        eval("(function() local a = setmetatable({}, {__index = setmetatable({}, {__index = {x = 1}})}) "
             "return a.x, rawx end)()"),
        "1,nil");
    EXPECT_EQ(eval("(function() local log = {} local t = setmetatable({}, {__newindex = function(t, k, v) "
                   "log[#log + 1] = k end}) "
                   "t.a = 1 t.b = 2 return #log, log[2], rawget end)()"),
              "2,b,nil");
    // a loop of 100 tables that never ends
    EXPECT_EQ(run("local t = {} setmetatable(t, {__index = t}) return t.x"), "test:1: loop in gettable");
    // A store follows __newindex as a read follows __index: x is absent from t, so each hop leads
    // back to t until the limit stops it.
    EXPECT_EQ(run("local t = {} setmetatable(t, {__newindex = t}) t.x = 1"), "test:1: loop in settable");
}

TEST_P(ExecutionTest, ErrorMessagesNameTheValues) {
    const Case cases[] = {
        {"x = {} x.y.z = 1", "test:1: attempt to index field 'y' (a nil value)"},
        {"f()", "test:1: attempt to call global 'f' (a nil value)"},
        {"local g g()", "test:1: attempt to call local 'g' (a nil value)"},
        {"local obj = {} obj:m()", "test:1: attempt to call method 'm' (a nil value)"},
        {"local u local function f() return u.x end f()",
         "test:1: attempt to index upvalue 'u' (a nil value)"},
        {"local t = {} t.n = t.n + 1", "test:1: attempt to perform arithmetic on field 'n' (a nil value)"},
        {"return 'abc' + 1", "test:1: attempt to perform arithmetic on a string value"},
        {"local s = 'abc' return s + 1",
         "test:1: attempt to perform arithmetic on local 's' (a string value)"},
        {"return 'a' .. {}", "test:1: attempt to concatenate a table value"},
        {"local t = {} return 'a' .. t", "test:1: attempt to concatenate local 't' (a table value)"},
        {"return #nil", "test:1: attempt to get length of a nil value"},
        {"return (1)()", "test:1: attempt to call a number value"},
        {"return 1 < 'x'", "test:1: attempt to compare number with string"},
        {"return {} < {}", "test:1: attempt to compare two table values"},
        {"return nil < true", "test:1: attempt to compare nil with boolean"},
        {"\n\nlocal t = nil\nreturn t[1]", "test:4: attempt to index local 't' (a nil value)"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.expr), c.expected) << c.expr;
    // A chunk name that starts with @ is shown as a path without the @; the plain name in the next
    // check is quoted as [string "game"].
    EXPECT_EQ(run("x = nil + 1", "@scripts/main.lua"),
              "scripts/main.lua:1: attempt to perform arithmetic on a nil value");
    EXPECT_EQ(run("local a = {} a.b.c()", "game"),
              "[string \"game\"]:1: attempt to index field 'b' (a nil value)");
}

TEST_P(ExecutionTest, GlobalsFollowTheEnvironment) {
    ASSERT_EQ(loadText(L, "x = 5 return y"), 0);
    lua_newtable(L);
    lua_pushinteger(L, 7);
    lua_setfield(L, -2, "y");
    // lua_setfield took the 7, so the new table is on top and the chunk is at -2. lua_setfenv pops
    // the table, which leaves the chunk ready for lua_pcall.
    ASSERT_EQ(lua_setfenv(L, -2), 1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_getglobal(L, "x");
    EXPECT_TRUE(lua_isnil(L, -1));  // x went to the chunk's own environment
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(Gc, ExecutionTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

}  // namespace
