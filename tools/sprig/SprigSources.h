// The sprig tool's way from files to compiled units: reading a source file, running it through
// the preprocessor, compiling it with the parser's stages (imports are looked up beside the main
// file and in the folders that `addfolder` names), and reading or writing a compiled unit.
#pragma once

#include "sprig/compiler/SprigCompiler.h"

#include <string>

class PuxData;

namespace SprigTool {

// The whole file, or false when it cannot be read.
bool readFile(const std::string& path, std::string& bytes);
bool writeFile(const std::string& path, const void* bytes, size_t length);

// True when the bytes begin as a compiled unit does.
bool isCompiledUnit(const std::string& bytes);

// Compiles the source file with its imports; errors go to the sink (or, without one, to the log).
// Null when the file cannot be read (reported on standard error) or the compile failed.
PuxData* compileFile(const std::string& path, Sprig::CompileErrorSink* errors);

// The file as a unit: a compiled unit is taken as it is, anything else is compiled as source.
PuxData* loadUnit(const std::string& path, Sprig::CompileErrorSink* errors);

// Reports compile errors on standard error as "file(line) message".
class PrintingErrorSink : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override;
};

} // namespace SprigTool
