// The 32-bit Sprig instruction word: the decoder the interpreter runs in its dispatch loop (inline
// shifts and masks, no branches), the makers of the jump field and the patched native call, and
// the encoder that packs an opcode word and its operands by the packing rule of its opcode.
//
// Layout: bits 0-5 opcode, bit 6 zero, bit 7 soft flag, bit 8 constant-key flag, bit 9 method
// flag, bits 7-22 jump field (offset + 0x7FFF) or native index, bits 15-22 operand 2, bits 23-31
// operand 1.
#pragma once

#include <cstdint>

namespace Sprig {

namespace Instruction {

constexpr uint32_t OpcodeMask = 0x3F;
constexpr uint32_t SoftFlag = 0x80;
constexpr uint32_t ConstantKeyFlag = 0x100;
constexpr uint32_t MethodFlag = 0x200;

constexpr uint32_t FieldShift = 7;
constexpr uint32_t FieldMask = 0xFFFF;
constexpr uint32_t Operand2Shift = 15;
constexpr uint32_t Operand2Mask = 0xFF;
constexpr uint32_t Operand1Shift = 23;
constexpr uint32_t Operand1Max = 511;

// Operand 1 in a constant-index position with this value takes the operand from the stack.
constexpr uint32_t StackOperand = 511;

// The jump field holds offset + JumpBias; the offset counts from the instruction after the jump.
constexpr uint32_t JumpBias = 0x7FFF;
constexpr int32_t JumpOffsetMin = -static_cast<int32_t>(JumpBias);
constexpr int32_t JumpOffsetMax = static_cast<int32_t>(FieldMask - JumpBias);

constexpr uint32_t opcode(uint32_t word) {
    return word & OpcodeMask;
}
constexpr uint32_t operand1(uint32_t word) {
    return word >> Operand1Shift;
}
constexpr uint32_t operand2(uint32_t word) {
    return (word >> Operand2Shift) & Operand2Mask;
}
constexpr uint32_t nativeIndex(uint32_t word) {
    return (word >> FieldShift) & FieldMask;
}
constexpr int32_t jumpOffset(uint32_t word) {
    return static_cast<int32_t>((word >> FieldShift) & FieldMask) - static_cast<int32_t>(JumpBias);
}
constexpr bool isSoft(uint32_t word) {
    return (word & SoftFlag) != 0;
}
constexpr bool hasConstantKey(uint32_t word) {
    return (word & ConstantKeyFlag) != 0;
}
constexpr bool isMethod(uint32_t word) {
    return (word & MethodFlag) != 0;
}

constexpr bool jumpOffsetFits(int32_t offset) {
    return offset >= JumpOffsetMin && offset <= JumpOffsetMax;
}
// The jump field bits for an offset, to be ORed into the opcode word; an offset that does not
// fit (see jumpOffsetFits) wraps.
constexpr uint32_t jumpField(int32_t offset) {
    return ((static_cast<uint32_t>(offset) + JumpBias) & FieldMask) << FieldShift;
}

// The word the interpreter writes over OP_CALL or OP_FCALL once the callee is known to be a
// native: opcode OP_CALL_NATIVE or OP_FCALL_NATIVE, the native index, n arguments.
constexpr uint32_t nativeCall(uint32_t nativeOpcode, uint32_t index, uint32_t argumentCount) {
    return (argumentCount << Operand1Shift) | ((index & FieldMask) << FieldShift) | nativeOpcode;
}

} // namespace Instruction

// How the encoder packs an opcode word, chosen by the word's low seven bits.
enum class PackingRule : uint8_t {
    Zero,         // the word 0
    Bare,         // the opcode number alone, flags dropped
    Removed,      // OP_REMOVED
    Operand1,     // word | operand 1 << 23
    Operand1And2, // word | (operand 2 & 0xFF | operand 1 << 8) << 15
    AsIs,         // the word unchanged
    Pop,          // word | (operand 1, or 1 when it is 0) << 23
    Math,         // OP_MATH carrying the math code (the word) as operand 1
    Refused,      // not writable: a compile error
};

PackingRule packingRule(uint32_t word);

// Packs one opcode: word is the opcode's whole word (opcode number plus any flags, jump field or
// packed operator). All shifts are done on 32 bits, so operand 1 = -1 packs as 511. Returns
// false for a refused word, which the compiler reports as "Writing unkown OPCODE: %d".
bool encodeInstruction(uint32_t word, int32_t operand1, int32_t operand2, uint32_t* packed);

} // namespace Sprig
