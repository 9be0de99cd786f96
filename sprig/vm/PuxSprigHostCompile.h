// What the host's parts share among themselves: the compile cache, the sink that carries
// compile errors to the VM's compile-error callback, compiling a text, preprocessing into the
// scratch ring, the registration of the system natives, and the guard that keeps running out of
// memory inside the host.
#pragma once

#include "sprig/compiler/SprigOutOfMemory.h"

#include <cstdint>
#include <new>

class PuxData;

namespace Sprig {
class CompileErrorSink;
class FunctionProto;
class SprigVM;
} // namespace Sprig

// Forgets every cached compile (the VM starting or stopping).
void PuxSprigEmptyCompileCache();
// The compile-error sink of the host's compiles: it hands each error to the host VM's
// compile-error callback.
Sprig::CompileErrorSink* PuxSprigCompileErrors();
// Compiles the text with the parser's stages into a unit (autoreleased), or null. Loaded files
// pass withLoaders to resolve imports and addfolder through the host.
PuxData* PuxSprigCompileText(const char* text, const char* unitName, int32_t firstLine, bool quiet,
                             bool withLoaders);
// The preprocessed source in a scratch buffer of the ring (give it back with PuxTempBufferFree),
// or null when preprocessing fails.
char* PuxSprigPreprocessToScratch(const char* source);
// Compiles through the cache (clearing the VM's last error first) and gives the unit's first
// prototype, or null when the compile fails.
Sprig::FunctionProto* PuxSprigCompileCached(const char* source, bool quiet, bool preprocess,
                                            const char* unitName, int32_t firstLine);
// Registers the host's 21 natives in their fixed order.
void PuxSprigRegisterSystemNatives(Sprig::SprigVM* vm);

// Reports the script error "Out of memory" through the host's VM (logged when there is none).
void PuxSprigReportOutOfMemory();
// Runs work of a host entry point, with the engine's containers throwing: work that runs out of
// memory is reported (PuxSprigReportOutOfMemory) and gives the fallback, so that no exception
// leaves the host.
template <class Result, class Work>
Result PuxSprigWithMemory(Result fallback, Work work) {
    Sprig::ThrowingContainers throwing;
    try {
        return work();
    } catch (const std::bad_alloc&) {
        PuxSprigReportOutOfMemory();
        return fallback;
    }
}
