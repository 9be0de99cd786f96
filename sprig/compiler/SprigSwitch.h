// The switch statement: the subject is evaluated once and kept on the stack, compared with each
// case value by script equality in source order, and the first equal value runs its case, or
// else the default case runs; there is no fall-through. Labels are drawn while the node emits.
// The match expression, its value-giving twin, is with the expression nodes.
#pragma once

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigStatement.h"

namespace Sprig {

class SwitchCase : public CompileObject {
public:
    // Null values make the default case.
    SwitchCase(ExpressionList* values, Statement* body);
    ~SwitchCase() override;

    ExpressionList* values;
    Statement* body;
    // As a statement's (SprigStatement.h).
    int32_t depth;
};

class SwitchStatement : public Statement {
public:
    explicit SwitchStatement(Expression* subject);
    ~SwitchStatement() override;
    // Without cases nothing is emitted: the subject is not even evaluated.
    void emit(OpcodeList* list) override;

    // Retains the new array (the cases in source order) and releases the old one; may be null.
    // The cases count in the node's depth.
    void setCases(PuxArray<SwitchCase*>* newCases);

    Expression* subject;
    PuxArray<SwitchCase*>* cases;
};

// Factories for the parser's rule actions; each returns a new autoreleased node.
SwitchCase* newSwitchCase(ExpressionList* values, Statement* body);
SwitchStatement* newSwitchStatement(Expression* subject);

} // namespace Sprig
