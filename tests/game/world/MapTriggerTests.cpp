// The map's trigger rectangles: ids from the map's own counter, lookups by point (enabled only,
// either corner order, edges included), by id and by name, switching by name, and their release
// when the map is torn down.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/foundation/PuxString.h"
#include "sprig/vm/SprigNativeApi.h"

#include <vector>

namespace {

using MapTriggerTest = MapWorldTest;

// The record starts with id 0 and enabled 0, which addTrigger replaces. The name is retained here,
// and that reference goes to the map with the record: in the teardown test the count is one above
// its start after addTrigger, and back to its start after teardown. The table starts as a null
// value.
MapTrigger mapTriggerRecord(PuxPoint corner1, PuxPoint corner2, PuxString* name) {
    return MapTrigger{0, 0, corner1, corner2, PuxRetain(name), Sprig::Value::makeNull()};
}

// Ids come from a counter kept by each map, so the other map's first trigger is also 1. The second
// record on map gets id 2 and enabled 1, even though the record passed in had 0 for both.
TEST_F(MapTriggerTest, EachMapCountsItsOwnIdsFromOne) {
    Map* map = Map::create(PuxPoint{8, 8}, nullptr);
    Map* other = Map::create(PuxPoint{8, 8}, nullptr);
    EXPECT_EQ(map->addTrigger(mapTriggerRecord({0, 0}, {1, 1}, text("a"))), 1);
    EXPECT_EQ(map->addTrigger(mapTriggerRecord({2, 2}, {3, 3}, text("b"))), 2);
    EXPECT_EQ(other->addTrigger(mapTriggerRecord({0, 0}, {1, 1}, text("a"))), 1);
    ASSERT_EQ(map->triggers.size(), 2u);
    EXPECT_EQ(map->triggers[1].id, 2);
    EXPECT_EQ(map->triggers[1].enabled, 1);
}

// The flipped trigger's corners (8,3) and (6,1) cover x from 6 to 8 and y from 1 to 3. So (7,2)
// and both corners hit, while (8.01,2) and (7,0.99) fall just outside and give 0.
TEST_F(MapTriggerTest, TriggerAtTakesEitherCornerOrderWithEdgesAndOnlyEnabledOnes) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    const int32_t upright = map->addTrigger(mapTriggerRecord({2, 2}, {4, 5}, text("upright")));
    const int32_t flipped = map->addTrigger(mapTriggerRecord({8, 3}, {6, 1}, text("flipped")));
    struct PointCase {
        PuxPoint point;
        int32_t expected;
    };
    const std::vector<PointCase> cases = {
        {{3, 3}, upright}, {{2, 2}, upright}, {{4, 5}, upright}, {{4.01f, 5}, 0}, {{1.99f, 3}, 0},
        {{7, 2}, flipped}, {{6, 1}, flipped}, {{8, 3}, flipped}, {{8.01f, 2}, 0}, {{7, 0.99f}, 0},
    };
    for (const PointCase& c : cases) {
        MapTrigger* found = map->triggerAt(c.point);
        // A miss is turned into id 0 so that it can be compared with the expected id; the point is
        // printed so a failing case can be told apart.
        EXPECT_EQ(found != nullptr ? found->id : 0, c.expected) << c.point.x << ", " << c.point.y;
    }

    // Disabling by name hides the trigger from triggerAt, but triggerById still returns it with
    // enabled 0. Id 99 was never given out, so it returns null.
    map->setTriggerEnabled(text("upright"), 0);
    EXPECT_EQ(map->triggerAt(PuxPoint{3, 3}), nullptr);
    MapTrigger* byId = map->triggerById(upright);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->enabled, 0);
    EXPECT_EQ(map->triggerById(99), nullptr);
}

// Both rectangles cover (1,1). The lookup returns the earliest added trigger that is enabled, so
// disabling "first" leaves "second" as the answer.
TEST_F(MapTriggerTest, OverlappingTriggersAnswerTheFirstAdded) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    const int32_t first = map->addTrigger(mapTriggerRecord({0, 0}, {5, 5}, text("first")));
    const int32_t second = map->addTrigger(mapTriggerRecord({0, 0}, {5, 5}, text("second")));
    EXPECT_EQ(map->triggerAt(PuxPoint{1, 1})->id, first);
    map->setTriggerEnabled(text("first"), 0);
    EXPECT_EQ(map->triggerAt(PuxPoint{1, 1})->id, second);
}

TEST_F(MapTriggerTest, SwitchingByNameTouchesEveryTriggerOfThatNameOnly) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    map->addTrigger(mapTriggerRecord({0, 0}, {1, 1}, text("gate")));
    map->addTrigger(mapTriggerRecord({2, 2}, {3, 3}, text("well")));
    map->addTrigger(mapTriggerRecord({4, 4}, {5, 5}, text("gate")));
    map->setTriggerEnabled(text("gate"), 0);
    EXPECT_EQ(map->triggers[0].enabled, 0);
    EXPECT_EQ(map->triggers[1].enabled, 1);
    EXPECT_EQ(map->triggers[2].enabled, 0);
    // The enabled value is stored as given and is not squeezed to 1: 7 reads back as 7.
    map->setTriggerEnabled(text("gate"), 7);
    EXPECT_EQ(map->triggers[2].enabled, 7);
    // A null name matches no trigger, so "well" keeps its 1.
    map->setTriggerEnabled(nullptr, 0);
    EXPECT_EQ(map->triggers[1].enabled, 1);

    EXPECT_EQ(map->triggerByName(text("well")), &map->triggers[1]);
    // Two triggers are named "gate"; the lookup by name returns the first in list order.
    EXPECT_EQ(map->triggerByName(text("gate")), &map->triggers[0]);
    EXPECT_EQ(map->triggerByName(text("moat")), nullptr);
    EXPECT_EQ(map->triggerByName(nullptr), nullptr);
}

TEST_F(MapTriggerTest, TeardownGivesBackTheNamesAndTheTables) {
    Map* map = Map::create(PuxPoint{4, 4}, nullptr);
    PuxString* name = PuxRetain(text("gate"));
    const uint32_t nameCount = name->retainCount();
    // The extra retain gives the record its own reference to the table, in the same way
    // mapTriggerRecord does for the name.
    Sprig::Value table = Sprig::Value::makeTable(Sprig::newTable());
    Sprig::retainValue(&table);
    MapTrigger record = mapTriggerRecord({0, 0}, {1, 1}, name);
    record.table = table;
    map->addTrigger(record);
    EXPECT_EQ(name->retainCount(), nameCount + 1);

    // After teardown the list is empty, so the id 1 that was handed out earlier is no longer
    // found.
    map->teardown();
    EXPECT_TRUE(map->triggers.empty());
    EXPECT_EQ(name->retainCount(), nameCount);
    EXPECT_EQ(map->triggerById(1), nullptr);
    // Gives back the test's own reference from the PuxRetain call before the record was built.
    PuxRelease(name);
}

} // namespace
