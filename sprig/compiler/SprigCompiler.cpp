// The compiler driver: the compile entry with its pool, the text and import loop, the error exit,
// the pragmas and the process-wide constant table, seed counter, CapsGlobal flag and verbosity.
//
// The error exit is a C++ exception of a type private to this file: Compiler::error throws it and
// only Compiler::compile catches it, so it unwinds the compiler's own frames (running their
// destructors) and never reaches a caller of the library. A compile that runs out of memory
// (std::bad_alloc, SprigOutOfMemory.h) ends the same way; its error is reported once the
// compile's pool has given back what the compile built. The compile's objects come from a
// region (SprigCompileRegion.h) that ends with the compile.
#include "sprig/compiler/SprigCompiler.h"

#include "sprig/compiler/SprigCompileRegion.h"
#include "sprig/compiler/SprigCompileStages.h"
#include "sprig/compiler/SprigExpression.h"
#include "sprig/compiler/SprigLoops.h"
#include "sprig/compiler/SprigOutOfMemory.h"
#include "sprig/compiler/SprigUnitWriter.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"

#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace Sprig {

namespace {

struct CompileAbort {};

constexpr const char* OutOfMemoryMessage = "Out of memory while compiling";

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

// The constant table outlives the compile's region: what it keeps of the region is copied to the
// heap first.
PuxString* keptName(PuxString* name) {
    return isCompileString(name) ? required(PuxNew<PuxString>(name)) : name;
}

ConstExpression* keptConstant(ConstExpression* constant) {
    if (!livesInCompileRegion(constant) && !isCompileString(constant->string)) return constant;
    CompileHeapScope heap;
    ConstExpression* kept = required(PuxNew<ConstExpression>(constant->kind));
    kept->line = constant->line;
    kept->depth = constant->depth;
    kept->intNumber = constant->intNumber;
    kept->floatNumber = constant->floatNumber;
    if (constant->string != nullptr) kept->string = PuxRetain(keptName(constant->string));
    return kept;
}

} // namespace

Compiler::Compiler(CompileErrorSink* virtualMachine, IncludeLoader includeLoader,
                   AddFolderCallback addFolderCallback)
    : virtualMachine(virtualMachine), includeLoader(includeLoader), addFolderCallback(addFolderCallback),
      compileStages(defaultCompileStages()), text(""), loadedText(nullptr), readPosition(0), currentChar(0),
      previousChar(0), lineCounter(0), currentTokenLine(0), endOfText(false), finalLineFeedGiven(false),
      currentFileName(PuxEmptyString()), storedLastError(nullptr), currentText(-1), firstLine(0),
      labelCounter(0), compilerSeed(0), isQuiet(false), compiling(false) {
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
    clearTexts();
}

Compiler* Compiler::current() {
    return runningCompiler;
}

void Compiler::setStages(CompileStages* stages) {
    compileStages = stages != nullptr ? stages : defaultCompileStages();
}

PuxData* Compiler::compile(const char* sourceText, const char* name, int32_t firstLineNumber) {
    if (sourceText == nullptr || compiling) return nullptr;
    PuxData* unit = nullptr;
    bool outOfMemory = false;
    {
        // Opened before the pool, so that the pool has let go of the compile's objects by the
        // time the region ends.
        CompileRegionScope region;
        PuxAutoreleaseScope pool;
        CurrentCompilerScope currentScope(this);
        ThrowingContainers throwing;
        compiling = true;
        try {
            // The loop label stacks are process-wide: nothing an earlier compile left may resolve
            // a break of this one.
            clearLoopLabels();
            firstLine = firstLineNumber;
            setFileName(name != nullptr && name[0] != '\0' ? required(PuxNew<PuxString>(name)) : nullptr);
            clearTexts();
            texts.push_back({PuxRetain(currentFileName), -1, firstLine});
            currentText = 0;
            startText(sourceText);
            unit = PuxRetain(runCompile());
        } catch (const CompileAbort&) {
            unit = PuxRelease(unit);
        } catch (const std::bad_alloc&) {
            unit = PuxRelease(unit);
            outOfMemory = true;
        }
        try {
            compileStages->endCompile(*this);
        } catch (const CompileAbort&) {
            unit = PuxRelease(unit);
        } catch (const std::bad_alloc&) {
            unit = PuxRelease(unit);
            outOfMemory = true;
        }
        compiling = false;
        // A failed compile may leave labels on the stacks; they are the region's strings.
        clearLoopLabels();
        // The main text is only borrowed for the call; the scanner keeps no pointer into it.
        text = "";
        readPosition = 0;
        loadedText = PuxRelease(loadedText);
        clearTexts();
    }
    // Reported once the pool has freed what the compile built, so that the report finds memory.
    if (outOfMemory) report(OutOfMemoryMessage);
    return PuxAutorelease(unit);
}

PuxData* Compiler::runCompile() {
    compileStages->beginText(*this);
    for (;;) {
        readChar();
        compileStages->parseText(*this);
        if (currentText + 1 >= static_cast<int32_t>(texts.size())) break;
        if (!startNextImport()) return nullptr;
        compileStages->beginText(*this);
    }
    PuxData* unit = required(makeUnitBuffer());
    compileStages->writeFunctions(*this, unit);
    return unit;
}

bool Compiler::startNextImport() {
    if (includeLoader == nullptr) return false;
    const SourceText& next = texts[static_cast<size_t>(currentText + 1)];
    PuxObject* loaded = includeLoader(next.name);
    if (loaded == nullptr) {
        // Reported where the import statement stands.
        setFileName(texts[static_cast<size_t>(next.importer)].name);
        currentTokenLine = next.line;
        error(required(PuxStringWithFormat("Can't open file '%@'", next.name)));
    }
    currentText++;
    PuxAssign(loadedText, loaded);
    setFileName(next.name);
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
    if (name == nullptr || currentText < 0) return;
    // Compiling that file again would queue this import again, without end.
    for (int32_t index = currentText; index >= 0; index = texts[static_cast<size_t>(index)].importer) {
        if (texts[static_cast<size_t>(index)].name->isEqualToString(name))
            error(required(PuxStringWithFormat("Import cycle: %@", importChain(name))));
    }
    // A copy on the heap: the include loader may keep the name beyond the compile.
    texts.push_back({PuxRetain(required(PuxNew<PuxString>(name))), currentText, currentTokenLine});
}

PuxString* Compiler::importChain(PuxString* name) const {
    std::vector<PuxString*> chain{name};
    for (int32_t index = currentText; index >= 0; index = texts[static_cast<size_t>(index)].importer)
        chain.push_back(texts[static_cast<size_t>(index)].name);
    std::string joined;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        if (!joined.empty()) joined += " -> ";
        joined += (*link)->cString();
    }
    return required(PuxNew<PuxString>(joined.c_str()));
}

void Compiler::clearTexts() {
    for (SourceText& source : texts)
        PuxRelease(source.name);
    texts.clear();
    currentText = -1;
}

void Compiler::addFolder(PuxString* folder) {
    // A copy on the heap: the callback may keep the folder beyond the compile.
    if (addFolderCallback != nullptr)
        addFolderCallback(folder != nullptr ? required(PuxNew<PuxString>(folder)) : nullptr);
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
    const char* messageText = message != nullptr ? message->cString() : "";
    report(messageText != nullptr ? messageText : "");
    abortCompile();
}

void Compiler::error(const char* message) {
    error(required(PuxNew<PuxString>(message)));
}

void Compiler::report(const char* message) {
    if (isQuiet) return;
    try {
        if (virtualMachine != nullptr &&
            virtualMachine->reportCompileError(message, currentFileName->cString(), currentTokenLine))
            return;
        PuxString* stored = PuxStringWithFormat("Line %d: %s", currentTokenLine, message);
        setLastError(stored);
        if (stored != nullptr) {
            PuxLogError("%@", stored);
        } else {
            PuxLogError("Line %d: %s", currentTokenLine, message);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while reporting: the compile fails all the same.
    }
}

void Compiler::abortCompile() {
    throw CompileAbort{};
}

void Compiler::setFileName(PuxString* name) {
    if (name == nullptr) name = PuxEmptyString();
    PuxAssign(currentFileName, name);
}

void Compiler::setLastError(PuxString* message) {
    PuxAssign(storedLastError, message);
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
    table->set(keptName(name), keptConstant(constant));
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
