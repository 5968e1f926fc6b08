// Instruction encoding and the opcode table. The opcode numbers below are this system's own and
// the only source of them: the code generator, the dispatch loop, the verifier, the debug
// interface and the chunk reader and writer all use these names, never raw numbers.
// Layout of a 32-bit instruction: OP bits 0-5, A 6-13, C 14-22, B 23-31; Bx = bits 14-31,
// sBx = Bx - MAXARG_sBx.
#pragma once

#include <string>

#include "engine_script/object.h"

namespace script {

enum OpMode { iABC, iABx, iAsBx };

constexpr int SIZE_C = 9;
constexpr int SIZE_B = 9;
constexpr int SIZE_Bx = SIZE_C + SIZE_B;
constexpr int SIZE_A = 8;
constexpr int SIZE_OP = 6;
constexpr int POS_OP = 0;
constexpr int POS_A = POS_OP + SIZE_OP;
constexpr int POS_C = POS_A + SIZE_A;
constexpr int POS_B = POS_C + SIZE_C;
constexpr int POS_Bx = POS_C;

constexpr int MAXARG_Bx = (1 << SIZE_Bx) - 1;
constexpr int MAXARG_sBx = MAXARG_Bx >> 1;
constexpr int MAXARG_A = (1 << SIZE_A) - 1;
constexpr int MAXARG_B = (1 << SIZE_B) - 1;
constexpr int MAXARG_C = (1 << SIZE_C) - 1;

// RK operands: bit 8 set means constant index.
constexpr int BITRK = 1 << (SIZE_B - 1);
constexpr bool ISK(int x) {
    return (x & BITRK) != 0;
}
constexpr int INDEXK(int r) {
    return r & ~BITRK;
}
constexpr int MAXINDEXRK = BITRK - 1;
constexpr int RKASK(int x) {
    return x | BITRK;
}

// "No register" marker of the symbolic execution.
constexpr int NO_REG = MAXARG_A;
// End of a jump list.
constexpr int NO_JUMP = -1;

// Opcode numbers: a fixed permutation of 0..37 of this system.
enum OpCode {
    OP_CONCAT = 0,
    OP_TEST = 1,
    OP_FORLOOP = 2,
    OP_CLOSURE = 3,
    OP_LOADNIL = 4,
    OP_SETUPVAL = 5,
    OP_SUB = 6,
    OP_UNM = 7,
    OP_EQ = 8,
    OP_CALL = 9,
    OP_TFORLOOP = 10,
    OP_MOVE = 11,
    OP_GETGLOBAL = 12,
    OP_NEWTABLE = 13,
    OP_DIV = 14,
    OP_LEN = 15,
    OP_LE = 16,
    OP_RETURN = 17,
    OP_CLOSE = 18,
    OP_LOADBOOL = 19,
    OP_SETGLOBAL = 20,
    OP_ADD = 21,
    OP_POW = 22,
    OP_JMP = 23,
    OP_TESTSET = 24,
    OP_FORPREP = 25,
    OP_VARARG = 26,
    OP_GETUPVAL = 27,
    OP_SETTABLE = 28,
    OP_MUL = 29,
    OP_NOT = 30,
    OP_LT = 31,
    OP_TAILCALL = 32,
    OP_SETLIST = 33,
    OP_LOADK = 34,
    OP_GETTABLE = 35,
    OP_SELF = 36,
    OP_MOD = 37,
};
constexpr int NUM_OPCODES = 38;

// Items per OP_SETLIST flush.
constexpr int LFIELDS_PER_FLUSH = 50;

// Field access.
constexpr OpCode GET_OPCODE(Instruction i) {
    return static_cast<OpCode>((i >> POS_OP) & 0x3F);
}
constexpr int GETARG_A(Instruction i) {
    return static_cast<int>((i >> POS_A) & MAXARG_A);
}
constexpr int GETARG_B(Instruction i) {
    return static_cast<int>((i >> POS_B) & MAXARG_B);
}
constexpr int GETARG_C(Instruction i) {
    return static_cast<int>((i >> POS_C) & MAXARG_C);
}
constexpr int GETARG_Bx(Instruction i) {
    return static_cast<int>((i >> POS_Bx) & MAXARG_Bx);
}
constexpr int GETARG_sBx(Instruction i) {
    return GETARG_Bx(i) - MAXARG_sBx;
}

inline void SET_OPCODE(Instruction& i, OpCode o) {
    i = (i & ~(0x3Fu << POS_OP)) | (static_cast<Instruction>(o) << POS_OP);
}
inline void SETARG_A(Instruction& i, int v) {
    i = (i & ~(Instruction(MAXARG_A) << POS_A)) | (Instruction(v) << POS_A);
}
inline void SETARG_B(Instruction& i, int v) {
    i = (i & ~(Instruction(MAXARG_B) << POS_B)) | (Instruction(v) << POS_B);
}
inline void SETARG_C(Instruction& i, int v) {
    i = (i & ~(Instruction(MAXARG_C) << POS_C)) | (Instruction(v) << POS_C);
}
inline void SETARG_Bx(Instruction& i, int v) {
    i = (i & ~(Instruction(MAXARG_Bx) << POS_Bx)) | (Instruction(v) << POS_Bx);
}
inline void SETARG_sBx(Instruction& i, int v) {
    SETARG_Bx(i, v + MAXARG_sBx);
}

constexpr Instruction CREATE_ABC(OpCode o, int a, int b, int c) {
    return (Instruction(o) << POS_OP) | (Instruction(a) << POS_A) | (Instruction(b) << POS_B) |
           (Instruction(c) << POS_C);
}
constexpr Instruction CREATE_ABx(OpCode o, int a, int bc) {
    return (Instruction(o) << POS_OP) | (Instruction(a) << POS_A) | (Instruction(bc) << POS_Bx);
}
constexpr Instruction CREATE_AsBx(OpCode o, int a, int sbx) {
    return CREATE_ABx(o, a, sbx + MAXARG_sBx);
}

// Operand modes: T in bit 7, A in bit 6, B mode bits 4-5, C mode bits 2-3, format bits 0-1.
enum OpArgMask { OpArgN, OpArgU, OpArgR, OpArgK };

extern const lu_byte kOpModes[NUM_OPCODES];
extern const char* const kOpNames[NUM_OPCODES];  // "MOVE", "LOADK", ...

inline OpMode getOpMode(OpCode m) {
    return static_cast<OpMode>(kOpModes[m] & 3);
}
inline OpArgMask getBMode(OpCode m) {
    return static_cast<OpArgMask>((kOpModes[m] >> 4) & 3);
}
inline OpArgMask getCMode(OpCode m) {
    return static_cast<OpArgMask>((kOpModes[m] >> 2) & 3);
}
inline bool testAMode(OpCode m) {
    return (kOpModes[m] & (1 << 6)) != 0;
}
inline bool testTMode(OpCode m) {
    return (kOpModes[m] & (1 << 7)) != 0;
}

// Opcode by name ("MOVE"), or -1.
int opcodeByName(const char* name);
// One instruction as text: "NAME a b c", "NAME a bx" or "NAME a sbx".
std::string disassembleInstruction(Instruction i);
// The whole prototype, one instruction per line, nested prototypes after it.
std::string disassemble(const Proto* f);

}  // namespace script
