// A shader instance holds the values of one use of a shader: a binding per name, set from numbers,
// members, textures, colour texts or symbolic renderer-state names, and the compiled list that
// Apply links in parameter order on its first run and afterwards just runs at every draw.
#pragma once

#include "platform/graphics/QYShaderBinding.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct KZHashTable;
struct KZString;
struct QYRenderer;
struct QYShader;

struct QYShaderInstance {
    KZObject header;
    uint32_t lock;             // spin flag over the value table and the compiled list
    QYShaderBinding* compiled; // first binding of the compiled list; NULL when it must be built
    QYShader* shader;          // retained
    KZHashTable* values;       // mutable: parameter name → QYShaderBinding
};

// "QYShaderInstance": sealed, on KZObject, with Copying (QYShaderInstanceCopy) and Property (get
// and set by name).
KZClass* QYShaderInstanceClass();
// Retains the shader and sets its default values. NULL when the object is NULL.
QYShaderInstance* QYShaderInstanceInit(void* instance, QYShader* shader);

// Every function ignores a NULL instance and answers NULL.
QYShader* QYShaderInstanceGetShader(QYShaderInstance* instance);
// The value bound under the name, or NULL.
void* QYShaderInstanceGetValue(QYShaderInstance* instance, KZString* name);
// A new autoreleased mutable dictionary of name → value for every binding with a value.
void* QYShaderInstanceGetParameterNames(QYShaderInstance* instance);

// By the value's class: a texture as QYShaderInstanceSetTexture; a number (integers narrowed to
// int32, doubles to float) or a member as its value; a string as QYShaderInstanceBindBuiltin;
// anything else, NULL included, changes nothing.
void QYShaderInstanceSetValue(QYShaderInstance* instance, KZString* name, void* value);
// The texture as the name's resource and its extents as the name followed by "Extents".
void QYShaderInstanceSetTexture(QYShaderInstance* instance, KZString* name, void* texture);
// A new binding of the value and encoding under the name, replacing any earlier one; the compiled
// list is dropped.
void QYShaderInstanceAddBinding(QYShaderInstance* instance, KZString* name, QYShaderBinder binder,
                                void* value, KZEncoding encoding);
// An existing binding gets the value and binder; otherwise a new binding is added.
void QYShaderInstanceSetBinding(QYShaderInstance* instance, KZString* name, QYShaderBinder binder,
                                void* value);
// A number of the encoding bound with the binder; an existing binding of the same encoding is
// overwritten in place, and an existing binding keeps its binder.
void QYShaderInstanceSetNumberValue(QYShaderInstance* instance, KZString* name, QYShaderBinder binder,
                                    const void* bytes, KZEncoding encoding);
// A symbolic renderer-state name ("$ViewMatrix" ...) or a colour text; anything else reports
// warning 4063 and binds nothing.
void QYShaderInstanceBindBuiltin(QYShaderInstance* instance, KZString* name, KZString* text);
// QYShaderInstanceSetValue for every entry of the dictionary.
void QYShaderInstanceSetValues(QYShaderInstance* instance, void* dictionary);
// A new instance (+1) of the same shader with the defaults, then every binding of this one.
QYShaderInstance* QYShaderInstanceCopy(QYShaderInstance* instance);

// Before the list exists: a parameter on the shader for every key of its variant key and every
// bound name, under the shader's GPU lock.
void QYShaderInstanceAddParametersToShader(QYShaderInstance* instance);
// Runs the compiled list, or builds it from the shader's parameters, reporting error 4014 for a
// constant or resource without a value; a list that met an unresolved parameter is dropped again.
void QYShaderInstanceApply(QYShaderInstance* instance, QYRenderer* renderer);
