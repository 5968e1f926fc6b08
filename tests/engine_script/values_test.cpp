// Strings, tables and conversions of the object model, checked through the runtime's own
// operations and through the C API.
#include <math.h>

#include <string>
#include <vector>

#include "engine_script/object.h"
#include "engine_script/state.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"
#include "vm_fixture.h"

using namespace script;

namespace {

// The fixture state L is enough for these tests, so the class only adds helpers. The plain TEST
// cases of this file call functions that take no lua_State and so run outside it.
class ValuesTest : public VmTest {
protected:
    // The table stays on the stack, which keeps it reachable. The returned pointer may be used
    // only until the caller pops that slot.
    Table* newTableOnStack(int narray = 0, int nhash = 0) {
        lua_createtable(L, narray, nhash);
        return hvalue(L->top - 1);
    }
    // Keys in traversal order, shown as text.
    std::string keysInOrder(int idx) {
        std::string out;
        lua_pushnil(L);
        // The key on the top pushes a relative index one slot down, so -1 becomes -2 here, while a
        // positive index stays as it is. The last lua_next pops the key and pushes nothing, which
        // leaves the stack as it was found.
        while (lua_next(L, idx < 0 ? idx - 1 : idx)) {
            lua_pop(L, 1);
            // showValue converts a copy of the key. Converting a number key in place would turn it
            // into a string, and the next lua_next would not find it.
            out += (out.empty() ? "" : ",") + showValue(L, -1);
        }
        return out;
    }
};

// The hash starts as the length and takes the bytes from last to first, each step being h ^ (h *
// 32 + h / 4 + c + (c * c & 0xFF)). For "ab", 2 ^ (64 + 0 + 98 + 132) gives 292, and 292 ^ (9344 +
// 73 + 97 + 193) gives 9423.
TEST(StringHash, KnownValues) {
    EXPECT_EQ(stringHash("", 0), 0u);
    EXPECT_EQ(stringHash("a", 1), 323u);  // 1 ^ (32 + 0 + 97 + (97*97 & 0xFF))
    EXPECT_EQ(stringHash("x", 1), 217u);
    EXPECT_EQ(stringHash("y", 1), 203u);
    EXPECT_EQ(stringHash("z", 1), 191u);
    EXPECT_EQ(stringHash("ab", 2), 9423u);
    EXPECT_EQ(stringHash("abc", 3), 288869u);
    EXPECT_EQ(stringHash("hello", 5), 326514601u);
    EXPECT_EQ(stringHash("C_MainLoop", 10), 1668895019u);
    EXPECT_EQ(stringHash("\x80", 1), 161u);  // bytes count as unsigned: 1 ^ (32 + 128 + 0)
    EXPECT_EQ(stringHash("\xff", 1), 289u);  // 1 ^ (32 + 255 + (255*255 & 0xFF))
    std::string digits, changed;
    for (int i = 0; i < 10; i++) digits += "0123456789";
    // The sampling step is the length / 32 + 1, so 4 for 100 bytes. Positions 100, 96, ... 4 are
    // read, counting from 1, and the three changed bytes at 1 to 3 do not reach the hash.
    changed = "xyz" + digits.substr(3);
    EXPECT_EQ(stringHash(digits.data(), 100), 792976876u);
    EXPECT_EQ(stringHash(changed.data(), 100), 792976876u);
    // 32 bytes: the step is 2, so the first byte is not sampled
    std::string a(32, 'a');
    std::string b = "b" + std::string(31, 'a');
    EXPECT_EQ(stringHash(a.data(), 32), 248691550u);
    EXPECT_EQ(stringHash(b.data(), 32), 248691550u);
    // 31 bytes are hashed whole
    std::string c(31, 'a'), d = "b" + std::string(30, 'a');
    EXPECT_NE(stringHash(c.data(), 31), stringHash(d.data(), 31));
}

TEST_P(ValuesTest, StringsAreInternedEvenWhenHashesCollide) {
    // 100 bytes: step 4, sampled positions 100, 96, ... (from 1); position 1 is skipped
    std::string s1(100, 'q'), s2 = s1;
    s2[0] = 'r';
    // Equal hashes are the precondition of the test: without them the two strings would not have
    // to be told apart by their bytes.
    ASSERT_EQ(stringHash(s1.data(), 100), stringHash(s2.data(), 100));
    // Neither string is put on the stack, so the pointer comparisons below need a stretch without
    // any collection.
    TString* t1 = newLString(L, s1.data(), 100);
    TString* t2 = newLString(L, s2.data(), 100);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(newLString(L, s1.data(), 100), t1);
    EXPECT_EQ(newLString(L, "", 0), newLString(L, "", 0));
    // The explicit length keeps the zero byte and the 'b' after it; a string built from the
    // literal alone would end at "a" and the comparison would show nothing.
    std::string withZero("a\0b", 3);
    EXPECT_NE(newLString(L, withZero.data(), 3), newLString(L, "a", 1));
    EXPECT_EQ(newLString(L, withZero.data(), 3)->len, 3u);
}

TEST_P(ValuesTest, StringTableGrowsPastItsSize) {
    int before = G(L)->strt.size;
    // With the collector stopped no string can be freed, so 4 * before different strings must find
    // room in a table that began with before slots.
    lua_gc(L, LUA_GCSTOP, 0);
    for (int i = 0; i < 4 * before; i++) lua_pushfstring(L, "s%d", i);
    EXPECT_GT(G(L)->strt.size, before);
    EXPECT_LE(G(L)->strt.nuse, static_cast<lu_int32>(G(L)->strt.size));
    lua_settop(L, 0);
}

// A key's home node is its hash modulo the node count, a power of two. Three fields get four
// nodes, and the hashes 217, 203 and 191 of x, y and z give 1, 3 and 3. A colliding key takes the
// highest free node, so the order depends on insertion order as well as on the hash.
TEST_P(ValuesTest, TraversalOrderFollowsTheHash) {
    // x in node 1, y in node 3, z collides with y and takes the free node 2
    newTableOnStack(0, 3);
    for (const char* k : {"x", "y", "z"}) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, k);
    }
    EXPECT_EQ(keysInOrder(-1), "x,z,y");
    lua_pop(L, 1);
    // the same through the table constructor
    ASSERT_EQ(loadText(L, "return {x = 1, y = 2, z = 3}"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(keysInOrder(-1), "x,z,y");
    lua_pop(L, 1);
    // eight nodes: a 3, b 7, c 5, d collides with c and takes node 6, e collides with b and takes 4
    ASSERT_EQ(loadText(L, "return {a = 1, b = 2, c = 3, d = 4, e = 5}"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(keysInOrder(-1), "a,e,c,d,b");
    lua_pop(L, 1);
}

TEST_P(ValuesTest, RehashSizesBothParts) {
    ASSERT_EQ(loadText(L, "local t = {} t[1] = 1 t[2] = 2 t[3] = 3 t.n = 4 return t"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    Table* t = hvalue(L->top - 1);
    // A rehash picks the largest power of two of which more than half the slots would be used:
    // three integer keys fill more than half of 4. The constructor below knows its counts
    // beforehand and gets exactly 3 slots without a rehash.
    EXPECT_EQ(t->sizearray, 4);
    EXPECT_EQ(sizenode(t), 1);
    lua_pop(L, 1);
    ASSERT_EQ(loadText(L, "return {1, 2, 3, n = 4}"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    t = hvalue(L->top - 1);
    EXPECT_EQ(t->sizearray, 3);
    EXPECT_EQ(sizenode(t), 1);
    lua_pop(L, 1);
}

TEST_P(ValuesTest, IntegerKeysGoToTheArrayPart) {
    Table* t = newTableOnStack();
    for (int i = 1; i <= 1000; i++) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i);
    }
    EXPECT_GE(t->sizearray, 1000);
    EXPECT_EQ(lua_objlen(L, -1), 1000u);
    lua_rawgeti(L, -1, 1000);
    EXPECT_EQ(lua_tointeger(L, -1), 1000);
    lua_pop(L, 1);

    Table* sparse = newTableOnStack();
    lua_pushinteger(L, 1);
    lua_rawseti(L, -2, 10000);
    // One key at 10000 cannot fill more than half of any array size, so it goes to the hash part.
    // The length is 0 because t[1] is nil.
    EXPECT_EQ(sparse->sizearray, 0);
    EXPECT_FALSE(isDummy(sparse));
    EXPECT_EQ(lua_objlen(L, -1), 0u);
    lua_pop(L, 2);
}

TEST_P(ValuesTest, NumberKeysNormalise) {
    // Keys that compare equal must reach the same entry: 0 and -0 differ in their bits but not as
    // keys.
    EXPECT_EQ(eval("(function() local t = {} t[1.0] = 'a' t[-0] = 'z' return t[1], t[0], #t end)()"),
              "a,z,1");
    EXPECT_EQ(eval("(function() local t = {} t[2^53] = 1 t[0.5] = 2 t[-1] = 3 return t[2^53], t[0.5], t[-1], "
                   "#t end)()"),
              "1,2,3,0");
}

// A border is an n with t[n] set and t[n + 1] nil, and a table with holes can have several. In the
// fifth case four keys do not fill more than half of 8 slots, so the array stays at 4, key 5 lands
// in the hash part, and the empty slot 4 leads to the answer 3.
TEST_P(ValuesTest, Borders) {
    struct Case {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"#{1, 2, nil, 4}", "4"},  // last array slot set
        {"#{}", "0"},
        {"#{nil}", "0"},
        {"#{1, 2, 3, nil}", "3"},  // bisection in the array
        {"(function() local t = {1} t[2] = 2 t[3] = 3 t[5] = 5 return #t end)()", "3"},
        {"(function() local t = {} for i = 1, 20 do t[i] = i end t[21] = nil t[20] = nil return #t end)()",
         "19"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

// A full array part with integer keys going on in the hash part: the border is found by doubling
// and bisection over the hash keys.
TEST_P(ValuesTest, BorderBeyondAFullArrayPart) {
    struct Case {
        int last;   // keys 1..last are set; 1..4 in the array part, the rest in the hash part
        int extra;  // one more key past a gap (0: none)
    } cases[] = {{4, 0}, {5, 0}, {6, 0}, {8, 0}, {9, 0}, {17, 0}, {31, 0}, {20, 40}, {5, 7}, {12, 30}};
    for (const Case& c : cases) {
        // The 32 nodes are enough for the longest run: keys 5 to 31 take 27, "other" one and the
        // growth below three, 31 in all. A rehash would move keys into the array part and the hash
        // search would go untested.
        Table* t = newTableOnStack(4, 32);
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "other");  // the hash part is never empty
        for (int i = 1; i <= c.last; i++) {
            lua_pushinteger(L, i);
            lua_rawseti(L, -2, i);
        }
        if (c.extra) {
            lua_pushinteger(L, c.extra);
            lua_rawseti(L, -2, c.extra);
        }
        ASSERT_EQ(t->sizearray, 4) << c.last;  // nothing was moved into the array part
        int n = static_cast<int>(lua_objlen(L, -1));
        // n is a border: t[n] is set and t[n + 1] is not; without a gap it is the only one.
        lua_rawgeti(L, -1, n);
        EXPECT_FALSE(lua_isnil(L, -1)) << c.last << " " << c.extra << ": " << n;
        lua_rawgeti(L, -2, n + 1);
        EXPECT_TRUE(lua_isnil(L, -1)) << c.last << " " << c.extra << ": " << n;
        lua_pop(L, 2);
        if (c.extra == 0) {
            EXPECT_EQ(n, c.last);
        } else {
            // With a gap both ends are valid borders, and which one comes out depends on where the
            // search probes.
            EXPECT_TRUE(n == c.last || n == c.extra) << n;
        }
        // growing the run past the old border moves the border with it
        for (int i = c.last + 1; i <= c.last + 3; i++) {
            lua_pushinteger(L, i);
            lua_rawseti(L, -2, i);
        }
        if (c.extra == 0) {
            EXPECT_EQ(lua_objlen(L, -1), static_cast<size_t>(c.last + 3)) << c.last;
        }
        lua_pop(L, 1);
    }
}

TEST_P(ValuesTest, NextSurvivesRemoval) {
    newTableOnStack();
    for (int i = 0; i < 20; i++) {
        lua_pushinteger(L, i);
        lua_setfield(L, -2, ("k" + std::to_string(i)).c_str());
    }
    // clear every field while traversing
    int seen = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        // The stack is table, key, key copy, nil, which puts the table at -4. lua_rawset pops the
        // copy and the nil and leaves the original key for the next lua_next. Setting an existing
        // field to nil is allowed during a traversal; adding a new key is not.
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);
        seen++;
    }
    EXPECT_EQ(seen, 20);
    lua_pushnil(L);
    EXPECT_EQ(lua_next(L, -2), 0);
    lua_pop(L, 1);
}

TEST_P(ValuesTest, InvalidKeysRaise) {
    lua_newtable(L);
    lua_setglobal(L, "t");
    EXPECT_EQ(run("t[nil] = 1"), "test:1: table index is nil");
    EXPECT_EQ(run("t[0/0] = 1"), "test:1: table index is NaN");
    // The error is raised from a C function so that lua_pcall can catch it; raised outside a
    // protected call it would end in the panic function. The table pushed next becomes index 1
    // inside the function.
    lua_pushcfunction(L, [](lua_State* L) {
        lua_pushnil(L);
        lua_pushstring(L, "never there");
        lua_next(L, 1);
        return 0;
    });
    lua_newtable(L);
    EXPECT_EQ(lua_pcall(L, 1, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "invalid key to 'next'");
    lua_pop(L, 1);
}

TEST_P(ValuesTest, NodePartLimit) {
    newTableOnStack();
    int top = lua_gettop(L);
    lua_pushcfunction(L, [](lua_State* L) {
        // Node counts are powers of two, so 2^26 + 1 rounds up to 2^27. The request must end in a
        // runtime error with its own message, not in a memory error.
        lua_createtable(L, 0, (1 << 26) + 1);
        return 0;
    });
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "table overflow");
    lua_settop(L, top - 1);
}

// Values from 8 up are kept as a 4-bit number times a power of two, halved with rounding up until
// below 16. 50 goes to 25 and then 13 after two halvings, is stored as (2 + 1) * 8 + (13 - 8) = 29
// and decodes to 13 * 4 = 52.
TEST(Conversions, FloatingPointByte) {
    struct Case {
        unsigned in;
        int encoded;
        int decoded;
    } cases[] = {{0, 0, 0},    {7, 7, 7},    {8, 8, 8},      {15, 15, 15},    {16, 16, 16},
                 {17, 17, 18}, {50, 29, 52}, {100, 37, 104}, {1000, 64, 1024}};
    for (const Case& c : cases) {
        EXPECT_EQ(int2fb(c.in), c.encoded) << c.in;
        EXPECT_EQ(fb2int(int2fb(c.in)), c.decoded) << c.in;
        // Rounding goes upwards only, so a size passed through this encoding is never too small.
        EXPECT_GE(fb2int(int2fb(c.in)), static_cast<int>(c.in));
    }
}

TEST(Conversions, NumberReaderAndWriter) {
    lua_Number n;
    EXPECT_TRUE(str2number("10", &n));
    EXPECT_EQ(n, 10);
    EXPECT_TRUE(str2number("0x10", &n));
    EXPECT_EQ(n, 16);
    EXPECT_TRUE(str2number("  1e2  ", &n));
    EXPECT_EQ(n, 100);
    EXPECT_FALSE(str2number("abc", &n));
    EXPECT_FALSE(str2number("1x", &n));
    EXPECT_FALSE(str2number("1 2", &n));
    EXPECT_FALSE(str2number("", &n));
    char buf[LUAI_MAXNUMBER2STR];
    number2str(buf, 0.1);
    EXPECT_STREQ(buf, "0.1");
    number2str(buf, 1e15);
    EXPECT_STREQ(buf, "1e+15");
    // Numbers are written with 14 significant digits. This one has 15, so the last digit is lost
    // and the exponent form is used.
    number2str(buf, 123456789012345.0);
    EXPECT_STREQ(buf, "1.2345678901234e+14");
    // A plain cast of NaN or of a value out of range is undefined in C++, so these results must
    // come from explicit handling: 0 for NaN and the nearest limit otherwise. Values in range are
    // cut towards zero.
    EXPECT_EQ(number2integer(NAN), 0);
    EXPECT_EQ(number2integer(1e300), PTRDIFF_MAX);
    EXPECT_EQ(number2integer(-1e300), PTRDIFF_MIN);
    EXPECT_EQ(number2integer(-2.7), -2);
}

TEST(Conversions, ChunkIds) {
    char out[LUA_IDSIZE];
    chunkId(out, "=stdin", sizeof out);
    EXPECT_STREQ(out, "stdin");
    chunkId(out, "@main.lua", sizeof out);
    EXPECT_STREQ(out, "main.lua");
    std::string longName = "@" + std::string(70, 'd') + "/file.lua";
    chunkId(out, longName.c_str(), sizeof out);
    // A long file name loses its beginning, since the end tells files apart. The name has 80
    // characters with the '@', and the last 52 remain behind the dots.
    EXPECT_EQ(std::string(out), "..." + longName.substr(longName.size() - 52));
    chunkId(out, "x = 1", sizeof out);
    EXPECT_STREQ(out, "[string \"x = 1\"]");
    chunkId(out, "x = 1\ny = 2", sizeof out);
    EXPECT_STREQ(out, "[string \"x = 1...\"]");
    std::string longText(100, 'a');
    chunkId(out, longText.c_str(), sizeof out);
    // The 9 characters before the text, 43 of the text, 3 dots and 2 closing characters make 57,
    // which fits the buffer with its ending zero.
    EXPECT_EQ(std::string(out), "[string \"" + std::string(43, 'a') + "...\"]");
    std::string exact = "=" + std::string(80, 'e');
    chunkId(out, exact.c_str(), sizeof out);
    EXPECT_EQ(std::string(out), std::string(59, 'e'));
}

TEST_P(ValuesTest, FormattedStrings) {
    int x = 0;
    // %q is not a known conversion here: it is copied as it stands and takes no argument, so the
    // null pointer belongs to the final %s. The cast gives the variadic call a real pointer
    // argument.
    lua_pushfstring(L, "%s|%d|%c|%f|%%|%q|%s", "str", -42, 'A', 2.5, static_cast<const char*>(nullptr));
    EXPECT_EQ(showValue(L, -1), "str|-42|A|2.5|%|%q|(null)");
    lua_pushfstring(L, "no format");
    EXPECT_EQ(showValue(L, -1), "no format");
    lua_pushfstring(L, "%p", static_cast<void*>(&x));
    // The digits of an address change between runs, so only the prefix is compared.
    EXPECT_EQ(showValue(L, -1).substr(0, 2), "0x");
    lua_pushfstring(L, "");
    EXPECT_EQ(showValue(L, -1), "");
    lua_settop(L, 0);
}

// Each TEST_P above runs once per mode; under Stress a value left unanchored across a collector
// check is freed at once.
INSTANTIATE_TEST_SUITE_P(Gc, ValuesTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

}  // namespace
