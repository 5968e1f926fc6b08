// The opcode table: one number per name, names and modes agree, encoding round-trips.
#include "engine_script/opcodes.h"

#include <gtest/gtest.h>

#include <set>

using namespace script;

TEST(Opcodes, NumbersArePermutationNotReferenceOrder) {
    std::set<std::string> names;
    for (int i = 0; i < NUM_OPCODES; i++) {
        ASSERT_NE(kOpNames[i], nullptr);
        EXPECT_EQ(opcodeByName(kOpNames[i]), i);
        names.insert(kOpNames[i]);
    }
    EXPECT_EQ(names.size(), size_t(NUM_OPCODES));
    // The well-known order starts with MOVE, LOADK, LOADBOOL.
    EXPECT_FALSE(OP_MOVE == 0 && OP_LOADK == 1 && OP_LOADBOOL == 2);
    EXPECT_EQ(opcodeByName("NOPE"), -1);
}

TEST(Opcodes, ModesFollowTheInstructionTable) {
    EXPECT_TRUE(testTMode(OP_EQ));
    EXPECT_TRUE(testTMode(OP_TESTSET));
    EXPECT_TRUE(testTMode(OP_TFORLOOP));
    EXPECT_FALSE(testTMode(OP_JMP));
    EXPECT_TRUE(testAMode(OP_MOVE));
    EXPECT_FALSE(testAMode(OP_SETTABLE));
    EXPECT_EQ(getOpMode(OP_LOADK), iABx);
    EXPECT_EQ(getOpMode(OP_FORLOOP), iAsBx);
    EXPECT_EQ(getBMode(OP_SETTABLE), OpArgK);
    EXPECT_EQ(getCMode(OP_GETTABLE), OpArgK);
    EXPECT_EQ(getBMode(OP_TFORLOOP), OpArgN);
    EXPECT_EQ(getCMode(OP_CONCAT), OpArgR);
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
