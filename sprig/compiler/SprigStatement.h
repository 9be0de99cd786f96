// The base of the statement nodes of the syntax tree, and the statements a function's body needs
// from the builder: statement lists (every body is one) and returns. A statement's code leaves the
// interpreter's stack as it found it.
#pragma once

#include "engine/foundation/PuxArray.h"

#include <cstdint>

namespace Sprig {

class Expression;
class OpcodeList;

class Statement : public PuxObject {
public:
    // The line is the token line of the running compile, -1 outside one.
    Statement();

    // Appends the statement's code to the list, which belongs to the function being emitted.
    virtual void emit(OpcodeList*) {}

    int32_t line;
};

class StatementList : public Statement {
public:
    // Appends the statement (retained); null is ignored.
    void add(Statement* statement);
    // Each statement's code, in order.
    void emit(OpcodeList* list) override;

    PuxArray<Statement*> statements;
};

class ReturnStatement : public Statement {
public:
    // Retains the value, which may be null.
    explicit ReturnStatement(Expression* value);
    ~ReturnStatement() override;

    // The value and OP_RETURN 1, or OP_RETURN 0 without a value.
    void emit(OpcodeList* list) override;

    Expression* value;
};

// New autoreleased nodes: a list holding the statement (empty for null), and a return.
StatementList* newStatementList(Statement* first);
ReturnStatement* newReturnStatement(Expression* value);

} // namespace Sprig
