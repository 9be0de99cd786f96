// Constant folding through the factories: which operators fold, to which kind and value, the
// 32-bit wrap-around and truncation rules (including the results chosen for the smallest integer
// divided by -1 and for floats outside the integer range), string joining, the truth rule and
// constant conditionals, and "divide by 0".
#include "SprigExpressionTestSupport.h"

#include "sprig/compiler/SprigConstantFolding.h"
#include "sprig/compiler/SprigTokens.h"

#include <cmath>
#include <limits>

using namespace Sprig;
using SprigTest::ExpressionTest;
using SprigTest::Op;

namespace {

// The int32 extremes used by the wrap-around cases.
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// A constant operand of a folding case.
struct Operand {
    // kind selects which number is read: bools and ints use intNumber, floats use floatNumber.
    int32_t kind;
    int32_t intNumber;
    float floatNumber;
};

Operand i(int32_t value) {
    return {ConstantInt, value, 0.0f};
}
Operand f(float value) {
    return {ConstantFloat, 0, value};
}
Operand b(int32_t value) {
    return {ConstantBool, value, 0.0f};
}

// Builds a fresh constant node for each use; any kind other than float or bool is made an int.
ConstExpression* make(const Operand& operand) {
    switch (operand.kind) {
    case ConstantFloat:
        return newFloatConst(operand.floatNumber);
    case ConstantBool:
        return newBoolConst(operand.intNumber);
    default:
        return newIntConst(operand.intNumber);
    }
}

// Compares a folded node with the expected constant; floats compare by value.
void expectConstant(Expression* result, const Operand& expected, const char* what) {
    // ASSERT in this void helper returns from the helper only, so the other cases in the loop
    // still run.
    ASSERT_NE(result, nullptr) << what;
    ASSERT_TRUE(result->isConst()) << what;
    auto* constant = static_cast<ConstExpression*>(result);
    EXPECT_EQ(constant->kind, expected.kind) << what;
    if (expected.kind == ConstantFloat) {
        // Exact float comparison is sound here because every expected float (0.5, 3.0, -0.75,
        // -2.5) is exactly representable.
        EXPECT_EQ(constant->floatNumber, expected.floatNumber) << what;
    } else {
        EXPECT_EQ(constant->intNumber, expected.intNumber) << what;
    }
}

struct BinaryCase {
    const char* what;
    Operand left;
    int32_t operation;
    Operand right;
    Operand result;
};

struct UnaryCase {
    const char* what;
    int32_t operation;
    Operand operand;
    Operand result;
};

} // namespace

TEST_F(ExpressionTest, TwoNumberConstantsFoldToTheStatedConstant) {
    const BinaryCase cases[] = {
        {"7 / 2", i(7), '/', i(2), i(3)},
        {"-7 / 2 truncates toward zero", i(-7), '/', i(2), i(-3)},
        {"1 / 2.0", i(1), '/', f(2.0f), f(0.5f)},
        {"2147483647 + 1 wraps", i(IntMax), '+', i(1), i(IntMin)},
        {"-2147483648 - 1 wraps", i(IntMin), '-', i(1), i(IntMax)},
        {"65536 * 65536 wraps", i(65536), '*', i(65536), i(0)},
        {"smallest / -1 wraps to itself", i(IntMin), '/', i(-1), i(IntMin)},
        {"1 << 33 shifts by 1", i(1), TK_SHIFTL, i(33), i(2)},
        {"1 << 31", i(1), TK_SHIFTL, i(31), i(IntMin)},
        {"-8 >> 1 keeps the sign", i(-8), TK_SHIFTR, i(1), i(-4)},
        {"1 << -1 shifts by 31", i(1), TK_SHIFTL, i(-1), i(IntMin)},
        {"6 & 3", i(6), '&', i(3), i(2)},
        {"6 | 3", i(6), '|', i(3), i(7)},
        {"true + 1 is an int", b(1), '+', i(1), i(2)},
        {"true == 1", b(1), TK_EQEQ, i(1), b(1)},
        {"1 != 1", i(1), TK_NEQ, i(1), b(0)},
        {"1.5 == 1.5", f(1.5f), TK_EQEQ, f(1.5f), b(1)},
        {"1 == 1.0 across kinds", i(1), TK_EQEQ, f(1.0f), b(1)},
        {"2.0 & 3", f(2.0f), '&', i(3), i(2)},
        {"2.9 | 4", f(2.9f), '|', i(4), i(6)},
        {"1.9 << 1.9", f(1.9f), TK_SHIFTL, f(1.9f), i(2)},
        {"-9.5 >> 1", f(-9.5f), TK_SHIFTR, i(1), i(-5)},
        {"0 && 1", i(0), TK_LAND, i(1), b(0)},
        {"2 && 3", i(2), TK_LAND, i(3), b(1)},
        {"0 || 7", i(0), TK_LOR, i(7), b(1)},
        {"0.5 && 1 (0.5 is not 0.0)", f(0.5f), TK_LAND, i(1), b(1)},
        {"0.0 || 0", f(0.0f), TK_LOR, i(0), b(0)},
        {"1.5 * 2", f(1.5f), '*', i(2), f(3.0f)},
        {"0.25 - 1", f(0.25f), '-', i(1), f(-0.75f)},
    };
    // The factories run inside a compile because a fold error such as divide by 0 must end a
    // compile; here no case errs, so the compile succeeds.
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            for (const BinaryCase& c : cases)
                expectConstant(newBinaryExpression(make(c.left), c.operation, make(c.right)), c.result,
                               c.what);
        },
        nullptr));
}

// ~1.9 truncates to 1, then ~1 = -2. For 3e9, exactly representable as a float, the low 32 bits
// read as int32 are -1294967296, whose inversion is 1294967295.
TEST_F(ExpressionTest, PrefixOperatorsOnNumberConstantsFold) {
    const UnaryCase cases[] = {
        {"~1.9", '~', f(1.9f), i(-2)},
        {"-2.5", '-', f(2.5f), f(-2.5f)},
        {"!0", '!', i(0), b(1)},
        {"!0.0", '!', f(0.0f), b(1)},
        {"!3", '!', i(3), b(0)},
        {"!true", '!', b(1), b(0)},
        {"-5", '-', i(5), i(-5)},
        {"-true is an int", '-', b(1), i(-1)},
        {"-(smallest) wraps to itself", '-', i(IntMin), i(IntMin)},
        {"~0", '~', i(0), i(-1)},
        // Through a 64-bit integer: 3e9 keeps its low 32 bits before the inversion.
        {"~3e9", '~', f(3.0e9f), i(~static_cast<int32_t>(static_cast<uint32_t>(3000000000u)))},
    };
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            for (const UnaryCase& c : cases)
                expectConstant(newUnaryExpression(c.operation, make(c.operand)), c.result, c.what);
        },
        nullptr));
}

// NaN is unequal to itself and counts as true, because it is not 0.0. truncateFloat maps in-range
// values toward zero and anything outside [-2^31, 2^31), along with infinity and NaN, to IntMin.
// So 1e10 | 0, NaN & -1 and -3e9 >> 0 all fold to IntMin. 2147483520 is the largest float below
// 2^31.
TEST_F(ExpressionTest, FoldsOfNaNAndOfFloatsOutsideTheIntegerRangeAreDefined) {
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            expectConstant(foldFloatBinary(NaN, TK_EQEQ, NaN), b(0), "NaN == NaN");
            expectConstant(foldFloatBinary(NaN, TK_NEQ, NaN), b(1), "NaN != NaN");
            expectConstant(foldFloatBinary(NaN, TK_LAND, 1.0f), b(1), "NaN is true");
            expectConstant(foldFloatUnary('!', NaN), b(0), "!NaN");
            expectConstant(foldFloatUnary('~', NaN), i(-1), "~NaN: the 64-bit conversion gives 0 low bits");
            expectConstant(foldFloatBinary(1.0e10f, '|', 0.0f), i(IntMin), "1e10 | 0");
            expectConstant(foldFloatBinary(NaN, '&', -1.0f), i(IntMin), "NaN & -1");
            expectConstant(foldFloatBinary(-3.0e9f, TK_SHIFTR, 0.0f), i(IntMin), "-3e9 >> 0");
        },
        nullptr));
    EXPECT_EQ(truncateFloat(-1.9f), -1);
    EXPECT_EQ(truncateFloat(2147483520.0f), 2147483520);
    EXPECT_EQ(truncateFloat(-2147483648.0f), IntMin);
    EXPECT_EQ(truncateFloat(2147483648.0f), IntMin);
    EXPECT_EQ(truncateFloat(std::numeric_limits<float>::infinity()), IntMin);
    EXPECT_EQ(truncateFloat(NaN), IntMin);
}

TEST_F(ExpressionTest, DivisionByAConstantZeroIsACompileError) {
    struct Case {
        const char* what;
        Operand left;
        Operand right;
    };
    const Case cases[] = {
        {"7 / 0", i(7), i(0)},      {"7 / 0.0", i(7), f(0.0f)},
        {"7.0 / 0", f(7.0f), i(0)}, {"7.0 / -0.0", f(7.0f), f(-0.0f)},
        {"1 / false", i(1), b(0)},
    };
    for (const Case& c : cases) {
        machine.errors.clear();
        bool reachedEnd = false;
        EXPECT_FALSE(compile(
            [&](Compiler& compiler) {
                compiler.setTokenLine(12);
                newBinaryExpression(make(c.left), '/', make(c.right));
                reachedEnd = true;
            },
            nullptr))
            << c.what;
        EXPECT_FALSE(reachedEnd) << c.what;
        ASSERT_EQ(machine.errors.size(), 1u) << c.what;
        EXPECT_EQ(machine.errors[0].message, "divide by 0") << c.what;
        EXPECT_EQ(machine.errors[0].line, 12) << c.what;
    }
}

// For these operators both constants are pushed, at constant slots 0 and 1, followed by the single
// math word; no folded value is produced.
TEST_F(ExpressionTest, OperatorsThatNeverFoldEmitTheirConstantsAndTheMathWord) {
    struct Case {
        const char* what;
        int32_t operation;
        uint32_t word;
    };
    const Case cases[] = {
        {"5 % 2", '%', MATH_MOD},
        {"5 < 2", '<', MATH_LT},
        {"5 >= 2", TK_GEQ, MATH_GE},
        {"5 in 2", TK_IN, MATH_IN},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(emitExpression([&] {
            return newBinaryExpression(newIntConst(5), c.operation, newIntConst(2));
        })) << c.what;
        EXPECT_EQ(code, (std::vector<Op>{
                            {OP_PUSH_CONST, 0, 0, "(int)5"}, {OP_PUSH_CONST, 1, 0, "(int)2"}, {c.word}}))
            << c.what;
    }
}

// Only string + string folds. A string with an int, string equality, and && with a non-constant
// operand all stay unfolded nodes.
TEST_F(ExpressionTest, StringLiteralsJoinWithPlusOnly) {
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            Expression* joined =
                newBinaryExpression(newStringConst(name("ab")), '+', newStringConst(name("cd")));
            ASSERT_TRUE(joined->isString());
            EXPECT_STREQ(static_cast<ConstExpression*>(joined)->string->cString(), "abcd");

            EXPECT_FALSE(newBinaryExpression(newStringConst(name("ab")), '+', newIntConst(1))->isConst());
            EXPECT_FALSE(newBinaryExpression(newStringConst(name("ab")), TK_EQEQ, newStringConst(name("ab")))
                             ->isConst());
            // 0 && x needs both operands constant.
            EXPECT_FALSE(newBinaryExpression(newIntConst(0), TK_LAND, newSymbol(name("x")))->isConst());
        },
        nullptr));
}

// Conditionals judge truth by intValue, which truncates floats: 0.5 becomes 0 and is false, while
// -1.5 becomes -1 and is true. This differs from && folding, where 0.5 counts as true. Null is
// false, and any string object is true, even an empty one.
TEST_F(ExpressionTest, TheTruthRuleDecidesConstantConditionals) {
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            ConstExpression* one = newIntConst(1);
            ConstExpression* two = newIntConst(2);
            EXPECT_EQ(newTernaryExpression(newFloatConst(0.5f), one, two), two) << "0.5 is false";
            EXPECT_EQ(newTernaryExpression(newFloatConst(-1.5f), one, two), one);
            EXPECT_EQ(newTernaryExpression(newNullConst(), one, two), two);
            EXPECT_EQ(newTernaryExpression(newStringConst(name("")), one, two), one) << "any string is true";
            EXPECT_EQ(newTernaryExpression(newBoolConst(0), one, two), two);

            // The ?? form gives the condition itself when it is true.
            ConstExpression* three = newIntConst(3);
            EXPECT_EQ(newTernaryExpression(three, nullptr, newIntConst(4)), three);
            ConstExpression* five = newIntConst(5);
            EXPECT_EQ(newTernaryExpression(newIntConst(0), nullptr, five), five);

            EXPECT_EQ(newStringConst(nullptr)->intValue(), 0) << "no string object";
            EXPECT_EQ(newIntConst(-4)->intValue(), -4);
            EXPECT_EQ(newFloatConst(2.9f)->intValue(), 2);
        },
        nullptr));
}

// The constant conditional draws no labels, so the non-constant one gets label 1 for false and 2
// for exit. The false label is retained because the compile's pool drains before the check after
// compile returns.
TEST_F(ExpressionTest, AConstantConditionalDrawsNoLabel) {
    PuxString* falseLabel = nullptr;
    ASSERT_TRUE(compile(
        [&](Compiler&) {
            newTernaryExpression(newIntConst(1), newIntConst(2), newIntConst(3));
            Expression* node = newTernaryExpression(newSymbol(name("c")), newIntConst(2), newIntConst(3));
            falseLabel = PuxRetain(static_cast<TernaryExpression*>(node)->falseLabel);
            EXPECT_STREQ(static_cast<TernaryExpression*>(node)->exitLabel->cString(), "$exit000002:");
        },
        nullptr));
    EXPECT_STREQ(falseLabel->cString(), "$false000001:");
    PuxRelease(falseLabel);
}
