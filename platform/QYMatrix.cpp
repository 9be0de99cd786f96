// Matrix construction, inverse and read-back in plain floats, and the SSE kernels. Each kernel
// sums its column products in the same order as its plain-float twin (column 0 first), so the
// two agree unless the compiler fuses multiply and add in one of them. Loads and stores are
// unaligned and never touch a float past the end of a record.
#include "platform/QYMatrix.h"

#include "platform/QYMathInline.h"
#include "platform/QYQuaternion.h"

#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
// QY_MATRIX_SSE chooses which definitions of Multiply, Concatenate and the vector transforms are
// compiled below. x64 always has SSE, so _M_X64 turns the kernels on even where __SSE__ is not
// defined.
#define QY_MATRIX_SSE 1
#endif

// The memcpy in FromColumns, the unaligned column loads and every c * 4 + r index rely on these
// records being packed floats with no padding: 16, 9 and 12 floats.
static_assert(sizeof(Matrix4) == 64 && sizeof(Matrix3) == 36 && sizeof(Matrix3x4) == 48);
static_assert(sizeof(Quaternion) == 16 && sizeof(Transform3) == 40);

namespace {

// Invert rejects a determinant smaller than this in size, and GetEulerDegrees treats element 1 as
// zero below it.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kRadiansToDegrees = 57.295776f;
// An x turn this close to ±90 degrees counts as a pole, and GetEulerDegrees then reads the whole
// turn as y.
constexpr float kGimbalDegrees = 89.995f;
// Below this cos x (x beyond about ±89.94 degrees) the flattened axis is too short to tell a
// half turn about z from none.
constexpr float kHalfTurnMinimumCosX = 1e-3f;

// Columns start 4 floats apart, and only rows 0 to 2 are taken. For example, column 3 of a Matrix4
// is elements 12, 13 and 14, the translation.
Vector3 column3(const Matrix4& m, int c) {
    return {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]};
}

// Matrix3x4 pads each of its three columns to four floats, so the same stride holds; c must be 0,
// 1 or 2.
Vector3 column3(const Matrix3x4& m, int c) {
    return {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]};
}

// The fourth float of the column is left as it was.
void setColumn3(Matrix3x4& m, int c, const Vector3& v) {
    m.m[c * 4] = v.x;
    m.m[c * 4 + 1] = v.y;
    m.m[c * 4 + 2] = v.z;
}

// The columns of the rotation matrix of q, which is not normalised first.
void rotationColumns(const Quaternion& q, Vector3 columns[3]) {
    // The formula assumes x² + y² + z² + w² = 1. Worked: a quarter turn about z, q = (0, 0,
    // 0.7071, 0.7071), gives column 0 = (0, 1, 0) and column 1 = (−1, 0, 0).
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    columns[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    columns[1] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    columns[2] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

// The length rule of the vector functions: 0 unless the squared length is positive.
Vector3 normalized(const Vector3& v) {
    // A degenerate input gives the zero vector, which then flows into callers such as LookAt and
    // MakeSphereMap.
    Vector3 unit;
    QYVector3Normalize(&v, &unit);
    return unit;
}

#if QY_MATRIX_SSE

// Each column of a Matrix4 sits in one register, so a matrix times a vector costs four broadcasts,
// four multiplies and three adds.
struct Columns {
    __m128 c0, c1, c2, c3;
};

Columns loadColumns(const Matrix4* m) {
    return {_mm_loadu_ps(m->m), _mm_loadu_ps(m->m + 4), _mm_loadu_ps(m->m + 8), _mm_loadu_ps(m->m + 12)};
}

// x·column0 + y·column1 + z·column2 + w·column3, summed from column 0 on.
__m128 combine(const Columns& m, float x, float y, float z, float w) {
    __m128 r = _mm_mul_ps(m.c0, _mm_set1_ps(x));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, _mm_set1_ps(y)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c2, _mm_set1_ps(z)));
    return _mm_add_ps(r, _mm_mul_ps(m.c3, _mm_set1_ps(w)));
}

// The x and y of columns 0, 1 and 3 (elements 0, 1, 4, 5, 12, 13), each in the low half.
struct Columns2 {
    __m128 c0, c1, c3;
};

// _mm_loadl_pi reads exactly two floats into the low half and the high half is zero, so the 2D
// path reads only the elements it uses.
__m128 loadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

// Column 2 is skipped because the Vector2 transforms take z as 0.
Columns2 loadColumns2(const Matrix4* m) {
    return {loadPair(m->m), loadPair(m->m + 4), loadPair(m->m + 12)};
}

__m128 combine2(const Columns2& m, float x, float y, float w) {
    __m128 r = _mm_mul_ps(m.c0, _mm_set1_ps(x));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, _mm_set1_ps(y)));
    return _mm_add_ps(r, _mm_mul_ps(m.c3, _mm_set1_ps(w)));
}

// Only the low two lanes (8 bytes) are written, so storing into an array element never reaches the
// next Vector2.
void storeVector2(Vector2* out, __m128 r) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), r);
}

// x and y go out as a pair, and lane 2 is moved down and stored alone. A 16-byte store would write
// into the next Vector3 of an array.
void storeVector3(Vector3* out, __m128 r) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), r);
    _mm_store_ss(&out->z, _mm_movehl_ps(r, r));
}

// Every column of b is read before out is written.
void multiplyKernel(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    // Column c of the product is a's columns weighted by column c of b. a is loaded and every
    // result is computed before the first store.
    const Columns columns = loadColumns(a);
    __m128 result[4];
    for (int c = 0; c < 4; c++) {
        const float* k = b->m + c * 4;
        result[c] = combine(columns, k[0], k[1], k[2], k[3]);
    }
    for (int c = 0; c < 4; c++)
        _mm_storeu_ps(out->m + c * 4, result[c]);
}

#endif

} // namespace

void QYMatrix4SetIdentity(Matrix4* out) {
    *out = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

void QYMatrix4FromColumns(Matrix4* out, const Vector4* c0, const Vector4* c1, const Vector4* c2,
                          const Vector4* c3) {
    // The columns are gathered in a local array first, so out may be any of the inputs. Vector4
    // being four packed floats makes them land as columns 0 to 3.
    const Vector4 columns[4] = {*c0, *c1, *c2, *c3};
    std::memcpy(out->m, columns, sizeof columns);
}

// Column 2 is all zero, so any input z is dropped. Worked: r with x0 = 2, y0 = 3, x1 = 6, y1 = 8
// maps (1, 1) to (1·4 + 2, 1·5 + 3) = (6, 8).
void QYMatrix4FromRect(Matrix4* out, const Rect2* r) {
    *out = {{r->x1 - r->x0, 0, 0, 0, 0, r->y1 - r->y0, 0, 0, 0, 0, 0, 0, r->x0, r->y0, 0, 1}};
}

void QYMatrix4FromTransform(Matrix4* out, const Quaternion* rotation, const Vector3* scale,
                            const Vector3* translation) {
    // The missing-argument defaults are filled in here, so both branches read only s and t.
    const Vector3 s = scale ? *scale : Vector3{1, 1, 1};
    const Vector3 t = translation ? *translation : Vector3{0, 0, 0};
    Matrix4 result;
    // Each rotation column is scaled by its own scale component (rotation × diag(s)), and the
    // translation fills column 3. Worked: no rotation, s = (2, 3, 4) and t = (5, 0, 0) map the
    // point (1, 1, 1) to (7, 3, 4).
    if (rotation) {
        Vector3 axes[3];
        rotationColumns(*rotation, axes);
        const Vector3 x = qymath::scale(axes[0], s.x), y = qymath::scale(axes[1], s.y),
                      z = qymath::scale(axes[2], s.z);
        result = {{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1}};
    } else {
        result = {{s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, t.x, t.y, t.z, 1}};
    }
    *out = result;
}

void QYMatrix4FromTransformCylindrical(Matrix4* out, const Quaternion* rotation, const Vector3* scale,
                                       const Vector3* translation, int cylindrical) {
    // With no translation there is nothing to convert, so the plain path is taken.
    if (!cylindrical || !translation) {
        QYMatrix4FromTransform(out, rotation, scale, translation);
        return;
    }
    Vector3 cartesian;
    // The converted translation goes into a local, and the caller's vector is not changed.
    QYVector3CylindricalToCartesian(&cartesian, translation);
    QYMatrix4FromTransform(out, rotation, scale, &cartesian);
}

void QYQuaternionFromEulerDegrees(Matrix4* out, const Vector3* degrees) {
    Quaternion q;
    // Scale and translation are null, so the result is the pure rotation with column 3 = (0, 0, 0,
    // 1).
    QYQuaternionSetEulerDegrees(&q, degrees);
    QYMatrix4FromTransform(out, &q, nullptr, nullptr);
}

void QYMatrix4FromLookAt(Matrix4* out, const Vector3* eye, const Vector3* target, const Vector3* up) {
    // z points from target back to eye, so −z looks at target. x = up × z and y = z × x make an
    // orthogonal basis even when up is not perpendicular to the view. If up is parallel to the
    // view or eye equals target, the cross products give zero axes.
    const Vector3 z = normalized(qymath::subtract(*eye, *target));
    const Vector3 x = normalized(qymath::cross(*up, z));
    const Vector3 y = normalized(qymath::cross(z, x));
    *out = {{x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, eye->x, eye->y, eye->z, 1}};
}

void QYMatrix4MakeSphereMap(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    Matrix4 m;
    // The combined rotation's columns are normalised to strip any scale.
    QYMatrix4Multiply(a, b, &m);
    for (int c = 0; c < 3; c++) {
        const Vector3 unit = normalized(column3(m, c));
        m.m[c * 4] = unit.x;
        m.m[c * 4 + 1] = unit.y;
        m.m[c * 4 + 2] = unit.z;
    }
    // Column 3 becomes (0.5, 0.5, 0, 1), and multiplying by half afterwards halves the input
    // first. Worked with no rotation: the normal (1, 0, 0) goes to (0.5, 0, 0), then to (1, 0.5,
    // 0).
    m.m[12] = 0.5f;
    m.m[13] = 0.5f;
    m.m[14] = 0;
    m.m[15] = 1;
    const Matrix4 half = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}};
    QYMatrix4Multiply(&m, &half, out);
}

bool QYMatrix4Invert(const Matrix4* m, Matrix4* out) {
    // e(r, c) is row r, column c. The 2 × 2 minors of rows 0-1 (s) and rows 2-3 (c) give the
    // determinant by the Laplace expansion and every cofactor.
    const float* e = m->m;
    // Storage is column-major, so row r, column c is element c * 4 + r.
    auto at = [e](int r, int c) { return e[c * 4 + r]; };
    const float s0 = at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1);
    const float s1 = at(0, 0) * at(1, 2) - at(1, 0) * at(0, 2);
    const float s2 = at(0, 0) * at(1, 3) - at(1, 0) * at(0, 3);
    const float s3 = at(0, 1) * at(1, 2) - at(1, 1) * at(0, 2);
    const float s4 = at(0, 1) * at(1, 3) - at(1, 1) * at(0, 3);
    const float s5 = at(0, 2) * at(1, 3) - at(1, 2) * at(0, 3);
    const float c5 = at(2, 2) * at(3, 3) - at(3, 2) * at(2, 3);
    const float c4 = at(2, 1) * at(3, 3) - at(3, 1) * at(2, 3);
    const float c3 = at(2, 1) * at(3, 2) - at(3, 1) * at(2, 2);
    const float c2 = at(2, 0) * at(3, 3) - at(3, 0) * at(2, 3);
    const float c1 = at(2, 0) * at(3, 2) - at(3, 0) * at(2, 2);
    const float c0 = at(2, 0) * at(3, 1) - at(3, 0) * at(2, 1);
    // Worked: for the identity, s0 = c5 = 1 and every other minor is 0, so det = 1.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written so that NaN fails too.
    if (!(std::fabs(det) >= kEpsilon)) return false;
    // One division, then the factor multiplies all sixteen cofactors.
    const float k = 1 / det;
    // The whole inverse is computed from m before out is written, and nothing is written when the
    // determinant test fails.
    const float inverse[4][4] = {
        {(at(1, 1) * c5 - at(1, 2) * c4 + at(1, 3) * c3) * k,
         (-at(0, 1) * c5 + at(0, 2) * c4 - at(0, 3) * c3) * k,
         (at(3, 1) * s5 - at(3, 2) * s4 + at(3, 3) * s3) * k,
         (-at(2, 1) * s5 + at(2, 2) * s4 - at(2, 3) * s3) * k},
        {(-at(1, 0) * c5 + at(1, 2) * c2 - at(1, 3) * c1) * k,
         (at(0, 0) * c5 - at(0, 2) * c2 + at(0, 3) * c1) * k,
         (-at(3, 0) * s5 + at(3, 2) * s2 - at(3, 3) * s1) * k,
         (at(2, 0) * s5 - at(2, 2) * s2 + at(2, 3) * s1) * k},
        {(at(1, 0) * c4 - at(1, 1) * c2 + at(1, 3) * c0) * k,
         (-at(0, 0) * c4 + at(0, 1) * c2 - at(0, 3) * c0) * k,
         (at(3, 0) * s4 - at(3, 1) * s2 + at(3, 3) * s0) * k,
         (-at(2, 0) * s4 + at(2, 1) * s2 - at(2, 3) * s0) * k},
        {(-at(1, 0) * c3 + at(1, 1) * c1 - at(1, 2) * c0) * k,
         (at(0, 0) * c3 - at(0, 1) * c1 + at(0, 2) * c0) * k,
         (-at(3, 0) * s3 + at(3, 1) * s1 - at(3, 2) * s0) * k,
         (at(2, 0) * s3 - at(2, 1) * s1 + at(2, 2) * s0) * k},
    };
    // inverse[r][c] is row r, column c of the result.
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++)
            out->m[c * 4 + r] = inverse[r][c];
    }
    return true;
}

bool QYMatrix4GetNormalMatrix(const Matrix4* m, Matrix3x4* out) {
    Matrix4 inverse;
    if (!QYMatrix4Invert(m, &inverse)) return false;
    // Zero-initialised so the fourth float of each column is 0. Worked: m = diag(2, 4, 1, 1) gives
    // diag(0.5, 0.25, 1).
    Matrix3x4 result = {};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++)
            result.m[c * 4 + r] = inverse.m[r * 4 + c];
    }
    *out = result;
    return true;
}

void QYMatrix4Transpose(const Matrix4* m, Matrix4* out) {
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++)
            out->m[c * 4 + r] = m->m[r * 4 + c];
    }
}

// Worked: a = 2, b = 6 and t = 0.25 give (6 − 2)·0.25 + 2 = 3.
void QYMatrix4Lerp(const Matrix4* a, const Matrix4* b, float t, Matrix4* out) {
    for (int i = 0; i < 16; i++)
        out->m[i] = (b->m[i] - a->m[i]) * t + a->m[i];
}

void QYMatrix4MultiplyScalar(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    Matrix4 result;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            // Row r of a (elements r, 4 + r, 8 + r, 12 + r) is dotted with column c of b, starting
            // from k = 0 as combine does. result is a local, so out is written only at the end.
            float sum = a->m[r] * b->m[c * 4];
            for (int k = 1; k < 4; k++)
                sum += a->m[k * 4 + r] * b->m[c * 4 + k];
            result.m[c * 4 + r] = sum;
        }
    }
    *out = result;
}

#if QY_MATRIX_SSE

void QYMatrix4Multiply(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    multiplyKernel(a, b, out);
}

void QYMatrix4Concatenate(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    multiplyKernel(a, b, out);
}

void QYMatrix4TransformVector2(const Matrix4* m, const Vector2* v, float w, Vector2* out) {
    storeVector2(out, combine2(loadColumns2(m), v->x, v->y, w));
}

void QYMatrix4TransformVector3(const Matrix4* m, const Vector3* v, float w, Vector3* out) {
    // combine also produces the w lane, and storeVector3 drops it.
    storeVector3(out, combine(loadColumns(m), v->x, v->y, v->z, w));
}

void QYMatrix4TransformVector4(const Matrix4* m, const Vector4* v, Vector4* out) {
    _mm_storeu_ps(&out->x, combine(loadColumns(m), v->x, v->y, v->z, v->w));
}

void QYMatrix4TransformVector2Array(const Matrix4* m, const Vector2* src, float w, uint32_t count,
                                    Vector2* dst) {
    // The columns are loaded once for the whole array. Each src[i] is read into scalars before
    // dst[i] is stored.
    const Columns2 columns = loadColumns2(m);
    for (uint32_t i = 0; i < count; i++)
        storeVector2(&dst[i], combine2(columns, src[i].x, src[i].y, w));
}

void QYMatrix4TransformVector3Array(const Matrix4* m, const Vector3* src, float w, uint32_t count,
                                    Vector3* dst) {
    const Columns columns = loadColumns(m);
    for (uint32_t i = 0; i < count; i++)
        storeVector3(&dst[i], combine(columns, src[i].x, src[i].y, src[i].z, w));
}

void QYMatrix4TransformVector4Array(const Matrix4* m, const Vector4* src, uint32_t count, Vector4* dst) {
    const Columns columns = loadColumns(m);
    for (uint32_t i = 0; i < count; i++)
        _mm_storeu_ps(&dst[i].x, combine(columns, src[i].x, src[i].y, src[i].z, src[i].w));
}

#else

// Without SSE the kernels are their plain-float twins.
void QYMatrix4Multiply(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    QYMatrix4MultiplyScalar(a, b, out);
}

void QYMatrix4Concatenate(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    QYMatrix4MultiplyScalar(a, b, out);
}

void QYMatrix4TransformVector2(const Matrix4* m, const Vector2* v, float w, Vector2* out) {
    QYMatrix4TransformVector2Scalar(m, v, w, out);
}

void QYMatrix4TransformVector3(const Matrix4* m, const Vector3* v, float w, Vector3* out) {
    QYMatrix4TransformVector3Scalar(m, v, w, out);
}

void QYMatrix4TransformVector4(const Matrix4* m, const Vector4* v, Vector4* out) {
    QYMatrix4TransformVector4Scalar(m, v, out);
}

void QYMatrix4TransformVector2Array(const Matrix4* m, const Vector2* src, float w, uint32_t count,
                                    Vector2* dst) {
    for (uint32_t i = 0; i < count; i++)
        QYMatrix4TransformVector2Scalar(m, &src[i], w, &dst[i]);
}

void QYMatrix4TransformVector3Array(const Matrix4* m, const Vector3* src, float w, uint32_t count,
                                    Vector3* dst) {
    for (uint32_t i = 0; i < count; i++)
        QYMatrix4TransformVector3Scalar(m, &src[i], w, &dst[i]);
}

void QYMatrix4TransformVector4Array(const Matrix4* m, const Vector4* src, uint32_t count, Vector4* dst) {
    for (uint32_t i = 0; i < count; i++)
        QYMatrix4TransformVector4Scalar(m, &src[i], &dst[i]);
}

#endif

void QYMatrix4TransformVector2Scalar(const Matrix4* m, const Vector2* v, float w, Vector2* out) {
    const float* e = m->m;
    const float x = v->x, y = v->y;
    // The z term is absent because z is taken as 0. Elements 2, 3 and 6 onward are never read.
    out->x = x * e[0] + y * e[4] + w * e[12];
    out->y = x * e[1] + y * e[5] + w * e[13];
}

void QYMatrix4TransformVector3Scalar(const Matrix4* m, const Vector3* v, float w, Vector3* out) {
    const float* e = m->m;
    const float x = v->x, y = v->y, z = v->z;
    // Built in a local, so out may be v.
    const Vector3 result = {x * e[0] + y * e[4] + z * e[8] + w * e[12],
                            x * e[1] + y * e[5] + z * e[9] + w * e[13],
                            x * e[2] + y * e[6] + z * e[10] + w * e[14]};
    *out = result;
}

void QYMatrix4TransformVector4Scalar(const Matrix4* m, const Vector4* v, Vector4* out) {
    const float* e = m->m;
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    const Vector4 result = {
        x * e[0] + y * e[4] + z * e[8] + w * e[12], x * e[1] + y * e[5] + z * e[9] + w * e[13],
        x * e[2] + y * e[6] + z * e[10] + w * e[14], x * e[3] + y * e[7] + z * e[11] + w * e[15]};
    *out = result;
}

void QYMatrix4GetScale(const Matrix4* m, Vector3* out) {
    const Vector3 x = column3(*m, 0), y = column3(*m, 1), z = column3(*m, 2);
    *out = {QYVector3Length(&x), QYVector3Length(&y), QYVector3Length(&z)};
}

void QYMatrix4GetEulerDegrees(const Matrix4* m, Vector3* out) {
    const float* e = m->m;
    // For a turn about x alone by 30 degrees, column 2 is (0, −0.5, 0.866), so −e[9] = 0.5 and x =
    // 30.
    const float x = std::asin(qymath::clampUnit(-e[9])) * kRadiansToDegrees;
    if (std::fabs(x) < kGimbalDegrees) {
        // f is the rotated −z axis flattened onto the ground plane (its length is cos x), and
        // c = cos z.
        const Vector3 flat = {-e[8], 0, -e[10]};
        // When cos x > 0, f has unit length in the ground plane.
        const Vector3 f = normalized(flat);
        const float c = e[2] * f.x - e[0] * f.z;
        // Element 1 is cos x · sin z; near 0 it means no z turn only while cos z > 0. A half turn
        // about z also leaves it at 0 and is read by the general branch, wherever cos x is large
        // enough for f to have a direction.
        const bool halfTurn = c < 0 && QYVector3Length(&flat) >= kHalfTurnMinimumCosX;
        if (std::fabs(e[1]) >= kEpsilon || halfTurn) {
            // acos gives only the size of the z turn; element 1 has the sign of z (cos x > 0).
            float z = std::acos(qymath::clampUnit(c)) * kRadiansToDegrees;
            // acos tops out at 180, and the z < 180 test keeps a half turn positive, so Z lies in
            // (−180, 180]. Worked: e[1] < 0 with c = 0 gives z = 90, then −90.
            if (e[1] < 0 && z < 180.0f) z = -z;
            // y is the turn of f about the vertical. Its flattened length is cos x > 0, so f has a
            // direction for every z, including near ±90, where the rotated x axis stands upright
            // and has none on the ground plane to measure.
            const Vector3 back = {0, 0, -1}, up = {0, 1, 0};
            *out = {x, QYVector3AngleAroundAxis(&f, &back, &up), z};
            return;
        }
    }
    // At the poles the y and z turns share one axis, and with no z turn to read the whole turn is
    // taken as y.
    float y = std::acos(qymath::clampUnit(e[0])) * kRadiansToDegrees;
    if (e[2] >= 0) y = -y;
    *out = {x, y, 0};
}

void QYMatrix4TransformRect2(const Matrix4* m, const Rect2* r, Rect2* out) {
    // An empty input is never run through the matrix; the empty value is returned as is.
    if (QYRect2IsEmpty(r)) {
        *out = QYRect2EmptyValue;
        return;
    }
    Vector2 corners[4];
    QYRect2GetCorners(r, corners);
    // bounds starts empty and grows by each transformed corner. Under a rotation the result is the
    // axis-aligned box around the turned rectangle, so a unit square turned 45 degrees gives
    // bounds about 1.414 wide.
    Rect2 bounds = QYRect2EmptyValue;
    for (const Vector2& corner : corners) {
        Vector2 p;
        // w = 1 so the translation applies to every corner.
        QYMatrix4TransformVector2(m, &corner, 1, &p);
        QYRect2IncludePoint(&bounds, &p, &bounds);
    }
    *out = bounds;
}

void QYMatrix4TransformBox3(const Matrix4* m, const Box3* b, Box3* out) {
    if (QYBox3IsEmpty(b)) {
        *out = QYBox3EmptyValue;
        return;
    }
    Vector3 corners[8];
    QYBox3GetCorners(b, corners);
    // All eight corners are included, so rotation and translation are both covered.
    Box3 bounds = QYBox3EmptyValue;
    for (const Vector3& corner : corners) {
        Vector3 p;
        QYMatrix4TransformVector3(m, &corner, 1, &p);
        QYBox3IncludePoint(&bounds, &p, &bounds);
    }
    *out = bounds;
}

void QYMatrix4TransformRay3(const Matrix4* m, const Ray3* ray, Ray3* out) {
    const Vector3 origin = {ray->originX, ray->originY, ray->originZ};
    const Vector3 direction = {ray->directionX, ray->directionY, ray->directionZ};
    Vector3 o, d;
    QYMatrix4TransformVector3(m, &origin, 1, &o);
    // w = 0 drops the translation. The in-place normalise leaves a zero direction at zero.
    QYMatrix4TransformVector3(m, &direction, 0, &d);
    QYVector3Normalize(&d, &d);
    *out = {o.x, o.y, o.z, d.x, d.y, d.z};
}

void QYMatrix4TransformRay2(const Matrix4* m, const Ray2* ray, Ray2* out) {
    const Vector2 origin = {ray->originX, ray->originY};
    const Vector2 direction = {ray->directionX, ray->directionY};
    Vector2 o, d;
    QYMatrix4TransformVector2(m, &origin, 1, &o);
    // This direction is not normalised, so any scale in m shows in its length.
    QYMatrix4TransformVector2(m, &direction, 0, &d);
    *out = {o.x, o.y, d.x, d.y};
}

// Matrix3 columns are 3 floats apart, not 4 as in Matrix3x4. The result is built in a local, so
// out may be v.
void QYMatrix3TransformVector3(const Matrix3* m, const Vector3* v, Vector3* out) {
    const float* e = m->m;
    const float x = v->x, y = v->y, z = v->z;
    const Vector3 result = {x * e[0] + y * e[3] + z * e[6], x * e[1] + y * e[4] + z * e[7],
                            x * e[2] + y * e[5] + z * e[8]};
    *out = result;
}

// Each element goes through the single-vector transform, which finishes reading src[i] before
// writing dst[i].
void QYMatrix3TransformVector3Array(const Matrix3* m, const Vector3* src, uint32_t count, Vector3* dst) {
    for (uint32_t i = 0; i < count; i++)
        QYMatrix3TransformVector3(m, &src[i], &dst[i]);
}

void QYMatrix3x4SetIdentity(Matrix3x4* out) {
    *out = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
}

void QYMatrix3x4FromQuaternion(Matrix3x4* out, const Quaternion* q) {
    Vector3 axes[3];
    rotationColumns(*q, axes);
    // Zero-initialised so the padding float of each column is 0.
    Matrix3x4 result = {};
    for (int c = 0; c < 3; c++)
        setColumn3(result, c, axes[c]);
    *out = result;
}

void QYMatrix3x4FromScale(Matrix3x4* out, const Vector3* s) {
    *out = {{s->x, 0, 0, 0, 0, s->y, 0, 0, 0, 0, s->z, 0}};
}

void QYMatrix3x4Lerp(const Matrix3x4* a, const Matrix3x4* b, float t, Matrix3x4* out) {
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            const int i = c * 4 + r;
            out->m[i] = (b->m[i] - a->m[i]) * t + a->m[i];
        }
        // The padding float is set to 0 whatever a and b hold.
        out->m[c * 4 + 3] = 0;
    }
}

void QYMatrix3x4Transpose(const Matrix3x4* m, float out[12]) {
    QYMatrix4x3Transpose(m, out);
    // The copy leaves floats 3, 7 and 11 as they were, so they are zeroed here.
    out[3] = 0;
    out[7] = 0;
    out[11] = 0;
}

void QYMatrix4x3Transpose(const Matrix3x4* m, float out[12]) {
    // Row r of the output starts at r * 4 and holds column c's element r at position c.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            out[r * 4 + c] = m->m[c * 4 + r];
    }
}

void QYMatrix3x4BasisFromColumn0(Matrix3x4* m, const Vector3* hint) {
    const Vector3 c0 = column3(*m, 0);
    // Column 2 is computed first because column 1 needs it. Worked: column 0 = (1, 0, 0) and hint
    // = (0, 1, 0) give column 2 = (0, 0, −1), then column 1 = (0, 1, 0). A hint parallel to column
    // 0 zeroes both columns.
    const Vector3 c2 = qymath::cross(*hint, c0);
    setColumn3(*m, 2, c2);
    setColumn3(*m, 1, qymath::cross(c0, c2));
}

void QYMatrix3x4BasisFromColumn1(Matrix3x4* m, const Vector3* column1) {
    const Vector3 c1 = *column1;
    // The old column 0 is read here, before it is overwritten at the end.
    const Vector3 c2 = qymath::cross(c1, column3(*m, 0));
    setColumn3(*m, 1, c1);
    setColumn3(*m, 2, c2);
    setColumn3(*m, 0, qymath::cross(c2, c1));
}

void QYMatrix3x4BasisFromColumn2(Matrix3x4* m, const Vector3* hint) {
    const Vector3 c2 = column3(*m, 2);
    // Worked: column 2 = (0, 0, 1) and hint = (0, 1, 0) give column 0 = (−1, 0, 0), then column 1
    // = (0, 1, 0).
    const Vector3 c0 = qymath::cross(c2, *hint);
    setColumn3(*m, 0, c0);
    setColumn3(*m, 1, qymath::cross(c0, c2));
}
