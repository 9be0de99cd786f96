// Rotation quaternions and Euler angles: conversions from matrices, axis-angle and Euler
// degrees, the Hamilton product, inverse, normalising, slerp and squad, vector rotation and the
// blend of two placements. The records live in QYVector.h.
#pragma once

#include "platform/QYVector.h"

// Euler angles are degrees about x, y and z applied z first, then x, then y: q = qy ⊗ qx ⊗ qz.
// Every function here allows its output to be one of its inputs.

// The rotation of m's upper 3 × 3 (a Matrix4's first 12 floats have the Matrix3x4 layout).
void QYQuaternionFromMatrix(const Matrix3x4* m, Quaternion* out);
// (axis × sin h, cos h) with h half the angle; the axis is used as given, without normalising.
void QYQuaternionFromAxisAngleDegrees(Quaternion* out, const Vector3* axis, float degrees);
void QYQuaternionSetEulerDegrees(Quaternion* out, const Vector3* degrees);
// (q[order[0]] ⊗ q[order[1]]) ⊗ q[order[2]], each letter picking the turn about x, y or z as
// QYComponentIndexTable reads it ("yxz" is QYQuaternionSetEulerDegrees). A letter naming the
// fourth component ('w', 'a', '3') adds no turn; the string ends at a NUL, past which the turn
// about x is used, as for every letter without an entry.
void QYQuaternionSetEulerDegreesOrder(Quaternion* out, const Vector3* degrees, const char* order);
void QYQuaternionGetEulerDegrees(const Quaternion* q, Vector3* out);
// The Hamilton product a ⊗ b: the rotation b, then a.
void QYQuaternionMultiply(const Quaternion* a, const Quaternion* b, Quaternion* out);
// (−x, −y, −z, w) divided by the length: the inverse of a unit quaternion. A zero quaternion
// gives infinities or NaN.
void QYQuaternionInvert(const Quaternion* q, Quaternion* out);
// q scaled to unit length; a length of about 0 (squared length not above 1.1920929e-7) leaves
// out as it was.
void QYQuaternionNormalize(const Quaternion* q, Quaternion* out);
// Spherical interpolation along the shorter arc, a plain linear blend when a and b are within
// a cosine of 0.999; the result is not normalised.
void QYQuaternionSlerp(const Quaternion* a, const Quaternion* b, float t, Quaternion* out);
// slerp(slerp(q0, q1, t), slerp(q2, q3, t), 2t(1 − t)).
void QYQuaternionSquad(const Quaternion* q0, const Quaternion* q1, const Quaternion* q2, const Quaternion* q3,
                       float t, Quaternion* out);
// v rotated by a unit q; the 2D form takes z as 0, the 4D form copies w.
void QYQuaternionRotateVector3(const Quaternion* q, const Vector3* v, Vector3* out);
void QYQuaternionRotateVector2(const Quaternion* q, const Vector2* v, Vector2* out);
void QYQuaternionRotateVector4(const Quaternion* q, const Vector4* v, Vector4* out);
// The rotations by slerp, scale and translation linearly.
void QYTransform3Lerp(const Transform3* a, const Transform3* b, float t, Transform3* out);
