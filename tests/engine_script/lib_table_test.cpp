// Table library: registration, concat, insert and remove, sort with good and bad order functions.
#include <gtest/gtest.h>

#include "lib_fixture.h"

namespace {

// Checks the script table library by running short scripts and comparing the text they produce.
// Tables of cases pair an expression with its expected text, in which several results are joined
// by commas and a raised error shows as "error: " and its message. Longer scripts check themselves
// with assert, and the C++ side then expects empty text from the run. Between them the tests cover
// results, argument errors, a table that changes during concat, and comparators that break the
// rules of an ordering.
class TableLibTest : public LibTest {};

TEST_F(TableLibTest, RegistersFunctions) {
    const char* names[] = {"concat", "foreach", "foreachi", "getn", "maxn",
                           "insert", "remove",  "setn",     "sort"};
    // A name missing from the table would give "nil" instead of "function", and the streamed name
    // tells which one failed.
    for (const char* name : names)
        EXPECT_EQ(eval(std::string("type(table.") + name + ")"), "function") << name;
}

TEST_F(TableLibTest, ConcatInsertRemoveAndFriends) {
    // The less obvious cases, traced: inserting 3 into {1, 2} appends it, and inserting 0 at
    // position 1 then shifts everything up, giving 0,1,2,3. Inserting at 5 in an empty table fills
    // just that key, so the length stays 0. Removing the last of {1, 2, 3} and then the first
    // returns 3 and 1 and leaves 2 at index 1. The concat over a table with an __index function
    // expects an error at index 1, because elements are read without metamethods. maxn looks at
    // numeric keys alone, fractions included, so the key x does not count.
    const EvalCase cases[] = {
        {"table.concat({1, 'a', 2.5})", "1a2.5"},
        {"table.concat({'a', 'b', 'c'}, ', ')", "a, b, c"},
        {"table.concat({'a', 'b', 'c'}, '-', 2)", "b-c"},
        {"table.concat({'a', 'b', 'c'}, '-', 2, 2)", "b"},
        {"table.concat({'a', 'b', 'c'}, '-', 3, 2)", ""},
        {"table.concat({})", ""},
        // a result written in its own block is the one string of its bytes
        {"table.concat({'a', 'b'}) == 'ab', ('ab'):rep(2) == 'abab', table.concat({'x', 'y'}, '', 1, 2) == 'xy'",
         "true,true,true"},
        // strings of the array part are joined directly; values in the hash part take the general path
        {"(function() local t = {} for i = 6, 1, -1 do t[i] = 'x' .. i end return table.concat(t, ',') end)()",
         "x1,x2,x3,x4,x5,x6"},
        {"table.concat({'a', 'b', 'c', 'd'}, '', 2, 4)", "bcd"},
        {"table.concat({'a', 'b', 'c', 'd', nil, 'f'}, '', 4, 6)",
         "error: test:1: invalid value (nil) at index 5 in table for 'concat'"},
        {"table.concat({'a', 'b', 'c'}, '', 0, 1)", "error: test:1: invalid value (nil) at index 0 in table for 'concat'"},
        {"table.concat({1, 'a', true})",
         "error: test:1: invalid value (boolean) at index 3 in table for 'concat'"},
        {"table.concat({1, {}})", "error: test:1: invalid value (table) at index 2 in table for 'concat'"},
        {"table.concat({'a'}, '', 1, 2)",
         "error: test:1: invalid value (nil) at index 2 in table for 'concat'"},
        {"#table.concat(setmetatable({}, {__index = function(t, i) return 'x' end}), '', 1, 3000)",
         "error: test:1: invalid value (nil) at index 1 in table for 'concat'"},
        {"(function() local t = {1, 2} table.insert(t, 3) table.insert(t, 1, 0) return unpack(t) end)()",
         "0,1,2,3"},
        {"(function() local t = {} table.insert(t, 5, 'x') return t[5], #t end)()", "x,0"},
        {"table.insert({}, 1, 2, 3)", "error: test:1: wrong number of arguments to 'insert'"},
        {"table.insert({})", "error: test:1: wrong number of arguments to 'insert'"},
        {"table.insert(1, 2)", "error: test:1: bad argument #1 to 'insert' (table expected, got number)"},
        {"(function() local t = {1, 2, 3} local a = table.remove(t) local b = table.remove(t, 1) "
         "return a, b, #t, t[1] end)()",
         "3,1,1,2"},
        {"table.remove({})", ""},
        {"table.remove({1}, 5)", ""},
        {"table.remove({1}, -1)", ""},
        {"table.getn({1, 2, 3}), table.maxn({[1] = 1, [10] = 2, [2.5] = 3, x = 4}), table.maxn({})",
         "3,10,0"},
        {"table.setn({}, 1)", "error: test:1: 'setn' is obsolete"},
        {"table.setn(1)", "error: test:1: bad argument #1 to 'setn' (table expected, got number)"},
        {"table.foreachi({'a', 'b', 'c'}, function(i, v) if v == 'b' then return i end end)", "2"},
        {"table.foreachi({'a'}, function() end)", ""},
        {"table.foreach({k = 'v'}, function(k, v) return k .. v end)", "kv"},
        {"(function() local n = 0 table.foreach({1, 2, x = 3}, function(k, v) n = n + v end) return n end)()",
         "6"},
    };
    EXPECT_EVAL_CASES(cases);
}

// A finalizer that runs while concat turns numbers into strings, and changes the table, makes concat
// fail with an error rather than write past its result (the sanitizer build watches the writes).
TEST_F(TableLibTest, ConcatOfATableChangedByAFinalizerFailsCleanly) {
    // The tail "2,3,...,300" is built before the finalizer is armed, as both valid results share
    // it. Each finalizer switches t[1] between 1 and 1000 letters, so the length of the result
    // changes by 999 bytes, and then arms a fresh proxy because a finalizer runs once per object.
    // Every attempt must give one of the two whole texts or the specific error; a mixture fails
    // the assert. The final check on failed proves that a change did land in the middle of a
    // concat, and the collector settings are put back before it.
    EXPECT_EQ(run(R"(
local t = {}
for i = 1, 300 do t[i] = i end
local tail = table.concat(t, ',', 2)
local long = false
local function arm()
  local p = newproxy(true)
  getmetatable(p).__gc = function()
    long = not long
    t[1] = long and string.rep('x', 1000) or 1
    arm()
  end
end
arm()
collectgarbage('setpause', 0)
collectgarbage('setstepmul', 1000000)
collectgarbage()  -- from here on every check of the debt runs a whole cycle, and so a finalizer
local failed = 0
for k = 1, 20 do
  local ok, r = pcall(table.concat, t, ',')
  if ok then
    assert(r == '1,' .. tail or r == string.rep('x', 1000) .. ',' .. tail, r:sub(1, 40))
  else
    assert(r:find("table changed while 'concat' ran", 1, true), r)
    failed = failed + 1
  end
end
collectgarbage('setpause', 200)
collectgarbage('setstepmul', 200)
assert(failed > 0)
)"),
              "");
}

TEST_F(TableLibTest, SortOrdersWithAndWithoutComparator) {
    // Lengths 0 to 3 are covered as well as longer arrays. The mixed array fails inside sort's own
    // comparison, so its message has no position, while the error raised by the script comparator
    // carries "test:1:".
    const EvalCase cases[] = {
        {"(function() local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ',') end)()",
         "1,2,3,5,8,9"},
        {"(function() local t = {5, 2, 8, 1, 9, 3} table.sort(t, function(a, b) return a > b end) "
         "return table.concat(t, ',') end)()",
         "9,8,5,3,2,1"},
        {"(function() local t = {'pear', 'apple', 'fig'} table.sort(t) return table.concat(t, ',') end)()",
         "apple,fig,pear"},
        {"(function() local t = {} table.sort(t) return #t end)()", "0"},
        {"(function() local t = {1} table.sort(t) return t[1] end)()", "1"},
        {"(function() local t = {2, 1} table.sort(t) return t[1], t[2] end)()", "1,2"},
        {"(function() local t = {3, 1, 2} table.sort(t) return table.concat(t) end)()", "123"},
        {"(function() local t = {{n = 3}, {n = 1}, {n = 2}} table.sort(t, function(a, b) return a.n < b.n "
         "end) "
         "return t[1].n, t[2].n, t[3].n end)()",
         "1,2,3"},
        {"table.sort({1, 'x', 2})", "error: attempt to compare string with number"},
        {"table.sort({1, 2}, 3)", "error: test:1: bad argument #2 to 'sort' (function expected, got number)"},
        {"table.sort({3, 1, 2}, function(a, b) error('cmp failed') end)", "error: test:1: cmp failed"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(TableLibTest, SortOfLargeArraysIsOrderedAndKeepsEveryElement) {
    // Values lie between 1 and 50, so arrays of 100 or more must hold duplicates, and neighbours
    // are therefore compared with <= and >= rather than strictly. An unchanged length and sum show
    // that no element was replaced by a different value. The descending sort starts from ascending
    // data, and the last lines feed sorted and then reversed input, where t[1] = 1000 must end up
    // at index 1000. The fixed seed asks for the same sequence on each run.
    EXPECT_EQ(run("math.randomseed(7)\n"
                  "for _, n in ipairs({2, 3, 10, 100, 1000, 5000}) do\n"
                  "  local t, sum = {}, 0\n"
                  "  for i = 1, n do t[i] = math.random(1, 50) sum = sum + t[i] end\n"
                  "  table.sort(t)\n"
                  "  local s2 = 0\n"
                  "  for i = 1, n do s2 = s2 + t[i] if i > 1 then assert(t[i - 1] <= t[i]) end end\n"
                  "  assert(#t == n and s2 == sum)\n"
                  "  table.sort(t, function(a, b) return a > b end)\n"
                  "  for i = 2, n do assert(t[i - 1] >= t[i]) end\n"
                  "end\n"
                  "local t = {} for i = 1, 1000 do t[i] = i end table.sort(t)\n"
                  "for i = 1, 1000 do t[i] = 1001 - i end table.sort(t)\n"
                  "for i = 1, 1000 do assert(t[i] == i) end\n"),
              "");
}

TEST_F(TableLibTest, InconsistentOrderFunctionsFailCleanly) {
    // Comparators that claim a < b and b < a, or that are random, either finish or raise the sort error;
    // they never read outside the array.
    const char* comparators[] = {
        "function(a, b) return true end",
        "function(a, b) return a <= b end",
        "function(a, b) return math.random() < 0.5 end",
    };
    for (const char* cmp : comparators) {
        for (int n : {3, 4, 10, 100, 1000}) {
            // Taking i % 7 leaves at most seven distinct values, so from n = 10 on there are equal
            // elements, for which a <= b holds both ways. The size is spliced in twice, as the
            // loop bound and as the expected number of keys. The count is checked whether sort
            // finished or raised, since a nil written into the array would remove a key and lower
            // it.
            std::string code =
                "math.randomseed(3) local t = {} for i = 1, " + std::to_string(n) +
                " do t[i] = i % 7 end local ok, msg = pcall(table.sort, t, " + cmp +
                ") if not ok then assert(msg:find('invalid order function for sorting', 1, true), msg) "
                "end local n = 0 for k in pairs(t) do n = n + 1 end assert(n == " +
                std::to_string(n) + ", 'elements lost')";
            EXPECT_EQ(run(code), "") << cmp << " n=" << n;
        }
    }
    // Here the error is required, not just allowed, for twelve distinct elements. Since pcall
    // calls sort directly, with no script line in between, the message has no "test:1:" in front.
    EXPECT_EQ(
        eval("pcall(table.sort, {5, 4, 3, 2, 1, 6, 7, 8, 9, 10, 11, 12}, function(a, b) return true end)"),
        "false,invalid order function for sorting");
}

}  // namespace
