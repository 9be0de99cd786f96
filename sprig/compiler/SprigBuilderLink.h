// The function builder's link to the compile that is running: its error exit, the line of the
// token being scanned, the name of the text being read, and the process-wide optimise flags.
// The builder, its opcode lists and the syntax-tree nodes reach the compiler only through here.
#pragma once

#include <cstdint>

class PuxString;

namespace Sprig {

// Ends the running compile with the formatted message (the engine formatter, "%@" included).
// Outside a compile there is nothing to end: the message is logged as an error and the call
// returns, so every caller leaves its data sound after the call.
void compileErrorFormat(const char* format, ...);

// The line of the token being scanned; -1 when no compile is running.
int32_t compileTokenLine();

// The path of the text the compiler is reading: new functions take it as their source name, and
// making a function current makes its source name the compiler's again. Null when none is set.
PuxString* compileFileName();
// Retains the new name and releases the old one.
void setCompileFileName(PuxString* name);

// The optimise flags: one bit per peephole pass of the opcode lists (OptimizePass in
// SprigOpcodeList.h). Every bit is set until the game sets them from its preference.
uint32_t compileOptimizeFlags();

} // namespace Sprig
