// The platform layer's scalar math: the fourteen named easing curves, curve helpers (split,
// bounce, remaps, Bézier and Catmull–Rom), approach and wrapping interpolation, tolerant
// comparisons, rounding, quadratic roots, one-dimensional noise and the random generator.
#pragma once

#include <cstdint>

struct Size2;

typedef double (*QYEasingCurve)(double t);
typedef float (*QYEasingCurveFloat)(float t);

// The curves; each maps 0 to 0 and 1 to 1, except CosineIn (1 down to 0) and Parabolic (0 at
// both ends, 1 at the middle).
double QYEasingLinear(double t);
double QYEasingDiscrete(double t);
double QYEasingCosine(double t);
double QYEasingCosineIn(double t);
double QYEasingCosineOut(double t);
double QYEasingAcceleration(double t);
double QYEasingDeceleration(double t);
double QYEasingParabolic(double t);
double QYEasingEaseIn(double t);
double QYEasingEaseOut(double t);
double QYEasingEaseInOut(double t);
double QYEasingEaseInBack(double t);
double QYEasingEaseOutBack(double t);
double QYEasingEaseInOutBack(double t);
float QYEasingLinearf(float t);
float QYEasingDiscretef(float t);
float QYEasingCosinef(float t);
float QYEasingCosineInf(float t);
float QYEasingCosineOutf(float t);
float QYEasingAccelerationf(float t);
float QYEasingDecelerationf(float t);
float QYEasingParabolicf(float t);
float QYEasingEaseInf(float t);
float QYEasingEaseOutf(float t);
float QYEasingEaseInOutf(float t);
float QYEasingEaseInBackf(float t);
float QYEasingEaseOutBackf(float t);
float QYEasingEaseInOutBackf(float t);

// Names match exactly ("EaseInBack"); a name not in the table, or NULL, gives Linear.
QYEasingCurve QYEasingCurveByName(const char* name);
QYEasingCurveFloat QYEasingCurveByNameFloat(const char* name);
// The curve's name, or NULL for a function that is not one of the curves.
const char* QYEasingCurveGetName(QYEasingCurve curve);
const char* QYEasingCurveGetName(QYEasingCurveFloat curve);

// first over [0, split) and second over [split, 1], each scaled into its part.
double QYEasingSplit(double t, QYEasingCurve first, QYEasingCurve second, double split);
float QYEasingSplitf(float t, QYEasingCurveFloat first, QYEasingCurveFloat second, float split);
// A straight rise to 1, then count dips of the given depth whose span is count × duration,
// shrinking to nothing at t = 1.
double QYEaseBounce(double t, int count, double duration, double amplitude);
float QYEaseBouncef(float t, int count, float duration, float amplitude);

// current + min(rate × dt, 1) × (target − current).
double QYApproach(double current, double target, double rate, double dt);
float QYApproachf(float current, float target, float rate, float dt);

// The remaps place x in [x0, x1] as s = max(0, min((x − x0) / (x1 − x0), 1)) with fmin and fmax,
// so a range of zero width gives 1 at and above x0 and 0 below it.
double QYRemapLinear(double x, double x0, double x1, double y0, double y1);
float QYRemapLinearf(float x, float x0, float x1, float y0, float y1);
double QYRemapCosine(double x, double x0, double x1, double y0, double y1);
float QYRemapCosinef(float x, float x0, float x1, float y0, float y1);
// Cosine from y0 to y1 over the first half of the range, then from y1 to y2.
double QYRemapCosine3(double x, double x0, double x1, double y0, double y1, double y2);
float QYRemapCosine3f(float x, float x0, float x1, float y0, float y1, float y2);
double QYRemapQuadraticBezier(double x, double x0, double x1, double p0, double p1, double p2);
float QYRemapQuadraticBezierf(float x, float x0, float x1, float p0, float p1, float p2);
double QYRemapCubicBezier(double x, double x0, double x1, double p0, double p1, double p2, double p3);
float QYRemapCubicBezierf(float x, float x0, float x1, float p0, float p1, float p2, float p3);

// de Casteljau evaluation.
double QYQuadraticBezier(double p0, double p1, double p2, double t);
float QYQuadraticBezierf(float p0, float p1, float p2, float t);
double QYCubicBezier(double p0, double p1, double p2, double p3, double t);
float QYCubicBezierf(float p0, float p1, float p2, float p3, float t);

// Catmull–Rom curves through the values at evenly spaced t from 0 to 1.
double QYCatmullRom3(double a, double b, double c, double t);
float QYCatmullRom3f(float a, float b, float c, float t);
double QYCatmullRom4(double a, double b, double c, double d, double t);
float QYCatmullRom4f(float a, float b, float c, float d, float t);

// One step toward target from position with velocity, accelerating by at most maxAcceleration
// while the target is in reach, else aiming to arrive within responseTime. Returns the new
// position; outVelocity (may be NULL) receives the new velocity.
double QYApproachTarget(double position, double velocity, double target, double dt, double maxAcceleration,
                        double responseTime, double* outVelocity);
float QYApproachTargetf(float position, float velocity, float target, float dt, float maxAcceleration,
                        float responseTime, float* outVelocity);

// A fraction t of the way from `from` to `to` the shorter way round [low, high); a tie goes
// through the wrap. The result may equal high (it is reduced only above it).
double QYLerpWrapped(double from, double to, double low, double high, double t);
float QYLerpWrappedf(float from, float to, float low, float high, float t);

// |a − b| < epsilon, strictly.
bool QYDoubleNearlyEqual(double a, double b, double epsilon);
bool QYFloatNearlyEqual(float a, float b, float epsilon);
// Every pair nearly equal; true for count 0. A NULL array with a non-zero count gives false.
bool QYFloatArraysNearlyEqual(const float* first, const float* second, uint64_t count, float epsilon);
bool QYDoubleArraysNearlyEqual(const double* first, const double* second, uint64_t count, double epsilon);

// The multiple of step nearest x, halves away from zero; x itself when step is not positive.
double QYRoundToMultiple(double x, double step);
// The number of real roots (0, 1 or 2) of a x² + b x + c = 0; a single root is written to both
// outputs. Coefficients are tested for non-zero by ordered comparison, so NaN counts as zero.
// Either output may be NULL.
int QYSolveQuadratic(double a, double b, double c, double* out1, double* out2);
int QYSolveQuadraticf(float a, float b, float c, float* out1, float* out2);
// n when n is 0 or a power of two, else the next power of two; n itself above 2^63.
uint64_t QYNextPowerOfTwo(uint64_t n);
// A process-wide counter from 0x40000000, atomically incremented: the first call answers
// 0x40000001.
uint32_t QYNextUniqueID();

// The index of the size whose aspect ratio is nearest the target's within the first tolerance
// step (multiples of 0.0025) that admits a usable size, preferring the smallest height not below
// the target's, else the largest positive height. Answers count when no size is usable (no
// sizes, zero or negative heights, NaN).
uint32_t QYSize2FindBestMatch(const Size2* target, const Size2* sizes, uint32_t count);

// Noise parameter rows of three int32 values (p0, p1, p2); the octave table holds six.
extern const int32_t QYNoiseOctaveTable[6][3];
// A value in (−1, 1] from n and a parameter row.
double QYNoiseHash(int32_t n, const int32_t row[3]);
// hash(n)/2 + hash(n − 1)/4 + hash(n + 1)/4.
double QYNoiseSmoothed(int32_t n, const int32_t row[3]);
// Smoothed values at the integers around x, cosine-interpolated. x beyond the int32 range
// wraps modulo 2^32; a non-finite x gives NaN.
double QYNoise1D(double x, const int32_t row[3]);
// Six octaves of QYNoise1D over the octave table, each weighted by persistence^k.
double QYFractalNoise1D(double x, double persistence);

// The linear congruential generator. The process-wide state starts at 0 and is shared without
// synchronisation (concurrent callers lose updates); the WithState forms step a caller-owned
// state instead, or the process-wide one when given NULL.
void QYSetRandomSeed(int32_t seed);
int64_t QYRandomStateFromSeed(int32_t seed);
// The next raw value, 0 .. 2^31 − 1.
int32_t QYRandom();
int32_t QYRandomWithState(int64_t* state);
// low + raw mod (high − low + 1); high < low answers low without drawing.
int32_t QYRandomInt(int32_t low, int32_t high);
int32_t QYRandomIntWithState(int32_t low, int32_t high, int64_t* state);
// 17 bits of resolution; both ends reachable.
float QYRandomFloat(float low, float high);
float QYRandomFloatWithState(float low, float high, int64_t* state);
// 31 bits of resolution; both ends reachable.
double QYRandomDouble(double low, double high);
double QYRandomDoubleWithState(double low, double high, int64_t* state);
// The sum of count rolls of 1 .. sides; count < 1 or sides < 1 answers 0 without drawing.
int32_t QYRollDice(int32_t count, int32_t sides, int64_t* state);
// In-place shuffles, one draw per position but the last; counts below 2 change nothing.
void QYShuffleInt32(int32_t* values, uint32_t count, int64_t* state);
void QYShuffleInt64(int64_t* values, uint32_t count, int64_t* state);
