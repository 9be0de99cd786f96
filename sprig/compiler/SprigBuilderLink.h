// The function builder's link to the compile that is running (Sprig::Compiler::current): its
// error exit with a formatted message, the line of the token being scanned, and the name of the
// text being read. The builder, its opcode lists and the syntax-tree nodes reach the driver here.
#pragma once

#include <cstdint>

class PuxString;

namespace Sprig {

// Ends the running compile with the formatted message (the engine formatter, "%@" included),
// through the compiler's error exit: the call does not return. Outside a compile there is nothing
// to end: the message is logged as an error and the call returns, so every caller leaves its data
// sound before reporting.
void compileErrorFormat(const char* format, ...);

// The line of the token being scanned; -1 when no compile is running.
int32_t compileTokenLine();

// The path of the text the compiler is reading: new functions take it as their source name, and
// making a function current makes its source name the compiler's again. Outside a compile there
// is none (null), and setting it does nothing.
PuxString* compileFileName();
void setCompileFileName(PuxString* name);

} // namespace Sprig
