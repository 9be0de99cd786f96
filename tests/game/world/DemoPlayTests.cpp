// The demo played through the game harness on its own pack: the boot puts the hero at the spawn
// with the camera clamped to the meadow's corner, the right arrow walks the hero, walking into
// the sign starts its conversation (in French under the French language preference), a number
// key chooses, Return next to a lamp lights it and saves, the next boot lights it again, the
// lamplighter walks his path, and Escape quits. The French lines keep their accents, each drawn by
// a glyph of the screen's font.
#include "tests/game/world/DemoHarnessTest.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"

#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUTF8.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "engine/scene/PuxBitmapFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The characters of a UTF-8 text that the demo's pixel font has no glyph for, as "U+xxxx" each;
// "(no font)" when the font does not load.
std::string demoPlayMissingGlyphs(const char* text) {
    PuxObject* loaded = PuxBitmapFont::fontWithFile(PuxNew<PuxString>("pixel"));
    auto* font = dynamic_cast<PuxBitmapFont*>(loaded);
    if (font == nullptr) return "(no font)";
    std::string missing;
    const char* cursor = text;
    while (const uint16_t code = PuxUTF8DecodeNext(&cursor)) {
        if (font->glyphs.count(code) != 0) continue;
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X ", unsigned(code));
        missing += name;
    }
    return missing;
}

class DemoPlayTest : public DemoHarnessTest {
protected:
    void tearDown() override {
        DemoHarnessTest::tearDown();
        scene = nullptr;
        hero = nullptr;
    }

    // Launches the demo with the language preference and lets its boot run.
    void demoLaunch(const char* language) {
        writePreferences(std::string("{language: \"") + language + "\"}");
        usePack(demoHarnessPackBase());
        ASSERT_TRUE(launch());
        captureLog();
        step(2);
        scene = CurrentGameScene;
        ASSERT_NE(scene, nullptr);
        hero = Entity::findByName(PuxNew<PuxString>("hero"));
        ASSERT_NE(hero, nullptr);
    }

    // Holds a key for some frames, then lets it go.
    void demoHold(SDL_Scancode scancode, int32_t frames) {
        key(scancode, true);
        step(frames);
        key(scancode, false);
        step(1);
    }

    // Holds the right arrow until the sign's trigger is entered, at most two seconds.
    void demoWalkIntoSign() {
        key(SDL_SCANCODE_RIGHT, true);
        for (int32_t frame = 0; frame < 120 && !logged("DEMO TRIGGER sign 1"); frame++)
            step(1);
        key(SDL_SCANCODE_RIGHT, false);
        step(1);
    }

    // Walks into the sign, goes through its lines and walks on to the conversation's end.
    void demoPassTheSign() {
        demoWalkIntoSign();
        for (int32_t press = 0; press < 2; press++) {
            demoHold(SDL_SCANCODE_RETURN, 1);
            step(2);
        }
        demoHold(SDL_SCANCODE_2, 1);
        step(2);
        for (int32_t press = 0; press < 4 && !logged("DEMO QUIB END"); press++) {
            demoHold(SDL_SCANCODE_RETURN, 1);
            step(2);
        }
    }

    GameScene* scene = nullptr;
    Entity* hero = nullptr;
};

TEST_F(DemoPlayTest, TheHeroStartsAtTheSpawnAndTheRightArrowWalksIt) {
    ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
    EXPECT_TRUE(logged("DEMO READY lamps=0 restarting=0"));
    EXPECT_EQ(logCount("DEMO HERO "), 1);
    // The spawn's tile centre, with the camera following but held inside the meadow.
    EXPECT_FLOAT_EQ(hero->position.x, 4.5f);
    EXPECT_FLOAT_EQ(hero->position.y, 4.5f);
    EXPECT_FLOAT_EQ(scene->cameraPosition.x, 16);
    EXPECT_FLOAT_EQ(scene->cameraPosition.y, 9);
    EXPECT_EQ(scene->inputState, 7);
    // The hero is drawn from the start: its costume plays an animation before any key is pressed.
    ASSERT_NE(hero->layers[EntityMainLayer], nullptr);
    EXPECT_NE(hero->layers[EntityMainLayer]->currentAnimation, nullptr);

    demoHold(SDL_SCANCODE_RIGHT, 30);
    EXPECT_NEAR(hero->position.x, 7.5f, 0.2f);
    EXPECT_FLOAT_EQ(hero->position.y, 4.5f);
    // Released, the hero stands.
    const float stopped = hero->position.x;
    step(10);
    EXPECT_FLOAT_EQ(hero->position.x, stopped);
    EXPECT_TRUE(exits.empty());
}

TEST_F(DemoPlayTest, TheSignTalksInTheLanguageOfThePreferences) {
    const struct {
        const char* language;
        const char* firstLine;
        const char* secondLine;
    } cases[] = {
        {"en", "The Lamplighter's Meadow.", "The lamps are lit at dusk. Mind the pond."},
        {"fr", "Le pré de l'allumeur de réverbères.",
         "On allume les lampes au crépuscule. Attention à l'étang."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.language);
        if (app != nullptr) {
            tearDown();
            setUp();
        }
        ASSERT_NO_FATAL_FAILURE(demoLaunch(entry.language));
        demoWalkIntoSign();
        ASSERT_TRUE(logged("DEMO TRIGGER sign 1"));
        EXPECT_EQ(logCount("DEMO SAY sign"), 1);
        EXPECT_EQ(global("demoLine"), entry.firstLine);
        // The screen's font has a glyph for every letter of both lines, accented ones included.
        EXPECT_EQ(demoPlayMissingGlyphs(entry.firstLine), "");
        EXPECT_EQ(demoPlayMissingGlyphs(entry.secondLine), "");
        // The conversation holds the hero still.
        const float held = hero->position.x;
        step(10);
        EXPECT_FLOAT_EQ(hero->position.x, held);
        EXPECT_EQ(global("demoLine"), entry.firstLine);

        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
        EXPECT_EQ(logCount("DEMO SAY sign"), 2);
        EXPECT_EQ(global("demoLine"), entry.secondLine);
        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
        // The choices are up: the second walks on to the farewell line, then the end.
        EXPECT_EQ(global("choices").rfind("array", 0), 0u) << global("choices");
        demoHold(SDL_SCANCODE_2, 1);
        step(2);
        EXPECT_TRUE(logged("DEMO CHOICE 1"));
        EXPECT_EQ(logCount("DEMO SAY sign"), 3);
        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
        EXPECT_TRUE(logged("DEMO QUIB END"));
        EXPECT_EQ(logCount("Dialog Node"), 0);
    }
}

// Either answer to the sign ends its conversation with the farewell, and Return alone carries the
// reader there: reading again goes over the two lines once more instead of asking again.
TEST_F(DemoPlayTest, EitherAnswerToTheSignEndsWithReturn) {
    const struct {
        SDL_Scancode key;
        const char* choice;
        int32_t lines;
    } cases[] = {
        {SDL_SCANCODE_2, "DEMO CHOICE 1", 3},
        {SDL_SCANCODE_1, "DEMO CHOICE 0", 5},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.choice);
        if (app != nullptr) {
            tearDown();
            setUp();
        }
        ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
        demoWalkIntoSign();
        ASSERT_TRUE(logged("DEMO TRIGGER sign 1"));
        for (int32_t press = 0; press < 2; press++) {
            demoHold(SDL_SCANCODE_RETURN, 1);
            step(2);
        }
        demoHold(entry.key, 1);
        step(2);
        EXPECT_TRUE(logged(entry.choice));
        for (int32_t press = 0; press < 6 && !logged("DEMO QUIB END"); press++) {
            demoHold(SDL_SCANCODE_RETURN, 1);
            step(2);
        }
        EXPECT_TRUE(logged("DEMO QUIB END"));
        EXPECT_EQ(logCount("DEMO SAY sign"), entry.lines);
    }
}

// The way the end-to-end play goes: past the sign along the road to the first lamp, whose reach
// is logged; Return lights and saves it, and the next start lights it again from the save.
TEST_F(DemoPlayTest, ReturnAtTheFirstLampLightsItAndTheNextBootRestoresIt) {
    ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
    EXPECT_EQ(global("lampsLit"), "0");
    demoPassTheSign();
    ASSERT_TRUE(logged("DEMO QUIB END"));
    key(SDL_SCANCODE_RIGHT, true);
    for (int32_t frame = 0; frame < 240 && !logged("DEMO NEAR lamp1 1"); frame++)
        step(1);
    key(SDL_SCANCODE_RIGHT, false);
    step(1);
    ASSERT_TRUE(logged("DEMO NEAR lamp1 1"));
    EXPECT_EQ(global("heroNear"), "lamp1");
    // Within reach: a tile and a half of the lamp's centre.
    EXPECT_LE(std::abs(hero->position.x - 15.5f), 1.5f);

    for (int32_t press = 0; press < 3 && !logged("DEMO LAMP 1 LIT"); press++) {
        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
    }
    EXPECT_TRUE(logged("DEMO LAMP 1 LIT"));
    EXPECT_TRUE(logged("DEMO SAVED lamps=1"));
    EXPECT_EQ(global("lampsLit"), "1");
    EXPECT_EQ(logCount("DEMO LAMP "), 1);
    // A lit lamp is not lit again.
    demoHold(SDL_SCANCODE_RETURN, 1);
    step(2);
    EXPECT_EQ(logCount("DEMO SAVED"), 1);

    // The same save folder, a fresh start.
    PuxSaveDataWaitUntilIdle();
    tearDown();
    setUp();
    ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
    EXPECT_TRUE(logged("DEMO READY lamps=1 restarting=0"));
    EXPECT_EQ(global("lampsLit"), "1");
    EXPECT_EQ(logCount("DEMO LAMP "), 0);
    EXPECT_EQ(logCount("DEMO SAVED"), 0);
}

// Return next to the lamplighter starts his conversation; with the three lamps lit (the hero put
// beside each in turn) he thanks the hero.
TEST_F(DemoPlayTest, TheLamplighterTalksAndThanksTheHeroForTheThreeLamps) {
    ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
    hero->putAt(PuxPoint{11, 5});
    step(2);
    EXPECT_TRUE(logged("DEMO NEAR lamplighter 1"));
    demoHold(SDL_SCANCODE_RETURN, 1);
    step(2);
    EXPECT_TRUE(logged("DEMO SAY lamplighter"));
    // His two lines, then the first answer ("I will.").
    for (int32_t press = 0; press < 2; press++) {
        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
    }
    demoHold(SDL_SCANCODE_1, 1);
    step(2);
    EXPECT_TRUE(logged("DEMO CHOICE 0"));
    for (int32_t press = 0; press < 4 && !logged("DEMO QUIB END"); press++) {
        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
    }
    ASSERT_TRUE(logged("DEMO QUIB END")) << ::testing::PrintToString(logLines());
    const int32_t talks = logCount("DEMO SAY lamplighter");

    // Beside each lamp in turn, a tile to its left on the lamp's row.
    const struct {
        PuxPoint tile;
        const char* lit;
    } demoLamps[] = {
        {{14, 4}, "DEMO LAMP 1 LIT"}, {{21, 8}, "DEMO LAMP 2 LIT"}, {{23, 18}, "DEMO LAMP 3 LIT"}};
    for (const auto& lamp : demoLamps) {
        SCOPED_TRACE(lamp.lit);
        hero->putAt(lamp.tile);
        step(2);
        demoHold(SDL_SCANCODE_RETURN, 1);
        step(2);
        EXPECT_TRUE(logged(lamp.lit));
    }
    EXPECT_TRUE(logged("DEMO SAVED lamps=3"));
    EXPECT_EQ(global("lampsLit"), "3");
    EXPECT_GT(logCount("DEMO SAY lamplighter"), talks);
}

// The lamplighter waits at his place, the path's first point, until the hero sets out; then he
// walks the first stretch of his path, above the hero's road. The hero's steps are heard.
TEST_F(DemoPlayTest, TheLamplighterWalksHisPathOnceTheHeroSetsOut) {
    ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
    Entity* lamplighter = Entity::findByName(PuxNew<PuxString>("lamplighter"));
    ASSERT_NE(lamplighter, nullptr);
    step(30);
    EXPECT_FLOAT_EQ(lamplighter->position.x, 12.5f);
    EXPECT_FLOAT_EQ(lamplighter->position.y, 5.5f);
    EXPECT_EQ(global("heroSteps"), "0");

    demoHold(SDL_SCANCODE_RIGHT, 20);
    EXPECT_NE(global("heroSteps"), "0");
    step(70);
    EXPECT_GT(lamplighter->position.x, 13.0f);
    EXPECT_FLOAT_EQ(lamplighter->position.y, 5.5f);
}

TEST_F(DemoPlayTest, EscapeAndTheQuitButtonQuitTheGame) {
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "Quit button" : "Escape");
        if (app != nullptr) {
            tearDown();
            setUp();
        }
        ASSERT_NO_FATAL_FAILURE(demoLaunch("en"));
        if (byButton) {
            // The button's middle, in window pixels from the top left.
            mouseMove(1190, 50);
            step(1);
            mouseButton(1, true, 1190, 50);
            step(1);
            mouseButton(1, false, 1190, 50);
        } else {
            key(SDL_SCANCODE_ESCAPE, true);
        }
        step(2);
        EXPECT_EQ(logCount("DEMO QUIT"), 1);
        EXPECT_TRUE(logged("Game quit.")) << "the application did not quit";
    }
}

} // namespace
