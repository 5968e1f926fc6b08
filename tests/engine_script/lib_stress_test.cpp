// Every library under collector stress: a whole collection at every collector check, so that a value
// the libraries forget to keep reachable is freed at once (and caught by the sanitizer build).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "lib_fixture.h"

namespace {

// Supplies the source of the one module the workload requires. For another name it returns with
// block and size untouched.
void moduleHandler(char** block, const char* name, size_t* size) {
    if (strcmp(name, "stress.mod") != 0) return;
    const char src[] = "local t = {} for i = 1, 50 do t[i] = ('m' .. i):rep(3) end return t";
    *block = static_cast<char*>(malloc(sizeof(src) - 1));
    // The terminating zero is left out, so the block is not a C string and its length has to
    // travel in size.
    memcpy(*block, src, sizeof(src) - 1);
    *size = sizeof(src) - 1;
}

// Runs the library tests with the collector at its most eager. The settings need the state that
// the base SetUp makes, so they come after it.
class StressTest : public LibTest {
protected:
    void SetUp() override {
        LibTest::SetUp();
        // In Lua 5.1 a pause of 0 starts a new cycle as soon as the last one ends, and a step
        // multiplier of 0 removes the limit on a step's work, so one step does a whole cycle. The
        // restart makes the next check collect at once.
        lua_gc(L, LUA_GCSETPAUSE, 0);
        lua_gc(L, LUA_GCSETSTEPMUL, 0);
        lua_gc(L, LUA_GCRESTART, 0);
        lua_setdatahandler(moduleHandler);
    }
    void TearDown() override {
        // The handler is set without naming a state, so it is taken back here and does not stay in
        // force for later tests.
        lua_setdatahandler(nullptr);
        LibTest::TearDown();
    }
};

// The script checks itself with assert, and run gives an empty text when nothing was raised.
// Intermediate strings, closures, a coroutine and a temporary file are all made while collections
// keep running.
TEST_F(StressTest, MixedLibraryWorkload) {
    // Of the 200 words, 28 have an i divisible by 7 and so no leading w, which leaves 172 matches.
    // The xformat result is 150 + 1 + 1 + 1 + 150 = 303 long, as the plain %s goes on after
    // position 1 and takes the second argument again. The numbers 1 to 50 add up to 1275.
    EXPECT_EQ(
        run("local words = {}\n"
            "for i = 1, 200 do words[i] = string.format('%s-%d-%5.2f', ('w'):rep(i % 7), i, i / 3) end\n"
            "local text = table.concat(words, ' ')\n"
            "local n = 0 for w in text:gmatch('(%a+)-(%d+)') do n = n + 1 end assert(n == 172, n)\n"
            "local r = text:gsub('%d+', function(d) return '<' .. d .. '>' end)\n"
            "local r2 = text:gsub('(w+)', {w = 'W', ww = false})\n"
            "assert(#r > #text and #r2 >= #text)\n"
            "local xf = string.xformat('%2$s|%1$s|%s', 'a', ('b'):rep(150), 'c')\n"
            "assert(#xf == 303 and xf:sub(150, 154) == 'b|a|b')\n"
            "table.sort(words, function(a, b) return #a < #b or (#a == #b and a < b) end)\n"
            "for i = 2, #words do assert(#words[i - 1] <= #words[i]) end\n"
            "local f = loadstring(string.dump(function(x) local s = {} for i = 1, x do s[i] = tostring(i) "
            "end "
            "return table.concat(s, ',') end))\n"
            "assert(f(30):sub(1, 5) == '1,2,3')\n"
            "local m = require('stress.mod') assert(m[50] == 'm50m50m50')\n"
            "local co = coroutine.wrap(function(a) for i = 1, 20 do a = coroutine.yield(a .. i) end end)\n"
            "local v = 'x' for i = 1, 20 do v = co(v) end assert(#v > 20)\n"
            "local tf = io.tmpfile() for i = 1, 50 do tf:write(i, '\\n') end tf:seek('set')\n"
            "local c = 0 for l in tf:lines() do c = c + tonumber(l) end assert(c == 1275) tf:close()\n"
            "assert(os.date('!%Y', 0) == '1970' and os.date('!*t', 0).year == 1970)\n"
            "assert(select('#', unpack(words)) == 200)\n"
            "assert(debug.traceback('t'):find('stack traceback', 1, true))\n"),
        "");
}

TEST_F(StressTest, ChunkRoundTripsAndDamage) {
    // The dumped function has constants of several types and an inner function that uses outer
    // variables, so the cuts below can fall into different parts of a chunk.
    ASSERT_EQ(run("BYTES = string.dump(function(a, b) local k = {'one', 2, true, 'four'} "
                  "return function() return k[a] .. b end end)"),
              "");
    std::string good = globalBytes("BYTES");
    // Tries every seventh length from 12 on. A shortened chunk must be refused as a syntax error;
    // only the full length, if the steps happen to reach it, may load.
    for (size_t cut = 12; cut <= good.size(); cut += 7) {
        int status = luaL_loadbuffer(L, good.data(), cut, "=cut");
        EXPECT_EQ(status, cut == good.size() ? 0 : LUA_ERRSYNTAX) << cut;
        // Loading leaves one value either way, the function or the message; popping it keeps the
        // stack level from growing with each cut.
        lua_pop(L, 1);
    }
    // The intact chunk must still load in the same state after the failed attempts.
    ASSERT_EQ(luaL_loadbuffer(L, good.data(), good.size(), "=good"), 0);
    lua_pushinteger(L, 1);
    lua_pushliteral(L, "!");
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0);
    // The first call returned the inner function, which is now on top. Calling it joins k[1] and
    // b, giving "one!".
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "one!");
    lua_pop(L, 1);
}

// Written to raise on a wrong result. Swapping two captures around the bar keeps the length, each
// of the 40 parts has three digit runs, so hits is 120, and 86400 seconds is one day after the
// epoch. loadstring returns its error instead of raising it, so it is raised again at level 0,
// which adds no position to the message.
const char kLibraryScenario[] =
    "local parts = {}\n"
    "for i = 1, 40 do parts[i] = string.format('%03d|%-6s|%5.1f', i, ('ab'):rep(i % 3), i / 4) end\n"
    "local text = table.concat(parts, ';')\n"
    "local swapped = text:gsub('(%d+)|(%a*)', '%2|%1')\n"
    "local upper = text:gsub('%a+', string.upper)\n"
    "local hits = 0 for d in text:gmatch('%d+') do hits = hits + 1 end\n"
    "table.sort(parts, function(a, b) return a > b end)\n"
    "local x = string.xformat('%2$s-%1$d', 7, 'seven')\n"
    "local f, ferr = loadstring(string.dump(function(n) return n * 2 end)) if not f then error(ferr, 0) end\n"
    "package.preload.scenario = function() return {value = f(21)} end\n"
    "local m = require('scenario')\n"
    "local tf = io.tmpfile() tf:write(text) tf:seek('set') local back = tf:read('*a') tf:close()\n"
    "local d = os.date('!%Y-%m-%d', 86400)\n"
    "local tb = debug.traceback('where')\n"
    "assert(#swapped == #text and hits > 80 and x == 'seven-7' and m.value == 42 and back == text)\n"
    "assert(d == '1970-01-02' and tb:find('stack traceback', 1, true) and upper ~= text)\n";

// Runs inside lua_cpcall, so a failure while the libraries open is caught just like one in the
// script.
int openLibrariesAndRun(lua_State* L) {
    luaL_openlibs(L);
    // Loading reports failure by status and leaves the message on the stack; lua_error passes it
    // on to the protected call.
    if (luaL_loadstring(L, kLibraryScenario) != 0) return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

// Each allocation of opening the libraries and running the scenario fails once in turn: every run ends
// in success or the memory error, and closing the state gives back every byte (files included).
TEST(LibraryMemoryTest, EveryFailingAllocationEndsInTheMemoryError) {
    bool completed = false;
    long n;
    // Each round starts over with a new allocator and a new state and lets allocation number n
    // fail, until a round gets through without reaching n.
    for (n = 1; n < 200000 && !completed; n++) {
        FailureTrackingAllocator a;
        a.failAt = n;
        lua_State* L = lua_newstate(FailureTrackingAllocator::alloc, &a);
        // The failure hit the creation of the state itself, so there is nothing to run or close.
        if (L == nullptr) continue;
        a.L = L;
        int status = lua_cpcall(L, openLibrariesAndRun, nullptr);
        // The run made fewer than n allocations and so nothing failed: it must succeed, and larger
        // values of n would only repeat it.
        if (!a.failed) {
            ASSERT_EQ(status, 0) << showValue(L, -1);
            completed = true;
        } else {
            // With a failed allocation the run has to report the memory error. Success is accepted
            // only when the allocator marked the failure as an absorbed shrink; otherwise the
            // error was swallowed somewhere.
            if (status != 0)
                EXPECT_EQ(showValue(L, -1), "not enough memory") << "failing allocation " << n;
            else
                EXPECT_TRUE(a.absorbedShrink) << "failing allocation " << n << " was lost: the run succeeded";
        }
        // Cleared before the close, so that the allocator holds no pointer to a state that is
        // being freed.
        a.L = nullptr;
        lua_close(L);
        ASSERT_EQ(a.bytes, 0u) << "failing allocation " << n;
    }
    // Fails if the limit of the loop was reached before a round came through untouched.
    EXPECT_TRUE(completed);
    EXPECT_GT(n, 500);  // opening the libraries and the scenario really allocate
}

}  // namespace
