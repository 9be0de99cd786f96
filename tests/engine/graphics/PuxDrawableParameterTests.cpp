// The drawable's shader side: parameter setters with their encodings and binders, textures,
// renderer values, the model-view-projection binder, render flags and shader changes that keep
// buffers and values, the per-drawable uniforms hook, drawing without geometry, and vector paths
// turned into a shape that draws every path.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/graphics/PuxGraphicsDrawable.h"
#include "engine/graphics/PuxGraphicsPath.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShader.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYShape.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZHashTable.h"
#include "runtime/KZNumber.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Parameter names are looked up as constant strings, the key form used by the shader instance's
// value table.
KZString* name(const char* text) {
    return KZStringGetConstantString(text, true);
}

// The bound value is cast to KZNumber, so this helper is only used for parameters set through the
// number setters.
uint32_t boundEncoding(PuxGraphicsDrawable* drawable, const char* parameter) {
    return KZNumberGetEncoding(
        static_cast<KZNumber*>(QYShaderInstanceGetValue(drawable->shaderInstance, name(parameter))));
}

// Reads the binding object itself from the values table rather than its value, so that its
// encoding and binder can be inspected.
QYShaderBinding* bindingOf(PuxGraphicsDrawable* drawable, const char* parameter) {
    return static_cast<QYShaderBinding*>(
        KZHashTableGetObject(drawable->shaderInstance->values, name(parameter)));
}

// Counts the per-drawable hook and sets a value through it, as an effect shader would.
class CountingShader : public PuxShader {
public:
    // Records each call and its flag, then binds "amount" so a test can see a value set from
    // inside the hook.
    void applyUniforms(PuxGraphicsDrawable* drawable, int32_t flag) override {
        calls++;
        lastFlag = flag;
        drawable->setUniformFloat("amount", 0.75f);
    }
    // calls counts the hook runs, and lastFlag keeps the flag of the latest one, starting from -1
    // before any call.
    int calls = 0;
    int32_t lastFlag = -1;
};

class DrawableParameterTest : public DrawableTest {};

TEST_F(DrawableParameterTest, SettersBindNumbersOfTheirEncodings) {
    PuxGraphicsDrawable* drawable = newQuadDrawable();
    const float two[2] = {3, 4};
    const float three[3] = {5, 6, 7};
    const float four[4] = {0.25f, 0.5f, 0.75f, 1};
    float matrix[16];
    for (int i = 0; i < 16; i++)
        matrix[i] = static_cast<float>(i + 1);
    drawable->setUniformFloat("amount", 2.5f);
    drawable->setUniformVec2("offset", two);
    drawable->setUniformVec3("tint", three);
    drawable->setUniformVec4("color", four);
    drawable->setUniformColor("shade", PuxColor{1, 0, 1, 1});
    drawable->setUniformMatrix("modelViewMatrix", matrix);
    drawable->setUniformTransform("transform", matrix, true);
    // setUniformColor gets the same encoding as setUniformVec4, and setUniformTransform the same
    // as setUniformMatrix.
    EXPECT_EQ(boundEncoding(drawable, "amount"), 0x18000001u);
    EXPECT_EQ(boundEncoding(drawable, "offset"), 0x18000002u);
    EXPECT_EQ(boundEncoding(drawable, "tint"), 0x18000003u);
    EXPECT_EQ(boundEncoding(drawable, "color"), 0x18000004u);
    EXPECT_EQ(boundEncoding(drawable, "shade"), 0x18000004u);
    EXPECT_EQ(boundEncoding(drawable, "modelViewMatrix"), 0x98004004u);
    EXPECT_EQ(boundEncoding(drawable, "transform"), 0x98004004u);
    EXPECT_EQ(QYShaderBindingGetBinder(bindingOf(drawable, "amount")), QYShaderBindNumberValue);

    // A recorded draw holds the constants as the renderer saw them, so each one must equal its
    // input float for float.
    const std::vector<QYTestRecordedDraw> draws = drawAll({drawable});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(constant(draws[0], "amount"), (std::vector<float>{2.5f}));
    EXPECT_EQ(constant(draws[0], "offset"), (std::vector<float>{3, 4}));
    EXPECT_EQ(constant(draws[0], "color"), (std::vector<float>(four, four + 4)));
    EXPECT_EQ(constant(draws[0], "modelViewMatrix"), (std::vector<float>(matrix, matrix + 16)));
}

TEST_F(DrawableParameterTest, PixelPerfectBindsHalfPixelPairs) {
    // For 3 and -2 the pair is (n + 0.5, 1 / (n + 0.5)), giving 3.5 and 0.2857, or -1.5 and
    // -0.667. Zero gives (0,0) and one gives (1,1).
    const struct {
        int32_t n;
        std::vector<float> values;
    } cases[] = {{3, {3.5f, 1.0f / 3.5f}}, {0, {0, 0}}, {1, {1, 1}}, {-2, {-1.5f, 1.0f / -1.5f}}};
    PuxGraphicsDrawable* drawable = newQuadDrawable();
    for (const auto& c : cases) {
        drawable->setUniformPixelPerfect("pixelPerfect", c.n);
        QYShaderBinding* binding = bindingOf(drawable, "pixelPerfect");
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->encoding, 0x18000002u);
        EXPECT_EQ(QYShaderBindingGetBinder(binding), QYShaderBindNumberValue);
        const std::vector<QYTestRecordedDraw> draws = drawAll({drawable});
        ASSERT_EQ(draws.size(), 1u);
        const std::vector<float> recorded = constant(draws[0], "pixelPerfect");
        ASSERT_EQ(recorded.size(), 2u);
        EXPECT_FLOAT_EQ(recorded[0], c.values[0]) << c.n;
        EXPECT_FLOAT_EQ(recorded[1], c.values[1]) << c.n;
    }
    EXPECT_NEAR(1.0f / 3.5f, 0.2857143f, 1e-7f);
}

TEST_F(DrawableParameterTest, TexturesBindTheirPlatformTextureAndNoneClearsIt) {
    // The manifest declares "diffuse" as a resource, so the draw records a texture entry for it.
    shader = newManifestShader("constant color 0x18000004\nresource diffuse\n");
    PuxGraphicsDrawable* drawable = newQuadDrawable();
    auto* texture = keep(PuxNewKept<PuxGraphicsTexture>());
    texture->platformTexture = static_cast<QYTexture*>(QYGraphicsDeviceNewTexture(device, 0));
    // A 64 x 32 RGBA8 image with a row stride of 64 x 4 = 256 bytes.
    const QYImageDescription image{QYPixelFormatRGBA8, 64, 32, 64 * 4, false, false};
    ASSERT_EQ(QYTextureSetImage(texture->platformTexture, &image, 0), 0u);

    drawable->setUniformTexture("diffuse", texture);
    EXPECT_EQ(QYShaderInstanceGetValue(drawable->shaderInstance, name("diffuse")), texture->platformTexture);
    std::vector<QYTestRecordedDraw> draws = drawAll({drawable});
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].values.textures.count("diffuse"), 1u);
    EXPECT_EQ(draws[0].values.textures.at("diffuse").texture, texture->platformTexture);
    EXPECT_EQ(draws[0].values.textures.at("diffuse").width, 64u);

    // Setting null clears the bound value, but the draw still records a "diffuse" entry, now with
    // no texture.
    drawable->setUniformTexture("diffuse", nullptr);
    EXPECT_EQ(QYShaderInstanceGetValue(drawable->shaderInstance, name("diffuse")), nullptr);
    draws = drawAll({drawable});
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].values.textures.count("diffuse"), 1u);
    EXPECT_EQ(draws[0].values.textures.at("diffuse").texture, nullptr);
}

TEST_F(DrawableParameterTest, RendererValuesAndTheModelViewProjectionBinder) {
    PuxGraphicsDrawable* drawable = newQuadDrawable();
    float model[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    // projectionMatrix takes the renderer's value passed to drawAll, whatever the drawable held.
    drawable->bindUniformToBuiltin("projectionMatrix", "$ProjectionMatrix");
    drawable->bindUniformModelViewProjection("modelViewProj", model);
    EXPECT_EQ(QYShaderBindingGetBinder(bindingOf(drawable, "modelViewProj")),
              QYShaderBindModelViewProjectionMatrix);
    EXPECT_EQ(boundEncoding(drawable, "modelViewProj"), 0x98004004u);

    const float projection[16] = {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const std::vector<QYTestRecordedDraw> draws = drawAll({drawable}, projection);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(constant(draws[0], "projectionMatrix"), std::vector<float>(projection, projection + 16));
    // modelViewProj is the recorded view-projection times the model. The not-equal check shows the
    // binder multiplies rather than copying the model.
    EXPECT_EQ(constant(draws[0], "modelViewProj"), product(constant(draws[0], "viewProjection"), model));
    EXPECT_NE(constant(draws[0], "modelViewProj"), std::vector<float>(model, model + 16));
}

TEST_F(DrawableParameterTest, SameFlagsKeepTheRenderInstanceOthersDropIt) {
    PuxGraphicsDrawable* drawable = newQuadDrawable();
    void* instance = drawable->renderInstance;
    ASSERT_NE(instance, nullptr);
    // Equal flags return false and keep the render instance. Different flags return true and drop
    // it, so it is built again.
    EXPECT_FALSE(drawable->setAttributeFlags(0x2));
    EXPECT_EQ(drawable->renderInstance, instance);
    EXPECT_TRUE(drawable->setAttributeFlags(0x10002));
    EXPECT_EQ(drawable->renderInstance, nullptr);
    EXPECT_EQ(drawable->renderFlags, 0x10002u);

    // setRenderState copies the options and answers whether the flags changed.
    const PuxDrawableOptions options{{0, 0, 1}, 1, 0};
    // The flags match, so it answers false, yet the options are copied all the same.
    EXPECT_FALSE(drawable->setRenderState(shader, 0x10002, options));
    EXPECT_EQ(drawable->options.usageHints[2], 1);
    EXPECT_EQ(drawable->options.deferredCommit, 1);
    EXPECT_TRUE(drawable->setRenderState(shader, 0x4, options));
}

TEST_F(DrawableParameterTest, ANewShaderKeepsTheBuffersAndTheValuesBoundBefore) {
    PuxGraphicsDrawable* drawable = newDrawable(0x10001);
    // A 3 x 3 vertex grid has 2 x 2 cells, giving 4 x 6 = 24 indices, the count the draw records.
    drawable->buildGridDefault(PuxQuad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}},
                               PuxQuad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}}, 3,
                               3);
    drawable->setUniformColor("color", PuxColor{0, 1, 0, 1});
    // Bindings with binders of their own keep them: the renderer's values and the product with the
    // view-projection, not a plain copy of the last number.
    const float model[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    drawable->bindUniformToBuiltin("projectionMatrix", "$ProjectionMatrix");
    drawable->bindUniformModelViewProjection("modelViewProj", model);
    QYVertexBuffer* vertices = vertexBufferOf(drawable);
    QYIndexBuffer* indices = indexBufferOf(drawable);
    QYShaderInstance* oldValues = drawable->shaderInstance;
    void* oldInstance = drawable->renderInstance;

    // Setting the shader already in use returns false and keeps the shader instance.
    EXPECT_FALSE(drawable->setShader(shader));
    EXPECT_EQ(drawable->shaderInstance, oldValues);

    PuxShader* additive = newManifestShader(DrawableTestManifest);
    additive->graphicsShader()->setBlendMode(3);
    // A different shader brings a new shader instance and render instance. The vertex and index
    // buffers and the mesh's primitive type stay as they were.
    EXPECT_TRUE(drawable->setShader(additive));
    EXPECT_EQ(drawable->shader, additive);
    EXPECT_NE(drawable->shaderInstance, oldValues);
    EXPECT_NE(drawable->renderInstance, oldInstance);
    EXPECT_EQ(vertexBufferOf(drawable), vertices);
    EXPECT_EQ(indexBufferOf(drawable), indices);
    EXPECT_EQ(QYRenderMeshGetPrimitiveType(meshOf(drawable)), QYPrimitiveTypeTriangles);
    EXPECT_EQ(QYShaderInstanceGetShader(drawable->shaderInstance),
              additive->graphicsShader()->platformShader);
    EXPECT_EQ(QYRenderInstanceGetShaderInstance(drawable->renderInstance), drawable->shaderInstance);
    EXPECT_EQ(QYShaderGetBlendState(QYRenderMeshGetShader(meshOf(drawable))), 0x812109u);

    const float projection[16] = {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    const std::vector<QYTestRecordedDraw> draws = drawAll({drawable}, projection);
    ASSERT_EQ(draws.size(), 1u);
    // The colour and both binder-driven matrices come through the shader change, with the binders
    // still working.
    EXPECT_EQ(constant(draws[0], "color"), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(constant(draws[0], "projectionMatrix"), std::vector<float>(projection, projection + 16));
    EXPECT_EQ(constant(draws[0], "modelViewProj"), product(constant(draws[0], "viewProjection"), model));
    EXPECT_EQ(draws[0].count, 24u);
}

TEST_F(DrawableParameterTest, TheShadersUniformsHookRunsForEveryNewRenderInstance) {
    auto* counting = keep(PuxNewKept<CountingShader>());
    counting->graphicsShader()->setupWithSources(DrawableTestManifest, "", 2, PuxShaderDefaultEnd);
    auto* drawable = keep(PuxNewKept<PuxGraphicsDrawable>());
    // setRenderState alone does not run the hook; it runs once the render instance is built.
    EXPECT_TRUE(drawable->setRenderState(counting, 0x2, PuxDrawableOptions{}));
    EXPECT_EQ(counting->calls, 0);
    drawable->prepareRenderInstance();
    EXPECT_EQ(counting->calls, 1);
    EXPECT_EQ(counting->lastFlag, 0);
    // The instance already exists, so a second prepare does not run the hook again.
    drawable->prepareRenderInstance();
    EXPECT_EQ(counting->calls, 1);
    // Switching to another shader and back builds a new render instance with the counting shader,
    // so its hook runs a second time.
    drawable->setShader(shader);
    drawable->setShader(counting);
    EXPECT_EQ(counting->calls, 2);
    EXPECT_EQ(boundEncoding(drawable, "amount"), 0x18000001u);
}

TEST_F(DrawableParameterTest, WithoutGeometryNothingIsDrawn) {
    auto* drawable = keep(PuxNewKept<PuxGraphicsDrawable>());
    EXPECT_EQ(std::string(drawable->className()), "PuxGraphicsDrawable");
    EXPECT_EQ(drawable->typeId(), 0u);
    // Without geometry no render instance is made, nothing is drawn, and waitForMeshUpload returns
    // with nothing pending.
    drawable->setRenderState(shader, 0x2, PuxDrawableOptions{});
    EXPECT_EQ(drawable->renderInstance, nullptr);
    EXPECT_TRUE(drawAll({drawable}).empty());
    drawable->waitForMeshUpload();
}

// A drawable without a shader builds a mesh that cannot be drawn: each draw reports it.
TEST_F(DrawableParameterTest, WithoutAShaderADrawIsRefusedWithAnError) {
    auto* drawable = keep(PuxNewKept<PuxGraphicsDrawable>());
    // A null shader with geometry and a value in place, so that only the missing shader keeps the
    // draw from happening.
    drawable->setRenderState(nullptr, 0x2, PuxDrawableOptions{});
    const PuxQuad quad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};
    drawable->setQuad(quad, quad);
    drawable->setUniformFloat("amount", 1);
    EXPECT_TRUE(drawAll({drawable}).empty());
    drawable->setShader(shader);
    EXPECT_EQ(drawAll({drawable}).size(), 1u);
    drawable->setShader(nullptr);
    EXPECT_TRUE(drawAll({drawable}).empty());
    // One error for each refused draw, and the second carries the E04460 code. allowedErrors then
    // tells the fixture that both are expected.
    ASSERT_EQ(app.errors.size(), 2u);
    EXPECT_NE(app.errors[1].find("E04460"), std::string::npos) << app.errors[1];
    allowedErrors = 2;
}

// Without an engine device nothing is made, and every builder and writer stays harmless.
TEST_F(DrawableParameterTest, WithoutADeviceBuildersMakeNothing) {
    PuxGraphicsDrawable* drawable = newDrawable(0x10001);
    // The extra reference keeps the device alive while it is uninstalled. It is released once the
    // device is installed again for later tests.
    KZRetain(device);
    PuxGraphicsInstallDevice(nullptr, 0);
    const PuxQuad quad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};
    drawable->buildGridDefault(quad, quad, 4, 4);
    drawable->setFullScreenQuad(false);
    // With no device, quadVertexData returns null, and setQuadRange, setShapePaths, draw and the
    // wait must all return without creating anything.
    EXPECT_EQ(drawable->quadVertexData(4), nullptr);
    drawable->setQuadRange(0, 4);
    PuxGraphicsPath builder;
    builder.beginPath();
    builder.addCircle(PuxPoint(0, 0), 1);
    drawable->setShapePaths(builder);
    EXPECT_EQ(drawable->renderInstance, nullptr);
    EXPECT_EQ(drawable->shapeInstance, nullptr);
    drawable->draw();
    drawable->waitForMeshUpload();
    PuxGraphicsInstallDevice(device, PuxGraphicsAPIVulkan);
    KZRelease(device);
}

// Two paths become one shape whose mesh, once built, draws a piece of each.
TEST_F(DrawableParameterTest, ShapePathsDrawEveryPath) {
    PuxGraphicsDrawable* drawable = newDrawable(0x20000);
    PuxGraphicsPath builder;
    builder.beginPath();
    builder.setFillColor(PuxColor{1, 0, 0, 1});
    builder.addRect(PuxRect{PuxPoint(0, 0), PuxPoint(10, 10)});
    builder.beginPath();
    builder.setFillColor(PuxColor{0, 0, 1, 1});
    builder.addCircle(PuxPoint(30, 30), 5);
    // The builder is destroyed right after setShapePaths, and the shape keeps drawing without it.
    drawable->setShapePaths(builder);
    builder.destroy();
    ASSERT_NE(drawable->shapeInstance, nullptr);
    ASSERT_NE(drawable->renderInstance, nullptr);
    EXPECT_EQ(QYRenderInstanceGetRenderObject(drawable->renderInstance),
              QYShapeInstanceGetRenderMesh(drawable->shapeInstance));
    // The mesh is built asynchronously, so its submeshes are counted only after the wait. There is
    // one submesh for each of the two paths.
    drawable->waitForMeshUpload();
    EXPECT_EQ(QYRenderMeshGetSubmeshCount(meshOf(drawable)), 2u);

    std::vector<QYTestRecordedDraw> draws = drawAll({drawable});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].primitiveType, QYPrimitiveTypeTriangles);
    EXPECT_EQ(draws[1].primitiveType, QYPrimitiveTypeTriangles);
    EXPECT_GT(draws[0].count, 0u);
    EXPECT_GT(draws[1].count, 0u);

    // Another shader keeps the shape's pieces.
    EXPECT_TRUE(drawable->setShader(newManifestShader(DrawableTestManifest)));
    draws = drawAll({drawable});
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(QYRenderMeshGetShader(static_cast<QYRenderMesh*>(const_cast<void*>(draws[0].mesh))),
              drawable->shader->graphicsShader()->platformShader);
}

// Geometry written after the shape draws that geometry, through any later shader change.
TEST_F(DrawableParameterTest, GeometryAfterAShapeIsWhatAShaderChangeKeeps) {
    PuxGraphicsDrawable* drawable = newDrawable(0x20000);
    PuxGraphicsPath builder;
    builder.beginPath();
    builder.addCircle(PuxPoint(30, 30), 5);
    drawable->setShapePaths(builder);
    drawable->waitForMeshUpload();
    const PuxQuad quad{{PuxPoint(0, 0), PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(1, 1)}};
    // setQuad after the shape makes the drawable's mesh read its own vertex buffer rather than the
    // shape's. The draw is a single four-vertex strip.
    drawable->setQuad(quad, quad);
    EXPECT_TRUE(drawable->setShader(newManifestShader(DrawableTestManifest)));
    EXPECT_NE(QYRenderMeshGetSourceVertexBuffer(meshOf(drawable)),
              QYRenderMeshGetSourceVertexBuffer(QYShapeInstanceGetRenderMesh(drawable->shapeInstance)));
    const std::vector<QYTestRecordedDraw> draws = drawAll({drawable});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, QYPrimitiveTypeTriangleStrip);
    EXPECT_EQ(vertexCountOf(drawable), 4u);
}

} // namespace
