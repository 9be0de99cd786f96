// An entity's drawing and its tweens, recorded: the layers, the scene image on the main layer and
// the attachments drawn in the three object passes with the entity's scale and rotation where
// they belong, attachments leaving the scene's own drawing, sleeping entities, the debug path's
// marker, and the motors of alpha, rotation, scale, render offset and pulse.
#include "tests/game/world/EntityTestSupport.h"
#include "tests/support/scene/PuxRecordingNode.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxList.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxImage.h"
#include "engine/scene/PuxMotor.h"
#include "engine/scene/PuxParticleEmitter.h"
#include "engine/scene/PuxParticleSystem.h"
#include "game/GameImage.h"
#include "game/GameScene.h"
#include "game/Settings.h"
#include "game/world/Effect.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Where a recorded draw put the node's origin, and where its local unit x went from there.
struct EntityDrawPlacement {
    PuxPoint origin;
    PuxPoint unitX;
};

EntityDrawPlacement entityDrawPlacement(const PuxRecordedDraw& draw) {
    const PuxPoint origin = draw.apply(PuxPoint{0, 0});
    const PuxPoint unit = draw.apply(PuxPoint{1, 0});
    return EntityDrawPlacement{origin, PuxPoint{unit.x - origin.x, unit.y - origin.y}};
}

// A particle emitter that records its draws, with the matrix, under a name.
class EntityDrawRecordingEmitter : public PuxParticleEmitter {
public:
    explicit EntityDrawRecordingEmitter(std::vector<PuxRecordedDraw>* log) : log(log) {}
    void draw() override {
        PuxRecordedDraw entry;
        entry.name = "particles";
        std::memcpy(entry.matrix, PuxMatrixStackTop(), sizeof(entry.matrix));
        log->push_back(entry);
    }
    std::vector<PuxRecordedDraw>* log;
};

class EntityAppearanceDrawTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        savedScene = CurrentGameScene;
        scene = PuxNew<GameScene>();
        scene->createImageContainers();
        CurrentGameScene = scene;
        PuxMatrixStackReset();
    }
    void TearDown() override {
        // The entities let go of their attachments before the scene goes.
        Entity::clearRegistry();
        CurrentGameScene = savedScene;
        EntityWorldTest::TearDown();
    }

    // A scene image whose node records its draws under the name.
    GameImage* drawImage(const char* name) {
        PuxRecordingNode* node = PuxNewRecordingNode(name, &drawn);
        const int32_t id = scene->addImage(GameImageSprite, node, PuxPoint{0, 0});
        PuxRelease(node);
        return scene->findImage(id);
    }
    // A layer sprite that wraps a recording node.
    PuxAnimatedSprite* drawLayer(const char* name) {
        PuxRecordingNode* node = PuxNewRecordingNode(name, &drawn);
        PuxAnimatedSprite* sprite = PuxAnimatedSprite::spriteWithNode(node);
        PuxRelease(node);
        return sprite;
    }
    // An awake entity at (2, 3) with layers 4 and 0, a scene image as its main layer, and an
    // attachment in slots 0, 3 and 6.
    Entity* drawDressed() {
        Entity* entity = entityMake("dressed");
        entity->position = PuxPoint{2, 3};
        entity->awake = 1;
        entity->layers[4] = drawLayer("layer4");
        entity->layers[0] = drawLayer("layer0");
        PuxObject* status = entity->setImageById(drawImage("body")->id);
        EXPECT_FALSE(PuxIsError(status)) << PuxErrorMessage(status);
        for (int32_t slot : {0, 3, 6})
            entity->attachImage(slot, drawImage(("attached" + std::to_string(slot)).c_str()));
        return entity;
    }
    std::map<std::string, EntityDrawPlacement> drawPlacements() const {
        std::map<std::string, EntityDrawPlacement> placed;
        for (const PuxRecordedDraw& draw : drawn)
            placed[draw.name] = entityDrawPlacement(draw);
        return placed;
    }

    GameScene* savedScene = nullptr;
    GameScene* scene = nullptr;
    std::vector<PuxRecordedDraw> drawn;
};

TEST_F(EntityAppearanceDrawTest, TheBodyTurnsAndScalesTogetherAndTheLaterPassesDoNot) {
    Entity* entity = drawDressed();
    entity->scaleFromTo(PuxEaseLinear, 1.0f, 2.0f, 4.0f, Sprig::Value{});
    ASSERT_NE(entity->motors[EntityMotorScale], nullptr);
    entity->motors[EntityMotorScale]->step(0.5f);
    EXPECT_FLOAT_EQ(entity->scale, 3.0f);
    entity->setRotation(90.0f);
    entity->renderOffset = PuxPoint{0.5f, 0};

    entity->render(2);
    // Layers from 4 down to 0 (the main layer is 2), then the attachments of the body.
    EXPECT_EQ(PuxRecordedNames(drawn), "layer4 body layer0 attached0");
    for (const auto& [name, placed] : drawPlacements()) {
        EXPECT_NEAR(placed.origin.x, 40.0f, 1e-4) << name;
        EXPECT_NEAR(placed.origin.y, 48.0f, 1e-4) << name;
        // Turned a quarter clockwise and three times as large.
        EXPECT_NEAR(placed.unitX.x, 0.0f, 1e-4) << name;
        EXPECT_NEAR(placed.unitX.y, -3.0f, 1e-4) << name;
    }

    for (int32_t pass : {3, 4}) {
        drawn.clear();
        entity->render(pass);
        ASSERT_EQ(drawn.size(), 1u) << pass;
        EXPECT_EQ(drawn[0].name, pass == 3 ? "attached3" : "attached6");
        const EntityDrawPlacement placed = entityDrawPlacement(drawn[0]);
        EXPECT_NEAR(placed.origin.x, 40.0f, 1e-4) << pass;
        EXPECT_NEAR(placed.origin.y, 48.0f, 1e-4) << pass;
        EXPECT_NEAR(placed.unitX.x, 1.0f, 1e-4) << pass;
        EXPECT_NEAR(placed.unitX.y, 0.0f, 1e-4) << pass;
    }
    // Every pass leaves the matrix stack as it found it.
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

TEST_F(EntityAppearanceDrawTest, EffectsTurnAndScaleWithTheBodyAndEmittersStayInMapSpace) {
    Entity* entity = entityMake("glowing");
    entity->position = PuxPoint{2, 3};
    entity->awake = 1;
    entity->layers[EntityMainLayer] = drawLayer("body");

    // A one-frame effect offset one pixel along x; its instance draws at twice the offset.
    auto* frameNames = PuxNew<PuxArray<PuxString*>>();
    frameNames->addObject(PuxNew<PuxString>("null"));
    Effect* effect = Effect::findById(Effect::create(8, nullptr, frameNames, PuxPoint{1, 0}));
    ASSERT_NE(effect, nullptr);
    effect->frames[0] = PuxNewRecordingNode("effect", &drawn);
    ASSERT_NE(entity->addEffect(effect, -1, 0xFFFFFFFFu), 0);

    // An emitter whose particle system draws one recording emitter.
    auto* system = PuxNewKept<PuxParticleSystem>();
    system->emitters->addObject(PuxNew<EntityDrawRecordingEmitter>(&drawn));
    auto* emitter = PuxNew<EntityEmitter>();
    emitter->id = 1;
    emitter->particleSystem = system;
    entity->emitters->addObject(emitter);

    entity->scaleFromTo(PuxEaseLinear, 1.0f, 2.0f, 4.0f, Sprig::Value{});
    entity->motors[EntityMotorScale]->step(0.5f);
    entity->setRotation(90.0f);
    entity->render(2);
    EXPECT_EQ(PuxRecordedNames(drawn), "body effect particles");
    std::map<std::string, EntityDrawPlacement> placed = drawPlacements();
    struct EntityDrawFrameCase {
        const char* name;
        PuxPoint origin;
        PuxPoint unitX;
    };
    // The body and the effect turned a quarter clockwise and three times as large around the
    // entity's point (the effect's 2 pixels along x land 6 pixels up); the particles untouched.
    for (const EntityDrawFrameCase& c : std::vector<EntityDrawFrameCase>{
             {"body", {32, 48}, {0, -3}}, {"effect", {32, 42}, {0, -3}}, {"particles", {0, 0}, {1, 0}}}) {
        EXPECT_NEAR(placed[c.name].origin.x, c.origin.x, 1e-4) << c.name;
        EXPECT_NEAR(placed[c.name].origin.y, c.origin.y, 1e-4) << c.name;
        EXPECT_NEAR(placed[c.name].unitX.x, c.unitX.x, 1e-4) << c.name;
        EXPECT_NEAR(placed[c.name].unitX.y, c.unitX.y, 1e-4) << c.name;
    }

    // Neither is drawn by the later passes.
    drawn.clear();
    entity->render(3);
    entity->render(4);
    EXPECT_EQ(PuxRecordedNames(drawn), "");
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

TEST_F(EntityAppearanceDrawTest, TheColourTintsTheLayersUnlessTheMainLayerIsAnImage) {
    Entity* entity = entityMake("tinted");
    entity->awake = 1;
    entity->layers[1] = drawLayer("layer1");
    entity->colour = PuxColor{1, 0.5f, 0.25f, 0.75f};
    entity->render(2);
    EXPECT_FLOAT_EQ(entity->layers[1]->spriteColor.g, 0.5f);
    EXPECT_FLOAT_EQ(entity->layers[1]->spriteColor.a, 0.75f);

    ASSERT_FALSE(PuxIsError(entity->setImageById(drawImage("body")->id)));
    EXPECT_TRUE(entity->mainLayerIsImage);
    entity->colour = PuxColor{0, 0, 0, 1};
    entity->render(2);
    EXPECT_FLOAT_EQ(entity->layers[1]->spriteColor.g, 0.5f);
    EXPECT_EQ(PuxRecordedNames(drawn), "layer1 body layer1");
    EXPECT_EQ(std::string(PuxErrorMessage(entity->setImageById(9999))), "Image 9999 not found.");
}

TEST_F(EntityAppearanceDrawTest, AttachmentsLeaveTheScenesDrawingAndReplaceEachOther) {
    Entity* entity = entityMake("carrier");
    GameImage* first = drawImage("first");
    GameImage* second = drawImage("second");
    const int32_t firstId = first->id;
    const int32_t secondId = second->id;
    entity->attachImage(1, first);
    EXPECT_EQ(entity->attachments[1], first);
    EXPECT_EQ(first->detached, 1);
    EXPECT_EQ(scene->findImage(firstId), first);

    // Slot 9 and beyond do nothing; neither does attaching the same image again.
    entity->attachImage(EntityAttachmentSlots, second);
    entity->attachImage(-1, second);
    EXPECT_EQ(second->detached, 0);
    entity->attachImage(1, first);
    EXPECT_EQ(scene->findImage(firstId), first);

    // A new image deletes the old one from the scene; the entity alone kept it alive.
    PuxRetain(first);
    entity->attachImage(1, second);
    EXPECT_EQ(scene->findImage(firstId), nullptr);
    EXPECT_EQ(first->retainCount(), 1);
    PuxRelease(first);
    EXPECT_EQ(entity->attachments[1], second);
    entity->attachImage(1, nullptr);
    EXPECT_EQ(entity->attachments[1], nullptr);
    EXPECT_EQ(scene->findImage(secondId), nullptr);
}

TEST_F(EntityAppearanceDrawTest, SleepingAndDisabledEntitiesDrawNothingUntilTheCameraIsDetached) {
    Map* map = Map::create(PuxPoint{64, 64}, nullptr);
    Entity* entity = drawDressed();
    map->addEntity(entity);
    entity->setPosition(PuxPoint{40, 40});
    scene->cameraPosition = PuxPoint{2, 2};
    entity->update(0.1f);
    ASSERT_FALSE(entity->awake);
    for (int32_t pass : {2, 3, 4})
        entity->render(pass);
    EXPECT_EQ(PuxRecordedNames(drawn), "");

    scene->cameraDetached = true;
    for (int32_t pass : {2, 3, 4})
        entity->render(pass);
    EXPECT_EQ(PuxRecordedNames(drawn), "layer4 body layer0 attached0 attached3 attached6");

    drawn.clear();
    entity->disabled = 1;
    entity->render(2);
    EXPECT_EQ(PuxRecordedNames(drawn), "");
}

TEST_F(EntityAppearanceDrawTest, TheDebugPathFadesItsRedMarker) {
    Entity* entity = entityMake("walker");
    entity->awake = 1;
    entity->render(4);
    EXPECT_EQ(entity->debugMarker, nullptr);

    entity->debugPath = new std::vector<PuxPoint>{{1, 1}, {2, 1}, {3, 1}};
    entity->render(4);
    ASSERT_NE(entity->debugMarker, nullptr);
    const PuxColor colour = entity->debugMarker->color();
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.g, 0.0f);
    EXPECT_FLOAT_EQ(colour.b, 0.0f);
    // 0.5 for the first point, 0.4, then 0.3 for the last.
    EXPECT_NEAR(entity->debugMarker->alpha(), 0.3f, 1e-5);

    PuxImage* marker = entity->debugMarker;
    entity->debugPath->resize(8, PuxPoint{4, 1});
    entity->render(4);
    EXPECT_EQ(entity->debugMarker, marker);
    EXPECT_NEAR(entity->debugMarker->alpha(), 0.1f, 1e-5);
    EXPECT_EQ(PuxGetTransformState()->top, 0);

    // The colliders' cross and circle follow every pass and leave the stack as they found it.
    GameSettings.layerFlags[15] = true;
    for (int32_t pass : {2, 3, 4})
        entity->render(pass);
    GameSettings.layerFlags[15] = false;
    EXPECT_EQ(PuxGetTransformState()->top, 0);
}

class EntityAppearanceMotorTest : public EntityWorldTest {
protected:
    void SetUp() override {
        EntityWorldTest::SetUp();
        mapWorldExec("motorDone <- 0\n"
                     "function motorFinished() { ::motorDone += 1 }\n");
    }
    static Sprig::Value motorClosure() { return mapWorldExec("return ::motorFinished"); }
};

TEST_F(EntityAppearanceMotorTest, MotorsDriveTheirValuesAndCallBackAtTheEnd) {
    Entity* entity = entityMake("tweened");
    struct MotorCase {
        EntityMotorSlot slot;
        float to;
        float Entity::*field; // null: the colour's alpha
    };
    for (const MotorCase& c : std::vector<MotorCase>{{EntityMotorAlpha, 0.5f, nullptr},
                                                     {EntityMotorRotation, 90.0f, &Entity::rotation},
                                                     {EntityMotorScale, 3.0f, &Entity::scale}}) {
        const int32_t before = entityGlobalInt("motorDone");
        const Sprig::Value closure = motorClosure();
        if (c.slot == EntityMotorAlpha) entity->alphaFromTo(PuxEaseLinear, 1.0f, 1.0f, c.to, closure);
        if (c.slot == EntityMotorRotation) entity->rotateFromTo(PuxEaseLinear, 1.0f, 0.0f, c.to, closure);
        if (c.slot == EntityMotorScale) entity->scaleFromTo(PuxEaseLinear, 1.0f, 1.0f, c.to, closure);
        PuxMotor* motor = entity->motors[c.slot];
        ASSERT_NE(motor, nullptr) << c.slot;
        motor->step(1.5f);
        const float value = c.field != nullptr ? entity->*c.field : entity->colour.a;
        EXPECT_FLOAT_EQ(value, c.to) << c.slot;
        EXPECT_EQ(entityGlobalInt("motorDone"), before + 1) << c.slot;
    }

    // Bit 0x100 loops: the motor never finishes and the callback never comes.
    entity->rotateFromTo(PuxEaseLinear | 0x100, 1.0f, 0.0f, 90.0f, motorClosure());
    for (int32_t step = 0; step < 5; step++)
        entity->motors[EntityMotorRotation]->step(0.4f);
    EXPECT_EQ(entityGlobalInt("motorDone"), 3);
    EXPECT_TRUE(entity->motors[EntityMotorRotation]->loop);
    // A callback that is no closure is not called.
    entity->alphaFromTo(PuxEaseLinear, 0.5f, 0.0f, 1.0f, Sprig::Value::makeInt(3));
    entity->motors[EntityMotorAlpha]->step(1.0f);
    EXPECT_FLOAT_EQ(entity->colour.a, 1.0f);
    EXPECT_EQ(entityGlobalInt("motorDone"), 3);
}

TEST_F(EntityAppearanceMotorTest, AFinishingMotorMayReplaceTheOthersWhileTheEntityUpdates) {
    Map* map = Map::create(PuxPoint{8, 8}, nullptr);
    Entity* entity = entityMake("chained");
    map->addEntity(entity);
    entity->rotateFromTo(PuxEaseLinear, 2.0f, 0.0f, 90.0f, Sprig::Value{});
    entity->scaleFromTo(PuxEaseLinear, 0.5f, 1.0f, 2.0f, Sprig::Value{});
    // The scale's end starts new tweens, as a script's callback may: the update steps the scale
    // before the rotation it replaces.
    entity->motors[EntityMotorScale]->setOnFinish([entity] {
        entity->rotateFromTo(PuxEaseLinear, 1.0f, 180.0f, 270.0f, Sprig::Value{});
        entity->renderOffsetFromTo(PuxEaseLinear, 1.0f, PuxPoint{0, 0}, PuxPoint{1, 1});
    });
    PuxMotor* replaced = entity->motors[EntityMotorRotation];
    entity->update(1.0f);
    EXPECT_FLOAT_EQ(entity->scale, 2.0f);
    EXPECT_NE(entity->motors[EntityMotorRotation], replaced);
    // The replaced rotation stepped no more: each slot is read when its turn comes, so the
    // successors, started before their turn, take this update's whole step.
    EXPECT_FLOAT_EQ(entity->rotation, 270.0f);
    EXPECT_FLOAT_EQ(entity->renderOffset.x, 1.0f);
}

TEST_F(EntityAppearanceMotorTest, RenderOffsetAndPulse) {
    Entity* entity = entityMake("pulsing");
    entity->renderOffsetFromTo(PuxEaseLinear, 0.0f, PuxPoint{0, 0}, PuxPoint{1, 2});
    EXPECT_EQ(entity->motors[EntityMotorRenderOffset], nullptr);
    EXPECT_FLOAT_EQ(entity->renderOffset.y, 2.0f);
    entity->renderOffsetFromTo(PuxEaseLinear, 1.0f, PuxPoint{0, 0}, PuxPoint{2, 4});
    ASSERT_NE(entity->motors[EntityMotorRenderOffset], nullptr);
    entity->motors[EntityMotorRenderOffset]->step(0.5f);
    EXPECT_FLOAT_EQ(entity->renderOffset.x, 1.0f);
    EXPECT_FLOAT_EQ(entity->renderOffset.y, 2.0f);

    entity->scaleFromTo(PuxEaseLinear, 1.0f, 1.0f, 2.0f, Sprig::Value{});
    entity->pulse(1.5f);
    PuxMotor* pulse = entity->motors[EntityMotorScale];
    ASSERT_NE(pulse, nullptr);
    pulse->step(0.1f);
    EXPECT_NE(entity->pulseScale, 1.0f);
    EXPECT_FLOAT_EQ(entity->scale, 1.0f);
    // At the end the pulse's motor lets itself go.
    pulse->step(0.2f);
    EXPECT_EQ(entity->motors[EntityMotorScale], nullptr);
    PuxAutoreleasePoolDrainAll();

    entity->pulse(2.0f);
    entity->motors[EntityMotorScale]->step(0.1f);
    entity->pulse(0.0f);
    EXPECT_EQ(entity->motors[EntityMotorScale], nullptr);
    EXPECT_FLOAT_EQ(entity->pulseScale, 1.0f);
}

} // namespace
