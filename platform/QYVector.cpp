// The component-wise families are written once over a record's floats: each input is copied
// into a plain array, the result is formed in another and copied out last, which keeps every
// output safe to alias an input. The records have no padding, so the copies are exact.
#include "platform/QYVector.h"

#include "platform/QYEasing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// load and store copy records byte for byte as float arrays, so each record must be an exact run
// of floats with no padding.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
static_assert(sizeof(Size2) == 8 && sizeof(Rect2) == 16 && sizeof(Box3) == 24);
static_assert(sizeof(Plane) == 16 && sizeof(Ray2) == 16 && sizeof(Ray3) == 24);

namespace {

// count is the record's size in floats. For example, Vector3 gives 12/4 = 3, and Box3 gives 24/4 =
// 6.
template <typename Record>
struct Floats {
    static constexpr int count = sizeof(Record) / sizeof(float);
    float at[count];
};

// Copying with memcpy reads the record's floats without reading the record through a float
// pointer.
template <typename Record>
Floats<Record> load(const Record* record) {
    Floats<Record> floats;
    std::memcpy(floats.at, record, sizeof(Record));
    return floats;
}

template <typename Record>
void store(Record* record, const Floats<Record>& floats) {
    std::memcpy(record, floats.at, sizeof(Record));
}

// std::fmin answers the other operand when one is NaN, so a NaN component of one input gives way
// to the other. The same holds for fmax in maximum.
template <typename Vector>
void minimum(const Vector* a, const Vector* b, Vector* out) {
    const Floats<Vector> x = load(a), y = load(b);
    Floats<Vector> result;
    for (int i = 0; i < result.count; i++)
        result.at[i] = std::fmin(x.at[i], y.at[i]);
    store(out, result);
}

template <typename Vector>
void maximum(const Vector* a, const Vector* b, Vector* out) {
    const Floats<Vector> x = load(a), y = load(b);
    Floats<Vector> result;
    for (int i = 0; i < result.count; i++)
        result.at[i] = std::fmax(x.at[i], y.at[i]);
    store(out, result);
}

// The upper bound is applied first, then the lower one, so when low exceeds high the lower bound
// wins. Example: x 3, low 5, high 2 gives fmin(3,2) = 2, then fmax(5,2) = 5.
template <typename Vector>
void clamp(const Vector* v, const Vector* low, const Vector* high, Vector* out) {
    const Floats<Vector> x = load(v), lo = load(low), hi = load(high);
    Floats<Vector> result;
    for (int i = 0; i < result.count; i++)
        result.at[i] = std::fmax(lo.at[i], std::fmin(x.at[i], hi.at[i]));
    store(out, result);
}

// Each component runs through QYQuadraticBezierf on its own, with t passed as given.
// cubicInterpolate does the same with QYCubicBezierf.
template <typename Vector>
void quadraticInterpolate(const Vector* p0, const Vector* p1, const Vector* p2, float t, Vector* out) {
    const Floats<Vector> a = load(p0), b = load(p1), c = load(p2);
    Floats<Vector> result;
    for (int i = 0; i < result.count; i++)
        result.at[i] = QYQuadraticBezierf(a.at[i], b.at[i], c.at[i], t);
    store(out, result);
}

template <typename Vector>
void cubicInterpolate(const Vector* p0, const Vector* p1, const Vector* p2, const Vector* p3, float t,
                      Vector* out) {
    const Floats<Vector> a = load(p0), b = load(p1), c = load(p2), d = load(p3);
    Floats<Vector> result;
    for (int i = 0; i < result.count; i++)
        result.at[i] = QYCubicBezierf(a.at[i], b.at[i], c.at[i], d.at[i], t);
    store(out, result);
}

// Each letter picks a source float through QYComponentIndexTable. Example: "zyx" on a Vector3
// gives src[2], src[1], src[0]. "xy" on a Vector4 gives src[0], src[1], then src[0] twice after
// the NUL.
template <typename Vector>
void swizzle(Vector* out, const float* src, const char* letters) {
    Floats<Vector> result;
    bool ended = false;
    for (int i = 0; i < result.count; i++) {
        // Past the NUL nothing more is read, so a short letter string stays inside its bytes.
        const unsigned char letter = ended ? 0 : static_cast<unsigned char>(letters[i]);
        if (letter == 0) ended = true;
        // Bytes from 128 up and unlisted letters pick src[0]. src must hold as many floats as the
        // highest index named: "w" or "a" reads src[3].
        result.at[i] = src[letter < 128 ? QYComponentIndexTable[letter] : 0];
    }
    store(out, result);
}

template <typename Vector>
float squaredLength(const Floats<Vector>& v) {
    float sum = 0;
    for (int i = 0; i < v.count; i++)
        sum += v.at[i] * v.at[i];
    return sum;
}

// The test squared > 0 also sends a NaN length to 0.
template <typename Vector>
float length(const Vector* v) {
    const float squared = squaredLength(load(v));
    return squared > 0 ? std::sqrt(squared) : 0.0f;
}

template <typename Vector>
Floats<Vector> difference(const Vector* a, const Vector* b) {
    const Floats<Vector> x = load(a), y = load(b);
    Floats<Vector> result;
    for (int i = 0; i < result.count; i++)
        result.at[i] = x.at[i] - y.at[i];
    return result;
}

template <typename Vector>
float distance(const Vector* a, const Vector* b) {
    const float squared = squaredLength(difference(a, b));
    return squared > 0 ? std::sqrt(squared) : 0.0f;
}

// A zero or NaN squared length writes a zero vector and answers 0. Example: (3,4) has length 5,
// scale 0.2, gives (0.6,0.8) and answers 5.
template <typename Vector>
float normalize(const Vector* v, Vector* out) {
    Floats<Vector> x = load(v);
    const float squared = squaredLength(x);
    if (!(squared > 0)) {
        store(out, Floats<Vector>{});
        return 0;
    }
    const float vectorLength = std::sqrt(squared);
    const float scale = 1.0f / vectorLength;
    for (int i = 0; i < x.count; i++)
        x.at[i] *= scale;
    store(out, x);
    return vectorLength;
}

// The length is clamped to [low, high] by scaling. Example: (3,4) with low 0 and high 2 gives
// scale 0.4, so (1.2,1.6), answering 2. A zero vector stays zero but still answers the clamped
// value, for example low when low is above 0.
template <typename Vector>
float clampLength(const Vector* v, float low, float high, Vector* out) {
    Floats<Vector> x = load(v);
    const float squared = squaredLength(x);
    const float vectorLength = squared > 0 ? std::sqrt(squared) : 0.0f;
    const float clamped = std::fmax(low, std::fmin(vectorLength, high));
    const float scale = vectorLength > 0 ? clamped / vectorLength : 0.0f;
    for (int i = 0; i < x.count; i++)
        x.at[i] *= scale;
    store(out, x);
    return clamped;
}

// The inputs are read into locals before either output is written, so that the velocity can be
// written first even when an output shares a record with an input.
template <typename Vector>
float seekTarget(const Vector* position, const Vector* velocity, const Vector* target, float dt,
                 float maxAcceleration, float time, Vector* outPosition, Vector* outVelocity) {
    // coasting is where the position would be after dt with no acceleration, p + v·dt. miss is the
    // squared distance from there to the target.
    const Floats<Vector> p = load(position), v = load(velocity), g = load(target);
    constexpr int count = Floats<Vector>::count;
    Floats<Vector> coasting;
    float miss = 0;
    for (int i = 0; i < count; i++) {
        coasting.at[i] = std::fmaf(v.at[i], dt, p.at[i]);
        const float offset = coasting.at[i] - g.at[i];
        miss += offset * offset;
    }
    // The step snaps when the coasting miss is at most maxAcceleration·dt²/2, compared squared.
    // Example: dt 0.1 and maxAcceleration 10 give a limit of 0.05, squared 0.0025. The snap sets
    // velocity to zero and position to the target.
    if (miss <= (dt * dt) * (dt * dt) * (maxAcceleration * maxAcceleration) * 0.25f) {
        store(outVelocity, Floats<Vector>{});
        store(outPosition, g);
        return g.at[0];
    }

    Floats<Vector> wanted;
    for (int i = 0; i < count; i++)
        wanted.at[i] = (2.0f / time) * ((g.at[i] - p.at[i]) / time - v.at[i]);
    const float wantedSquared = squaredLength(wanted);
    // An acceleration above the limit is scaled down to exactly maxAcceleration in length, keeping
    // its direction. Example: 5 with a limit of 3 scales by 0.6.
    if (wantedSquared > maxAcceleration * maxAcceleration) {
        const float scale = wantedSquared > 0 ? maxAcceleration / std::sqrt(wantedSquared) : 0.0f;
        for (int i = 0; i < count; i++)
            wanted.at[i] *= scale;
    }

    Floats<Vector> newVelocity, newPosition;
    // Integrates with constant acceleration: v + a·dt and coasting + a·dt²/2. Example: dt 0.1 and
    // a 5 give velocity 0.5 and position 0.025 from rest at 0.
    const float halfStepSquared = (dt * 0.5f) * dt;
    for (int i = 0; i < count; i++) {
        newVelocity.at[i] = std::fmaf(wanted.at[i], dt, v.at[i]);
        newPosition.at[i] = std::fmaf(wanted.at[i], halfStepSquared, coasting.at[i]);
    }
    store(outVelocity, newVelocity);
    store(outPosition, newPosition);
    return newPosition.at[count - 1];
}

// Reads float [axis] of each Vector3, which the static_asserts keep laid out as x, y, z.
// Descending swaps the operands. A NaN difference falls through to -1.
template <int axis, bool descending>
int compareByAxis(const void* a, const void* b) {
    const float x = static_cast<const float*>(a)[axis];
    const float y = static_cast<const float*>(b)[axis];
    const float d = descending ? y - x : x - y;
    if (d > 0) return 1;
    if (d == 0) return 0;
    return -1;
}

typedef int (*QsortCompare)(const void*, const void*);

// Axes 1, 2 and 3 sort by x, y and z in ascending order, and their negatives sort in descending
// order. Any other value gives no comparator.
QsortCompare comparatorForAxis(int32_t axis) {
    switch (axis) {
    case 1:
        return compareByAxis<0, false>;
    case 2:
        return compareByAxis<1, false>;
    case 3:
        return compareByAxis<2, false>;
    case -1:
        return compareByAxis<0, true>;
    case -2:
        return compareByAxis<1, true>;
    case -3:
        return compareByAxis<2, true>;
    default:
        return nullptr;
    }
}

} // namespace

// Minimum corners sit at the largest float and maximum corners at its negative. This makes them
// empty by IsEmpty, and a union with any rect, box or point answers that rect, box or point.
const Rect2 QYRect2EmptyValue = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
const Box3 QYBox3EmptyValue = {3.4028235e38f,  3.4028235e38f,  3.4028235e38f,
                               -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

// Any byte not listed, including the NUL that ends a letter string, selects component 0.
const uint8_t QYComponentIndexTable[128] = {
    // The bytes 1, 2 and 3 name themselves; every control byte else is 0.
    0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // ' ' .. '?': the digits '0' to '3' at 48 to 51.
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // '@' .. '_': A 3, B 2, G 1, R 0, W 3, X 0, Y 1, Z 2.
    0, 3, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 2, 0, 0, 0, 0, 0,
    // '`' .. DEL: the same letters in lower case.
    0, 3, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 2, 0, 0, 0, 0, 0};

// Each public function below fixes the record type of a template above. Because results are formed
// in locals, out may be the same record as an input.
void QYVector2Min(const Vector2* a, const Vector2* b, Vector2* out) {
    minimum(a, b, out);
}
void QYVector3Min(const Vector3* a, const Vector3* b, Vector3* out) {
    minimum(a, b, out);
}
void QYVector4Min(const Vector4* a, const Vector4* b, Vector4* out) {
    minimum(a, b, out);
}
void QYVector2Max(const Vector2* a, const Vector2* b, Vector2* out) {
    maximum(a, b, out);
}
void QYVector3Max(const Vector3* a, const Vector3* b, Vector3* out) {
    maximum(a, b, out);
}
void QYVector4Max(const Vector4* a, const Vector4* b, Vector4* out) {
    maximum(a, b, out);
}
void QYVector2Clamp(const Vector2* v, const Vector2* low, const Vector2* high, Vector2* out) {
    clamp(v, low, high, out);
}
void QYVector3Clamp(const Vector3* v, const Vector3* low, const Vector3* high, Vector3* out) {
    clamp(v, low, high, out);
}
void QYVector4Clamp(const Vector4* v, const Vector4* low, const Vector4* high, Vector4* out) {
    clamp(v, low, high, out);
}

void QYVector2QuadraticInterpolate(const Vector2* p0, const Vector2* p1, const Vector2* p2, float t,
                                   Vector2* out) {
    quadraticInterpolate(p0, p1, p2, t, out);
}
void QYVector3QuadraticInterpolate(const Vector3* p0, const Vector3* p1, const Vector3* p2, float t,
                                   Vector3* out) {
    quadraticInterpolate(p0, p1, p2, t, out);
}
void QYVector4QuadraticInterpolate(const Vector4* p0, const Vector4* p1, const Vector4* p2, float t,
                                   Vector4* out) {
    quadraticInterpolate(p0, p1, p2, t, out);
}
void QYVector2CubicInterpolate(const Vector2* p0, const Vector2* p1, const Vector2* p2, const Vector2* p3,
                               float t, Vector2* out) {
    cubicInterpolate(p0, p1, p2, p3, t, out);
}
void QYVector3CubicInterpolate(const Vector3* p0, const Vector3* p1, const Vector3* p2, const Vector3* p3,
                               float t, Vector3* out) {
    cubicInterpolate(p0, p1, p2, p3, t, out);
}
void QYVector4CubicInterpolate(const Vector4* p0, const Vector4* p1, const Vector4* p2, const Vector4* p3,
                               float t, Vector4* out) {
    cubicInterpolate(p0, p1, p2, p3, t, out);
}

// src is a plain float array, not a record, so it may come from a record of another size.
void QYVector2Swizzle(Vector2* out, const float* src, const char* letters) {
    swizzle(out, src, letters);
}
void QYVector3Swizzle(Vector3* out, const float* src, const char* letters) {
    swizzle(out, src, letters);
}
void QYVector4Swizzle(Vector4* out, const float* src, const char* letters) {
    swizzle(out, src, letters);
}

float QYVector2Length(const Vector2* v) {
    return length(v);
}
float QYVector3Length(const Vector3* v) {
    return length(v);
}
float QYVector2Distance(const Vector2* a, const Vector2* b) {
    return distance(a, b);
}
float QYVector3Distance(const Vector3* a, const Vector3* b) {
    return distance(a, b);
}
// The DistanceSquared forms skip the square root, which suits comparing distances.
float QYVector2DistanceSquared(const Vector2* a, const Vector2* b) {
    return squaredLength(difference(a, b));
}
float QYVector3DistanceSquared(const Vector3* a, const Vector3* b) {
    return squaredLength(difference(a, b));
}
float QYVector2Normalize(const Vector2* v, Vector2* out) {
    return normalize(v, out);
}
float QYVector3Normalize(const Vector3* v, Vector3* out) {
    return normalize(v, out);
}
float QYVector2ClampLength(const Vector2* v, float minimum, float maximum, Vector2* out) {
    return clampLength(v, minimum, maximum, out);
}
float QYVector3ClampLength(const Vector3* v, float minimum, float maximum, Vector3* out) {
    return clampLength(v, minimum, maximum, out);
}

float QYVector2SeekTarget(const Vector2* position, const Vector2* velocity, const Vector2* target, float dt,
                          float maxAcceleration, float time, Vector2* outPosition, Vector2* outVelocity) {
    return seekTarget(position, velocity, target, dt, maxAcceleration, time, outPosition, outVelocity);
}

float QYVector3SeekTarget(const Vector3* position, const Vector3* velocity, const Vector3* target, float dt,
                          float maxAcceleration, float time, Vector3* outPosition, Vector3* outVelocity) {
    return seekTarget(position, velocity, target, dt, maxAcceleration, time, outPosition, outVelocity);
}

// The angle is in radians, as std::cos and std::sin take it. Example: radius 2 and angle 0 give
// (2, 0).
void QYVector2FromPolar(Vector2* out, float radius, float angle) {
    *out = {radius * std::cos(angle), radius * std::sin(angle)};
}

// A polar vector holds the radius in x and the angle in y.
void QYVector2PolarToCartesian(Vector2* out, const Vector2* polar) {
    QYVector2FromPolar(out, polar->x, polar->y);
}

void QYVector3FromCylindrical(Vector3* out, float radius, float angle, float z) {
    *out = {radius * std::cos(angle), radius * std::sin(angle), z};
}

// A cylindrical vector holds the radius in x, the angle in y and the height in z.
void QYVector3CylindricalToCartesian(Vector3* out, const Vector3* cylindrical) {
    QYVector3FromCylindrical(out, cylindrical->x, cylindrical->y, cylindrical->z);
}

// A zero component gives an infinity under IEEE division.
void QYVector3Reciprocal(const Vector3* v, Vector3* out) {
    *out = {1.0f / v->x, 1.0f / v->y, 1.0f / v->z};
}

// Each angle, in degrees, turns the shorter way. Example: 350 to 10 gives d = 10 + 360 − 350 = 20,
// and t 0.5 gives 360, which fmod makes 0. fmod keeps the sign, so 10 to 350 at t 1 gives −10.
void QYVector3LerpAngles(const Vector3* from, const Vector3* to, float t, Vector3* out) {
    const Floats<Vector3> a = load(from), b = load(to);
    Floats<Vector3> result;
    for (int i = 0; i < result.count; i++) {
        float d = b.at[i] - a.at[i];
        if (d > 180) {
            d = b.at[i] - 360 - a.at[i];
        } else if (!(d >= -180)) {
            d = b.at[i] + 360 - a.at[i];
        }
        result.at[i] = std::fmod(a.at[i] + d * t, 360.0f);
    }
    store(out, result);
}

float QYVector3AngleAroundAxis(const Vector3* a, const Vector3* b, const Vector3* axis) {
    // Unit vectors that are nearly parallel can give a product just beyond ±1, where acos has no
    // answer; the product is held inside, and NaN passes through.
    float cosine = a->x * b->x + a->y * b->y + a->z * b->z;
    if (cosine > 1) {
        cosine = 1;
    } else if (cosine < -1) {
        cosine = -1;
    }
    // The factor converts radians to degrees.
    const float theta = std::acos(cosine) * 57.295776f;
    const Vector3 cross = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    // The sign comes from the cross product against the axis. Example: a (1,0,0), b (0,1,0) and
    // axis (0,0,1) give 90 degrees and cross (0,0,1), whose dot of 1 makes the answer −90.
    return cross.x * axis->x + cross.y * axis->y + cross.z * axis->z >= 0 ? -theta : theta;
}

// spread is in degrees, and the factor turns it into half the angle in radians. along and across
// are cos and sin of the full angle, through the double-angle identities. A null v rotates (0,1).
void QYVector2RandomSpread(const Vector2* v, float spread, Vector2* out) {
    const Vector2 source = v != nullptr ? *v : Vector2{0, 1};
    const float halfAngle = QYRandomFloat(-spread, spread) * 0.008726647f;
    const float s = std::sin(halfAngle);
    const float c = std::cos(halfAngle);
    const float along = 1 - 2 * s * s;
    const float across = 2 * c * s;
    *out = {source.x * along - source.y * across, source.x * across + source.y * along};
}

// The comparator is resolved first, so an unknown axis, a null array or fewer than two items leave
// the array untouched. qsort does not keep the order of equal items.
void QYVector3SortByAxis(Vector3* items, uint32_t count, int32_t axis) {
    const QsortCompare compare = comparatorForAxis(axis);
    if (items == nullptr || count < 2 || compare == nullptr) return;
    std::qsort(items, count, sizeof(Vector3), compare);
}

// The value is copied first, so it may point into items.
void QYVector4ArrayFill(const Vector4* value, uint32_t count, Vector4* items) {
    const Vector4 fill = *value;
    for (uint32_t i = 0; i < count; i++)
        items[i] = fill;
}

// Each element is read before its slot in dst is written, so dst may equal src.
void QYVector4ArrayScale(const Vector4* src, const Vector4* scale, uint32_t count, Vector4* dst) {
    const Vector4 factor = *scale;
    for (uint32_t i = 0; i < count; i++) {
        const Vector4 v = src[i];
        dst[i] = {v.x * factor.x, v.y * factor.y, v.z * factor.z, v.w * factor.w};
    }
}

void QYRect2Union(const Rect2* a, const Rect2* b, Rect2* out) {
    *out = {std::fmin(a->x0, b->x0), std::fmin(a->y0, b->y0), std::fmax(a->x1, b->x1),
            std::fmax(a->y1, b->y1)};
}

void QYBox3Union(const Box3* a, const Box3* b, Box3* out) {
    *out = {std::fmin(a->x0, b->x0), std::fmin(a->y0, b->y0), std::fmin(a->z0, b->z0),
            std::fmax(a->x1, b->x1), std::fmax(a->y1, b->y1), std::fmax(a->z1, b->z1)};
}

void QYRect2IncludePoint(const Rect2* r, const Vector2* p, Rect2* out) {
    *out = {std::fmin(r->x0, p->x), std::fmin(r->y0, p->y), std::fmax(r->x1, p->x), std::fmax(r->y1, p->y)};
}

void QYBox3IncludePoint(const Box3* b, const Vector3* p, Box3* out) {
    *out = {std::fmin(b->x0, p->x), std::fmin(b->y0, p->y), std::fmin(b->z0, p->z),
            std::fmax(b->x1, p->x), std::fmax(b->y1, p->y), std::fmax(b->z1, p->z)};
}

// A negative d shrinks the rect and can make it empty.
void QYRect2Inflate(const Rect2* r, const Vector2* d, Rect2* out) {
    *out = {r->x0 - d->x, r->y0 - d->y, r->x1 + d->x, r->y1 + d->y};
}

// The corners go in the order (x0,y0), (x1,y0), (x1,y1), (x0,y1). The rect is copied first so that
// out may overlap it.
void QYRect2GetCorners(const Rect2* r, Vector2 out[4]) {
    const Rect2 c = *r;
    out[0] = {c.x0, c.y0};
    out[1] = {c.x1, c.y0};
    out[2] = {c.x1, c.y1};
    out[3] = {c.x0, c.y1};
}

// The z0 face comes first, then the z1 face. Corner k of face i lands at i·4 + k, in the rect's
// corner order.
void QYBox3GetCorners(const Box3* b, Vector3 out[8]) {
    const Box3 c = *b;
    const float z[2] = {c.z0, c.z1};
    for (int i = 0; i < 2; i++) {
        out[i * 4 + 0] = {c.x0, c.y0, z[i]};
        out[i * 4 + 1] = {c.x1, c.y0, z[i]};
        out[i * 4 + 2] = {c.x1, c.y1, z[i]};
        out[i * 4 + 3] = {c.x0, c.y1, z[i]};
    }
}

// NaN edges count as empty, while a zero-size edge (x1 equal to x0) does not.
bool QYRect2IsEmpty(const Rect2* r) {
    return !(r->x1 >= r->x0 && r->y1 >= r->y0);
}

bool QYBox3IsEmpty(const Box3* b) {
    return !(b->x1 >= b->x0 && b->y1 >= b->y0 && b->z1 >= b->z0);
}

namespace {

// Both ends are inclusive, so inside(2,0,2) is true. A NaN value fails, but a NaN high bound lets
// any value at or above low pass.
bool inside(float value, float low, float high) {
    return value >= low && !(value > high);
}

} // namespace

bool QYRect2ContainsPoint(const Rect2* r, const Vector2* p) {
    return inside(p->x, r->x0, r->x1) && inside(p->y, r->y0, r->y1);
}

bool QYBox3ContainsPoint(const Box3* b, const Vector3* p) {
    return inside(p->x, b->x0, b->x1) && inside(p->y, b->y0, b->y1) && inside(p->z, b->z0, b->z1);
}

bool QYBox3ContainsPointXY(const Box3* b, const Vector2* p) {
    return inside(p->x, b->x0, b->x1) && inside(p->y, b->y0, b->y1);
}

// The y of the point is skipped, so only the box's x and z ranges are tested.
bool QYBox3ContainsPointXZ(const Box3* b, const Vector3* p) {
    return inside(p->x, b->x0, b->x1) && inside(p->z, b->z0, b->z1);
}
