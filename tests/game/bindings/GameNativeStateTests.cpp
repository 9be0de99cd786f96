// The game natives over the scene's state, called from scripts of a booted game scene: the state
// flags and the halt, the input state, the overlay colours and fades, keys sent by script, the
// text table and the language, save slots and the dialogue.
#include "tests/game/GameSceneTestFixture.h"

#include "game/bindings/GameNativeFamilies.h"
#include "game/bindings/GameRegisterNatives.h"

#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxCurrentLanguage.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxScreenshot.h"
#include "quib/TextTable.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <string>
#include <vector>

namespace {

void GameNativeBRecordFamily(Sprig::SprigVM* vm) {
    vm->registerNative("record", 1, 4, GameHarnessRecordNative);
}

constexpr GameNativeFamily GameNativeBFamilies[] = {{"game", GameRegisterGameNatives},
                                                    {"record", GameNativeBRecordFamily}};

using GameNativeBLines = std::vector<std::string>;

} // namespace

class GameNativeBStateTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        GameSetNativeFamilies(GameNativeBFamilies);
        GameSetNativesRegistration(GameRegisterNatives);
        PuxSetSaveFolder(PuxNew<PuxString>(saveFolder.path.c_str()));
    }
    void TearDown() override {
        PuxSaveDataWaitUntilIdle();
        PuxSaveDataLastError(true);
        PuxSetSaveFolder(nullptr);
        GameSceneTest::TearDown();
        GameSetNativeFamilies({});
        PuxTextTable().clear();
        PuxSetCurrentLanguage(nullptr);
    }

    // Starts the script function as a thread, as the game's own threads run.
    static void run(const char* function) { PuxSprigStartGlobalFunction(GameScriptKeyForTest(function)); }

    TemporaryFolder saveFolder;
};

TEST_F(GameNativeBStateTest, HaltBreaksForAFrameAndHaltZeroChangesNothing) {
    GameScene* scene = boot("function zero() { record(halt(0)) }\n"
                            "function stop() { record(\"before\")\n record(halt()) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    // halt(0) neither halts a running game nor resumes a halted one.
    run("zero");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"0"});
    EXPECT_EQ(scene->stateFlags, 0u);
    scene->stateFlags = SceneBreak;
    run("zero");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"0"});
    EXPECT_EQ(scene->stateFlags, uint32_t(SceneBreak));

    // halt() ends a single step, breaks and waits; the script sees 1 once it runs again.
    scene->stateFlags = SceneStepOnce;
    run("stop");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"before"});
    EXPECT_EQ(scene->stateFlags, uint32_t(SceneBreak));
    frames(2);
    EXPECT_EQ(takeRecorded(), GameNativeBLines{});
    scene->stateFlags = 0;
    // Released by the debugger, it resumes when a thread started this way resumes from breakhere().
    frames(2);
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"1"});
}

TEST_F(GameNativeBStateTest, FreezeAndPauseSetAndAnswerTheirBits) {
    GameScene* scene = boot("function freezeOn() { freezeGame(1.5)\n record(freezeGame(), pauseGame()) }\n"
                            "function freezeOff() { freezeGame(0)\n record(freezeGame()) }\n"
                            "function pauseOn() { pauseGame(1)\n record(pauseGame(), freezeGame()) }\n"
                            "function pauseOff() { pauseGame(0)\n record(pauseGame()) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    run("freezeOn");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"1 0"});
    EXPECT_EQ(scene->stateFlags, uint32_t(SceneFrozen));
    // The freeze pauses the script threads; it ends before the next call starts.
    scene->setFrozen(false);
    run("pauseOn");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"1 0"});
    EXPECT_EQ(scene->stateFlags, uint32_t(PausedByScript));
    run("pauseOff");
    run("freezeOff");
    EXPECT_EQ(takeRecorded(), (GameNativeBLines{"0", "0"}));
    EXPECT_EQ(scene->stateFlags, 0u);
}

TEST_F(GameNativeBStateTest, InputStateSetsPushesPopsAndReadsZeroDuringTheDelay) {
    GameScene* scene = boot("function setKeysMouse() { inputState(3)\n record(inputState()) }\n"
                            "function pushKeys() { inputState(0x4002)\n record(inputState()) }\n"
                            "function pop() { inputState(0x8000)\n record(inputState()) }\n"
                            "function read() { record(inputState()) }\n"
                            "function _receiveInputStateChange(state) { record(\"change\", state) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    run("setKeysMouse");
    EXPECT_EQ(takeRecorded(), (GameNativeBLines{"change 3", "3"}));
    run("pushKeys");
    EXPECT_EQ(takeRecorded(), (GameNativeBLines{"change 2", "2"}));
    EXPECT_EQ(scene->inputStackDepth, 1);
    // Leaving the keys-only state delays the change: the state reads 0 until it is told.
    run("pop");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"0"});
    EXPECT_EQ(scene->inputState, 3);
    frames(2);
    run("read");
    EXPECT_EQ(takeRecorded(), (GameNativeBLines{"change 3", "3"}));
}

TEST_F(GameNativeBStateTest, OverlayColoursAndFades) {
    GameScene* scene = boot("function setColour() { overlayColor(0x80FF4020)\n record(overlayColor()) }\n"
                            "function fadeTo() { overlayColorTo(0xFF00FF00, 1.0)\n record(overlayColor()) }\n"
                            "function fromTo() { overlayColorFromTo(0xFF0000FF, 0x00000000, 0) }\n"
                            "function fadeOut() { mapFadeout(0) }\n"
                            "function fadeIn() { mapFadein(2.0) }\n"
                            "function flash() { overlayFlashColor(0xFFFFFFFF, 0.5) }\n"
                            "function lightning() { overlayLightning(0xFFFFFFFF, 1.0, 2.0, 1.0) }\n"
                            "function message() { quickMessage(\"\")\n quickMessage(\"\", 2) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    // The colour comes back as it was set; while it fades, the colour it fades to.
    run("setColour");
    run("fadeTo");
    EXPECT_EQ(takeRecorded(),
              (GameNativeBLines{std::to_string(int32_t(0x80FF4020)), std::to_string(int32_t(0xFF00FF00))}));
    EXPECT_NE(scene->overlayMotor, nullptr);
    run("fromTo");
    EXPECT_EQ(scene->overlayMotor, nullptr);
    EXPECT_EQ(scene->overlayColor.a, 0.0f);

    run("fadeOut");
    EXPECT_EQ(scene->fadeColor.a, 1.0f);
    EXPECT_EQ(scene->fadeMotor, nullptr);
    run("fadeIn");
    EXPECT_NE(scene->fadeMotor, nullptr);
    run("flash");
    EXPECT_NE(scene->flashMotor, nullptr);
    EXPECT_EQ(scene->flashFromColor.r, 1.0f);
    run("lightning");
    EXPECT_NE(scene->lightningMotor, nullptr);
    // An empty message only clears the one shown.
    run("message");
    EXPECT_EQ(scene->messageSprite, nullptr);
}

TEST_F(GameNativeBStateTest, SendKeyDeliversTheKeyAsIfPressed) {
    GameScene* scene = boot("function _receiveKeyDown(key) { record(\"key\", key)\n return 1 }\n"
                            "function send() { send_key(97) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    // Without keys in the input state the key is not delivered.
    scene->setInputState(0);
    run("send");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{});
    scene->setInputState(InputKeys);
    frames(3);
    takeRecorded();
    run("send");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"key 97"});
}

TEST_F(GameNativeBStateTest, TranslateAndTheLanguage) {
    folder.write("text_en.tsv", "text_id\ten\tfr\n12\tLamp\tLampe\n13\tSign\t\n");
    folder.write("text_fr.tsv", "text_id\ten\tfr\n12\tLamp\tLampe\n13\tSign\t\n");
    GameScene* scene = boot("function tr(value) { record(translate(value)) }\n"
                            "function texts() { tr(null)\n tr(12)\n tr(12.9)\n tr(99)\n tr(\"@12:x\")\n"
                            "  tr(\"@99:fallback\")\n tr(\"plain\")\n tr(\"^@12:x\") }\n"
                            "function lang(code) { record(setLanguage(code), getLanguage()) }\n"
                            "function french() { lang(\"fr\")\n tr(12)\n tr(13) }\n"
                            "function unknown() { lang(\"sv-SE\")\n tr(12)\n lang(7) }\n"
                            "function badText() { tr({})\n record(\"after\") }\n"
                            "function _receiveChangeLanguage() { record(\"changed\") }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    scene->setLanguage(PuxNew<PuxString>("en"), true);
    takeRecorded();
    run("texts");
    EXPECT_EQ(takeRecorded(),
              (GameNativeBLines{"", "Lamp", "Lamp", "", "Lamp", "fallback", "plain", "@12:x"}));
    // A missing French text shows the English one marked.
    run("french");
    EXPECT_EQ(takeRecorded(), (GameNativeBLines{"changed", "1 fr", "Lampe", "?Sign"}));
    // A language without a table leaves English current; a code that is no string changes nothing.
    run("unknown");
    EXPECT_EQ(takeRecorded(), (GameNativeBLines{"changed", "null en", "Lamp", "null en"}));

    run("badText");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{});
    EXPECT_EQ(logCount("translate(text|id)"), 1);
}

TEST_F(GameNativeBStateTest, ASavedSlotLoadsBackAsATable) {
    GameScene* scene = boot("function save() { saveGame(2, {lamps = 1, name = \"hero\"})\n saveGame(4, 5) }\n"
                            "function load() { local t = loadGame(2)\n record(t.lamps, t.name)\n"
                            "  record(loadGame(3))\n record(typeof(loadGame(4))) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    run("save");
    PuxSaveDataWaitUntilIdle();
    run("load");
    const GameNativeBLines loaded = takeRecorded();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], "1 hero");
    EXPECT_EQ(loaded[1], "null");
    // Anything but a table saves an empty record, which loads as a table.
    EXPECT_EQ(loaded[2], "5"); // typeof of a table
    frames(1);
    EXPECT_EQ(logCount("Save Game Error"), 0);
}

TEST_F(GameNativeBStateTest, ScreenShotAsksTheSceneForACapture) {
    GameScene* scene = boot("function shoot() { record(screenShot()) }\n"
                            "function _main(args) { }\n");
    ASSERT_NE(scene, nullptr);
    auto* capture = static_cast<PuxScreenshot*>(scene->screenshot);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->state, PuxScreenshot::Idle);
    run("shoot");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"null"});
    EXPECT_EQ(capture->state, PuxScreenshot::Requested);

    // Without the screenshot object there is nothing to capture with, and nothing happens.
    scene->releaseRenderTargets();
    run("shoot");
    EXPECT_EQ(takeRecorded(), GameNativeBLines{"null"});
}
