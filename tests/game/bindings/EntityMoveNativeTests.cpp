// The entity natives for paths, properties, tweens, movement, animation, queries and stepping, as
// the scripts of a booted game scene call them on entities standing on a small map.
#include "tests/game/GameSceneTestFixture.h"

#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameRegisterNatives.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphics.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "runtime/KZObject.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float EntityMoveFrame = 1.0f / 60.0f;

void entityMoveRecordFamily(Sprig::SprigVM* vm) {
    vm->registerNative("record", 0, 4, GameHarnessRecordNative);
}

// The entity family alone, and "record".
constexpr GameNativeFamily entityMoveFamilies[] = {{"entity", GameRegisterEntityNatives},
                                                   {"record", entityMoveRecordFamily}};

// Costumes load their sheets through the asset cache onto a graphics device: both for the life
// of a test, the world (whose looks use them) cleared before they go.
struct EntityMoveGraphics {
    EntityMoveGraphics() {
        PuxGraphicsInstallDevice(device, 0);
        PuxSetSharedCache(&cache);
    }
    ~EntityMoveGraphics() {
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Entity::clearRegistry();
        PuxAutoreleasePoolDrainAll();
        PuxSetSharedCache(nullptr);
        PuxGraphicsInstallDevice(nullptr, 0);
        KZRelease(device);
    }
    QYGraphicsDevice* device = QYTestGraphicsDeviceNew(QYTestGraphicsProfile{});
    PuxCache cache;
};

class EntityMoveNativeTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        GameSetNativeFamilies(entityMoveFamilies);
        GameSetNativesRegistration(GameRegisterNatives);
        ASSERT_NE(boot("function _main(args) {}\n"), nullptr);
        map = Map::create(PuxPoint{40, 40}, nullptr);
        ASSERT_NE(map, nullptr);
        Map::setCurrent(map);
    }
    void TearDown() override {
        // Entities hold script tables: they go while the script machine still runs.
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Entity::clearRegistry();
        PuxAutoreleasePoolDrainAll();
        GameSetNativeFamilies({});
        GameSceneTest::TearDown();
    }

    // An entity made and placed by the scripts on the map's tile, its table held by the script
    // global of that name: it stands at the tile's centre.
    static Entity* entityMoveMake(const char* global, PuxPoint tile) {
        const std::string name = global;
        const Sprig::Value id = entityMoveRun(("::" + name + " <- createEntity({}, \"" + name +
                                               "\", 0)\nputAt(" + name + ", point(" + std::to_string(tile.x) +
                                               ", " + std::to_string(tile.y) + "))\nreturn " + name + "._id")
                                                  .c_str());
        return id.type == Sprig::TypeInt ? Entity::findById(id.intValue()) : nullptr;
    }
    static Sprig::Value entityMoveRun(const char* source) {
        Sprig::Value result{};
        PuxSprigExecString(&result, source, false, false, "test", 1);
        return result;
    }
    // Runs the source and answers what it recorded.
    static std::vector<std::string> entityMoveRecord(const std::string& source) {
        takeRecorded();
        entityMoveRun(source.c_str());
        return takeRecorded();
    }
    void entityMoveFrames(int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            PuxAutoreleaseScope pool;
            map->update(EntityMoveFrame);
        }
    }

    Map* map = nullptr;
};

TEST_F(EntityMoveNativeTest, SortSpeedTypeAndVectorReadAndWrite) {
    Entity* hero = entityMoveMake("hero", PuxPoint{3, 7});
    ASSERT_NE(hero, nullptr);
    // A z-sort never set reads as the y position.
    EXPECT_EQ(entityMoveRecord("record(entitySort(hero))"), std::vector<std::string>{"7.5f"});
    entityMoveRun(
        "entitySort(hero, 2.5); entitySpeed(hero, 4); entityType(hero, 6, 9); entitySize(hero, 0.25)");
    EXPECT_FLOAT_EQ(hero->zSort, 2.5f);
    EXPECT_FLOAT_EQ(hero->size, 0.25f);
    EXPECT_EQ(hero->collisionBits, 9u);
    EXPECT_EQ(
        entityMoveRecord("record(entitySort(hero), entitySpeed(hero), entityType(hero), entityVec(hero))"),
        std::vector<std::string>{"2.5f 4f 6 (0, 0)"});
}

TEST_F(EntityMoveNativeTest, TypeWithTwoArgumentsFailsAndChangesNothing) {
    Entity* hero = entityMoveMake("hero", PuxPoint{1, 1});
    ASSERT_NE(hero, nullptr);
    entityMoveRun("entityType(hero, 6, 1)");
    gameSceneLog.clear();
    // The call fails: the record after it never runs.
    EXPECT_TRUE(entityMoveRecord("entityType(hero, 12)\nrecord(\"after\")").empty());
    EXPECT_EQ(logCount("Unknown error"), 1);
    EXPECT_EQ(hero->typeBits, 6u);
    EXPECT_EQ(hero->collisionBits, 1u);
}

TEST_F(EntityMoveNativeTest, SleepableZeroKeepsTheEntityAwake) {
    // Far from the camera (at the origin) beyond the wake radius: it falls asleep.
    Entity* hero = entityMoveMake("hero", PuxPoint{35, 35});
    ASSERT_NE(hero, nullptr);
    entityMoveFrames(1);
    EXPECT_TRUE(hero->isSleeping());
    entityMoveRun("entityProp(hero, \"sleepable\", 0)");
    EXPECT_FALSE(hero->isSleeping());
    EXPECT_EQ(hero->wakeRadius, 0);
    entityMoveFrames(5);
    EXPECT_FALSE(hero->isSleeping());

    // The other props are flags; floats are truncated; an unknown prop is a script error.
    entityMoveRun("entityProp(hero, \"no_delete\", 2.5); entityProp(hero, \"collide_while_pathing\", 1)");
    EXPECT_EQ(hero->noDelete, 1);
    EXPECT_EQ(hero->collideWhilePathing, 1);
    entityMoveRun("entityProp(hero, \"bogus\", 1)");
    EXPECT_EQ(logCount("Unknown entity prop: bogus"), 1);
}

TEST_F(EntityMoveNativeTest, MoveDirUpAndRightRunsDiagonallyUntilStopped) {
    Entity* hero = entityMoveMake("hero", PuxPoint{5, 5});
    ASSERT_NE(hero, nullptr);
    entityMoveRun("entitySpeed(hero, 3)");
    EXPECT_EQ(entityMoveRecord("record(moveDir(hero, 1 + 8), isMoving(hero))"),
              std::vector<std::string>{"1 1"});
    entityMoveFrames(60);
    // Each axis at the speed: the whole step is √2 times the speed.
    const float travelled = std::hypot(hero->position.x - 5.5f, hero->position.y - 5.5f);
    EXPECT_NEAR(hero->position.x - 5.5f, 3.0f, 0.05f);
    EXPECT_NEAR(hero->position.y - 5.5f, 3.0f, 0.05f);
    EXPECT_NEAR(travelled, 3.0f * std::sqrt(2.0f), 0.07f);
    entityMoveFrames(30);
    EXPECT_GT(hero->position.x, 9.5f);
    // A move toward a point heads there; a timed vector move ends by itself.
    entityMoveRun("moveTo(hero, point(20.5, 8.5))");
    EXPECT_GT(hero->vector.x, 0.0f);
    entityMoveRun("moveVec(hero, point(-1, 0), 0.5)");
    entityMoveFrames(60);
    EXPECT_EQ(entityMoveRecord("record(isMoving(hero))"), std::vector<std::string>{"0"});
}

TEST_F(EntityMoveNativeTest, IsEntityOfARemovedAndPurgedEntityIsZero) {
    Entity* hero = entityMoveMake("hero", PuxPoint{2, 2});
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(entityMoveRecord("record(isEntity(hero), isEntity({}), isEntity(5), isEntity(null))"),
              std::vector<std::string>{"1 0 0 0"});
    entityMoveRun("removeEntity(hero)");
    Entity::purgeRemoved();
    PuxAutoreleasePoolDrainAll();
    EXPECT_EQ(entityMoveRecord("record(isEntity(hero))"), std::vector<std::string>{"0"});
}

TEST_F(EntityMoveNativeTest, PathsFromPointListsAndSearches) {
    Entity* hero = entityMoveMake("hero", PuxPoint{2, 2});
    ASSERT_NE(hero, nullptr);
    // Elements that are no points are skipped.
    EXPECT_EQ(entityMoveRecord(
                  "record(entityPathTo(hero, [point(3.5, 2.5), 7, point(4.5, 2.5)]), isPathing(hero))"),
              std::vector<std::string>{"1 1"});
    ASSERT_NE(hero->path, nullptr);
    EXPECT_EQ(hero->path->size(), 2u);
    EXPECT_FLOAT_EQ(hero->pathEnd.x, 4.5f);
    EXPECT_EQ(entityMoveRecord("record(stopPathing(hero), isPathing(hero))"),
              std::vector<std::string>{"null 0"});
    // The entity alone starts nothing; a second argument that is no array gives null; a point and a
    // limit start a search.
    EXPECT_EQ(
        entityMoveRecord("record(entityPathTo(hero), isPathing(hero), entityPathTo(hero, point(1, 1)))"),
        std::vector<std::string>{"1 0 null"});
    EXPECT_EQ(entityMoveRecord("record(entityPathTo(hero, point(6.5, 2.5), 20), isPathing(hero))"),
              std::vector<std::string>{"1 1"});
    EXPECT_EQ(entityMoveRecord("record(entityPathTo(null, point(6.5, 2.5), 20), stopPathing(null))"),
              std::vector<std::string>{"null 0"});
}

TEST_F(EntityMoveNativeTest, LooksFacingAndUpdateOrder) {
    Entity* hero = entityMoveMake("hero", PuxPoint{2, 2});
    Entity* other = entityMoveMake("other", PuxPoint{2, 6});
    ASSERT_NE(other, nullptr);
    entityMoveRun("entityRotate(hero, 45); entityRenderOffset(hero, point(0.5, 1))");
    EXPECT_FLOAT_EQ(hero->rotation, 45.0f);
    EXPECT_FLOAT_EQ(hero->renderOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(hero->renderOffset.y, 1.0f);
    // Facing a direction or another entity stops a move; direction 0 and an argument that is no
    // entity do nothing.
    EXPECT_EQ(
        entityMoveRecord("moveDir(hero, 1); faceDir(hero, 0); faceDir(hero, \"x\"); record(entityVec(hero))\n"
                         "faceDir(hero, 2); record(entityVec(hero))\n"
                         "moveDir(hero, 1); faceDir(hero, other); record(entityVec(hero))"),
        (std::vector<std::string>{"(1, 0)", "(0, 0)", "(0, 0)"}));

    entityMoveRun("entityRotateFromTo(hero, 0, 1, 0, 90, function() {})");
    EXPECT_NE(hero->motors[EntityMotorRotation], nullptr);
    // The remap merges the table's texts, and null drops it.
    entityMoveRun("entityRemapAnimation(hero, {walk = \"run\"}, 1)");
    ASSERT_NE(hero->animationRemap, nullptr);
    EXPECT_STREQ(hero->animationRemap->stringForKey("walk", nullptr)->cString(), "run");
    entityMoveRun("entityRemapAnimation(hero, null)");
    EXPECT_EQ(hero->animationRemap, nullptr);

    // The entity updated first is the first of the map's update order.
    ASSERT_NE(map->entities, nullptr);
    EXPECT_EQ(map->entities->head->object, hero);
    entityMoveRun("updateFirst(other)");
    EXPECT_EQ(map->entities->head->object, other);
}

TEST_F(EntityMoveNativeTest, AnimationsPlayOnTheCostume) {
    for (const char* name : {"hero.json", "hero.png"})
        folder.write(name, GameHarnessReadFile(std::string(GLOAMRUN_FIXTURES) + "/scene/" + name));
    EntityMoveGraphics graphics;
    Entity* hero = entityMoveMake("hero", PuxPoint{2, 2});
    ASSERT_NE(hero, nullptr);
    entityMoveRun("entityCostume(hero, \"hero\")");
    ASSERT_NE(hero->layers[EntityMainLayer], nullptr);
    auto playing = [hero]() -> std::string {
        PuxAnimation* animation = hero->layers[EntityMainLayer]->currentAnimation;
        return animation != nullptr ? animation->name->cString() : "";
    };
    entityMoveRun("playAnimation(hero, \"run\")");
    EXPECT_EQ(playing(), "run");
    // A layer without a sprite plays nothing; the main layer keeps its animation.
    entityMoveRun("playAnimation(hero, \"idle\", 1, 4)");
    EXPECT_EQ(playing(), "run");
    entityMoveRun("playAnimation(hero, \"jump\", 0, 2)");
    EXPECT_EQ(playing(), "jump");
    // Standing stops the entity and plays the given name.
    entityMoveRun("moveDir(hero, 1)\nplayStand(hero, \"idle\", 1)");
    EXPECT_EQ(playing(), "idle");
    EXPECT_EQ(entityMoveRecord("record(entityVec(hero))"), std::vector<std::string>{"(0, 0)"});
}

// Natives that warn about a missing entity and go on.
struct EntityMoveWarningCase {
    const char* call;
    const char* warning;
};

TEST_F(EntityMoveNativeTest, MissingEntitiesWarnAndTheScriptGoesOn) {
    const EntityMoveWarningCase cases[] = {
        {"moveDir(null, 1)", "No entity on stack (movedir)"},
        {"moveTo(null, point(1, 1))", "No entity on stack (moveto)"},
        {"moveVec(null, point(1, 1))", "No entity on stack (movevec)"},
        {"playAnimation(null, \"walk\")", "No entity on stack (play animation"},
        {"playStand(null)", "No entity on stack (stand)"},
        {"entityRotate(null, 3)", "No entity on stack"},
        {"entitySpeed(null)", "No entity on stack"},
        {"isMoving(null)", "No entity on stack"},
        {"entityScaleFromTo(null, 0, 1, 0, 1)", "No entity on stack"},
    };
    for (const EntityMoveWarningCase& row : cases) {
        gameSceneLog.clear();
        EXPECT_EQ(entityMoveRecord(std::string("record(") + row.call + ")"), std::vector<std::string>{"null"})
            << row.call;
        EXPECT_EQ(logCount(row.warning), 1) << row.call;
    }
}

// Natives whose misuse fails the call with a usage text.
struct EntityMoveUsageCase {
    const char* call;
    const char* usage;
};

TEST_F(EntityMoveNativeTest, MisuseFailsTheCallWithItsUsage) {
    ASSERT_NE(entityMoveMake("hero", PuxPoint{2, 2}), nullptr);
    const EntityMoveUsageCase cases[] = {
        {"entitySort(null)", "entitySort(entity,zsort)"},
        {"faceDir(null, 1)", "faceDir(entity, dir|entity)"},
        {"findAdjacentTo(null, 1)", "findAdjacentTo(entity, bits)"},
        {"findInDir(hero, 1, 5)", "findInDir(entity,dir,callback)"},
        {"hasLineOfSight(point(1, 1), \"x\", 0)", "hasLineOfSight(start,end,blocker_bits)"},
        {"stepEntity(null)", "stepEntity(entity)"},
        {"playAnimation(hero, 5)", "playAnimation(entity,animation[,looping[,layer]])"},
        {"entityRenderOffset(null, point(1, 1))", "entityRenderOffset(entity,offset)"},
        {"entityRotateFromTo(hero, 0, 1, 0, 90, 5)",
         "entityRotateFromTo(entity,type,time,from,to[,callback])"},
        {"entityRemapAnimation(hero, 5)", "entityRemapAnimation(entity,remap_table|null)"},
        {"entityRemapAnimation(null, null)", "[error]"},
        {"entityRenderGroup(null, 3)", "[error]"},
    };
    for (const EntityMoveUsageCase& row : cases) {
        gameSceneLog.clear();
        EXPECT_TRUE(entityMoveRecord(std::string(row.call) + "\nrecord(\"after\")").empty()) << row.call;
        EXPECT_EQ(logCount(row.usage), 1) << row.call;
    }
}

TEST_F(EntityMoveNativeTest, SteppingCountsTheAwakeEntitiesOnceEach) {
    for (const char* name : {"hero", "other", "third"})
        ASSERT_NE(entityMoveMake(name, PuxPoint{2, 2}), nullptr);
    entityMoveRun("entityProp(hero, \"sleepable\", 0); entityProp(other, \"sleepable\", 0)\n"
                  "entityProp(third, \"sleepable\", 0)\n"
                  "other.receiveStep <- function() { record(\"step\") }");
    // A stepped entity cools down before it can step again.
    EXPECT_EQ(entityMoveRecord("record(stepAllEntitiesExcept(hero))\n"
                               "record(stepEntity(hero), stepAllEntities(), stepEntity(other))"),
              (std::vector<std::string>{"step", "2", "1 0 0"}));
    EXPECT_EQ(entityMoveRecord("record(stepAllEntitiesExcept(null))"), std::vector<std::string>{"0"});
}

TEST_F(EntityMoveNativeTest, QueriesSeeWallsAndNeighbours) {
    // hero, then a neighbour of type 4 one tile right, then a wall, then other.
    ASSERT_NE(entityMoveMake("hero", PuxPoint{2, 2}), nullptr);
    ASSERT_NE(entityMoveMake("next", PuxPoint{3, 2}), nullptr);
    ASSERT_NE(entityMoveMake("other", PuxPoint{6, 2}), nullptr);
    map->setCollisionBits(MapCollisionWall, PuxPoint{4.5f, 2.5f}, true);
    entityMoveRun("entityType(next, 4, 0)");
    EXPECT_EQ(entityMoveRecord("record(hasLineOfSight(hero, other, 16), hasLineOfSight(hero, other, 0))\n"
                               "record(hasLineOfSight(point(2.5, 2.5), next, 16))"),
              (std::vector<std::string>{"0 1", "1"}));
    EXPECT_EQ(entityMoveRecord("record(findAdjacentTo(hero, 4)._key, findAdjacentTo(hero, 8))"),
              std::vector<std::string>{"next null"});
    // The walk stops at an entity the callback accepts, else at the wall; no step: where it began.
    EXPECT_EQ(
        entityMoveRecord("record(findInDir(hero, 1, function(e) { return e._key == \"next\" ? 1 : 0 }))\n"
                         "record(findInDir(hero, 1, function(e) { return 0 }))\n"
                         "record(findInDir(hero, 0, function(e) { return 1 }))"),
        (std::vector<std::string>{"(3.5, 2.5)", "(4.5, 2.5)", "(2.5, 2.5)"}));
}

} // namespace
