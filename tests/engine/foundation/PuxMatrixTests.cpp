// Matrix arithmetic, the model-view stack, the orthographic projection, point projection, and
// the viewport and scissor conversions as the renderer receives them.
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Column-major: translation sits in elements 12 and 13, as Apply reads it.
constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void MakeTranslation(float x, float y, float* m) {
    std::memcpy(m, Identity, sizeof(Identity));
    m[12] = x;
    m[13] = y;
}

// Scales x and y only; z and w stay as in Identity.
void MakeScale(float s, float* m) {
    std::memcpy(m, Identity, sizeof(Identity));
    m[0] = s;
    m[5] = s;
}

// Treats p as (x, y, 0, 1) and drops the z and w rows, so only affine 2D matrices give true
// results.
PuxPoint Apply(const float* m, PuxPoint p) {
    return PuxPoint(m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]);
}

void MatrixExpectPointNear(PuxPoint actual, PuxPoint expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// origin and corner are two opposite points, not an origin and a size.
void ExpectRectEq(PuxRect actual, PuxRect expected) {
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual.corner.x, expected.corner.x);
    EXPECT_FLOAT_EQ(actual.corner.y, expected.corner.y);
}

void ExpectViewportEq(PuxViewportRect actual, PuxViewportRect expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

// Every test starts from the zeroed transform state with a fresh recording renderer and screen.
class MatrixTest : public ::testing::Test {
protected:
    // The renderer and screen are installed by address, so they are fixture members that outlive
    // each test. TearDown uninstalls them before the members are destroyed.
    void SetUp() override {
        *PuxGetTransformState() = PuxTransformState{};
        PuxInstallRendererView(&renderer);
        PuxSetScreenMetrics(&screen);
    }
    void TearDown() override {
        PuxInstallRendererView(nullptr);
        PuxSetScreenMetrics(nullptr);
        *PuxGetTransformState() = PuxTransformState{};
    }

    PuxRecordingRendererView renderer;
    PuxRecordingScreenMetrics screen;
};

// With translate × scale, (1,1) is scaled to (2,2) and then moved to (3,4). With scale ×
// translate, it is moved to (2,3) and then scaled to (4,6).
TEST(MatrixArithmeticTest, ProductAppliesTheRightOperandFirst) {
    float translate[16], scale[16], product[16];
    MakeTranslation(1, 2, translate);
    MakeScale(2, scale);

    PuxMatrixMultiply(translate, scale, product);
    MatrixExpectPointNear(Apply(product, {1, 1}), {3, 4});

    PuxMatrixMultiply(scale, translate, product);
    MatrixExpectPointNear(Apply(product, {1, 1}), {4, 6});
}

TEST(MatrixArithmeticTest, ProductMayOverwriteEitherOperand) {
    float a[16], b[16], expected[16];
    for (int i = 0; i < 16; i++) {
        a[i] = static_cast<float>(i + 1);
        b[i] = static_cast<float>(16 - i) * 0.5f;
    }
    PuxMatrixMultiply(a, b, expected);
    // Row 0, column 0 by hand: a0*b0 + a4*b1 + a8*b2 + a12*b3.
    EXPECT_FLOAT_EQ(expected[0], 1 * 8.0f + 5 * 7.5f + 9 * 7.0f + 13 * 6.5f);

    float left[16], right[16];
    std::memcpy(left, a, sizeof(a));
    // The output aliases the left operand, and in the next call the right operand. Both must equal
    // the product computed into separate storage.
    PuxMatrixMultiply(left, b, left);
    std::memcpy(right, b, sizeof(b));
    PuxMatrixMultiply(a, right, right);
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(left[i], expected[i]) << i;
        EXPECT_FLOAT_EQ(right[i], expected[i]) << i;
    }
}

TEST(MatrixArithmeticTest, InverseOfATranslationTranslatesBack) {
    float translation[16], inverse[16], expected[16];
    MakeTranslation(3, 4, translation);
    MakeTranslation(-3, -4, expected);
    ASSERT_TRUE(PuxMatrixInvert(translation, inverse));
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(inverse[i], expected[i]) << i;
}

TEST(MatrixArithmeticTest, InverseTimesMatrixIsTheIdentity) {
    // A fixed seed makes the 50 matrices the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2, 2);
    for (int round = 0; round < 50; round++) {
        float m[16], inverse[16], product[16];
        for (float& element : m)
            element = value(random);
        for (int i = 0; i < 4; i++)
            m[5 * i] += 5; // diagonally dominant, so well conditioned
        ASSERT_TRUE(PuxMatrixInvert(m, inverse));
        PuxMatrixMultiply(m, inverse, product);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(product[i], Identity[i], 1e-5f) << "round " << round;
    }
}

TEST(MatrixArithmeticTest, InverseMayOverwriteItsInput) {
    float m[16];
    MakeTranslation(-7, 0.5f, m);
    // m maps (1,0) to (4 − 7, 0.5) = (−3, 0.5), so its inverse must carry (−3, 0.5) back to (1,0).
    m[0] = 4;
    ASSERT_TRUE(PuxMatrixInvert(m, m));
    MatrixExpectPointNear(Apply(m, {-3, 0.5f}), {1, 0});
}

TEST(MatrixArithmeticTest, SingularMatricesAreRefusedWithoutWriting) {
    float nearlySingular[16], zeroColumn[16], notANumber[16];
    std::memcpy(nearlySingular, Identity, sizeof(Identity));
    nearlySingular[0] = 1e-8f; // determinant 1e-8
    std::memcpy(zeroColumn, Identity, sizeof(Identity));
    // A zero on the diagonal of an otherwise identity matrix leaves a zero column, so the
    // determinant is 0.
    zeroColumn[5] = 0;
    std::memcpy(notANumber, Identity, sizeof(Identity));
    notANumber[6] = std::numeric_limits<float>::quiet_NaN();

    for (const float* m : {nearlySingular, zeroColumn, notANumber}) {
        float out[16];
        // The 42 sentinels show that a refused inversion writes nothing to out.
        for (float& element : out)
            element = 42;
        EXPECT_FALSE(PuxMatrixInvert(m, out));
        for (float element : out)
            EXPECT_EQ(element, 42);
    }
}

TEST(MatrixArithmeticTest, TransformedRectBoundsTakeTheExtremesOfAllCorners) {
    float rotation[16];
    std::memcpy(rotation, Identity, sizeof(Identity));
    rotation[0] = 0; // a quarter turn: (x, y) -> (-y, x)
    rotation[1] = 1;
    rotation[4] = -1;
    rotation[5] = 0;
    // The corners (0,0), (2,0), (0,1) and (2,1) turn to (0,0), (0,2), (−1,0) and (−1,2). The
    // bounds run from x −1 to 0 and y 0 to 2.
    PuxRect bounds = PuxTransformedRectBounds(rotation, PuxRect{{0, 0}, {2, 1}}, 1);
    ExpectRectEq(bounds, PuxRect{{-1, 0}, {0, 2}});

    float moved[16];
    MakeTranslation(10, 20, moved);
    // The corners arrive reversed, yet the bounds come back ordered: (1,1) and (0,0) moved by
    // (10,20) give (10,20) to (11,21).
    ExpectRectEq(PuxTransformedRectBounds(moved, PuxRect{{1, 1}, {0, 0}}, 1), PuxRect{{10, 20}, {11, 21}});
    // With the last argument 0 the matrix is not applied, but the corners are still put in order.
    ExpectRectEq(PuxTransformedRectBounds(moved, PuxRect{{1, 1}, {0, 0}}, 0), PuxRect{{0, 0}, {1, 1}});
}

TEST_F(MatrixTest, OrthoProjectionReportsThePreviousRect) {
    // With no previous rect, the call reports the rect it was given.
    ExpectRectEq(PuxSetOrthoProjection(0, 1280, 0, 720), PuxRect{{0, 0}, {1280, 720}});
    ExpectRectEq(PuxSetOrthoProjection(0, 640, 0, 360), PuxRect{{0, 0}, {1280, 720}});
    ExpectRectEq(PuxSetOrthoProjection(-1, 1, -1, 1), PuxRect{{0, 0}, {640, 360}});
}

TEST_F(MatrixTest, OrthoProjectionMapsTheRectOntoClipSpaceAndReachesTheRenderer) {
    PuxSetOrthoProjection(0, 1280, 0, 720);
    PuxSetOrthoProjection(0, 640, 0, 360);
    const float* projection = PuxGetTransformState()->projection;
    // For a width of 640: 2/640 × 640 − 1 = 1, and x = 0 gives −1. So the rect fills clip space
    // from −1 to 1.
    EXPECT_FLOAT_EQ(projection[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(projection[5], 2.0f / 360);
    EXPECT_FLOAT_EQ(projection[12], -1);
    EXPECT_FLOAT_EQ(projection[13], -1);
    // The z and w parts are left as in the identity.
    EXPECT_EQ(projection[10], 1);
    EXPECT_EQ(projection[14], 0);
    EXPECT_EQ(projection[15], 1);
    // Each of the two calls passed its matrix to the renderer.
    EXPECT_EQ(renderer.projectionCalls, 2);
    EXPECT_EQ(std::memcmp(renderer.projection, projection, sizeof(renderer.projection)), 0);

    // Swapping the y arguments flips y: y 400 maps to −1 and y 200 maps to 1.
    PuxSetOrthoProjection(100, 300, 400, 200); // top below bottom flips y
    MatrixExpectPointNear(Apply(projection, {100, 400}), {-1, -1});
    MatrixExpectPointNear(Apply(projection, {300, 200}), {1, 1});
}

TEST_F(MatrixTest, OrthoProjectionWithoutExtentChangesNothing) {
    // A zero-width request is refused. With no rect before it, it reports the requested rect and
    // sets nothing.
    ExpectRectEq(PuxSetOrthoProjection(5, 5, 0, 10), PuxRect{{5, 0}, {5, 10}});
    EXPECT_FALSE(PuxGetTransformState()->hasOrthoRect);
    EXPECT_EQ(renderer.projectionCalls, 0);

    PuxSetOrthoProjection(0, 1280, 0, 720);
    float before[16];
    std::memcpy(before, PuxGetTransformState()->projection, sizeof(before));
    // Zero height and infinite width are refused too. Each reports the previous rect and leaves
    // the matrix and renderer untouched.
    ExpectRectEq(PuxSetOrthoProjection(0, 100, 3, 3), PuxRect{{0, 0}, {1280, 720}});
    ExpectRectEq(PuxSetOrthoProjection(0, std::numeric_limits<float>::infinity(), 0, 1),
                 PuxRect{{0, 0}, {1280, 720}});
    EXPECT_EQ(std::memcmp(before, PuxGetTransformState()->projection, sizeof(before)), 0);
    EXPECT_EQ(renderer.projectionCalls, 1);
    // The refused calls did not replace the stored rect, so the next accepted call still reports
    // 1280 by 720.
    ExpectRectEq(PuxSetOrthoProjection(0, 10, 0, 10), PuxRect{{0, 0}, {1280, 720}});
}

TEST(PointProjectionTest, IdentityMapsClipSpaceOntoTheViewport) {
    PuxViewportRect viewport{0, 0, 100, 50};
    PuxPoint out;
    ASSERT_TRUE(PuxProjectPointWithMatrix({0, 0}, Identity, viewport, &out));
    // Clip (0,0) maps to the viewport centre: 0 + (0 + 1) / 2 × 100 = 50, and (0 + 1) / 2 × 50 =
    // 25.
    MatrixExpectPointNear(out, {50, 25});
    ASSERT_TRUE(PuxProjectPointWithMatrix({1, 1}, Identity, viewport, &out));
    MatrixExpectPointNear(out, {100, 50});
    // The viewport origin is added, so clip (−1,−1) lands on (10,20).
    ASSERT_TRUE(PuxProjectPointWithMatrix({-1, -1}, Identity, PuxViewportRect{10, 20, 100, 50}, &out));
    MatrixExpectPointNear(out, {10, 20});
}

TEST(PointProjectionTest, DepthAndPerspectiveDivide) {
    float m[16];
    std::memcpy(m, Identity, sizeof(Identity));
    m[15] = 2; // w = 2 halves every coordinate
    PuxPoint3 out;
    // The clip point (1, −1, 1, 2) divides to (0.5, −0.5, 0.5). Then x = (0.5 + 1) / 2 × 100 = 75,
    // y = 25, and z = (0.5 + 1) / 2 = 0.75.
    ASSERT_TRUE(PuxProjectPoint3WithMatrix({1, -1, 1}, m, PuxViewportRect{0, 0, 100, 100}, &out));
    EXPECT_FLOAT_EQ(out.x, 75);
    EXPECT_FLOAT_EQ(out.y, 25);
    EXPECT_FLOAT_EQ(out.z, 0.75f); // depth is not scaled by the viewport
    ASSERT_TRUE(PuxProjectPoint3WithMatrix({0, 0, -1}, Identity, PuxViewportRect{0, 0, 100, 100}, &out));
    // Depth −1 maps to 0.
    EXPECT_FLOAT_EQ(out.z, 0);
}

TEST(PointProjectionTest, ZeroWLeavesTheOutputAlone) {
    float m[16];
    std::memcpy(m, Identity, sizeof(Identity));
    m[15] = 0;
    PuxPoint out{7, 8};
    // A w of 0 is refused, and the earlier contents of out stay.
    EXPECT_FALSE(PuxProjectPointWithMatrix({0, 0}, m, PuxViewportRect{0, 0, 10, 10}, &out));
    MatrixExpectPointNear(out, {7, 8});

    // w = m[11]·z + m[15] = z here, so z 0 is refused and z 1 is accepted.
    m[11] = 1; // w = z, zero for a point at z 0 and not elsewhere
    PuxPoint3 out3{1, 2, 3};
    EXPECT_FALSE(PuxProjectPoint3WithMatrix({5, 5, 0}, m, PuxViewportRect{0, 0, 10, 10}, &out3));
    EXPECT_EQ(out3.x, 1);
    EXPECT_EQ(out3.z, 3);
    EXPECT_TRUE(PuxProjectPoint3WithMatrix({5, 5, 1}, m, PuxViewportRect{0, 0, 10, 10}, &out3));
}

TEST_F(MatrixTest, ProjectPointGoesThroughProjectionTopAndTheRenderersViewport) {
    // The projection and the viewport both span 1280 by 720, so projecting gives back window
    // pixels; (10,20) moved by (100,50) is (110,70).
    PuxSetOrthoProjection(0, 1280, 0, 720);
    renderer.setViewport(PuxViewportRect{0, 0, 1280, 720});
    PuxMatrixStackReset();
    PuxMatrixTranslate(100, 50);
    PuxPoint out;
    ASSERT_TRUE(PuxProjectPoint({10, 20}, &out));
    MatrixExpectPointNear(out, {110, 70}, 1e-3f);

    // The scale applies before the translate: (10,20) becomes (20,40) and then (120,90). The ortho
    // projection leaves z 0, which maps to depth 0.5.
    PuxMatrixScale(2);
    PuxPoint3 out3;
    ASSERT_TRUE(PuxProjectPoint3({10, 20, 0}, &out3));
    EXPECT_NEAR(out3.x, 120, 1e-3f);
    EXPECT_NEAR(out3.y, 90, 1e-3f);
    EXPECT_FLOAT_EQ(out3.z, 0.5f);
}

TEST_F(MatrixTest, StackResetPutsTheIdentityAtTheBottom) {
    PuxTransformState* state = PuxGetTransformState();
    // The top index is set by hand so that reset has something to undo.
    state->top = 5;
    PuxMatrixStackReset();
    EXPECT_EQ(state->top, 0);
    EXPECT_EQ(std::memcmp(state->stack[0], Identity, sizeof(Identity)), 0);
    // StackTop points into the stack, not to a copy of it.
    EXPECT_EQ(PuxMatrixStackTop(), state->stack[0]);
}

TEST_F(MatrixTest, PushCopiesTheTopAndPopRestoresIt) {
    PuxMatrixStackReset();
    PuxMatrixTranslate(5, 6);
    // Push copies the translated top, so the new top still maps the origin to (5,6).
    PuxMatrixStackPush();
    EXPECT_EQ(PuxGetTransformState()->top, 1);
    MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {0, 0}), {5, 6});
    PuxMatrixScale(3);
    // (1,1) scaled by 3 is (3,3), then moved to (8,9). After the pop, the saved top gives (6,7).
    MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {1, 1}), {8, 9});
    PuxMatrixStackPop();
    MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {1, 1}), {6, 7});
}

TEST_F(MatrixTest, APushOnAFullStackIsRefusedAndItsPopUndoesOnlyThatAndPopOnTheBottomDoesNothing) {
    PuxTransformState* state = PuxGetTransformState();
    PuxMatrixStackReset();
    // Each pass translates the current top by 1 and then pushes a copy, so the top holds one unit
    // per pass.
    for (int i = 1; i < PuxMatrixStackDepth; i++) {
        PuxMatrixTranslate(1, 0);
        PuxMatrixStackPush();
        EXPECT_EQ(state->top, i);
    }
    // The stack is full, so both pushes are refused and top does not change.
    PuxMatrixStackPush();
    PuxMatrixStackPush();
    EXPECT_EQ(state->top, PuxMatrixStackDepth - 1);
    // PuxMatrixStackDepth − 1 passes give this 24.
    MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {0, 0}), {24, 0});
    // The pops of the two refused pushes put back the top each saved and leave the entries below alone.
    PuxMatrixTranslate(100, 0);
    PuxMatrixStackPop();
    PuxMatrixStackPop();
    EXPECT_EQ(state->top, PuxMatrixStackDepth - 1);
    MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {0, 0}), {24, 0});
    // This push is refused as well and is undone by the first of the pops below.
    PuxMatrixStackPush();

    // Extra pops stop at the bottom. That entry holds only the first pass's translate, so the
    // origin lands on (1,0).
    for (int i = 0; i < PuxMatrixStackDepth + 3; i++)
        PuxMatrixStackPop();
    EXPECT_EQ(state->top, 0);
    MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {0, 0}), {1, 0});
}

TEST_F(MatrixTest, AnOutOfRangeTopIndexNeverReachesPastTheStack) {
    PuxTransformState* state = PuxGetTransformState();
    state->top = 99;
    // A top past the end is clamped when the matrix is read. Push leaves such an index unchanged.
    EXPECT_EQ(PuxMatrixStackTop(), state->stack[PuxMatrixStackDepth - 1]);
    PuxMatrixStackPush();
    EXPECT_EQ(state->top, 99);
    state->top = -3;
    // A negative top reads the bottom matrix, and push and pop leave the index as it is.
    EXPECT_EQ(PuxMatrixStackTop(), state->stack[0]);
    PuxMatrixStackPush();
    PuxMatrixStackPop();
    EXPECT_EQ(state->top, -3);
}

TEST_F(MatrixTest, StackOperationsApplyTheirTransformBeforeTheTop) {
    struct Case {
        const char* name;
        void (*operation)();
        PuxPoint expected; // where (1, 2) lands after translate (10, 0) and the operation
    };
    // The operation acts on the point before the earlier translate: translate (3,4) gives (4,6),
    // then (14,6). Rotate 90 turns (1,2) into (2,−1). Shear (0.5, 2) gives (1 + 0.5·2, 2 + 2·1) =
    // (2,4).
    const Case cases[] = {
        {"translate", [] { PuxMatrixTranslate(3, 4); }, {14, 6}},
        {"scale", [] { PuxMatrixScale(2); }, {12, 4}},
        {"rotate", [] { PuxMatrixRotate(90); }, {12, -1}}, // positive degrees turn clockwise, y up
        {"rotate back", [] { PuxMatrixRotate(-90); }, {8, 1}},
        {"shear", [] { PuxMatrixShear(0.5f, 2); }, {12, 4}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PuxMatrixStackReset();
        PuxMatrixTranslate(10, 0);
        test.operation();
        MatrixExpectPointNear(Apply(PuxMatrixStackTop(), {1, 2}), test.expected);
    }
}

TEST_F(MatrixTest, RotationFeedsTransformedRectBounds) {
    PuxMatrixStackReset();
    PuxMatrixRotate(-90);
    // Rotate(−90) is the quarter turn built by hand above, so it gives the same bounds.
    PuxRect bounds = PuxTransformedRectBounds(PuxMatrixStackTop(), PuxRect{{0, 0}, {2, 1}}, 1);
    EXPECT_NEAR(bounds.origin.x, -1, 1e-6f);
    EXPECT_NEAR(bounds.origin.y, 0, 1e-6f);
    EXPECT_NEAR(bounds.corner.x, 0, 1e-6f);
    EXPECT_NEAR(bounds.corner.y, 2, 1e-6f);
}

TEST_F(MatrixTest, ScissorAndViewportConvertWindowUnitsToTargetPoints) {
    screen.window = PuxPoint(1280, 720);
    renderer.target = PuxTargetSize{2560, 1440};
    // The target is twice the window on each axis, so (1,1,3,3) becomes (2,2,6,6).
    PuxSetScissor(1, 1, 3, 3);
    EXPECT_TRUE(renderer.scissorEnabled);
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{2, 2, 6, 6});

    PuxSetViewport(0, 0, 1280, 720);
    ExpectViewportEq(renderer.viewport(), PuxViewportRect{0, 0, 2560, 1440});
    // One viewport call reached the renderer.
    EXPECT_EQ(renderer.viewportCalls, 1);
}

// A window of 1280 by 720 pixels at content scale 2 has a target of 640 by 360 points; the
// renderer multiplies by the scale itself, so the foundation must hand it points.
TEST_F(MatrixTest, TheWholeWindowOfAScaledDisplayIsTheTargetSizeInPoints) {
    screen.window = PuxPoint(1280, 720);
    screen.scale = 2;
    renderer.target = PuxTargetSize{640, 360};
    // The factor is target over window, 640/1280 = 0.5. The content scale is not applied again.
    PuxSetViewport(0, 0, 1280, 720);
    ExpectViewportEq(renderer.viewport(), PuxViewportRect{0, 0, 640, 360});
    PuxSetScissor(640, 360, 640, 360);
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{320, 180, 320, 180});
}

TEST_F(MatrixTest, ConversionRoundsOriginsDownAndSizesUp) {
    screen.window = PuxPoint(1000, 1000);
    renderer.target = PuxTargetSize{1500, 500};
    // x is scaled by 1.5 and y by 0.5. The origin (1.5, 0.5) floors to (1,0). The sizes (1.5, 0.5)
    // ceil to (2,1).
    PuxSetViewport(1, 1, 1, 1);
    ExpectViewportEq(renderer.viewport(), PuxViewportRect{1, 0, 2, 1});
    // The origin (−1.5, −0.5) floors to (−2,−1). The sizes (4.5, 1.5) ceil to (5,2).
    PuxSetScissor(-1, -1, 3, 3);
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{-2, -1, 5, 2});
}

TEST_F(MatrixTest, ConversionWithoutAWindowSizeOrBeyondTheIntRangeStaysDefined) {
    renderer.target = PuxTargetSize{2560, 1440};
    PuxSetScissor(10, 20, 30, 40); // no window size: window units are taken as pixels
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{10, 20, 30, 40});

    screen.window = PuxPoint(1, 1);
    // The factor is 2560, so both origins overflow and stick at the ends of the int32 range. The
    // sizes are 2560 and 1440.
    PuxSetViewport(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 1, 1);
    ExpectViewportEq(renderer.viewport(), PuxViewportRect{std::numeric_limits<int32_t>::max(),
                                                          std::numeric_limits<int32_t>::min(), 2560, 1440});
}

TEST_F(MatrixTest, DesignScissorMapsDesignUnitsIntoTheViewport) {
    screen.design = PuxPoint(-1280, 720); // the design size is taken by magnitude
    renderer.setViewport(PuxViewportRect{10, 20, 640, 360});
    // A design of 1280 by 720 in a 640 by 360 viewport scales by 0.5 and is offset by the viewport
    // origin, so the full design fills the viewport.
    PuxSetDesignScissor(0, 0, 1280, 720);
    EXPECT_TRUE(renderer.scissorEnabled);
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{10, 20, 640, 360});
    // 10 + 0.5 and 20 + 0.5 floor to (10,20). The size 1.5 ceils to 2.
    PuxSetDesignScissor(1, 1, 3, 3);
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{10, 20, 2, 2});

    screen.design = PuxPoint(0, 0);
    // With no design size, units are taken one for one and offset by the viewport origin:
    // (15,26,7,8).
    PuxSetDesignScissor(5, 6, 7, 8);
    ExpectViewportEq(renderer.scissorRect, PuxViewportRect{15, 26, 7, 8});
}

TEST_F(MatrixTest, WindowAndDesignSizesScaleWithTheContentScaleOnRequest) {
    screen.window = PuxPoint(1280, 720);
    screen.design = PuxPoint(640, 360);
    screen.scale = 1.5f;
    PuxPoint size;
    PuxGetWindowSize(&size, 0);
    MatrixExpectPointNear(size, {1280, 720});
    // A second argument of 1 multiplies by the content scale: 1280 × 1.5 = 1920.
    PuxGetWindowSize(&size, 1);
    MatrixExpectPointNear(size, {1920, 1080});
    PuxGetDesignSize(&size, 0);
    MatrixExpectPointNear(size, {640, 360});
    PuxGetDesignSize(&size, 1);
    MatrixExpectPointNear(size, {960, 540});
    // A null output pointer is accepted.
    PuxGetWindowSize(nullptr, 1);
}

TEST(GraphicsServicesTest, DefaultsStandInUntilSomethingIsInstalled) {
    // A fallback renderer exists before anything is installed. Installing null brings it back.
    PuxRendererView* fallback = PuxCurrentRendererView();
    ASSERT_NE(fallback, nullptr);
    PuxRecordingRendererView installed;
    PuxInstallRendererView(&installed);
    EXPECT_EQ(PuxCurrentRendererView(), &installed);
    PuxInstallRendererView(nullptr);
    EXPECT_EQ(PuxCurrentRendererView(), fallback);

    PuxScreenMetrics* defaultMetrics = PuxGetScreenMetrics();
    // The default metrics report a content scale of 1.
    EXPECT_EQ(defaultMetrics->contentScale(), 1);
    PuxRecordingScreenMetrics metrics;
    PuxSetScreenMetrics(&metrics);
    EXPECT_EQ(PuxGetScreenMetrics(), &metrics);
    PuxSetScreenMetrics(nullptr);
    EXPECT_EQ(PuxGetScreenMetrics(), defaultMetrics);
}

} // namespace
