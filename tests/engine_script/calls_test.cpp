// Calls and error handling: protected calls that restore the state, error handlers, coroutines,
// tail calls, stack and C-call overflows, and errors unwinding through C++ frames.
#include <stdio.h>
#include <stdlib.h>

#include <new>
#include <stdexcept>
#include <string>

#include "engine_script/lauxlib.h"
#include "engine_script/lualib.h"
#include "engine_script/state.h"
#include "vm_fixture.h"

namespace {

using CallsTest = VmTest;

TEST_P(CallsTest, ProtectedCallRestoresTheStack) {
    lua_pushstring(L, "below");
    int top = lua_gettop(L);
    ASSERT_EQ(loadText(L, "local a, b, c = 1, 2, 3 raise('boom')"), 0);
    // The call runs without an error handler. Its three locals are live when raise fires, so the
    // failure must clear them along with the chunk.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    // The variable top was read before the chunk was pushed. The chunk is gone now and only the
    // error value sits above "below", hence one slot more.
    EXPECT_EQ(lua_gettop(L), top + 1);
    EXPECT_EQ(showValue(L, -1), "boom");
    EXPECT_EQ(showValue(L, top), "below");
    lua_pop(L, 1);
    // the state keeps working
    EXPECT_EQ(eval("1 + 1"), "2");
    // a non-string error value comes back as it is
    ASSERT_EQ(loadText(L, "raise({code = 7})"), 0);
    // The error value here is a table. It must arrive as that same kind of value, with its field
    // still readable, and not as a string made from it.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    ASSERT_TRUE(lua_istable(L, -1));
    lua_getfield(L, -1, "code");
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_settop(L, 0);
}

TEST_P(CallsTest, ErrorHandlerSeesTheErrorAndReplacesIt) {
    lua_pushcfunction(L, [](lua_State* L) {
        // The handler gets the error value as its only argument, and what it returns takes the
        // place of that value in the caller's result.
        lua_pushfstring(L, "handled: %s", lua_tostring(L, 1));
        return 1;
    });
    ASSERT_EQ(loadText(L, "local t = nil return t.x"), 0);
    // The last argument is the stack index of the handler, which was pushed first and so sits at
    // 1, below the chunk. It stays there after the call, so lua_settop has to clear both it and
    // the message.
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "handled: test:1: attempt to index local 't' (a nil value)");
    lua_settop(L, 0);
    // a handler that fails in turn gives "error in error handling"
    lua_pushcfunction(L, [](lua_State* L) { return lua_error(L); });
    ASSERT_EQ(loadText(L, "raise('first')"), 0);
    // This handler raises its own argument again. The status changes from LUA_ERRRUN to
    // LUA_ERRERR, and the first error's text is replaced by a fixed message.
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
    EXPECT_EQ(showValue(L, -1), "error in error handling");
    lua_settop(L, 0);
    // a handler that is not a function
    lua_pushinteger(L, 1);
    ASSERT_EQ(loadText(L, "raise('first')"), 0);
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
    lua_settop(L, 0);
}

TEST_P(CallsTest, CallingNonFunctions) {
    EXPECT_EQ(run("local t = setmetatable and 1 local x = 1 x()"),
              "test:1: attempt to call local 'x' (a number value)");
    // __call receives the called value as its first argument
    lua_newtable(L);
    // This second table becomes the metatable of the first one, which turns into the global
    // "callable".
    lua_newtable(L);
    lua_pushcfunction(L, [](lua_State* L) {
        // Fixing the stack at two slots fills a missing argument with nil, so callable() still has
        // an index 2 to return.
        lua_settop(L, 2);
        lua_pushboolean(L, lua_istable(L, 1));
        // The boolean moves below the argument. The stack is then the called table, true, the
        // argument, and the top two are returned: "true,arg" for one argument and "true,nil" for
        // none.
        lua_insert(L, 2);
        return 2;
    });
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "callable");
    EXPECT_EQ(eval("callable('arg')"), "true,arg");
    EXPECT_EQ(eval("callable()"), "true,nil");
}

TEST_P(CallsTest, MillionTailCallsRunInConstantStack) {
    ASSERT_EQ(loadText(L,
                       "local function loop(n) if n == 0 then return 'done' end return loop(n - 1) end "
                       "return loop(1000000)"),
              0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << showValue(L, -1);
    EXPECT_EQ(showValue(L, -1), "done");
    // With one call record for each of the million calls this array would have had to grow far
    // beyond 16 entries, so the bound shows that a tail call reuses its caller's record.
    EXPECT_LE(L->size_ci, 16);
    lua_settop(L, 0);
}

TEST_P(CallsTest, DeepRecursionOverflowsAndRecovers) {
    lua_pushcfunction(L, [](lua_State* L) {
        // The distance from the first call record to the current one is the call depth, counting
        // the record of this C function too.
        lua_pushinteger(L, static_cast<lua_Integer>(L->ci - L->base_ci));
        return 1;
    });
    lua_setglobal(L, "depth");
    // The recursive f() is not returned, so it is no tail call and each level keeps its record.
    // Each level also overwrites the global d, which therefore holds the deepest level reached
    // once the error has ended the chunk.
    ASSERT_EQ(run("local function f() d = depth() f() end f()"), "test:1: stack overflow");
    lua_getglobal(L, "d");
    // The two bounds pin the limit from both sides: recursion must get past 16000 levels and must
    // be stopped by 16384.
    EXPECT_GT(lua_tointeger(L, -1), 16000);
    EXPECT_LE(lua_tointeger(L, -1), 16384);
    lua_settop(L, 0);
    EXPECT_LE(L->size_ci, LUAI_MAXCALLS);  // trimmed back after the error
    // the stack is usable again, also for deep calls
    EXPECT_EQ(eval("(function() local function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end "
                   "return f(10000) end)()"),
              "10000");
    ASSERT_EQ(loadText(L, "local function f() f() end f()"), 0);
    // A second overflow on the same state must be caught like the first, which shows that
    // recovering from one leaves the limit in force.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "test:1: stack overflow");
    lua_settop(L, 0);
}

// The global "again" is this same function, so each lua_call nests one more C frame. Nothing here
// ends the recursion, only the C-call limit does.
int reenter(lua_State* L) {
    lua_getglobal(L, "again");
    lua_call(L, 0, 0);
    return 0;
}

TEST_P(CallsTest, NestedCCallsOverflowAndRecover) {
    lua_pushcfunction(L, reenter);
    lua_setglobal(L, "again");
    EXPECT_EQ(run("again()"), "C stack overflow");
    // The error skips the normal return of each nested call, so the counter must be put back by
    // the recovery. A leftover count would make later calls hit the limit too early.
    EXPECT_EQ(L->nCcalls, 0);
    EXPECT_EQ(eval("'still' .. ' fine'"), "still fine");
}

// Counts its destructions through a pointer, so a test can tell whether a C++ frame was properly
// unwound by an error.
struct Witness {
    int* destroyed;
    ~Witness() { ++*destroyed; }
};

// This is a global because a lua_CFunction has no captures to carry a pointer. It keeps its value
// between runs, so the test sets it to zero first.
int destroyedCount = 0;

// The error leaves this function while w is alive. The count goes up only if lua_error unwinds the
// C++ stack, since a plain longjmp would skip the destructor.
int raiseWithLocal(lua_State* L) {
    Witness w{&destroyedCount};
    lua_pushstring(L, "from C++");
    return lua_error(L);
}

TEST_P(CallsTest, ErrorsUnwindThroughCppFrames) {
    destroyedCount = 0;
    lua_pushcfunction(L, raiseWithLocal);
    lua_setglobal(L, "fail");
    EXPECT_EQ(run("local function f() fail() end f()"), "from C++");
    EXPECT_EQ(destroyedCount, 1);
    // through a nested lua_call in C as well
    lua_pushcfunction(L, [](lua_State* L) {
        Witness w{&destroyedCount};
        lua_getglobal(L, "fail");
        lua_call(L, 0, 0);
        return 0;
    });
    lua_setglobal(L, "outer");
    EXPECT_EQ(run("outer()"), "from C++");
    // One destruction is left from the first run. The second adds two, the local in raiseWithLocal
    // and the one in the lambda that called it, which makes 3.
    EXPECT_EQ(destroyedCount, 3);
}

TEST_P(CallsTest, CpcallRunsProtected) {
    int value = 0;
    EXPECT_EQ(lua_cpcall(
                  L,
                  [](lua_State* L) {
                      *static_cast<int*>(lua_touserdata(L, 1)) = 42;
                      // The pointer given to lua_cpcall arrives as a light userdata at index 1.
                      // Results are not passed back, so the function reports through that pointer.
                      return 0;
                  },
                  &value),
              0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(lua_cpcall(
                  L,
                  [](lua_State* L) {
                      lua_pushstring(L, "cp");
                      return lua_error(L);
                  },
                  nullptr),
              LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "cp");
    lua_settop(L, 0);
}

TEST_P(CallsTest, CoroutinesResumeAndYield) {
    // The new thread stays on L's stack until the closing lua_settop, which keeps it reachable for
    // the collector while co is in use.
    lua_State* co = lua_newthread(L);
    ASSERT_EQ(loadText(co, "local a = ... local b = yield(a + 1) local c, d = yield(b * 2) return c + d"), 0);
    lua_pushinteger(co, 10);
    // The first resume passes its arguments to the chunk as "...": 10 becomes a, and a + 1 yields
    // 11. Later resumes supply the results of yield, so 4 becomes b and gives 8, then 1 and 2
    // become c and d and give 3.
    ASSERT_EQ(lua_resume(co, 1), LUA_YIELD);
    ASSERT_EQ(lua_gettop(co), 1);
    EXPECT_EQ(lua_tointeger(co, 1), 11);
    // The yielded values are dropped before the next arguments are pushed, so that the coroutine's
    // stack holds nothing else.
    lua_settop(co, 0);
    lua_pushinteger(co, 4);
    ASSERT_EQ(lua_resume(co, 1), LUA_YIELD);
    EXPECT_EQ(lua_tointeger(co, -1), 8);
    lua_settop(co, 0);
    lua_pushinteger(co, 1);
    lua_pushinteger(co, 2);
    ASSERT_EQ(lua_resume(co, 2), 0);
    EXPECT_EQ(lua_tointeger(co, -1), 3);
    EXPECT_EQ(lua_status(co), 0);
    lua_settop(L, 0);
    // a running thread cannot be resumed
    lua_pushcfunction(L, [](lua_State* L) {
        // The resume runs before its status is pushed and leaves its message on this same stack.
        // The two results are therefore the message, then the status.
        lua_pushinteger(L, lua_resume(L, 0));
        return 2;
    });
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0);
    EXPECT_EQ(showValue(L, 1), "cannot resume non-suspended coroutine");
    EXPECT_EQ(lua_tointeger(L, 2), LUA_ERRRUN);
    lua_settop(L, 0);
}

TEST_P(CallsTest, CoroutineErrorsEndIt) {
    lua_State* co = lua_newthread(L);
    ASSERT_EQ(loadText(co, "yield(1) local x = nil return x.y"), 0);
    ASSERT_EQ(lua_resume(co, 0), LUA_YIELD);
    lua_settop(co, 0);
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(co, -1), "test:1: attempt to index local 'x' (a nil value)");
    EXPECT_EQ(lua_status(co), LUA_ERRRUN);
    // The failed coroutine keeps its error status, and a further resume is refused with a new
    // message instead of running the chunk again.
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(co, -1), "cannot resume non-suspended coroutine");
    lua_settop(L, 0);
}

TEST_P(CallsTest, YieldAcrossACallBoundaryIsRefused) {
    lua_State* co = lua_newthread(L);
    // yield from inside a metamethod called by the loop
    ASSERT_EQ(loadText(co, "local t = setmt({}) return t.x"), 0);
    // The function goes on top of the loaded chunk and lua_setglobal pops it again, which leaves
    // the chunk on top for lua_resume.
    lua_pushcfunction(co, [](lua_State* L) {
        lua_newtable(L);
        lua_getglobal(L, "yield");
        // With yield itself as __index, reading t.x calls it from the middle of an instruction,
        // where the coroutine cannot be suspended.
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, 1);
        return 1;
    });
    lua_setglobal(co, "setmt");
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(co, -1), "attempt to yield across metamethod/C-call boundary");
    // and from the main thread, outside any coroutine
    EXPECT_EQ(run("yield(1)"), "attempt to yield across metamethod/C-call boundary");
    lua_settop(L, 0);
}

TEST_P(CallsTest, CoroutineYieldingFromAHook) {
    lua_State* co = lua_newthread(L);
    ASSERT_EQ(loadText(co, "local n = 0 for i = 1, 5 do n = n + i end return n"), 0);
    lua_sethook(
        co,
        [](lua_State* L, lua_Debug* ar) {
            // The hook yields no values, and the loop below resumes with none, so the running
            // chunk must go on exactly where it was cut.
            if (ar->event == LUA_HOOKCOUNT) lua_yield(L, 0);
        },
        LUA_MASKCOUNT, 7);
    int yields = 0;
    int status;
    while ((status = lua_resume(co, 0)) == LUA_YIELD) yields++;
    ASSERT_EQ(status, 0) << showValue(co, -1);
    // More than one yield shows that the hook fires again after a resume. The sum 1+2+3+4+5 = 15
    // shows that n and the loop counter survive the interruptions.
    EXPECT_GT(yields, 1);
    EXPECT_EQ(lua_tointeger(co, -1), 15);
    lua_settop(L, 0);
}

TEST_P(CallsTest, ErrorOnAnUnprotectedThreadReachesTheProtectedCaller) {
    lua_pushcfunction(L, [](lua_State* L) {
        lua_State* co = lua_newthread(L);
        lua_pushnil(co);
        lua_pushinteger(co, 1);
        lua_gettable(co, -2);  // indexing nil raises on the coroutine, which runs nothing protected
        return 0;
    });
    // The error is raised on co but must end up on L, the thread whose lua_pcall is the nearest
    // protected call.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "attempt to index a nil value");
    lua_settop(L, 0);
    EXPECT_EQ(eval("'ok'"), "ok");
}

// The lambdas below cannot capture, and their own parameter is another thread, so the test's main
// thread is handed to them here. Each run sets it again.
lua_State* outerThread = nullptr;

TEST_P(CallsTest, ErrorOnAnotherThreadStopsAtTheNearestProtectedRun) {
    outerThread = L;
    lua_pushcfunction(L, [](lua_State* L) {
        lua_State* co = lua_newthread(L);
        lua_pushcfunction(co, [](lua_State*) {
            // raises on the outer thread while the coroutine runs
            lua_pushnil(outerThread);
            lua_pushinteger(outerThread, 1);
            lua_gettable(outerThread, -2);
            return 0;
        });
        // This resume is the innermost protected run, so it takes the error even though the
        // failing access was on outerThread. The outer lua_pcall then succeeds and just passes on
        // the status and message.
        int status = lua_resume(co, 0);
        lua_pushinteger(L, status);
        lua_pushstring(L, lua_tostring(co, -1));
        return 2;
    });
    ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << showValue(L, -1);
    EXPECT_EQ(lua_tointeger(L, -2), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "attempt to index a nil value");
    lua_settop(L, 0);
}

TEST_P(CallsTest, ForeignCppExceptionsBecomeErrors) {
    // The return type is spelled out because a body that only throws would be deduced as void and
    // would not convert to lua_CFunction.
    lua_pushcfunction(L, [](lua_State*) -> int { throw std::runtime_error("widget gone"); });
    lua_setglobal(L, "throws");
    EXPECT_EQ(run("local t = {} throws()"), "C++ exception: widget gone");
    lua_pushcfunction(L, [](lua_State*) -> int { throw std::bad_alloc(); });
    lua_setglobal(L, "exhausts");
    // std::bad_alloc is told apart from other exceptions: it gives the plain memory error, without
    // the "C++ exception" prefix.
    EXPECT_EQ(run("exhausts()"), "not enough memory");
    EXPECT_EQ(L->nCcalls, 0);
    EXPECT_EQ(eval("2 * 21"), "42");
}

// A vararg function called with fewer arguments than its fixed parameters first pushes the
// missing ones and then moves them above the arguments: the stack needs room for both. Under
// AddressSanitizer a short check writes past the stack's end; depths vary where the top lands.
TEST_P(CallsTest, VarargCallsMakeRoomForTheMissingParameters) {
    luaL_openlibs(L);
    for (int fixed : {1, 30, 150}) {
        std::string params, last = "p" + std::to_string(fixed);
        // Each name keeps its trailing comma, so the "..." that follows completes the list: one
        // fixed parameter gives "p1, ...".
        for (int i = 1; i <= fixed; i++) params += "p" + std::to_string(i) + ", ";
        // In dive, the parentheses around the recursive call prevent a tail call, so n levels of
        // frames really pile up below f. The select(2, ...) calls drop the success flag of pcall
        // and resume, so the three ways of calling return the same text.
        std::string code = "local function f(" + params +
                           "...) return select('#', ...) .. ',' .. tostring(p1) .. ',' .. tostring(" + last +
                           ") end\n"
                           "local function dive(n, how, ...)\n"
                           "  if n > 0 then local a, b, c = n, n, n return (dive(n - 1, how, ...)) end\n"
                           "  if how == 'call' then return f(...) end\n"
                           "  if how == 'pcall' then return select(2, pcall(f, ...)) end\n"
                           "  return select(2, coroutine.resume(coroutine.create(f), ...))\n"
                           "end\n"
                           "return dive(...)";
        for (const char* how : {"call", "pcall", "resume"})
            for (int depth : {0, 1, 5, 20, 60})
                for (int args : {0, 2}) {
                    ASSERT_EQ(loadText(L, code), 0) << showValue(L, -1);
                    lua_pushinteger(L, depth);
                    lua_pushstring(L, how);
                    for (int i = 1; i <= args; i++) lua_pushfstring(L, "x%d", i);
                    ASSERT_EQ(lua_pcall(L, 2 + args, 1, 0), 0) << showValue(L, -1);
                    // The parts are the number of extra arguments, p1 and the last fixed
                    // parameter. Two arguments give "1,x1,x1" with 1 fixed parameter but
                    // "0,x1,nil" with 30, and no arguments give "0,nil,nil".
                    std::string expected = std::to_string(args > fixed ? args - fixed : 0) + "," +
                                           (args >= 1 ? "x1" : "nil") + "," +
                                           (args >= fixed ? "x" + std::to_string(fixed) : "nil");
                    EXPECT_EQ(showValue(L, -1), expected) << fixed << " fixed, " << how << " at depth " << depth;
                    lua_pop(L, 1);
                }
    }
}

// Each CallsTest case runs once per collector mode. This also covers the TEST_P further down,
// because the cases are put together only when the test program starts.
INSTANTIATE_TEST_SUITE_P(Gc, CallsTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

TEST(PanicTest, UnprotectedErrorCallsThePanicFunctionAndExits) {
    EXPECT_EXIT(
        {
            CountingAllocator mem;
            lua_State* L = lua_newstate(CountingAllocator::alloc, &mem);
            EXPECT_EQ(lua_atpanic(L,
                                  [](lua_State* L) {
                                      // The death test runs the block in a child process and
                                      // matches its pattern against stderr, so the message must be
                                      // printed there. Returning from this function does not save
                                      // the process, which then exits with a failure code.
                                      fprintf(stderr, "panic with %s\n", lua_tostring(L, -1));
                                      return 0;
                                  }),
                      nullptr);
            lua_pushstring(L, "an unprotected error");
            lua_error(L);
        },
        testing::ExitedWithCode(EXIT_FAILURE), "panic with an unprotected error");
}

TEST_P(CallsTest, EnvironmentNeedsACallingFunction) {
    lua_pushcfunction(L, [](lua_State* L) {
        lua_State* co = lua_newthread(L);
        lua_newtable(co);
        lua_replace(co, LUA_ENVIRONINDEX);  // nothing runs on co
        return 0;
    });
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "no calling environment");
    lua_settop(L, 0);
    // with a running C function it sets that function's environment
    lua_pushcfunction(L, [](lua_State* L) {
        lua_newtable(L);
        lua_pushstring(L, "mine");
        lua_setfield(L, -2, "tag");
        // This pops the table and makes it the environment of the running C function, so the next
        // line can read "tag" back through the same pseudo-index.
        lua_replace(L, LUA_ENVIRONINDEX);
        lua_getfield(L, LUA_ENVIRONINDEX, "tag");
        return 1;
    });
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(showValue(L, -1), "mine");
    lua_settop(L, 0);
}

}  // namespace
