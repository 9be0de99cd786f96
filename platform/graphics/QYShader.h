// The abstract shader: program sources and entry points, the fixed-function state that belongs to
// the programs, default values and the named parameter table that a back end fills when it
// compiles and reflects, and variants that share a root shader's programs under renamed values.
#pragma once

#include "platform/graphics/QYGraphicsResource.h"

#include <cstdint>

struct KZClass;
struct KZString;
struct QYShaderParameter;

// The rasterizer depth bias; the back ends use it only when either factor is not 0.
struct QYShaderDepthBias {
    float constantFactor;
    float slopeFactor;
    float clamp;
};

struct QYShader {
    QYGraphicsResource base;
    KZString* vertexEntryPoint; // copied
    KZString* vertexSource;     // program text, copied
    KZString* fragmentEntryPoint;
    KZString* fragmentSource;
    QYShader* source;    // the root of a variant, retained; NULL for a root
    void* variantKey;    // a variant's dictionary: source parameter name → name of its value
    void* defaultValues; // dictionary: parameter name → value copied into every new instance
    void* info;          // dictionary of extra named values, looked up along the variant chain
    void* parameters;    // mutable dictionary: name → QYShaderParameter; NULL in a variant
    uint32_t colorWriteMask;
    uint32_t blendState; // the blend state word of QYGraphicsEnums.h
    QYShaderDepthBias depthBias;
    uint8_t option;
    bool needsRebuild;      // set by every source or entry-point change, cleared by the commit
    bool parametersChanged; // set on the root by an added parameter, cleared by the commit
};

// "QYShader": abstract, on QYGraphicsResource. Its didUpload drops the sources and entry points
// of a resource created to drop its CPU data. Its finalize disables the parameters of a root; a
// variant leaves its root's parameters to the root and its other variants.
KZClass* QYShaderClass();
// For subclass inits: the resource init without flags, write mask 1, blend word 0x200100 and an
// empty parameter dictionary. NULL when the object is NULL.
QYShader* QYShaderInit(void* shader, QYGraphicsDevice* device);

// The first shader of the chain from the shader to its root whose key equals the key (KZEqual), or
// a new variant (+1) of the root under that key. NULL shader answers NULL; NULL key the shader.
QYShader* QYShaderGetVariant(QYShader* shader, void* key);

// Nothing when the same object is given; otherwise a copy is stored and a rebuild is flagged. The
// caller holds the write lock, whose unlock stamps the shader. NULL shaders are ignored here and
// below unless a default is named.
void QYShaderSetVertexSource(QYShader* shader, KZString* text);
void QYShaderSetVertexEntryPoint(QYShader* shader, KZString* text);
void QYShaderSetFragmentSource(QYShader* shader, KZString* text);
void QYShaderSetFragmentEntryPoint(QYShader* shader, KZString* text);

// Stored in the shader itself; a variant's own values are not read.
void QYShaderSetBlendState(QYShader* shader, uint32_t blendState);
void QYShaderSetColorWriteMask(QYShader* shader, uint32_t mask);
void QYShaderSetDepthBias(QYShader* shader, const QYShaderDepthBias* bias);
void QYShaderSetOption(QYShader* shader, uint8_t option);
// Retain the new dictionary and release the old one.
void QYShaderSetDefaultValues(QYShader* shader, void* values);
void QYShaderSetInfo(QYShader* shader, void* info);

// Answered by the root for a variant: 0x200100, 1, zeros and 0 for NULL.
uint32_t QYShaderGetBlendState(QYShader* shader);
uint32_t QYShaderGetColorWriteMask(QYShader* shader);
void QYShaderGetDepthBias(QYShaderDepthBias* out, QYShader* shader);
uint8_t QYShaderGetOption(QYShader* shader);
// The first dictionary along the chain, retained and autoreleased.
void* QYShaderGetDefaultValues(QYShader* shader);
void* QYShaderGetInfo(QYShader* shader);
// The value under the key in the first info dictionary along the chain that holds it.
void* QYShaderGetInfoValue(QYShader* shader, void* key);
// The shader's own key; NULL for a root.
void* QYShaderGetVariantKey(QYShader* shader);

// On the root: a new parameter through QYNewShaderParameter unless the name has one; an added one
// flags the root's parameters as changed.
void QYShaderAddParameter(QYShader* shader, KZString* name);
// For each parameter of the root: function(name, parameter, context), the name mapped through the
// shader's variant key where the key maps it.
typedef void (*QYShaderParameterFunction)(KZString* name, QYShaderParameter* parameter, void* context);
void QYShaderForEachParameter(QYShader* shader, QYShaderParameterFunction function, void* context);
// Disables every parameter of the shader's own dictionary still unresolved (roots only).
void QYShaderDisableUnresolvedParameters(QYShader* shader);
// Disables every parameter of the shader's own dictionary.
void QYShaderDisableAllParameters(QYShader* shader);

// The GPU lock of the shader, then of its source; the unlock frees the source's first. Anything
// but a shader is reported ("Expected kind of class") and left alone.
void QYShaderGPULock(QYShader* shader);
void QYShaderGPUUnlock(QYShader* shader);
// The commit stamp of the root, read under its GPU lock; 0 after a failed class check.
uint64_t QYShaderGetGPUBuildNumber(QYShader* shader);
