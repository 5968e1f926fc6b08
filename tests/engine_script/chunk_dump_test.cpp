// Precompiled chunks written by string.dump and lua_dump load back and behave as the original.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "lib_fixture.h"

namespace {

// Adds a helper to the library fixture that compiles a function from source text and returns its
// dump, so that tests can inspect the bytes or load them under another chunk name.
class ChunkDumpTest : public LibTest {
protected:
    // string.dump of the function that code returns, as raw bytes
    std::string dumpOf(const std::string& code) {
        // The code must be a function expression. It starts on the chunk's first line, so line
        // numbers inside it count from 1.
        std::string chunk = "return string.dump(" + code + ")";
        EXPECT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=dumpsrc"), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // The length is passed on because a dump contains zero bytes. A result that is not a
        // string gives a null pointer and length 0, hence an empty string.
        std::string out(s ? s : "", len);
        lua_pop(L, 1);
        return out;
    }
};

TEST_F(ChunkDumpTest, HeaderIsTheSystemsOwn) {
    std::string bytes = dumpOf("function() end");
    ASSERT_GE(bytes.size(), 12u);
    // The explicit 12 is needed: without it the expected string would end at its first zero byte,
    // after five characters.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x1bLua\x51\x00\x01\x04\x04\x04\x08\x00", 12));
}

TEST_F(ChunkDumpTest, DumpedFunctionsBehaveAsTheOriginals) {
    // The helper is a global, so each case below can dump and reload its function in one
    // expression. For instance, the closures keep their own i and give 3*3 + 10*10 = 109, and 14
    // characters repeated 100 times give 1400.
    ASSERT_EQ(run("function roundtrip(f) return loadstring(string.dump(f)) end"), "");
    const EvalCase cases[] = {
        {"roundtrip(function(a, b) return a + b, a .. b end)(2, 3)", "5,23"},
        {"roundtrip(function(...) return select('#', ...), ... end)(nil, 'x')", "2,nil,x"},
        {"roundtrip(function() return nil, true, false, 1.5, -0.0, math.huge, #'a\\0b', ('a\\0b'):byte(2) "
         "end)()",
         "nil,true,false,1.5,-0,inf,3,0"},
        {"roundtrip(function() local t = {} for i = 1, 10 do t[i] = function() return i * i end end "
         "return t[3]() + t[10]() end)()",
         "109"},
        {"roundtrip(function(n) local function fib(k) if k < 2 then return k end return fib(k - 1) + fib(k - "
         "2) "
         "end return fib(n) end)(20)",
         "6765"},
        {"roundtrip(function() local s = 0 for k, v in pairs({a = 1, b = 2}) do s = s + v end return s "
         "end)()",
         "3"},
        {"roundtrip(function() local x = 0/0 return x ~= x end)()", "true"},
        {"roundtrip(function() return string.rep('long constant ', 100) end)():len()", "1400"},
        {"roundtrip(function() local t = {} for i = 1, 600 do t[i] = i end return #{unpack(t)} end)()",
         "600"},
        {"string.dump(print)", "error: test:1: unable to dump given function"},
        {"string.dump(1)", "error: test:1: bad argument #1 to 'dump' (function expected, got number)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(ChunkDumpTest, DebugInformationSurvives) {
    std::string bytes = dumpOf("function(p)\n  local here = p\n  error('at line three')\nend");
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "=restored"), 0);
    lua_setglobal(L, "restored");
    // the source of the dumped function was "=dumpsrc": positions keep it and the line
    EXPECT_EQ(eval("pcall(restored, 1)"), "false,dumpsrc:3: at line three");
    // In the hook, level 1 is the hook function and level 2 the code it interrupted. Local 2 there
    // is "here", after the parameter p, and getlocal returns its name first.
    EXPECT_EQ(run("local seen\n"
                  "debug.sethook(function(_, line) if line == 3 and debug.getinfo(2, 'S').source == "
                  "'=dumpsrc' then seen = debug.getlocal(2, 2) end end, 'l')\n"
                  "pcall(restored, 1) debug.sethook()\n"
                  "assert(seen == 'here', tostring(seen))\n"
                  "local i = debug.getinfo(restored, 'S')\n"
                  "assert(i.source == '=dumpsrc' and i.linedefined == 1 and i.lastlinedefined == 4)\n"),
              "");
    // upvalue names are kept too
    EXPECT_EQ(eval("(function() local up = 5 local f = loadstring(string.dump(function() return up end)) "
                   "return debug.getupvalue(f, 1) end)()"),
              "up,nil");
}

TEST_F(ChunkDumpTest, NestedFunctionsInheritTheSource) {
    // a nested function's source is written once: dumping the outer function gives one copy of it
    std::string bytes = dumpOf("function() return function() return function() return 1 end end end");
    size_t first = bytes.find("dumpsrc");
    ASSERT_NE(first, std::string::npos);
    // The search goes on one character after the first hit, so a second copy of the name anywhere
    // in the dump would be found.
    EXPECT_EQ(bytes.find("dumpsrc", first + 1), std::string::npos);
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "=x"), 0);
    lua_setglobal(L, "outer");
    // Although the name is stored just once, the innermost function must report "=dumpsrc" after
    // loading, and not the "=x" given to luaL_loadbuffer.
    EXPECT_EQ(eval("outer()()(), debug.getinfo(outer()(), 'S').source"), "1,=dumpsrc");
}

// Joins the pieces of a dump in the std::string passed as ud. Returning 0 tells lua_dump to go on.
int collectingWriter(lua_State*, const void* p, size_t sz, void* ud) {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
    return 0;
}

// Only the third call fails and a fourth would succeed, so a dump that ignored the error would
// show up as a count above 3.
int failingWriter(lua_State*, const void*, size_t, void* ud) {
    int* calls = static_cast<int*>(ud);
    return ++*calls == 3 ? 7 : 0;  // fails on the third piece
}

TEST_F(ChunkDumpTest, LuaDumpStopsAtTheFirstWriterError) {
    ASSERT_EQ(luaL_loadstring(L, "local a = 1 return a + 1"), 0);
    std::string out;
    EXPECT_EQ(lua_dump(L, collectingWriter, &out), 0);
    EXPECT_GT(out.size(), 12u);
    int calls = 0;
    // The function is still on top of the stack after the first dump, so it can be dumped again.
    // The writer's own code, 7, comes back as the result.
    EXPECT_EQ(lua_dump(L, failingWriter, &calls), 7);
    EXPECT_EQ(calls, 3) << "no piece is written after the failing one";
    lua_pushcfunction(L, luaopen_math);
    EXPECT_EQ(lua_dump(L, collectingWriter, &out), 1) << "C functions cannot be dumped";
    lua_settop(L, 0);
}

}  // namespace
