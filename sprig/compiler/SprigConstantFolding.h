// Constant folding: what the compiler evaluates while it parses, on 32-bit wrapping integers and
// 32-bit floats, and the truncation of a float to an integer that folding and the truth rule
// share. Each fold gives a new autoreleased constant, or null when the operator does not fold.
#pragma once

#include <cstdint>

namespace Sprig {

class ConstExpression;

// ! (bool), - (int, wrapping) and ~ (int); null for any other operator.
ConstExpression* foldIntUnary(int32_t operation, int32_t value);
// ! (bool), - (float) and ~ (the bits of the value truncated through a 64-bit integer, inverted).
ConstExpression* foldFloatUnary(int32_t operation, float value);
// + - * / << >> & | == != && ||. A division by zero is the compile error "divide by 0";
// the smallest integer divided by -1 wraps to itself.
ConstExpression* foldIntBinary(int32_t left, int32_t operation, int32_t right);
// The same operators: arithmetic in float, shifts and bit operations on the truncated values,
// comparisons and && || as bools. A division by 0.0 is the compile error "divide by 0".
ConstExpression* foldFloatBinary(float left, int32_t operation, float right);

// The float's integer part, toward zero; NaN and values outside the 32-bit range give the
// smallest 32-bit integer, as the processor's own conversion does.
int32_t truncateFloat(float value);

} // namespace Sprig
