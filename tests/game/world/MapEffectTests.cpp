// The map's effect instances and particle emitters: starting, finding, moving and ending them by
// id, the travelling effect that ends on arrival, the travelling emitter, and their update and
// drawing.
#include "tests/game/world/MapWorldTestSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxList.h"
#include "engine/scene/PuxEventManager.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"

#include <vector>

namespace {

// A render node that keeps each point it is drawn at, so a test can see where an effect was drawn.
class MapEffectRecordingFrame : public PuxRenderNode {
public:
    void renderAt(PuxPoint point) override { drawnAt.push_back(point); }
    std::vector<PuxPoint> drawnAt;
};

} // namespace

// Each test gets a shared event manager to run motors, the emitter and texture files served, a 20
// × 20 map and an effect whose four frames all draw into one recording node.
class MapEffectTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        // Moving effects are driven by motors on this manager; without it a move never advances.
        PuxEventManager::createShared();
        loader.serve("sparks.emitter");
        loader.serve("spark.png");
        map = Map::create(PuxPoint{20, 20}, nullptr);
        // Four frame names; the effect's frames are replaced below, so these names are never
        // drawn.
        auto* names = PuxNew<PuxArray<PuxString*>>();
        for (int i = 0; i < 4; i++)
            names->addObject(PuxNew<PuxString>("null"));
        effect = Effect::findById(Effect::create(8, nullptr, names, PuxPoint{0, 0}));
        frame = PuxNew<MapEffectRecordingFrame>();
        // Each of the four slots holds its own retain of the one recording frame.
        for (int i = 0; i < 4; i++)
            effect->frames[i] = PuxRetain(frame);
    }
    void TearDown() override {
        PuxEventManager::releaseShared();
        MapWorldTest::TearDown();
    }
    // Steps the shared event manager (the motors) and then the map, as the scene's frame does.
    void mapEffectFrame(float dt) {
        // The manager goes first, so a motor's move lands before the map updates what it moved.
        PuxSharedEventManager()->update(dt);
        map->update(dt);
    }
    // The angle of the first emitter in the particle system.
    static float mapEffectAngle(Emitter* emitter) {
        return emitter->particleSystem->emitterAtIndex(0)->angleOffset;
    }

    Map* map = nullptr;
    Effect* effect = nullptr;
    MapEffectRecordingFrame* frame = nullptr;
};

TEST_F(MapEffectTest, StartsFindsMovesAndEndsEffects) {
    // A null effect starts nothing and gets id 0.
    EXPECT_EQ(map->startEffect(nullptr, PuxPoint{1, 1}, 1, 0xFFFFFFFFu), 0);
    const int32_t id = map->startEffect(effect, PuxPoint{2, 3}, -1, 0x00FF8000u);
    ASSERT_NE(id, 0);
    EffectInstance* instance = map->findEffectInstance(id);
    ASSERT_NE(instance, nullptr);
    // Tile (2, 3) becomes pixels 2 × 16 = 32 and 3 × 16 = 48.
    EXPECT_FLOAT_EQ(instance->position().x, 32);
    EXPECT_FLOAT_EQ(instance->position().y, 48);
    // The colour word's alpha byte of 0 makes the instance invisible.
    EXPECT_FLOAT_EQ(instance->colour.r, 1);
    EXPECT_NEAR(instance->colour.g, 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(instance->colour.b, 0);
    EXPECT_FLOAT_EQ(instance->colour.a, 0);

    map->moveEffect(id, PuxPoint{4, 5});
    EXPECT_FLOAT_EQ(instance->position().x, 64);
    // An unknown id moves nothing.
    map->moveEffect(id + 1000, PuxPoint{0, 0});
    map->renderEffectsAndEmitters();
    ASSERT_EQ(frame->drawnAt.size(), 1u);
    // One draw, at the moved position: tile y 5 × 16 = 80.
    EXPECT_FLOAT_EQ(frame->drawnAt[0].y, 80);

    // An unknown id ends nothing; the instance stays listed.
    map->endEffect(id + 1000);
    EXPECT_EQ(map->effectInstances->count(), 1);
    map->endEffect(id);
    EXPECT_EQ(map->findEffectInstance(id), nullptr);
    EXPECT_EQ(map->effectInstances->count(), 0);
}

TEST_F(MapEffectTest, UpdateAdvancesEffectsAndDropsFinishedOnes) {
    const int32_t id = map->startEffect(effect, PuxPoint{0, 0}, 1, 0xFFFFFFFFu);
    // The instance finishes once its elapsed time reaches 0.5 s, but it stays listed until the
    // next update drops it.
    map->update(0.25f);
    EXPECT_FLOAT_EQ(map->findEffectInstance(id)->elapsed, 0.25f);
    map->update(0.25f);
    ASSERT_NE(map->findEffectInstance(id), nullptr);
    EXPECT_TRUE(map->findEffectInstance(id)->finished);
    map->update(0.01f);
    EXPECT_EQ(map->findEffectInstance(id), nullptr);
}

TEST_F(MapEffectTest, MovedEffectTurnsTowardItsTargetAndEndsOnArrival) {
    struct MapEffectTurnCase {
        PuxPoint target;
        float rotation;
    };
    // From (5, 5): straight down in y turns to 0, +x to 90, up in y to 180 and -x to 270.
    for (const MapEffectTurnCase& c :
         std::vector<MapEffectTurnCase>{{{5, 9}, 0}, {{9, 5}, 90}, {{5, 1}, 180}, {{1, 5}, 270}}) {
        const int32_t id = map->startEffect(effect, PuxPoint{5, 5}, -1, 0xFFFFFFFFu);
        map->moveEffectFromTo(id, c.target, 0, 1.0f, 1);
        EXPECT_FLOAT_EQ(map->findEffectInstance(id)->rotation(), c.rotation)
            << c.target.x << "," << c.target.y;
        map->endEffect(id);
    }

    const int32_t id = map->startEffect(effect, PuxPoint{1, 1}, -1, 0xFFFFFFFFu);
    EffectInstance* instance = map->findEffectInstance(id);
    map->moveEffectFromTo(id, PuxPoint{3, 1}, 0, 1.0f, 0);
    EXPECT_FLOAT_EQ(instance->rotation(), 0);
    // Halfway through the one-second move from tile 1 (16) to tile 3 (48), x is 32.
    mapEffectFrame(0.5f);
    EXPECT_FLOAT_EQ(instance->position().x, 32);
    EXPECT_EQ(map->findEffectInstance(id), instance);
    // The arrival finishes the instance and takes its id; the next map update lets it go.
    PuxSharedEventManager()->update(0.5f);
    EXPECT_FLOAT_EQ(instance->position().x, 48);
    EXPECT_TRUE(instance->finished);
    EXPECT_EQ(instance->id, 0);
    EXPECT_EQ(map->effectInstances->count(), 1);
    map->update(0.01f);
    EXPECT_EQ(map->effectInstances->count(), 0);
    // Lets go of the autoreleased references to the finished instance.
    PuxAutoreleasePoolDrainAll();
}

// Either way the move's motor never runs to its end.
TEST_F(MapEffectTest, AMoveThatNeverArrivesLetsItsInstanceGo) {
    // With the scene's motors cleared unfinished (as its stop on a restart does), and without an
    // event manager to run the motor at all.
    for (bool withManager : {true, false}) {
        if (!withManager) PuxEventManager::releaseShared();
        const int32_t id = map->startEffect(effect, PuxPoint{1, 1}, -1, 0xFFFFFFFFu);
        EffectInstance* instance = PuxRetain(map->findEffectInstance(id));
        {
            // Keeps what the move autoreleases inside this block.
            PuxAutoreleaseScope pool;
            map->moveEffectFromTo(id, PuxPoint{5, 1}, 0, 1.0f, 1);
        }
        if (withManager) PuxSharedEventManager()->clear();
        map->endEffect(id);
        PuxAutoreleasePoolDrainAll();
        EXPECT_FALSE(instance->finished) << withManager;
        // Only the test's own retain is left, so neither the map nor the motor still holds the
        // instance.
        EXPECT_EQ(instance->retainCount(), 1u) << withManager;
        PuxRelease(instance);
    }
    // Creates the manager again so that teardown has one to release.
    PuxEventManager::createShared();
}

TEST_F(MapEffectTest, EmittersStartWithTheirAngleAndEndWhenTold) {
    mapWorldClearLog();
    // An emitter file that is not served starts nothing and gets id 0.
    EXPECT_EQ(map->startEmitter(text("nothere"), PuxPoint{0, 0}, 0), 0);
    const int32_t up = map->startEmitter(text("sparks"), PuxPoint{1, 2}, 90);
    const int32_t left = map->startEmitter(text("sparks"), PuxPoint{1, 2}, 180);
    const int32_t down = map->startEmitter(text("sparks"), PuxPoint{1, 2}, 270);
    // Emitter ids on a map count from 1.
    EXPECT_EQ(up, 1);
    EXPECT_EQ(left, 2);
    // The offset is 360 minus the angle given: 90 gives 270, 180 gives 180 and 270 gives 90.
    EXPECT_FLOAT_EQ(mapEffectAngle(map->findEmitter(up)), 270);
    EXPECT_FLOAT_EQ(mapEffectAngle(map->findEmitter(left)), 180);
    EXPECT_FLOAT_EQ(mapEffectAngle(map->findEmitter(down)), 90);
    // Tile y 2 × 16 = 32.
    EXPECT_FLOAT_EQ(map->findEmitter(up)->particleSystem->emitterAtIndex(0)->sourceOffset.y, 32);

    map->moveEmitter(up, PuxPoint{3, 4});
    // Tile x 3 × 16 = 48.
    EXPECT_FLOAT_EQ(map->findEmitter(up)->particleSystem->emitterAtIndex(0)->sourceOffset.x, 48);
    // Id 0 moves nothing.
    map->moveEmitter(0, PuxPoint{9, 9});
    EXPECT_EQ(map->findEmitter(99), nullptr);

    // With the now flag the emitter goes at once.
    EXPECT_EQ(map->endEmitter(down, 1), 0);
    EXPECT_EQ(map->findEmitter(down), nullptr);
    // Id 0 ends nothing; the other two stay.
    map->endEmitter(0, 1);
    EXPECT_EQ(map->emitters->count(), 2);

    // Without the now flag the emitter stays until its particles are gone.
    for (int i = 0; i < 10; i++)
        map->update(0.1f);
    // Ended without the now flag after a second of updates, so it still has particles left.
    map->endEmitter(up, 0);
    map->update(0.1f);
    EXPECT_NE(map->findEmitter(up), nullptr);
    // Bounded to 100 steps of 0.2 s so that the test cannot hang if the emitter never goes.
    for (int i = 0; i < 100 && map->findEmitter(up) != nullptr; i++)
        map->update(0.2f);
    EXPECT_EQ(map->findEmitter(up), nullptr);
}

TEST_F(MapEffectTest, TravellingEmitterFollowsItsMotorAndStopsAtTheEnd) {
    mapWorldClearLog();
    // A null name and an unknown name both start nothing and get id 0; the unknown one is logged.
    EXPECT_EQ(map->moveEmitterFromTo(nullptr, PuxPoint{0, 0}, PuxPoint{1, 1}, 0, 1), 0);
    EXPECT_EQ(map->moveEmitterFromTo(text("nothere"), PuxPoint{0, 0}, PuxPoint{1, 1}, 0, 1), 0);
    EXPECT_TRUE(mapWorldLogged("Emitter error for nothere"));

    const int32_t id = map->moveEmitterFromTo(text("sparks"), PuxPoint{1, 1}, PuxPoint{3, 1}, 0x100, 1.0f);
    ASSERT_NE(id, 0);
    Emitter* emitter = map->findEmitter(id);
    // The emitter starts at tile 1, 1 × 16 = 16.
    EXPECT_FLOAT_EQ(emitter->x, 16);
    ASSERT_NE(emitter->motor, nullptr);
    // The map's own update drives this motor; the event manager is never stepped in this test.
    map->update(0.5f);
    PuxParticleEmitter* particles = emitter->particleSystem->emitterAtIndex(0);
    EXPECT_FLOAT_EQ(particles->sourceOffset.x, 32);
    map->update(0.5f);
    // After the full second it rests at tile 3, 48, and its motor is gone.
    EXPECT_FLOAT_EQ(particles->sourceOffset.x, 48);
    EXPECT_EQ(emitter->motor, nullptr);
    // Then the particles die out and the map drops the emitter.
    for (int i = 0; i < 100 && map->findEmitter(id) != nullptr; i++)
        map->update(0.2f);
    EXPECT_EQ(map->findEmitter(id), nullptr);
}
