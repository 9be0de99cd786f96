// Entities on maps: joining and leaving a map, the grid cell an entity is linked in, the update
// order with its early exits, and the searches for entities near a point.
#include "tests/game/world/EntityTestSupport.h"

#include "engine/foundation/PuxList.h"
#include "game/world/GridMarker.h"

#include <functional>
#include <vector>

namespace {

using EntityMapTest = EntityWorldTest;

// One frame at sixty frames a second, the step every map update in these tests takes.
constexpr float entityMapFrame = 1.0f / 60.0f;

// Copies the map's entity list in the order it iterates; the tests below use it as the update
// order, and a probe run at 546 shows updates follow it.
std::vector<Entity*> entityMapUpdateOrder(Map* map) {
    std::vector<Entity*> order;
    for (Entity* entity : *map->entities)
        order.push_back(entity);
    return order;
}

// Starts at the cell's head marker's next, so the cell itself is left out; each entity linked in
// that cell follows in chain order, and an empty cell gives an empty list.
std::vector<GridMarker*> entityMapCellList(Map* map, PuxPoint point) {
    std::vector<GridMarker*> list;
    for (GridMarker* marker = map->cellAt(point)->next; marker != nullptr; marker = marker->next)
        list.push_back(marker);
    return list;
}

// An entity whose update runs a test's action and notes the order of updates.
class EntityMapProbe : public Entity {
public:
    // Notes itself before running the action, so an action that stops the loop still leaves its
    // own entity in the record.
    void update(float) override {
        updates.push_back(this);
        if (action) action();
    }
    // Shared by every probe, so each test clears it before the update it checks.
    static inline std::vector<Entity*> updates;
    std::function<void()> action;
};

// The probe gets no position, so it joins the map's lists without being linked in a grid cell.
EntityMapProbe* entityMapProbeOn(Map* map) {
    auto* probe = PuxNew<EntityMapProbe>();
    map->addEntity(probe);
    return probe;
}

TEST_F(EntityMapTest, JoiningAMapListsTheEntityAndPlacingLinksItInItsCell) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Entity* first = entityMake("first");
    Entity* second = entityMake("second");
    map->addEntity(first);
    map->addEntity(second);
    // Adding the same entity again leaves a single entry, so both lists stay first, second.
    map->addEntity(first);
    EXPECT_EQ(first->map, map);
    EXPECT_EQ(entityMapUpdateOrder(map), (std::vector<Entity*>{first, second}));
    EXPECT_EQ(map->placedEntities, (std::vector<Entity*>{first, second}));
    // Not linked until placed.
    EXPECT_EQ(first->previous, nullptr);

    // Both positions truncate to cell (2, 3).
    first->setPosition(PuxPoint{2.5f, 3.5f});
    second->setPosition(PuxPoint{2.2f, 3.9f});
    // Second's 3.9 sorts ahead of first's 3.5, so the chain runs from the larger sort value down.
    EXPECT_EQ(entityMapCellList(map, PuxPoint{2, 3}), (std::vector<GridMarker*>{second, first}));
    // A set z-sort replaces the y as the sort value; 4.0 beats second's 3.9 and moves first to the
    // head.
    first->setZSort(4.0f);
    EXPECT_FLOAT_EQ(first->sortValue(), 4.0f);
    EXPECT_EQ(entityMapCellList(map, PuxPoint{2, 3}), (std::vector<GridMarker*>{first, second}));
    // The move unlinks second from (2, 3) and links it at the head of (5, 0).
    second->setPosition(PuxPoint{5.5f, 0.5f});
    EXPECT_EQ(entityMapCellList(map, PuxPoint{2, 3}), (std::vector<GridMarker*>{first}));
    EXPECT_EQ(entityMapCellList(map, PuxPoint{5, 0}), (std::vector<GridMarker*>{second}));
}

TEST_F(EntityMapTest, MovingToAnotherMapLeavesTheFirstOneWhole) {
    Map* meadow = Map::create(PuxPoint{6, 6}, nullptr);
    Map* cave = Map::create(PuxPoint{6, 6}, nullptr);
    Entity* a = entityMakeOn(meadow, "a", PuxPoint{1.5f, 1.5f});
    Entity* b = entityMakeOn(meadow, "b", PuxPoint{1.5f, 1.5f});
    Entity* c = entityMakeOn(meadow, "c", PuxPoint{1.5f, 1.5f});

    // Joining the cave takes b out of the meadow's update list, placed list and cell chain,
    // leaving a and c in their order.
    cave->addEntity(b);
    EXPECT_EQ(b->map, cave);
    EXPECT_EQ(entityMapUpdateOrder(meadow), (std::vector<Entity*>{a, c}));
    EXPECT_EQ(meadow->placedEntities, (std::vector<Entity*>{a, c}));
    // The three shared a position, so the later-linked c leads the chain; a stays behind it once b
    // is cut out.
    EXPECT_EQ(entityMapCellList(meadow, PuxPoint{1, 1}), (std::vector<GridMarker*>{c, a}));
    EXPECT_EQ(entityMapUpdateOrder(cave), (std::vector<Entity*>{b}));
    b->setPosition(PuxPoint{4.5f, 4.5f});
    EXPECT_EQ(entityMapCellList(cave, PuxPoint{4, 4}), (std::vector<GridMarker*>{b}));

    // An entity the registry no longer holds lives through the move.
    Entity::unregisterId(c->id);
    cave->addEntity(c);
    EXPECT_EQ(c->map, cave);
    EXPECT_EQ(entityMapUpdateOrder(cave), (std::vector<Entity*>{b, c}));
}

TEST_F(EntityMapTest, RemovingAndUnlinkingKeepTheOthersInOrder) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Entity* a = entityMakeOn(map, "a", PuxPoint{1.5f, 1.5f});
    Entity* b = entityMakeOn(map, "b", PuxPoint{1.5f, 1.5f});
    Entity* c = entityMakeOn(map, "c", PuxPoint{1.5f, 1.5f});

    // Unlinking drops b from the placed list and the cell chain but leaves it in the update list.
    map->unlinkEntity(b);
    EXPECT_EQ(map->placedEntities, (std::vector<Entity*>{a, c}));
    EXPECT_EQ(entityMapUpdateOrder(map), (std::vector<Entity*>{a, b, c}));
    EXPECT_EQ(entityMapCellList(map, PuxPoint{1, 1}), (std::vector<GridMarker*>{c, a}));

    // Removing takes a out of all three.
    map->removeEntity(a);
    EXPECT_EQ(entityMapUpdateOrder(map), (std::vector<Entity*>{b, c}));
    EXPECT_EQ(map->placedEntities, (std::vector<Entity*>{c}));
    EXPECT_EQ(entityMapCellList(map, PuxPoint{1, 1}), (std::vector<GridMarker*>{c}));
}

TEST_F(EntityMapTest, BrokenGridLinkIsReportedAndLeftAlone) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Entity* entity = entityMakeOn(map, "loose", PuxPoint{1.5f, 1.5f});
    // Breaks the links by hand: no previous, and a next that points at another cell's head.
    entity->previous = nullptr;
    entity->next = map->cellAt(PuxPoint{4, 4});
    mapWorldClearLog();
    map->unlinkEntity(entity);
    EXPECT_TRUE(mapWorldLogged("Entity loose not connected on grid correctly"));
    // Empties cell (1, 1)'s chain, which still leads to the entity whose links the test broke.
    map->cellAt(PuxPoint{1, 1})->next = nullptr;
}

TEST_F(EntityMapTest, AnEntityThatEndsWhileLinkedLeavesItsCellWhole) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Entity* a = entityMake("a");
    Entity* b = entityMake("b");
    Entity* c = entityMake("c");
    for (Entity* entity : {a, b, c}) {
        entity->position = PuxPoint{1.5f, 1.5f};
        // Linked straight into the cell without joining the map.
        map->linkOnGrid(entity);
    }
    // After the drain, dropping an id from the registry ends that entity, and the chain closes
    // over the gap it leaves.
    PuxAutoreleasePoolDrain();
    Entity::unregisterId(b->id);
    EXPECT_EQ(entityMapCellList(map, PuxPoint{1, 1}), (std::vector<GridMarker*>{c, a}));
    Entity::unregisterId(a->id);
    EXPECT_EQ(entityMapCellList(map, PuxPoint{1, 1}), (std::vector<GridMarker*>{c}));
}

TEST_F(EntityMapTest, MoveToFrontMakesTheEntityUpdateFirst) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Map::setCurrent(map);
    EntityMapProbe* a = entityMapProbeOn(map);
    EntityMapProbe* b = entityMapProbeOn(map);
    EntityMapProbe* c = entityMapProbeOn(map);
    EntityMapProbe::updates.clear();
    map->update(entityMapFrame);
    EXPECT_EQ(EntityMapProbe::updates, (std::vector<Entity*>{a, b, c}));

    // Only the update order changes; the placed list keeps a, b, c.
    map->moveToFrontOfUpdate(c);
    EntityMapProbe::updates.clear();
    map->update(entityMapFrame);
    EXPECT_EQ(EntityMapProbe::updates, (std::vector<Entity*>{c, a, b}));
    EXPECT_EQ(map->placedEntities, (std::vector<Entity*>{a, b, c}));
}

TEST_F(EntityMapTest, AnUpdateThatChangesTheCurrentMapEndsTheEntityLoopOnly) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Map* next = Map::create(PuxPoint{6, 6}, nullptr);
    Map::setCurrent(map);
    EntityMapProbe* a = entityMapProbeOn(map);
    EntityMapProbe* b = entityMapProbeOn(map);
    entityMapProbeOn(map);
    // Changing the current map from b's update stops the entity loop, so c is never updated.
    b->action = [next] { Map::setCurrent(next); };
    map->animatedTileCount = 1;
    map->animatedTiles[0] = MapAnimatedTile{};
    map->animatedTiles[0].frames[0] = 1;
    map->animatedTiles[0].frames[1] = 2;
    // A negative time to the next change makes the tile due on this update, so its frame shows
    // whether the tile step ran.
    map->animatedTiles[0].nextChange = -1.0f;

    EntityMapProbe::updates.clear();
    map->update(entityMapFrame);
    EXPECT_EQ(EntityMapProbe::updates, (std::vector<Entity*>{a, b}));
    // The rest of the frame still ran.
    EXPECT_EQ(map->animatedTiles[0].frame, 1);
}

TEST_F(EntityMapTest, AnUpdateThatTearsTheMapDownEndsTheWholeUpdate) {
    Map* map = Map::create(PuxPoint{6, 6}, nullptr);
    Map::setCurrent(map);
    EntityMapProbe* a = entityMapProbeOn(map);
    entityMapProbeOn(map);
    // Tearing the map down from a's update stops the whole update, so the second probe and the
    // tile step are skipped.
    a->action = [map] { map->teardown(); };
    map->animatedTileCount = 1;
    map->animatedTiles[0] = MapAnimatedTile{};
    map->animatedTiles[0].frames[0] = 1;
    map->animatedTiles[0].frames[1] = 2;
    map->animatedTiles[0].nextChange = -1.0f;

    EntityMapProbe::updates.clear();
    // Whatever the update prints is captured and dropped.
    testing::internal::CaptureStdout();
    map->update(entityMapFrame);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(EntityMapProbe::updates, (std::vector<Entity*>{a}));
    EXPECT_EQ(map->animatedTiles[0].frame, 0);
}

TEST_F(EntityMapTest, FindEntitiesAddsTheSquaresOfSizeAndRadius) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    Entity* near = entityMakeOn(map, "near", PuxPoint{3.4f, 2.0f});
    Entity* far = entityMakeOn(map, "far", PuxPoint{3.6f, 2.0f});
    Entity* removed = entityMakeOn(map, "removed", PuxPoint{3.0f, 2.0f});
    Entity* disabled = entityMakeOn(map, "disabled", PuxPoint{3.0f, 2.0f});
    // At distance 0 from the point, removed and disabled entities are still skipped by the search.
    removed->remove();
    disabled->disabled = 1;

    std::vector<Entity*> found;
    // Radius 0: 0.25 ≥ 0.16 for the entity 0.4 away, not for the one 0.6 away.
    map->findEntities(PuxPoint{3, 2}, 0, [&](Entity* entity) { found.push_back(entity); });
    EXPECT_EQ(found, (std::vector<Entity*>{near}));

    // 0.25 + 0.16 ≥ 0.36 takes both; at 0.7 the far one is out, though (s + R)² would reach it.
    found.clear();
    map->findEntities(PuxPoint{3, 2}, 0.4f, [&](Entity* entity) { found.push_back(entity); });
    EXPECT_EQ(found, (std::vector<Entity*>{near, far}));
    found.clear();
    // At 0.7, d² is 0.49, above 0.25 + 0.16 = 0.41, while (0.5 + 0.4)² = 0.81 would still cover
    // it.
    far->setPosition(PuxPoint{3.7f, 2.0f});
    map->findEntities(PuxPoint{3, 2}, 0.4f, [&](Entity* entity) { found.push_back(entity); });
    EXPECT_EQ(found, (std::vector<Entity*>{near}));
}

TEST_F(EntityMapTest, FindEntitiesStopsWhenACallTearsTheMapDown) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    for (const char* key : {"a", "b", "c"})
        entityMakeOn(map, key, PuxPoint{1, 1});
    int calls = 0;
    testing::internal::CaptureStdout();
    // The first call tears the map down, and the search makes no further call for the two other
    // entities.
    map->findEntities(PuxPoint{1, 1}, 1, [&](Entity*) {
        calls++;
        map->teardown();
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(calls, 1);
}

TEST_F(EntityMapTest, EntityNearKeepsTheFrontmostByTheTruncatedKeptValue) {
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    Entity* first = entityMakeOn(map, "first", PuxPoint{2, 3.7f});
    Entity* second = entityMakeOn(map, "second", PuxPoint{2, 3.5f});
    // Both within 2s × 2R = 1 of the point.
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f}, 1, nullptr), second);
    // Passing second as the third argument gives first instead.
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f}, 1, second), first);

    // A set z-sort stands for the y position; 4.2 is above the kept 4.9 truncated to 4, 3.9 is not.
    first->setZSort(4.9f);
    second->setZSort(4.2f);
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f}, 1, nullptr), second);
    second->setZSort(3.9f);
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f}, 1, nullptr), first);

    // 2s × 2R: radius 0.1 reaches d² ≤ 0.2 only.
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f + 0.44f}, 0.1f, nullptr), first);
    // First is 0.45 away, d² 0.2025 just over 0.2, and second is farther, so nothing is found.
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.7f + 0.45f}, 0.1f, nullptr), nullptr);
    first->disabled = 1;
    // A disabled entity is passed over, leaving second.
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f}, 1, nullptr), second);
    // Radius 0 reaches nothing here: second, 0.1 away, still has d² 0.01 above 0.
    EXPECT_EQ(map->entityNear(PuxPoint{2, 3.6f}, 0, nullptr), nullptr);
}

} // namespace
