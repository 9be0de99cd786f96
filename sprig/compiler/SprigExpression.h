// The base of the expression nodes of the syntax tree, and the nodes the function builder works
// with: constants (the constant pool and the constant table hold them), expression lists,
// parameter definitions and parameter lists. An expression emits code that leaves exactly one
// value on the interpreter's stack. The other node classes are in SprigExpressionNodes.h.
#pragma once

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxArray.h"

#include <cstdint>

class PuxString;

namespace Sprig {

class OpcodeList;

class Expression : public CompileObject {
public:
    // The line is the token line of the running compile, -1 outside one.
    Expression();

    virtual bool isConst() const { return false; }
    // A constant of kind int, float or bool.
    virtual bool isNumber() const { return false; }
    // A constant of kind string.
    virtual bool isString() const { return false; }
    virtual bool isSymbol() const { return false; }
    virtual bool isFunction() const { return false; }
    // Appends the node's code to the list, which belongs to the function being emitted.
    virtual void emit(OpcodeList*) {}

    // Appends code that leaves a reference to the place the node names (a variable, or the
    // element of a container that an index names) instead of its value: ++, --, the compound
    // assignments and the numeric for loop update through it. Any other node is the compile error
    // "Can't update a value that is not a variable or an element.".
    void emitRef(OpcodeList* list);
    // The store sequence: with the value to store on top of the stack, appends code that pops it
    // into the place the node names (an existing element for an index, the root-table entry for a
    // global name, the local, upvalue or variable of a name). Any other node is the compile error
    // "Can't assign to a value that is not a variable or an element.".
    void emitStore(OpcodeList* list);

    int32_t line;
    // The levels of nodes this one stands on, itself included: 1 for a leaf (NestingLimit,
    // SprigNodeSupport.h).
    int32_t depth;
};

// The depth of an expression; 0 for none.
inline int32_t depthOf(const Expression* expression) {
    return expression != nullptr ? expression->depth : 0;
}

// A constant of one of the kinds ConstantNull, ConstantInt, ConstantFloat, ConstantString and
// ConstantBool (SprigUnitWriter.h); a bool holds 0 or 1 in its int value.
class ConstExpression : public Expression {
public:
    explicit ConstExpression(int32_t kind);
    // Releases the string.
    ~ConstExpression() override;

    bool isConst() const override { return true; }
    bool isNumber() const override;
    bool isString() const override;
    // OP_PUSH_NULL for the null constant; otherwise OP_PUSH_CONST with the constant's pool index
    // and its value as the listing text.
    void emit(OpcodeList* list) override;

    // The truth value: an int or bool gives its value, a float its value truncated toward zero
    // (so 0.5 is false), a string 1 when it holds a string object, null 0. Non-zero is true.
    int32_t intValue() override;

    int32_t kind;
    // Kind string; retained, may be null.
    PuxString* string;
    // Kind int, and 0 or 1 for kind bool.
    int32_t intNumber;
    float floatNumber;
    // Written by the record writer: the string's offset in the record's strings section.
    int32_t stringOffset;
};

// New autoreleased constants; a bool keeps the argument's low byte, a string is retained.
ConstExpression* newIntConst(int32_t value);
ConstExpression* newFloatConst(float value);
ConstExpression* newBoolConst(int32_t value);
ConstExpression* newNullConst();
ConstExpression* newStringConst(PuxString* value);

// The expressions of an argument or element list, in source order.
class ExpressionList : public CompileObject {
public:
    // Appends the expression (retained); null is ignored.
    void add(Expression* expression);
    int32_t count() const { return expressions.count(); }

    PuxArray<Expression*> expressions;
    // One more than the deepest expression's depth; 0 while empty.
    int32_t depth = 0;
};

inline int32_t depthOf(const ExpressionList* list) {
    return list != nullptr ? list->depth : 0;
}

// A new autoreleased list, empty or holding the one expression.
ExpressionList* newExpressionList();
ExpressionList* newExpressionList(Expression* first);

class ParamDef : public CompileObject {
public:
    // Retains the name and the default.
    ParamDef(PuxString* name, Expression* defaultValue);
    ~ParamDef() override;

    PuxString* name;
    // A constant, or null for a parameter without a default.
    Expression* defaultValue;
    // The pool index of the default, written by the function builder; -1 for a null default.
    int32_t defaultIndex;
};

class ParamList : public CompileObject {
public:
    // Appends a parameter; a null name is ignored, a default that is not a constant is the
    // compile error "Default params must evaluate to a const.".
    void add(PuxString* name, Expression* defaultValue);

    // In declaration order.
    PuxArray<ParamDef*> parameters;
};

// A new autoreleased list, empty or holding the one parameter.
ParamList* newParamList();
ParamList* newParamList(PuxString* name, Expression* defaultValue);

} // namespace Sprig
