// The map file and world file reader: tile classes and collision, layer slots and overlay moves,
// objects in tile coordinates with lighting zones, paths and prefabs, the limits of animated
// tiles, two-chunk worlds, and every refused file with its error text.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxString.h"
#include "game/world/GridMarker.h"
#include "game/world/MapLoading.h"
#include "game/world/TileClasses.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigTableFields.h"
#include "sprig/vm/SprigValueBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each pair names a file the test loader serves and the fixture path, under GLOAMRUN_FIXTURES,
// that it is served from. The tests load by the first name only. The world file reaches its chunks
// through the names "west.json" and "east.json", and classes.json reaches its tile set through
// "classes.tsj".
const char* const mapLoadFixtureFiles[][2] = {
    {"classes.json", "/world/classes.json"},
    {"objects.json", "/world/objects.json"},
    {"classes.tsj", "/world/sheets/classes.tsj"},
    {"tiles.png", "/world/art/tiles.png"},
    {"west.json", "/world/chunks/west.json"},
    {"east.json", "/world/chunks/east.json"},
    {"two.world", "/world/two.world"},
};

// Records every object that reaches the scripts, in order, with the id of the map table it came with.
const char* const mapLoadRecorder = "created <- []\n"
                                    "function receiveCreateObject(map, object) {\n"
                                    "    arrayappend(::created, [object.name, object.id, map._id])\n"
                                    "}\n";

// One call of receiveCreateObject as the recorder script saw it: the object's name, its id, and
// the _id of the map table passed with it. The defaulted equality lets EXPECT_EQ compare whole
// vectors, so both the order of the calls and every field must match.
struct MapLoadCreated {
    std::string name;
    int32_t id;
    int32_t mapId;
    bool operator==(const MapLoadCreated&) const = default;
};

// A map text of the size with the given tile sets and layers (JSON array bodies).
std::string mapLoadText(int width, int height, const std::string& tilesets, const std::string& layers,
                        int tileSize = 16) {
    // Only the width follows tileSize; the height is always 16. The "tile size" case therefore
    // builds a 32 × 16 tile, which must be refused. For example, mapLoadText(2, 2, "", "") gives
    // {"width":2,"height":2,"tilewidth":16,"tileheight":16,"tilesets":[],"layers":[]}.
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
           ",\"tilewidth\":" + std::to_string(tileSize) + ",\"tileheight\":16,\"tilesets\":[" + tilesets +
           "],\"layers\":[" + layers + "]}";
}

// An empty data string leaves the "data" key out entirely rather than writing an empty array. The
// "no data" error case depends on this.
std::string mapLoadTileLayer(const std::string& name, int width, int height, const std::string& data) {
    return "{\"type\":\"tilelayer\",\"name\":\"" + name + "\",\"width\":" + std::to_string(width) +
           ",\"height\":" + std::to_string(height) + (data.empty() ? "" : ",\"data\":[" + data + "]") + "}";
}

// A tile set given inline, with an image and no external source file. Cases that only need a sheet
// that loads use it.
const std::string mapLoadInlineSheet = "{\"firstgid\":1,\"image\":\"tiles.png\",\"spacing\":0}";

// Loads map and world files through the test loader. It also reads back, from the script side,
// every object the loader announced.
class MapLoaderTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        for (const auto& file : mapLoadFixtureFiles)
            loader.serveAs(file[0], std::string(GLOAMRUN_FIXTURES) + file[1]);
        // The recorder must run before any load, so that ::created exists when the first
        // receiveCreateObject call arrives. Each test starts with an empty list.
        mapWorldExec(mapLoadRecorder);
    }

    // Map::load returns a Map, an error object, or nullptr, which is why the result stays a
    // PuxObject here. The null arguments and zero points keep the map unplaced. The createObjects
    // argument decides whether ordinary objects are announced to the scripts.
    PuxObject* mapLoad(const char* name, int32_t createObjects = 0, int32_t chunkNumber = 0) {
        return Map::load(nullptr, nullptr, text(name), createObjects, PuxPoint{0, 0}, chunkNumber,
                         PuxPoint{0, 0});
    }
    // A failed load is reported along with its error message, and the helper then returns nullptr.
    // Callers follow with ASSERT_NE so the test stops instead of dereferencing.
    Map* mapLoadOk(const char* name, int32_t createObjects = 0, int32_t chunkNumber = 0) {
        PuxObject* result = mapLoad(name, createObjects, chunkNumber);
        EXPECT_FALSE(PuxIsError(result)) << PuxErrorMessage(result);
        return PuxIsError(result) ? nullptr : static_cast<Map*>(result);
    }

    // Runs "return created" in the script VM and converts the result into a PuxArray. Each entry
    // is itself a three-item array of name, id and map id, read in the order the script appended
    // them.
    static std::vector<MapLoadCreated> mapLoadCreated() {
        std::vector<MapLoadCreated> list;
        auto* array =
            static_cast<PuxArray<PuxObject*>*>(Sprig::objectFromValue(mapWorldExec("return created")));
        for (PuxObject* item : *array) {
            auto* entry = static_cast<PuxArray<PuxObject*>*>(item);
            list.push_back({entry->objectAtIndex(0)->cString(), entry->objectAtIndex(1)->intValue(),
                            entry->objectAtIndex(2)->intValue()});
        }
        return list;
    }

    // A linear scan that returns the first object with the given name. Objects without a name are
    // skipped, and nullptr comes back when nothing matches.
    static PuxDictionary* mapLoadObjectNamed(Map* map, const char* name) {
        for (PuxDictionary* object : *map->objects) {
            PuxString* objectName = object->stringForKey("name", nullptr);
            if (objectName != nullptr && objectName->isEqualToString(text(name))) return object;
        }
        return nullptr;
    }
};

// Several class names may share one text, separated by spaces. Unknown names such as "grass", the
// empty text and a null pointer all give 0. "blocker" and "blocked" give the same word, and each
// quarter name gives one bit of 0xF0000; for example, br and bl together give 0xA0000.
TEST(TileClassesTest, ClassTextsGiveTheOrOfEveryNameTheyContain) {
    const struct {
        const char* text;
        uint32_t word;
    } cases[] = {
        {"wall water", 0x18},
        {"no_water", 0x28},
        {"blocker", 0xF0000},
        {"blocked", 0xF0000},
        {"blocker_tl", 0x40000},
        {"blocked_br blocker_bl", 0xA0000},
        {"blocker_tr blocker", 0x10000},
        {"no_blocker", 0x100F0000},
        {"collision", 0xF0000},
        {"overlay1", 0x42},
        {"overlay2", 0x82},
        {"damage1 no_damage", 0x1200},
        {"go_home no_los no_jump no_path no_drop path_ok bridge", 0xC926},
        {"grass", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text != nullptr ? entry.text : "(null)");
        EXPECT_EQ(TileClassWord(entry.text), entry.word);
    }
}

// The result depends on the order the class words are applied in. 0x4000000A under 0x20 loses its
// 0x8 bit and gains 0x20, giving 0x40000022. Laying 0x8 on that result brings 0x8 back, giving
// 0x4000002A. The 0x40000000 bit survives every case.
TEST(TileClassesTest, ClassWordsChangeTheCollisionWordInOrder) {
    const struct {
        uint32_t before;
        uint32_t classWord;
        uint32_t after;
    } cases[] = {
        {0x40000000, 0x18, 0x400F001A},       // wall and water
        {0x40000000, 0x28, 0x40000022},       // no_water: the bridge step clears the water
        {0x4000000A, 0x20, 0x40000022},       // a bridge over water
        {0x40000022, 0x8, 0x4000002A},        // water laid on a bridge sets it again
        {0x400F0012, 0x10000000, 0x40000002}, // no_blocker lifts walls and quarters
        {0x0, 0x40000, 0x40000},              // one quarter
        {0x0, 0xC206, 0xC206},                // no drop, no path, damage, go home, no line of sight
        {0x4, 0x800, 0x4},                    // path ok acts only in the overlay pass
        {0x0, 0x2100, 0x0},                   // no_jump and layer1 are class words only
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.classWord);
        EXPECT_EQ(TileClassCollision(entry.before, entry.classWord), entry.after);
    }
}

// classes.json is a 4 × 3 map, so it has 12 cells. Each cell owns 8 consecutive tile words, one
// per layer slot. Its layers fill slots 0, 1, 2, 5 and 6 only.
TEST_F(MapLoaderTest, TileLayersFillSlotsCollisionAndOverlays) {
    Map* map = mapLoadOk("classes.json");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size.x, 4);
    EXPECT_EQ(map->size.y, 3);
    EXPECT_EQ(map->tileSheets[0].firstId, 1);
    EXPECT_EQ(map->tileSheets[0].columns, 4);
    EXPECT_NE(map->tileSheets[0].image, nullptr);
    EXPECT_EQ(map->tileSheets[1].image, nullptr);
    EXPECT_EQ(map->tileClasses.at(1), 0x18u);
    EXPECT_EQ(map->tileClasses.at(2), 0x28u);

    // Per file cell: the collision word and the words of the slots 0, 1, 2, 5 and 6.
    const struct {
        uint32_t collision;
        // These columns belong, in order, to the slot numbers listed in the slots array below.
        uint32_t slots[5];
    } cells[] = {
        {0x400F001A, {1, 0, 0, 0, 0}},          // wall water
        {0x40000022, {2, 0, 0, 0, 0}},          // no_water
        {0x4000000A, {3, 0, 0, 0, 0}},          // water
        {0x40000002, {0, 0, 0, 5, 5}},          // overlay1 on cover to slot 5, on layer2 to slot 6
        {0x40000022, {3, 4, 0, 0, 0}},          // water, then a bridge on a later layer
        {0x4000000A, {0, 0x80000003, 0, 0, 0}}, // flipped water keeps its flag and its class
        {0x40000000, {0, 0, 0, 0, 0}},          // the "_" layer gives nothing
        {0x40000000, {0, 0, 0, 0, 0}},
        {0x4000000A, {0x10000000, 0, 0, 0, 0}}, // the animated water tile
        {0x40000002, {0, 0, 0, 5, 0}},
        {0x40000002, {0, 0, 0, 0, 6}}, // overlay2 goes to slot 6
        {0x400F001A, {0, 0, 0, 0, 0}}, // an unknown layer name gives collision only
    };
    // Maps column s of cells[].slots to its real slot number, so column 3 is checked against slot
    // 5.
    const int slots[5] = {0, 1, 2, 5, 6};
    // Cells are in file order, row by row, with the top row first.
    for (int cell = 0; cell < 12; cell++) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(map->collisionWords[cell], cells[cell].collision);
        for (int s = 0; s < 5; s++)
            EXPECT_EQ(map->tileWords[cell * 8 + slots[s]], cells[cell].slots[s]);
        for (int slot : {3, 4, 7})
            EXPECT_EQ(map->tileWords[cell * 8 + slot], 0u);
    }

    // File row 0 is the top row: cell 0 is the point (0, 2) of the 4 × 3 map.
    EXPECT_EQ(map->collisionAt(PuxPoint{0.5f, 2.5f}), 0x400F001Au);
    // Cell 3 is file row 0, column 3, which is the point (3, 2). Its slot 5 holds 5.
    EXPECT_EQ(map->getTile(5, PuxPoint{3, 2}), 5u);
    // Cell 8 is file row 2, the bottom row, so it is the point (0, 0). Its slot 0 holds the
    // animated mark 0x10000000.
    EXPECT_EQ(map->getTile(0, PuxPoint{0, 0}), 0x10000000u);

    // The single animation is on tile 7. Its frame list ends with a 0 after the last frame (7, 8),
    // and its durations are in seconds.
    ASSERT_EQ(map->animatedTileCount, 1);
    EXPECT_EQ(map->animatedTiles[0].tileId, 7);
    EXPECT_EQ(map->animatedTiles[0].frames[0], 7);
    EXPECT_EQ(map->animatedTiles[0].frames[1], 8);
    EXPECT_EQ(map->animatedTiles[0].frames[2], 0);
    EXPECT_FLOAT_EQ(map->animatedTiles[0].durations[0], 0.25f);
    EXPECT_FLOAT_EQ(map->animatedTiles[0].durations[1], 0.75f);
    // An animated tile's word is 0x10000000 plus its index in animatedTiles, so tile 7 at index 0
    // gives exactly the mark. A tile with no animation, such as 8, comes back unchanged.
    EXPECT_EQ(map->animatedTileWord(7), 0x10000000u);
    EXPECT_EQ(map->animatedTileWord(8), 8u);
}

// The map's name is the file name without its extension. The script table mirrors the map's id and
// size, and a props table carries the file's properties.
TEST_F(MapLoaderTest, MapTableCarriesIdSizeNameAndConvertedProperties) {
    Map* map = mapLoadOk("classes.json");
    ASSERT_NE(map, nullptr);
    EXPECT_STREQ(map->name->cString(), "classes");
    EXPECT_EQ(Map::findById(map->id), map);
    Sprig::Table* table = map->scriptValue()->table();
    EXPECT_EQ(Sprig::tableGetInt(table, mapWorldKey("_id"), 0), map->id);
    Sprig::Value size{};
    Sprig::tableField(&size, table, mapWorldKey("size"));
    EXPECT_EQ(size.type, Sprig::TypePoint);
    EXPECT_EQ(size.x(), 4);
    EXPECT_EQ(size.y(), 3);

    Sprig::Value propsValue{};
    Sprig::tableField(&propsValue, table, mapWorldKey("props"));
    ASSERT_EQ(propsValue.type, Sprig::TypeTable);
    Sprig::Value music{};
    Sprig::tableStringField(&music, propsValue.table(), mapWorldKey("music"));
    EXPECT_STREQ(Sprig::valueText(music), "night");
    // dark and lit come back as the integers 1 and 0, and the default of -1 shows that both keys
    // are present.
    EXPECT_EQ(Sprig::tableGetInt(propsValue.table(), mapWorldKey("dark"), -1), 1);
    EXPECT_EQ(Sprig::tableGetInt(propsValue.table(), mapWorldKey("lit"), -1), 0);
    EXPECT_EQ(Sprig::tableGetInt(propsValue.table(), mapWorldKey("level"), -1), 3);
    EXPECT_FLOAT_EQ(Sprig::tableGetFloatOr(propsValue.table(), mapWorldKey("gravity"), -1), 0.5f);
}

// The create flag is 1 here, so every ordinary object is announced as well as the prefab.
// Positions are in tiles, with pos as the upper-left corner. For spot, pos (3, 17) with size 2 × 2
// gives pos_ll (3, 15) = pos − (0, height) and pos_ur (5, 17) = pos + (width, 0). A zero-sized
// path has all three equal.
TEST_F(MapLoaderTest, ObjectsArriveInTileCoordinatesWithTheirKeysConverted) {
    Map* map = mapLoadOk("objects.json", 1);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(mapWorldLogged("Contains internal tilesheet"));
    EXPECT_EQ(map->tileSheets[0].spacing, 1);

    const struct {
        const char* name;
        const char* objectClass;
        PuxPoint pos, lowerLeft, upperRight;
        float width, height;
    } objects[] = {
        {"hero", "spawn", {2, 16}, {2, 15}, {3, 16}, 1, 1},
        {"sign", "trigger", {2, 17}, {2, 16}, {3, 17}, 1, 1}, // "type" in the file
        {"lamp1", "lamp", {4, 15}, {4, 14}, {5, 15}, 1, 1},   // a tile object, with "gid"
        {"walk", "path", {1, 18}, {1, 18}, {1, 18}, 0, 0},
        {"plain", "", {3, 16}, {3, 15}, {4, 16}, 1, 1}, // neither "class" nor "type"
        {"spot", "find", {3, 17}, {3, 15}, {5, 17}, 2, 2},
    };
    // Six objects, because the lighting object becomes a zone and the crate a prefab; neither
    // appears in this list.
    ASSERT_EQ(map->objects->count(), 6);
    for (int i = 0; i < 6; i++) {
        const auto& expected = objects[i];
        SCOPED_TRACE(expected.name);
        PuxDictionary* object = map->objects->objectAtIndex(i);
        EXPECT_STREQ(object->stringForKey("name", nullptr)->cString(), expected.name);
        EXPECT_STREQ(object->stringForKey("class", nullptr)->cString(), expected.objectClass);
        for (const auto& [key, point] :
             {std::pair{"pos", expected.pos}, std::pair{"pos_ll", expected.lowerLeft},
              std::pair{"pos_ur", expected.upperRight}}) {
            const PuxPoint read = object->pointForKey(key, PuxPoint{-1, -1});
            EXPECT_EQ(read.x, point.x) << key;
            EXPECT_EQ(read.y, point.y) << key;
        }
        EXPECT_EQ(object->floatForKey("width", -1), expected.width);
        EXPECT_EQ(object->floatForKey("height", -1), expected.height);
        // Conversion removes the raw keys, so scripts only ever see the converted keys such as
        // pos, class, props and path.
        for (const char* gone : {"x", "y", "type", "properties", "polyline"})
            EXPECT_EQ(object->objectForCStringKey(gone), nullptr) << gone;
    }

    PuxDictionary* hero = mapLoadObjectNamed(map, "hero");
    // The file's property list becomes a props dictionary keyed by property name. shy is stored as
    // an integer 0, not as a boolean object.
    PuxDictionary* props = hero->dictionaryForKey("props", nullptr);
    ASSERT_NE(props, nullptr);
    EXPECT_STREQ(props->stringForKey("dialogue", nullptr)->cString(), "lamplighter");
    EXPECT_EQ(props->intForKey("number", -1), 7);
    EXPECT_FLOAT_EQ(props->floatForKey("speed", -1), 2.5f);
    EXPECT_EQ(props->intForKey("brave", -1), 1);
    EXPECT_EQ(props->intForKey("shy", -1), 0);
    EXPECT_TRUE(props->objectForCStringKey("shy")->isIntegerNumber());

    // The polyline becomes a path array of point objects in tile coordinates.
    auto* path = mapLoadObjectNamed(map, "walk")->arrayForKey("path", nullptr);
    ASSERT_NE(path, nullptr);
    const PuxPoint pathPoints[] = {{1, 19}, {3, 19}, {3, 17}};
    ASSERT_EQ(path->count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(path->objectAtIndex(i)->typeId(), PuxTypePointObject);
        EXPECT_EQ(path->objectAtIndex(i)->pointValue().x, pathPoints[i].x);
        EXPECT_EQ(path->objectAtIndex(i)->pointValue().y, pathPoints[i].y);
    }

    // The zone's bounds origin is the smallest x and y among its corners: (5, 6) for corners that
    // span x 5–9 and y 6–10.
    ASSERT_EQ(map->lightingZones.size(), 1u);
    const LightingZone& zone = map->lightingZones[0];
    EXPECT_EQ(zone.id, 5);
    EXPECT_STREQ(zone.name->cString(), "glow");
    const std::vector<PuxPoint> corners = {{5, 10}, {9, 10}, {9, 6}, {5, 6}};
    ASSERT_EQ(zone.polygon.size(), corners.size());
    for (size_t i = 0; i < corners.size(); i++) {
        EXPECT_EQ(zone.polygon[i].x, corners[i].x);
        EXPECT_EQ(zone.polygon[i].y, corners[i].y);
    }
    EXPECT_EQ(zone.bounds.origin.x, 5);
    EXPECT_EQ(zone.bounds.origin.y, 6);

    // Prefabs are keyed by object id, here 6, and their positions are converted like the objects'.
    ASSERT_EQ(map->prefabs.count(6), 1u);
    const PuxPoint crate = map->prefabs.at(6)->pointForKey("pos", PuxPoint{-1, -1});
    EXPECT_EQ(crate.x, 0);
    EXPECT_EQ(crate.y, 20);

    // The prefab is announced while the file is read; the others when the objects are created.
    const std::vector<MapLoadCreated> expected = {
        {"crate", 6, map->id}, {"hero", 1, map->id},  {"sign", 2, map->id}, {"lamp1", 3, map->id},
        {"walk", 4, map->id},  {"plain", 7, map->id}, {"spot", 8, map->id}};
    // The ids skip 5 and 6 because those are the zone and the prefab.
    EXPECT_EQ(mapLoadCreated(), expected);
}

// Both loads read the same file but get distinct map ids. The hero lands at (2, 16) both times, so
// converting the first load's objects does not shift the second's.
TEST_F(MapLoaderTest, ASecondLoadOfTheSameFileReadsTheSameObjects) {
    Map* first = mapLoadOk("objects.json");
    Map* second = mapLoadOk("objects.json");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->id, second->id);
    for (Map* map : {first, second}) {
        const PuxPoint pos = mapLoadObjectNamed(map, "hero")->pointForKey("pos", PuxPoint{-1, -1});
        EXPECT_EQ(pos.x, 2);
        EXPECT_EQ(pos.y, 16);
    }
    // Without the create flag only the prefab reached the scripts, once per load.
    EXPECT_EQ(mapLoadCreated().size(), 2u);
}

// The chunk number is folded into the ids as number × 10000 + id, so chunk 3 turns object 12 into
// 30012 and zone 13 into 30013. The second object group has no objects key and adds nothing.
TEST_F(MapLoaderTest, ChunkNumbersPrefixObjectAndZoneIds) {
    loader.serveText("numbered.json",
                     mapLoadText(2, 2, "",
                                 "{\"type\":\"objectgroup\",\"objects\":[{\"id\":12,\"class\":\"npc\"},"
                                 "{\"id\":13,\"class\":\"lighting\",\"polygon\":[{\"x\":0,\"y\":0}]}]},"
                                 "{\"type\":\"objectgroup\",\"name\":\"no objects\"}"));
    Map* map = mapLoadOk("numbered.json", 0, 3);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->objects->count(), 1);
    EXPECT_EQ(map->objects->objectAtIndex(0)->intForKey("id", 0), 30012);
    ASSERT_EQ(map->lightingZones.size(), 1u);
    EXPECT_EQ(map->lightingZones[0].id, 30013);
    EXPECT_EQ(map->chunkNumber, 3);
}

// The sheet has 501 animated tiles, and only tile 0 has 33 frames. Frame k of tile t is tile id t
// + k, which firstgid 1 shifts to t + k + 1, so frames[31] is 32 and the 33rd frame is dropped. A
// frame without a duration gets 0.5 s, while 100 ms becomes 0.1. The 501st animation (tile 500,
// gid 501) is dropped, so the cell holding 501 keeps its plain word.
TEST_F(MapLoaderTest, AnimatedTilesStopAtFiveHundredAndFramesAtThirtyTwo) {
    std::string tiles;
    for (int tile = 0; tile < 501; tile++) {
        std::string frames;
        const int frameCount = tile == 0 ? 33 : 1;
        for (int frame = 0; frame < frameCount; frame++)
            frames += (frame > 0 ? "," : "") + std::string("{\"tileid\":") + std::to_string(tile + frame) +
                      (frame == 0 ? "" : ",\"duration\":100") + "}";
        tiles += (tile > 0 ? "," : "") + std::string("{\"id\":") + std::to_string(tile) + ",\"animation\":[" +
                 frames + "]}";
    }
    loader.serveText("busy.json",
                     mapLoadText(1, 1, "{\"firstgid\":1,\"image\":\"tiles.png\",\"tiles\":[" + tiles + "]}",
                                 mapLoadTileLayer("ground", 1, 1, "501")));
    Map* map = mapLoadOk("busy.json");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->animatedTileCount, 500);
    EXPECT_EQ(map->animatedTiles[0].frames[31], 32);
    EXPECT_FLOAT_EQ(map->animatedTiles[0].durations[0], 0.5f);
    EXPECT_FLOAT_EQ(map->animatedTiles[0].durations[31], 0.1f);
    EXPECT_EQ(map->animatedTiles[499].tileId, 500);
    // A one-frame animation is ended by a 0 in frames[1].
    EXPECT_EQ(map->animatedTiles[1].frames[1], 0);
    EXPECT_EQ(map->tileWords[0], 501u);
    EXPECT_EQ(map->animatedTileWord(500), 0x10000000u + 499);
}

TEST_F(MapLoaderTest, AnimationsStartingAtTheEmptyTileLeaveEmptyCellsEmpty) {
    // Tile -1 of a set starting at 1 and tile 0 of a set starting at 0 both land on the empty
    // tile; tile 1 of the first set is a real animation.
    const std::string tiles = "{\"id\":0,\"animation\":[{\"tileid\":-1},{\"tileid\":1}]},"
                              "{\"id\":1,\"animation\":[{\"tileid\":1},{\"tileid\":2}]}";
    loader.serveText("empty.json",
                     mapLoadText(2, 1,
                                 "{\"firstgid\":1,\"image\":\"tiles.png\",\"tiles\":[" + tiles +
                                     "]},{\"firstgid\":0,\"image\":\"tiles.png\",\"tiles\":[{\"id\":0,"
                                     "\"animation\":[{\"tileid\":0}]}]}",
                                 mapLoadTileLayer("ground", 2, 1, "0,2")));
    // Only gid 2 survives as an animation. Cell 0 holds 0 and stays 0. Cell 1, which begins
    // MapLayerSlots words in, holds gid 2 and gets the mark plus index 0.
    Map* map = mapLoadOk("empty.json");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->animatedTileCount, 1);
    EXPECT_EQ(map->animatedTiles[0].tileId, 2);
    EXPECT_EQ(map->tileWords[0], 0u);
    EXPECT_EQ(map->tileWords[MapLayerSlots], 0x10000000u);
    EXPECT_EQ(map->animatedTileWord(0), 0u);
}

// With no tile sets or layers, every cell of the 3 × 2 map keeps only the base word 0x40000000.
TEST_F(MapLoaderTest, OpenCasesOfTheFileLoad) {
    loader.serveText("bare.json", "{\"width\":3,\"height\":2,\"tilewidth\":16,\"tileheight\":16}");
    Map* bare = mapLoadOk("bare.json");
    ASSERT_NE(bare, nullptr);
    for (int cell = 0; cell < 6; cell++)
        EXPECT_EQ(bare->collisionWords[cell], 0x40000000u);
    EXPECT_EQ(bare->tileSheets[0].image, nullptr);
    EXPECT_EQ(bare->objects->count(), 0);

    // Entries of the wrong type are passed over.
    loader.serveText("mixed.json",
                     "{\"width\":1,\"height\":1,\"tilewidth\":16,\"tileheight\":16,\"tilesets\":\"none\","
                     "\"properties\":[7,{\"name\":\"n\"}],"
                     "\"layers\":[5,{\"type\":\"objectgroup\",\"objects\":[3,{\"id\":1}]},"
                     "{\"type\":\"objectgroup\",\"objects\":\"none\"}]}");
    // The tilesets string, the property 7, the layer 5, the object 3 and the "none" object list
    // are all skipped. The one real object has no class or type, so its class reads as "".
    Map* mixed = mapLoadOk("mixed.json");
    ASSERT_NE(mixed, nullptr);
    ASSERT_EQ(mixed->objects->count(), 1);
    EXPECT_STREQ(mixed->objects->objectAtIndex(0)->stringForKey("class", nullptr)->cString(), "");

    // A tile layer without a name has no slot but still counts for collision.
    loader.serveText("nameless.json",
                     mapLoadText(1, 1, "{\"firstgid\":1,\"source\":\"classes.tsj\"}",
                                 "{\"type\":\"tilelayer\",\"width\":1,\"height\":1,\"data\":[1]}"));
    // Tile 1 of classes.tsj carries the "wall water" class, which gives the same collision word as
    // the first cell of classes.json. All 8 slots stay empty.
    Map* nameless = mapLoadOk("nameless.json");
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->collisionWords[0], 0x400F001Au);
    for (int slot = 0; slot < 8; slot++)
        EXPECT_EQ(nameless->tileWords[slot], 0u);
}

// Each case is served under its own name with a .json suffix. The load must return an error object
// whose message matches exactly.
TEST_F(MapLoaderTest, RefusedMapFilesGiveTheirErrors) {
    const std::string sheet = mapLoadInlineSheet;
    const std::string ground = mapLoadTileLayer("ground", 2, 2, "0,0,0,0");
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"zero width", mapLoadText(0, 2, sheet, ground), "Invalid map width or height"},
        {"negative height", mapLoadText(2, -2, sheet, ground), "Invalid map width or height"},
        {"no size", "{\"tilewidth\":16,\"tileheight\":16}", "Invalid map width or height"},
        {"huge", mapLoadText(100000, 100000, sheet, ground), "Map size 100000x100000 is too large"},
        {"tile size", mapLoadText(2, 2, sheet, ground, 32), "Map tile size must be 16x16"},
        {"layer size", mapLoadText(2, 2, sheet, mapLoadTileLayer("ground", 2, 3, "0,0,0,0,0,0")),
         "Layer ground size must match map size"},
        {"short data", mapLoadText(2, 2, sheet, mapLoadTileLayer("cover", 2, 2, "0,0,0")),
         "Map data cover size doesn't equal map size"},
        {"no data", mapLoadText(2, 2, sheet, mapLoadTileLayer("ground", 2, 2, "")),
         "Map data ground size doesn't equal map size"},
        {"long data of an unknown layer",
         mapLoadText(2, 2, sheet, mapLoadTileLayer("decor", 2, 2, "1,1,1,1,1")),
         "Map data decor size doesn't equal map size"},
        {"animated mark", mapLoadText(2, 2, sheet, mapLoadTileLayer("ground", 2, 2, "0,268435457,0,0")),
         "Map data ground holds a tile id out of range"},
        {"not found", "", "File gone.json not found."},
        {"array", "[1, 2]", "File array.json is not a map"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // gone.json is never served, so its empty text is unused, and "array" is served under the
        // short name that its message quotes.
        const std::string file = entry.name == std::string("not found") ? "gone.json"
                                 : entry.name == std::string("array")   ? "array.json"
                                                                        : std::string(entry.name) + ".json";
        if (file != "gone.json") loader.serveText(file, entry.text);
        PuxObject* result = mapLoad(file.c_str());
        ASSERT_TRUE(PuxIsError(result));
        EXPECT_STREQ(PuxErrorMessage(result), entry.message);
    }
}

// These failures return nullptr rather than an error object, and the reason goes to the log with
// only the file's base name. The test logs "Can't load missing.tsj" for "sets/missing.tsj". With
// eleven inline sheets, the message is that no free slot is left for tiles.png.
TEST_F(MapLoaderTest, TileSetsThatCannotBeReadEndTheLoadWithNothing) {
    std::string elevenSheets;
    for (int i = 0; i < 11; i++)
        elevenSheets += (i > 0 ? "," : "") + mapLoadInlineSheet;
    const struct {
        const char* name;
        std::string tilesets;
        const char* logged;
    } cases[] = {
        {"missing source", "{\"firstgid\":1,\"source\":\"sets/missing.tsj\"}", "Can't load missing.tsj"},
        {"missing image", "{\"firstgid\":1,\"image\":\"art/nothing.png\"}", "Can't open nothing.png"},
        {"eleven sheets", elevenSheets, "No free tile sheet slot for tiles.png"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::string file = std::string(entry.name) + ".json";
        loader.serveText(file, mapLoadText(1, 1, entry.tilesets, ""));
        EXPECT_EQ(mapLoad(file.c_str()), nullptr);
        EXPECT_TRUE(mapWorldLogged(entry.logged));
    }
    // A tile set without an image is passed over.
    loader.serveText("imageless.json",
                     mapLoadText(1, 1, "{\"firstgid\":1,\"tiles\":[{\"id\":0,\"type\":\"wall\"}]}", ""));
    // An image-less set is skipped whole, so its "wall" class never reaches tileClasses.
    Map* map = mapLoadOk("imageless.json");
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->tileClasses.empty());
}

// two.world places a west and an east chunk side by side. The world is 128 × 64 tiles made of
// 64-tile chunks; chunks[2] stays empty. Grid cells exist on the world only and cover all 128 × 64
// of its tiles.
TEST_F(MapLoaderTest, TwoChunkWorldAnswersFromTheRightChunk) {
    PuxObject* result = mapLoad("two.world");
    ASSERT_FALSE(PuxIsError(result)) << PuxErrorMessage(result);
    auto* world = static_cast<Map*>(result);
    EXPECT_TRUE(world->isWorld);
    EXPECT_STREQ(world->name->cString(), "two");
    EXPECT_EQ(world->size.x, 128);
    EXPECT_EQ(world->size.y, 64);
    EXPECT_EQ(world->chunkSize.x, 64);
    ASSERT_NE(world->chunks[0], nullptr);
    ASSERT_NE(world->chunks[1], nullptr);
    EXPECT_EQ(world->chunks[2], nullptr);
    EXPECT_EQ(world->chunks[1]->chunkOrigin.x, 64);
    EXPECT_EQ(world->chunks[1]->chunkOrigin.y, 0);
    EXPECT_EQ(world->chunks[1]->chunkNumber, 1);
    EXPECT_EQ(world->chunks[0]->gridCells, nullptr);
    ASSERT_NE(world->gridCells, nullptr);
    EXPECT_EQ(world->gridCells->size(), 128u * 64u);

    // The west chunk's top-left tile and the east chunk's water at world (70, 10).
    EXPECT_EQ(world->chunks[0]->collisionWords[0], 0x400F001Au);
    // World (70, 10) is local (6, 10) in the east chunk. Counting rows from the top, row 63 − 10 =
    // 53 gives cell 53 × 64 + 6 = 3398, and tileWords[3398 * 8] is that cell's slot 0.
    EXPECT_EQ(world->chunks[1]->collisionWords[3398], 0x4000000Au);
    EXPECT_EQ(world->chunks[1]->tileWords[3398 * 8], 3u);

    // World lookups pick the chunk from the point, so these reads match the chunk's own words
    // above.
    EXPECT_EQ(world->collisionAt(PuxPoint{70, 10}), 0x4000000Au);
    EXPECT_EQ(world->getTile(0, PuxPoint{70, 10}), 3u);
    // (0, 63) is the west chunk's file cell 0. (0, 10) is a cell with no class, so it keeps only
    // the base word.
    EXPECT_EQ(world->collisionAt(PuxPoint{0, 63}), 0x400F001Au);
    EXPECT_EQ(world->collisionAt(PuxPoint{0, 10}), 0x40000000u);

    // One table for the world and its chunks, carrying the world's id and size.
    Sprig::Table* table = world->scriptValue()->table();
    ASSERT_NE(table, nullptr);
    // Every chunk hands out the world's table, so announced objects carry the world's id.
    EXPECT_EQ(world->chunks[0]->scriptValue()->table(), table);
    EXPECT_EQ(world->chunks[1]->scriptValue()->table(), table);
    EXPECT_EQ(Sprig::tableGetInt(table, mapWorldKey("_id"), 0), world->id);
    Sprig::Value size{};
    Sprig::tableField(&size, table, mapWorldKey("size"));
    EXPECT_EQ(size.x(), 128);
    EXPECT_EQ(size.y(), 64);

    // Zone 2 of chunk 1 becomes 10002 and is held by the world, not by the chunk. The east
    // object's pos is in world tiles: its x of 65 lies one tile past the chunk origin at 64.
    ASSERT_EQ(world->lightingZones.size(), 1u);
    EXPECT_EQ(world->lightingZones[0].id, 10002);
    EXPECT_TRUE(world->chunks[1]->lightingZones.empty());
    const PuxPoint east = world->chunks[1]->objects->objectAtIndex(0)->pointForKey("pos", PuxPoint{-1, -1});
    EXPECT_EQ(east.x, 65);
    EXPECT_EQ(east.y, 62);

    // b comes from chunk 1, so its id is 10000 + 1.
    const std::vector<MapLoadCreated> expected = {{"a", 1, world->id}, {"b", 10001, world->id}};
    EXPECT_EQ(mapLoadCreated(), expected);
}

TEST_F(MapLoaderTest, RefusedWorldFilesGiveTheirErrors) {
    // Widths, heights and positions are in pixels. The default of 1024 is 64 tiles of 16, and x =
    // 16384 is column 16.
    const auto entry = [](const char* file, int x, int y, int size = 1024) {
        return "{\"fileName\":\"" + std::string(file) + "\",\"x\":" + std::to_string(x) +
               ",\"y\":" + std::to_string(y) + ",\"width\":" + std::to_string(size) +
               ",\"height\":" + std::to_string(size) + "}";
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"narrow", "{\"maps\":[" + entry("west.json", 0, 0, 512) + "]}", "World chunk size must be 64x64"},
        {"inconsistent",
         "{\"maps\":[" + entry("west.json", 0, 0) + "," + entry("maps/b.json", 1024, 0, 512) + "]}",
         "Inconsistent chunk size in maps/b.json"},
        {"column 16", "{\"maps\":[" + entry("west.json", 16384, 0) + "]}", "Too many chunks"},
        {"row 16", "{\"maps\":[" + entry("west.json", 0, 16384) + "]}", "Too many chunks"},
        {"negative", "{\"maps\":[" + entry("west.json", -2048, 0) + "]}", "Too many chunks"},
        {"endless",
         "{\"maps\":[" +
             [&] {
                 std::string list;
                 for (int i = 0; i < 20; i++)
                     list += (i > 0 ? "," : "") + entry("west.json", i * 1024, 0);
                 return list;
             }() +
             "]}",
         "Too many chunks"},
        {"overlap",
         "{\"maps\":[" + entry("chunks/west.json", 0, 0) + "," + entry("chunks/west.json", 512, 0) + "]}",
         "Chunk chunks/west.json overlaps another chunk"},
        {"failing chunk", "{\"maps\":[" + entry("lost.json", 0, 0) + "]}", "File lost.json not found."},
        {"small chunk", "{\"maps\":[" + entry("classes.json", 0, 0) + "]}",
         "Inconsistent chunk size in classes.json"},
        {"nested world", "{\"maps\":[" + entry("two.world", 0, 0) + "]}", "Invalid map width or height"},
        {"entry not a map", "{\"maps\":[1]}", "World entry not a map.world has an entry that is not a map"},
    };
    // Each world is served under its own name and must fail with exactly its message.
    for (const auto& world : cases) {
        SCOPED_TRACE(world.name);
        const std::string file = std::string(world.name) + ".world";
        loader.serveText(file, world.text);
        PuxObject* result = mapLoad(file.c_str());
        ASSERT_TRUE(PuxIsError(result));
        EXPECT_STREQ(PuxErrorMessage(result), world.message);
    }
    // A world file that is absent and one without a maps list both give the error for status 1.
    // The text served each time is only read for "no maps.world".
    for (const char* file : {"missing.world", "no maps.world"}) {
        SCOPED_TRACE(file);
        loader.serveText("no maps.world", "{\"type\":\"world\"}");
        PuxObject* result = mapLoad(file);
        EXPECT_EQ(result, PuxErrorFromStatus(1));
    }
}

} // namespace
