// The two multi-way branches of Sprig: the switch statement, whose cases run statements, and the
// match expression, whose cases give a value. Both keep the subject on the stack, compare it
// with each case value by script equality in source order, and run the first equal case or else
// the default case; there is no fall-through. Labels are drawn while the node emits.
#pragma once

#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigStatement.h"

namespace Sprig {

class SwitchCase : public PuxObject {
public:
    // Null values make the default case.
    SwitchCase(ExpressionList* values, Statement* body);
    ~SwitchCase() override;

    ExpressionList* values;
    Statement* body;
};

class SwitchStatement : public Statement {
public:
    explicit SwitchStatement(Expression* subject);
    ~SwitchStatement() override;
    // Without cases nothing is emitted: the subject is not even evaluated.
    void emit(OpcodeList* list) override;

    // Retains the new array (the cases in source order) and releases the old one; may be null.
    void setCases(PuxArray<SwitchCase*>* newCases);

    Expression* subject;
    PuxArray<SwitchCase*>* cases;
};

class MatchCase : public PuxObject {
public:
    // Null values make the default case.
    MatchCase(ExpressionList* values, Expression* result);
    ~MatchCase() override;

    ExpressionList* values;
    Expression* result;
};

class MatchExpression : public Expression {
public:
    explicit MatchExpression(Expression* subject);
    ~MatchExpression() override;
    // Leaves the chosen case's result, or the subject itself when no case is chosen (also when
    // there are no cases at all).
    void emit(OpcodeList* list) override;

    // Retains the new array (the cases in source order) and releases the old one; may be null.
    void setCases(PuxArray<MatchCase*>* newCases);

    Expression* subject;
    PuxArray<MatchCase*>* cases;
};

// Factories for the parser's rule actions; each returns a new autoreleased node.
SwitchCase* newSwitchCase(ExpressionList* values, Statement* body);
SwitchStatement* newSwitchStatement(Expression* subject);
MatchCase* newMatchCase(ExpressionList* values, Expression* result);
MatchExpression* newMatchExpression(Expression* subject);

} // namespace Sprig
