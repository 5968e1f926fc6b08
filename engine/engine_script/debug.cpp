// Debug interface (hooks, stack levels, function information, locals), run-time errors with
// variable names, and the code verifier. The verifier's symbolic execution also finds the
// instruction that last set a register, which names values in error messages.
#include "engine_script/debug.h"

#include <string.h>

#include "engine_script/calls.h"
#include "engine_script/closure.h"
#include "engine_script/gc.h"
#include "engine_script/opcodes.h"
#include "engine_script/stringtable.h"
#include "engine_script/table.h"
#include "engine_script/vm.h"

namespace script {

namespace {

// Describes running functions and raises run-time errors that name the value involved. Both uses
// meet in symbolicExecute: given a register, it walks the code up to a pc and finds the
// instruction that last set it, which getObjName turns into a name; given NO_REG, it verifies the
// code for checkCode. The error functions build their message on the stack, addInfo adds the
// position, and errorMsg throws. For outside callers, lua_getstack stores a CallInfo index in the
// lua_Debug record, which lua_getinfo, lua_getlocal and lua_setlocal turn back into a frame.
constexpr int MAXSTACK = 250;

// Gives null for a C function, which findLocal relies on to skip the lookup of named locals.
Proto* getLuaProto(CallInfo* ci) {
    return isLua(ci) ? static_cast<LClosure*>(ci_func(ci))->p : nullptr;
}

// The running frame keeps its pc in L->savedpc, so that value is copied into the CallInfo first;
// without this the result would come from a stale pc. C functions give -1, which currentLine
// passes on as "no line".
int currentPc(lua_State* L, CallInfo* ci) {
    if (!isLua(ci)) return -1;
    if (ci == L->ci) ci->savedpc = L->savedpc;
    return pcRel(ci->savedpc, getLuaProto(ci));
}

int currentLine(lua_State* L, CallInfo* ci) {
    int pc = currentPc(L, ci);
    if (pc < 0) return -1;
    return getLine(getLuaProto(ci), pc);
}

// --- Verifier ---------------------------------------------------------------------------------

bool precheck(const Proto* pt) {
    if (pt->maxstacksize > MAXSTACK) return false;
    // The flag is added as a number: a function with 2 parameters and the hidden arg table needs
    // at least 3 registers.
    if (pt->numparams + (pt->is_vararg & VARARG_HASARG) > pt->maxstacksize) return false;
    if ((pt->is_vararg & VARARG_NEEDSARG) && !(pt->is_vararg & VARARG_HASARG)) return false;
    // Upvalue names are optional debug data, so there may be fewer names than upvalues but not
    // more.
    if (pt->sizeupvalues > pt->nups) return false;
    if (!(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0)) return false;
    // The size is tested first so that index -1 is not read. Ending in OP_RETURN gives
    // symbolicExecute its neutral result and guarantees that a call or vararg instruction has a
    // successor.
    return pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN;
}

// An open call or vararg leaves its number of values to be found from the stack top, so the very
// next instruction must be one that reads its count from there, which B == 0 says.
bool checkOpenOp(const Proto* pt, int pc) {
    Instruction i = pt->code[pc + 1];
    switch (GET_OPCODE(i)) {
        case OP_CALL:
        case OP_TAILCALL:
        case OP_RETURN:
        case OP_SETLIST:
            return GETARG_B(i) == 0;
        default:
            return false;  // an open call must be consumed
    }
}

inline bool checkReg(const Proto* pt, int reg) {
    return reg < pt->maxstacksize;
}

// An unused operand must be zero. An OpArgK operand is either a constant index or a register, told
// apart by ISK, and each has its own limit.
bool checkArgMode(const Proto* pt, int r, OpArgMask mode) {
    switch (mode) {
        case OpArgN:
            return r == 0;
        case OpArgU:
            return true;
        case OpArgR:
            return checkReg(pt, r);
        case OpArgK:
            return ISK(r) ? INDEXK(r) < pt->sizek : checkReg(pt, r);
    }
    return false;
}

// Falls back to "?" when the key is in a register or is not a string constant, so a message can
// still be built.
const char* kname(const Proto* p, int c) {
    if (ISK(c) && INDEXK(c) < p->sizek && ttisstring(&p->k[INDEXK(c)])) return svalue(&p->k[INDEXK(c)]);
    return "?";
}

// Local names are tried first because the debug data gives them directly; otherwise the
// instruction that filled the register tells where the value came from. A register loaded by
// OP_GETTABLE with the constant key "x" gives "field" and the name "x". Null means that no name
// was found.
const char* getObjName(lua_State* L, CallInfo* ci, int stackpos, const char** name) {
    if (!isLua(ci)) return nullptr;
    Proto* p = getLuaProto(ci);
    int pc = currentPc(L, ci);
    *name = getLocalName(p, stackpos + 1, pc);
    if (*name) return "local";
    // If nothing before pc set the register, the result is the final OP_RETURN, which matches no
    // case below and so ends in null.
    int at = symbolicExecute(p, pc, stackpos);
    if (at < 0) return nullptr;
    Instruction i = p->code[at];
    switch (GET_OPCODE(i)) {
        case OP_GETGLOBAL: {
            int g = GETARG_Bx(i);
            if (g < p->sizek && ttisstring(&p->k[g])) {
                *name = svalue(&p->k[g]);
                return "global";
            }
            break;
        }
        case OP_MOVE: {
            int a = GETARG_A(i);
            int b = GETARG_B(i);
            // The copy is followed only towards a lower register. The register number falls with
            // each recursive step, so the search must end.
            if (b < a) return getObjName(L, ci, b, name);  // get the name for b
            break;
        }
        case OP_GETTABLE:
            *name = kname(p, GETARG_C(i));
            return "field";
        case OP_GETUPVAL: {
            // Names may be missing, so the array, the index and the entry are tested before use.
            int u = GETARG_B(i);
            *name = (p->upvalues && u < p->sizeupvalues && p->upvalues[u]) ? p->upvalues[u]->data() : "?";
            return "upvalue";
        }
        case OP_SELF:
            *name = kname(p, GETARG_C(i));
            return "method";
        default:
            break;
    }
    return nullptr;
}

// The name comes from the call instruction in the caller, so the frame below must be a script
// function. After a tail call that frame is no longer the real caller, and no name is given.
const char* getFuncName(lua_State* L, CallInfo* ci, const char** name) {
    if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1)) return nullptr;
    ci--;  // the calling function
    Instruction i = getLuaProto(ci)->code[currentPc(L, ci)];
    if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL || GET_OPCODE(i) == OP_TFORLOOP)
        return getObjName(L, ci, GETARG_A(i), name);
    return nullptr;
}

// Tests for equality slot by slot because o may point outside the stack, for example at a
// constant, and ordering pointers into different arrays has no defined result.
bool isInStack(CallInfo* ci, const TValue* o) {
    for (TValue* p = ci->base; p < ci->top; p++)
        if (o == p) return true;
    return false;
}

// The message with its position is pushed above the plain one, so it is the one errorMsg finds on
// top. In a C function nothing is added and the plain message stays on top.
void addInfo(lua_State* L, const char* msg) {
    CallInfo* ci = L->ci;
    if (isLua(ci)) {
        char buff[LUA_IDSIZE];
        int line = currentLine(L, ci);
        Proto* p = getLuaProto(ci);
        chunkId(buff, p->source ? p->source->data() : "?", LUA_IDSIZE);
        pushFString(L, "%s:%d: %s", buff, line, msg);
    }
}

// --- Debug records ------------------------------------------------------------------------------

void funcInfo(lua_Debug* ar, Closure* cl) {
    if (cl->isC) {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->lastlinedefined = -1;
        ar->what = "C";
    } else {
        Proto* p = static_cast<LClosure*>(cl)->p;
        ar->source = p->source ? p->source->data() : "=?";
        ar->linedefined = p->linedefined;
        ar->lastlinedefined = p->lastlinedefined;
        // A main chunk is recognised by having 0 as the line where it is defined.
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    chunkId(ar->short_src, ar->source, LUA_IDSIZE);
}

// A lost tail call has no frame or function left to examine, so the record is filled with fixed
// values whatever options were asked for.
void infoTailCall(lua_Debug* ar) {
    ar->name = ar->namewhat = "";
    ar->what = "tail";
    ar->lastlinedefined = ar->linedefined = ar->currentline = -1;
    ar->source = "=(tail call)";
    chunkId(ar->short_src, ar->source, LUA_IDSIZE);
    ar->nups = 0;
}

// Pushes exactly one value in either case, nil or a table, so the caller's stack layout does not
// depend on the kind of function.
void collectValidLines(lua_State* L, Closure* f) {
    if (f == nullptr || f->isC) {
        setnilvalue(L->top);
        incrTop(L);
        return;
    }
    Table* t = newTable(L, 0, 0);
    // The table goes on the stack before it is filled, because inserting keys can allocate and the
    // collector must be able to reach it.
    sethvalue(L->top, t);
    incrTop(L);
    Proto* p = static_cast<LClosure*>(f)->p;
    // Lines are keys, so repeats merge: line data 3, 3, 4 gives the keys 3 and 4. Without line
    // data the table stays empty.
    for (int i = 0; i < p->sizelineinfo; i++) setbvalue(tableSetInt(L, t, p->lineinfo[i]), 1);
}

// An unknown option sets the status to 0 but the remaining options are still handled. A null ci
// means that the function is not being examined in a call, so it has no current line or name.
int auxGetInfo(lua_State* L, const char* what, lua_Debug* ar, Closure* f, CallInfo* ci) {
    int status = 1;
    if (f == nullptr) {
        infoTailCall(ar);
        return status;
    }
    for (; *what; what++) {
        switch (*what) {
            case 'S':
                funcInfo(ar, f);
                break;
            case 'l':
                ar->currentline = (ci) ? currentLine(L, ci) : -1;
                break;
            case 'u':
                ar->nups = f->nupvalues;
                break;
            case 'n':
                ar->namewhat = (ci) ? getFuncName(L, ci, &ar->name) : nullptr;
                if (ar->namewhat == nullptr) {
                    ar->namewhat = "";
                    ar->name = nullptr;
                }
                break;
            case 'L':
            case 'f':
                break;  // handled by lua_getinfo
            default:
                status = 0;  // invalid option
        }
    }
    return status;
}

const char* findLocal(lua_State* L, CallInfo* ci, int n) {
    Proto* fp = getLuaProto(ci);
    const char* name;
    if (fp && (name = getLocalName(fp, n, currentPc(L, ci))) != nullptr) return name;  // a named local
    // The frame's live slots end at the stack top if it is running, or else where the next frame's
    // function sits. With base at slot 10 and the limit at 14, n from 1 to 4 is accepted.
    TValue* limit = (ci == L->ci) ? L->top : (ci + 1)->func;
    if (limit - ci->base >= n && n > 0) return "(*temporary)";
    return nullptr;
}

}  // namespace

void resetHookCount(lua_State* L) {
    L->hookcount = L->basehookcount;
}

// Returns -1 as soon as a check fails. Otherwise it returns the index of the last instruction
// found to change reg, or of the final return if there was none.
int symbolicExecute(const Proto* pt, int lastpc, int reg) {
    if (!precheck(pt)) return -1;
    int last = pt->sizecode - 1;  // the final return: a neutral instruction
#define check(x) \
    if (!(x)) return -1;
    // The instruction at lastpc is left out: when a name is wanted it is still executing, and the
    // register's content comes from earlier code.
    for (int pc = 0; pc < lastpc; pc++) {
        Instruction i = pt->code[pc];
        OpCode op = GET_OPCODE(i);
        int a = GETARG_A(i);
        int b = 0;
        int c = 0;
        check(op < NUM_OPCODES);
        check(checkReg(pt, a));
        switch (getOpMode(op)) {
            case iABC:
                b = GETARG_B(i);
                c = GETARG_C(i);
                check(checkArgMode(pt, b, getBMode(op)));
                check(checkArgMode(pt, c, getCMode(op)));
                break;
            case iABx:
                b = GETARG_Bx(i);
                if (getBMode(op) == OpArgK) check(b < pt->sizek);
                break;
            case iAsBx:
                b = GETARG_sBx(i);
                if (getBMode(op) == OpArgR) {
                    int dest = pc + 1 + b;
                    check(0 <= dest && dest < pt->sizecode);
                    if (dest > 0) {
                        // the target must not be the block-number word of an OP_SETLIST
                        int j;
                        for (j = 0; j < dest; j++) {
                            Instruction d = pt->code[dest - 1 - j];
                            if (!(GET_OPCODE(d) == OP_SETLIST && GETARG_C(d) == 0)) break;
                        }
                        // j counts the words just before the target that look like an OP_SETLIST
                        // with C == 0. If j is 1, that word is a real one and the target is its
                        // data. If j is 2, the second is the data of the first and the target is
                        // an instruction, so an even count is required.
                        check((j & 1) == 0);
                    }
                }
                break;
        }
        if (testAMode(op) && a == reg) last = pc;  // change register a
        if (testTMode(op)) {
            // A test either runs the jump after it or skips it, so both pc + 1 and pc + 2 must
            // exist.
            check(pc + 2 < pt->sizecode);  // check the jump
            check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
        }
        switch (op) {
            case OP_LOADBOOL:
                if (c == 1) {  // does it jump?
                    check(pc + 2 < pt->sizecode);
                    // Skipping an OP_SETLIST with C == 0 would land on its block-number word and
                    // run data as code.
                    check(GET_OPCODE(pt->code[pc + 1]) != OP_SETLIST || GETARG_C(pt->code[pc + 1]) != 0);
                }
                break;
            case OP_LOADNIL:
                if (a <= reg && reg <= b) last = pc;  // set registers from a to b
                break;
            case OP_GETUPVAL:
            case OP_SETUPVAL:
                check(b < pt->nups);
                break;
            case OP_GETGLOBAL:
            case OP_SETGLOBAL:
                check(ttisstring(&pt->k[b]));
                break;
            case OP_SELF:
                check(checkReg(pt, a + 1));
                // OP_SELF fills two registers, the method in a and the object in a + 1; the
                // general test above covers just a.
                if (reg == a + 1) last = pc;
                break;
            case OP_CONCAT:
                check(b < c);  // at least two operands
                break;
            case OP_TFORLOOP:
                check(c >= 1);                   // at least one result (control variable)
                check(checkReg(pt, a + 2 + c));  // space for results
                if (reg >= a + 2) last = pc;     // affect all regs above its base
                break;
            case OP_FORLOOP:
            case OP_FORPREP:
                check(checkReg(pt, a + 3));
                [[fallthrough]];
            case OP_JMP: {
                // While tracing, a forward jump is followed so that skipped code does not count as
                // setting the register. At pc 4 with b = 3, dest is 8: pc becomes 7 and the loop's
                // increment makes it 8. Backward jumps are not followed, so the walk ends.
                int dest = pc + 1 + b;
                // not a full check: forward jumps only, within the part examined
                if (reg != NO_REG && pc < dest && dest <= lastpc) pc += b;
                break;
            }
            case OP_CALL:
            case OP_TAILCALL:
                // B counts the function and its arguments: a = 5 and b = 3 use registers 5 to 7. B
                // == 0 means that the arguments reach up to the stack top.
                if (b != 0) check(checkReg(pt, a + b - 1));
                // C holds the number of results plus one, so 0 becomes LUA_MULTRET and 1 means
                // that no results are wanted.
                c--;  // wanted results
                if (c == LUA_MULTRET) {
                    check(checkOpenOp(pt, pc));
                } else if (c != 0) {
                    check(checkReg(pt, a + c - 1));
                }
                // The called function's frame overlays these registers, so their old contents
                // cannot be relied on even where no result is stored.
                if (reg >= a) last = pc;  // affect all registers above base
                break;
            case OP_RETURN:
                b--;  // returned values
                if (b > 0) check(checkReg(pt, a + b - 1));
                break;
            case OP_SETLIST:
                // The table is in a and the items follow it, so the last one is in a + b.
                if (b > 0) check(checkReg(pt, a + b));
                if (c == 0) {
                    // The next word holds the block number, not an instruction, so it is stepped
                    // over before it can be checked as one. It must come before the final return.
                    pc++;
                    check(pc < pt->sizecode - 1);
                }
                break;
            case OP_CLOSURE: {
                check(b < pt->sizep);
                // One pseudo-instruction per upvalue follows, telling where to capture it. In
                // verification they are not skipped, so the loop checks their operands next.
                int nup = pt->p[b]->nups;
                check(pc + nup < pt->sizecode);
                for (int j = 1; j <= nup; j++) {
                    OpCode op1 = GET_OPCODE(pt->code[pc + j]);
                    check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
                }
                if (reg != NO_REG)  // tracing?
                    pc += nup;      // do not 'execute' these pseudo-instructions
                break;
            }
            case OP_VARARG:
                check((pt->is_vararg & VARARG_ISVARARG) && !(pt->is_vararg & VARARG_NEEDSARG));
                b--;
                if (b == LUA_MULTRET) check(checkOpenOp(pt, pc));
                // With a = 2 and three values wanted, the last register written is 4.
                check(checkReg(pt, a + b - 1));
                break;
            default:
                break;
        }
    }
#undef check
    return last;
}

// Running to sizecode covers the code up to its end. With NO_REG the index returned has no use;
// just its sign tells whether the checks passed.
bool checkCode(const Proto* pt) {
    return symbolicExecute(pt, pt->sizecode, NO_REG) >= 0;
}

void errorMsg(lua_State* L) {
    if (L->errfunc != 0) {  // is there an error handler?
        // The handler is kept as an offset, since the stack can be reallocated and a pointer would
        // go stale.
        TValue* errfunc = restorestack(L, L->errfunc);
        if (!ttisfunction(errfunc)) throwStatus(L, LUA_ERRERR);
        // The message is moved up one slot and the handler put beneath it, the layout a call
        // expects. The single result takes their place as the error value for the throw below.
        setobj(L->top, L->top - 1);   // move the argument
        setobj(L->top - 1, errfunc);  // push the function
        incrTop(L);
        call(L, L->top - 2, 1);
    }
    throwStatus(L, LUA_ERRRUN);
}

// Does not return, since errorMsg throws on both of its paths; callers such as typeError rely on
// this and have no return after it.
void runError(lua_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    const char* msg = pushVFString(L, fmt, argp);
    va_end(argp);
    addInfo(L, msg);
    errorMsg(L);
}

// A name can be searched for just when o is a slot of the current frame, because its distance from
// L->base is then the register number. Other values get the message without a name.
void typeError(lua_State* L, const TValue* o, const char* op) {
    const char* name = nullptr;
    const char* t = kTypeNames[ttype(o)];
    const char* kind =
        isInStack(L->ci, o) ? getObjName(L, L->ci, static_cast<int>(o - L->base), &name) : nullptr;
    if (kind) runError(L, "attempt to %s %s '%s' (a %s value)", op, kind, name, t);
    runError(L, "attempt to %s a %s value", op, t);
}

void concatError(lua_State* L, TValue* p1, TValue* p2) {
    // Strings and numbers can be concatenated, so if the first operand is one of these, the second
    // is to blame.
    if (ttisstring(p1) || ttisnumber(p1)) p1 = p2;
    typeError(L, p1, "concatenate");
}

void arithError(lua_State* L, const TValue* p1, const TValue* p2) {
    TValue temp;
    // A string that converts counts as valid: for "10" + {} the first operand passes and the table
    // is reported.
    if (toNumber(p1, &temp) == nullptr) p2 = p1;  // the first operand is wrong
    typeError(L, p2, "perform arithmetic on");
}

void orderError(lua_State* L, const TValue* p1, const TValue* p2) {
    const char* t1 = kTypeNames[ttype(p1)];
    const char* t2 = kTypeNames[ttype(p2)];
    if (t1[2] == t2[2]) runError(L, "attempt to compare two %s values", t1);
    runError(L, "attempt to compare %s with %s", t1, t2);
}

}  // namespace script

using namespace script;

LUA_API int lua_sethook(lua_State* L, lua_Hook func, int mask, int count) {
    // A null function or an empty mask alone turns hooks off, and both fields are then cleared so
    // that they agree.
    if (func == nullptr || mask == 0) {  // turn off hooks?
        mask = 0;
        func = nullptr;
    }
    L->hook = func;
    L->basehookcount = count;
    resetHookCount(L);
    // The mask is written last, so the function and counts are in place before events are enabled.
    L->hookmask = static_cast<lu_byte>(mask);
    return 1;
}

LUA_API lua_Hook lua_gethook(lua_State* L) {
    return L->hook;
}

LUA_API int lua_gethookmask(lua_State* L) {
    return L->hookmask;
}

LUA_API int lua_gethookcount(lua_State* L) {
    return L->basehookcount;
}

LUA_API int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
    int status;
    CallInfo* ci;
    for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
        // Lost tail calls count as levels too. If the running function has 2 of them, asking for
        // level 1 gives 0 after this step and -2 after the next, which marks a lost call.
        level--;
        if (isLua(ci))               // a script function
            level -= ci->tailcalls;  // skip the lost tail calls
    }
    if (level == 0 && ci > L->base_ci) {  // level found?
        status = 1;
        ar->i_ci = static_cast<int>(ci - L->base_ci);
    } else if (level < 0) {  // level is of a lost tail call
        status = 1;
        // Index 0 can serve as the mark for a lost tail call because the base entry is never
        // accepted as a found level.
        ar->i_ci = 0;
    } else {
        status = 0;  // no such level
    }
    return status;
}

// Pushes the value only when the local exists, so the caller must pop nothing after a null result.
LUA_API const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    const char* name = findLocal(L, ci, n);
    if (name) {
        setobj(L->top, ci->base + (n - 1));
        incrTop(L);
    }
    return name;
}

LUA_API const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    // The lookup comes before the pop because for the running frame it uses L->top as its limit.
    // The value is popped even when no local is found.
    const char* name = findLocal(L, ci, n);
    L->top--;  // pop the value
    if (name) setobj(ci->base + (n - 1), L->top);
    return name;
}

// With '>' the function is taken from the stack and ci stays null; otherwise the frame comes from
// i_ci. When both 'f' and 'L' are given, the function is pushed first and the line table ends on
// top, whatever their order in the string.
LUA_API int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
    Closure* f = nullptr;
    CallInfo* ci = nullptr;
    if (*what == '>') {
        TValue* func = L->top - 1;
        what++;  // skip the '>'
        if (ttisfunction(func)) f = clvalue(func);
        L->top--;                // pop the function
    } else if (ar->i_ci != 0) {  // not a tail call?
        ci = L->base_ci + ar->i_ci;
        f = clvalue(ci->func);
    }
    int status = auxGetInfo(L, what, ar, f, ci);
    if (strchr(what, 'f')) {
        if (f == nullptr) {
            setnilvalue(L->top);
        } else {
            setclvalue(L->top, f);
        }
        incrTop(L);
    }
    if (strchr(what, 'L')) collectValidLines(L, f);
    return status;
}
