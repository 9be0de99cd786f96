// The statement nodes of SprigStatement.h: their factories, which act at parse time (locals and
// constants take effect at once, function definitions open their function), and their code.
#include "sprig/compiler/SprigStatement.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigExpressionNodes.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOptimizeFlags.h"
#include "sprig/compiler/SprigRunCodes.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>

namespace Sprig {

namespace {

// The listing text of a string constant.
PuxString* quoted(PuxString* text) {
    return quotedText(text);
}

// An anonymous function assigned to a name takes that name.
void nameFunction(Expression* value, PuxString* name) {
    // Returns on null and on any value that is not a function expression; the cast relies on
    // isFunction marking a DefFunctionExpression.
    if (value == nullptr || !value->isFunction()) return;
    static_cast<DefFunctionExpression*>(value)->function->setName(name);
}

// True only for a constant node of kind ConstantNull, so "local x = null" can drop its value.
bool isNullConstant(Expression* value) {
    return value != nullptr && value->isConst() && static_cast<ConstExpression*>(value)->kind == ConstantNull;
}

} // namespace

// Every node starts as a leaf of depth 1; containers raise it as children are added.
Statement::Statement() : line(currentNodeLine()), depth(1) {}

void StatementList::add(Statement* statement) {
    if (statement == nullptr) return;
    statements.addObject(statement);
    // The list stands one level above its deepest statement: adding statements of depth 1 and then
    // 3 leaves the list at 4.
    depth = std::max(depth, statement->depth + 1);
}

void StatementList::emit(OpcodeList* list) {
    for (Statement* statement : statements)
        statement->emit(list);
}

ExpressionStatement::ExpressionStatement(Expression* expression) : expression(PuxRetain(expression)) {
    depth = depthAbove({depthOf(expression)});
}

ExpressionStatement::~ExpressionStatement() {
    PuxRelease(expression);
}

void ExpressionStatement::emit(OpcodeList* list) {
    // An absent expression emits nothing. Otherwise its value is popped right after, so the
    // statement leaves the stack as it found it.
    if (expression == nullptr) return;
    expression->emit(list);
    list->emit(line, OP_POP, 1, nullptr);
}

FunctionCallStatement::FunctionCallStatement(Expression* callee, ExpressionList* arguments)
    : callee(PuxRetain(callee)),
      arguments(PuxRetain(arguments != nullptr ? arguments : newExpressionList())) {
    depth = depthAbove({depthOf(callee), depthOf(this->arguments)});
}

FunctionCallStatement::~FunctionCallStatement() {
    PuxRelease(callee);
    PuxRelease(arguments);
}

void FunctionCallStatement::emit(OpcodeList* list) {
    emitCall(list, line, callee, arguments, OP_CALL);
}

AssignStatement::AssignStatement(Expression* target, Expression* value)
    : target(PuxRetain(target)), value(PuxRetain(value)) {
    depth = depthAbove({depthOf(target), depthOf(value)});
}

AssignStatement::~AssignStatement() {
    PuxRelease(target);
    PuxRelease(value);
}

// The value is pushed first, and the target's store sequence then takes it from the stack.
void AssignStatement::emit(OpcodeList* list) {
    value->emit(list);
    target->emitStore(list);
}

NewSlotStatement::NewSlotStatement(Expression* target, Expression* value)
    : target(PuxRetain(target)), value(PuxRetain(value)) {
    depth = depthAbove({depthOf(target), depthOf(value)});
}

NewSlotStatement::~NewSlotStatement() {
    PuxRelease(target);
    PuxRelease(value);
}

void NewSlotStatement::emit(OpcodeList* list) {
    // For an element target, the value is pushed first, then the target's own code, which must end
    // in OP_INDEX to denote a place.
    if (!target->isSymbol()) {
        if (value != nullptr) value->emit(list);
        target->emit(list);
        if (list->lastOpcode() != OP_INDEX) {
            // A call result or a named constant: there is no slot to make, and the values just
            // pushed would stay on the stack.
            nodeErrorAtLine(line, "Can't use <- on a value that is not a variable or an element.");
            return;
        }
        // Dropping OP_INDEX leaves the container and key pushed after the value. OP_STORE_INDEXED
        // then creates the key, or deletes it when there is no value.
        list->removeLast();
        list->emit(line, OP_STORE_INDEXED, value != nullptr ? StoreNewSlot : StoreDelete, nullptr);
        return;
    }
    Symbol* symbol = static_cast<Symbol*>(target);
    if (value != nullptr) value->emit(list);
    Function* function = list->function;
    // A name bound to a local or upvalue when parsed, or to a local open now, has no slot to
    // create, so it is refused.
    if (symbol->isResolved() || function->findLocal(symbol->name, false) != nullptr) {
        nodeErrorAtLine(line, "Can't use <- with local variable '%@'.", symbol->name);
        return;
    }
    list->emit(line, OP_PUSH_CONST, function->addStringConst(symbol->name), quoted(symbol->name));
    // The name constant is pushed, then the slot is made or deleted. A "::" symbol (global
    // nonzero) works in the root table, any other name in the scope table.
    list->emit(line, value != nullptr ? OP_NEW_THIS_SLOT : OP_DELETE_SLOT,
               symbol->global != 0 ? RootTable : ScopeTable, nullptr);
}

LocalStatement::LocalStatement(LocalVariable* local, Expression* value)
    : local(PuxRetain(local)), value(PuxRetain(value)) {
    depth = depthAbove({depthOf(value)});
}

LocalStatement::~LocalStatement() {
    PuxRelease(local);
    PuxRelease(value);
}

void LocalStatement::emit(OpcodeList* list) {
    // Without a value the slot keeps what it holds (null when the frame starts).
    if (value == nullptr || local == nullptr) return;
    value->emit(list);
    list->emit(line, OP_STORE_LOCAL, local->slot, local->name);
}

GlobalStatement::GlobalStatement(PuxString* name, Expression* value)
    : name(PuxRetain(name)), value(PuxRetain(value)) {
    depth = depthAbove({depthOf(value)});
}

GlobalStatement::~GlobalStatement() {
    PuxRelease(name);
    PuxRelease(value);
}

void GlobalStatement::emit(OpcodeList* list) {
    value->emit(list);
    Function* function = list->function;
    // A name that is a local of the function being emitted is refused; otherwise the value goes
    // into a root-table slot that is created if missing.
    if (function->findLocal(name, false) != nullptr) {
        nodeErrorAtLine(line, "Can't use global with local variable '%@'.", name);
        return;
    }
    list->emit(line, OP_PUSH_CONST, function->addStringConst(name), quoted(name));
    list->emit(line, OP_NEW_THIS_SLOT, RootTable, nullptr);
}

ConstStatement::ConstStatement(PuxString* name, ConstExpression* value)
    : name(PuxRetain(name)), value(PuxRetain(value)) {}

ConstStatement::~ConstStatement() {
    PuxRelease(name);
    PuxRelease(value);
}

DefFunctionStatement::DefFunctionStatement(PuxString* name)
    : name(PuxRetain(name)), function(nullptr), local(nullptr) {}

DefFunctionStatement::~DefFunctionStatement() {
    PuxRelease(name);
    PuxRelease(function);
    PuxRelease(local);
}

void DefFunctionStatement::setBody(StatementList* body) {
    // Popping the function from the compile's stack makes the enclosing function current again, so
    // the statements that follow resolve names there.
    function->setBody(body);
    if (CompileFunctions* functions = CompileFunctions::current()) functions->popFunction();
    // The function is a level between this node and its body.
    depth = depthAbove({depthOf(function->body) + 1});
    checkNesting(depth);
}

void DefFunctionStatement::emit(OpcodeList* list) {
    Function* current = list->function;
    // OP_PUSH_FUNCTION names the function by its guid, pooled as a string constant of the
    // enclosing function.
    list->emit(line, OP_PUSH_FUNCTION, current->addStringConst(function->guid), function->guid);
    if (local != nullptr) {
        list->emit(line, OP_STORE_LOCAL, local->slot, name);
    } else {
        // RootCreate makes the root entry if it is absent and replaces it otherwise, so redefining
        // a top-level function overwrites it.
        list->emit(line, OP_STORE_ROOT, current->addStringConst(name), RootCreate, name);
    }
}

ReturnStatement::ReturnStatement(Expression* value) : value(PuxRetain(value)) {
    depth = depthAbove({depthOf(value)});
}

ReturnStatement::~ReturnStatement() {
    PuxRelease(value);
}

void ReturnStatement::emit(OpcodeList* list) {
    // Returning without a value pushes nothing and emits OP_RETURN 0; with a value, its code is
    // followed by OP_RETURN 1.
    if (value == nullptr) {
        list->emit(line, OP_RETURN, 0, nullptr);
        return;
    }
    value->emit(list);
    list->emit(line, OP_RETURN, 1, nullptr);
}

void BreakpointStatement::emit(OpcodeList* list) {
    list->emit(line, OP_BREAKPOINT, nullptr);
}

IfStatement::IfStatement(Expression* condition, Statement* thenStatement, Statement* elseStatement)
    : condition(PuxRetain(condition)), thenStatement(PuxRetain(thenStatement)),
      elseStatement(PuxRetain(elseStatement)), elseLabel(PuxRetain(newLabelName("$else%06d:"))),
      endLabel(PuxRetain(newLabelName("$end%06d:"))) {
    depth = depthAbove({depthOf(condition), depthOf(thenStatement), depthOf(elseStatement)});
}

IfStatement::~IfStatement() {
    PuxRelease(condition);
    PuxRelease(thenStatement);
    PuxRelease(elseStatement);
    PuxRelease(elseLabel);
    PuxRelease(endLabel);
}

void IfStatement::emit(OpcodeList* list) {
    // With the optimisation on and a constant condition, only the taken branch is emitted and no
    // labels or jumps appear. "if (0) a else b" emits just b, and "if (0) a" emits nothing.
    if ((optimizeFlags() & OptimizeConstantCondition) != 0 && condition->isConst()) {
        Statement* taken =
            static_cast<ConstExpression*>(condition)->intValue() != 0 ? thenStatement : elseStatement;
        if (taken != nullptr) taken->emit(list);
        return;
    }
    condition->emit(list);
    // The false jump skips the then branch: it goes to the else label when there is one, else
    // straight to the end label. With an else, the layout is condition, jump-false else, then,
    // jump end, else:, else code, end:.
    list->emit(line, OP_JUMP_FALSE, elseStatement != nullptr ? elseLabel : endLabel);
    if (thenStatement != nullptr) thenStatement->emit(list);
    if (elseStatement != nullptr) {
        list->emit(line, OP_JUMP, endLabel);
        list->emit(line, OP_LABEL, elseLabel);
        elseStatement->emit(list);
    }
    list->emit(line, OP_LABEL, endLabel);
}

TableStatement::TableStatement(PuxString* key, Expression* value)
    : key(PuxRetain(key)), value(PuxRetain(value)) {
    depth = depthAbove({depthOf(value)});
}

TableStatement::~TableStatement() {
    PuxRelease(key);
    PuxRelease(value);
}

void TableStatement::emit(OpcodeList* list) {
    // The key enters the pool before anything the value adds.
    int32_t keyIndex = list->function->addStringConst(key);
    value->emit(list);
    list->emit(line, OP_NEW_SLOT, keyIndex, key);
}

void TableStatementList::add(TableStatement* entry) {
    if (entry == nullptr) return;
    entries.addObject(entry);
    depth = std::max(depth, entry->depth + 1);
}

void TableStatementList::emit(OpcodeList* list) {
    for (TableStatement* entry : entries) {
        // Each entry works on its own copy of the table from OP_DUP_TOP, so the table under it
        // stays for the next entry.
        list->emit(line, OP_DUP_TOP, nullptr);
        entry->emit(list);
    }
}

StatementList* newStatementList(Statement* first) {
    // required turns a failed allocation into std::bad_alloc, so a null list never reaches the
    // parser.
    StatementList* list = required(PuxNew<StatementList>());
    list->add(first);
    return list;
}

ExpressionStatement* newExpressionStatement(Expression* expression) {
    return madeNode(PuxNew<ExpressionStatement>(expression));
}

FunctionCallStatement* newFunctionCallStatement(Expression* callee, ExpressionList* arguments) {
    return madeNode(PuxNew<FunctionCallStatement>(callee, arguments));
}

AssignStatement* newAssignStatement(Expression* target, Expression* value) {
    return madeNode(PuxNew<AssignStatement>(target, value));
}

NewSlotStatement* newNewSlotStatement(Expression* target, Expression* value) {
    // Only a bare name gives its name to a function value: "f <- function(){}" names it f, while
    // an element target leaves it unnamed.
    if (target->isSymbol()) nameFunction(value, static_cast<Symbol*>(target)->name);
    return madeNode(PuxNew<NewSlotStatement>(target, value));
}

LocalStatement* newLocalStatement(PuxString* name, Expression* value) {
    // The null constant is dropped, so the statement emits no store. The slot already holds null
    // when the frame starts.
    if (isNullConstant(value)) value = nullptr;
    Function* function = currentFunction();
    // The local is added while parsing, so later names in the same function resolve to its slot. A
    // second declaration of the name is reported inside addLocal.
    LocalVariable* local = function != nullptr ? function->addLocal(name) : nullptr;
    return madeNode(PuxNew<LocalStatement>(local, value));
}

GlobalStatement* newGlobalStatement(PuxString* name, Expression* value) {
    nameFunction(value, name);
    return madeNode(PuxNew<GlobalStatement>(name, value));
}

ConstStatement* newConstStatement(PuxString* name, Expression* value) {
    // A non-constant value is reported, yet a node with a null value is still returned, so parsing
    // can go on.
    if (value == nullptr || !value->isConst()) {
        nodeError("%@ does not evaluate to a const.", name);
        return required(PuxNew<ConstStatement>(name, nullptr));
    }
    ConstExpression* constant = static_cast<ConstExpression*>(value);
    // The constant is registered at once, so later uses of the name in newSymbol become this
    // constant instead of a Symbol.
    Compiler::defineConst(name, constant);
    return required(PuxNew<ConstStatement>(name, constant));
}

DefFunctionStatement* newDefFunctionStatement(PuxString* name, ParamList* parameters, bool isLocal) {
    DefFunctionStatement* node = required(PuxNew<DefFunctionStatement>(name));
    Function* current = currentFunction();
    // The new function's parent is the function that was current, which gives the chain upvalue
    // lookups walk outward through.
    Function* function = required(PuxNew<Function>(name, parameters, false));
    function->parent = current;
    node->function = PuxRetain(function);
    // A top-level definition without "local" goes to the root table; any other one to a local.
    if (current != nullptr && (current->isRoot == 0 || isLocal))
        node->local = PuxRetain(current->addLocal(name));
    // Pushing makes the new function current for its body's names until setBody pops it.
    if (CompileFunctions* functions = CompileFunctions::current()) functions->pushFunction(function);
    return node;
}

ReturnStatement* newReturnStatement(Expression* value) {
    return madeNode(PuxNew<ReturnStatement>(value));
}

BreakpointStatement* newBreakpointStatement() {
    return required(PuxNew<BreakpointStatement>());
}

IfStatement* newIfStatement(Expression* condition, Statement* thenStatement, Statement* elseStatement) {
    return madeNode(PuxNew<IfStatement>(condition, thenStatement, elseStatement));
}

TableStatement* newTableStatement(PuxString* key, Expression* value) {
    nameFunction(value, key);
    return madeNode(PuxNew<TableStatement>(key, value));
}

TableStatementList* newTableStatementList(TableStatement* first) {
    TableStatementList* list = required(PuxNew<TableStatementList>());
    list->add(first);
    return list;
}

} // namespace Sprig
