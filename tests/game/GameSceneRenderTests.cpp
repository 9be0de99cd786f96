// The game scene's frame drawing on the recording graphics device: which targets the passes
// write, in order, with which clear colours, for each combination of the filters and lightings;
// the size the targets take for the render quality; the screen layer's image order; and the
// lighting blend.
#include "tests/game/GameSceneTestFixture.h"
#include "tests/support/engine/PuxRecordingGraphicsFixture.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "game/GameImage.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxGraphicsTexture.h"
#include "engine/graphics/PuxShaderLibrary.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxRenderNode.h"
#include "engine/scene/PuxScreenshot.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZString.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A script with an empty _main, so the booted scene has no scripted effects of its own.
const char* const gameRenderBoot = "function _main(args) { }\n";

// An application that only answers a render quality.
class GameRenderQualityApp : public PuxBaseApp {
public:
    // The scene reads only renderQuality here. The other overrides answer nothing, so this app
    // never opens a window or runs.
    explicit GameRenderQualityApp(int32_t quality) : quality(quality) {}
    int32_t renderQuality() override { return quality; }
    int32_t run(int32_t, char**) override { return 0; }
    bool createWindow(PuxPoint, PuxPoint, PuxPoint, uint32_t) override { return false; }
    void tick() override {}
    void updateScene(float) override {}
    void renderScene() override {}
    int32_t quality;
};

// Records its name into the shared order each time it is drawn.
class GameRenderProbeNode : public PuxRenderNode {
public:
    // Appends its name to the vector the test shares, so the draw order can be compared after a
    // frame.
    void render() override { order->push_back(name); }
    std::vector<std::string>* order = nullptr;
    std::string name;
};

// The clear colour of a traced pass: "(r, g, b, a)", or "none".
std::string gameRenderClearOf(const std::string& line) {
    // A pass whose line has no clears entry draws over what its target already holds.
    const size_t open = line.find("clears={");
    if (open == std::string::npos) return "none";
    const size_t begin = line.find('(', open);
    const size_t end = line.find(')', begin);
    // "?" marks a clear entry without a bracketed colour, so it fails the comparison instead of
    // passing as "none".
    if (begin == std::string::npos || end == std::string::npos) return "?";
    // Flag 0x1 of the descriptor clears colour.
    const std::string flags = line.substr(open + 8, line.find(',', open) - open - 8);
    if ((std::stoul(flags, nullptr, 16) & 0x1) == 0) return "none";
    return line.substr(begin, end - begin + 1);
}

} // namespace

class GameSceneRenderTest : public GameSceneTest {
protected:
    // The recording device, the event manager and the shader library must exist before boot,
    // because starting the scene makes its render targets and drawables.
    void SetUp() override {
        GameSceneTest::SetUp();
        graphics = std::make_unique<PuxRecordingGraphicsFixture>(1280, 720);
        ASSERT_TRUE(graphics->ready);
        PuxEventManager::createShared();
        PuxSharedShaderLibrary = &library;
        scene = boot(gameRenderBoot);
        ASSERT_NE(scene, nullptr);
        scene->clearColor = PuxColor{0.25f, 0, 0, 1};
        scene->windowClearColor = PuxColor{0, 0.25f, 0, 1};
    }
    void TearDown() override {
        // The scene is stopped first, while the shaders and device it used still exist. Layer flag
        // 17 is reset because the pass test switches it.
        GameSceneTest::TearDown();
        library.releaseShaders();
        PuxSharedShaderLibrary = nullptr;
        graphics.reset();
        PuxEventManager::releaseShared();
        GameSettings.layerFlags[17] = false;
        PuxAutoreleasePoolDrainAll();
    }

    // One frame drawn by the scene: each pass as "<target> <clear colour>", the targets named A,
    // aux, B and window.
    std::vector<std::string> renderFrame() {
        // Taking the recorded targets once drops any left from earlier drawing, and the trace is
        // cleared, so only this frame's passes are read.
        PuxGraphicsRenderer* renderer = graphics->renderer();
        QYTestGraphicsRendererTakePassTargets(graphics->platformRenderer);
        graphics->clearTrace();
        EXPECT_TRUE(renderer->beginFrame());
        scene->render();
        renderer->endFrame();
        const std::vector<void*> targets = QYTestGraphicsRendererTakePassTargets(graphics->platformRenderer);
        std::vector<std::string> clears;
        std::istringstream trace(graphics->trace());
        // Each beginPass line gives one clear entry, in the same order as the recorded pass
        // targets.
        for (std::string line; std::getline(trace, line);)
            if (line.rfind("QYTestGraphicsRenderer beginPass pass=", 0) == 0)
                clears.push_back(gameRenderClearOf(line));
        // Both records must have the same length, and the trace is printed when they don't. Only
        // the paired part is named.
        EXPECT_EQ(targets.size(), clears.size()) << graphics->trace();
        std::vector<std::string> passes;
        for (size_t i = 0; i < targets.size() && i < clears.size(); i++)
            passes.push_back(targetName(targets[i]) + " " + clears[i]);
        return passes;
    }

    // Render targets 0, 1 and 2 are named A, aux and B, and the window's target is "window". Any
    // other target, such as a capture target, is "other".
    std::string targetName(void* target) const {
        const char* names[3] = {"A", "aux", "B"};
        for (int32_t i = 0; i < 3; i++)
            if (target == static_cast<PuxGraphicsTexture*>(scene->renderTargets[i])->renderTarget)
                return names[i];
        if (target == graphics->windowTarget) return "window";
        return "other";
    }

    PuxPoint targetSize(int32_t index) const {
        return static_cast<PuxGraphicsTexture*>(scene->renderTargets[index])->renderTargetSize();
    }

    // The texture a drawable of the scene has bound under the name.
    void* boundTexture(int32_t drawable, const char* name) const {
        auto* made = static_cast<PuxGraphicsDrawable*>(scene->drawables[drawable]);
        // A drawable without a shader instance has nothing bound, answered as null.
        if (made->shaderInstance == nullptr) return nullptr;
        return QYShaderInstanceGetValue(made->shaderInstance, KZStringGetConstantString(name, true));
    }
    void* platformTexture(int32_t target) const {
        return static_cast<PuxGraphicsTexture*>(scene->renderTargets[target])->platformTexture;
    }

    std::unique_ptr<PuxRecordingGraphicsFixture> graphics;
    PuxShaderLibrary library;
    GameScene* scene = nullptr;
};

TEST_F(GameSceneRenderTest, StartMakesTheResourcesWithPlainLightingAndStillFilters) {
    // Booting alone made all three render targets, each with linear min and mag filters, plus
    // every drawable, the screenshot and the image batcher.
    for (PuxObject* target : scene->renderTargets) {
        ASSERT_NE(target, nullptr);
        auto* texture = static_cast<PuxGraphicsTexture*>(target);
        EXPECT_NE(texture->renderTarget, nullptr);
        EXPECT_TRUE(texture->minFilterLinear());
        EXPECT_TRUE(texture->magFilterLinear());
    }
    for (PuxObject* drawable : scene->drawables)
        EXPECT_NE(drawable, nullptr);
    EXPECT_NE(scene->screenshot, nullptr);
    EXPECT_NE(scene->imageBatcher, nullptr);
    // Both lightings start off, with full ambient, no dynamic colour but alpha 1, a transparent
    // highlight, intensity 1 and power 4.
    for (const LightingSettings* settings : {&scene->lighting, &scene->overlayLighting}) {
        EXPECT_EQ(settings->enabled, 0);
        EXPECT_EQ(settings->ambientFactor.r, 1);
        EXPECT_EQ(settings->dynamicFactor.r, 0);
        EXPECT_EQ(settings->dynamicFactor.a, 1);
        EXPECT_EQ(settings->highlightColor.a, 0);
        EXPECT_EQ(settings->highlightIntensity, 1.0f);
        EXPECT_EQ(settings->highlightPower, 4.0f);
    }
    for (const FilterSettings* filter : {&scene->distortionFilter, &scene->waterFilter}) {
        EXPECT_EQ(filter->enabled, 0);
        EXPECT_EQ(filter->amount, 4.0f);
        EXPECT_EQ(filter->frequency.x, 10);
        EXPECT_EQ(filter->amplitude.y, 1);
        EXPECT_EQ(filter->phase.x, 0);
    }
    // Making them again keeps what exists.
    PuxObject* first = scene->renderTargets[0];
    // A second createRenderTargets keeps the existing target objects.
    scene->createRenderTargets();
    EXPECT_EQ(scene->renderTargets[0], first);
    // Stop lets go of them all.
    scene->releaseRenderTargets();
    for (PuxObject* target : scene->renderTargets)
        EXPECT_EQ(target, nullptr);
    EXPECT_EQ(scene->overlayLightMap, nullptr);
}

// One row of the pass table: the switches to set, and the expected passes named for failure
// messages.
struct GameRenderPassCase {
    const char* name;
    bool water;
    bool lighting;
    bool disableLighting;
    bool overlayLighting;
    bool distortion;
    std::vector<std::string> passes;
};

TEST_F(GameSceneRenderTest, ThePassesFollowTheFiltersAndLightingsThatAreOn) {
    // The scene layer is cleared into B with the scene's clearColor, and the window with
    // windowClearColor, both set in SetUp. Aux gets a transparent grey for the overlay, and
    // another colour when water or distortion draws into it.
    const std::string world = "B (0.25, 0, 0, 1)";
    const std::string window = "window (0, 0.25, 0, 1)";
    const std::string overlay = "aux (0.5, 0.5, 0.5, 0)";
    const std::string normals = "aux (0.498039, 0.498039, 1, 1)";
    // Each pass is written as target then clear, and "none" draws over the earlier content.
    // Setting disable_lighting with lighting on gives the same passes as nothing on. Everything on
    // runs water's passes first, then the world, lighting, overlay, overlay lighting, distortion
    // and the window.
    const std::vector<GameRenderPassCase> cases = {
        {"nothing on",
         false,
         false,
         false,
         false,
         false,
         {world, overlay, "A (0, 0, 0, 0)", "A none", "A none", window}},
        {"lighting",
         false,
         true,
         false,
         false,
         false,
         {world, "aux (0, 0, 0, 0)", "A (0, 0, 0, 0)", overlay, "B (0, 0, 0, 0)", "B none", "B none",
          window}},
        {"lighting with disable_lighting",
         false,
         true,
         true,
         false,
         false,
         {world, overlay, "A (0, 0, 0, 0)", "A none", "A none", window}},
        {"water",
         true,
         false,
         false,
         false,
         false,
         {"B (0, 0, 0, 0)", normals, "A (0, 0, 0, 0)", world, overlay, "A (0, 0, 0, 0)", "A none", "A none",
          window}},
        {"overlay lighting",
         false,
         false,
         false,
         true,
         false,
         {world, overlay, "A (0, 0, 0, 0)", "A none", "B (0, 0, 0, 0)", "B none", window}},
        {"distortion",
         false,
         false,
         false,
         false,
         true,
         {world, overlay, "A (0, 0, 0, 0)", "A none", normals, "B (0, 0, 0, 0)", "B none", window}},
        {"everything",
         true,
         true,
         false,
         true,
         true,
         {"B (0, 0, 0, 0)", normals, "A (0, 0, 0, 0)", world, "aux (0, 0, 0, 0)", "A (0, 0, 0, 0)", overlay,
          "B (0, 0, 0, 0)", "B none", "A (0, 0, 0, 0)", normals, "B (0, 0, 0, 0)", "B none", window}},
    };
    // The same scene renders once per case, with every switch set afresh, so no case inherits the
    // last one's state.
    for (const GameRenderPassCase& entry : cases) {
        scene->waterFilter.enabled = entry.water;
        scene->lighting.enabled = entry.lighting;
        GameSettings.layerFlags[17] = entry.disableLighting;
        scene->overlayLighting.enabled = entry.overlayLighting;
        scene->distortionFilter.enabled = entry.distortion;
        EXPECT_EQ(renderFrame(), entry.passes) << entry.name;
        // The window gets the image the screen layer was drawn into.
        const std::string last = entry.passes[entry.passes.size() - 2];
        EXPECT_NE(boundTexture(GameScene::FinalDrawable, "colorMap"), nullptr) << entry.name;
        EXPECT_EQ(boundTexture(GameScene::FinalDrawable, "colorMap"),
                  platformTexture(last[0] == 'A' ? GameScene::TargetA : GameScene::TargetB))
            << entry.name;
    }
}

TEST_F(GameSceneRenderTest, RenderQualityTwoDrawsAt2560By1440WhateverTheWindow) {
    // Qualities 0 and 1 keep the 1280×720 window size; 2 and 3 draw at 2560×1440.
    const std::pair<int32_t, PuxPoint> cases[] = {
        {0, {1280, 720}}, {1, {1280, 720}}, {2, {2560, 1440}}, {3, {2560, 1440}}};
    for (const auto& [quality, size] : cases) {
        auto* app = new GameRenderQualityApp(quality);
        PuxCurrentApp = app;
        renderFrame();
        for (int32_t i = 0; i < 3; i++) {
            EXPECT_EQ(targetSize(i).x, size.x) << quality;
            EXPECT_EQ(targetSize(i).y, size.y) << quality;
        }
        delete app;
        // After the temporary app is deleted, the fixture's own app is set running again. The
        // check after the loop expects PuxCurrentApp to be null, so the deleted app is not left
        // current.
        PuxSetRunningApp(&this->app);
    }
    EXPECT_EQ(PuxCurrentApp, nullptr);
}

TEST_F(GameSceneRenderTest, TheScreenLayerDrawsNegativeOrdersFirstAndNeverOrderZeroDetachedOrChildren) {
    std::vector<std::string> order;
    // Each probe is added as an empty image, and its sort order is set afterwards through
    // findImage.
    const auto add = [&](const char* name, int32_t sortOrder) {
        auto* probe = PuxNew<GameRenderProbeNode>();
        probe->order = &order;
        probe->name = name;
        const int32_t id = scene->addImage(GameImageEmpty, probe, {0, 0});
        scene->findImage(id)->sortOrder = sortOrder;
        return id;
    };
    // Drawn: negative orders first, where only "negative" qualifies, then positives in list order,
    // each child right after its parent. Not drawn: order 0, detached, hidden, and the child on
    // its own, despite its negative order.
    add("positive", 2);
    add("zero", 0);
    const int32_t detached = add("detached", 3);
    scene->findImage(detached)->detached = 1;
    const int32_t hidden = add("hidden", -3);
    scene->findImage(hidden)->hiddenCount = 1;
    add("negative", -1);
    const int32_t parent = add("parent", 5);
    const int32_t child = add("child", -2);
    scene->setImageParent(parent, child);
    // The images' own list order decides within one sign.
    std::vector<std::string> listed;
    // Collects the positive, attached, parentless images in list order to build the expected
    // sequence.
    for (GameImage* image : *scene->imageList)
        if (image->sortOrder > 0 && image->detached == 0 && image->parentId == 0)
            listed.push_back(static_cast<GameRenderProbeNode*>(image->node)->name);

    renderFrame();
    std::vector<std::string> expected = {"negative"};
    for (const std::string& name : listed) {
        expected.push_back(name);
        if (name == "parent") expected.push_back("child");
    }
    EXPECT_EQ(order, expected);
}

TEST_F(GameSceneRenderTest, ALightingBlendEndsEnabledWithTheTargetColoursWhateverTheTargetsFlag) {
    LightingSettings target = scene->lighting;
    target.enabled = 0;
    target.ambientFactor = PuxColor{0.2f, 0.4f, 0.6f, 0.8f};
    target.highlightPower = 8.0f;
    // A timed blend switches lighting on at once, even though the target is off, and keeps it on.
    scene->setLighting(target, 1.0f);
    EXPECT_EQ(scene->lighting.enabled, 1);
    ASSERT_NE(scene->lightingMotor, nullptr);
    // 30 frames of 1/60 s make 0.5 s. Ambient r goes from 1 toward 0.2, so half way it is 0.6, and
    // power goes from 4 to 8, so half way it is 6.
    frames(30, 1.0f / 60.0f);
    // Halfway there, component by component.
    EXPECT_NEAR(scene->lighting.ambientFactor.r, 0.6f, 0.02f);
    EXPECT_NEAR(scene->lighting.highlightPower, 6.0f, 0.1f);
    // 70/60 s in all passes the 1 s blend: the motor is gone and each value equals the target's.
    frames(40, 1.0f / 60.0f);
    EXPECT_EQ(scene->lightingMotor, nullptr);
    EXPECT_EQ(scene->lighting.enabled, 1);
    EXPECT_FLOAT_EQ(scene->lighting.ambientFactor.g, 0.4f);
    EXPECT_FLOAT_EQ(scene->lighting.highlightPower, 8.0f);

    // A time of 0 copies the whole record, its flag too.
    scene->setLighting(target, 0);
    // With time 0 the target's enabled of 0 is copied too, and no motor starts.
    EXPECT_EQ(scene->lighting.enabled, 0);
    EXPECT_EQ(scene->lightingMotor, nullptr);
}

namespace {

// What the map drawing hooks saw: the view rectangles, the top matrix and the render groups
// open at each layer drawing.
struct GameRenderWorldSeen {
    std::vector<PuxRect> objectViews;
    std::vector<PuxRect> layerViews;
    // Each layer drawing's matrix-stack top, copied as its 16 floats.
    std::vector<std::vector<float>> layerMatrices;
    // The indices of the render groups with a counter above 0 at that moment, joined as digits;
    // only groups 0 to 7 are checked.
    std::vector<std::string> layerGroups;
};
GameRenderWorldSeen gameRenderWorldSeen;

// Reports a current map of 100 by 60 and answers true, so the scene draws the world.
bool gameRenderMapSize(PuxPoint* size) {
    *size = PuxPoint{100, 60};
    return true;
}

void gameRenderObjects(PuxRect view) {
    gameRenderWorldSeen.objectViews.push_back(view);
}

void gameRenderLayers(PuxRect view) {
    gameRenderWorldSeen.layerViews.push_back(view);
    const float* top = PuxMatrixStackTop();
    gameRenderWorldSeen.layerMatrices.emplace_back(top, top + 16);
    std::string groups;
    for (uint32_t group = 0; group < 8; group++)
        if (PuxRenderGroupCounters[group] > 0) groups += std::to_string(group);
    gameRenderWorldSeen.layerGroups.push_back(groups);
}

} // namespace

class GameSceneRenderWorldTest : public GameSceneRenderTest {
protected:
    // The hooks are installed and the record emptied before the base SetUp boots the scene, so
    // every frame's world drawing goes through them. The saved hooks come back after teardown.
    void SetUp() override {
        savedHooks = GameGetWorldHooks();
        GameWorldHooks hooks{};
        hooks.currentMapSize = gameRenderMapSize;
        hooks.renderObjects = gameRenderObjects;
        hooks.renderLayers = gameRenderLayers;
        GameSetWorldHooks(hooks);
        gameRenderWorldSeen = GameRenderWorldSeen{};
        GameSceneRenderTest::SetUp();
    }
    void TearDown() override {
        GameSceneRenderTest::TearDown();
        GameSetWorldHooks(savedHooks);
    }
    GameWorldHooks savedHooks{};
};

TEST_F(GameSceneRenderWorldTest, TheWorldIsDrawnThroughTheCameraOncePerPassWithItsGroup) {
    scene->cameraPosition = PuxPoint{10, 10};
    scene->cameraZoom = 2.5f;
    // The matrix stack starts empty, so balanced pushes and pops leave top at 0 after the frame.
    PuxMatrixStackReset();
    renderFrame();
    EXPECT_EQ(PuxGetTransformState()->top, 0);

    // The view: 80 by 45 tiles at zoom 1, halved and divided by the zoom, around the camera.
    ASSERT_EQ(gameRenderWorldSeen.objectViews.size(), 1u);
    // At zoom 1 the view is 80 by 45 tiles. Halved that is 40 by 22.5, and divided by 2.5 it is 16
    // by 9. Around the camera at (10, 10) it spans -6 to 26 and 1 to 19.
    for (const PuxRect& view : {gameRenderWorldSeen.objectViews[0], gameRenderWorldSeen.layerViews.at(0)}) {
        EXPECT_FLOAT_EQ(view.origin.x, -6);
        EXPECT_FLOAT_EQ(view.origin.y, 1);
        EXPECT_FLOAT_EQ(view.corner.x, 26);
        EXPECT_FLOAT_EQ(view.corner.y, 19);
    }
    // The world pass with no group, the overlay layer (3) and the late layer (5).
    EXPECT_EQ(gameRenderWorldSeen.layerGroups, (std::vector<std::string>{"0", "3", "5"}));
    // Centre of the screen, the zoom, then the camera point at 16 units a tile.
    const std::vector<float>& matrix = gameRenderWorldSeen.layerMatrices.at(0);
    // Both axes scale by the zoom. The translation is the screen centre (640, 360) minus the zoom
    // times the camera point, 10 × 16 = 160 units: 240 and -40.
    EXPECT_FLOAT_EQ(matrix[0], 2.5f);
    EXPECT_FLOAT_EQ(matrix[5], 2.5f);
    EXPECT_FLOAT_EQ(matrix[12], 640 - 2.5f * 160);
    EXPECT_FLOAT_EQ(matrix[13], 360 - 2.5f * 160);

    // Every filter and lighting on draws the world with each of their groups too.
    scene->waterFilter.enabled = 1;
    scene->lighting.enabled = 1;
    scene->distortionFilter.enabled = 1;
    // With water, lighting and distortion on, the layers are drawn seven times: groups 6 and 7
    // first, then 0, 1, 3, 5 and finally 2.
    gameRenderWorldSeen = GameRenderWorldSeen{};
    renderFrame();
    EXPECT_EQ(gameRenderWorldSeen.layerGroups, (std::vector<std::string>{"6", "7", "0", "1", "3", "5", "2"}));
    // The shake moves and turns the world.
    scene->shakeOffset = PuxPoint{3, -2};
    scene->shakeRotation = 90;
    gameRenderWorldSeen = GameRenderWorldSeen{};
    scene->renderWorld();
    const std::vector<float>& shaken = gameRenderWorldSeen.layerMatrices.at(0);
    // A 90° turn moves the zoom from matrix[0] into matrix[1]. Only its size is checked, since the
    // sign depends on the turn's direction.
    EXPECT_NEAR(shaken[0], 0, 1e-5f);
    EXPECT_NEAR(std::fabs(shaken[1]), 2.5f, 1e-5f);
}

TEST_F(GameSceneRenderWorldTest, WithoutACurrentMapNothingOfTheWorldIsDrawn) {
    GameWorldHooks hooks = GameGetWorldHooks();
    // A map-size hook answering false means there is no current map, and then neither drawing hook
    // is called.
    hooks.currentMapSize = [](PuxPoint*) { return false; };
    GameSetWorldHooks(hooks);
    renderFrame();
    EXPECT_TRUE(gameRenderWorldSeen.objectViews.empty());
    EXPECT_TRUE(gameRenderWorldSeen.layerViews.empty());
}

TEST_F(GameSceneRenderTest, TheWorldUpdateTurnsTheFiltersPhasesWithinOneTurn) {
    scene->distortionFilter.speed = PuxPoint{2, 0.5f};
    scene->waterFilter.speed = PuxPoint{-1, 3};
    // Each phase grows by speed × time. After 0.5 s the distortion phase is (1, 0.25), and water's
    // x is -0.5, keeping its sign.
    frames(1, 0.5f);
    EXPECT_FLOAT_EQ(scene->distortionFilter.phase.x, 1.0f);
    EXPECT_FLOAT_EQ(scene->distortionFilter.phase.y, 0.25f);
    EXPECT_FLOAT_EQ(scene->waterFilter.phase.x, -0.5f);
    frames(4, 0.5f);
    // After 2.5 s the distortion x of 5 stays below one turn (2π ≈ 6.2832), while water's y of 7.5
    // wraps to about 1.2168.
    EXPECT_NEAR(scene->distortionFilter.phase.x, std::fmod(5.0f, 6.2831855f), 1e-5f);
    EXPECT_NEAR(scene->waterFilter.phase.y, std::fmod(7.5f, 6.2831855f), 1e-4f);
}

TEST_F(GameSceneRenderTest, EachFullScreenPassReadsTheImagesOfItsStep) {
    scene->lighting.enabled = 1;
    scene->overlayLighting.enabled = 1;
    renderFrame();
    void* const a = platformTexture(GameScene::TargetA);
    void* const aux = platformTexture(GameScene::AuxTarget);
    void* const b = platformTexture(GameScene::TargetB);
    // Lighting combines the world image in B with the light map in aux.
    EXPECT_EQ(boundTexture(GameScene::LightingDrawable, "colorMap"), b);
    EXPECT_EQ(boundTexture(GameScene::LightingDrawable, "lightMap"), aux);
    // Lit into A, so the overlay composite reads A and writes B, which the overlay lighting reads.
    EXPECT_EQ(boundTexture(GameScene::CompositeDrawable, "baseLayer"), a);
    EXPECT_EQ(boundTexture(GameScene::CompositeDrawable, "overlayLayer"), aux);
    EXPECT_EQ(boundTexture(GameScene::OverlayLightingDrawable, "colorMap"), b);
    EXPECT_EQ(boundTexture(GameScene::OverlayLightingDrawable, "lightMap"),
              static_cast<PuxGraphicsTexture*>(scene->overlayLightMap)->platformTexture);
    // The overlay lighting wrote A, which the window pass then reads.
    EXPECT_EQ(boundTexture(GameScene::FinalDrawable, "colorMap"), a);
}

TEST_F(GameSceneRenderTest, ARequestedCaptureIsDrawnAfterTheScreenLayerAndBeforeTheWindow) {
    // A 1024×768 capture is requested before the frame.
    scene->screenshotSize = PuxPoint{1024, 768};
    ASSERT_TRUE(static_cast<PuxScreenshot*>(scene->screenshot)->request());
    const std::vector<std::string> passes = renderFrame();
    // One pass more than the six of a plain frame: the capture draws into its own target after the
    // screen layer's "A none".
    ASSERT_EQ(passes.size(), 7u);
    EXPECT_EQ(passes[4], "A none");
    EXPECT_EQ(passes[5].rfind("other ", 0), 0u) << passes[5];
    EXPECT_EQ(passes[6], "window (0, 0.25, 0, 1)");
    // Idle again: no capture pass.
    static_cast<PuxScreenshot*>(scene->screenshot)->reset();
    // After reset the screenshot is idle, so the next frame has the usual six passes.
    EXPECT_EQ(renderFrame().size(), 6u);
}
