// Decoded code: for every instruction word of a prototype a record that says how the interpreter
// runs from that word. Most records name the word's own opcode, whose handler reads the word as
// usual; the others name a fused form that runs a whole run of words the compiler emits together
// (pushes feeding an operator, an operator feeding a store or a conditional jump, a loop's step
// and jump back) with its operands decoded. A fused form takes its fast path only when running
// the words one by one would do exactly the same; otherwise it runs its first word plainly and
// the records of the following words carry on. Every word has its own record, so a jump into the
// middle of a fused run just runs the records from there.
//
// The records are made the first time a frame of the prototype runs and kept with it; the code
// words themselves, and so the compiled unit, are unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Sprig {

class FunctionProto;

// Record kinds: 0 to 63 are the opcodes run plainly, the fused forms follow. A fused operator
// names where its operands come from: Local/Const pairs push local a and then local or constant b
// (the result goes where the pushes would have put it); Top forms take the value already on top
// of the stack as the left operand and push only b. The suffix names what follows the operator:
// nothing (the result stays on the stack), a store to local d, or a conditional jump.
enum DecodedKind : uint8_t {
    DecodedOpcodeCount = 64,
    DecodedLocalLocalMath = DecodedOpcodeCount,
    DecodedLocalConstMath,
    DecodedTopLocalMath,
    DecodedTopConstMath,
    DecodedLocalLocalMathStore,
    DecodedLocalConstMathStore,
    DecodedTopLocalMathStore,
    DecodedTopConstMathStore,
    DecodedLocalLocalMathJump,
    DecodedLocalConstMathJump,
    DecodedTopLocalMathJump,
    DecodedTopConstMathJump,
    // The common operators' fused forms have handlers of their own, whose fast paths are
    // straight-line code: a group per arithmetic operator (SPRIG_DECODED_ARITHMETIC) of its
    // push and store forms in the order of the kinds above, then its DecodedMathStore form; a
    // group per comparison (SPRIG_DECODED_COMPARISONS) of its conditional jump forms in the
    // order of the kinds above, then its DecodedForLoop form. Other operators keep the general
    // kinds.
    DecodedFixedArithmetic,
    DecodedFixedComparison = DecodedFixedArithmetic + 4 * 9,
    // OP_MATH with both operands on the stack, then a push of local or constant b and a second
    // OP_MATH on the first one's result and b, and an OP_STORE_LOCAL d or nothing: a group of
    // four (TopLocal, TopConst, TopLocalStore, TopConstStore) per pair of operators in
    // SPRIG_DECODED_CHAINS.
    DecodedFixedChain = DecodedFixedComparison + 6 * 5,
    // OP_MATH then OP_STORE_LOCAL d: both operands on the stack.
    DecodedMathStore = DecodedFixedChain + 12 * 4,
    // OP_ADD_LOCAL then OP_JUMP: a loop's step and its jump back to the test.
    DecodedAddLocalJump,
    // OP_ADD_LOCAL then OP_JUMP back to a fused test of the same local against a constant: the
    // step, the test and its jump out of the loop.
    DecodedForLoop,
    // OP_PUSH_LOCAL a then OP_INDEX with a constant key.
    DecodedLocalIndex,
    DecodedKindCount
};

// The operators with handlers of their own: name, math code, place in the list.
// clang-format off
#define SPRIG_DECODED_ARITHMETIC(X) X(Add, MATH_ADD, 0) X(Sub, MATH_SUB, 1) X(Mul, MATH_MUL, 2) X(Mod, MATH_MOD, 3)
#define SPRIG_DECODED_COMPARISONS(X)                                                                         \
    X(Lt, MATH_LT, 0) X(Gt, MATH_GT, 1) X(Le, MATH_LE, 2) X(Ge, MATH_GE, 3) X(Eq, MATH_EQ, 4) X(Ne, MATH_NE, 5)

// The pairs of operators with chains of their own: first operator, second, place in the list.
#define SPRIG_DECODED_CHAINS(X)                                                                              \
    X(Add, MATH_ADD, Add, MATH_ADD, 0) X(Add, MATH_ADD, Sub, MATH_SUB, 1)                                    \
    X(Add, MATH_ADD, Mul, MATH_MUL, 2) X(Add, MATH_ADD, Mod, MATH_MOD, 3)                                    \
    X(Sub, MATH_SUB, Add, MATH_ADD, 4) X(Sub, MATH_SUB, Sub, MATH_SUB, 5)                                    \
    X(Sub, MATH_SUB, Mul, MATH_MUL, 6) X(Sub, MATH_SUB, Mod, MATH_MOD, 7)                                    \
    X(Mul, MATH_MUL, Add, MATH_ADD, 8) X(Mul, MATH_MUL, Sub, MATH_SUB, 9)                                    \
    X(Mul, MATH_MUL, Mul, MATH_MUL, 10) X(Mul, MATH_MUL, Mod, MATH_MOD, 11)
// clang-format on
constexpr uint8_t DecodedChainGroup = 4;

// The kinds in one operator's group and where its forms stand in it.
constexpr uint8_t DecodedArithmeticGroup = 9;
constexpr uint8_t DecodedArithmeticMathStore = 8;
constexpr uint8_t DecodedComparisonGroup = 5;
constexpr uint8_t DecodedComparisonForLoop = 4;
static_assert(DecodedFixedComparison - DecodedFixedArithmetic == 4 * DecodedArithmeticGroup &&
                  DecodedFixedChain - DecodedFixedComparison == 6 * DecodedComparisonGroup &&
                  DecodedMathStore - DecodedFixedChain == 12 * DecodedChainGroup,
              "one group of kinds per listed operator");
static_assert(DecodedKindCount <= 256, "kinds fit a byte");

struct DecodedRecord {
    uint8_t kind = 0;
    // The operator's math code.
    uint8_t operation = 0;
    // How many words the fused form covers.
    uint8_t length = 1;
    // A fused conditional jump: whether it jumps when the comparison holds (OP_JUMP_TRUE); a
    // fused index: whether it is a method index; a chain: the second operator's math code.
    uint8_t flag = 0;
    // Local a (the left operand, the container, or the local OP_ADD_LOCAL steps).
    uint16_t left = 0;
    // Local or constant b (the right operand, the key, or OP_ADD_LOCAL's step constant).
    uint16_t right = 0;
    // Local d of a fused store; a loop's limit constant.
    uint16_t store = 0;
    // A loop's first word after its test, counted from the word after the record's first word.
    int16_t body = 0;
    // A fused jump's target, counted from the word after the record's first word.
    int32_t jump = 0;
};
static_assert(sizeof(DecodedRecord) == 16, "decoded records stay small");

// The longest run of words one record covers.
constexpr size_t DecodedMaxLength = 4;
// The words of a fused test of a local against a constant and its conditional jump.
constexpr int32_t DecodedLoopTestLength = 4;

// Makes the prototype's records, one per code word. The code must have passed verification.
void decodeCode(FunctionProto* prototype);

// Makes again the records that cover any of the words [first, last] after they were rewritten.
void redecodeWords(FunctionProto* prototype, size_t first, size_t last);

} // namespace Sprig
