// What the host's parts share among themselves: the compile cache, the sink that carries
// compile errors to the VM's compile-error callback, compiling a text, preprocessing into the
// scratch ring, and the registration of the system natives.
#pragma once

#include <cstdint>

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
