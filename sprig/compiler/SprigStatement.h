// The statement half of the Sprig syntax tree: the base of every statement node, statement lists,
// assignments and new slots, declarations, function definitions, calls and expressions used as
// statements, returns, breakpoints, if, and the entries of table literals. The parser builds the
// nodes through the factories below; a function's body emits when the driver asks it to. The
// code of a statement leaves the interpreter's value stack as it found it.
#pragma once

#include "sprig/compiler/SprigCompileRegion.h"

#include "engine/foundation/PuxArray.h"

#include <cstdint>

class PuxString;

namespace Sprig {

class ConstExpression;
class Expression;
class ExpressionList;
class Function;
class LocalVariable;
class OpcodeList;
class ParamList;

class Statement : public CompileObject {
public:
    // The line is the token line of the running compile, -1 outside one.
    Statement();

    // Appends the statement's code to the list, which belongs to the function being emitted.
    virtual void emit(OpcodeList*) {}

    int32_t line;
    // The levels of nodes this one stands on, itself included: 1 for a leaf (NestingLimit,
    // SprigNodeSupport.h).
    int32_t depth;
};

// The depth of a statement; 0 for none.
inline int32_t depthOf(const Statement* statement) {
    return statement != nullptr ? statement->depth : 0;
}

class StatementList : public Statement {
public:
    // Appends the statement (retained); null is ignored.
    void add(Statement* statement);
    // Each statement's code, in order.
    void emit(OpcodeList* list) override;

    // In source order.
    PuxArray<Statement*> statements;
};

// An expression whose value is dropped: the increments and compound assignments as statements.
class ExpressionStatement : public Statement {
public:
    explicit ExpressionStatement(Expression* expression);
    ~ExpressionStatement() override;
    void emit(OpcodeList* list) override;

    Expression* expression;
};

class FunctionCallStatement : public Statement {
public:
    // The arguments are never null: a null list is replaced by an empty one.
    FunctionCallStatement(Expression* callee, ExpressionList* arguments);
    ~FunctionCallStatement() override;
    void emit(OpcodeList* list) override;

    Expression* callee;
    ExpressionList* arguments;
};

// target = value
class AssignStatement : public Statement {
public:
    AssignStatement(Expression* target, Expression* value);
    ~AssignStatement() override;
    void emit(OpcodeList* list) override;

    Expression* target;
    Expression* value;
};

// target <- value, or target <- delete with a null value.
class NewSlotStatement : public Statement {
public:
    NewSlotStatement(Expression* target, Expression* value);
    ~NewSlotStatement() override;
    void emit(OpcodeList* list) override;

    Expression* target;
    Expression* value;
};

// One name of a local declaration; without a value it emits nothing.
class LocalStatement : public Statement {
public:
    LocalStatement(LocalVariable* local, Expression* value);
    ~LocalStatement() override;
    void emit(OpcodeList* list) override;

    LocalVariable* local;
    Expression* value;
};

// global name = value: sets the root-table entry, creating it.
class GlobalStatement : public Statement {
public:
    GlobalStatement(PuxString* name, Expression* value);
    ~GlobalStatement() override;
    void emit(OpcodeList* list) override;

    PuxString* name;
    Expression* value;
};

// const name = value: takes effect when parsed and emits nothing.
class ConstStatement : public Statement {
public:
    ConstStatement(PuxString* name, ConstExpression* value);
    ~ConstStatement() override;

    PuxString* name;
    ConstExpression* value;
};

// function name(...) {...}: stores a closure of the function in a local, or in the root table
// when the function is defined at the top level of a file without "local".
class DefFunctionStatement : public Statement {
public:
    explicit DefFunctionStatement(PuxString* name);
    ~DefFunctionStatement() override;
    void emit(OpcodeList* list) override;

    // Gives the function its body and ends it: the enclosing function becomes current again.
    void setBody(StatementList* body);

    PuxString* name;
    Function* function;
    // Null when the function goes to the root table.
    LocalVariable* local;
};

class ReturnStatement : public Statement {
public:
    // The value may be null.
    explicit ReturnStatement(Expression* value);
    ~ReturnStatement() override;
    // The value and OP_RETURN 1, or OP_RETURN 0 without a value.
    void emit(OpcodeList* list) override;

    Expression* value;
};

class BreakpointStatement : public Statement {
public:
    void emit(OpcodeList* list) override;
};

class IfStatement : public Statement {
public:
    // Draws the else label, then the end label. Either statement may be null.
    IfStatement(Expression* condition, Statement* thenStatement, Statement* elseStatement);
    ~IfStatement() override;
    void emit(OpcodeList* list) override;

    Expression* condition;
    Statement* thenStatement;
    Statement* elseStatement;
    PuxString* elseLabel;
    PuxString* endLabel;
};

// One entry of a table literal: with the table being built on the stack, sets the key.
class TableStatement : public Statement {
public:
    TableStatement(PuxString* key, Expression* value);
    ~TableStatement() override;
    void emit(OpcodeList* list) override;

    PuxString* key;
    Expression* value;
};

class TableStatementList : public Statement {
public:
    // Appends the entry (retained); null is ignored.
    void add(TableStatement* entry);
    // For each entry: a copy of the table on top, then the entry.
    void emit(OpcodeList* list) override;

    // In source order.
    PuxArray<TableStatement*> entries;
};

// Factories for the parser's rule actions; each returns a new autoreleased node. The current
// function is the running compile's current function.

// A list holding the statement; an empty list for null.
StatementList* newStatementList(Statement* first);
ExpressionStatement* newExpressionStatement(Expression* expression);
FunctionCallStatement* newFunctionCallStatement(Expression* callee, ExpressionList* arguments);
AssignStatement* newAssignStatement(Expression* target, Expression* value);
// A function value assigned to a name takes that name. A null value deletes the slot.
NewSlotStatement* newNewSlotStatement(Expression* target, Expression* value);
// Declares the name at once as a local of the current function ("local %@ already defined"); a
// value that is the null constant is dropped.
LocalStatement* newLocalStatement(PuxString* name, Expression* value);
// A function value takes the name. For a bare "global name" the parser passes the null constant.
GlobalStatement* newGlobalStatement(PuxString* name, Expression* value);
// Defines the constant at once; a value that is not a constant is the compile error
// "%@ does not evaluate to a const.", a name already defined "const %s already defined.".
ConstStatement* newConstStatement(PuxString* name, Expression* value);
// Starts a new function with the parameters, a child of the current function, and makes it
// current until DefFunctionStatement::setBody. Inside a function, or with the local flag, the name
// is declared as a local of the enclosing function.
DefFunctionStatement* newDefFunctionStatement(PuxString* name, ParamList* parameters, bool isLocal);
ReturnStatement* newReturnStatement(Expression* value);
BreakpointStatement* newBreakpointStatement();
IfStatement* newIfStatement(Expression* condition, Statement* thenStatement, Statement* elseStatement);
// A function value takes the key as its name.
TableStatement* newTableStatement(PuxString* key, Expression* value);
// A list holding the entry; an empty list for null.
TableStatementList* newTableStatementList(TableStatement* first);

} // namespace Sprig
