// The opcode table: one fixed number per name, modes that fit the formats, encoding round-trips.
#include "engine_script/opcodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace script;

// Every opcode has a name and a distinct number in 0..37, and the numbering is fixed: saved chunks
// hold these numbers, so a reordered table would change what they mean.
TEST(Opcodes, NumbersAreAFixedPermutationWithDistinctNames) {
    ASSERT_EQ(NUM_OPCODES, 38);
    std::set<std::string> names;
    std::string order;
    for (int i = 0; i < NUM_OPCODES; i++) {
        ASSERT_NE(kOpNames[i], nullptr);
        EXPECT_EQ(opcodeByName(kOpNames[i]), i);
        names.insert(kOpNames[i]);
        order += (i ? " " : "") + std::string(kOpNames[i]);
    }
    EXPECT_EQ(names.size(), size_t(NUM_OPCODES));
    EXPECT_EQ(order,
              "CONCAT TEST FORLOOP CLOSURE LOADNIL SETUPVAL SUB UNM EQ CALL TFORLOOP MOVE GETGLOBAL NEWTABLE "
              "DIV LEN LE RETURN CLOSE LOADBOOL SETGLOBAL ADD POW JMP TESTSET FORPREP VARARG GETUPVAL "
              "SETTABLE MUL NOT LT TAILCALL SETLIST LOADK GETTABLE SELF MOD");
    EXPECT_EQ(opcodeByName("NOPE"), -1);
}

// The argument modes fit each opcode's format: the verifier reads only the fields they name.
TEST(Opcodes, ArgumentModesFitTheFormat) {
    for (int i = 0; i < NUM_OPCODES; i++) {
        OpCode op = static_cast<OpCode>(i);
        if (getOpMode(op) != iABC) {
            // Bx and sBx fill the B and C fields: a C argument cannot exist, a B one must.
            EXPECT_EQ(getCMode(op), OpArgN) << kOpNames[i];
            EXPECT_NE(getBMode(op), OpArgN) << kOpNames[i];
        }
        // A test compares or tests A, B and C operands and skips the next instruction.
        if (testTMode(op)) {
            EXPECT_EQ(getOpMode(op), iABC) << kOpNames[i];
        }
    }
}

TEST(Opcodes, EncodingRoundTrips) {
    Instruction i = CREATE_ABC(OP_SETTABLE, 255, RKASK(3), 511);
    EXPECT_EQ(GET_OPCODE(i), OP_SETTABLE);
    EXPECT_EQ(GETARG_A(i), 255);
    EXPECT_EQ(GETARG_B(i), 259);
    EXPECT_EQ(GETARG_C(i), 511);
    EXPECT_EQ(disassembleInstruction(i), "SETTABLE 255 259 511");
    Instruction j = CREATE_AsBx(OP_JMP, 0, -1);
    EXPECT_EQ(GETARG_Bx(j), 131070);
    EXPECT_EQ(GETARG_sBx(j), -1);
    EXPECT_EQ(disassembleInstruction(CREATE_AsBx(OP_FORLOOP, 2, -131071)), "FORLOOP 2 -131071");
    EXPECT_EQ(disassembleInstruction(CREATE_ABx(OP_LOADK, 1, 262143)), "LOADK 1 262143");
    // Bit layout: OP 0-5, A 6-13, C 14-22, B 23-31.
    EXPECT_EQ(CREATE_ABC(static_cast<OpCode>(0), 1, 0, 0), 1u << 6);
    EXPECT_EQ(CREATE_ABC(static_cast<OpCode>(0), 0, 0, 1), 1u << 14);
    EXPECT_EQ(CREATE_ABC(static_cast<OpCode>(0), 0, 1, 0), 1u << 23);
}
