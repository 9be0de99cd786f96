// Calls and the nodes that make values: function calls (with the method mark on an indexed
// callee), array and table literals, and function definitions inside expressions, which own a
// function of their own that is current from the factory until its body is set.
#include "sprig/compiler/SprigExpressionNodes.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigInstruction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigRunCodes.h"
#include "sprig/compiler/SprigStatement.h"

#include "engine/foundation/PuxString.h"

namespace Sprig {

namespace {

// Undoes the push made by newDefFunctionExpression, so the enclosing function is current again.
// Outside a compile it does nothing.
void popDefinedFunction() {
    if (CompileFunctions* functions = CompileFunctions::current()) functions->popFunction();
}

} // namespace

// Arguments are emitted left to right, then the callee, then the call word with the argument
// count. f(a, b) emits a, b, f and then callWord with 2.
void emitCall(OpcodeList* list, int32_t line, Expression* callee, ExpressionList* arguments,
              uint32_t callWord) {
    int32_t count = 0;
    if (arguments != nullptr) {
        for (Expression* argument : arguments->expressions)
            argument->emit(list);
        count = arguments->count();
    }
    callee->emit(list);
    Opcode* last = list->last();
    // The indexed table becomes the "this" of the call.
    if (last != nullptr && Instruction::opcode(last->word) == OP_INDEX) last->word |= Instruction::MethodFlag;
    list->emit(line, callWord, count, nullptr);
}

// A null argument list is replaced by a new empty one. The depth is one above the deeper of callee
// and arguments.
FunctionCallExpression::FunctionCallExpression(Expression* callee, ExpressionList* arguments)
    : callee(PuxRetain(callee)),
      arguments(PuxRetain(arguments != nullptr ? arguments : newExpressionList())) {
    depth = depthAbove({depthOf(callee), depthOf(this->arguments)});
}

FunctionCallExpression::~FunctionCallExpression() {
    PuxRelease(callee);
    PuxRelease(arguments);
}

void FunctionCallExpression::emit(OpcodeList* list) {
    emitCall(list, line, callee, arguments, OP_FCALL);
}

ArrayCreateExpression::ArrayCreateExpression(ExpressionList* elements) : elements(PuxRetain(elements)) {
    depth = depthAbove({depthOf(elements)});
}

ArrayCreateExpression::~ArrayCreateExpression() {
    PuxRelease(elements);
}

void ArrayCreateExpression::emit(OpcodeList* list) {
    int32_t count = 0;
    if (elements != nullptr) {
        for (Expression* element : elements->expressions)
            element->emit(list);
        count = elements->count();
    }
    // Unlike a call, the count travels as an index into the function's integer constants.
    list->emit(line, OP_NEW_ARRAY, list->function->addIntConst(count), nullptr);
}

TableCreateExpression::TableCreateExpression(Statement* entries) : entries(PuxRetain(entries)) {
    depth = depthAbove({depthOf(entries)});
}

TableCreateExpression::~TableCreateExpression() {
    PuxRelease(entries);
}

void TableCreateExpression::emit(OpcodeList* list) {
    // Entries are emitted between two OP_NEW_TABLE opcodes marked TableBegin and TableEnd. An
    // empty table emits just the pair.
    list->emit(line, OP_NEW_TABLE, TableBegin, nullptr);
    if (entries != nullptr) entries->emit(list);
    list->emit(line, OP_NEW_TABLE, TableEnd, nullptr);
}

DefFunctionExpression::DefFunctionExpression(Function* function) : function(PuxRetain(function)) {}

DefFunctionExpression::~DefFunctionExpression() {
    PuxRelease(function);
}

void DefFunctionExpression::emit(OpcodeList* list) {
    // The function is named by its guid, both as a string-constant index and as the extra operand.
    list->emit(line, OP_PUSH_FUNCTION, list->function->addStringConst(function->guid), function->guid);
}

// The body is set while the function is still current. Only then is it popped, and the depth is
// checked against the nesting limit.
void DefFunctionExpression::setBody(StatementList* body) {
    function->setBody(body);
    popDefinedFunction();
    // The function is a level between this node and its body.
    depth = depthAbove({depthOf(function->body) + 1});
    checkNesting(depth);
}

void DefFunctionExpression::setReturnBody(Expression* expression) {
    function->setReturnBody(expression);
    popDefinedFunction();
    depth = depthAbove({depthOf(function->body) + 1});
    checkNesting(depth);
}

FunctionCallExpression* newFunctionCallExpression(Expression* callee, ExpressionList* arguments) {
    return madeNode(PuxNew<FunctionCallExpression>(callee, arguments));
}

ArrayCreateExpression* newArrayCreateExpression(ExpressionList* elements) {
    return madeNode(PuxNew<ArrayCreateExpression>(elements));
}

TableCreateExpression* newTableCreateExpression(Statement* entries) {
    return madeNode(PuxNew<TableCreateExpression>(entries));
}

DefFunctionExpression* newDefFunctionExpression(ParamList* parameters) {
    // The parent is read before the push, so it is the enclosing function. Each factory call must
    // be followed by exactly one setBody or setReturnBody, or the pushed function stays current.
    auto* function = required(PuxNew<Function>(required(PuxNew<PuxString>("lamda")), parameters, false));
    function->parent = currentFunction();
    if (CompileFunctions* functions = CompileFunctions::current()) functions->pushFunction(function);
    return madeNode(PuxNew<DefFunctionExpression>(function));
}

} // namespace Sprig
