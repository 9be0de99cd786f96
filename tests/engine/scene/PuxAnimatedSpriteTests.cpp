// Animated sprites and animation files: the three file forms against the "hero" fixture sheet,
// the writer's round trip, the factories, frame timing, stepping, frame events, layer switches,
// frame images and the scene-light refresh per drawn layer.
#include "tests/engine/scene/PuxSpriteSheetTestSupport.h"

#include "engine/foundation/PuxArray.h"
#include "engine/foundation/PuxDictionary.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxMatrix.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/graphics/PuxSceneLights.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxSpriteSheet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// The static storage lets the capture-less listener installed in SetUp append to the list; SetUp
// clears it, so it holds only the current test's warnings.
std::vector<std::string>& warnings() {
    static std::vector<std::string> logged;
    return logged;
}

// Fixture over SceneResourceTest's loader: it serves the hero fixture files, records warnings, and
// keeps every sprite it makes so that TearDown can release each one.
class AnimatedSpriteTest : public SceneResourceTest {
protected:
    void SetUp() override {
        SceneResourceTest::SetUp();
        for (const char* file :
             {"hero.json", "hero.png", "hero-walk.json", "hero-layers.json", "hero-engine.json"})
            loader.serve(file);
        warnings().clear();
        // Only warning-level text is recorded; other levels are dropped.
        PuxLogSetListener([](int32_t level, const char* text) {
            if (level == PuxLogLevelWarning) warnings().push_back(text);
        });
        // Render calls in the tests then start from a known, empty matrix stack.
        PuxMatrixStackReset();
    }
    // Listener and event handler are cleared before the kept sprites are released; the scene
    // lights and the light layer are reset so that no lights carry into the next test.
    void TearDown() override {
        PuxLogSetListener(nullptr);
        PuxAnimatedSprite::setEventHandler(nullptr);
        for (PuxAnimatedSprite* sprite : sprites)
            PuxRelease(sprite);
        sprites.clear();
        PuxClearSceneLights();
        PuxSetSceneLightLayer(0, false, false);
        SceneResourceTest::TearDown();
    }

    // Substring search over every warning logged since SetUp, so a test can match part of a longer
    // message.
    static bool warned(const std::string& text) {
        for (const std::string& line : warnings())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // The sprite of a file, kept for the test; fails the test on an error.
    PuxAnimatedSprite* load(const char* file, const char* prefix = "hero", const char* sheet = nullptr,
                            float fps = 8) {
        // Null prefix or sheet arguments are passed as nullptr rather than wrapped as text; an
        // error result fails the test and yields nullptr, and a sprite is stored in sprites for
        // release.
        PuxObject* made = PuxAnimatedSprite::spriteFromFile(fps, text(file), prefix ? text(prefix) : nullptr,
                                                            sheet ? text(sheet) : nullptr, true);
        EXPECT_FALSE(PuxIsError(made)) << file << ": " << PuxErrorMessage(made);
        if (PuxIsError(made)) return nullptr;
        sprites.push_back(static_cast<PuxAnimatedSprite*>(made));
        return sprites.back();
    }

    // The message of a load that must fail.
    std::string loadError(const char* file, const char* prefix = "hero", const char* sheet = nullptr) {
        // Expects the load to fail; a sprite that loads anyway is kept for release and the empty
        // string is returned, so the caller's message comparison also fails.
        PuxObject* made = PuxAnimatedSprite::spriteFromFile(8, text(file), prefix ? text(prefix) : nullptr,
                                                            sheet ? text(sheet) : nullptr, true);
        EXPECT_TRUE(PuxIsError(made)) << file;
        if (!PuxIsError(made)) {
            sprites.push_back(static_cast<PuxAnimatedSprite*>(made));
            return {};
        }
        // A null result that reaches this line reads as "(null)" instead of dereferencing it.
        return made != nullptr ? PuxErrorMessage(made) : "(null)";
    }

    // Same bookkeeping as load, for results from the other factories.
    PuxAnimatedSprite* keep(PuxObject* made) {
        EXPECT_FALSE(PuxIsError(made)) << PuxErrorMessage(made);
        if (PuxIsError(made)) return nullptr;
        sprites.push_back(static_cast<PuxAnimatedSprite*>(made));
        return sprites.back();
    }

    // A frame with no image shows as "-", so for example the jump tag reads {"hero_jump_1", "-"}.
    static std::vector<std::string> frameNames(PuxAnimationLayer* layer) {
        std::vector<std::string> names;
        for (PuxAnimationFrame* frame : layer->frames) {
            const bool blank = frame->image == nullptr;
            names.push_back(blank ? std::string("-") : std::string(frame->image->frameName->cString()));
        }
        return names;
    }

    // Returns nullptr when the animation is missing or has no layers, so callers can ASSERT_NE on
    // the result.
    static PuxAnimationLayer* firstLayer(PuxAnimatedSprite* sprite, const char* animation) {
        PuxAnimation* found = sprite->animationNamed(text(animation));
        return found != nullptr && found->layers.count() > 0 ? found->layers.objectAtIndex(0) : nullptr;
    }

    std::vector<PuxAnimatedSprite*> sprites;
};

// Frame-tag files report sourceKind 1; each tag gives one looping layer whose frame names take
// numbers from 1, here hero_walk_1 to hero_walk_4.
TEST_F(AnimatedSpriteTest, FrameTagsGiveOneLayerPerTagNumberedFromOne) {
    PuxAnimatedSprite* sprite = load("hero-walk.json");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sourceKind, 1);
    EXPECT_EQ(sprite->animationCount, 1);
    EXPECT_STREQ(sprite->sheetName->cString(), "hero");
    PuxAnimationLayer* walk = firstLayer(sprite, "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(walk->loops);
    EXPECT_EQ(frameNames(walk),
              (std::vector<std::string>{"hero_walk_1", "hero_walk_2", "hero_walk_3", "hero_walk_4"}));
}

TEST_F(AnimatedSpriteTest, TheEditorExportReadsMetaFrameTags) {
    PuxAnimatedSprite* sprite = load("hero.json", "hero", "hero");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sourceKind, 1);
    EXPECT_EQ(sprite->animationCount, 3);
    EXPECT_TRUE(firstLayer(sprite, "idle")->loops);  // repeat 9999
    EXPECT_FALSE(firstLayer(sprite, "jump")->loops); // repeat 2
    EXPECT_TRUE(firstLayer(sprite, "run")->loops);   // "loop" inside a longer text
    // The sheet has no second jump frame: that frame stays blank.
    EXPECT_EQ(frameNames(firstLayer(sprite, "jump")), (std::vector<std::string>{"hero_jump_1", "-"}));

    loader.serveText("nometa.json", R"({"sheet":"hero","frames":{}})");
    EXPECT_EQ(loadError("nometa.json"), "Error parsing nometa.json");
    loader.serveText("badtags.json", R"({"sheet":"hero","aseanims":{"name":"x"}})");
    EXPECT_EQ(loadError("badtags.json"), "Error parsing badtags.json");
    loader.serveText("nulltag.json", R"({"sheet":"hero","aseanims":[null]})");
    EXPECT_EQ(loadError("nulltag.json"), "Error parsing nulltag.json");
}

// Layered tags report sourceKind 2; layers keep the file's order, body before head, and frame
// names combine the sheet, layer, tag and a number from 1.
TEST_F(AnimatedSpriteTest, LayeredTagsTakeOnlyGroupedLayers) {
    PuxAnimatedSprite* sprite = load("hero-layers.json");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sourceKind, 2);
    EXPECT_EQ(sprite->animationCount, 2);
    PuxAnimation* idle = sprite->animationNamed(text("idle_loop"));
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(idle->layers.count(), 2);
    EXPECT_STREQ(idle->layers.objectAtIndex(0)->name->cString(), "body");
    EXPECT_STREQ(idle->layers.objectAtIndex(1)->name->cString(), "head");
    EXPECT_TRUE(idle->layers.objectAtIndex(0)->loops);
    EXPECT_EQ(frameNames(idle->layers.objectAtIndex(0)),
              (std::vector<std::string>{"hero_body_idle_loop_1", "hero_body_idle_loop_2"}));
    EXPECT_FALSE(firstLayer(sprite, "hit")->loops);
    EXPECT_EQ(frameNames(firstLayer(sprite, "hit")), (std::vector<std::string>{"hero_body_hit_1"}));

    // A layer entry with a group but no name, and a layered block with no layers list, both fail
    // to parse.
    loader.serveText("noname.json", R"({"sheet":"hero","aselayeranims":{"layers":[{"group":"g"}],
        "frameTags":[{"name":"a","from":0,"to":0}]}})");
    EXPECT_EQ(loadError("noname.json"), "Error parsing noname.json");
    loader.serveText("nolayers.json", R"({"sheet":"hero","aselayeranims":{"frameTags":[]}})");
    EXPECT_EQ(loadError("nolayers.json"), "Error parsing nolayers.json");
}

// The engine's own form reports sourceKind 0; the animation's rate of 12.5 is kept as a float
// while the body layer reads 12, and body fit 3 is the "x,y" bit pair (1 is x, 2 is y, as the fit
// round trip below shows).
TEST_F(AnimatedSpriteTest, TheEngineFormReadsLayersOffsetsTriggersAndFit) {
    PuxAnimatedSprite* sprite = load("hero-engine.json");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->sourceKind, 0);
    EXPECT_EQ(sprite->animationCount, 2);
    EXPECT_STREQ(sprite->animationNameAtIndex(0)->cString(), "stand");
    EXPECT_STREQ(sprite->animationNameAtIndex(1)->cString(), "wave");
    // An index past the two animations gives nullptr rather than an error.
    EXPECT_EQ(sprite->animationNameAtIndex(2), nullptr);
    PuxAnimation* stand = sprite->animationNamed(text("stand"));
    ASSERT_NE(stand, nullptr);
    EXPECT_FLOAT_EQ(stand->fps, 12.5f);
    EXPECT_EQ(stand->flags, 4);
    EXPECT_EQ(sprite->animationFlags(text("stand")), 4);
    EXPECT_FLOAT_EQ(stand->offset.x, 1);
    ASSERT_EQ(stand->layers.count(), 2);
    PuxAnimationLayer* body = stand->layers.objectAtIndex(0);
    EXPECT_EQ(body->fps, 12);
    EXPECT_EQ(body->fit, 3);
    EXPECT_TRUE(body->loops);
    // The middle body frame names no image, so it stays blank; only frame 0 carries an offset of
    // (3, 4) and the "step" event.
    EXPECT_EQ(frameNames(body), (std::vector<std::string>{"a", "-", "b"}));
    EXPECT_FLOAT_EQ(body->frames.objectAtIndex(0)->offset.x, 3);
    EXPECT_FLOAT_EQ(body->frames.objectAtIndex(0)->offset.y, 4);
    EXPECT_FLOAT_EQ(body->frames.objectAtIndex(2)->offset.x, 0);
    ASSERT_NE(body->frames.objectAtIndex(0)->eventName, nullptr);
    EXPECT_STREQ(body->frames.objectAtIndex(0)->eventName->cString(), "step");
    EXPECT_EQ(body->frames.objectAtIndex(1)->eventName, nullptr);
    PuxAnimationLayer* head = stand->layers.objectAtIndex(1);
    EXPECT_EQ(head->fit, 2);
    // The head's first frame keeps the name it was given in imageName, "hero_run".
    EXPECT_EQ(frameNames(head), (std::vector<std::string>{"hero_run", "b"}));
    EXPECT_STREQ(head->frames.objectAtIndex(0)->imageName->cString(), "hero_run");
    EXPECT_FALSE(sprite->animationLoops(text("wave")));
    int32_t visited = 0;
    // The return value and the callback count agree: one call for each of the two animations.
    EXPECT_EQ(sprite->forEachAnimationName([&visited](PuxString*) { visited++; }), 2);
    EXPECT_EQ(visited, 2);
}

TEST_F(AnimatedSpriteTest, EngineFormErrors) {
    loader.serveText("missing-frame.json",
                     R"({"sheet":"hero","animations":[{"name":"x","frames":["nope"]}]})");
    // A frame that names an image missing from the sheet makes spriteFromFile return nullptr
    // rather than an error object.
    EXPECT_EQ(PuxAnimatedSprite::spriteFromFile(8, text("missing-frame.json"), nullptr, nullptr, true),
              nullptr);
    loader.serveText("no-frames.json", R"({"sheet":"hero","animations":[{"name":"x"}]})");
    EXPECT_EQ(loadError("no-frames.json"), "Missing 'frames'");

    // spriteFromArray without a sheet name fails first with "Missing 'sheet'"; given a sheet but
    // handed a dictionary instead of an array, it reports the array error.
    PuxArray<PuxObject*>* array = PuxNew<PuxArray<PuxObject*>>();
    PuxDictionary* entry = PuxNew<PuxDictionary>();
    entry->set(text("frames"), PuxNew<PuxArray<PuxObject*>>());
    array->addObject(entry);
    PuxObject* made = PuxAnimatedSprite::spriteFromArray(8, array, nullptr);
    ASSERT_TRUE(PuxIsError(made));
    EXPECT_STREQ(PuxErrorMessage(made), "Missing 'sheet'");
    made = PuxAnimatedSprite::spriteFromArray(8, entry, text("hero"));
    ASSERT_TRUE(PuxIsError(made));
    EXPECT_STREQ(PuxErrorMessage(made), "Animation array is missing or not an array");
}

// Round trip: the written dictionary's "animations" entry is read back, and the reread sprite's
// sheetName is set to "hero" before it is written again, so the two indent-0 texts can be compared
// whole.
TEST_F(AnimatedSpriteTest, WritingAndReadingBackGivesTheSameDictionary) {
    PuxAnimatedSprite* sprite = load("hero-engine.json");
    ASSERT_NE(sprite, nullptr);
    PuxDictionary* written = sprite->animationsDictionary();
    const std::string first = written->textWithIndent(0, 0)->cString();
    PuxObject* again =
        PuxAnimatedSprite::spriteFromArray(8, written->objectForCStringKey("animations"), text("hero"));
    PuxAnimatedSprite* reread = keep(again);
    ASSERT_NE(reread, nullptr);
    PuxAssign(reread->sheetName, text("hero"));
    EXPECT_EQ(std::string(reread->animationsDictionary()->textWithIndent(0, 0)->cString()), first);
    // "x,y" in the text comes from the body layer's fit of 3.
    EXPECT_NE(first.find("x,y"), std::string::npos);

    // Each fit value maps to text and back: 0 to "", 1 to "x", 2 to "y", 3 to "x,y".
    for (const auto& [bits, expected] :
         std::vector<std::pair<uint8_t, std::string>>{{0, ""}, {1, "x"}, {2, "y"}, {3, "x,y"}}) {
        EXPECT_STREQ(PuxAnimationFitToString(bits)->cString(), expected.c_str());
        EXPECT_EQ(PuxAnimationFitFromString(PuxAnimationFitToString(bits)), bits);
    }
}

TEST_F(AnimatedSpriteTest, LoadingFindsTheSheetOrReportsIt) {
    // A null filename is rejected before any file is read.
    PuxObject* made = PuxAnimatedSprite::spriteFromFile(8, nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(PuxIsError(made));
    EXPECT_STREQ(PuxErrorMessage(made), "Missing animation filename");

    // Only hero-walk.json and the hero2 copies are served, yet the walk file still loads with its
    // frames, so the sheet is found under the hero2 names.
    SceneFixtureLoader only2;
    only2.serve("hero-walk.json");
    only2.serveAs("hero2.json", "hero.json");
    only2.serveAs("hero2.png", "hero.png");
    PuxSetResourceLoader(&only2);
    PuxAnimatedSprite* sprite = load("hero-walk.json");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(frameNames(firstLayer(sprite, "walk"))[0], "hero_walk_1");

    only2.served.erase("hero2.json");
    only2.served.erase("hero2.png");
    // The shared cache is emptied so that the sheet loaded above cannot satisfy the next load;
    // with the hero2 files gone, the error names hero.png.
    PuxSharedCache()->removeAll();
    EXPECT_EQ(loadError("hero-walk.json"), "Can't load hero.png");
    PuxSetResourceLoader(&loader);
}

// A sprite of the walk tags with fps 8: each of its four frames shows for 1/8 s.
class PlayingTest : public AnimatedSpriteTest {
protected:
    // Each PlayingTest starts with the walk tag's sprite and its single layer.
    void SetUp() override {
        AnimatedSpriteTest::SetUp();
        sprite = load("hero-walk.json");
        ASSERT_NE(sprite, nullptr);
        walk = firstLayer(sprite, "walk");
    }
    // Reads lastFrame after render, which is the frame index the draw picked for the layer.
    int32_t drawn() {
        sprite->render();
        return walk->lastFrame;
    }
    PuxAnimatedSprite* sprite = nullptr;
    PuxAnimationLayer* walk = nullptr;
};

// Four frames at 8 fps give 0.5 s; after 0.3 s the frame is floor(0.3 * 8) = 2, and at 0.55 s the
// count of 4.4 wraps back to frame 0.
TEST_F(PlayingTest, FramesFollowElapsedTime) {
    ASSERT_EQ(sprite->playAnimation(text("walk"), false, true), PuxStatusOk);
    EXPECT_FLOAT_EQ(walk->duration, 0.5f);
    sprite->update(0.3f);
    EXPECT_EQ(drawn(), 2);
    sprite->update(0.25f);
    EXPECT_EQ(drawn(), 0); // the tag loops
    EXPECT_TRUE(sprite->isAnimating());

    walk->loops = false;
    sprite->playAnimation(text("walk"), false, true);
    // Without looping, 0.55 s runs past the 0.5 s duration, so the layer holds its last frame, 3,
    // and is finished.
    sprite->update(0.55f);
    EXPECT_EQ(drawn(), 3);
    EXPECT_TRUE(walk->finished);
    EXPECT_FALSE(sprite->isAnimating());

    // The layer's own loop wins over the argument.
    walk->loops = true;
    // The second argument is false here, yet the layer plays looping because its own loops flag is
    // set.
    sprite->playAnimation(text("walk"), false, true);
    EXPECT_TRUE(walk->looping);
}

TEST_F(PlayingTest, LayersWithoutFramesOrRateAndNegativeRates) {
    // A layer with no frames counts as finished as soon as it restarts.
    PuxAnimationLayer empty;
    empty.restart(false);
    EXPECT_TRUE(empty.finished);

    // With a rate of 0, even 100 s stays on frame 0 and the layer never finishes.
    sprite->defaultFps = 0;
    sprite->playAnimation(text("walk"), false, true);
    sprite->update(100);
    EXPECT_EQ(drawn(), 0);
    EXPECT_FALSE(walk->finished);

    // A negative rate shows the first frame instead of a duration advance never uses up.
    walk->fps = -8;
    sprite->playAnimation(text("walk"), false, true);
    sprite->update(0.3f);
    EXPECT_EQ(drawn(), 0);

    // A huge rate loops without stalling.
    walk->fps = 3e38f;
    sprite->playAnimation(text("walk"), true, true);
    sprite->update(10);
    EXPECT_GE(drawn(), 0);
}

TEST_F(PlayingTest, SteppingAndPinnedFrames) {
    sprite->playAnimation(text("walk"), true, true);
    // Stepping back wraps to the last index, 3, and stepping forward from 3 wraps to 0.
    sprite->stepFrames(-1);
    EXPECT_EQ(walk->currentFrame, 3);
    sprite->stepFrames(1);
    EXPECT_EQ(walk->currentFrame, 0);
    // A pinned frame past the end is drawn as the last frame, 3; a negative pin other than -1 is
    // stored and drawn as given.
    sprite->setFrame(99999);
    EXPECT_EQ(drawn(), 3);
    sprite->setFrame(-5);
    EXPECT_EQ(walk->currentFrame, -5);
    EXPECT_EQ(drawn(), -5);
    // A pin of -1 hands the frame back to elapsed time: 0.3 s at 8 fps gives frame 2.
    sprite->setFrame(-1);
    sprite->update(0.3f);
    EXPECT_EQ(drawn(), 2);

    // Showing the last frame pauses the sprite, so the next update leaves frame 3 in place; a null
    // name shows the first frame of the current animation.
    sprite->showLastFrame(text("walk"), true);
    EXPECT_TRUE(sprite->paused);
    sprite->update(0.2f);
    EXPECT_EQ(drawn(), 3);
    sprite->showFirstFrame(nullptr, true);
    EXPECT_EQ(drawn(), 0);
    sprite->restartLooping();
    EXPECT_FALSE(sprite->paused);
    // The name "other" matches no layer, so walk stays at -1; a null name reaches every layer, and
    // a number in place of a name changes nothing.
    sprite->setFrameOfLayer(text("other"), 2);
    EXPECT_EQ(walk->currentFrame, -1);
    sprite->setFrameOfLayer(nullptr, 2);
    EXPECT_EQ(walk->currentFrame, 2);
    sprite->setFrameOfLayer(PuxNumberWithInt(3), 1);
    EXPECT_EQ(walk->currentFrame, 2);
}

TEST_F(PlayingTest, MissingAnimationsWarnAndClearTheCurrentOne) {
    sprite->playAnimation(text("walk"), true, true);
    // With warnings turned off, a missing name still fails and clears the current animation but
    // logs nothing; with them on, the warning names the animation.
    EXPECT_EQ(sprite->playAnimation(text("run"), true, false), PuxStatusError);
    EXPECT_EQ(sprite->currentAnimation, nullptr);
    EXPECT_FALSE(warned("not found"));
    EXPECT_EQ(sprite->playAnimation(text("run"), true, true), PuxStatusError);
    EXPECT_TRUE(warned("Animation run not found."));

    // A sprite that wraps a null node has no animation dictionary, so it logs a different warning,
    // has no layers and is not animating.
    PuxAnimatedSprite* bare = keep(PuxAnimatedSprite::spriteWithNode(nullptr));
    EXPECT_EQ(bare->playAnimation(text("run"), true, true), PuxStatusError);
    EXPECT_TRUE(warned("Animation dict missing for anim run."));
    EXPECT_EQ(bare->layerCount(), 0);
    EXPECT_FALSE(bare->isAnimating());
}

TEST_F(AnimatedSpriteTest, FrameEventsReachTheHandlerOnceWithTheUserValue) {
    PuxAnimatedSprite* sprite = load("hero-engine.json");
    ASSERT_NE(sprite, nullptr);
    std::vector<std::pair<uint64_t, std::string>> events;
    // The handler receives the sprite's userValue and the event name of the frame just entered.
    PuxAnimatedSprite::setEventHandler(
        [&events](uint64_t value, PuxString* name) { events.emplace_back(value, name->cString()); });
    sprite->userValue = 77;
    sprite->playAnimation(text("stand"), true, true);
    // The first render alone fires nothing; the update after it reports "step" once, and staying
    // on the same frame does not report it again.
    sprite->render();
    EXPECT_TRUE(events.empty());
    sprite->update(0.01f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::pair<uint64_t, std::string>(77, "step")));
    sprite->render();
    sprite->update(0.01f);
    EXPECT_EQ(events.size(), 1u);

    // Two layers changing frames in one draw: only the later layer's event survives.
    PuxAnimation* stand = sprite->animationNamed(text("stand"));
    // Gives the head layer's first frame an event too, so that both layers enter event frames in
    // the same draw.
    PuxAnimationFrame* headFrame = stand->layers.objectAtIndex(1)->frames.objectAtIndex(0);
    PuxAssign(headFrame->eventName, text("nod"));
    sprite->playAnimation(text("stand"), true, true);
    sprite->render();
    sprite->update(0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].second, "nod");
}

// A handler that lets the sprite go and installs another handler, as a scene change does.
TEST_F(AnimatedSpriteTest, AHandlerMayReleaseTheSpriteAndReplaceItself) {
    PuxAnimatedSprite* sprite = load("hero-engine.json");
    ASSERT_NE(sprite, nullptr);
    // Removed from the fixture's list because the handler releases the sprite itself; TearDown
    // must not release it a second time.
    sprites.erase(std::find(sprites.begin(), sprites.end(), sprite));
    std::string seen = "step";
    int calls = 0;
    // The sprite and the string are captured by value and the count by reference; the handler
    // clears itself and then releases the sprite while it is still running.
    PuxAnimatedSprite::setEventHandler([sprite, seen, &calls](uint64_t, PuxString* name) {
        EXPECT_EQ(seen, name->cString()); // the captures stay alive for the whole call
        PuxAnimatedSprite::setEventHandler(nullptr);
        PuxRelease(sprite);
        calls++;
    });
    sprite->playAnimation(text("stand"), true, true);
    sprite->render();
    sprite->update(0.01f);
    EXPECT_EQ(calls, 1);
}

// Hiding "head" in one animation hides the layer of the same name in the next animation played,
// and showing it again is also carried across.
TEST_F(AnimatedSpriteTest, HiddenLayerNamesAreRememberedAcrossAnimations) {
    PuxAnimatedSprite* sprite = load("hero-layers.json");
    ASSERT_NE(sprite, nullptr);
    sprite->playAnimation(text("idle_loop"), true, true);
    sprite->setLayerVisible(text("head"), false, true);
    sprite->playAnimation(text("hit"), true, true);
    PuxAnimation* hit = sprite->currentAnimation;
    EXPECT_FALSE(hit->layers.objectAtIndex(0)->hidden);
    EXPECT_TRUE(hit->layers.objectAtIndex(1)->hidden);
    sprite->setLayerVisible(text("head"), true, true);
    sprite->playAnimation(text("idle_loop"), true, true);
    EXPECT_FALSE(sprite->currentAnimation->layers.objectAtIndex(1)->hidden);

    // With mask 4, flags 5 (binary 101) share the bit and that layer is hidden, while flags 2
    // (binary 010) do not and that layer stays visible.
    sprite->currentAnimation->layers.objectAtIndex(0)->flags = 5;
    sprite->currentAnimation->layers.objectAtIndex(1)->flags = 2;
    sprite->setLayersHiddenByFlags(4, false);
    EXPECT_TRUE(sprite->currentAnimation->layers.objectAtIndex(0)->hidden);
    EXPECT_FALSE(sprite->currentAnimation->layers.objectAtIndex(1)->hidden);

    // Frame-tag sprites have no layer switches.
    PuxAnimatedSprite* tagged = load("hero-walk.json");
    tagged->playAnimation(text("walk"), true, true);
    tagged->setLayerVisible(nullptr, false, true);
    EXPECT_FALSE(tagged->currentAnimation->layers.objectAtIndex(0)->hidden);
    EXPECT_EQ(tagged->hiddenLayerNames, nullptr);
}

TEST_F(AnimatedSpriteTest, SpritesFromImagesPlayTheKeyTheyStore) {
    // The image names form one animation called "anim" with a single layer called "layer" at fps
    // 6, played at once, so the first render draws frame 0.
    auto* names = PuxNew<PuxArray<PuxString*>>();
    names->addObject(text("hero_walk_1"));
    names->addObject(text("hero_walk_2"));
    PuxAnimatedSprite* sprite = keep(PuxAnimatedSprite::spriteWithImage(6, nullptr, text("hero"), names));
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->currentAnimation, nullptr);
    EXPECT_STREQ(sprite->currentAnimation->name->cString(), "anim");
    EXPECT_EQ(sprite->animationCount, 1);
    EXPECT_FALSE(warned("not found"));
    PuxAnimationLayer* layer = sprite->currentAnimation->layers.objectAtIndex(0);
    EXPECT_STREQ(layer->name->cString(), "layer");
    EXPECT_EQ(layer->fps, 6);
    sprite->render();
    EXPECT_EQ(layer->lastFrame, 0);
    EXPECT_GT(sprite->contentSize().x, 0);

    // With an unknown sheet the error names the first frame in sheet:frame form, before the
    // missing name added to the list is reached.
    names->addObject(text("missing_frame"));
    PuxObject* failed = PuxAnimatedSprite::spriteWithImage(6, text("a"), text("nosheet"), names);
    ASSERT_TRUE(PuxIsError(failed));
    EXPECT_STREQ(PuxErrorMessage(failed), "Can't load image nosheet:hero_walk_1");

    // With no images and no sheet the factory returns nullptr.
    EXPECT_EQ(PuxAnimatedSprite::spriteWithImageObjects(6, nullptr, nullptr), nullptr);
}

TEST_F(AnimatedSpriteTest, FrameImagesUnloadReloadAndTakeColours) {
    PuxAnimatedSprite* sprite = load("hero-engine.json");
    ASSERT_NE(sprite, nullptr);
    PuxAnimationLayer* body = firstLayer(sprite, "stand");
    // Unloading drops every frame image; reloading brings back the named ones, while the blank
    // middle frame stays null.
    sprite->unloadFrameImages();
    EXPECT_EQ(body->frames.objectAtIndex(0)->image, nullptr);
    sprite->linearFilter = false;
    sprite->reloadFrameImages();
    ASSERT_NE(body->frames.objectAtIndex(0)->image, nullptr);
    EXPECT_EQ(body->frames.objectAtIndex(1)->image, nullptr);
    EXPECT_STREQ(body->frames.objectAtIndex(0)->image->frameName->cString(), "a");

    PuxImage* image = body->frames.objectAtIndex(0)->image;
    // setColor pushes the colour to the frame images; repeating the same colour does nothing, so
    // the image keeps the white it was given directly in between.
    sprite->setColor(PuxColor{0.5f, 0.5f, 0.5f, 1});
    EXPECT_FLOAT_EQ(image->color().r, 0.5f);
    image->setColor(PuxColor{1, 1, 1, 1});
    sprite->setColor(PuxColor{0.5f, 0.5f, 0.5f, 1}); // unchanged: nothing happens
    EXPECT_FLOAT_EQ(image->color().r, 1);
    sprite->setAlpha(0.25f);
    EXPECT_FLOAT_EQ(image->color().a, 0.25f);

    // For a sprite that wraps a node, alpha is passed on to that node.
    auto* wrapped = PuxNew<PuxRenderNode>();
    PuxAnimatedSprite* wrapper = keep(PuxAnimatedSprite::spriteWithNode(wrapped));
    wrapper->setAlpha(0.5f);
    EXPECT_FLOAT_EQ(wrapped->alpha(), 0.5f);
}

TEST_F(AnimatedSpriteTest, EveryDrawnLayerRefreshesTheSceneLights) {
    PuxAnimatedSprite* sprite = load("hero-layers.json");
    ASSERT_NE(sprite, nullptr);
    sprite->playAnimation(text("idle_loop"), true, true);
    // The light covers only layer 2; it is turned off by hand after being set up so that the
    // render can be seen to switch it back on when the sprite's layers are drawn.
    PuxSceneLight light{};
    light.init();
    light.layerMin = 2;
    light.layerMax = 2;
    PuxAddSceneLight(light);
    PuxSetSceneLightLayer(2, true, false);
    ASSERT_TRUE(PuxGetSceneLight(0)->enabled);
    PuxGetSceneLight(0)->enabled = false;
    sprite->render();
    EXPECT_TRUE(PuxGetSceneLight(0)->enabled);
}

} // namespace
