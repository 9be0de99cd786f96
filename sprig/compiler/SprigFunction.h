// Sprig::Function, the compiler's record of one function while its source is parsed and its code
// is generated: names and guid, parameters, locals in nested scopes with their frame slots, the
// upvalue search through the enclosing functions, the constant pool, the body and its opcode
// list, and the listing. Sprig::LocalVariable is one declared local.
#pragma once

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigOpcodeList.h"

#include "engine/foundation/PuxArray.h"

#include <cstdint>

class PuxData;
class PuxString;

namespace Sprig {

class ConstExpression;
class Expression;
class ParamList;
class Statement;

// "this" counts; the 255th local is refused.
constexpr int32_t FunctionLocalLimit = 254;
// Constant indices 0 to 510; the operand 511 takes its value from the stack instead.
constexpr int32_t FunctionConstantLimit = 511;

class LocalVariable : public CompileObject {
public:
    // Retains the name.
    LocalVariable(PuxString* name, int32_t slot);
    ~LocalVariable() override;

    PuxString* name;
    // The local's index in the function's frame.
    int32_t slot;
};

class Function : public PuxObject {
public:
    // Takes the compiler's file name as its source name, draws its guid, opens the first scope,
    // declares "this" and the parameters (null: none), recording the parameters' default
    // constants, and joins the running compile's functions (SprigCompileFunctions.h) when there
    // is a compile. Making it current is the caller's business.
    Function(PuxString* name, ParamList* parameters, bool isRoot);
    ~Function() override;

    // Declares a local in the innermost scope with the next slot. A name already declared in
    // that scope is the compile error "local %@ already defined" (the existing local is the
    // result); a 255th local is the compile error "Too many local variables: %d".
    LocalVariable* addLocal(PuxString* name);
    // The local of that name in the innermost scope only, or in every open scope from the
    // innermost outwards; the first match wins. Null when there is none.
    LocalVariable* findLocal(PuxString* name, bool innermostOnly) const;
    // Looks the name up in the open scopes of the enclosing functions, nearest first: 0 with the
    // local and the number of function levels between the use and the declaration, or -1.
    int32_t findUpvalue(PuxString* name, LocalVariable** local, int32_t* depth) const;
    // Scopes only nest names: closing one keeps its locals' slots, which are never reused.
    void pushScope();
    void popScope();

    // Constant-pool indices: an equal entry is shared, otherwise the constant is appended. A
    // 512th entry prints the pool and is the compile error "Too many const values: %d".
    // addConst answers -1 for an expression that is not a constant or is the null constant.
    int32_t addConst(Expression* expression);
    int32_t addIntConst(int32_t value);
    int32_t addStringConst(PuxString* value);

    void setBody(Statement* statement);
    // The body becomes a return statement of the expression.
    void setReturnBody(Expression* expression);
    void setName(PuxString* newName);

    // Emits the body into the opcode list and closes it with OP_RETURN 0, one line after the
    // last opcode (line 0 for an empty list). Without a body nothing is emitted.
    void emitBody();
    // The optimiser passes of the process-wide flags, and the label resolution.
    void optimize();
    void resolveJumps();

    // Prints the function through PuxLogInfo: name and guid, upvalue use, locals, constants and
    // the opcode listing.
    void dump();
    // One ".const" line per pool entry.
    void dumpConsts();

    int32_t constantCount() const { return constants.count(); }
    ConstExpression* constantAt(int32_t index) const;
    int32_t localCount() const { return locals.count(); }
    LocalVariable* localAt(int32_t index) const { return locals.objectAtIndex(index); }
    int32_t scopeCount() const { return scopes.count(); }

    PuxString* sourceName;
    PuxString* name;
    // 16 capital letters, drawn anew for every function of every compile.
    PuxString* guid;
    ParamList* parameters;
    Statement* body;
    // The enclosing function (not retained); null for a file's root function.
    Function* parent;
    uint8_t isRoot;
    // Set by the pragma "dumpFunction": the listing is printed once the code is resolved.
    uint8_t dumpRequested;
    // The slot the next local receives: after compilation, the slots a frame needs.
    int32_t nextSlot;
    int32_t parameterCount;
    // Parameters with a default value: always the last ones.
    int32_t defaultCount;
    uint8_t usesUpvalues;
    OpcodeList opcodes;

private:
    // "this", then each parameter as a local, with the default constants.
    void declareParameters();
    // Releases the names, guid, parameters and body.
    void releaseHeldObjects();
    // Appends the constant (retained) and enforces the pool's limit; returns its index.
    int32_t appendConstant(ConstExpression* constant);

    PuxArray<LocalVariable*> locals;
    // Element 0 is the innermost scope.
    PuxArray<PuxArray<LocalVariable*>*> scopes;
    PuxArray<ConstExpression*> constants;
};

// Writes the function's compiled-function record at the end of the unit: the code packed from its
// resolved opcode list, its line runs and its constant pool, whose string constants receive their
// offsets. A constant of a kind the record cannot hold is the compile error "Illegal const type
// %d", a word the instruction set refuses "Writing unkown OPCODE: %d"; false when nothing was
// written.
bool writeFunctionRecord(Function* function, PuxData* unit);

} // namespace Sprig
