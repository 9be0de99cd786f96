// The opcode-name and math-code-name tables.
#include "sprig/compiler/SprigOpcodes.h"

namespace Sprig {

namespace {

constexpr const char* OpcodeNames[OpcodeDispatchCount] = {
    "OP_NOP",
    "OP_PUSH_CONST",
    "OP_PUSH_NULL",
    "OP_PUSH_LOCAL",
    "OP_PUSH_UPVAR",
    "OP_PUSH_GLOBAL",
    "OP_PUSH_FUNCTION",
    "OP_PUSH_VAR",
    "OP_PUSH_GLOBALREF",
    "OP_PUSH_LOCALREF",
    "OP_PUSH_UPVARREF",
    "OP_PUSH_VARREF",
    "OP_PUSH_INDEXEDREF",
    "OP_DUP_TOP",
    "OP_UNOT",
    "OP_UMINUS",
    "OP_UONECOMP",
    "OP_MATH",
    "OP_LAND",
    "OP_LOR",
    "OP_INDEX",
    "OP_ITERATE",
    "OP_ITERATEKV",
    "OP_CALL",
    "OP_FCALL",
    "OP_CALLINDEXED",
    "OP_CALL_NATIVE",
    "OP_FCALL_NATIVE",
    "OP_POP",
    "OP_STORE_LOCAL",
    "OP_STORE_UPVAR",
    "OP_STORE_ROOT",
    "OP_STORE_VAR",
    "OP_STORE_INDEXED",
    "OP_SET_LOCAL",
    "OP_NULL_LOCAL",
    "OP_MATH_REF",
    "OP_INC_REF",
    "OP_DEC_REF",
    "OP_ADD_LOCAL",
    "OP_JUMP",
    "OP_JUMP_TRUE",
    "OP_JUMP_FALSE",
    "OP_JUMP_TOPTRUE",
    "OP_JUMP_TOPFALSE",
    "OP_TERNARY",
    "OP_NEW_TABLE",
    "OP_NEW_ARRAY",
    "OP_NEW_SLOT",
    "OP_NEW_THIS_SLOT",
    "OP_DELETE_SLOT",
    "OP_RETURN",
    "OP_CLONE",
    "OP_BREAKPOINT",
    "OP_REMOVED",
    "__OP_LAST__",
    "_OP_LABEL_",
    "OP_UNKNOWN",
    "OP_UNKNOWN",
    "OP_UNKNOWN",
    "OP_UNKNOWN",
    "OP_UNKNOWN",
    "OP_UNKNOWN",
    "OP_UNKNOWN",
};

constexpr const char* MathCodeNames[MathCodeLast - MathCodeFirst + 1] = {
    "MATH_ADD", "MATH_SUB", "MATH_MUL", "MATH_DIV", "MATH_SHL", "MATH_SHR", "MATH_MOD", "MATH_EQ",
    "MATH_NE",  "MATH_LT",  "MATH_GT",  "MATH_LE",  "MATH_GE",  "MATH_AND", "MATH_OR",  "MATH_IN",
};

} // namespace

const char* opcodeName(uint32_t word) {
    return OpcodeNames[word & (OpcodeDispatchCount - 1)];
}

const char* mathCodeName(int32_t code) {
    if (code >= MathCodeFirst && code <= MathCodeLast) return MathCodeNames[code - MathCodeFirst];
    if (code == MATH_LAND) return "MATH_LAND";
    if (code == MATH_LOR) return "MATH_LOR";
    return nullptr;
}

} // namespace Sprig
