// The draw primitives on the recording renderer: the unit shapes and the boxes, matrices and
// colours they are placed with, the wide line's transform, the stubs, and the bilinear resize
// (its reads of one-pixel-wide sources stay inside the buffer).
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Shader 16 as a recording shader whose manifest lists the values the primitives bind, so that
// recorded draws carry them.
class RecordingPrimitiveLibrary : public PuxShaderLibrary {
public:
    // Only id 16 is replaced; every other id goes to the base library. The manifest declares the
    // four constants that the primitives bind, so each recorded draw carries their values and the
    // tests can read them back by name.
    PuxShader* createShader(int32_t id) override {
        if (id != 16) return PuxShaderLibrary::createShader(id);
        auto* shader = PuxNewKept<PuxShader>();
        shader->graphicsShader()->setupWithSources("constant modelViewProj 0x98004004\n"
                                                   "constant color 0x18000004\n"
                                                   "constant vertex_min 0x18000002\n"
                                                   "constant vertex_max 0x18000002\n",
                                                   "", 2, PuxShaderDefaultVec4, "color", white,
                                                   PuxShaderDefaultVec4, "blackLevel", black,
                                                   PuxShaderDefaultEnd);
        return shader;
    }
};

// The fixture installs a recording shader library around the drawable fixture. The base TearDown
// runs while the library is still installed. The shared pointer is then cleared before the library
// is deleted, so the global never points at freed memory.
class PrimitiveTest : public DrawableTest {
protected:
    void SetUp() override {
        DrawableTest::SetUp();
        library = new RecordingPrimitiveLibrary();
        PuxSharedShaderLibrary = library;
    }
    void TearDown() override {
        DrawableTest::TearDown();
        PuxSharedShaderLibrary = nullptr;
        delete library;
    }

    // One frame with one window pass, an identity view-projection and an identity stack.
    std::vector<QYTestRecordedDraw> record(const std::function<void()>& draw) {
        // Identity projection and a reset matrix stack mean the recorded modelViewProj is exactly
        // the matrix the primitive builds, plus any transform the draw callback pushes itself. The
        // draws are taken only after endFrame, once the pass and frame are closed.
        PuxGraphicsRenderer* renderer = PuxGetGraphics()->renderer;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_TRUE(renderer->beginFrame());
        EXPECT_TRUE(renderer->beginWindowPass(nullptr, nullptr, nullptr));
        renderer->setProjection(identity);
        PuxMatrixStackReset();
        draw();
        renderer->endPass();
        renderer->endFrame();
        return QYTestGraphicsTakeRecordedDraws(platformRenderer);
    }

    // The x and y of each vertex are read from the mesh's "position" stream as two floats. A
    // stride of zero is treated as 8 bytes, two packed floats. Missing stream or data gives an
    // empty vector. Example: 37 vertices give 74 floats.
    static std::vector<float> positions(const QYTestRecordedDraw& draw) {
        auto* mesh = static_cast<QYRenderMesh*>(const_cast<void*>(draw.mesh));
        QYVertexBuffer* vertices = QYRenderMeshGetSourceVertexBuffer(mesh);
        const QYVertexStream* stream =
            QYVertexBufferFindStream(vertices, KZStringGetConstantString("position", true));
        if (stream == nullptr || stream->data == nullptr) return {};
        const uint32_t stride = stream->dataStride != 0 ? stream->dataStride : 8;
        const auto* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(stream->data, 0));
        std::vector<float> values(QYVertexBufferGetVertexCount(vertices) * 2);
        for (uint32_t v = 0; v < QYVertexBufferGetVertexCount(vertices); v++)
            std::memcpy(&values[v * 2], bytes + stream->dataOffset + static_cast<size_t>(v) * stride, 8);
        return values;
    }

    RecordingPrimitiveLibrary* library = nullptr;
};

constexpr PuxColor Red{1, 0, 0, 1};

// The strip has 37 vertices because its last point repeats the first, which closes the circle. The
// box is the centre plus or minus the radius: 100 ± 10 and 50 ± 10 give (90, 40) to (110, 60). The
// closing y is compared only within 1e-6.
TEST_F(PrimitiveTest, ACircleIsAClosedStripInsideItsBox) {
    const auto draws = record([] { PuxDrawCircle(PuxPoint(100, 50), 10, Red); });
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, QYPrimitiveTypeLineStrip);
    EXPECT_EQ(draws[0].count, 37u);
    const std::vector<float> points = positions(draws[0]);
    ASSERT_EQ(points.size(), 74u);
    EXPECT_FLOAT_EQ(points[72], points[0]);
    EXPECT_NEAR(points[73], points[1], 1e-6);
    EXPECT_EQ(constant(draws[0], "vertex_min"), (std::vector<float>{90, 40}));
    EXPECT_EQ(constant(draws[0], "vertex_max"), (std::vector<float>{110, 60}));
    EXPECT_EQ(constant(draws[0], "color"), (std::vector<float>{1, 0, 0, 1}));
}

// 108 vertices make 36 triangles for the filled circle. The rectangle is two triangles over the
// unit square, with its corners given as the box. The second circle's box starts at centre minus
// radius: 5 - 1 = 4.
TEST_F(PrimitiveTest, FilledShapesAreTrianglesOfTheirUnitShape) {
    const auto draws = record([] {
        PuxDrawFilledCircle(PuxPoint(0, 0), 2, Red);
        PuxDrawFilledRect(PuxRect{PuxPoint(1, 2), PuxPoint(3, 4)}, PuxColor{0, 1, 0, 1});
        PuxDrawFilledCircle(PuxPoint(5, 5), 1, Red);
    });
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].primitiveType, QYPrimitiveTypeTriangles);
    EXPECT_EQ(draws[0].count, 108u);
    EXPECT_EQ(constant(draws[0], "vertex_min"), (std::vector<float>{-2, -2}));
    EXPECT_EQ(draws[1].count, 6u);
    EXPECT_EQ(positions(draws[1]), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}));
    EXPECT_EQ(constant(draws[1], "vertex_min"), (std::vector<float>{1, 2}));
    EXPECT_EQ(constant(draws[1], "vertex_max"), (std::vector<float>{3, 4}));
    EXPECT_EQ(constant(draws[1], "color"), (std::vector<float>{0, 1, 0, 1}));
    // The same drawable is placed again, not made again.
    EXPECT_EQ(draws[2].mesh, draws[0].mesh);
    EXPECT_EQ(constant(draws[2], "vertex_min"), (std::vector<float>{4, 4}));
}

// The call with equal endpoints draws nothing, so four calls give three draws. At width 4 the unit
// quad is stretched by the matrix: x by the length 10, y by the width 4. The translation 5 comes
// from the stack. The box stays the unit box. At width 1 a plain two-vertex line is drawn, and its
// box holds the endpoints without the translation.
TEST_F(PrimitiveTest, LinesByWidth) {
    const auto draws = record([] {
        PuxMatrixTranslate(5, 0);
        PuxDrawLine(PuxPoint(0, 0), PuxPoint(10, 0), Red, 4);
        PuxDrawLine(PuxPoint(0, 0), PuxPoint(10, 0), Red, 1);
        PuxDrawLine(PuxPoint(3, 3), PuxPoint(3, 3), Red, 4);
        PuxDrawLine(PuxPoint(0, 0), PuxPoint(0, 2), Red, 3);
    });
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].primitiveType, QYPrimitiveTypeTriangles);
    EXPECT_EQ(positions(draws[0]), (std::vector<float>{0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1}));
    const std::vector<float> wide = constant(draws[0], "modelViewProj");
    ASSERT_EQ(wide.size(), 16u);
    EXPECT_EQ(wide, (std::vector<float>{10, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}));
    EXPECT_EQ(constant(draws[0], "vertex_min"), (std::vector<float>{0, 0}));
    EXPECT_EQ(constant(draws[0], "vertex_max"), (std::vector<float>{1, 1}));

    EXPECT_EQ(draws[1].primitiveType, QYPrimitiveTypeLines);
    EXPECT_EQ(draws[1].count, 2u);
    EXPECT_EQ(constant(draws[1], "vertex_min"), (std::vector<float>{0, 0}));
    EXPECT_EQ(constant(draws[1], "vertex_max"), (std::vector<float>{10, 0}));

    // Upward: the segment's direction is the quad's x axis, its width on the left of it.
    const std::vector<float> upward = constant(draws[2], "modelViewProj");
    ASSERT_EQ(upward.size(), 16u);
    const float expected[] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(upward[i], expected[i], 1e-6) << i;
    // The stack is back where it was.
    EXPECT_FLOAT_EQ(PuxMatrixStackTop()[12], 5);
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

// Each stub logs a warning naming itself, and the PNG save answers false.
TEST_F(PrimitiveTest, StubsOnlyReport) {
    PuxDrawFilledPolygon(nullptr, 0, Red);
    PuxDrawFilledRotatedRect(PuxRect{}, 10, Red);
    PuxVerticalGradient(PuxRect{}, Red, Red);
    EXPECT_FALSE(PuxSaveScreenAsPNG("/nonexistent/screen.png"));
    EXPECT_EQ(app.warnings, (std::vector<std::string>{"PuxDrawFilledPolygon is not implemented.",
                                                      "PuxDrawFilledRotatedRect is not implemented.",
                                                      "PuxVerticalGradient is not implemented.",
                                                      "PuxSaveScreenAsPNG is not implemented."}));
}

// Rows are 12 bytes, four pixels of three channels, and only the red byte of each pixel is
// checked. Example: the third destination pixel samples halfway between 0 and 100, giving 50.
TEST(PrimitiveResizeTest, SamplesTheSourceAtStepsOfTheDestination) {
    // Source x: 0 and 100 in red, rows alike; destination x samples 0, 0.25, 0.5, 0.75.
    const uint8_t source[12] = {0, 0, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0};
    uint8_t* result = PuxResizeImageRGB(source, 2, 2, 4, 4);
    ASSERT_NE(result, nullptr);
    for (int row = 0; row < 4; row++) {
        EXPECT_EQ((std::vector<int>{result[row * 12], result[row * 12 + 3], result[row * 12 + 6],
                                    result[row * 12 + 9]}),
                  (std::vector<int>{0, 25, 50, 75}))
            << row;
    }
    std::free(result);
}

// Every source pixel is (10, 20, 30), so any blend of neighbours gives the same triple in all nine
// output pixels. A zero source width or a zero destination height answers null.
TEST(PrimitiveResizeTest, OnePixelWideSourcesStayInsideTheirBuffer) {
    // 1 x 5 and 5 x 1: the neighbour past the last column or row is that column or row itself.
    const uint8_t column[15] = {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30};
    for (const auto& size : {std::pair{1, 5}, std::pair{5, 1}}) {
        uint8_t* result = PuxResizeImageRGB(column, size.first, size.second, 3, 3);
        ASSERT_NE(result, nullptr);
        for (int i = 0; i < 27; i += 3)
            EXPECT_EQ((std::vector<int>{result[i], result[i + 1], result[i + 2]}),
                      (std::vector<int>{10, 20, 30}));
        std::free(result);
    }
    EXPECT_EQ(PuxResizeImageRGB(column, 0, 5, 3, 3), nullptr);
    EXPECT_EQ(PuxResizeImageRGB(column, 1, 5, 3, 0), nullptr);
}

} // namespace
