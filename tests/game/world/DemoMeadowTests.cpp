// The demo's meadow as the game reads it, from the staged demo and through the demo's pack: its
// tile set with the art that assetgen made, animated water and tile classes, the collision of its
// walls, trees, pond and bridge, the skipped notes layer, and its objects with their positions
// and properties.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/app/PuxPackFiles.h"
#include "engine/app/PuxResourceLoader.h"
#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/SprigValueBridge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The staged demo's folder; SetUp serves the meadow's map and tile set from its data folder and
// the sheet from its spritesheets folder.
const std::string meadowStage = GLOAMRUN_DEMO_STAGE;

// Keeps every object that reaches the scripts, in order.
const char* const meadowRecorder = "meadowCreated <- []\n"
                                   "function receiveCreateObject(map, object) {\n"
                                   "    arrayappend(::meadowCreated, object)\n"
                                   "}\n";

// Where the meadow's files come from.
enum class MeadowSource { Staged, Pack };

// Each TEST_P here runs once per MeadowSource. SetUp decides where the three meadow files come
// from, and meadowLoad then reads the map by the same name "meadow.json" in both cases, so every
// check is shared between the two sources.
class DemoMeadowTest : public MapWorldTest, public ::testing::WithParamInterface<MeadowSource> {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        // The staged case maps the three names straight to files and returns before any pack is
        // opened.
        if (GetParam() == MeadowSource::Staged) {
            loader.serveAs("meadow.json", meadowStage + "/data/meadow.json");
            loader.serveAs("meadow_tiles.tsj", meadowStage + "/data/meadow_tiles.tsj");
            loader.serveAs("meadow_tiles.png", meadowStage + "/spritesheets/meadow_tiles.png");
            return;
        }
        // The game's own loader over the demo's pack, which also holds the game sheet.
        PuxSetPackKeyTable(PuxBuiltInPackKeyTable());
        // The pack state is reset here and again in TearDown, so each Pack run brackets its own
        // opening of the demo's pack.
        PuxResetPackFiles();
        PuxInstallPackResourceLoader();
        // Opening must not give an error object; when it does, the error's message is printed with
        // the failure.
        PuxObject* opened = PuxOpenPackFileNamed(GLOAMRUN_DEMO_PACK, false);
        ASSERT_FALSE(PuxIsError(opened)) << PuxErrorMessage(opened);
        // A fatal assertion inside SetUp makes gtest skip the test body, so a pack missing one of
        // the three files fails once here rather than in every check that follows.
        for (const char* name : {"meadow.json", "meadow_tiles.tsj", "meadow_tiles.png"})
            ASSERT_NE(PuxFindPackedFile(name), nullptr) << name;
    }
    // The reset runs before the base TearDown, in the Staged case as well.
    void TearDown() override {
        PuxResetPackFiles();
        MapWorldTest::TearDown();
    }

    // createObjects goes through to Map::load: 0 for the tests that only read map->objects, 1 in
    // the test that records what reaches the scripts. A null or error result yields nullptr after
    // the EXPECT has recorded the message, so callers ASSERT_NE before use.
    Map* meadowLoad(int32_t createObjects = 0) {
        PuxObject* result = Map::load(nullptr, nullptr, text("meadow.json"), createObjects, PuxPoint{0, 0}, 0,
                                      PuxPoint{0, 0});
        EXPECT_FALSE(PuxIsError(result)) << PuxErrorMessage(result);
        return result == nullptr || PuxIsError(result) ? nullptr : static_cast<Map*>(result);
    }

    // Linear scan of the loaded objects; returns the first whose "name" equals the given text, or
    // nullptr when none does or an object has no name.
    static PuxDictionary* meadowObject(Map* map, const char* name) {
        for (PuxDictionary* object : *map->objects) {
            PuxString* objectName = object->stringForKey("name", nullptr);
            if (objectName != nullptr && objectName->isEqualToString(text(name))) return object;
        }
        return nullptr;
    }

    // The default {-1, -1} turns a missing key into a mismatch, since no expected point in this
    // file has a negative coordinate.
    static void meadowExpectPoint(PuxDictionary* object, const char* key, PuxPoint expected) {
        const PuxPoint read = object->pointForKey(key, PuxPoint{-1, -1});
        EXPECT_EQ(read.x, expected.x) << key;
        EXPECT_EQ(read.y, expected.y) << key;
    }
};

// Tile ids of the meadow's tile set: its first id is 1, then the art's frames in order.
enum MeadowTile : uint32_t {
    // The ids follow the art's frames from 1, so water is 5, its three further frames take 6 to 8,
    // and the bridge is 9; ids 2 and 6 to 8 get no name here.
    MeadowGrass = 1,
    MeadowGrassTufts = 3,
    MeadowPath = 4,
    MeadowWater = 5,
    MeadowBridge = 9,
    MeadowWall = 10,
    MeadowTrunk = 11,
    MeadowTreeTop = 12,
    MeadowLampPost = 13,
    MeadowSignPost = 14,
};

// Reads the first line as the "kind grid" header, then keeps the text after "frame " (six
// characters) from each line that starts with it; the list must match the MeadowTile numbering
// above.
TEST(DemoMeadowArtTest, TheArtListsTheTilesInTheOrderOfTheTileSet) {
    std::ifstream art(GLOAMRUN_DEMO_SOURCE "/art/meadow_tiles.txt");
    ASSERT_TRUE(art.good());
    std::vector<std::string> frames;
    std::string line;
    std::getline(art, line);
    EXPECT_EQ(line, "kind grid");
    // rfind from position 0 can only match at the start, so this is a prefix test.
    while (std::getline(art, line))
        if (line.rfind("frame ", 0) == 0) frames.push_back(line.substr(6));
    const std::vector<std::string> expected = {
        "grass",   "grass_flowers", "grass_tufts", "path",       "water",    "water_2",   "water_3",
        "water_4", "bridge",        "wall",        "tree_trunk", "tree_top", "lamp_post", "sign_post"};
    EXPECT_EQ(frames, expected);
}

TEST_P(DemoMeadowTest, LoadsWithItsSheetAnimatedWaterAndTileClasses) {
    Map* map = meadowLoad();
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->name->cString(), "meadow");
    EXPECT_EQ(map->size.x, 48);
    EXPECT_EQ(map->size.y, 24);
    EXPECT_EQ(map->tileSheets[0].firstId, 1);
    // Eight columns across the 128-pixel width make each tile 16 pixels wide.
    EXPECT_EQ(map->tileSheets[0].columns, 8);
    ASSERT_NE(map->tileSheets[0].image, nullptr);
    EXPECT_EQ(map->tileSheets[0].image->imageSize().x, 128);
    EXPECT_EQ(map->tileSheets[0].image->imageSize().y, 32);
    // The second sheet slot stays without an image, so the meadow uses a single tile set.
    EXPECT_EQ(map->tileSheets[1].image, nullptr);

    // The water's first frame is the water tile itself, so its cells become the animation.
    ASSERT_EQ(map->animatedTileCount, 1);
    const MapAnimatedTile& water = map->animatedTiles[0];
    EXPECT_EQ(water.tileId, int32_t(MeadowWater));
    // The four frames run 5, 6, 7, 8, each shown for 0.32 seconds, and frames[4] of 0 ends the
    // list.
    for (int frame = 0; frame < 4; frame++) {
        EXPECT_EQ(water.frames[frame], int32_t(MeadowWater) + frame) << frame;
        EXPECT_FLOAT_EQ(water.durations[frame], 0.32f) << frame;
    }
    EXPECT_EQ(water.frames[4], 0);

    // Tile ids absent from this map, such as grass and path, carry no class; comparing the whole
    // map also fails if any extra id gets a class.
    const std::unordered_map<int32_t, uint32_t> classes = {{MeadowWater, 0x8},
                                                           {MeadowBridge, 0x20},
                                                           {MeadowWall, 0x10},
                                                           {MeadowTrunk, 0xF0000},
                                                           {MeadowTreeTop, 0x42}};
    EXPECT_EQ(map->tileClasses, classes);
}

TEST_P(DemoMeadowTest, CellsCarryTheirTilesAndCollision) {
    Map* map = meadowLoad();
    ASSERT_NE(map, nullptr);
    // Points in the game's tiles (y up); the layout's row r is the game's row 23 - r.
    const struct {
        const char* what;
        PuxPoint point;
        uint32_t collision;
        uint32_t ground, cover, overlay;
    } cells[] = {
        {"wall, bottom left", {0, 0}, 0x400F0012, MeadowGrass, MeadowWall, 0},
        {"wall, top right", {47, 23}, 0x400F0012, MeadowGrass, MeadowWall, 0},
        {"wall, left side", {0, 12}, 0x400F0012, MeadowGrassTufts, MeadowWall, 0},
        {"tree trunk", {3, 19}, 0x400F0000, MeadowGrass, MeadowTrunk, 0},
        {"tree top, over the hero", {3, 20}, 0x40000002, MeadowGrassTufts, 0, MeadowTreeTop},
        {"pond", {20, 13}, 0x4000000A, MapAnimatedTileFlag, 0, 0},
        {"bridge", {23, 13}, 0x40000022, MeadowBridge, 0, 0},
        {"road", {10, 3}, 0x40000000, MeadowPath, 0, 0},
        {"the hero's spawn", {4, 4}, 0x40000000, MeadowGrass, 0, 0},
        {"sign post", {9, 4}, 0x40000000, MeadowGrass, MeadowSignPost, 0},
        {"first lamp post", {15, 4}, 0x40000000, MeadowGrass, MeadowLampPost, 0},
        // Marked with the wall tile on "_notes", which is skipped.
        {"a note on the grass", {12, 5}, 0x40000000, MeadowGrass, 0, 0},
        {"a note on the path", {23, 18}, 0x40000000, MeadowPath, 0, 0},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.what);
        // The trunk cell's 0x400F0000 is the 0x40000000 that every listed cell carries plus the
        // trunk's class 0xF0000; the bridge's 0x40000022 holds the bridge's 0x20 on top of that
        // bit and 0x2.
        EXPECT_EQ(map->collisionAt(cell.point), cell.collision);
        // Slot 0 holds the ground, 1 the cover, 5 the overlay; the pond's ground reads
        // MapAnimatedTileFlag rather than MeadowWater because its cells became the water
        // animation.
        EXPECT_EQ(map->getTile(0, cell.point), cell.ground);
        EXPECT_EQ(map->getTile(1, cell.point), cell.cover);
        EXPECT_EQ(map->getTile(5, cell.point), cell.overlay);
        // Every other slot must be empty at every listed cell, which also shows the skipped notes
        // layer filled no slot.
        for (int32_t slot : {2, 3, 4, 6, 7})
            EXPECT_EQ(map->getTile(slot, cell.point), 0u) << slot;
    }
    // Nothing of the notes layer reaches any cell: no wall stands inside the border.
    for (int32_t y = 1; y < 23; y++)
        for (int32_t x = 1; x < 47; x++)
            EXPECT_EQ(map->collisionAt(PuxPoint{float(x), float(y)}) & MapCollisionWall, 0u)
                << x << ", " << y;
}

// Objects keep the layout's order and ids 1 to 7. Each tile object's box runs from (x, y - 1) to
// (x + 1, y) around its pos, e.g. the hero at (4, 4) spans (4, 3) to (5, 4), while the path
// object's three points all equal its pos.
TEST_P(DemoMeadowTest, ObjectsArriveWhereTheLayoutPutsThem) {
    Map* map = meadowLoad();
    ASSERT_NE(map, nullptr);
    const struct {
        const char* name;
        const char* objectClass;
        int32_t id;
        PuxPoint pos, lowerLeft, upperRight;
    } objects[] = {
        // The spawn near the lower-left corner; the sign's trigger and the first lamp further
        // right on its row (a trigger is placed by its top edge).
        {"hero", "spawn", 1, {4, 4}, {4, 3}, {5, 4}},
        {"sign", "trigger", 2, {9, 5}, {9, 4}, {10, 5}},
        {"lamp1", "lamp", 3, {15, 4}, {15, 3}, {16, 4}},
        {"lamp2", "lamp", 4, {22, 8}, {22, 7}, {23, 8}},
        {"lamp3", "lamp", 5, {24, 18}, {24, 17}, {25, 18}},
        {"lamplighter", "npc", 6, {12, 5}, {12, 4}, {13, 5}},
        {"lamplighter_walk", "path", 7, {12.5f, 4}, {12.5f, 4}, {12.5f, 4}},
    };
    ASSERT_EQ(map->objects->count(), 7);
    for (int32_t i = 0; i < 7; i++) {
        const auto& expected = objects[i];
        SCOPED_TRACE(expected.name);
        PuxDictionary* object = map->objects->objectAtIndex(i);
        EXPECT_STREQ(object->stringForKey("name", nullptr)->cString(), expected.name);
        EXPECT_STREQ(object->stringForKey("class", nullptr)->cString(), expected.objectClass);
        EXPECT_EQ(object->intForKey("id", 0), expected.id);
        meadowExpectPoint(object, "pos", expected.pos);
        meadowExpectPoint(object, "pos_ll", expected.lowerLeft);
        meadowExpectPoint(object, "pos_ur", expected.upperRight);
    }

    for (int32_t number = 1; number <= 3; number++) {
        const std::string name = "lamp" + std::to_string(number);
        PuxDictionary* props = meadowObject(map, name.c_str())->dictionaryForKey("props", nullptr);
        ASSERT_NE(props, nullptr) << name;
        // The number must come out as an integer number, not merely compare equal through
        // intForKey.
        EXPECT_TRUE(props->objectForCStringKey("number")->isIntegerNumber()) << name;
        EXPECT_EQ(props->intForKey("number", 0), number) << name;
    }
    PuxDictionary* lamplighter = meadowObject(map, "lamplighter")->dictionaryForKey("props", nullptr);
    ASSERT_NE(lamplighter, nullptr);
    EXPECT_STREQ(lamplighter->stringForKey("dialogue", nullptr)->cString(), "lamplighter");

    // The walk passes the first lamp, goes up the path to the second and over the bridge to the
    // third: each point the position of a tile it stops on.
    auto* walk = meadowObject(map, "lamplighter_walk")->arrayForKey("path", nullptr);
    ASSERT_NE(walk, nullptr);
    const PuxPoint stops[] = {{12, 5}, {15, 5}, {23, 5}, {23, 8}, {23, 18}};
    ASSERT_EQ(walk->count(), 5);
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(walk->objectAtIndex(i)->pointValue().x, stops[i].x) << i;
        EXPECT_EQ(walk->objectAtIndex(i)->pointValue().y, stops[i].y) << i;
        // No stop may fall on a cell with any quarter or water collision bit, so none of them
        // lands in the pond.
        EXPECT_EQ(map->collisionAt(stops[i]) & (MapCollisionQuarterMask | MapCollisionWater), 0u) << i;
    }

    // The pond is the only lighting zone; its id 8 follows the seven objects' ids 1 to 7.
    ASSERT_EQ(map->lightingZones.size(), 1u);
    const LightingZone& pond = map->lightingZones[0];
    EXPECT_EQ(pond.id, 8);
    EXPECT_STREQ(pond.name->cString(), "pond");
    const std::vector<PuxPoint> corners = {{15, 18}, {32, 18}, {34, 14}, {32, 9}, {15, 9}, {13, 14}};
    ASSERT_EQ(pond.polygon.size(), corners.size());
    for (size_t i = 0; i < corners.size(); i++) {
        EXPECT_EQ(pond.polygon[i].x, corners[i].x) << i;
        EXPECT_EQ(pond.polygon[i].y, corners[i].y) << i;
    }
    // The bounds are the corners' extremes: x from 13 to 34 and y from 9 to 18.
    EXPECT_EQ(pond.bounds.origin.x, 13);
    EXPECT_EQ(pond.bounds.origin.y, 9);
    EXPECT_EQ(pond.bounds.corner.x, 34);
    EXPECT_EQ(pond.bounds.corner.y, 18);
}

// The recorder runs first so receiveCreateObject exists when meadowLoad(1) creates the objects;
// the list is then read back from the script global "meadowCreated".
TEST_P(DemoMeadowTest, CreatedObjectsReachTheScriptsWithTheirProperties) {
    mapWorldExec(meadowRecorder);
    Map* map = meadowLoad(1);
    ASSERT_NE(map, nullptr);
    auto* created =
        static_cast<PuxArray<PuxObject*>*>(Sprig::objectFromValue(mapWorldExec("return meadowCreated")));
    ASSERT_NE(created, nullptr);
    std::vector<std::string> lines;
    for (PuxObject* item : *created) {
        // An item that is not a dictionary stops the test before the cast below.
        ASSERT_EQ(item->typeId(), PuxTypeDictionary);
        auto* object = static_cast<PuxDictionary*>(item);
        std::string line = std::string(object->stringForKey("name", PuxEmptyString())->cString()) + " " +
                           object->stringForKey("class", PuxEmptyString())->cString();
        // A dialogue is appended only when props holds one, so only the lamplighter's line gains a
        // third word.
        if (PuxDictionary* props = object->dictionaryForKey("props", nullptr))
            if (PuxString* dialogue = props->stringForKey("dialogue", nullptr))
                line += " " + std::string(dialogue->cString());
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {"hero spawn",           "sign trigger",
                                               "lamp1 lamp",           "lamp2 lamp",
                                               "lamp3 lamp",           "lamplighter npc lamplighter",
                                               "lamplighter_walk path"};
    EXPECT_EQ(lines, expected);
}

// The name generator gives the two runs the suffixes Staged and Pack instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Sources, DemoMeadowTest, ::testing::Values(MeadowSource::Staged, MeadowSource::Pack),
                         [](const ::testing::TestParamInfo<MeadowSource>& info) {
                             return info.param == MeadowSource::Staged ? "Staged" : "Pack";
                         });

} // namespace
