// The loop statements, break and continue, and the loop label stacks. Every loop pushes its
// break and continue labels only while its body emits, so a break finds the innermost loop of
// the code being emitted; a function defined inside a loop emits on its own, outside it.
#include "sprig/compiler/SprigLoops.h"

#include "sprig/compiler/SprigConstantFolding.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxString.h"

#include <vector>

namespace Sprig {

namespace {

// The jumps whose operand the listing shows as -1.
constexpr int32_t MarkedJump = -1;

// The label stacks and, for each pushed loop, the switch subjects on the stack above it. Shared
// by every compile of the process; compiles run on the main thread only.
struct LoopLabelStacks {
    // Retained label strings; the back of each stack belongs to the innermost loop being emitted.
    std::vector<PuxString*> breakLabels;
    std::vector<PuxString*> continueLabels;
    // One entry per pushLoopLabels call, counting the switch subjects pushed onto the value stack
    // since that loop began.
    std::vector<int32_t> switchSubjects;
};

// A function-local static, built on first use and kept for the whole process.
LoopLabelStacks& labelStacks() {
    static LoopLabelStacks stacks;
    return stacks;
}

// Popping an empty stack does nothing. The autorelease balances the retain taken in
// pushLoopLabels.
void popLabel(std::vector<PuxString*>& stack) {
    if (stack.empty()) return;
    PuxAutorelease(stack.back());
    stack.pop_back();
}

// The integer a constant bound compares by: a float truncated, null and strings 0.
int32_t boundValue(Expression* bound) {
    // The cast is unchecked: callers pass only a bound that isConst() reported as constant.
    ConstExpression* constant = static_cast<ConstExpression*>(bound);
    if (constant->kind == ConstantFloat) return truncateFloat(constant->floatNumber);
    if (constant->kind == ConstantInt || constant->kind == ConstantBool) return constant->intNumber;
    return 0;
}

// Labels are OP_LABEL pseudo-opcodes carrying their name. The encoder's rule table packs OP_LABEL
// as removed.
void emitLabel(OpcodeList* list, int32_t line, PuxString* label) {
    list->emit(line, OP_LABEL, label);
}

void emitBody(Statement* body, OpcodeList* list, PuxString* breakLabel, PuxString* continueLabel) {
    // The scope is made even when the body is null, so pushes and pops stay paired.
    LoopLabelScope scope(breakLabel, continueLabel);
    if (body != nullptr) body->emit(list);
}

// The jump of a break or continue: first the subjects of the switches it leaves.
void emitLoopJump(OpcodeList* list, int32_t line, PuxString* label) {
    // Example: a break inside two nested switches in a loop finds 2 in the loop's entry and pops
    // both subjects before jumping. Outside any loop, or with no open switch, nothing is popped.
    int32_t subjects = labelStacks().switchSubjects.empty() ? 0 : labelStacks().switchSubjects.back();
    if (subjects > 0) list->emit(line, OP_POP, subjects, nullptr);
    list->emit(line, OP_JUMP, label);
}

} // namespace

// A null label is not pushed, but switchSubjects always gains an entry.
void pushLoopLabels(PuxString* breakLabel, PuxString* continueLabel) {
    LoopLabelStacks& stacks = labelStacks();
    if (breakLabel != nullptr) stacks.breakLabels.push_back(PuxRetain(breakLabel));
    if (continueLabel != nullptr) stacks.continueLabels.push_back(PuxRetain(continueLabel));
    stacks.switchSubjects.push_back(0);
}

void popLoopLabels() {
    LoopLabelStacks& stacks = labelStacks();
    popLabel(stacks.breakLabels);
    popLabel(stacks.continueLabels);
    if (!stacks.switchSubjects.empty()) stacks.switchSubjects.pop_back();
}

// Null outside every loop; BreakStatement turns that into a compile error.
PuxString* currentBreakLabel() {
    const std::vector<PuxString*>& stack = labelStacks().breakLabels;
    return stack.empty() ? nullptr : stack.back();
}

PuxString* currentContinueLabel() {
    const std::vector<PuxString*>& stack = labelStacks().continueLabels;
    return stack.empty() ? nullptr : stack.back();
}

// The stacks outlive each compile, so this empties all three at once whatever their depths.
void clearLoopLabels() {
    LoopLabelStacks& stacks = labelStacks();
    while (!stacks.breakLabels.empty())
        popLabel(stacks.breakLabels);
    while (!stacks.continueLabels.empty())
        popLabel(stacks.continueLabels);
    stacks.switchSubjects.clear();
}

// Outside any loop the scope records -1 and counts nothing. Inside a loop it counts one subject
// against the innermost loop and remembers that loop's index.
SwitchSubjectScope::SwitchSubjectScope() : loopLevel(-1) {
    std::vector<int32_t>& subjects = labelStacks().switchSubjects;
    if (subjects.empty()) return;
    loopLevel = static_cast<int32_t>(subjects.size()) - 1;
    subjects.back()++;
}

SwitchSubjectScope::~SwitchSubjectScope() {
    std::vector<int32_t>& subjects = labelStacks().switchSubjects;
    // The scope decrements the entry it incremented, found by index rather than by back(). It does
    // so only while that entry still exists, so a stack popped or cleared in between is not read
    // out of range.
    if (loopLevel >= 0 && loopLevel < static_cast<int32_t>(subjects.size())) subjects[size_t(loopLevel)]--;
}

WhileStatement::WhileStatement(Expression* condition, Statement* body)
    : condition(PuxRetain(condition)), body(PuxRetain(body)),
      topLabel(PuxRetain(newLabelName("$while_top%06d:"))),
      exitLabel(PuxRetain(newLabelName("$while_exit%06d:"))) {
    depth = depthAbove({depthOf(condition), depthOf(body)});
}

WhileStatement::~WhileStatement() {
    PuxRelease(condition);
    PuxRelease(body);
    PuxRelease(topLabel);
    PuxRelease(exitLabel);
}

// Layout: top, condition, jump-if-false to exit, body, jump to top, exit. A continue goes to top
// and tests the condition again; a break goes straight to exit.
void WhileStatement::emit(OpcodeList* list) {
    emitLabel(list, line, topLabel);
    condition->emit(list);
    list->emit(line, OP_JUMP_FALSE, MarkedJump, exitLabel);
    emitBody(body, list, exitLabel, topLabel);
    list->emit(line, OP_JUMP, topLabel);
    emitLabel(list, line, exitLabel);
}

DoWhileStatement::DoWhileStatement(Statement* body, Expression* condition)
    : condition(PuxRetain(condition)), body(PuxRetain(body)),
      topLabel(PuxRetain(newLabelName("$dowhile_top%06d:"))),
      exitLabel(PuxRetain(newLabelName("$dowhile_exit%06d:"))),
      nextLabel(PuxRetain(newLabelName("$dowhile_next%06d:"))) {
    depth = depthAbove({depthOf(condition), depthOf(body)});
}

DoWhileStatement::~DoWhileStatement() {
    PuxRelease(condition);
    PuxRelease(body);
    PuxRelease(topLabel);
    PuxRelease(exitLabel);
    PuxRelease(nextLabel);
}

// A continue goes to nextLabel, which evaluates the condition rather than rerunning the body; a
// break goes past the test to exitLabel.
void DoWhileStatement::emit(OpcodeList* list) {
    emitLabel(list, line, topLabel);
    emitBody(body, list, exitLabel, nextLabel);
    emitLabel(list, line, nextLabel);
    if (condition != nullptr) {
        condition->emit(list);
        list->emit(line, OP_JUMP_TRUE, MarkedJump, topLabel);
    } else {
        list->emit(line, OP_JUMP, MarkedJump, topLabel);
    }
    emitLabel(list, line, exitLabel);
}

ForStatement::ForStatement(Expression* target, Expression* initial, Expression* condition, Expression* step,
                           Statement* body)
    : target(PuxRetain(target)), initial(PuxRetain(initial)), condition(PuxRetain(condition)),
      step(PuxRetain(step)), body(PuxRetain(body)), topLabel(PuxRetain(newLabelName("$for_top%06d:"))),
      exitLabel(PuxRetain(newLabelName("$for_exit%06d:"))),
      nextLabel(PuxRetain(newLabelName("$for_next%06d:"))) {
    depth = depthAbove({depthOf(target), depthOf(initial), depthOf(condition), depthOf(step), depthOf(body)});
}

ForStatement::~ForStatement() {
    PuxRelease(target);
    PuxRelease(initial);
    PuxRelease(condition);
    PuxRelease(step);
    PuxRelease(body);
    PuxRelease(topLabel);
    PuxRelease(exitLabel);
    PuxRelease(nextLabel);
}

// The initial value is stored into the target once, before topLabel. A continue reaches nextLabel,
// so the step still runs before the next test.
void ForStatement::emit(OpcodeList* list) {
    initial->emit(list);
    target->emitStore(list);
    emitLabel(list, line, topLabel);
    condition->emit(list);
    list->emit(line, OP_JUMP_FALSE, exitLabel);
    emitBody(body, list, exitLabel, nextLabel);
    emitLabel(list, line, nextLabel);
    step->emit(list);
    // The step is evaluated only for its effect; its value is dropped so each iteration leaves the
    // stack as it found it.
    list->emit(line, OP_POP, 1, nullptr);
    list->emit(line, OP_JUMP, topLabel);
    emitLabel(list, line, exitLabel);
}

SimpleForStatement::SimpleForStatement(Expression* target, Expression* first, Expression* last,
                                       ConstExpression* givenStep, Statement* body)
    : target(PuxRetain(target)), first(PuxRetain(first)), last(PuxRetain(last)), step(PuxRetain(givenStep)),
      descending(0), body(PuxRetain(body)), topLabel(PuxRetain(newLabelName("$for_top%06d:"))),
      exitLabel(PuxRetain(newLabelName("$for_exit%06d:"))),
      nextLabel(PuxRetain(newLabelName("$for_next%06d:"))) {
    depth = depthAbove({depthOf(target), depthOf(first), depthOf(last), depthOf(step), depthOf(body)});
    // A given step is kept as is; only a missing step gets the chosen direction and a made-up
    // constant.
    if (step != nullptr) return;
    // Without a step, constant bounds with the last below the first count down.
    descending = first->isConst() && last->isConst() && boundValue(last) < boundValue(first) ? 1 : 0;
    step = PuxRetain(newIntConst(descending != 0 ? -1 : 1));
}

SimpleForStatement::~SimpleForStatement() {
    PuxRelease(target);
    PuxRelease(first);
    PuxRelease(last);
    PuxRelease(step);
    PuxRelease(body);
    PuxRelease(topLabel);
    PuxRelease(exitLabel);
    PuxRelease(nextLabel);
}

void SimpleForStatement::emit(OpcodeList* list) {
    first->emit(list);
    target->emitStore(list);
    emitLabel(list, line, topLabel);
    // Both ends are read again before every iteration, so the body may move either.
    target->emit(list);
    last->emit(list);
    // The loop exits when the target passes last, so last itself is included: 1 to 3 runs with 1,
    // 2 and 3, and descending 3 to 1 exits on target < last.
    list->emit(line, static_cast<uint32_t>(descending != 0 ? MATH_LT : MATH_GT), nullptr);
    list->emit(line, OP_JUMP_TRUE, exitLabel);
    emitBody(body, list, exitLabel, nextLabel);
    emitLabel(list, line, nextLabel);
    // The target is incremented in place through its reference. The step's index in the function's
    // constant table is the operand.
    target->emitRef(list);
    list->emit(line, OP_INC_REF, list->function->addConst(step), nullptr);
    list->emit(line, OP_JUMP, topLabel);
    emitLabel(list, line, exitLabel);
}

ForeachStatement::ForeachStatement(Expression* keyTarget, Expression* valueTarget, Expression* container,
                                   Statement* body)
    : positionLocal(nullptr), containerLocal(nullptr), keyTarget(PuxRetain(keyTarget)),
      valueTarget(PuxRetain(valueTarget)), container(PuxRetain(container)), body(PuxRetain(body)),
      topLabel(PuxRetain(newLabelName("$foreach_top%06d:"))),
      exitLabel(PuxRetain(newLabelName("$foreach_exit%06d:"))) {
    depth = depthAbove({depthOf(keyTarget), depthOf(valueTarget), depthOf(container), depthOf(body)});
}

ForeachStatement::~ForeachStatement() {
    PuxRelease(positionLocal);
    PuxRelease(containerLocal);
    PuxRelease(keyTarget);
    PuxRelease(valueTarget);
    PuxRelease(container);
    PuxRelease(body);
    PuxRelease(topLabel);
    PuxRelease(exitLabel);
}

void ForeachStatement::emit(OpcodeList* list) {
    Function* function = list->function;
    // The hidden locals are declared now, when only the function's outermost scope is open, so
    // their names never clash; they count toward the function's limit of locals.
    LocalVariable* position = function->addLocal(shortStringWithFormat("@index_var%d@", newLabelNumber()));
    // The node keeps the hidden locals it declared, and the destructor releases them.
    PuxAssign(positionLocal, position);
    // The position starts at 0 on every entry to the loop, even when the enclosing code runs it
    // again.
    list->emit(line, OP_SET_LOCAL, function->addIntConst(0), position->slot, position->name);

    LocalVariable* held = function->addLocal(shortStringWithFormat("@container_var%d@", newLabelNumber()));
    PuxAssign(containerLocal, held);
    // The container is evaluated once and held in the hidden local, so the body cannot swap what
    // is being iterated.
    container->emit(list);
    list->emit(line, OP_STORE_LOCAL, held->slot, held->name);

    emitLabel(list, line, topLabel);
    list->emit(line, OP_PUSH_LOCAL, held->slot, held->name);
    // The iteration leaves the value, and with a key target the key above it.
    list->emit(line, keyTarget != nullptr ? OP_ITERATEKV : OP_ITERATE, position->slot, exitLabel);
    // The key sits on top, so it is stored before the value under it.
    if (keyTarget != nullptr) keyTarget->emitStore(list);
    valueTarget->emitStore(list);
    // A continue goes to topLabel, which pushes the container again and advances from the stored
    // position.
    emitBody(body, list, exitLabel, topLabel);
    list->emit(line, OP_JUMP, topLabel);
    emitLabel(list, line, exitLabel);
    // The loop does not keep the container alive afterwards.
    list->emit(line, OP_NULL_LOCAL, held->slot, held->name);
}

void BreakStatement::emit(OpcodeList* list) {
    PuxString* label = currentBreakLabel();
    if (label == nullptr) {
        // The error is reported and nothing is emitted; the rest of the statement list still
        // emits.
        nodeErrorAtLine(line, "Using 'break' in a non-breakable block.");
        return;
    }
    emitLoopJump(list, line, label);
}

void ContinueStatement::emit(OpcodeList* list) {
    PuxString* label = currentContinueLabel();
    if (label == nullptr) {
        nodeErrorAtLine(line, "Using 'continue' in a non-breakable block.");
        return;
    }
    emitLoopJump(list, line, label);
}

WhileStatement* newWhileStatement(Expression* condition, Statement* body) {
    return madeNode(PuxNew<WhileStatement>(condition, body));
}

DoWhileStatement* newDoWhileStatement(Statement* body, Expression* condition) {
    return madeNode(PuxNew<DoWhileStatement>(body, condition));
}

ForStatement* newForStatement(Expression* target, Expression* initial, Expression* condition,
                              Expression* step, Statement* body) {
    return madeNode(PuxNew<ForStatement>(target, initial, condition, step, body));
}

ForStatement* newForStatement(PuxString* targetName, Expression* initial, Expression* condition,
                              Expression* step, Statement* body) {
    // The name overloads wrap the name in a symbol expression and build the same node.
    return newForStatement(newSymbol(targetName), initial, condition, step, body);
}

SimpleForStatement* newSimpleForStatement(Expression* target, Expression* first, Expression* last,
                                          ConstExpression* step, Statement* body) {
    return madeNode(PuxNew<SimpleForStatement>(target, first, last, step, body));
}

SimpleForStatement* newSimpleForStatement(PuxString* targetName, Expression* first, Expression* last,
                                          ConstExpression* step, Statement* body) {
    return newSimpleForStatement(newSymbol(targetName), first, last, step, body);
}

ForeachStatement* newForeachStatement(Expression* keyTarget, Expression* valueTarget, Expression* container,
                                      Statement* body) {
    return madeNode(PuxNew<ForeachStatement>(keyTarget, valueTarget, container, body));
}

BreakStatement* newBreakStatement() {
    return required(PuxNew<BreakStatement>());
}

ContinueStatement* newContinueStatement() {
    return required(PuxNew<ContinueStatement>());
}

} // namespace Sprig
