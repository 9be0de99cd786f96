// The syntax tree's link to the running compiler: node lines, label names and compile errors.
// Outside a compile (a tree built by hand) lines are -1, labels still get distinct numbers, and
// errors are logged and return, so every caller leaves its node sound after an error.
#include "sprig/compiler/SprigNodeSupport.h"

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigCompiler.h"

#include "engine/foundation/PuxString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace Sprig {

namespace {

// Label numbers for trees built while no compiler runs; main thread only, like every compile.
int32_t labelCounterWithoutCompiler = 0;

void reportError(const char* format, va_list arguments) {
    PuxString* message = PuxStringWithFormatV(format, arguments);
    if (Compiler* compiler = Compiler::current()) {
        compiler->error(message);
        return;
    }
    // No compile to end: the message is only logged.
    compileError(message != nullptr ? message->cString() : format);
}

} // namespace

int32_t currentNodeLine() {
    Compiler* compiler = Compiler::current();
    return compiler != nullptr ? compiler->tokenLine() : -1;
}

int32_t depthAbove(std::initializer_list<int32_t> depths) {
    int32_t deepest = 0;
    for (int32_t depth : depths)
        deepest = std::max(deepest, depth);
    return deepest + 1;
}

void checkNesting(int32_t depth) {
    if (depth > NestingLimit) nodeError("Nesting too deep: more than %d levels", NestingLimit);
}

int32_t newLabelNumber() {
    if (Compiler* compiler = Compiler::current()) return compiler->newLabelNumber();
    return ++labelCounterWithoutCompiler;
}

PuxString* newLabelName(const char* format) {
    return shortStringWithFormat(format, newLabelNumber());
}

PuxString* shortStringWithFormat(const char* format, ...) {
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int written = std::vsnprintf(text, sizeof(text), format, arguments);
    PuxString* string = written >= 0 && static_cast<size_t>(written) < sizeof(text)
                            ? newCompileString(text, written)
                            : PuxStringWithFormatV(format, again);
    va_end(again);
    va_end(arguments);
    return required(string);
}

PuxString* quotedText(PuxString* text) {
    std::string quoted = "\"";
    if (text != nullptr) quoted += text->cString();
    quoted += '"';
    return required(newCompileString(quoted.c_str(), static_cast<int32_t>(quoted.size())));
}

void nodeError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    reportError(format, arguments);
    va_end(arguments);
}

void nodeErrorAtLine(int32_t line, const char* format, ...) {
    if (Compiler* compiler = Compiler::current()) compiler->setTokenLine(line);
    va_list arguments;
    va_start(arguments, format);
    reportError(format, arguments);
    va_end(arguments);
}

} // namespace Sprig
