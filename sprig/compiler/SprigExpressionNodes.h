// The expression nodes of the syntax tree beyond constants: names, operators, conditionals,
// calls, array and table literals, function definitions and match expressions, with the
// factories the parser's rule actions call. Factories resolve names, fold constant operands
// (SprigConstantFolding.h) and draw the labels a conditional needs; nothing is emitted until the
// function's body emits.
#pragma once

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigExpression.h"

#include <cstdint>

class PuxString;

namespace Sprig {

class Function;
class MatchCase;
class Statement;
class StatementList;

// A name: a global of the root table (::name or a CapsGlobal name), or a local, an upvalue or a
// variable looked up by name at run time. A slot of -1 or 255 is unresolved: the emitters look
// the name up again when the function emits, once the whole function has been parsed.
class Symbol : public Expression {
public:
    // Retains the name; global 1 names a variable of the root table.
    Symbol(PuxString* name, int32_t global);
    ~Symbol() override;

    bool isSymbol() const override { return true; }
    // OP_PUSH_GLOBAL, OP_PUSH_LOCAL, OP_PUSH_UPVAR or OP_PUSH_VAR; the name always enters the
    // constant pool.
    void emit(OpcodeList* list) override;
    bool isResolved() const { return slot != -1 && slot != 255; }

    PuxString* name;
    int32_t global;
    // The local's slot, -1 when the name was no local or upvalue when the node was made.
    int32_t slot;
    // 0 for a local of the current function, n for a local of the function n levels out.
    int32_t level;
};

// An operator with one or two operands. The operation is the operator's character code, or for
// a longer operator its token code (SprigTokens.h); TK_INDEX is a[i] and '.' is a.name.
class MathExpression : public Expression {
public:
    // Retains both operands; left is null for a prefix operator, right for a postfix one.
    MathExpression(Expression* left, Expression* right, int32_t operation);
    ~MathExpression() override;

    void emit(OpcodeList* list) override;

    Expression* left;
    Expression* right;
    int32_t operation;
};

// c ? a : b, and the a ?? b form (no then-expression), which yields the condition's value when
// it is true and b otherwise.
class TernaryExpression : public Expression {
public:
    // Retains the expressions and draws the false label, then the exit label.
    TernaryExpression(Expression* condition, Expression* thenExpression, Expression* elseExpression);
    ~TernaryExpression() override;

    void emit(OpcodeList* list) override;

    Expression* condition;
    // Null for the ?? form.
    Expression* thenExpression;
    Expression* elseExpression;
    PuxString* falseLabel;
    PuxString* exitLabel;
};

class FunctionCallExpression : public Expression {
public:
    // Retains both; a null argument list becomes an empty one.
    FunctionCallExpression(Expression* callee, ExpressionList* arguments);
    ~FunctionCallExpression() override;

    // The arguments, the callee and OP_FCALL: leaves the call's result.
    void emit(OpcodeList* list) override;

    Expression* callee;
    ExpressionList* arguments;
};

// The code of a call: each argument in order, the callee (an index as the callee becomes a method
// index, so that its table is the call's this), then the call word (OP_FCALL, or OP_CALL for a
// call whose result is not wanted) with the number of arguments.
void emitCall(OpcodeList* list, int32_t line, Expression* callee, ExpressionList* arguments,
              uint32_t callWord);

class ArrayCreateExpression : public Expression {
public:
    // Retains the elements, which may be null for [].
    explicit ArrayCreateExpression(ExpressionList* elements);
    ~ArrayCreateExpression() override;

    void emit(OpcodeList* list) override;

    ExpressionList* elements;
};

class TableCreateExpression : public Expression {
public:
    // Retains the entries: the table-entry list of the literal, which emits each entry on a copy
    // of the table being built.
    explicit TableCreateExpression(Statement* entries);
    ~TableCreateExpression() override;

    void emit(OpcodeList* list) override;

    Statement* entries;
};

// function (...) {...} and the short forms: a function of its own, pushed as the current function
// from the factory until its body is set.
class DefFunctionExpression : public Expression {
public:
    // Retains the function.
    explicit DefFunctionExpression(Function* function);
    ~DefFunctionExpression() override;

    bool isFunction() const override { return true; }
    // OP_PUSH_FUNCTION with the function's guid.
    void emit(OpcodeList* list) override;

    // Gives the function its body and pops it off the compiler's function stack.
    void setBody(StatementList* body);
    // The expression-bodied form: the body returns the expression.
    void setReturnBody(Expression* expression);

    Function* function;
};

// One case of a match: the values it matches (null for the default case) and its result.
class MatchCase : public CompileObject {
public:
    // Retains both.
    MatchCase(ExpressionList* values, Expression* result);
    ~MatchCase() override;

    ExpressionList* values;
    Expression* result;
    // As an expression's (SprigExpression.h).
    int32_t depth;
};

// match (subject) { values: result ... default: result }: the subject is compared with each value
// by script equality in source order; the first equal value gives its case's result, else the
// default case's, else the subject itself.
class MatchExpression : public Expression {
public:
    // Retains the subject; there are no cases until setCases.
    explicit MatchExpression(Expression* subject);
    ~MatchExpression() override;

    // A second default case is the compile error "Multiple 'defaults' in a match statement.".
    void emit(OpcodeList* list) override;

    // Replaces the cases (retains the new array, releases the old); null counts as no case. The
    // cases count in the node's depth.
    void setCases(PuxArray<MatchCase*>* newCases);

    Expression* subject;
    PuxArray<MatchCase*>* cases;
};

// Factories: each returns a new autoreleased node unless said otherwise.

// A name defined in the constant table gives that table's constant itself (shared, line -1);
// with the CapsGlobal pragma on, a name such as Score is a global; otherwise a Symbol resolved
// against the current function's locals and the upvalues of the functions around it.
Expression* newSymbol(PuxString* name);
// ::name. A name in the constant table is the compile error "const %@ can't be a global.".
Symbol* newGlobalSymbol(PuxString* name);

// -x, !x, ~x, ++x, --x: a number constant operand is folded when the operator allows it.
Expression* newUnaryExpression(int32_t operation, Expression* operand);
// x++, x--.
MathExpression* newPostfixExpression(Expression* operand, int32_t operation);
// The operators with two operands, a.name, a?.name, a[i], a?[i] and the compound assignments.
// Two number constants fold where the operator allows it (a constant division by zero is the
// compile error "divide by 0"); two string constants joined with + become one string constant.
Expression* newBinaryExpression(Expression* left, int32_t operation, Expression* right);
// c ? a : b, and a ?? b with a null then-expression. A constant condition chooses its branch at
// once (the condition itself for a true ?? condition) and draws no label.
Expression* newTernaryExpression(Expression* condition, Expression* thenExpression,
                                 Expression* elseExpression);
FunctionCallExpression* newFunctionCallExpression(Expression* callee, ExpressionList* arguments);
ArrayCreateExpression* newArrayCreateExpression(ExpressionList* elements);
// The entries are the literal's table-entry list.
TableCreateExpression* newTableCreateExpression(Statement* entries);
// Creates the function "lamda" with these parameters inside the current function and pushes it:
// it is the current function until DefFunctionExpression::setBody or setReturnBody.
DefFunctionExpression* newDefFunctionExpression(ParamList* parameters);
MatchExpression* newMatchExpression(Expression* subject);
// Values null for the default case.
MatchCase* newMatchCase(ExpressionList* values, Expression* result);

} // namespace Sprig
