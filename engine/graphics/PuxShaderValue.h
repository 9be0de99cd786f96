// A shader value is a handle to one boxed number (a float, two or four floats, or a 4x4 matrix)
// that drawables bind by name. The shader instances keep the number itself, so writing the value
// later changes what every drawable that bound it draws, without touching the drawables.
#pragma once

#include "engine/foundation/PuxPoint.h"

struct KZNumber;
class PuxGraphicsDrawable;

// Encodings of the four kinds, shared with the drawable's parameter setters.
constexpr uint32_t PuxShaderValueFloatEncoding = 0x18000001;
constexpr uint32_t PuxShaderValueVec2Encoding = 0x18000002;
constexpr uint32_t PuxShaderValueVec3Encoding = 0x18000003;
constexpr uint32_t PuxShaderValueVec4Encoding = 0x18000004;
constexpr uint32_t PuxShaderValueMatrixEncoding = 0x98004004;

// The handle owns one reference to the number and each binding holds another, so a binding keeps
// drawing the last value written after the handle lets go. Not copyable: one handle, one reference.
struct PuxShaderValue {
    PuxShaderValue() = default;
    ~PuxShaderValue() { release(); }
    PuxShaderValue(const PuxShaderValue&) = delete;
    PuxShaderValue& operator=(const PuxShaderValue&) = delete;

    // Each makes a new number of its kind (replacing one held before): 0, (0, 0), (0, 0, 0, 0) or
    // the identity matrix. A point is a vec2.
    void initFloat();
    void initVec2();
    void initPoint();
    void initVec4();
    void initMatrix();
    // Lets go of the number; the handle is then empty until the next init.
    void release();

    // Binds the number under the name in the drawable's shader instance; bindMatrix is the same
    // operation under the name a matrix goes by ("modelViewMatrix").
    void bind(const char* name, PuxGraphicsDrawable* drawable) const;
    void bindMatrix(const char* name, PuxGraphicsDrawable* drawable) const;
    // Binds the number so that the renderer's view-projection times the value is what the draw
    // is recorded with.
    void bindModelViewProjection(const char* name, PuxGraphicsDrawable* drawable) const;

    // The value converted to the reader's kind; zeros (and the identity for getMatrix) where the
    // number holds fewer elements or the handle is empty.
    float getFloat() const;
    PuxPoint getVec2() const;
    PuxRect getRect() const;
    void getVec4(float* out) const;
    void getMatrix(float* out) const;

    // The given value converted into the number in place.
    void setFloat(float value);
    void setVec2(float x, float y);
    void setPoint(PuxPoint point);
    void setVec4(float x, float y, float z, float w);
    void setMatrix(const float* matrix);
    // The matrix that maps the unit square onto the rect of the quad's first and last corners.
    void setTransform(const PuxQuad& quad);

    KZNumber* number = nullptr;
};
