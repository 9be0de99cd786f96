// Lighting zones: the zone under the camera chooses the scene lighting, at once right after the
// map became current and blended over one second later; the scene's blend keeps lighting on.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/foundation/PuxGeometry.h"
#include "engine/scene/PuxMotor.h"
#include "game/GameScene.h"

#include <vector>

namespace {

// Makes a fresh scene the current one so that the zones' lighting and blends land on it; teardown
// puts back the previous scene.
class LightingZoneTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        savedScene = CurrentGameScene;
        scene = PuxNew<GameScene>();
        CurrentGameScene = scene;
    }
    void TearDown() override {
        CurrentGameScene = savedScene;
        MapWorldTest::TearDown();
    }
    // A zone over the rectangle whose ambient red is the given value.
    static LightingZone lightingZoneMake(int32_t id, PuxPoint from, PuxPoint to, float red) {
        LightingZone zone;
        zone.id = id;
        // Corners in order around the rectangle, with bounds taken from them; only the ambient red
        // differs from a default zone.
        zone.polygon = {from, PuxPoint{to.x, from.y}, to, PuxPoint{from.x, to.y}};
        zone.bounds = PuxPointsBounds(zone.polygon);
        zone.lighting.ambientFactor.r = red;
        return zone;
    }
    // Runs the scene's lighting blend to its end.
    void lightingZoneFinishBlend() {
        // Retained because the blend clears the scene's motor when it ends; 0.5 + 0.6 s passes the
        // one second the blend takes.
        ASSERT_NE(scene->lightingMotor, nullptr);
        PuxMotor* motor = PuxRetain(scene->lightingMotor);
        motor->step(0.5f);
        motor->step(0.6f);
        PuxRelease(motor);
        EXPECT_EQ(scene->lightingMotor, nullptr);
    }
    GameScene* savedScene = nullptr;
    GameScene* scene = nullptr;
};

TEST_F(LightingZoneTest, TheFirstUpdateAfterSetCurrentAppliesAtOnce) {
    Map* map = Map::create(PuxPoint{40, 40}, nullptr);
    map->lightingZones.push_back(lightingZoneMake(7, PuxPoint{0, 0}, PuxPoint{10, 10}, 0.2f));
    Map::setCurrent(map);
    // The first update after the map became current applies zone 7 without a motor.
    map->updateLightingZone(PuxPoint{5, 5});
    EXPECT_EQ(map->currentLightingZone, 7);
    EXPECT_EQ(scene->lightingMotor, nullptr);
    // Entering the zone leaves lighting on with the zone's red of 0.2.
    EXPECT_EQ(scene->lighting.enabled, 1);
    EXPECT_FLOAT_EQ(scene->lighting.ambientFactor.r, 0.2f);

    // Outside every zone right after becoming current: the default lighting, at once.
    Map* other = Map::create(PuxPoint{40, 40}, nullptr);
    other->lightingZones.push_back(lightingZoneMake(8, PuxPoint{0, 0}, PuxPoint{10, 10}, 0.9f));
    Map::setCurrent(other);
    other->updateLightingZone(PuxPoint{20, 20});
    // Zone 0 stands for no zone: outside every zone the default lighting, red 0.3 and lighting
    // off, applies at once with no blend.
    EXPECT_EQ(other->currentLightingZone, 0);
    EXPECT_EQ(scene->lightingMotor, nullptr);
    EXPECT_EQ(scene->lighting.enabled, 0);
    EXPECT_FLOAT_EQ(scene->lighting.ambientFactor.r, 0.3f);
}

TEST_F(LightingZoneTest, LeavingEveryZoneBlendsBackToTheDefaultOverOneSecond) {
    Map* map = Map::create(PuxPoint{40, 40}, nullptr);
    map->lightingZones.push_back(lightingZoneMake(3, PuxPoint{0, 0}, PuxPoint{10, 10}, 0.2f));
    Map::setCurrent(map);
    map->updateLightingZone(PuxPoint{5, 5});
    // A second point inside the same zone starts no blend.
    map->updateLightingZone(PuxPoint{6, 5});
    EXPECT_EQ(scene->lightingMotor, nullptr);

    // Leaving the zone after the first update starts a blend instead of applying at once.
    map->updateLightingZone(PuxPoint{20, 20});
    EXPECT_EQ(map->currentLightingZone, 0);
    ASSERT_NE(scene->lightingMotor, nullptr);
    PuxMotor* motor = PuxRetain(scene->lightingMotor);
    motor->step(0.5f);
    // Halfway through, the red lies between the zone's 0.2 and the default's 0.3.
    EXPECT_GT(scene->lighting.ambientFactor.r, 0.2f);
    EXPECT_LT(scene->lighting.ambientFactor.r, 0.3f);
    // At 1.1 s in all the blend has ended and cleared the scene's motor.
    motor->step(0.6f);
    PuxRelease(motor);
    EXPECT_EQ(scene->lightingMotor, nullptr);
    EXPECT_FLOAT_EQ(scene->lighting.ambientFactor.r, 0.3f);
    // A blend does not carry enabled over: lighting stays on.
    EXPECT_EQ(scene->lighting.enabled, 1);
    // Staying outside changes nothing more.
    map->updateLightingZone(PuxPoint{21, 20});
    EXPECT_EQ(scene->lightingMotor, nullptr);
}

// Zone 1 lies inside zone 2 and comes first in the list.
TEST_F(LightingZoneTest, AnEarlierOverlappingZoneHoldsOnlyWhileThePointIsInsideIt) {
    Map* map = Map::create(PuxPoint{40, 40}, nullptr);
    map->lightingZones.push_back(lightingZoneMake(1, PuxPoint{0, 0}, PuxPoint{4, 4}, 0.1f));
    map->lightingZones.push_back(lightingZoneMake(2, PuxPoint{0, 0}, PuxPoint{10, 10}, 0.6f));
    Map::setCurrent(map);
    struct LightingZoneStep {
        PuxPoint point;
        int32_t zone;
    };
    // From (8, 8), only in zone 2, to (3, 3), in both, zone 1 takes over; (4, 4) on its edge still
    // counts as inside; (5, 3) leaves it for zone 2; (12, 2) is outside both.
    const std::vector<LightingZoneStep> steps = {
        {{8, 8}, 2}, {{3, 3}, 1}, {{4, 4}, 1}, {{5, 3}, 2}, {{2, 2}, 1}, {{12, 2}, 0},
    };
    for (const LightingZoneStep& step : steps) {
        map->updateLightingZone(step.point);
        EXPECT_EQ(map->currentLightingZone, step.zone) << step.point.x << "," << step.point.y;
    }
}

TEST_F(LightingZoneTest, ABlendTowardADisabledRecordKeepsLightingOnWithItsColours) {
    LightingSettings target = MapDefaultLightingSettings();
    target.enabled = 0;
    target.shadowColor = PuxColor{0.4f, 0.2f, 0.1f, 0.8f};
    target.highlightPower = 2.0f;
    // Lighting starts off, and the target record has it off too.
    scene->lighting.enabled = 0;
    scene->applyLighting(target, 1.0f);
    // A timed blend turns lighting on at once and keeps it on, while the colours still move to the
    // target's.
    EXPECT_EQ(scene->lighting.enabled, 1);
    lightingZoneFinishBlend();
    EXPECT_EQ(scene->lighting.enabled, 1);
    EXPECT_FLOAT_EQ(scene->lighting.shadowColor.g, 0.2f);
    EXPECT_FLOAT_EQ(scene->lighting.shadowColor.a, 0.8f);
    EXPECT_FLOAT_EQ(scene->lighting.highlightPower, 2.0f);

    // Time 0 takes the record whole and ends a running blend.
    LightingSettings other = MapDefaultLightingSettings();
    other.highlightIntensity = 0.7f;
    // Starts a new blend so that a running motor is there for time 0 to end.
    scene->applyLighting(target, 1.0f);
    ASSERT_NE(scene->lightingMotor, nullptr);
    scene->applyLighting(other, 0);
    EXPECT_EQ(scene->lightingMotor, nullptr);
    // Time 0 copies the whole record, lighting off included.
    EXPECT_EQ(scene->lighting.enabled, 0);
    EXPECT_FLOAT_EQ(scene->lighting.highlightIntensity, 0.7f);
}

} // namespace
