// Every map, tile, lighting and camera native called with every argument count it accepts and
// arguments of every kind a script can pass: each call either works or reports, and none of them
// takes the game down.
#include "tests/game/bindings/MapNativeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using MapNativeArgumentTest = MapNativeTest;

struct MapNativeSignature {
    const char* name;
    int32_t minimum;
    int32_t maximum;
};

const MapNativeSignature mapNativeSignatures[] = {
    {"addMapProp", 4, 4},       {"addMapSplat", 4, 4},
    {"addMapTrigger", 2, 2},    {"addPrefab", 3, 3},
    {"addTileset", 3, 3},       {"cameraAt", 0, 2},
    {"cameraMoveTo", 2, 3},     {"cameraPaused", 0, 1},
    {"cameraSpeed", 1, 2},      {"cameraZoom", 0, 1},
    {"cameraZoomFromTo", 4, 4}, {"createMap", 1, 2},
    {"createMapObjects", 1, 1}, {"currentMap", 0, 1},
    {"deleteMap", 1, 1},        {"fillLayer", 2, 2},
    {"getTile", 3, 3},          {"isInBounds", 1, 1},
    {"preloadMap", 1, 1},       {"loadMap", 2, 3},
    {"mapFOG", 3, 3},           {"mapName", 1, 1},
    {"mapSize", 0, 1},          {"mapToScreen", 1, 1},
    {"orTile", 4, 5},           {"screenToMap", 1, 1},
    {"setTile", 4, 4},          {"triggerEnabled", 2, 2},
    {"tileTypes", 2, 2},        {"tileType", 2, 2},
    {"mapLighting", 3, 3},      {"mapAddLightingZone", 4, 4},
};

// Values of each kind; the table's id names the first map of the run.
const char* const mapNativeArguments[] = {
    "null",
    "7",
    "-3.5",
    "\"classes.json\"",
    "point(2, 1)",
    "{ _id = 4000000, x = 1, y = 2 }",
    "[point(1, 1), 2]",
    "{}",
    "99999999",
    "point(-100000000.0 * 100000000.0, 100000000.0 * 100000000.0)",
};

TEST_F(MapNativeArgumentTest, EveryNativeTakesAnyArgumentsWithoutTakingTheGameDown) {
    ASSERT_TRUE(mapNativeBoot("currentMap(createMap(point(4, 4)))")) << mapNativeLogText();
    const int32_t kinds = int32_t(std::size(mapNativeArguments));
    for (const MapNativeSignature& native : mapNativeSignatures) {
        for (int32_t count = native.minimum; count <= native.maximum; count++) {
            // Every argument of one kind, then the kinds shifted by position.
            for (int32_t shift = 0; shift < 2; shift++) {
                for (int32_t kind = 0; kind < kinds; kind++) {
                    std::string call = std::string(native.name) + "(";
                    for (int32_t i = 0; i < count; i++)
                        call +=
                            (i > 0 ? ", " : "") + std::string(mapNativeArguments[(kind + shift * i) % kinds]);
                    call += ")";
                    SCOPED_TRACE(call);
                    mapNativeExec(call.c_str());
                    PuxSprigHostVM()->clearLastError();
                    if (Map::getCurrent() == nullptr) mapNativeExec("currentMap(createMap(point(4, 4)))");
                }
            }
        }
    }
    EXPECT_TRUE(exits.empty());
    ASSERT_NE(CurrentGameScene, nullptr);
    // The game still runs its frames after all that.
    step(2);
    EXPECT_TRUE(exits.empty());
}

} // namespace
