// The loop statements of the Sprig syntax tree (while, do, for, the numeric for, foreach), break
// and continue, and the two process-wide label stacks through which break and continue find the
// innermost loop while its body emits. Labels are drawn when a node is made, in the order listed.
#pragma once

#include "sprig/compiler/SprigStatement.h"

namespace Sprig {

// while (condition) body: "$while_top%06d:", "$while_exit%06d:".
class WhileStatement : public Statement {
public:
    WhileStatement(Expression* condition, Statement* body);
    ~WhileStatement() override;
    void emit(OpcodeList* list) override;

    Expression* condition;
    Statement* body;
    PuxString* topLabel;
    PuxString* exitLabel;
};

// do body while (condition); a null condition loops until a break. "$dowhile_top%06d:",
// "$dowhile_exit%06d:", "$dowhile_next%06d:".
class DoWhileStatement : public Statement {
public:
    DoWhileStatement(Statement* body, Expression* condition);
    ~DoWhileStatement() override;
    void emit(OpcodeList* list) override;

    Expression* condition;
    Statement* body;
    PuxString* topLabel;
    PuxString* exitLabel;
    PuxString* nextLabel;
};

// for (target = initial; condition; step) body: "$for_top%06d:", "$for_exit%06d:",
// "$for_next%06d:".
class ForStatement : public Statement {
public:
    ForStatement(Expression* target, Expression* initial, Expression* condition, Expression* step,
                 Statement* body);
    ~ForStatement() override;
    void emit(OpcodeList* list) override;

    Expression* target;
    Expression* initial;
    Expression* condition;
    Expression* step;
    Statement* body;
    PuxString* topLabel;
    PuxString* exitLabel;
    PuxString* nextLabel;
};

// for (target = first .. last) body: both ends included, the target and the last value read
// again before every iteration, the step added after every one. Labels as ForStatement.
class SimpleForStatement : public Statement {
public:
    // A null step chooses 1, or -1 (counting down) when both ends are constants and the last is
    // below the first; a given step counts up.
    SimpleForStatement(Expression* target, Expression* first, Expression* last, ConstExpression* step,
                       Statement* body);
    ~SimpleForStatement() override;
    void emit(OpcodeList* list) override;

    Expression* target;
    Expression* first;
    Expression* last;
    ConstExpression* step;
    uint8_t descending;
    Statement* body;
    PuxString* topLabel;
    PuxString* exitLabel;
    PuxString* nextLabel;
};

// foreach (key, value in container) body, the key target optional. Two hidden locals, declared
// when the node emits, hold the position and the container. "$foreach_top%06d:",
// "$foreach_exit%06d:".
class ForeachStatement : public Statement {
public:
    ForeachStatement(Expression* keyTarget, Expression* valueTarget, Expression* container, Statement* body);
    ~ForeachStatement() override;
    void emit(OpcodeList* list) override;

    LocalVariable* positionLocal;
    LocalVariable* containerLocal;
    Expression* keyTarget;
    Expression* valueTarget;
    Expression* container;
    Statement* body;
    PuxString* topLabel;
    PuxString* exitLabel;
};

// A jump to the innermost loop's exit; outside a loop the compile error
// "Using 'break' in a non-breakable block.".
class BreakStatement : public Statement {
public:
    void emit(OpcodeList* list) override;
};

// A jump to where the innermost loop goes on; outside a loop the compile error
// "Using 'continue' in a non-breakable block.".
class ContinueStatement : public Statement {
public:
    void emit(OpcodeList* list) override;
};

// Factories for the parser's rule actions; each returns a new autoreleased node. The forms that
// take the target as a name make its symbol themselves (the parser has declared the local).
WhileStatement* newWhileStatement(Expression* condition, Statement* body);
DoWhileStatement* newDoWhileStatement(Statement* body, Expression* condition);
ForStatement* newForStatement(Expression* target, Expression* initial, Expression* condition,
                              Expression* step, Statement* body);
ForStatement* newForStatement(PuxString* targetName, Expression* initial, Expression* condition,
                              Expression* step, Statement* body);
SimpleForStatement* newSimpleForStatement(Expression* target, Expression* first, Expression* last,
                                          ConstExpression* step, Statement* body);
SimpleForStatement* newSimpleForStatement(PuxString* targetName, Expression* first, Expression* last,
                                          ConstExpression* step, Statement* body);
ForeachStatement* newForeachStatement(Expression* keyTarget, Expression* valueTarget, Expression* container,
                                      Statement* body);
BreakStatement* newBreakStatement();
ContinueStatement* newContinueStatement();

// The loop label stacks, shared by every compile of the process. A loop pushes its labels right
// before its body emits and pops them right after. Null labels are not pushed; a pushed name is
// retained, a popped one autoreleased.
void pushLoopLabels(PuxString* breakLabel, PuxString* continueLabel);
// Removes the top name of each stack that is not empty.
void popLoopLabels();
// The top name of the stack, or null when it is empty.
PuxString* currentBreakLabel();
PuxString* currentContinueLabel();
// Empties both stacks; every compile starts with this, so that labels a failed compile left
// behind never reach a later one.
void clearLoopLabels();

// Pushes a loop's labels for as long as it lives, so that they come off the stacks also when an
// error ends the compile while the body emits.
class LoopLabelScope {
public:
    LoopLabelScope(PuxString* breakLabel, PuxString* continueLabel) {
        pushLoopLabels(breakLabel, continueLabel);
    }
    ~LoopLabelScope() { popLoopLabels(); }
    LoopLabelScope(const LoopLabelScope&) = delete;
    LoopLabelScope& operator=(const LoopLabelScope&) = delete;
};

// Marks the code of a switch's cases, during which the switch's subject lies on the stack: a
// break or continue that leaves the switch for the loop around it pops one subject for each such
// switch it leaves before it jumps, so that the loop finds the stack as it left it.
class SwitchSubjectScope {
public:
    SwitchSubjectScope();
    ~SwitchSubjectScope();
    SwitchSubjectScope(const SwitchSubjectScope&) = delete;
    SwitchSubjectScope& operator=(const SwitchSubjectScope&) = delete;

private:
    // The loop level whose count this scope raised; -1 outside every loop.
    int32_t loopLevel;
};

} // namespace Sprig
