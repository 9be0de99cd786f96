// The base of the expression nodes of the syntax tree, and the nodes the function builder works
// with: constants (the constant pool holds them), parameter definitions and parameter lists. An
// expression emits code that leaves exactly one value on the interpreter's stack.
#pragma once

#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxArray.h"

#include <cstdint>

class PuxString;

namespace Sprig {

class OpcodeList;

class Expression : public PuxObject {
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

    int32_t line;
};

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

class ParamDef : public PuxObject {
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

class ParamList : public PuxObject {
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
