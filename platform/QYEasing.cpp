// Each curve and helper is written once as a template over the precision and instantiated for
// the double and float forms, so the two compute the same formula; constants are written in
// double and rounded to the form's type. Integer hashing and the random generator run in
// unsigned arithmetic where the formulas rely on wrap-around, which signed types do not give.
#include "platform/QYEasing.h"

#include "platform/QYVector.h"
#include "runtime/KZAllocator.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Converts a constant written in double to the form's type (for float it is rounded to the nearest
// float), so one expression serves both precisions.
template <typename T>
constexpr T constant(double value) {
    return static_cast<T>(value);
}

// Kept in double and narrowed with constant<T> where used, so the float curves see the same
// rounded value each time.
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;

// Evaluates the curve by repeated interpolation: blend the pairs, then blend the two results; t =
// 0.5 with points 0, 1, 0 gives a = 0.5, b = 0.5 and answers 0.5.
template <typename T>
T quadraticBezier(T p0, T p1, T p2, T t) {
    const T a = p0 + (p1 - p0) * t;
    const T b = p1 + (p2 - p1) * t;
    return a + (b - a) * t;
}

// Three levels of pairwise interpolation, the last giving the point on the curve; t = 0 answers p0
// and t = 1 answers p3.
template <typename T>
T cubicBezier(T p0, T p1, T p2, T p3, T t) {
    const T a = p0 + (p1 - p0) * t;
    const T b = p1 + (p2 - p1) * t;
    const T c = p2 + (p3 - p2) * t;
    const T d = a + (b - a) * t;
    const T e = b + (c - b) * t;
    return d + (e - d) * t;
}

template <typename T>
T linear(T t) {
    return t;
}

// The step is inclusive at 0.5, so 0.5 already answers 1 and anything below it answers 0.
template <typename T>
T discrete(T t) {
    return t >= constant<T>(0.5) ? T(1) : T(0);
}

template <typename T>
T cosine(T t) {
    return constant<T>(0.5) - constant<T>(0.5) * std::cos(constant<T>(kPi) * t);
}

// Answers sin((1 − t)·π/2), which falls from 1 at t = 0 to 0 at t = 1.
template <typename T>
T cosineIn(T t) {
    return std::sin((T(1) - t) * constant<T>(kHalfPi));
}

template <typename T>
T cosineOut(T t) {
    return std::sin(t * constant<T>(kHalfPi));
}

template <typename T>
T acceleration(T t) {
    return t * t;
}

// The mirror of acceleration; t = 0.5 answers 1 − 0.25 = 0.75.
template <typename T>
T deceleration(T t) {
    const T u = T(1) - t;
    return T(1) - u * u;
}

// u maps [0, 1] onto [−1, 1], so the parabola is 0 at both ends and 1 at t = 0.5.
template <typename T>
T parabolic(T t) {
    const T u = T(2) * t - T(1);
    return T(1) - u * u;
}

template <typename T>
T easeIn(T t) {
    return t * t * t;
}

// Expands to 1 − (1 − t)³, the mirror of easeIn; t = 0.5 gives a = 0.75 and answers 0.25·0.5 +
// 0.75 = 0.875.
template <typename T>
T easeOut(T t) {
    const T a = (T(2) - t) * t;
    return (T(1) - a) * t + a;
}

// Each half is the whole curve squeezed into half the range: t = 0.25 answers 0.125/2 = 0.0625,
// and t = 0.75 answers (0.875 + 1)/2 = 0.9375; both halves give 0.5 at t = 0.5.
template <typename T>
T easeInOut(T t) {
    if (t < constant<T>(0.5)) {
        const T u = T(2) * t;
        return u * u * u / T(2);
    }
    return (easeOut(T(2) * t - T(1)) + T(1)) / T(2);
}

// The inner control points below 0 make early values dip negative; tracing t = 0.5 gives a = −0.1,
// b = −0.2, c = 0.4, d = −0.15, e = 0.1 and answers −0.025.
template <typename T>
T easeInBack(T t) {
    return cubicBezier(T(0), constant<T>(-0.2), constant<T>(-0.2), T(1), t);
}

// The inner control points at 1.2 make the curve overshoot 1 before settling; t = 0.5 answers
// 1.025.
template <typename T>
T easeOutBack(T t) {
    return cubicBezier(T(0), constant<T>(1.2), constant<T>(1.2), T(1), t);
}

// Splits at 0.5 in the same way as easeInOut, so the dip below 0 comes first and the overshoot
// above 1 last.
template <typename T>
T easeInOutBack(T t) {
    if (t < constant<T>(0.5)) return easeInBack(T(2) * t) / T(2);
    return (easeOutBack(T(2) * t - T(1)) + T(1)) / T(2);
}

// One row serves both directions: lookup by name through bsearch, and lookup of a name through a
// scan that compares function pointers.
struct EasingEntry {
    const char* name;
    QYEasingCurveFloat floatForm;
    QYEasingCurve doubleForm;
};

// Sorted by name in byte order, for bsearch.
const EasingEntry kEasingTable[] = {
    {"Acceleration", QYEasingAccelerationf, QYEasingAcceleration},
    {"Cosine", QYEasingCosinef, QYEasingCosine},
    {"CosineIn", QYEasingCosineInf, QYEasingCosineIn},
    {"CosineOut", QYEasingCosineOutf, QYEasingCosineOut},
    {"Deceleration", QYEasingDecelerationf, QYEasingDeceleration},
    {"Discrete", QYEasingDiscretef, QYEasingDiscrete},
    {"EaseIn", QYEasingEaseInf, QYEasingEaseIn},
    {"EaseInBack", QYEasingEaseInBackf, QYEasingEaseInBack},
    {"EaseInOut", QYEasingEaseInOutf, QYEasingEaseInOut},
    {"EaseInOutBack", QYEasingEaseInOutBackf, QYEasingEaseInOutBack},
    {"EaseOut", QYEasingEaseOutf, QYEasingEaseOut},
    {"EaseOutBack", QYEasingEaseOutBackf, QYEasingEaseOutBack},
    {"Linear", QYEasingLinearf, QYEasingLinear},
    {"Parabolic", QYEasingParabolicf, QYEasingParabolic},
};
// Derived from the array, so adding a row needs no count change, but the row must go where byte
// order puts it.
constexpr size_t kEasingCount = sizeof(kEasingTable) / sizeof(kEasingTable[0]);

// bsearch passes the key first and the table row second; strcmp order must match the table's
// order, or a misplaced row makes names after it unfindable.
int compareEasingName(const void* key, const void* entry) {
    return std::strcmp(static_cast<const char*>(key), static_cast<const EasingEntry*>(entry)->name);
}

// The null test comes first because strcmp needs a valid string; a name that is absent, or differs
// only in case, yields nullptr.
const EasingEntry* findEasing(const char* name) {
    if (name == nullptr) return nullptr;
    return static_cast<const EasingEntry*>(
        std::bsearch(name, kEasingTable, kEasingCount, sizeof(EasingEntry), compareEasingName));
}

// Each curve is fed its own part rescaled to [0, 1]; with split 0.25, t = 0.1 answers
// first(0.4)·0.25, and t = 0.5 answers second(2/3)·0.75 + 0.25.
template <typename T, typename Curve>
T easingSplit(T t, Curve first, Curve second, T split) {
    if (t < split) return first(t / split) * split;
    return second((t - split) / (T(1) - split)) * (T(1) - split) + split;
}

// With count 3 and duration 0.1, span is 0.3 and the ramp ends at 0.7, where u = 0 and the tail
// starts at 1. The sine is zero wherever u² = k/count, which gives count dips, and the (1 − u)
// factor flattens them so that t = 1 answers 1.
template <typename T>
T easeBounce(T t, int count, T duration, T amplitude) {
    const T span = T(count) * duration;
    const T rampEnd = T(1) - span;
    if (t < rampEnd) return t / rampEnd;
    const T u = (t - rampEnd) / span;
    return T(1) - std::fabs(std::sin(u * u * T(count) * constant<T>(kPi))) * (T(1) - u) * amplitude;
}

// The fraction is held at 1, so a large step lands exactly on target rather than past it; current
// 0, target 10, rate 2 and dt 0.1 answer 2.
template <typename T>
T approach(T current, T target, T rate, T dt) {
    return current + std::fmin(rate * dt, T(1)) * (target - current);
}

// fmin and fmax answer their other argument when one is NaN, so a NaN x maps to 1.
template <typename T>
T remapPosition(T x, T x0, T x1) {
    return std::fmax(T(0), std::fmin((x - x0) / (x1 - x0), T(1)));
}

// x = 5 in [0, 10] with y from 100 to 200 answers 150.
template <typename T>
T remapLinear(T x, T x0, T x1, T y0, T y1) {
    return y0 + remapPosition(x, x0, x1) * (y1 - y0);
}

// s at 0, 0.5 and 1 answers 0, 0.5 and 1, with zero slope at both ends.
template <typename T>
T halfCosine(T s) {
    return constant<T>(0.5) - constant<T>(0.5) * std::cos(constant<T>(kPi) * s);
}

template <typename T>
T remapCosine(T x, T x0, T x1, T y0, T y1) {
    return y0 + (y1 - y0) * halfCosine(remapPosition(x, x0, x1));
}

// h covers the whole range, so each half rescales its part of it to [0, 1]: 2h below the middle,
// 2h − 1 above. Both halves give y1 at s = 0.5; with y0 = 0, y1 = 10 and s = 0.25, h ≈ 0.146 and
// the answer is about 2.93.
template <typename T>
T remapCosine3(T x, T x0, T x1, T y0, T y1, T y2) {
    const T s = remapPosition(x, x0, x1);
    const T h = halfCosine(s);
    if (s >= constant<T>(0.5)) return y1 + (T(2) * h - T(1)) * (y2 - y1);
    return y0 + T(2) * h * (y1 - y0);
}

// The uniform Catmull–Rom segment between p1 and p2: u = 0 answers p1, and at u = 1 the bracket
// sums to 2(p2 − p1), so it answers p2.
template <typename T>
T catmullRomSegment(T p0, T p1, T p2, T p3, T u) {
    return p1 + constant<T>(0.5) * u *
                    ((p2 - p0) + (T(2) * p0 - T(5) * p1 + T(4) * p2 - p3) * u +
                     (-p0 + T(3) * p1 - T(3) * p2 + p3) * u * u);
}

// The end values are repeated as their own outer neighbours, so the curve runs a→b over the first
// half and b→c over the second, both giving b at t = 0.5.
template <typename T>
T catmullRom3(T a, T b, T c, T t) {
    if (t < constant<T>(0.5)) return catmullRomSegment(a, a, b, c, T(2) * t);
    return catmullRomSegment(a, b, c, c, T(2) * t - T(1));
}

// Thirds of the range each take one segment; t = 1/3 falls in the middle branch with u = 0 and
// answers b, and t = 2/3 stays in it with u = 1 and answers c.
template <typename T>
T catmullRom4(T a, T b, T c, T d, T t) {
    if (t < constant<T>(1.0 / 3.0)) return catmullRomSegment(a, a, b, c, T(3) * t);
    if (t > constant<T>(2.0 / 3.0)) return catmullRomSegment(b, c, d, d, T(3) * t - T(2));
    return catmullRomSegment(a, b, c, d, T(3) * t - T(1));
}

// coasting is where constant velocity would put the point after dt, and reach is how far
// maxAcceleration can move it from there, so [low, high] holds every position this step can reach.
template <typename T>
T approachTarget(T p, T v, T x, T dt, T maxAcceleration, T responseTime, T* outVelocity) {
    const T coasting = p + v * dt;
    const T reach = constant<T>(0.5) * maxAcceleration * (dt * dt);
    const T low = coasting - reach;
    const T high = coasting + reach;
    T velocity;
    T position;
    const T distance = x - p;
    if (low <= x && x <= high) {
        velocity = T(0);
        position = x;
    } else if (distance > T(0) && x < low) {
        velocity = v - maxAcceleration * dt;
        position = low;
    } else if (distance < T(0) && x > high) {
        velocity = v + maxAcceleration * dt;
        position = high;
    } else {
        // Solves distance = v·T + ½·w·T² for w, the constant acceleration that arrives in
        // responseTime T. For position 0, velocity 0, target 10, dt 0.1, maxAcceleration 10 and T
        // = 1, the window is ±0.05, w = 20, and the step answers 0.1 with velocity 2.
        const T wanted = T(2) * ((distance / responseTime) - v) / responseTime;
        velocity = v + wanted * dt;
        position = coasting + constant<T>(0.5) * wanted * (dt * dt);
    }
    if (outVelocity != nullptr) *outVelocity = velocity;
    return position;
}

// Both ends are brought into [0, range); fmod keeps the sign of its dividend, so negative
// remainders get range added. From 350 to 10 in [0, 360) at t = 0.5, the wrap path (20) beats the
// direct one (340), a reaches 360 and the answer is 360.
template <typename T>
T lerpWrapped(T from, T to, T low, T high, T t) {
    const T range = high - low;
    T a = std::fmod(from - low, range);
    if (a < T(0)) a += range;
    T b = std::fmod(to - low, range);
    if (b < T(0)) b += range;
    const T direct = std::fabs(a - b);
    if (a >= b) {
        const T throughWrap = b + range - a;
        if (direct >= throughWrap) {
            a += throughWrap * t;
            if (a > range) a -= range;
        } else {
            a -= direct * t;
        }
    } else {
        const T throughWrap = a + range - b;
        if (direct >= throughWrap) {
            a -= throughWrap * t;
            if (a < T(0)) a += range;
        } else {
            a += direct * t;
        }
    }
    return a + low;
}

// count is tested before the pointers, so null arrays with zero count compare equal; the negated <
// makes a NaN difference count as unequal.
template <typename T>
bool arraysNearlyEqual(const T* first, const T* second, uint64_t count, T epsilon) {
    if (count == 0) return true;
    if (first == nullptr || second == nullptr) return false;
    for (uint64_t i = 0; i < count; i++) {
        if (!(std::fabs(first[i] - second[i]) < epsilon)) return false;
    }
    return true;
}

// Two roots come out with the +√ root first; a = 1, b = −3, c = 2 gives a discriminant of 1, root1
// = 2 and root2 = 1. With a and b both zero the answer is 0 roots, even for c = 0, and the outputs
// are left untouched.
template <typename T>
int solveQuadratic(T a, T b, T c, T* out1, T* out2) {
    int roots = 0;
    T root1 = T(0);
    T root2 = T(0);
    if (a < T(0) || a > T(0)) {
        const T discriminant = b * b - T(4) * a * c;
        if (discriminant > T(0)) {
            const T squareRoot = std::sqrt(discriminant);
            root1 = (squareRoot - b) / (T(2) * a);
            root2 = (-b - squareRoot) / (T(2) * a);
            roots = 2;
        } else if (discriminant == T(0)) {
            root1 = root2 = -b / (T(2) * a);
            roots = 1;
        }
    } else if (b < T(0) || b > T(0)) {
        root1 = root2 = -c / b;
        roots = 1;
    }
    if (roots > 0) {
        if (out1 != nullptr) *out1 = root1;
        if (out2 != nullptr) *out2 = root2;
    }
    return roots;
}

// The hash's integer part before it is scaled into (−1, 1].
uint32_t noiseBits(uint32_t n, const int32_t row[3]) {
    // All arithmetic is in uint32, so the products wrap modulo 2^32; the row values are
    // reinterpreted bit for bit. The mask keeps 31 bits, so the answer lies in [0, 2^31).
    const uint32_t m = n ^ (n << 13);
    const uint32_t p0 = static_cast<uint32_t>(row[0]);
    const uint32_t p1 = static_cast<uint32_t>(row[1]);
    const uint32_t p2 = static_cast<uint32_t>(row[2]);
    return (m * (m * m * p0 + p1) + p2) & 0x7FFFFFFFu;
}

double noiseSmoothedBits(uint32_t n, const int32_t row[3]) {
    // The sum is hash(n − 1)/4 + hash(n)/2 + hash(n + 1)/4 multiplied out, since hash = 1 −
    // bits/2^30; n ± 1 wraps in unsigned arithmetic.
    return 0.25 - noiseBits(n - 1, row) / 4294967296.0 + 0.5 - noiseBits(n, row) / 2147483648.0 + 0.25 -
           noiseBits(n + 1, row) / 4294967296.0;
}

// Zero until QYSetRandomSeed stores a state; every generator call with a null state reads and
// replaces it.
std::atomic<int64_t> globalRandomState{0};
// The first increment makes 0x40000001 the first ID handed out.
std::atomic<uint32_t> uniqueIdentifier{0x40000000u};

// One generator step in 64 bits; the product is formed unsigned so that any caller-owned state
// wraps instead of overflowing, and the shift is arithmetic as for a signed state.
int32_t advance(int64_t state, int64_t* next) {
    // The product wraps modulo 2^64. After the shift the mask keeps 31 bits, so the new state is 0
    // … 2^31 − 1 and is also the value answered.
    const uint64_t product = static_cast<uint64_t>(state) * 1103515245u + 12345u;
    *next = (static_cast<int64_t>(product) >> 5) & 0x7FFFFFFF;
    return static_cast<int32_t>(*next);
}

// The process-wide state is read and written without a lock (relaxed atomics keep the race
// defined): concurrent callers may repeat a value, as the shared sequence allows.
int32_t nextRaw(int64_t* state) {
    // A caller-owned state is advanced in place; the shared one is loaded and stored as two steps,
    // not one atomic read-modify-write.
    if (state != nullptr) return advance(*state, state);
    int64_t next = 0;
    const int32_t raw = advance(globalRandomState.load(std::memory_order_relaxed), &next);
    globalRandomState.store(next, std::memory_order_relaxed);
    return raw;
}

// Fisher–Yates going forward: position i swaps with an index drawn from [i, count), and the last
// position is skipped because only itself remains. count 3 draws twice, once from 0..2 and once
// from 1..2.
template <typename T>
void shuffle(T* values, uint32_t count, int64_t* state) {
    if (values == nullptr || count < 2) return;
    for (uint32_t i = 0; i + 1 < count; i++) {
        const uint32_t raw = static_cast<uint32_t>(nextRaw(state));
        std::swap(values[i], values[i + raw % (count - i)]);
    }
}

// The width, height and ratio error of each input size, computed once and read by both selection
// passes.
struct SizeCandidate {
    float width;
    float height;
    float error;
};

// Up to this many sizes fit in the stack array; larger counts take a kz_malloc buffer.
constexpr uint32_t kStackCandidates = 16;

// Step k admits errors below k × 0.0025: step 1 gives 0.0025 and step 4 gives 0.01. The result
// never decreases as the step grows, which the bisection relies on.
float tolerance(uint64_t step) {
    return static_cast<float>(step) * 0.0025f;
}

} // namespace

// Each public curve is the template instantiated at one precision; the table stores these
// addresses, so name lookups compare against exactly these functions.
double QYEasingLinear(double t) {
    return linear(t);
}
double QYEasingDiscrete(double t) {
    return discrete(t);
}
double QYEasingCosine(double t) {
    return cosine(t);
}
double QYEasingCosineIn(double t) {
    return cosineIn(t);
}
double QYEasingCosineOut(double t) {
    return cosineOut(t);
}
double QYEasingAcceleration(double t) {
    return acceleration(t);
}
double QYEasingDeceleration(double t) {
    return deceleration(t);
}
double QYEasingParabolic(double t) {
    return parabolic(t);
}
double QYEasingEaseIn(double t) {
    return easeIn(t);
}
double QYEasingEaseOut(double t) {
    return easeOut(t);
}
double QYEasingEaseInOut(double t) {
    return easeInOut(t);
}
double QYEasingEaseInBack(double t) {
    return easeInBack(t);
}
double QYEasingEaseOutBack(double t) {
    return easeOutBack(t);
}
double QYEasingEaseInOutBack(double t) {
    return easeInOutBack(t);
}
float QYEasingLinearf(float t) {
    return linear(t);
}
float QYEasingDiscretef(float t) {
    return discrete(t);
}
float QYEasingCosinef(float t) {
    return cosine(t);
}
float QYEasingCosineInf(float t) {
    return cosineIn(t);
}
float QYEasingCosineOutf(float t) {
    return cosineOut(t);
}
float QYEasingAccelerationf(float t) {
    return acceleration(t);
}
float QYEasingDecelerationf(float t) {
    return deceleration(t);
}
float QYEasingParabolicf(float t) {
    return parabolic(t);
}
float QYEasingEaseInf(float t) {
    return easeIn(t);
}
float QYEasingEaseOutf(float t) {
    return easeOut(t);
}
float QYEasingEaseInOutf(float t) {
    return easeInOut(t);
}
float QYEasingEaseInBackf(float t) {
    return easeInBack(t);
}
float QYEasingEaseOutBackf(float t) {
    return easeOutBack(t);
}
float QYEasingEaseInOutBackf(float t) {
    return easeInOutBack(t);
}

// An unknown or null name falls back to Linear, never to nullptr, so the result can always be
// called.
QYEasingCurve QYEasingCurveByName(const char* name) {
    const EasingEntry* entry = findEasing(name);
    return entry != nullptr ? entry->doubleForm : QYEasingLinear;
}

QYEasingCurveFloat QYEasingCurveByNameFloat(const char* name) {
    const EasingEntry* entry = findEasing(name);
    return entry != nullptr ? entry->floatForm : QYEasingLinearf;
}

// A linear scan is needed because the table is ordered by name, not by pointer; the answer is a
// string literal that lives for the whole program.
const char* QYEasingCurveGetName(QYEasingCurve curve) {
    for (const EasingEntry& entry : kEasingTable) {
        if (entry.doubleForm == curve) return entry.name;
    }
    return nullptr;
}

const char* QYEasingCurveGetName(QYEasingCurveFloat curve) {
    for (const EasingEntry& entry : kEasingTable) {
        if (entry.floatForm == curve) return entry.name;
    }
    return nullptr;
}

// Curve deduces as the function-pointer type, so the template calls through the pointers it is
// given.
double QYEasingSplit(double t, QYEasingCurve first, QYEasingCurve second, double split) {
    return easingSplit(t, first, second, split);
}

float QYEasingSplitf(float t, QYEasingCurveFloat first, QYEasingCurveFloat second, float split) {
    return easingSplit(t, first, second, split);
}

double QYEaseBounce(double t, int count, double duration, double amplitude) {
    return easeBounce(t, count, duration, amplitude);
}

float QYEaseBouncef(float t, int count, float duration, float amplitude) {
    return easeBounce(t, count, duration, amplitude);
}

double QYApproach(double current, double target, double rate, double dt) {
    return approach(current, target, rate, dt);
}

float QYApproachf(float current, float target, float rate, float dt) {
    return approach(current, target, rate, dt);
}

double QYRemapLinear(double x, double x0, double x1, double y0, double y1) {
    return remapLinear(x, x0, x1, y0, y1);
}

float QYRemapLinearf(float x, float x0, float x1, float y0, float y1) {
    return remapLinear(x, x0, x1, y0, y1);
}

double QYRemapCosine(double x, double x0, double x1, double y0, double y1) {
    return remapCosine(x, x0, x1, y0, y1);
}

float QYRemapCosinef(float x, float x0, float x1, float y0, float y1) {
    return remapCosine(x, x0, x1, y0, y1);
}

double QYRemapCosine3(double x, double x0, double x1, double y0, double y1, double y2) {
    return remapCosine3(x, x0, x1, y0, y1, y2);
}

float QYRemapCosine3f(float x, float x0, float x1, float y0, float y1, float y2) {
    return remapCosine3(x, x0, x1, y0, y1, y2);
}

double QYRemapQuadraticBezier(double x, double x0, double x1, double p0, double p1, double p2) {
    return quadraticBezier(p0, p1, p2, remapPosition(x, x0, x1));
}

float QYRemapQuadraticBezierf(float x, float x0, float x1, float p0, float p1, float p2) {
    return quadraticBezier(p0, p1, p2, remapPosition(x, x0, x1));
}

double QYRemapCubicBezier(double x, double x0, double x1, double p0, double p1, double p2, double p3) {
    return cubicBezier(p0, p1, p2, p3, remapPosition(x, x0, x1));
}

float QYRemapCubicBezierf(float x, float x0, float x1, float p0, float p1, float p2, float p3) {
    return cubicBezier(p0, p1, p2, p3, remapPosition(x, x0, x1));
}

double QYQuadraticBezier(double p0, double p1, double p2, double t) {
    return quadraticBezier(p0, p1, p2, t);
}

float QYQuadraticBezierf(float p0, float p1, float p2, float t) {
    return quadraticBezier(p0, p1, p2, t);
}

double QYCubicBezier(double p0, double p1, double p2, double p3, double t) {
    return cubicBezier(p0, p1, p2, p3, t);
}

float QYCubicBezierf(float p0, float p1, float p2, float p3, float t) {
    return cubicBezier(p0, p1, p2, p3, t);
}

double QYCatmullRom3(double a, double b, double c, double t) {
    return catmullRom3(a, b, c, t);
}

float QYCatmullRom3f(float a, float b, float c, float t) {
    return catmullRom3(a, b, c, t);
}

double QYCatmullRom4(double a, double b, double c, double d, double t) {
    return catmullRom4(a, b, c, d, t);
}

float QYCatmullRom4f(float a, float b, float c, float d, float t) {
    return catmullRom4(a, b, c, d, t);
}

double QYApproachTarget(double position, double velocity, double target, double dt, double maxAcceleration,
                        double responseTime, double* outVelocity) {
    return approachTarget(position, velocity, target, dt, maxAcceleration, responseTime, outVelocity);
}

float QYApproachTargetf(float position, float velocity, float target, float dt, float maxAcceleration,
                        float responseTime, float* outVelocity) {
    return approachTarget(position, velocity, target, dt, maxAcceleration, responseTime, outVelocity);
}

double QYLerpWrapped(double from, double to, double low, double high, double t) {
    return lerpWrapped(from, to, low, high, t);
}

float QYLerpWrappedf(float from, float to, float low, float high, float t) {
    return lerpWrapped(from, to, low, high, t);
}

bool QYDoubleNearlyEqual(double a, double b, double epsilon) {
    return std::fabs(a - b) < epsilon;
}

bool QYFloatNearlyEqual(float a, float b, float epsilon) {
    return std::fabs(a - b) < epsilon;
}

bool QYFloatArraysNearlyEqual(const float* first, const float* second, uint64_t count, float epsilon) {
    return arraysNearlyEqual(first, second, count, epsilon);
}

bool QYDoubleArraysNearlyEqual(const double* first, const double* second, uint64_t count, double epsilon) {
    return arraysNearlyEqual(first, second, count, epsilon);
}

// modf returns a fraction with the same sign as x / step. x = 7 with step 2 gives 3.5 and answers
// 8; x = −7 gives −3.5, whose fraction is not above −0.5, and answers −8. The negated test also
// returns x for a NaN step.
double QYRoundToMultiple(double x, double step) {
    if (!(step > 0)) return x;
    double whole = 0;
    const double fraction = std::modf(x / step, &whole);
    if (fraction >= 0.5) return (whole + 1) * step;
    if (fraction > -0.5) return whole * step;
    return (whole - 1) * step;
}

int QYSolveQuadratic(double a, double b, double c, double* out1, double* out2) {
    return solveQuadratic(a, b, c, out1, out2);
}

int QYSolveQuadraticf(float a, float b, float c, float* out1, float* out2) {
    return solveQuadratic(a, b, c, out1, out2);
}

// n & (n − 1) is zero for 0 as well, since 0 − 1 wraps to all ones. Above 2^63 no larger power of
// two fits, and the shifting loop would reach 0 and never end; n = 5 steps through 1, 2, 4 and 8
// and answers 8.
uint64_t QYNextPowerOfTwo(uint64_t n) {
    if ((n & (n - 1)) == 0) return n;
    if (n > (uint64_t(1) << 63)) return n;
    uint64_t power = 1;
    while (power < n)
        power <<= 1;
    return power;
}

uint32_t QYNextUniqueID() {
    // fetch_add answers the value before the add, so the + 1 answers the value just stored; the
    // counter wraps at 2^32.
    return uniqueIdentifier.fetch_add(1, std::memory_order_relaxed) + 1;
}

// count doubles as the "no match" answer, including when the buffer cannot be allocated.
uint32_t QYSize2FindBestMatch(const Size2* target, const Size2* sizes, uint32_t count) {
    if (target == nullptr || sizes == nullptr || count == 0) return count;
    SizeCandidate onStack[kStackCandidates];
    SizeCandidate* candidates = onStack;
    if (count > kStackCandidates) {
        candidates = static_cast<SizeCandidate*>(kz_malloc(sizeof(SizeCandidate) * count));
        if (candidates == nullptr) return count;
    }

    // The smallest error among the sizes that the selection below could take: the tolerance
    // steps stop at the first that admits one of them.
    const float ratio = target->width / target->height;
    // A NaN error never compares below it, so an all-NaN input leaves it infinite and skips
    // selection.
    float smallestError = INFINITY;
    for (uint32_t i = 0; i < count; i++) {
        const float width = sizes[i].width;
        const float height = sizes[i].height;
        const float error = std::fabs(width / height - ratio);
        candidates[i] = {width, height, error};
        // Marks a size that either pass below could take: the first needs a height at least the
        // target's, the second a positive height.
        const bool selectable = height >= target->height || height > 0;
        if (selectable && error < smallestError) smallestError = error;
    }

    uint32_t best = count;
    if (std::isfinite(smallestError)) {
        // The tolerances grow monotonically with the step, so the first step whose tolerance
        // exceeds the smallest error is found by bisection rather than counted up to; an error
        // beyond every step's tolerance admits every finite error.
        float admit = INFINITY;
        uint64_t low = 1;
        uint64_t high = uint64_t(1) << 63;
        // If even the largest step does not exceed the error, admit stays infinite and only the
        // height tests choose.
        if (tolerance(high) > smallestError) {
            while (low < high) {
                const uint64_t middle = low + (high - low) / 2;
                // Finds the lowest step whose tolerance exceeds the smallest error: an error of
                // 0.006 rejects step 2 (0.005) and settles on step 3, admitting errors below
                // 0.0075.
                if (tolerance(middle) > smallestError) {
                    high = middle;
                } else {
                    low = middle + 1;
                }
            }
            admit = tolerance(low);
        }
        for (uint32_t i = 0; i < count; i++) {
            const SizeCandidate& candidate = candidates[i];
            if (!(candidate.error < admit) || !(candidate.height >= target->height)) continue;
            // The strict < keeps the earliest index among equal heights.
            if (best == count || candidate.height < candidates[best].height) best = i;
        }
        // No admitted size reaches the target's height, so the tallest positive one is taken
        // instead.
        if (best == count) {
            for (uint32_t i = 0; i < count; i++) {
                const SizeCandidate& candidate = candidates[i];
                if (!(candidate.error < admit) || !(candidate.height > 0)) continue;
                if (best == count || candidate.height > candidates[best].height) best = i;
            }
        }
    }

    // Only a heap buffer is freed; the stack array needs no release.
    if (candidates != onStack) kz_free(candidates);
    return best;
}

// One row per octave; QYFractalNoise1D walks them in order, octave k using row k.
const int32_t QYNoiseOctaveTable[6][3] = {
    {15731, 789221, 1376312589}, {15877, 789589, 1376375047}, {16007, 791111, 1376357573},
    {16253, 794089, 1376310119}, {16487, 794137, 1376375443}, {16901, 794831, 1376377889},
};

double QYNoiseHash(int32_t n, const int32_t row[3]) {
    // The bits lie in [0, 2^31), so dividing by 2^30 gives [0, 2), and subtracting from 1 gives
    // (−1, 1].
    return 1.0 - noiseBits(static_cast<uint32_t>(n), row) / 1073741824.0;
}

double QYNoiseSmoothed(int32_t n, const int32_t row[3]) {
    return noiseSmoothedBits(static_cast<uint32_t>(n), row);
}

double QYNoise1D(double x, const int32_t row[3]) {
    if (!std::isfinite(x)) return NAN;
    const double whole = std::trunc(x);
    // fmod keeps the magnitude below 2^32, so the int64 conversion is exact, and the uint32
    // conversion wraps negatives: −1 becomes 0xFFFFFFFF, and n + 1 wraps to 0.
    const uint32_t n = static_cast<uint32_t>(static_cast<int64_t>(std::fmod(whole, 4294967296.0)));
    const double a = noiseSmoothedBits(n, row);
    const double b = noiseSmoothedBits(n + 1, row);
    // x = 2.5 weights the smoothed values at 2 and 3 equally, answering their midpoint.
    return a + (b - a) * (0.5 - 0.5 * std::cos(kPi * (x - whole)));
}

double QYFractalNoise1D(double x, double persistence) {
    double sum = 0;
    double weight = 1;
    double scale = 1;
    // Octave k samples at x·2^k with weight persistence^k. Each sample is a weighted average of
    // hashes in (−1, 1], so with persistence 0.5 the magnitude stays below 1.96875.
    for (const int32_t* row : QYNoiseOctaveTable) {
        sum += QYNoise1D(x * scale, row) * weight;
        scale *= 2;
        weight *= persistence;
    }
    return sum;
}

void QYSetRandomSeed(int32_t seed) {
    // The same seed always restores the same state, so the shared sequence after it repeats
    // exactly.
    globalRandomState.store(QYRandomStateFromSeed(seed), std::memory_order_relaxed);
}

int64_t QYRandomStateFromSeed(int32_t seed) {
    // The seed is sign-extended unchanged; a negative state still works because advance multiplies
    // in unsigned arithmetic.
    return seed;
}

int32_t QYRandom() {
    return nextRaw(nullptr);
}

int32_t QYRandomWithState(int64_t* state) {
    return nextRaw(state);
}

int32_t QYRandomInt(int32_t low, int32_t high) {
    // A null state makes the draw use and advance the shared generator.
    return QYRandomIntWithState(low, high, nullptr);
}

int32_t QYRandomIntWithState(int32_t low, int32_t high, int64_t* state) {
    if (high < low) return low;
    // The span is counted in unsigned 32 bits, where the full range of int32 wraps to 0.
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1;
    const uint32_t raw = static_cast<uint32_t>(nextRaw(state));
    // low −2 and high 2 give span 5, and a raw value of 17 gives offset 2, answering 0; a span of
    // 0 means the full int32 range, so raw is used unreduced.
    const uint32_t offset = span == 0 ? raw : raw % span;
    return static_cast<int32_t>(static_cast<uint32_t>(low) + offset);
}

float QYRandomFloat(float low, float high) {
    return QYRandomFloatWithState(low, high, nullptr);
}

float QYRandomFloatWithState(float low, float high, int64_t* state) {
    // The low 17 bits run 0 … 131071, and dividing by 131071 puts both 0 and 1, hence both low and
    // high, within reach.
    const float bits = static_cast<float>(nextRaw(state) & 0x1FFFF);
    return bits * (1.0f / 131071.0f) * (high - low) + low;
}

double QYRandomDouble(double low, double high) {
    return QYRandomDoubleWithState(low, high, nullptr);
}

double QYRandomDoubleWithState(double low, double high, int64_t* state) {
    // Raw values 0 … 2^31 − 1 divided by 2^31 − 1 span [0, 1] inclusive.
    return nextRaw(state) * (1.0 / 2147483647.0) * (high - low) + low;
}

int32_t QYRollDice(int32_t count, int32_t sides, int64_t* state) {
    if (count < 1 || sides < 1) return 0;
    // Summed in 64 bits and held at the int32 limit, which only absurd counts reach.
    int64_t sum = 0;
    for (int32_t i = 0; i < count; i++)
        sum += nextRaw(state) % sides + 1;
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// Both widths share the template, so they consume draws identically for the same count.
void QYShuffleInt32(int32_t* values, uint32_t count, int64_t* state) {
    shuffle(values, count, state);
}

void QYShuffleInt64(int64_t* values, uint32_t count, int64_t* state) {
    shuffle(values, count, state);
}
