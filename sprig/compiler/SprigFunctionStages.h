// Sprig::FunctionStages, the compile stages that belong to the function builder: every text gets
// its "$root$" function, the functions of the compile are kept in creation order while the texts
// are parsed, and once the last text is parsed they are emitted, optimised, resolved and written
// as the unit's records. Parsing itself is left to the parser, which derives from this class.
#pragma once

#include "sprig/compiler/SprigCompileFunctions.h"
#include "sprig/compiler/SprigCompileStages.h"

namespace Sprig {

class FunctionStages : public CompileStages {
public:
    FunctionStages() = default;
    FunctionStages(const FunctionStages&) = delete;
    FunctionStages& operator=(const FunctionStages&) = delete;

    // The first text makes these functions the running compile's; each text gets a new root.
    void beginText(Compiler& compiler) override;
    void writeFunctions(Compiler& compiler, PuxData* unit) override;
    // Drops every function of the compile; the functions are no longer the running compile's.
    void endCompile(Compiler& compiler) override;
    // The current function's name; null when there is none.
    PuxString* currentFunctionName(Compiler& compiler) override;
    // Marks the current function for printing once its code is resolved.
    void requestDump(Compiler& compiler) override;

    CompileFunctions& functions() { return compileFunctions; }

protected:
    ~FunctionStages();

private:
    CompileFunctions compileFunctions;
};

} // namespace Sprig
