// The source preprocessor that script and dialogue sources pass through before they are compiled:
// drops `//` comments, keeps or skips `#if`/`#ifdef`/`#ifndef`/`#else`/`#endif` blocks, records
// `#macro`/`#define` lines in one process-wide macro table and expands macro names, keeping one
// output line per source line. Main thread only: the table and the state of a run are shared.
#pragma once

#include "engine/foundation/PuxObject.h"

#include <cstdint>

class PuxString;

// Parameter kinds of a macro.
enum : int32_t {
    PuxMacroPlain = -1,     // no parameter list
    PuxMacroPositional = 1, // parameters $a to $y by position
    PuxMacroVariadic = 9999 // the parameter list begins with $_: the joined arguments
};

class PuxMacro : public PuxObject {
public:
    // Retains name and body; a null body becomes the shared empty string.
    PuxMacro(PuxString* name, PuxString* body, int32_t parameterKind);
    ~PuxMacro() override;

    const char* className() override { return "PuxMacro"; }

    PuxString* name;
    PuxString* body; // one line of replacement text
    int32_t parameterKind;
};

// Preprocesses the NUL-terminated source into output, a buffer of the scratch ring
// (PuxTempBuffer) holding size bytes, or into a new 2,048-byte scratch buffer when output is
// null. The buffer grows through the ring as needed, so the result may have moved: it is the
// returned pointer, a NUL-terminated buffer that still belongs to the ring (copy it or hand it
// back with PuxTempBufferFree). Null for a null source or after a reported error ("Output buffer
// is too small", "Internal Preprocessor error: %d (%s:%d)" with the path, "file" when null, or
// an "Out of memory" message naming the path).
char* PuxPreprocess(const char* source, char* output, int32_t size, const char* path);

// Adds a plain macro under the name's text unless that name is already defined (a `#define`
// line, by contrast, replaces a definition). A null body is the empty body.
void PuxDefineMacro(PuxString* name, PuxString* body);
// The macro defined under the name, or null; the table keeps the reference.
PuxMacro* PuxFindMacro(const char* name);
bool PuxIsMacroDefined(const char* name);
// The number of macros in the table.
int32_t PuxMacroCount();
// Empties the table. The engine never does: definitions last for the process. Tools and tests
// that preprocess unrelated sources in one process start each from an empty table with it.
void PuxRemoveAllMacros();
