// Quaternions: axis-angle and Euler construction with their orders, the four cases of the matrix
// conversion, the product, inverse and normalising, slerp's shorter arc and linear blend, squad,
// rotation of vectors and the blend of placements.
#include "platform/QYQuaternion.h"

#include "platform/QYMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Compares component by component, so q and −q count as different here even though they are the
// same rotation; checks that accept either sign use the dot product instead.
void expectQuaternion(const Quaternion& q, float x, float y, float z, float w, float tolerance = 1e-6f) {
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

void expectQuaternion(const Quaternion& q, const Quaternion& e, float tolerance = 1e-6f) {
    expectQuaternion(q, e.x, e.y, e.z, e.w, tolerance);
}

void quaternionExpectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The axis reaches the library exactly as given, without normalising. For 90° about z the result
// is (0, 0, sin 45°, cos 45°), about (0, 0, 0.7071, 0.7071).
Quaternion axisAngle(float x, float y, float z, float degrees) {
    const Vector3 axis = {x, y, z};
    Quaternion q;
    QYQuaternionFromAxisAngleDegrees(&q, &axis, degrees);
    return q;
}

Quaternion fromEuler(float x, float y, float z) {
    const Vector3 degrees = {x, y, z};
    Quaternion q;
    QYQuaternionSetEulerDegrees(&q, &degrees);
    return q;
}

Vector3 rotate(const Quaternion& q, Vector3 v) {
    Vector3 out;
    QYQuaternionRotateVector3(&q, &v, &out);
    return out;
}

Quaternion product(const Quaternion& a, const Quaternion& b) {
    Quaternion out;
    QYQuaternionMultiply(&a, &b, &out);
    return out;
}

float dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

TEST(QYQuaternion, AxisAngle) {
    const Quaternion q = axisAngle(0, 0, 1, 90);
    // 0.785398163 is π/4, half of the 90° turn, because a quaternion holds the sine and cosine of
    // half the angle.
    const float half = std::sin(0.785398163f);
    expectQuaternion(q, 0, 0, half, std::cos(0.785398163f));
    quaternionExpectVector(rotate(q, {1, 0, 0}), 0, 1, 0);
    // The axis is not normalised.
    const Quaternion long_ = axisAngle(0, 0, 2, 90);
    // An axis of length 2 doubles z to about 1.414, so the result is not unit length.
    EXPECT_NEAR(long_.z, 2 * half, 1e-6f);
}

struct RotationCase {
    Vector3 degrees;
    Vector3 from;
    Vector3 to;
};

TEST(QYQuaternion, EulerAnglesTurnZThenXThenY) {
    const RotationCase cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        // z first: x goes to y, then the x turn takes y to z.
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
        // then y: z goes to x.
        {{90, 90, 90}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees.x << ", " << c.degrees.y << ", " << c.degrees.z);
        const Quaternion q = fromEuler(c.degrees.x, c.degrees.y, c.degrees.z);
        quaternionExpectVector(rotate(q, c.from), c.to.x, c.to.y, c.to.z, 1e-5f);
        const Quaternion qx = axisAngle(1, 0, 0, c.degrees.x), qy = axisAngle(0, 1, 0, c.degrees.y),
                         qz = axisAngle(0, 0, 1, c.degrees.z);
        // The compare is component-wise, so this also fixes the sign the Euler routine must
        // produce, not only the rotation.
        expectQuaternion(q, product(product(qy, qx), qz));
    }
}

TEST(QYQuaternion, EulerOrderStrings) {
    const Vector3 degrees = {10, 20, 30};
    const Quaternion qx = axisAngle(1, 0, 0, 10), qy = axisAngle(0, 1, 0, 20), qz = axisAngle(0, 0, 1, 30);
    struct OrderCase {
        const char* order;
        Quaternion expected;
    };
    const Quaternion none = {0, 0, 0, 1};
    // Letters are case-insensitive, and the digits 0, 1 and 2 stand for x, y and z, so "102"
    // equals "yxz". The first letter's turn is the leftmost factor.
    const OrderCase cases[] = {
        {"yxz", product(product(qy, qx), qz)},
        {"YXZ", product(product(qy, qx), qz)},
        {"zxy", product(product(qz, qx), qy)},
        {"xyz", product(product(qx, qy), qz)},
        {"102", product(product(qy, qx), qz)},
        // A letter naming the fourth component adds no turn.
        {"ywz", product(product(qy, none), qz)},
    };
    for (const OrderCase& c : cases) {
        Quaternion q;
        QYQuaternionSetEulerDegreesOrder(&q, &degrees, c.order);
        SCOPED_TRACE(c.order);
        expectQuaternion(q, c.expected);
    }
    // A short string is read up to its NUL only (the sanitizer build catches a read past it).
    std::unique_ptr<char[]> shortOrder(new char[2]{'y', '\0'});
    Quaternion q;
    // A heap array of exactly two bytes puts any read past the NUL outside the allocation. The
    // expected qy ⊗ qx ⊗ qx shows that the positions after the end act as x turns.
    QYQuaternionSetEulerDegreesOrder(&q, &degrees, shortOrder.get());
    expectQuaternion(q, product(product(qy, qx), qx));
}

TEST(QYQuaternion, FromMatrixCoversEveryCase) {
    Matrix3x4 identity;
    QYMatrix3x4SetIdentity(&identity);
    Quaternion q;
    // The identity must come back exactly, with no rounding, so EXPECT_EQ is used.
    QYQuaternionFromMatrix(&identity, &q);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 0);
    EXPECT_EQ(q.z, 0);
    EXPECT_EQ(q.w, 1);

    // Half turns about z, x and y reach cases 2, 3 and 4; the others case 1 or a mix.
    const Quaternion rotations[] = {
        axisAngle(0, 0, 1, 180),  axisAngle(1, 0, 0, 180), axisAngle(0, 1, 0, 180), axisAngle(0, 0, 1, 170),
        axisAngle(1, 0, 0, -160), axisAngle(0, 1, 0, 175), fromEuler(10, 20, 30),   fromEuler(-100, 45, 160),
    };
    for (const Quaternion& rotation : rotations) {
        Matrix3x4 m;
        QYMatrix3x4FromQuaternion(&m, &rotation);
        // Round trip quaternion → matrix → quaternion. The matrix loses the sign, so only the
        // rotation is compared.
        QYQuaternionFromMatrix(&m, &q);
        // q and −q are the same rotation.
        EXPECT_NEAR(std::fabs(dot(q, rotation)), 1, 1e-5f)
            << rotation.x << " " << rotation.y << " " << rotation.z << " " << rotation.w;
    }

    // A Matrix4's first 12 floats have the Matrix3x4 layout.
    Matrix4 full;
    const Quaternion turn = fromEuler(30, 0, 0);
    QYMatrix4FromTransform(&full, &turn, nullptr, nullptr);
    Matrix3x4 upper;
    // Copies just sizeof upper.m bytes, the leading 12 floats of the 4×4 matrix.
    std::memcpy(upper.m, full.m, sizeof upper.m);
    QYQuaternionFromMatrix(&upper, &q);
    // Here the sign must match too: the 30° turn about x has a positive w.
    expectQuaternion(q, turn);
}

TEST(QYQuaternion, ProductInverseAndNormalize) {
    const Quaternion a = axisAngle(0, 0, 1, 30), b = axisAngle(0, 0, 1, 60);
    // Turns about one axis add: 30° + 60° = 90°.
    expectQuaternion(product(a, b), axisAngle(0, 0, 1, 90));
    // a ⊗ b turns by b first.
    const Quaternion qx = axisAngle(1, 0, 0, 90), qz = axisAngle(0, 0, 1, 90);
    // Trace: qz takes (1,0,0) to (0,1,0), then qx takes (0,1,0) to (0,0,1).
    quaternionExpectVector(rotate(product(qx, qz), {1, 0, 0}), 0, 0, 1, 1e-6f);

    Quaternion inverse;
    const Quaternion two = {0, 0, 0, 2};
    QYQuaternionInvert(&two, &inverse);
    // A scalar of 2 inverts to exactly w = 1.
    EXPECT_EQ(inverse.w, 1);
    EXPECT_EQ(inverse.x, 0);
    // The vector part is negated, so the zeros become −0. signbit sees this, though EXPECT_EQ
    // treats −0 as 0.
    EXPECT_TRUE(std::signbit(inverse.x) && std::signbit(inverse.y) && std::signbit(inverse.z));
    const Quaternion q = fromEuler(10, -50, 70);
    QYQuaternionInvert(&q, &inverse);
    expectQuaternion(product(q, inverse), 0, 0, 0, 1);
    Quaternion inPlace = q;
    // Input and output alias. A tolerance of 0 demands the same bits as the separate call, so the
    // routine must read all of q before writing.
    QYQuaternionInvert(&inPlace, &inPlace);
    expectQuaternion(inPlace, inverse, 0);

    struct NormalizeCase {
        Quaternion q;
        bool written;
        Quaternion expected;
    };
    // (0,0,3,4) has length 5 and becomes (0,0,0.6,0.8). A zero quaternion and one of length 1e-4
    // are both too short, and the output is left untouched.
    const NormalizeCase cases[] = {
        {{0, 0, 0, 1}, true, {0, 0, 0, 1}},
        {{0, 0, 3, 4}, true, {0, 0, 0.6f, 0.8f}},
        {{0, 0, 0, 0}, false, {}},
        {{1e-4f, 0, 0, 0}, false, {}},
    };
    for (const NormalizeCase& c : cases) {
        // The 7s are a sentinel: any write by the routine would change them.
        Quaternion out = {7, 7, 7, 7};
        QYQuaternionNormalize(&c.q, &out);
        if (c.written) {
            expectQuaternion(out, c.expected);
        } else {
            expectQuaternion(out, 7, 7, 7, 7, 0);
        }
    }
    Quaternion self = {2, 0, 0, 0};
    QYQuaternionNormalize(&self, &self);
    expectQuaternion(self, 1, 0, 0, 0);
}

TEST(QYQuaternion, SlerpTakesTheShorterArc) {
    const Quaternion a = {0, 0, 0, 1}, b = axisAngle(0, 0, 1, 90);
    Quaternion out;
    QYQuaternionSlerp(&a, &b, 0, &out);
    expectQuaternion(out, a);
    QYQuaternionSlerp(&a, &b, 1, &out);
    expectQuaternion(out, b);
    QYQuaternionSlerp(&a, &b, 0.5f, &out);
    // Halfway between the identity and 90° about z is 45° about z.
    expectQuaternion(out, axisAngle(0, 0, 1, 45));

    // −b is b's rotation the long way round: the sign flip comes back the short way.
    const Quaternion negated = {-b.x, -b.y, -b.z, -b.w};
    // The dot of a and −b is negative, so slerp negates one end and still reaches the 45° result
    // with its positive w.
    QYQuaternionSlerp(&a, &negated, 0.5f, &out);
    expectQuaternion(out, axisAngle(0, 0, 1, 45));

    // q and −q at any t give q.
    const Quaternion q = fromEuler(20, 30, 40), minusQ = {-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // After the flip both ends are q, so every t yields q.
        QYQuaternionSlerp(&q, &minusQ, t, &out);
        expectQuaternion(out, q);
    }

    // Above a cosine of 0.999 the blend is linear: (1 − t) a + t b exactly, not normalised.
    const float c = 0.9995f, s = std::sqrt(1 - c * c);
    const Quaternion nearby = {0, 0, s, c};
    QYQuaternionSlerp(&a, &nearby, 0.25f, &out);
    // Exact equality proves the blend is linear and unnormalised: w = 1·0.75 + 0.9995·0.25.
    EXPECT_EQ(out.w, a.w * 0.75f + nearby.w * 0.25f);
    EXPECT_EQ(out.z, nearby.z * 0.25f);

    // Squad passes through its end points.
    const Quaternion q1 = axisAngle(1, 0, 0, 40), q2 = axisAngle(0, 1, 0, 40), q3 = axisAngle(0, 0, 1, 40);
    // The end points are the first two arguments: t = 0 gives a and t = 1 gives q1.
    QYQuaternionSquad(&a, &q1, &q2, &q3, 0, &out);
    expectQuaternion(out, a);
    QYQuaternionSquad(&a, &q1, &q2, &q3, 1, &out);
    expectQuaternion(out, q1);
    // With all four inputs equal, every t returns that quaternion.
    QYQuaternionSquad(&q, &q, &q, &q, 0.4f, &out);
    expectQuaternion(out, q);
}

TEST(QYQuaternion, RotatesVectorsAndBlendsPlacements) {
    const Quaternion q = axisAngle(0, 0, 1, 90);
    const Vector2 v2 = {1, 0};
    Vector2 out2;
    QYQuaternionRotateVector2(&q, &v2, &out2);
    EXPECT_NEAR(out2.x, 0, 1e-6f);
    EXPECT_NEAR(out2.y, 1, 1e-6f);
    Vector4 v4 = {0, 1, 0, 5};
    // Rotates in place. The fourth component passes through unchanged, and 90° about z takes (0,1)
    // to (−1,0).
    QYQuaternionRotateVector4(&q, &v4, &v4);
    EXPECT_NEAR(v4.x, -1, 1e-6f);
    EXPECT_NEAR(v4.y, 0, 1e-6f);
    EXPECT_EQ(v4.w, 5);

    // The rotation agrees with the rotation matrix of the same quaternion.
    const Quaternion r = fromEuler(33, -71, 12);
    Matrix4 m;
    QYMatrix4FromTransform(&m, &r, nullptr, nullptr);
    const Vector3 v = {0.5f, -2, 3};
    Vector3 byMatrix;
    QYMatrix4TransformVector3(&m, &v, 0, &byMatrix);
    const Vector3 byQuaternion = rotate(r, v);
    // The tolerance of 1e-5 allows for the two different float paths.
    quaternionExpectVector(byQuaternion, byMatrix.x, byMatrix.y, byMatrix.z, 1e-5f);

    const Transform3 a = {{0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    const Transform3 b = {axisAngle(0, 0, 1, 90), {3, 1, 5}, {10, -4, 2}};
    Transform3 blend;
    // Every part blends halfway. Scale is (1+3)/2, (1+1)/2, (1+5)/2 = (2,1,3), translation is
    // (10,−4,2)/2 = (5,−2,1), and rotation goes from identity to 90°, giving 45°.
    QYTransform3Lerp(&a, &b, 0.5f, &blend);
    expectQuaternion(blend.rotation, axisAngle(0, 0, 1, 45));
    quaternionExpectVector(blend.scale, 2, 1, 3);
    quaternionExpectVector(blend.translation, 5, -2, 1);
}

TEST(QYQuaternion, EulerReadBack) {
    Vector3 out;
    const Quaternion q = fromEuler(10, 20, -30);
    QYQuaternionGetEulerDegrees(&q, &out);
    // Reading back loses a little precision, hence 2e-3 degrees.
    quaternionExpectVector(out, 10, 20, -30, 2e-3f);
}

} // namespace
