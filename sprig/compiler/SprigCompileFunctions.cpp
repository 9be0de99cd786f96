// The functions of one compile and the last stages of a compile: emission, optimisation and label
// resolution, and the records of the unit, always in the order the functions were created.
#include "sprig/compiler/SprigCompileFunctions.h"

#include "sprig/compiler/SprigBuilderLink.h"
#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigFunction.h"
#include "sprig/compiler/SprigOptimizeFlags.h"
#include "sprig/compiler/SprigOutOfMemory.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

namespace Sprig {

namespace {

// Main thread only, like the rest of the compiler.
CompileFunctions* running = nullptr;

} // namespace

CompileFunctions::CompileFunctions() : activeFunction(nullptr), root(nullptr) {}

CompileFunctions::~CompileFunctions() {
    // The running pointer is cleared before the functions are released, so current() never hands
    // out an instance that is being destroyed.
    if (running == this) running = nullptr;
    clear();
}

CompileFunctions* CompileFunctions::current() {
    return running;
}

void CompileFunctions::setCurrent(CompileFunctions* functions) {
    running = functions;
}

void CompileFunctions::addFunction(Function* function) {
    functions.addObject(function);
}

Function* CompileFunctions::pushFunction(Function* function) {
    stack.addObject(function);
    setCurrentFunction(function);
    return function;
}

void CompileFunctions::popFunction() {
    stack.removeLastObject();
    setCurrentFunction(stack.objectAtIndex(stack.count() - 1));
    // The check follows the pop: a pop that leaves no function current ends the compile through
    // compileErrorFormat.
    if (activeFunction == nullptr) compileErrorFormat("function static is empty");
}

void CompileFunctions::setCurrentFunction(Function* function) {
    activeFunction = function;
    if (function != nullptr) setCompileFileName(function->sourceName);
}

Function* CompileFunctions::beginText() {
    // Whatever the previous text left on the stack is dropped, so the new root is the only entry
    // and becomes the current function.
    while (stack.count() > 0)
        stack.removeLastObject();
    activeFunction = nullptr;
    // The new root replaces the previous text's root; the functions list is untouched, so
    // functions of earlier texts are still written.
    PuxAssign(root, required(PuxNew<Function>(required(PuxNew<PuxString>("$root$")), nullptr, true)));
    pushFunction(root);
    return root;
}

// All bodies are emitted before any function is optimised or resolved, and no record is written
// until every function is resolved.
bool CompileFunctions::writeFunctions(PuxData* unit) {
    for (Function* function : functions) {
        setCurrentFunction(function);
        if (PuxSprigCompilerVerbose > 1) PuxLogInfo("Emitting %@ (%@)", function->name, function->guid);
        function->emitBody();
    }
    for (Function* function : functions) {
        // Making it current also sets the compiler's file name, so errors raised while optimising
        // or resolving name this function's source.
        setCurrentFunction(function);
        if (optimizeFlags() != 0) function->optimize();
        function->resolveJumps();
        if (function->dumpRequested != 0) function->dump();
    }
    for (Function* function : functions) {
        // Stops at the first record that fails; records already appended stay in the unit.
        if (!writeFunctionRecord(function, unit)) return false;
    }
    return true;
}

void CompileFunctions::clear() {
    while (stack.count() > 0)
        stack.removeLastObject();
    while (functions.count() > 0)
        functions.removeLastObject();
    activeFunction = nullptr;
    root = PuxRelease(root);
}

Function* currentFunction() {
    // Outside a compile no instance is set, so this yields null rather than failing.
    return running != nullptr ? running->currentFunction() : nullptr;
}

Function* CompileFunctions::functionAt(int32_t index) const {
    return functions.objectAtIndex(index);
}

} // namespace Sprig
