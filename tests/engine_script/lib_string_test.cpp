// String library: registration, format and xformat, patterns, captures and gsub.
#include <gtest/gtest.h>

#include "lib_fixture.h"

namespace {

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class StringLibTest : public LibTest {};

TEST_F(StringLibTest, RegistersFunctionsAndStringMetatable) {
    const char* names[] = {"byte", "char", "dump",  "find",  "format", "xformat", "gfind", "gmatch",
                           "gsub", "len",  "lower", "match", "rep",    "reverse", "sub",   "upper"};
    // The function name is added to each failure, since the expression alone is not shown by the
    // loop.
    for (const char* name : names)
        EXPECT_EQ(eval(std::string("type(string.") + name + ")"), "function") << name;
    // The method call on 'x' works only if strings have a metatable that leads to the library.
    // #string is 0 because the table has only named keys.
    EXPECT_EQ(eval("string.gfind == string.gmatch, ('x'):rep(3), #string"), "true,xxx,0");
    EXPECT_EQ(eval("package.loaded.string == string"), "true");
}

// Covers indices that are negative, zero or far outside the string. sub clips them: -3 in 'hello'
// starts at 5 - 3 + 1 = 3, 0 starts at 1, and an end before the start gives an empty string.
TEST_F(StringLibTest, BasicFunctions) {
    // Each case pairs an expression with its results joined by commas, so an empty string shows as
    // nothing between two commas, and a raised error as "error: " and its message. byte returns
    // one value per character, which is why 7000 work and 9000 are refused. Repeating an empty
    // string 1e18 times is fine, while 2 * 2^62 characters are too many.
    const EvalCase cases[] = {
        {"string.len('a\\0b')", "3"},
        {"('hello'):sub(2, 3), ('hello'):sub(-3), ('hello'):sub(0), ('hello'):sub(4, 2)", "el,llo,hello,"},
        {"('hello'):sub(2^40), ('hello'):sub(-2^40, 2)", ",he"},
        {"('abc'):byte(), ('abc'):byte(-1), ('abc'):byte(1, -1)", "97,99,97,98,99"},
        {"('abc'):byte(10)", ""},
        {"select('#', ('x'):rep(7000):byte(1, -1))", "7000"},
        {"('x'):rep(9000):byte(1, -1)", "error: test:1: string slice too long"},
        {"string.char(72, 105), string.char()", "Hi,"},
        {"string.char(256)", "error: test:1: bad argument #1 to 'char' (invalid value)"},
        {"string.char(65, -1)", "error: test:1: bad argument #2 to 'char' (invalid value)"},
        {"('ab'):rep(3), ('ab'):rep(0), ('ab'):rep(-1), (''):rep(1e18)", "ababab,,,"},
        {"#('abc'):rep(1000), ('abc'):rep(1000):sub(-4), ('xy'):rep(5)", "3000,cabc,xyxyxyxyxy"},
        {"('ab'):rep(2^62)", "error: test:1: resulting string too large"},
        {"('abc'):reverse(), ('MiXeD'):lower(), ('MiXeD'):upper()", "cba,mixed,MIXED"},
        {"string.len()", "error: test:1: bad argument #1 to 'len' (string expected, got no value)"},
        {"string.sub('x')", "error: test:1: bad argument #2 to 'sub' (number expected, got no value)"},
        {"('x'):bad()", "error: test:1: attempt to call method 'bad' (a nil value)"},
        {"string.upper(12)", "12"},
    };
    EXPECT_EVAL_CASES(cases);
}

// Arguments are counted with the format string as number 1, so a missing first value is reported
// as argument 2. Width and precision may have two digits each, and five flags pass where six are
// refused.
TEST_F(StringLibTest, FormatConversions) {
    // %d works in 64 bits: -1 in hexadecimal is sixteen f, values out of range stop at the limits
    // and not-a-number gives 0. A short string under %s ends at its first zero byte, so 'a\0b'
    // counts 1, but the one of 120 characters is kept whole. 1e308 has 309 digits, and with the
    // point and 99 decimals that makes 409. The string of 1020 characters before %d brings the
    // number close to the point where the buffer grows: 1020 + 9 = 1029.
    const EvalCase cases[] = {
        {"string.format('%5.2f', 3.14159)", " 3.14"},
        {"string.format('%d %i', 42, -7.9)", "42 -7"},
        {"string.format('%5d|%-5d|%05d', 42, 42, 42)", "   42|42   |00042"},
        {"string.format('%x %X %o %u', 255, 255, 8, 3)", "ff FF 10 3"},
        {"string.format('%x', -1)", "ffffffffffffffff"},
        {"string.format('%d', 2^31), string.format('%d', -2^31)", "2147483648,-2147483648"},
        {"string.format('%d', 1e300), string.format('%d', -1e300)",
         "9223372036854775807,-9223372036854775808"},
        {"string.format('%d', 0/0)", "0"},
        // %d is written into the buffer in place, also where the buffer must grow first
        {"string.format('%d|%d|%d|%d', 0, 7, 99999999, 100000000)", "0|7|99999999|100000000"},
        {"#string.format(('x'):rep(1020) .. '%d', 123456789), string.format(('x'):rep(1020) .. '%d|%d', "
         "-123456789012, 5):sub(-15)",
         "1029,-123456789012|5"},
        {"string.format('%c%c', 76, 117)", "Lu"},
        {"string.format('%e', 12345.678)", "1.234568e+04"},
        {"string.format('%g %G', 0.0001, 1e-10)", "0.0001 1E-10"},
        {"string.format('%+.3g|% d|%#x', 3.14159, 5, 255)", "+3.14| 5|0xff"},
        {"string.format('%s|%10s|%-4s|%.2s', 'a', 'right', 'l', 'cut')", "a|     right|l   |cu"},
        {"string.format('%s', 12)", "12"},
        {"#string.format('%s', 'a\\0b'), #string.format('%s|', 'a\\0b'), #string.format('%5s', 'a\\0b')",
         "1,2,5"},
        {"#string.format('%s', ('a\\0'):rep(60))", "120"},
        {"string.format('%%')", "%"},
        {"string.format('no conversions')", "no conversions"},
        {"#string.format('%99.99f', 1)", "101"},
        {"#string.format('%99.99f', 1e308)", "409"},
        {"#string.format('%s', string.rep('x', 5000))", "5000"},
        {"#string.format('%.3s', string.rep('x', 5000))", "3"},
        {"string.format('%123d', 1)", "error: test:1: invalid format (width or precision too long)"},
        {"string.format('%1.123f', 1)", "error: test:1: invalid format (width or precision too long)"},
        {"string.format('%------d', 1)", "error: test:1: invalid format (repeated flags)"},
        {"string.format('%-----d', 1)", "1"},
        {"string.format('%y', 1)", "error: test:1: invalid option '%y' to 'format'"},
        {"string.format('%', 1)", "error: test:1: invalid option '%' to 'format'"},
        {"string.format('%d')", "error: test:1: bad argument #2 to 'format' (no value)"},
        {"string.format('%d', 'x')",
         "error: test:1: bad argument #2 to 'format' (number expected, got string)"},
        {"string.format('%s %s', 1)", "error: test:1: bad argument #3 to 'format' (no value)"},
        {"string.format('%s', {})",
         "error: test:1: bad argument #2 to 'format' (string expected, got table)"},
    };
    EXPECT_EVAL_CASES(cases);
}

// The C library's own rendering of one floating-point conversion, for comparison.
int cFormat(lua_State* L) {
    // The longest text the test below asks for is %f of -1e300 with 99 decimals: a sign, 301
    // digits, the point and 99 more, 402 in all.
    char buff[600];
    snprintf(buff, sizeof(buff), luaL_checkstring(L, 1), luaL_checknumber(L, 2));
    // Lua makes its own copy of the text, so the local buffer may go away on return.
    lua_pushstring(L, buff);
    return 1;
}

TEST_F(StringLibTest, FloatConversionsMatchTheCLibrary) {
    // Registered before the script runs, which calls it by this global name.
    lua_pushcfunction(L, cFormat);
    lua_setglobal(L, "cformat");
    // 5 conversions, 11 flag sets, 5 widths and 6 precisions make 1650 forms; with 28 fixed and
    // 300 random values that is 541200 comparisons, and the final assert guards against loops that
    // silently shrink. The results are compared as text, so negative zero, the infinities and
    // not-a-number can be checked like other values. The seed is fixed so that the same values
    // come again, and a mismatch names the form and the value.
    EXPECT_EQ(
        run("local values = {0, -0.0, 1, -1, 0.5, 2.5, 0.125, 1/3, -2/3, 3.14159, 1e-7, 123456789.123, 1e15, "
            "1e16,\n"
            "  1e21, 1e300, -1e300, 5e-324, 2^53, 2^63, 1/0, -1/0, 0/0, -(0/0), 9.995, 0.0005, 99.5, "
            "1e-300}\n"
            "math.randomseed(5)\n"
            "for i = 1, 300 do values[#values + 1] = (math.random() - 0.5) * 10 ^ math.random(-30, 30) end\n"
            "local flags = {'', '-', '+', ' ', '0', '-0', '+0', ' 0', '+-', '#', '#0'}\n"
            "local widths = {'', '1', '8', '25', '99'}\n"
            "local precisions = {'', '.0', '.1', '.3', '.14', '.99'}\n"
            "local n = 0\n"
            "for _, c in ipairs({'e', 'E', 'f', 'g', 'G'}) do\n"
            "  for _, fl in ipairs(flags) do for _, w in ipairs(widths) do for _, p in ipairs(precisions) "
            "do\n"
            "    local form = '%' .. fl .. w .. p .. c\n"
            "    for _, v in ipairs(values) do\n"
            "      local ours, theirs = string.format(form, v), cformat(form, v)\n"
            "      if ours ~= theirs then error(form .. ' of ' .. cformat('%.17g', v) .. ': ' .. ours .. ' "
            "vs ' .. theirs) end\n"
            "      n = n + 1\n"
            "    end\n"
            "  end end end\n"
            "end\n"
            "assert(n > 400000)\n"),
        "");
}

TEST_F(StringLibTest, FormatQuoted) {
    // Inside the quotes, a quote and a backslash get a backslash before them, a newline becomes a
    // backslash and a real newline, a carriage return becomes \r and a zero byte \000. The three
    // digits keep a digit that follows from being read as part of the escape.
    EXPECT_EQ(eval("string.format('%q', 'a\"b\\\\c\\nd\\re\\0f')"), "\"a\\\"b\\\\c\\\nd\\re\\000f\"");
    // The number is turned into a string first and is therefore quoted as one.
    EXPECT_EQ(eval("string.format('%q', 1/4)"), "\"0.25\"");
    // the quoted form reads back as the same string
    EXPECT_EQ(
        eval("loadstring('return ' .. string.format('%q', 'x\\0\\r\\n\"\\\\y'))() == 'x\\0\\r\\n\"\\\\y'"),
        "true");
}

// A plain conversion takes the argument after the one used last, whether that had a position or
// not: '%2$s %s' gives b and then c, and with only two values it asks for a third, which is
// argument 4 counting the format.
TEST_F(StringLibTest, XformatPositions) {
    // A position comes directly after the percent sign, may have two digits and must not begin
    // with 0. In '%-1$s' the flag comes first, so the 1 is read as a width and the $ as an unknown
    // conversion. Flags, width and precision follow the $: '%2$5.1f' of 2.25 gives 2.2, filled to
    // five characters, since the exact tie rounds to the even digit.
    const EvalCase cases[] = {
        {"string.xformat('%2$s %1$s', 'a', 'b')", "b a"},
        {"string.xformat('%2$s %s', 'a', 'b', 'c')", "b c"},
        {"string.xformat('%s %s', 'a', 'b')", "a b"},
        {"string.xformat('%1$s%1$s', 'z')", "zz"},
        {"string.xformat('%10$s', 1, 2, 3, 4, 5, 6, 7, 8, 9, 'ten')", "ten"},
        {"string.xformat('%2$5.1f|%1$-3d|', 7, 2.25)", "  2.2|7  |"},
        {"string.xformat('%1$q', 'a\\nb')", "\"a\\\nb\""},
        {"string.xformat('100%%')", "100%"},
        {"string.xformat('%$s', 1)", "error: test:1: position missed for \"$\" format"},
        {"string.xformat('%0$s', 1)", "error: test:1: position can't begin with 0"},
        {"string.xformat('%01$s', 1)", "error: test:1: position can't begin with 0"},
        {"string.xformat('%3$s', 'a', 'b')", "error: test:1: bad argument #4 to 'xformat' (no value)"},
        {"string.xformat('%2$s %s', 'a', 'b')", "error: test:1: bad argument #4 to 'xformat' (no value)"},
        {"string.xformat('%123$s', 1)", "error: test:1: invalid format (width or precision too long)"},
        {"string.xformat('%-1$s', 1)", "error: test:1: invalid option '%$' to 'format'"},
        {"string.xformat('%1$y', 1)", "error: test:1: invalid option '%y' to 'format'"},
        {"string.xformat('%1$', 1)", "error: test:1: invalid option '%' to 'format'"},
        {"string.xformat('%12s', 'r')", "           r"},
    };
    EXPECT_EVAL_CASES(cases);
}

// find gives the start, the end and then the captures; match gives the captures, or the whole
// match if there are none. An empty capture in parentheses yields a position as a number, so
// '()ll()' in 'hello' gives 3 and 5, the second being just after the match.
TEST_F(StringLibTest, FindAndMatch) {
    // An empty match ends one before its start, hence 1,0. A start beyond the string is moved to
    // one past its end, so searching for '' from 10 in 'abc' gives 4,3, and a start too far to the
    // left becomes 1. In the frontier cases the match begins where a character of the set follows
    // one outside it, so %f[%l] passes over THE and stops at quick. The ten captures make one full
    // group of eight and two more.
    const EvalCase cases[] = {
        {"string.find('hello world', 'o w')", "5,7"},
        {"string.find('hello', 'l+')", "3,4"},
        {"string.find('a.b', '.', 1, true)", "2,2"},
        {"string.find('a+b', '+', 1, true)", "2,2"},
        {"string.find('abc', 'b', -1)", "nil"},
        {"string.find('abc', '', 10)", "4,3"},
        {"string.find('abc', '')", "1,0"},
        {"string.find('abc', 'c', -10)", "3,3"},
        {"string.find('key = value', '(%w+)%s*=%s*(%w+)')", "1,11,key,value"},
        {"string.match('key = value', '(%w+)%s*=%s*(%w+)')", "key,value"},
        {"string.match('hello', '()ll()')", "3,5"},
        {"string.match('  trim  ', '^%s*(.-)%s*$')", "trim"},
        {"string.match('abc', '^b')", "nil"},
        {"string.match('abc', 'c$'), string.match('abc$', 'c%$')", "c,c$"},
        {"string.match('a$b', 'a$b')", "a$b"},
        {"string.match('f(a(b)c)d', '%b()')", "(a(b)c)"},
        {"string.match('THE (quick) fox', '%f[%a]%a+')", "THE"},
        {"string.match('THE (quick) fox', '%f[%l]%a+')", "quick"},
        {"string.match('hello hello', '(h%a+) %1')", "hello"},
        {"string.match('x = 12.5e3', '[%d%.e]+')", "12.5e3"},
        {"string.match('a-z', '[a%-z]+')", "a-z"},
        {"string.match('abc]', '[]]')", "]"},
        {"string.match('^caret', '[%^]c')", "^c"},
        {"string.match('x9', '[^%a]')", "9"},
        {"string.match('AbC', '%u%l%u')", "AbC"},
        {"string.match('a\\0b', 'a%zb') == 'a\\0b'", "true"},
        {"string.match('a\\0b', '[%z]') == '\\0'", "true"},
        {"string.match('tab\\there', '%c')", "\t"},
        {"string.match('x,y', '%p')", ","},
        {"string.match('aaab', 'a-b'), string.match('aaab', 'a*'), string.match('b', 'a?b')", "aaab,aaa,b"},
        {"string.match('2024-01-15', '(%d+)-(%d+)-(%d+)')", "2024,01,15"},
        // string captures are made together, eight at a time; a position capture among them
        // takes them one by one
        {"string.match('abcdefghij', '(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)')", "a,b,c,d,e,f,g,h,i,j"},
        {"string.match('ab', '(a)(x*)(b)')", "a,,b"},
        {"string.match('ab', '(a)()(b)')", "a,2,b"},
        {"string.match('ab', '(a)(b')", "error: test:1: unfinished capture"},
        {"string.match('hex FF', '%x+$')", "FF"},
        {"string.match('word', '.-')", ""},
        {"string.match('[[x]]', '%[(%b[])%]')", "[x]"},
    };
    EXPECT_EVAL_CASES(cases);
}

// Malformed patterns raise an error when the matcher reaches the faulty part, whichever of the
// functions was called.
TEST_F(StringLibTest, PatternErrors) {
    // 'a)' differs between the two functions because a closing parenthesis alone does not make
    // find use patterns: it looks for the plain text and finds nothing, while match treats it as a
    // pattern and raises the error. The limit is 32 captures: 33 raise an error, and 32 give 34
    // results with the two positions.
    const EvalCase cases[] = {
        {"string.find('a', '%')", "error: test:1: malformed pattern (ends with '%')"},
        {"string.find('a', '[a')", "error: test:1: malformed pattern (missing ']')"},
        {"string.find('a', '[a%')", "error: test:1: malformed pattern (missing ']')"},
        {"string.find('a', '%b')", "error: test:1: unbalanced pattern"},
        {"string.find('a', '%ba')", "error: test:1: unbalanced pattern"},
        {"string.find('a', '%f')", "error: test:1: missing '[' after '%f' in pattern"},
        {"string.find('a', '%fa')", "error: test:1: missing '[' after '%f' in pattern"},
        {"string.find('a', '%1')", "error: test:1: invalid capture index"},
        {"string.find('a', '(a)%2')", "error: test:1: invalid capture index"},
        {"string.find('a', '(a%1)')", "error: test:1: invalid capture index"},
        {"string.find('a', 'a)')", "nil"},
        {"string.match('a', 'a)')", "error: test:1: invalid pattern capture"},
        {"string.find('a', '(a')", "error: test:1: unfinished capture"},
        {"string.gsub('a', '(a', '%1')", "error: test:1: unfinished capture"},
        {"string.find(string.rep('a', 40), string.rep('(a)', 33))", "error: test:1: too many captures"},
        {"select('#', string.find(string.rep('a', 40), string.rep('(a)', 32)))", "34"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(StringLibTest, DeepPatternsRaiseInsteadOfExhaustingTheStack) {
    // Each optional item needs another level of matching, so the depth grows with the pattern and
    // a limit has to stop it before the C stack runs out. The message has no position because
    // pcall calls find directly, with no script function between them.
    EXPECT_EQ(eval("pcall(string.find, string.rep('a', 300000), string.rep('a?', 300000))"),
              "false,pattern too complex");
    EXPECT_EQ(eval("pcall(string.match, string.rep('a', 100000), string.rep('a?', 100000) .. 'b')"),
              "false,pattern too complex");
    // long subjects with simple repetitions do not recurse per character
    EXPECT_EQ(eval("#string.match(string.rep('a', 1000000) .. 'b', 'a*b'), #string.match(string.rep('x', "
                   "1000000), '.-$')"),
              "1000001,1000000");
    // The limit must leave room for ordinary depth: 500 optional items still match, and the second
    // result is the end of the match.
    EXPECT_EQ(eval("select(2, string.find(string.rep('a', 500), string.rep('a?', 500)))"), "500");
}

TEST_F(StringLibTest, GmatchIterates) {
    // Matching goes on after the last match, and the double space is passed over because %a+ needs
    // at least one letter.
    EXPECT_EQ(
        eval("(function() local t = {} for w in string.gmatch('one two  three', '%a+') do t[#t + 1] = w end "
             "return table.concat(t, '|') end)()"),
        "one|two|three");
    // With captures in the pattern the loop variables get the captures, here the key and the
    // value, and not the whole match.
    EXPECT_EQ(eval("(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do "
                   "t[#t + 1] = k .. v end return table.concat(t, ',') end)()"),
              "a1,b2");
    // An empty pattern matches before each of the three characters and once more at the end. The
    // iterator has to step forward after an empty match, or it would stay in place for ever.
    EXPECT_EQ(
        eval("(function() local n = 0 for _ in string.gfind('abc', '') do n = n + 1 end return n end)()"),
        "4");
    // Position captures come out as numbers, including 3, the place just after the last character.
    EXPECT_EQ(eval("(function() local t = {} for p in string.gmatch('ab', '()') do t[#t + 1] = p end "
                   "return table.concat(t, ',') end)()"),
              "1,2,3");
}

// The second result counts the matches, also those whose text was kept: a function that returns
// nothing, or a table with false or no entry, leaves the match as it was but still counts.
TEST_F(StringLibTest, GsubForms) {
    // In a replacement string %0 is the whole match, and %1 means the same when the pattern has no
    // captures, while %2 is then an error. A percent sign before another character gives that
    // character, so 'a%zb' becomes azb. An empty pattern in 'hello' matches 5 + 1 times. A pattern
    // with ^ is tried only at the start, a limit of 0 or less replaces nothing, and a huge one
    // acts as no limit.
    const EvalCase cases[] = {
        {"string.gsub('hello world', 'o', '0', 1)", "hell0 world,1"},
        {"string.gsub('hello world', 'o', '0')", "hell0 w0rld,2"},
        {"string.gsub('hello', '', '-')", "-h-e-l-l-o-,6"},
        {"string.gsub('abc', '%w', '%0%0')", "aabbcc,3"},
        {"string.gsub('hello world', '(%w+) (%w+)', '%2 %1')", "world hello,1"},
        {"string.gsub('50%', '%%', ' percent')", "50 percent,1"},
        {"string.gsub('x', 'x', '%%')", "%,1"},
        {"string.gsub('x', 'x', 'a%zb')", "azb,1"},
        {"string.gsub('abc', '^a', 'X')", "Xbc,1"},
        {"string.gsub('aaa', '^a', 'X')", "Xaa,1"},
        {"string.gsub('abc', 'b', 7)", "a7c,1"},
        {"string.gsub('$name is $age', '%$(%w+)', {name = 'Bob', age = 42})", "Bob is 42,2"},
        {"string.gsub('$a $b', '%$(%w+)', {a = false})", "$a $b,2"},
        {"string.gsub('a b', '%w', {})", "a b,2"},
        {"string.gsub('1 2 3', '%d', function(d) return d * 2 end)", "2 4 6,3"},
        {"string.gsub('k=v', '(%w)=(%w)', function(k, v) return v .. '=' .. k end)", "v=k,1"},
        {"string.gsub('abc', '%w', function() end)", "abc,3"},
        {"string.gsub('abc', '', function() return nil end)", "abc,4"},
        {"string.gsub('abc', 'b', '%1')", "abc,1"},
        {"string.gsub('abc', 'b', '%2')", "error: test:1: invalid capture index"},
        {"string.gsub('abc', 'b', function() return {} end)",
         "error: test:1: invalid replacement value (a table)"},
        {"string.gsub('abc', 'b', {b = true})", "error: test:1: invalid replacement value (a boolean)"},
        {"string.gsub('abc', 'b')",
         "error: test:1: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"string.gsub('abc', 'b', true)",
         "error: test:1: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"string.gsub('abc', '%w', 'x', 0)", "abc,0"},
        {"string.gsub('abc', '%w', 'x', -5)", "abc,0"},
        {"string.gsub('abc', '%w', 'x', 1e300)", "xxx,3"},
        {"string.gsub('hello', '()l', '%1')", "he34o,2"},
    };
    EXPECT_EVAL_CASES(cases);
}

// Unanchored find, gmatch and gsub skip the starts where the pattern's first class fails; each
// must give what trying every start gives, errors of malformed patterns included. A leading
// position capture turns the skipping off, so the same pattern behind "()" is the reference.
TEST_F(StringLibTest, UnanchoredSearchesAgreeWithTryingEveryStart) {
    // 19 beginnings, 5 repetitions, 11 endings and 8 subjects make 8360 combinations, which the
    // last assert keeps from shrinking unnoticed. The extra position has to be dropped before
    // comparing: it is the third result of find, after start and end, and the first one of gmatch.
    // gsub needs no dropping because its replacement uses only %0. Calls go through pcall, so that
    // an error becomes text and must match as well.
    EXPECT_EQ(run(R"(
local firsts = {'a', 'b', '%d', '%a', '%A', '%s', '.', '%.', '+', ']', '-', 'x', '(a', '((%d', '()a', '%', '[ab]', '[^a]', '[a'}
local quants = {'', '+', '*', '?', '-'}
local rests = {'', '%d+', '(%a*)', ')', 'b', ':', '%', '[a', '()', '$', '^'}
local subjects = {'', 'a', 'abc 123 b.a', 'xx+yy]^z', ' 1:2,33:44 ', 'aaa', 'b-a-b', 'a%b'}
-- results as text; drop removes the reference's leading position
local function show(drop, ok, ...)
  if not ok then return 'error: ' .. tostring((...)) end
  local t = {}
  for k = 1, select('#', ...) do
    if k ~= drop then t[#t + 1] = tostring((select(k, ...))) end
  end
  return table.concat(t, ',')
end
local function gmatched(s, p, drop)
  return show(nil, pcall(function()
    local out = {}
    for a, b, c, d in s:gmatch(p) do
      out[#out + 1] = drop and show(1, true, a, b, c, d) or show(nil, true, a, b, c)
    end
    return table.concat(out, '|')
  end))
end
local checked = 0
for _, f in ipairs(firsts) do for _, q in ipairs(quants) do for _, r in ipairs(rests) do
  local p = f .. q .. r
  local ref = '()' .. p
  for _, s in ipairs(subjects) do
    local where = ' for ' .. string.format('%q', s) .. ' and ' .. string.format('%q', p) .. ': '
    local ours, theirs = show(nil, pcall(string.gsub, s, p, '<%0>')), show(nil, pcall(string.gsub, s, ref, '<%0>'))
    assert(ours == theirs, 'gsub' .. where .. ours .. ' vs ' .. theirs)
    if p:find('[%^%$%*%+%?%.%(%[%%%-]') then  -- else find searches plainly
      ours, theirs = show(nil, pcall(string.find, s, p)), show(3, pcall(string.find, s, ref))
      assert(ours == theirs, 'find' .. where .. ours .. ' vs ' .. theirs)
    end
    if p:find('(', 1, true) then  -- with captures, gmatch yields them and no whole match
      ours, theirs = gmatched(s, p), gmatched(s, ref, 1)
      assert(ours == theirs, 'gmatch' .. where .. ours .. ' vs ' .. theirs)
    end
    checked = checked + 1
  end
end end end
assert(checked > 5000)
)"),
              "");
}

// Patterns of plain characters, classes, repetitions and captures are matched from a decoded form;
// a pattern with a set takes the general matcher. Random patterns of the first kind must give what
// their twins give, where every item is written as a set of the same characters.
TEST_F(StringLibTest, DecodedPatternsAgreeWithTheGeneralMatcher) {
    // Both patterns are built side by side from the same random choices, and '.' becomes [%z%Z],
    // the zero byte and all others. open counts the captures not yet closed, so that a closing
    // parenthesis is added only where one is due and the rest follow at the end. all joins the
    // results of gmatch, gsub, find from position 2 and match into one text. 1500 patterns on 7
    // subjects give 10500 comparisons, repeatable through the fixed seed.
    EXPECT_EQ(run(R"(
math.randomseed(5)
local atoms = {{'a', '[a]'}, {'b', '[b]'}, {'%d', '[%d]'}, {'%a', '[%a]'}, {'%s', '[%s]'}, {'.', '[%z%Z]'},
               {'%.', '[%.]'}, {'%D', '[%D]'}, {':', '[:]'}, {'%w', '[%w]'}}
local quants = {'', '', '+', '*', '?', '-'}
local subjects = {'', 'a', 'ab 12:34 b.a', 'aaab', ' 1:2,33:44 ', 'b-a-b\0a', 'ba.ab.'}
local function show(ok, ...)
  if not ok then return 'error: ' .. tostring((...)) end
  local t = {}
  for k = 1, select('#', ...) do t[k] = tostring((select(k, ...))) end
  return table.concat(t, ',')
end
local function all(s, p)
  return show(pcall(function()
    local out = {}
    for a, b, c in s:gmatch(p) do out[#out + 1] = show(true, a, b, c) end
    return table.concat(out, '|')
  end)) .. ';' .. show(pcall(string.gsub, s, p, '<%0%1>')) .. ';' .. show(pcall(string.find, s, p, 2)) ..
    ';' .. show(pcall(string.match, s, p))
end
for i = 1, 1500 do
  local fast, slow, open = {}, {}, 0
  if math.random(6) == 1 then fast[1], slow[1] = '^', '^' end
  for k = 1, math.random(1, 6) do
    local r = math.random(10)
    if r == 1 then
      fast[#fast + 1], slow[#slow + 1], open = '(', '(', open + 1
    elseif r == 2 and open > 0 then
      fast[#fast + 1], slow[#slow + 1], open = ')', ')', open - 1
    elseif r == 3 then
      fast[#fast + 1], slow[#slow + 1] = '()', '()'
    else
      local a, q = atoms[math.random(#atoms)], quants[math.random(#quants)]
      fast[#fast + 1], slow[#slow + 1] = a[1] .. q, a[2] .. q
    end
  end
  for k = 1, open do fast[#fast + 1], slow[#slow + 1] = ')', ')' end
  if math.random(6) == 1 then fast[#fast + 1], slow[#slow + 1] = '$', '$' end
  local p, twin = table.concat(fast), table.concat(slow)
  for _, s in ipairs(subjects) do
    local ours, theirs = all(s, p), all(s, twin)
    assert(ours == theirs, string.format('%q with %q: %s vs %s with %q', s, p, ours, theirs, twin))
  end
end
)"),
              "");
}

// Runs of %d are measured eight bytes at a time: every byte next to the digits and every length
// around a multiple of eight, against a count of the bytes made in the script.
TEST_F(StringLibTest, DigitRunsEndAtTheFirstNonDigit) {
    // The byte list has both ends of the digit range, 48 and 57, their neighbours 47 and 58, and
    // the same four with the high bit set, 176, 185, 175 and 186, which a test on several bytes at
    // once could confuse with digits. Starting from each position moves the run against the groups
    // of eight. %d* also matches nothing: a then is from and b is from - 1, so the length is 0.
    // The form with a set gives a second count.
    EXPECT_EQ(run(R"(
math.randomseed(3)
local bytes = {48, 57, 47, 58, 0, 32, 97, 127, 128, 175, 176, 185, 186, 198, 255, 53}
for i = 1, 3000 do
  local t = {}
  for k = 1, math.random(0, 40) do
    t[k] = math.random(3) > 1 and string.char(math.random(48, 57)) or string.char(bytes[math.random(#bytes)])
  end
  local s = table.concat(t)
  for from = 1, #s + 1 do
    local n = 0
    while from + n <= #s and s:byte(from + n) >= 48 and s:byte(from + n) <= 57 do n = n + 1 end
    local a, b = s:find('^%d*', from)
    assert(b - a + 1 == n, string.format('%q from %d: %d vs %d', s, from, b - a + 1, n))
    assert(#(s:match('^(%d*)', from)) == n and #(s:match('^([%d]*)', from)) == n)
  end
end
)"),
              "");
}

// Random patterns and formats from the characters that matter to the parsers: every call returns or
// raises a script error; none reads outside its strings (the sanitizer build watches).
TEST_F(StringLibTest, RandomPatternsAndFormatsFailCleanly) {
    // Errors are expected here, so each call is wrapped in pcall and only counted; an error
    // outside of those calls would make run return its message. 20000 rounds with 6 calls make
    // 120000, and both counters must pass 10000, which shows that the random texts reach
    // successful matches as well as the error paths. The zero byte is in the alphabet because
    // patterns and formats may contain it.
    EXPECT_EQ(run("math.randomseed(11)\n"
                  "local alphabet = {'%', '[', ']', '^', '$', '(', ')', '.', '*', '+', '-', '?', 'a', 'b', "
                  "'1', '2',\n"
                  "  'b', 'f', 'd', 'w', '0', '\\0'}\n"
                  "local function randomText(n)\n"
                  "  local t = {} for i = 1, n do t[i] = alphabet[math.random(#alphabet)] end return "
                  "table.concat(t)\n"
                  "end\n"
                  "local ok, errors = 0, 0\n"
                  "for i = 1, 20000 do\n"
                  "  local p, subject = randomText(math.random(0, 12)), randomText(math.random(0, 20))\n"
                  "  for _, call in ipairs({\n"
                  "      function() return string.find(subject, p) end,\n"
                  "      function() return string.match(subject, p, math.random(-5, 5)) end,\n"
                  "      function() return string.gsub(subject, p, '%0%1', 3) end,\n"
                  "      function() for a in string.gmatch(subject, p) do end end,\n"
                  "      function() return string.format(p, 1, 2, 'x') end,\n"
                  "      function() return string.xformat(p, 1, 2, 'x') end}) do\n"
                  "    if pcall(call) then ok = ok + 1 else errors = errors + 1 end\n"
                  "  end\n"
                  "end\n"
                  "assert(ok > 10000 and errors > 10000, ok .. ' ' .. errors)\n"),
              "");
}

}  // namespace
