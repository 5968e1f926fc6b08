// Paths of the dispatch loop that skip work (a generic for stepping next without a call, new
// string keys stored without the general assignment, short concatenations joined on the C stack)
// give what the general paths give, and leave to them every case that they do not handle:
// errors, hooks, metamethods, long results.
#include <gtest/gtest.h>

#include "lib_fixture.h"

namespace {

using FastPathTest = LibTest;

// The same traversal through next run in place and through a script function that calls it.
TEST_F(FastPathTest, GenericForOverNextVisitsWhatTheCallVisits) {
    EXPECT_EQ(run(R"(
        local t = {}
        for i = 1, 40 do t[i] = i end
        for i = 1, 300 do t["k" .. i] = i end
        t[1.5], t[true], t[print] = "x", "y", "z"
        for i = 1, 300, 3 do t["k" .. i] = nil end
        local function viaCall(...) return next(...) end
        local function walk(f, s, c)
            local out = {}
            for k, v in f, s, c do out[#out + 1] = tostring(k) .. "=" .. tostring(v) end
            return table.concat(out, ",")
        end
        local inPlace = walk(pairs(t))
        assert(inPlace == walk(viaCall, t), "order differs from the call's")
        assert(walk(next, t) == inPlace)
        assert(walk(next, t, "k2") == walk(viaCall, t, "k2"), "start from a key")
        assert(walk(next, {}) == "")
    )"),
              "");
}

TEST_F(FastPathTest, GenericForOverNextSetsEveryLoopVariable) {
    EXPECT_EQ(run(R"(
        local n = 0
        for k, v, extra in pairs({5, 6, 7}) do
            assert(extra == nil, "third variable of step " .. k)
            extra = 1
            n = n + v
        end
        assert(n == 18)
        local t = {a = 1, b = 2, c = 3}
        for k in pairs(t) do t[k] = nil end  -- clearing fields while traversing is allowed
        assert(next(t) == nil)
    )"),
              "");
}

TEST_F(FastPathTest, GenericForOverNextLeavesErrorsAndHooksToTheCall) {
    // the error comes from inside next, without the loop's position
    EXPECT_EQ(eval("pcall(function() for k in next, {a = 1}, 'missing' do end end)"),
              "false,invalid key to 'next'");
    EXPECT_EQ(eval("select(2, pcall(function() for k in next, 42 do end end)):match('table expected, got number')"),
              "table expected, got number");
    // a call hook sees every call of the iterator: three keys and the end
    EXPECT_EQ(eval(R"((function()
        local calls, iterator = 0, pairs({})
        debug.sethook(function() if debug.getinfo(2, "f").func == iterator then calls = calls + 1 end end, "c")
        for k in pairs({1, 2, x = 3}) do end
        debug.sethook()
        return calls
    end)())"),
              "4");
}

// New string keys go into plain tables directly; a metatable's __newindex still sees them.
TEST_F(FastPathTest, NewStringKeysGoInUnlessNewindexApplies) {
    EXPECT_EQ(run(R"(
        local plain = {}
        for i = 1, 500 do plain["k" .. i] = i end
        plain.gone = nil  -- a nil store to an absent key adds nothing that next shows
        local n, sum = 0, 0
        for k, v in pairs(plain) do n, sum = n + 1, sum + v end
        assert(n == 500 and sum == 125250 and plain.k250 == 250)
        local seen = {}
        local guarded = setmetatable({}, {__newindex = function(t, k, v) seen[#seen + 1] = k end})
        guarded.a, guarded["b" .. 1] = 1, 2
        assert(#seen == 2 and rawget(guarded, "a") == nil and rawget(guarded, "b1") == nil)
        local other = setmetatable({}, {__index = function() return "none" end})
        other.x = 5
        assert(rawget(other, "x") == 5 and other.y == "none")
    )"),
              "");
}

// Joins of string and number operands of every short length, around the length where results
// stop being made on the C stack, checked against string.rep and string.format.
TEST_F(FastPathTest, ShortConcatenationsMatchOtherWaysOfJoining) {
    EXPECT_EQ(run(R"(
        for i = 0, 20 do
            for j = 0, 20 do
                local a, b = ("a"):rep(i), ("b"):rep(j)
                assert(a .. b == ("%s%s"):format(a, b), i .. "," .. j)
                assert(a .. j .. b == ("%s%d%s"):format(a, j, b))
            end
        end
        for n = 100, 130 do
            local s = ("x"):rep(n)
            assert(s .. 12.5 == s .. "12.5" and #(s .. 12.5) == n + 4, n)
            assert(-3 .. s .. 1e100 == "-3" .. s .. "1e+100", n)
        end
        assert(1 .. 2 .. 3 .. 4 .. 5 .. 6 .. 7 .. 8 .. 9 .. 10 == "12345678910")
        local t = {}
        t["key" .. 7] = true
        assert(t.key7 and rawequal("key" .. 7, "key7"))
    )"),
              "");
    EXPECT_EQ(eval("pcall(function() local x return 'a' .. 1 .. x end)"),
              "false,test:1: attempt to concatenate local 'x' (a nil value)");
    // an operand with __concat: the strings and numbers above it are joined first, as always
    EXPECT_EQ(run(R"(
        local log = {}
        local function show(x) return type(x) == "table" and "T" or tostring(x) end
        local t = setmetatable({}, {__concat = function(a, b)
            log[#log + 1] = show(a) .. "|" .. show(b)
            return "<m>"
        end})
        assert("a" .. 1 .. t == "a<m>" and t .. "a" .. 1 == "<m>" and 1 .. t .. 2 == "1<m>")
        assert(2.5 .. "" .. t == "2.5<m>")
        assert(table.concat(log, ",") == "1|T,T|a1,T|2,|T", table.concat(log, ","))
    )"),
              "");
}

}  // namespace
