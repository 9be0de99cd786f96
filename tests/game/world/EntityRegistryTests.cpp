// Entities from creation to release: the creation path and its table, the registry with its ids,
// removal and the purge at the map's next update, the destruction that tells the table, a map's
// teardown with the entities it keeps, and the restart that empties the registry.
#include "tests/game/world/EntityTestSupport.h"

#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxRenderNode.h"
#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/world/GameWorldInstall.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"

#include <climits>
#include <string>
#include <vector>

namespace {

using EntityRegistryTest = EntityWorldTest;

// One frame at 60 updates per second, passed to Map::update.
constexpr float entityRegistryFrame = 1.0f / 60.0f;

// The entity whose binding the "probeBinding" native looks at, and what it saw.
Entity* entityRegistryProbed = nullptr;
int32_t entityRegistryProbeCalls = 0;
bool entityRegistryProbeSawTable = false;

// Native called from a receiveDelete handler. It counts calls and records whether the probed
// entity still has a table bound; a null thread is ignored.
int32_t entityRegistryProbeNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    entityRegistryProbeCalls++;
    entityRegistryProbeSawTable = entityRegistryProbed->scriptValue()->type == Sprig::TypeTable;
    return 0;
}

// Reads the table's "_id" field as an integer.
int32_t entityRegistryTableId(const Sprig::Value& table) {
    Sprig::Value id{};
    table.table()->get(ScriptKey._id, &id);
    return id.intValue();
}

// entityMake passes the key, type bits 0x11 and collision bits 0x8. The ids come out consecutive,
// and the script's createdCount reaches 2.
TEST_F(EntityRegistryTest, CreationBindsTheTableGivesIdsFromFiveMillionAndTellsTheScript) {
    Entity* hero = entityMake("hero", 0x11, 0x8);
    Entity* crow = entityMake("crow", 0x2, 0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(crow, nullptr);
    // Ids count up from 5,000,000 and carry on across restarts, so only their order is fixed here.
    const int32_t heroId = hero->id;
    EXPECT_GE(heroId, EntityFirstId);
    EXPECT_EQ(crow->id, heroId + 1);
    EXPECT_EQ(entityGlobalInt("createdCount"), 2);

    const Sprig::Value table = *hero->scriptValue();
    ASSERT_EQ(table.type, Sprig::TypeTable);
    EXPECT_EQ(entityRegistryTableId(table), heroId);
    Sprig::Value key{};
    table.table()->get(ScriptKey._key, &key);
    EXPECT_STREQ(Sprig::valueText(key), "hero");
    EXPECT_STREQ(hero->name->cString(), "hero");
    EXPECT_EQ(hero->typeBits, 0x11u);
    EXPECT_EQ(hero->collisionBits, 0x8u);

    // The defaults of a new entity.
    EXPECT_FLOAT_EQ(hero->speed, 6.0f);
    EXPECT_FLOAT_EQ(hero->size, 0.5f);
    EXPECT_EQ(hero->wakeRadius, 23);
    EXPECT_FLOAT_EQ(hero->zSort, MapObjectNoZSort);
    EXPECT_FLOAT_EQ(hero->scale, 1.0f);
    EXPECT_FLOAT_EQ(hero->pulseScale, 1.0f);
    EXPECT_FLOAT_EQ(hero->colour.a, 1.0f);
    EXPECT_EQ(hero->emitterIds.next, 1);
    ASSERT_NE(hero->emitters, nullptr);
    EXPECT_EQ(hero->emitters->count(), 0);
    EXPECT_EQ(hero->map, nullptr);
    EXPECT_TRUE(hero->isSleeping());

    // A second id is refused and changes nothing.
    EXPECT_EQ(Entity::assignId(hero), 0);
    EXPECT_EQ(hero->id, heroId);
    EXPECT_EQ(Entity::assignId(nullptr), 0);

    EXPECT_EQ(Entity::findById(heroId), hero);
    EXPECT_EQ(Entity::findById(heroId + 1), crow);
    EXPECT_EQ(Entity::findById(0), nullptr);
    EXPECT_EQ(Entity::findById(heroId + 2), nullptr);
    EXPECT_EQ(Entity::findByName(text("crow")), crow);
    EXPECT_EQ(Entity::findByName(text("nobody")), nullptr);
    EXPECT_EQ(Entity::findByName(nullptr), nullptr);

    std::vector<Entity*> seen;
    // forEachLive visits live entities in creation order and returns how many it visited.
    EXPECT_EQ(Entity::forEachLive([&](Entity* entity) { seen.push_back(entity); }), 2);
    EXPECT_EQ(seen, (std::vector<Entity*>{hero, crow}));
}

TEST_F(EntityRegistryTest, CreationWithoutATableMakesNothing) {
    // A value that is not a table gives nullptr, registers nothing and leaves createdCount at 0.
    EXPECT_EQ(Entity::create(Sprig::Value::makeInt(3), text("x"), 0, nullptr), nullptr);
    EXPECT_EQ(Entity::forEachLive([](Entity*) {}), 0);
    EXPECT_EQ(entityGlobalInt("createdCount"), 0);

    // Without collision bits the entity keeps none; an empty key is the empty name.
    Entity* entity = Entity::create(entityNewTable(), text(""), 4, nullptr);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->collisionBits, 0u);
    EXPECT_EQ(entity->name, PuxEmptyString());
}

// remove() marks the entity removed and disabled but keeps it findable and bound. Only the next
// map update, followed by a drain, takes it out of the registry, the entity list and
// placedEntities.
TEST_F(EntityRegistryTest, RemovedEntityIsFoundUntilTheNextMapUpdateThenIsGone) {
    Map* map = Map::create(PuxPoint{8, 8}, nullptr);
    Map::setCurrent(map);
    Entity* gone = entityMakeOn(map, "gone", PuxPoint{2.5f, 2.5f});
    Entity* stays = entityMakeOn(map, "stays", PuxPoint{3.5f, 2.5f});
    const Sprig::Value goneTable = *gone->scriptValue();
    // The table is retained so its _id can still be read after the purge.
    Sprig::retainValue(&goneTable);
    const int32_t goneId = gone->id;

    gone->remove();
    EXPECT_TRUE(gone->removed);
    EXPECT_NE(gone->disabled, 0);
    EXPECT_EQ(Entity::findById(goneId), gone);
    EXPECT_EQ(gone->scriptValue()->type, Sprig::TypeTable);

    map->update(entityRegistryFrame);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(Entity::findById(goneId), nullptr);
    EXPECT_EQ(Entity::findById(entityRegistryTableId(goneTable)), nullptr);
    EXPECT_EQ(Entity::findById(stays->id), stays);
    ASSERT_EQ(map->entities->count(), 1);
    EXPECT_EQ(map->entities->head->object, stays);
    EXPECT_EQ(map->placedEntities, (std::vector<Entity*>{stays}));
    Sprig::releaseValue(&goneTable);
}

TEST_F(EntityRegistryTest, DestructionCallsReceiveDeleteWhileTheTableIsStillBound) {
    // hookDelete gives an entity's table a receiveDelete that records its _id and calls
    // probeBinding while the entity is being destroyed.
    PuxSprigHostVM()->registerNative("probeBinding", 0, 0, entityRegistryProbeNative);
    mapWorldExec("deletedId <- 0\n"
                 "function hookDelete(t) { t.receiveDelete <- function() { ::deletedId <- "
                 "this._id\nprobeBinding() } }");
    Entity* entity = entityMake("doomed");
    PuxSprigCallGlobal(nullptr, mapWorldKey("hookDelete"), entity->scriptValue());
    const int32_t entityId = entity->id;
    // Set before unregisterId so the native reads this entity. The expectations afterwards show
    // receiveDelete ran once while the table was still bound.
    entityRegistryProbed = entity;
    entityRegistryProbeCalls = 0;
    entityRegistryProbeSawTable = false;

    Entity::unregisterId(entityId);
    PuxAutoreleasePoolDrain();
    entityRegistryProbed = nullptr;
    EXPECT_EQ(entityGlobalInt("deletedId"), entityId);
    EXPECT_EQ(entityRegistryProbeCalls, 1);
    EXPECT_TRUE(entityRegistryProbeSawTable);
    EXPECT_EQ(Entity::findById(entityId), nullptr);
}

// Images attached to an entity leave the scene and are released both on remove() and on
// destruction through unregisterId. With no current scene they are only released.
TEST_F(EntityRegistryTest, AttachedImagesLeaveTheSceneOnRemovalAndOnDestruction) {
    auto* scene = PuxNewKept<GameScene>();
    scene->createImageContainers();
    CurrentGameScene = scene;
    // An image of the scene attached to the entity, as the attach native leaves it.
    auto attach = [scene](Entity* entity, int32_t slot) {
        const int32_t imageId = scene->addImage(GameImageRect, PuxNew<PuxRenderRect>(), {0, 0});
        GameImage* image = scene->findImage(imageId);
        entity->attachments[slot] = PuxRetain(image);
        return PuxRef<GameImage>(image);
    };
    Entity* removed = entityMake("removed");
    Entity* destroyed = entityMake("destroyed");
    const PuxRef<GameImage> first = attach(removed, 0);
    const PuxRef<GameImage> last = attach(destroyed, EntityAttachmentSlots - 1);
    const int32_t destroyedId = destroyed->id;
    // The drain leaves only the kept references before the images are counted.
    PuxAutoreleasePoolDrain();
    ASSERT_EQ(scene->imageList->count(), 2);

    removed->remove();
    EXPECT_EQ(removed->attachments[0], nullptr);
    EXPECT_EQ(scene->findImage(first->id), nullptr);
    ASSERT_EQ(scene->imageList->count(), 1);
    EXPECT_EQ(scene->imageList->head->object, last.get());
    // Only the test's own reference is left.
    EXPECT_EQ(first->retainCount(), 1u);

    Entity::unregisterId(destroyedId);
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(Entity::findById(destroyedId), nullptr);
    EXPECT_EQ(scene->findImage(last->id), nullptr);
    EXPECT_EQ(scene->imageList->count(), 0);
    EXPECT_EQ(last->retainCount(), 1u);

    // Without a scene the images are only let go.
    CurrentGameScene = nullptr;
    PuxRelease(scene);
    Entity* sceneless = entityMake("sceneless");
    auto* loose = PuxNewKept<GameImage>();
    sceneless->attachments[4] = PuxRetain(loose);
    sceneless->remove();
    EXPECT_EQ(sceneless->attachments[4], nullptr);
    EXPECT_EQ(loose->retainCount(), 1u);
    PuxRelease(loose);
}

// Tearing down a map ends first, second and unplaced, so receiveDelete runs three times. kept,
// marked noDelete, survives unlinked with its table, and so does the entity of the other map.
TEST_F(EntityRegistryTest, TeardownReleasesTheMapsEntitiesButKeepsThoseMarkedNoDelete) {
    mapWorldExec("deletedCount <- 0\n"
                 "function hookDelete(t) { t.receiveDelete <- function() { ::deletedCount += 1 } }");
    Map* map = Map::create(PuxPoint{8, 8}, nullptr);
    Map* other = Map::create(PuxPoint{8, 8}, nullptr);
    Entity* first = entityMakeOn(map, "first", PuxPoint{1.5f, 1.5f});
    Entity* kept = entityMakeOn(map, "kept", PuxPoint{2.5f, 1.5f});
    Entity* second = entityMakeOn(map, "second", PuxPoint{3.5f, 1.5f});
    Entity* elsewhere = entityMakeOn(other, "elsewhere", PuxPoint{1.5f, 1.5f});
    Entity* unplaced = entityMake("unplaced");
    kept->noDelete = 1;
    for (Entity* entity : {first, kept, second, elsewhere, unplaced})
        PuxSprigCallGlobal(nullptr, mapWorldKey("hookDelete"), entity->scriptValue());
    const std::vector<int32_t> ids = {first->id, kept->id, second->id, elsewhere->id, unplaced->id};

    // The creators' references are gone; the test's own keeps the torn-down map.
    PuxAutoreleasePoolDrain();
    // The extra reference keeps the map object alive after deleteById so kept->map can be checked.
    // Releasing it clears kept->map.
    PuxRetain(map);
    // Captured so that the printed count of surviving entities can be compared.
    testing::internal::CaptureStdout();
    Map::deleteById(map->id);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Kept and the entity of the other map are left.
    EXPECT_EQ(printed, "size = 2\n");
    EXPECT_EQ(entityGlobalInt("deletedCount"), 3);
    EXPECT_EQ(Entity::findById(ids[0]), nullptr);
    EXPECT_EQ(Entity::findById(ids[1]), kept);
    EXPECT_EQ(Entity::findById(ids[2]), nullptr);
    EXPECT_EQ(Entity::findById(ids[3]), elsewhere);
    EXPECT_EQ(Entity::findById(ids[4]), nullptr);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(kept->previous, nullptr);
    EXPECT_EQ(kept->scriptValue()->type, Sprig::TypeTable);
    EXPECT_TRUE(map->placedEntities.empty());

    // Once the torn-down map is gone the kept entity stands on no map, and can join another.
    EXPECT_EQ(kept->map, map);
    PuxRelease(map);
    EXPECT_EQ(kept->map, nullptr);
    // Once free of the torn-down map, kept joins other, which then holds two entities.
    other->addEntity(kept);
    EXPECT_EQ(kept->map, other);
    EXPECT_EQ(other->entities->count(), 2);
}

// GameTearDownWorld clears the current map and empties the registry, noDelete entity included. The
// id counter is not reset, so the next entity takes looseId + 1.
TEST_F(EntityRegistryTest, RestartEmptiesTheRegistryAndIdsCarryOn) {
    Map* map = Map::create(PuxPoint{4, 4}, nullptr);
    Map::setCurrent(map);
    Entity* kept = entityMakeOn(map, "kept", PuxPoint{1.5f, 1.5f});
    kept->noDelete = 1;
    const int32_t looseId = entityMake("loose")->id;

    // The teardown's printed output is captured and discarded.
    testing::internal::CaptureStdout();
    GameTearDownWorld();
    testing::internal::GetCapturedStdout();
    PuxAutoreleasePoolDrain();
    EXPECT_EQ(Map::getCurrent(), nullptr);
    EXPECT_EQ(Entity::forEachLive([](Entity*) {}), 0);
    EXPECT_EQ(entityMake("again")->id, looseId + 1);
}

// The counter is set up with INT_MAX - 1 as its next id. It hands out INT_MAX - 1 and INT_MAX,
// then wraps to EntityFirstId and EntityFirstId + 1.
TEST(EntityIdCounterTest, TakesInOrderAndWrapsPastTheMaximum) {
    EntityIdCounter counter{EntityFirstId, INT_MAX, INT_MAX - 1};
    std::vector<int32_t> taken;
    for (int step = 0; step < 4; step++)
        taken.push_back(counter.take());
    EXPECT_EQ(taken, (std::vector<int32_t>{INT_MAX - 1, INT_MAX, EntityFirstId, EntityFirstId + 1}));
}

} // namespace
