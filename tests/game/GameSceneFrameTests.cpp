// The game scene's frame rules, each on a short script: the time-scale text, pausing with and
// without the scripts' consent, freezing, the restart, the quit question, focus, garbage
// collection, script errors, save errors, warnings and controller changes.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/app/PuxDebugConsole.h"
#include "engine/app/PuxSaveData.h"
#include "engine/foundation/PuxFileServices.h"
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigScheduler.h"

#include <cstring>

namespace {

// _receiveCanPauseGame answers with the CONSENT global, which gameFrameScript defines ahead of it.
// Every pause, sound and focus call is recorded with its argument, so a test can compare the
// recorded strings against the order in which the scene made its calls. _receivePauseAllSounds
// gives 0 back to the scene.
constexpr const char* gameFramePauseScript = R"(
function _receiveCanPauseGame() { return CONSENT }
function _receivePauseGame(bits) { record("pause", bits) }
function _receivePauseAllSounds(on) { record("sounds", on)
    return 0 }
function _receiveGameFocus(on) { record("focus", on) }
function _main(args) { }
)";

// CONSENT is put on the first line so the global exists before any handler reads it. For example,
// gameFrameScript("0") starts with CONSENT <- 0, and the tests below show that this makes the
// scene refuse script pauses.
std::string gameFrameScript(const char* consent) {
    std::string source = gameFramePauseScript;
    return "CONSENT <- " + std::string(consent) + "\n" + source;
}

// A global of the running script machine, as a value.
Sprig::Value gameFrameGlobalValue(const char* name) {
    // The name becomes a string key and is looked up in the root table of the host machine, so
    // only globals of the script booted last can be found. The value starts value-initialized and
    // is returned as tableLookup leaves it.
    Sprig::Value key{};
    Sprig::makeStringValue(&key, name);
    Sprig::Value value{};
    Sprig::tableLookup(PuxSprigHostVM()->root, key, &value);
    return value;
}

} // namespace

// Each case sets the scale and steps one frame of 0.1 seconds. A scale of 0.5 moves gameClock by
// 0.05 and shows "Slowmo: 50%". A scale of 2.0 moves it by 0.2 and shows "Turbo: 2x". A scale of
// 0.25 moves it by 0.025 and shows "Slowmo: 25%".
TEST_F(GameSceneTest, TheTimeScaleScalesTheFrameAndShowsItsText) {
    GameScene* scene = boot("function _main(args) { }\n");
    const std::pair<float, const char*> cases[] = {
        {0.5f, "Slowmo: 50%"}, {2.0f, "Turbo: 2x"}, {0.25f, "Slowmo: 25%"}};
    for (const auto& [scale, text] : cases) {
        scene->timeScale = scale;
        const double before = gameClock;
        frames(1, 0.1f);
        // The tolerance absorbs the float 0.1f being multiplied out against the double clock.
        EXPECT_NEAR(gameClock - before, 0.1 * scale, 1e-6) << text;
        // This is an ASSERT so that the cString call below never runs on a null text.
        ASSERT_NE(GameDebugTexts[GameDebugTimeScale].text, nullptr) << text;
        EXPECT_STREQ(GameDebugTexts[GameDebugTimeScale].text->cString(), text);
    }
    // A scale of zero removes the text within one frame instead of showing a percentage.
    scene->timeScale = 0;
    frames(1);
    EXPECT_EQ(GameDebugTexts[GameDebugTimeScale].text, nullptr);
}

// With CONSENT 0 the script reason is refused outright: the flags stay zero and _receivePauseGame
// is never called. The controller reason pauses anyway. The scripts hear pause 1024, the value the
// flags then hold, but no sounds call follows. The input narrows to keys, with one saved state on
// the input stack.
TEST_F(GameSceneTest, WithoutConsentOnlyTheControllerPausesAndTheSoundsPlayOn) {
    GameScene* scene = boot(gameFrameScript("0"));
    scene->setPaused(true, PausedByScript);
    EXPECT_EQ(scene->stateFlags, 0u);
    EXPECT_TRUE(takeRecorded().empty());
    scene->setPaused(true, PausedByController);
    EXPECT_EQ(scene->stateFlags, uint32_t(PausedByController));
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"pause 1024"});
    EXPECT_EQ(scene->inputState, InputKeys);
    EXPECT_EQ(scene->inputStackDepth, 1);
}

TEST_F(GameSceneTest, PauseReasonsComeAndGoAndTheInputStateFollowsTheFirstAndLast) {
    GameScene* scene = boot(gameFrameScript("1"));
    // Mouse, keys and buttons are all switched on first, so both the narrowing to keys and the
    // later restore can be seen. The records are drained so that the pause calls start clean.
    scene->setInputState(InputMouse | InputKeys | InputButtons);
    takeRecorded();
    // The reasons add up as bits. The script reason reports 128, and adding focus reports 384,
    // which is 128 plus 256. Each change also pauses the sounds. Only the first reason saves the
    // input state, which is why the depth stays at one.
    scene->setPaused(true, PausedByScript);
    scene->setPaused(true, PausedByFocus);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"pause 128", "sounds 1", "pause 384", "sounds 1"}));
    EXPECT_EQ(scene->inputState, InputKeys);
    EXPECT_EQ(scene->inputStackDepth, 1);

    // Paused frames leave the world and the scripts alone.
    const double before = gameClock;
    frames(3);
    EXPECT_EQ(gameClock, before);

    // Taking the script reason away leaves focus's 256 set. The sounds therefore stay paused, and
    // the saved input state stays on the stack.
    scene->setPaused(false, PausedByScript);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"pause 256", "sounds 1"}));
    EXPECT_EQ(scene->inputStackDepth, 1);
    // With the last reason gone, the scripts hear 0 and the sounds resume. The input state saved
    // at the first pause comes back, and the stack is empty again.
    scene->setPaused(false, PausedByFocus);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"pause 0", "sounds 0"}));
    EXPECT_EQ(scene->inputState, InputMouse | InputKeys | InputButtons);
    EXPECT_EQ(scene->inputStackDepth, 0);
    // The same word again changes nothing and asks nobody.
    scene->setPaused(false, PausedByFocus);
    EXPECT_TRUE(takeRecorded().empty());
}

// Freezing stops the clock and the thread that _main started. A thread started after
// setFrozen(true) still runs every frame. Unfreezing lets the clock and _main move again.
TEST_F(GameSceneTest, FrozenTheWorldStandsAndOnlyThreadsStartedSinceRun) {
    GameScene* scene = boot(R"(
ticks <- 0
others <- 0
function other() { while (true) { ::others += 1
    breakhere() } }
function _main(args) { while (true) { ::ticks += 1
    breakhere() } }
)");
    // Three frames run first so that ticks has moved off 0, giving a value to hold the frozen
    // frames against.
    frames(3);
    const std::string ticks = global("ticks");
    EXPECT_NE(ticks, "0");
    scene->setFrozen(true);
    // Because it starts after the freeze, other is the thread that the frozen frames still run.
    PuxSprigStartGlobalFunction(GameScriptKeyForTest("other"));
    const double before = gameClock;
    frames(3);
    EXPECT_EQ(gameClock, before);
    EXPECT_EQ(global("ticks"), ticks);
    // Being neither 0 nor 1 means other ran more than once during the three frozen frames.
    EXPECT_NE(global("others"), "0");
    EXPECT_NE(global("others"), "1");
    scene->setFrozen(false);
    frames(2);
    EXPECT_NE(global("ticks"), ticks);
    EXPECT_GT(gameClock, before);
}

// Two requests in a row lead to a single restart on the next frame. _restartGame hears 1, and the
// fresh _main sees RESTARTING_GAME as 1. Two save writes, private then public, are made along the
// way.
TEST_F(GameSceneTest, ARestartBuildsAFreshSceneThatBootsAgain) {
    GameScene* scene = boot(R"(
function _restartGame(n) { record("restart", n) }
function _main(args) { record("main", RESTARTING_GAME) }
)");
    // _main runs its first part at once.
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"main 0"});
    scene->requestRestart(true);
    scene->requestRestart(false);
    // The boot's saves are cleared so that the comparison below holds only what the restart wrote.
    saves.clear();
    frames(1);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"restart 1", "main 1"}));
    EXPECT_EQ(saves, (std::vector<std::string>{"private 0", "public 0"}));
    // A fresh scene has replaced the old one as both the current game scene and the running scene,
    // and no state flags carry over.
    ASSERT_NE(CurrentGameScene, nullptr);
    EXPECT_EQ(PuxRunningScene, CurrentGameScene);
    EXPECT_EQ(CurrentGameScene->stateFlags, 0u);
    // RestartingGame is back to 0 once the restart is over, while the new script machine keeps its
    // global at 1 for the scripts to read.
    EXPECT_EQ(RestartingGame, 0);
    EXPECT_EQ(global("RESTARTING_GAME"), "1");
    // No "external references remaining" log means the old script machine went away with nothing
    // still held on it.
    EXPECT_EQ(logCount("external references remaining"), 0);
}

// The restart comes while an interpolation that calls the script's step function is running. The
// new scene starts with no interpolation motor, and step is never called again, neither in the
// restart frame nor in the two frames after it.
TEST_F(GameSceneTest, ARestartEndsARunningInterpolationBeforeTheScriptsStop) {
    GameScene* scene = boot(R"(
function step(value) { record("step", value) }
function _main(args) { }
)");
    // The callback is the step value read from the root table of the booted machine.
    scene->startInterp(1, 10.0f, 0, 1, gameFrameGlobalValue("step"));
    frames(1);
    // After one frame the motor must exist; otherwise the restart would have nothing running to
    // end.
    ASSERT_NE(scene->interpMotor, nullptr);
    // This drops whatever step recorded in that first frame.
    takeRecorded();
    scene->requestRestart(false);
    frames(1);
    ASSERT_NE(CurrentGameScene, nullptr);
    EXPECT_NE(CurrentGameScene, scene);
    EXPECT_EQ(CurrentGameScene->interpMotor, nullptr);
    EXPECT_TRUE(takeRecorded().empty());
    EXPECT_EQ(logCount("external references remaining"), 0);
    frames(2);
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(GameSceneTest, QuittingAsksTheScriptsUnlessHalted) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"function _quitGame() { return 0 }\n", false},
        {"function _quitGame() { return 1 }\n", true},
        {"function _quitGame() { return 0.4 }\n", false},
        {"function _quitGame() { return 2.5 }\n", true},
    };
    for (const auto& [source, answer] : cases) {
        GameScene* scene = boot(std::string(source) + "function _main(args) { }\n");
        EXPECT_EQ(scene->canQuit(), answer) << source;
        scene->playErrorSound("halted");
        EXPECT_TRUE(scene->canQuit()) << source;
        // The running scene is cleared so that the next case boots a new one.
        PuxBaseScene::setRunningScene(nullptr, nullptr);
    }
}

// With runNoFocus set, losing focus changes nothing and calls no handler, not even
// _receiveGameFocus. Once the setting is off, the scripts hear the focus change first, then the
// pause with 256 and the sounds. Regaining focus reports focus 1, then 0, and the sounds come back
// on.
TEST_F(GameSceneTest, LosingFocusPausesUnlessTheGameRunsWithoutFocus) {
    GameSettings.runNoFocus = true;
    GameScene* scene = boot(gameFrameScript("1"));
    scene->focusChanged(false);
    EXPECT_EQ(scene->stateFlags, 0u);
    EXPECT_TRUE(takeRecorded().empty());
    GameSettings.runNoFocus = false;
    scene->focusChanged(false);
    EXPECT_EQ(scene->stateFlags, uint32_t(PausedByFocus));
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"focus 0", "pause 256", "sounds 1"}));
    scene->focusChanged(true);
    EXPECT_EQ(scene->stateFlags, 0u);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"focus 1", "pause 0", "sounds 0"}));
}

TEST_F(GameSceneTest, GarbageIsCollectedOnTheTimerOrWhenForced) {
    GameScene* scene = boot("function _main(args) { }\n");
    PuxProfiler* profiler = PuxGetProfiler();
    // Collections are counted by the profiler's script GC position. It wraps around at
    // PuxProfilerSampleCount, which is why each expectation takes a modulo.
    auto collections = [&] { return profiler->position[PuxProfilerScriptGC]; };

    // With a zero interval and the timer below zero, four whole seconds of frames pass without a
    // collection.
    GameSettings.garbageCollect = 0;
    GameGarbageTimer = -1;
    int32_t before = collections();
    frames(4, 1.0f);
    EXPECT_EQ(collections(), before);
    // The forced flag brings exactly one collection within two frames and is then cleared, so the
    // second frame does not collect again.
    scene->forceGarbageCollect = 1;
    frames(2);
    EXPECT_EQ(collections(), (before + 1) % PuxProfilerSampleCount);
    EXPECT_EQ(scene->forceGarbageCollect, 0);

    // With a 0.05 second interval, the first 0.03 frame leaves the timer short. The second frame
    // brings the total to 0.06 and collects once. The timer is then reset to the full 0.05.
    GameSettings.garbageCollect = 0.05f;
    GameGarbageTimer = 0.05f;
    before = collections();
    frames(1, 0.03f);
    EXPECT_EQ(collections(), before);
    frames(1, 0.03f);
    EXPECT_EQ(collections(), (before + 1) % PuxProfilerSampleCount);
    EXPECT_FLOAT_EQ(GameGarbageTimer, 0.05f);
}

TEST_F(GameSceneTest, AScriptErrorHaltsTheSceneAndRemembersWhere) {
    // Debug being on is what makes the error's file and line get kept.
    GameSettings.debug = 1;
    std::string source = "function _main(args) {\n";
    for (int32_t line = 2; line < 12; line++)
        source += "    record(\"line\")\n";
    source += "    undefinedFunctionForTheTest()\n}\n";
    GameScene* scene = boot(source);
    frames(2);
    EXPECT_NE(scene->stateFlags & SceneHalted, 0u);
    ASSERT_NE(scene->errorFile, nullptr);
    EXPECT_STREQ(scene->errorFile, "boot.sprig");
    EXPECT_EQ(scene->errorLine, 12);
    // Halted, the world no longer moves.
    const double before = gameClock;
    frames(2);
    EXPECT_EQ(gameClock, before);
}

TEST_F(GameSceneTest, WithAConsoleAnErrorOpensItForTheCursor) {
    GameScene* scene = boot("function _main(args) { }\n");
    PuxDebugConsole* console = PuxNewKept<PuxDebugConsole>();
    PuxDebugConsole::setShared(console);
    // Starting from SceneStepOnce alone, the error leaves exactly SceneHalted with the step flag
    // gone. It also sets the input to the cursor only and opens the shared console.
    scene->stateFlags = SceneStepOnce;
    scene->playErrorSound("boot.sprig(3) failed");
    EXPECT_EQ(scene->stateFlags, uint32_t(SceneHalted));
    EXPECT_EQ(scene->inputState, InputCursor);
    EXPECT_TRUE(console->active);
    // The location is taken only under the developer switch.
    EXPECT_EQ(scene->errorFile, nullptr);
    // The shared pointer is cleared before the console is released.
    PuxDebugConsole::setShared(nullptr);
    PuxRelease(console);
}

TEST_F(GameSceneTest, AFailedSaveJobIsReportedOnce) {
    // A temporary folder holds the saves, so the failing job writes nowhere outside the test.
    TemporaryFolder saveFolder;
    PuxSetSaveFolder(PuxNew<PuxString>(saveFolder.path.c_str()));
    boot("function _main(args) { }\n");
    // Copying a slot that does not exist fails the job.
    PuxCopyGame(PuxNew<PuxString>("Savegame"), 7, 2);
    // Waiting for the save worker means the failure is in place before the frames run. Three
    // frames then show its log exactly once, not once per frame.
    PuxSaveDataWaitUntilIdle();
    frames(3);
    EXPECT_EQ(logCount("Save Game Error: "), 1);
    // The folder setting is cleared before the temporary folder goes away.
    PuxSetSaveFolder(nullptr);
}

TEST_F(GameSceneTest, WarningsReachTheScriptsAndAnswerFour) {
    GameScene* scene = boot("function _receiveWarning(text) { record(\"warning\", text) }\n"
                            "function _main(args) { }\n");
    // _receiveWarning gets the text exactly as given, and showWarning answers 4.
    EXPECT_EQ(scene->showWarning("low on lamp oil"), 4);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"warning low on lamp oil"});
}

// Even with CONSENT 0, losing the controller logs the disconnect and pauses by controller.
// setPausedByController(false) is what takes that pause back.
TEST_F(GameSceneTest, DisconnectingTheControllerPausesEvenWithoutConsent) {
    GameScene* scene = boot(gameFrameScript("0"));
    scene->gamepadConnected(true);
    EXPECT_EQ(scene->controllerConnected, 1);
    scene->gamepadConnected(false);
    EXPECT_GE(logCount("Game Controller was disconnected"), 1);
    EXPECT_EQ(scene->controllerConnected, 0);
    EXPECT_EQ(scene->stateFlags, uint32_t(PausedByController));
    scene->setPausedByController(false);
    EXPECT_EQ(scene->stateFlags, 0u);
}

// A stick is reported every frame while it is away from rest, and once more when it returns to
// rest. A stick at rest from the start sends nothing. Stick numbers are the index plus one, so
// sticks[1] reports as 2.
TEST_F(GameSceneTest, SticksReportTheirPositionsAndOnceTheirReturnToRest) {
    boot("function _receiveControllerPos(stick, position) { record(\"stick\", stick, position) }\n"
         "function _main(args) { }\n");
    frames(1);
    EXPECT_TRUE(takeRecorded().empty());
    app.sticks[1] = {0.5f, -1};
    frames(2);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"stick 2 (0.5, -1)", "stick 2 (0.5, -1)"}));
    app.sticks[1] = {0, 0};
    app.sticks[0] = {1, 0};
    // Here stick 1 is out and stick 2 is returning to rest. The first frame sends stick 1, then
    // stick 2 at (0, 0); the second frame sends only stick 1.
    frames(2);
    EXPECT_EQ(takeRecorded(),
              (std::vector<std::string>{"stick 1 (1, 0)", "stick 2 (0, 0)", "stick 1 (1, 0)"}));
}
