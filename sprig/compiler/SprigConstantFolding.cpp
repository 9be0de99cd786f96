// Constant folding over 32-bit wrapping integers and 32-bit floats, and the truth value of a
// constant. Integer arithmetic follows the language's integer rules (SprigIntegerRules.h), which
// the interpreter shares; every float-to-integer conversion goes through truncateFloat, which is
// defined for every input.
#include "sprig/compiler/SprigConstantFolding.h"

#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigIntegerRules.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigTokens.h"

#include <cstdint>
#include <limits>

namespace Sprig {

namespace {

int32_t wrap(uint32_t value) {
    return static_cast<int32_t>(value);
}

// The float's integer part through a 64-bit integer; NaN and values outside its range give the
// smallest 64-bit integer, as the processor's conversion does.
int64_t truncateFloatWide(float value) {
    constexpr float WideLimit = 9223372036854775808.0f; // 2 to the 63rd, exact in a float
    if (!(value >= -WideLimit && value < WideLimit)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

ConstExpression* boolConst(bool value) {
    return newBoolConst(value ? 1 : 0);
}

} // namespace

int32_t truncateFloat(float value) {
    constexpr float Limit = 2147483648.0f; // 2 to the 31st, exact in a float
    if (!(value >= -Limit && value < Limit)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t ConstExpression::intValue() {
    switch (kind) {
    case ConstantInt:
    case ConstantBool:
        return intNumber;
    case ConstantFloat:
        return truncateFloat(floatNumber);
    case ConstantString:
        // The text is not examined: the empty string is true.
        return string != nullptr ? 1 : 0;
    default:
        return 0;
    }
}

ConstExpression* foldIntUnary(int32_t operation, int32_t value) {
    switch (operation) {
    case '!':
        return boolConst(value == 0);
    case '-':
        return newIntConst(IntegerRules::negate(value));
    case '~':
        return newIntConst(~value);
    default:
        return nullptr;
    }
}

ConstExpression* foldFloatUnary(int32_t operation, float value) {
    switch (operation) {
    case '!':
        return boolConst(value == 0.0f);
    case '-':
        return newFloatConst(-value);
    case '~':
        return newIntConst(~wrap(static_cast<uint32_t>(truncateFloatWide(value))));
    default:
        return nullptr;
    }
}

ConstExpression* foldIntBinary(int32_t left, int32_t operation, int32_t right) {
    switch (operation) {
    case '+':
        return newIntConst(IntegerRules::add(left, right));
    case '-':
        return newIntConst(IntegerRules::subtract(left, right));
    case '*':
        return newIntConst(IntegerRules::multiply(left, right));
    case '/':
        if (right == 0) {
            nodeError("divide by 0");
            return nullptr;
        }
        return newIntConst(IntegerRules::divide(left, right));
    case TK_SHIFTL:
        return newIntConst(IntegerRules::shiftLeft(left, right));
    case TK_SHIFTR:
        return newIntConst(IntegerRules::shiftRight(left, right));
    case '&':
        return newIntConst(left & right);
    case '|':
        return newIntConst(left | right);
    case TK_EQEQ:
        return boolConst(left == right);
    case TK_NEQ:
        return boolConst(left != right);
    case TK_LAND:
        return boolConst(left != 0 && right != 0);
    case TK_LOR:
        return boolConst(left != 0 || right != 0);
    default:
        return nullptr;
    }
}

ConstExpression* foldFloatBinary(float left, int32_t operation, float right) {
    switch (operation) {
    case '+':
        return newFloatConst(left + right);
    case '-':
        return newFloatConst(left - right);
    case '*':
        return newFloatConst(left * right);
    case '/':
        if (right == 0.0f) {
            nodeError("divide by 0");
            return nullptr;
        }
        return newFloatConst(left / right);
    case TK_SHIFTL:
    case TK_SHIFTR:
    case '&':
    case '|':
        return foldIntBinary(truncateFloat(left), operation, truncateFloat(right));
    case TK_EQEQ:
        return boolConst(left == right);
    case TK_NEQ:
        return boolConst(!(left == right));
    case TK_LAND:
        // NaN is not 0.0, so it counts as true.
        return boolConst(left != 0.0f && right != 0.0f);
    case TK_LOR:
        return boolConst(left != 0.0f || right != 0.0f);
    default:
        return nullptr;
    }
}

} // namespace Sprig
