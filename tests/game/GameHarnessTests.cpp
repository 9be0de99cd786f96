// The game run whole through the harness: a fixture pack's bundle reports the boot globals and the
// arguments to the test, frames advance the game's clock, an injected key reaches the game scene
// through the application, loose files boot under the developer switch, a restart boots the
// scripts again, the window's focus pauses the game, and a dialogue's once choice is hidden through
// a restart but back after a relaunch.
#include "tests/support/game/GameHarness.h"

#include "game/GameApp.h"
#include "game/GameImage.h"
#include "game/GameScene.h"

#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxError.h"
#include "engine/foundation/PuxGraphicsServices.h"
#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/scene/PuxBaseScene.h"
#include "engine/scene/PuxRenderNode.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigTable.h"
#include "sprig/vm/SprigVM.h"
#include "sys/win32/Win32Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A game scene that notes the keys the application hands it before the game scene handles them,
// and the game scene's answers to the presses (true takes the key).
class HarnessKeyScene : public GameScene {
public:
    bool keyDown(int32_t key, uint32_t modifiers) override {
        keys.push_back("down " + std::to_string(key));
        pressModifiers.push_back(modifiers);
        const bool taken = GameScene::keyDown(key, modifiers);
        answers.push_back(taken);
        return taken;
    }
    bool keyUp(int32_t key, uint32_t modifiers) override {
        keys.push_back("up " + std::to_string(key));
        return GameScene::keyUp(key, modifiers);
    }
    std::vector<std::string> keys;
    std::vector<uint32_t> pressModifiers;
    std::vector<bool> answers;
};

class GameHarnessBootTest : public GameHarnessTest {
protected:
    // The globals fixture's pack: its folder with the compiled bundle.
    std::string globalsPack() {
        return makePack(GLOAMRUN_GAME_GLOBALS_FIXTURE,
                        {{"Gloamrun.sprk", GameHarnessReadFile(GLOAMRUN_GAME_GLOBALS_BUNDLE)}});
    }
};

// What the globals fixture's _main records, with the screen width and the arguments given.
std::vector<std::string> harnessGlobalsReport(const std::string& width, const std::string& centerX,
                                              const std::vector<std::string>& arguments) {
    std::vector<std::string> lines = {
        "BUILD 7",
        "CURRENT_BUILD 0",
        "ENGINE_BUILD_NUM 133",
        "PLATFORM_NAME Windows",
        "PLATFORM 2",
        "USING_PACKFILES 1",
        "SCREEN_WIDTH " + width,
        "SCREEN_TOP 720",
        "SCREEN_CENTER_X " + centerX,
        "SCREEN_CENTER (" + centerX + ", 360)",
        "SAFEAREA_LEFT 0f",
        "RESTARTING_GAME 0",
        "SID []",
        "TEST_BRANCH null",
        "BOOT_PREFS null",
        "args array " + std::to_string(arguments.size()),
    };
    for (const std::string& argument : arguments)
        lines.push_back("string " + argument);
    return lines;
}

TEST_F(GameHarnessBootTest, APackBootShowsMainTheBuildScreenAndPlatformGlobalsAndTheArguments) {
    usePack(globalsPack());

    ASSERT_TRUE(launch({"-w", "--level=3"}));

    ASSERT_NE(CurrentGameScene, nullptr);
    EXPECT_EQ(takeRecorded(), harnessGlobalsReport("1280", "640", {"-w", "--level=3"}));
    EXPECT_EQ(takeOutput(), std::vector<std::string>{"globals reported"});
    EXPECT_TRUE(logged("Version 1.0 build 7 (Windows)"));
    EXPECT_TRUE(exits.empty());
}

TEST_F(GameHarnessBootTest, AnOddDesignWidthGivesTheTruncatedCenter) {
    usePack(globalsPack());
    ASSERT_TRUE(launch({"-w"}));
    takeRecorded();

    // The scene's start reads the design size from the installed screen metrics.
    PuxScreenMetrics* applicationMetrics = PuxGetScreenMetrics();
    PuxRecordingScreenMetrics metrics;
    metrics.design = {1281, 720};
    metrics.window = {1281, 720};
    PuxSetScreenMetrics(&metrics);
    PuxBaseScene::setRunningScene(PuxNewKept<GameScene>(), nullptr);
    const std::vector<std::string> recorded = takeRecorded();
    PuxSetScreenMetrics(applicationMetrics);

    EXPECT_EQ(recorded, harnessGlobalsReport("1281", "640", {"-w"}));
    EXPECT_EQ(global("SCREEN_CENTER_X"), "640");
}

TEST_F(GameHarnessBootTest, FramesAdvanceTheGameAndAnInjectedKeyReachesTheScene) {
    usePack(globalsPack());
    ASSERT_TRUE(launch({"-w"}));
    auto* scene = PuxNewKept<HarnessKeyScene>();
    PuxBaseScene::setRunningScene(scene, nullptr);
    ASSERT_EQ(CurrentGameScene, scene);

    step(3);
    EXPECT_NEAR(gameClock, 1.0 + 3.0 / 60.0, 1e-6);
    EXPECT_EQ(scene->stateFlags, 0u);

    scene->setInputState(InputKeys);
    takeRecorded();
    key(SDL_SCANCODE_A, true);
    step();
    key(SDL_SCANCODE_A, false);
    step();
    EXPECT_EQ(scene->keys, (std::vector<std::string>{"down 97", "up 97"}));
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"keyDown 97"}));
    EXPECT_NEAR(gameClock, 1.0 + 5.0 / 60.0, 1e-6);
}

TEST_F(GameHarnessBootTest, AnInjectedKeyReachesTheScriptWithoutTheLockBitAndAnAnswerOfOneTakesIt) {
    usePack(globalsPack());
    ASSERT_TRUE(launch({"-w"}));
    auto* scene = PuxNewKept<HarnessKeyScene>();
    PuxBaseScene::setRunningScene(scene, nullptr);
    scene->setInputState(InputKeys);
    step();
    // Caps lock held down: its engine bit comes with the key and the script never sees it.
    key(SDL_SCANCODE_CAPSLOCK, true);
    step();

    struct Answer {
        Sprig::Value value;
        bool taken;
        const char* label;
    };
    const Answer answers[] = {
        {Sprig::Value::makeInt(1), true, "1"},
        {Sprig::Value::makeFloat(1.0f), true, "1.0"},
        {Sprig::Value::makeInt(2), false, "2"},
        {Sprig::Value::makeInt(0), false, "0"},
    };
    for (const Answer& answer : answers) {
        setGlobal("KEY_RESULT", answer.value);
        takeRecorded();
        scene->pressModifiers.clear();
        scene->answers.clear();
        key(SDL_SCANCODE_A, true);
        step();
        key(SDL_SCANCODE_A, false);
        step();
        EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"keyDown 97"})) << answer.label;
        ASSERT_EQ(scene->answers.size(), 1u) << answer.label;
        EXPECT_NE(scene->pressModifiers[0] & 0x100000u, 0u) << answer.label;
        EXPECT_EQ(scene->answers[0], answer.taken) << answer.label;
    }
    key(SDL_SCANCODE_CAPSLOCK, false);
    step();
}

namespace {

// Buttons report their bound value and event; the pointer callbacks their names.
constexpr const char* harnessPointerScript = R"(
function onButton(value, event, point, flags) { record(value, event) }
function _receiveClickedDownAt(point, flags) { record("down") }
function _receiveClickedDragAt(point, flags) { record("drag") }
function _receiveClickedUpAt(point, flags) { record("up") }
function _receiveSwipe(vector, flags) { record("swipe") }
function _main(args) { }
)";

} // namespace

TEST_F(GameHarnessBootTest, InjectedMouseInputClicksWithinFiveUnitsAndDragsBeyond) {
    useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", harnessPointerScript}});
    ASSERT_TRUE(launch());
    GameScene* scene = CurrentGameScene;
    ASSERT_NE(scene, nullptr);
    scene->setInputState(InputButtons);
    step();

    // One button over the whole screen.
    auto* rectangle = PuxNew<PuxRenderRect>();
    rectangle->rect = {{0, 0}, {2000, 2000}};
    const int32_t image = scene->addImage(GameImageRect, rectangle, {0, 0});
    Sprig::Value closure{};
    Sprig::Value name{};
    Sprig::makeStringValue(&name, "onButton");
    ASSERT_EQ(Sprig::tableLookup(PuxSprigHostVM()->root, name, &closure), 0);
    ASSERT_NE(scene->createButton(Sprig::Value::makeInt(9), image, 0, closure), 0);

    struct Gesture {
        int dx;
        int dy;
        std::vector<std::string> events;
    };
    // (3, 4) is 5.0 units away; (5, 1) is just over 5.1.
    const Gesture gestures[] = {
        {3, 4, {"9 3", "9 4"}},
        {5, 1, {"9 3", "9 0", "9 5", "9 7"}},
    };
    for (const Gesture& gesture : gestures) {
        mouseMove(100, 100);
        step();
        takeRecorded();
        mouseButton(1, true, 100, 100);
        step();
        mouseMove(100 + gesture.dx, 100 + gesture.dy);
        step();
        mouseButton(1, false, 100 + gesture.dx, 100 + gesture.dy);
        step();
        const float distance = std::hypot(scene->pointerPosition.x - scene->pressPosition.x,
                                          scene->pointerPosition.y - scene->pressPosition.y);
        EXPECT_NEAR(distance, std::hypot(float(gesture.dx), float(gesture.dy)), 1e-4f);
        EXPECT_EQ(takeRecorded(), gesture.events) << gesture.dx << ", " << gesture.dy;
    }
}

TEST_F(GameHarnessBootTest, LooseFilesUnderTheDeveloperSwitchCompileBootWithRetailDefined) {
    useLooseFiles({{"scripts/defines.sprig", ""},
                   {"scripts/boot.sprig", "record(\"retail\", RETAIL)\n"
                                          "function _main(args) { record(\"main\", USING_PACKFILES) }\n"}});

    ASSERT_TRUE(launch());

    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"retail 1", "main 0"}));
    EXPECT_EQ(windowTitle(), "Gloamrun 1.0.0 (dev)");
}

TEST_F(GameHarnessBootTest, AUnitTestFileFromThePreferencesBootsInsteadAndTheWorldNeverRuns) {
    writePreferences("{\"unitTest\": \"unit.sprig\"}");
    useLooseFiles({{"scripts/defines.sprig", ""},
                   {"scripts/boot.sprig", "record(\"boot\")\n"},
                   {"scripts/unit.sprig", "record(\"unit\")\nfunction _main(args) { record(\"main\") }\n"}});

    ASSERT_TRUE(launch());

    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"unit", "main"}));
    ASSERT_NE(CurrentGameScene, nullptr);
    EXPECT_EQ(CurrentGameScene->stateFlags, uint32_t(SceneBreak));
    step(3);
    EXPECT_EQ(gameClock, 1.0);
}

} // namespace

TEST_F(GameHarnessBootTest, ARestartBootsTheScriptsAgainAndSavesThePreferencesOnlyWhenChanged) {
    usePack(globalsPack());
    ASSERT_TRUE(launch({"-w"}));
    step();
    // Launch changed the public store (the pack's name, the window): saved now, it is unchanged,
    // and a file that is gone shows whether the restart wrote it again.
    ASSERT_TRUE(PuxPublicPreferences()->save(PuxUserPrefsSaveWait));
    PuxSaveDataWaitUntilIdle();
    std::filesystem::remove(saveFolder / "Prefs.json");
    takeRecorded();

    CurrentGameScene->requestRestart(true);
    step();
    PuxSaveDataWaitUntilIdle();

    const std::vector<std::string> recorded = takeRecorded();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.front(), "restart 1");
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "RESTARTING_GAME 1"), recorded.end());
    EXPECT_EQ(RestartingGame, 0);
    EXPECT_EQ(CurrentGameScene->stateFlags, 0u);
    EXPECT_EQ(logCount("external references remaining after deinit"), 0);
    EXPECT_FALSE(std::filesystem::exists(saveFolder / "Prefs.json"));

    PuxPublicPreferences()->setInt("lanternCount", 3);
    CurrentGameScene->requestRestart(false);
    step();
    PuxSaveDataWaitUntilIdle();
    EXPECT_EQ(takeRecorded().front(), "restart 0");
    EXPECT_NE(saveFolder.read("Prefs.json").find("lanternCount"), std::string::npos);
}

TEST_F(GameHarnessBootTest, TheWindowLosingFocusPausesTheGameUnlessItRunsWithoutFocus) {
    for (const bool runNoFocus : {false, true}) {
        SCOPED_TRACE(runNoFocus ? "runNoFocus" : "pausing");
        tearDown();
        setUp();
        writePreferences(runNoFocus ? "{\"runNoFocus\": true}" : "{\"runNoFocus\": false}");
        usePack(globalsPack());
        ASSERT_TRUE(launch({"-w"}));
        step();
        takeRecorded();

        Win32HeadlessWindowEvent(hwnd(), Win32HeadlessEvent::Minimized);
        step();

        GameScene* scene = CurrentGameScene;
        ASSERT_NE(scene, nullptr);
        if (runNoFocus) {
            EXPECT_EQ(scene->stateFlags, 0u);
            EXPECT_TRUE(takeRecorded().empty());
        } else {
            EXPECT_EQ(scene->stateFlags, uint32_t(PausedByFocus));
            EXPECT_EQ(takeRecorded(), std::vector<std::string>{"focus 0"});
            // Paused, the world stands still.
            const double before = gameClock;
            step(2);
            EXPECT_EQ(gameClock, before);
        }
    }
}

namespace {

// A dialogue whose first choice is offered once: asked, it leads back to the same choices.
constexpr const char* harnessOnceDialogue = "=== start ===\n"
                                            "1 Ask -> ask [once]\n"
                                            "2 Leave -> leave\n"
                                            "-\n"
                                            "=== ask ===\n"
                                            "-> start\n"
                                            "=== leave ===\n"
                                            "-> exit\n";

// The boot starts the dialogue and reports the offered choices.
constexpr const char* harnessOnceScript = R"(
function _receiveStartQuib(a, b) { }
function _receiveEndQuib() { record("end") }
function _receiveQuibSayLine(actor, text) { }
function _receiveBeginQuibChoices() { }
function _receiveAddQuibChoice(n, index, text, target) { record("add", text) }
function _receiveShowQuibChoices() { }
function _receiveEndQuibChoices() { }
function _receiveQuibChoice(slot, text) { record("choice", text) }
function _receiveIsChatting() { return 0 }
function _main(args) { startQuib("talk") }
)";

} // namespace

// A choice used once stays hidden through a restart of the game, which keeps the process, but a new
// launch starts with the memory empty as a new process would.
TEST_F(GameHarnessBootTest, AOnceChoiceComesBackAfterARelaunchButNotAfterARestart) {
    using Lines = std::vector<std::string>;
    const GameHarnessFiles files = {{"scripts/defines.sprig", ""},
                                    {"scripts/boot.sprig", harnessOnceScript},
                                    {"data/talk.quib", harnessOnceDialogue}};
    useLooseFiles(files);
    ASSERT_TRUE(launch());
    step();
    EXPECT_EQ(takeRecorded(), (Lines{"add Ask", "add Leave"}));
    ASSERT_NE(CurrentGameScene, nullptr);
    ASSERT_FALSE(PuxIsError(CurrentGameScene->dialogueChoice(0)));
    EXPECT_EQ(takeRecorded(), (Lines{"choice Ask", "add Leave"}));

    CurrentGameScene->requestRestart(false);
    step(2);
    EXPECT_EQ(takeRecorded(), (Lines{"add Leave"}));

    tearDown();
    setUp();
    useLooseFiles(files);
    ASSERT_TRUE(launch());
    step();
    EXPECT_EQ(takeRecorded(), (Lines{"add Ask", "add Leave"}));
}
