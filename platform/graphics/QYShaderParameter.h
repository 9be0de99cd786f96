// The abstract shader parameter: one named input of a shader's programs (a constant or a resource)
// that the back ends subclass with their binding data, its three-slot interface, the message by
// which a shader makes parameters of its back end's class, and the set-constant rule both follow.
#pragma once

#include "runtime/KZEncoding.h"
#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct KZSelector;
struct KZString;
struct QYRenderer;

// Kinds: made before any program reflected it, part of a constant buffer, a texture or sampler,
// ignored by every binding.
enum : uint32_t {
    QYShaderParameterUnresolved = 0,
    QYShaderParameterConstant = 2,
    QYShaderParameterResource = 3,
    QYShaderParameterDisabled = 4,
};

struct QYShaderParameter {
    KZObject header;
    KZString* name; // copied
    uint32_t kind;
    KZEncoding encoding; // of the constant's type
};

// The interface "QYShaderParameter", on interface cache line 0. setConstant acts only on a
// constant and bindResource only on a resource; the base class's forms do nothing.
struct QYShaderParameterInterface {
    KZInterface base;
    void (*disable)(QYShaderParameter* parameter); // kind becomes disabled
    void (*setConstant)(QYShaderParameter* parameter, QYRenderer* renderer, const void* bytes,
                        KZEncoding encoding, uint32_t count);
    void (*bindResource)(QYShaderParameter* parameter, QYRenderer* renderer, void* value);
};

// "QYShaderParameter": abstract, on KZObject.
KZClass* QYShaderParameterClass();
KZSelector* KZSelector_QYShaderParameter();
// "QYNewShaderParameter": handler(shader, selector, name) answers a new parameter (+1) of the back
// end's class, initialized with the name. Back ends install it on their shader classes.
KZSelector* QYNewShaderParameter();

// For subclass inits: the name is copied. NULL when the object is NULL.
QYShaderParameter* QYShaderParameterInit(void* parameter, KZString* name);
// NULL answers NULL or 0.
KZString* QYShaderParameterGetName(QYShaderParameter* parameter);
uint32_t QYShaderParameterGetKind(QYShaderParameter* parameter);
KZEncoding QYShaderParameterGetEncoding(QYShaderParameter* parameter);

// The interface slots; a NULL parameter is ignored.
void QYShaderParameterDisable(QYShaderParameter* parameter);
void QYShaderParameterSetConstant(QYShaderParameter* parameter, QYRenderer* renderer, const void* bytes,
                                  KZEncoding encoding, uint32_t count);
void QYShaderParameterBindResource(QYShaderParameter* parameter, QYRenderer* renderer, void* value);

// The set-constant rule of both back ends, writing into the parameter's place in the renderer's
// constant data, which holds capacity bytes (the parameter's encoding size times its array
// length). The same encoding writes the bytes of count values; the same type code writes them as
// they are when they fit; a single value of another type is converted to the parameter's
// encoding; anything else reports "Can't convert constant type for parameter '%s'" at level 3
// with errorCode. Never writes past capacity. Answers the bytes written.
uint64_t QYShaderParameterWriteConstant(QYShaderParameter* parameter, void* destination, uint64_t capacity,
                                        const void* bytes, KZEncoding encoding, uint32_t count,
                                        uint32_t errorCode);
