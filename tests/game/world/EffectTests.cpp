// Effects: definitions and their frame lookups, the instances' timing, loops and drawing, and the
// five effect slots and the emitter list of an entity.
#include "tests/game/world/EntityTestSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/world/Effect.h"
#include "game/world/Emitter.h"
#include "game/world/MapProp.h"

#include <string>
#include <vector>

namespace {

// A frame that records where and how it is drawn.
class EffectRecordingFrame : public PuxRenderNode {
public:
    // Records each draw and draws nothing itself, so a test can tell which frame an instance
    // chose, at what point, and whether the matrix stack was turned at that moment.
    void renderAt(PuxPoint point) override {
        drawnAt.push_back(point);
        const float* top = PuxMatrixStackTop();
        // The x axis of the drawing frame: rotated frames have a non-zero second entry.
        matrixB.push_back(top[1]);
    }
    // One entry per renderAt call; effectDrawnFrame clears drawnAt before each render, so a
    // non-empty list means this frame drew in that render.
    std::vector<PuxPoint> drawnAt;
    std::vector<float> matrixB;
};

// Builds the name array that Effect::create takes, one new string per name; an empty list gives an
// empty array, which differs from passing a null array.
PuxArray<PuxString*>* effectNames(std::initializer_list<const char*> names) {
    auto* array = PuxNew<PuxArray<PuxString*>>();
    for (const char* name : names)
        array->addObject(PuxNew<PuxString>(name));
    return array;
}

} // namespace

// Keeps borrowed pointers to every recording frame built in a test, in build order, so
// effectDrawnFrame can report which one an instance drew.
class EffectTest : public EntityWorldTest {
protected:
    // A definition of count "null" frames at the fps whose frames are then recording frames.
    Effect* effectWithRecordingFrames(int32_t count, int32_t fps, PuxPoint offset = {0, 0}) {
        // Each name is "null". Such a name is accepted but leaves its slot empty, as
        // DefinitionsFindTheirFramesOrFail shows, so create succeeds without any sheet and the
        // slots can be filled below.
        std::vector<std::string> names(size_t(count), "null");
        auto* array = PuxNew<PuxArray<PuxString*>>();
        for (const std::string& name : names)
            array->addObject(PuxNew<PuxString>(name.c_str()));
        // create answers 0 on failure and findById(0) answers null, so a failed definition would
        // surface as a null effect here.
        Effect* effect = Effect::findById(Effect::create(fps, nullptr, array, offset));
        for (int32_t i = 0; i < count; i++) {
            // The empty slot gets a retained recording frame for the definition, and the fixture
            // remembers the same frame for its checks.
            effect->frames[i] = PuxRetain(PuxNew<EffectRecordingFrame>());
            frames.push_back(static_cast<EffectRecordingFrame*>(effect->frames[i]));
        }
        return effect;
    }
    // The index of the frame that drew last, -1 when none did.
    int32_t effectDrawnFrame(EffectInstance* instance) {
        // Clearing first makes only this render's draw count. The index returned is a position in
        // frames over the whole test, so with several definitions built it is not the frame's
        // index within one definition.
        for (EffectRecordingFrame* frame : frames)
            frame->drawnAt.clear();
        instance->render();
        for (size_t i = 0; i < frames.size(); i++)
            if (!frames[i]->drawnAt.empty()) return int32_t(i);
        return -1;
    }
    std::vector<EffectRecordingFrame*> frames;
};

TEST_F(EffectTest, DefinitionsFindTheirFramesOrFail) {
    const int32_t id = Effect::create(
        8, text("gamesheet"), effectNames({"debug_marker_1", "null", "debug_marker_3"}), PuxPoint{1, 2});
    Effect* effect = Effect::findById(id);
    ASSERT_NE(effect, nullptr);
    EXPECT_GE(id, EffectFirstId);
    EXPECT_EQ(effect->frameCount, 3);
    EXPECT_NE(effect->frames[0], nullptr);
    EXPECT_EQ(effect->frames[1], nullptr);
    // debug_marker_3 is three pixels wide in the test sheet, which shows the third name filled the
    // third slot.
    EXPECT_EQ(effect->frames[2]->imageSize().x, 3);
    EXPECT_EQ(effect->offset.y, 2);

    // The "sheet:image" form without a sheet name.
    EXPECT_NE(Effect::create(8, nullptr, effectNames({"gamesheet:debug_marker_2"}), {0, 0}), 0);
    // Any frame that cannot be found fails the whole definition, as does an empty name.
    EXPECT_EQ(Effect::create(8, text("gamesheet"), effectNames({"debug_marker_1", "nothere"}), {0, 0}), 0);
    // A single empty name fails the definition rather than leaving an empty slot as "null" does.
    EXPECT_EQ(Effect::create(8, text("gamesheet"), effectNames({""}), {0, 0}), 0);
    // An unknown sheet fails even though the frame name exists in "gamesheet".
    EXPECT_EQ(Effect::create(8, text("nosheet"), effectNames({"debug_marker_1"}), {0, 0}), 0);
    // Without names: no frames.
    const int32_t empty = Effect::create(8, nullptr, nullptr, {0, 0});
    ASSERT_NE(empty, 0);
    EXPECT_EQ(Effect::findById(empty)->frameCount, 0);
    // 0 is the failure value of create, so it never finds a definition.
    EXPECT_EQ(Effect::findById(0), nullptr);
}

// Names past EffectMaxFrames are dropped rather than failing the definition. The kept count also
// drives the period: 20 frames at 10 fps give 2 s, where 25 frames would give 2.5 s.
TEST_F(EffectTest, MoreThanTwentyNamesKeepAndCountTwenty) {
    std::vector<std::string> names(25, "null");
    auto* array = PuxNew<PuxArray<PuxString*>>();
    for (const std::string& name : names)
        array->addObject(PuxNew<PuxString>(name.c_str()));
    Effect* effect = Effect::findById(Effect::create(10, nullptr, array, {0, 0}));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->frameCount, EffectMaxFrames);
    // The third argument is the loop count; 1 plays through once.
    EffectInstance* instance = Effect::makeInstance(effect, {0, 0}, 1);
    EXPECT_FLOAT_EQ(instance->period, 2.0f);
}

TEST_F(EffectTest, PeriodIsFrameCountOverFramesPerSecond) {
    struct EffectPeriodCase {
        int32_t frames;
        int32_t fps;
        float period;
    };
    // period = frameCount / fps: 4/8 = 0.5 s, 4/10 = 0.4 s, 4/2 = 2 s.
    for (const EffectPeriodCase& c :
         std::vector<EffectPeriodCase>{{4, 8, 0.5f}, {4, 10, 0.4f}, {4, 2, 2.0f}}) {
        // frames keeps growing across iterations, but only the period is checked, so the growing
        // index does not matter here.
        Effect* effect = effectWithRecordingFrames(c.frames, c.fps);
        EXPECT_FLOAT_EQ(Effect::makeInstance(effect, {0, 0}, 1)->period, c.period)
            << c.frames << "@" << c.fps;
    }
}

// Four frames at 8 fps last 0.125 s each, for a period of 0.5 s. At a total of 0.1 s the instance
// is still on frame 0; at 0.15 s, 0.15 / 0.125 = 1.2 gives frame 1; at 0.4 s, 3.2 gives frame 3.
TEST_F(EffectTest, OneLoopShowsEachFrameThenFinishesOnTheLast) {
    Effect* effect = effectWithRecordingFrames(4, 8);
    EffectInstance* instance = Effect::makeInstance(effect, {0, 0}, 1);
    EXPECT_EQ(effectDrawnFrame(instance), 0);
    instance->update(0.1f);
    EXPECT_EQ(effectDrawnFrame(instance), 0);
    instance->update(0.05f);
    EXPECT_EQ(effectDrawnFrame(instance), 1);
    instance->update(0.25f);
    EXPECT_EQ(effectDrawnFrame(instance), 3);
    // At 0.4 s the elapsed time is still short of the 0.5 s period, so the instance is not
    // finished.
    EXPECT_FALSE(instance->finished);
    // At 0.5 s the period is reached and the single loop finishes. The last frame then stays on
    // screen, even 1 s later.
    instance->update(0.1f);
    EXPECT_TRUE(instance->finished);
    EXPECT_EQ(effectDrawnFrame(instance), 3);
    instance->update(1.0f);
    EXPECT_EQ(effectDrawnFrame(instance), 3);
}

TEST_F(EffectTest, EndlessLoopsAndFramelessDefinitions) {
    // A loop count of -1 is stored as EffectEndlessLoops. After 100 × 0.3 = 30 s, far past the 0.5
    // s period, the instance is still running.
    EffectInstance* endless = Effect::makeInstance(effectWithRecordingFrames(4, 8), {0, 0}, -1);
    EXPECT_EQ(endless->loops, EffectEndlessLoops);
    for (int i = 0; i < 100; i++)
        endless->update(0.3f);
    EXPECT_FALSE(endless->finished);

    // Without frames, or without a frame rate, the instance is done at its first update.
    for (Effect* effect :
         {Effect::findById(Effect::create(8, nullptr, nullptr, {0, 0})), effectWithRecordingFrames(4, 0)}) {
        // Both definitions have a period of 0: one has no frames and the other a rate of 0. Even
        // an endless instance finishes on the first update, and render is called to show that
        // drawing such an instance goes through.
        EffectInstance* instance = Effect::makeInstance(effect, {0, 0}, -1);
        EXPECT_FLOAT_EQ(instance->period, 0.0f);
        instance->update(0.01f);
        EXPECT_TRUE(instance->finished);
        instance->render();
    }
}

TEST_F(EffectTest, DrawsAtPositionPlusTwiceTheOffsetWithItsLooks) {
    // An offset of {2, 0} is applied twice: the draw lands at 10 + 2·2 = 14 on x, and y stays at
    // 10.
    Effect* effect = effectWithRecordingFrames(1, 8, PuxPoint{2, 0});
    EffectInstance* instance = Effect::makeInstance(effect, PuxPoint{10, 10}, 1);
    instance->setColor(PuxColor{1, 0, 0, 0.5f});
    instance->setScale(3);
    instance->setRotation(45);
    // The stack is reset so no turn is left over from earlier drawing. A matrixB[0] of 0 then
    // shows that setRotation reaches the frame's own rotation_ and not the matrix.
    PuxMatrixStackReset();
    instance->render();
    ASSERT_EQ(frames[0]->drawnAt.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0]->drawnAt[0].x, 14);
    EXPECT_FLOAT_EQ(frames[0]->drawnAt[0].y, 10);
    EXPECT_FLOAT_EQ(frames[0]->color_.a, 0.5f);
    EXPECT_FLOAT_EQ(frames[0]->scaleX_, 3);
    EXPECT_FLOAT_EQ(frames[0]->rotation_, 45);
    EXPECT_FLOAT_EQ(frames[0]->matrixB[0], 0);

    // A fixed angle turns the drawing frame for the frame only.
    instance->angle = 90;
    // With angle 90 the matrix is turned during the draw. A zero at the stack top after the draw
    // shows the turn was undone once the frame was drawn.
    instance->render();
    EXPECT_NE(frames[0]->matrixB[1], 0);
    EXPECT_FLOAT_EQ(PuxMatrixStackTop()[1], 0);
}

TEST_F(EffectTest, SpinTurnsAtSevenHundredTwentyDegreesPerSecond) {
    EffectInstance* instance = Effect::makeInstance(effectWithRecordingFrames(4, 8), {0, 0}, -1);
    // Without EffectFlagSpin, updates leave the rotation at 0.
    instance->update(0.25f);
    EXPECT_FLOAT_EQ(instance->rotation(), 0);
    instance->flags = EffectFlagSpin;
    // With the flag set, 720 °/s × 0.25 s = 180 °.
    instance->update(0.25f);
    EXPECT_FLOAT_EQ(instance->rotation(), 180);
}

TEST_F(EffectTest, EffectAndInstanceIdsNeverCoincide) {
    // Definitions and instances draw their ids from one rising sequence: definition, instance,
    // definition come out in increasing order. findById does not answer for an instance id.
    Effect* effect = effectWithRecordingFrames(1, 8);
    const int32_t second = Effect::create(8, nullptr, nullptr, {0, 0});
    const int32_t instanceId = Effect::makeInstance(effect, {0, 0}, 1)->id;
    const int32_t third = Effect::create(8, nullptr, nullptr, {0, 0});
    EXPECT_LT(second, instanceId);
    EXPECT_LT(instanceId, third);
    EXPECT_EQ(Effect::findById(instanceId), nullptr);
}

TEST_F(EffectTest, EntityHoldsFiveEffectsAndEndsThemByIdOrAll) {
    Effect* effect = effectWithRecordingFrames(2, 8);
    Entity* entity = entityMake("holder");
    std::vector<int32_t> ids;
    for (int i = 0; i < EntityEffectSlots; i++)
        ids.push_back(entity->addEffect(effect, -1, 0x80FF0000u));
    for (int32_t id : ids)
        EXPECT_NE(id, 0);
    // A sixth effect finds no free slot and answers 0.
    EXPECT_EQ(entity->addEffect(effect, -1, 0xFFFFFFFFu), 0);
    EXPECT_FLOAT_EQ(entity->effects[0]->colour.r, 1);
    EXPECT_FLOAT_EQ(entity->effects[0]->colour.g, 0);
    EXPECT_NEAR(entity->effects[0]->colour.a, 128.0f / 255.0f, 1e-6);

    entity->setEffectColor(ids[1], PuxColor{0, 1, 0, 1});
    EXPECT_FLOAT_EQ(entity->effects[1]->colour.g, 1);
    // The offset is scaled by 16: {0.5, -1} becomes {8, -16}. The third argument sets the angle.
    entity->setEffectOffset(ids[1], PuxPoint{0.5f, -1}, 30, 2);
    EXPECT_FLOAT_EQ(entity->effects[1]->offset.x, 8);
    EXPECT_FLOAT_EQ(entity->effects[1]->offset.y, -16);
    EXPECT_EQ(entity->effects[1]->angle, 30);
    // EntityKeepEffectAngle leaves the angle at the 30 set before.
    entity->setEffectOffset(ids[1], PuxPoint{0, 0}, EntityKeepEffectAngle, 1);
    EXPECT_EQ(entity->effects[1]->angle, 30);

    // Ending one id empties only its slot; the slots after it stay filled.
    entity->endEffect(ids[2]);
    EXPECT_EQ(entity->effects[2], nullptr);
    EXPECT_NE(entity->effects[3], nullptr);
    // Slot 2 is the only free slot, and the new effect takes it.
    EXPECT_EQ(entity->addEffect(effect, 1, 0xFFFFFFFFu) != 0, true);
    EXPECT_NE(entity->effects[2], nullptr);
    // An id of -1 ends every effect.
    entity->endEffect(-1);
    for (EffectInstance* slot : entity->effects)
        EXPECT_EQ(slot, nullptr);
}

TEST_F(EffectTest, EntityUpdateAdvancesEffectsAndLetsFinishedOnesGo) {
    Effect* effect = effectWithRecordingFrames(4, 8);
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    Entity* entity = entityMakeOn(map, "player", PuxPoint{2, 2});
    entity->wakeRadius = 0;
    // A single loop of 4 frames at 8 fps has a period of 0.5 s.
    entity->addEffect(effect, 1, 0xFFFFFFFFu);
    entity->update(0.25f);
    ASSERT_NE(entity->effects[0], nullptr);
    EXPECT_FLOAT_EQ(entity->effects[0]->elapsed, 0.25f);
    // A total of 0.75 s passes the 0.5 s period. The instance is finished but still held in its
    // slot through this update.
    entity->update(0.5f);
    ASSERT_NE(entity->effects[0], nullptr);
    EXPECT_TRUE(entity->effects[0]->finished);
    // The next update releases the finished instance and empties its slot.
    entity->update(0.01f);
    EXPECT_EQ(entity->effects[0], nullptr);

    // renderEffects draws the slots in pass 2.
    entity->addEffect(effect, -1, 0xFFFFFFFFu);
    // The new endless instance starts on frame 0, so only frames[0] can draw.
    frames[0]->drawnAt.clear();
    entity->renderEffects(3);
    EXPECT_TRUE(frames[0]->drawnAt.empty());
    entity->renderEffects(2);
    EXPECT_EQ(frames[0]->drawnAt.size(), 1u);
}

TEST_F(EffectTest, EntityEmittersFollowAndEnd) {
    loader.serve("sparks.emitter");
    loader.serve("spark.png");
    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    Entity* entity = entityMakeOn(map, "torch", PuxPoint{2, 3});

    mapWorldClearLog();
    // An emitter file that cannot be loaded answers 0 and logs an error naming the emitter.
    EXPECT_EQ(entity->addEmitter(text("nothere"), PuxPoint{0, 0}), 0);
    EXPECT_TRUE(mapWorldLogged("Error loading emitter nothere"));

    const int32_t first = entity->addEmitter(text("sparks"), PuxPoint{0.5f, 1});
    const int32_t second = entity->addEmitter(text("sparks"), PuxPoint{0, 0});
    // Emitter ids count from 1 on this entity.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    ASSERT_EQ(entity->emitters->count(), 2);
    // The head of the list is the first emitter added. Its offset {0.5, 1} is scaled by 16 to {8,
    // 16}.
    EntityEmitter* emitter = entity->emitters->head->object;
    EXPECT_FLOAT_EQ(emitter->offsetX, 8);
    EXPECT_FLOAT_EQ(emitter->offsetY, 16);
    // The update moves the particles' source to the entity. Its position (2, 3) times 16 plus the
    // offset gives (40, 64).
    entity->update(0.1f);
    PuxParticleEmitter* particles = emitter->particleSystem->emitterAtIndex(0);
    EXPECT_FLOAT_EQ(particles->sourceOffset.x, 2 * 16 + 8);
    EXPECT_FLOAT_EQ(particles->sourceOffset.y, 3 * 16 + 16);

    // restartEmitter answers 1 for an id it holds and 0 for an unknown id or 0.
    EXPECT_EQ(entity->restartEmitter(second), 1);
    EXPECT_EQ(entity->restartEmitter(7), 0);
    EXPECT_EQ(entity->restartEmitter(0), 0);

    // Deleting goes at once; stopping keeps the emitter until its particles are gone.
    entity->endEmitter(0, true);
    EXPECT_EQ(entity->emitters->count(), 2);
    entity->endEmitter(second, true);
    EXPECT_EQ(entity->emitters->count(), 1);
    // -1 stops every emitter without deleting it. The loop then updates for up to 20 s until the
    // emitters whose particles are gone have left the list.
    entity->endEmitter(-1, false);
    EXPECT_EQ(entity->emitters->count(), 1);
    for (int i = 0; i < 100 && entity->emitters->count() > 0; i++)
        entity->update(0.2f);
    EXPECT_EQ(entity->emitters->count(), 0);
}

// The demo's lamp: its glow frames in the demo's "gamesheet", its flowers prop with a shadow, and
// its particle glow.
TEST_F(EffectTest, DemoLampGlowFramesPropAndEmitterLoad) {
    const std::string stage = GLOAMRUN_DEMO_STAGE;
    loader.serveAs("gamesheet.png", stage + "/spritesheets/gamesheet.png");
    // The served gamesheet.json text is dropped so that this name comes from the demo's own file.
    loader.texts.erase("gamesheet.json");
    loader.serveAs("gamesheet.json", stage + "/spritesheets/gamesheet.json");
    loader.serveAs("lampglow.emitter", stage + "/data/lampglow.emitter");

    const int32_t id = Effect::create(8, text("gamesheet"),
                                      effectNames({"spark_1", "spark_2", "spark_3", "spark_4"}), {0, 0});
    ASSERT_NE(id, 0);
    // The demo's spark_4 frame is 16 pixels wide.
    EXPECT_EQ(Effect::findById(id)->frames[3]->imageSize().x, 16);

    Map* map = Map::create(PuxPoint{10, 10}, nullptr);
    EXPECT_FALSE(PuxIsError(map->addProp("flowers/shadow", PuxPoint{3, 3}, 0)));
    EXPECT_NE(map->props->head->object->shadow, nullptr);

    // 0 means the emitter could not be started.
    const int32_t emitterId = map->startEmitter(text("lampglow"), PuxPoint{3, 4}, 90);
    ASSERT_NE(emitterId, 0);
    // After 20 × 0.1 = 2 s the map still holds the emitter and it has live particles.
    for (int i = 0; i < 20; i++)
        map->update(0.1f);
    EXPECT_NE(map->findEmitter(emitterId), nullptr);
    EXPECT_GT(map->findEmitter(emitterId)->particleSystem->emitterAtIndex(0)->liveCountValue(), 0);
}
