// Small inline vector steps shared by the matrix, quaternion and ray sources of the platform
// layer; not part of its interface.
#pragma once

#include "platform/QYVector.h"

namespace qymath {

inline Vector3 add(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vector3 subtract(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vector3 scale(const Vector3& v, float k) {
    return {v.x * k, v.y * k, v.z * k};
}

inline float dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A cosine or sine held inside [−1, 1] before acos or asin: rounding can carry a product of unit
// vectors just past ±1, where those answer NaN. NaN passes through.
inline float clampUnit(float c) {
    if (c > 1) return 1;
    if (c < -1) return -1;
    return c;
}

} // namespace qymath
