#include "sprig/vm/SprigDecodedCode.h"

#include "sprig/vm/SprigFunctionProto.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigOpcodes.h"

#include <algorithm>
#include <cstdint>

namespace Sprig {

namespace {

bool isComparison(uint32_t operation) {
    return operation == MATH_LT || operation == MATH_GT || operation == MATH_LE || operation == MATH_GE ||
           operation == MATH_EQ || operation == MATH_NE;
}

bool isOperandPush(uint32_t opcode) {
    return opcode == OP_PUSH_LOCAL || opcode == OP_PUSH_CONST;
}

// The place of an arithmetic operator or a comparison among those with handlers of their own,
// or -1.
int arithmeticIndex(uint32_t operation) {
#define SPRIG_INDEX_OF(name, code, index)                                                                    \
    if (operation == (code)) return (index);
    SPRIG_DECODED_ARITHMETIC(SPRIG_INDEX_OF)
    return -1;
}
int comparisonIndex(uint32_t operation) {
    SPRIG_DECODED_COMPARISONS(SPRIG_INDEX_OF)
#undef SPRIG_INDEX_OF
    return -1;
}

// The place of a pair of operators among the chains, or -1.
int chainIndex(uint32_t first, uint32_t second) {
#define SPRIG_CHAIN_INDEX(firstName, firstCode, secondName, secondCode, index)                               \
    if (first == (firstCode) && second == (secondCode)) return (index);
    SPRIG_DECODED_CHAINS(SPRIG_CHAIN_INDEX)
#undef SPRIG_CHAIN_INDEX
    return -1;
}

// The kind of a general fused form's own operator where it has one.
uint8_t fixedKind(const DecodedRecord& record) {
    const uint32_t kind = record.kind;
    const int arithmetic = arithmeticIndex(record.operation);
    const int comparison = comparisonIndex(record.operation);
    uint32_t place = 0;
    if (arithmetic >= 0 && kind >= DecodedLocalLocalMath && kind <= DecodedTopConstMathStore) {
        place = kind - DecodedLocalLocalMath;
    } else if (arithmetic >= 0 && kind == DecodedMathStore) {
        place = DecodedArithmeticMathStore;
    } else if (comparison >= 0 && kind >= DecodedLocalLocalMathJump && kind <= DecodedTopConstMathJump) {
        place = kind - DecodedLocalLocalMathJump;
    } else if (comparison >= 0 && kind == DecodedForLoop) {
        place = DecodedComparisonForLoop;
    } else {
        return record.kind;
    }
    if (arithmetic >= 0)
        return static_cast<uint8_t>(DecodedFixedArithmetic + arithmetic * DecodedArithmeticGroup + place);
    return static_cast<uint8_t>(DecodedFixedComparison + comparison * DecodedComparisonGroup + place);
}

// The record for word i: the longest fused form that starts there, else the word's opcode. The
// kinds are the general ones.
DecodedRecord decodeAt(const uint32_t* code, size_t count, size_t i) {
    DecodedRecord record;
    const uint32_t word = code[i];
    const uint32_t opcode = Instruction::opcode(word);
    record.kind = static_cast<uint8_t>(opcode);
    auto opcodeAt = [&](size_t at) {
        return at < count ? Instruction::opcode(code[at]) : OpcodeDispatchCount;
    };

    if (opcode == OP_ADD_LOCAL && opcodeAt(i + 1) == OP_JUMP) {
        record.kind = DecodedAddLocalJump;
        record.length = 2;
        record.right = static_cast<uint16_t>(Instruction::operand1(word));
        record.left = static_cast<uint16_t>(Instruction::operand2(word));
        record.jump = 1 + Instruction::jumpOffset(code[i + 1]);
        // The usual counting loop jumps back to a test of the stepped local against a constant;
        // the step then runs the test too.
        const int64_t test = static_cast<int64_t>(i) + 1 + record.jump;
        // Only a push can start the test; a jump back to a step (this one or another) is left
        // alone, so that decoding never follows the jumps round.
        if (test < 0 || static_cast<size_t>(test) >= count ||
            Instruction::opcode(code[static_cast<size_t>(test)]) != OP_PUSH_LOCAL)
            return record;
        const DecodedRecord check = decodeAt(code, count, static_cast<size_t>(test));
        const int32_t body = record.jump + check.length;
        if (check.kind != DecodedLocalConstMathJump || check.length != DecodedLoopTestLength ||
            check.left != record.left || body > INT16_MAX || body < INT16_MIN)
            return record;
        record.kind = DecodedForLoop;
        record.operation = check.operation;
        record.flag = check.flag;
        record.store = check.right;
        record.body = static_cast<int16_t>(body);
        // The test's target counts from the word after the test's first word.
        record.jump = static_cast<int32_t>(test) + 1 + check.jump - static_cast<int32_t>(i + 1);
        return record;
    }
    if (opcode == OP_MATH && isOperandPush(opcodeAt(i + 1)) && opcodeAt(i + 2) == OP_MATH) {
        const uint32_t first = Instruction::operand1(word);
        const uint32_t second = Instruction::operand1(code[i + 2]);
        const int pair = chainIndex(first, second);
        if (pair >= 0) {
            const bool rightIsLocal = Instruction::opcode(code[i + 1]) == OP_PUSH_LOCAL;
            const bool store = opcodeAt(i + 3) == OP_STORE_LOCAL;
            record.kind = static_cast<uint8_t>(DecodedFixedChain + pair * DecodedChainGroup +
                                               (store ? 2 : 0) + (rightIsLocal ? 0 : 1));
            record.length = store ? 4 : 3;
            record.operation = static_cast<uint8_t>(first);
            record.flag = static_cast<uint8_t>(second);
            record.right = static_cast<uint16_t>(Instruction::operand1(code[i + 1]));
            if (store) record.store = static_cast<uint16_t>(Instruction::operand1(code[i + 3]));
            return record;
        }
    }
    if (opcode == OP_MATH && opcodeAt(i + 1) == OP_STORE_LOCAL) {
        record.kind = DecodedMathStore;
        record.length = 2;
        record.operation = static_cast<uint8_t>(Instruction::operand1(word));
        record.store = static_cast<uint16_t>(Instruction::operand1(code[i + 1]));
        return record;
    }
    if (opcode == OP_PUSH_LOCAL && opcodeAt(i + 1) == OP_INDEX && Instruction::hasConstantKey(code[i + 1])) {
        record.kind = DecodedLocalIndex;
        record.length = 2;
        record.left = static_cast<uint16_t>(Instruction::operand1(word));
        record.right = static_cast<uint16_t>(Instruction::operand1(code[i + 1]));
        record.flag = Instruction::isMethod(code[i + 1]) ? 1 : 0;
        return record;
    }
    if (!isOperandPush(opcode)) return record;

    // Push local a, push b, operator; or push b, operator (the left operand already on the stack).
    size_t mathAt = 0;
    bool pair = false;
    uint32_t rightWord = word;
    if (opcode == OP_PUSH_LOCAL && isOperandPush(opcodeAt(i + 1)) && opcodeAt(i + 2) == OP_MATH) {
        pair = true;
        rightWord = code[i + 1];
        mathAt = i + 2;
        record.left = static_cast<uint16_t>(Instruction::operand1(word));
    } else if (opcodeAt(i + 1) == OP_MATH) {
        mathAt = i + 1;
    } else {
        return record;
    }
    const bool rightIsLocal = Instruction::opcode(rightWord) == OP_PUSH_LOCAL;
    const uint32_t operation = Instruction::operand1(code[mathAt]);
    record.operation = static_cast<uint8_t>(operation);
    record.right = static_cast<uint16_t>(Instruction::operand1(rightWord));

    // Kinds come in groups of four in the order LocalLocal, LocalConst, TopLocal, TopConst.
    const int shape = (pair ? 0 : 2) + (rightIsLocal ? 0 : 1);
    const uint32_t next = opcodeAt(mathAt + 1);
    size_t end = mathAt + 1;
    if (isComparison(operation) && (next == OP_JUMP_TRUE || next == OP_JUMP_FALSE)) {
        record.kind = static_cast<uint8_t>(DecodedLocalLocalMathJump + shape);
        record.flag = next == OP_JUMP_TRUE ? 1 : 0;
        const auto jumpAt = static_cast<int32_t>(mathAt + 1);
        // The target counts from the word after the jump; the record's jump from the word after i.
        record.jump = jumpAt + 1 + Instruction::jumpOffset(code[mathAt + 1]) - static_cast<int32_t>(i + 1);
        end++;
    } else if (next == OP_STORE_LOCAL) {
        record.kind = static_cast<uint8_t>(DecodedLocalLocalMathStore + shape);
        record.store = static_cast<uint16_t>(Instruction::operand1(code[mathAt + 1]));
        end++;
    } else {
        record.kind = static_cast<uint8_t>(DecodedLocalLocalMath + shape);
    }
    record.length = static_cast<uint8_t>(end - i);
    return record;
}

// The record for word i with its operator's own kind.
DecodedRecord decodeWord(const uint32_t* code, size_t count, size_t i) {
    DecodedRecord record = decodeAt(code, count, i);
    record.kind = fixedKind(record);
    return record;
}

} // namespace

void decodeCode(FunctionProto* prototype) {
    const size_t count = prototype->code.size();
    prototype->records.resize(count);
    for (size_t i = 0; i < count; i++)
        prototype->records[i] = decodeWord(prototype->code.data(), count, i);
}

void redecodeWords(FunctionProto* prototype, size_t first, size_t last) {
    const size_t count = std::min(prototype->code.size(), prototype->records.size());
    const size_t from = first >= DecodedMaxLength - 1 ? first - (DecodedMaxLength - 1) : 0;
    for (size_t i = from; i <= last && i < count; i++)
        prototype->records[i] = decodeWord(prototype->code.data(), count, i);
}

} // namespace Sprig
