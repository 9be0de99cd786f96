// Instruction words: the packing rule of every opcode value, the packed word of each rule with
// flags, fields and out-of-range operands, the decoder's fields and the jump and native-call
// makers, and the opcode-name table.
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Sprig;

namespace {

// The rule table as the instruction set lists it, opcode by opcode.
PackingRule expectedRule(uint32_t number) {
    // Opcode values grouped by the rule they pack with. The checks run in order, so 0 is Zero, and
    // 54 and 72 are Removed even though 72 sits just past the math range 56 to 71. Any value in no
    // set or range, such as 18, 19, 25 to 27, 55 or 73 and up, is Refused.
    static const std::set<uint32_t> bare = {2, 12, 13, 52, 53};
    static const std::set<uint32_t> operand1 = {1,  3,  5,  6,  7,  8,  9,  11, 21, 22, 23, 24, 29,
                                                32, 33, 35, 36, 37, 38, 46, 47, 48, 49, 50, 51};
    static const std::set<uint32_t> operand12 = {4, 10, 30, 31, 34, 39, 45};
    static const std::set<uint32_t> asIs = {14, 15, 16, 17, 20, 40, 41, 42, 43, 44};
    if (number == 0) return PackingRule::Zero;
    if (bare.count(number)) return PackingRule::Bare;
    if (number == 54 || number == 72) return PackingRule::Removed;
    if (operand1.count(number)) return PackingRule::Operand1;
    if (operand12.count(number)) return PackingRule::Operand1And2;
    if (asIs.count(number)) return PackingRule::AsIs;
    if (number == 28) return PackingRule::Pop;
    if (number >= 56 && number <= 71) return PackingRule::Math;
    return PackingRule::Refused;
}

TEST(InstructionPacking, EveryOpcodeValueHasItsRule) {
    // All 128 values of the low seven bits are checked. The second check sets bits 0x80, 0x100 and
    // 0x200 and puts 9 in the field from bit 23.
    for (uint32_t number = 0; number < 128; number++) {
        EXPECT_EQ(packingRule(number), expectedRule(number)) << number;
        // Flags and fields above the low seven bits never change the rule.
        EXPECT_EQ(packingRule(number | 0x80 | 0x100 | 0x200 | (9u << 23)), expectedRule(number)) << number;
    }
}

// One packing example: the input word with any flags and fields, the two operands handed to the
// encoder, and the exact word it must write.
struct PackingCase {
    const char* what;
    uint32_t word;
    int32_t operand1;
    int32_t operand2;
    uint32_t packed;
};

TEST(InstructionPacking, EachRulePacksItsWord) {
    // The operator character sits in the byte from bit 15, the same bits operand 2 packs into, so
    // an operand-1 word carries it through unchanged.
    const uint32_t plus = static_cast<uint32_t>('+') << 15;
    // Operand 1 packs into nine bits from bit 23 and operand 2 into eight bits from bit 15, both
    // masked. So -1 becomes 511, 513 becomes 1, 300 becomes 44, and -1 as operand 2 becomes 255.
    // Math codes turn into OP_MATH with the code itself as operand 1, so MATH_ADD gives 56 there.
    // A pop of 0 is written as a pop of 1.
    const std::vector<PackingCase> cases = {
        {"zero drops everything", OP_NOP | 0x80 | (3u << 23), 7, 9, 0},
        {"bare keeps the number", OP_PUSH_NULL, 5, 6, OP_PUSH_NULL},
        {"bare drops flags and fields", OP_BREAKPOINT | 0x80 | 0x200 | (4u << 23), 1, 2, OP_BREAKPOINT},
        {"bare clone", OP_CLONE, 0, 0, OP_CLONE},
        {"removed", OP_REMOVED | 0x80, 3, 4, OP_REMOVED},
        {"a label packs as removed", OP_LABEL, 12, 0, OP_REMOVED},
        {"op1 constant", OP_PUSH_CONST, 3, 99, (3u << 23) | OP_PUSH_CONST},
        {"op1 -1 packs as 511", OP_PUSH_CONST, -1, 0, (511u << 23) | OP_PUSH_CONST},
        {"op1 above 511 loses its high bits", OP_PUSH_LOCAL, 513, 0, (1u << 23) | OP_PUSH_LOCAL},
        {"op1 keeps the soft flag and the packed operator", OP_MATH_REF | 0x80 | plus, 4, 0,
         (4u << 23) | plus | 0x80 | OP_MATH_REF},
        {"op1 keeps the jump field", OP_ITERATEKV | Instruction::jumpField(6), 2, 0,
         (2u << 23) | Instruction::jumpField(6) | OP_ITERATEKV},
        {"op1 return", OP_RETURN, 0, 0, 0x33},
        {"op1+op2", OP_PUSH_UPVAR, 3, 2, (3u << 23) | (2u << 15) | OP_PUSH_UPVAR},
        {"op1+op2 cuts operand 2 to 8 bits", OP_STORE_UPVAR, 1, 300,
         (1u << 23) | (44u << 15) | OP_STORE_UPVAR},
        {"op1+op2 negative operand 2", OP_SET_LOCAL, 5, -1, (5u << 23) | (255u << 15) | OP_SET_LOCAL},
        {"op1+op2 ternary", OP_TERNARY, 129, 127, (129u << 23) | (127u << 15) | OP_TERNARY},
        {"op1+op2 -1 operand 1", OP_STORE_ROOT, -1, 1, (511u << 23) | (1u << 15) | OP_STORE_ROOT},
        {"as is ignores the operands", OP_INDEX | 0x80 | 0x100 | 0x200 | (5u << 23), 9, 9,
         OP_INDEX | 0x80 | 0x100 | 0x200 | (5u << 23)},
        {"as is jump", OP_JUMP | Instruction::jumpField(-1), 0, 0, OP_JUMP | Instruction::jumpField(-1)},
        {"as is passes a packed math", (63u << 23) | OP_MATH, 0, 0, (63u << 23) | OP_MATH},
        {"pop of 0 pops 1", OP_POP, 0, 0, (1u << 23) | OP_POP},
        {"pop of 3", OP_POP, 3, 0, (3u << 23) | OP_POP},
        {"math first code", MATH_ADD, 0, 0, (56u << 23) | OP_MATH},
        {"math last code", MATH_IN, 4, 4, (71u << 23) | OP_MATH},
        {"math eq", MATH_EQ, 0, 0, (63u << 23) | OP_MATH},
    };
    for (const PackingCase& c : cases) {
        // Preset to a sentinel so that an encode that reports success but writes nothing, or the
        // wrong word, fails the comparison.
        uint32_t packed = 0xDEADBEEF;
        ASSERT_TRUE(encodeInstruction(c.word, c.operand1, c.operand2, &packed)) << c.what;
        EXPECT_EQ(packed, c.packed) << c.what;
    }
}

TEST(InstructionPacking, RefusedWordsWriteNothing) {
    // Values with no rule, including ones carrying a flag or an operand field, since only the low
    // seven bits decide.
    for (uint32_t word : {18u, 19u, 25u, 26u, 27u, 55u, 73u, 100u, 127u, 18u | 0x80u, 25u | (3u << 23)}) {
        uint32_t packed = 0xDEADBEEF;
        EXPECT_FALSE(encodeInstruction(word, 1, 1, &packed)) << word;
        // A refused word leaves the output exactly as it was.
        EXPECT_EQ(packed, 0xDEADBEEFu) << word;
    }
}

TEST(InstructionDecoding, FieldsComeBackFromPackedWords) {
    uint32_t packed = 0;
    // 300 fits the nine bits of operand 1, so it decodes back whole.
    ASSERT_TRUE(encodeInstruction(OP_STORE_UPVAR, 300, 7, &packed));
    EXPECT_EQ(Instruction::opcode(packed), OP_STORE_UPVAR);
    EXPECT_EQ(Instruction::operand1(packed), 300u);
    EXPECT_EQ(Instruction::operand2(packed), 7u);

    // Operand 1 of -1 packs as 511 and decodes as StackOperand. The bar character kept from bit 15
    // reads back as operand 2, and bit 0x80 as the soft flag.
    ASSERT_TRUE(encodeInstruction(OP_MATH_REF | 0x80 | (static_cast<uint32_t>('|') << 15), -1, 0, &packed));
    EXPECT_EQ(Instruction::opcode(packed), OP_MATH_REF);
    EXPECT_EQ(Instruction::operand1(packed), Instruction::StackOperand);
    EXPECT_EQ(Instruction::operand2(packed), static_cast<uint32_t>('|'));
    EXPECT_TRUE(Instruction::isSoft(packed));

    // Built by hand rather than encoded, to check that the index flags and operand 1 are read
    // independently and that the soft flag stays clear.
    uint32_t index = OP_INDEX | Instruction::ConstantKeyFlag | Instruction::MethodFlag | (12u << 23);
    EXPECT_EQ(Instruction::opcode(index), OP_INDEX);
    EXPECT_FALSE(Instruction::isSoft(index));
    EXPECT_TRUE(Instruction::hasConstantKey(index));
    EXPECT_TRUE(Instruction::isMethod(index));
    EXPECT_EQ(Instruction::operand1(index), 12u);

    // A math code encodes as OP_MATH, and the decoder gives the math code back as operand 1.
    ASSERT_TRUE(encodeInstruction(MATH_SHR, 0, 0, &packed));
    EXPECT_EQ(Instruction::opcode(packed), OP_MATH);
    EXPECT_EQ(Instruction::operand1(packed), static_cast<uint32_t>(MATH_SHR));
}

TEST(InstructionDecoding, JumpFieldOffsets) {
    // The jump field is 16 bits from bit 7 with a bias of 32767. A field of 0x7FFF means offset 0,
    // a field of 0 gives -32767, and 0xFFFF gives 65535 - 32767 = 32768, so offsets run from
    // -32767 to 32768.
    EXPECT_EQ(Instruction::jumpOffset(OP_JUMP | (0x7FFFu << 7)), 0);
    EXPECT_EQ(Instruction::jumpOffset(OP_JUMP | (0x7FFEu << 7)), -1);
    EXPECT_EQ(Instruction::jumpOffset(OP_JUMP), -32767);
    EXPECT_EQ(Instruction::jumpOffset(OP_JUMP | (0xFFFFu << 7)), 32768);
    for (int32_t offset : {-32767, -100, -1, 0, 1, 4096, 32768}) {
        uint32_t word = OP_JUMP_FALSE | Instruction::jumpField(offset);
        EXPECT_EQ(Instruction::jumpOffset(word), offset) << offset;
        EXPECT_EQ(Instruction::opcode(word), OP_JUMP_FALSE) << offset;
        EXPECT_TRUE(Instruction::jumpOffsetFits(offset)) << offset;
        // The field stays inside bits 7 to 22, leaving the opcode bits and the operand 1 bits from
        // bit 23 free.
        EXPECT_EQ(Instruction::jumpField(offset) & ~0x7FFF80u, 0u) << offset;
    }
    EXPECT_FALSE(Instruction::jumpOffsetFits(-32768));
    EXPECT_FALSE(Instruction::jumpOffsetFits(32769));
    // An iterate word carries both the loop's jump and its iterator local.
    uint32_t iterate = (3u << 23) | Instruction::jumpField(-20) | OP_ITERATE;
    // The jump field overlaps the operand 2 bits but not operand 1, which is why both fit in one
    // word.
    EXPECT_EQ(Instruction::jumpOffset(iterate), -20);
    EXPECT_EQ(Instruction::operand1(iterate), 3u);
}

TEST(InstructionDecoding, PatchedNativeCalls) {
    uint32_t call = Instruction::nativeCall(OP_FCALL_NATIVE, 70000, 3);
    // The native index keeps only its low 16 bits, placed from bit 7, so 70000 becomes 4464. The
    // argument count goes in operand 1.
    EXPECT_EQ(call, (3u << 23) | ((70000u & 0xFFFF) << 7) | OP_FCALL_NATIVE);
    EXPECT_EQ(Instruction::opcode(call), OP_FCALL_NATIVE);
    EXPECT_EQ(Instruction::nativeIndex(call), 70000u & 0xFFFF);
    EXPECT_EQ(Instruction::operand1(call), 3u);
    EXPECT_EQ(Instruction::nativeIndex(Instruction::nativeCall(OP_CALL_NATIVE, 0xFFFF, 0)), 0xFFFFu);
}

TEST(OpcodeNames, TableByLowSixBits) {
    EXPECT_STREQ(opcodeName(OP_NOP), "OP_NOP");
    EXPECT_STREQ(opcodeName(OP_PUSH_INDEXEDREF), "OP_PUSH_INDEXEDREF");
    EXPECT_STREQ(opcodeName(OP_CALL_NATIVE), "OP_CALL_NATIVE");
    EXPECT_STREQ(opcodeName(OP_CLONE), "OP_CLONE");
    EXPECT_STREQ(opcodeName(OP_REMOVED), "OP_REMOVED");
    // Past the named opcodes the table holds two marker names, then OP_UNKNOWN up to 63.
    EXPECT_STREQ(opcodeName(55), "__OP_LAST__");
    EXPECT_STREQ(opcodeName(56), "_OP_LABEL_");
    for (uint32_t number = 57; number < 64; number++)
        EXPECT_STREQ(opcodeName(number), "OP_UNKNOWN") << number;
    // Operand and flag bits are ignored when a name is looked up.
    EXPECT_STREQ(opcodeName((5u << 23) | 0x80 | OP_RETURN), "OP_RETURN");

    std::set<std::string> names;
    // Every defined opcode has a name starting with OP_. A set as large as OpcodeDefinedCount
    // shows that no two opcodes share a name.
    for (uint32_t number = 0; number < OpcodeDefinedCount; number++) {
        std::string name = opcodeName(number);
        EXPECT_EQ(name.rfind("OP_", 0), 0u) << number;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), OpcodeDefinedCount);
}

TEST(OpcodeNames, MathCodes) {
    EXPECT_STREQ(mathCodeName(MATH_ADD), "MATH_ADD");
    EXPECT_STREQ(mathCodeName(MATH_EQ), "MATH_EQ");
    EXPECT_STREQ(mathCodeName(MATH_IN), "MATH_IN");
    EXPECT_STREQ(mathCodeName(MATH_LAND), "MATH_LAND");
    EXPECT_STREQ(mathCodeName(MATH_LOR), "MATH_LOR");
    // MATH_ADD and MATH_IN pack as 56 and 71, so 55 and 72 are the nearest values outside the math
    // codes, and both give null.
    EXPECT_EQ(mathCodeName(55), nullptr);
    EXPECT_EQ(mathCodeName(72), nullptr);
}

} // namespace
