// The expressions that choose a value: the conditional c ? a : b with its ?? form, and the match
// expression, which compares its subject with each case value in source order. A conditional
// with a constant condition never becomes a node: its factory picks the branch.
#include "sprig/compiler/SprigExpressionNodes.h"

#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>

namespace Sprig {

namespace {

// OP_TERNARY carries each of its two int results as value + 128 in 8 bits.
constexpr int32_t TernaryBias = 128;
constexpr int32_t TernaryValueMin = -127;
constexpr int32_t TernaryValueMax = 127;
// Jumps name their target by label; their operand plays no part.
constexpr int32_t JumpOperand = -1;
constexpr int32_t PopOne = 1;
// The comparison of a match value: OP_MATH with MATH_EQ already in its operand bits.
constexpr uint32_t MatchEqualWord = OP_MATH | (static_cast<uint32_t>(MATH_EQ) << Instruction::Operand1Shift);

// An int constant that OP_TERNARY can carry.
bool isSmallIntConst(const Expression* expression) {
    if (!expression->isConst()) return false;
    const auto* constant = static_cast<const ConstExpression*>(expression);
    return constant->kind == ConstantInt && constant->intNumber >= TernaryValueMin &&
           constant->intNumber <= TernaryValueMax;
}

} // namespace

TernaryExpression::TernaryExpression(Expression* condition, Expression* thenExpression,
                                     Expression* elseExpression)
    : condition(PuxRetain(condition)), thenExpression(PuxRetain(thenExpression)),
      elseExpression(PuxRetain(elseExpression)), falseLabel(PuxRetain(newLabelName("$false%06d:"))),
      exitLabel(PuxRetain(newLabelName("$exit%06d:"))) {
    depth = depthAbove({depthOf(condition), depthOf(thenExpression), depthOf(elseExpression)});
}

TernaryExpression::~TernaryExpression() {
    PuxRelease(condition);
    PuxRelease(thenExpression);
    PuxRelease(elseExpression);
    PuxRelease(falseLabel);
    PuxRelease(exitLabel);
}

void TernaryExpression::emit(OpcodeList* list) {
    if (thenExpression == nullptr) {
        // a ?? b: a's value when it is true (a truth test, not a null test), else b.
        condition->emit(list);
        list->emit(line, OP_DUP_TOP, nullptr);
        list->emit(line, OP_JUMP_TRUE, JumpOperand, exitLabel);
        list->emit(line, OP_POP, PopOne, nullptr);
        elseExpression->emit(list);
        list->emit(line, OP_LABEL, exitLabel);
        return;
    }
    if (isSmallIntConst(thenExpression) && isSmallIntConst(elseExpression)) {
        const int32_t whenTrue = static_cast<ConstExpression*>(thenExpression)->intNumber;
        const int32_t whenFalse = static_cast<ConstExpression*>(elseExpression)->intNumber;
        condition->emit(list);
        list->emit(line, OP_TERNARY, whenTrue + TernaryBias, whenFalse + TernaryBias, nullptr);
        return;
    }
    condition->emit(list);
    list->emit(line, OP_JUMP_FALSE, JumpOperand, falseLabel);
    thenExpression->emit(list);
    list->emit(line, OP_JUMP, JumpOperand, exitLabel);
    list->emit(line, OP_LABEL, falseLabel);
    elseExpression->emit(list);
    list->emit(line, OP_LABEL, exitLabel);
}

Expression* newTernaryExpression(Expression* condition, Expression* thenExpression,
                                 Expression* elseExpression) {
    if (condition->isConst()) {
        if (static_cast<ConstExpression*>(condition)->intValue() != 0)
            return thenExpression != nullptr ? thenExpression : condition;
        return elseExpression;
    }
    return madeNode(PuxNew<TernaryExpression>(condition, thenExpression, elseExpression));
}

MatchCase::MatchCase(ExpressionList* values, Expression* result)
    : values(PuxRetain(values)), result(PuxRetain(result)),
      depth(depthAbove({depthOf(values), depthOf(result)})) {}

MatchCase::~MatchCase() {
    PuxRelease(values);
    PuxRelease(result);
}

MatchExpression::MatchExpression(Expression* subject) : subject(PuxRetain(subject)), cases(nullptr) {
    depth = depthAbove({depthOf(subject)});
}

MatchExpression::~MatchExpression() {
    PuxRelease(subject);
    PuxRelease(cases);
}

void MatchExpression::setCases(PuxArray<MatchCase*>* newCases) {
    PuxAssign(cases, newCases);
    if (cases == nullptr) return;
    // The case array is a level of its own, as it is when the node is released.
    int32_t deepest = 0;
    for (MatchCase* matchCase : *cases)
        deepest = std::max(deepest, matchCase->depth);
    depth = depthAbove({depthOf(subject), deepest + 1});
    checkNesting(depth);
}

void MatchExpression::emit(OpcodeList* list) {
    // The subject stays on the stack until a case is chosen; a chosen case pops it and pushes its
    // result. When nothing matches and there is no default, the subject is the value.
    PuxString* exit = newLabelName("$match_exit%06d:");
    subject->emit(list);
    if (cases != nullptr) {
        for (MatchCase* matchCase : *cases) {
            if (matchCase->values == nullptr) continue;
            PuxString* code = newLabelName("$match_case_code%06d:");
            bool first = true;
            for (Expression* value : matchCase->values->expressions) {
                PuxString* next = newLabelName("$match_next%06d:");
                list->emit(line, OP_DUP_TOP, nullptr);
                value->emit(list);
                list->emit(line, MatchEqualWord, MATH_EQ, nullptr);
                if (first) {
                    list->emit(line, OP_JUMP_FALSE, JumpOperand, next);
                    list->emit(line, OP_LABEL, code);
                    list->emit(line, OP_POP, nullptr);
                    matchCase->result->emit(list);
                    list->emit(line, OP_JUMP, JumpOperand, exit);
                    first = false;
                } else {
                    list->emit(line, OP_JUMP_TRUE, JumpOperand, code);
                }
                list->emit(line, OP_LABEL, next);
            }
        }
        bool defaultSeen = false;
        for (MatchCase* matchCase : *cases) {
            if (matchCase->values != nullptr) continue;
            if (defaultSeen) {
                nodeErrorAtLine(line, "Multiple 'defaults' in a match statement.");
                return;
            }
            defaultSeen = true;
            list->emit(line, OP_POP, nullptr);
            matchCase->result->emit(list);
        }
    }
    list->emit(line, OP_LABEL, exit);
}

MatchExpression* newMatchExpression(Expression* subject) {
    return madeNode(PuxNew<MatchExpression>(subject));
}

MatchCase* newMatchCase(ExpressionList* values, Expression* result) {
    return madeNode(PuxNew<MatchCase>(values, result));
}

} // namespace Sprig
