// The encoder's packing rules: one table over the 128 values of an opcode word's low seven bits,
// made from the opcode list's packing column, the label pseudo-opcode and the math codes.
#include "sprig/compiler/SprigInstruction.h"

#include "sprig/compiler/SprigOpcodes.h"

#include <array>

namespace Sprig {

namespace {

// Rules are chosen by bits 0-6, so the flags and fields from bit 7 upward never change which
// packing applies to a word.
constexpr uint32_t RuleSelectorMask = 0x7F;

// Every slot starts Refused, then the opcode list fills its own numbers. OP_LABEL and the math
// code range are written last, so they win over any list entry sharing their number.
constexpr std::array<PackingRule, RuleSelectorMask + 1> makeRuleTable() {
    std::array<PackingRule, RuleSelectorMask + 1> rules{};
    rules.fill(PackingRule::Refused);
#define SPRIG_OPCODE(name, number, packing, execution, need, delta) rules[number] = PackingRule::packing;
#include "sprig/compiler/SprigOpcodes.def"
    rules[OP_LABEL] = PackingRule::Removed;
    for (int32_t code = MathCodeFirst; code <= MathCodeLast; code++)
        rules[static_cast<uint32_t>(code)] = PackingRule::Math;
    return rules;
}

// Built at compile time, so a lookup is one mask and one index.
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
        // A negative operand 1 keeps only its low nine bits after the shift, which is how -1
        // becomes 511.
        result = word | (first << Instruction::Operand1Shift);
        break;
    case PackingRule::Operand1And2:
        // Example: operand 1 = 3, operand 2 = 0x1FF. The second is masked to 0xFF and the first
        // becomes 0x300. Together that is 0x3FF, and the shift by 15 puts 0xFF in bits 15-22 and 3
        // from bit 23.
        result = word | (((second & Instruction::Operand2Mask) | (first << 8)) << Instruction::Operand2Shift);
        break;
    case PackingRule::AsIs:
        result = word;
        break;
    case PackingRule::Pop:
        // A zero operand is packed as a count of 1.
        result = word | ((first != 0 ? first : 1) << Instruction::Operand1Shift);
        break;
    case PackingRule::Math:
        // Here the word is the math code itself, moved up into operand 1 under the OP_MATH opcode.
        result = (word << Instruction::Operand1Shift) | OP_MATH;
        break;
    case PackingRule::Refused:
        // On refusal packed is not written.
        return false;
    }
    *packed = result;
    return true;
}

} // namespace Sprig
