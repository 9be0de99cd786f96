// The effect shaders on the recording device with a seeded generator: the foliage grid's anchor,
// distances and bend factors, the per-drawable values and the order of their random draws, the
// writhing grid and waves, the distortion corners and texture-unit amount, the sheen's values,
// neutral stand-ins for images that do not load, dictionaries in and out, copies sharing the
// library's programs, and the process-wide clocks.
#include "tests/engine/graphics/PuxDrawableTestFixture.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxRandom.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxEffectShaders.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxNoise.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/graphics/PuxShaderValue.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

// 2π rounded to a float, so that expected phases are computed in the same precision the values are
// stored in.
constexpr float TwoPi = 6.2831855f;

// Parameter names as constant strings, the key type used for lookups in shader instances and
// default dictionaries.
KZString* effectShaderName(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Reads a number into a 16-float buffer and shrinks the vector to the count KZNumberCastValue
// reports. A null number gives an empty vector, so a missing binding fails on size.
std::vector<float> floatsOf(void* number) {
    if (number == nullptr) return {};
    std::vector<float> values(16);
    values.resize(KZNumberCastValue(static_cast<KZNumber*>(number), values.data(), 0x98004004));
    return values;
}

// What the drawable's shader instance holds under the name after buildMesh, prepareRenderInstance
// or applyUniforms bound it.
std::vector<float> boundFloats(PuxGraphicsDrawable* drawable, const char* parameter) {
    return floatsOf(QYShaderInstanceGetValue(drawable->shaderInstance, effectShaderName(parameter)));
}

// The pixel size of the texture bound under the name; empty when none is.
std::vector<float> boundPixelSize(PuxGraphicsDrawable* drawable, const char* parameter) {
    // A value that is missing, or that is not a texture, gives an empty vector rather than a size.
    void* texture = QYShaderInstanceGetValue(drawable->shaderInstance, effectShaderName(parameter));
    if (texture == nullptr || !KZIsKindOfClass(texture, QYTextureClass())) return {};
    float size[2] = {0, 0};
    QYTextureGetPixelSize(static_cast<QYTexture*>(texture), size);
    return {size[0], size[1]};
}

// Reads a shared clock or other PuxShaderValue through the same conversion used for bound values.
std::vector<float> valueFloats(const PuxShaderValue& value) {
    return floatsOf(value.number);
}

void expectFloats(const std::vector<float>& actual, const std::vector<float>& expected,
                  float tolerance = 1e-5f) {
    // An ASSERT inside a helper only returns from the helper, so on a size mismatch the element
    // checks are skipped but the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Uses the byte length rather than a terminator, so binary program sources that contain zero bytes
// still compare in full.
std::string bytesOf(KZString* string) {
    return string != nullptr ? std::string(KZStringGetCStringPtr(string),
                                           static_cast<size_t>(KZStringGetByteLength(string)))
                             : std::string();
}

// Reads <resources>/<program>.spv whole in binary mode. A missing file gives an empty string,
// which is why the library test also checks that the file is not empty.
std::string programFile(const char* program) {
    const std::string path = std::string(PuxResourcesFolder()->cString()) + "/" + program + ".spv";
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Corners come in the same order as newQuadDrawable's: (x0,y0), (x1,y0), (x0,y1), (x1,y1).
PuxQuad effectShaderRectQuad(float x0, float y0, float x1, float y1) {
    return PuxQuad{{PuxPoint(x0, y0), PuxPoint(x1, y0), PuxPoint(x0, y1), PuxPoint(x1, y1)}};
}

// The whole texture, from (0,0) to (1,1).
const PuxQuad unitTexQuad = effectShaderRectQuad(0, 0, 1, 1);

class EffectShaderTest : public DrawableTest {
protected:
    void SetUp() override {
        DrawableTest::SetUp();
        // Created after the base SetUp so that the graphics state exists, and installed as the
        // shared library that the effect shaders' static clocks and sheen offset belong to.
        library = new PuxShaderLibrary();
        PuxSharedShaderLibrary = library;
        // The clocks are process-wide, so they are reset here and again in TearDown; otherwise one
        // test's elapsed time would leak into the next.
        library->resetTime();
        // A fixed seed makes every random draw repeat from run to run; TearDown pops it.
        PuxRandomPushSeed(1234);
    }
    // Undoes SetUp in reverse: the seed, the clocks, the shared sheen offset and the search paths
    // that tests add. The shared pointer is cleared before the library is deleted.
    void TearDown() override {
        PuxRandomPopSeed();
        library->resetTime();
        library->setSheenOffset(PuxPoint(0, 0));
        PuxResetSearchPaths();
        PuxSharedShaderLibrary = nullptr;
        delete library;
        // The message is streamed only on failure, so front() is read only when there is at least
        // one fatal.
        EXPECT_TRUE(app.fatals.empty()) << app.fatals.front();
        DrawableTest::TearDown();
    }

    // A missing id, or a shader of another class, gives null together with a test failure.
    template <class T>
    T* effect(int32_t id) {
        auto* found = dynamic_cast<T*>(library->shaderWithID(id));
        EXPECT_NE(found, nullptr) << "shader " << id;
        return found;
    }

    // Like newDrawable, but with the given effect shader and render flags of 0, and kept for
    // release.
    PuxGraphicsDrawable* drawableOf(PuxShader* effectShader) {
        auto* drawable = keep(PuxNewKept<PuxGraphicsDrawable>());
        drawable->setRenderState(effectShader, 0, PuxDrawableOptions{});
        return drawable;
    }

    // The fx1 of the vertex at the place; empty when no vertex is there.
    static std::vector<float> fx1At(PuxGraphicsDrawable* drawable, float x, float y) {
        const std::vector<float> positions = streamFloats(drawable, "position");
        const std::vector<float> fx1 = streamFloats(drawable, "fx1");
        // Assumes two floats of position and four floats of fx1 per vertex. Matching uses exact
        // equality, so x and y must be exactly a vertex's coordinates, such as a quad corner. The
        // first match wins.
        for (size_t v = 0; v * 2 + 1 < positions.size(); v++)
            if (positions[v * 2] == x && positions[v * 2 + 1] == y)
                return std::vector<float>(fx1.begin() + static_cast<long>(v * 4),
                                          fx1.begin() + static_cast<long>(v * 4 + 4));
        return {};
    }

    PuxShaderLibrary* library = nullptr;
};

TEST_F(EffectShaderTest, TheLibraryBuildsTheFourEffectsWithTheirProgramsAndDefaults) {
    // Ids 17 to 20 with the programs each must load and the exact set of keys in its default
    // dictionary.
    const struct {
        int32_t id;
        const char* vertex;
        const char* fragment;
        std::vector<const char*> defaults;
    } rows[] = {
        {17,
         "DistortionVertex",
         "DistortionFragment",
         {"textureMatrix", "color", "offset", "scale", "speed"}},
        {18,
         "FoliageVertex",
         "FillTextureFragment",
         {"textureMatrix", "color", "blackLevel", "theta", "phi", "speed", "sway"}},
        {19,
         "WrithingVertex",
         "FillTextureFragment",
         {"textureMatrix", "color", "blackLevel", "frequency", "amplitude", "speed"}},
        {20, "SheenVertex", "SheenFragment", {"textureMatrix", "color"}},
    };
    for (const auto& row : rows) {
        PuxShader* made = library->shaderWithID(row.id);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->hasParameters()) << row.id;
        // Every effect reports the base class name, yet the dynamic_casts after the loop still
        // find each subclass.
        EXPECT_STREQ(made->className(), "PuxShader");
        QYShader* platform = made->graphicsShader()->platformShader;
        EXPECT_EQ(bytesOf(platform->vertexSource), programFile(row.vertex)) << row.id;
        EXPECT_EQ(bytesOf(platform->fragmentSource), programFile(row.fragment)) << row.id;
        EXPECT_FALSE(programFile(row.vertex).empty()) << row.vertex;
        // All four effects are expected to carry this same blend state value.
        EXPECT_EQ(platform->blendState, 0x852109u) << row.id;
        void* defaults = QYShaderGetDefaultValues(platform);
        ASSERT_NE(defaults, nullptr);
        // Equal counts together with the per-key lookups mean there are no extra defaults.
        EXPECT_EQ(KZDictionaryGetCount(defaults), row.defaults.size()) << row.id;
        for (const char* key : row.defaults)
            EXPECT_NE(KZDictionaryGetObject(defaults, effectShaderName(key)), nullptr)
                << row.id << " " << key;
        // The vertex programs place vertices with "modelViewProj": no projection by default.
        EXPECT_EQ(KZDictionaryGetObject(defaults, effectShaderName("projectionMatrix")), nullptr);
        EXPECT_EQ(made->varyingColorVariant.get(), nullptr);
    }
    // The distortion's default scale is (1, 1), which keeps the texture unscaled.
    expectFloats(floatsOf(KZDictionaryGetObject(
                     QYShaderGetDefaultValues(library->shaderWithID(17)->graphicsShader()->platformShader),
                     effectShaderName("scale"))),
                 {1, 1});
    EXPECT_NE(dynamic_cast<PuxDistortionShader*>(library->shaderWithID(17)), nullptr);
    EXPECT_NE(dynamic_cast<PuxFoliageShader*>(library->shaderWithID(18)), nullptr);
    EXPECT_NE(dynamic_cast<PuxWrithingShader*>(library->shaderWithID(19)), nullptr);
    EXPECT_NE(dynamic_cast<PuxSheenShader*>(library->shaderWithID(20)), nullptr);
}

TEST_F(EffectShaderTest, FoliageGridCarriesAnchorDistanceAndBend) {
    auto* foliage = effect<PuxFoliageShader>(18);
    PuxGraphicsDrawable* drawable = drawableOf(foliage);
    ASSERT_TRUE(foliage->buildMesh(drawable, effectShaderRectQuad(0, 0, 100, 200), unitTexQuad));
    drawable->prepareRenderInstance();
    // The grid carries exactly these three streams, in this order.
    EXPECT_EQ(streamNames(drawable), (std::vector<std::string>{"position", "texcoord", "fx1"}));
    // A = (50, 0); D = 50² + 200² = 42,500.
    expectFloats(fx1At(drawable, 100, 200), {50, 0, 1, 1});
    // The same value twice, once as a fraction and once as a decimal.
    expectFloats(fx1At(drawable, 0, 0), {50, 0, 2500.0f / 42500.0f, 0});
    expectFloats(fx1At(drawable, 0, 0), {50, 0, 0.0588235f, 0});
    // About 16 x 16 pixel cells: more than the four corners.
    EXPECT_GT(vertexCountOf(drawable), 4u);

    // Below the reference height of 120 the bend shrinks in proportion: 60 high gives 0.5.
    PuxGraphicsDrawable* low = drawableOf(foliage);
    foliage->buildMesh(low, effectShaderRectQuad(0, 0, 100, 60), unitTexQuad);
    low->prepareRenderInstance();
    expectFloats(fx1At(low, 100, 60), {50, 0, 1, 0.5f});

    // The anchor clamps to the quad's edges.
    auto* copy = static_cast<PuxFoliageShader*>(keep(foliage->clone()));
    // Anchor fractions beyond the quad: 1.5 x 100 clamps to 100 and 1 x 200 is 200.
    copy->anchor = PuxPoint(1.5f, 1.0f);
    PuxGraphicsDrawable* corner = drawableOf(copy);
    copy->buildMesh(corner, effectShaderRectQuad(0, 0, 100, 200), unitTexQuad);
    corner->prepareRenderInstance();
    // From (100,200), the corner (0,0) is 100² + 200² = 50,000 away, the largest of any vertex, so
    // the ratio is 1. It is also 200 from the anchor vertically, so the bend is 1.
    expectFloats(fx1At(corner, 0, 0), {100, 200, 1, 1});
}

TEST_F(EffectShaderTest, AFoliageQuadOfNoSizeGetsFiniteValues) {
    // A squared distance of 0 and a height of 0 would divide by zero for every vertex.
    auto* foliage = effect<PuxFoliageShader>(18);
    PuxGraphicsDrawable* drawable = drawableOf(foliage);
    // A quad whose four corners are all (5,5).
    foliage->buildMesh(drawable, effectShaderRectQuad(5, 5, 5, 5), unitTexQuad);
    drawable->prepareRenderInstance();
    const std::vector<float> fx1 = streamFloats(drawable, "fx1");
    ASSERT_FALSE(fx1.empty());
    for (float value : fx1)
        EXPECT_TRUE(std::isfinite(value));
    // The anchor falls on the single point, and both fractions come out as 0.
    expectFloats(fx1At(drawable, 5, 5), {5, 5, 0, 0});
}

TEST_F(EffectShaderTest, FoliageValuesDrawFromTheGeneratorInOrder) {
    auto* foliage = effect<PuxFoliageShader>(18);
    PuxGraphicsDrawable* drawable = drawableOf(foliage);
    // Draws from the seed of 1234 pushed in SetUp.
    foliage->applyUniforms(drawable, 0);
    // The default range of 10 RPM and 30 degrees.
    expectFloats(boundFloats(drawable, "speed"), {100, 100, 100, 1});
    // 30 degrees is 30 x π / 180 ≈ 0.5235988 radians.
    expectFloats(boundFloats(drawable, "sway"), {0.5235988f});
    expectFloats(boundFloats(drawable, "shear"), {0});
    expectFloats(boundFloats(drawable, "weight"), {0.6f, 0.2f, 0.15f, 0.05f});
    // This compares pointers: "time" is bound to the shared clock's own number object, so
    // advancing the clock reaches the drawable without applying again.
    EXPECT_EQ(QYShaderInstanceGetValue(drawable->shaderInstance, effectShaderName("time")),
              PuxFoliageShader::timeValue().number);

    // Ranges wide enough that each draw shows: three speeds, three phases, sway, shear.
    auto* tuned = static_cast<PuxFoliageShader*>(keep(foliage->clone()));
    tuned->speed = PuxPoint(10, 20);
    tuned->sway = PuxPoint(10, 40);
    tuned->shear = PuxPoint(-3, 3);
    PuxRandomSetSeed(77);
    PuxGraphicsDrawable* second = drawableOf(tuned);
    tuned->applyUniforms(second, 0);
    // Reseeding to 77 replays the sequence applyUniforms drew: three speeds as floor(10 x draw),
    // three phases as 2π x a draw in [0,1), the sway in degrees times π/180, then the shear as
    // drawn.
    PuxRandomSetSeed(77);
    std::vector<float> draws;
    for (int i = 0; i < 3; i++)
        draws.push_back(std::floor(10 * PuxRandomFloat(10, 20)));
    for (int i = 0; i < 3; i++)
        draws.push_back(TwoPi * PuxRandomFloat(0, 1));
    draws.push_back(PuxRandomFloat(10, 40) * 0.017453292f);
    draws.push_back(PuxRandomFloat(-3, 3));
    expectFloats(boundFloats(second, "speed"), {draws[0], draws[1], draws[2], 1});
    // A looser tolerance, since the phases are float products as large as 2π.
    expectFloats(boundFloats(second, "offset"), {draws[3], draws[4], draws[5], 0}, 1e-4f);
    expectFloats(boundFloats(second, "sway"), {draws[6]});
    expectFloats(boundFloats(second, "shear"), {draws[7]});
}

TEST_F(EffectShaderTest, WrithingBuildsEightVerticesAWave) {
    auto* writhing = effect<PuxWrithingShader>(19);
    auto* shader = static_cast<PuxWrithingShader*>(keep(writhing->clone()));
    // 2.3 waves across.
    shader->frequency = PuxPoint(2.3f, 0);
    PuxGraphicsDrawable* drawable = drawableOf(shader);
    ASSERT_TRUE(shader->buildMesh(drawable, effectShaderRectQuad(10, 20, 110, 70), unitTexQuad));
    drawable->prepareRenderInstance();
    // 2.3 is bound as 3, so a fractional wave count rounds up.
    expectFloats(boundFloats(drawable, "frequency"), {3, 0});
    // Rows of 8 x 0 clamp to 2: 24 x 2 vertices; no waves vertically, so no vertical amplitude.
    EXPECT_EQ(vertexCountOf(drawable), 48u);
    // 1 x 0.1 x 100 / 3 ≈ 3.333: the quad is 100 wide and split into 3 waves.
    expectFloats(boundFloats(drawable, "amplitude"), {1 * 0.1f * 100 / 3, 0});
    // (60, 45) is the quad's centre, ((10+110)/2, (20+70)/2). The other two values are 2π over the
    // width of 100 and over the height of 50.
    expectFloats(boundFloats(drawable, "warpTransform"), {60, 45, TwoPi / 100, TwoPi / 50});

    shader->applyUniforms(drawable, 0);
    expectFloats(boundFloats(drawable, "speed"), {100, 100});
    EXPECT_EQ(QYShaderInstanceGetValue(drawable->shaderInstance, effectShaderName("time")),
              PuxWrithingShader::timeValue().number);
    // Four phases: the first lies in [0, 2π), the first two differ, and the third is 0.
    const std::vector<float> phases = boundFloats(drawable, "timeOffset");
    ASSERT_EQ(phases.size(), 4u);
    EXPECT_GE(phases[0], 0);
    EXPECT_LT(phases[0], TwoPi);
    EXPECT_NE(phases[0], phases[1]);
    EXPECT_EQ(phases[2], 0);
}

TEST_F(EffectShaderTest, WrithingOverAFlatQuadOrWildFrequenciesStaysFinite) {
    auto* shader = static_cast<PuxWrithingShader*>(keep(effect<PuxWrithingShader>(19)->clone()));
    // A huge horizontal frequency and a NaN vertical one.
    shader->frequency = PuxPoint(1e30f, std::nanf(""));
    PuxGraphicsDrawable* drawable = drawableOf(shader);
    shader->buildMesh(drawable, effectShaderRectQuad(0, 0, 0, 40), unitTexQuad);
    drawable->prepareRenderInstance();
    const std::vector<float> warp = boundFloats(drawable, "warpTransform");
    ASSERT_EQ(warp.size(), 4u);
    // A width of 0 gives 0 here instead of 2π / 0, while the height of 40 still gives 2π / 40.
    EXPECT_EQ(warp[2], 0);
    EXPECT_NEAR(warp[3], TwoPi / 40, 1e-6f);
    EXPECT_GE(vertexCountOf(drawable), 4u);
    // 65,536 is as many vertices as the 16-bit indices read by indicesOf can address.
    EXPECT_LE(vertexCountOf(drawable), 65536u);
}

TEST_F(EffectShaderTest, DistortionCornersAndAmountInTextureUnits) {
    // Makes the 64 x 64 normal map in the fixtures folder loadable.
    PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/graphics/effects");
    auto* distortion = effect<PuxDistortionShader>(17);
    PuxGraphicsDrawable* drawable = drawableOf(distortion);
    const PuxQuad texQuad = effectShaderRectQuad(0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_TRUE(distortion->buildMesh(drawable, effectShaderRectQuad(0, 0, 64, 32), texQuad));
    drawable->prepareRenderInstance();
    EXPECT_EQ(vertexCountOf(drawable), 4u);
    // The texture quad's corners are bound as the texcoord bounds.
    expectFloats(boundFloats(drawable, "minTexcoord"), {0.25f, 0.5f});
    expectFloats(boundFloats(drawable, "maxTexcoord"), {0.75f, 1.0f});
    // Vertices 0..3 from corners p2, p3, p0, p1, each with its corner sign.
    expectFloats(streamFloats(drawable, "fx1"), {-1, -1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0, 1, 1, 0, 0});

    // Without a "colorMap" the amount passes as (1, 1).
    distortion->applyUniforms(drawable, 0);
    expectFloats(boundFloats(drawable, "distortionAmount"), {1, 1});
    // The default of 10 is divided by 600, the period the distortion clock wraps at in
    // ClocksAdvanceWrapAndReset.
    expectFloats(boundFloats(drawable, "speed"), {10.0f / 600, 10.0f / 600});
    expectFloats(boundFloats(drawable, "scale"), {1, 1});
    expectFloats(boundPixelSize(drawable, "normalMap"), {64, 64});
    EXPECT_EQ(QYShaderInstanceGetValue(drawable->shaderInstance, effectShaderName("time")),
              PuxDistortionShader::timeValue().number);

    // With one, the amount is pixels over its pixel size.
    auto* colours = keep(PuxNewKept<PuxTexture2D>());
    // 64 x 32 RGBA8 pixels at 4 bytes each, every byte 200.
    const std::vector<uint8_t> pixels(64 * 32 * 4, 200);
    ASSERT_TRUE(colours->initWithRGBA8Pixels(pixels.data(), 64, 32, PuxTextureOptions{}));
    // The colour map is set on the drawable, so a different shader applying to it still finds the
    // texture.
    drawable->setUniformTexture("colorMap", colours);
    auto* tuned = static_cast<PuxDistortionShader*>(keep(distortion->clone()));
    tuned->speed = PuxPoint(25.7f, -3.2f);
    tuned->applyUniforms(drawable, 0);
    expectFloats(boundFloats(drawable, "distortionAmount"), {10.0f / 64, 10.0f / 32});
    // The speed is floored before dividing by 600: 25.7 gives 25 and -3.2 gives -4.
    expectFloats(boundFloats(drawable, "speed"), {25.0f / 600, -4.0f / 600});
}

TEST_F(EffectShaderTest, AnImageThatDoesNotLoadGetsANeutralStandIn) {
    // No search path reaches "WaterNormals.png" or "DefaultSheen.png"; a texture left unbound
    // could not be drawn, so a single texel of no effect stands in.
    auto* distortion = effect<PuxDistortionShader>(17);
    PuxGraphicsDrawable* drawable = drawableOf(distortion);
    distortion->applyUniforms(drawable, 0);
    expectFloats(boundPixelSize(drawable, "normalMap"), {1, 1});
    auto* sheen = static_cast<PuxSheenShader*>(keep(effect<PuxSheenShader>(20)->clone()));
    sheen->image = nullptr;
    PuxGraphicsDrawable* sheenDrawable = drawableOf(sheen);
    sheen->applyUniforms(sheenDrawable, 0);
    expectFloats(boundPixelSize(sheenDrawable, "sheenTexture"), {1, 1});

    PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/graphics/effects");
    // After the search path is added, applying again loads the real 64 x 64 image, so the
    // single-texel texture is not kept in place of it.
    distortion->applyUniforms(drawable, 0);
    expectFloats(boundPixelSize(drawable, "normalMap"), {64, 64});
}

TEST_F(EffectShaderTest, SheenValuesAndTheSharedParallaxOffset) {
    PuxAddSearchPathCString(GLOAMRUN_FIXTURES "/graphics/effects");
    auto* sheen = static_cast<PuxSheenShader*>(keep(effect<PuxSheenShader>(20)->clone()));
    sheen->color = PuxColor{1, 0.5f, 0.25f, 0.75f};
    sheen->scale = PuxPoint(2, 4);
    sheen->offset = PuxPoint(0.1f, 0.2f);
    sheen->parallax = PuxPoint(0.5f, -1);
    PuxGraphicsDrawable* drawable = drawableOf(sheen);
    // The sheen is expected to report false from buildMesh for this quad, yet its uniforms still
    // apply.
    EXPECT_FALSE(sheen->buildMesh(drawable, effectShaderRectQuad(0, 0, 10, 10), unitTexQuad));
    sheen->applyUniforms(drawable, 0);
    expectFloats(boundFloats(drawable, "sheenColor"), {1, 0.5f, 0.25f, 0.75f});
    // The reciprocal of the scale (2, 4), that is 0.5 and 0.25, followed by the offset (0.1, 0.2).
    expectFloats(boundFloats(drawable, "scaleOffset"), {0.5f, 0.25f, 0.1f, 0.2f});
    expectFloats(boundFloats(drawable, "parallaxFactor"), {0.5f, -1});
    expectFloats(boundPixelSize(drawable, "sheenTexture"), {64, 64});
    // Changes only the library's shared offset.
    library->setSheenOffset(PuxPoint(7, -2));
    // Bound by reference: the new offset reaches the drawable without touching it.
    expectFloats(boundFloats(drawable, "parallaxOffset"), {7, -2});

    // A zero scale (a dictionary without "scale") holds the sheen still instead of dividing by 0.
    sheen->scale = PuxPoint(0, 0);
    sheen->applyUniforms(drawable, 0);
    // Zero scale components stay 0 rather than becoming infinite; the offset passes through
    // unchanged.
    expectFloats(boundFloats(drawable, "scaleOffset"), {0, 0, 0.1f, 0.2f});
}

TEST_F(EffectShaderTest, ReadingADictionaryFillsMissingKeysWithZeros) {
    auto* sheen = static_cast<PuxSheenShader*>(keep(effect<PuxSheenShader>(20)->clone()));
    auto* parameters = PuxNew<PuxDictionary>();
    parameters->set(PuxNew<PuxString>("shader"), PuxNew<PuxString>("Sheen"));
    // A dictionary that holds only "shader".
    sheen->readParameters(parameters);
    EXPECT_EQ(sheen->image.get(), nullptr);
    EXPECT_EQ(sheen->color.r, 0);
    // With no colour in the dictionary, red reads as 0 but alpha is 1.
    EXPECT_EQ(sheen->color.a, 1);
    EXPECT_EQ(sheen->scale.x, 0);
    EXPECT_EQ(sheen->scale.y, 0);
    // A null image is left out of the written dictionary entirely.
    EXPECT_EQ(sheen->writeParameters()->objectForCStringKey("image"), nullptr);

    auto* foliage = static_cast<PuxFoliageShader*>(keep(effect<PuxFoliageShader>(18)->clone()));
    foliage->readParameters(parameters);
    EXPECT_EQ(foliage->speed.y, 0);
    EXPECT_EQ(foliage->anchor.x, 0);
    EXPECT_EQ(foliage->weight.x, 0);
    EXPECT_EQ(foliage->weight.w, 0);
    // What is not in the dictionary keeps its value.
    EXPECT_EQ(foliage->bendExponent, 2.5f);

    // No dictionary at all (a preset added without parameters) changes nothing.
    auto* writhing = static_cast<PuxWrithingShader*>(keep(effect<PuxWrithingShader>(19)->clone()));
    // A null dictionary leaves every field alone, so the frequency keeps its value of 8.
    writhing->readParameters(nullptr);
    EXPECT_EQ(writhing->frequency.x, 8);
}

TEST_F(EffectShaderTest, ParametersRoundTripAndCopiesShareTheLibraryPrograms) {
    auto* foliage = static_cast<PuxFoliageShader*>(keep(effect<PuxFoliageShader>(18)->clone()));
    foliage->speed = PuxPoint(3, 4);
    foliage->sway = PuxPoint(5, 6);
    foliage->shear = PuxPoint(-1, 1);
    foliage->anchor = PuxPoint(0.25f, 0.75f);
    foliage->weight = PuxVector4{1, 2, 3, 4};
    auto* sheen = static_cast<PuxSheenShader*>(keep(effect<PuxSheenShader>(20)->clone()));
    sheen->image = PuxNew<PuxString>("Glint.png");
    sheen->color = PuxColor{0.5f, 0.25f, 1, 0.5f};
    sheen->parallax = PuxPoint(2, 3);
    auto* writhing = static_cast<PuxWrithingShader*>(keep(effect<PuxWrithingShader>(19)->clone()));
    writhing->amplitude = PuxPoint(7, 8);
    auto* distortion = static_cast<PuxDistortionShader*>(keep(effect<PuxDistortionShader>(17)->clone()));
    distortion->amount = PuxPoint(11, 12);
    distortion->offset = PuxPoint(0.5f, 0.5f);

    const struct {
        PuxShader* shader;
        int32_t id;
        const char* name;
    } shaders[] = {{foliage, 18, "Foliage"},
                   {sheen, 20, "Sheen"},
                   {writhing, 19, "Writhing"},
                   {distortion, 17, "Distortion"}};
    for (const auto& entry : shaders) {
        PuxDictionary* written = entry.shader->writeParameters();
        EXPECT_STREQ(written->stringForKey("shader", nullptr)->cString(), entry.name);
        // Resolving a written dictionary must give a shader whose prototype is the library's
        // shader for that id, and which uses the same graphics shader object.
        PuxShader* resolved = library->resolveShader(written);
        ASSERT_NE(resolved, nullptr);
        EXPECT_EQ(resolved->prototype.get(), library->shaderWithID(entry.id)) << entry.name;
        EXPECT_EQ(resolved->graphicsShader(), library->shaderWithID(entry.id)->graphicsShader());
        // The round trip is checked by comparing the JSON text of the written and resolved
        // parameters.
        EXPECT_EQ(resolved->writeParameters()->jsonString(0)->cString(),
                  std::string(written->jsonString(0)->cString()))
            << entry.name;
    }
    auto* copy = static_cast<PuxFoliageShader*>(keep(foliage->clone()));
    // A copy's prototype is the shader it was cloned from, even when that shader is itself a copy.
    EXPECT_EQ(copy->prototype.get(), foliage);
    EXPECT_EQ(copy->weight.z, 3);
    EXPECT_EQ(copy->gridCellWidth, 16);
    auto* sheenCopy = static_cast<PuxSheenShader*>(keep(sheen->clone()));
    // The copy holds the same image string object, not a new one.
    EXPECT_EQ(sheenCopy->image.get(), sheen->image.get());
    EXPECT_EQ(sheenCopy->color.b, 1);
}

TEST_F(EffectShaderTest, AFoliageDictionaryResolvesToATunedFoliageShader) {
    auto* descriptor = PuxNew<PuxDictionary>();
    descriptor->set(PuxNew<PuxString>("shader"), PuxNew<PuxString>("Foliage"));
    // The speed is given as the text "(20,30)", which the resolved shader reads as the point (20,
    // 30).
    descriptor->set(PuxNew<PuxString>("speed"), PuxNew<PuxString>("(20,30)"));
    auto* resolved = dynamic_cast<PuxFoliageShader*>(library->resolveShader(descriptor));
    ASSERT_NE(resolved, nullptr);
    // A tuned dictionary gives a new shader, distinct from the library's foliage shader, that
    // still shares its graphics and platform shaders.
    EXPECT_NE(static_cast<PuxShader*>(resolved), library->shaderWithID(18));
    EXPECT_EQ(resolved->speed.x, 20);
    EXPECT_EQ(resolved->speed.y, 30);
    EXPECT_EQ(resolved->graphicsShader(), library->shaderWithID(18)->graphicsShader());
    EXPECT_EQ(resolved->graphicsShader()->platformShader,
              library->shaderWithID(18)->graphicsShader()->platformShader);
}

TEST_F(EffectShaderTest, ClocksAdvanceWrapAndReset) {
    for (int i = 0; i < 601; i++)
        library->advanceTime(1.0f);
    // 601 steps of 1 leave the distortion clock at 601 - 600 = 1, because it wraps at 600. The
    // tolerance allows for the accumulated float sums.
    expectFloats(valueFloats(PuxDistortionShader::timeValue()), {1}, 1e-4f);

    library->resetTime();
    expectFloats(valueFloats(PuxDistortionShader::timeValue()), {0});
    expectFloats(valueFloats(PuxFoliageShader::timeValue()), {0, 0, 0, 0});
    for (int i = 0; i < 100; i++)
        library->advanceTime(1.0f);
    const double pi = std::numbers::pi;
    const float foliageNoise = static_cast<float>(std::sin(pi * PuxNoise1D(15.0, 0.5)));
    // Each expected phase is 2π x (elapsed mod period) / period: 100 of 600, 100 of 233, and 100
    // mod 89 = 11 of 89. The last component is the sine of π times the noise at (15, 0.5).
    expectFloats(valueFloats(PuxFoliageShader::timeValue()),
                 {static_cast<float>(2 * pi * 100 / 600), static_cast<float>(2 * pi * 100 / 233),
                  static_cast<float>(2 * pi * 11 / 89), foliageNoise},
                 1e-4f);
    // The writhing clock's second phase is expected as if 101 steps had passed, and its third
    // component is the same noise value the foliage clock carries.
    expectFloats(
        valueFloats(PuxWrithingShader::timeValue()),
        {static_cast<float>(2 * pi * 100 / 600), static_cast<float>(2 * pi * 101 / 600), foliageNoise, 0},
        1e-4f);
    // 100 steps stay below the 600 wrap, so the distortion clock reads 100.
    expectFloats(valueFloats(PuxDistortionShader::timeValue()), {100}, 1e-4f);
}

} // namespace
