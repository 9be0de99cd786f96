// 4 × 4 and 3 × 3 matrices for column vectors: construction, inverse and Euler read-back, the
// SSE kernels that multiply matrices and transform vectors (each beside a plain-float twin), and
// the bounds and ray transforms built on them. The records live in QYVector.h.
#pragma once

#include "platform/QYVector.h"

#include <cstdint>

// Outputs of products, inverses, transposes, Euler and basis functions must not be one of their
// inputs; the element-wise functions and single-vector transforms allow it.

void QYMatrix4SetIdentity(Matrix4* out);
void QYMatrix4FromColumns(Matrix4* out, const Vector4* c0, const Vector4* c1, const Vector4* c2,
                          const Vector4* c3);
// Maps the unit square onto r and flattens z.
void QYMatrix4FromRect(Matrix4* out, const Rect2* r);
// translation × rotation × scale; NULL arguments stand for no rotation, scale 1, translation 0.
// The quaternion is used as given, without normalising.
void QYMatrix4FromTransform(Matrix4* out, const Quaternion* rotation, const Vector3* scale,
                            const Vector3* translation);
// As QYMatrix4FromTransform; when cylindrical is non-zero the translation is read as (radius,
// angle in radians, z).
void QYMatrix4FromTransformCylindrical(Matrix4* out, const Quaternion* rotation, const Vector3* scale,
                                       const Vector3* translation, int cylindrical);
// The rotation matrix of Euler angles in degrees (z first, then x, then y). Despite its name it
// writes a matrix: the quaternion of the angles goes through QYMatrix4FromTransform.
void QYQuaternionFromEulerDegrees(Matrix4* out, const Vector3* degrees);
// A viewer at eye whose −z axis looks at target; its inverse is the view matrix.
void QYMatrix4FromLookAt(Matrix4* out, const Vector3* eye, const Vector3* target, const Vector3* up);
// The texture matrix that maps a unit normal through the rotation of a × b into 0..1 coordinates.
void QYMatrix4MakeSphereMap(Matrix4* out, const Matrix4* a, const Matrix4* b);

// The inverse by the adjugate. False, with out untouched, unless |det| ≥ 1.1920929e-7.
bool QYMatrix4Invert(const Matrix4* m, Matrix4* out);
// The transpose of the inverse's upper 3 × 3; false, with out untouched, when m is singular.
bool QYMatrix4GetNormalMatrix(const Matrix4* m, Matrix3x4* out);
void QYMatrix4Transpose(const Matrix4* m, Matrix4* out);
void QYMatrix4Lerp(const Matrix4* a, const Matrix4* b, float t, Matrix4* out);
// out = a × b, which transforms by b first, then by a.
void QYMatrix4Multiply(const Matrix4* a, const Matrix4* b, Matrix4* out);
// The same product as QYMatrix4Multiply, bit for bit.
void QYMatrix4Concatenate(const Matrix4* a, const Matrix4* b, Matrix4* out);
void QYMatrix4MultiplyScalar(const Matrix4* a, const Matrix4* b, Matrix4* out);
// The lengths of columns 0, 1 and 2.
void QYMatrix4GetScale(const Matrix4* m, Vector3* out);
// The Euler angles in degrees of a rotation matrix: X in [−90, 90], Z in (−180, 180]. Within
// 89.995 degrees of the poles, or when the matrix has no z turn to read, Y takes the whole turn
// about the vertical and Z is 0.
void QYMatrix4GetEulerDegrees(const Matrix4* m, Vector3* out);

// The transforms divide by nothing. Vector2 takes z as 0 and reads only elements 0, 1, 4, 5, 12
// and 13; w is 1 for points and 0 for directions.
void QYMatrix4TransformVector2(const Matrix4* m, const Vector2* v, float w, Vector2* out);
void QYMatrix4TransformVector3(const Matrix4* m, const Vector3* v, float w, Vector3* out);
void QYMatrix4TransformVector4(const Matrix4* m, const Vector4* v, Vector4* out);
void QYMatrix4TransformVector2Scalar(const Matrix4* m, const Vector2* v, float w, Vector2* out);
void QYMatrix4TransformVector3Scalar(const Matrix4* m, const Vector3* v, float w, Vector3* out);
void QYMatrix4TransformVector4Scalar(const Matrix4* m, const Vector4* v, Vector4* out);
// src[i] to dst[i]; dst may be src.
void QYMatrix4TransformVector2Array(const Matrix4* m, const Vector2* src, float w, uint32_t count,
                                    Vector2* dst);
void QYMatrix4TransformVector3Array(const Matrix4* m, const Vector3* src, float w, uint32_t count,
                                    Vector3* dst);
void QYMatrix4TransformVector4Array(const Matrix4* m, const Vector4* src, uint32_t count, Vector4* dst);
// Bounds of the transformed corners; an empty input gives the empty value.
void QYMatrix4TransformRect2(const Matrix4* m, const Rect2* r, Rect2* out);
void QYMatrix4TransformBox3(const Matrix4* m, const Box3* b, Box3* out);
// The origin as a point, the direction as a direction; the 3D direction is normalised again.
void QYMatrix4TransformRay3(const Matrix4* m, const Ray3* ray, Ray3* out);
void QYMatrix4TransformRay2(const Matrix4* m, const Ray2* ray, Ray2* out);

void QYMatrix3TransformVector3(const Matrix3* m, const Vector3* v, Vector3* out);
void QYMatrix3TransformVector3Array(const Matrix3* m, const Vector3* src, uint32_t count, Vector3* dst);
void QYMatrix3x4SetIdentity(Matrix3x4* out);
// The rotation matrix of q as given, without normalising.
void QYMatrix3x4FromQuaternion(Matrix3x4* out, const Quaternion* q);
void QYMatrix3x4FromScale(Matrix3x4* out, const Vector3* s);
void QYMatrix3x4Lerp(const Matrix3x4* a, const Matrix3x4* b, float t, Matrix3x4* out);
// Three rows of four floats, row r = (column0[r], column1[r], column2[r], 0): how 3 × 3 matrices
// are packed into GPU constants.
void QYMatrix3x4Transpose(const Matrix3x4* m, float out[12]);
// The same nine values, leaving the fourth float of each output row as it was.
void QYMatrix4x3Transpose(const Matrix3x4* m, float out[12]);
// Rebuild two columns from the third and a hint by cross products (x, y and z of the first three
// columns only, nothing normalised). From column 0: column 2 = hint × column 0, column 1 =
// column 0 × column 2. From column 1: column 1 = the vector, column 2 = column 1 × the old
// column 0, column 0 = column 2 × column 1. From column 2: column 0 = column 2 × hint, column 1 =
// column 0 × column 2.
void QYMatrix3x4BasisFromColumn0(Matrix3x4* m, const Vector3* hint);
void QYMatrix3x4BasisFromColumn1(Matrix3x4* m, const Vector3* column1);
void QYMatrix3x4BasisFromColumn2(Matrix3x4* m, const Vector3* hint);
