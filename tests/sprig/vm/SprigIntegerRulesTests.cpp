// The language's integer rules, one table of cases through every place that computes them: the
// compiler's constant folding, the constant expression compiled and run, the interpreter's fast
// path (operands from locals), its generic operator (_doMath) and the compound assignments
// (inline for + - *, through doUpdate for / and %). Zero divisors are errors on every path and
// are covered where those errors are tested.
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/compiler/SprigConstantFolding.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigTokens.h"

#include <limits>
#include <string>

namespace {

constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();

struct Operator {
    const char* text;
    int32_t token;
    int32_t mathCode;
    // The compound assignment's text, or null when the operator has none.
    const char* compound;
};

const Operator Add{"+", '+', Sprig::MATH_ADD, "+="};
const Operator Subtract{"-", '-', Sprig::MATH_SUB, "-="};
const Operator Multiply{"*", '*', Sprig::MATH_MUL, "*="};
const Operator Divide{"/", '/', Sprig::MATH_DIV, "/="};
const Operator Remainder{"%", '%', Sprig::MATH_MOD, "%="};
const Operator ShiftLeft{"<<", Sprig::TK_SHIFTL, Sprig::MATH_SHL, nullptr};
const Operator ShiftRight{">>", Sprig::TK_SHIFTR, Sprig::MATH_SHR, nullptr};

struct IntegerCase {
    int32_t left;
    const Operator& operation;
    int32_t right;
    int32_t expected;
};

// An int as source text; the smallest int has no literal of its own.
std::string literal(int32_t value) {
    if (value == IntMin) return "(-2147483647 - 1)";
    return value < 0 ? "(" + std::to_string(value) + ")" : std::to_string(value);
}

class IntegerRulesTest : public SprigScriptTest {
protected:
    void expectInt(const Sprig::Value& result, int32_t expected, const std::string& route) {
        EXPECT_TRUE(errors().empty()) << route;
        EXPECT_EQ(result.type, Sprig::TypeInt) << route;
        EXPECT_EQ(result.intValue(), expected) << route;
    }
};

TEST_F(IntegerRulesTest, FoldingAndBothInterpreterPathsAgree) {
    const IntegerCase cases[] = {
        {IntMax, Add, 1, IntMin},
        {IntMin, Subtract, 1, IntMax},
        {65536, Multiply, 65536, 0},
        {IntMax, Multiply, 2, -2},
        {IntMin, Multiply, -1, IntMin},
        {IntMin, Divide, -1, IntMin},
        {7, Divide, -1, -7},
        {-7, Divide, 2, -3},
        {IntMin, Remainder, -1, 0},
        {7, Remainder, -1, 0},
        {-7, Remainder, 2, -1},
        {7, Remainder, -3, 1},
        {1, ShiftLeft, 31, IntMin},
        {1, ShiftLeft, 32, 1},
        {1, ShiftLeft, 33, 2},
        {3, ShiftLeft, -1, IntMin},
        {-8, ShiftRight, 33, -4},
        {IntMin, ShiftRight, 32, IntMin},
        {-1, ShiftRight, 63, -1},
    };
    Sprig::Thread* thread = PuxNewKept<Sprig::Thread>(vm);
    for (const IntegerCase& c : cases) {
        const std::string expression = literal(c.left) + " " + c.operation.text + " " + literal(c.right);
        SCOPED_TRACE(expression);
        errors().clear();

        // Folding takes every operator of the table but %, which it leaves to the interpreter.
        if (Sprig::ConstExpression* folded = Sprig::foldIntBinary(c.left, c.operation.token, c.right)) {
            EXPECT_EQ(folded->intNumber, c.expected) << "folded";
        } else {
            EXPECT_EQ(c.operation.token, '%') << "folded";
        }

        expectInt(run("return " + expression), c.expected, "constant expression");
        expectInt(run("local a = " + literal(c.left) + "\nlocal b = " + literal(c.right) + "\nreturn a " +
                      c.operation.text + " b"),
                  c.expected, "fast path");

        Sprig::Value left = Sprig::Value::makeInt(c.left);
        Sprig::Value right = Sprig::Value::makeInt(c.right);
        Sprig::Value result = Sprig::Value::makeNull();
        EXPECT_EQ(thread->_doMath(&result, &left, c.operation.mathCode, &right), 0);
        expectInt(result, c.expected, "generic operator");

        if (c.operation.compound != nullptr) {
            expectInt(run("local a = " + literal(c.left) + "\na " + c.operation.compound + " " +
                          literal(c.right) + "\nreturn a"),
                      c.expected, "compound assignment");
        }
    }
    PuxRelease(thread);
}

} // namespace
