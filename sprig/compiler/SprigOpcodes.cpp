// The opcode-name and math-code-name tables. The names come from SprigOpcodes.def; this file also
// checks that the list's numbers cover 0 up to its row count once each.
#include "sprig/compiler/SprigOpcodes.h"

#include <array>

namespace Sprig {

namespace {

constexpr bool opcodeNumbersAreDense() {
    std::array<bool, OpcodeDispatchCount> seen{};
    bool dense = true;
    auto take = [&](uint32_t number) {
        if (number >= OpcodeDefinedCount || seen[number]) dense = false;
        if (number < OpcodeDispatchCount) seen[number] = true;
    };
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) take(number);
#include "sprig/compiler/SprigOpcodes.def"
    return dense;
}
static_assert(opcodeNumbersAreDense(),
              "SprigOpcodes.def numbers its opcodes 0 to its row count - 1, once each");

// The names by opcode number: after the defined opcodes "__OP_LAST__" and "_OP_LABEL_", then
// "OP_UNKNOWN" for the numbers only a damaged unit holds.
constexpr std::array<const char*, OpcodeDispatchCount> makeOpcodeNames() {
    std::array<const char*, OpcodeDispatchCount> names{};
    names.fill("OP_UNKNOWN");
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) names[number] = #name;
#include "sprig/compiler/SprigOpcodes.def"
    names[OpcodeDefinedCount] = "__OP_LAST__";
    names[OpcodeDefinedCount + 1] = "_OP_LABEL_";
    return names;
}

constexpr std::array<const char*, OpcodeDispatchCount> OpcodeNames = makeOpcodeNames();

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
