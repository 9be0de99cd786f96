// The game's frame on lavapipe, through the Vulkan harness on the demo's pack: the meadow at the
// camera (16, 9) and zoom 2.5, read back through the scene's capture and compared within 2 per
// channel with reference pictures looked at once and kept in tests/fixtures/game/render/: plain,
// under a lighting record, through the distortion filter at a fixed phase, under fog revealed
// around one point, and with the hero at its spawn beside a lit lamp. The water's tile animation
// is held on its first frame and the particles are seeded, so that every run draws the same frame.
// Also: every world pass sets the orthographic design rectangle, and a 4:3 capture shows the middle
// of the 16:9 frame unstretched.
#include "tests/support/engine/PuxReferenceImage.h"
#include "tests/support/game/GameVulkanHarness.h"

#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/world/Effect.h"
#include "game/world/Entity.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxEmitterTemplate.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// The demo's pack without its extension, as the harness names packs.
std::string renderDemoPackBase() {
    const std::string pack = GLOAMRUN_DEMO_PACK;
    return pack.substr(0, pack.rfind('.'));
}

PuxString* renderText(const char* text) {
    return PuxNew<PuxString>(text);
}

// What the world passes saw of the projection: the rectangle each was drawn with.
std::vector<PuxRect> renderPassRects;
void (*renderRealLayers)(PuxRect view) = nullptr;

// Notes the projection the pass set, draws, then spoils the projection so that the next pass
// has to set its own.
void renderNotingLayers(PuxRect view) {
    const PuxTransformState* state = PuxGetTransformState();
    renderPassRects.push_back(state->hasOrthoRect ? state->orthoRect : PuxRect{{-1, -1}, {-1, -1}});
    if (renderRealLayers != nullptr) renderRealLayers(view);
    PuxSetOrthoProjection(0, 1, 0, 1);
}

} // namespace

class GameRenderReferenceTest : public GameVulkanHarnessTest {
protected:
    void SetUp() override {
        GameVulkanHarnessTest::SetUp();
        if (HasFatalFailure()) return;
        PuxParticleRandomSetSeed(20261214);
        usePack(renderDemoPackBase());
        ASSERT_TRUE(launch());
        step();
        scene = CurrentGameScene;
        ASSERT_NE(scene, nullptr);
        // The demo's boot starts its own play: its script threads stop, its lighting is undone,
        // and the world it made and the screen it put up go, so that each frame shows only what its
        // test draws.
        PuxSprigStopAllThreads();
        scene->lighting.enabled = 0;
        scene->lightingFrom = scene->lightingTo = scene->lighting;
        scene->cameraFollowObject(nullptr);
        GameTearDownWorld();
        std::vector<GameImage*> bootImages;
        for (GameImage* image : *scene->imageList)
            bootImages.push_back(image);
        for (GameImage* image : bootImages)
            scene->deleteImageObject(image);
        PuxObject* loaded =
            Map::load(nullptr, nullptr, renderText("meadow.json"), 0, PuxPoint{0, 0}, 0, PuxPoint{0, 0});
        ASSERT_FALSE(PuxIsError(loaded)) << PuxErrorMessage(loaded);
        ASSERT_NE(loaded, nullptr);
        map = static_cast<Map*>(loaded);
        // The water's frames change with the clock: each stays on its first frame for good.
        for (int32_t index = 0; index < map->animatedTileCount; index++) {
            map->animatedTiles[index].frame = 0;
            map->animatedTiles[index].nextChange = std::numeric_limits<float>::max();
        }
        // The camera stands inside the pond's lighting zone; without the zone the frame is unlit
        // until a test applies a lighting of its own.
        map->lightingZones.clear();
        Map::setCurrent(map);
        scene->setCameraZoom(2.5f);
        scene->cameraAt(PuxPoint{16, 9});
        step();
    }

    // Compares the frame with the reference picture; a mismatching frame is written into the
    // folder GLOAMRUN_ACTUAL_IMAGES names, when it is set, for a look and a new reference.
    void expectReference(const std::vector<uint8_t>& actual, const char* name) {
        ASSERT_EQ(actual.size(), size_t(Width) * Height * 4) << name;
        std::string first;
        const size_t count = PuxDifferingPixels(
            actual, PuxReadReferencePNG(std::string(GLOAMRUN_FIXTURES) + "/game/render/" + name), 2, &first);
        EXPECT_EQ(count, 0u) << name << ": " << first;
        const char* folder = std::getenv("GLOAMRUN_ACTUAL_IMAGES");
        if (count != 0 && folder != nullptr && *folder != '\0')
            PuxWriteReferencePNG(std::string(folder) + "/" + name, Width, Height, actual);
    }

    GameScene* scene = nullptr;
    Map* map = nullptr;
};

TEST_F(GameRenderReferenceTest, TheMeadowMatchesItsReferencePlainLitDistortedAndFogged) {
    // The camera stands where it was put and the scene has no lighting of its own yet.
    EXPECT_FLOAT_EQ(scene->cameraPosition.x, 16);
    EXPECT_FLOAT_EQ(scene->cameraPosition.y, 9);
    EXPECT_EQ(scene->lighting.enabled, 0);
    expectReference(captureFrame(), "meadow-plain.png");

    // Dusk: a blue ambient light, warm midtones and a deep blue shadow; no light sources.
    const LightingSettings dusk = {1,
                                   {0.45f, 0.5f, 0.8f, 1},
                                   {0.7f, 0.7f, 0.7f, 1},
                                   {0.05f, 0.05f, 0.2f, 0.6f},
                                   {1, 0.95f, 0.85f, 1},
                                   {1, 0.9f, 0.6f, 0.5f},
                                   0.5f,
                                   4.0f};
    scene->applyLighting(dusk, 0);
    expectReference(captureFrame(), "meadow-lit.png");
    scene->applyLighting(LightingSettings{}, 0);

    // A still wave: no speed, so the phase (the shader's time) stays where it is put.
    scene->distortionFilter = FilterSettings{1, 4.0f, {24, 14}, {6, 4}, {0, 0}, {1.25f, 0.5f}};
    expectReference(captureFrame(), "meadow-distorted.png");
    scene->distortionFilter.enabled = 0;

    // Every cell starts fogged; rays of radius 5 from the path south of the pond clear the fog.
    map->revealFog(PuxPoint{23.5f, 5.5f}, 5, 1);
    expectReference(captureFrame(), "meadow-fog.png");
}

TEST_F(GameRenderReferenceTest, TheHeroStandsAtItsSpawnBesideALitLamp) {
    Sprig::Value table{};
    PuxSprigExecString(&table, "return {}", false, false, "render", 1);
    Entity* hero = Entity::create(table, renderText("hero"), 0, nullptr);
    ASSERT_NE(hero, nullptr);
    map->addEntity(hero);
    hero->putAt(PuxPoint{4, 4});
    PuxObject* status = hero->setCostume(EntityMainLayer, nullptr, nullptr, renderText("hero"));
    ASSERT_FALSE(PuxIsError(status)) << PuxErrorMessage(status);
    hero->playStand(EntityDirectionFront, nullptr, false);

    // The first lamp's light: its sparks over the post and its glow.
    auto* sparks = PuxNew<PuxArray<PuxString*>>();
    for (const char* frame : {"spark_1", "spark_2", "spark_3", "spark_4"})
        sparks->addObject(renderText(frame));
    Effect* effect = Effect::findById(Effect::create(8, renderText("gamesheet"), sparks, PuxPoint{0, 0}));
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(map->startEffect(effect, PuxPoint{15.5f, 5.0f}, -1, 0xFFFFFFFFu), 0);
    EXPECT_NE(map->startEmitter(renderText("lampglow"), PuxPoint{15.5f, 5.0f}, 90), 0);
    // Long enough for the glow to fill with particles.
    step(20);
    expectReference(captureFrame(), "meadow-hero-lamp.png");
}

TEST_F(GameRenderReferenceTest, AFourByThreeCaptureShowsTheMiddleOfTheFrameUnstretched) {
    const std::vector<uint8_t> frame = captureFrame();
    ASSERT_EQ(frame.size(), size_t(Width) * Height * 4);
    // The design aspect 16:9 over the capture's 4:3 scales x by 4/3: the 960 columns in the
    // middle of the frame fill the capture one for one.
    const int32_t captureWidth = 960;
    const std::vector<uint8_t> capture = captureFrame(captureWidth, Height);
    ASSERT_EQ(capture.size(), size_t(captureWidth) * Height * 4);
    const int32_t skipped = (Width - captureWidth) / 2;
    std::vector<uint8_t> middle;
    for (int32_t row = 0; row < Height; row++) {
        const auto begin = frame.begin() + (size_t(row) * Width + skipped) * 4;
        middle.insert(middle.end(), begin, begin + size_t(captureWidth) * 4);
    }
    std::string first;
    EXPECT_EQ(PuxDifferingPixels(capture, middle, 2, &first), 0u) << first;
}

TEST_F(GameRenderReferenceTest, EveryWorldPassSetsTheOrthographicDesignRectangle) {
    GameWorldHooks hooks = GameGetWorldHooks();
    renderRealLayers = hooks.renderLayers;
    hooks.renderLayers = renderNotingLayers;
    GameSetWorldHooks(hooks);
    renderPassRects.clear();
    scene->waterFilter.enabled = 1;
    scene->lighting.enabled = 1;
    scene->overlayLighting.enabled = 1;
    scene->distortionFilter.enabled = 1;
    PuxSetOrthoProjection(0, 1, 0, 1);
    step();
    // Water mask and normals, world, light map, overlay layer, late layer, distortion normals.
    ASSERT_EQ(renderPassRects.size(), 7u);
    for (const PuxRect& rect : renderPassRects) {
        EXPECT_FLOAT_EQ(rect.origin.x, 0);
        EXPECT_FLOAT_EQ(rect.origin.y, 0);
        EXPECT_FLOAT_EQ(rect.corner.x, float(Width));
        EXPECT_FLOAT_EQ(rect.corner.y, float(Height));
    }
    hooks.renderLayers = renderRealLayers;
    GameSetWorldHooks(hooks);
}

TEST_F(GameRenderReferenceTest, TheQuickMessageShowsInTheMiddleOfTheScreen) {
    // Yellow pixels in a box round the middle of the frame, and elsewhere.
    const auto yellowIn = [](const std::vector<uint8_t>& frame, int32_t left, int32_t bottom, int32_t right,
                             int32_t top) {
        int32_t count = 0;
        for (int32_t row = bottom; row < top; row++)
            for (int32_t column = left; column < right; column++) {
                const uint8_t* pixel = &frame[(size_t(row) * Width + size_t(column)) * 4];
                if (pixel[0] > 200 && pixel[1] > 200 && pixel[2] < 80) count++;
            }
        return count;
    };
    const std::vector<uint8_t> before = captureFrame();
    ASSERT_EQ(before.size(), size_t(Width) * Height * 4);
    EXPECT_EQ(yellowIn(before, 0, 0, Width, Height), 0);
    scene->quickMessage(renderText("Paused"), 1.0f);
    step();
    const std::vector<uint8_t> shown = captureFrame();
    ASSERT_EQ(shown.size(), size_t(Width) * Height * 4);
    const int32_t middle =
        yellowIn(shown, Width / 2 - 200, Height / 2 - 60, Width / 2 + 200, Height / 2 + 60);
    EXPECT_GT(middle, 200);
    EXPECT_EQ(yellowIn(shown, 0, 0, Width, Height), middle);
    const char* folder = std::getenv("GLOAMRUN_ACTUAL_IMAGES");
    if (folder != nullptr && *folder != '\0')
        PuxWriteReferencePNG(std::string(folder) + "/quick-message.png", Width, Height, shown);
}
