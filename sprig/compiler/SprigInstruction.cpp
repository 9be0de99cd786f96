// The encoder's packing rules: one table over the 128 values of an opcode word's low seven bits.
#include "sprig/compiler/SprigInstruction.h"

#include "sprig/compiler/SprigOpcodes.h"

#include <array>

namespace Sprig {

namespace {

constexpr uint32_t RuleSelectorMask = 0x7F;

constexpr std::array<PackingRule, RuleSelectorMask + 1> makeRuleTable() {
    std::array<PackingRule, RuleSelectorMask + 1> rules{};
    rules.fill(PackingRule::Refused);
    auto set = [&rules](std::initializer_list<uint32_t> numbers, PackingRule rule) {
        for (uint32_t number : numbers)
            rules[number] = rule;
    };
    set({OP_NOP}, PackingRule::Zero);
    set({OP_PUSH_NULL, OP_PUSH_INDEXEDREF, OP_DUP_TOP, OP_CLONE, OP_BREAKPOINT}, PackingRule::Bare);
    set({OP_REMOVED, OP_LABEL}, PackingRule::Removed);
    set({OP_PUSH_CONST,     OP_PUSH_LOCAL,    OP_PUSH_GLOBAL,   OP_PUSH_FUNCTION, OP_PUSH_VAR,
         OP_PUSH_GLOBALREF, OP_PUSH_LOCALREF, OP_PUSH_VARREF,   OP_ITERATE,       OP_ITERATEKV,
         OP_CALL,           OP_FCALL,         OP_STORE_LOCAL,   OP_STORE_VAR,     OP_STORE_INDEXED,
         OP_NULL_LOCAL,     OP_MATH_REF,      OP_INC_REF,       OP_DEC_REF,       OP_NEW_TABLE,
         OP_NEW_ARRAY,      OP_NEW_SLOT,      OP_NEW_THIS_SLOT, OP_DELETE_SLOT,   OP_RETURN},
        PackingRule::Operand1);
    set({OP_PUSH_UPVAR, OP_PUSH_UPVARREF, OP_STORE_UPVAR, OP_STORE_ROOT, OP_SET_LOCAL, OP_ADD_LOCAL,
         OP_TERNARY},
        PackingRule::Operand1And2);
    set({OP_UNOT, OP_UMINUS, OP_UONECOMP, OP_MATH, OP_INDEX, OP_JUMP, OP_JUMP_TRUE, OP_JUMP_FALSE,
         OP_JUMP_TOPTRUE, OP_JUMP_TOPFALSE},
        PackingRule::AsIs);
    set({OP_POP}, PackingRule::Pop);
    for (int32_t code = MathCodeFirst; code <= MathCodeLast; code++)
        rules[static_cast<uint32_t>(code)] = PackingRule::Math;
    return rules;
}

constexpr std::array<PackingRule, RuleSelectorMask + 1> Rules = makeRuleTable();

} // namespace

PackingRule packingRule(uint32_t word) {
    return Rules[word & RuleSelectorMask];
}

bool encodeInstruction(uint32_t word, int32_t operand1, int32_t operand2, uint32_t* packed) {
    uint32_t first = static_cast<uint32_t>(operand1);
    uint32_t second = static_cast<uint32_t>(operand2);
    uint32_t result = 0;
    switch (packingRule(word)) {
    case PackingRule::Zero:
        result = 0;
        break;
    case PackingRule::Bare:
        result = word & RuleSelectorMask;
        break;
    case PackingRule::Removed:
        result = OP_REMOVED;
        break;
    case PackingRule::Operand1:
        result = word | (first << Instruction::Operand1Shift);
        break;
    case PackingRule::Operand1And2:
        result = word | (((second & Instruction::Operand2Mask) | (first << 8)) << Instruction::Operand2Shift);
        break;
    case PackingRule::AsIs:
        result = word;
        break;
    case PackingRule::Pop:
        result = word | ((first != 0 ? first : 1) << Instruction::Operand1Shift);
        break;
    case PackingRule::Math:
        result = (word << Instruction::Operand1Shift) | OP_MATH;
        break;
    case PackingRule::Refused:
        return false;
    }
    *packed = result;
    return true;
}

} // namespace Sprig
