// The scene-light table: capacity, the layer filter, index checks, projection through the matrix
// stack, the winding of a directional light's triangle and the debug lines on the recording
// renderer.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxSceneLights.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Collects the warnings logged while it lives.
class WarningLog {
public:
    // The vector is static and shared, so the constructor clears it. Only one log should be alive
    // at a time; each loop iteration in the index test gets a fresh, empty one. The destructor
    // removes the listener.
    WarningLog() {
        lines().clear();
        PuxLogSetListener([](int32_t level, const char* text) {
            if (level == PuxLogLevelWarning) lines().push_back(text);
        });
    }
    ~WarningLog() { PuxLogSetListener(nullptr); }
    bool holds(const char* piece) const {
        for (const std::string& line : lines())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> logged;
        return logged;
    }
};

PuxSceneLight lightFor(int32_t layerMin, int32_t layerMax) {
    PuxSceneLight light{};
    light.init();
    light.layerMin = layerMin;
    light.layerMax = layerMax;
    return light;
}

// screenPosition is set equal to position so that shapeTriangle can be used without projecting the
// light first. Range 10 sets the far corners of the triangle.
PuxSceneLight directionalLight(PuxPoint position, PuxPoint direction, float halfAngle) {
    PuxSceneLight light = lightFor(0, 0);
    light.position = position;
    light.screenPosition = position;
    light.direction = direction;
    light.range = 10;
    light.cosHalfAngle = std::cos(halfAngle);
    light.sinHalfAngle = std::sin(halfAngle);
    light.directional = true;
    light.showShape = true;
    return light;
}

// Each test starts and ends with an empty table, the layer filter off and a reset stack. TearDown
// also resets the global scale, because tests change it.
class SceneLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        PuxClearSceneLights();
        PuxSetSceneLightLayer(0, false, false);
        PuxMatrixStackReset();
    }
    void TearDown() override {
        PuxClearSceneLights();
        PuxSetSceneLightLayer(0, false, false);
        PuxSceneLightScale = 0;
    }
};

// Exactly the capacity is added without a warning. The next light is refused, so the count stays
// 256 and the last entry is still the one from i = 255.
TEST_F(SceneLightTest, TheTableHoldsAtMost256Lights) {
    WarningLog log;
    for (int32_t i = 0; i < PuxSceneLightCapacity; i++)
        PuxAddSceneLight(lightFor(i, i));
    EXPECT_TRUE(WarningLog::lines().empty());
    PuxAddSceneLight(lightFor(999, 999));
    EXPECT_TRUE(log.holds("Too many lights in this scene"));
    EXPECT_EQ(PuxGetSceneLightCount(), 256);
    EXPECT_EQ(PuxGetSceneLight(255)->layerMin, 255);

    // Clearing the table also resets the ambient colour to opaque white.
    PuxSetAmbientLightColor(PuxColor{0.5f, 0.25f, 0, 1});
    PuxClearSceneLights();
    EXPECT_EQ(PuxGetSceneLightCount(), 0);
    const PuxColor ambient = PuxGetAmbientLightColor();
    EXPECT_EQ(ambient.r, 1);
    EXPECT_EQ(ambient.g, 1);
    EXPECT_EQ(ambient.b, 1);
    EXPECT_EQ(ambient.a, 1);
}

TEST_F(SceneLightTest, IndicesOutsideTheTableWarnAndGiveNone) {
    PuxAddSceneLight(lightFor(1, 2));
    // Both -1 and 1 (one past the single entry) are rejected.
    for (int32_t index : {-1, 1}) {
        WarningLog log;
        EXPECT_EQ(PuxGetSceneLight(index), nullptr) << index;
        EXPECT_TRUE(log.holds("invalid index")) << index;
    }
    ASSERT_NE(PuxGetSceneLight(0), nullptr);
    EXPECT_EQ(PuxGetSceneLight(0)->layerMax, 2);
}

// outside covers layers 0 to 2 and is enabled by hand; inside covers layers 3 to 5.
TEST_F(SceneLightTest, TheLayerFilterSwitchesLightsByTheirLayerRange) {
    PuxSceneLight outside = lightFor(0, 2);
    outside.enabled = true;
    PuxSceneLight inside = lightFor(3, 5);
    PuxAddSceneLight(outside);
    PuxAddSceneLight(inside);

    // Without the filter, the flags keep their values.
    PuxSetSceneLightLayer(3, false, false);
    EXPECT_FALSE(PuxGetSceneLightLayerFilter());
    EXPECT_TRUE(PuxGetSceneLight(0)->enabled);
    EXPECT_FALSE(PuxGetSceneLight(1)->enabled);
    PuxUpdateSceneLightsEnabled();
    EXPECT_TRUE(PuxGetSceneLight(0)->enabled);
    EXPECT_EQ(PuxGetEnabledSceneLightCount(), 1);

    // With the filter on at layer 3, outside (0 to 2) is turned off and inside (3 to 5) is turned
    // on.
    PuxSetSceneLightLayer(3, true, false);
    EXPECT_FALSE(PuxGetSceneLight(0)->enabled);
    EXPECT_TRUE(PuxGetSceneLight(1)->enabled);

    // Forcing turns the filter on as well.
    PuxSetSceneLightLayer(1, false, true);
    EXPECT_TRUE(PuxGetSceneLightLayerFilter());
    EXPECT_TRUE(PuxGetSceneLightLayerForced());
    EXPECT_TRUE(PuxGetSceneLight(0)->enabled);
    EXPECT_FALSE(PuxGetSceneLight(1)->enabled);
    EXPECT_EQ(PuxGetEnabledSceneLightCount(), 1);
}

// Column-major: x = 2·2 + 10 = 14 and y = 2·3 + 20 = 26, with w = 2, giving (7, 13). With scale 0
// the offset (100, 100) has no effect.
TEST_F(SceneLightTest, ProjectionDividesByWAndScalesTheOffset) {
    PuxSceneLight light = lightFor(0, 0);
    light.position = PuxPoint(2, 3);
    PuxAddSceneLight(light);
    float* top = PuxMatrixStackTop();
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 10, 20, 0, 2};
    std::memcpy(top, m, sizeof(m));
    PuxProjectSceneLights(PuxPoint(100, 100));
    EXPECT_FLOAT_EQ(PuxGetSceneLight(0)->screenPosition.x, 7);
    EXPECT_FLOAT_EQ(PuxGetSceneLight(0)->screenPosition.y, 13);

    // The offset is scaled and added: 7 + 0.5·4 = 9 and 13 + 0.5·(-2) = 12.
    PuxSceneLightScale = 0.5f;
    PuxProjectSceneLights(PuxPoint(4, -2));
    EXPECT_FLOAT_EQ(PuxGetSceneLight(0)->screenPosition.x, 9);
    EXPECT_FLOAT_EQ(PuxGetSceneLight(0)->screenPosition.y, 12);
    PuxMatrixStackReset();
}

// out holds the three x values in 0 to 2 and the three y values in 3 to 5. A light that is not
// directional gives no triangle.
TEST_F(SceneLightTest, TheTriangleCollapsesWithoutAScaleAndIsAlwaysWoundAlike) {
    float out[6];
    PuxSceneLight plain = lightFor(0, 0);
    EXPECT_FALSE(PuxSceneLight::shapeTriangle(plain, out));

    // The scale is 0 here, so all three corners collapse onto the position (4, 5).
    const PuxSceneLight light = directionalLight(PuxPoint(4, 5), PuxPoint(1, 0), 0.5f);
    ASSERT_TRUE(PuxSceneLight::shapeTriangle(light, out));
    EXPECT_EQ((std::vector<float>(out, out + 6)), (std::vector<float>{4, 4, 4, 5, 5, 5}));
    // A light without a cone collapses on its position too, whatever the scale.
    PuxSceneLight coneless = light;
    coneless.cosHalfAngle = 0;
    coneless.sinHalfAngle = 0;
    for (const float scale : {0.0f, 1.0f}) {
        PuxSceneLightScale = scale;
        ASSERT_TRUE(PuxSceneLight::shapeTriangle(coneless, out));
        EXPECT_EQ((std::vector<float>(out, out + 6)), (std::vector<float>{4, 4, 4, 5, 5, 5}));
    }
    PuxSceneLightScale = 0;

    PuxSceneLightScale = 1;
    for (const PuxPoint direction :
         {PuxPoint(1, 0), PuxPoint(0, 1), PuxPoint(-1, 0), PuxPoint(0.6f, -0.8f)}) {
        for (const float halfAngle : {0.3f, -0.3f}) {
            const PuxSceneLight turned = directionalLight(PuxPoint(0, 0), direction, halfAngle);
            ASSERT_TRUE(PuxSceneLight::shapeTriangle(turned, out));
            // This is the negated cross product of (p1 - p0) and (p2 - p0), so a negative value
            // means a positive standard cross. All eight cases must agree.
            const float cross = (out[2] - out[0]) * (out[4] - out[3]) - (out[5] - out[3]) * (out[1] - out[0]);
            EXPECT_LT(cross, 0) << direction.x << "," << direction.y << " " << halfAngle;
            // The apex sits at the light; the far corners lie behind it, at range / cos.
            EXPECT_FLOAT_EQ(out[0], 0);
            // hypot(x1, y1) is the first far corner's distance from the apex at the origin. The
            // half angles ±0.3 share one cosine, so both give 10 / cos 0.3.
            EXPECT_NEAR(std::hypot(out[1], out[4]), 10 / std::cos(0.3f), 1e-4);
            EXPECT_LT(out[1] * direction.x + out[4] * direction.y, 0);
        }
    }
}

// Shader 16 recording the values the primitives bind, so that the lines' colour is visible.
class RecordingLineLibrary : public PuxShaderLibrary {
public:
    // This is the same recording shader as in the primitive tests, but its only default is the
    // colour white.
    PuxShader* createShader(int32_t id) override {
        if (id != 16) return PuxShaderLibrary::createShader(id);
        const float white[4] = {1, 1, 1, 1};
        auto* shader = PuxNewKept<PuxShader>();
        shader->graphicsShader()->setupWithSources("constant modelViewProj 0x98004004\n"
                                                   "constant color 0x18000004\n"
                                                   "constant vertex_min 0x18000002\n"
                                                   "constant vertex_max 0x18000002\n",
                                                   "", 2, PuxShaderDefaultVec4, "color", white,
                                                   PuxShaderDefaultEnd);
        return shader;
    }
};

// The table is cleared after the base SetUp and again before the base TearDown, so the drawing
// fixture never sees lights from other tests.
class SceneLightDrawTest : public DrawableTest {
protected:
    void SetUp() override {
        DrawableTest::SetUp();
        library = new RecordingLineLibrary();
        PuxSharedShaderLibrary = library;
        PuxClearSceneLights();
    }
    void TearDown() override {
        PuxClearSceneLights();
        DrawableTest::TearDown();
        PuxSharedShaderLibrary = nullptr;
        delete library;
    }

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

    RecordingLineLibrary* library = nullptr;
};

// Of the four lights, only the two shown directional lights draw, three lines each, making six
// draws. The hidden light and the plain light draw nothing, yet the answer is 4, the number of
// lights in the table. draws[3] is the first line of the second light, whose box starts at its
// position (3, 4).
TEST_F(SceneLightDrawTest, ShownDirectionalLightsDrawThreeGreenLinesEach) {
    PuxAddSceneLight(directionalLight(PuxPoint(1, 2), PuxPoint(1, 0), 0.4f));
    PuxAddSceneLight(directionalLight(PuxPoint(3, 4), PuxPoint(0, 1), 0.4f));
    PuxSceneLight hidden = directionalLight(PuxPoint(5, 6), PuxPoint(0, 1), 0.4f);
    hidden.showShape = false;
    PuxAddSceneLight(hidden);
    PuxAddSceneLight(lightFor(0, 0));

    int32_t answered = 0;
    const auto draws = record([&answered] { answered = PuxDrawSceneLightShapes(); });
    EXPECT_EQ(answered, 4);
    ASSERT_EQ(draws.size(), 6u);
    for (const QYTestRecordedDraw& draw : draws) {
        EXPECT_EQ(draw.primitiveType, QYPrimitiveTypeLines);
        EXPECT_EQ(constant(draw, "color"), (std::vector<float>{0, 1, 0, 1}));
    }
    EXPECT_EQ(constant(draws[0], "vertex_min"), (std::vector<float>{1, 2}));
    EXPECT_EQ(constant(draws[3], "vertex_min"), (std::vector<float>{3, 4}));
}

} // namespace
