// A shader binding pairs one value of a shader instance (a number, a member, a texture, or nothing
// for renderer state) with the binder that turns it into a constant or a resource of the linked
// parameter at draw time. The binders here are the ones the engine passes and the instance picks.
#pragma once

#include "runtime/KZEncoding.h"
#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;
struct QYShaderParameter;

// Called with the binding and the renderer; the same shape as the platform layer's seam.
typedef void (*QYShaderBinder)(void* binding, void* renderer);

struct QYShaderBinding {
    KZObject header;
    QYShaderParameter* parameter; // retained; set when the binding is linked
    QYShaderBinder binder;
    void* value;           // retained; may be NULL
    QYShaderBinding* next; // the next binding of the compiled list; not retained
    KZEncoding encoding;   // of a number value the instance owns; 0 for other values
};

// "QYShaderBinding": sealed, on KZObject.
KZClass* QYShaderBindingClass();
QYShaderBinding* QYShaderBindingInit(void* binding, QYShaderBinder binder);
// NULL answers NULL; the setters ignore a NULL binding.
QYShaderBinder QYShaderBindingGetBinder(QYShaderBinding* binding);
void* QYShaderBindingGetValue(QYShaderBinding* binding);
void QYShaderBindingSetValue(QYShaderBinding* binding, void* value);
void QYShaderBindingSetParameter(QYShaderBinding* binding, QYShaderParameter* parameter);

// Renderer state: the matrices as one 4 × 4 float matrix, the view position and direction as three
// floats, a pitch pair as two floats, the next alpha id of the pass divided by 255 as one float.
void QYShaderBindProjectionMatrix(void* binding, void* renderer);
void QYShaderBindViewMatrix(void* binding, void* renderer);
void QYShaderBindInverseViewMatrix(void* binding, void* renderer);
void QYShaderBindViewProjectionMatrix(void* binding, void* renderer);
void QYShaderBindViewPosition(void* binding, void* renderer);
void QYShaderBindViewDirection(void* binding, void* renderer);
void QYShaderBindScreenPitch(void* binding, void* renderer);
void QYShaderBindScreenPixelPitch(void* binding, void* renderer);
void QYShaderBindScreenPointPitch(void* binding, void* renderer);
void QYShaderBindAlphaID(void* binding, void* renderer);

// A number value's or a member's bytes with their own encoding, one value.
void QYShaderBindNumberValue(void* binding, void* renderer);
void QYShaderBindMemberValue(void* binding, void* renderer);
// A matrix as an array of its rows (count = rows); other values as one value.
void QYShaderBindNumberArray(void* binding, void* renderer);
void QYShaderBindMemberArray(void* binding, void* renderer);
// A number's elements as floats, four, twelve or sixteen per array element.
void QYShaderBindNumberVector4Array(void* binding, void* renderer);
void QYShaderBindNumberMatrix3x4Array(void* binding, void* renderer);
void QYShaderBindNumberMatrix4x4Array(void* binding, void* renderer);

// The bound matrix unchanged.
void QYShaderBindMatrix(void* binding, void* renderer);
// view × value, view-projection × value, R × value and (projection × R) × value, where R is the
// view matrix without its translation; number and member forms.
void QYShaderBindModelViewMatrix(void* binding, void* renderer);
void QYShaderBindModelViewMatrixMember(void* binding, void* renderer);
void QYShaderBindModelViewProjectionMatrix(void* binding, void* renderer);
void QYShaderBindModelViewProjectionMatrixMember(void* binding, void* renderer);
void QYShaderBindModelViewRotationMatrixNumber(void* binding, void* renderer);
void QYShaderBindModelViewRotationMatrixMember(void* binding, void* renderer);
void QYShaderBindModelViewRotationProjectionMatrixNumber(void* binding, void* renderer);
void QYShaderBindModelViewRotationProjectionMatrixMember(void* binding, void* renderer);
// normalize(view direction + the value's three floats).
void QYShaderBindHalfVector(void* binding, void* renderer);
void QYShaderBindHalfVectorMember(void* binding, void* renderer);

// {1 / width, 1 / height, width, height} of the texture value's storage size.
void QYShaderBindTextureExtents(void* binding, void* renderer);
// The value object itself as the parameter's resource.
void QYShaderBindResource(void* binding, void* renderer);
