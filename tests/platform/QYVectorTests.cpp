// The vector families (component-wise, lengths, normalising, seeking a target, angles, swizzles,
// sorting) and the rectangle and box operations, with aliased outputs and NaN where they matter.
#include "platform/QYVector.h"

#include "platform/QYEasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks each component within the tolerance; a tolerance of 0 demands exact values.
void vectorExpectVector(const Vector2& v, float x, float y, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
}

void vectorExpectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(QYVector, NormalizeAndLengths) {
    struct Case {
        Vector2 v;
        Vector2 unit;
        float length;
    };
    // Normalize returns the input's length and writes the unit vector: (3,4) has length 5 and
    // gives (0.6,0.8). A zero vector, or one with a NaN component, writes (0,0) and reports 0.
    const Case cases[] = {
        {{3, 4}, {0.6f, 0.8f}, 5},
        {{0, 0}, {0, 0}, 0},
        {{NAN, 1}, {0, 0}, 0},
        {{-2, 0}, {-1, 0}, 2},
    };
    for (const Case& c : cases) {
        // out starts as (9,9), so the zero and NaN rows show that the output is overwritten rather
        // than left alone.
        Vector2 out = {9, 9};
        EXPECT_FLOAT_EQ(QYVector2Normalize(&c.v, &out), c.length) << c.v.x << "," << c.v.y;
        vectorExpectVector(out, c.unit.x, c.unit.y);
        EXPECT_FLOAT_EQ(QYVector2Length(&c.v), c.length);
    }
    Vector3 v = {0, 0, 2};
    // Input and output are the same record, so the length has to be taken before the components
    // are replaced.
    EXPECT_FLOAT_EQ(QYVector3Normalize(&v, &v), 2); // in place
    vectorExpectVector(v, 0, 0, 1);

    const Vector2 a = {1, 1}, b = {4, 5};
    // (1,1) to (4,5) differs by (3,4), giving 5 and 25; (1,2,3) to (3,4,4) below differs by
    // (2,2,1), giving 3 and 9.
    EXPECT_FLOAT_EQ(QYVector2Distance(&a, &b), 5);
    EXPECT_FLOAT_EQ(QYVector2DistanceSquared(&a, &b), 25);
    const Vector3 p = {1, 2, 3}, q = {1, 2, 3}, r = {3, 4, 4};
    EXPECT_EQ(QYVector3Distance(&p, &q), 0);
    EXPECT_FLOAT_EQ(QYVector3Distance(&p, &r), 3);
    EXPECT_FLOAT_EQ(QYVector3DistanceSquared(&p, &r), 9);
    const Vector3 broken = {NAN, 0, 0};
    // As in 2D, a NaN component makes the length 0.
    EXPECT_EQ(QYVector3Length(&broken), 0);
}

TEST(QYVector, ClampLengthWritesAVectorOfTheClampedLength) {
    struct Case {
        float minimum, maximum;
        float length;
        Vector2 expected;
    };
    const Vector2 v = {3, 4};
    // v has length 5. A maximum of 2.5 scales it by 0.5 to (1.5,2), a minimum of 10 scales it by 2
    // to (6,8), and a range that holds 5 leaves it unchanged. The return value is the clamped
    // length.
    const Case cases[] = {
        {0, 2.5f, 2.5f, {1.5f, 2}},
        {10, 20, 10, {6, 8}},
        {1, 10, 5, {3, 4}},
    };
    for (const Case& c : cases) {
        Vector2 out;
        EXPECT_FLOAT_EQ(QYVector2ClampLength(&v, c.minimum, c.maximum, &out), c.length);
        vectorExpectVector(out, c.expected.x, c.expected.y);
        EXPECT_NEAR(QYVector2Length(&out), c.length, 1e-5f);
    }
    Vector3 zero = {0, 0, 0};
    // A zero vector has no direction, so it stays zero even though the minimum, 1, is reported as
    // the length.
    EXPECT_FLOAT_EQ(QYVector3ClampLength(&zero, 1, 2, &zero), 1);
    vectorExpectVector(zero, 0, 0, 0);
    Vector3 w = {0, 0, -8};
    // The sign is kept: (0,0,-8) with a maximum of 2 becomes (0,0,-2).
    EXPECT_FLOAT_EQ(QYVector3ClampLength(&w, 0, 2, &w), 2);
    vectorExpectVector(w, 0, 0, -2);
}

TEST(QYVector, ComponentWiseFamilies) {
    // a.y is NaN, and both Min and Max take b.y's 3, so a NaN component loses to a number.
    const Vector4 a = {1, NAN, -3, 4}, b = {2, 3, -4, 4};
    Vector4 out;
    QYVector4Min(&a, &b, &out);
    EXPECT_EQ(std::vector<float>({out.x, out.y, out.z, out.w}), std::vector<float>({1, 3, -4, 4}));
    QYVector4Max(&a, &b, &out);
    EXPECT_EQ(std::vector<float>({out.x, out.y, out.z, out.w}), std::vector<float>({2, 3, -3, 4}));

    Vector3 v = {5, -5, 0.5f};
    const Vector3 low = {0, 0, 0}, high = {1, 1, 1};
    QYVector3Clamp(&v, &low, &high, &v);
    vectorExpectVector(v, 1, 0, 0.5f);
    Vector2 n = {NAN, 2};
    const Vector2 low2 = {0, 0}, high2 = {1, 1};
    // The expected 1 means the upper bound is applied first: fminf(NaN, 1) gives 1, which then
    // passes the lower bound of 0.
    QYVector2Clamp(&n, &low2, &high2, &n);
    vectorExpectVector(n, 1, 1); // fminf drops the NaN

    const Vector2 p0 = {0, 0}, p1 = {1, 2}, p2 = {2, 0}, p3 = {3, 3};
    Vector2 curve;
    // At t = 0.5 the quadratic weights are 0.25, 0.5 and 0.25, so 0.5·(1,2) + 0.25·(2,0) = (1,1).
    QYVector2QuadraticInterpolate(&p0, &p1, &p2, 0.5f, &curve);
    vectorExpectVector(curve, 1, 1);
    // The cubic passes through its end points at t = 0 and t = 1.
    QYVector2CubicInterpolate(&p0, &p1, &p2, &p3, 0, &curve);
    vectorExpectVector(curve, 0, 0);
    QYVector2CubicInterpolate(&p0, &p1, &p2, &p3, 1, &curve);
    vectorExpectVector(curve, 3, 3);
    Vector3 c0 = {0, 0, 0};
    const Vector3 c1 = {1, 1, 1}, c2 = {2, 2, 2}, c3 = {3, 3, 3};
    // Evenly spaced points give 0.125·0 + 0.375·1 + 0.375·2 + 0.125·3 = 1.5 at t = 0.5, even
    // though the output shares the first input's record.
    QYVector3CubicInterpolate(&c0, &c1, &c2, &c3, 0.5f, &c0); // into the first input
    vectorExpectVector(c0, 1.5f, 1.5f, 1.5f);
    Vector4 d0 = {0, 0, 0, 0};
    const Vector4 d1 = {2, 2, 2, 2}, d2 = {4, 4, 4, 4};
    // The weights at t = 0.25 give 2·0.25·0.75·2 + 0.25²·4 = 0.75 + 0.25 = 1.
    QYVector4QuadraticInterpolate(&d0, &d1, &d2, 0.25f, &d0);
    EXPECT_FLOAT_EQ(d0.w, 1);
}

TEST(QYVector, SwizzleAndTheComponentIndexTable) {
    const float source[] = {1, 2, 3, 4};
    struct Case {
        const char* letters;
        float expected[4];
    };
    // The letters x y z w and r g b a, their capitals, the digits 0 to 3 and the bytes 1 to 3 pick
    // components 0 to 3. Any other byte, such as q, picks component 0.
    const Case cases[] = {
        {"zyx", {3, 2, 1}},       {"rgba", {1, 2, 3, 4}}, {"WZYX", {4, 3, 2, 1}},
        {"3210", {4, 3, 2, 1}},   {"qqqq", {1, 1, 1, 1}}, {"\x01\x02\x03x", {2, 3, 4, 1}},
        {"\xff\x80w", {1, 1, 4}}, // bytes above 127 select component 0
    };
    for (const Case& c : cases) {
        Vector4 out4;
        QYVector4Swizzle(&out4, source, c.letters);
        const size_t length = std::strlen(c.letters);
        // The Vector4 result is compared only for strings of at least four letters, while the
        // Vector3 result always uses the first three.
        if (length >= 4) {
            EXPECT_EQ(std::vector<float>({out4.x, out4.y, out4.z, out4.w}),
                      std::vector<float>(c.expected, c.expected + 4))
                << c.letters;
        }
        Vector3 out3;
        QYVector3Swizzle(&out3, source, c.letters);
        EXPECT_EQ(std::vector<float>({out3.x, out3.y, out3.z}),
                  std::vector<float>(c.expected, c.expected + 3))
            << c.letters;
    }

    // A letter string shorter than the vector ends at its NUL: nothing past it is read.
    std::unique_ptr<char[]> shortLetters(new char[2]{'y', 0});
    Vector4 out;
    // The heap block ends right after the NUL, so any read past it would leave the block. The
    // components after the NUL come out as source[0], which is 1.
    QYVector4Swizzle(&out, source, shortLetters.get());
    EXPECT_EQ(std::vector<float>({out.x, out.y, out.z, out.w}), std::vector<float>({2, 1, 1, 1}));
    Vector2 out2;
    // "ba" picks indices 2 and 3, giving (3,4).
    QYVector2Swizzle(&out2, source, "ba");
    vectorExpectVector(out2, 3, 4);

    const std::string components[4] = {"xXrR0", std::string("yYgG1\x01"), std::string("zZbB2\x02"),
                                       std::string("wWaA3\x03")};
    // For every byte below 128 the expected index is the last component whose spelling string
    // contains that byte, else 0. components[0] is never searched, because 0 is already the
    // default.
    for (int c = 0; c < 128; c++) {
        int expected = 0;
        for (int i = 1; i < 4; i++) {
            if (components[i].find(char(c)) != std::string::npos) expected = i;
        }
        EXPECT_EQ(QYComponentIndexTable[c], expected) << c;
    }
}

TEST(QYVector, SeekTarget) {
    struct Case {
        const char* what;
        float maxAcceleration, time;
        float position, velocity, target;
        float expectedPosition, expectedVelocity;
    };
    // The expected numbers fit a wanted acceleration of 2·(target − position −
    // velocity·time)/time², capped at maxAcceleration and applied for one unit with the fourth
    // argument at 1. In the moving row 2·(10 − 0 − 4·2)/4 = 1, so the velocity becomes 5 and the
    // position 4 + 0.5 = 4.5. In the cut row the wanted 4 is capped to 3, giving velocity 3 and
    // position 1.5. When the target is reached the position lands on it and the velocity is zero.
    const Case cases[] = {
        {"reached within one step", 4, 1, 0, 0, 2, 2, 0},
        {"acceleration cut to the bound", 3, 1, 0, 0, 2, 1.5f, 3},
        {"already there and still", 1, 1, 2, 0, 2, 2, 0},
        {"acceleration under the bound", 8, 2, 0, 0, 10, 2.5f, 5},
        {"moving: the velocity's step is kept", 8, 2, 0, 4, 10, 4.5f, 5},
    };
    for (const Case& c : cases) {
        const Vector2 position = {c.position, 0}, velocity = {c.velocity, 0}, target = {c.target, 0};
        Vector2 newPosition, newVelocity;
        QYVector2SeekTarget(&position, &velocity, &target, 1, c.maxAcceleration, c.time, &newPosition,
                            &newVelocity);
        vectorExpectVector(newPosition, c.expectedPosition, 0);
        vectorExpectVector(newVelocity, c.expectedVelocity, 0);
    }

    // The answer is the first component when the target is reached, else the last.
    const Vector3 p = {0, 0, 5}, v = {0, 0, 0}, reached = {2, 0, 5}, far = {2, 0, 9};
    Vector3 outPosition, outVelocity;
    // With the target reached at (2,0,5), the return value is its x, 2.
    EXPECT_FLOAT_EQ(QYVector3SeekTarget(&p, &v, &reached, 1, 4, 1, &outPosition, &outVelocity), 2);
    const float last = QYVector3SeekTarget(&p, &v, &far, 1, 3, 1, &outPosition, &outVelocity);
    // For the far target, the return value is the new position's z.
    EXPECT_FLOAT_EQ(last, outPosition.z);
    // (2, 0, 4) wanted 2·(2, 0, 4), cut to length 3.
    const float unit = 3 / std::sqrt(20.0f);
    vectorExpectVector(outVelocity, 2 * unit, 0, 4 * unit, 1e-5f);
    // The position moved by half the new velocity: 2·unit/2 in x and 4·unit/2 in z.
    vectorExpectVector(outPosition, unit, 0, 5 + 2 * unit, 1e-5f);

    // Outputs that share records with the inputs give the same step.
    Vector3 position = p, velocity = v;
    // Inputs and outputs share records, so the step has to read the position and velocity before
    // writing either.
    QYVector3SeekTarget(&position, &velocity, &far, 1, 3, 1, &position, &velocity);
    vectorExpectVector(position, outPosition.x, outPosition.y, outPosition.z);
    vectorExpectVector(velocity, outVelocity.x, outVelocity.y, outVelocity.z);
}

TEST(QYVector, AnglesAndPolarForms) {
    struct Case {
        float from, to, t, expected;
    };
    // Angles take the shorter way round. 350 to 10 crosses 0. -170 to 170 moves -20 in all, so a
    // quarter of it gives -175. -90 to 200 moves -70 and ends at -160. An exact half-turn follows
    // the sign given: 90 for 180 and -90 for -180.
    const Case cases[] = {{350, 10, 0.5f, 0}, {10, 350, 0.5f, 0},   {-170, 170, 0.25f, -175},
                          {0, 180, 0.5f, 90}, {0, -180, 0.5f, -90}, {-90, 200, 1, -160}};
    for (const Case& c : cases) {
        const Vector3 from = {c.from, 0, c.from}, to = {c.to, 0, c.to};
        Vector3 out;
        QYVector3LerpAngles(&from, &to, c.t, &out);
        EXPECT_NEAR(out.x, c.expected, 1e-4) << c.from << "→" << c.to;
        EXPECT_NEAR(out.z, c.expected, 1e-4);
        EXPECT_EQ(out.y, 0);
    }

    const Vector3 x = {1, 0, 0}, y = {0, 1, 0}, up = {0, 0, 1}, down = {0, 0, -1};
    // Turning x onto y around +z measures -90, and the opposite axis flips the sign.
    EXPECT_FLOAT_EQ(QYVector3AngleAroundAxis(&x, &y, &up), -90);
    EXPECT_FLOAT_EQ(QYVector3AngleAroundAxis(&x, &y, &down), 90);
    // Unit vectors whose product rounds just above 1 still measure 0, not NaN.
    Vector3 diagonal = {1, 1, 1};
    QYVector3Normalize(&diagonal, &diagonal);
    const float angle = QYVector3AngleAroundAxis(&diagonal, &diagonal, &up);
    EXPECT_FALSE(std::isnan(angle));
    // The 0.05-degree allowance leaves room for the small angle that rounding produces.
    EXPECT_NEAR(angle, 0, 0.05f);

    Vector2 polar;
    // Radius 2 at π/2 gives (0,2), so x takes the cosine and y the sine.
    QYVector2FromPolar(&polar, 2, float(M_PI / 2));
    vectorExpectVector(polar, 0, 2);
    const Vector2 radiusAngle = {2, float(M_PI)};
    // Here the radius and the angle come from the vector's x and y.
    QYVector2PolarToCartesian(&polar, &radiusAngle);
    vectorExpectVector(polar, -2, 0, 1e-6f);
    Vector3 cylinder = {1, 0, 7};
    // Worked in place, (radius 1, angle 0, height 7) stays (1,0,7), with z passed through.
    QYVector3CylindricalToCartesian(&cylinder, &cylinder);
    vectorExpectVector(cylinder, 1, 0, 7);
    QYVector3FromCylindrical(&cylinder, 3, float(M_PI / 2), -1);
    // Radius 3 at π/2 with height -1 gives (0,3,-1).
    vectorExpectVector(cylinder, 0, 3, -1, 1e-6f);

    Vector3 reciprocal = {2, 0, -4};
    QYVector3Reciprocal(&reciprocal, &reciprocal);
    // A zero component is not guarded: 1/0 gives infinity, while 2 and -4 give 0.5 and -0.25.
    EXPECT_EQ(reciprocal.x, 0.5f);
    EXPECT_TRUE(std::isinf(reciprocal.y));
    EXPECT_EQ(reciprocal.z, -0.25f);
}

TEST(QYVector, RandomSpreadRotatesByTheDrawnAngle) {
    for (float spread : {0.0f, 30.0f, 90.0f}) {
        // Seeding the shared generator and a separate state with the same value lets the test draw
        // the same angle the spread draws.
        QYSetRandomSeed(17);
        int64_t state = QYRandomStateFromSeed(17);
        const float degrees = QYRandomFloatWithState(-spread, spread, &state);
        Vector2 out;
        QYVector2RandomSpread(nullptr, spread, &out);
        const float radians = degrees * float(M_PI / 180);
        // With no input vector the result is (0,1) turned by the drawn angle, which is (−sin,
        // cos).
        vectorExpectVector(out, -std::sin(radians), std::cos(radians), 1e-5f);

        const Vector2 v = {3, 4};
        // This second call draws a new angle, so only its length of 5 is checked.
        QYVector2RandomSpread(&v, spread, &out);
        EXPECT_NEAR(QYVector2Length(&out), 5, 1e-5f);
    }
}

TEST(QYVector, SortByAxis) {
    const std::vector<Vector3> items = {{3, 1, 2}, {1, 2, 3}, {2, 3, 1}};
    struct Case {
        int32_t axis;
        std::vector<float> firstComponents; // the x of each item after sorting
    };
    // Axes 1 to 3 sort ascending by x, y or z, and their negatives sort descending; 0, 4 and -4
    // leave the order as it was. Axis 3 sorts by z, and the z values 1, 2, 3 belong to the items
    // with x 2, 3, 1.
    const Case cases[] = {
        {1, {1, 2, 3}},  {2, {3, 1, 2}}, {3, {2, 3, 1}}, {-1, {3, 2, 1}}, {-2, {2, 1, 3}},
        {-3, {1, 3, 2}}, {0, {3, 1, 2}}, {4, {3, 1, 2}}, {-4, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        std::vector<Vector3> sorted = items;
        QYVector3SortByAxis(sorted.data(), uint32_t(sorted.size()), c.axis);
        std::vector<float> xs;
        for (const Vector3& v : sorted)
            xs.push_back(v.x);
        EXPECT_EQ(xs, c.firstComponents) << c.axis;
    }
    // A null array with zero items is accepted.
    QYVector3SortByAxis(nullptr, 0, 1);
}

TEST(QYVector, ArrayFillAndScale) {
    const Vector4 value = {1, 2, 3, 4}, scale = {2, 0, -1, 0.5f};
    Vector4 items[3];
    QYVector4ArrayFill(&value, 3, items);
    // Scaling is component-wise and may write in place: (1,2,3,4)·(2,0,-1,0.5) = (2,0,-3,2).
    QYVector4ArrayScale(items, &scale, 3, items);
    for (const Vector4& v : items)
        EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.w}), std::vector<float>({2, 0, -3, 2}));
}

TEST(QYRect2, UnionContainmentAndEmptiness) {
    const Rect2 r = {0, 0, 2, 1};
    Rect2 out;
    // A union with the empty value gives the other rectangle bit for bit, as the memcmp checks.
    QYRect2Union(&QYRect2EmptyValue, &r, &out);
    EXPECT_EQ(std::memcmp(&out, &r, sizeof(Rect2)), 0);
    const Rect2 s = {-1, 0.5f, 1, 3};
    // The union takes the smaller minimum and the larger maximum on each axis: x from -1 to 2 and
    // y from 0 to 3.
    QYRect2Union(&r, &s, &out);
    EXPECT_EQ(std::vector<float>({out.x0, out.y0, out.x1, out.y1}), std::vector<float>({-1, 0, 2, 3}));

    Rect2 bounds = QYRect2EmptyValue;
    EXPECT_TRUE(QYRect2IsEmpty(&bounds));
    const Vector2 point = {5, -5};
    // Including a point in the empty rectangle collapses it to that point.
    QYRect2IncludePoint(&bounds, &point, &bounds);
    EXPECT_EQ(std::vector<float>({bounds.x0, bounds.y0, bounds.x1, bounds.y1}),
              std::vector<float>({5, -5, 5, -5}));
    EXPECT_FALSE(QYRect2IsEmpty(&bounds)); // zero size is not empty

    struct Emptiness {
        Rect2 rect;
        bool empty;
    };
    // A rectangle is empty when a maximum lies below its minimum or a coordinate is NaN; zero
    // width and height are not empty.
    const Emptiness emptiness[] = {
        {{0, 0, 0, 0}, false},  {{0, 0, -1, 0}, true},  {{0, 0, 1, -1}, true},
        {{NAN, 0, 1, 1}, true}, {{0, 0, 1, NAN}, true},
    };
    for (const Emptiness& e : emptiness)
        EXPECT_EQ(QYRect2IsEmpty(&e.rect), e.empty) << e.rect.x0 << "," << e.rect.y0 << "," << e.rect.x1;

    struct Containment {
        Vector2 point;
        bool inside;
    };
    // Points on every edge and corner count as inside. A point 0.01 beyond an edge does not, and
    // neither does one with a NaN coordinate.
    const Containment containment[] = {
        {{0, 0.5f}, true},   {{2, 0.5f}, true},    {{1, 0}, true},          {{1, 1}, true},
        {{0, 0}, true},      {{2, 1}, true},       {{-0.01f, 0.5f}, false}, {{2.01f, 0.5f}, false},
        {{1, 1.01f}, false}, {{NAN, 0.5f}, false},
    };
    for (const Containment& c : containment)
        EXPECT_EQ(QYRect2ContainsPoint(&r, &c.point), c.inside) << c.point.x << "," << c.point.y;

    const Vector2 grow = {1, 0.5f};
    // Inflate grows each side by the vector: x by 1 on both sides and y by 0.5.
    QYRect2Inflate(&r, &grow, &out);
    EXPECT_EQ(std::vector<float>({out.x0, out.y0, out.x1, out.y1}), std::vector<float>({-1, -0.5f, 3, 1.5f}));
    Vector2 corners[4];
    QYRect2GetCorners(&r, corners);
    // The corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1).
    const float expectedCorners[4][2] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    for (int i = 0; i < 4; i++)
        vectorExpectVector(corners[i], expectedCorners[i][0], expectedCorners[i][1], 0);
}

TEST(QYBox3, UnionContainmentAndCorners) {
    const Box3 b = {0, 0, 0, 1, 2, 3};
    Box3 out;
    // The empty value also works as the second argument of the union.
    QYBox3Union(&b, &QYBox3EmptyValue, &out);
    EXPECT_EQ(std::memcmp(&out, &b, sizeof(Box3)), 0);
    EXPECT_TRUE(QYBox3IsEmpty(&QYBox3EmptyValue));
    // flat has zero depth in z, yet it is not empty.
    const Box3 flat = {0, 0, 1, 1, 1, 1};
    EXPECT_FALSE(QYBox3IsEmpty(&flat));
    const Box3 broken = {0, 0, NAN, 1, 1, 1};
    EXPECT_TRUE(QYBox3IsEmpty(&broken));

    Box3 bounds = QYBox3EmptyValue;
    // The two points give bounds from (-1,2,0) to (1,5,3), each axis taking its own extremes.
    const Vector3 points[] = {{1, 2, 3}, {-1, 5, 0}};
    for (const Vector3& p : points)
        QYBox3IncludePoint(&bounds, &p, &bounds);
    EXPECT_EQ(std::vector<float>({bounds.x0, bounds.y0, bounds.z0, bounds.x1, bounds.y1, bounds.z1}),
              std::vector<float>({-1, 2, 0, 1, 5, 3}));

    const Vector3 onCorner = {1, 2, 3}, outsideZ = {0.5f, 1, 4}, outsideY = {0.5f, 3, 1};
    // The far corner (1,2,3) counts as inside.
    EXPECT_TRUE(QYBox3ContainsPoint(&b, &onCorner));
    EXPECT_FALSE(QYBox3ContainsPoint(&b, &outsideZ));
    const Vector2 inXY = {0.5f, 1};
    EXPECT_TRUE(QYBox3ContainsPointXY(&b, &inXY));
    EXPECT_TRUE(QYBox3ContainsPointXZ(&b, &outsideY)); // y is not looked at
    EXPECT_FALSE(QYBox3ContainsPointXZ(&b, &outsideZ));

    Vector3 corners[8];
    QYBox3GetCorners(&b, corners);
    // The four corners at z0 come first in the rectangle's order, followed by the same four at z1.
    const float expected[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                                  {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int i = 0; i < 8; i++)
        vectorExpectVector(corners[i], expected[i][0], expected[i][1], expected[i][2], 0);
}

} // namespace
