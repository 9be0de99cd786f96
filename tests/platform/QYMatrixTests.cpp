// Matrix construction, products and inverse, the SSE kernels against their plain-float twins
// over random inputs, the bounds and ray transforms, Euler read-back, and the 3 × 3 layouts.
#include "platform/QYMatrix.h"

#include "platform/QYQuaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

namespace {

// These helpers build their matrices through the library itself, so they check nothing of their
// own.
Matrix4 identity() {
    Matrix4 m;
    QYMatrix4SetIdentity(&m);
    return m;
}

// A null rotation and a null scale leave those parts at identity, as Construction shows with all
// three null.
Matrix4 translation(float x, float y, float z) {
    const Vector3 t = {x, y, z};
    Matrix4 m;
    QYMatrix4FromTransform(&m, nullptr, nullptr, &t);
    return m;
}

Matrix4 scaling(float x, float y, float z) {
    const Vector3 s = {x, y, z};
    Matrix4 m;
    QYMatrix4FromTransform(&m, nullptr, &s, nullptr);
    return m;
}

// Fills a Matrix4 straight from Euler degrees; EulerMatrixIsTheMatrixOfTheEulerQuaternion checks
// it against the quaternion built from the same angles.
Matrix4 euler(float x, float y, float z) {
    const Vector3 degrees = {x, y, z};
    Matrix4 m;
    QYQuaternionFromEulerDegrees(&m, &degrees);
    return m;
}

// w is the fourth coordinate: 1 applies the translation held in elements 12 to 14 and 0 skips it,
// so w = 0 transforms directions.
Vector3 point(const Matrix4& m, Vector3 p, float w = 1) {
    Vector3 out;
    QYMatrix4TransformVector3(&m, &p, w, &out);
    return out;
}

// The default tolerance 1e-5 absorbs rounding in sines and products; callers pass 0 when they need
// exact values.
void expectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Equal as numbers, so that −0 matches 0.
void expectFloats(const float* actual, const float* expected, int count) {
    for (int i = 0; i < count; i++)
        EXPECT_EQ(actual[i], expected[i]) << "float " << i;
}

void expectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// The distance in representable floats between a and b (0 for equal values, +0 and −0 alike).
int64_t ulps(float a, float b) {
    // Maps the bit pattern to an integer that rises in the same order as the float: positive
    // patterns stay, and negative ones become INT32_MIN − bits, so −0 (bits INT32_MIN) gives 0
    // like +0, and the nearest float below it gives −1.
    auto ordered = [](float f) {
        int32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // int64_t keeps INT32_MIN − bits and the later difference of two such values from
        // overflowing.
        return bits < 0 ? int64_t{INT32_MIN} - bits : int64_t{bits};
    };
    return std::llabs(ordered(a) - ordered(b));
}

// The largest gap allowed between a vector kernel and its plain-float twin: small rounding
// differences pass, while a wrong element does not.
constexpr int64_t kFewUlps = 4;

// Gives floats in [−10, 10); the fixed seed gives every RandomFloats, and so every run, the same
// sequence.
class RandomFloats {
public:
    float next() { return distribution_(engine_); }
    // Fills all 16 elements, the translation and bottom row included, so the kernels are tried on
    // general matrices and not only on affine ones.
    Matrix4 matrix() {
        Matrix4 m;
        for (float& e : m.m)
            e = next();
        return m;
    }

private:
    std::mt19937 engine_{20261213};
    std::uniform_real_distribution<float> distribution_{-10.0f, 10.0f};
};

TEST(QYMatrix4, ProductAppliesTheRightFactorFirst) {
    // Worked through (1, 1, 1): t × s scales it first to (2, 2, 2), then moves it by (1, 2, 3) to
    // (3, 4, 5).
    const Matrix4 t = translation(1, 2, 3), s = scaling(2, 2, 2);
    Matrix4 ts, scalar, concatenated;
    QYMatrix4Multiply(&t, &s, &ts);
    QYMatrix4MultiplyScalar(&t, &s, &scalar);
    QYMatrix4Concatenate(&t, &s, &concatenated);
    expectVector(point(ts, {1, 1, 1}), 3, 4, 5);
    expectVector(point(scalar, {1, 1, 1}), 3, 4, 5);
    // Concatenate must give the very bytes of Multiply, not merely close values.
    EXPECT_EQ(std::memcmp(&ts, &concatenated, sizeof ts), 0);

    Matrix4 st;
    QYMatrix4Multiply(&s, &t, &st);
    expectVector(point(st, {1, 1, 1}), 4, 6, 8); // translated first, then scaled
}

TEST(QYMatrix4, KernelsMatchTheirScalarTwinsOverRandomInputs) {
    RandomFloats random;
    // 500 rounds of fresh random matrices and vectors; one w serves both the Vector2 and Vector3
    // transforms of a round.
    for (int round = 0; round < 500; round++) {
        const Matrix4 a = random.matrix(), b = random.matrix();
        Matrix4 simd, scalar, concatenated;
        QYMatrix4Multiply(&a, &b, &simd);
        QYMatrix4MultiplyScalar(&a, &b, &scalar);
        QYMatrix4Concatenate(&a, &b, &concatenated);
        for (int i = 0; i < 16; i++) {
            EXPECT_LE(ulps(simd.m[i], scalar.m[i]), kFewUlps) << "round " << round << " element " << i;
            // Concatenate is held to exact equality with the vector product, while the scalar
            // product gets kFewUlps.
            EXPECT_EQ(simd.m[i], concatenated.m[i]);
        }

        const float w = random.next();
        const Vector2 v2 = {random.next(), random.next()};
        Vector2 s2, p2;
        QYMatrix4TransformVector2(&a, &v2, w, &s2);
        QYMatrix4TransformVector2Scalar(&a, &v2, w, &p2);
        EXPECT_LE(ulps(s2.x, p2.x), kFewUlps);
        EXPECT_LE(ulps(s2.y, p2.y), kFewUlps);

        const Vector3 v3 = {random.next(), random.next(), random.next()};
        Vector3 s3, p3;
        QYMatrix4TransformVector3(&a, &v3, w, &s3);
        QYMatrix4TransformVector3Scalar(&a, &v3, w, &p3);
        EXPECT_LE(ulps(s3.x, p3.x), kFewUlps);
        EXPECT_LE(ulps(s3.y, p3.y), kFewUlps);
        EXPECT_LE(ulps(s3.z, p3.z), kFewUlps);

        const Vector4 v4 = {random.next(), random.next(), random.next(), random.next()};
        Vector4 s4, p4;
        QYMatrix4TransformVector4(&a, &v4, &s4);
        QYMatrix4TransformVector4Scalar(&a, &v4, &p4);
        EXPECT_LE(ulps(s4.x, p4.x), kFewUlps);
        EXPECT_LE(ulps(s4.y, p4.y), kFewUlps);
        EXPECT_LE(ulps(s4.z, p4.z), kFewUlps);
        EXPECT_LE(ulps(s4.w, p4.w), kFewUlps);
    }
}

TEST(QYMatrix4, ArrayTransformsMatchTheSingleKernelsAndStayInTheirRecords) {
    RandomFloats random;
    const Matrix4 m = random.matrix();
    constexpr uint32_t count = 7;
    // Each destination has one element beyond count, holding a sentinel that must survive the
    // array transform.
    std::vector<Vector3> src3(count), dst3(count + 1);
    std::vector<Vector2> src2(count), dst2(count + 1);
    std::vector<Vector4> src4(count), dst4(count + 1);
    for (uint32_t i = 0; i < count; i++) {
        src3[i] = {random.next(), random.next(), random.next()};
        src2[i] = {random.next(), random.next()};
        src4[i] = {random.next(), random.next(), random.next(), random.next()};
    }
    dst3[count] = {-1, -2, -3};
    dst2[count] = {-1, -2};
    dst4[count] = {-1, -2, -3, -4};
    // The argument after the source is w, here 1 and 0 to match the Scalar calls below; the
    // Vector4 form takes no separate w.
    QYMatrix4TransformVector3Array(&m, src3.data(), 1, count, dst3.data());
    QYMatrix4TransformVector2Array(&m, src2.data(), 0, count, dst2.data());
    QYMatrix4TransformVector4Array(&m, src4.data(), count, dst4.data());
    for (uint32_t i = 0; i < count; i++) {
        Vector3 p3;
        QYMatrix4TransformVector3Scalar(&m, &src3[i], 1, &p3);
        EXPECT_LE(ulps(dst3[i].x, p3.x), kFewUlps);
        EXPECT_LE(ulps(dst3[i].z, p3.z), kFewUlps);
        Vector2 p2;
        QYMatrix4TransformVector2Scalar(&m, &src2[i], 0, &p2);
        EXPECT_LE(ulps(dst2[i].y, p2.y), kFewUlps);
        Vector4 p4;
        QYMatrix4TransformVector4Scalar(&m, &src4[i], &p4);
        EXPECT_LE(ulps(dst4[i].w, p4.w), kFewUlps);
    }
    // The element after the last is untouched: no kernel stores a whole vector register into a
    // record of two or three floats.
    EXPECT_EQ(dst3[count].x, -1);
    EXPECT_EQ(dst2[count].x, -1);
    EXPECT_EQ(dst4[count].x, -1);

    // In place: each element is read before it is written.
    std::vector<Vector3> inPlace = src3;
    // Compared byte for byte with the out-of-place results, so sharing one buffer for source and
    // destination must change no bit.
    QYMatrix4TransformVector3Array(&m, inPlace.data(), 1, count, inPlace.data());
    for (uint32_t i = 0; i < count; i++)
        EXPECT_EQ(std::memcmp(&inPlace[i], &dst3[i], sizeof(Vector3)), 0) << i;
    // Matrix3 is stored by columns: (1, 0, 0) picks the first three floats (0, 1, 0), and (0, 1,
    // 1) adds the second and third columns, (−1, 0, 0) + (0, 0, 2).
    Matrix3 m3 = {{0, 1, 0, -1, 0, 0, 0, 0, 2}};
    const Vector3 ones[2] = {{1, 0, 0}, {0, 1, 1}};
    Vector3 turned[2];
    QYMatrix3TransformVector3Array(&m3, ones, 2, turned);
    expectVector(turned[0], 0, 1, 0);
    expectVector(turned[1], -1, 0, 2);
}

TEST(QYMatrix4, TransformsReadOnlyWhatTheyUse) {
    // translation(5, 6, 7) takes (1, 2) with w = 1 to (1 + 5, 2 + 6) = (6, 8).
    Matrix4 m = translation(5, 6, 7);
    // Vector2 reads only elements 0, 1, 4, 5, 12 and 13: NaN anywhere else must not show.
    Matrix4 poisoned = m;
    // NaN times any number, 0 included, is NaN, so reading any of these elements would turn the
    // result into NaN.
    for (int i : {2, 3, 6, 7, 8, 9, 10, 11, 14, 15})
        poisoned.m[i] = NAN;
    const Vector2 v = {1, 2};
    Vector2 simd, scalar;
    QYMatrix4TransformVector2(&poisoned, &v, 1, &simd);
    QYMatrix4TransformVector2Scalar(&poisoned, &v, 1, &scalar);
    EXPECT_EQ(simd.x, 6);
    EXPECT_EQ(simd.y, 8);
    EXPECT_EQ(scalar.x, 6);
    EXPECT_EQ(scalar.y, 8);

    // w = 0 ignores the translation.
    expectVector(point(m, {1, 2, 3}, 0), 1, 2, 3);
    // With w = 1 the same point moves by (5, 6, 7) to (6, 8, 10).
    expectVector(point(m, {1, 2, 3}, 1), 6, 8, 10);
    Vector3 scalar3;
    const Vector3 v3 = {1, 2, 3};
    // The scalar twin must also drop the translation at w = 0.
    QYMatrix4TransformVector3Scalar(&m, &v3, 0, &scalar3);
    expectVector(scalar3, 1, 2, 3);

    // A single vector may be transformed in place.
    Vector4 v4 = {1, 2, 3, 1};
    QYMatrix4TransformVector4(&m, &v4, &v4);
    EXPECT_EQ(v4.x, 6);
    // An affine matrix keeps a point's w at 1.
    EXPECT_EQ(v4.w, 1);
}

TEST(QYMatrix4, Construction) {
    // Rect2 is x0, y0, x1, y1: the unit square is mapped onto it with scale (20, 40) and offset
    // (10, 20), so the centre (0.5, 0.5) lands at (20, 40).
    const Rect2 r = {10, 20, 30, 60};
    Matrix4 fromRect;
    QYMatrix4FromRect(&fromRect, &r);
    expectVector(point(fromRect, {0, 0, 0}), 10, 20, 0);
    expectVector(point(fromRect, {1, 1, 0}), 30, 60, 0);
    expectVector(point(fromRect, {0.5f, 0.5f, 9}), 20, 40, 0); // z flattened

    Matrix4 none;
    // Filled with junk bytes first, so the exact identity check proves every element is written
    // when all three parts are null.
    std::memset(&none, 0x7f, sizeof none);
    QYMatrix4FromTransform(&none, nullptr, nullptr, nullptr);
    expectMatrixNear(none, identity(), 0);

    // translation × rotation × scale: scale, then turn, then move.
    Quaternion quarter;
    const Vector3 zAxis = {0, 0, 1};
    // 90° about z turns (x, y) into (−y, x); for (0, 1, 1) the scale gives (0, 3, 4), the turn
    // (−3, 0, 4) and the move (7, 0, 4).
    QYQuaternionFromAxisAngleDegrees(&quarter, &zAxis, 90);
    const Vector3 s = {2, 3, 4}, t = {10, 0, 0};
    Matrix4 placed;
    QYMatrix4FromTransform(&placed, &quarter, &s, &t);
    expectVector(point(placed, {1, 0, 0}), 10, 2, 0);
    expectVector(point(placed, {0, 1, 1}), 7, 0, 4);

    // With the flag set, the first two values act as radius 2 and angle π/2, putting the origin at
    // (2·cos, 2·sin, 3) ≈ (0, 2, 3); with the flag clear they are plain x and y.
    const Vector3 cylinder = {2, 1.5707964f, 3};
    Matrix4 cylindrical, plain;
    QYMatrix4FromTransformCylindrical(&cylindrical, nullptr, nullptr, &cylinder, 1);
    QYMatrix4FromTransformCylindrical(&plain, nullptr, nullptr, &cylinder, 0);
    expectVector(point(cylindrical, {0, 0, 0}), 0, 2, 3);
    expectVector(point(plain, {0, 0, 0}), 2, 1.5707964f, 3);

    const Vector4 c0 = {1, 2, 3, 4}, c1 = {5, 6, 7, 8}, c2 = {9, 10, 11, 12}, c3 = {13, 14, 15, 16};
    Matrix4 columns;
    // Each column fills four consecutive floats, so the storage reads 1 to 16 in order.
    QYMatrix4FromColumns(&columns, &c0, &c1, &c2, &c3);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(columns.m[i], static_cast<float>(i + 1));
}

TEST(QYMatrix4, EulerMatrixIsTheMatrixOfTheEulerQuaternion) {
    const Vector3 degrees = {10, 20, 30};
    Quaternion q;
    QYQuaternionSetEulerDegrees(&q, &degrees);
    const Matrix4 m = euler(10, 20, 30);
    const Vector3 v = {0.3f, -1, 2};
    Vector3 rotated;
    QYQuaternionRotateVector3(&q, &v, &rotated);
    const Vector3 byMatrix = point(m, v);
    expectVector(byMatrix, rotated.x, rotated.y, rotated.z);
    // A pure rotation has no translation and keeps 1 in the corner element.
    EXPECT_EQ(m.m[12], 0);
    EXPECT_EQ(m.m[15], 1);
}

TEST(QYMatrix4, LookAtPlacesTheViewer) {
    const Vector3 eye = {0, 0, 5}, target = {0, 0, 0}, up = {0, 1, 0};
    Matrix4 viewer;
    // The result places the viewer in the world rather than being the view matrix: an eye at (0,
    // 0, 5) looking at the origin with y up gives just a translation by the eye.
    QYMatrix4FromLookAt(&viewer, &eye, &target, &up);
    expectMatrixNear(viewer, translation(0, 0, 5));

    const Vector3 side = {4, 0, 0};
    QYMatrix4FromLookAt(&viewer, &side, &target, &up);
    // The viewer's −z axis runs towards the target, and its inverse is the view matrix.
    expectVector(point(viewer, {0, 0, -1}, 0), -1, 0, 0);
    Matrix4 view;
    ASSERT_TRUE(QYMatrix4Invert(&viewer, &view));
    // The target lies 4 units in front of the viewer, on its −z axis.
    expectVector(point(view, target), 0, 0, -4);

    // Looking along up gives no side axis: the normalisations write zero vectors, not NaN.
    const Vector3 above = {0, 3, 0};
    QYMatrix4FromLookAt(&viewer, &above, &target, &up);
    // Here the line to the target is parallel to up, so the viewer's x and y axes collapse to zero
    // and the direction (1, 1, 0) maps to the origin.
    expectVector(point(viewer, {1, 1, 0}, 0), 0, 0, 0);
}

TEST(QYMatrix4, SphereMapSendsUnitNormalsIntoTextureSpace) {
    const Matrix4 a = identity(), b = scaling(3, 3, 3);
    Matrix4 map;
    // Normals come out in [0, 1]: x and y of (1, 0, 0) and (0, −1, 0) land on the edges 1 and 0,
    // and (0, 0, 1) lands on the centre 0.5.
    QYMatrix4MakeSphereMap(&map, &a, &b);
    expectVector(point(map, {0, 0, 1}), 0.5f, 0.5f, 0.5f);
    expectVector(point(map, {1, 0, 0}), 1, 0.5f, 0);
    expectVector(point(map, {0, -1, 0}), 0.5f, 0, 0);

    // A quarter turn about z in the first matrix makes the normal (1, 0, 0) read as +y, so y
    // becomes 1.
    const Matrix4 turn = euler(0, 0, 90);
    QYMatrix4MakeSphereMap(&map, &turn, &b);
    expectVector(point(map, {1, 0, 0}), 0.5f, 1, 0);
}

TEST(QYMatrix4, InvertByTheAdjugate) {
    Matrix4 inverse;
    const Matrix4 one = identity();
    ASSERT_TRUE(QYMatrix4Invert(&one, &inverse));
    // The identity inverts exactly, with no rounding.
    expectMatrixNear(inverse, one, 0);

    // Singular or nearly so: false, and the output keeps every byte.
    const Matrix4 tiny = scaling(1e-8f, 1, 1);
    const Matrix4 zero = {};
    Matrix4 nan = identity();
    nan.m[5] = NAN;
    Matrix4 flat = identity();
    flat.m[4] = 1; // column 1 equals column 0
    flat.m[5] = 0;
    const Matrix4* singulars[] = {&tiny, &zero, &nan, &flat};
    for (const Matrix4* singular : singulars) {
        Matrix4 out;
        // The 0xA5 fill is compared byte for byte afterwards, proving that a failed inversion
        // writes nothing.
        std::memset(&out, 0xA5, sizeof out);
        Matrix4 before = out;
        EXPECT_FALSE(QYMatrix4Invert(singular, &out));
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
        Matrix3x4 normal;
        std::memset(&normal, 0xA5, sizeof normal);
        Matrix3x4 normalBefore = normal;
        // The normal matrix fails on the same inputs and also leaves its output alone.
        EXPECT_FALSE(QYMatrix4GetNormalMatrix(singular, &normal));
        EXPECT_EQ(std::memcmp(&normal, &normalBefore, sizeof normal), 0);
    }

    // Random matrices: m × m⁻¹ is the identity.
    RandomFloats random;
    for (int round = 0; round < 100; round++) {
        const Matrix4 m = random.matrix();
        // Random matrices that the inversion refuses are skipped; the loose 2e-3 tolerance covers
        // the rounding in products of entries as large as 10.
        if (!QYMatrix4Invert(&m, &inverse)) continue;
        Matrix4 product;
        QYMatrix4MultiplyScalar(&m, &inverse, &product);
        expectMatrixNear(product, one, 2e-3f);
    }

    const Matrix4 moved = translation(1, 2, 3), turned = euler(10, 20, 30);
    Matrix4 placed;
    // placed moves the origin to (1, 2, 3), so its inverse must bring (1, 2, 3) back to the
    // origin.
    QYMatrix4Multiply(&moved, &turned, &placed);
    ASSERT_TRUE(QYMatrix4Invert(&placed, &inverse));
    expectVector(point(inverse, {1, 2, 3}), 0, 0, 0);
}

TEST(QYMatrix4, NormalMatrixUndoesScale) {
    const Matrix4 m = scaling(2, 4, 8);
    Matrix3x4 normal;
    ASSERT_TRUE(QYMatrix4GetNormalMatrix(&m, &normal));
    // Three columns of four floats: undoing scale (2, 4, 8) puts 1/2, 1/4 and 1/8 on the diagonal,
    // with 0 in each fourth float.
    const float expected[12] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0};
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(normal.m[i], expected[i]) << i;

    // For a rotation the normal matrix is the rotation itself.
    const Matrix4 turn = euler(10, 20, 30);
    ASSERT_TRUE(QYMatrix4GetNormalMatrix(&turn, &normal));
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(normal.m[i], turn.m[i], 1e-6f) << i;
}

TEST(QYMatrix4, TransposeLerpAndScale) {
    Matrix4 m, t;
    for (int i = 0; i < 16; i++)
        m.m[i] = static_cast<float>(i);
    // With m[i] = i, element (row r, column c) sits at 4c + r, so the transpose puts 4 at element
    // 1 and 11 at element 14.
    QYMatrix4Transpose(&m, &t);
    EXPECT_EQ(t.m[1], 4);
    EXPECT_EQ(t.m[4], 1);
    EXPECT_EQ(t.m[14], 11);

    const Matrix4 a = identity(), b = translation(4, 8, 12);
    Matrix4 half;
    // At 0.25 the translations 4 and 12 become 1 and 3, while the diagonal, 1 in both matrices,
    // stays 1.
    QYMatrix4Lerp(&a, &b, 0.25f, &half);
    EXPECT_EQ(half.m[12], 1);
    EXPECT_EQ(half.m[14], 3);
    EXPECT_EQ(half.m[0], 1);
    QYMatrix4Lerp(&a, &b, 1, &half);
    // At 1 the blend must give b exactly, with tolerance 0.
    expectMatrixNear(half, b, 0);

    Quaternion q;
    const Vector3 degrees = {30, 40, 50}, s = {2, 3, 4};
    QYQuaternionSetEulerDegrees(&q, &degrees);
    Matrix4 placed;
    QYMatrix4FromTransform(&placed, &q, &s, nullptr);
    Vector3 scale;
    // The scale comes back as (2, 3, 4) even though the rotation is mixed into the same columns.
    QYMatrix4GetScale(&placed, &scale);
    expectVector(scale, 2, 3, 4);
    Matrix4 broken = identity();
    broken.m[0] = NAN;
    broken.m[5] = 0;
    // A NaN column and a zero column both read back as 0, and the untouched z column as 1.
    QYMatrix4GetScale(&broken, &scale);
    expectVector(scale, 0, 0, 1);
}

struct EulerCase {
    Vector3 degrees;
    Vector3 expected;
};

TEST(QYMatrix4, EulerAnglesRoundTrip) {
    // Each triple reads back as itself within 2e-3 degrees, y beyond ±90 included.
    const EulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{10, 20, -30}, {10, 20, -30}}, // z keeps its sign
        {{-45, 120, -170}, {-45, 120, -170}},
        {{30, -60, 179}, {30, -60, 179}},
        {{-80, -150, -5}, {-80, -150, -5}},
        {{5, 0, -90}, {5, 0, -90}},
        {{0, 20, 90}, {0, 20, 90}},
        {{0, -30, -90}, {0, -30, -90}},
        // No z turn: the first branch reads y alone.
        {{25, 70, 0}, {25, 70, 0}},
        {{0, -100, 0}, {0, -100, 0}},
    };
    for (const EulerCase& c : cases) {
        const Matrix4 m = euler(c.degrees.x, c.degrees.y, c.degrees.z);
        Vector3 out;
        QYMatrix4GetEulerDegrees(&m, &out);
        SCOPED_TRACE(testing::Message() << c.degrees.x << ", " << c.degrees.y << ", " << c.degrees.z);
        expectVector(out, c.expected.x, c.expected.y, c.expected.z, 2e-3f);
    }

    // A half turn about z also leaves element 1 at 0, yet is no pole: the angles read back
    // rebuild the same matrix, with z read as 180.
    const Vector3 halfTurns[] = {{-85, -175, 180}, {10, 20, 180}, {40, 100, -180}, {0, 0, 180}};
    for (const Vector3& degrees : halfTurns) {
        const Matrix4 m = euler(degrees.x, degrees.y, degrees.z);
        Vector3 out;
        QYMatrix4GetEulerDegrees(&m, &out);
        SCOPED_TRACE(testing::Message() << degrees.x << ", " << degrees.y << ", " << degrees.z);
        // Only z is pinned, because x and y may read back as a different pair; the rebuilt matrix
        // is compared instead.
        EXPECT_NEAR(out.z, 180, 2e-3f);
        const Matrix4 back = euler(out.x, out.y, out.z);
        for (int i = 0; i < 16; i++) {
            EXPECT_NEAR(back.m[i], m.m[i], 1e-4f) << "element " << i;
        }
    }

    // At the poles y and z turn about one axis: the whole turn is read as y and z as 0.
    const Matrix4 pole = euler(90, 30, 0);
    Vector3 out;
    QYMatrix4GetEulerDegrees(&pole, &out);
    expectVector(out, 90, 30, 0, 2e-2f);
    const Matrix4 shared = euler(90, 0, 30);
    QYMatrix4GetEulerDegrees(&shared, &out);
    EXPECT_NEAR(out.x, 90, 2e-2f);
    // y is not checked here; z must be exactly 0.
    EXPECT_EQ(out.z, 0);
}

TEST(QYMatrix4, BoundsOfTransformedRectanglesAndBoxes) {
    const Matrix4 turn = euler(0, 0, 90);
    const Rect2 r = {0, 0, 1, 2};
    Rect2 out;
    // A quarter turn sends the corners (0, 0), (1, 0), (0, 2), (1, 2) to (0, 0), (0, 1), (−2, 0),
    // (−2, 1), whose bounds run from −2 to 0 in x and from 0 to 1 in y.
    QYMatrix4TransformRect2(&turn, &r, &out);
    EXPECT_NEAR(out.x0, -2, 1e-6f);
    EXPECT_NEAR(out.y0, 0, 1e-6f);
    EXPECT_NEAR(out.x1, 0, 1e-6f);
    EXPECT_NEAR(out.y1, 1, 1e-6f);

    // x0 above x1, or any NaN field, counts as empty and yields the empty value byte for byte.
    const Rect2 empties[] = {{1, 0, 0, 1}, {0, NAN, 1, 1}};
    for (const Rect2& empty : empties) {
        QYMatrix4TransformRect2(&turn, &empty, &out);
        EXPECT_EQ(std::memcmp(&out, &QYRect2EmptyValue, sizeof out), 0);
    }
    // The empty value holds FLT_MAX in x0 and −FLT_MAX in x1, an inverted range.
    EXPECT_EQ(QYRect2EmptyValue.x0, 3.4028235e38f);
    EXPECT_EQ(QYRect2EmptyValue.x1, -3.4028235e38f);

    const Matrix4 moved = translation(1, 2, 3);
    // Box3 is x0, y0, z0, x1, y1, z1; moving the unit box by (1, 2, 3) makes z run from 3 to 4.
    const Box3 b = {0, 0, 0, 1, 1, 1};
    Box3 box;
    QYMatrix4TransformBox3(&moved, &b, &box);
    EXPECT_FLOAT_EQ(box.x0, 1);
    EXPECT_FLOAT_EQ(box.z0, 3);
    EXPECT_FLOAT_EQ(box.y1, 3);
    EXPECT_FLOAT_EQ(box.z1, 4);
    // z0 = 1 above z1 = 0 makes this box empty.
    const Box3 emptyBox = {0, 0, 1, 1, 1, 0};
    QYMatrix4TransformBox3(&moved, &emptyBox, &box);
    EXPECT_EQ(std::memcmp(&box, &QYBox3EmptyValue, sizeof box), 0);
}

TEST(QYMatrix4, RayTransforms) {
    const Matrix4 moved = translation(1, 2, 3), doubled = scaling(2, 2, 2);
    Matrix4 m;
    QYMatrix4Multiply(&moved, &doubled, &m);
    // Ray3 is origin then direction; m scales by 2 and then moves, so origin (1, 1, 1) becomes (3,
    // 4, 5) and direction (0, 1, 0) doubles to (0, 2, 0) before it is normalised.
    const Ray3 ray = {1, 1, 1, 0, 1, 0};
    Ray3 out;
    QYMatrix4TransformRay3(&m, &ray, &out);
    expectVector({out.originX, out.originY, out.originZ}, 3, 4, 5);
    expectVector({out.directionX, out.directionY, out.directionZ}, 0, 1, 0); // normalised again

    const Ray2 flat = {1, 1, 0, 1};
    Ray2 flatOut;
    QYMatrix4TransformRay2(&m, &flat, &flatOut);
    EXPECT_FLOAT_EQ(flatOut.originX, 3);
    EXPECT_FLOAT_EQ(flatOut.originY, 4);
    EXPECT_FLOAT_EQ(flatOut.directionX, 0);
    EXPECT_FLOAT_EQ(flatOut.directionY, 2); // not normalised
    // The input ray is left unchanged.
    EXPECT_EQ(flat.directionY, 1);

    Ray3 inPlace = ray;
    QYMatrix4TransformRay3(&m, &inPlace, &inPlace);
    // Transforming in place gives the same bytes as writing to a separate ray.
    EXPECT_EQ(std::memcmp(&inPlace, &out, sizeof out), 0);
}

TEST(QYMatrix3x4, LayoutsAndBases) {
    Quaternion q;
    const Vector3 degrees = {15, -35, 70};
    QYQuaternionSetEulerDegrees(&q, &degrees);
    Matrix3x4 rotation;
    // The 3x4 rotation must hold the same first 12 floats as the Matrix4 built from the same
    // angles.
    QYMatrix3x4FromQuaternion(&rotation, &q);
    const Matrix4 full = euler(15, -35, 70);
    for (int i = 0; i < 12; i++)
        EXPECT_FLOAT_EQ(rotation.m[i], full.m[i]) << i;

    Matrix3x4 m;
    QYMatrix3x4SetIdentity(&m);
    const float identity3x4[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(m.m, identity3x4, sizeof identity3x4), 0);
    const Vector3 s = {2, 3, 4};
    Matrix3x4 scale;
    QYMatrix3x4FromScale(&scale, &s);
    EXPECT_EQ(scale.m[5], 3);
    EXPECT_EQ(scale.m[1], 0);
    Matrix3x4 blend;
    // Halfway between identity and scale (2, 3, 4): 1 + 0.5·(2 − 1) = 1.5 and 1 + 0.5·(4 − 1) =
    // 2.5.
    QYMatrix3x4Lerp(&m, &scale, 0.5f, &blend);
    EXPECT_EQ(blend.m[0], 1.5f);
    EXPECT_EQ(blend.m[10], 2.5f);
    EXPECT_EQ(blend.m[3], 0);

    Matrix3x4 numbered;
    for (int i = 0; i < 12; i++)
        numbered.m[i] = static_cast<float>(i + 1);
    float rows[12];
    std::fill(std::begin(rows), std::end(rows), -1.0f);
    // Columns (1, 2, 3, 4), (5, 6, 7, 8) and (9, 10, 11, 12) become rows 1 5 9, 2 6 10 and 3 7 11;
    // the 4x3 form writes nine floats and leaves every fourth at −1, while the 3x4 form writes 0
    // there.
    QYMatrix4x3Transpose(&numbered, rows);
    const float kept[12] = {1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1};
    EXPECT_EQ(std::memcmp(rows, kept, sizeof rows), 0);
    QYMatrix3x4Transpose(&numbered, rows);
    const float packed[12] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0};
    EXPECT_EQ(std::memcmp(rows, packed, sizeof rows), 0);

    // The bases are rebuilt by cross products only, the fourth floats untouched.
    Matrix3x4 basis = {{2, 0, 0, 7, 9, 9, 9, 7, 9, 9, 9, 7}};
    const Vector3 up = {0, 1, 0};
    QYMatrix3x4BasisFromColumn0(&basis, &up);
    const float fromColumn0[12] = {2, 0, 0, 7, 0, 4, 0, 7, 0, 0, -2, 7};
    expectFloats(basis.m, fromColumn0, 12);

    // Column 0 is rebuilt as well, to (4, 0, 0), its length the product of the other two.
    basis = {{1, 0, 0, 0, 9, 9, 9, 0, 9, 9, 9, 0}};
    const Vector3 column1 = {0, 2, 0};
    QYMatrix3x4BasisFromColumn1(&basis, &column1);
    const float fromColumn1[12] = {4, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0};
    expectFloats(basis.m, fromColumn1, 12);

    // Only column 2 = (0, 0, 1) counts; the 9s in columns 0 and 1 are replaced by (−1, 0, 0) and
    // (0, 1, 0).
    basis = {{9, 9, 9, 0, 9, 9, 9, 0, 0, 0, 1, 0}};
    QYMatrix3x4BasisFromColumn2(&basis, &up);
    const float fromColumn2[12] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    expectFloats(basis.m, fromColumn2, 12);

    const Matrix3 m3 = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Vector3 v = {1, 1, 1};
    // Input and output may be the same vector; (1, 1, 1) sums the three columns, giving (1 + 4 +
    // 7, 2 + 5 + 8, 3 + 6 + 9) = (12, 15, 18).
    QYMatrix3TransformVector3(&m3, &v, &v);
    expectVector(v, 12, 15, 18);
}

} // namespace
