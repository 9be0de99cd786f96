// The builder's link to the compile that is running. Until a compiler drives the builder, no
// compile is ever running: errors are logged, lines are -1, and the file name and the optimise
// flags are kept here.
#include "sprig/compiler/SprigBuilderLink.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstdarg>

namespace Sprig {

namespace {

// Main thread only, like the rest of the compiler.
PuxString* fileName = nullptr;
constexpr uint32_t AllPasses = 0xFFFFFFFF;

} // namespace

void compileErrorFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    PuxString* message = PuxStringWithFormatV(format, arguments);
    va_end(arguments);
    PuxLogError("%@", message);
}

int32_t compileTokenLine() {
    return -1;
}

PuxString* compileFileName() {
    return fileName;
}

void setCompileFileName(PuxString* name) {
    PuxRetain(name);
    PuxRelease(fileName);
    fileName = name;
}

uint32_t compileOptimizeFlags() {
    return AllPasses;
}

} // namespace Sprig
