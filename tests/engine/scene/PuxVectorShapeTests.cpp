// Vector shapes on the recording device: the drawable made at construction, the shader variants
// of kind 2, the box the creator sets, and the colour and matrix each draw writes.
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphicsPath.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxVectorShape.h"
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Checks PuxVectorShape against the recording graphics device, with ShapeTestLibrary as the shared
// library so every shader id and variant records color, modelViewMatrix and modelViewProj. A new
// shape makes its drawable and takes variant 2 of shader 4. draw() writes the colour and the
// top-of-stack matrix into colorValue and matrixValue. render() submits a draw only once setPath
// has given the drawable a shape. record() returns the draws of one frame.
constexpr const char* ShapeTestManifest = "constant color 0x18000004\n"
                                          "constant modelViewMatrix 0x98004004\n"
                                          "constant modelViewProj 0x98004004\n";

// Every id is a recording shader declaring the three values a shape binds.
class ShapeTestLibrary : public PuxShaderLibrary {
public:
    PuxShader* createShader(int32_t id) override {
        auto* made = PuxNewKept<PuxShader>();
        const float zero[4] = {0, 0, 0, 0};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The id is passed into setup. The colour defaults to zero and both matrices to identity.
        made->graphicsShader()->setupWithSources(ShapeTestManifest, "", id, PuxShaderDefaultVec4, "color",
                                                 zero, PuxShaderDefaultMatrix, "modelViewMatrix", identity,
                                                 PuxShaderDefaultMatrix, "modelViewProj", identity,
                                                 PuxShaderDefaultEnd);
        return made;
    }
};

class VectorShapeTest : public DrawableTest {
protected:
    void SetUp() override {
        DrawableTest::SetUp();
        PuxSharedShaderLibrary = &library;
        PuxMatrixStackReset();
    }
    void TearDown() override {
        DrawableTest::TearDown();
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
    }

    // Kept by the fixture so the node outlives the test body.
    PuxVectorShape* newShape() { return keep(PuxNewKept<PuxVectorShape>()); }

    // One frame with one window pass, identity projection and stack, running draw.
    std::vector<QYTestRecordedDraw> record(const std::function<void()>& draw) {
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

    ShapeTestLibrary library;
};

inline PuxRect Rect(float x0, float y0, float x1, float y1) {
    return PuxRect{PuxPoint(x0, y0), PuxPoint(x1, y1)};
}

TEST_F(VectorShapeTest, ANewShapeHasItsDrawableAndNoBoxAndDrawsNothing) {
    PuxVectorShape* shape = newShape();
    EXPECT_EQ(shape->type, 0x114u);
    EXPECT_STREQ(shape->className(), "PuxVectorShape");
    ASSERT_NE(shape->drawable, nullptr);
    EXPECT_EQ(shape->drawable->renderFlags & 0x20000u, 0x20000u);
    EXPECT_EQ(shape->shader(), library.shaderVariant(4, 2));
    EXPECT_EQ(shape->drawable->shader, library.shaderVariant(4, 2));
    const PuxRect box = shape->boundingBox();
    EXPECT_EQ(box.origin.x, 0);
    EXPECT_EQ(box.origin.y, 0);
    EXPECT_EQ(box.corner.x, 0);
    EXPECT_EQ(box.corner.y, 0);
    float matrix[16];
    shape->matrixValue.getMatrix(matrix);
    // A diagonal summing to 4 shows the matrix starts as identity, and the colour starts all zero.
    EXPECT_EQ(matrix[0] + matrix[5] + matrix[10] + matrix[15], 4);
    float colour[4];
    shape->colorValue.getVec4(colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 0);

    // With no path yet, render submits nothing.
    EXPECT_TRUE(record([&] { shape->render(); }).empty());
}

TEST_F(VectorShapeTest, ThePremultipliedColourAndTheTopMatrixReachTheDraw) {
    PuxVectorShape* shape = newShape();
    shape->setColor(PuxColor{1, 0.5f, 0, 0.5f});
    // Premultiplying scales each channel by alpha 0.5, so (1, 0.5, 0) becomes (0.5, 0.25, 0).
    shape->setPremultipliedAlpha(true);
    shape->setPosition(PuxPoint(10, 20));
    shape->draw();
    float colour[4];
    shape->colorValue.getVec4(colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);

    shape->setPremultipliedAlpha(false);
    PuxMatrixStackReset();
    // render() brings the position into the matrix, putting translation (10, 20) in elements 12
    // and 13.
    shape->render();
    shape->colorValue.getVec4(colour);
    EXPECT_FLOAT_EQ(colour[0], 1);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    float matrix[16];
    shape->matrixValue.getMatrix(matrix);
    EXPECT_FLOAT_EQ(matrix[12], 10);
    EXPECT_FLOAT_EQ(matrix[13], 20);
}

TEST_F(VectorShapeTest, AHiddenRenderGroupLeavesTheValuesAlone) {
    PuxVectorShape* shape = newShape();
    shape->setColor(PuxColor{1, 1, 1, 1});
    // Render group 5 hides the shape, so draw() leaves the colour unwritten and alpha stays 0.
    shape->setRenderGroup(5);
    shape->draw();
    float colour[4];
    shape->colorValue.getVec4(colour);
    EXPECT_EQ(colour[3], 0);
}

TEST_F(VectorShapeTest, ShaderIdsGiveTheVariantOfKindTwoToNodeAndDrawable) {
    PuxVectorShape* shape = newShape();
    PuxGraphicsDrawable* drawable = shape->drawable;
    // setShaderId puts variant 2 of id 7 on the node and on the existing drawable without
    // replacing the drawable.
    shape->setShaderId(7);
    PuxShader* variant = library.shaderVariant(7, 2);
    EXPECT_EQ(shape->shader(), variant);
    EXPECT_EQ(shape->drawable, drawable);
    EXPECT_EQ(drawable->shader, variant);
    // A remade drawable takes the node's shader.
    shape->createDrawable();
    EXPECT_NE(shape->drawable, nullptr);
    EXPECT_EQ(shape->drawable->shader, variant);
}

TEST_F(VectorShapeTest, SetShapeHandsBackAnEmptyBuilderAndSetPathGivesTheDrawableAShape) {
    PuxVectorShape* shape = newShape();
    // The drawable is released first, so setShape has to make a new one.
    shape->drawable = PuxRelease(shape->drawable);
    PuxGraphicsPath builder;
    PuxGraphicsPath& started = shape->setShape(builder);
    EXPECT_EQ(&started, &builder);
    ASSERT_NE(shape->drawable, nullptr);
    builder.beginPath();
    builder.addCircle(PuxPoint(0, 0), 20);
    // setPath gives the drawable a shape instance, after which render records a draw that binds
    // color.
    shape->setPath(builder);
    EXPECT_NE(shape->drawable->shapeInstance, nullptr);
    const std::vector<QYTestRecordedDraw> draws = record([&] { shape->render(); });
    ASSERT_FALSE(draws.empty());
    EXPECT_NE(QYTestGraphicsDescribeDrawValues(draws[0].values).find("color="), std::string::npos);
    // The bounding box is read from shapeBounds.
    shape->shapeBounds = Rect(-20, -20, 20, 20);
    EXPECT_EQ(shape->boundingBox().corner.x, 20);
    // The builder is a stack object set up by hand, so it is destroyed explicitly at the end.
    builder.destroy();
}

} // namespace
