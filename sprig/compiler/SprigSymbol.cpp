// Names: the Symbol node with its resolution when it is made and again when it emits, the
// factories of ::name and of plain names (constants and CapsGlobal names included), and the two
// sequences that treat an expression as a place: the reference (emitRef) and the store
// (emitStore). Only a name or an index denotes a place; any other target is refused.
#include "sprig/compiler/SprigExpressionNodes.h"

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigNodeSupport.h"
#include "sprig/compiler/SprigOpcodeList.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigRunCodes.h"

#include "engine/foundation/PuxString.h"

namespace Sprig {

namespace {

// The slot of a name that was neither a local nor an upvalue when its node was made.
constexpr int32_t UnresolvedSlot = -1;

// Score and Sc are CapsGlobal names; SCORE, S and score are not.
bool isCapsGlobalName(const PuxString* name) {
    if (name == nullptr || name->length < 2) return false;
    const char first = name->text[0];
    const char second = name->text[1];
    return first >= 'A' && first <= 'Z' && second >= 'a' && second <= 'z';
}

// A read of a name that was unresolved when its node was made: the function's open scopes, then
// the enclosing functions, then the run-time lookup by name (constant k).
void emitLateRead(OpcodeList* list, int32_t line, PuxString* name, int32_t k) {
    Function* function = list->function;
    if (LocalVariable* local = function->findLocal(name, false)) {
        list->emit(line, OP_PUSH_LOCAL, local->slot, name);
        return;
    }
    LocalVariable* upvalue = nullptr;
    int32_t depth = 0;
    if (function->findUpvalue(name, &upvalue, &depth) == 0) {
        list->emit(line, OP_PUSH_UPVAR, upvalue->slot, depth, nullptr);
        return;
    }
    list->emit(line, OP_PUSH_VAR, k, name);
}

} // namespace

Symbol::Symbol(PuxString* name, int32_t global)
    : name(PuxRetain(name)), global(global), slot(UnresolvedSlot), level(0) {}

Symbol::~Symbol() {
    PuxRelease(name);
}

void Symbol::emit(OpcodeList* list) {
    const int32_t k = list->function->addStringConst(name);
    if (global != 0) {
        list->emit(line, OP_PUSH_GLOBAL, k, name);
    } else if (!isResolved()) {
        emitLateRead(list, line, name, k);
    } else if (level == 0) {
        list->emit(line, OP_PUSH_LOCAL, slot, name);
    } else {
        list->emit(line, OP_PUSH_UPVAR, slot, level, name);
    }
}

void Expression::emitRef(OpcodeList* list) {
    if (!isSymbol()) {
        emit(list);
        if (list->lastOpcode() == OP_INDEX) {
            // The container and the key stay on the stack and become a reference to the element.
            list->removeLast();
            list->emit(line, OP_PUSH_INDEXEDREF, nullptr);
            return;
        }
        // A call result, a constant, a soft index or an operator result has no place to update;
        // the update would have no destination and leave the stack unbalanced.
        nodeErrorAtLine(line, "Can't update a value that is not a variable or an element.");
        return;
    }
    auto* symbol = static_cast<Symbol*>(this);
    Function* function = list->function;
    if (symbol->global != 0) {
        list->emit(line, OP_PUSH_GLOBALREF, function->addStringConst(symbol->name), symbol->name);
    } else if (symbol->isResolved()) {
        if (symbol->level == 0) {
            list->emit(line, OP_PUSH_LOCALREF, symbol->slot, symbol->name);
        } else {
            list->emit(line, OP_PUSH_UPVARREF, symbol->slot, symbol->level, symbol->name);
        }
    } else if (LocalVariable* local = function->findLocal(symbol->name, false)) {
        list->emit(line, OP_PUSH_LOCALREF, local->slot, symbol->name);
    } else {
        list->emit(line, OP_PUSH_VARREF, function->addStringConst(symbol->name), symbol->name);
    }
}

void Expression::emitStore(OpcodeList* list) {
    if (!isSymbol()) {
        emit(list);
        if (list->lastOpcode() == OP_INDEX) {
            // Assigns to an existing key: container, key and value are popped.
            list->removeLast();
            list->emit(line, OP_STORE_INDEXED, StoreAssign, nullptr);
            return;
        }
        nodeErrorAtLine(line, "Can't assign to a value that is not a variable or an element.");
        return;
    }
    auto* symbol = static_cast<Symbol*>(this);
    Function* function = list->function;
    if (symbol->global != 0) {
        // The root-table entry must exist.
        list->emit(line, OP_STORE_ROOT, function->addStringConst(symbol->name), RootReplace, symbol->name);
    } else if (symbol->isResolved()) {
        if (symbol->level == 0) {
            list->emit(line, OP_STORE_LOCAL, symbol->slot, symbol->name);
        } else {
            list->emit(line, OP_STORE_UPVAR, symbol->slot, symbol->level, symbol->name);
        }
    } else if (LocalVariable* local = function->findLocal(symbol->name, false)) {
        list->emit(line, OP_STORE_LOCAL, local->slot, symbol->name);
    } else {
        list->emit(line, OP_STORE_VAR, function->addStringConst(symbol->name), symbol->name);
    }
}

Expression* newSymbol(PuxString* name) {
    if (ConstExpression* constant = Compiler::findConst(name)) return constant;
    if (capsGlobal() && isCapsGlobalName(name)) return newGlobalSymbol(name);
    Symbol* symbol = required(PuxNew<Symbol>(name, 0));
    Function* function = currentFunction();
    if (function == nullptr) return symbol;
    if (LocalVariable* local = function->findLocal(name, false)) {
        symbol->slot = local->slot;
        return symbol;
    }
    LocalVariable* upvalue = nullptr;
    int32_t depth = 0;
    if (function->findUpvalue(name, &upvalue, &depth) == 0) {
        symbol->slot = upvalue->slot;
        symbol->level = depth;
    }
    return symbol;
}

Symbol* newGlobalSymbol(PuxString* name) {
    if (Compiler::findConst(name) != nullptr) nodeError("const %@ can't be a global.", name);
    return required(PuxNew<Symbol>(name, 1));
}

} // namespace Sprig
