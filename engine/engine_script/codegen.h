// Code generator: emits the instructions of one function state at a time for the parser.
#pragma once

#include "engine_script/opcodes.h"
#include "engine_script/parser.h"

namespace script {

// Registers a function may use (its maximum stack size is one byte).
constexpr int kMaxStack = 250;

// OPR_NOBINOPR comes last, so its value, 15, is also the number of real operators before it. An
// operator added after it would break that.
enum BinOpr {
    OPR_ADD,
    OPR_SUB,
    OPR_MUL,
    OPR_DIV,
    OPR_MOD,
    OPR_POW,
    OPR_CONCAT,
    OPR_NE,
    OPR_EQ,
    OPR_LT,
    OPR_LE,
    OPR_GT,
    OPR_GE,
    OPR_AND,
    OPR_OR,
    OPR_NOBINOPR
};

enum UnOpr { OPR_MINUS, OPR_NOT, OPR_LEN, OPR_NOUNOPR };

// Returns a reference so that an instruction already emitted can be patched in place. It needs an
// e whose u.s.info is an index into the code, and should not be held while more code is emitted,
// since a growing array can move.
inline Instruction& getCode(FuncState* fs, const ExpDesc* e) {
    return fs->f->code[e->u.s.info];
}
// These two kinds can yield a variable number of values, so their result count can still be set
// after they are emitted.
inline bool hasMultRet(ExpKind k) {
    return k == VCALL || k == VVARARG;
}

int codeABC(FuncState* fs, OpCode o, int a, int b, int c);
int codeABx(FuncState* fs, OpCode o, int a, int bc);
// Bx is unsigned, so the signed operand is stored with MAXARG_sBx added: a jump of -1 is kept as
// MAXARG_sBx - 1. The sum must stay within the range of Bx.
inline int codeAsBx(FuncState* fs, OpCode o, int a, int sbx) {
    return codeABx(fs, o, a, sbx + MAXARG_sBx);
}
void fixLine(FuncState* fs, int line);
void codeNil(FuncState* fs, int from, int n);
void reserveRegs(FuncState* fs, int n);
void checkStackSize(FuncState* fs, int n);
int stringK(FuncState* fs, TString* s);
int numberK(FuncState* fs, lua_Number r);
void dischargeVars(FuncState* fs, ExpDesc* e);
int exp2AnyReg(FuncState* fs, ExpDesc* e);
void exp2NextReg(FuncState* fs, ExpDesc* e);
void exp2Val(FuncState* fs, ExpDesc* e);
int exp2RK(FuncState* fs, ExpDesc* e);
void codeSelf(FuncState* fs, ExpDesc* e, ExpDesc* key);
void codeIndexed(FuncState* fs, ExpDesc* t, ExpDesc* k);
void goIfTrue(FuncState* fs, ExpDesc* e);
void storeVar(FuncState* fs, ExpDesc* var, ExpDesc* ex);
void setReturns(FuncState* fs, ExpDesc* e, int nresults);
inline void setMultRet(FuncState* fs, ExpDesc* e) {
    setReturns(fs, e, LUA_MULTRET);
}
void setOneRet(FuncState* fs, ExpDesc* e);
int codeJump(FuncState* fs);
void patchList(FuncState* fs, int list, int target);
void patchToHere(FuncState* fs, int list);
void concatJumps(FuncState* fs, int* l1, int l2);
int getLabel(FuncState* fs);
void codePrefix(FuncState* fs, UnOpr op, ExpDesc* v);
void codeInfix(FuncState* fs, BinOpr op, ExpDesc* v);
void codePostfix(FuncState* fs, BinOpr op, ExpDesc* v1, ExpDesc* v2);
void codeSetList(FuncState* fs, int base, int nelems, int tostore);
void codeReturn(FuncState* fs, int first, int nret);

}  // namespace script
