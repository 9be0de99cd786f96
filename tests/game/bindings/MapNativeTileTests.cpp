// The map natives run as scripts: tile and collision words (layer 7 is the collision word), the
// bounds test that answers 1 outside, loading the world fixture's map and its errors, the current
// map and its deletion, splats, triggers and prefabs, and what the natives do without a map.
#include "tests/game/bindings/MapNativeTestSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using MapNativeTileTest = MapNativeTest;

// On layer 7, setTile adds bits rather than replacing the word: 0x2 then 0x10 reads 18. orTile
// with 0 clears bits instead of adding them.
TEST_F(MapNativeTileTest, LayerSevenReadsTheCollisionWordAndOnlyGainsBitsThroughSetTile) {
    ASSERT_TRUE(mapNativeBoot(R"(
        local m = createMap(point(10, 10))
        local p = point(3, 4)
        setTile(m, 7, p, 0x2)
        setTile(m, 7, p, 0x10)
        record("set", getTile(m, 7, p))
        orTile(m, 7, p, 0x2, 0)
        record("cleared", getTile(m, 7, p))
        orTile(m, 7, p, 0x8)
        record("or", getTile(m, 7, p))
        setTile(m, 2, p, 0x101)
        orTile(m, 2, p, 0x10)
        orTile(m, 2, p, 0x1, 0)
        record("layer", getTile(m, 2, p), getTile(m, 8, p), getTile(m, 2, point(3, 5)))
        setTile(m, 9, p, 5)
        currentMap(m)
        fillLayer(1, 0x33)
        fillLayer(12, 0x44)
        record("fill", getTile(null, 1, point(0, 0)), getTile(m, 1, point(9, 9)))
    )")) << mapNativeLogText();
    // Traced: 18 with 0x2 cleared is 16, and adding 0x8 gives 24. On layer 2 the value 0x101, plus
    // 0x10, minus 0x1, is 0x110 = 272. Layer 8 reads as the lowest int32, and a neighbouring cell
    // reads 0. fillLayer on layer 1 fills the current map, so both corners read 0x33 = 51. Layers
    // 9 and 12 are written without error.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"set 18", "cleared 16", "or 24",
                                                        "layer 272 -2147483648 0", "fill 51 51"}));
}

// With no current map, isInBounds answers 1. Inside a 10 × 10 map, 9.9 counts as in, while 10 and
// -0.5 count as out.
TEST_F(MapNativeTileTest, IsInBoundsAnswersOneOutsideTheCurrentMap) {
    ASSERT_TRUE(mapNativeBoot(R"(
        record(isInBounds(point(0, 0)))
        currentMap(createMap(point(10, 10)))
        foreach (local p in [point(0, 0), point(9.9, 9.9), point(10, 0), point(-0.5, 3), point(0, 10)]) {
            record(p, isInBounds(p))
        }
    )")) << mapNativeLogText();
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"1", "(0, 0) 0", "(9.9, 9.9) 0", "(10, 0) 1",
                                                        "(-0.5, 3) 1", "(0, 10) 1"}));
}

TEST_F(MapNativeTileTest, WithoutAMapTheNativesNeitherCrashNorChangeAnything) {
    ASSERT_TRUE(mapNativeBoot(R"(
        local p = point(1, 1)
        setTile(null, 7, p, 0x10)
        orTile(null, 7, p, 0x10)
        fillLayer(0, 3)
        triggerEnabled("sign", 0)
        record(getTile(null, 7, p), getTile(null, 0, p), tileType(null, 1), isInBounds(p))
        record(currentMap(), mapSize(), mapName(null), addMapSplat(null, "flower", p, 0))
        record(addMapTrigger(null, {name = "sign"}), addPrefab(null, null, 1), tileTypes(null, 8))
        mapFOG(p, 3, 1)
        mapLighting(null, "default", {power = 2})
        mapAddLightingZone(null, "z", [p], {})
        cameraAt({_id = 424242})
        record("done")
    )")) << mapNativeLogText();
    // With no map, getTile answers the lowest int32. The lookups answer null, and the adders
    // answer 0.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"-2147483648 -2147483648 0 1", "null null null 0",
                                                        "0 0 null", "done"}));
    // None of these calls created a map.
    int32_t maps = 0;
    Map::forEach([&](Map*) { maps++; });
    EXPECT_EQ(maps, 0);
}

// loadMap returns the same table it was given, now holding a positive _id and still holding its
// own tag. mapName can also find the map by its name.
TEST_F(MapNativeTileTest, LoadMapBindsTheFileToTheTableAndAnswersItsTileClasses) {
    ASSERT_TRUE(mapNativeBoot(R"(
        local t = { tag = "mine" }
        local m = loadMap(t, "classes.json")
        record(m.tag, m._id > 0, mapName(m), mapSize(m), mapName("classes") == "classes")
        // The top-left cell is a fogged wall over water: the fog bit is not reported.
        record(getTile(m, 7, point(0, 2)), getTile(m, 0, point(0, 2)))
        record(tileType(m, 1), tileType(m, 0x80000001), tileType(m, 99))
        local water = tileTypes(m, 0x8)
        record(arraycount(water), water[0], water[1], water[2], water[3], arraycount(tileTypes(m, 0x4000)))
    )")) << mapNativeLogText();
    Map* map = nullptr;
    Map::forEach([&](Map* each) { map = each; });
    ASSERT_NE(map, nullptr);
    // The expected layer-7 value is built from the real collision word with the fog bit removed,
    // because getTile hides that bit.
    const uint32_t collision = map->collisionAt(PuxPoint{0, 2});
    EXPECT_NE(collision & MapCollisionFog, 0u);
    // tileType gives 24 for both 1 and 0x80000001, so the high bit makes no difference, and an
    // unknown tile gives 0. tileTypes(m, 0x8) answers four tile ids.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"mine 1 classes (4, 3) 1",
                                                        std::to_string(collision & ~MapCollisionFog) + " 1",
                                                        "24 24 0", "4 1 2 3 7 0"}));
}

// Neither the enormous viewer position nor the enormous radii may stall the call; the script must
// reach record("done").
TEST_F(MapNativeTileTest, TheFogLiftsAroundTheViewerAndHugeArgumentsEndPromptly) {
    ASSERT_TRUE(mapNativeBoot(R"(
        currentMap(loadMap({}, "classes.json"))
        mapFOG(point(100000000.0 * 100000000.0, 0), 5, 1)
        mapFOG(point(3.5, 0.5), 2000000000, 2000000000)
        mapFOG(point(1.5, 1.5), 1, 1)
        record("done")
    )")) << mapNativeLogText();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"done"});
    Map* map = Map::getCurrent();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->fogOn, 1);
    // The fog is lifted around both viewer points that were inside the map.
    EXPECT_EQ(map->collisionAt(PuxPoint{1.5f, 1.5f}) & MapCollisionFog, 0u);
    EXPECT_EQ(map->collisionAt(PuxPoint{3.5f, 0.5f}) & MapCollisionFog, 0u);
}

// A third argument of 0 to loadMap holds the map's objects back until createMapObjects is called.
// That call answers the map itself.
TEST_F(MapNativeTileTest, ObjectsWaitForCreateMapObjectsAndPrefabsCopyIntoAnotherMap) {
    ASSERT_TRUE(
        mapNativeBoot(R"(
        local m = loadMap({}, "objects.json", 0)
        record("loaded")
        record(createMapObjects(m)._id == m._id)
        local target = createMap(point(8, 8))
        record(addPrefab(m, target, 6), addPrefab(m, target, 5))
        preloadMap("classes.json")
        record("done")
    )",
                      "function receiveCreateObject(map, object) { record(\"created\", object.name) }\n"))
        << mapNativeLogText();
    const std::vector<std::string> recorded = takeRecorded();
    // The number of "created" lines for the non-prefab objects is not fixed. So only the first
    // three and last three records are checked.
    ASSERT_GE(recorded.size(), 5u);
    // Prefabs are announced as the file is read, every other object by createMapObjects.
    EXPECT_EQ(recorded[0], "created crate");
    EXPECT_EQ(recorded[1], "loaded");
    EXPECT_EQ(recorded[2], "created hero");
    EXPECT_EQ(std::vector<std::string>(recorded.end() - 3, recorded.end()),
              (std::vector<std::string>{"1", "1 0", "done"}));
    EXPECT_EQ(logCount("Can't find prefab 5"), 1);
}

TEST_F(MapNativeTileTest, AnObjectHandlerMayDeleteTheMapWhoseObjectsAreAnnounced) {
    ASSERT_TRUE(mapNativeBoot("", "theMap <- null\nmapId <- 0\ntakeNotes <- 0\n"
                                  "function receiveCreateObject(map, object) {\n"
                                  "  if (!::takeNotes) return\n"
                                  "  record(\"created\", object.name, map == null)\n"
                                  "  if (map != null) deleteMap(map)\n"
                                  "}\n"
                                  "function loadIt() {\n"
                                  "  ::theMap = loadMap({}, \"objects.json\", 0)\n"
                                  "  ::mapId = ::theMap._id\n"
                                  "}\n"
                                  "function announce() {\n"
                                  "  ::takeNotes = 1\n"
                                  "  local answer = createMapObjects(::theMap)\n"
                                  "  record(\"answer\", answer == null)\n"
                                  "}\n"))
        << mapNativeLogText();
    // Once its pool has drained, the registry alone keeps the map.
    {
        // The load runs inside its own pool, so once the pool drains, deleteMap in the handler can
        // end the map for real.
        PuxAutoreleaseScope pool;
        mapNativeCall("loadIt");
    }
    // Records made during loading are thrown away.
    takeRecorded();
    mapNativeCall("announce");
    const std::vector<std::string> recorded = takeRecorded();
    ASSERT_GE(recorded.size(), 2u) << mapNativeLogText();
    // The first handler deletes the map: the rest of its objects are still announced, without it,
    // and the native answers null for the map that is gone.
    EXPECT_EQ(recorded.front(), "created hero 0");
    // Every announcement after the first ends in " 1", meaning the handler received a null map.
    for (size_t i = 1; i + 1 < recorded.size(); i++)
        EXPECT_EQ(recorded[i].substr(recorded[i].size() - 2), " 1") << recorded[i];
    EXPECT_EQ(recorded.back(), "answer 1");
    // The map's id no longer finds anything after the deletion.
    EXPECT_EQ(Map::findById(std::stoi(global("mapId"))), nullptr);
}

TEST_F(MapNativeTileTest, MisuseIsAScriptErrorAtTheCallingLineAndFailsTheCall) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"loadMap({}, \"missing.json\")", "Error loading map missing.json ("},
        {"loadMap({}, 5)", "Error bad name for map."},
        {"preloadMap(null)", "Error bad name for map."},
        {"addMapProp(null, \"flower\", point(1, 1), 0)", "addMapProp is deprecated"},
        {"currentMap(\"nosuch\")", "Invalid map"},
        {"createMapObjects(\"nosuch\")", "Invalid map"},
        {"deleteMap(\"nosuch\")", "deleteMap(table)"},
        {"addTileset(\"nosuch\", 1, \"tiles.png\")", "addTileset(map, first_tid, \"name.png\")"},
        // The map logs the name; the script error carries the bare failure status.
        {"addTileset(createMap(point(2, 2)), 1, \"none.png\")", ""},
        {"setTile(\"nosuch\", 7, point(1, 1), 0x10)", "Map not found on stack."},
        {"cameraAt(5)", "cameraAt([entity[,follow]]|pos)"},
        {"mapLighting(null, \"default\", 3)", "mapLighting(map, name, props)"},
        {"mapAddLightingZone(null, \"z\", [point(0, 0), 4], {})",
         "mapAddLightingZone(map, name, points[], lighting_info{})"},
    };
    // Each case is a function of four lines; its call is on the second.
    std::string helpers;
    for (size_t i = 0; i < std::size(cases); i++)
        helpers += "function mapNativeCase" + std::to_string(i) + "() {\n" + cases[i].call +
                   "\nrecord(\"after\")\n}\n";
    ASSERT_TRUE(mapNativeBoot("", helpers)) << mapNativeLogText();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].call);
        // The log is cleared so that each case only searches the lines its own call produced.
        log.clear();
        mapNativeCall(("mapNativeCase" + std::to_string(i)).c_str());
        // A reported error stops the machine until someone clears it.
        PuxSprigHostVM()->clearLastError();
        // A failed call ends the function, so record("after") never runs.
        EXPECT_EQ(takeRecorded(), std::vector<std::string>{});
        const std::string place = "boot.sprig(" + std::to_string(4 * i + 2) + ")";
        bool found = false;
        for (const std::string& line : logLines()) {
            if (line.find(cases[i].message) != std::string::npos && line.find(place) != std::string::npos)
                found = true;
        }
        EXPECT_TRUE(found) << place << "\n" << mapNativeLogText();
    }
}

// createMap takes a second argument; b is made with a as that argument, and its size comes out as
// (2, 2). deleteMap(null) answers null and leaves a current. Deleting b also leaves a current, and
// deleting a leaves no current map.
TEST_F(MapNativeTileTest, DeletingTheCurrentMapLeavesNoCurrentMap) {
    ASSERT_TRUE(mapNativeBoot(R"(
        local a = createMap(point(6, 4))
        local b = createMap(point(2, 2), a)
        record(currentMap(a)._id == a._id, currentMap()._id == a._id, mapSize(b))
        record(deleteMap(null), currentMap()._id == a._id)
        deleteMap(b)
        record(currentMap()._id == a._id)
        deleteMap(a)
        record(currentMap(), mapSize())
    )")) << mapNativeLogText();
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"1 1 (2, 2)", "null 1", "1", "null null"}));
    EXPECT_EQ(Map::getCurrent(), nullptr);
    // Both maps are gone from the registry.
    int32_t maps = 0;
    Map::forEach([&](Map*) { maps++; });
    EXPECT_EQ(maps, 0);
}

// addMapSplat answers 0 for "flower" and for null, and 1 for the unknown "nothing". Triggers
// answer 1, 2 and 3 in the order they are added.
TEST_F(MapNativeTileTest, SplatsTriggersAndPrefabsReachTheMap) {
    ASSERT_TRUE(mapNativeBoot(R"(
        local m = createMap(point(8, 8))
        currentMap(m)
        record(addMapSplat(m, "flower", point(2, 3), 1), addMapSplat(m, "nothing", point(2, 3), 0),
               addMapSplat(m, null, point(2, 3), 0))
        record(addMapTrigger(m, {name = "sign", pos_ll = point(1, 1), pos_ur = point(2, 3)}),
               addMapTrigger(m, {_key = "door", pos_ur = point(4, 4)}),
               addMapTrigger(m, {name = 7}))
        triggerEnabled("sign", 0)
        triggerEnabled(1, 0)
        record(addPrefab(m, m, 9))
    )")) << mapNativeLogText();
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"0 1 0", "1 2 3", "0"}));
    EXPECT_EQ(logCount("Can't find prefab 9"), 1);

    Map* map = Map::getCurrent();
    ASSERT_NE(map, nullptr);
    // The splat gave the map a props object.
    ASSERT_NE(map->props, nullptr);
    ASSERT_EQ(map->triggers.size(), 3u);
    const MapTrigger& sign = map->triggers[0];
    EXPECT_STREQ(sign.name->cString(), "sign");
    EXPECT_EQ(sign.enabled, 0);
    EXPECT_FLOAT_EQ(sign.corner1.x, 1.0f);
    EXPECT_FLOAT_EQ(sign.corner2.y, 3.0f);
    // The door trigger takes its name from _key. With no pos_ll given, its first corner is 0.
    // triggerEnabled(1, 0) matched no trigger, so the door is still enabled.
    const MapTrigger& door = map->triggers[1];
    EXPECT_STREQ(door.name->cString(), "door");
    EXPECT_EQ(door.enabled, 1);
    EXPECT_FLOAT_EQ(door.corner1.x, 0.0f);
    EXPECT_FLOAT_EQ(door.corner2.x, 4.0f);
    // The trigger keeps the table it was made from.
    EXPECT_EQ(door.table.type, Sprig::TypeTable);
    // The number name 7 becomes the string "7".
    EXPECT_STREQ(map->triggers[2].name->cString(), "7");
}

} // namespace
