// Opcode names, operand modes and the disassembler.
#include "engine_script/opcodes.h"

#include <stdio.h>
#include <string.h>

namespace script {

namespace {

// Describes the operands of each opcode in one packed byte, and turns instructions back into text.
// The rows of kInfo carry their own opcode, so buildTables can file mode and name under the
// opcode's number during compilation, whatever the row order. The static_assert rejects a table
// that misses or repeats a number. The results are exported as kOpModes and kOpNames: the header's
// mode accessors read the first, while opcodeByName and the disassembler use the second.
constexpr lu_byte opmode(int t, int a, OpArgMask b, OpArgMask c, OpMode m) {
    // The shifts must match getBMode, getCMode, testAMode and testTMode in the header. LOADK, for
    // example, gives 64 | 48 | 0 | 1 = 113.
    return static_cast<lu_byte>((t << 7) | (a << 6) | (b << 4) | (c << 2) | m);
}

struct OpInfo {
    OpCode op;
    const char* name;
    lu_byte mode;
};

// One row per opcode, by name; the tables indexed by number are built from it.
constexpr OpInfo kInfo[NUM_OPCODES] = {
    {OP_MOVE, "MOVE", opmode(0, 1, OpArgR, OpArgN, iABC)},
    {OP_LOADK, "LOADK", opmode(0, 1, OpArgK, OpArgN, iABx)},
    {OP_LOADBOOL, "LOADBOOL", opmode(0, 1, OpArgU, OpArgU, iABC)},
    {OP_LOADNIL, "LOADNIL", opmode(0, 1, OpArgR, OpArgN, iABC)},
    {OP_GETUPVAL, "GETUPVAL", opmode(0, 1, OpArgU, OpArgN, iABC)},
    {OP_GETGLOBAL, "GETGLOBAL", opmode(0, 1, OpArgK, OpArgN, iABx)},
    {OP_GETTABLE, "GETTABLE", opmode(0, 1, OpArgR, OpArgK, iABC)},
    {OP_SETGLOBAL, "SETGLOBAL", opmode(0, 0, OpArgK, OpArgN, iABx)},
    {OP_SETUPVAL, "SETUPVAL", opmode(0, 0, OpArgU, OpArgN, iABC)},
    {OP_SETTABLE, "SETTABLE", opmode(0, 0, OpArgK, OpArgK, iABC)},
    {OP_NEWTABLE, "NEWTABLE", opmode(0, 1, OpArgU, OpArgU, iABC)},
    {OP_SELF, "SELF", opmode(0, 1, OpArgR, OpArgK, iABC)},
    {OP_ADD, "ADD", opmode(0, 1, OpArgK, OpArgK, iABC)},
    {OP_SUB, "SUB", opmode(0, 1, OpArgK, OpArgK, iABC)},
    {OP_MUL, "MUL", opmode(0, 1, OpArgK, OpArgK, iABC)},
    {OP_DIV, "DIV", opmode(0, 1, OpArgK, OpArgK, iABC)},
    {OP_MOD, "MOD", opmode(0, 1, OpArgK, OpArgK, iABC)},
    {OP_POW, "POW", opmode(0, 1, OpArgK, OpArgK, iABC)},
    {OP_UNM, "UNM", opmode(0, 1, OpArgR, OpArgN, iABC)},
    {OP_NOT, "NOT", opmode(0, 1, OpArgR, OpArgN, iABC)},
    {OP_LEN, "LEN", opmode(0, 1, OpArgR, OpArgN, iABC)},
    {OP_CONCAT, "CONCAT", opmode(0, 1, OpArgR, OpArgR, iABC)},
    {OP_JMP, "JMP", opmode(0, 0, OpArgR, OpArgN, iAsBx)},
    {OP_EQ, "EQ", opmode(1, 0, OpArgK, OpArgK, iABC)},
    {OP_LT, "LT", opmode(1, 0, OpArgK, OpArgK, iABC)},
    {OP_LE, "LE", opmode(1, 0, OpArgK, OpArgK, iABC)},
    {OP_TEST, "TEST", opmode(1, 1, OpArgR, OpArgU, iABC)},
    {OP_TESTSET, "TESTSET", opmode(1, 1, OpArgR, OpArgU, iABC)},
    {OP_CALL, "CALL", opmode(0, 1, OpArgU, OpArgU, iABC)},
    {OP_TAILCALL, "TAILCALL", opmode(0, 1, OpArgU, OpArgU, iABC)},
    {OP_RETURN, "RETURN", opmode(0, 0, OpArgU, OpArgN, iABC)},
    {OP_FORLOOP, "FORLOOP", opmode(0, 1, OpArgR, OpArgN, iAsBx)},
    {OP_FORPREP, "FORPREP", opmode(0, 1, OpArgR, OpArgN, iAsBx)},
    {OP_TFORLOOP, "TFORLOOP", opmode(1, 0, OpArgN, OpArgU, iABC)},
    {OP_SETLIST, "SETLIST", opmode(0, 0, OpArgU, OpArgU, iABC)},
    {OP_CLOSE, "CLOSE", opmode(0, 0, OpArgN, OpArgN, iABC)},
    {OP_CLOSURE, "CLOSURE", opmode(0, 1, OpArgU, OpArgN, iABx)},
    {OP_VARARG, "VARARG", opmode(0, 1, OpArgU, OpArgN, iABC)},
};

// The struct wrapper lets a constexpr function return both arrays, since a function cannot return
// a bare array.
struct Tables {
    lu_byte modes[NUM_OPCODES];
    const char* names[NUM_OPCODES];
};

constexpr Tables buildTables() {
    Tables t{};
    for (const OpInfo& info : kInfo) {
        // MOVE is the first row but lands in slot 11, its opcode number.
        t.modes[info.op] = info.mode;
        t.names[info.op] = info.name;
    }
    return t;
}

constexpr Tables kTables = buildTables();

// With exactly NUM_OPCODES rows, all in range and none repeated, every number is covered. A
// forgotten row is zero-filled, so it counts as a second opcode 0 and fails too.
constexpr bool isPermutation() {
    bool seen[NUM_OPCODES] = {};
    for (const OpInfo& info : kInfo) {
        // The range test has to come before seen is indexed.
        if (info.op < 0 || info.op >= NUM_OPCODES || seen[info.op]) return false;
        seen[info.op] = true;
    }
    return true;
}
static_assert(isPermutation(), "opcode numbers must be a permutation of 0..37");

}  // namespace

// An array cannot be initialized from another array, so each element is spelled out. A new opcode
// needs an entry here and in kOpNames, or its slot stays zero or null.
const lu_byte kOpModes[NUM_OPCODES] = {
#define M(i) kTables.modes[i]
    M(0),  M(1),  M(2),  M(3),  M(4),  M(5),  M(6),  M(7),  M(8),  M(9),  M(10), M(11), M(12),
    M(13), M(14), M(15), M(16), M(17), M(18), M(19), M(20), M(21), M(22), M(23), M(24), M(25),
    M(26), M(27), M(28), M(29), M(30), M(31), M(32), M(33), M(34), M(35), M(36), M(37),
#undef M
};

const char* const kOpNames[NUM_OPCODES] = {
#define N(i) kTables.names[i]
    N(0),  N(1),  N(2),  N(3),  N(4),  N(5),  N(6),  N(7),  N(8),  N(9),  N(10), N(11), N(12),
    N(13), N(14), N(15), N(16), N(17), N(18), N(19), N(20), N(21), N(22), N(23), N(24), N(25),
    N(26), N(27), N(28), N(29), N(30), N(31), N(32), N(33), N(34), N(35), N(36), N(37),
#undef N
};

// Exact, case-sensitive match; the result is the opcode number, so "MOVE" gives 11.
int opcodeByName(const char* name) {
    for (int i = 0; i < NUM_OPCODES; i++)
        if (strcmp(kOpNames[i], name) == 0) return i;
    return -1;
}

std::string disassembleInstruction(Instruction i) {
    OpCode op = GET_OPCODE(i);
    char buf[64];
    // The 6-bit field can hold 38 to 63, which have no table entry, so this must precede the
    // lookups. Opcode 40 prints as "OP40".
    if (op >= NUM_OPCODES) {
        snprintf(buf, sizeof buf, "OP%d", static_cast<int>(op));
        return buf;
    }
    switch (getOpMode(op)) {
        case iABC:
            // B and C print raw: constant index 3 in an RK operand shows as 259, because bit 8 is
            // set.
            snprintf(buf, sizeof buf, "%s %d %d %d", kOpNames[op], GETARG_A(i), GETARG_B(i), GETARG_C(i));
            break;
        case iABx:
            snprintf(buf, sizeof buf, "%s %d %d", kOpNames[op], GETARG_A(i), GETARG_Bx(i));
            break;
        case iAsBx:
            // The bias is removed here, so a stored field of 131071 prints as 0.
            snprintf(buf, sizeof buf, "%s %d %d", kOpNames[op], GETARG_A(i), GETARG_sBx(i));
            break;
    }
    return buf;
}

// Expects a prototype finished by closeFunc, which trims sizecode and sizep to the used entries.
// The pseudo-instructions after a CLOSURE print as ordinary MOVE or GETUPVAL lines.
std::string disassemble(const Proto* f) {
    std::string out;
    for (int pc = 0; pc < f->sizecode; pc++) {
        out += disassembleInstruction(f->code[pc]);
        out += '\n';
    }
    for (int i = 0; i < f->sizep; i++) {
        out += "function\n";
        // Recursion lists nested functions in index order, so the n-th block, from 0, is the one
        // CLOSURE names by its Bx.
        out += disassemble(f->p[i]);
        out += "end\n";
    }
    return out;
}

}  // namespace script
