// The opcode numbers of the Sprig instruction set, the math operation codes that OP_MATH carries,
// and the opcode-name table that listings and the interpreter's unknown-opcode report use. The
// compiler writes these numbers and the VM executes them, so both include this header.
#pragma once

#include <cstdint>

namespace Sprig {

// Opcode numbers as they stand in the low six bits of an instruction word. OP_LABEL is the code
// generator's label pseudo-opcode; it never reaches a compiled unit.
enum OpcodeNumber : uint32_t {
    OP_NOP = 0,
    OP_PUSH_CONST = 1,
    OP_PUSH_NULL = 2,
    OP_PUSH_LOCAL = 3,
    OP_PUSH_UPVAR = 4,
    OP_PUSH_GLOBAL = 5,
    OP_PUSH_FUNCTION = 6,
    OP_PUSH_VAR = 7,
    OP_PUSH_GLOBALREF = 8,
    OP_PUSH_LOCALREF = 9,
    OP_PUSH_UPVARREF = 10,
    OP_PUSH_VARREF = 11,
    OP_PUSH_INDEXEDREF = 12,
    OP_DUP_TOP = 13,
    OP_UNOT = 14,
    OP_UMINUS = 15,
    OP_UONECOMP = 16,
    OP_MATH = 17,
    OP_LAND = 18,
    OP_LOR = 19,
    OP_INDEX = 20,
    OP_ITERATE = 21,
    OP_ITERATEKV = 22,
    OP_CALL = 23,
    OP_FCALL = 24,
    OP_CALLINDEXED = 25,
    OP_CALL_NATIVE = 26,
    OP_FCALL_NATIVE = 27,
    OP_POP = 28,
    OP_STORE_LOCAL = 29,
    OP_STORE_UPVAR = 30,
    OP_STORE_ROOT = 31,
    OP_STORE_VAR = 32,
    OP_STORE_INDEXED = 33,
    OP_SET_LOCAL = 34,
    OP_NULL_LOCAL = 35,
    OP_MATH_REF = 36,
    OP_INC_REF = 37,
    OP_DEC_REF = 38,
    OP_ADD_LOCAL = 39,
    OP_JUMP = 40,
    OP_JUMP_TRUE = 41,
    OP_JUMP_FALSE = 42,
    OP_JUMP_TOPTRUE = 43,
    OP_JUMP_TOPFALSE = 44,
    OP_TERNARY = 45,
    OP_NEW_TABLE = 46,
    OP_NEW_ARRAY = 47,
    OP_NEW_SLOT = 48,
    OP_NEW_THIS_SLOT = 49,
    OP_DELETE_SLOT = 50,
    OP_RETURN = 51,
    OP_CLONE = 52,
    OP_BREAKPOINT = 53,
    OP_REMOVED = 54,
    OP_LABEL = 72,
};

// The number of defined opcodes (0 to 54) and of dispatch entries the six opcode bits select.
constexpr uint32_t OpcodeDefinedCount = 55;
constexpr uint32_t OpcodeDispatchCount = 64;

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
