// The camera's side of the installed world: the current map's size bounds the camera, a map
// object's position is what the camera follows, and the world update moves the camera only while
// a current map exists.
#include "tests/game/world/MapWorldTestSupport.h"

#include "game/GameScene.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/MapObject.h"

namespace {

// A map object that only holds a position; its update and render do nothing, so the camera sees
// nothing but that position.
class GameSceneCameraWorldObject : public MapObject {
public:
    explicit GameSceneCameraWorldObject(PuxPoint at) { position = at; }
    void update(float) override {}
    void render(int32_t) override {}
};

// Installs the world hooks and makes a fresh scene the current one; teardown puts back the
// previous scene and empty hooks so that no other test sees them.
class GameSceneCameraWorldTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        GameInstallWorld();
        savedScene = CurrentGameScene;
        scene = PuxNew<GameScene>();
        // The zoom feeds the view size that the clamped values below depend on.
        scene->cameraZoom = 2.5f;
        CurrentGameScene = scene;
    }
    void TearDown() override {
        CurrentGameScene = savedScene;
        GameSetWorldHooks(GameWorldHooks{});
        MapWorldTest::TearDown();
    }
    GameScene* savedScene = nullptr;
    GameScene* scene = nullptr;
};

TEST_F(GameSceneCameraWorldTest, TheCurrentMapBoundsTheCamera) {
    const GameWorldHooks& world = GameGetWorldHooks();
    ASSERT_NE(world.currentMapSize, nullptr);
    PuxPoint size{0, 0};
    // With no current map the size hook answers false, and clampToMap hands the point back
    // unchanged.
    EXPECT_FALSE(world.currentMapSize(&size));
    EXPECT_FLOAT_EQ(scene->clampToMap(PuxPoint{1, 1}).x, 1.0f);

    Map::setCurrent(Map::create(PuxPoint{20, 40}, nullptr));
    ASSERT_TRUE(world.currentMapSize(&size));
    EXPECT_FLOAT_EQ(size.x, 20.0f);
    EXPECT_FLOAT_EQ(size.y, 40.0f);
    // Narrower than the 32 tiles of the view: centred across; the height bounds y at 9.
    const PuxPoint clamped = scene->clampToMap(PuxPoint{1, 1});
    // A map 20 wide is narrower than the view, so x sits at its middle, 20 / 2 = 10.
    EXPECT_FLOAT_EQ(clamped.x, 10.0f);
    EXPECT_FLOAT_EQ(clamped.y, 9.0f);
}

TEST_F(GameSceneCameraWorldTest, MapObjectsHaveAPositionToFollowAndOtherObjectsNone) {
    const GameWorldHooks& world = GameGetWorldHooks();
    ASSERT_NE(world.objectPosition, nullptr);
    auto* object = PuxNew<GameSceneCameraWorldObject>(PuxPoint{30, 20});
    PuxPoint position{0, 0};
    ASSERT_TRUE(world.objectPosition(object, &position));
    EXPECT_FLOAT_EQ(position.x, 30.0f);
    EXPECT_FLOAT_EQ(position.y, 20.0f);
    // A plain object that is not a map object has no position to follow, and neither has null.
    EXPECT_FALSE(world.objectPosition(PuxNew<PuxObject>(), &position));
    EXPECT_FALSE(world.objectPosition(nullptr, &position));
}

TEST_F(GameSceneCameraWorldTest, TheWorldUpdateMovesTheCameraOnlyWithACurrentMap) {
    const GameWorldHooks& world = GameGetWorldHooks();
    auto* object = PuxNew<GameSceneCameraWorldObject>(PuxPoint{40, 30});
    scene->cameraFollowObject(object);
    // No map is current yet, so the update leaves the camera at its start.
    world.updateWorld(0.1f);
    EXPECT_FLOAT_EQ(scene->cameraPosition.x, 0.0f);

    Map::setCurrent(Map::create(PuxPoint{100, 60}, nullptr));
    // Puts the camera at (20, 20) before following, so the step below starts from a known place.
    scene->cameraAt(PuxPoint{20, 20});
    scene->cameraFollowObject(object);
    world.updateWorld(0.1f);
    EXPECT_FLOAT_EQ(scene->cameraTarget.x, 40.0f);
    EXPECT_FLOAT_EQ(scene->cameraTarget.y, 30.0f);
    // In this 0.1 s step the camera went halfway from (20, 20) toward the target (40, 30), to (30,
    // 25).
    EXPECT_FLOAT_EQ(scene->cameraPosition.x, 30.0f);
    EXPECT_FLOAT_EQ(scene->cameraPosition.y, 25.0f);
    // Stops following, so the scene keeps no pointer to the object after the test.
    scene->cameraFollowObject(nullptr);
}

} // namespace
