// Math library: registration, constants, random ranges and minx.
#include <gtest/gtest.h>

#include "lib_fixture.h"

namespace {

// Checks the math functions by the text that eval prints for their results and errors. Random
// numbers are judged by range and repeatability, not by value. The minx test works from both
// sides: a script passes three numbers in, and lua_getminx reads them back in C++. The class adds
// nothing to the shared fixture and only gives the tests their group name.
class MathLibTest : public LibTest {};

TEST_F(MathLibTest, RegistersFunctionsAndConstants) {
    const char* names[] = {"abs", "acos", "asin",  "atan2", "atan",  "ceil",   "cosh",       "cos",
                           "deg", "exp",  "floor", "fmod",  "frexp", "ldexp",  "log10",      "log",
                           "max", "min",  "modf",  "pow",   "rad",   "random", "randomseed", "sinh",
                           "sin", "sqrt", "tanh",  "tan",   "minx",  "mod"};
    for (const char* name : names)
        EXPECT_EQ(eval(std::string("type(math.") + name + ")"), "function") << name;
    // Numbers are printed with 14 significant digits, hence the rounded pi. math.mod is the same
    // function value as math.fmod, not a copy.
    EXPECT_EQ(eval("math.pi, math.huge, -math.huge, math.mod == math.fmod"), "3.1415926535898,inf,-inf,true");
}

TEST_F(MathLibTest, Functions) {
    // floor goes down and ceil goes up, so -2.5 becomes -3 and -2. fmod keeps the sign of the
    // dividend, so -7 by 3 leaves -1. frexp splits 8 into 0.5 * 2^4, and ldexp puts the same parts
    // together again. A numeric string such as '3.7' is accepted as a number.
    const EvalCase cases[] = {
        {"math.abs(-3), math.floor(-2.5), math.ceil(-2.5)", "3,-3,-2"},
        {"math.max(1, 5, 3), math.min(4, -2, 8), math.max(7)", "5,-2,7"},
        {"math.max()", "error: test:1: bad argument #1 to 'max' (number expected, got no value)"},
        {"math.fmod(7, 3), math.fmod(-7, 3), math.mod(5.5, 2)", "1,-1,1.5"},
        {"math.modf(3.75)", "3,0.75"},
        {"math.modf(-3.75)", "-3,-0.75"},
        {"math.ldexp(0.5, 4), math.frexp(8)", "8,0.5,4"},
        {"math.sqrt(16), math.pow(2, 10), math.exp(0), math.log(1), math.log10(1000)", "4,1024,1,0,3"},
        {"math.deg(math.pi), math.rad(180) == math.pi", "180,true"},
        {"math.floor(math.sin(math.pi / 2) + 0.5), math.cos(0), math.tan(0)", "1,1,0"},
        {"math.atan2(1, 1) == math.pi / 4, math.atan(0), math.asin(0), math.acos(1)", "true,0,0,0"},
        {"math.sinh(0), math.cosh(0), math.tanh(0)", "0,1,0"},
        {"math.floor('3.7')", "3"},
        {"math.floor('x')", "error: test:1: bad argument #1 to 'floor' (number expected, got string)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(MathLibTest, RandomRangesAndErrors) {
    // The fixed seed makes the run repeatable. A failed assert inside the loop would come back as
    // the message from run, so the empty result covers all 2000 rounds. Both ends of a given
    // interval can be drawn, while the plain call stays below 1.
    EXPECT_EQ(run("math.randomseed(42)\n"
                  "for i = 1, 2000 do\n"
                  "  local r = math.random() assert(r >= 0 and r < 1)\n"
                  "  local a = math.random(6) assert(a >= 1 and a <= 6 and a == math.floor(a))\n"
                  "  local b = math.random(-3, 3) assert(b >= -3 and b <= 3 and b == math.floor(b))\n"
                  "  assert(math.random(1, 1) == 1)\n"
                  "end\n"),
              "");
    // the same seed gives the same sequence
    EXPECT_EQ(eval("(function() math.randomseed(9) local a = math.random(1000) math.randomseed(9) "
                   "return a == math.random(1000) end)()"),
              "true");
    // With one argument the lower bound is 1, so random(0) asks for 1 to 0 and argument 1 is
    // blamed; with two arguments the upper bound is blamed.
    const EvalCase cases[] = {
        {"math.random(5, 4)", "error: test:1: bad argument #2 to 'random' (interval is empty)"},
        {"math.random(0)", "error: test:1: bad argument #1 to 'random' (interval is empty)"},
        {"math.random(1, 2, 3)", "error: test:1: wrong number of arguments"},
        {"math.random('a')", "error: test:1: bad argument #1 to 'random' (number expected, got string)"},
    };
    EXPECT_EVAL_CASES(cases);
}

TEST_F(MathLibTest, MinxStoresThreeIntegers) {
    // The call returns nothing to the script; the values leave through lua_getminx, which takes no
    // state.
    EXPECT_EQ(eval("select('#', math.minx(1, -2, 3))"), "0");
    lua_MinxValues v = lua_getminx();
    EXPECT_EQ(v.a, 1);
    EXPECT_EQ(v.b, -2);
    EXPECT_EQ(v.c, 3);
    // 7.9 is stored as 7, and an argument after the third is ignored, whereas fewer than three are
    // refused below.
    EXPECT_EQ(eval("math.minx(7.9, 8, 9, 'extra')"), "");
    v = lua_getminx();
    EXPECT_EQ(v.a, 7);
    EXPECT_EQ(v.c, 9);
    const EvalCase cases[] = {
        {"math.minx(1, 2)", "error: test:1: wrong number of arguments"},
        {"math.minx()", "error: test:1: wrong number of arguments"},
        {"math.minx(1, 'x', 3)", "error: test:1: bad argument #2 to 'minx' (number expected, got string)"},
    };
    EXPECT_EVAL_CASES(cases);
    // The last failing call had a valid first argument, 1. Storing it before checking the second
    // would show here as 1 instead of 7.
    v = lua_getminx();
    EXPECT_EQ(v.a, 7) << "a failed call stores nothing";
}

}  // namespace
