// Shader values box their number in a runtime variable number, which the shader instances bind
// directly; reads and writes convert between the caller's kind and the number's in place.
#include "engine/graphics/PuxShaderValue.h"

#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxRuntimeRef.h"
#include "platform/QYMatrix.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "runtime/KZClass.h"
#include "runtime/KZNumber.h"
#include "runtime/KZString.h"

namespace {

// The identity is the starting value of a matrix, and it is what getMatrix fills in before
// converting. So an empty handle reads as the identity, as does a number with fewer than 16
// elements in the elements it lacks.
constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

KZNumber* newVariableNumber(const void* bytes, KZEncoding encoding) {
    return KZNumberInit(KZAlloc(KZVariableNumberClass(), 0), bytes, encoding);
}

// The returned ref lives until the end of the full expression in bind and bindModelViewProjection,
// so the pointer from get() stays valid for the whole set call.
PuxRuntimeRef<KZString> runtimeName(const char* name) {
    return PuxRuntimeRef<KZString>(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), name));
}

} // namespace

// Releasing first drops the handle's reference to an earlier number. Drawables that bound that
// earlier number keep their own reference and keep drawing its last value until they are bound
// again.
void PuxShaderValue::initFloat() {
    release();
    number = newVariableNumber(nullptr, PuxShaderValueFloatEncoding);
}

void PuxShaderValue::initVec2() {
    release();
    number = newVariableNumber(nullptr, PuxShaderValueVec2Encoding);
}

// A point is stored exactly as a vec2, so getVec2 and setPoint work on a value made by either
// init.
void PuxShaderValue::initPoint() {
    initVec2();
}

void PuxShaderValue::initVec4() {
    release();
    number = newVariableNumber(nullptr, PuxShaderValueVec4Encoding);
}

// Unlike the other kinds, a matrix starts at the identity rather than at zeros.
void PuxShaderValue::initMatrix() {
    release();
    number = newVariableNumber(Identity, PuxShaderValueMatrixEncoding);
}

void PuxShaderValue::release() {
    number = static_cast<KZNumber*>(KZRelease(number));
}

// With no drawable or an empty handle, nothing is bound and nothing is reported.
void PuxShaderValue::bind(const char* name, PuxGraphicsDrawable* drawable) const {
    if (drawable == nullptr || number == nullptr) return;
    QYShaderInstanceSetValue(drawable->shaderInstance, runtimeName(name).get(), number);
}

void PuxShaderValue::bindMatrix(const char* name, PuxGraphicsDrawable* drawable) const {
    bind(name, drawable);
}

// This uses a binding kind rather than a plain value, so the instance combines the number with the
// renderer's view-projection at draw time.
void PuxShaderValue::bindModelViewProjection(const char* name, PuxGraphicsDrawable* drawable) const {
    if (drawable == nullptr || number == nullptr) return;
    QYShaderInstanceSetBinding(drawable->shaderInstance, runtimeName(name).get(),
                               QYShaderBindModelViewProjectionMatrix, number);
}

// Reads convert to the reader's encoding, so a value of another kind never writes past the
// destination: a plain byte copy of a matrix into a float would.
float PuxShaderValue::getFloat() const {
    float value = 0;
    KZNumberCastValue(number, &value, PuxShaderValueFloatEncoding);
    return value;
}

PuxPoint PuxShaderValue::getVec2() const {
    float values[2] = {0, 0};
    KZNumberCastValue(number, values, PuxShaderValueVec2Encoding);
    return PuxPoint(values[0], values[1]);
}

PuxRect PuxShaderValue::getRect() const {
    float values[4] = {0, 0, 0, 0};
    KZNumberCastValue(number, values, PuxShaderValueVec4Encoding);
    return PuxRect{PuxPoint(values[0], values[1]), PuxPoint(values[2], values[3])};
}

// out must hold 4 floats; it is zeroed first so that elements the conversion leaves untouched read
// 0.
void PuxShaderValue::getVec4(float* out) const {
    for (int i = 0; i < 4; i++)
        out[i] = 0;
    KZNumberCastValue(number, out, PuxShaderValueVec4Encoding);
}

// out must hold 16 floats.
void PuxShaderValue::getMatrix(float* out) const {
    for (int i = 0; i < 16; i++)
        out[i] = Identity[i];
    KZNumberCastValue(number, out, PuxShaderValueMatrixEncoding);
}

void PuxShaderValue::setFloat(float value) {
    KZNumberSetValue(number, &value, PuxShaderValueFloatEncoding);
}

void PuxShaderValue::setVec2(float x, float y) {
    const float values[2] = {x, y};
    KZNumberSetValue(number, values, PuxShaderValueVec2Encoding);
}

void PuxShaderValue::setPoint(PuxPoint point) {
    setVec2(point.x, point.y);
}

void PuxShaderValue::setVec4(float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    KZNumberSetValue(number, values, PuxShaderValueVec4Encoding);
}

void PuxShaderValue::setMatrix(const float* matrix) {
    KZNumberSetValue(number, matrix, PuxShaderValueMatrixEncoding);
}

// Only corners 0 and 3 are read. A rotated or skewed quad therefore gives the axis-aligned rect
// spanned by those two corners, and corners 1 and 2 have no effect.
void PuxShaderValue::setTransform(const PuxQuad& quad) {
    const Rect2 rect{quad.points[0].x, quad.points[0].y, quad.points[3].x, quad.points[3].y};
    Matrix4 matrix;
    QYMatrix4FromRect(&matrix, &rect);
    setMatrix(matrix.m);
}
