// Code generator: register stack, constant table, jump lists, expression discharge and the
// fixed local improvements (constant folding, merged nil loads, value-free tests).
#include "engine_script/codegen.h"

#include <math.h>
#include <stdlib.h>

#include "engine_script/gc.h"
#include "engine_script/memory.h"
#include "engine_script/table.h"

namespace script {

namespace {

// Turns the parser's expression descriptors into register instructions in one pass. An ExpDesc
// begins as a variable, constant, call or jump; dischargeVars makes it a value, and exp2Reg,
// exp2NextReg or exp2RK give it a register or constant operand, while its t and f lists hold jumps
// awaiting a target. Emission goes through code, which first settles the jumps pending in jpc.
// Registers form a stack topped by freereg, so temporaries are released in reverse order. An
// unpatched jump list is threaded through the offset fields of its own jump instructions.
void dischargeJpc(FuncState* fs);

// Both lists are NO_JUMP when there are no jumps, and one jump is not in both lists, so unequal
// heads mean at least one is in use.
bool hasJumps(const ExpDesc* e) {
    return e->t != e->f;
}

bool isNumeral(const ExpDesc* e) {
    // A numeral with jumps attached may end up as another value at run time, so it cannot be
    // folded.
    return e->k == VKNUM && e->t == NO_JUMP && e->f == NO_JUMP;
}

int code(FuncState* fs, Instruction i, int line) {
    Proto* f = fs->f;
    dischargeJpc(fs);  // pending jumps to this pc land here
    if (fs->pc >= kMaxInt) syntaxError(fs->ls, "code size overflow");
    growVector(fs->L, f->code, fs->pc, f->sizecode, kMaxInt, "code size overflow");
    f->code[fs->pc] = i;
    // lineinfo grows in step with code, so both can be indexed by the same pc.
    growVector(fs->L, f->lineinfo, fs->pc, f->sizelineinfo, kMaxInt, "code size overflow");
    f->lineinfo[fs->pc] = line;
    return fs->pc++;
}

int getJump(FuncState* fs, int pc) {
    int offset = GETARG_sBx(fs->f->code[pc]);
    // Offsets count from the following instruction: offset 4 at pc 10 means 15. In an unpatched
    // list that is the next jump, and NO_JUMP ends the list.
    return offset == NO_JUMP ? NO_JUMP : pc + 1 + offset;
}

void fixJump(FuncState* fs, int pc, int dest) {
    int offset = dest - (pc + 1);
    if (abs(offset) > MAXARG_sBx) syntaxError(fs->ls, "control structure too long");
    SETARG_sBx(fs->f->code[pc], offset);
}

// The instruction that decides whether the jump at pc is taken.
Instruction* getJumpControl(FuncState* fs, int pc) {
    Instruction* pi = &fs->f->code[pc];
    // A test opcode sits directly before the jump it controls; without one, the jump is its own
    // control.
    if (pc >= 1 && testTMode(GET_OPCODE(*(pi - 1)))) return pi - 1;
    return pi;
}

// True when some jump of the list is controlled by a test that produces no value.
bool needValue(FuncState* fs, int list) {
    for (; list != NO_JUMP; list = getJump(fs, list)) {
        // Only OP_TESTSET copies its operand to a register; after any other control the result
        // must be loaded as true or false.
        if (GET_OPCODE(*getJumpControl(fs, list)) != OP_TESTSET) return true;
    }
    return false;
}

// Makes the OP_TESTSET controlling node write reg, or turns it into OP_TEST when no register
// is wanted. False when the control is not OP_TESTSET.
bool patchTestReg(FuncState* fs, int node, int reg) {
    Instruction* i = getJumpControl(fs, node);
    if (GET_OPCODE(*i) != OP_TESTSET) return false;
    // When the value is already in the wanted register the copy is pointless, so the plain test is
    // used for that case as well.
    if (reg != NO_REG && reg != GETARG_B(*i))
        SETARG_A(*i, reg);
    else
        *i = CREATE_ABC(OP_TEST, GETARG_B(*i), 0, GETARG_C(*i));
    return true;
}

void removeValues(FuncState* fs, int list) {
    for (; list != NO_JUMP; list = getJump(fs, list)) patchTestReg(fs, list, NO_REG);
}

void patchListAux(FuncState* fs, int list, int vtarget, int reg, int dtarget) {
    while (list != NO_JUMP) {
        // The link is read first because fixJump overwrites the field that holds it.
        int next = getJump(fs, list);
        // Jumps that carry their value go to vtarget, past any boolean loads; the others go to
        // dtarget, where the value gets loaded.
        if (patchTestReg(fs, list, reg))
            fixJump(fs, list, vtarget);
        else
            fixJump(fs, list, dtarget);
        list = next;
    }
}

void freeReg(FuncState* fs, int reg) {
    // Constants and active locals are not temporaries and stay put. The count simply drops by one,
    // so reg has to be the topmost temporary.
    if (!ISK(reg) && reg >= fs->nactvar) fs->freereg--;
}

void freeExp(FuncState* fs, ExpDesc* e) {
    if (e->k == VNONRELOC) freeReg(fs, e->u.s.info);
}

int addK(FuncState* fs, TValue* key, const TValue* v) {
    lua_State* L = fs->L;
    // fs->h maps a constant to its index in f->k. A number in the slot means the constant exists
    // and is shared; otherwise the slot receives the next index.
    TValue* idx = tableSet(L, fs->h, key);
    Proto* f = fs->f;
    if (ttisnumber(idx)) return static_cast<int>(nvalue(idx));
    if (fs->nk >= MAXARG_Bx) syntaxError(fs->ls, "constant table overflow");
    setnvalue(idx, fs->nk);
    int oldsize = f->sizek;
    growVector(L, f->k, fs->nk, f->sizek, MAXARG_Bx, "constant table overflow");
    while (oldsize < f->sizek) setnilvalue(&f->k[oldsize++]);
    setobj(&f->k[fs->nk], v);
    barrier(L, f, v);
    return fs->nk++;
}

int boolK(FuncState* fs, bool b) {
    TValue o;
    setbvalue(&o, b ? 1 : 0);
    return addK(fs, &o, &o);
}

int nilK(FuncState* fs) {
    // nil cannot be a key: the lookup table stands for it.
    TValue k, v;
    setnilvalue(&v);
    // The table itself serves as the key because it cannot equal any constant of the program.
    sethvalue(&k, fs->h);
    return addK(fs, &k, &v);
}

int condJump(FuncState* fs, OpCode op, int a, int b, int c) {
    // The jump must directly follow its test, since getJumpControl looks only one instruction
    // back.
    codeABC(fs, op, a, b, c);
    return codeJump(fs);
}

void discharge2Reg(FuncState* fs, ExpDesc* e, int reg) {
    dischargeVars(fs, e);
    switch (e->k) {
        case VNIL:
            codeNil(fs, reg, 1);
            break;
        case VFALSE:
        case VTRUE:
            codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0);
            break;
        case VK:
            codeABx(fs, OP_LOADK, reg, e->u.s.info);
            break;
        case VKNUM:
            codeABx(fs, OP_LOADK, reg, numberK(fs, e->u.nval));
            break;
        case VRELOCABLE:
            // A relocatable value's instruction is already emitted with a provisional A; only its
            // target register is filled in now.
            SETARG_A(getCode(fs, e), reg);
            break;
        case VNONRELOC:
            if (reg != e->u.s.info) codeABC(fs, OP_MOVE, reg, e->u.s.info, 0);
            break;
        default:  // VVOID or VJMP: nothing to load
            // A VJMP keeps its kind, so that exp2Reg can turn it into a value.
            return;
    }
    e->u.s.info = reg;
    e->k = VNONRELOC;
}

void discharge2AnyReg(FuncState* fs, ExpDesc* e) {
    if (e->k != VNONRELOC) {
        reserveRegs(fs, 1);
        discharge2Reg(fs, e, fs->freereg - 1);
    }
}

int codeLabel(FuncState* fs, int a, int b, int jump) {
    // Marking a label also stops codeNil from merging across this point.
    getLabel(fs);  // the instruction is a jump target
    return codeABC(fs, OP_LOADBOOL, a, b, jump);
}

void exp2Reg(FuncState* fs, ExpDesc* e, int reg) {
    discharge2Reg(fs, e, reg);
    // The expression's own jump is taken when the comparison holds, so it belongs to the true
    // list.
    if (e->k == VJMP) concatJumps(fs, &e->t, e->u.s.info);
    if (hasJumps(e)) {
        int pf = NO_JUMP;  // position of the false load
        int pt = NO_JUMP;  // position of the true load
        if (needValue(fs, e->t) || needValue(fs, e->f)) {
            // A value already in reg has to jump over the two boolean loads, while a comparison
            // that fails falls into the false load.
            int fj = (e->k == VJMP) ? NO_JUMP : codeJump(fs);
            // The false load skips the instruction after it. For a < b with the test at 10 and its
            // jump at 11, the loads are at 12 and 13 and both paths meet at 14; the jump is
            // patched to 13.
            pf = codeLabel(fs, reg, 0, 1);
            pt = codeLabel(fs, reg, 1, 0);
            patchToHere(fs, fj);
        }
        int final = getLabel(fs);
        patchListAux(fs, e->f, final, reg, pf);
        patchListAux(fs, e->t, final, reg, pt);
    }
    e->f = e->t = NO_JUMP;
    e->u.s.info = reg;
    e->k = VNONRELOC;
}

void invertJump(FuncState* fs, ExpDesc* e) {
    // Flipping A reverses the comparison, so the jump is taken in the opposite case without extra
    // code.
    Instruction* pc = getJumpControl(fs, e->u.s.info);
    SETARG_A(*pc, !GETARG_A(*pc));
}

int jumpOnCond(FuncState* fs, ExpDesc* e, int cond) {
    if (e->k == VRELOCABLE) {
        Instruction ie = getCode(fs, e);
        if (GET_OPCODE(ie) == OP_NOT) {
            // Valid only while the OP_NOT is the last instruction emitted; the test overwrites it.
            fs->pc--;  // drop the OP_NOT and test its operand the other way
            return condJump(fs, OP_TEST, GETARG_B(ie), 0, !cond);
        }
    }
    discharge2AnyReg(fs, e);
    freeExp(fs, e);
    // NO_REG is a placeholder: patchTestReg later puts in the real register or reduces the
    // instruction to OP_TEST.
    return condJump(fs, OP_TESTSET, NO_REG, e->u.s.info, cond);
}

// Falls through when e has the truth value, jumps otherwise; the jumps join the list of the
// other truth and the list of this one is patched to the fall-through.
void goIf(FuncState* fs, ExpDesc* e, bool value) {
    dischargeVars(fs, e);
    int pc;
    // A constant whose truth is the wanted one needs no test. The opposite case, such as false in
    // "false and x", is still loaded and tested.
    bool always = value ? (e->k == VK || e->k == VKNUM || e->k == VTRUE) : (e->k == VNIL || e->k == VFALSE);
    if (always) {
        pc = NO_JUMP;
    } else if (e->k == VJMP) {
        // A VJMP jumps when true, but continuing on true needs a jump when false.
        if (value) invertJump(fs, e);
        pc = e->u.s.info;
    } else {
        pc = jumpOnCond(fs, e, value ? 0 : 1);
    }
    int* exits = value ? &e->f : &e->t;
    int* through = value ? &e->t : &e->f;
    concatJumps(fs, exits, pc);
    // Jumps that already know the wanted truth land on the next instruction, where the second
    // operand will be evaluated.
    patchToHere(fs, *through);
    *through = NO_JUMP;
}

void goIfFalse(FuncState* fs, ExpDesc* e) {
    goIf(fs, e, false);
}

void codeNot(FuncState* fs, ExpDesc* e) {
    dischargeVars(fs, e);
    switch (e->k) {
        case VNIL:
        case VFALSE:
            e->k = VTRUE;
            break;
        case VK:
        case VKNUM:
        case VTRUE:
            e->k = VFALSE;
            break;
        case VJMP:
            invertJump(fs, e);
            break;
        case VRELOCABLE:
        case VNONRELOC:
            // OP_NOT needs its operand in a register; that register is freed first, so the result
            // may reuse it.
            discharge2AnyReg(fs, e);
            freeExp(fs, e);
            e->u.s.info = codeABC(fs, OP_NOT, 0, e->u.s.info, 0);
            e->k = VRELOCABLE;
            break;
        default:
            break;  // cannot happen
    }
    // Paths that made the operand true now make the result false, and the other way round.
    int temp = e->f;
    e->f = e->t;
    e->t = temp;
    // The result of "not" is a boolean, so jumps may no longer carry the operand's own value.
    removeValues(fs, e->f);
    removeValues(fs, e->t);
}

bool constFolding(OpCode op, ExpDesc* e1, ExpDesc* e2) {
    if (!isNumeral(e1) || !isNumeral(e2)) return false;
    lua_Number v1 = e1->u.nval;
    lua_Number v2 = e2->u.nval;
    lua_Number r;
    switch (op) {
        case OP_ADD:
            r = v1 + v2;
            break;
        case OP_SUB:
            r = v1 - v2;
            break;
        case OP_MUL:
            r = v1 * v2;
            break;
        case OP_DIV:
            // Division and modulo by zero are left for run time.
            if (v2 == 0) return false;
            r = v1 / v2;
            break;
        case OP_MOD:
            if (v2 == 0) return false;
            // Rounds the quotient down, so the result takes the sign of the divisor: -5 % 3 gives
            // -5 + 2 * 3 = 1.
            r = v1 - floor(v1 / v2) * v2;
            break;
        case OP_POW:
            r = pow(v1, v2);
            break;
        case OP_UNM:
            r = -v1;
            break;
        default:
            return false;  // OP_LEN is never folded
    }
    // -0 is left to run time: the constant table keys numbers by value, so a folded -0 would share
    // its slot with a later 0.
    if (isnan(r) || (r == 0 && signbit(r))) return false;
    // e1 stays a numeral, so folding chains: 2 * 3 + 1 becomes 7 without an instruction.
    e1->u.nval = r;
    return true;
}

void codeArith(FuncState* fs, OpCode op, ExpDesc* e1, ExpDesc* e2) {
    if (constFolding(op, e1, e2)) return;
    // The unary operators come with a dummy second operand that must not take up a constant or
    // register.
    int o2 = (op != OP_UNM && op != OP_LEN) ? exp2RK(fs, e2) : 0;
    int o1 = exp2RK(fs, e1);
    // Registers are freed in stack order.
    if (o1 > o2) {
        freeExp(fs, e1);
        freeExp(fs, e2);
    } else {
        freeExp(fs, e2);
        freeExp(fs, e1);
    }
    e1->u.s.info = codeABC(fs, op, 0, o1, o2);
    e1->k = VRELOCABLE;
}

void codeComp(FuncState* fs, OpCode op, int cond, ExpDesc* e1, ExpDesc* e2) {
    int o1 = exp2RK(fs, e1);
    int o2 = exp2RK(fs, e2);
    freeExp(fs, e2);
    freeExp(fs, e1);
    // Only < and <= have opcodes. For a > b with a in register 2 and b in 3, the operands swap to
    // test 3 < 2 and cond returns to 1; equality keeps cond 0 to mean "not equal".
    if (cond == 0 && op != OP_EQ) {
        // a > b is b < a, a >= b is b <= a
        int temp = o1;
        o1 = o2;
        o2 = temp;
        cond = 1;
    }
    e1->u.s.info = condJump(fs, op, cond, o1, o2);
    e1->k = VJMP;
}

void dischargeJpc(FuncState* fs) {
    // Both targets are the current pc, and with NO_REG any OP_TESTSET in the list becomes a plain
    // test.
    patchListAux(fs, fs->jpc, fs->pc, NO_REG, fs->pc);
    fs->jpc = NO_JUMP;
}

}  // namespace

int codeABC(FuncState* fs, OpCode o, int a, int b, int c) {
    return code(fs, CREATE_ABC(o, a, b, c), fs->ls->lastline);
}

int codeABx(FuncState* fs, OpCode o, int a, int bc) {
    return code(fs, CREATE_ABx(o, a, bc), fs->ls->lastline);
}

void fixLine(FuncState* fs, int line) {
    fs->f->lineinfo[fs->pc - 1] = line;
}

void codeNil(FuncState* fs, int from, int n) {
    // If a jump could land here it would bypass the previous instruction, so widening that one
    // would leave registers unset on that path.
    if (fs->pc > fs->lasttarget) {  // no jump lands here
        if (fs->pc == 0) {
            // openScriptFrame clears the registers above the arguments; registers of active
            // variables may hold parameters and are excluded.
            if (from >= fs->nactvar) return;  // registers of a new function are nil already
        } else {
            Instruction* previous = &fs->f->code[fs->pc - 1];
            if (GET_OPCODE(*previous) == OP_LOADNIL) {
                int pfrom = GETARG_A(*previous);
                int pto = GETARG_B(*previous);
                // If the previous load covers 2 to 4 and this one wants 5 and 6, the old
                // instruction is widened to end at 6.
                if (pfrom <= from && from <= pto + 1) {  // extends the previous load
                    if (from + n - 1 > pto) SETARG_B(*previous, from + n - 1);
                    return;
                }
            }
        }
    }
    codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

int codeJump(FuncState* fs) {
    // Taken out of jpc before emitting, otherwise code would patch them to this jump and execution
    // would hop twice.
    int jpc = fs->jpc;  // pending jumps to here now go where this jump goes
    fs->jpc = NO_JUMP;
    int j = codeAsBx(fs, OP_JMP, 0, NO_JUMP);
    concatJumps(fs, &j, jpc);
    return j;
}

void codeReturn(FuncState* fs, int first, int nret) {
    // The operand is the count plus one, so LUA_MULTRET (-1) becomes 0, meaning all values up to
    // the top.
    codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

int getLabel(FuncState* fs) {
    // Recording the target keeps codeNil from merging with code before it.
    fs->lasttarget = fs->pc;
    return fs->pc;
}

void patchList(FuncState* fs, int list, int target) {
    // Jumps to the current pc are only queued, so a jump emitted next can still redirect them.
    if (target == fs->pc)
        patchToHere(fs, list);
    else
        patchListAux(fs, list, target, NO_REG, target);
}

void patchToHere(FuncState* fs, int list) {
    getLabel(fs);
    concatJumps(fs, &fs->jpc, list);
}

void concatJumps(FuncState* fs, int* l1, int l2) {
    if (l2 == NO_JUMP) return;
    if (*l1 == NO_JUMP) {
        *l1 = l2;
        return;
    }
    int list = *l1;
    int next;
    while ((next = getJump(fs, list)) != NO_JUMP)  // last element of the list
        list = next;
    // The tail's offset is made to point at l2, which links the lists without extra storage.
    fixJump(fs, list, l2);
}

void checkStackSize(FuncState* fs, int n) {
    int newstack = fs->freereg + n;
    // maxstacksize is a high-water mark and does not shrink when registers are freed;
    // openScriptFrame sizes the frame from it.
    if (newstack > fs->f->maxstacksize) {
        if (newstack >= kMaxStack) syntaxError(fs->ls, "function or expression too complex");
        fs->f->maxstacksize = static_cast<lu_byte>(newstack);
    }
}

void reserveRegs(FuncState* fs, int n) {
    checkStackSize(fs, n);
    fs->freereg += n;
}

int stringK(FuncState* fs, TString* s) {
    TValue o;
    setsvalue(&o, s);
    return addK(fs, &o, &o);
}

int numberK(FuncState* fs, lua_Number r) {
    TValue o;
    setnvalue(&o, r);
    return addK(fs, &o, &o);
}

void setReturns(FuncState* fs, ExpDesc* e, int nresults) {
    if (e->k == VCALL) {
        SETARG_C(getCode(fs, e), nresults + 1);
    } else if (e->k == VVARARG) {
        SETARG_B(getCode(fs, e), nresults + 1);
        // A vararg instruction has no register yet, so it gets the first free one; further values
        // go above it, and only this one is reserved here.
        SETARG_A(getCode(fs, e), fs->freereg);
        reserveRegs(fs, 1);
    }
}

void setOneRet(FuncState* fs, ExpDesc* e) {
    if (e->k == VCALL) {  // the result is in the call's base register
        e->k = VNONRELOC;
        e->u.s.info = GETARG_A(getCode(fs, e));
    } else if (e->k == VVARARG) {
        // The operand is the count plus one, so 2 asks for a single value.
        SETARG_B(getCode(fs, e), 2);
        e->k = VRELOCABLE;
    }
}

void dischargeVars(FuncState* fs, ExpDesc* e) {
    switch (e->k) {
        case VLOCAL:
            // The descriptor already holds the local's register, so only the kind changes.
            e->k = VNONRELOC;
            break;
        case VUPVAL:
            e->u.s.info = codeABC(fs, OP_GETUPVAL, 0, e->u.s.info, 0);
            e->k = VRELOCABLE;
            break;
        case VGLOBAL:
            e->u.s.info = codeABx(fs, OP_GETGLOBAL, 0, e->u.s.info);
            e->k = VRELOCABLE;
            break;
        case VINDEXED:
            // The key was placed after the table, so its register is released first.
            freeReg(fs, e->u.s.aux);
            freeReg(fs, e->u.s.info);
            e->u.s.info = codeABC(fs, OP_GETTABLE, 0, e->u.s.info, e->u.s.aux);
            e->k = VRELOCABLE;
            break;
        case VVARARG:
        case VCALL:
            setOneRet(fs, e);
            break;
        default:
            break;  // already a value
    }
}

void exp2NextReg(FuncState* fs, ExpDesc* e) {
    dischargeVars(fs, e);
    // Freeing before reserving lets a temporary on top keep its place: with the value in 5 and
    // freereg 6, the register drops to 5, is reserved again, and no move is emitted.
    freeExp(fs, e);
    reserveRegs(fs, 1);
    exp2Reg(fs, e, fs->freereg - 1);
}

int exp2AnyReg(FuncState* fs, ExpDesc* e) {
    dischargeVars(fs, e);
    if (e->k == VNONRELOC) {
        if (!hasJumps(e)) return e->u.s.info;
        // A local's register must not be overwritten by jump values, so a local with jumps falls
        // through to a new register.
        if (e->u.s.info >= fs->nactvar) {  // a temporary: the jumps may write it
            exp2Reg(fs, e, e->u.s.info);
            return e->u.s.info;
        }
    }
    exp2NextReg(fs, e);
    return e->u.s.info;
}

void exp2Val(FuncState* fs, ExpDesc* e) {
    // With jumps pending, the value depends on the path taken and exists only once all paths write
    // one register.
    if (hasJumps(e))
        exp2AnyReg(fs, e);
    else
        dischargeVars(fs, e);
}

int exp2RK(FuncState* fs, ExpDesc* e) {
    exp2Val(fs, e);
    switch (e->k) {
        case VKNUM:
        case VTRUE:
        case VFALSE:
        case VNIL:
            // A new constant would get index nk, so the test ensures it still fits an operand
            // before it is added.
            if (fs->nk <= MAXINDEXRK) {  // room for a constant operand
                e->u.s.info = (e->k == VNIL)    ? nilK(fs)
                              : (e->k == VKNUM) ? numberK(fs, e->u.nval)
                                                : boolK(fs, e->k == VTRUE);
                e->k = VK;
                return RKASK(e->u.s.info);
            }
            break;
        case VK:
            if (e->u.s.info <= MAXINDEXRK) return RKASK(e->u.s.info);
            break;
        default:
            break;
    }
    // Constants with an index too large for an operand are loaded into a register instead.
    return exp2AnyReg(fs, e);
}

void storeVar(FuncState* fs, ExpDesc* var, ExpDesc* ex) {
    switch (var->k) {
        case VLOCAL:
            freeExp(fs, ex);
            // Targets the local directly, so an instruction with an open result register writes
            // the variable without a move.
            exp2Reg(fs, ex, var->u.s.info);
            return;
        case VUPVAL: {
            int e = exp2AnyReg(fs, ex);
            codeABC(fs, OP_SETUPVAL, e, var->u.s.info, 0);
            break;
        }
        case VGLOBAL: {
            int e = exp2AnyReg(fs, ex);
            codeABx(fs, OP_SETGLOBAL, e, var->u.s.info);
            break;
        }
        case VINDEXED: {
            int e = exp2RK(fs, ex);
            codeABC(fs, OP_SETTABLE, var->u.s.info, var->u.s.aux, e);
            break;
        }
        default:
            break;  // the parser only passes variables
    }
    // Only ex is released; the table and key registers of an indexed variable stay reserved.
    freeExp(fs, ex);
}

void codeSelf(FuncState* fs, ExpDesc* e, ExpDesc* key) {
    exp2AnyReg(fs, e);
    freeExp(fs, e);
    int func = fs->freereg;
    // OP_SELF fills two adjacent registers: the method in func and the object, as first argument,
    // in func + 1.
    reserveRegs(fs, 2);
    codeABC(fs, OP_SELF, func, e->u.s.info, exp2RK(fs, key));
    // A key that needed a register sits above those two, so freeing it leaves the pair reserved.
    freeExp(fs, key);
    e->u.s.info = func;
    e->k = VNONRELOC;
}

void goIfTrue(FuncState* fs, ExpDesc* e) {
    goIf(fs, e, true);
}

void codeIndexed(FuncState* fs, ExpDesc* t, ExpDesc* k) {
    // The table must already be in a register, because info is kept as it is and later becomes the
    // operand of OP_GETTABLE or OP_SETTABLE.
    t->u.s.aux = exp2RK(fs, k);
    t->k = VINDEXED;
}

void codePrefix(FuncState* fs, UnOpr op, ExpDesc* e) {
    ExpDesc e2;
    e2.t = e2.f = NO_JUMP;
    e2.k = VKNUM;
    // The dummy numeral lets constFolding, which requires two numerals, also handle unary minus.
    e2.u.nval = 0;
    switch (op) {
        case OPR_MINUS:
            // Operands that cannot fold go to a register: UNM takes no constant operand. 0 is one of
            // them, since -0 is not folded.
            if (!isNumeral(e) || e->u.nval == 0) exp2AnyReg(fs, e);
            codeArith(fs, OP_UNM, e, &e2);
            break;
        case OPR_NOT:
            codeNot(fs, e);
            break;
        case OPR_LEN:
            exp2AnyReg(fs, e);
            codeArith(fs, OP_LEN, e, &e2);
            break;
        default:
            break;
    }
}

// Opcodes of the arithmetic operators OPR_ADD..OPR_POW.
constexpr OpCode kArithOps[] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_POW};

constexpr bool isArith(BinOpr op) {
    // Depends on the arithmetic operators coming first in BinOpr, in the same order as kArithOps.
    return op <= OPR_POW;
}

void codeInfix(FuncState* fs, BinOpr op, ExpDesc* v) {
    if (isArith(op)) {
        // Runs before the second operand is parsed, so the first operand's code and register come
        // first.
        if (!isNumeral(v)) exp2RK(fs, v);  // numerals wait: they may fold
        return;
    }
    switch (op) {
        case OPR_AND:
            goIfTrue(fs, v);
            break;
        case OPR_OR:
            goIfFalse(fs, v);
            break;
        case OPR_CONCAT:
            exp2NextReg(fs, v);  // operands must be consecutive registers
            break;
        default:
            exp2RK(fs, v);
            break;
    }
}

void codePostfix(FuncState* fs, BinOpr op, ExpDesc* e1, ExpDesc* e2) {
    if (isArith(op)) {
        codeArith(fs, kArithOps[op], e1, e2);
        return;
    }
    switch (op) {
        case OPR_AND:
            dischargeVars(fs, e2);
            // codeInfix has emptied e1's true list, so only its false exits remain; they join
            // those of e2, and e2 becomes the whole result.
            concatJumps(fs, &e2->f, e1->f);
            *e1 = *e2;
            break;
        case OPR_OR:
            dischargeVars(fs, e2);
            concatJumps(fs, &e2->t, e1->t);
            *e1 = *e2;
            break;
        case OPR_CONCAT:
            exp2Val(fs, e2);
            if (e2->k == VRELOCABLE && GET_OPCODE(getCode(fs, e2)) == OP_CONCAT) {
                // a .. (b .. c): widen the existing OP_CONCAT down to e1's register
                freeExp(fs, e1);
                // With a, b and c in registers 1, 2 and 3, the inner concatenation covers 2 to 3
                // and now covers 1 to 3, joining all three at once.
                SETARG_B(getCode(fs, e2), e1->u.s.info);
                e1->k = VRELOCABLE;
                e1->u.s.info = e2->u.s.info;
            } else {
                // Puts e2 directly after e1, since OP_CONCAT works on a run of registers.
                exp2NextReg(fs, e2);
                codeArith(fs, OP_CONCAT, e1, e2);
            }
            break;
        case OPR_EQ:
        case OPR_NE:
            codeComp(fs, OP_EQ, op == OPR_EQ, e1, e2);
            break;
        case OPR_LT:
        case OPR_GT:
            codeComp(fs, OP_LT, op == OPR_LT, e1, e2);
            break;
        case OPR_LE:
        case OPR_GE:
            codeComp(fs, OP_LE, op == OPR_LE, e1, e2);
            break;
        default:
            break;
    }
}

void codeSetList(FuncState* fs, int base, int nelems, int tostore) {
    // Block numbers start at 1: if a flush held 50 items, 120 elements would give 119 / 50 + 1 =
    // 3.
    int c = (nelems - 1) / LFIELDS_PER_FLUSH + 1;
    int b = (tostore == LUA_MULTRET) ? 0 : tostore;
    if (c <= MAXARG_C) {
        codeABC(fs, OP_SETLIST, base, b, c);
    } else {
        // the block number does not fit C: it follows as a whole instruction word
        codeABC(fs, OP_SETLIST, base, b, 0);
        // A zero C announces this extra word, which is data rather than an instruction, so it must
        // follow immediately.
        code(fs, static_cast<Instruction>(c), fs->ls->lastline);
    }
    // Drops the item registers and keeps only the table at base.
    fs->freereg = base + 1;  // the items are stored
}

}  // namespace script
