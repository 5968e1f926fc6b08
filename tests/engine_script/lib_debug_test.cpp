// Debug library: information, locals, upvalues, hooks, environments and tracebacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib_fixture.h"

namespace {

// Inspects running code through the debug library, with scripts that look at their own stack
// levels, locals, hooks and tracebacks. Level 0 is the debug function being called, level 1 the
// function that called it. Many expectations are line numbers inside the script strings, where
// each \n starts a new line, so adding or moving a line there changes the expected numbers. The
// last test sets its hook from C instead, to see how a script is told about it.
class DebugLibTest : public LibTest {};

TEST_F(DebugLibTest, RegistersFunctions) {
    const char* names[] = {"debug",       "getfenv",      "gethook",    "getinfo",  "getlocal",
                           "getregistry", "getmetatable", "getupvalue", "setfenv",  "sethook",
                           "setlocal",    "setmetatable", "setupvalue", "traceback"};
    // Only the type is looked up. Calling debug.debug would wait for console input.
    for (const char* name : names)
        EXPECT_EQ(eval(std::string("type(debug.") + name + ")"), "function") << name;
}

TEST_F(DebugLibTest, GetinfoFields) {
    EXPECT_EQ(
        run("local function f(a)\n"
            "  local info = debug.getinfo(1)\n"
            "  return info\n"
            "end\n"
            "local i = f()\n"
            "assert(i.currentline == 2, i.currentline)\n"
            "assert(i.linedefined == 1 and i.lastlinedefined == 4)\n"
            "assert(i.what == 'Lua' and i.source == '=test' and i.short_src == 'test')\n"
            "assert(i.name == 'f' and i.namewhat == 'local', tostring(i.name))\n"
            "assert(i.func == f and i.nups == 0)\n"
            "local c = debug.getinfo(print)\n"
            "assert(c.what == 'C' and c.source == '=[C]' and c.currentline == -1 and c.linedefined == -1)\n"
            "local m = debug.getinfo(1, 'S') assert(m.what == 'main' and m.func == nil)\n"
            "local l = debug.getinfo(f, 'L').activelines assert(l[2] and l[3] and not l[1])\n"
            "assert(debug.getinfo(100) == nil)\n"),
        "");
    EXPECT_EQ(eval("debug.getinfo(1, 'q')"), "error: test:1: bad argument #2 to 'getinfo' (invalid option)");
    // In the C API a leading '>' makes lua_getinfo take the function from the stack, so a script
    // may not pass it, with a level or with a function.
    EXPECT_EQ(eval("debug.getinfo(1, '>S')"), "error: test:1: bad argument #2 to 'getinfo' (invalid option)");
    EXPECT_EQ(eval("debug.getinfo(print, '>')"),
              "error: test:1: bad argument #2 to 'getinfo' (invalid option)");
    EXPECT_EQ(eval("debug.getinfo('x')"),
              "error: test:1: bad argument #1 to 'getinfo' (function or level expected)");
    // A coroutine that has not started has no active frame, so even level 0 gives nil. The thread
    // comes first and shifts the other arguments by one.
    EXPECT_EQ(eval("debug.getinfo(coroutine.create(function() end), 0, 'S')"), "nil");
}

TEST_F(DebugLibTest, LocalsAndUpvalues) {
    // Locals are numbered in order of declaration, parameters first: a is 1, b is 2 and c is 3,
    // holding 1 + 2 = 3. Setting local 3 changes c in the running frame and returns its name. up
    // is the only outer local that f uses, so it is upvalue 1, and after the change to 20 a new
    // call returns 20.
    EXPECT_EQ(run("local up = 10\n"
                  "local function f(a, b)\n"
                  "  local c = a + b\n"
                  "  local n1, v1 = debug.getlocal(1, 1)\n"
                  "  local n3, v3 = debug.getlocal(1, 3)\n"
                  "  assert(n1 == 'a' and v1 == 1 and n3 == 'c' and v3 == 3, tostring(n3))\n"
                  "  assert(debug.getlocal(1, 50) == nil)\n"
                  "  assert(debug.setlocal(1, 3, 99) == 'c' and c == 99)\n"
                  "  return up\n"
                  "end\n"
                  "f(1, 2)\n"
                  "local n, v = debug.getupvalue(f, 1) assert(n == 'up' and v == 10)\n"
                  "assert(debug.setupvalue(f, 1, 20) == 'up' and f(1, 2) == 20)\n"
                  "assert(debug.getupvalue(f, 2) == nil and debug.getupvalue(print, 1) == nil)\n"),
              "");
    // A level that does not exist raises, whereas a local index that does not exist just gives
    // nil.
    EXPECT_EQ(eval("debug.getlocal(50, 1)"),
              "error: test:1: bad argument #1 to 'getlocal' (level out of range)");
    // getlocal returns an explicit nil for a bad index, while the upvalue functions return no
    // value. In the middle of a list no value is filled up to one nil, but at the end it vanishes,
    // so three getupvalue calls show as "nil,nil".
    const EvalCase edges[] = {
        {"debug.getlocal(1, 0), debug.getlocal(1, -3)", "nil,nil"},
        {"(function() local u = 1 local f = function() return u end "
         "return debug.getupvalue(f, 0), debug.getupvalue(f, -1), debug.getupvalue(f, 1000) end)()",
         "nil,nil"},
        {"(function() local u = 1 local f = function() return u end return debug.setupvalue(f, 0, 2) end)()",
         ""},
        {"select('#', debug.traceback('m', -3))", "1"},
    };
    EXPECT_EVAL_CASES(edges);
    EXPECT_EQ(eval("debug.setlocal(50, 1, 0)"),
              "error: test:1: bad argument #1 to 'setlocal' (level out of range)");
}

TEST_F(DebugLibTest, EnvironmentsMetatablesAndRegistry) {
    // The order matters. The metatable set on 1 applies to numbers in general, so (5).answer reads
    // through it, and the next case removes it again so that later ones see plain numbers.
    // debug.setmetatable returns true here, not the object it changed.
    const EvalCase cases[] = {
        {"debug.getmetatable(1), type(debug.getmetatable(''))", "nil,table"},
        {"debug.setmetatable(1, {__index = function(n, k) return k end})", "true"},
        {"(5).answer", "answer"},
        {"debug.setmetatable(1, nil)", "true"},
        {"debug.setmetatable({}, 1)",
         "error: test:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"debug.getfenv(print) == _G, debug.getfenv(1)", "true,nil"},
        {"debug.setfenv(1, {})", "error: test:1: 'setfenv' cannot change environment of given object"},
        {"(function() local f = function() return y end debug.setfenv(f, {y = 'env'}) return f() end)()",
         "env"},
        {"type(debug.getregistry()), debug.getregistry()._LOADED == package.loaded", "table,true"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(DebugLibTest, HooksSeeCallsLinesAndCounts) {
    EXPECT_EQ(
        run("local events = {}\n"
            "local function hook(ev, line) events[#events + 1] = ev .. ':' .. tostring(line) end\n"
            "local function g() return 1 end\n"
            "debug.sethook(hook, 'crl')\n"
            "g()\n"
            "debug.sethook()\n"
            "local s = table.concat(events, ' ')\n"
            "assert(s:find('line:5', 1, true) and s:find('call:nil', 1, true) and "
            "s:find('return:nil', 1, true) and s:find('line:3', 1, true), s)\n"
            "assert(debug.gethook() == nil)\n"
            "local n = 0\n"
            "debug.sethook(function(ev) n = n + 1 end, '', 10)\n"
            "for i = 1, 100 do end\n"
            "local f, mask, count = debug.gethook()\n"
            "debug.sethook()\n"
            "assert(n > 5 and mask == '' and count == 10, n)\n"
            "debug.sethook(hook, 'cr') local _, m = debug.gethook() debug.sethook() assert(m == 'cr', m)\n"),
        "");
}

TEST_F(DebugLibTest, TracebackShapes) {
    EXPECT_EQ(eval("debug.traceback('msg')"), "msg\nstack traceback:\n\ttest:1: in main chunk");
    EXPECT_EQ(eval("debug.traceback()"), "stack traceback:\n\ttest:1: in main chunk");
    // A message that is not a string is returned as it is, with no traceback added.
    EXPECT_EQ(eval("debug.traceback({})"), "table");
    // A level beyond the stack leaves only the heading.
    EXPECT_EQ(eval("debug.traceback('m', 50)"), "m\nstack traceback:");
    // Level 1 is lvl2 itself, named after the local it was called through. For another coroutine
    // the listing starts at its level 0, so yield appears first, and its body is shown by file and
    // line because no name is known for it.
    EXPECT_EQ(run("local function lvl2() return debug.traceback('x', 1) end\n"
                  "local t = lvl2()\n"
                  "assert(t == 'x\\nstack traceback:\\n\\ttest:1: in function \\'lvl2\\'\\n\\ttest:2: in "
                  "main chunk', t)\n"
                  "local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co)\n"
                  "local ct = debug.traceback(co)\n"
                  "assert(ct == 'stack traceback:\\n\\t[C]: in function \\'yield\\'\\n\\ttest:4: in function "
                  "<test:4>', ct)\n"),
              "");
}

// Level 0 is traceback itself, levels 1..n the recursive function, level n + 1 the main chunk.
TEST_F(DebugLibTest, LongTracebacksKeepHeadAndTail) {
    // The parentheses around rec(n - 1) prevent a tail call, so each step keeps its own frame. The
    // calls passed to eval are wrapped for the same reason.
    const char* fn = "function rec(n) if n == 1 then return debug.traceback() end return (rec(n - 1)) end";
    ASSERT_EQ(run(fn), "");
    // 23 levels (0..22): every level from 1 is shown
    std::string t23 = eval("(rec(21))");
    // 21 frames of rec and the main chunk make 22 entries, each preceded by a line break after the
    // heading.
    EXPECT_EQ(std::count(t23.begin(), t23.end(), '\n'), 22) << t23;
    EXPECT_EQ(t23.find("..."), std::string::npos);
    // 30 levels (0..29): levels 1-11, "...", levels 20-29
    std::string t30 = eval("(rec(28))");
    // 28 frames of rec, the main chunk and traceback make 30 levels, of which 20 and 29 are the
    // first and last after the gap.
    EXPECT_EQ(std::count(t30.begin(), t30.end(), '\n'), 11 + 1 + 10) << t30;
    size_t dots = t30.find("\n\t...\n");
    ASSERT_NE(dots, std::string::npos);
    // Searching from the dots onward proves that the main chunk is in the tail, not in the head.
    EXPECT_NE(t30.find("in main chunk", dots), std::string::npos);
    EXPECT_EQ(t30.substr(t30.size() - 13), "in main chunk");
    EXPECT_NE(t30.find("test:1: in function 'rec'\n\t...\n\ttest:1: in function 'rec'"), std::string::npos);
}

TEST_F(DebugLibTest, ExternalHookIsReported) {
    // A hook set from C has no Lua function that gethook could return, so a fixed text stands in
    // for it, followed by the mask and count given here. The hook is live while eval runs, hence
    // the empty body.
    lua_sethook(
        L, [](lua_State*, lua_Debug*) {}, LUA_MASKLINE, 0);
    EXPECT_EQ(eval("debug.gethook()"), "external hook,l,0");
    lua_sethook(L, nullptr, 0, 0);
}

}  // namespace
