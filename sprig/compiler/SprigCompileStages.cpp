// The default compile stages: every text is scanned to its end and nothing is built, so a
// compile finds every scanner error and writes a unit without records.
#include "sprig/compiler/SprigCompileStages.h"

#include "sprig/compiler/SprigCompiler.h"

#include "engine/foundation/PuxString.h"

namespace Sprig {

namespace {

class ScanningStages final : public CompileStages {
public:
    void beginText(Compiler&) override {}
    void parseText(Compiler& compiler) override {
        TokenValue value;
        while (compiler.nextToken(&value) != 0) {
        }
    }
    void writeFunctions(Compiler&, PuxData*) override {}
    void endCompile(Compiler&) override {}
    // Scanning only, every token belongs to the text's root function.
    PuxString* currentFunctionName(Compiler&) override { return PuxStringIntern("$root$"); }
    void requestDump(Compiler&) override {}
};

} // namespace

CompileStages* defaultCompileStages() {
    static ScanningStages stages;
    return &stages;
}

} // namespace Sprig
