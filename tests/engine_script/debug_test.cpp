// The debug interface (hooks, stack levels, function information, locals and upvalues) and
// the code verifier over hand-assembled prototypes.
#include <string>
#include <vector>

#include "engine_script/closure.h"
#include "engine_script/debug.h"
#include "engine_script/opcodes.h"
#include "engine_script/state.h"
#include "engine_script/stringtable.h"
#include "vm_fixture.h"

using namespace script;

namespace {

// Fixture for tests that record hook events. A test loads a chunk, installs recordHook for the
// event masks it wants, runs the chunk, removes the hook, and compares joined() with the expected
// sequence.
class DebugTest : public VmTest {
protected:
    // A hook is a plain function that receives only the state and the activation record, so it
    // reaches the running test's log through this static pointer. It is null until SetUp points it
    // at log, so recordHook must not run earlier.
    static std::vector<std::string>* events;

    static void recordHook(lua_State* L, lua_Debug* ar) {
        // Indexed directly by ar->event, so the order has to match the numbering of the LUA_HOOK
        // constants.
        static const char* names[] = {"call", "return", "line", "count", "tail return"};
        std::string e = names[ar->event];
        if (ar->event == LUA_HOOKLINE) e += " " + std::to_string(ar->currentline);
        // The record does not arrive with "what" filled in; the "S" query does that. A tail return
        // is left out because the frame it stands for was already replaced, so it is logged by its
        // bare name.
        if (ar->event == LUA_HOOKCALL || ar->event == LUA_HOOKRET) {
            lua_getinfo(L, "S", ar);
            e += std::string(" ") + ar->what;
        }
        events->push_back(e);
    }

    std::string joined() {
        std::string out;
        for (const std::string& e : log) out += (out.empty() ? "" : ",") + e;
        return out;
    }

    // The log is emptied and the pointer set after the base set-up, so each test starts with no
    // events.
    void SetUp() override {
        VmTest::SetUp();
        log.clear();
        events = &log;
    }

    std::vector<std::string> log;
};

std::vector<std::string>* DebugTest::events = nullptr;

TEST_P(DebugTest, LineHookReportsEachNewLineAndLoops) {
    ASSERT_EQ(loadText(L, "local a = 1\nlocal b = 2\nfor i = 1, 2 do\n  a = a + i\nend\nreturn a"), 0);
    lua_sethook(L, recordHook, LUA_MASKLINE, 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_sethook(L, nullptr, 0, 0);
    // The loop header is reported on entry and again after each pass, even though its line was
    // seen before: 3, 4, 3, 4, 3, then 6 once the loop ends. The result is 1 + 1 + 2 = 4.
    EXPECT_EQ(joined(), "line 1,line 2,line 3,line 4,line 3,line 4,line 3,line 6");
    EXPECT_EQ(lua_tointeger(L, -1), 4);
    lua_settop(L, 0);
}

// The call of a generic for's generator belongs to the line of the list after "in", for errors
// and for line hooks alike.
TEST_P(DebugTest, GenericForCallTakesTheLineOfItsList) {
    EXPECT_EQ(run("\n\n for k,v in \n 3 \n do \n x = k \n end"), "test:4: attempt to call a number value");
    ASSERT_EQ(loadText(L, "local function it(s, c) if c < 2 then return c + 1 end end\n"
                          "for k in\n"
                          "  it, nil, 0\n"
                          "do\n"
                          "  local x = k\n"
                          "end"),
              0);
    lua_sethook(L, recordHook, LUA_MASKLINE, 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_sethook(L, nullptr, 0, 0);
    EXPECT_EQ(joined(), "line 1,line 3,line 4,line 3,line 1,line 5,line 3,line 1,line 5,line 3,line 1,line 6");
}

TEST_P(DebugTest, CallReturnAndTailReturnHooks) {
    ASSERT_EQ(loadText(L, "local function g() return 1 end local function f() return g() end return f()"), 0);
    lua_sethook(L, recordHook, LUA_MASKCALL | LUA_MASKRET, 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_sethook(L, nullptr, 0, 0);
    // main calls f by a tail call, f calls g by a tail call: one record, two lost calls
    EXPECT_EQ(joined(), "call main,call Lua,call Lua,return Lua,tail return,tail return");
    // Removing the hook must clear both the function and the mask, or the interpreter would go on
    // testing for events.
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethookmask(L), 0);
    lua_settop(L, 0);
}

TEST_P(DebugTest, CountHook) {
    ASSERT_EQ(loadText(L, "local n = 0 for i = 1, 100 do n = n + i end return n"), 0);
    // With LUA_MASKCOUNT the last argument is the interval: one event per 10 executed
    // instructions. A remainder under 10 gives no event.
    lua_sethook(L, recordHook, LUA_MASKCOUNT, 10);
    EXPECT_EQ(lua_gethookcount(L), 10);
    EXPECT_EQ(lua_gethookmask(L), LUA_MASKCOUNT);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_sethook(L, nullptr, 0, 0);
    // 3 set-up instructions, 100 iterations of 2, the return
    EXPECT_EQ(log.size(), 20u);
    EXPECT_EQ(lua_tointeger(L, -1), 5050);
    lua_settop(L, 0);
}

TEST_P(DebugTest, HookErrorsAreCaught) {
    ASSERT_EQ(loadText(L, "local x = 1\nx = 2"), 0);
    lua_sethook(
        L,
        [](lua_State* L, lua_Debug* ar) {
            if (ar->currentline == 2) {
                // lua_error takes the value on top of the stack as it is and adds no position, so
                // the test can compare the bare text.
                lua_pushstring(L, "stopped by hook");
                lua_error(L);
            }
        },
        LUA_MASKLINE, 0);
    // Hooks are disabled while one runs, and an error leaves the hook without passing its normal
    // end. The protected call therefore has to restore allowhook, which the last check reads
    // directly.
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    EXPECT_EQ(showValue(L, -1), "stopped by hook");
    lua_sethook(L, nullptr, 0, 0);
    lua_settop(L, 0);
    EXPECT_EQ(eval("1"), "1");  // hooks allowed again, state usable
    EXPECT_EQ(L->allowhook, 1);
}

// info(level, what): "what,source,short_src,currentline,linedefined,name,namewhat" of a level.
int info(lua_State* L) {
    lua_Debug ar;
    // Level 0 is this function itself and level 1 its caller. A level past the bottom of the call
    // stack gives 0 and leaves ar unusable, hence the early return.
    if (!lua_getstack(L, static_cast<int>(lua_tointeger(L, 1)), &ar)) {
        lua_pushstring(L, "no level");
        return 1;
    }
    lua_getinfo(L, "Snl", &ar);
    // A null name, for a function whose name cannot be derived from its call, prints as "-"; a
    // lost tail call has an empty name instead, so the two stay distinguishable.
    lua_pushfstring(L, "%s,%s,%s,%d,%d,%s,%s", ar.what, ar.source, ar.short_src, ar.currentline,
                    ar.linedefined, ar.name ? ar.name : "-", ar.namewhat);
    return 1;
}

TEST_P(DebugTest, StackLevelsAndFunctionInfo) {
    lua_pushcfunction(L, info);
    lua_setglobal(L, "info");
    // The levels are info, outer, the main chunk, and one past the end. The chunk name starts with
    // "@", which marks a file name and is dropped in short_src.
    ASSERT_EQ(run("function outer()\n  local r = {info(0), info(1), info(2), info(3)}\n  return r\nend\n"
                  "result = outer()",
                  "@script.lua"),
              "");
    EXPECT_EQ(eval("result[1]"), "C,=[C],[C],-1,-1,info,global");
    EXPECT_EQ(eval("result[2]"), "Lua,@script.lua,script.lua,2,1,outer,global");
    EXPECT_EQ(eval("result[3]"), "main,@script.lua,script.lua,5,0,-,");
    EXPECT_EQ(eval("result[4]"), "no level");
}

TEST_P(DebugTest, LostTailCallsHaveTheirOwnLevel) {
    lua_pushcfunction(L, info);
    lua_setglobal(L, "info");
    ASSERT_EQ(run("local function g() return info(1) .. '|' .. info(2) end\n"
                  "local function f() return g() end\n"
                  "result = f()"),
              "");
    // The tail call to g replaced f's frame, so level 1 is g without a name and level 2 is a
    // placeholder for f with -1 for both lines.
    EXPECT_EQ(eval("result"), "Lua,=test,test,1,1,-,|tail,=(tail call),(tail call),-1,-1,,");
}

TEST_P(DebugTest, GetinfoFromAFunctionValue) {
    ASSERT_EQ(loadText(L, "local u1, u2 = 1, 2\nreturn function(a)\n  return u1 + u2 +\n    a\nend"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    lua_Debug ar;
    // The ">" option pops the function it describes, so a copy is passed and the original stays at
    // index 1 for the comparison below.
    lua_pushvalue(L, -1);
    ASSERT_EQ(lua_getinfo(L, ">SuLf", &ar), 1);
    EXPECT_STREQ(ar.what, "Lua");
    EXPECT_EQ(ar.linedefined, 2);
    EXPECT_EQ(ar.lastlinedefined, 5);
    EXPECT_EQ(ar.nups, 2);
    // The function is pushed before the line table, whatever the order of the letters in the
    // option string, so it sits at -2.
    EXPECT_TRUE(lua_rawequal(L, -2, 1));  // "f" pushes the function
    ASSERT_TRUE(lua_istable(L, -1));      // "L" then the lines with code
    lua_rawgeti(L, -1, 3);
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_rawgeti(L, -2, 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 1);
    lua_pushcfunction(L, info);
    // An unknown letter makes the result 0, but the known options are still carried out, so the
    // "S" fields can be checked.
    EXPECT_EQ(lua_getinfo(L, ">Sx", &ar), 0);  // unknown option
    EXPECT_STREQ(ar.what, "C");
    EXPECT_STREQ(ar.short_src, "[C]");
    lua_settop(L, 0);
}

// locals(): the names and values of the caller's locals, "name=value;..."
int locals(lua_State* L) {
    lua_Debug ar;
    lua_getstack(L, 1, &ar);
    std::string out;
    const char* name;
    // Numbering starts at 1, and each name found also pushes its value, which must be popped
    // before the next round. The null that ends the loop pushes nothing.
    for (int n = 1; (name = lua_getlocal(L, &ar, n)) != nullptr; n++) {
        out += std::string(name) + "=" + showValue(L, -1) + ";";
        lua_pop(L, 1);
    }
    // replace the first local
    lua_pushstring(L, "changed");
    // This pops the new value and writes it into the caller's live frame, so the script sees the
    // change once the call returns.
    lua_setlocal(L, &ar, 1);
    lua_pushstring(L, out.c_str());
    return 1;
}

TEST_P(DebugTest, LocalsAndTemporaries) {
    lua_pushcfunction(L, locals);
    lua_setglobal(L, "locals");
    ASSERT_EQ(run("local a, b = 1, 'two'\n"
                  "do local hidden = 3 end\n"
                  "r1 = locals()\n"
                  "r2 = a\n"
                  "local c = locals() .. 'x'"),
              "");
    // "hidden" is missing because its block has ended before the call.
    EXPECT_EQ(eval("r1"), "a=1;b=two;");
    EXPECT_EQ(eval("r2"), "changed");
    // t is not active yet while its table is filled: its register is a temporary
    ASSERT_EQ(run("local function f() local x = 1 local t = {locals()} return t[1] end r3 = f()"), "");
    EXPECT_EQ(eval("r3"), "x=1;(*temporary)=table;");
}

TEST_P(DebugTest, Upvalues) {
    ASSERT_EQ(loadText(L, "local count, step = 0, 5 return function() count = count + step return count end"),
              0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    // Upvalues are numbered by first use in the function body: count is 1, step is 2, and 3 is out
    // of range.
    EXPECT_STREQ(lua_getupvalue(L, 1, 1), "count");
    EXPECT_EQ(lua_tointeger(L, -1), 0);
    lua_pop(L, 1);
    lua_pushinteger(L, 100);
    EXPECT_STREQ(lua_setupvalue(L, 1, 1), "count");
    EXPECT_EQ(lua_getupvalue(L, 1, 3), nullptr);
    lua_pushvalue(L, 1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    // The call starts from the value written from C: 100 + 5.
    EXPECT_EQ(lua_tointeger(L, -1), 105);
    lua_settop(L, 0);
    // C closures have nameless upvalues
    lua_pushinteger(L, 7);
    lua_pushcclosure(
        L,
        [](lua_State* L) {
            lua_pushvalue(L, lua_upvalueindex(1));
            return 1;
        },
        1);
    // The empty name means the upvalue exists; a null result would mean the index is out of range.
    EXPECT_STREQ(lua_getupvalue(L, 1, 1), "");
    EXPECT_EQ(lua_tointeger(L, -1), 7);
    lua_settop(L, 0);
}

INSTANTIATE_TEST_SUITE_P(Gc, DebugTest, testing::Values(GcMode::Normal, GcMode::Stress), gcModeName);

// --- Verifier -------------------------------------------------------------------------------

class VerifierTest : public ::testing::Test {
protected:
    void SetUp() override { L = lua_newstate(CountingAllocator::alloc, &mem); }
    void TearDown() override { lua_close(L); }

    // A prototype with the given code and a few constants, anchored in the registry.
    Proto* proto(std::vector<Instruction> code, int maxstack = 4, lu_byte vararg = VARARG_ISVARARG) {
        Proto* p = newProto(L);
        // The new prototype goes on the stack before the allocations below, so a collection they
        // set off finds it reachable.
        setptvalue(L->top, p);
        L->top++;
        p->code = newVector<Instruction>(L, code.size());
        p->sizecode = static_cast<int>(code.size());
        for (size_t i = 0; i < code.size(); i++) p->code[i] = code[i];
        // Constant 0 is a number and constant 1 a string, so the cases can name a valid constant,
        // one of the wrong type, or one past the end.
        p->k = newVector<TValue>(L, 2);
        p->sizek = 2;
        setnvalue(&p->k[0], 1);
        setsvalue(&p->k[1], newString(L, "name"));
        p->maxstacksize = static_cast<lu_byte>(maxstack);
        p->is_vararg = vararg;
        return p;
    }

    CountingAllocator mem;
    lua_State* L = nullptr;
};

Instruction ret() {
    // The second operand holds the number of results plus one, so 1 returns nothing.
    return CREATE_ABC(OP_RETURN, 0, 1, 0);
}

TEST_F(VerifierTest, AcceptsSoundCode) {
    // The comparison at pc 3 needs the jump right after it. That jump, at pc 4 with offset 1,
    // lands on pc 4 + 1 + 1 = 6, the return, and skips the MOVE at pc 5.
    Proto* p =
        proto({CREATE_ABx(OP_LOADK, 0, 0), CREATE_ABx(OP_GETGLOBAL, 1, 1), CREATE_ABC(OP_ADD, 2, 0, RKASK(0)),
               CREATE_ABC(OP_EQ, 1, 0, 1), CREATE_AsBx(OP_JMP, 0, 1), CREATE_ABC(OP_MOVE, 3, 2, 0), ret()});
    EXPECT_TRUE(checkCode(p)) << disassemble(p);
    // naming: register 1 was last set by the GETGLOBAL at pc 1
    EXPECT_EQ(symbolicExecute(p, 3, 1), 1);
    // No instruction sets NO_REG, so the whole code is walked and the answer is the index of the
    // final return.
    EXPECT_EQ(symbolicExecute(p, 6, NO_REG), 6);
}

TEST_F(VerifierTest, RejectsUnsoundCode) {
    struct Case {
        const char* what;
        std::vector<Instruction> code;
    };
    // The limits come from proto()'s defaults: registers 0 to 3, constants 0 and 1, no upvalues
    // and no nested prototypes. A SETLIST whose last operand is 0 takes the next word as data,
    // here the 7, so control must not land on it: from pc 0, a jump of 1 or a LOADBOOL skip both
    // reach pc 2.
    std::vector<Case> cases = {
        {"last instruction not a return", {CREATE_ABx(OP_LOADK, 0, 0)}},
        {"empty code", {}},
        {"register beyond the frame", {CREATE_ABC(OP_MOVE, 9, 0, 0), ret()}},
        {"constant out of range", {CREATE_ABx(OP_LOADK, 0, 5), ret()}},
        {"global name not a string", {CREATE_ABx(OP_GETGLOBAL, 0, 0), ret()}},
        {"jump outside the code", {CREATE_AsBx(OP_JMP, 0, 10), ret()}},
        {"test without a jump", {CREATE_ABC(OP_EQ, 1, 0, 1), CREATE_ABC(OP_MOVE, 0, 1, 0), ret()}},
        {"upvalue out of range", {CREATE_ABC(OP_GETUPVAL, 0, 0, 0), ret()}},
        {"concat of one operand", {CREATE_ABC(OP_CONCAT, 0, 1, 1), ret()}},
        {"open call not consumed", {CREATE_ABC(OP_CALL, 0, 1, 0), CREATE_ABC(OP_MOVE, 0, 1, 0), ret()}},
        {"unused operand set", {CREATE_ABC(OP_MOVE, 0, 1, 3), ret()}},
        {"closure without a prototype", {CREATE_ABx(OP_CLOSURE, 0, 0), ret()}},
        {"jump into the block number of a SETLIST",
         {CREATE_AsBx(OP_JMP, 0, 1), CREATE_ABC(OP_SETLIST, 0, 1, 0), 7, ret()}},
        {"LOADBOOL skipping into a SETLIST word",
         {CREATE_ABC(OP_LOADBOOL, 0, 1, 1), CREATE_ABC(OP_SETLIST, 0, 1, 0), 7, ret()}},
        {"undefined opcode", {static_cast<Instruction>(40), ret()}},
    };
    for (const Case& c : cases) {
        Proto* p = proto(c.code);
        EXPECT_FALSE(checkCode(p)) << c.what;
    }
    // vararg rules
    Proto* p = proto({CREATE_ABC(OP_VARARG, 0, 2, 0), ret()}, 4, 0);
    EXPECT_FALSE(checkCode(p)) << "VARARG in a fixed-argument function";
    p = proto({ret()}, 4, VARARG_NEEDSARG);
    EXPECT_FALSE(checkCode(p)) << "needs arg without has arg";
    // 251 still fits the byte-sized field, so the checker sees the real value and not a wrapped
    // one.
    p = proto({ret()}, 251);
    EXPECT_FALSE(checkCode(p)) << "frame above 250 registers";
    // the same SETLIST with a jump past its extra word is fine
    p = proto({CREATE_AsBx(OP_JMP, 0, 2), CREATE_ABC(OP_SETLIST, 0, 1, 0), 7, ret()});
    // From pc 0 the offset 2 leads to pc 3, the return, past the data word at pc 2.
    EXPECT_TRUE(checkCode(p)) << disassemble(p);
}

}  // namespace
