// The sprig tool's way from files to compiled units: reading a source file, running it through
// the preprocessor, compiling it with the parser's stages (imports are looked up beside the main
// file and in the folders that `addfolder` names), and reading or writing a compiled unit.
#pragma once

#include "sprig/compiler/SprigCompiler.h"

#include <string>

class PuxData;

namespace SprigTool {

// The whole file; false after the reason went to standard error.
bool readFile(const std::string& path, std::string& bytes);
// Source text must hold no NUL byte, where the compiler would take it to end; false after
// standard error was told the byte's offset.
bool checkSourceText(const std::string& path, const std::string& bytes);
// Writes the file whole or not at all; false after the reason went to standard error.
bool writeFile(const std::string& path, const void* bytes, size_t length);

// True when the bytes begin as a compiled unit does.
bool isCompiledUnit(const std::string& bytes);
// The bytes of a compiled unit as a data object; null after standard error was told why.
PuxData* unitFromBytes(const std::string& path, const std::string& bytes);

// Compiles the source file with its imports; errors go to the sink (or, without one, to the log).
// Null when the file or an import cannot be read or holds a NUL byte (reported on standard
// error), or the compile failed.
PuxData* compileFile(const std::string& path, Sprig::CompileErrorSink* errors);

// The file as a unit: a compiled unit is taken as it is, anything else is compiled as source.
PuxData* loadUnit(const std::string& path, Sprig::CompileErrorSink* errors);

// Reports compile errors on standard error as "file(line) message".
class PrintingErrorSink : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override;
};

} // namespace SprigTool
