// Auxiliary library: argument errors, buffers, references, loaders and registration.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "lib_fixture.h"

namespace {

// Exercises the auxiliary library from both sides: C code calls luaL_ functions on the state L,
// and scripts passed to run or eval call small C functions registered as globals. An empty string
// from run means success; eval gives the results joined by commas, or the message after "error: ".
// Both sides share L, so a global set by one is seen by the other, and lua_settop(L, 0) clears
// what direct C calls leave on the stack. The last test creates its own states, because it closes
// one and panics in another.
class AuxLibTest : public LibTest {
protected:
    // Registers a C function as global name.
    void registerFunction(const char* name, lua_CFunction f) {
        // The function carries no name itself. Messages such as "bad argument #1 to 'twice'" take
        // the name from the calling instruction, which is why the same function is reported as 'm'
        // when called through obj.
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }
};

int takesInteger(lua_State* L) {
    // The check converts before doubling: '12' gives 24, and 2.9 is cut to 2 and gives 4. On a bad
    // argument it raises and does not return, so nothing is pushed.
    lua_pushinteger(L, luaL_checkinteger(L, 1) * 2);
    return 1;
}

int takesOptions(lua_State* L) {
    // luaL_checkoption scans up to the null entry, so the terminator must stay last. The result is
    // the position in this list: 'alpha' gives 0, and a missing or nil argument falls back to
    // "beta", which gives 1.
    static const char* const names[] = {"alpha", "beta", nullptr};
    lua_pushinteger(L, luaL_checkoption(L, 1, "beta", names));
    return 1;
}

int takesUdata(lua_State* L) {
    // Compares the argument's metatable with the registry entry of this name, and raises on a
    // mismatch. Until that entry exists even a full userdata such as io.stdout is refused.
    luaL_checkudata(L, 1, "Test.Kind");
    lua_pushliteral(L, "ok");
    return 1;
}

TEST_F(AuxLibTest, ArgumentErrors) {
    registerFunction("twice", takesInteger);
    registerFunction("option", takesOptions);
    registerFunction("kind", takesUdata);
    ASSERT_EQ(run("obj = {m = twice}"), "");
    // With obj:m() the table becomes argument 1, so the message blames self instead of counting an
    // argument. Under pcall the caller is a C function, which supplies neither a name nor a line;
    // hence '?' and no "test:1:".
    const EvalCase cases[] = {
        {"twice(21), twice('12'), twice(2.9)", "42,24,4"},
        {"twice('letters')", "error: test:1: bad argument #1 to 'twice' (number expected, got string)"},
        {"twice()", "error: test:1: bad argument #1 to 'twice' (number expected, got no value)"},
        {"obj.m({})", "error: test:1: bad argument #1 to 'm' (number expected, got table)"},
        {"obj:m()", "error: test:1: calling 'm' on bad self (number expected, got table)"},
        {"pcall(twice, {})", "false,bad argument #1 to '?' (number expected, got table)"},
        {"option('alpha'), option(), option(nil)", "0,1,1"},
        {"option('gamma')", "error: test:1: bad argument #1 to 'option' (invalid option 'gamma')"},
        {"kind(io.stdout)", "error: test:1: bad argument #1 to 'kind' (Test.Kind expected, got userdata)"},
        {"kind(1)", "error: test:1: bad argument #1 to 'kind' (Test.Kind expected, got number)"},
    };
    // Must run before "Test.Kind" is registered below, so that both kind cases meet a type that
    // does not exist yet.
    EXPECT_EVAL_CASES(cases);
    // Both calls leave their table on the stack, which is what lets the raw comparison at -1 and
    // -2 show that they are the same one.
    luaL_newmetatable(L, "Test.Kind");
    EXPECT_EQ(luaL_newmetatable(L, "Test.Kind"), 0);  // taken: pushes the existing table
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_newuserdata(L, 4);
    // The new userdata is on top, so -2 is the metatable. A copy is pushed because
    // lua_setmetatable pops the table it uses, and the userdata must then be on top for
    // lua_setglobal.
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "ud");
    lua_settop(L, 0);
    EXPECT_EQ(eval("kind(ud)"), "ok");
}

// Integer arguments beyond the int range saturate: 2^32 + 2 must not wrap round to 2.
TEST_F(AuxLibTest, IntArgumentsOutsideTheIntRangeSaturate) {
    // Shows a wrapped level at work: under pcall, level 2 is the anonymous function of the first
    // case. If its environment were replaced by {}, its later read of marker would give nil
    // instead of 'kept'.
    ASSERT_EQ(run("marker = 'kept'"), "");
    // The inputs are chosen so that a wrapped value would succeed visibly: base 2^32 + 2 would
    // read '11' as 3, ldexp would give 2, and getlocal would find the parameter a. In the ipairs
    // case the key 2^31 - 1 is filled, so an iterator stuck at that index would return 'x' again
    // instead of ending.
    const EvalCase cases[] = {
        {"(function() local ok, e = pcall(setfenv, 2^32 + 2, {}) return ok, e, marker end)()",
         "false,bad argument #1 to '?' (invalid level),kept"},
        {"pcall(setfenv, -2^32 + 1, {})", "false,bad argument #1 to '?' (level must be non-negative)"},
        {"pcall(getfenv, 2^32 + 1)", "false,bad argument #1 to '?' (invalid level)"},
        {"(function() for i = 1, 50 do local r = math.random(2^31, 2^32) "
         "if r < 2^31 or r > 2^32 or r % 1 ~= 0 then return r end end return 'in range' end)()",
         "in range"},
        {"(function() for i = 1, 50 do local r = math.random(1e300) "
         "if r < 1 or r > 1e300 then return r end end return 'in range' end)()",
         "in range"},
        {"math.random(-2^40, -2^40)", "-1099511627776"},
        {"pcall(tonumber, '11', 2^32 + 2)", "false,bad argument #2 to '?' (base out of range)"},
        {"pcall(tonumber, '11', -2^32 + 2)", "false,bad argument #2 to '?' (base out of range)"},
        {"math.ldexp(1, 2^32 + 1), math.ldexp(1, -2^32 + 1)", "inf,0"},
        {"select(2, pcall(function() error('m', 2^32 + 1) end))", "m"},
        {"pcall(debug.getlocal, 2^32 + 1, 1)", "false,bad argument #1 to '?' (level out of range)"},
        {"(function(a) return debug.getlocal(1, 2^32 + 1) end)(5)", "nil"},
        {"(function() local f, t = ipairs({}) return f({[2^31 - 1] = 'x'}, 2^31 - 1) end)()", ""},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(AuxLibTest, ArgErrorOfAnUnnamedFunction) {
    // With an empty stack, the error message is the only value after the failed call. There is no
    // calling Lua function either, so the message has no position in front.
    lua_settop(L, 0);
    // a protected call straight from C: the function has no name
    lua_pushcfunction(L, [](lua_State* L) { return luaL_argerror(L, 3, "why"); });
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "bad argument #3 to '?' (why)");
}

TEST_F(AuxLibTest, ErrorAndWhere) {
    lua_pushcfunction(L, [](lua_State* L) { return luaL_error(L, "code %d: %s", 7, "seven"); });
    lua_setglobal(L, "fail");
    EXPECT_EQ(eval("pcall(fail)"), "false,code 7: seven");
    EXPECT_EQ(eval("(function()\n fail()\n end)()"), "error: test:2: code 7: seven");
}

// Pieces of every size by every way in; the buffer keeps at most one stack slot (its box), also
// when a value bigger than all before it arrives first, and values pushed between calls stay.
TEST_F(AuxLibTest, BufferTakesPiecesInOneSlot) {
    // The first pass starts with an empty buffer. The second starts with 5000 bytes, more than any
    // later piece, as those stay below 1500.
    for (size_t firstValue : {size_t(0), size_t(5000)}) {
        // Marks slot 1, so the limit of 2 checked below means this string plus the box.
        lua_pushstring(L, "below");
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        std::string expected;
        if (firstValue > 0) {
            std::string big(firstValue, 'Q');
            lua_pushlstring(L, big.data(), big.size());
            luaL_addvalue(&b);
            expected += big;
        }
        // 37 and 1500 share no factor, so the lengths run through 0 to 1499 twice, including empty
        // pieces at i = 0 and 1500. The letter changes with i to expose misplaced text: i = 41
        // gives 17 times 'p', added as a value.
        for (int i = 0; i < 3000; i++) {
            std::string piece(static_cast<size_t>((i * 37) % 1500), static_cast<char>('a' + i % 26));
            switch (i % 4) {
                case 0:
                    luaL_addlstring(&b, piece.data(), piece.size());
                    break;
                case 1:
                    lua_pushlstring(L, piece.data(), piece.size());
                    // Takes the string from the top of the stack and pops it, so nothing else may
                    // be pushed between these two calls.
                    luaL_addvalue(&b);
                    break;
                case 2:
                    for (char c : piece) luaL_addchar(&b, c);
                    break;
                default: {
                    // The room holds LUAL_BUFFERSIZE bytes, so the copy is capped. luaL_addsize
                    // then counts the bytes written, and piece is cut to the same length to keep
                    // expected in step.
                    char* room = luaL_prepbuffer(&b);
                    size_t n = std::min(piece.size(), static_cast<size_t>(LUAL_BUFFERSIZE));
                    memcpy(room, piece.data(), n);
                    luaL_addsize(&b, n);
                    piece.resize(n);
                }
            }
            expected += piece;
            ASSERT_LE(lua_gettop(L), 2) << "the buffer holds more than its box";
        }
        luaL_pushresult(&b);
        size_t len;
        const char* s = lua_tolstring(L, -1, &len);
        EXPECT_EQ(len, expected.size());
        EXPECT_EQ(std::string(s, len), expected);
        // The result string takes the place of the box, so the marker and the result are the only
        // two values left.
        ASSERT_EQ(lua_gettop(L), 2);
        EXPECT_STREQ(lua_tostring(L, 1), "below");
        lua_settop(L, 0);
    }
}

TEST_F(AuxLibTest, GsubAndFindtable) {
    // The search text is plain, not a pattern; as a pattern "." would match the letters too. Each
    // result also stays on the stack, which keeps the returned pointer valid until lua_settop.
    EXPECT_STREQ(luaL_gsub(L, "a.b.c", ".", "/"), "a/b/c");
    EXPECT_STREQ(luaL_gsub(L, "none", "x", "y"), "none");
    // The scan goes on after the match, so "aa" becomes "b" and the last "a" is left over.
    EXPECT_STREQ(luaL_gsub(L, "aaa", "aa", "b"), "ba");
    lua_settop(L, 0);
    // A null result means success: missing tables along the path are created and the last one is
    // left on the stack. The 4 is only a size hint.
    EXPECT_EQ(luaL_findtable(L, LUA_GLOBALSINDEX, "deep.er.path", 4), nullptr);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(eval("type(deep.er.path)"), "table");
    ASSERT_EQ(run("blocked = {x = 5}"), "");
    // On a value that is not a table, the rest of the path from that point is returned. Here
    // blocked is found but x holds 5, so "x.y" comes back.
    EXPECT_STREQ(luaL_findtable(L, LUA_GLOBALSINDEX, "blocked.x.y", 1), "x.y");
    lua_settop(L, 0);
}

int registerUnderNumber(lua_State* L) {
    static const luaL_Reg f[] = {{"x", takesInteger}, {nullptr, nullptr}};
    // Raises when the global taken is not a table, so this function has to be entered through
    // lua_pcall.
    luaL_register(L, "taken.sub", f);
    return 0;
}

TEST_F(AuxLibTest, RegisterBuildsNestedLibrariesAndRefusesConflicts) {
    static const luaL_Reg fns[] = {{"one", takesInteger}, {nullptr, nullptr}};
    // Creates the table my on the way, stores the library in package.loaded under its full dotted
    // name, and leaves it on the stack.
    luaL_register(L, "my.lib", fns);
    lua_settop(L, 0);
    EXPECT_EQ(eval("my.lib.one(3), package.loaded['my.lib'] == my.lib"), "6,true");
    ASSERT_EQ(run("taken = 5"), "");
    lua_pushcfunction(L, registerUnderNumber);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "name conflict for module 'taken.sub'");
    lua_settop(L, 0);
}

TEST_F(AuxLibTest, ReferencesReuseFreedSlots) {
    lua_newtable(L);
    // Kept as an absolute index because the pushes below would shift a relative one.
    int t = lua_gettop(L);
    lua_pushnil(L);
    // A nil uses no slot: it is popped and the fixed LUA_REFNIL returned, so the first real
    // reference below is still 1.
    EXPECT_EQ(luaL_ref(L, t), LUA_REFNIL);
    EXPECT_EQ(lua_gettop(L), t);
    lua_pushliteral(L, "a");
    int r1 = luaL_ref(L, t);
    lua_pushliteral(L, "b");
    int r2 = luaL_ref(L, t);
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 2);
    luaL_unref(L, t, r1);
    lua_pushliteral(L, "c");
    // Slot 1 was released above and is handed out again before the table grows to 3.
    EXPECT_EQ(luaL_ref(L, t), r1);
    lua_rawgeti(L, t, r1);
    EXPECT_STREQ(lua_tostring(L, -1), "c");
    lua_pop(L, 1);
    luaL_unref(L, t, LUA_REFNIL);  // ignored
    lua_pushliteral(L, "d");
    // With "d" on top the table is at -2. Slots 1 and 2 are both in use, so 3 also shows that
    // releasing LUA_REFNIL freed nothing.
    EXPECT_EQ(luaL_ref(L, -2), 3);
    lua_settop(L, 0);
    // the registry form
    lua_pushliteral(L, "in registry");
    // The registry is shared with other users, so the number itself is not predictable and only
    // the stored value is compared.
    int r = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, r);
    EXPECT_STREQ(lua_tostring(L, -1), "in registry");
    luaL_unref(L, LUA_REGISTRYINDEX, r);
    lua_settop(L, 0);
}

TEST_F(AuxLibTest, LoadfileForms) {
    // A writable array is needed because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/aux_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::ofstream(dir + "/shebang.lua") << "#!/usr/bin/env script-run\nlocal x = 1\nerror('line three')\n";
    std::ofstream(dir + "/plain.lua") << "return 1 +\n\n+";
    lua_pushstring(L, dir.c_str());
    lua_setglobal(L, "DIR");
    EXPECT_EQ(eval("pcall(dofile, DIR .. '/shebang.lua')"), "false," + dir + "/shebang.lua:3: line three");
    EXPECT_EQ(eval("loadfile(DIR .. '/plain.lua')"),
              "nil," + dir + "/plain.lua:3: unexpected symbol near '+'");
    // On failure the message is pushed where the compiled function would have been.
    EXPECT_EQ(luaL_loadfile(L, (dir + "/missing.lua").c_str()), LUA_ERRFILE);
    EXPECT_EQ(std::string(lua_tostring(L, -1)),
              "cannot open " + dir + "/missing.lua: No such file or directory");
    lua_settop(L, 0);
    EXPECT_EQ(luaL_loadfile(L, dir.c_str()), LUA_ERRFILE);  // a directory opens but cannot be read
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "cannot read " + dir + ": Is a directory");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    // a precompiled chunk after a #! line
    ASSERT_EQ(run("local f = io.open(DIR .. '/bin.lua', 'wb') f:write('#!/bin/x\\n', "
                  "string.dump(function() return 'from binary' end)) f:close()"),
              "");
    // The binary signature comes only after the #! line, so the loader has to pass that line
    // before it can tell what kind of chunk it has.
    EXPECT_EQ(eval("dofile(DIR .. '/bin.lua')"), "from binary");
    std::filesystem::remove_all(dir);
}

TEST(AuxStateTest, NewStateCountsMemoryAndPanics) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes, so both are needed
    // for the total.
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0), 0);
    lua_close(L);
    // The block runs in a child process, so the panic ends only that one. The text is a regular
    // expression matched against stderr, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            lua_State* P = luaL_newstate();
            lua_pushliteral(P, "unprotected");
            lua_error(P);
        },
        "PANIC: unprotected error in call to Lua API \\(unprotected\\)");
}

}  // namespace
