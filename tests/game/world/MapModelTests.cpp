// The map model: construction with its markers and batchers, empty maps from a template, the
// registry with its id counter, the current map, teardown and the per-frame update of emitters
// and animated tiles.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxList.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxImageBatcher.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/world/Emitter.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/GridMarker.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using MapModelTest = MapWorldTest;

TEST_F(MapModelTest, ConstructionLoadsTheMarkersByQuarterMaskAndSnapsBothBatchers) {
    // The batchers take the pixelPerfect setting while the map is built. Restoring it to 0
    // straight after construction lets the checks on the batchers show that they kept the value of
    // 1 they saw then.
    GameSettings.pixelPerfect = 1;
    Map* map = PuxNew<Map>(PuxPoint{3, 2});
    GameSettings.pixelPerfect = 0;

    ASSERT_NE(map->collisionMarker, nullptr);
    // The collision marker is held to the same rule as the quarter markers below: an image that is
    // not centred, with a frame width that says which marker it is.
    EXPECT_FLOAT_EQ(map->collisionMarker->frameSize(false).x, 1.0f);
    EXPECT_FALSE(map->collisionMarker->isCentered());
    // The width of debug_marker_n is n; 0 stands for "no marker".
    const int expectedWidths[MapQuarterMarkers] = {0, 2, 3, 7, 5, 8, 0, 13, 4, 0, 9, 10, 6, 12, 11, 1};
    // Each of the MapQuarterMarkers masks is checked. A zero in the table expects a null slot and
    // skips the size check, so a mask with no marker must stay null and not fall back to another
    // image.
    for (int mask = 0; mask < MapQuarterMarkers; mask++) {
        if (expectedWidths[mask] == 0) {
            EXPECT_EQ(map->quarterMarkers[mask], nullptr) << mask;
            continue;
        }
        ASSERT_NE(map->quarterMarkers[mask], nullptr) << mask;
        EXPECT_FLOAT_EQ(map->quarterMarkers[mask]->frameSize(false).x, float(expectedWidths[mask])) << mask;
        EXPECT_FALSE(map->quarterMarkers[mask]->isCentered()) << mask;
    }
    ASSERT_NE(map->objectBatcher, nullptr);
    ASSERT_NE(map->tileBatcher, nullptr);
    EXPECT_FALSE(map->objectBatcher->useStackMatrix);
    EXPECT_TRUE(map->tileBatcher->useStackMatrix);
    EXPECT_EQ(map->objectBatcher->pixelPerfect, 1);
    EXPECT_EQ(map->tileBatcher->pixelPerfect, 1);
    EXPECT_FLOAT_EQ(map->tileSize.x, 16.0f);
    // These are the defaults a directly constructed map carries. Only a world map fills chunks, so
    // a chunk width of -1 marks a plain map here. Emitter ids start at 1, and trigger ids may run
    // up to INT_MAX.
    EXPECT_FLOAT_EQ(map->chunkSize.x, -1.0f);
    EXPECT_EQ(map->emitterIds.next, 1);
    EXPECT_EQ(map->triggerIds.maximum, INT_MAX);
    EXPECT_FLOAT_EQ(map->defaultLighting.settings.highlightPower, 4.0f);
    EXPECT_FLOAT_EQ(map->defaultLighting.settings.ambientFactor.a, 0.5f);
}

TEST_F(MapModelTest, MissingGameSheetLeavesEveryMarkerNullAndSaysSo) {
    // Clearing both the served texts and the served files means the sheet cannot load, so every
    // marker lookup fails. The log must then name debug_marker_1.
    loader.texts.clear();
    loader.served.clear();
    Map* map = PuxNew<Map>(PuxPoint{3, 2});
    EXPECT_EQ(map->collisionMarker, nullptr);
    for (PuxImage* marker : map->quarterMarkers)
        EXPECT_EQ(marker, nullptr);
    EXPECT_TRUE(mapWorldLogged("can't load debug_marker_1"));
}

TEST_F(MapModelTest, CreatedMapIsEmptyRegisteredAndBoundToATableWithItsIdAndSize) {
    // No map was made earlier in this test, so the first create with no template takes MapFirstId
    // and is at once findable by it.
    Map* map = Map::create(PuxPoint{5, 3}, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->id, MapFirstId);
    EXPECT_EQ(Map::findById(MapFirstId), map);
    ASSERT_NE(map->gridCells, nullptr);
    // A 5 × 3 map has 15 cells. Every cell starts with no collision bits and a zero word in each
    // of the MapLayerSlots layers.
    EXPECT_EQ(map->gridCells->size(), 15u);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(map->collisionAt(PuxPoint{float(x), float(y)}), 0u);
            for (int slot = 0; slot < MapLayerSlots; slot++)
                EXPECT_EQ(map->getTile(slot, PuxPoint{float(x), float(y)}), 0u);
        }
    }
    // The script side of the map is a table that carries the map's _id and its size as a Point.
    // getField returns 0 when the field is found.
    ASSERT_EQ(map->scriptValue()->type, Sprig::TypeTable);
    Sprig::Table* table = map->scriptValue()->table();
    Sprig::Value field{};
    ASSERT_EQ(table->getField("_id", &field), 0);
    EXPECT_EQ(field.intValue(), MapFirstId);
    ASSERT_EQ(table->getField("size", &field), 0);
    ASSERT_EQ(field.type, Sprig::TypePoint);
    EXPECT_FLOAT_EQ(field.x(), 5.0f);
    EXPECT_FLOAT_EQ(field.y(), 3.0f);
}

TEST_F(MapModelTest, CreateRefusesSizesThatAreNotFinitePositiveAndWithinTheCellLimit) {
    const float infinity = std::numeric_limits<float>::infinity();
    // The refused sizes are: infinite, NaN, zero, negative, an area too large for any cell count
    // (1e30 × 1e30), a width past the int range (3e9), and 2048 × 1024 = 2,097,152 cells, which is
    // over the limit. 1024 × 1024 = 1,048,576 is accepted below.
    for (const PuxPoint size : std::vector<PuxPoint>{
             {infinity, 4}, {4, std::nanf("")}, {0, 4}, {4, -2}, {1e30f, 1e30f}, {3e9f, 1}, {2048, 1024}}) {
        mapWorldClearLog();
        EXPECT_EQ(Map::create(size, nullptr), nullptr) << size.x << " x " << size.y;
        EXPECT_TRUE(mapWorldLogged("refused")) << size.x << " x " << size.y;
    }
    // Every refusal must leave the registry empty.
    Map::forEach([](Map* map) { ADD_FAILURE() << "registered " << map->id; });
    Map* largest = Map::create(PuxPoint{1024, 1024}, nullptr);
    ASSERT_NE(largest, nullptr);
    // A refused create takes no id, so the first accepted map still gets MapFirstId.
    EXPECT_EQ(largest->id, MapFirstId);
}

TEST_F(MapModelTest, TemplateGivesSheetsAnimationsAndClassesButNotSpacing) {
    Map* source = Map::create(PuxPoint{2, 2}, nullptr);
    PuxImage* sheet = source->collisionMarker;
    // The fields are image, columns 4, firstId 33 and spacing 2. Spacing is set to a non-zero
    // value so the copy's 0 shows that spacing is not carried over.
    source->tileSheets[1] = MapTileSheet{PuxRetain(sheet), 4, 33, 2};
    source->animatedTileCount = 2;
    source->animatedTiles[1].tileId = 40;
    source->animatedTiles[1].frames[3] = 41;
    source->tileClasses[40] = 0x18;

    // The count is taken before the copy so the +1 shows that the copy holds its own reference to
    // the shared sheet.
    const uint32_t countBefore = sheet->retainCount();
    Map* copy = Map::create(PuxPoint{4, 4}, source);
    EXPECT_EQ(copy->tileSheets[1].image, sheet);
    EXPECT_EQ(sheet->retainCount(), countBefore + 1);
    EXPECT_EQ(copy->tileSheets[1].columns, 4);
    EXPECT_EQ(copy->tileSheets[1].firstId, 33);
    EXPECT_EQ(copy->tileSheets[1].spacing, 0);
    EXPECT_EQ(copy->tileSheets[0].image, nullptr);
    EXPECT_EQ(copy->animatedTileCount, 2);
    EXPECT_EQ(copy->animatedTiles[1].tileId, 40);
    EXPECT_EQ(copy->animatedTiles[1].frames[3], 41);
    EXPECT_EQ(copy->tileClasses.at(40), 0x18u);
    // The source took MapFirstId, so the copy is next.
    EXPECT_EQ(copy->id, MapFirstId + 1);
}

TEST_F(MapModelTest, RegistryFindsDeletesAndStartsAgainAfterDeleteAll) {
    Map* first = Map::create(PuxPoint{2, 2}, nullptr);
    Map* second = Map::create(PuxPoint{2, 2}, nullptr);
    Map* third = Map::create(PuxPoint{2, 2}, nullptr);
    // Two maps share "meadow"; findByName returns the earlier one in the registry.
    first->setName(text("meadow"));
    second->setName(text("cave"));
    third->setName(text("meadow"));

    EXPECT_EQ(Map::findByName(text("meadow")), first);
    EXPECT_EQ(Map::findByName(text("cave")), second);
    EXPECT_EQ(Map::findByName(text("nowhere")), nullptr);
    EXPECT_EQ(Map::findById(0), nullptr);
    EXPECT_EQ(Map::findById(MapFirstId + 7), nullptr);
    std::vector<int32_t> visited;
    Map::forEach([&](Map* map) { visited.push_back(map->id); });
    // forEach visits maps in the order they were created.
    EXPECT_EQ(visited, (std::vector<int32_t>{MapFirstId, MapFirstId + 1, MapFirstId + 2}));

    // Assigning an id to a map already registered returns 0, leaves its id alone and logs that id
    // (MapFirstId + 1). A null map also returns 0.
    EXPECT_EQ(Map::assignId(second), 0);
    EXPECT_EQ(second->id, MapFirstId + 1);
    EXPECT_TRUE(mapWorldLogged("Map 4000001 already created."));
    EXPECT_EQ(Map::assignId(nullptr), 0);

    // The extra retain keeps the object alive past the registry's release so tornDown can still be
    // read. The release afterwards balances it.
    PuxRetain(second);
    Map::deleteById(second->id);
    EXPECT_EQ(Map::findById(MapFirstId + 1), nullptr);
    EXPECT_TRUE(second->tornDown);
    PuxRelease(second);
    // Deleting id 0, or an id already deleted, must do nothing.
    Map::deleteById(0);
    Map::deleteById(MapFirstId + 1);

    PuxRetain(first);
    Map::deleteAll();
    EXPECT_EQ(Map::findById(MapFirstId), nullptr);
    // deleteAll releases without tearing down.
    EXPECT_FALSE(first->tornDown);
    PuxRelease(first);
    // After deleteAll the id counter restarts, so the next map gets MapFirstId again.
    EXPECT_EQ(Map::create(PuxPoint{1, 1}, nullptr)->id, MapFirstId);
}

TEST_F(MapModelTest, AnEmptyOrMissingNameFindsNoMap) {
    // Maps made empty have no name; a named one follows them in the registry.
    Map::create(PuxPoint{2, 2}, nullptr);
    Map* blank = Map::create(PuxPoint{2, 2}, nullptr);
    blank->setName(PuxEmptyString());
    Map* named = Map::create(PuxPoint{2, 2}, nullptr);
    named->setName(text("meadow"));

    // An empty text, the empty string and null find nothing, even though an unnamed map and a
    // blank-named map come before "meadow".
    EXPECT_EQ(Map::findByName(text("")), nullptr);
    EXPECT_EQ(Map::findByName(PuxEmptyString()), nullptr);
    EXPECT_EQ(Map::findByName(nullptr), nullptr);
    EXPECT_EQ(Map::findByName(text("meadow")), named);
}

// deleteMap(id): deletes the map of that id, as a script's native would.
int32_t mapModelDeleteNative(Sprig::Thread* thread, int32_t count) {
    // A negative count returns before touching the stack. Otherwise the id is read from stack
    // index -1, the top value.
    if (count < 0) return 0;
    Sprig::Value mapId{};
    Sprig::getValue(thread, -1, &mapId);
    Map::deleteById(mapId.intValue());
    return 0;
}

TEST_F(MapModelTest, DeletingAMapFromItsOwnDeleteCallTearsItDownOnce) {
    PuxSprigHostVM()->registerNative("deleteMap", 1, 1, mapModelDeleteNative);
    Map* map = Map::create(PuxPoint{3, 3}, nullptr);
    Map* other = Map::create(PuxPoint{3, 3}, nullptr);
    // receiveDelete calls deleteMap on the very map being deleted, so deleteById is re-entered
    // during its own deletion.
    mapWorldExec(
        "deleteCount <- 0\n"
        "function hookMap(m) { m.receiveDelete <- function() { ::deleteCount += 1\ndeleteMap(this._id) } }");
    Sprig::Value hook = mapWorldKey("hookMap");
    PuxSprigCallGlobal(nullptr, hook, map->scriptValue());
    // The extra retain keeps the map alive through deletion. held includes it, so the final check
    // isolates the registry's own reference.
    PuxRetain(map);
    const uint32_t held = map->retainCount();

    Map::deleteById(map->id);
    EXPECT_EQ(mapWorldExec("return deleteCount").intValue(), 1);
    EXPECT_TRUE(map->tornDown);
    EXPECT_EQ(Map::findById(MapFirstId), nullptr);
    // The nested delete must not remove any other map.
    EXPECT_EQ(Map::findById(MapFirstId + 1), other);
    // Only the registry's reference went.
    EXPECT_EQ(map->retainCount(), held - 1);
    PuxRelease(map);
}

TEST(MapIdCounterTest, TakesInOrderAndWrapsPastTheMaximum) {
    struct CounterCase {
        MapIdCounter counter;
        std::vector<int32_t> taken;
    };
    // Each counter is braced as the id it wraps back to, the maximum, and next. take returns next
    // and advances; once next passes the maximum it restarts at the first field. For example, {1,
    // 3, 2} gives 2, then 3, then 1 (since 4 > 3), then 2.
    const std::vector<CounterCase> cases = {
        {{MapFirstId, INT_MAX, MapFirstId}, {MapFirstId, MapFirstId + 1}},
        {{MapFirstId, INT_MAX, INT_MAX - 1}, {INT_MAX - 1, INT_MAX, MapFirstId, MapFirstId + 1}},
        {{1, 3, 2}, {2, 3, 1, 2}},
        // Compared unsigned: a negative next lies past any positive maximum.
        {{5, 100, -3}, {-3, 5, 6}},
    };
    // counterCase is a copy per iteration, which lets take() change the counter inside the const
    // list.
    for (CounterCase counterCase : cases) {
        std::vector<int32_t> taken;
        for (size_t step = 0; step < counterCase.taken.size(); step++)
            taken.push_back(counterCase.counter.take());
        EXPECT_EQ(taken, counterCase.taken);
    }
}

TEST_F(MapModelTest, SetCurrentRetainsAndResetsTheLightingOnlyOnAChange) {
    Map* map = Map::create(PuxPoint{2, 2}, nullptr);
    const uint32_t countBefore = map->retainCount();
    // The first setCurrent of a new map retains it once, sets the lighting zone to -1 and marks
    // the default lighting as changed.
    Map::setCurrent(map);
    EXPECT_EQ(Map::getCurrent(), map);
    EXPECT_EQ(map->retainCount(), countBefore + 1);
    EXPECT_EQ(map->currentLightingZone, -1);
    EXPECT_TRUE(map->defaultLighting.changed);

    // Non-default values are set here so the repeated setCurrent of the same map can show that
    // nothing is reset and no second retain is taken.
    map->currentLightingZone = 7;
    map->defaultLighting.changed = false;
    Map::setCurrent(map);
    EXPECT_EQ(map->currentLightingZone, 7);
    EXPECT_FALSE(map->defaultLighting.changed);
    EXPECT_EQ(map->retainCount(), countBefore + 1);

    // Clearing the current map releases the reference that setCurrent took.
    Map::setCurrent(nullptr);
    EXPECT_EQ(Map::getCurrent(), nullptr);
    EXPECT_EQ(map->retainCount(), countBefore);
}

TEST_F(MapModelTest, TeardownTellsTheTableThenUnbindsAndFreesTheCells) {
    Map* map = Map::create(PuxPoint{3, 3}, nullptr);
    mapWorldExec(
        "seenCount <- 0\nseenId <- -1\n"
        "function hookMap(m) { m.receiveDelete <- function() { ::seenCount += 1\n::seenId <- this._id } }");
    Sprig::Value hook = mapWorldKey("hookMap");
    PuxSprigCallGlobal(nullptr, hook, map->scriptValue());
    // Each kind of held resource teardown must let go of is filled: a tile, a prefab dictionary, a
    // trigger with a retained name, and an emitter in the list.
    map->setTile(0, PuxPoint{1, 1}, 9);
    map->prefabs[3] = PuxRetain(PuxNew<PuxDictionary>());
    map->triggers.push_back(
        MapTrigger{1, 1, {0, 0}, {1, 1}, PuxRetain(text("gate")), Sprig::Value::makeNull()});
    auto* emitter = PuxNew<Emitter>();
    map->emitters->addObject(emitter);
    const uint32_t emitterCount = emitter->retainCount();

    map->teardown();
    // receiveDelete still saw _id, so the scripts are told before the table is unbound to null.
    EXPECT_EQ(mapWorldExec("return seenId").intValue(), map->id);
    EXPECT_EQ(mapWorldExec("return seenCount").intValue(), 1);
    EXPECT_TRUE(map->scriptValue()->isNull());
    EXPECT_TRUE(map->tornDown);
    EXPECT_TRUE(map->triggers.empty());
    EXPECT_TRUE(map->prefabs.empty());
    EXPECT_EQ(map->emitters->count(), 0);
    EXPECT_EQ(emitter->retainCount(), emitterCount - 1);
    EXPECT_EQ(map->gridCells, nullptr);
    EXPECT_EQ(map->collisionMarker, nullptr);
    // With the cells freed, both tile and collision reads give MapCollisionOutside, and writing
    // bits is still callable.
    EXPECT_EQ(map->getTile(0, PuxPoint{1, 1}), MapCollisionOutside);
    EXPECT_EQ(map->collisionAt(PuxPoint{1, 1}), MapCollisionOutside);
    map->setCollisionBits(1, PuxPoint{1, 1}, true);

    // A second teardown (the destructor's) calls nothing more.
    map->teardown();
    EXPECT_EQ(mapWorldExec("return seenCount").intValue(), 1);
}

// An animation of the given frame ids (0 ends it), each shown for the duration.
MapAnimatedTile mapModelAnimation(const std::vector<int32_t>& frames, float duration) {
    // record{} zeroes every unused frame, so a short list ends at its first unset slot. An empty
    // list gives tileId 0.
    MapAnimatedTile record{};
    record.tileId = frames.empty() ? 0 : frames[0];
    for (size_t frame = 0; frame < frames.size(); frame++) {
        record.frames[frame] = frames[frame];
        record.durations[frame] = duration;
    }
    return record;
}

TEST_F(MapModelTest, AnimatedTilesStepWithTheApplicationClockAndCycleBack) {
    std::vector<int32_t> full;
    for (int32_t frame = 0; frame < MapAnimationFrames; frame++)
        full.push_back(100 + frame);
    Map* map = Map::create(PuxPoint{2, 2}, nullptr);
    map->animatedTileCount = 2;
    map->animatedTiles[0] = mapModelAnimation(full, 1.0f);
    map->animatedTiles[1] = mapModelAnimation({7, 8, 9}, 1.0f);

    const double savedClock = PuxGlobalTime;
    std::vector<int32_t> fullFrames;
    std::vector<int32_t> shortFrames;
    for (int step = 1; step <= 33; step++) {
        // Steps are 1.01 apart against 1.0-second frames, so each update is just past the previous
        // nextChange and advances exactly one frame. In the full animation, step 31 shows frame
        // 31, step 32 returns to 0 and step 33 shows 1. The three-frame animation shows 1, 2, then
        // reaches the zero slot and returns to 0.
        PuxGlobalTime = double(step) * 1.01;
        map->update(0.016f);
        fullFrames.push_back(map->animatedTiles[0].frame);
        shortFrames.push_back(map->animatedTiles[1].frame);
    }
    // Not past the next change: nothing moves.
    map->update(0.016f);
    EXPECT_EQ(map->animatedTiles[0].frame, fullFrames.back());
    PuxGlobalTime = savedClock;

    EXPECT_EQ(fullFrames[30], 31);
    EXPECT_EQ(fullFrames[31], 0);
    EXPECT_EQ(fullFrames[32], 1);
    EXPECT_EQ((std::vector<int32_t>(shortFrames.begin(), shortFrames.begin() + 4)),
              (std::vector<int32_t>{1, 2, 0, 1}));
    // nextChange is the clock at the last change plus the duration: 33 × 1.01 + 1.0.
    EXPECT_FLOAT_EQ(map->animatedTiles[1].nextChange, float(33 * 1.01 + 1.0));
}

PuxPoint mapModelCamera() {
    return PuxPoint{64.5f, 10.0f};
}

TEST_F(MapModelTest, WorldsStepOnlyTheChunksAroundTheCameraWithTheGameClock) {
    Map* world = PuxNew<Map>(PuxPoint{256, 128});
    world->isWorld = 1;
    // Chunks 16 and 17 touch the camera's neighbourhood; chunk 2 lies far above it.
    for (int slot : {2, 16, 17}) {
        Map* chunk = Map::create(PuxPoint{64, 64}, nullptr);
        chunk->animatedTileCount = 1;
        chunk->animatedTiles[0] = mapModelAnimation({1, 2, 3}, 10.0f);
        world->chunks[slot] = PuxRetain(chunk);
    }
    // World maps step their chunks by gameClock, not by PuxGlobalTime.
    const double savedGameClock = gameClock;
    gameClock = 5.0;
    world->update(0.016f);
    EXPECT_EQ(world->chunks[17]->animatedTiles[0].frame, 0) << "no camera, no stepping";

    Map::setCameraSource(mapModelCamera);
    world->update(0.016f);
    gameClock = savedGameClock;
    for (int slot : {16, 17}) {
        EXPECT_EQ(world->chunks[slot]->animatedTiles[0].frame, 1) << slot;
        // At gameClock 5 a 10-second frame steps to frame 1 and sets nextChange to 5 + 10 = 15.
        EXPECT_FLOAT_EQ(world->chunks[slot]->animatedTiles[0].nextChange, 15.0f) << slot;
    }
    EXPECT_EQ(world->chunks[2]->animatedTiles[0].frame, 0);
}

TEST_F(MapModelTest, InstalledWorldFollowsTheCurrentSceneCamera) {
    // Installing the world makes the world update use the current game scene's camera.
    GameInstallWorld();
    Map* world = PuxNew<Map>(PuxPoint{256, 128});
    world->isWorld = 1;
    // Chunk 1 holds the scene's camera; chunk 16 holds the origin, where no scene looks.
    for (int slot : {1, 16}) {
        Map* chunk = Map::create(PuxPoint{64, 64}, nullptr);
        chunk->animatedTileCount = 1;
        chunk->animatedTiles[0] = mapModelAnimation({1, 2, 3}, 10.0f);
        world->chunks[slot] = PuxRetain(chunk);
    }
    GameScene* savedScene = CurrentGameScene;
    GameScene* scene = PuxNew<GameScene>();
    scene->cameraPosition = PuxPoint{100.0f, 80.0f};
    CurrentGameScene = scene;
    const double savedGameClock = gameClock;
    gameClock = 5.0;
    world->update(0.016f);
    gameClock = savedGameClock;
    CurrentGameScene = savedScene;
    // Resetting the hooks keeps the installed camera source from reaching later tests.
    GameSetWorldHooks(GameWorldHooks{});
    EXPECT_EQ(world->chunks[1]->animatedTiles[0].frame, 1);
    EXPECT_EQ(world->chunks[16]->animatedTiles[0].frame, 0);
}

TEST_F(MapModelTest, UpdateDropsFinishedEmittersAndDoesNothingOnceTornDown) {
    loader.serve("sparks.emitter");
    loader.serve("spark.png");
    Map* map = Map::create(PuxPoint{2, 2}, nullptr);
    auto* finished = PuxNew<Emitter>();
    finished->id = 1;
    // The bare kept particle system is removed by update, while the emitter whose system was
    // loaded from "sparks" stays.
    finished->particleSystem = PuxNewKept<PuxParticleSystem>();
    auto* running = PuxNew<Emitter>();
    running->id = 2;
    PuxObject* loaded = PuxParticleSystem::load(text("sparks"), PuxParticleSystemUnpooled);
    ASSERT_FALSE(PuxIsError(loaded)) << PuxErrorMessage(loaded);
    running->particleSystem = static_cast<PuxParticleSystem*>(loaded);
    map->emitters->addObject(finished);
    map->emitters->addObject(running);

    map->update(0.016f);
    ASSERT_EQ(map->emitters->count(), 1);
    EXPECT_EQ(map->emitters->head->object, running);

    map->animatedTileCount = 1;
    // With zero durations and the clock at 100, any live map would step. Frame 0 afterwards shows
    // that update does nothing once the map is torn down.
    map->animatedTiles[0] = mapModelAnimation({4, 5}, 0.0f);
    map->teardown();
    const double savedClock = PuxGlobalTime;
    PuxGlobalTime = 100.0;
    map->update(0.016f);
    PuxGlobalTime = savedClock;
    EXPECT_EQ(map->animatedTiles[0].frame, 0);
}

} // namespace
