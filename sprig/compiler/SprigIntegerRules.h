// The script language's integer arithmetic: 32-bit two's complement that wraps on overflow,
// division that truncates toward zero, and shift counts taken modulo 32. Constant folding and
// both of the interpreter's operator paths compute with these, so a folded expression and the
// same expression run on variables agree. Each caller reports a zero divisor in its own way (a
// compile error, a script error, or the slow path) before it divides.
#pragma once

#include "sys/GloamrunAssert.h"

#include <cstdint>

namespace Sprig::IntegerRules {

// The sum, difference, product and negation, wrapped to 32 bits.
constexpr int32_t add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t subtract(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t multiply(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t negate(int32_t a) {
    return subtract(0, a);
}

// The quotient toward zero. Dividing by -1 negates with wrap-around, so the smallest int divided
// by -1 is itself (the processor's division would trap).
constexpr int32_t divide(int32_t a, int32_t b) {
    GLOAMRUN_ASSERT(b != 0, "the caller reports a zero divisor before it divides");
    return b == -1 ? negate(a) : a / b;
}

// The remainder, with the dividend's sign. Any int modulo -1 is 0 (the smallest int would trap).
constexpr int32_t remainder(int32_t a, int32_t b) {
    GLOAMRUN_ASSERT(b != 0, "the caller reports a zero divisor before it takes a remainder");
    return b == -1 ? 0 : a % b;
}

// Shifts by the count's low five bits; the right shift is arithmetic (the sign bit is copied).
constexpr uint32_t ShiftCountMask = 31;
constexpr int32_t shiftLeft(int32_t a, int32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(count) & ShiftCountMask));
}
constexpr int32_t shiftRight(int32_t a, int32_t count) {
    return a >> (static_cast<uint32_t>(count) & ShiftCountMask);
}

} // namespace Sprig::IntegerRules
