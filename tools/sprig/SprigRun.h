// The sprig tool's exec command: runs a source file or a compiled unit headless.
#pragma once

#include <string>

namespace SprigTool {

// Compiles the file (or loads a compiled unit) and runs its root function in a fresh virtual
// machine with the core and standard natives. Printed text goes to standard output, errors to
// standard error.
// Returns the exit status: 0, or 1 after a compile or run-time error.
int runFile(const std::string& path);

} // namespace SprigTool
