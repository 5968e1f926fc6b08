// Source chunks through lua_load: syntax errors with their positions, the compiler's limits, the
// shape of the generated code (by opcode name through the disassembler) and results of running
// the compiled code, read back through the C API.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <random>

#include <string>
#include <vector>

#include "engine_script/closure.h"
#include "engine_script/debug.h"
#include "engine_script/lauxlib.h"
#include "engine_script/lua.h"
#include "engine_script/opcodes.h"
#include "engine_script/state.h"

using namespace script;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Each test gets its own Lua state, and the fixture compiles source text in it and reads the
// outcome off the stack. `load` is the step the other helpers build on: it leaves a function on
// top on success and nothing on failure, so whoever calls it must call or pop that function.
// `code` and `ops` turn the main prototype into text, while `run` calls the function and renders
// its results. Cases of one test share the state, so a global set by one case is still there for
// the next.
class Compiler : public ::testing::Test {
protected:
    // No libraries are opened, so scripts see no `setmetatable` or `next`. That is why the
    // iterators in the cases are written out by hand, and why `setmetatable and 1 or 2` is
    // expected to give 2.
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }

    // Loads src under the chunk name "=t" (shown as "t"); on success the function is left on
    // the stack and "" is returned, else the error message.
    std::string load(const std::string& src) {
        int status = luaL_loadbuffer(L, src.data(), src.size(), "=t");
        if (status == 0) {
            // This must run while the new function is still the top stack entry, because
            // `mainProto` reads exactly that slot. Every successful load thus also checks the
            // generated code, whatever the calling test is about.
            EXPECT_TRUE(verified(mainProto())) << "rejected by the verifier: " << src;
            return "";
        }
        // `lua_tostring` gives null for a value that is neither string nor number, and a
        // `std::string` cannot be built from null. The text is copied before the pop, since the
        // collector may free the Lua string once it leaves the stack.
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        EXPECT_EQ(status, LUA_ERRSYNTAX) << msg;
        lua_pop(L, 1);
        return msg;
    }

    // Message of a chunk that must fail to compile.
    std::string syntaxError(const std::string& src) {
        std::string msg = load(src);
        EXPECT_NE(msg, "") << "compiled: " << src;
        // An unexpected success has left a function on the stack. Popping it keeps the stack level
        // for the remaining cases of the table.
        if (msg.empty()) lua_pop(L, 1);
        return msg;
    }

    // Every prototype of the tree passes the code verifier.
    static bool verified(const Proto* p) {
        // The walk goes parent first and stops at the first prototype that `checkCode` refuses, so
        // one bad nested function fails the whole chunk.
        if (!checkCode(p)) return false;
        for (int i = 0; i < p->sizep; i++) {
            if (!verified(p->p[i])) return false;
        }
        return true;
    }

    // Precondition: the top entry is a Lua closure; the cast does not check it. The pointer is
    // good only while that function stays reachable, so callers finish with the prototype before
    // they pop it.
    const Proto* mainProto() { return static_cast<const LClosure*>(clvalue(L->top - 1))->p; }

    // Instructions of the main function, one "NAME a b c" per entry.
    std::vector<std::string> code(const std::string& src) {
        std::vector<std::string> out;
        std::string msg = load(src);
        // An EXPECT is used because the ASSERT macros need a function that returns void. The early
        // return then gives the caller an empty list and leaves `mainProto` uncalled when there is
        // no function to read.
        EXPECT_EQ(msg, "");
        if (!msg.empty()) return out;
        const Proto* p = mainProto();
        for (int pc = 0; pc < p->sizecode; pc++) out.push_back(disassembleInstruction(p->code[pc]));
        lua_pop(L, 1);
        return out;
    }

    // Opcode names of the main function.
    std::vector<std::string> ops(const std::string& src) {
        std::vector<std::string> out;
        // The name ends at the first space, so "LOADNIL 0 1 0" becomes "LOADNIL". Without a space,
        // `find` returns npos and the whole text is kept.
        for (const std::string& i : code(src)) out.push_back(i.substr(0, i.find(' ')));
        return out;
    }

    // Strings are put in quotes so that the string '10' and the number 10 give different text.
    // Switching on the type first also keeps numbers away from `lua_tolstring`, which would
    // convert them to strings in place on the stack.
    std::string render(int idx) {
        char buf[64];
        switch (lua_type(L, idx)) {
            case LUA_TNIL:
                return "nil";
            case LUA_TBOOLEAN:
                return lua_toboolean(L, idx) ? "true" : "false";
            case LUA_TNUMBER:
                // Fourteen significant digits hide the last rounding bits of a double. Negative
                // zero keeps its sign and prints as "-0", which the zero tests rely on.
                snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, idx));
                return buf;
            case LUA_TSTRING: {
                size_t len;
                const char* s = lua_tolstring(L, idx, &len);
                return "'" + std::string(s, len) + "'";
            }
            default:
                // Tables, functions and the other types show only their type name, as their
                // contents are not compared.
                return lua_typename(L, lua_type(L, idx));
        }
    }

    // Compiles and runs src with no arguments; its results joined by ", ", or "error: <msg>".
    std::string run(const std::string& src) {
        std::string msg = load(src);
        if (!msg.empty()) return "syntax: " + msg;
        // `base` is the stack height below the function. The call removes the function and puts
        // its results from `base + 1` on: with an otherwise empty stack `base` is 0, and two
        // results sit at 1 and 2.
        int base = lua_gettop(L) - 1;
        if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            // A failed call leaves one error value in place of the function. Its text is copied
            // before `lua_settop` drops it.
            std::string err = "error: " + std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
            lua_settop(L, base);
            return err;
        }
        std::string out;
        // With no results the loop body never runs and the answer is "", which is what the
        // `return;` case expects. A returned empty string gives "''" instead, so the two stay
        // distinct.
        for (int i = base + 1; i <= lua_gettop(L); i++) out += (i > base + 1 ? ", " : "") + render(i);
        lua_settop(L, base);
        return out;
    }

    lua_State* L = nullptr;
};

// Whole names are compared, so counting "CALL" skips "TAILCALL" and counting "TEST" skips
// "TESTSET". Pass it the output of `ops`; entries from `code` still carry their operands and would
// not match.
int count(const std::vector<std::string>& v, const std::string& name) {
    int n = 0;
    for (const std::string& s : v) n += (s == name);
    return n;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// "prefix1 sep prefix2 sep ... prefixN"
std::string numbered(const std::string& prefix, int n, const std::string& sep) {
    std::string out;
    // The separator goes before every item but the first, so three names with "," give "a1,a2,a3",
    // with no trailing separator that would be a syntax error in a `local` list.
    for (int i = 1; i <= n; i++) out += (i > 1 ? sep : "") + prefix + std::to_string(i);
    return out;
}

// Both fields are plain C strings, so neither can carry a zero byte. A result that contains one
// needs a test of its own.
struct Case {
    const char* src;
    const char* expected;
};

// ---- Lexer -------------------------------------------------------------------------------

TEST_F(Compiler, LexerErrorsCarryLineAndNearToken) {
    const Case cases[] = {
        {"x = \"abc", "t:1: unfinished string near '<eof>'"},
        {"x = 'ab\nc'", "t:1: unfinished string near ''ab'"},
        {"x = [[abc", "t:1: unfinished long string near '<eof>'"},
        {"--[==[ abc\n\n", "t:3: unfinished long comment near '<eof>'"},
        {"x = [==x", "t:1: invalid long string delimiter near '[=='"},
        {"x = [[ a [[ b ]]", "t:1: nesting of [[...]] is deprecated near '['"},
        {"x = '\\256'", "t:1: escape sequence too large near '''"},
        {"x = 3e", "t:1: malformed number near '3e'"},
        {"x = 1..2", "t:1: malformed number near '1..2'"},
        {"x = 0x1G", "t:1: malformed number near '0x1G'"},
        {"x = 12abc", "t:1: malformed number near '12abc'"},
        {"x = @", "t:1: unexpected symbol near '@'"},
        {"x = \x01", "t:1: unexpected symbol near 'char(1)'"},
    };
    for (const Case& c : cases) EXPECT_EQ(syntaxError(c.src), c.expected) << c.src;
}

TEST_F(Compiler, LineBreaksCountOnceForEachPair) {
    const Case cases[] = {
        {"\n\nx = = 1", "t:3: unexpected symbol near '='"},
        {"\r\n\r\nx = = 1", "t:3: unexpected symbol near '='"},
        {"\n\r\n\rx = = 1", "t:3: unexpected symbol near '='"},
        {"\n\n\r\rx = = 1", "t:4: unexpected symbol near '='"},
        {"\r\rx = = 1", "t:3: unexpected symbol near '='"},
        {"--[[\n\r\n]] x = = 1", "t:3: unexpected symbol near '='"},
        {"x = [[\r\n\n]] y = = 1", "t:3: unexpected symbol near '='"},
        {"x = 'a\\\r\nb' y = = 1", "t:2: unexpected symbol near '='"},
    };
    for (const Case& c : cases) EXPECT_EQ(syntaxError(c.src), c.expected) << c.src;
}

TEST_F(Compiler, TokensAndLiterals) {
    // A decimal escape takes at most three digits, so `\0671` is `\067` followed by the character
    // 1, giving "C1". An unknown escape such as `\q` stands for the letter itself. A long string
    // drops a line break right after its opening bracket and turns each later pair into a single
    // `\n`.
    const Case cases[] = {
        {"return '\\65\\066\\0671'", "'ABC1'"},
        {"return '\\a\\b\\f\\v' == '\\7\\8\\12\\11'", "true"},
        {"return '\\n\\r\\t', '\\\\\\\"\\'\\q'", "'\n\r\t', '\\\"'q'"},
        {"return 'a\\\nb', \"it's\"", "'a\nb', 'it's'"},
        {"return [==[ a ]] b ]==]", "' a ]] b '"},
        {"return [[\nline]], [[\r\nx\n\ry]]", "'line', 'x\ny'"},
        {"return [=[]=], [[]]", "'', ''"},
        {"return 0x1F, 1e2, .5, 3., 2E-1, 0xa", "31, 100, 0.5, 3, 0.2, 10"},
        {"-- comment\nreturn --[[ inline ]] 1 --[==[ long\n]==] + 1", "2"},
        {"local and_, _end, nil1 = 1, 2, 3 return and_ + _end + nil1", "6"},
        {"return 1 .. 2, 'a'..'b'", "'12', 'ab'"},
        {"return 1 ~= 2, 1 == 1, 2 >= 1, 1 <= 2", "true, true, true, true"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.src), c.expected) << c.src;
}

TEST_F(Compiler, StringWithEmbeddedZeroKeepsItsLength) {
    ASSERT_EQ(load(std::string("return 'a\\0b'")), "");
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    size_t len = 0;
    // The length comes from Lua, because a comparison through the C string alone would stop at the
    // zero and see just "a".
    const char* s = lua_tolstring(L, -1, &len);
    EXPECT_EQ(std::string(s, len), std::string("a\0b", 3));
}

// ---- Parser errors -----------------------------------------------------------------------

TEST_F(Compiler, SyntaxErrorMessages) {
    // The "to close ... at line n" part appears only when the opening token is on another line:
    // `function f()\n x = 1` has it, the same text on one line does not. `a.1` fails near '.1'
    // because the lexer reads `.1` as a number before the parser sees a dot. A stray `break` is
    // reported near the token after it, as the keyword itself has already been consumed.
    const Case cases[] = {
        {"x = f\n(g)()", "t:2: ambiguous syntax (function call x new statement) near '('"},
        {"function f()\n x = 1", "t:2: 'end' expected (to close 'function' at line 1) near '<eof>'"},
        {"function f() x = 1", "t:1: 'end' expected near '<eof>'"},
        {"x = {1,\n2", "t:2: '}' expected (to close '{' at line 1) near '<eof>'"},
        {"f(1, 2", "t:1: ')' expected near '<eof>'"},
        {"while true do\n\nrepeat until x", "t:3: 'end' expected (to close 'while' at line 1) near '<eof>'"},
        {"repeat\n x = 1\n", "t:3: 'until' expected (to close 'repeat' at line 1) near '<eof>'"},
        {"if x then y = 1 else", "t:1: 'end' expected near '<eof>'"},
        {"if x y = 1 end", "t:1: 'then' expected near 'y'"},
        {"for i = 1 do end", "t:1: ',' expected near 'do'"},
        {"for i do end", "t:1: '=' or 'in' expected near 'do'"},
        {"for 1 = 1, 2 do end", "t:1: '<name>' expected near '1'"},
        {"local 1", "t:1: '<name>' expected near '1'"},
        {"x", "t:1: '=' expected near '<eof>'"},
        {"x y", "t:1: '=' expected near 'y'"},
        {"(x) = 1", "t:1: syntax error near '='"},
        {"f() = 1", "t:1: unexpected symbol near '='"},
        {"x, f() = 1, 2", "t:1: syntax error near '='"},
        {"1 = 2", "t:1: unexpected symbol near '1'"},
        {"x = }", "t:1: unexpected symbol near '}'"},
        {"x = 'a' 'b'", "t:1: unexpected symbol near ''b''"},
        {"break", "t:1: no loop to break near '<eof>'"},
        {"do break end", "t:1: no loop to break near 'end'"},
        {"function f(a, 1) end", "t:1: <name> or '...' expected near '1'"},
        {"function f(..., a) end", "t:1: ')' expected near ','"},
        {"function f() return ... end", "t:1: cannot use '...' outside a vararg function near '...'"},
        {"f:m", "t:1: function arguments expected near '<eof>'"},
        {"x = a.1", "t:1: unexpected symbol near '.1'"},
        {"return 1 x = 2", "t:1: '<eof>' expected near 'x'"},
        {"return return", "t:1: unexpected symbol near 'return'"},
        {"do end end", "t:1: '<eof>' expected near 'end'"},
        {"x = function() end end", "t:1: '<eof>' expected near 'end'"},
        {"x = 1 +", "t:1: unexpected symbol near '<eof>'"},
        {"local function 1() end", "t:1: '<name>' expected near '1'"},
    };
    for (const Case& c : cases) EXPECT_EQ(syntaxError(c.src), c.expected) << c.src;
}

TEST_F(Compiler, ChunkNameFormsInMessages) {
    // The first character selects the form: `@` marks a file name, `=` a name shown as it stands,
    // and anything else is taken as source text and put in `[string "..."]`. Source text of
    // several lines is cut at the first break and gets "...".
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"game", "[string \"game\"]:1: unexpected symbol near '@'"},
        {"@scripts/ui.lua", "scripts/ui.lua:1: unexpected symbol near '@'"},
        {"=custom", "custom:1: unexpected symbol near '@'"},
        {"first\nsecond", "[string \"first...\"]:1: unexpected symbol near '@'"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(luaL_loadbuffer(L, "@", 1, c.name), LUA_ERRSYNTAX);
        EXPECT_EQ(std::string(lua_tostring(L, -1)), c.expected);
        lua_pop(L, 1);
    }
}

// ---- Limits ------------------------------------------------------------------------------

TEST_F(Compiler, ActiveLocalLimit) {
    // 200 active locals is the last count accepted. Only `a1` gets a value here, so `a200` reads
    // nil, which also shows that the whole list was declared.
    EXPECT_EQ(run("local " + numbered("a", 200, ",") + " = 1 return a1, a200"), "1, nil");
    EXPECT_EQ(syntaxError("local " + numbered("a", 201, ",")),
              "t:1: main function has more than 200 local variables");
    EXPECT_EQ(syntaxError("x = 1\nfunction f()\n" + repeat("local a\n", 201) + "end"),
              "t:204: function at line 2 has more than 200 local variables");
    // Inactive locals do not count.
    EXPECT_EQ(run(repeat("do local a, b, c = 1 end ", 300) + "return 1"), "1");
}

TEST_F(Compiler, UpvalueLimit) {
    std::string outer = "local " + numbered("u", 61, ",") + " = " + repeat("1,", 60) + "1\n";
    EXPECT_EQ(run(outer + "local function f() return " + numbered("u", 60, "+") + " end return f()"), "60");
    EXPECT_EQ(syntaxError(outer + "local function f() return " + numbered("u", 61, "+") + " end"),
              "t:2: function at line 2 has more than 60 upvalues");
    // The same upvalue used twice takes one descriptor.
    EXPECT_EQ(run(outer + "local function f() return " + repeat("u1+", 70) + "u60 end return f()"), "71");
}

TEST_F(Compiler, LocalVariableRecordLimit) {
    // This limit counts every local the function has ever declared, including those whose block
    // has ended, unlike the limit of 200 active ones. 32767 records (2^15 - 1) pass and one more
    // fails.
    EXPECT_EQ(run(repeat("do local a end ", 32767) + "return 1"), "1");
    EXPECT_THAT(syntaxError(repeat("do local a end ", 32768)), HasSubstr("too many local variables"));
}

TEST_F(Compiler, SyntaxLevelLimit) {
    // Depth 150 must pass and depth 300 must fail; the exact limit between them is not pinned
    // down. The cases that follow repeat the check for blocks, constructors, unary operators and
    // function bodies, each of which nests in the parser in its own way.
    EXPECT_EQ(run("return " + repeat("(", 150) + "1" + repeat(")", 150)), "1");
    EXPECT_EQ(syntaxError("x = " + repeat("(", 300) + "1" + repeat(")", 300)),
              "t:1: chunk has too many syntax levels");
    EXPECT_EQ(syntaxError(repeat("do ", 300) + repeat("end ", 300)), "t:1: chunk has too many syntax levels");
    EXPECT_EQ(syntaxError("x = " + repeat("{", 300) + repeat("}", 300)),
              "t:1: chunk has too many syntax levels");
    // The space after each minus sign matters: two adjacent ones would start a comment and nothing
    // would be nested.
    EXPECT_EQ(syntaxError("x = " + repeat("- ", 300) + "1"), "t:1: chunk has too many syntax levels");
    EXPECT_EQ(syntaxError(repeat("function f() ", 300) + repeat("end ", 300)),
              "t:1: chunk has too many syntax levels");
    // A failed load leaves no levels behind: the next deep chunk still compiles.
    EXPECT_EQ(run("return " + repeat("(", 150) + "2" + repeat(")", 150)), "2");
}

TEST_F(Compiler, AssignmentTargetLimit) {
    // Two values for a hundred targets: the first two are assigned and the others get nil. The
    // pattern below accepts any number as the limit, but it has to match the entire message.
    EXPECT_EQ(run(numbered("a", 100, ",") + " = 1, 2 return a1, a2, a100"), "1, 2, nil");
    EXPECT_THAT(syntaxError(numbered("a", 300, ",") + " = 1"),
                MatchesRegex("t:1: main function has more than [0-9]+ variables in assignment"));
}

TEST_F(Compiler, RegisterLimit) {
    // A function uses at most 249 registers: f, a copy of it and 247 arguments fit; a call with
    // 250 arguments does not.
    EXPECT_EQ(run("local function f(...) local t = {...} return #t end return f(" + repeat("1,", 246) + "1)"),
              "247");
    EXPECT_EQ(syntaxError("f(" + repeat("1,", 249) + "1)"),
              "t:1: function or expression too complex near '1'");
}

TEST_F(Compiler, ConstantOperandsBeyond255UseRegisters) {
    // Constants 1..256 fill the 256 constant operands; the 257th distinct one is loaded first.
    std::string src = "local x = 0\n";
    // Each line adds a new distinct constant, because a repeated number would reuse its entry and
    // never push the table past the operand range. The final value of `x` is 1 + 2 + ... + 257 =
    // 257 * 258 / 2 = 33153.
    for (int i = 1; i <= 257; i++) src += "x = x + " + std::to_string(i) + "\n";
    src += "return x";
    std::vector<std::string> c = code(src);
    // The indexes below count back from the end: the closing RETURN, the RETURN of `return x`, the
    // last ADD, then its LOADK. With fewer than four entries `size() - 4` would wrap around to a
    // huge index.
    ASSERT_GE(c.size(), 4u);
    // The last ADD takes both operands from registers, the constant through LOADK.
    std::string last_add = c[c.size() - 3];
    std::string before = c[c.size() - 4];
    EXPECT_EQ(before.substr(0, 6), "LOADK ") << before;
    EXPECT_EQ(last_add.substr(0, 4), "ADD ") << last_add;
    int a, b, cc;
    ASSERT_EQ(sscanf(last_add.c_str(), "ADD %d %d %d", &a, &b, &cc), 3);
    // In a register-or-constant operand, values from 256 up select a constant, so a value below
    // 256 proves that the addend comes from a register.
    EXPECT_LT(cc, 256);
    EXPECT_EQ(run(src), "33153");
}

TEST_F(Compiler, ConstantTableOverflow) {
    std::string src = "local t = {";
    // The values are all different because equal constants share one entry. 262144 is 2^18, one
    // more than the largest index that an 18-bit constant operand can hold.
    for (int i = 0; i < 262144; i++) src += std::to_string(i) + ",";
    src += "}";
    EXPECT_THAT(syntaxError(src), HasSubstr("constant table overflow"));
}

TEST_F(Compiler, ControlStructureTooLong) {
    // Each statement is two instructions; 70000 of them pass the jump range.
    EXPECT_THAT(syntaxError("while x do " + repeat("y = 1 ", 70000) + "end"),
                HasSubstr("control structure too long"));
    // Adding to a local takes one instruction, so 30000 additions stay within the jump range. The
    // first pass takes `n` from 0 to 30000, after which `n < 1` ends the loop.
    EXPECT_EQ(run("local n = 0 while n < 1 do " + repeat("n = n + 1 ", 30000) + "end return n"), "30000");
}

// ---- Generated code ----------------------------------------------------------------------

TEST_F(Compiler, NilLoadsAreMergedOrOmitted) {
    // At the start of a function the registers are already nil, so the two locals need no code and
    // only the final RETURN is left. After the call to `f` they may hold leftovers, so the loads
    // are needed, and both locals share one LOADNIL covering registers 0 to 1.
    EXPECT_EQ(code("local a, b"), (std::vector<std::string>{"RETURN 0 1 0"}));
    std::vector<std::string> c = code("f() local a; local b");
    EXPECT_EQ(count(ops("f() local a; local b"), "LOADNIL"), 1);
    EXPECT_THAT(c, ::testing::Contains("LOADNIL 0 1 0"));
    // A jump target in between keeps the loads apart.
    EXPECT_EQ(count(ops("f() local a; while g() do end local b"), "LOADNIL"), 2);
}

TEST_F(Compiler, ConstantFolding) {
    // The three instructions are LOADK for the folded 7, the store to the global and the final
    // RETURN.
    std::vector<std::string> c = code("x = 2 * 3 + 1");
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(ops("x = 2 * 3 + 1")[0], "LOADK");
    EXPECT_EQ(run("x = 2 * 3 + 1 return x"), "7");
    // Division and modulo by zero are left for run time, and so is an expression containing `0 /
    // 0`, so no infinity or NaN becomes a constant. `#1` is not folded either, because it has to
    // raise its error when the code runs.
    EXPECT_EQ(count(ops("x = 1 / 0"), "DIV"), 1);
    EXPECT_EQ(count(ops("x = 5 % 0"), "MOD"), 1);
    EXPECT_EQ(count(ops("x = 2 ^ 10 - -3 % 5"), "LOADK"), 1);
    EXPECT_EQ(count(ops("x = #1"), "LEN"), 1);
    EXPECT_EQ(count(ops("x = 0 / 0 * 1"), "DIV"), 1);
    // Modulo takes the sign of the divisor: `-3 % 5` is 2, so the first value is 1024 - 2 = 1022,
    // and `7 % -3` is -2. `5 % 0` is NaN, the one value that differs from itself, hence the last
    // true.
    EXPECT_EQ(run("return 2 ^ 10 - -3 % 5, -(-(2)), 7 % -3, 1/0 > 1e308, 5 % 0 ~= 5 % 0"),
              "1022, 2, -2, true, true");
    // Only the constant part of an expression folds.
    EXPECT_EQ(run("local a = 4 return a * 2 + 3 * 4"), "20");
}

TEST_F(Compiler, NegativeZeroKeepsItsSignBesideZero) {
    // 0 and -0 compare equal, so a constant lookup by value alone would give both the entry of
    // whichever came first. Both orders are tried for that reason, and `1/a` makes the sign
    // visible as inf or -inf. As table keys the two are still the same, so `t[0]` finds what
    // `t[-0]` stored.
    const Case cases[] = {
        {"local a = -0 local b = 0 return 1/a, 1/b, a, b", "-inf, inf, -0, 0"},
        {"local b = 0 local a = -0 return 1/a, 1/b", "-inf, inf"},
        {"local a = 0 * -1 local b = 0 return 1/a, 1/b", "-inf, inf"},
        {"local t = {} t[-0] = 'z' return 1/-0, t[0], 1/0", "-inf, 'z', inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.src), c.expected) << c.src;
}

TEST_F(Compiler, ConcatChainUsesOneInstruction) {
    std::vector<std::string> c = code("local a, b, c = 'x', 'y', 'z' local d = a .. b .. c");
    EXPECT_EQ(count(ops("local a, b, c = 'x', 'y', 'z' local d = a .. b .. c"), "CONCAT"), 1);
    // The locals hold registers 0 to 2, and CONCAT works on a run of consecutive registers, so the
    // operands are copied to 3, 4 and 5. The result goes to 3, which becomes `d`.
    EXPECT_THAT(c, ::testing::Contains("CONCAT 3 3 5"));
    EXPECT_EQ(run("local a, b, c = 'x', 'y', 'z' return a .. b .. c .. 1 .. 2"), "'xyz12'");
}

TEST_F(Compiler, ConditionsBecomePlainTests) {
    std::vector<std::string> notx = ops("if not x then y = 1 end");
    // In a condition, `not` only swaps the two branches, so no boolean has to be computed.
    EXPECT_EQ(count(notx, "NOT"), 0);
    EXPECT_EQ(count(notx, "TEST"), 1);
    std::vector<std::string> both = ops("local a, b if a and b then y = 1 end");
    // A condition needs the jump and not the value, so the plain TEST is enough. TESTSET, which
    // also copies the operand, is for `and` and `or` whose result is kept.
    EXPECT_EQ(count(both, "TEST"), 2);
    EXPECT_EQ(count(both, "TESTSET"), 0);
    // A value-keeping and writes straight into the local.
    std::vector<std::string> keep = code("local x, a, b x = a and b");
    // Register 0 is `x` and register 1 is `a`. When `a` is false or nil it is copied into `x` and
    // the load of `b` is jumped over.
    EXPECT_THAT(keep, ::testing::Contains("TESTSET 0 1 0"));
    EXPECT_EQ(count(ops("local x, a, b x = a and b"), "LOADBOOL"), 0);
    // A comparison as a value: the LOADBOOL pair.
    std::vector<std::string> cmp = code("local a, b local x = a < b");
    // If `a < b` holds, the jump after LT leads to the LOADBOOL that stores true. Otherwise that
    // jump is skipped and `LOADBOOL 2 0 1` stores false, its last operand skipping the instruction
    // that would overwrite it with true.
    EXPECT_THAT(cmp, ::testing::Contains("LT 1 0 1"));
    EXPECT_THAT(cmp, ::testing::Contains("LOADBOOL 2 0 1"));
    EXPECT_THAT(cmp, ::testing::Contains("LOADBOOL 2 1 0"));
    // a > b is b < a.
    EXPECT_THAT(code("local a, b local x = a > b"), ::testing::Contains("LT 1 1 0"));
}

TEST_F(Compiler, CallsAndReturns) {
    std::vector<std::string> tail = ops("return f(x)");
    EXPECT_EQ(count(tail, "TAILCALL"), 1);
    EXPECT_EQ(count(tail, "CALL"), 0);
    // Parentheses cut the call to one result, which is further work after the call, so it cannot
    // be a tail call.
    std::vector<std::string> one = code("return (f(x))");
    EXPECT_EQ(count(ops("return (f(x))"), "TAILCALL"), 0);
    // Argument and result counts are encoded plus one, and 0 means "up to the top of the stack".
    // `CALL 0 2 2` passes one argument and keeps one result, `CALL 0 1 1` does neither, and `CALL
    // 0 0 1` passes on whatever `g()` returned. `VARARG 0 3 0` likewise fetches two values.
    EXPECT_THAT(one, ::testing::Contains("CALL 0 2 2"));
    EXPECT_THAT(one, ::testing::Contains("RETURN 0 2 0"));
    EXPECT_THAT(code("f()"), ::testing::Contains("CALL 0 1 1"));
    EXPECT_THAT(code("return f()"), ::testing::Contains("RETURN 0 0 0"));
    EXPECT_THAT(code("f(g())"), ::testing::Contains("CALL 0 0 1"));
    EXPECT_EQ(count(ops("o:m(1)"), "SELF"), 1);
    EXPECT_THAT(code("local a, b = ..."), ::testing::Contains("VARARG 0 3 0"));
    EXPECT_THAT(code("return ..."), ::testing::Contains("VARARG 0 0 0"));
}

TEST_F(Compiler, LoopsAndClosures) {
    std::vector<std::string> num = ops("for i = 1, 2 do end");
    EXPECT_EQ(count(num, "FORPREP"), 1);
    EXPECT_EQ(count(num, "FORLOOP"), 1);
    std::vector<std::string> gen = code("for k, v in next, t do end");
    EXPECT_THAT(gen, ::testing::Contains("TFORLOOP 0 0 2"));
    // Upvalue pseudo-instructions: a local of this function and an upvalue of it.
    ASSERT_EQ(load("local a local function f() local b = a return function() return a, b end end"), "");
    // After each CLOSURE comes one pseudo-instruction per upvalue, in order: MOVE captures a local
    // of the enclosing function, GETUPVAL passes on one of its upvalues. For the inner function
    // `a` is already an upvalue of `f`, while `b` is its local in register 0.
    std::string text = disassemble(mainProto());
    lua_pop(L, 1);
    EXPECT_THAT(text, HasSubstr("CLOSURE 1 0\nMOVE 0 0 0\n"));
    EXPECT_THAT(text, HasSubstr("CLOSURE 1 0\nGETUPVAL 0 0 0\nMOVE 0 0 0\n"));
    // break out of a repeat whose body local is captured closes it first.
    std::vector<std::string> rep =
        ops("repeat local x = 1 f = function() return x end if g then break end until h");
    ASSERT_GE(count(rep, "CLOSE"), 1);
    bool close_before_jmp = false;
    // Writing the bound as `i + 1 < size` covers the read of the next entry and also avoids
    // wrapping when the list is empty.
    for (size_t i = 0; i + 1 < rep.size(); i++) close_before_jmp |= rep[i] == "CLOSE" && rep[i + 1] == "JMP";
    EXPECT_TRUE(close_before_jmp);
}

TEST_F(Compiler, ConstructorsFlushEvery50Items) {
    // The 120 items are stored as 50 + 50 + 20, and the last SETLIST operand is the block number
    // counted from 1. The size hint 39 is 00100 111 in binary: exponent 4 and mantissa 7, which
    // decode to (8 + 7) * 2^3 = 120.
    std::vector<std::string> c = code("t = {" + repeat("1,", 120) + "x = 1}");
    EXPECT_EQ(count(ops("t = {" + repeat("1,", 120) + "x = 1}"), "SETLIST"), 3);
    EXPECT_THAT(c, ::testing::Contains("SETLIST 0 50 1"));
    EXPECT_THAT(c, ::testing::Contains("SETLIST 0 50 2"));
    EXPECT_THAT(c, ::testing::Contains("SETLIST 0 20 3"));
    // Size hints as floating-point bytes: 120 list items encode as 39, one record item as 1.
    EXPECT_EQ(c[0], "NEWTABLE 0 39 1");
    // A call in last position supplies an unknown number of items, so the count operand is 0,
    // meaning up to the top of the stack.
    EXPECT_THAT(code("t = {f()}"), ::testing::Contains("SETLIST 0 0 1"));
}

TEST_F(Compiler, SetListBeyond511BlocksCarriesTheBlockWord) {
    // 512 blocks of 50 items are the smallest number of full blocks that overflows the 9-bit
    // operand, whose maximum is 511. The operand then becomes 0 and the word after the instruction
    // holds the plain block number. `t[25551]` is the first item of block 512, as 511 * 50 + 1 =
    // 25551, so a wrong block number would show there.
    const int items = 512 * 50;
    std::string src =
        "local t = {" + repeat("7,", items - 1) + "9} return #t, t[25551], t[" + std::to_string(items) + "]";
    ASSERT_EQ(load(src), "");
    const Proto* p = mainProto();
    int found = -1;
    // Stopping one short of the end guarantees that `found + 1` is a readable word.
    for (int pc = 0; pc + 1 < p->sizecode; pc++) {
        std::string ins = disassembleInstruction(p->code[pc]);
        // `rfind` with position 0 is a starts-with test, and the second half picks the SETLIST
        // whose last operand is 0, the form followed by an extra word.
        if (ins.rfind("SETLIST ", 0) == 0 && ins.substr(ins.rfind(' ')) == " 0") found = pc;
    }
    ASSERT_GE(found, 0);
    EXPECT_EQ(p->code[found + 1], 512u);
    lua_pop(L, 1);
    EXPECT_EQ(run(src), "25600, 7, 9");
}

TEST_F(Compiler, LineInformation) {
    EXPECT_EQ(run("local t = nil\n\nlocal y = t.x"), "error: t:3: attempt to index local 't' (a nil value)");
    EXPECT_EQ(run("local x = 1\nundefined(\n1)"),
              "error: t:2: attempt to call global 'undefined' (a nil value)");
    EXPECT_EQ(run("local o = {}\no:missing()"), "error: t:2: attempt to call method 'missing' (a nil value)");
    ASSERT_EQ(load("\nlocal function f()\n  return 1\nend\n"), "");
    const Proto* p = mainProto();
    ASSERT_EQ(p->sizep, 1);
    EXPECT_EQ(p->p[0]->linedefined, 2);
    EXPECT_EQ(p->p[0]->lastlinedefined, 4);
    EXPECT_EQ(p->linedefined, 0);
    lua_pop(L, 1);
}

// ---- Running compiled code ---------------------------------------------------------------

TEST_F(Compiler, Expressions) {
    // Power binds tighter than unary minus and groups to the right: `-2^2` is -4 and `2^3^2` is
    // 2^9 = 512. A call in the middle of a list gives one value and the last one gives all, so
    // `{f(), f()}` with three results each has 1 + 3 = 4 items. Many `and`/`or` cases use locals
    // as operands, so that nothing can be folded away at compile time.
    const Case cases[] = {
        {"return 1+2*3, (1+2)*3, 2^3^2, -2^2, 7 % 3, -7 % 3, 7/2", "7, 9, 512, -4, 1, 2, 3.5"},
        {"local x = 3 return 2^-x, -x^2, not nil == true, 1 + 2 .. x, 2 * x ^ 2, 5 - x - 1, 2 ^ x ^ 0",
         "0.125, -9, true, '33', 18, 1, 2"},
        {"local a, b = 1, 2 return a < b and b < 3, a > b or b > a and 'r', not a and 1 or 2",
         "true, 'r', 2"},
        {"local a, b = 7, -3 return a + b, a - b, a * b, a / 2, a % b, a ^ 2, -a",
         "4, 10, -21, 3.5, -2, 49, -7"},
        {"local a, b = 1, 2 return a < b, a <= b, a > b, a >= b, a == b, a ~= b",
         "true, true, false, false, false, true"},
        {"local a, b = 'a', 'b' return a < b, a >= b, a == 'a'", "true, false, true"},
        {"local a, b = nil, 2 return a and b, a or b, not a, b and 3 or 4, a and 3 or 4, false or nil",
         "nil, 2, true, 3, 4, nil"},
        {"local x, a, b = 0, 1, 2 x = a and b local y = a or b return x, y", "2, 1"},
        {"local x, a, b = 0, false, 2 x = a and b local y = a or b return x, y", "false, 2"},
        {"local a = 5 local y = a < 3 local z = not (a < 3) return y, z", "false, true"},
        {"local a, b = 1, 2 a = a and b local c, d = false, 2 c = c and d return a, c", "2, false"},
        {"local a, b = nil, 2 a = a or b local c = 3 c = c or b return a, c", "2, 3"},
        {"local a, b = 1, nil return (a or b) and 'yes' or 'no', (b and a) and 'yes' or 'no'", "'yes', 'no'"},
        {"return not nil, not 0, not not false, not 'x'", "true, false, false, false"},
        {"local t = {1, 2, 3} return #t, #'abcd'", "3, 4"},
        {"local t = {x = 1, ['y'] = 2, 3; 4, [10] = 5} return t.x, t.y, t[1], t[2], t[10]", "1, 2, 3, 4, 5"},
        {"local t = {a = {b = {c = 'deep'}}} return t.a.b.c, t['a']['b'].c", "'deep', 'deep'"},
        {"local t = {} t[true] = 1 t[false] = 2 return t[true], t[false], t[1 == 1]", "1, 2, 1"},
        {"local function f() return 1, 2, 3 end local t, u, v = {f()}, {f(), f()}, {(f())} return #t, #u, #v",
         "3, 4, 1"},
        {"local function f() return 1, 2 end local t = {f(), x = 1, f()} return #t, t[1], t[3]", "3, 1, 2"},
        {"local x = 3 return -x, - -x, x - -x", "-3, 3, 6"},
        {"local s = 'a' return s .. 1 .. 2.5, 1 .. ''", "'a12.5', '1'"},
        {"local a, b, c = 1, 2, 3 return a + b * c ^ 2 / a - c % 2", "18"},
        {"local a, b = 2, 3 return a .. b == '23', 1 < 2 == true", "true, true"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.src), c.expected) << c.src;
}

TEST_F(Compiler, Statements) {
    // In `i, t[i] = i + 1, 20` the index is taken before `i` changes, so `t[1]` is set and `t[2]`
    // stays nil; the compiler must save the old `i` first. Assigning to a loop variable does not
    // alter the hidden counter, so the loop with `i = 10` still ends at 3. `until k >= 2` sees the
    // local declared in the body it closes.
    const Case cases[] = {
        {"local a, b, c = 1 return a, b, c", "1, nil, nil"},
        // Locals declared first in a function rely on the call having cleared their registers.
        {"local function f(a) local b, c return b, c end local x = 9 f(1, 2, 3) return f(1, 2, 3)",
         "nil, nil"},
        {"local a, b = 1, 2, 3 return a, b", "1, 2"},
        {"local function f() return 1, 2 end local a, b, c = f() return a, b, c", "1, 2, nil"},
        {"local function f() return 1, 2 end local a, b, c = f(), 10 return a, b, c", "1, 10, nil"},
        {"local n = 0 local function f() n = n + 1 return n end local a = 1, f() return a, n", "1, 1"},
        {"local a, b = 1, 2 a, b = b, a return a, b", "2, 1"},
        {"local t = {} local i = 1 i, t[i] = i + 1, 20 return i, t[1], t[2]", "2, 20, nil"},
        {"local t = {} local k = 'x' t[k], k = 1, 'y' return t.x, t.y, k", "1, nil, 'y'"},
        {"x = 5 y = x * 2 return y", "10"},
        {"x = 7 local x = x + 1 return x", "8"},
        {"local x = 1 do local x = 2 end return x", "1"},
        {"local function f(x) if x < 0 then return 'neg' elseif x == 0 then return 'zero' else return 'pos' "
         "end end "
         "return f(-1), f(0), f(1)",
         "'neg', 'zero', 'pos'"},
        {"local r = '' if nil then r = 'a' elseif false then r = 'b' end return r", "''"},
        {"local s = 0 for i = 1, 10 do s = s + i end return s", "55"},
        {"local s = 0 for i = 10, 1, -3 do s = s + i end return s", "22"},
        {"local n = 0 for i = 0, 1, 0.25 do n = n + 1 end return n", "5"},
        {"local n = 0 for i = 1, 0 do n = n + 1 end return n", "0"},
        {"local last for i = 1, 3 do last = i i = 10 end return last", "3"},
        {"local s = 0 for i = '1', '3' do s = s + i end return s", "6"},
        {"local function iter(t, i) i = i + 1 local v = t[i] if v then return i, v end end "
         "local s = 0 for i, v in iter, {10, 20, 30}, 0 do s = s + i * v end return s",
         "140"},
        {"local function range(n) local i = 0 return function() i = i + 1 if i <= n then return i end end "
         "end "
         "local s = 0 for i in range(5) do if i == 4 then break end s = s + i end return s",
         "6"},
        {"local i, s = 0, 0 while i < 5 do i = i + 1 if i == 2 then break end s = s + i end return i, s",
         "2, 1"},
        {"local i = 0 repeat i = i + 1 until i >= 3 return i", "3"},
        {"local n = 0 repeat local k = n n = n + 1 until k >= 2 return n", "3"},
        {"local n = 0 for i = 1, 3 do for j = 1, 3 do if j > i then break end n = n + 1 end end return n",
         "6"},
        {"local t = {} t.a = {} t.a.b = 5 t['c'] = t.a.b + 1 return t.a.b, t.c", "5, 6"},
        // A number cannot be called: the parenthesis on the next line starts a new statement.
        {"local n = 0 local function f() n = n + 1 end x = 1\n(f)() return n", "1"},
        {"do return 1 end", "1"},
        {"local function f() return end return f()", ""},
        {"return;", ""},
        {"local a = 1; local b = 2; return a + b;", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.src), c.expected) << c.src;
}

TEST_F(Compiler, FunctionsUpvaluesAndVarargs) {
    // Each loop pass makes a new variable, so closures stored in different passes keep their own
    // values, while two closures from one call share one. 100000 nested `return loop(n - 1)` calls
    // finish because a tail call reuses its frame. The table `arg` exists only in functions that
    // do not use `...` themselves; in the others the name is a global, here nil.
    const Case cases[] = {
        {"local function mk() local n = 0 return function() n = n + 1 return n end end "
         "local c = mk() c() c() return c(), mk()()",
         "3, 1"},
        {"local a = 1 local function f() return function() a = a + 1 return a end end local g = f() g() "
         "return g(), a",
         "3, 3"},
        {"local fs = {} for i = 1, 3 do fs[i] = function() return i end end return fs[1](), fs[2](), fs[3]()",
         "1, 2, 3"},
        {"local fs, i = {}, 0 while true do i = i + 1 local j = i fs[i] = function() return j end "
         "if i == 3 then break end end return fs[1](), fs[3]()",
         "1, 3"},
        {"local fs, i = {}, 0 repeat i = i + 1 local j = i fs[i] = function() return j end until j >= 3 "
         "return fs[1](), fs[2](), fs[3]()",
         "1, 2, 3"},
        {"local function it(t, i) i = i + 1 if t[i] then return i, t[i] end end "
         "local fs = {} for k, v in it, {5, 6}, 0 do fs[k] = function() return v end end return fs[1](), "
         "fs[2]()",
         "5, 6"},
        {"local function shared() local x = 0 return function() x = x + 1 return x end, function() return x "
         "end end "
         "local inc, get = shared() inc() inc() return get()",
         "2"},
        {"local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end return fact(10)",
         "3628800"},
        {"local function f() return f end return f() == f", "true"},
        {"local function loop(n) if n == 0 then return 'done' end return loop(n - 1) end return loop(100000)",
         "'done'"},
        {"local function f() return 1, 2, 3 end return (f())", "1"},
        {"local function f(...) local a, b = ... return a, b end return f(1, 2, 3)", "1, 2"},
        {"local function f(...) return ... end return f(1, nil, 3)", "1, nil, 3"},
        {"local function f(...) local t = {...} return #t, t[3] end return f(1, 2, 3)", "3, 3"},
        {"local function f(a, ...) return a, (...) end return f(1, 2, 3)", "1, 2"},
        {"local function f(...) return arg.n, arg[1], arg[2] end return f(5, 6)", "2, 5, 6"},
        {"local function f(...) local t = {...} return arg end return f(1)", "nil"},
        {"local function f(a, b) return a, b end return f(1), f(1, 2, 3)", "1, 1, 2"},
        {"local obj = {v = 10} function obj:get(d) return self.v + d end function obj.plain(x) return x end "
         "return obj:get(5), obj.plain(7), obj.get(obj, 1)",
         "15, 7, 11"},
        {"local a = {b = {c = {v = 3}}} function a.b.c:m(x) return self.v * x end return a.b.c:m(2)", "6"},
        {"function g(x) return x + 1 end return g(1)", "2"},
        {"local function id(x) return x end return id'abc', id{5}[1], id[[long]]", "'abc', 5, 'long'"},
        {"local s = {} function s.f(...) return ... end return s.f(1, 2)", "1, 2"},
        {"local t = setmetatable and 1 or 2 return t", "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.src), c.expected) << c.src;
}

TEST_F(Compiler, MainChunkReceivesArguments) {
    // With 1 and "two" passed, the results are `b`, `a` and then both varargs: "two", 1, 1, "two".
    // Naming the parameters does not use up the varargs.
    ASSERT_EQ(load("local a, b = ... return b, a, ..."), "");
    lua_pushnumber(L, 1);
    lua_pushstring(L, "two");
    ASSERT_EQ(lua_pcall(L, 2, LUA_MULTRET, 0), 0);
    ASSERT_EQ(lua_gettop(L), 4);
    EXPECT_EQ(render(1) + render(2) + render(3) + render(4), "'two'11'two'");
}

TEST_F(Compiler, GlobalsGoThroughTheEnvironment) {
    ASSERT_EQ(load("counter = (counter or 0) + 1 return counter"), "");
    // Each call consumes its function, so a copy is kept for the second one. The first run finds
    // no `counter` and stores 1; the second reads that through the same environment and gives 2.
    lua_pushvalue(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_getglobal(L, "counter");
    EXPECT_EQ(lua_tonumber(L, -1), 2);
}

// ---- Robustness --------------------------------------------------------------------------

const char* const kCorpus[] = {
    "local t = {1, 2, x = 'a', ['y'] = {3}} for i = 1, #t do t[i] = t[i] * 2 end return t.x .. t[1]",
    "local function f(a, b, ...) local c = {...} return a and b or #c, (...) end return f(1, nil, 3, 4)",
    "local o = {n = 0} function o:inc(d) self.n = self.n + (d or 1) return self end return o:inc():inc(2).n",
    "local s = 0 for k, v in function(t, i) i = i + 1 if t[i] then return i, t[i] end end, {5, 6}, 0 do "
    "s = s + k * v end while s > 10 do s = s - 3 if s == 11 then break end end repeat s = s + 1 until s > 20 "
    "return s",
    "local a, b = 1, 2 a, b = b, a if not (a < b) and a ~= b then return [==[long]==] .. a .. -b else return "
    "'\\65\\n' end",
    "local x = 0 local function g() x = x + 1 return function() return x end end return g()(), #'abc', 2^3 % "
    "5",
};

// Random edits of valid chunks either compile to code that the verifier accepts and that runs
// or fails cleanly, or fail with a syntax error; nothing crashes.
TEST_F(Compiler, MutatedSourcesFailCleanly) {
    const std::string alphabet = "()[]{}=.,;:'\"-+*/%^#<>~ \n\\0123456789abcdefxyz_";
    const char* const words[] = {"end", "function", "local", "return", "...", "[[",
                                 "]]",  "--",       "=",     "break",  "do"};
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 rng(12345);
    int compiled = 0, failed = 0;
    for (int round = 0; round < 4000; round++) {
        // The rounds take the six chunks in turn, so each is mutated several hundred times.
        std::string src = kCorpus[round % (sizeof(kCorpus) / sizeof(kCorpus[0]))];
        int edits = 1 + static_cast<int>(rng() % 4);
        // Erasing can leave the text empty, and `rng() % src.size()` would then divide by zero.
        for (int e = 0; e < edits && !src.empty(); e++) {
            size_t pos = rng() % src.size();
            switch (rng() % 4) {
                case 0:
                    src[pos] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    src.erase(pos, 1 + rng() % 3);
                    break;
                case 2:
                    src.insert(pos, words[rng() % (sizeof(words) / sizeof(words[0]))]);
                    break;
                default:
                    // Repeats up to seven characters in place, which yields doubled operators,
                    // brackets and parts of names.
                    src.insert(pos, src.substr(pos, rng() % 8));
                    break;
            }
        }
        std::string msg = load(src);
        if (msg.empty()) {
            compiled++;
            // Run it too, stopped by an instruction budget: the code never misbehaves.
            lua_sethook(
                L, [](lua_State* L, lua_Debug*) { luaL_error(L, "budget"); }, LUA_MASKCOUNT, 20000);
            // The count hook raises an error after 20000 instructions, so a mutant with an endless
            // loop ends as a run-time error. The hook is removed afterwards so it cannot fire in
            // later work on this state. Globals that a mutant sets do stay for the rounds after
            // it.
            int status = lua_pcall(L, 0, 0, 0);
            lua_sethook(L, nullptr, 0, 0);
            EXPECT_TRUE(status == 0 || status == LUA_ERRRUN) << status;
            // Drops the error value that a failed call leaves. A failed load has already popped
            // its message, so each round ends with an empty stack, as the last check confirms.
            lua_settop(L, 0);
        } else {
            failed++;
            EXPECT_EQ(msg.rfind("t:", 0), 0u) << msg;
        }
        // The EXPECT checks, including those inside `load`, only record a failure. This turns the
        // first one into a stop and prints the source that caused it.
        ASSERT_FALSE(HasFailure()) << src;
    }
    EXPECT_GT(compiled, 0);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Every prefix of a valid chunk compiles or fails with a syntax error.
TEST_F(Compiler, TruncatedSourcesFailCleanly) {
    for (const char* full : kCorpus) {
        std::string src(full);
        // The lengths run from 0, the empty chunk, which compiles, to one character short of the
        // full text.
        for (size_t n = 0; n < src.size(); n++) {
            std::string msg = load(src.substr(0, n));
            if (msg.empty()) lua_pop(L, 1);
            ASSERT_FALSE(HasFailure()) << src.substr(0, n);
        }
    }
}

// With a collection at every check, everything the compiler holds must stay anchored: the
// strings of names and literals read while a nested function closes, the prototypes under
// construction and their constant tables.
TEST_F(Compiler, CompilesWhileTheCollectorRunsConstantly) {
    // A pause of 0 starts the next collection cycle as soon as one ends, and the large step
    // multiplier makes each step do a great deal of work. An object left unanchored is then likely
    // to be freed while the compiler still needs it.
    lua_gc(L, LUA_GCSETPAUSE, 0);
    lua_gc(L, LUA_GCSETSTEPMUL, 100000);
    for (const char* src : kCorpus) EXPECT_THAT(run(src), ::testing::Not(HasSubstr("error"))) << src;
    std::string src;
    for (int i = 0; i < 40; i++) {
        std::string n = std::to_string(i);
        // For i = 0 the line is `f0 = function() return 'v0' end name0 = 'lit0' .. f0()`, so
        // `name0` becomes 'lit0v0'. The name right after `end` is read while the function is still
        // being closed, and every line brings strings not seen before.
        src += "f" + n + " = function() return 'v" + n + "' end name" + n + " = 'lit" + n + "' .. f" + n +
               "()\n";
    }
    src += "return name0, name39, f7()";
    EXPECT_EQ(run(src), "'lit0v0', 'lit39v39', 'v7'");
    // The name after 'end' is read before the function closes, and more strings are interned
    // before the name becomes a constant.
    EXPECT_EQ(run("local function f() end freshname 'argument'"),
              "error: t:1: attempt to call global 'freshname' (a nil value)");
}

// A reader that produces 2^31 line breaks without holding them: the line counter stops at its
// limit.
TEST_F(Compiler, TooManyLines) {
#if defined(__SANITIZE_THREAD__)
    // Two billion lines take minutes under the thread checker, and the test has no threads to check.
    GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
    // 2049 blocks of 2^20 breaks are 2^31 + 2^20 lines, just past the range of a 32-bit signed
    // counter, while only one block of 1 MiB is in memory.
    struct Lines {
        std::string block = std::string(1 << 20, '\n');
        long left = 2049;
    };
    auto reader = [](lua_State*, void* ud, size_t* size) -> const char* {
        auto* f = static_cast<Lines*>(ud);
        // The same block is returned on every call, which works because it stays unchanged for as
        // long as `lines` exists. A null pointer with size 0 ends the source.
        if (f->left-- <= 0) {
            *size = 0;
            return nullptr;
        }
        *size = f->block.size();
        return f->block.data();
    };
    Lines lines;
    ASSERT_EQ(lua_load(L, reader, &lines, "=t"), LUA_ERRSYNTAX);
    // The counter stops at 2^31 - 3, a little below the largest int, so the line in the message is
    // still positive.
    EXPECT_EQ(std::string(lua_tostring(L, -1)), "t:2147483645: chunk has too many lines");
}

// ---- Debug information -------------------------------------------------------------------

// Names of the locals active at pc, in register order.
std::string activeLocals(const Proto* p, int pc) {
    std::string out;
    // `getLocalName` is asked for the first, second and further active local until it returns
    // null, which ends the loop. No active local gives "".
    for (int n = 1; const char* name = getLocalName(p, n, pc); n++)
        out += (n > 1 ? " " : "") + std::string(name);
    return out;
}

TEST_F(Compiler, LocalRecordsFollowScopes) {
    // local x = x: the new x is active only after the statement.
    ASSERT_EQ(load("local x = 1 local y = x do local z end local w"), "");
    const Proto* p = mainProto();
    // Instruction 0 loads 1 for `x` and instruction 1 copies it for `y`, so each name appears one
    // instruction after the code that computes its value. Until then the register does not yet
    // hold the variable.
    EXPECT_EQ(activeLocals(p, 0), "");
    EXPECT_EQ(activeLocals(p, 1), "x");
    EXPECT_EQ(activeLocals(p, 2), "x y");
    ASSERT_GE(p->sizelocvars, 4);
    EXPECT_EQ(std::string(p->locvars[2].varname->data()), "z");
    EXPECT_EQ(std::string(p->locvars[3].varname->data()), "w");
    EXPECT_LE(p->locvars[2].endpc, p->locvars[3].startpc);  // z is dead before w
    lua_pop(L, 1);
    // A local function is named from the instruction after its closure.
    ASSERT_EQ(load("local function f() end g()"), "");
    p = mainProto();
    EXPECT_EQ(activeLocals(p, 0), "");
    EXPECT_EQ(activeLocals(p, 1), "f");
    lua_pop(L, 1);
    // The hidden loop state has its own names.
    ASSERT_EQ(load("for i = 1, 2 do local j end for k, v in g do end"), "");
    p = mainProto();
    std::string names;
    // Records stand in order of declaration and remain after their scope ends, so both loops are
    // listed, each with its three hidden variables before the visible ones.
    for (int i = 0; i < p->sizelocvars; i++) names += std::string(p->locvars[i].varname->data()) + ";";
    EXPECT_EQ(names, "(for index);(for limit);(for step);i;j;(for generator);(for state);(for control);k;v;");
    lua_pop(L, 1);
    // Upvalue names, and the hidden self and arg parameters.
    ASSERT_EQ(load("local a, b function t:m(...) return a, b end"), "");
    p = mainProto();
    ASSERT_EQ(p->sizep, 1);
    const Proto* m = p->p[0];
    ASSERT_EQ(m->sizeupvalues, 2);
    EXPECT_EQ(std::string(m->upvalues[0]->data()) + std::string(m->upvalues[1]->data()), "ab");
    EXPECT_EQ(activeLocals(m, 0), "self arg");
    // `self` counts as a parameter and `arg` does not, although both are active from the first
    // instruction.
    EXPECT_EQ(m->numparams, 1);
    // The method takes `...` but never uses it, so the flag asking for the `arg` table stays set.
    // The main chunk is vararg too, but has no `arg`.
    EXPECT_EQ(m->is_vararg, VARARG_HASARG | VARARG_ISVARARG | VARARG_NEEDSARG);
    EXPECT_EQ(p->is_vararg, VARARG_ISVARARG);
    lua_pop(L, 1);
}

TEST_F(Compiler, RuntimeErrorsNameTheVariables) {
    // Upvalue and local names come from debug records, field and global names from the constants
    // the instruction uses. A table built in place has no name, so the concatenation message gives
    // only its type.
    const Case cases[] = {
        {"local t local function f() return t.x end return f()",
         "error: t:1: attempt to index upvalue 't' (a nil value)"},
        {"local t = {} return t.a.b", "error: t:1: attempt to index field 'a' (a nil value)"},
        {"return undefinedvar.x", "error: t:1: attempt to index global 'undefinedvar' (a nil value)"},
        {"local s = 'x' .. {}", "error: t:1: attempt to concatenate a table value"},
        {"local a = {}\nlocal b = 1 +\na",
         "error: t:3: attempt to perform arithmetic on local 'a' (a table value)"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.src), c.expected) << c.src;
}

// A reader that hands out one byte per call: tokens and line breaks split across blocks.
TEST_F(Compiler, SourceReadOneByteAtATime) {
    // `pos` is the index of the next byte to hand out; the reader advances it, so a `Feed` serves
    // one load only.
    struct Feed {
        std::string text;
        size_t pos = 0;
    };
    auto reader = [](lua_State*, void* ud, size_t* size) -> const char* {
        auto* f = static_cast<Feed*>(ud);
        if (f->pos >= f->text.size()) {
            *size = 0;
            return nullptr;
        }
        *size = 1;
        // The pointer refers into `text`, which is not changed during the load, so the byte stays
        // readable after the call returns.
        return f->text.data() + f->pos++;
    };
    for (const char* src : kCorpus) {
        std::string whole = run(src);
        // The added ending splits a `\r\n` pair, a `--` and the long brackets across calls. It
        // contains only breaks and a comment, so the results must equal those of the plain source.
        Feed feed{std::string(src) + "\r\n-- trailing [[comment]]\r\n"};
        ASSERT_EQ(lua_load(L, reader, &feed, "=t"), 0) << src;
        ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
        std::string out;
        // `run` restored the stack before this load, so the results start at index 1 and can be
        // joined the way `run` joins them.
        for (int i = 1; i <= lua_gettop(L); i++) out += (i > 1 ? ", " : "") + render(i);
        lua_settop(L, 0);
        EXPECT_EQ(out, whole) << src;
    }
    // The reader reports the end on its very first call, and an empty chunk is still valid.
    Feed empty{""};
    EXPECT_EQ(lua_load(L, reader, &empty, "=t"), 0);
}

// ---- Allocation failures -----------------------------------------------------------------

struct FailingAlloc {
    long countdown = -1;  // allocations left before failing; -1 never fails
};

void* failingAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* a = static_cast<FailingAlloc*>(ud);
    // Lua's allocator contract uses a new size of 0 to free a block and expects null in return.
    // Freeing thus never touches the countdown.
    if (nsize == 0) {
        free(ptr);
        return nullptr;
    }
    // Only growth can fail, since Lua assumes that shrinking a block succeeds. With a countdown of
    // 2, two growing requests pass and the third fails. The decrement then leaves -1, so there is
    // one failure and later requests succeed.
    if (nsize > osize && a->countdown >= 0 && a->countdown-- == 0) return nullptr;
    return realloc(ptr, nsize);
}

// Every allocation of a compile may fail: the load then reports the memory error, and the
// state stays usable and frees everything when closed.
TEST(CompilerMemory, EveryAllocationFailureIsReported) {
    const std::string src =
        "local function f(a, ...) local u = {...} return function() return a .. #u end end "
        "for i = 1, 2 do local g = f(i, 1) end local t = {" +
        repeat("'s', ", 60) + "} return #t";
    int failures = 0;
    // Attempt `n` lets `n` allocations pass and fails the next one. The loop has no bound of its
    // own: it ends when the compile needs no more than `n` allocations and therefore succeeds.
    for (long n = 0;; n++) {
        FailingAlloc alloc;
        lua_State* L = lua_newstate(failingAlloc, &alloc);
        ASSERT_NE(L, nullptr);
        // The countdown is set only after the state exists, so the failures fall into the load and
        // not into creating the state.
        alloc.countdown = n;
        int status = luaL_loadbuffer(L, src.data(), src.size(), "=t");
        // The load may finish with part of the countdown left, and that remainder would otherwise
        // fail an allocation in the call or the second load.
        alloc.countdown = -1;
        if (status == 0) {
            // The first complete compile is also run: 60 strings fill more than one block of 50
            // and must all be counted.
            ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
            EXPECT_EQ(lua_tonumber(L, -1), 60);
            lua_close(L);
            break;
        }
        ASSERT_EQ(status, LUA_ERRMEM) << lua_tostring(L, -1);
        EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
        lua_settop(L, 0);
        ASSERT_EQ(luaL_loadbuffer(L, "return 1", 8, "=t"), 0);  // still usable
        lua_close(L);
        failures++;
        // Ends the test if the compile never gets through, since the loop would otherwise go on
        // forever.
        ASSERT_LT(n, 100000);
    }
    // Shows that the sweep really reached allocations inside the compile, and that it did not
    // succeed on the first few attempts.
    EXPECT_GT(failures, 10);
}

}  // namespace
