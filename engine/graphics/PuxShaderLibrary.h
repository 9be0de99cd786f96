// The engine's shader library: builds the shaders of ids 0-25 by a table of programs, blend modes
// and default values on first use, caches them by id, and resolves the shader descriptors of
// scripts and data (ids, preset names, parameter dictionaries) with shader 2 as the fallback.
#pragma once

#include "engine/foundation/PuxPoint.h"

#include <cstdint>

template <class T>
class PuxArray;
class PuxDictionary;
class PuxObject;
class PuxShader;
class PuxString;

constexpr int32_t PuxShaderLibraryCapacity = 128;

class PuxShaderLibrary {
public:
    // The black and white constants, empty tables, and the presets registered in their order.
    PuxShaderLibrary();
    // releaseShaders, then the preset and variant tables.
    virtual ~PuxShaderLibrary();
    PuxShaderLibrary(const PuxShaderLibrary&) = delete;
    PuxShaderLibrary& operator=(const PuxShaderLibrary&) = delete;

    // The clocks of the distortion, foliage and writhing shaders, in that order; the game advances
    // them once per unpaused update by the frame time.
    virtual void resetTime();
    virtual void advanceTime(float dt);
    virtual void noOperation();
    // The sheen shaders' shared parallax offset.
    virtual void setSheenOffset(PuxPoint offset);
    // A new shader (the caller owns the reference) of the library's table, or none for an id
    // the library has no shader for. Subclasses add ids and forward the rest here.
    virtual PuxShader* createShader(int32_t id);

    // The cached shader of the id, built on first use. An id of 128 or more is reported and
    // taken as 0; an id without a shader is reported and answers shader 2.
    PuxShader* shaderWithID(int32_t id);
    // Nothing for no name or an id of 0 or less; an existing name is remapped only with
    // allowDuplicate (else a warning).
    void registerPreset(PuxString* name, int32_t id, bool allowDuplicate);
    // None for none; a shader itself; a number as an id; a string as a preset id, a preset or a
    // variant key; a dictionary as a clone of its "shader" entry reading the dictionary. Anything
    // that does not resolve is reported and answers shader 2.
    PuxShader* resolveShader(PuxObject* descriptor);
    // The preset added under the name; a missing one is reported and answers shader 2.
    PuxShader* presetNamed(PuxString* name);
    // A clone of the descriptor's shader reading the parameters, kept under the name.
    void addPreset(PuxString* name, PuxObject* descriptor, PuxDictionary* parameters);
    void addPresetFromDictionary(PuxString* name, PuxDictionary* dictionary);
    // The variant of shader id whose parameters are renamed by the variant kind's map, made once
    // and kept under "@id:kind".
    PuxShader* shaderVariant(int32_t id, int32_t variantKind);
    // Lets go of the variants and the cached shaders; the next request builds them again.
    void releaseShaders();

    float black[4] = {0, 0, 0, 1};
    float white[4] = {1, 1, 1, 1};
    PuxShader* shaders[PuxShaderLibraryCapacity] = {}; // retained
    PuxArray<PuxString*>* presetNames = nullptr;       // retained, in registration order
    PuxDictionary* presetIds = nullptr;                // retained: name -> number
    PuxDictionary* presets = nullptr;                  // retained: name -> PuxShader
    PuxDictionary* variants = nullptr;                 // retained: "@id:kind" -> PuxShader
};

// The process-wide library. The program stores its own subclass here at start; tests and tools
// store a plain library. Borrowed: whoever stores it deletes it.
extern PuxShaderLibrary* PuxSharedShaderLibrary;
