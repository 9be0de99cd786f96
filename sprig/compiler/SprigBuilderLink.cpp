// The builder's link to the running compile, through the current compiler.
#include "sprig/compiler/SprigBuilderLink.h"

#include "sprig/compiler/SprigCompiler.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstdarg>

namespace Sprig {

// The arguments are formatted once into an engine string before the destination is chosen. It goes
// to the running compiler's error exit, or to the error log when no compile is running.
void compileErrorFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PuxString* message = PuxStringWithFormatV(format, arguments);
    va_end(arguments);
    if (Compiler* compiler = Compiler::current()) {
        compiler->error(message);
        return;
    }
    PuxLogError("%@", message);
}

// These three read Compiler::current() on every call, so they follow whichever compile is running
// at that moment.
int32_t compileTokenLine() {
    Compiler* compiler = Compiler::current();
    return compiler != nullptr ? compiler->tokenLine() : -1;
}

PuxString* compileFileName() {
    Compiler* compiler = Compiler::current();
    return compiler != nullptr ? compiler->fileName() : nullptr;
}

void setCompileFileName(PuxString* name) {
    if (Compiler* compiler = Compiler::current()) compiler->setFileName(name);
}

} // namespace Sprig
