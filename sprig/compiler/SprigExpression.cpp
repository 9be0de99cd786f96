// Constants, expression lists, parameter definitions and parameter lists, and the emission of a
// constant. The truth value of a constant is with the constant folding.
#include "sprig/compiler/SprigExpression.h"

#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>

namespace Sprig {

// Builds the leaf and list nodes of the syntax tree: constants of each kind through the
// new...Const factories, expression lists that track their deepest member, and parameter lists
// that accept only constant defaults. A constant emits itself by asking the function that owns the
// opcode list for a pool index, so equal constants share one entry. The null constant never enters
// the pool and has an opcode of its own. Every node takes its line from the running compile when
// it is constructed.
Expression::Expression() : line(currentNodeLine()), depth(1) {}

ConstExpression::ConstExpression(int32_t kind)
    : kind(kind), string(nullptr), intNumber(0), floatNumber(0), stringOffset(0) {}

ConstExpression::~ConstExpression() {
    PuxRelease(string);
}

bool ConstExpression::isNumber() const {
    return kind == ConstantInt || kind == ConstantFloat || kind == ConstantBool;
}

bool ConstExpression::isString() const {
    return kind == ConstantString;
}

void ConstExpression::emit(OpcodeList* list) {
    // Null never enters the pool (addConst answers -1 for it), so it is pushed by its own opcode
    // instead of by a pool index.
    if (kind == ConstantNull) {
        list->emit(line, OP_PUSH_NULL, nullptr);
        return;
    }
    PuxString* text = nullptr;
    switch (kind) {
    case ConstantInt:
        // The text is only the listing's rendering; the pool index carries the value. An int 7
        // lists as "(int)7".
        text = shortStringWithFormat("(int)%d", intNumber);
        break;
    case ConstantFloat:
        // %g takes a double, so the float is widened first; 1.5f lists as "(float)1.5".
        text = shortStringWithFormat("(float)%g", static_cast<double>(floatNumber));
        break;
    case ConstantBool:
        text = shortStringWithFormat("(bool)%d", intNumber);
        break;
    default:
        // The default branch serves the string kind; a string constant whose string is null still
        // pushes its pool entry and lists as "(badstr)".
        text = string != nullptr ? quotedText(string) : shortStringWithFormat("(badstr)");
        break;
    }
    // addConst shares an entry with any equal constant already in the function's pool, so two uses
    // of 7 push the same index.
    list->emit(line, OP_PUSH_CONST, list->function->addConst(this), text);
}

namespace {

ConstExpression* newConst(int32_t kind) {
    return required(PuxNew<ConstExpression>(kind));
}

} // namespace

ConstExpression* newIntConst(int32_t value) {
    ConstExpression* constant = newConst(ConstantInt);
    constant->intNumber = value;
    return constant;
}

ConstExpression* newFloatConst(float value) {
    ConstExpression* constant = newConst(ConstantFloat);
    constant->floatNumber = value;
    return constant;
}

ConstExpression* newBoolConst(int32_t value) {
    ConstExpression* constant = newConst(ConstantBool);
    // Only the low byte survives: 1 stays 1, 256 becomes 0 and 257 becomes 1.
    constant->intNumber = value & 0xFF;
    return constant;
}

ConstExpression* newNullConst() {
    return newConst(ConstantNull);
}

ConstExpression* newStringConst(PuxString* value) {
    ConstExpression* constant = newConst(ConstantString);
    constant->string = PuxRetain(value);
    return constant;
}

void ExpressionList::add(Expression* expression) {
    // Null entries are dropped, so count() and depth reflect only real expressions.
    if (expression == nullptr) return;
    expressions.addObject(expression);
    // One more than the deepest member: adding a leaf (depth 1) gives 2, then a node of depth 3
    // raises it to 4.
    depth = std::max(depth, expression->depth + 1);
}

ExpressionList* newExpressionList() {
    return required(PuxNew<ExpressionList>());
}

ExpressionList* newExpressionList(Expression* first) {
    ExpressionList* list = newExpressionList();
    list->add(first);
    return list;
}

ParamDef::ParamDef(PuxString* name, Expression* defaultValue)
    : name(PuxRetain(name)), defaultValue(PuxRetain(defaultValue)), defaultIndex(-1) {}

ParamDef::~ParamDef() {
    PuxRelease(name);
    PuxRelease(defaultValue);
}

void ParamList::add(PuxString* name, Expression* defaultValue) {
    if (name == nullptr) return;
    // Checked before any ParamDef is made, so a rejected default leaves the list without that
    // parameter.
    if (defaultValue != nullptr && !defaultValue->isConst()) {
        nodeError("Default params must evaluate to a const.");
        return;
    }
    parameters.addObject(required(PuxNew<ParamDef>(name, defaultValue)));
}

ParamList* newParamList() {
    return required(PuxNew<ParamList>());
}

ParamList* newParamList(PuxString* name, Expression* defaultValue) {
    ParamList* list = newParamList();
    list->add(name, defaultValue);
    return list;
}

} // namespace Sprig
