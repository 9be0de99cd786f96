// The opcode numbers of the Sprig instruction set (expanded from SprigOpcodes.def), the math
// operation codes that OP_MATH carries, and the opcode-name table that listings and the
// interpreter's unknown-opcode report use. The compiler writes these numbers and the VM executes
// them, so both include this header.
#pragma once

#include <cstdint>

namespace Sprig {

// The execution column of SprigOpcodes.def: whether the interpreter runs the opcode.
enum class OpcodeExecution : uint8_t { Runs, NotRun };

// The stack-effect columns of SprigOpcodes.def for an opcode whose operands decide its effect.
constexpr int32_t StackEffectVaries = -1000;

// Opcode numbers as they stand in the low six bits of an instruction word (SprigOpcodes.def).
// OP_LABEL is the code generator's label pseudo-opcode; it never reaches a compiled unit.
enum OpcodeNumber : uint32_t {
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) name = number,
#include "sprig/compiler/SprigOpcodes.def"
    OP_LABEL = 72,
};

// The number of defined opcodes (0 to 54) and of dispatch entries the six opcode bits select.
constexpr uint32_t OpcodeDefinedCount = 0
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) +1
#include "sprig/compiler/SprigOpcodes.def"
    ;
constexpr uint32_t OpcodeDispatchCount = 64;
static_assert(OpcodeDefinedCount + 2 <= OpcodeDispatchCount,
              "the six opcode bits select every opcode and the name table's two markers after them");

// Math operation codes. The code generator appends them as opcode words 56 to 71, which the
// encoder turns into OP_MATH carrying the code as operand 1. MATH_LAND and MATH_LOR are
// accepted by the arithmetic but never emitted.
enum MathCode : int32_t {
    MATH_LAND = 18,
    MATH_LOR = 19,
    MATH_ADD = 56,
    MATH_SUB = 57,
    MATH_MUL = 58,
    MATH_DIV = 59,
    MATH_SHL = 60,
    MATH_SHR = 61,
    MATH_MOD = 62,
    MATH_EQ = 63,
    MATH_NE = 64,
    MATH_LT = 65,
    MATH_GT = 66,
    MATH_LE = 67,
    MATH_GE = 68,
    MATH_AND = 69,
    MATH_OR = 70,
    MATH_IN = 71,
};

constexpr int32_t MathCodeFirst = MATH_ADD;
constexpr int32_t MathCodeLast = MATH_IN;

// The opcode-name table, looked up by the word's low six bits: the 55 opcode names for 0 to 54,
// "__OP_LAST__" for 55, "_OP_LABEL_" for 56, and "OP_UNKNOWN" for 57 to 63, numbers that only a
// damaged unit holds.
const char* opcodeName(uint32_t word);

// "MATH_ADD" ... "MATH_IN", "MATH_LAND" and "MATH_LOR"; null for any other number.
const char* mathCodeName(int32_t code);

} // namespace Sprig
