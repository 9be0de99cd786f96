// The engine's shaders: PuxGraphicsShader wraps one platform shader and loads its programs in the
// form the running back end wants; PuxShader is the engine object that drawables and scene nodes
// hold, whose virtual operations let effect shaders keep, read and write their own parameters.
#pragma once

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxPoint.h"

#include <cstdarg>
#include <cstdint>
#include <memory>

struct QYShader;
class PuxDictionary;
class PuxGraphicsDrawable;

constexpr uint32_t PuxTypeShader = 23;

// Blend modes of setBlendMode: 0 off, 1 opaque, 2 normal, 3 add, 4 multiply, 5 subtract, 6 screen.
// Kinds of the default-value list, which ends with kind 0. Each kind is followed by the name (a C
// string) and the value: a float (promoted to double), pointers to 4, 2 or 16 floats, a C string
// naming a renderer value ("$ProjectionMatrix"), or a PuxGraphicsTexture.
enum : int32_t {
    PuxShaderDefaultEnd = 0,
    PuxShaderDefaultFloat = 1,
    PuxShaderDefaultVec4 = 2,
    PuxShaderDefaultVec2 = 3,
    PuxShaderDefaultMatrix = 4,
    PuxShaderDefaultBuiltin = 5,
    PuxShaderDefaultTexture = 6,
};

class PuxGraphicsShader {
public:
    // A new platform shader of the graphics state's device.
    PuxGraphicsShader();
    // The variant of the base's platform shader whose values are renamed by the full map (kind 1),
    // the simple map (kind 2) or not at all (any other kind).
    PuxGraphicsShader(PuxGraphicsShader* base, int32_t variantKind);
    virtual ~PuxGraphicsShader();
    PuxGraphicsShader(const PuxGraphicsShader&) = delete;
    PuxGraphicsShader& operator=(const PuxGraphicsShader&) = delete;

    // The named programs in the running back end's form, from the Resources folder or as entry
    // points. A missing program, or an unknown graphics API, is fatal and sets nothing.
    void loadPrograms(const char* vertexName, const char* fragmentName);
    void setBlendMode(int32_t mode);
    // The values copied into every new shader instance of the platform shader.
    void setDefaultValueList(int32_t firstKind, va_list arguments);
    void setDefaultValues(int32_t firstKind, ...);
    void setup(const char* vertexName, const char* fragmentName, int32_t blendMode, int32_t firstKind, ...);
    // Both program sources from texts.
    void setProgramSources(const char* vertexText, const char* fragmentText);
    void setupWithSources(const char* vertexText, const char* fragmentText, int32_t blendMode,
                          int32_t firstKind, ...);

    QYShader* platformShader = nullptr; // retained
};

// The platform parameter names and the names their data goes by (shader-side -> supplier), each
// map built once: the full map of variant kind 1 and the simple map of kind 2. Borrowed.
void* PuxShaderFullParameterMap();
void* PuxShaderSimpleParameterMap();

class PuxShader : public PuxObject {
public:
    // Fresh: its own programs on a new platform shader.
    PuxShader();
    // Derived: no programs of its own; the prototype's are used.
    explicit PuxShader(PuxShader* prototype);
    // Variant: its own graphics shader, the variant of the library shader's of that kind.
    PuxShader(PuxShader* libraryShader, int32_t variantKind);
    ~PuxShader() override;
    const char* className() override;

    // A new shader of the same class derived from this one (the caller owns the reference), with
    // this one's parameters and varying-colour variant.
    virtual PuxShader* clone();
    virtual bool hasParameters();
    virtual void readParameters(PuxDictionary* dictionary);
    // A new empty autoreleased dictionary in the base.
    virtual PuxDictionary* writeParameters();
    // Per-drawable values; nothing in the base.
    virtual void applyUniforms(PuxGraphicsDrawable* drawable, int32_t flag);
    // False in the base: the caller builds the default quad.
    virtual bool buildMesh(PuxGraphicsDrawable* drawable, const PuxQuad& quad, const PuxQuad& texQuad);
    virtual bool editParameters(PuxDictionary* dictionary);
    // False without a dictionary or with an empty one; otherwise a Dear ImGui section headed by the
    // title (or "ShaderParameters") holding editParameters, and whether that changed a value.
    virtual bool drawEditor(const char* title, PuxDictionary* dictionary);

    // Editor rows of the effect shaders, inside a Dear ImGui frame: the label, then at x = 140 the
    // widget; a changed value is written into the dictionary under the key (the empty key for
    // none) and the row returns true. Each row is an ID scope of its key, since the widget labels
    // repeat from row to row.
    // A colour editor; stored as "{r,g,b,a}".
    static bool editColor(const char* label, const char* key, PuxDictionary* dictionary);
    // "X" and "Y"; stored as a point.
    static bool editPoint(const char* label, const char* key, PuxDictionary* dictionary);
    // "min" and "max"; stored as a point.
    static bool editRange(const char* label, const char* key, PuxDictionary* dictionary);
    // A text field of up to 63 bytes that returns true on Enter; stored as a string.
    static bool editImageName(const char* label, const char* key, PuxDictionary* dictionary);
    // "1X", "3X", "7X" and "noise"; stored as "{a,b,c,d}".
    static bool editWeights(const char* label, const char* key, PuxDictionary* dictionary);

    // The prototype's, up the chain, when there is one; else its own.
    PuxGraphicsShader* graphicsShader();
    // The shader drawn instead when a drawable has per-vertex colours.
    void setVaryingColorVariant(PuxShader* shader);

    PuxRef<PuxShader> prototype;
    PuxRef<PuxShader> varyingColorVariant;
    std::unique_ptr<PuxGraphicsShader> ownGraphicsShader; // none for a derived shader
};
