// Spatial queries on the current map: the forward cone and its three queries, the fog flag, line
// of sight, the neighbour probe, the walk in a direction and the sweep.
#include "tests/game/world/EntityTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Default type bit for placed entities and the query mask most tests use.
constexpr uint32_t QueryTestType = 0x1;
// Centre of tile (10, 10) on a 20 by 20 map, so every direction has room for the distances used.
const PuxPoint QueryTestOrigin{10.5f, 10.5f};

// Fixture with a 20 by 20 map made current, since the queries under test read the current map.
class EntityQueryTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        map = Map::create(PuxPoint{20, 20}, nullptr);
        Map::setCurrent(map);
    }

    // An awake entity of the type on the current map.
    Entity* queryPlace(const char* key, PuxPoint point, uint32_t typeBits = QueryTestType) {
        // The type bits are replaced, and the entity is woken because sleeping entities are left
        // out of the forward queries.
        Entity* entity = entityMakeOn(map, key, point);
        entity->typeBits = typeBits;
        entity->awake = 1;
        return entity;
    }
    // The point at the distance and angle (degrees from +y toward +x) from the origin.
    static PuxPoint queryAt(float angle, float distance) {
        // Converts degrees to radians. Sine drives x and cosine drives y, so 0 degrees points to
        // +y and 90 to +x. For example, queryAt(90, 3) is (13.5, 10.5).
        const float radians = angle / 57.295776f;
        return PuxPoint{QueryTestOrigin.x + distance * std::sin(radians),
                        QueryTestOrigin.y + distance * std::cos(radians)};
    }
    // Collects the entities in the order findForward passes them to its callback.
    static std::vector<Entity*> queryForward(int32_t direction, float distance, int32_t cone, uint32_t bits) {
        std::vector<Entity*> found;
        Entity::findForward(QueryTestOrigin, direction, distance, cone, bits,
                            [&](Entity* entity) { found.push_back(entity); });
        return found;
    }

    Map* map = nullptr;
};

// Angles run from +y (0) to +x (90), -y (180) and -x (270); the diagonal (1, 1) gives 45.
TEST_F(EntityQueryTest, AnglesRunFromBackTowardRight) {
    const struct {
        PuxPoint to;
        float angle;
    } cases[] = {{{0, 1}, 0}, {{1, 0}, 90}, {{0, -1}, 180}, {{-1, 0}, 270}, {{1, 1}, 45}};
    for (const auto& c : cases)
        EXPECT_NEAR(GameAngleBetween(PuxPoint{0, 0}, c.to), c.angle, 1e-3) << c.to.x << "," << c.to.y;
}

// The cone is centred on the direction, with half its width on each side: a 90 cone at 0 takes 40
// but not 50, and a 10 cone at 90 takes 94 but not 97. At 350 it wraps, taking 20 and 310.
// Direction -270 behaves as 90. An entity 0.8 away is found straight behind, while one 7 away lies
// past the distance of 6.
TEST_F(EntityQueryTest, TheConeHoldsWhatLiesAroundItsDirection) {
    const struct {
        int32_t direction;
        int32_t cone;
        float angle;
        float distance;
        bool found;
    } cases[] = {
        {0, 90, 40, 5, true},    {0, 90, 50, 5, false}, {350, 90, 20, 5, true}, {350, 90, 310, 5, true},
        {180, 90, 180, 5, true}, {90, 90, 0, 5, false}, {0, 360, 180, 5, true}, {0, 90, 180, 0.8f, true},
        {0, 90, 0, 7, false},    {90, 10, 94, 5, true}, {90, 10, 97, 5, false}, {-270, 90, 90, 5, true},
    };
    for (const auto& c : cases) {
        Entity* target = queryPlace("target", queryAt(c.angle, c.distance));
        const std::string label = std::to_string(c.direction) + "/" + std::to_string(c.cone) + " at " +
                                  std::to_string(c.angle) + "," + std::to_string(c.distance);
        // All three forward queries must agree: one entity found, or none.
        EXPECT_EQ(queryForward(c.direction, 6, c.cone, QueryTestType).size(), c.found ? 1u : 0u) << label;
        EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, c.direction, 6, c.cone, QueryTestType),
                  c.found ? target : nullptr)
            << label;
        std::vector<Entity*> sorted;
        EXPECT_EQ(Entity::findForwardSorted(QueryTestOrigin, c.direction, 6, c.cone, QueryTestType, &sorted),
                  c.found ? 1 : 0)
            << label;
        // The target is removed so that the next case starts with an empty map.
        map->removeEntity(target);
    }
}

// Mask 0x2 matches near (0x3) and far (0x2). The sleeping and disabled entities are skipped even
// though they share the bit, and other (0x4) shares no bit.
TEST_F(EntityQueryTest, EligibilityNeedsAwakeEnabledAndASharedTypeBit) {
    Entity* near = queryPlace("near", queryAt(0, 2), 0x3);
    Entity* far = queryPlace("far", queryAt(10, 4), 0x2);
    Entity* asleep = queryPlace("asleep", queryAt(0, 3), 0x2);
    asleep->awake = 0;
    Entity* disabled = queryPlace("disabled", queryAt(0, 1.5f), 0x2);
    disabled->disabled = 1;
    queryPlace("other", queryAt(0, 2.5f), 0x4);

    // near before far is both their creation order and their distance order.
    EXPECT_EQ(queryForward(0, 10, 90, 0x2), (std::vector<Entity*>{near, far}));
    std::vector<Entity*> sorted;
    EXPECT_EQ(Entity::findForwardSorted(QueryTestOrigin, 0, 10, 90, 0x2, &sorted), 2);
    EXPECT_EQ(sorted, (std::vector<Entity*>{near, far}));
    EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, 0, 10, 90, 0x2), near);
    EXPECT_EQ(queryForward(0, 10, 90, 0x8).size(), 0u);
}

// nearer and twin mirror each other across x = 10.5, so both are sqrt(5), about 2.24, from the
// origin, while farther is at 5. Nearest keeps nearer, the one made first; once it is removed,
// twin is returned.
TEST_F(EntityQueryTest, SortedQueryOrdersByDistanceAndNearestKeepsTheEarlierOfEqualOnes) {
    Entity* farther = queryPlace("farther", queryAt(10, 5));
    // Mirror images: exactly the same distance.
    Entity* nearer = queryPlace("nearer", PuxPoint{QueryTestOrigin.x - 1, QueryTestOrigin.y + 2});
    Entity* twin = queryPlace("twin", PuxPoint{QueryTestOrigin.x + 1, QueryTestOrigin.y + 2});
    std::vector<Entity*> sorted;
    EXPECT_EQ(Entity::findForwardSorted(QueryTestOrigin, 0, 8, 90, QueryTestType, &sorted), 3);
    // Checked before indexing sorted[2].
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[2], farther);
    EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, 0, 8, 90, QueryTestType), nearer);
    map->removeEntity(nearer);
    EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, 0, 8, 90, QueryTestType), twin);
}

// A fogged tile hides its entity from both queries unless EntityQueryIncludeFogged is set
// alongside a real type bit.
TEST_F(EntityQueryTest, FoggedTilesHideEntitiesUnlessTheBitsAskForThem) {
    Entity* hidden = queryPlace("hidden", queryAt(0, 3));
    map->orTile(7, hidden->position, MapCollisionFog);
    const uint32_t withFog = QueryTestType | EntityQueryIncludeFogged;
    EXPECT_EQ(queryForward(0, 5, 90, QueryTestType).size(), 0u);
    EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, 0, 5, 90, QueryTestType), nullptr);
    EXPECT_EQ(queryForward(0, 5, 90, withFog), (std::vector<Entity*>{hidden}));
    EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, 0, 5, 90, withFog), hidden);
    // The flag alone is no type bit.
    EXPECT_EQ(queryForward(0, 5, 90, EntityQueryIncludeFogged).size(), 0u);
}

// The wall tile (10, 12) lies between the origin and behind at (10.5, 13.5). The plain and sorted
// queries drop behind, while findForwardNearest still returns it.
TEST_F(EntityQueryTest, OnlyTheNearestQueryLooksBehindWalls) {
    Entity* behind = queryPlace("behind", PuxPoint{QueryTestOrigin.x, QueryTestOrigin.y + 3});
    map->setCollisionBits(MapCollisionWall, PuxPoint{10, 12}, true);
    std::vector<Entity*> sorted;
    EXPECT_EQ(queryForward(0, 5, 90, QueryTestType).size(), 0u);
    EXPECT_EQ(Entity::findForwardSorted(QueryTestOrigin, 0, 5, 90, QueryTestType, &sorted), 0);
    EXPECT_EQ(Entity::findForwardNearest(QueryTestOrigin, 0, 5, 90, QueryTestType), behind);
}

// The start tile is not tested, and neither are tiles beside the walk such as (2, 0) and (0, 1). A
// NoDrop bit outside the wall mask does not block.
TEST_F(EntityQueryTest, LineOfSightTestsTheTilesAfterTheStartUpToTheEnd) {
    // From (0, 0) to (3, 1) the walk visits (1, 0), (1, 1), (2, 1) and (3, 1).
    const struct {
        PuxPoint blocked;
        uint32_t word;
        bool sight;
    } cases[] = {
        {{1, 0}, MapCollisionWall, false}, {{1, 1}, MapCollisionWall, false},
        {{2, 1}, MapCollisionWall, false}, {{3, 1}, MapCollisionWall, false},
        {{0, 0}, MapCollisionWall, true},  {{2, 0}, MapCollisionWall, true},
        {{0, 1}, MapCollisionWall, true},  {{1, 1}, MapCollisionNoDrop, true},
    };
    for (const auto& c : cases) {
        // Every collision bit on the 4 by 2 patch is cleared so that each case has exactly one set
        // tile.
        for (int32_t x = 0; x < 4; x++)
            for (int32_t y = 0; y < 2; y++)
                map->setCollisionBits(~0u, PuxPoint{float(x), float(y)}, false);
        map->setCollisionBits(c.word, c.blocked, true);
        EXPECT_EQ(Map::hasLineOfSight(PuxPoint{0, 0}, PuxPoint{3, 1}, MapCollisionWall), c.sight)
            << c.blocked.x << "," << c.blocked.y;
    }
}

// Both points inside the wall tile see each other, and a line that starts in that tile is not
// blocked by it, since the start tile is not tested. The viewer's line along row 4 crosses wall
// tile (4, 4), while its line along column 2 does not.
TEST_F(EntityQueryTest, LineOfSightWithinATileAndTowardTheOutside) {
    map->setCollisionBits(MapCollisionWall, PuxPoint{4, 4}, true);
    EXPECT_TRUE(Map::hasLineOfSight(PuxPoint{4.2f, 4.3f}, PuxPoint{4.9f, 4.8f}, MapCollisionWall));
    EXPECT_TRUE(Map::hasLineOfSight(PuxPoint{4.5f, 4.5f}, PuxPoint{7.5f, 4.5f}, MapCollisionWall));
    // Outside words are negative and block whatever the mask.
    EXPECT_FALSE(Map::hasLineOfSight(PuxPoint{18.5f, 5.5f}, PuxPoint{22.5f, 5.5f}, 0));
    // A NaN end point gives no sight.
    EXPECT_FALSE(Map::hasLineOfSight(PuxPoint{1.5f, 1.5f}, PuxPoint{NAN, 2}, MapCollisionWall));
    Entity* viewer = queryPlace("viewer", PuxPoint{2.5f, 4.5f});
    EXPECT_FALSE(viewer->hasLineOfSightTo(PuxPoint{6.5f, 4.5f}, MapCollisionWall));
    EXPECT_TRUE(viewer->hasLineOfSightTo(PuxPoint{2.5f, 8.5f}, MapCollisionWall));
}

// Mask 0x2 matches up (0x2) and later left (0x6). Once left is placed it is returned before up,
// and disabling it brings up back. A null entity gives null.
TEST_F(EntityQueryTest, AdjacentProbesRightLeftUpDown) {
    Entity* centre = queryPlace("centre", PuxPoint{5.5f, 5.5f});
    Entity* up = queryPlace("up", PuxPoint{5.5f, 6.5f}, 0x2);
    EXPECT_EQ(Entity::findAdjacent(centre, 0x2), up);
    EXPECT_EQ(Entity::findAdjacent(centre, 0x4), nullptr);
    Entity* left = queryPlace("left", PuxPoint{4.5f, 5.5f}, 0x6);
    EXPECT_EQ(Entity::findAdjacent(centre, 0x2), left);
    left->disabled = 1;
    EXPECT_EQ(Entity::findAdjacent(centre, 0x2), up);
    EXPECT_EQ(Entity::findAdjacent(nullptr, 0x2), nullptr);
}

// The walker is at (1.5, 5.5) and NoDrop marks tile (6, 5). Right stops at that tile's centre,
// 6.5. Left and back run to the first centre outside the map, -0.5 and 20.5. Front with left steps
// diagonally and stops when x reaches -0.5, with y at 3.5. Direction 0, and left with right, leave
// the walker where it is.
TEST_F(EntityQueryTest, WalkInADirectionStopsAtTheFirstMarkedTile) {
    Entity* walker = queryPlace("walker", PuxPoint{1.5f, 5.5f});
    map->setCollisionBits(MapCollisionNoDrop, PuxPoint{6, 5}, true);
    // A null callback means only marked tiles and the map edge stop the walk.
    const Sprig::Value none = Sprig::Value::makeNull();
    const struct {
        int32_t direction;
        PuxPoint end;
    } cases[] = {
        {EntityDirectionLeft, {-0.5f, 5.5f}},
        {EntityDirectionRight, {6.5f, 5.5f}},
        {EntityDirectionBack, {1.5f, 20.5f}},
        {EntityDirectionFront | EntityDirectionLeft, {-0.5f, 3.5f}},
        {0, {1.5f, 5.5f}},
        {EntityDirectionLeft | EntityDirectionRight, {1.5f, 5.5f}},
    };
    for (const auto& c : cases) {
        const PuxPoint end = Entity::findInDirection(walker, c.direction, none);
        EXPECT_EQ(end.x, c.end.x) << c.direction;
        EXPECT_EQ(end.y, c.end.y) << c.direction;
    }
}

TEST_F(EntityQueryTest, WalkInADirectionStopsWhereTheCallbackSays) {
    Entity* walker = queryPlace("walker", PuxPoint{1.5f, 5.5f});
    Entity* met = queryPlace("met", PuxPoint{3.5f, 5.5f});
    // Small enough that the step before it does not reach it yet.
    met->size = 0.2f;
    mapWorldExec("met <- null\n"
                 "function stopAll(e) { ::met = e; return 1 }\n"
                 "function stopNone(e) { return 0 }\n");
    // stopAll returns 1 for the first entity it is given, so the walk ends at met's position, 3.5.
    // stopNone returns 0 and the walk runs on to the edge at 20.5.
    const PuxPoint stopped =
        Entity::findInDirection(walker, EntityDirectionRight, mapWorldExec("return stopAll"));
    EXPECT_EQ(stopped.x, 3.5f);
    // The callback was given met's table, as its _id shows.
    EXPECT_EQ(mapWorldExec("return ::met._id").intValue(), met->id);
    const PuxPoint passed =
        Entity::findInDirection(walker, EntityDirectionRight, mapWorldExec("return stopNone"));
    EXPECT_EQ(passed.x, 20.5f);
}

// right and left are 3 away at 90 and 270, and back is 5 away at 0. The ranges 300 to 100 and -60
// to 100 both wrap through 0. 405 to 495 acts as 45 to 135, and 0 to 0 covers the whole circle.
// The band from 4 to 6 keeps only back. Results come in creation order here.
TEST_F(EntityQueryTest, SweepTakesAnAngleRangeAndADistanceBand) {
    Entity* right = queryPlace("right", queryAt(90, 3));
    Entity* left = queryPlace("left", queryAt(270, 3));
    Entity* back = queryPlace("back", queryAt(0, 5));
    const struct {
        float from, to, minimum, maximum;
        std::vector<Entity*> found;
    } cases[] = {
        {45, 135, 0, 10, {right}}, {300, 100, 0, 10, {right, back}}, {0, 0, 0, 10, {right, left, back}},
        {0, 0, 4, 6, {back}},      {-60, 100, 0, 10, {right, back}}, {405, 495, 0, 10, {right}},
    };
    for (const auto& c : cases) {
        std::vector<Entity*> found;
        Entity::sweep(QueryTestOrigin, c.from, c.to, c.minimum, c.maximum, QueryTestType,
                      [&](Entity* entity) { found.push_back(entity); });
        EXPECT_EQ(found, c.found) << c.from << ".." << c.to;
    }
    // Wall tile (11, 10) lies between the origin and right at (13.5, 10.5), so the sweep drops
    // right.
    map->setCollisionBits(MapCollisionWall, PuxPoint{11, 10}, true);
    std::vector<Entity*> found;
    Entity::sweep(QueryTestOrigin, 0, 0, 0, 10, QueryTestType,
                  [&](Entity* entity) { found.push_back(entity); });
    EXPECT_EQ(found, (std::vector<Entity*>{left, back}));
}

} // namespace
