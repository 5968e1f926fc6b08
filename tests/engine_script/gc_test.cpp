// Memory and the collector: every byte is given back by lua_close, each failing allocation in
// turn ends in the memory error without leaks, weak tables, finalizers and collector control.
#include <string>

#include "engine_script/gc.h"
#include "engine_script/state.h"
#include "vm_fixture.h"

namespace {

using GcTest = VmTest;

// Shared by the finalizers of several tests, which receive nothing but the state, so a test that
// checks the count must set it to 0 first.
int gcCalls = 0;
// Set by pcallf when its protected call ends in LUA_ERRMEM. FailingAllocation clears it before
// each run and reads it to explain a run that succeeded although an allocation failed.
bool pcallfCaughtMemoryError = false;

int countGc(lua_State*) {
    gcCalls++;
    return 0;
}

// newud(tag): a userdata whose metatable counts its finalizations in gcCalls.
int newUd(lua_State* L) {
    // After lua_setfield takes the function, the metatable is on top and the userdata at -2;
    // lua_setmetatable pops the metatable and leaves the userdata as the result.
    lua_newuserdata(L, 16);
    lua_newtable(L);
    lua_pushcfunction(L, countGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    return 1;
}

TEST_P(GcTest, WeakTablesDropUnreachableEntries) {
    // keep is a global, so entries that refer to it stay. The fresh tables and the function have
    // no other reference and lose their entries, while strings count as values and are not removed
    // from weak tables.
    ASSERT_EQ(run("wk = setmetatable({}, {__mode = 'k'}) wv = setmetatable({}, {__mode = 'v'}) "
                  "keep = {} wk[keep] = 1 wk[{}] = 2 wk['str'] = 3 "
                  "wv[1] = keep wv[2] = {} wv[3] = 'text' wv.x = function() end "
                  "collect()"),
              "");
    lua_getglobal(L, "wk");
    int n = 0;
    lua_pushnil(L);
    // lua_next replaces the key on top with the next key and its value. Popping only the value
    // keeps the key for the next step, and at the end just the table is left.
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        n++;
    }
    EXPECT_EQ(n, 2);  // keep and 'str'
    lua_pop(L, 1);
    EXPECT_EQ(eval("wv[1] == keep, wv[2], wv[3], wv.x"), "true,nil,text,nil");
}

TEST_P(GcTest, FinalizersRunOnceThenTheUserdataIsFreed) {
    gcCalls = 0;
    lua_pushcfunction(L, newUd);
    lua_setglobal(L, "newud");
    ASSERT_EQ(run("local u = newud() u = nil"), "");
    // The first collection calls the finalizer, which needs the userdata intact; the second may
    // free it but must not call the finalizer again, so the count stays at 1.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gcCalls, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gcCalls, 1);
    // a reachable one is finalized by lua_close only
    ASSERT_EQ(run("kept = newud()"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gcCalls, 1);
    lua_close(L);
    // lua_close has freed the state, so the pointer must not be used again.
    L = nullptr;
    EXPECT_EQ(gcCalls, 2);
}

TEST_P(GcTest, ResurrectedUserdataIsFinalizedOnce) {
    gcCalls = 0;
    lua_newuserdata(L, 64);
    lua_newtable(L);
    lua_pushcfunction(L, [](lua_State* L) {
        gcCalls++;
        lua_pushvalue(L, 1);
        lua_setglobal(L, "revived");  // the finalizer makes it reachable again
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gcCalls, 1);
    lua_getglobal(L, "revived");
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    EXPECT_EQ(lua_objlen(L, -1), 64u);
    lua_pop(L, 1);
    // Taken while the global still holds the userdata, so that the drop after clearing it shows
    // that its memory was given back.
    size_t withIt = mem.bytes;
    lua_pushnil(L);
    lua_setglobal(L, "revived");
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gcCalls, 1);
    EXPECT_LT(mem.bytes, withIt);  // freed without a second finalization
}

TEST_P(GcTest, WeakKeysAndValuesTogether) {
    // An entry needs both its key and its value alive: kv[keep] goes because its value is
    // unreachable, although its key is not. The string and the reference to keep under the number
    // 1 both stay.
    ASSERT_EQ(run("kv = setmetatable({}, {__mode = 'kv'}) keep = {} "
                  "kv[keep] = {} kv[{}] = keep kv.s = 'text' kv[1] = keep collect()"),
              "");
    EXPECT_EQ(eval("kv.s, kv[1] == keep, kv[keep]"), "text,true,nil");
}

TEST_P(GcTest, FinalizerErrorsInCloseAreRetried) {
    gcCalls = 0;
    // The three userdata stay on the stack, so they are still reachable when lua_close finalizes
    // them. Each finalizer raises an error, and a count of 3 shows that none keeps the others from
    // running and none runs twice.
    for (int i = 0; i < 3; i++) {
        lua_newuserdata(L, 8);
        lua_newtable(L);
        lua_pushcfunction(L, [](lua_State* L) {
            gcCalls++;
            lua_pushstring(L, "finalizer failed");
            return lua_error(L);
        });
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
    }
    lua_close(L);
    L = nullptr;
    EXPECT_EQ(gcCalls, 3);
}

TEST_P(GcTest, StoppedCollectorNeverSteps) {
    lua_gc(L, LUA_GCSTOP, 0);
    int before = lua_gc(L, LUA_GCCOUNT, 0);
    ASSERT_EQ(run("for i = 1, 2000 do local t = {i, tostring and i or 'x' .. i} end"), "");
    EXPECT_EQ(script::G(L)->gcstate, script::GCSpause);
    int peak = lua_gc(L, LUA_GCCOUNT, 0);
    // LUA_GCCOUNT answers in kilobytes, so the loop must have left more than 50 KB of garbage
    // uncollected.
    EXPECT_GT(peak, before + 50);
    lua_gc(L, LUA_GCRESTART, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), peak / 2);
}

TEST_P(GcTest, CountsAndOptions) {
    size_t total = script::G(L)->totalbytes;
    // The two options split one total: 20500 bytes would read as 20 KB from LUA_GCCOUNT and a rest
    // of 20 bytes from LUA_GCCOUNTB. The total must also match what the allocator itself counted.
    EXPECT_EQ(static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)), total >> 10);
    EXPECT_EQ(static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0)), total & 1023);
    EXPECT_EQ(total, mem.bytes);
    // Setting a parameter returns its previous value, so the second call both restores the old one
    // and proves that 150 was stored.
    int old = lua_gc(L, LUA_GCSETPAUSE, 150);
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, old), 150);
    old = lua_gc(L, LUA_GCSETSTEPMUL, 300);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, old), 300);
    EXPECT_EQ(lua_gc(L, 99, 0), -1);
    // steps finish a cycle eventually
    int finished = 0;
    // LUA_GCSTEP returns 1 when a step ends a cycle; the bound of 1000 makes a collector that
    // never gets there fail the test instead of hanging it.
    for (int i = 0; i < 1000 && !finished; i++) finished = lua_gc(L, LUA_GCSTEP, 1);
    EXPECT_EQ(finished, 1);
}

TEST_P(GcTest, GarbageIsFreedAndLiveDataKept) {
    ASSERT_EQ(run("keep = {} for i = 1, 100 do keep[i] = {tostring = i, s = 'v' .. i} end"), "");
    size_t live = script::G(L)->totalbytes;
    ASSERT_EQ(run("for i = 1, 5000 do local t = {i, 'garbage' .. i} end"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(script::G(L)->totalbytes, live + 4096);
    EXPECT_EQ(eval("keep[100].s, #keep"), "v100,100");
}

TEST_P(GcTest, ObjectsStoredDuringMarkingSurvive) {
    // run the collector into the propagate phase, then store new objects into marked tables
    ASSERT_EQ(run("holder = {} for i = 1, 200 do holder[i] = {} end"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Each round moves the collector a little and then stores new tables into holders it may
    // already have marked. Unless such a store tells the collector, the new table would be swept
    // while in use. The stride of 7 writes to 1, 8, ... 197, which is why 8 and 197 are read at
    // the end.
    for (int round = 0; round < 50; round++) {
        lua_gc(L, LUA_GCSTEP, 0);
        ASSERT_EQ(run("for i = 1, 200, 7 do holder[i].v = {'x' .. i} end"), "");
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(eval("holder[8].v[1], holder[197].v[1]"), "x8,x197");
}

TEST_P(GcTest, CollectorShrinksOversizedArrays) {
    lua_gc(L, LUA_GCSTOP, 0);  // let the arrays grow undisturbed
    // The addition after the call keeps each frame alive, so 3000 levels exist at once; a tail
    // call would reuse its frame and not grow the arrays.
    ASSERT_EQ(run("local function f(n) if n > 0 then return 1 + f(n - 1) end return 0 end f(3000)"), "");
    ASSERT_EQ(run("local t = {} for i = 1, 20000 do t[i] = 'str' .. i end"), "");
    int bigCi = L->size_ci;
    int bigStack = L->stacksize;
    int bigStrings = script::G(L)->strt.size;
    EXPECT_GE(bigCi, 4096);
    EXPECT_GE(bigStrings, 16384);
    lua_gc(L, LUA_GCRESTART, 0);
    // Shrinking takes several collections: if each one halves an array at most once, going from
    // 4096 to 32 needs 7 of them, and 12 leaves room to spare.
    for (int i = 0; i < 12; i++) lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LE(L->size_ci, 32);
    EXPECT_LT(L->stacksize, bigStack / 8);
    EXPECT_LT(script::G(L)->strt.size, bigStrings / 16);
    EXPECT_EQ(eval("'works'"), "works");
}

INSTANTIATE_TEST_SUITE_P(Gc, GcTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

// The work of one run: compile, call, grow tables and strings, close upvalues, catch an error,
// run a coroutine, concatenate. Errors are passed on with their message.
int scenario(lua_State* L) {
    // The closures return i + 60, from 61 to 65, so s collects 20 two-digit numbers and is 40
    // characters long. Indexing the nil x raises an error on purpose, which pcallf turns into
    // false.
    static const char* code =
        "local t = {} for i = 1, 60 do t[i] = {i, 'item' .. i} end "
        "local fs = {} for i = 1, 5 do fs[i] = function() return i + #t end end "
        "local s = '' for i = 1, 20 do s = s .. fs[1 + i % 5]() end "
        "local ok = pcallf(function() local x = nil return x.y end) "
        "local big = {} for i = 1, 30 do big['k' .. i] = s end "
        "local weak = setmt({}, {__mode = 'v'}) for i = 1, 10 do weak[i] = {} end "
        "return #s, ok";
    int status = loadText(L, code, "=scenario");
    if (status != 0) return lua_error(L);
    lua_call(L, 0, 2);
    for (int i = 0; i < 3; i++) {  // garbage with finalizers
        lua_newuserdata(L, 32);
        lua_newtable(L);
        lua_pushcfunction(L, countGc);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    // The new thread stays on the stack of L, which keeps it from being collected while it runs.
    lua_State* co = lua_newthread(L);
    status = loadText(co, "local a = yieldf(1, 2) return a .. 'x'", "=co");
    if (status != 0) {
        // The message lies on the stack of co, but lua_error raises the top value of L, so it has
        // to be moved first.
        lua_xmove(co, L, 1);
        return lua_error(L);
    }
    status = lua_resume(co, 0);
    if (status == LUA_YIELD) {
        // Drops the yielded 1 and 2, so that "resumed" is the only value passed back and becomes
        // the result of yieldf.
        lua_settop(co, 0);
        lua_pushstring(co, "resumed");
        status = lua_resume(co, 1);
    }
    if (status != 0) {
        lua_xmove(co, L, 1);
        return lua_error(L);
    }
    lua_pushfstring(L, "%s-%d", "done", 1);
    return 0;
}

void openScenarioFunctions(lua_State* L) {
    lua_pushcfunction(L, [](lua_State* L) { return lua_yield(L, lua_gettop(L)); });
    lua_setglobal(L, "yieldf");
    // The function is at index 1 with its arguments above it, hence the top minus one. Callers see
    // only a boolean, so a memory error is recorded in the flag before it is lost.
    lua_pushcfunction(L, [](lua_State* L) {
        int status = lua_pcall(L, lua_gettop(L) - 1, 0, 0);
        if (status == LUA_ERRMEM) pcallfCaughtMemoryError = true;
        lua_pushboolean(L, status == 0);
        return 1;
    });
    lua_setglobal(L, "pcallf");
    lua_pushcfunction(L, [](lua_State* L) {
        lua_settop(L, 2);
        lua_setmetatable(L, 1);
        return 1;
    });
    lua_setglobal(L, "setmt");
}

// Two failures may be absorbed and the run still succeed: the string table shrink (see
// FailureTrackingAllocator) and one inside pcallf, whose protected call catches the memory error.
// Every other failure must surface.
int openAndRun(lua_State* L) {
    openScenarioFunctions(L);
    return scenario(L);
}

class FailingAllocation : public testing::TestWithParam<GcMode> {};

TEST_P(FailingAllocation, EachFailureEndsInTheMemoryError) {
    int completed = 0;
    long n;
    // Each round builds a new state and fails a later allocation, until n is beyond the last one
    // and a run ends with no failure. If a run needed 500 allocations, round 501 would complete
    // and the loop would stop with n at 502.
    for (n = 1; n < 100000 && !completed; n++) {
        FailureTrackingAllocator a;
        a.failAt = n;
        lua_State* L = lua_newstate(FailureTrackingAllocator::alloc, &a);
        // With no state there is nothing to close, so lua_newstate must already have given back
        // whatever it had allocated.
        if (L == nullptr) {
            EXPECT_TRUE(a.failed);
            EXPECT_EQ(a.bytes, 0u) << "failing allocation " << n;
            continue;
        }
        a.L = L;
        pcallfCaughtMemoryError = false;
        if (GetParam() == GcMode::Stress) {
            // A pause of 0 lets a new cycle start without waiting for memory to grow.
            lua_gc(L, LUA_GCSETPAUSE, 0);
            lua_gc(L, LUA_GCSETSTEPMUL, 0);
        }
        // openAndRun also registers its functions inside the protected call, because creating them
        // allocates and may be what fails.
        int status = lua_cpcall(L, openAndRun, nullptr);
        if (!a.failed) {
            EXPECT_EQ(status, 0) << showValue(L, -1);
            completed = 1;
        } else if (status != 0) {
            EXPECT_EQ(showValue(L, -1), "not enough memory") << "failing allocation " << n;
        } else {
            EXPECT_TRUE(pcallfCaughtMemoryError || a.absorbedShrink)
                << "failing allocation " << n << " was lost: the run succeeded";
        }
        // Cleared before lua_close frees the state, so the allocator is not left with a dangling
        // pointer during the last frees.
        a.L = nullptr;
        lua_close(L);
        EXPECT_EQ(a.bytes, 0u) << "failing allocation " << n;
    }
    // Tells a run that got through without a failure from a loop that merely reached its bound.
    EXPECT_TRUE(completed);
    EXPECT_GT(n, 100);  // the scenario really allocates
}

INSTANTIATE_TEST_SUITE_P(Gc, FailingAllocation, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

TEST(GcMemory, StressedCollectorRunsTheScenario) {
    CountingAllocator a;
    lua_State* L = lua_newstate(CountingAllocator::alloc, &a);
    ASSERT_NE(L, nullptr);
    lua_gc(L, LUA_GCSETPAUSE, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, 0);
    EXPECT_EQ(lua_cpcall(L, openAndRun, nullptr), 0) << showValue(L, -1);
    lua_close(L);
    EXPECT_EQ(a.bytes, 0u);
}

}  // namespace
