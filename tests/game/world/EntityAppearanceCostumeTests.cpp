// An entity's costumes and animations: the demo's hero loaded from its art, animations found by
// the facing's suffix and renamed by the remap, the "*" and "-" names, the "sheet:file" costume
// names, sheet images and tile images on the main layer, and the error of each path.
#include "tests/game/world/EntityTestSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxImage.h"

#include <string>
#include <vector>

namespace {

// The root of the demo's art, from which the hero's sheet is served.
const std::string costumeDemoStage = GLOAMRUN_DEMO_STAGE;

class EntityAppearanceCostumeTest : public EntityWorldTest {
protected:
    // The hero's png and json come from the demo; debug.json is served as text so that
    // "gamesheet:debug" can use the game sheet with this animation list.
    void SetUp() override {
        EntityWorldTest::SetUp();
        // The hero's sheet as the demo's art makes it: its description is also its animation file.
        loader.serveAs("hero.png", costumeDemoStage + "/spritesheets/hero.png");
        loader.serveAs("hero.json", costumeDemoStage + "/spritesheets/hero.json");
        // A costume of the game sheet's markers: the frames debug_marker_1 to 3 under the tag
        // "marker" of the file "debug".
        loader.serveText("debug.json", "{\"aseanims\":[{\"name\":\"marker\",\"from\":0,\"to\":2}]}");
    }

    // The entity "hero" facing left, wearing the hero's costume.
    Entity* costumeHero() {
        // The facing is set before the costume so that animation names resolve with the "_left"
        // suffix.
        Entity* hero = entityMake("hero");
        hero->facing = EntityDirectionLeft;
        // The arguments after the layer are costume name, sheet and file. Here only the file
        // "hero" is given, and its sheet is taken from the file.
        PuxObject* status = hero->setCostume(EntityMainLayer, nullptr, nullptr, text("hero"));
        EXPECT_FALSE(PuxIsError(status)) << PuxErrorMessage(status);
        return hero;
    }
    // The name of the animation the layer plays, or "" for none.
    static std::string costumePlaying(Entity* entity, int32_t layer = EntityMainLayer) {
        // An empty layer and a layer that plays nothing both give "".
        PuxAnimatedSprite* sprite = entity->layers[layer];
        if (sprite == nullptr || sprite->currentAnimation == nullptr) return "";
        return sprite->currentAnimation->name->cString();
    }
    static bool costumeLooping(Entity* entity) {
        // Looping is read from the playing animation's first layer; no layers counts as not
        // looping.
        PuxAnimation* playing = entity->layers[EntityMainLayer]->currentAnimation;
        return playing != nullptr && playing->layers.count() > 0 && playing->layers.objectAtIndex(0)->looping;
    }
    static std::string costumeError(PuxObject* status) {
        // Both outcomes become text, so one EXPECT_EQ checks either the message or that there was
        // no error.
        return PuxIsError(status) ? PuxErrorMessage(status) : "(no error)";
    }
    // Each pair becomes a dictionary entry keyed by its text, in the form setAnimationRemap takes.
    static PuxDictionary* costumeRemap(std::vector<std::pair<const char*, PuxObject*>> entries) {
        auto* remap = PuxNew<PuxDictionary>();
        for (const auto& [key, value] : entries)
            remap->set(text(key), value);
        return remap;
    }
};

TEST_F(EntityAppearanceCostumeTest, TheHeroLoadsFromItsOwnSheetWithEveryTagAnAnimation) {
    Entity* hero = costumeHero();
    EXPECT_TRUE(hero->hasCostume);
    ASSERT_NE(hero->layers[EntityMainLayer], nullptr);
    ASSERT_NE(hero->costumeSheet, nullptr);
    // Naming only the file gives sheet and file the same name and leaves the costume name null.
    EXPECT_STREQ(hero->costumeSheet->cString(), "hero");
    EXPECT_STREQ(hero->costumeFile->cString(), "hero");
    EXPECT_EQ(hero->costumeName, nullptr);
    PuxAnimatedSprite* sprite = hero->layers[EntityMainLayer];
    for (const char* direction : {"front", "back", "left", "right"}) {
        for (const char* tag : {"stand", "walk"}) {
            const std::string name = std::string(tag) + "_" + direction;
            PuxAnimation* animation = sprite->animationNamed(text(name.c_str()));
            ASSERT_NE(animation, nullptr) << name;
            PuxAnimationLayer* layer = animation->layers.objectAtIndex(0);
            // The walk tags have 2 frames and loop; the stand tags have 1 frame and play once.
            EXPECT_EQ(layer->frameCount, std::string(tag) == "walk" ? 2 : 1) << name;
            EXPECT_EQ(layer->loops, std::string(tag) == "walk") << name;
            for (int32_t frame = 0; frame < layer->frameCount; frame++)
                EXPECT_NE(layer->frames.objectAtIndex(frame)->image, nullptr) << name << " frame " << frame;
        }
    }
}

TEST_F(EntityAppearanceCostumeTest, AnimationsTakeTheFacingsSuffixThroughTheRemap) {
    Entity* hero = costumeHero();
    // A direction of 0 uses the facing, so "walk" plays "walk_left". The resolved full name is
    // also kept in layerAnimations.
    PuxObject* status = hero->playAnimation(EntityMainLayer, text("walk"), false, 0);
    EXPECT_FALSE(PuxIsError(status)) << costumeError(status);
    EXPECT_EQ(costumePlaying(hero), "walk_left");
    ASSERT_NE(hero->layerAnimations[EntityMainLayer], nullptr);
    EXPECT_STREQ(hero->layerAnimations[EntityMainLayer]->cString(), "walk_left");

    // A direction given wins over the facing.
    hero->playAnimation(EntityMainLayer, text("stand"), false, EntityDirectionBack);
    EXPECT_EQ(costumePlaying(hero), "stand_back");

    // "*" loops even though the call does not ask for it; the stand tag itself does not loop.
    hero->playAnimation(EntityMainLayer, text("stand"), false, 0);
    EXPECT_FALSE(costumeLooping(hero));
    hero->playAnimation(EntityMainLayer, text("*stand"), false, 0);
    EXPECT_EQ(costumePlaying(hero), "stand_left");
    EXPECT_TRUE(costumeLooping(hero));

    // "-" plays nothing and answers success.
    status = hero->playAnimation(EntityMainLayer, text("-idle"), false, 0);
    EXPECT_FALSE(PuxIsError(status));
    EXPECT_EQ(costumePlaying(hero), "stand_left");

    // A name that is not found answers an error naming the costume and the suffixed name. The
    // animation already playing keeps playing.
    status = hero->playAnimation(EntityMainLayer, text("jump"), false, 0);
    EXPECT_EQ(costumeError(status), "Animation hero: jump_left not found.");
    EXPECT_EQ(costumePlaying(hero), "stand_left");

    // The remap renames before the suffix, the suffix itself, and the whole name after it.
    hero->setAnimationRemap(costumeRemap({{"walk", text("stand")}}), true);
    hero->playAnimation(EntityMainLayer, text("walk"), false, 0);
    EXPECT_EQ(costumePlaying(hero), "stand_left");
    hero->setAnimationRemap(costumeRemap({{"walk", text("")}, {"left", text("right")}}), true);
    hero->playAnimation(EntityMainLayer, text("walk"), false, 0);
    EXPECT_EQ(costumePlaying(hero), "walk_right");
    hero->setAnimationRemap(costumeRemap({{"left", text("")}, {"walk_left", text("stand_front")}}), true);
    hero->playAnimation(EntityMainLayer, text("walk"), false, 0);
    EXPECT_EQ(costumePlaying(hero), "stand_front");
    // A remap to "-" silences the name.
    hero->setAnimationRemap(costumeRemap({{"jump", text("-")}}), true);
    EXPECT_FALSE(PuxIsError(hero->playAnimation(EntityMainLayer, text("jump"), false, 0)));
}

TEST_F(EntityAppearanceCostumeTest, NothingPlaysOnEmptyLayersOrDisabledEntities) {
    Entity* hero = costumeHero();
    struct PlayCase {
        int32_t layer;
        const char* name;
        bool error;
    };
    // Layer 0 is empty because the hero's costume is on the main layer only. A null name, and
    // layers outside 0 to EntityLayerCount - 1, are errors as well.
    for (const PlayCase& c : std::vector<PlayCase>{{0, "walk", true},
                                                   {EntityMainLayer, nullptr, true},
                                                   {EntityLayerCount, "walk", true},
                                                   {-1, "walk", true}}) {
        PuxObject* status =
            hero->playAnimation(c.layer, c.name != nullptr ? text(c.name) : nullptr, false, 0);
        EXPECT_EQ(PuxIsError(status), c.error) << c.layer;
    }
    // A disabled entity answers success and starts nothing; nothing was playing before, so the
    // layer stays idle.
    hero->disabled = 1;
    EXPECT_FALSE(PuxIsError(hero->playAnimation(EntityMainLayer, text("walk"), false, 0)));
    EXPECT_EQ(costumePlaying(hero), "");
}

TEST_F(EntityAppearanceCostumeTest, AnEmptyNameNamesNoAnimationEvenWhenASuffixAloneWould) {
    // A costume whose only animations are "marker" and one named by the left suffix alone.
    loader.serveText("bare.json", "{\"aseanims\":[{\"name\":\"marker\",\"from\":0,\"to\":1},"
                                  "{\"name\":\"_left\",\"from\":2,\"to\":2}]}");
    Entity* bare = entityMake("bare");
    bare->facing = EntityDirectionLeft;
    // "gamesheet:bare" takes its frames from the game sheet and its animation list from bare.json.
    ASSERT_FALSE(PuxIsError(bare->setCostume(EntityMainLayer, nullptr, nullptr, text("gamesheet:bare"))));
    ASSERT_FALSE(PuxIsError(bare->playAnimation(EntityMainLayer, text("marker"), false, 0)));
    // With facing left, "" and "*" would both resolve to the existing "_left", yet each is an
    // error. Each failure leaves "marker" playing and recorded.
    for (const char* name : {"", "*"}) {
        PuxObject* status = bare->playAnimation(EntityMainLayer, text(name), false, 0);
        EXPECT_TRUE(PuxIsError(status)) << '"' << name << '"';
        EXPECT_EQ(costumePlaying(bare), "marker") << '"' << name << '"';
        EXPECT_STREQ(bare->layerAnimations[EntityMainLayer]->cString(), "marker");
    }
}

TEST_F(EntityAppearanceCostumeTest, ARemapKeptLeavesTheAnimationAloneAndOtherwisePlaysTheStand) {
    Entity* hero = costumeHero();
    hero->playWalkFacing(0);
    ASSERT_EQ(costumePlaying(hero), "walk_left");
    // 0.15 s into the walk, so a later restart would show as a changed elapsed time.
    hero->layers[EntityMainLayer]->update(0.15f);
    PuxAnimationLayer* walking = hero->layers[EntityMainLayer]->currentAnimation->layers.objectAtIndex(0);

    // Passing true keeps the playing animation untouched: it is still "walk_left" and keeps its
    // 0.15 s.
    hero->setAnimationRemap(costumeRemap({{"walk", text("stand")}}), true);
    EXPECT_EQ(costumePlaying(hero), "walk_left");
    EXPECT_FLOAT_EQ(walking->elapsed, 0.15f);

    // Standing still, the stand plays again, through the remap; numbers are read as their text.
    hero->setAnimationRemap(costumeRemap({{"stand", PuxNumberWithInt(7)}}), false);
    EXPECT_EQ(costumeError(hero->playAnimation(EntityMainLayer, text("stand"), false, 0)),
              "Animation hero: 7_left not found.");
    hero->setAnimationRemap(costumeRemap({{"stand", text("")}}), false);
    EXPECT_EQ(costumePlaying(hero), "stand_left");
    ASSERT_NE(hero->animationRemap, nullptr);
    // Each remap replaces the one before rather than adding to it: only the stand entry is left.
    EXPECT_EQ(hero->animationRemap->count(), 1);

    // Moving, the walk plays again; dropping the remap undoes every renaming.
    hero->vector = PuxPoint{1, 0};
    hero->playAnimation(EntityMainLayer, text("walk_back"), false, 0);
    hero->setAnimationRemap(nullptr, false);
    EXPECT_EQ(hero->animationRemap, nullptr);
    EXPECT_EQ(costumePlaying(hero), "walk_left");
}

TEST_F(EntityAppearanceCostumeTest, PlayStandStopsTheEntityAndTurnsIt) {
    Entity* hero = costumeHero();
    hero->vector = PuxPoint{1, 1};
    hero->path = new std::vector<PuxPoint>{{1, 1}};
    hero->debugPath = new std::vector<PuxPoint>{{1, 1}};
    // Standing turns the entity to the direction given, zeroes its vector, drops both paths and
    // marks the facing as changed.
    hero->playStand(EntityDirectionFront, nullptr, false);
    EXPECT_EQ(costumePlaying(hero), "stand_front");
    EXPECT_EQ(hero->facing, EntityDirectionFront);
    EXPECT_EQ(hero->vector.x, 0.0f);
    EXPECT_EQ(hero->path, nullptr);
    EXPECT_EQ(hero->debugPath, nullptr);
    EXPECT_NE(hero->facingDirty, 0);

    // A direction of 0 keeps the facing set before, and a given name replaces the stand.
    hero->playStand(0, text("walk"), true);
    EXPECT_EQ(costumePlaying(hero), "walk_front");
    EXPECT_EQ(hero->facing, EntityDirectionFront);
}

TEST_F(EntityAppearanceCostumeTest, CostumeNamesChooseTheirSheetOrSayWhyNot) {
    struct CostumeCase {
        int32_t layer;
        const char* file;
        const char* sheet;     // the main layer's costume sheet after success
        const char* error;     // the error's text; "" for an error without a message
        const char* animation; // an animation the layer then has
    };
    // "sheet:file" names the sheet and the file; a third part is an error without a message. A
    // file that carries its own sheet, as hero.json does, overrides the sheet named. Only the main
    // layer sets hasCostume and the costume sheet.
    const std::vector<CostumeCase> cases = {
        {EntityMainLayer, "gamesheet:debug", "gamesheet", nullptr, "marker"},
        // The file's own sheet wins over the one named.
        {EntityMainLayer, "gamesheet:hero", "hero", nullptr, "walk_back"},
        {1, "gamesheet:debug", nullptr, nullptr, "marker"},
        {EntityMainLayer, "gamesheet:debug:more", nullptr, "", nullptr},
        {EntityMainLayer, "nothing", nullptr, "Image 'nothing' not found", nullptr},
        {EntityLayerCount, "hero", nullptr, "", nullptr},
        {-1, "hero", nullptr, "", nullptr},
    };
    for (const CostumeCase& c : cases) {
        // A fresh entity for each case, so a failure can be checked to leave every layer empty.
        Entity* entity = entityMake("dresser");
        PuxObject* status = entity->setCostume(c.layer, nullptr, nullptr, text(c.file));
        if (c.error != nullptr) {
            ASSERT_TRUE(PuxIsError(status)) << c.file;
            if (*c.error != 0) {
                EXPECT_EQ(std::string(PuxErrorMessage(status)), c.error) << c.file;
            }
            EXPECT_FALSE(entity->hasCostume) << c.file;
            for (PuxAnimatedSprite* layer : entity->layers)
                EXPECT_EQ(layer, nullptr) << c.file;
            continue;
        }
        ASSERT_FALSE(PuxIsError(status)) << c.file << ": " << PuxErrorMessage(status);
        ASSERT_NE(entity->layers[c.layer], nullptr) << c.file;
        EXPECT_TRUE(entity->layers[c.layer]->hasAnimation(text(c.animation))) << c.file;
        EXPECT_EQ(entity->hasCostume, c.layer == EntityMainLayer) << c.file;
        if (c.sheet != nullptr) {
            EXPECT_STREQ(entity->costumeSheet->cString(), c.sheet) << c.file;
        }
    }

    // The markers' costume draws its three frames from the game sheet.
    Entity* marked = entityMake("marked");
    // The costume name is kept apart from the file, which is the part after the colon. The third
    // marker frame is 3 pixels wide.
    marked->setCostume(EntityMainLayer, text("markers"), nullptr, text("gamesheet:debug"));
    PuxAnimationLayer* layer =
        marked->layers[EntityMainLayer]->animationNamed(text("marker"))->layers.objectAtIndex(0);
    ASSERT_EQ(layer->frameCount, 3);
    EXPECT_FLOAT_EQ(layer->frames.objectAtIndex(2)->image->frameSize(false).x, 3.0f);
    EXPECT_STREQ(marked->costumeName->cString(), "markers");
    EXPECT_STREQ(marked->costumeFile->cString(), "debug");

    // No names at all empty the layer; a failed load leaves it empty too.
    EXPECT_FALSE(PuxIsError(marked->setCostume(EntityMainLayer, nullptr, nullptr, nullptr)));
    EXPECT_EQ(marked->layers[EntityMainLayer], nullptr);
    // A failed load after a successful one also leaves the layer empty and clears hasCostume.
    marked->setCostume(EntityMainLayer, nullptr, nullptr, text("gamesheet:debug"));
    EXPECT_EQ(costumeError(marked->setCostume(EntityMainLayer, nullptr, nullptr, text("nothing"))),
              "Image 'nothing' not found");
    EXPECT_EQ(marked->layers[EntityMainLayer], nullptr);
    EXPECT_FALSE(marked->hasCostume);
    // A costume name or sheet without a file loads nothing.
    EXPECT_EQ(costumeError(marked->setCostume(EntityMainLayer, text("markers"), text("gamesheet"), nullptr)),
              "Image 'markers' not found");
}

TEST_F(EntityAppearanceCostumeTest, SheetImagesReplaceTheCostume) {
    Entity* hero = costumeHero();
    // A costume is put on layer 0 as well, so the check below shows that setImage empties the
    // other layers too.
    hero->setCostume(0, nullptr, nullptr, text("hero"));
    // "sheet:image" in the name works without a separate sheet. The main layer then wraps a plain
    // image, here the 3-pixel-wide marker, and hasCostume is cleared.
    PuxObject* status = hero->setImage(nullptr, text("gamesheet:debug_marker_3"));
    ASSERT_FALSE(PuxIsError(status)) << PuxErrorMessage(status);
    EXPECT_FALSE(hero->hasCostume);
    EXPECT_EQ(hero->layers[0], nullptr);
    ASSERT_NE(hero->layers[EntityMainLayer], nullptr);
    PuxRenderNode* wrapped = hero->layers[EntityMainLayer]->wrappedNode;
    ASSERT_NE(wrapped, nullptr);
    EXPECT_FLOAT_EQ(static_cast<PuxImage*>(wrapped)->frameSize(false).x, 3.0f);
    // Stand and walk need a costume.
    hero->playStandFacing(EntityDirectionBack);
    EXPECT_EQ(hero->facing, EntityDirectionLeft);
    EXPECT_FALSE(PuxIsError(hero->setImage(text("gamesheet"), text("debug_marker_5"))));

    struct ImageCase {
        const char* sheet;
        const char* name;
        const char* error;
    };
    // A missing name and an empty name after the colon give the same error. Every failure leaves
    // the main layer empty, even after an image that loaded before.
    for (const ImageCase& c : std::vector<ImageCase>{{"gamesheet", nullptr, "Missing image name"},
                                                     {nullptr, "gamesheet:", "Missing image name"},
                                                     {"gamesheet", "nope", "Image 'nope' not found."},
                                                     {"nosheet", "leaf", "Can't load image nosheet:leaf"}}) {
        PuxObject* failed = hero->setImage(c.sheet != nullptr ? text(c.sheet) : nullptr,
                                           c.name != nullptr ? text(c.name) : nullptr);
        EXPECT_EQ(costumeError(failed), c.error);
        EXPECT_EQ(hero->layers[EntityMainLayer], nullptr);
    }
}

TEST_F(EntityAppearanceCostumeTest, TileImagesComeFromTheCurrentMap) {
    Entity* entity = entityMake("tiled");
    // Without a current map, any tid fails.
    EXPECT_EQ(costumeError(entity->setImageByTid(3)), "Can't find tid 3");

    loader.serve("sheet.png");
    Map* map = Map::create(PuxPoint{2, 2}, nullptr);
    Map::setCurrent(map);
    PuxObject* texture = PuxImage::newWithTextureNamed(text("sheet.png"), PuxTextureOptions{});
    ASSERT_FALSE(PuxIsError(texture)) << PuxErrorMessage(texture);
    // The texture becomes tile sheet 0 of the current map, which setImageByTid reads. Tid 0 still
    // fails with this sheet.
    map->tileSheets[0] = MapTileSheet{static_cast<PuxImage*>(texture), 4, 1, 0};
    EXPECT_EQ(costumeError(entity->setImageByTid(0)), "Can't find tid 0");

    entity->setCostume(EntityMainLayer, nullptr, nullptr, text("gamesheet:debug"));
    // Tid 6 is found in this sheet, and its image starts at (16, 16) in the texture. Loading it
    // drops the costume and its file, and mainLayerIsImage stays off.
    PuxObject* status = entity->setImageByTid(6);
    ASSERT_FALSE(PuxIsError(status)) << PuxErrorMessage(status);
    EXPECT_FALSE(entity->hasCostume);
    EXPECT_FALSE(entity->mainLayerIsImage);
    EXPECT_EQ(entity->costumeFile, nullptr);
    auto* tile = static_cast<PuxImage*>(entity->layers[EntityMainLayer]->wrappedNode);
    ASSERT_NE(tile, nullptr);
    EXPECT_FLOAT_EQ(tile->textureOrigin(false).x, 16.0f);
    EXPECT_FLOAT_EQ(tile->textureOrigin(false).y, 16.0f);
}

TEST_F(EntityAppearanceCostumeTest, MainLayerSwitchesNeedACostume) {
    Entity* entity = entityMake("plain");
    // Without a costume, switching any main-layer part answers an error. With the hero's costume,
    // even the name "cape" is accepted.
    EXPECT_TRUE(PuxIsError(entity->setMainLayerVisible(text("layer"), false)));
    EXPECT_FALSE(entity->isAnimating());
    Entity* hero = costumeHero();
    EXPECT_FALSE(PuxIsError(hero->setMainLayerVisible(text("cape"), false)));
    hero->playWalkFacing(0);
    // isAnimating turns true once the walk plays on the costume.
    EXPECT_TRUE(hero->isAnimating());
}

} // namespace
