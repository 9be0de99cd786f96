// Prefabs: regions of a prefab map stacked upward from (0, 0) in this map, their tile words
// copied and collision bits ORed, their objects announced to the scripts at the new place.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxError.h"
#include "sprig/vm/SprigTable.h"

class MapPrefabTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        // Every object the prefab code announces reaches receiveCreateObject, which appends it to
        // prefabObjects and counts it. The source is 20 × 20; the target is 10 × 20.
        mapWorldExec("prefabObjects <- []\n"
                     "prefabCount <- 0\n"
                     "function receiveCreateObject(map, object) {\n"
                     "    arrayappend(::prefabObjects, object)\n"
                     "    ::prefabCount += 1\n"
                     "}\n");
        source = Map::create(PuxPoint{20, 20}, nullptr);
        target = Map::create(PuxPoint{10, 20}, nullptr);
    }
    // Enters a prefab of the size at the lower-left corner in the source map.
    void mapPrefabAdd(int32_t id, PuxPoint lowerLeft, int32_t width, int32_t height) {
        // The upper-right corner is the lower-left plus the size. The prefab is stored in the
        // source map under its id.
        PuxDictionary* prefab = PuxNewKept<PuxDictionary>();
        prefab->setPointForKey("pos_ll", lowerLeft);
        prefab->setPointForKey("pos_ur", PuxPoint{lowerLeft.x + float(width), lowerLeft.y + float(height)});
        prefab->setFloatForKey("width", float(width));
        prefab->setFloatForKey("height", float(height));
        source->prefabs[id] = prefab;
    }
    // An object of the source map named and placed at pos, with its rectangle around it.
    void mapPrefabObject(const char* name, PuxPoint pos) {
        // The object's rectangle is the unit square centred on pos.
        PuxDictionary* object = PuxNew<PuxDictionary>();
        object->set(text("name"), text(name));
        object->setPointForKey("pos", pos);
        object->setPointForKey("pos_ll", PuxPoint{pos.x - 0.5f, pos.y - 0.5f});
        object->setPointForKey("pos_ur", PuxPoint{pos.x + 0.5f, pos.y + 0.5f});
        source->objects->addObject(object);
    }
    // The field of the n-th object the scripts received.
    static Sprig::Value mapPrefabReceived(int32_t index, const char* key) {
        const Sprig::Value object =
            mapWorldExec(("return prefabObjects[" + std::to_string(index) + "]").c_str());
        Sprig::Value field{};
        // A missing entry or a non-table gives back the zero-initialised Value.
        if (object.type == Sprig::TypeTable) object.table()->get(mapWorldKey(key), &field);
        return field;
    }

    Map* source = nullptr;
    Map* target = nullptr;
};

TEST_F(MapPrefabTest, PrefabsStackUpwardCopyingTilesAndOringCollisions) {
    mapPrefabAdd(1, PuxPoint{0, 0}, 2, 5);
    mapPrefabAdd(2, PuxPoint{4, 10}, 3, 3);
    // Each source word is 100·y + x + 1, so a copied word names the source cell it came from.
    for (int32_t y = 0; y < 20; y++)
        for (int32_t x = 0; x < 20; x++)
            source->setTile(3, PuxPoint{float(x), float(y)}, uint32_t(100 * y + x + 1));
    source->setCollisionBits(MapCollisionWall, PuxPoint{5, 11}, true);
    target->setCollisionBits(MapCollisionWater, PuxPoint{1, 6}, true);

    EXPECT_FALSE(PuxIsError(target->addPrefab(source, 1)));
    EXPECT_FLOAT_EQ(target->prefabCursor.y, 5);
    // Prefab 1 lands at (0, 0) unchanged, so target (1, 4) holds source (1, 4) = 402, and the
    // cursor rises by its height of 5.
    EXPECT_EQ(target->getTile(3, PuxPoint{1, 4}), 100u * 4 + 1 + 1);
    EXPECT_EQ(target->getTile(3, PuxPoint{2, 0}), 0u);

    target->addPrefab(source, 2);
    EXPECT_FLOAT_EQ(target->prefabCursor.y, 8);
    EXPECT_FLOAT_EQ(target->prefabCursor.x, 0);
    // Prefab 2 starts at cursor y 5 with offset (-4, -5): target (0, 5) holds source (4, 10) =
    // 1005, (2, 7) holds (6, 12) = 1207, and the wall at source (5, 11) is ORed onto the water at
    // (1, 6).
    EXPECT_EQ(target->getTile(3, PuxPoint{0, 5}), 100u * 10 + 4 + 1);
    EXPECT_EQ(target->getTile(3, PuxPoint{2, 7}), 100u * 12 + 6 + 1);
    EXPECT_EQ(target->getTile(3, PuxPoint{0, 8}), 0u);
    EXPECT_EQ(target->collisionAt(PuxPoint{1, 6}), MapCollisionWater | MapCollisionWall);
}

TEST_F(MapPrefabTest, APrefabReachingPastItsMapsEdgeCopiesOnlyTheCellsInside) {
    // Columns 18 to 21 are asked for, but the source is 20 wide. Source (19, 1) lands at target
    // (1, 1).
    mapPrefabAdd(1, PuxPoint{18, 0}, 4, 2);
    source->setTile(7, PuxPoint{19, 1}, 7);
    target->setTile(7, PuxPoint{3, 1}, 9);
    EXPECT_FALSE(PuxIsError(target->addPrefab(source, 1)));
    EXPECT_EQ(target->getTile(7, PuxPoint{1, 1}), 7u);
    // Columns 20 and 21 of the source lie outside it: the target's own words stay.
    for (int32_t slot = 0; slot < MapLayerSlots; slot++) {
        EXPECT_EQ(target->getTile(slot, PuxPoint{2, 0}), 0u) << slot;
        EXPECT_EQ(target->getTile(slot, PuxPoint{3, 1}), slot == 7 ? 9u : 0u) << slot;
    }
    EXPECT_EQ(target->collisionAt(PuxPoint{2, 0}), 0u);
}

TEST_F(MapPrefabTest, UnknownPrefabIsLoggedAndChangesNothing) {
    mapWorldClearLog();
    // An unknown id is not an error: it is only logged, and the cursor stays put.
    EXPECT_FALSE(PuxIsError(target->addPrefab(source, 42)));
    EXPECT_TRUE(mapWorldLogged("Can't find prefab 42"));
    EXPECT_FLOAT_EQ(target->prefabCursor.y, 0);
}

TEST_F(MapPrefabTest, ObjectsInsideArriveRelocatedWithTheirSourceMap) {
    mapPrefabAdd(3, PuxPoint{10, 5}, 4, 4);
    mapPrefabObject("lamp", PuxPoint{12, 7});
    mapPrefabObject("corner", PuxPoint{14, 9});
    mapPrefabObject("far", PuxPoint{1, 1});
    // Placed at (0, 5), prefab 3 shifts objects by (-10, 0): the lamp at (12, 7) arrives at (2, 7)
    // with its lower-left x at 1.5. The corner at (14, 9), on the upper-right edge, still arrives
    // at x 4. The far object at (1, 1) is left out, so the count is 2 and the cursor rises to 5 +
    // 4 = 9.
    target->prefabCursor = PuxPoint{0, 5};

    target->addPrefab(source, 3);
    EXPECT_EQ(mapWorldExec("return prefabCount").intValue(), 2);
    const Sprig::Value pos = mapPrefabReceived(0, "pos");
    ASSERT_EQ(pos.type, Sprig::TypePoint);
    EXPECT_FLOAT_EQ(pos.x(), 2);
    EXPECT_FLOAT_EQ(pos.y(), 7);
    const Sprig::Value lowerLeft = mapPrefabReceived(0, "pos_ll");
    EXPECT_FLOAT_EQ(lowerLeft.x(), 1.5f);
    const Sprig::Value fromMap = mapPrefabReceived(0, "from_map");
    ASSERT_EQ(fromMap.type, Sprig::TypeTable);
    EXPECT_EQ(fromMap.table(), source->scriptValue()->table());
    EXPECT_FLOAT_EQ(mapPrefabReceived(1, "pos").x(), 4);
    // The source's own objects are left as they were.
    EXPECT_FLOAT_EQ(source->objects->objectAtIndex(0)->pointForKey("pos", PuxPoint{0, 0}).x, 12);
    EXPECT_FLOAT_EQ(target->prefabCursor.y, 9);
}
