// The host's ways from text to running code: loading script files (compiled units from packs,
// else source text that is preprocessed and compiled), the include loader, and source strings
// compiled through the cache and run at once or started as threads.
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigHostCompile.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigClosure.h"
#include "sprig/vm/SprigFunctionProto.h"
#include "sprig/vm/SprigString.h"
#include "sprig/vm/SprigThread.h"
#include "sprig/vm/SprigVM.h"

#include "sprig/compiler/SprigCompiler.h"
#include "sprig/compiler/SprigParser.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxPreprocessor.h"
#include "engine/foundation/PuxResources.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxTempBuffer.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

uint8_t PuxSprigScriptsLoaded = 0;

namespace {

// A name longer than this is cut to its first 255 characters before lower-casing, so the second
// lookup then asks for that shortened name.
constexpr int32_t LowerCaseNameLimit = 255;

// Hands compile errors to the host VM's compile-error callback; without one the compiler keeps
// and logs them itself.
class HostCompileErrors : public Sprig::CompileErrorSink {
public:
    bool reportCompileError(const char* message, const char* fileName, int32_t line) override {
        Sprig::SprigVM* vm = PuxSprigHostVM();
        // After the VM stops, or when it has no callback, false is returned and the error stays
        // with the compiler.
        if (vm == nullptr || vm->compileErrorCallback == nullptr) return false;
        vm->compileErrorCallback(message, fileName, line);
        return true;
    }
};

// The one sink that every host compile shares; PuxSprigCompileErrors hands out its address.
HostCompileErrors compileErrors;
PuxSprigAddFolderCallback addFolderCallback = nullptr;
// Created on first use by PuxSprigSourceLines and kept for the process; nothing here releases it.
PuxDictionary* sourceLines = nullptr;
// Counts every PuxSprigCompileText call, file loads and failed compiles included, not only cache
// misses; it is reset together with the cache.
int32_t compileCount = 0;

// A cached compile. The hash only finds candidates: the source samples only part of a long
// text, so the whole text, unit name and first line must match before the guid is trusted.
struct CachedCompile {
    std::string source;
    std::string unitName;
    int32_t firstLine;
    // Names the prototype inside the VM; a hit is looked up again with findPrototype, so an entry
    // whose prototype the VM no longer has leads to a recompile.
    std::string guid;
};
// A multimap because different texts can hash to the same key.
std::unordered_multimap<uint64_t, CachedCompile> compileCache;

// Gives a scratch buffer of the ring back when the scope ends.
class ScratchBuffer {
public:
    // Takes over the buffer, which may be null.
    explicit ScratchBuffer(char* buffer) : buffer(buffer) {}
    ~ScratchBuffer() {
        if (buffer != nullptr) PuxTempBufferFree(buffer);
    }
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    char* get() const { return buffer; }

private:
    char* buffer;
};

void storeSourceLines(PuxString* name, PuxString* text) {
    if (name == nullptr || text == nullptr) return;
    Sprig::required(PuxSprigSourceLines())->set(name, text->splitLines());
}

// The preprocessed text as a string, the empty string when preprocessing gave nothing.
PuxString* preprocessedString(PuxString* text, const char* path) {
    // The result is handled as a ring scratch buffer; the PuxString copy is made before the scope
    // ends and the buffer is given back.
    ScratchBuffer result(PuxPreprocess(text->cString(), nullptr, 0, path));
    return result.get() != nullptr ? Sprig::required(PuxNew<PuxString>(result.get())) : PuxEmptyString();
}

// The unit of a file in the packs: its name as given, then lower-cased.
PuxData* loadPackedUnit(const char* name) {
    PuxObject* loaded = PuxLoadResource(PuxNew<PuxString>(name));
    if (loaded == nullptr || loaded->typeId() != PuxTypeData) {
        // The first lookup failed, or it found something other than data.
        std::string lower(name, strnlen(name, LowerCaseNameLimit));
        for (char& character : lower)
            character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
        loaded = PuxLoadResource(PuxNew<PuxString>(lower.c_str()));
    }
    return loaded != nullptr && loaded->typeId() == PuxTypeData ? static_cast<PuxData*>(loaded) : nullptr;
}

PuxData* compileSourceFile(const char* name) {
    PuxString* nameString = Sprig::required(PuxNew<PuxString>(name));
    PuxString* text = PuxLoadResourceText(nameString);
    if (text == nullptr) return nullptr;
    // Lines are kept under the name as given, while the include loader keys them by the last path
    // component.
    storeSourceLines(nameString, text);
    PuxString* source = preprocessedString(text, nullptr);
    // Not quiet and with loaders, so imports and addfolder in a file resolve through the host.
    return PuxSprigCompileText(source->cString(), name, 1, false, true);
}

const CachedCompile* findCachedCompile(uint64_t key, const char* source, const char* unitName,
                                       int32_t firstLine) {
    auto [first, last] = compileCache.equal_range(key);
    for (auto it = first; it != last; ++it) {
        const CachedCompile& entry = it->second;
        // The whole text is compared last because it is the costliest check.
        if (entry.firstLine == firstLine && entry.unitName == unitName && entry.source == source)
            return &entry;
    }
    return nullptr;
}

int32_t loadFile(Sprig::SprigVM* vm, const char* name, bool fromPacks) {
    PuxData* unit = fromPacks ? loadPackedUnit(name) : compileSourceFile(name);
    if (unit == nullptr) return -1;
    char size[32];
    // For example, a unit 1234567 bytes long logs "Code size: 1,234,567".
    PuxSprigFormatWithCommas(unit->length, size, sizeof size);
    PuxLogDebug("Code size: %s", size);
    Sprig::FunctionProto* first = vm->loadUnit(unit);
    if (first == nullptr) return -1;
    // A non-null thread means the root function suspended; it becomes a scheduled global thread,
    // and the local reference is then released.
    if (Sprig::Thread* thread = vm->runPrototype(first, nullptr, false)) {
        PuxSprigAddThread(thread, false, true, true);
        PuxRelease(thread);
    }
    return 0;
}

Sprig::FunctionProto* compileCached(Sprig::SprigVM* vm, const char* source, bool quiet, bool preprocess,
                                    const char* unitName, int32_t firstLine) {
    // Cleared first so that an old error is not taken for this compile's.
    vm->clearLastError();
    // The scratch buffer lives until the function returns, so source stays valid through hashing,
    // compiling and the std::string copy in the cache entry.
    ScratchBuffer scratch(preprocess ? PuxSprigPreprocessToScratch(source) : nullptr);
    if (preprocess) {
        if (scratch.get() == nullptr) return nullptr;
        source = scratch.get();
    }
    // Null becomes "" so that the std::string comparison and the copy have a valid text.
    if (unitName == nullptr) unitName = "";
    // The key is the hash of the text actually compiled, which is the preprocessed text when
    // preprocess is set; strnlen's limit keeps the length within int32_t.
    const uint64_t key = Sprig::sourceHash(source, static_cast<int32_t>(strnlen(source, 0x7FFFFFFF)));
    if (const CachedCompile* cached = findCachedCompile(key, source, unitName, firstLine)) {
        if (Sprig::FunctionProto* prototype = vm->findPrototype(cached->guid.c_str())) return prototype;
    }
    PuxData* unit = PuxSprigCompileText(source, unitName, firstLine, quiet, false);
    if (unit == nullptr) return nullptr;
    Sprig::FunctionProto* prototype = vm->loadUnit(unit);
    // A unit without a guid cannot be found again, so it is treated as a failed compile.
    if (prototype == nullptr || prototype->guid == nullptr) return nullptr;
    compileCache.emplace(key, CachedCompile{source, unitName, firstLine, prototype->guid->cString()});
    return prototype;
}

} // namespace

PuxDictionary* PuxSprigSourceLines() {
    // Kept, so it survives the autorelease of the calls that fill it.
    if (sourceLines == nullptr) sourceLines = PuxNewKept<PuxDictionary>();
    return sourceLines;
}

void PuxSprigSetAddFolderCallback(PuxSprigAddFolderCallback callback) {
    addFolderCallback = callback;
}

Sprig::CompileErrorSink* PuxSprigCompileErrors() {
    return &compileErrors;
}

PuxData* PuxSprigCompileText(const char* text, const char* unitName, int32_t firstLine, bool quiet,
                             bool withLoaders) {
    // Cached source strings pass false and compile with no include loader and no folder callback.
    Sprig::IncludeLoader loader = withLoaders ? PuxSprigLoadSourceText : nullptr;
    Sprig::AddFolderCallback folders = withLoaders ? addFolderCallback : nullptr;
    auto* compiler = PuxNewKept<Sprig::Compiler>(&compileErrors, loader, folders);
    if (compiler == nullptr) return nullptr;
    compiler->setStages(Sprig::parserStages());
    compiler->setQuiet(quiet);
    // Counted before compiling, so failed compiles count too.
    compileCount++;
    PuxData* unit = compiler->compile(text, unitName, firstLine);
    // Only the compiler is released here; the unit it produced is autoreleased.
    PuxRelease(compiler);
    return unit;
}

int32_t PuxSprigCompileCount() {
    return compileCount;
}

char* PuxSprigPreprocessToScratch(const char* source) {
    if (source == nullptr) return nullptr;
    const size_t length = std::strlen(source);
    // The output buffer is twice the source length, e.g. 100 characters get 200 bytes. An empty
    // source, or one of 0x3FFFFFFF characters or more, gets size 0 and no buffer.
    const int32_t size = length < 0x3FFFFFFF ? static_cast<int32_t>(2 * length) : 0;
    return PuxPreprocess(source, size > 0 ? PuxTempBuffer(size) : nullptr, size, nullptr);
}

void PuxSprigEmptyCompileCache() {
    // The cache and the compile count go together, since both describe the current VM.
    compileCache.clear();
    compileCount = 0;
}

int32_t PuxSprigLoadFile(const char* name, bool fromPacks) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    // The null checks come before the memory guard, so they fail with -1 and report nothing.
    if (vm == nullptr || name == nullptr) return -1;
    return PuxSprigWithMemory(-1, [&] { return loadFile(vm, name, fromPacks); });
}

int32_t PuxSprigLoadFileWithDefines(const char* name, bool fromPacks) {
    PuxSprigScriptsLoaded = 0;
    // This result is ignored, so the named file is loaded even when defines.sprig fails.
    PuxSprigLoadFile("defines.sprig", false);
    int32_t result = PuxSprigLoadFile(name, fromPacks);
    PuxSprigScriptsLoaded = 1;
    return result;
}

PuxObject* PuxSprigLoadSourceText(PuxString* name) {
    PuxString* text = PuxLoadResourceText(name);
    if (text == nullptr) return nullptr;
    PuxString* component = PuxPathLastComponent(name);
    // Keyed by the last path component, unlike compileSourceFile, which uses the full name.
    storeSourceLines(component, text);
    // The compile that asked for the text catches running out of memory.
    return preprocessedString(text, component != nullptr ? component->cString() : nullptr);
}

Sprig::FunctionProto* PuxSprigCompileCached(const char* source, bool quiet, bool preprocess,
                                            const char* unitName, int32_t firstLine) {
    Sprig::SprigVM* vm = PuxSprigHostVM();
    if (vm == nullptr || source == nullptr) return nullptr;
    return PuxSprigWithMemory<Sprig::FunctionProto*>(
        nullptr, [&] { return compileCached(vm, source, quiet, preprocess, unitName, firstLine); });
}

Sprig::Value PuxSprigExecString(Sprig::Value* out, const char* source, bool quiet, bool preprocess,
                                const char* unitName, int32_t firstLine) {
    // Stays invalidValue only when the compile fails.
    Sprig::Value result = Sprig::invalidValue;
    Sprig::FunctionProto* prototype = PuxSprigCompileCached(source, quiet, preprocess, unitName, firstLine);
    if (prototype != nullptr) {
        // Null is set before the run, so a run that returns nothing or suspends leaves null.
        result = Sprig::Value::makeNull();
        // The VM exists because the compile succeeded. A thread returned for a suspended run is
        // released at once and not scheduled, unlike in loadFile.
        PuxRelease(PuxSprigHostVM()->runPrototype(prototype, &result, quiet));
    }
    if (out != nullptr) *out = result;
    return result;
}

int32_t PuxSprigStartString(const char* source, bool quiet, bool preprocess, const char* unitName,
                            int32_t firstLine) {
    Sprig::FunctionProto* prototype = PuxSprigCompileCached(source, quiet, preprocess, unitName, firstLine);
    if (prototype == nullptr) return 0;
    Sprig::Table* root = PuxSprigHostVM()->root;
    // The id from PuxSprigStartThread is returned, or 0 when memory runs out.
    return PuxSprigWithMemory(0, [&] {
        auto* closure = new Sprig::FunctionClosure(prototype, nullptr, root);
        PuxSprigStartOptions options;
        options.global = true;
        options.pausable = false;
        // The thread is neither pausable nor deleted when it finishes, and a breakpoint suspends
        // it.
        options.deleteWhenFinished = false;
        options.breakpointSuspends = true;
        return PuxSprigStartThread(root, closure, nullptr, 0, options);
    });
}
