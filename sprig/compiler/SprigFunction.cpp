// The function builder: construction with "this" and the parameters, locals and scopes, the
// upvalue search, the constant pool, emission of the body, the listing, and the function's record.
#include "sprig/compiler/SprigFunction.h"

#include "sprig/compiler/SprigBuilderLink.h"
#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigOpcodes.h"
#include "sprig/compiler/SprigOutOfMemory.h"
#include "sprig/compiler/SprigStatement.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxValueHelpers.h"

#include <vector>

namespace Sprig {

namespace {

// Builds one function's compile-time record: the constructor opens the outermost scope and
// declares "this" and then the parameters as locals, so "this" takes slot 0 and the parameters
// slots 1 onwards. Each local goes into the flat locals array and into the innermost scope;
// lookups walk the scope stack from the front, and upvalue lookups walk the parent chain. The
// constant pool shares entries equal in kind and value and caps its size. writeFunctionRecord
// packs the pool, the assembled code and its line runs into the unit, then copies each string
// constant's offset back into the pool.
constexpr int32_t GuidKindCapitals = 1;
constexpr int32_t GuidLength = 16;
// Only an initial reservation for the line-run vector; assemble may add more runs.
constexpr size_t LineRunsReserved = 100;

// Linear search by string equality; the first local with the name wins.
LocalVariable* findInScope(const PuxArray<LocalVariable*>* scope, PuxString* name) {
    for (LocalVariable* local : *scope) {
        if (PuxStringEqual(local->name, name)) return local;
    }
    return nullptr;
}

// The null kind is absent: addConst never puts a null constant into the pool, and the record has
// no form for it.
bool isWritableKind(int32_t kind) {
    return kind == ConstantInt || kind == ConstantFloat || kind == ConstantString || kind == ConstantBool;
}

} // namespace

LocalVariable::LocalVariable(PuxString* name, int32_t slot) : name(PuxRetain(name)), slot(slot) {}

LocalVariable::~LocalVariable() {
    PuxRelease(name);
}

Function::Function(PuxString* name, ParamList* parameters, bool isRoot)
    : sourceName(PuxRetain(compileFileName())), name(PuxRetain(name)),
      guid(PuxRetain(PuxRandomString(GuidKindCapitals, GuidLength))),
      parameters(PuxRetain(parameters != nullptr ? parameters : newParamList())), body(nullptr),
      parent(nullptr), isRoot(isRoot ? 1 : 0), dumpRequested(0), nextSlot(0), parameterCount(0),
      defaultCount(0), usesUpvalues(0), opcodes(this) {
    // A compile error leaves through an exception, which ends this record's life before it is
    // complete: it lets go of what it holds, and it joins the compile's functions only once it
    // is complete, so that nothing keeps a pointer to it.
    try {
        // The guid and the default parameter list are made in the initializers; a null result from
        // either is reported as out of memory here.
        if (guid == nullptr || this->parameters == nullptr) outOfMemory();
        // The first scope must exist before declareParameters, since addLocal files each local
        // under scope element 0.
        pushScope();
        declareParameters();
    } catch (...) {
        // A constructor that throws never runs its destructor, so the held references are released
        // by hand before rethrowing.
        releaseHeldObjects();
        throw;
    }
    // Registration comes last, so a function that failed during construction never joins the
    // compile's list.
    if (CompileFunctions* functions = CompileFunctions::current()) functions->addFunction(this);
}

Function::~Function() {
    releaseHeldObjects();
}

void Function::releaseHeldObjects() {
    sourceName = PuxRelease(sourceName);
    guid = PuxRelease(guid);
    body = PuxRelease(body);
    parameters = PuxRelease(parameters);
    name = PuxRelease(name);
}

void Function::declareParameters() {
    // nextSlot starts at 0, so "this" always receives slot 0.
    addLocal(required(newCompileString("this")));
    for (ParamDef* parameter : parameters->parameters) {
        if (parameter->defaultValue != nullptr) {
            defaultCount++;
            // Once a default is seen, a later parameter without one is an error: for (a, b = 1, c)
            // it fires at c. The pool index saved here is what writeFunctionRecord later writes,
            // in parameter order.
            parameter->defaultIndex = addConst(parameter->defaultValue);
        } else if (defaultCount > 0) {
            compileErrorFormat("Can't added normal params after default params.");
        }
        addLocal(parameter->name);
    }
    // The count leaves out "this", so nextSlot is one more than it at this point.
    parameterCount = parameters->parameters.count();
}

LocalVariable* Function::addLocal(PuxString* localName) {
    // Only the innermost scope is checked: a nested block may shadow an outer name but not declare
    // one of its own twice.
    if (LocalVariable* existing = findLocal(localName, true)) {
        compileErrorFormat("local %@ already defined", localName);
        return existing;
    }
    LocalVariable* local = required(PuxNew<LocalVariable>(localName, nextSlot));
    // Slots only grow, even across closed scopes, so nextSlot ends as the number of slots a frame
    // needs.
    nextSlot++;
    locals.addObject(local);
    if (PuxArray<LocalVariable*>* innermost = scopes.objectAtIndex(0)) innermost->addObject(local);
    // Checked after the local is added: "this" plus 253 others makes 254 and passes, the next one
    // makes 255 and fails.
    if (locals.count() > FunctionLocalLimit)
        compileErrorFormat("Too many local variables: %d", locals.count());
    return local;
}

LocalVariable* Function::findLocal(PuxString* localName, bool innermostOnly) const {
    for (PuxArray<LocalVariable*>* scope : scopes) {
        if (LocalVariable* local = findInScope(scope, localName)) return local;
        // With innermostOnly the loop stops after element 0, the innermost scope.
        if (innermostOnly) break;
    }
    return nullptr;
}

int32_t Function::findUpvalue(PuxString* localName, LocalVariable** local, int32_t* depth) const {
    // level counts function boundaries: a local of the parent is level 1, of the grandparent level
    // 2.
    int32_t level = 1;
    for (const Function* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent, level++) {
        // Each ancestor searches every scope it has open at the time of the search, innermost
        // first.
        if (LocalVariable* found = ancestor->findLocal(localName, false)) {
            *local = found;
            *depth = level;
            // The out-parameters are written only on success; on -1 they keep whatever the caller
            // set.
            return 0;
        }
    }
    return -1;
}

void Function::pushScope() {
    // The new scope goes to the front, keeping element 0 the innermost.
    scopes.insertObjectAtFront(required(PuxNew<PuxArray<LocalVariable*>>()));
}

void Function::popScope() {
    // Closing the innermost scope hides its names from lookups; its locals stay in the locals
    // array with their slots.
    scopes.removeFirstObject();
}

namespace {

// PuxStringEqual, with the length compared here first: most entries of a long constant table
// differ in length from the string looked for.
bool sameConstantString(PuxString* a, PuxString* b) {
    // Lengths are compared only when both strings exist; a null on either side falls through to
    // PuxStringEqual.
    if (a != nullptr && b != nullptr && a->length != b->length) return false;
    return PuxStringEqual(a, b);
}

} // namespace

int32_t Function::addConst(Expression* expression) {
    // A null-constant default therefore leaves its parameter's defaultIndex at -1.
    if (expression == nullptr || !expression->isConst()) return -1;
    auto* constant = static_cast<ConstExpression*>(expression);
    if (constant->kind == ConstantNull) return -1;
    for (int32_t index = 0; index < constants.count(); index++) {
        ConstExpression* entry = constants.objectAtIndex(index);
        // Entries match only within the same kind, so int 1 and bool 1 get separate entries
        // although both hold intNumber 1.
        if (entry->kind != constant->kind) continue;
        switch (entry->kind) {
        case ConstantInt:
        case ConstantBool:
            if (entry->intNumber == constant->intNumber) return index;
            break;
        case ConstantFloat:
            // Floats compare with ==, so 0.0 and -0.0 share one entry and a NaN never matches and
            // is appended anew.
            if (entry->floatNumber == constant->floatNumber) return index;
            break;
        case ConstantString:
            if (sameConstantString(entry->string, constant->string)) return index;
            break;
        default:
            break;
        }
    }
    // The node itself becomes the pool entry when no equal one exists.
    return appendConstant(constant);
}

int32_t Function::addIntConst(int32_t value) {
    for (int32_t index = 0; index < constants.count(); index++) {
        ConstExpression* entry = constants.objectAtIndex(index);
        if (entry->kind == ConstantInt && entry->intNumber == value) return index;
    }
    // Unlike addConst, these compare only with their own kind and build a new constant node when
    // none matches.
    return appendConstant(newIntConst(value));
}

int32_t Function::addStringConst(PuxString* value) {
    for (int32_t index = 0; index < constants.count(); index++) {
        ConstExpression* entry = constants.objectAtIndex(index);
        if (entry->kind == ConstantString && sameConstantString(entry->string, value)) return index;
    }
    return appendConstant(newStringConst(value));
}

int32_t Function::appendConstant(ConstExpression* constant) {
    constants.addObject(constant);
    // The entry is appended before the check, so the pool printed with the error includes the
    // 512th entry.
    if (constants.count() > FunctionConstantLimit) {
        dumpConsts();
        compileErrorFormat("Too many const values: %d", constants.count());
    }
    return constants.count() - 1;
}

ConstExpression* Function::constantAt(int32_t index) const {
    return constants.objectAtIndex(index);
}

void Function::setBody(Statement* statement) {
    PuxAssign(body, statement);
}

void Function::setReturnBody(Expression* expression) {
    setBody(newReturnStatement(expression));
}

void Function::setName(PuxString* newName) {
    PuxAssign(name, newName);
}

void Function::emitBody() {
    // A function without a body emits nothing, not even OP_RETURN.
    if (body == nullptr) return;
    body->emit(&opcodes);
    Opcode* last = opcodes.last();
    opcodes.emit(last != nullptr ? last->line + 1 : 0, OP_RETURN, 0, nullptr);
}

void Function::optimize() {
    opcodes.optimize();
}

void Function::resolveJumps() {
    opcodes.resolveJumps();
}

void Function::dump() {
    PuxLogInfo("-- Function %@ (%@) --", name, guid);
    PuxLogInfo("Uses upvars: %s", usesUpvalues != 0 ? "YES" : "NO");
    for (LocalVariable* local : locals)
        PuxLogInfo(".local %d %@", local->slot, local->name);
    dumpConsts();
    opcodes.print();
}

void Function::dumpConsts() {
    for (int32_t index = 0; index < constants.count(); index++) {
        ConstExpression* entry = constants.objectAtIndex(index);
        switch (entry->kind) {
        case ConstantBool:
            PuxLogInfo(".const %d bool %d", index, entry->intNumber);
            break;
        case ConstantInt:
            PuxLogInfo(".const %d int %d", index, entry->intNumber);
            break;
        case ConstantFloat:
            PuxLogInfo(".const %d float %g", index, static_cast<double>(entry->floatNumber));
            break;
        case ConstantString:
            PuxLogInfo(".const %d string \"%@\"", index, entry->string);
            break;
        default:
            break;
        }
    }
}

bool writeFunctionRecord(Function* function, PuxData* unit) {
    std::vector<UnitConstant> constants;
    constants.reserve(static_cast<size_t>(function->constantCount()));
    for (int32_t index = 0; index < function->constantCount(); index++) {
        ConstExpression* entry = function->constantAt(index);
        // Every constant is checked before the code is assembled, so an illegal kind stops the
        // write before anything is packed.
        if (!isWritableKind(entry->kind)) {
            compileErrorFormat("Illegal const type %d", entry->kind);
            return false;
        }
        // Non-string constants pass a null text.
        const char* text = entry->string != nullptr ? entry->string->cString() : nullptr;
        // The trailing 0 is the string offset, which the record writer fills in.
        constants.push_back(UnitConstant{entry->kind, entry->intNumber, entry->floatNumber, text, 0});
    }

    std::vector<uint32_t> code;
    std::vector<LineRun> lineRuns;
    lineRuns.reserve(LineRunsReserved);
    // assemble fills the code words and line runs from the opcode list; a false result stops
    // before the record is built.
    if (!function->opcodes.assemble(code, lineRuns)) return false;

    std::vector<int32_t> defaultIndices;
    // Defaults are always the last parameters, so these indices line up with the trailing
    // parameters in order.
    for (ParamDef* parameter : function->parameters->parameters) {
        if (parameter->defaultValue != nullptr) defaultIndices.push_back(parameter->defaultIndex);
    }

    // nextSlot counts "this": a function with two parameters and no other locals records 3 slots.
    FunctionRecord record{function->guid->cString(),
                          function->name != nullptr ? function->name->cString() : nullptr,
                          function->sourceName != nullptr ? function->sourceName->cString() : nullptr,
                          function->parameterCount,
                          function->nextSlot,
                          function->usesUpvalues != 0,
                          defaultIndices,
                          constants,
                          code,
                          lineRuns};
    RecordWriteResult result = writeFunctionRecord(record, unit);
    switch (result.status) {
    case RecordWriteStatus::Written:
        break;
    case RecordWriteStatus::IllegalConstant:
        compileErrorFormat("Illegal const type %d", result.constantKind);
        return false;
    case RecordWriteStatus::BadRecord:
        compileErrorFormat("Can't write function %@: its counts do not fit a record", function->name);
        return false;
    case RecordWriteStatus::BufferFull:
        // A unit below its largest size that cannot grow has run out of memory.
        if (unit != nullptr && uint64_t(unit->capacity) + unit->increment <= PuxDataMaxLength) outOfMemory();
        compileErrorFormat("Can't write function %@: the unit can't grow", function->name);
        return false;
    }
    // Offsets are copied back only after a successful write, by index, since the vector was filled
    // in pool order.
    for (int32_t index = 0; index < function->constantCount(); index++)
        function->constantAt(index)->stringOffset = constants[static_cast<size_t>(index)].stringOffset;
    return true;
}

} // namespace Sprig
