// The platform layer's value records of packed 32-bit floats (vectors, sizes, rectangles, boxes,
// planes, rays, matrices and quaternions) and the free functions over vectors, rectangles and
// boxes. Inputs come by pointer to const, results go through an output pointer that may be one
// of the inputs.
#pragma once

#include <cstdint>

struct Vector2 {
    float x, y;
};

struct Vector3 {
    float x, y, z;
};

struct Vector4 {
    float x, y, z, w;
};

struct Size2 {
    float width, height;
};

// Minimum corner, then maximum corner. Empty unless every maximum is at least its minimum, so a
// NaN coordinate makes it empty and a zero-size one is not.
struct Rect2 {
    float x0, y0, x1, y1;
};

struct Box3 {
    float x0, y0, z0, x1, y1, z1;
};

// The points p with n · p = d, for a unit normal n.
struct Plane {
    float nx, ny, nz, d;
};

struct Ray2 {
    float originX, originY, directionX, directionY;
};

struct Ray3 {
    float originX, originY, originZ, directionX, directionY, directionZ;
};

// Four columns of four floats (element = column × 4 + row), for column vectors: columns 0 to 2
// are the images of the x, y and z axes, column 3 the translation, and element 15 is 1 for an
// affine matrix. Lists of 16 numbers fill the floats in this order.
struct Matrix4 {
    float m[16];
};

// Three columns of three floats (element = column × 3 + row).
struct Matrix3 {
    float m[9];
};

// Three columns of four floats whose fourth floats are 0: the layout of a Matrix4's first 12
// floats, so a copy of those floats is a Matrix3x4.
struct Matrix3x4 {
    float m[12];
};

// A rotation when of unit length: w is the scalar part, and v rotates to q v q*.
struct Quaternion {
    float x, y, z, w;
};

// A placement: rotation, scale and translation, composed as QYMatrix4FromTransform composes them.
struct Transform3 {
    Quaternion rotation;
    Vector3 scale;
    Vector3 translation;
};

// The start values of bounding: minimum at the largest float, maximum at the lowest, so that any
// union or included point makes them valid.
extern const Rect2 QYRect2EmptyValue;
extern const Box3 QYBox3EmptyValue;

// A component index (0 to 3) for each ASCII character: x/r/0, y/g/1, z/b/2, w/a/3 in either
// case, the bytes 1, 2 and 3 for themselves, and 0 for everything else.
extern const uint8_t QYComponentIndexTable[128];

void QYVector2Min(const Vector2* a, const Vector2* b, Vector2* out);
void QYVector3Min(const Vector3* a, const Vector3* b, Vector3* out);
void QYVector4Min(const Vector4* a, const Vector4* b, Vector4* out);
void QYVector2Max(const Vector2* a, const Vector2* b, Vector2* out);
void QYVector3Max(const Vector3* a, const Vector3* b, Vector3* out);
void QYVector4Max(const Vector4* a, const Vector4* b, Vector4* out);
// fmaxf(low, fminf(v, high)) per component.
void QYVector2Clamp(const Vector2* v, const Vector2* low, const Vector2* high, Vector2* out);
void QYVector3Clamp(const Vector3* v, const Vector3* low, const Vector3* high, Vector3* out);
void QYVector4Clamp(const Vector4* v, const Vector4* low, const Vector4* high, Vector4* out);

// Bézier curves per component; they pass through the first and last points only.
void QYVector2QuadraticInterpolate(const Vector2* p0, const Vector2* p1, const Vector2* p2, float t,
                                   Vector2* out);
void QYVector3QuadraticInterpolate(const Vector3* p0, const Vector3* p1, const Vector3* p2, float t,
                                   Vector3* out);
void QYVector4QuadraticInterpolate(const Vector4* p0, const Vector4* p1, const Vector4* p2, float t,
                                   Vector4* out);
void QYVector2CubicInterpolate(const Vector2* p0, const Vector2* p1, const Vector2* p2, const Vector2* p3,
                               float t, Vector2* out);
void QYVector3CubicInterpolate(const Vector3* p0, const Vector3* p1, const Vector3* p2, const Vector3* p3,
                               float t, Vector3* out);
void QYVector4CubicInterpolate(const Vector4* p0, const Vector4* p1, const Vector4* p2, const Vector4* p3,
                               float t, Vector4* out);

// out[i] = src[component of letters[i]]. Letters end early at a NUL, which like any character
// without an entry (bytes above 127 included) selects component 0. src must hold as many floats
// as the highest component selected.
void QYVector2Swizzle(Vector2* out, const float* src, const char* letters);
void QYVector3Swizzle(Vector3* out, const float* src, const char* letters);
void QYVector4Swizzle(Vector4* out, const float* src, const char* letters);

// Lengths are 0 unless the squared length is positive (so NaN vectors measure 0).
float QYVector2Length(const Vector2* v);
float QYVector3Length(const Vector3* v);
float QYVector2Distance(const Vector2* a, const Vector2* b);
float QYVector3Distance(const Vector3* a, const Vector3* b);
float QYVector2DistanceSquared(const Vector2* a, const Vector2* b);
float QYVector3DistanceSquared(const Vector3* a, const Vector3* b);
// Writes the unit vector and returns the length; a zero, negative or NaN squared length writes
// the zero vector and returns 0.
float QYVector2Normalize(const Vector2* v, Vector2* out);
float QYVector3Normalize(const Vector3* v, Vector3* out);
// Writes v rescaled to length L = fmaxf(minimum, fminf(length, maximum)) and returns L; a zero
// vector has no direction and stays zero.
float QYVector2ClampLength(const Vector2* v, float minimum, float maximum, Vector2* out);
float QYVector3ClampLength(const Vector3* v, float minimum, float maximum, Vector3* out);
// One step of motion toward target that arrives in about `time`, with the acceleration bounded
// by maxAcceleration; within reach of one step it lands on the target and stops. The velocity is
// written before the position. Returns the new position's first component when the target was
// reached, else its last.
float QYVector2SeekTarget(const Vector2* position, const Vector2* velocity, const Vector2* target, float dt,
                          float maxAcceleration, float time, Vector2* outPosition, Vector2* outVelocity);
float QYVector3SeekTarget(const Vector3* position, const Vector3* velocity, const Vector3* target, float dt,
                          float maxAcceleration, float time, Vector3* outPosition, Vector3* outVelocity);

// (radius · cos angle, radius · sin angle); polar is (radius, angle), cylindrical adds z.
void QYVector2FromPolar(Vector2* out, float radius, float angle);
void QYVector2PolarToCartesian(Vector2* out, const Vector2* polar);
void QYVector3FromCylindrical(Vector3* out, float radius, float angle, float z);
void QYVector3CylindricalToCartesian(Vector3* out, const Vector3* cylindrical);
// (1/x, 1/y, 1/z); a zero component gives an infinity.
void QYVector3Reciprocal(const Vector3* v, Vector3* out);
// Euler angles in degrees, each interpolated the short way round; a difference of exactly 180
// is not turned round. Results lie in (−360, 360) with the sign of the unreduced value.
void QYVector3LerpAngles(const Vector3* from, const Vector3* to, float t, Vector3* out);
// The signed angle in degrees from unit vector a to unit vector b about axis: negative when
// a × b points along the axis.
float QYVector3AngleAroundAxis(const Vector3* a, const Vector3* b, const Vector3* axis);
// v (or (0, 1) when NULL) rotated counter-clockwise by a random angle of up to spread degrees
// either way, drawn from the process-wide random state.
void QYVector2RandomSpread(const Vector2* v, float spread, Vector2* out);
// axis 1, 2, 3 sorts by x, y, z ascending, −1, −2, −3 descending; other values change nothing.
// The order of equal keys is the C library's qsort's.
void QYVector3SortByAxis(Vector3* items, uint32_t count, int32_t axis);
void QYVector4ArrayFill(const Vector4* value, uint32_t count, Vector4* items);
void QYVector4ArrayScale(const Vector4* src, const Vector4* scale, uint32_t count, Vector4* dst);

void QYRect2Union(const Rect2* a, const Rect2* b, Rect2* out);
void QYBox3Union(const Box3* a, const Box3* b, Box3* out);
void QYRect2IncludePoint(const Rect2* r, const Vector2* p, Rect2* out);
void QYBox3IncludePoint(const Box3* b, const Vector3* p, Box3* out);
// Grows each side by d (shrinks for negative d).
void QYRect2Inflate(const Rect2* r, const Vector2* d, Rect2* out);
// Counter-clockwise from the minimum corner; the box gives the four at z0, then those at z1.
void QYRect2GetCorners(const Rect2* r, Vector2 out[4]);
void QYBox3GetCorners(const Box3* b, Vector3 out[8]);
bool QYRect2IsEmpty(const Rect2* r);
bool QYBox3IsEmpty(const Box3* b);
// Inclusive on every edge.
bool QYRect2ContainsPoint(const Rect2* r, const Vector2* p);
bool QYBox3ContainsPoint(const Box3* b, const Vector3* p);
bool QYBox3ContainsPointXY(const Box3* b, const Vector2* p);
bool QYBox3ContainsPointXZ(const Box3* b, const Vector3* p);
