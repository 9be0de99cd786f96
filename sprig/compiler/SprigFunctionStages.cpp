// The function builder's compile stages over the functions of one compile.
#include "sprig/compiler/SprigFunctionStages.h"

#include "sprig/compiler/SprigFunction.h"

namespace Sprig {

// The current pointer is cleared only while it still points at this object's functions, so
// destroying stages that never began a text, or that were replaced, leaves another compile's
// registration in place.
FunctionStages::~FunctionStages() {
    if (CompileFunctions::current() == &compileFunctions) CompileFunctions::setCurrent(nullptr);
}

// Registration comes before beginText, so anything that reaches the functions through
// CompileFunctions::current() during this text's parse finds this compile's list.
void FunctionStages::beginText(Compiler&) {
    CompileFunctions::setCurrent(&compileFunctions);
    compileFunctions.beginText();
}

void FunctionStages::writeFunctions(Compiler&, PuxData* unit) {
    compileFunctions.writeFunctions(unit);
}

void FunctionStages::endCompile(Compiler&) {
    compileFunctions.clear();
    // Same ownership check as the destructor, done after the functions are cleared.
    if (CompileFunctions::current() == &compileFunctions) CompileFunctions::setCurrent(nullptr);
}

PuxString* FunctionStages::currentFunctionName(Compiler&) {
    Function* function = compileFunctions.currentFunction();
    return function != nullptr ? function->name : nullptr;
}

void FunctionStages::requestDump(Compiler&) {
    if (Function* function = compileFunctions.currentFunction()) function->dumpRequested = 1;
}

} // namespace Sprig
