// What the C API adds to the manual: indices and none values, in-place conversions, per-type
// metatables, environments, stack limits and the smaller calls.
#include <stdint.h>

#include <string>

#include "vm_fixture.h"

namespace {

using ApiTest = VmTest;

TEST_P(ApiTest, IndicesAndNoneValues) {
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    lua_pushinteger(L, 3);
    // Index 4 is one past the top of 3, so it is acceptable but holds nothing: it reads as none,
    // which is distinct from nil.
    EXPECT_EQ(lua_type(L, 4), LUA_TNONE);
    EXPECT_STREQ(lua_typename(L, lua_type(L, 4)), "no value");
    EXPECT_STREQ(lua_typename(L, LUA_TTHREAD), "thread");
    EXPECT_EQ(lua_rawequal(L, 1, 4), 0);
    // Comparisons involving a none index give 0, even when the index is compared with itself.
    EXPECT_EQ(lua_equal(L, 4, 4), 0);
    EXPECT_EQ(lua_lessthan(L, 1, 4), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 3);
    lua_insert(L, 1);  // 3 1 2
    lua_remove(L, 2);  // 3 2
    lua_pushinteger(L, 9);
    lua_replace(L, 1);  // 9 2
    EXPECT_EQ(showValue(L, 1) + showValue(L, 2), "92");
    lua_settop(L, 4);  // filled with nil
    EXPECT_EQ(lua_gettop(L), 4);
    EXPECT_TRUE(lua_isnil(L, 4));
    // A negative argument counts from the top: 4 - 3 + 1 leaves 2 slots.
    lua_settop(L, -3);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
    // upvalue indices beyond the closure's count read as none
    lua_pushinteger(L, 5);
    // The closure takes the 5 off the stack as its only upvalue, so upvalue 1 is a number and
    // upvalue 2 is none.
    lua_pushcclosure(
        L,
        [](lua_State* L) {
            lua_pushboolean(
                L, lua_type(L, lua_upvalueindex(1)) == LUA_TNUMBER && lua_isnone(L, lua_upvalueindex(2)));
            return 1;
        },
        1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_settop(L, 0);
}

TEST_P(ApiTest, EmptyStringFromANullPointer) {
    // A null pointer is acceptable because the length is 0. The result must equal the literal ""
    // even under raw comparison.
    lua_pushlstring(L, nullptr, 0);
    lua_pushliteral(L, "");
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);
    EXPECT_EQ(lua_objlen(L, 1), 0u);
    EXPECT_EQ(lua_rawequal(L, 1, 2), 1);
    lua_settop(L, 0);
}

TEST_P(ApiTest, ConversionsInPlace) {
    lua_pushnumber(L, 10);
    size_t len = 0;
    EXPECT_STREQ(lua_tolstring(L, 1, &len), "10");
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);  // the slot became the string
    lua_pushnumber(L, 2.5);
    // Asking for the length of a number also converts its slot: 2.5 becomes "2.5", 3 characters.
    EXPECT_EQ(lua_objlen(L, 2), 3u);
    EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);
    lua_pushstring(L, "12");
    EXPECT_TRUE(lua_isnumber(L, 3));
    EXPECT_EQ(lua_tointeger(L, 3), 12);
    lua_pushstring(L, "twelve");
    EXPECT_FALSE(lua_isnumber(L, 4));
    // A failed conversion gives 0, the same as a real zero, so only lua_isnumber can tell the two
    // apart.
    EXPECT_EQ(lua_tonumber(L, 4), 0);
    lua_pushnumber(L, -3.9);
    // Conversion truncates toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(lua_tointeger(L, 5), -3);
    lua_pushnumber(L, 1e30);
    // 1e30 doesn't fit lua_Integer; the expected result is the largest value, not whatever an
    // out-of-range cast would give.
    EXPECT_EQ(lua_tointeger(L, 6), PTRDIFF_MAX);
    lua_newtable(L);
    // A table has no string form. The length still held 2 from the first conversion, so the 0
    // below shows that failure writes it too.
    EXPECT_EQ(lua_tolstring(L, 7, &len), nullptr);
    EXPECT_EQ(len, 0u);
    // lua_isstring accepts numbers, and lua_tointeger left slot 5 a number.
    EXPECT_TRUE(lua_isstring(L, 5));
    EXPECT_FALSE(lua_isstring(L, 7));
    lua_pushboolean(L, 5);
    EXPECT_EQ(lua_toboolean(L, 8), 1);
    lua_pushnil(L);
    EXPECT_EQ(lua_toboolean(L, 9), 0);
    lua_pushstring(L, nullptr);
    EXPECT_TRUE(lua_isnil(L, 10));
    lua_settop(L, 0);
}

TEST_P(ApiTest, UserdataPointersAndThreads) {
    void* p = lua_newuserdata(L, 24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(max_align_t), 0u);
    EXPECT_EQ(lua_objlen(L, 1), 24u);
    EXPECT_EQ(lua_touserdata(L, 1), p);
    EXPECT_EQ(lua_topointer(L, 1), p);
    int x;
    lua_pushlightuserdata(L, &x);
    EXPECT_EQ(lua_touserdata(L, 2), &x);
    EXPECT_TRUE(lua_isuserdata(L, 2));
    // The return value tells whether the pushed thread is the main one: 1 for L, 0 for the
    // coroutine below.
    EXPECT_EQ(lua_pushthread(L), 1);
    EXPECT_EQ(lua_tothread(L, 3), L);
    lua_State* co = lua_newthread(L);
    EXPECT_EQ(lua_pushthread(co), 0);
    lua_pushinteger(co, 1);
    lua_pushinteger(co, 2);
    // The two integers leave co and arrive on L in the same order. The thread co pushed of itself
    // remains, hence its top of 1.
    lua_xmove(co, L, 2);
    EXPECT_EQ(lua_gettop(co), 1);
    EXPECT_EQ(showValue(L, -2) + showValue(L, -1), "12");
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    EXPECT_TRUE(lua_iscfunction(L, -1));
    EXPECT_NE(lua_tocfunction(L, -1), nullptr);
    EXPECT_EQ(lua_topointer(L, -3), nullptr);  // a number
    lua_settop(L, 0);
}

TEST_P(ApiTest, MetatablesPerType) {
    lua_pushinteger(L, 1);
    // With no metatable the call pushes nothing, so the stack height is checked as well as the
    // result.
    EXPECT_EQ(lua_getmetatable(L, 1), 0);
    EXPECT_EQ(lua_gettop(L), 1);
    // strings share one metatable for their type
    lua_pushstring(L, "s");
    lua_newtable(L);
    lua_newtable(L);
    lua_setfield(L, -2, "__index");
    // The metatable is set through the string "s" but read back through "other", a different
    // string.
    EXPECT_EQ(lua_setmetatable(L, 2), 1);
    lua_pushstring(L, "other");
    EXPECT_EQ(lua_getmetatable(L, 3), 1);
    lua_settop(L, 0);
    // a table's own metatable, removed again with nil
    lua_newtable(L);
    lua_newtable(L);
    lua_setmetatable(L, 1);
    EXPECT_EQ(lua_getmetatable(L, 1), 1);
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setmetatable(L, 1);
    EXPECT_EQ(lua_getmetatable(L, 1), 0);
    lua_settop(L, 0);
}

TEST_P(ApiTest, Environments) {
    lua_newuserdata(L, 1);
    lua_getfenv(L, 1);
    EXPECT_TRUE(lua_rawequal(L, -1, LUA_GLOBALSINDEX));  // made with no function running
    lua_pop(L, 1);
    lua_newtable(L);
    EXPECT_EQ(lua_setfenv(L, 1), 1);
    lua_pushinteger(L, 3);
    lua_newtable(L);
    // A number can't have an environment: the call returns 0 but still pops the table, so index 2
    // remains the number.
    EXPECT_EQ(lua_setfenv(L, 2), 0);
    lua_getfenv(L, 2);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    // a thread's environment is its global table
    lua_State* co = lua_newthread(L);
    lua_newtable(L);
    lua_pushstring(L, "co-global");
    lua_setfield(L, -2, "where");
    EXPECT_EQ(lua_setfenv(L, 1), 1);
    // Only co sees the new global table; L keeps its own, so the same lookup there gives nil.
    lua_getglobal(co, "where");
    EXPECT_EQ(showValue(co, -1), "co-global");
    lua_getglobal(L, "where");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
}

TEST_P(ApiTest, StackLimits) {
    EXPECT_EQ(lua_checkstack(L, 8001), 0);
    EXPECT_EQ(lua_checkstack(L, 5000), 1);
    for (int i = 0; i < 5000; i++) lua_pushinteger(L, i);
    // The 5000 values already pushed count toward the limit: 5000 + 3001 is one slot over 8000.
    EXPECT_EQ(lua_checkstack(L, 3001), 0);  // 8000 slots in use at most
    EXPECT_EQ(lua_tointeger(L, 5000), 4999);
    lua_settop(L, 0);
    // pushing past the guaranteed slots without a check still stays inside the stack
    lua_pushcfunction(L, [](lua_State* L) {
        // A C function is guaranteed only LUA_MINSTACK (20) free slots, and this loop pushes 500
        // without lua_checkstack.
        for (int i = 0; i < 500; i++) lua_pushinteger(L, i);
        return 1;
    });
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 499);
    lua_settop(L, 0);
}

TEST_P(ApiTest, TablesConcatAndCalls) {
    lua_createtable(L, 2, 2);
    lua_pushstring(L, "v");
    lua_setfield(L, 1, "k");
    lua_pushstring(L, "k");
    // The raw lookup replaces the key on top with its value, so one pop restores the stack.
    lua_rawget(L, 1);
    EXPECT_EQ(showValue(L, -1), "v");
    lua_pop(L, 1);
    lua_pushinteger(L, 7);
    lua_rawseti(L, 1, 1);
    lua_rawgeti(L, 1, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_pop(L, 1);
    lua_pushstring(L, "k");
    lua_gettable(L, 1);
    EXPECT_EQ(showValue(L, -1), "v");
    lua_settop(L, 0);
    // Concatenating zero values pushes an empty string; concatenating one leaves it as it is. With
    // three, the number 2 is converted to text.
    lua_concat(L, 0);
    EXPECT_EQ(showValue(L, -1), "");
    lua_settop(L, 0);
    lua_pushstring(L, "one");
    lua_concat(L, 1);
    EXPECT_EQ(showValue(L, -1), "one");
    lua_pushinteger(L, 2);
    lua_pushstring(L, "three");
    lua_concat(L, 3);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(showValue(L, -1), "one2three");
    lua_settop(L, 0);
    // lua_call with all results raises the frame's limit as needed
    ASSERT_EQ(
        loadText(
            L,
            "local t = {} for i = 1, 40 do t[i] = i end return (unpack or function(t) "
            "return t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14], "
            "t[15], t[16], t[17], t[18], t[19], t[20], t[21], t[22], t[23], t[24], t[25] end)(t)"),
        0);
    lua_call(L, 0, LUA_MULTRET);
    // The count of 25 comes from the fallback function in the chunk. If a global unpack were
    // defined, it would return all 40 elements.
    EXPECT_EQ(lua_gettop(L), 25);
    EXPECT_EQ(lua_tointeger(L, 25), 25);
    lua_settop(L, 0);
}

TEST_P(ApiTest, LoadReportsSyntaxErrorsAndNamesChunks) {
    EXPECT_EQ(loadText(L, "x = = 1", "=cfg"), LUA_ERRSYNTAX);
    // A leading "=" makes the rest of the chunk name appear verbatim in messages, followed by the
    // line number.
    EXPECT_EQ(showValue(L, -1).substr(0, 6), "cfg:1:");
    lua_settop(L, 0);
    StringReader r{"return 1", 8};
    ASSERT_EQ(lua_load(L, StringReader::read, &r, nullptr), 0);
    lua_Debug ar;
    // The ">" option takes the function from the top of the stack and pops it. Loaded without a
    // name, the chunk reports "?" as its source.
    lua_getinfo(L, ">S", &ar);
    EXPECT_STREQ(ar.source, "?");
    // a chunk beginning with the escape byte goes to the chunk reader even from text
    EXPECT_EQ(loadText(L, "\033Lua garbage"), LUA_ERRSYNTAX);
    lua_settop(L, 0);
}

// Each test above runs once in each of the two collector modes, so its expectations must hold in
// both.
INSTANTIATE_TEST_SUITE_P(Gc, ApiTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

}  // namespace
