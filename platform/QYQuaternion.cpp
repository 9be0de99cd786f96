// Quaternion arithmetic in plain floats. Results are formed in locals and written last, so an
// output may be one of the inputs.
#include "platform/QYQuaternion.h"

#include "platform/QYMathInline.h"
#include "platform/QYMatrix.h"

#include <cmath>

namespace {

// Normalize's floor on the squared length: at or below it nothing is written, rather than dividing
// by a length near 0.
constexpr float kEpsilon = 1.1920929e-7f;
// Degrees times this give half the angle in radians: 90 degrees gives about 0.785, whose sine and
// cosine are both about 0.707.
constexpr float kHalfRadiansPerDegree = 0.008726647f;
// Above this cosine Slerp blends linearly, since theta nears 0 and 1/sin theta grows without
// bound.
constexpr float kLinearThreshold = 0.999f;

// The turns about x, y and z of Euler angles, and no turn for a fourth component.
void axisTurns(const Vector3& degrees, Quaternion turns[4]) {
    const float hx = degrees.x * kHalfRadiansPerDegree, hy = degrees.y * kHalfRadiansPerDegree,
                hz = degrees.z * kHalfRadiansPerDegree;
    turns[0] = {std::sin(hx), 0, 0, std::cos(hx)};
    turns[1] = {0, std::sin(hy), 0, std::cos(hy)};
    turns[2] = {0, 0, std::sin(hz), std::cos(hz)};
    turns[3] = {0, 0, 0, 1};
}

// Hamilton product with w last: a 90-degree turn about z, (0, 0, 0.707, 0.707), times itself gives
// (0, 0, 1, 0), a half turn.
Quaternion product(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// v + 2w(u × v) + 2u × (u × v) is q v q⁻¹ expanded for a unit q, two cross products and no matrix;
// a non-unit q gives no pure rotation.
Vector3 rotate(const Quaternion& q, const Vector3& v) {
    const Vector3 u = {q.x, q.y, q.z};
    const Vector3 uv = qymath::cross(u, v);
    const Vector3 uuv = qymath::cross(u, uv);
    return qymath::add(v, qymath::add(qymath::scale(uv, 2 * q.w), qymath::scale(uuv, 2)));
}

} // namespace

void QYQuaternionFromMatrix(const Matrix3x4* m, Quaternion* out) {
    const float* e = m->m;
    float s;
    Quaternion q;
    // The diagonal's signs pick which component comes from s, and each branch's tests keep s at
    // least 1; the identity takes this branch with s = 4.
    if (e[10] >= 0) {
        if (e[0] >= -e[5]) {
            s = 1 + e[0] + e[5] + e[10];
            q = {e[6] - e[9], e[8] - e[2], e[1] - e[4], s};
        } else {
            s = 1 - e[0] - e[5] + e[10];
            q = {e[2] + e[8], e[6] + e[9], s, e[1] - e[4]};
        }
    } else if (e[0] > e[5]) {
        s = 1 + e[0] - e[5] - e[10];
        q = {s, e[1] + e[4], e[2] + e[8], e[6] - e[9]};
    } else {
        s = 1 - e[0] + e[5] - e[10];
        q = {e[1] + e[4], s, e[6] + e[9], e[8] - e[2]};
    }
    // Since s ≥ 1 the root is real and nonzero; for the identity k = 0.25 turns q = (0, 0, 0, 4)
    // into (0, 0, 0, 1).
    const float k = 0.5f / std::sqrt(s);
    *out = {q.x * k, q.y * k, q.z * k, q.w * k};
}

void QYQuaternionFromAxisAngleDegrees(Quaternion* out, const Vector3* axis, float degrees) {
    const float h = degrees * kHalfRadiansPerDegree;
    const float s = std::sin(h);
    *out = {axis->x * s, axis->y * s, axis->z * s, std::cos(h)};
}

void QYQuaternionSetEulerDegrees(Quaternion* out, const Vector3* degrees) {
    QYQuaternionSetEulerDegreesOrder(out, degrees, "yxz");
}

void QYQuaternionSetEulerDegreesOrder(Quaternion* out, const Vector3* degrees, const char* order) {
    Quaternion turns[4];
    axisTurns(*degrees, turns);
    int picks[3];
    bool ended = false;
    for (int i = 0; i < 3; i++) {
        // Past the NUL nothing more is read, so a short order string stays inside its bytes.
        const unsigned char letter = ended ? 0 : static_cast<unsigned char>(order[i]);
        if (letter == 0) ended = true;
        // Bytes of 128 and above skip the table and pick index 0.
        picks[i] = letter < 128 ? QYComponentIndexTable[letter] : 0;
    }
    *out = product(product(turns[picks[0]], turns[picks[1]]), turns[picks[2]]);
}

// The angles come from a rotation-only Matrix4 built with NULL for the other two parts, so they
// follow QYMatrix4GetEulerDegrees' conventions.
void QYQuaternionGetEulerDegrees(const Quaternion* q, Vector3* out) {
    Matrix4 m;
    QYMatrix4FromTransform(&m, q, nullptr, nullptr);
    QYMatrix4GetEulerDegrees(&m, out);
}

void QYQuaternionMultiply(const Quaternion* a, const Quaternion* b, Quaternion* out) {
    *out = product(*a, *b);
}

// Dividing by the length rather than its square makes q times this result (0, 0, 0, |q|), equal to
// 1 only when |q| is.
void QYQuaternionInvert(const Quaternion* q, Quaternion* out) {
    const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    *out = {-q->x / length, -q->y / length, -q->z / length, q->w / length};
}

void QYQuaternionNormalize(const Quaternion* q, Quaternion* out) {
    const float d = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // A NaN d would also fail the next test, so it is copied here rather than leaving out
    // untouched; d of exactly 1 skips the division.
    if (d == 1 || std::isnan(d)) {
        *out = *q;
    } else if (d > kEpsilon) {
        const float length = std::sqrt(d);
        *out = {q->x / length, q->y / length, q->z / length, q->w / length};
    }
}

void QYQuaternionSlerp(const Quaternion* a, const Quaternion* b, float t, Quaternion* out) {
    float c = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
    float sign = 1;
    // q and −q are the same rotation, so flipping b's weight for a negative dot takes the shorter
    // arc; a NaN dot also lands here.
    if (!(c >= 0)) {
        c = -c;
        sign = -1;
    }
    float wa, wb;
    if (c > kLinearThreshold) {
        wa = 1 - t;
        wb = sign * t;
    } else {
        // For c = 0, theta = π/2 and k = 1, so t = 0.5 gives both weights sin(π/4), about 0.707.
        const float theta = std::acos(c);
        const float k = 1 / std::sin(theta);
        wa = std::sin(theta * (1 - t)) * k;
        wb = sign * std::sin(theta * t) * k;
    }
    *out = {a->x * wa + b->x * wb, a->y * wa + b->y * wb, a->z * wa + b->z * wb, a->w * wa + b->w * wb};
}

void QYQuaternionSquad(const Quaternion* q0, const Quaternion* q1, const Quaternion* q2, const Quaternion* q3,
                       float t, Quaternion* out) {
    Quaternion first, second;
    QYQuaternionSlerp(q0, q1, t, &first);
    QYQuaternionSlerp(q2, q3, t, &second);
    // The weight 2t(1 − t) is 0 at both ends and 0.5 at t = 0.5, so the curve runs from q0 to q1
    // and bends towards the q2-q3 slerp between.
    QYQuaternionSlerp(&first, &second, 2 * t * (1 - t), out);
}

void QYQuaternionRotateVector3(const Quaternion* q, const Vector3* v, Vector3* out) {
    *out = rotate(*q, *v);
}

void QYQuaternionRotateVector2(const Quaternion* q, const Vector2* v, Vector2* out) {
    // The result's z is dropped, so a rotation tilting v out of the plane shortens it.
    const Vector3 r = rotate(*q, {v->x, v->y, 0});
    *out = {r.x, r.y};
}

void QYQuaternionRotateVector4(const Quaternion* q, const Vector4* v, Vector4* out) {
    const Vector3 r = rotate(*q, {v->x, v->y, v->z});
    *out = {r.x, r.y, r.z, v->w};
}

void QYTransform3Lerp(const Transform3* a, const Transform3* b, float t, Transform3* out) {
    Transform3 result;
    QYQuaternionSlerp(&a->rotation, &b->rotation, t, &result.rotation);
    const Vector3 scale = qymath::subtract(b->scale, a->scale);
    const Vector3 translation = qymath::subtract(b->translation, a->translation);
    // Scale and translation are a + t(b − a): t = 0.5 between translations (0, 0, 0) and (2, 4, 0)
    // gives (1, 2, 0).
    result.scale = qymath::add(qymath::scale(scale, t), a->scale);
    result.translation = qymath::add(qymath::scale(translation, t), a->translation);
    *out = result;
}
