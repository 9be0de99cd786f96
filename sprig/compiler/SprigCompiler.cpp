// The compiler driver: the compile entry with its pool, the text and import loop, the error exit,
// the pragmas and the process-wide constant table, seed counter, CapsGlobal flag and verbosity.
//
// The error exit is a C++ exception of a type private to this file: Compiler::error throws it and
// only Compiler::compile catches it, so it unwinds the compiler's own frames (running their
// destructors) and never reaches a caller of the library. A compile that runs out of memory
// (std::bad_alloc from a growing buffer) ends the same way, without a report.
#include "sprig/compiler/SprigCompiler.h"

#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstring>
#include <ctime>
#include <new>

namespace Sprig {

namespace {

struct CompileAbort {};

// Process-wide state; main thread only, like every compile.
Compiler* runningCompiler = nullptr;
PuxDictionary* constantTable = nullptr;
bool seedCounterStarted = false;
uint32_t seedCounter = 0;
bool capsGlobalFlag = false;

PuxDictionary* constants() {
    if (constantTable == nullptr) constantTable = PuxNewKept<PuxDictionary>();
    return constantTable;
}

// Makes a compiler the current one for a scope and puts back the one that was current before.
class CurrentCompilerScope {
public:
    explicit CurrentCompilerScope(Compiler* compiler) : previous(runningCompiler) {
        runningCompiler = compiler;
    }
    ~CurrentCompilerScope() { runningCompiler = previous; }
    CurrentCompilerScope(const CurrentCompilerScope&) = delete;
    CurrentCompilerScope& operator=(const CurrentCompilerScope&) = delete;

private:
    Compiler* previous;
};

} // namespace

Compiler::Compiler(CompileErrorSink* virtualMachine, IncludeLoader includeLoader,
                   AddFolderCallback addFolderCallback)
    : virtualMachine(virtualMachine), includeLoader(includeLoader), addFolderCallback(addFolderCallback),
      compileStages(defaultCompileStages()), text(""), loadedText(nullptr), readPosition(0), currentChar(0),
      previousChar(0), lineCounter(0), currentTokenLine(0), endOfText(false), finalLineFeedGiven(false),
      currentFileName(PuxEmptyString()), storedLastError(nullptr),
      importQueue(PuxNewKept<PuxArray<PuxString*>>()), firstLine(0), labelCounter(0), compilerSeed(0),
      isQuiet(false), compiling(false) {
    if (!seedCounterStarted) {
        seedCounter = static_cast<uint32_t>(std::time(nullptr));
        seedCounterStarted = true;
    }
    compilerSeed = seedCounter++;
}

Compiler::~Compiler() {
    PuxRelease(loadedText);
    PuxRelease(currentFileName);
    PuxRelease(storedLastError);
    PuxRelease(importQueue);
}

Compiler* Compiler::current() {
    return runningCompiler;
}

void Compiler::setStages(CompileStages* stages) {
    compileStages = stages != nullptr ? stages : defaultCompileStages();
}

PuxData* Compiler::compile(const char* sourceText, const char* name, int32_t firstLineNumber) {
    if (sourceText == nullptr || compiling || importQueue == nullptr) return nullptr;
    PuxData* unit = nullptr;
    {
        PuxAutoreleaseScope pool;
        CurrentCompilerScope currentScope(this);
        compiling = true;
        // The loop label stacks are process-wide: nothing an earlier compile left may resolve a
        // break of this one.
        clearLoopLabels();
        firstLine = firstLineNumber;
        setFileName(name != nullptr && name[0] != '\0' ? PuxNew<PuxString>(name) : nullptr);
        while (importQueue->count() > 0)
            importQueue->removeLastObject();
        startText(sourceText);
        try {
            unit = PuxRetain(runCompile());
        } catch (const CompileAbort&) {
            unit = PuxRelease(unit);
        } catch (const std::bad_alloc&) {
            unit = PuxRelease(unit);
        }
        try {
            compileStages->endCompile(*this);
        } catch (const CompileAbort&) {
            unit = PuxRelease(unit);
        } catch (const std::bad_alloc&) {
            unit = PuxRelease(unit);
        }
        compiling = false;
        // The main text is only borrowed for the call; the scanner keeps no pointer into it.
        text = "";
        readPosition = 0;
        loadedText = PuxRelease(loadedText);
    }
    return PuxAutorelease(unit);
}

PuxData* Compiler::runCompile() {
    compileStages->beginText(*this);
    for (;;) {
        readChar();
        compileStages->parseText(*this);
        if (importQueue->count() == 0) break;
        if (!startNextImport()) return nullptr;
        compileStages->beginText(*this);
    }
    PuxData* unit = makeUnitBuffer();
    if (unit == nullptr) return nullptr;
    compileStages->writeFunctions(*this, unit);
    return unit;
}

bool Compiler::startNextImport() {
    if (includeLoader == nullptr) return false;
    PuxString* name = importQueue->removeFirstObject();
    PuxObject* loaded = includeLoader(name);
    if (loaded == nullptr) error(PuxStringWithFormat("Can't open file '%@'", name));
    PuxRetain(loaded);
    PuxRelease(loadedText);
    loadedText = loaded;
    setFileName(name);
    const char* loadedBytes = loaded->cString();
    startText(loadedBytes != nullptr ? loadedBytes : "");
    return true;
}

void Compiler::startText(const char* newText) {
    text = newText;
    readPosition = 0;
    currentChar = 0;
    previousChar = 0;
    lineCounter = firstLine;
    currentTokenLine = firstLine;
    endOfText = false;
    finalLineFeedGiven = false;
}

void Compiler::queueImport(PuxString* name) {
    if (name != nullptr && importQueue != nullptr) importQueue->addObject(name);
}

void Compiler::addFolder(PuxString* folder) {
    if (addFolderCallback != nullptr) addFolderCallback(folder);
}

void Compiler::pragma(PuxString* pragmaText) {
    const char* chosen = pragmaText != nullptr ? pragmaText->cString() : "";
    if (std::strcmp(chosen, "dumpFunction") == 0) {
        compileStages->requestDump(*this);
    } else if (std::strcmp(chosen, "CapsGlobal") == 0) {
        capsGlobalFlag = true;
    } else {
        PuxLogError("Unknown PRAGMA(\"%s\")", chosen);
    }
}

void Compiler::error(PuxObject* message) {
    if (!compiling) {
        PuxLogError("%@", message);
        return;
    }
    if (!isQuiet) {
        const char* messageText = message != nullptr ? message->cString() : "";
        if (virtualMachine == nullptr ||
            !virtualMachine->reportCompileError(messageText != nullptr ? messageText : "",
                                                currentFileName->cString(), currentTokenLine)) {
            setLastError(PuxStringWithFormat("Line %d: %@", currentTokenLine, message));
            PuxLogError("%@", storedLastError);
        }
    }
    abortCompile();
}

void Compiler::error(const char* message) {
    error(PuxNew<PuxString>(message));
}

void Compiler::abortCompile() {
    throw CompileAbort{};
}

void Compiler::setFileName(PuxString* name) {
    if (name == nullptr) name = PuxEmptyString();
    PuxRetain(name);
    PuxRelease(currentFileName);
    currentFileName = name;
}

void Compiler::setLastError(PuxString* message) {
    PuxRetain(message);
    PuxRelease(storedLastError);
    storedLastError = message;
}

void Compiler::defineConst(PuxString* name, ConstExpression* constant) {
    if (name == nullptr || constant == nullptr) return;
    PuxDictionary* table = constants();
    if (table == nullptr) return;
    if (table->objectForKey(name) != nullptr) {
        Compiler* compiler = current();
        if (compiler != nullptr) {
            // Ends the running compile; the old definition stays.
            compiler->error(PuxStringWithFormat("const %s already defined.", name->cString()));
        } else {
            PuxLogError("const %s already defined.", name->cString());
        }
    }
    // A named constant is shared by every use of its name and carries no line of its own.
    constant->line = -1;
    table->set(name, constant);
}

void Compiler::defineIntConst(PuxString* name, int32_t value) {
    defineConst(name, newIntConst(value));
}

void Compiler::defineFloatConst(PuxString* name, float value) {
    defineConst(name, newFloatConst(value));
}

void Compiler::defineBoolConst(PuxString* name, bool value) {
    defineConst(name, newBoolConst(value ? 1 : 0));
}

ConstExpression* Compiler::findConst(PuxString* name) {
    if (constantTable == nullptr) return nullptr;
    return static_cast<ConstExpression*>(constantTable->objectForKey(name));
}

void Compiler::clearConsts() {
    if (constantTable != nullptr) constantTable->removeAllObjects();
}

void compileError(const char* message) {
    Compiler* compiler = Compiler::current();
    if (compiler != nullptr) {
        compiler->error(message);
        return;
    }
    PuxLogError("%s", message != nullptr ? message : "");
}

bool capsGlobal() {
    return capsGlobalFlag;
}

} // namespace Sprig

int32_t PuxSprigCompilerVerbose = 0;
