// The game scene's restart with the world installed: every map goes (each one's table hears
// "receiveDelete" as the map is destroyed), no map is current, and the ids of the maps made after
// the restart start at the first id again.
#include "tests/game/GameSceneTestFixture.h"

#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"
#include "sprig/vm/PuxSprigHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class WorldRestartTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        GameInstallWorld();
    }
    void TearDown() override {
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Map::setCameraSource(nullptr);
        GameSetWorldHooks(GameWorldHooks{});
        GameSceneTest::TearDown();
    }

    static int32_t worldRestartMapCount() {
        int32_t count = 0;
        Map::forEach([&](Map*) { count++; });
        return count;
    }
};

TEST_F(WorldRestartTest, ARestartReleasesEveryMapAndStartsTheIdsAgain) {
    GameScene* scene = boot(R"(
function _main(args) {}
function hookMap(m) { m.receiveDelete <- function() { record("deleted", this._id) } }
)");
    ASSERT_NE(scene, nullptr);
    {
        // Made in a pool of their own, so that the registry and the current map hold the only
        // references.
        PuxAutoreleaseScope pool;
        Map* first = Map::create(PuxPoint{4, 4}, nullptr);
        Map* second = Map::create(PuxPoint{2, 2}, first);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->id, MapFirstId);
        EXPECT_EQ(second->id, MapFirstId + 1);
        for (Map* map : {first, second}) {
            Sprig::Value hook = GameScriptKeyForTest("hookMap");
            PuxSprigCallGlobal(nullptr, hook, map->scriptValue());
        }
        Map::setCurrent(second);
    }
    ASSERT_EQ(worldRestartMapCount(), 2);
    takeRecorded();

    scene->requestRestart(false);
    frames(1);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"deleted 4000000", "deleted 4000001"}));
    EXPECT_EQ(Map::getCurrent(), nullptr);
    EXPECT_EQ(worldRestartMapCount(), 0);
    EXPECT_EQ(Map::findById(MapFirstId), nullptr);
    EXPECT_EQ(logCount("external references remaining"), 0);

    PuxAutoreleaseScope pool;
    EXPECT_EQ(Map::create(PuxPoint{1, 1}, nullptr)->id, MapFirstId);
}

} // namespace
