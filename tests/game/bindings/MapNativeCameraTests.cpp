// The camera and lighting natives run as scripts: the camera's position, pause, speed and zoom,
// the conversions between map and screen points, the lighting records that always start from the
// defaults, and the process-wide ids of the lighting zones that scripts add.
#include "tests/game/bindings/MapNativeTestSupport.h"

#include "engine/foundation/PuxString.h"
#include "game/world/Entity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MapNativeCameraTest = MapNativeTest;

// Each cameraPaused call answers the paused state from before its own change. Starting unpaused,
// the five calls read 0, 0 (while setting 1), 1 (setting 1 again), 1 (setting 0) and 0. The plain
// zoom query shows the starting zoom of 2.5.
TEST_F(MapNativeCameraTest, PauseSpeedAndPlacementReachTheScenesCamera) {
    ASSERT_TRUE(mapNativeBoot(R"(
        record(cameraPaused(), cameraPaused(1), cameraPaused(1), cameraPaused(0), cameraPaused())
        cameraSpeed(3.9)
        record("zoom", cameraZoom())
        cameraZoom(2)
        cameraAt(point(12, 7))
        record(cameraAt(), cameraZoom())
        // A table that names no entity leaves the camera where it is.
        cameraAt({ _id = 424242 })
        cameraAt({ _id = 424242 }, 0)
        cameraAt(point(3, 4), 1)
        record(cameraAt())
    )")) << mapNativeLogText();
    // cameraAt with a table that names no entity, with or without a follow flag, leaves the camera
    // at (12, 7). Only the later point moves it to (3, 4).
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"0 0 1 1 0", "zoom 2.5f", "(12, 7) 2f", "(3, 4)"}));
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);
    // cameraSpeed(3.9) ran earlier in the script, yet the target speed read once the script is
    // done is zero.
    EXPECT_FLOAT_EQ(scene->cameraTargetSpeed, 0.0f);
}

TEST_F(MapNativeCameraTest, AnEntityIsLookedAtOrFollowedAndANamelessTableStopsTheFollowing) {
    ASSERT_TRUE(
        mapNativeBoot("currentMap(createMap(point(100, 100)))", "function newTable() { return {} }\n"));
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);
    // newTable answers a fresh script table, which becomes the hero's own table.
    Sprig::Value table{};
    PuxSprigCallGlobal(&table, mapNativeKey("newTable"));
    uint32_t collision = 0;
    Entity* hero = Entity::create(table, PuxNew<PuxString>("hero"), 0, &collision);
    ASSERT_NE(hero, nullptr);
    // The hero joins the current map and gets its position before any script names it.
    Map::getCurrent()->addEntity(hero);
    hero->setPosition(PuxPoint{30, 20});
    // Scripts reach the hero through the global hero, which holds its script value.
    setGlobal("hero", *hero->scriptValue());

    // Without a follow flag the camera jumps to the entity's position and follows nothing.
    mapNativeExec("cameraAt(hero)");
    EXPECT_FLOAT_EQ(scene->cameraPosition.x, 30.0f);
    EXPECT_FLOAT_EQ(scene->cameraPosition.y, 20.0f);
    EXPECT_EQ(scene->cameraFollow, nullptr);
    mapNativeExec("cameraAt(hero, 1)");
    EXPECT_EQ(scene->cameraFollow, hero);
    mapNativeExec("cameraAt(hero, 0)");
    EXPECT_EQ(scene->cameraFollow, nullptr);
    // Following a table that names no entity ends the follow. The camera stays at the hero's last
    // position.
    mapNativeExec("cameraAt(hero, 1)\ncameraAt({ _id = 424242 }, 1)");
    EXPECT_EQ(scene->cameraFollow, nullptr);
    EXPECT_FLOAT_EQ(scene->cameraPosition.x, 30.0f);
    // The unknown entity is passed over without logging a lookup error.
    EXPECT_EQ(logCount("on stack."), 0);
    // The hero was made directly rather than by a script, so its registry is cleared here.
    Entity::clearRegistry();
}

// The target speed keeps only the whole part, cut toward zero: 3.9 gives 3 and -2.7 gives -2. A
// second argument of 1 also sets the current speed, so 5.5 sets both to 5, while 0 leaves the
// current speed alone.
TEST_F(MapNativeCameraTest, SpeedIsWholeAndInstantAlsoSetsTheCurrentSpeed) {
    ASSERT_TRUE(mapNativeBoot(""));
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);
    struct Case {
        const char* call;
        float target;
        float current;
    };
    const Case cases[] = {
        {"cameraSpeed(3.9)", 3, 0},
        {"cameraSpeed(5.5, 1)", 5, 5},
        {"cameraSpeed(-2.7, 0)", -2, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.call);
        // The current speed is zeroed first, so each case shows whether its own call set it.
        scene->cameraSpeed = 0;
        mapNativeExec(test.call);
        EXPECT_FLOAT_EQ(scene->cameraTargetSpeed, test.target);
        EXPECT_FLOAT_EQ(scene->cameraSpeed, test.current);
    }
}

// A null starting zoom makes the blend start at the zoom already set, 2. The zoom therefore stays
// 2 until the motor runs, and half a second later it lies between 2 and 4.
TEST_F(MapNativeCameraTest, AZoomFromNullStartsAtTheCurrentZoom) {
    ASSERT_TRUE(mapNativeBoot("cameraZoom(2)\ncameraZoomFromTo(1, 1.0, null, 4.0)"));
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);
    EXPECT_FLOAT_EQ(scene->cameraZoom, 2.0f);
    ASSERT_NE(scene->cameraZoomMotor, nullptr);
    scene->updateCamera(0.5f);
    EXPECT_GT(scene->cameraZoom, 2.0f);
    EXPECT_LT(scene->cameraZoom, 4.0f);

    // A given starting zoom is applied at once, before any update.
    mapNativeExec("cameraZoomFromTo(1, 1.0, 1.5, 3.0)");
    EXPECT_FLOAT_EQ(scene->cameraZoom, 1.5f);
}

// Traced: the camera at (50, 50) sits at the screen centre (640, 360). The point (52, 49) is 2
// tiles right and 1 tile up, so it lands at 640 + 32 = 672 and 360 − 16 = 344. screenToMap turns
// that back into (52, 49), and cameraMoveTo answers 4f for a move given 4.
TEST_F(MapNativeCameraTest, MapAndScreenPointsConvertBothWays) {
    ASSERT_TRUE(mapNativeBoot(R"(
        currentMap(createMap(point(100, 100)))
        cameraZoom(1)
        cameraAt(point(50, 50))
        local s = mapToScreen(point(52, 49))
        record(s, screenToMap(s), cameraMoveTo(point(60, 60), 4))
    )")) << mapNativeLogText();
    // The design is 1280 × 720: the camera's point is the screen's centre, a tile 16 units.
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"(672, 344) (52, 49) 4f"});
}

// The second mapLighting call on "default" names only the power. Ambient, enabled and intensity
// from the first call do not survive.
TEST_F(MapNativeCameraTest, MapLightingStartsFromTheDefaultsAndTheDefaultZoneIsTheMaps) {
    ASSERT_TRUE(mapNativeBoot(R"(
        ::m <- createMap(point(10, 10))
        ::n <- createMap(point(10, 10))
        mapLighting(m, "default", { power = 9, ambient = 0xff102030, enabled = 0, intensity = 3 })
        mapLighting(m, "default", { power = 2 })
    )")) << mapNativeLogText();
    // The test takes forEach order to be creation order, with maps[0] as m and maps[1] as n.
    std::vector<Map*> maps;
    Map::forEach([&](Map* map) { maps.push_back(map); });
    ASSERT_EQ(maps.size(), 2u);
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);

    // Everything but the power is the default, on the map and in the scene alike.
    for (const LightingSettings* settings : {&maps[0]->defaultLighting.settings, &scene->lighting}) {
        EXPECT_EQ(settings->enabled, 1);
        EXPECT_FLOAT_EQ(settings->highlightPower, 2.0f);
        EXPECT_FLOAT_EQ(settings->ambientFactor.r, 0.3f);
        EXPECT_FLOAT_EQ(settings->ambientFactor.a, 0.5f);
        EXPECT_FLOAT_EQ(settings->dynamicFactor.r, 0.7f);
        EXPECT_FLOAT_EQ(settings->shadowColor.a, 0.5f);
        EXPECT_FLOAT_EQ(settings->midtoneColor.g, 1.0f);
        EXPECT_FLOAT_EQ(settings->highlightColor.a, 0.0f);
        EXPECT_FLOAT_EQ(settings->highlightIntensity, 0.0f);
    }

    // Any other zone name lights the scene at once, ending a blend, and leaves the map alone.
    scene->setLighting(scene->lighting, 2.0f);
    ASSERT_NE(scene->lightingMotor, nullptr);
    // n's default record is copied so the test can show that a "cave" call leaves it unchanged.
    const LightingSettings before = maps[1]->defaultLighting.settings;
    mapNativeExec("mapLighting(n, \"cave\", { intensity = 0.5, shadows = 0x80ff0000 })");
    EXPECT_EQ(scene->lightingMotor, nullptr);
    EXPECT_FLOAT_EQ(scene->lighting.highlightIntensity, 0.5f);
    // The power was not given in the props and comes out as 4.
    EXPECT_FLOAT_EQ(scene->lighting.highlightPower, 4.0f);
    EXPECT_FLOAT_EQ(scene->lighting.shadowColor.r, 1.0f);
    // The shadow value 0x80ff0000 is read alpha first: 0x80 gives an alpha of 128/255 and 0xff
    // gives a red of 1.
    EXPECT_FLOAT_EQ(scene->lighting.shadowColor.a, 128 / 255.0f);
    EXPECT_FLOAT_EQ(maps[1]->defaultLighting.settings.highlightIntensity, before.highlightIntensity);
    EXPECT_FLOAT_EQ(maps[1]->defaultLighting.settings.shadowColor.r, before.shadowColor.r);
}

// zones runs twice, creating four maps. Ids are drawn from one counter: the first run's zones get
// n and n + 1, the zone on no map n + 2, the rejected zone n + 3, and the next zone n + 4.
TEST_F(MapNativeCameraTest, LightingZoneIdsCountOnAcrossMapsAndRejectedZones) {
    ASSERT_TRUE(mapNativeBoot("", R"(
        function zoneOn(map, points) { mapAddLightingZone(map, "glade", points, { power = 3 }) }
        function zones() {
            ::first <- createMap(point(10, 10))
            ::second <- createMap(point(10, 10))
            zoneOn(::first, [point(1.7, 1), point(4, 1.2), point(4, 5)])
            zoneOn(::second, [point(0, 0), point(2, 0), point(2, 2)])
        }
        function nowhere() { zoneOn("nosuch", [point(0, 0)]) }
        function badZone() { zoneOn(::first, [point(0, 0), "corner"]) }
    )"));
    // The order matters, because the id expected for maps[2] depends on the failed calls coming
    // between the two runs of zones.
    for (const char* call : {"zones", "nowhere", "badZone", "zones"}) {
        mapNativeCall(call);
        // The reported errors stop the machine until they are cleared.
        PuxSprigHostVM()->clearLastError();
    }

    std::vector<Map*> maps;
    Map::forEach([&](Map* map) { maps.push_back(map); });
    ASSERT_EQ(maps.size(), 4u);
    // The rejected zone was aimed at the first map, yet that map still holds only its one zone.
    ASSERT_EQ(maps[0]->lightingZones.size(), 1u);
    ASSERT_EQ(maps[1]->lightingZones.size(), 1u);
    ASSERT_EQ(maps[2]->lightingZones.size(), 1u);
    const LightingZone& zone = maps[0]->lightingZones[0];
    const int32_t n = zone.id;
    EXPECT_EQ(maps[1]->lightingZones[0].id, n + 1);
    // The zone of no map and the rejected zone each took an id.
    EXPECT_EQ(maps[2]->lightingZones[0].id, n + 4);
    EXPECT_STREQ(zone.name->cString(), "glade");
    ASSERT_EQ(zone.polygon.size(), 3u);
    // Point coordinates are cut to whole numbers: 1.7 becomes 1 and 1.2 becomes 1. This gives
    // bounds running from (1, 1) to (4, 5).
    EXPECT_FLOAT_EQ(zone.polygon[0].x, 1.0f);
    EXPECT_FLOAT_EQ(zone.bounds.origin.x, 1.0f);
    EXPECT_FLOAT_EQ(zone.bounds.origin.y, 1.0f);
    EXPECT_FLOAT_EQ(zone.bounds.corner.x, 4.0f);
    EXPECT_FLOAT_EQ(zone.bounds.corner.y, 5.0f);
    EXPECT_EQ(zone.lighting.enabled, 1);
    EXPECT_FLOAT_EQ(zone.lighting.highlightPower, 3.0f);
    // Exactly one usage message is logged, for badZone, and exactly one map-not-found message, for
    // nowhere.
    EXPECT_EQ(logCount("mapAddLightingZone(map, name, points[], lighting_info{})"), 1);
    EXPECT_EQ(logCount("Map not found on stack."), 1);
}

} // namespace
