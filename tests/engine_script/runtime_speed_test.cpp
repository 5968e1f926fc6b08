// Strings built in place by concatenation and the string sweep in creation order: results stay
// interned, a dead string made again before its sweep comes back, the table may grow while the
// collector sweeps it, strings made and dropped at random stay reachable, and the table's slots
// and the creation list always hold the same strings.
// The length operator's guess from its last result gives the border the binary search gives.
#include <random>
#include <string>
#include <vector>

#include "engine_script/gc.h"
#include "engine_script/state.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"
#include "vm_fixture.h"

using namespace script;

namespace {

class StringSweepTest : public VmTest {
protected:
    // Checks that every string of the creation list is reached by probing from its home slot
    // (no empty slot on the way) and carries its hash's control byte, that the slots in use hold
    // nothing else, and that used and removed slots stay within the limit; returns the number
    // of strings.
    lu_int32 checkedStringCount() {
        const StringTable& tb = G(L)->strt;
        auto mask = static_cast<lu_int32>(tb.size - 1);
        lu_int32 listed = 0;
        for (TString* ts = G(L)->strings; ts != nullptr; ts = ts->older) {
            listed++;
            lu_int32 i = ts->hash & mask;
            while (tb.ctrl[i] != 0 && !(tb.ctrl[i] >= 0x80 && tb.strings[i] == ts)) i = (i + 1) & mask;
            EXPECT_NE(tb.ctrl[i], 0) << "string '" << ts->data() << "' not reached from its slot";
            EXPECT_EQ(tb.ctrl[i], 0x80 | (ts->hash >> 25));
        }
        lu_int32 used = 0, removed = 0;
        for (int i = 0; i < tb.size; i++) {
            used += tb.ctrl[i] >= 0x80;
            removed += tb.ctrl[i] == 1;
        }
        EXPECT_EQ(listed, used);
        EXPECT_EQ(listed, tb.nuse);
        EXPECT_EQ(removed, tb.nremoved);
        EXPECT_LE(4 * (used + removed), 3 * static_cast<lu_int32>(tb.size));
        return listed;
    }

    // Runs collector steps until the string sweep has begun; stepmul 1 keeps each step short.
    void stepIntoStringSweep() {
        lua_gc(L, LUA_GCSETSTEPMUL, 1);
        GlobalState* g = G(L);
        while (g->gcstate != GCSpause) gcStep(L);  // finish any cycle in progress
        while (g->gcstate != GCSsweepstring) gcStep(L);
    }

    // True when ts is still ahead of the sweep position.
    bool notSweptYet(TString* ts) {
        for (TString* s = *G(L)->sweepstr; s != nullptr; s = s->older)
            if (s == ts) return true;
        return false;
    }
};

TEST_P(StringSweepTest, ConcatenationResultsAreInterned) {
    struct Case {
        const char* expr;
        const char* text;
    };
    const Case cases[] = {
        {"a .. b", "abcd"}, {"a .. b .. 'ef' .. 1.5", "abcdef1.5"}, {"'' .. a", "ab"}, {"a .. ''", "ab"},
        {"2 .. a", "2ab"},
    };
    ASSERT_EQ(run("a, b = 'ab', 'cd'"), "");
    for (const Case& c : cases) {
        ASSERT_EQ(loadText(L, std::string("return ") + c.expr), 0) << c.expr;
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.expr;
        ASSERT_TRUE(ttisstring(L->top - 1)) << c.expr;
        EXPECT_EQ(rawtsvalue(L->top - 1), newString(L, c.text)) << c.expr;
        lua_pop(L, 1);
    }
    // as table keys the built strings find the stored entries
    EXPECT_EQ(eval("({abcd = 1})[a .. b], ({[a .. b .. a] = 2})['abcdab']"), "1,2");
    checkedStringCount();
}

TEST_P(StringSweepTest, DeadStringMadeAgainBeforeItsSweepSurvives) {
    lua_gc(L, LUA_GCSTOP, 0);
    TString* target = newString(L, "revived-by-concatenation");  // older than the filler: swept last
    for (int i = 0; i < 200; i++) lua_pushfstring(L, "filler %d", i);
    lua_settop(L, 0);
    stepIntoStringSweep();
    ASSERT_TRUE(notSweptYet(target));
    ASSERT_TRUE(isdead(G(L), target));
    lua_pushstring(L, "revived-by-");
    lua_pushstring(L, "concatenation");
    lua_concat(L, 2);
    EXPECT_EQ(rawtsvalue(L->top - 1), target);
    EXPECT_FALSE(isdead(G(L), target));
    lua_setglobal(L, "kept");
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(eval("kept, #kept"), "revived-by-concatenation,24");
    checkedStringCount();
}

TEST_P(StringSweepTest, TableGrowsWhileTheSweepRuns) {
    lua_gc(L, LUA_GCSTOP, 0);
    ASSERT_EQ(run("old = {} for i = 1, 300 do old[i] = 'old ' .. i end"), "");
    for (int i = 0; i < 300; i++) lua_pushfstring(L, "garbage %d", i);
    lua_settop(L, 0);
    stepIntoStringSweep();
    int sizeBefore = G(L)->strt.size;
    // many new strings while the sweep is half way: the table rehashes during the sweep
    lua_newtable(L);
    for (int i = 0; i < 4 * sizeBefore; i++) {
        lua_pushfstring(L, "new %d", i);
        lua_rawseti(L, -2, i + 1);
        if (i % 64 == 0) gcStep(L);
    }
    lua_setglobal(L, "fresh");
    EXPECT_GT(G(L)->strt.size, sizeBefore);
    checkedStringCount();
    lua_gc(L, LUA_GCSETSTEPMUL, 200);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(eval("old[1], old[300], fresh[1], fresh[#fresh] == 'new ' .. (#fresh - 1)"),
              "old 1,old 300,new 0,true");
    lu_int32 withFresh = checkedStringCount();
    ASSERT_EQ(run("fresh = nil"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LE(checkedStringCount() + static_cast<lu_int32>(4 * sizeBefore), withFresh);
}

// Strings made and dropped at random while the collector runs: slots are freed, marked removed
// and taken again, and after each round every string is still reached from its home slot and
// found again when made anew.
TEST_P(StringSweepTest, StringsComingAndGoingStayReachable) {
    ASSERT_EQ(run(R"(
        keep, seed = {}, 1
        function churn(steps)
            for step = 1, steps do
                seed = (seed * 1103515245 + 12345) % 2147483648
                local slot = seed % 700
                if seed % 3 == 0 then keep[slot] = nil else keep[slot] = "s" .. (seed % 5000) end
            end
        end)"),
              "");
    for (int round = 0; round < 8; round++) {
        for (int k = 0; k < 25; k++) {
            ASSERT_EQ(run("churn(100)"), "");
            gcStep(L);
        }
        checkedStringCount();
        lua_getglobal(L, "keep");
        for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
            ASSERT_EQ(rawtsvalue(L->top - 1), newString(L, lua_tostring(L, -1))) << "round " << round;
        lua_pop(L, 1);
    }
}

TEST_P(StringSweepTest, LongConcatenationChainsKeepEveryByte) {
    ASSERT_EQ(run("acc = '' for i = 1, 3000 do acc = acc .. (i % 10) end"), "");
    EXPECT_EQ(eval("#acc"), "3000");
    lua_getglobal(L, "acc");
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    std::string expected;
    for (int i = 1; i <= 3000; i++) expected += static_cast<char>('0' + i % 10);
    EXPECT_EQ(std::string(s, len), expected);
    lua_pop(L, 1);
    checkedStringCount();
}

// The border that the plain binary search over the array part finds: a guess at the array size
// is never tried. The guess that the table keeps stays as it was.
int searchedBorder(Table* t) {
    unsigned int kept = t->lenhint;
    t->lenhint = static_cast<unsigned>(t->sizearray);
    int border = tableLength(t);
    t->lenhint = kept;
    return border;
}

TEST_P(StringSweepTest, LengthGuessGivesTheSearchedBorder) {
    std::mt19937 rng(7);
    lua_createtable(L, 64, 0);
    Table* t = hvalue(L->top - 1);
    ASSERT_EQ(t->sizearray, 64);
    int checked = 0;
    auto check = [&](const char* what, int step) {
        if (!ttisnil(&t->array[t->sizearray - 1])) return;
        int guessed = tableLength(t);
        ASSERT_EQ(guessed, searchedBorder(t)) << what << " at step " << step;
        checked++;
    };
    // appends and removals at the end: the guess moves with them
    for (int k = 0; k < 40; k++) {
        lua_pushboolean(L, 1);
        lua_rawseti(L, -2, tableLength(t) + 1);
        check("append", k);
    }
    for (int k = 0; k < 50; k++) {
        if (tableLength(t) > 0) {
            lua_pushnil(L);
            lua_rawseti(L, -2, tableLength(t));
        }
        check("removal", k);
    }
    // holes anywhere, mostly near the border: several borders, the search picks one
    for (int k = 0; k < 3000; k++) {
        int border = tableLength(t);
        int idx = (k % 3 == 0) ? static_cast<int>(rng() % 63) + 1
                               : std::max(1, std::min(63, border + static_cast<int>(rng() % 9) - 4));
        if (rng() % 2)
            lua_pushboolean(L, 1);
        else
            lua_pushnil(L);
        lua_rawseti(L, -2, idx);
        check("random store", k);
    }
    EXPECT_GT(checked, 2500);
    lua_pop(L, 1);
}

INSTANTIATE_TEST_SUITE_P(Gc, StringSweepTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

}  // namespace
