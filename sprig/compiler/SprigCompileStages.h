// The stages of a compile that belong to the parser and the function builder. The driver
// (Sprig::Compiler) owns their order, the import queue and the error exit; the stages own the
// functions being built. Any stage may end the compile through Sprig::Compiler::error.
#pragma once

class PuxData;
class PuxString;

namespace Sprig {

class Compiler;

class CompileStages {
public:
    // Called once for every text of a compile (the main text, then each import) before its first
    // character is read: releases what the previous text left on the function stack and makes
    // the new text's "$root$" function.
    virtual void beginText(Compiler& compiler) = 0;
    // Parses the current text from its first character (already read) to its end, pulling its
    // tokens with Sprig::Compiler::nextToken.
    virtual void parseText(Compiler& compiler) = 0;
    // After the last text: emits, optimises, resolves and writes every function of the compile, in
    // the order they were created, as records of the unit.
    virtual void writeFunctions(Compiler& compiler, PuxData* unit) = 0;
    // Called when the compile ends, whether it succeeded or failed: releases the function stack
    // and the list of functions. Still inside the compile's autorelease pool.
    virtual void endCompile(Compiler& compiler) = 0;
    // The name of the function being compiled, for __FUNC__.
    virtual PuxString* currentFunctionName(Compiler& compiler) = 0;
    // The pragma "dumpFunction": the current function's listing is to be printed after emission.
    virtual void requestDump(Compiler& compiler) = 0;

protected:
    ~CompileStages() = default;
};

// The stages a new compiler uses. These build no function: each text is scanned to its end (so
// every scanner error is found), and the unit receives no record.
CompileStages* defaultCompileStages();

} // namespace Sprig
