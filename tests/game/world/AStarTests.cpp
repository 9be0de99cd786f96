// The incremental tile search on its own, over passability callables: the paths it builds, the
// order in which it breaks ties, its budget of ten expansions per call, and how it fails.
#include "game/world/AStar.h"

#include "engine/foundation/PuxLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> aStarLog;

class AStarTest : public ::testing::Test {
protected:
    void SetUp() override {
        aStarLog.clear();
        PuxLogSetListener([](int32_t, const char* text) { aStarLog.push_back(text); });
        search = PuxNewKept<AStar>();
    }
    void TearDown() override {
        PuxRelease(search);
        PuxLogSetListener(nullptr);
    }

    // Calls search until it reports the end; the number of calls it took, or -1 after 100.
    int32_t aStarRunToEnd() {
        for (int32_t calls = 1; calls <= 100; calls++)
            if (search->search()) return calls;
        return -1;
    }

    AStar* search = nullptr;
};

bool aStarOpen(PuxPoint, PuxPoint) {
    return true;
}

std::string aStarPathText(const std::vector<PuxPoint>& path) {
    std::string text;
    for (PuxPoint point : path) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "(%g, %g)", double(point.x), double(point.y));
        text += buffer;
    }
    return text;
}

TEST_F(AStarTest, OpenGroundGivesTileCentresFromTheFirstStepToTheGoal) {
    struct PathCase {
        PuxPoint start;
        PuxPoint goal;
        const char* path;
    };
    const PathCase cases[] = {
        {{2, 2}, {5, 2}, "(3.5, 2.5)(4.5, 2.5)(5.5, 2.5)"},
        // Points inside tiles search between those tiles.
        {{2.7f, 2.9f}, {5.2f, 2.1f}, "(3.5, 2.5)(4.5, 2.5)(5.5, 2.5)"},
        // A neighbouring goal keeps the start in front; the start itself is a one-point path.
        {{2, 2}, {3, 2}, "(2.5, 2.5)(3.5, 2.5)"},
        {{2, 2}, {2, 2}, "(2.5, 2.5)"},
        {{4, 4}, {4, 1}, "(4.5, 3.5)(4.5, 2.5)(4.5, 1.5)"},
    };
    for (const PathCase& c : cases) {
        search->start(c.start, c.goal, 10, aStarOpen);
        EXPECT_EQ(aStarRunToEnd(), 1);
        EXPECT_TRUE(search->found);
        EXPECT_FALSE(search->failed);
        auto path = search->copyPath();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(aStarPathText(*path), c.path) << c.goal.x << "," << c.goal.y;
    }
    EXPECT_TRUE(aStarLog.empty());
}

TEST_F(AStarTest, EqualPrioritiesComeOutSmallerXFirstThenSmallerY) {
    // From (0, 0) to (1, 1) both (0, 1) and (1, 0) lead on at the same priority.
    search->start({0, 0}, {1, 1}, 10, aStarOpen);
    ASSERT_EQ(aStarRunToEnd(), 1);
    EXPECT_EQ(aStarPathText(*search->copyPath()), "(0.5, 1.5)(1.5, 1.5)");

    EXPECT_TRUE(AStar::pointLess({1, 5}, {2, 0}));
    EXPECT_TRUE(AStar::pointLess({1, 0}, {1, 5}));
    EXPECT_FALSE(AStar::pointLess({1, 5}, {1, 5}));
    EXPECT_FALSE(AStar::pointLess({2, 0}, {1, 5}));
}

TEST_F(AStarTest, EachCallExpandsAtMostTenTiles) {
    // A corridor one tile high: reaching a goal 15 steps away expands 16 tiles.
    search->start({0, 0}, {15, 0}, 20, [](PuxPoint, PuxPoint to) { return to.y == 0 && to.x >= 0; });
    EXPECT_FALSE(search->search());
    EXPECT_TRUE(search->searching);
    EXPECT_EQ(search->copyPath(), nullptr);
    EXPECT_TRUE(search->search());
    EXPECT_FALSE(search->searching);
    ASSERT_NE(search->copyPath(), nullptr);
    EXPECT_EQ(search->copyPath()->size(), 15u);
    EXPECT_FALSE(search->search());
}

TEST_F(AStarTest, AStepBeyondTheBoundFailsWithTheWarning) {
    // The goal is 10 steps away, and the very first neighbour tried, (0, 1), lies 11 away.
    search->start({0, 0}, {10, 0}, 10, aStarOpen);
    EXPECT_EQ(aStarRunToEnd(), 1);
    EXPECT_TRUE(search->failed);
    EXPECT_FALSE(search->found);
    EXPECT_EQ(search->copyPath(), nullptr);
    ASSERT_EQ(aStarLog.size(), 1u);
    EXPECT_NE(aStarLog[0].find("A* too deep csf=1"), std::string::npos);

    // A wall between start and goal sends the frontier around it, beyond the bound, even though
    // a detour exists.
    aStarLog.clear();
    search->start({0, 0}, {4, 0}, 10,
                  [](PuxPoint, PuxPoint to) { return !(to.x == 2 && std::fabs(to.y) < 8); });
    aStarRunToEnd();
    EXPECT_TRUE(search->failed);
    ASSERT_EQ(aStarLog.size(), 1u);
    EXPECT_NE(aStarLog[0].find("A* too deep csf="), std::string::npos);
}

TEST_F(AStarTest, AnEnclosedGoalFailsQuietlyWhenTheOpenSetRunsDry) {
    // A 5 × 5 pen whose goal tile is never passable.
    search->start({0, 0}, {3, 3}, 10, [](PuxPoint, PuxPoint to) {
        return to.x >= 0 && to.x < 5 && to.y >= 0 && to.y < 5 && !(to.x == 3 && to.y == 3);
    });
    // 24 open tiles take at least three calls to exhaust.
    EXPECT_GE(aStarRunToEnd(), 3);
    EXPECT_TRUE(search->failed);
    EXPECT_EQ(search->copyPath(), nullptr);
    EXPECT_TRUE(aStarLog.empty());
}

TEST_F(AStarTest, StartingAgainReplacesTheSearchAndItsPath) {
    search->start({0, 0}, {15, 0}, 20, aStarOpen);
    EXPECT_FALSE(search->search());
    search->start({0, 0}, {0, 2}, 20, aStarOpen);
    EXPECT_EQ(aStarRunToEnd(), 1);
    EXPECT_EQ(aStarPathText(*search->copyPath()), "(0.5, 1.5)(0.5, 2.5)");
    search->clearPath();
    EXPECT_TRUE(search->copyPath()->empty());
}

TEST_F(AStarTest, PointsThatAreNoNumbersFailAtOnce) {
    search->start({0, 0}, {NAN, 2}, 10, aStarOpen);
    EXPECT_TRUE(search->failed);
    EXPECT_FALSE(search->searching);
    EXPECT_FALSE(search->search());
    EXPECT_EQ(search->copyPath(), nullptr);
}

TEST_F(AStarTest, FinishingBeforeTheGoalIsReachedBuildsNoPath) {
    search->start({0, 0}, {15, 0}, 20, aStarOpen);
    EXPECT_TRUE(search->finish());
    EXPECT_FALSE(search->searching);
    EXPECT_TRUE(search->failed);
    EXPECT_EQ(search->copyPath(), nullptr);
}

} // namespace
