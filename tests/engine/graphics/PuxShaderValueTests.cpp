// Shader values: the initial value of each kind, reads and writes that convert between kinds
// without writing past the reader's room, the rect transform, and values that stay bound (and
// drawn) after their handle lets go, shared by several drawables.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxShaderValue.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads all 16 floats of a value, whatever kind the value holds.
std::vector<float> matrixOf(const PuxShaderValue& value) {
    std::vector<float> m(16);
    value.getMatrix(m.data());
    return m;
}

// The identity matrix, which is the initial matrix value.
const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(ShaderValueTest, EachKindStartsWithItsInitialValueAndEncoding) {
    PuxShaderValue f, v2, p, v4, m;
    f.initFloat();
    v2.initVec2();
    p.initPoint();
    v4.initVec4();
    m.initMatrix();
    EXPECT_EQ(KZNumberGetEncoding(f.number), PuxShaderValueFloatEncoding);
    EXPECT_EQ(KZNumberGetEncoding(v2.number), PuxShaderValueVec2Encoding);
    // A point value uses the vec2 encoding.
    EXPECT_EQ(KZNumberGetEncoding(p.number), PuxShaderValueVec2Encoding);
    EXPECT_EQ(KZNumberGetEncoding(v4.number), PuxShaderValueVec4Encoding);
    EXPECT_EQ(KZNumberGetEncoding(m.number), PuxShaderValueMatrixEncoding);
    EXPECT_EQ(f.getFloat(), 0.0f);
    EXPECT_EQ(v2.getVec2().x, 0.0f);
    EXPECT_EQ(v2.getVec2().y, 0.0f);
    // Filled with 9s so the test can show that getVec4 overwrites all four slots.
    float four[4] = {9, 9, 9, 9};
    v4.getVec4(four);
    EXPECT_EQ(std::vector<float>(four, four + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(matrixOf(m), identity);
}

TEST(ShaderValueTest, WritesAreReadBack) {
    PuxShaderValue f, p, v4, m;
    f.initFloat();
    f.setFloat(2.5f);
    EXPECT_EQ(f.getFloat(), 2.5f);

    p.initPoint();
    p.setPoint(PuxPoint(3, -4));
    EXPECT_EQ(p.getVec2().x, 3.0f);
    EXPECT_EQ(p.getVec2().y, -4.0f);
    // A point value also accepts setVec2.
    p.setVec2(5, 6);
    EXPECT_EQ(p.getVec2().x, 5.0f);

    v4.initVec4();
    v4.setVec4(1, 2, 3, 4);
    // getRect reads the four floats as origin x, origin y, corner x and corner y.
    const PuxRect rect = v4.getRect();
    EXPECT_EQ((std::vector<float>{rect.origin.x, rect.origin.y, rect.corner.x, rect.corner.y}),
              (std::vector<float>{1, 2, 3, 4}));

    m.initMatrix();
    std::vector<float> values(16);
    for (int i = 0; i < 16; i++)
        values[i] = static_cast<float>(i);
    m.setMatrix(values.data());
    EXPECT_EQ(matrixOf(m), values);
}

// A reader of a smaller kind gets the leading elements; a larger one keeps its zeros (or the
// identity) past what the number holds.
TEST(ShaderValueTest, ReadingAnotherKindStaysInsideTheReadersRoom) {
    PuxShaderValue m, f;
    m.initMatrix();
    // Reading the identity as a float gives its first element, 1. Reading it as a vec2 gives the
    // first two elements, 1 and 0.
    EXPECT_EQ(m.getFloat(), 1.0f);
    EXPECT_EQ(m.getVec2().x, 1.0f);
    EXPECT_EQ(m.getVec2().y, 0.0f);

    f.initFloat();
    f.setFloat(7);
    // A float read as a matrix keeps the reader's identity past element 0, which becomes 7.
    std::vector<float> expected = identity;
    expected[0] = 7;
    EXPECT_EQ(matrixOf(f), expected);
    float four[4];
    f.getVec4(four);
    // A vec4 reader gets the 7 followed by its own zeros.
    EXPECT_EQ(std::vector<float>(four, four + 4), (std::vector<float>{7, 0, 0, 0}));
}

TEST(ShaderValueTest, SetTransformMapsTheUnitSquareOntoTheQuadsFirstAndLastCorners) {
    PuxShaderValue m;
    m.initMatrix();
    // The first corner is (10,20) and the last is (30,60). The x scale is 30 − 10 = 20 at [0], the
    // y scale is 60 − 20 = 40 at [5], and the translation 10, 20 sits at [12] and [13]. The z
    // scale [10] is 0.
    const PuxQuad quad{{PuxPoint(10, 20), PuxPoint(30, 20), PuxPoint(10, 60), PuxPoint(30, 60)}};
    m.setTransform(quad);
    const std::vector<float> matrix = matrixOf(m);
    EXPECT_EQ(matrix[0], 20.0f);
    EXPECT_EQ(matrix[5], 40.0f);
    EXPECT_EQ(matrix[10], 0.0f);
    EXPECT_EQ(matrix[12], 10.0f);
    EXPECT_EQ(matrix[13], 20.0f);
    EXPECT_EQ(matrix[14], 0.0f);
    EXPECT_EQ(matrix[15], 1.0f);
}

TEST(ShaderValueTest, AnEmptyHandleReadsZerosAndIgnoresWrites) {
    // A default-constructed value has no number. Writes are dropped, and reads give 0 for a float
    // or the identity for a matrix.
    PuxShaderValue value;
    value.setFloat(3);
    value.setMatrix(identity.data());
    EXPECT_EQ(value.getFloat(), 0.0f);
    EXPECT_EQ(matrixOf(value), identity);
    // release on an empty handle is allowed and leaves the number null.
    value.release();
    EXPECT_EQ(value.number, nullptr);
}

class ShaderValueDrawTest : public DrawableTest {};

TEST_F(ShaderValueDrawTest, AValueBoundToTwoDrawablesIsWhatBothDraw) {
    PuxGraphicsDrawable* first = newQuadDrawable();
    PuxGraphicsDrawable* second = newQuadDrawable();
    PuxShaderValue colour;
    colour.initVec4();
    // Both bindings take the value before it is set, so they refer to the number itself and not to
    // a copy of its value at bind time.
    colour.bind("color", first);
    colour.bind("color", second);
    colour.setVec4(1, 0, 0, 1);

    const std::vector<QYTestRecordedDraw> draws = drawAll({first, second});
    ASSERT_EQ(draws.size(), 2u);
    for (const QYTestRecordedDraw& draw : draws)
        EXPECT_EQ(constant(draw, "color"), (std::vector<float>{1, 0, 0, 1}));

    // The bindings keep the number after the handle lets go, and draw its last value.
    colour.setVec4(0, 1, 0, 1);
    // After release the handle no longer holds the number, but both drawables' bindings still do.
    colour.release();
    const std::vector<QYTestRecordedDraw> later = drawAll({first});
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(constant(later[0], "color"), (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(ShaderValueDrawTest, MatrixBindingsPassTheValueOrViewProjectionTimesIt) {
    PuxGraphicsDrawable* drawable = newQuadDrawable();
    PuxShaderValue matrix;
    matrix.initMatrix();
    // bindMatrix passes the value as it is. bindModelViewProjection passes the view projection
    // multiplied by the value.
    matrix.bindMatrix("modelViewMatrix", drawable);
    matrix.bindModelViewProjection("modelViewProj", drawable);
    const PuxQuad quad{{PuxPoint(10, 20), PuxPoint(30, 20), PuxPoint(10, 60), PuxPoint(30, 60)}};
    matrix.setTransform(quad);

    const float projection[16] = {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    // The projection given to drawAll is what appears as viewProjection in the recorded draw.
    const std::vector<QYTestRecordedDraw> draws = drawAll({drawable}, projection);
    ASSERT_EQ(draws.size(), 1u);
    float model[16];
    matrix.getMatrix(model);
    EXPECT_EQ(constant(draws[0], "modelViewMatrix"), std::vector<float>(model, model + 16));
    EXPECT_EQ(constant(draws[0], "viewProjection"), std::vector<float>(projection, projection + 16));
    // The product takes viewProjection on the left and the model matrix on the right.
    EXPECT_EQ(constant(draws[0], "modelViewProj"), product(constant(draws[0], "viewProjection"), model));
}

} // namespace
