// The switch statement: its cases and its code. The subject stays on the stack while the cases
// emit; each value is compared with a copy of it, the default case comes after every value test
// wherever it stands in the source, and the subject is popped where all paths meet.
#include "sprig/compiler/SprigSwitch.h"

#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>

namespace Sprig {

namespace {

constexpr int32_t MarkedJump = -1;
// OP_MATH with MATH_EQ already in its operand bits; the encoder writes it as it is.
constexpr uint32_t EqualWord = OP_MATH | (static_cast<uint32_t>(MATH_EQ) << 23);

} // namespace

SwitchCase::SwitchCase(ExpressionList* values, Statement* body)
    : values(PuxRetain(values)), body(PuxRetain(body)), depth(depthAbove({depthOf(values), depthOf(body)})) {}

SwitchCase::~SwitchCase() {
    PuxRelease(values);
    PuxRelease(body);
}

SwitchStatement::SwitchStatement(Expression* subject) : subject(PuxRetain(subject)), cases(nullptr) {
    depth = depthAbove({depthOf(subject)});
}

SwitchStatement::~SwitchStatement() {
    PuxRelease(subject);
    PuxRelease(cases);
}

void SwitchStatement::setCases(PuxArray<SwitchCase*>* newCases) {
    PuxAssign(cases, newCases);
    if (cases == nullptr) return;
    // The case array is a level of its own, as it is when the node is released.
    int32_t deepest = 0;
    for (SwitchCase* switchCase : *cases)
        deepest = std::max(deepest, switchCase->depth);
    depth = depthAbove({depthOf(subject), deepest + 1});
    checkNesting(depth);
}

void SwitchStatement::emit(OpcodeList* list) {
    if (cases == nullptr || cases->count() == 0) return;
    PuxString* exitLabel = newLabelName("$switch_exit%06d:");
    subject->emit(list);
    {
        SwitchSubjectScope subjectOnStack;
        for (SwitchCase* switchCase : *cases) {
            if (switchCase->values == nullptr) continue;
            PuxString* codeLabel = newLabelName("$switch_case_code%06d:");
            bool firstValue = true;
            for (Expression* value : switchCase->values->expressions) {
                PuxString* nextLabel = newLabelName("$switch_next%06d:");
                list->emit(line, OP_DUP_TOP, nullptr);
                value->emit(list);
                list->emit(line, EqualWord, MATH_EQ, nullptr);
                if (firstValue) {
                    list->emit(line, OP_JUMP_FALSE, MarkedJump, nextLabel);
                    list->emit(line, OP_LABEL, codeLabel);
                    if (switchCase->body != nullptr) switchCase->body->emit(list);
                    list->emit(line, OP_JUMP, MarkedJump, exitLabel);
                    firstValue = false;
                } else {
                    list->emit(line, OP_JUMP_TRUE, MarkedJump, codeLabel);
                }
                list->emit(line, OP_LABEL, nextLabel);
            }
        }
        bool defaultSeen = false;
        for (SwitchCase* switchCase : *cases) {
            if (switchCase->values != nullptr) continue;
            if (defaultSeen) {
                nodeErrorAtLine(line, "Multiple 'defaults' in a switch statement.");
                return;
            }
            defaultSeen = true;
            if (switchCase->body != nullptr) switchCase->body->emit(list);
        }
    }
    list->emit(line, OP_LABEL, exitLabel);
    list->emit(line, OP_POP, 1, nullptr);
}

SwitchCase* newSwitchCase(ExpressionList* values, Statement* body) {
    return madeNode(PuxNew<SwitchCase>(values, body));
}

SwitchStatement* newSwitchStatement(Expression* subject) {
    return madeNode(PuxNew<SwitchStatement>(subject));
}

} // namespace Sprig
