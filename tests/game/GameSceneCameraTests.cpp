// The game scene's camera on a booted scene, with a stand-in world that answers the current map's
// size and the position of a followed object: the conversions, the bounds, the shake, smooth and
// speed movement, following, the zoom motor and the pause.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/foundation/PuxRandom.h"
#include "engine/scene/PuxMotor.h"

#include <cmath>

namespace {

// The stand-in world: a current map of this size (none while hasMap is false) and one object that
// stands at followedAt.
bool cameraTestHasMap = true;
PuxPoint cameraTestMapSize = {100, 60};
PuxObject* cameraTestFollowed = nullptr;
PuxPoint cameraTestFollowedAt = {0, 0};

bool cameraTestMapSizeHook(PuxPoint* size) {
    if (!cameraTestHasMap) return false;
    *size = cameraTestMapSize;
    return true;
}

bool cameraTestPositionHook(PuxObject* object, PuxPoint* position) {
    if (object == nullptr || object != cameraTestFollowed) return false;
    *position = cameraTestFollowedAt;
    return true;
}

class GameSceneCameraTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        savedHooks = GameGetWorldHooks();
        GameWorldHooks hooks{};
        hooks.currentMapSize = cameraTestMapSizeHook;
        hooks.objectPosition = cameraTestPositionHook;
        GameSetWorldHooks(hooks);
        cameraTestHasMap = true;
        cameraTestMapSize = PuxPoint{100, 60};
        cameraTestFollowedAt = PuxPoint{0, 0};
        scene = boot("function _main(args) { }\n");
        ASSERT_NE(scene, nullptr);
    }

    void TearDown() override {
        GameSceneTest::TearDown();
        GameSetWorldHooks(savedHooks);
    }

    GameWorldHooks savedHooks{};
    GameScene* scene = nullptr;
};

// A tolerance of 1e-3 absorbs float rounding in the conversions and easing; the label names the
// failing check.
void cameraTestExpectPoint(PuxPoint actual, PuxPoint expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

} // namespace

TEST_F(GameSceneCameraTest, StartSetsTheZoomAndTheConversionsInvertEachOther) {
    EXPECT_FLOAT_EQ(scene->cameraZoom, 2.5f);
    EXPECT_TRUE(scene->cameraSnap);
    scene->cameraPosition = PuxPoint{10, 10};
    // At zoom 2.5 one tile is 40 pixels, and the camera position sits at the screen centre (640,
    // 360). Map (12, 11) is 2 and 1 tiles off, giving 640 + 80 = 720 and 360 + 40 = 400. Screen y
    // grows with map y.
    cameraTestExpectPoint(scene->mapToScreen(PuxPoint{12, 11}), PuxPoint{720, 400}, "map to screen");
    cameraTestExpectPoint(scene->screenToMap(PuxPoint{720, 400}), PuxPoint{12, 11}, "screen to map");
    // The shake moves the picture, never the conversions.
    scene->shakeOffset = PuxPoint{3, 4};
    // The offset of (3, 4) is set, yet the camera position still lands on the centre.
    cameraTestExpectPoint(scene->mapToScreen(PuxPoint{10, 10}), PuxPoint{640, 360}, "centre");
}

TEST_F(GameSceneCameraTest, TheBoundsKeepTheViewInsideTheMap) {
    // Zoom 2.5: the view is 32 by 18 tiles.
    struct Case {
        PuxPoint mapSize;
        PuxPoint request;
        PuxPoint expected;
        const char* what;
    };
    // The half view is 16 by 9, so x stays in [16, width - 16] and y in [9, height - 9]. On the
    // 100 by 60 map, (95, 58) becomes (84, 51). A map narrower than the view, such as 20 wide, is
    // centred at half its size whatever is asked; a map 10 high gives y 5.
    const Case cases[] = {
        {{100, 60}, {5, 5}, {16, 9}, "lower left corner"},
        {{100, 60}, {95, 58}, {84, 51}, "upper right corner"},
        {{100, 60}, {50, 30}, {50, 30}, "inside"},
        {{20, 60}, {3, 30}, {10, 30}, "narrow map, low x"},
        {{20, 60}, {90, 30}, {10, 30}, "narrow map, high x"},
        {{100, 10}, {50, 1}, {50, 5}, "low map"},
    };
    // The size hook reads the global, so each case sets it before clamping.
    for (const Case& c : cases) {
        cameraTestMapSize = c.mapSize;
        cameraTestExpectPoint(scene->clampToMap(c.request), c.expected, c.what);
    }
    // Without a map the hook answers false, and the request comes back unchanged, even off any
    // map.
    cameraTestHasMap = false;
    cameraTestExpectPoint(scene->clampToMap(PuxPoint{-3, 500}), PuxPoint{-3, 500}, "no map");
}

TEST_F(GameSceneCameraTest, CameraAtClampsReleasesTheFollowedObjectAndStopsTheSpeeds) {
    PuxRef<PuxObject> object;
    object.adopt(PuxNewKept<PuxObject>());
    // This is the count before following: following adds one, and cameraAt must give it back.
    const uint32_t count = object->retainCount();
    scene->cameraFollowObject(object.get());
    EXPECT_EQ(object->retainCount(), count + 1);
    scene->cameraSpeed = 3;
    scene->cameraTargetSpeed = 4;
    // (1, 1) on the 100 by 60 map clamps to (16, 9), and both the position and the target take it.
    scene->cameraAt(PuxPoint{1, 1});
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{16, 9}, "position");
    cameraTestExpectPoint(scene->cameraTarget, PuxPoint{16, 9}, "target");
    EXPECT_EQ(scene->cameraFollow, nullptr);
    EXPECT_EQ(object->retainCount(), count);
    EXPECT_EQ(scene->cameraSpeed, 0);
    EXPECT_EQ(scene->cameraTargetSpeed, 0);
    EXPECT_FALSE(scene->isCameraBusy());
}

TEST_F(GameSceneCameraTest, ShakeAmountsAddUpAndClamp) {
    // An amount of 0 stays 0, yet the decay is still taken: 9 comes back as 4.
    scene->cameraShake(0, 9);
    EXPECT_EQ(scene->shakeAmount, 0);
    EXPECT_EQ(scene->shakeDecay, 4.0f);
    scene->cameraShake(1, 2);
    // The amount is scaled by 1.5, so 1 gives 1.5. The next call takes half of 0.5 × 1.5, adding
    // 0.375 for 1.875. An amount of 2 then caps the total at 2.5.
    EXPECT_FLOAT_EQ(scene->shakeAmount, 1.5f);
    EXPECT_EQ(scene->shakeDecay, 2.0f);
    // A smaller amount adds half of its scaled amount.
    scene->cameraShake(0.5f, 3);
    EXPECT_FLOAT_EQ(scene->shakeAmount, 1.875f);
    scene->cameraShake(2, 3);
    EXPECT_FLOAT_EQ(scene->shakeAmount, 2.5f);
    scene->shakeOffset = PuxPoint{1, 1};
    scene->shakeRotation = 1;
    // A negative amount stops the shake at once and zeroes the offset and the rotation.
    scene->cameraShake(-1, 3);
    EXPECT_EQ(scene->shakeAmount, 0);
    cameraTestExpectPoint(scene->shakeOffset, PuxPoint{0, 0}, "stopped");
    EXPECT_EQ(scene->shakeRotation, 0);
}

TEST_F(GameSceneCameraTest, TheShakeDrawsFromTheSharedGeneratorAndDecays) {
    // The generator is shared, so its seed is saved here and put back once the draws have been
    // replayed.
    const uint32_t savedSeed = PuxRandomSeed();
    scene->cameraShake(1, 2);
    // Seeding after cameraShake and before the update pins exactly the three draws the update
    // makes.
    PuxRandomSetSeed(1234);
    scene->updateCamera(0.1f);
    // The same draws again: two generator steps per number.
    PuxRandomSetSeed(1234);
    float expected[3];
    for (float& r : expected) {
        const uint32_t first = PuxRandomStep();
        const uint32_t second = PuxRandomStep();
        // Fifteen bits from the top half of the first step and sixteen from the second make a
        // 31-bit value. Dividing by 2^31 gives [0, 1), which is then stretched to [-1, 1).
        const uint32_t bits = (((first >> 16) & 0x7FFFu) << 16) + (second >> 16);
        r = float(double(bits) / 2147483648.0 * 2.0 - 1.0);
        EXPECT_GE(r, -1.0f);
        EXPECT_LT(r, 1.0f);
    }
    PuxRandomSetSeed(savedSeed);
    EXPECT_FLOAT_EQ(scene->shakeOffset.x, expected[0] * 2 * 1.5f);
    EXPECT_FLOAT_EQ(scene->shakeOffset.y, expected[1] * 2 * 1.5f);
    EXPECT_FLOAT_EQ(scene->shakeRotation, expected[2] * 1.5f * 0.25f);
    // The decay is linear: 1.5 − 2 × 0.1 = 1.3.
    EXPECT_FLOAT_EQ(scene->shakeAmount, 1.3f);

    // At 0.1 or less it stops at the next update.
    scene->shakeAmount = 0.1f;
    scene->updateCamera(0.1f);
    EXPECT_EQ(scene->shakeAmount, 0);
    cameraTestExpectPoint(scene->shakeOffset, PuxPoint{0, 0}, "stopped");
    EXPECT_EQ(scene->shakeRotation, 0);
}

TEST_F(GameSceneCameraTest, SmoothMovementClosesHalfTheGapInATenthOfASecond) {
    scene->cameraAt(PuxPoint{20, 20});
    scene->cameraMoveTo(PuxPoint{40, 30}, 0, false);
    EXPECT_TRUE(scene->isCameraBusy());
    scene->updateCamera(0.1f);
    // With speed 0 the move is smooth: each tenth of a second closes half the gap, so 20→40 gives
    // 30 and 20→30 gives 25.
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{30, 25}, "half way");
    // A snap jumps there in the same update.
    scene->cameraMoveTo(PuxPoint{50, 40}, 0, false);
    // Setting the zoom here makes the next update snap straight to (50, 40).
    scene->setCameraZoom(2.5f);
    scene->updateCamera(0.1f);
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{50, 40}, "snapped");
}

TEST_F(GameSceneCameraTest, SpeedMovementStepsAndLandsAndKeepSpeedEases) {
    scene->cameraAt(PuxPoint{20, 20});
    EXPECT_EQ(scene->cameraMoveTo(PuxPoint{30, 20}, 5, false), 5);
    // At 5 tiles a second, one second moves 20 to 25. The next 1.5 seconds would cover 7.5 tiles,
    // but the camera lands on 30 without overshooting.
    scene->updateCamera(1.0f);
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{25, 20}, "one second at 5");
    scene->updateCamera(1.5f);
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{30, 20}, "landed");

    // Keeping the current speed of 0 eases towards 4: half of it after a tenth of a second.
    scene->cameraAt(PuxPoint{20, 20});
    // With keepSpeed the step uses the eased speed: 0 eases halfway to 4, giving 2, and 2 × 0.1 =
    // 0.2 tiles.
    scene->cameraMoveTo(PuxPoint{20, 30}, 4, true);
    EXPECT_EQ(scene->cameraSpeed, 0);
    scene->updateCamera(0.1f);
    EXPECT_FLOAT_EQ(scene->cameraSpeed, 2.0f);
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{20, 20.2f}, "eased step");
}

TEST_F(GameSceneCameraTest, AFollowedObjectIsReachedOnBothAxesInEitherMode) {
    PuxRef<PuxObject> object;
    object.adopt(PuxNewKept<PuxObject>());
    cameraTestFollowed = object.get();
    cameraTestFollowedAt = PuxPoint{40, 30};
    scene->cameraAt(PuxPoint{20, 20});
    scene->cameraFollowObject(object.get());
    // One update is enough for the target to take the object's position.
    scene->updateCamera(0.1f);
    cameraTestExpectPoint(scene->cameraTarget, PuxPoint{40, 30}, "smooth target");

    // Speed mode: the target follows the object too, kept in bounds.
    scene->cameraMoveTo(PuxPoint{20, 20}, 10, false);
    // Following outlasts the speed move. (99, 2) clamps to (84, 9), about 65 tiles away; at 10
    // tiles a second that takes about 6.5 of the 10 simulated seconds.
    cameraTestFollowedAt = PuxPoint{99, 2};
    for (int32_t i = 0; i < 200; i++)
        scene->updateCamera(0.05f);
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{84, 9}, "reached");
    // Clearing the global and the follow keeps the object from being held or answered for after
    // the test.
    cameraTestFollowed = nullptr;
    scene->cameraFollowObject(nullptr);
}

TEST_F(GameSceneCameraTest, APausedCameraStillShakesButDoesNotMove) {
    scene->cameraAt(PuxPoint{20, 20});
    scene->cameraMoveTo(PuxPoint{40, 30}, 0, false);
    scene->cameraPaused = true;
    scene->cameraShake(1, 1);
    // While paused, the shake still decays (1.5 − 1 × 0.1 = 1.4), but the position stays put.
    scene->updateCamera(0.1f);
    cameraTestExpectPoint(scene->cameraPosition, PuxPoint{20, 20}, "stayed");
    EXPECT_FLOAT_EQ(scene->shakeAmount, 1.4f);
    // Moving again lifts the pause.
    scene->cameraMoveTo(PuxPoint{40, 30}, 0, false);
    EXPECT_FALSE(scene->cameraPaused);
}

TEST_F(GameSceneCameraTest, ZoomMotorsStartFromTheCurrentZoomLoopAndEnd) {
    // The zoom native's null marker arrives as the nearest float of the marker.
    scene->cameraZoomFromTo(1, 1.0f, -1234567936.0f, 4.5f);
    EXPECT_FLOAT_EQ(scene->cameraZoom, 2.5f);
    EXPECT_TRUE(scene->isCameraBusy());
    scene->updateCamera(0.5f);
    // From the current 2.5 to 4.5 over one second, linearly: half a second gives 3.5. The next 0.6
    // seconds passes the end, so the motor is dropped at 4.5.
    EXPECT_FLOAT_EQ(scene->cameraZoom, 3.5f);
    scene->updateCamera(0.6f);
    EXPECT_FLOAT_EQ(scene->cameraZoom, 4.5f);
    EXPECT_EQ(scene->cameraZoomMotor, nullptr);

    // With 0x101 the motor starts from its own 1.0 and is still running after 2.5 seconds of a
    // one-second run.
    scene->cameraZoomFromTo(0x101, 1.0f, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(scene->cameraZoom, 1.0f);
    for (int32_t i = 0; i < 5; i++)
        scene->updateCamera(0.5f);
    EXPECT_NE(scene->cameraZoomMotor, nullptr);

    scene->cameraSnap = false;
    // A time of 0 sets 3.0 at once with no motor, and turns the snap back on.
    scene->cameraZoomFromTo(1, 0, 1.0f, 3.0f);
    EXPECT_EQ(scene->cameraZoomMotor, nullptr);
    EXPECT_FLOAT_EQ(scene->cameraZoom, 3.0f);
    EXPECT_TRUE(scene->cameraSnap);
}
