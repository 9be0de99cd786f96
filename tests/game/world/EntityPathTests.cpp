// Entities finding and walking paths through the map's frame at 1/60 s: which tiles a search may
// enter, the paths found, searches that start or end without a path, and walks that end early.
#include "tests/game/world/EntityTestSupport.h"

#include "game/world/AStar.h"
#include "sprig/vm/SprigTable.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// One frame of 1/60 s.
constexpr float PathFrame = 1.0f / 60.0f;

class EntityPathTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        useMap(Map::create(PuxPoint{12, 12}, nullptr));
    }
    // Each new map is made current so that entity calls act on it, which lets a test swap in a map
    // of another size.
    void useMap(Map* newMap) {
        map = newMap;
        Map::setCurrent(map);
    }
    // An entity standing on the centre of the tile.
    Entity* pathWalker(PuxPoint tile, uint32_t collisionBits = 0) {
        Entity* entity = entityMake("walker", 0, collisionBits);
        map->addEntity(entity);
        // putAt stands the entity on the tile's centre, so tile (2, 2) gives (2.5, 2.5).
        entity->putAt(tile);
        return entity;
    }
    void pathFrames(int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            PuxAutoreleaseScope pool;
            map->update(PathFrame);
        }
    }
    // Frames until the entity neither searches nor walks; false when that takes over 300.
    bool pathFramesUntilIdle(Entity* entity) {
        // 300 frames are five seconds of game time.
        for (int32_t i = 0; i < 300; i++) {
            if (entity->pathSearch == nullptr && entity->path == nullptr) return true;
            pathFrames(1);
        }
        return false;
    }
    // Points print with %g, so a path reads like "(3.5, 2.5)(4.5, 2.5)", and a null path prints
    // "none".
    static std::string pathText(const std::vector<PuxPoint>* path) {
        if (path == nullptr) return "none";
        std::string text;
        for (PuxPoint point : *path) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "(%g, %g)", double(point.x), double(point.y));
            text += buffer;
        }
        return text;
    }

    Map* map = nullptr;
};

TEST_F(EntityPathTest, SearchesStepOnlyWhereTheEntitysBitsAllow) {
    struct PassCase {
        uint32_t word;
        uint32_t collisionBits;
        bool passable;
    };
    // Only bits the entity is blocked by count. Water stops a water-blocked entity but not a
    // wall-blocked one, and any set quarter stops an entity blocked by a quarter, even a different
    // one.
    const PassCase cases[] = {
        {0, 0xFFFFFFFFu, true},
        {MapCollisionWater, MapCollisionWater, false},
        {MapCollisionWater, MapCollisionWall, true},
        // Walls and the no-path bit are left to the movement.
        {MapCollisionWall, MapCollisionWall, true},
        {MapCollisionNoPath, MapCollisionNoPath, true},
        // Any quarter stops an entity blocked by any quarter.
        {MapCollisionBlockTopRight, MapCollisionBlockBottomLeft, false},
        {MapCollisionBlockTopRight, MapCollisionWall, true},
    };
    Entity* entity = pathWalker({1, 1});
    for (const PassCase& c : cases) {
        // All bits of the tile are cleared before each case so that earlier words do not linger.
        map->setCollisionBits(0xFFFFFFFFu, {3, 3}, false);
        map->setCollisionBits(c.word, {3, 3}, true);
        entity->collisionBits = c.collisionBits;
        EXPECT_EQ(entity->pathPassable({3, 2}, {3, 3}), c.passable) << c.word << " " << c.collisionBits;
    }
    // A step off either edge of the 12 by 12 map is never passable.
    EXPECT_FALSE(entity->pathPassable({0, 0}, {-1, 0}));
    EXPECT_FALSE(entity->pathPassable({11, 0}, {12, 0}));
}

TEST_F(EntityPathTest, BlockedTilesShareABitWithTheMaskOrLieOutside) {
    map->setCollisionBits(MapCollisionWall, {3, 3}, true);
    // The point lies inside tile (3, 3), and the tile blocks when its bits share one with the
    // mask.
    EXPECT_TRUE(Entity::isTileBlocked({3.5f, 3.5f}, MapCollisionWall));
    EXPECT_FALSE(Entity::isTileBlocked({3.5f, 3.5f}, MapCollisionWater));
    EXPECT_FALSE(Entity::isTileBlocked({4.5f, 3.5f}, 0xFFFFFFFFu));
    // A point outside the map is blocked even for an empty mask.
    EXPECT_TRUE(Entity::isTileBlocked({-0.5f, 3.5f}, 0));
}

TEST_F(EntityPathTest, APathIsReadyInTheFirstFrameAndWalkedToItsEnd) {
    struct PathCase {
        PuxPoint goal;
        const char* path;
        PuxPoint firstWaypoint;
    };
    const PathCase cases[] = {
        {{5, 2}, "(3.5, 2.5)(4.5, 2.5)(5.5, 2.5)", {3.5f, 2.5f}},
        {{3, 2}, "(2.5, 2.5)(3.5, 2.5)", {2.5f, 2.5f}},
    };
    for (const PathCase& c : cases) {
        Entity* entity = pathWalker({2, 2});
        entity->pathTo(c.goal, 10);
        // pathTo creates the search at once, and for these short goals it finishes within the
        // first frame.
        ASSERT_NE(entity->pathSearch, nullptr);
        pathFrames(1);
        EXPECT_EQ(entity->pathSearch, nullptr);
        EXPECT_EQ(pathText(entity->path), c.path);
        // The waypoint is the path's first point, while pathIndex already points at the next one.
        EXPECT_EQ(entity->pathIndex, 1);
        EXPECT_EQ(entity->waypoint.x, c.firstWaypoint.x);
        EXPECT_EQ(entity->waypoint.y, c.firstWaypoint.y);

        ASSERT_TRUE(pathFramesUntilIdle(entity));
        // The walk ends within 0.11 of the goal's centre, which is about one frame's step.
        EXPECT_NEAR(entity->position.x, c.goal.x + 0.5f, 0.11f);
        EXPECT_NEAR(entity->position.y, c.goal.y + 0.5f, 0.11f);
        entity->remove();
    }
}

TEST_F(EntityPathTest, AskingAgainWhileSearchingRestartsTheSearchTowardTheNewGoal) {
    Entity* entity = pathWalker({1, 1});
    // Eighteen steps away: more than one frame's expansions.
    entity->pathTo({10, 10}, 30);
    pathFrames(1);
    AStar* search = entity->pathSearch;
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->searching);
    EXPECT_EQ(entity->path, nullptr);

    // A second request while the search runs reuses the same search object with the new goal
    // rather than making another.
    entity->pathTo({1, 4}, 30);
    EXPECT_EQ(entity->pathSearch, search);
    EXPECT_TRUE(search->searching);
    EXPECT_EQ(search->goalTile.x, 1);
    EXPECT_EQ(search->goalTile.y, 4);
    pathFrames(1);
    EXPECT_EQ(entity->pathSearch, nullptr);
    // From (1, 1) to (1, 4), the path runs straight down column 1.
    EXPECT_EQ(pathText(entity->path), "(1.5, 2.5)(1.5, 3.5)(1.5, 4.5)");
    ASSERT_TRUE(pathFramesUntilIdle(entity));
    EXPECT_NEAR(entity->position.x, 1.5f, 0.11f);
    EXPECT_NEAR(entity->position.y, 4.5f, 0.11f);
}

TEST_F(EntityPathTest, AWaterGoalIsNeverEnteredByAnEntityThatWaterBlocks) {
    // A small 8 by 5 map keeps the enclosed search short.
    useMap(Map::create(PuxPoint{8, 5}, nullptr));
    map->setCollisionBits(MapCollisionWater, {5, 2}, true);
    Entity* entity = pathWalker({2, 2}, MapCollisionWater);
    entity->pathTo({5, 2}, 10);
    ASSERT_TRUE(pathFramesUntilIdle(entity));
    // With no path found, the walker never leaves the centre of its tile.
    EXPECT_EQ(entity->path, nullptr);
    EXPECT_EQ(entity->position.x, 2.5f);
    EXPECT_EQ(entity->position.y, 2.5f);
    // The enclosed search ran dry rather than too deep.
    EXPECT_FALSE(mapWorldLogged("A* too deep"));
}

TEST_F(EntityPathTest, AGoalBeyondTheLimitStartsNoSearchAndKeepsTheWalk) {
    Entity* entity = pathWalker({2, 2});
    // (9, 2) is 7 steps from (2, 2), past the limit of 3, so no search starts. A not-a-number goal
    // is refused as well.
    entity->pathTo({9, 2}, 3);
    EXPECT_EQ(entity->pathSearch, nullptr);
    entity->pathTo({NAN, 2}, 3);
    EXPECT_EQ(entity->pathSearch, nullptr);

    // A walk given directly is left in place by the refused request, with its end still at the
    // last point.
    entity->followPath(new std::vector<PuxPoint>{{3.5f, 2.5f}, {3.5f, 3.5f}});
    entity->pathTo({9, 9}, 3);
    EXPECT_EQ(entity->pathSearch, nullptr);
    EXPECT_EQ(pathText(entity->path), "(3.5, 2.5)(3.5, 3.5)");
    EXPECT_EQ(entity->pathEnd.y, 3.5f);
}

TEST_F(EntityPathTest, AFrontierBeyondTheLimitEndsTheSearchWithTheWarning) {
    // A wall across the way: going round it takes the frontier 11 steps from the goal.
    for (int32_t y = 0; y < 12; y++)
        if (y != 11) map->setCollisionBits(MapCollisionOutside, {6, float(y)}, true);
    Entity* entity = pathWalker({4, 2});
    // The detour around the wall takes the frontier past the limit of 10, so the search gives up
    // with the logged warning and no path.
    entity->pathTo({8, 2}, 10);
    ASSERT_TRUE(pathFramesUntilIdle(entity));
    EXPECT_EQ(entity->path, nullptr);
    EXPECT_TRUE(mapWorldLogged("A* too deep csf="));
}

TEST_F(EntityPathTest, AWaypointThatBecomesBlockedEndsTheWalk) {
    Entity* entity = pathWalker({2, 2}, MapCollisionWall);
    entity->pathTo({6, 2}, 10);
    pathFrames(1);
    ASSERT_NE(entity->path, nullptr);
    // The wall goes onto a tile of the path after the path was found.
    map->setCollisionBits(MapCollisionWall, {4, 2}, true);
    ASSERT_TRUE(pathFramesUntilIdle(entity));
    // The walk stops at (3.5, 2.5), the tile before the new wall, with its vector cleared.
    EXPECT_NEAR(entity->position.x, 3.5f, 0.11f);
    EXPECT_EQ(entity->vector.x, 0);

    // A direct command ends a walk too.
    map->setCollisionBits(MapCollisionWall, {4, 2}, false);
    entity->pathTo({6, 2}, 10);
    pathFrames(1);
    ASSERT_NE(entity->path, nullptr);
    // A direct move drops the path at once, before any frame runs.
    entity->moveVector({0, 1}, EntityEndlessMove);
    EXPECT_EQ(entity->path, nullptr);
}

TEST_F(EntityPathTest, TilesTouchedOnAWalkAreReportedOnlyWhenAskedFor) {
    mapWorldExec("collided <- 0");
    // This receiveCollide only counts its calls in a global.
    const Sprig::Value collide = mapWorldExec("return function(word) { ::collided += 1 }");
    // A wall beside the way that a wide walker brushes against.
    map->setCollisionBits(MapCollisionWall, {4, 3}, true);
    // The same walk runs once with collideWhilePathing off and once with it on.
    for (uint8_t whilePathing : {0, 1}) {
        Entity* entity = pathWalker({2, 2}, MapCollisionWall);
        // The callback is set on the bound table before any frame runs.
        Sprig::tableSet(entity->boundValue.table(), ScriptKey.receiveCollide, &collide);
        // At size 0.7, the walker along row 2 brushes the wall at (4, 3).
        entity->size = 0.7f;
        entity->collideWhilePathing = whilePathing;
        mapWorldExec("collided = 0");
        entity->pathTo({6, 2}, 10);
        ASSERT_TRUE(pathFramesUntilIdle(entity));
        // Collisions are reported only when the flag is set, and the walk reaches (6.5, 2.5)
        // either way.
        EXPECT_EQ(entityGlobalInt("collided") > 0, whilePathing == 1);
        EXPECT_NEAR(entity->position.x, 6.5f, 0.11f);
        entity->remove();
    }
}

} // namespace
