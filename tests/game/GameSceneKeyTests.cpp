// The game scene's keys and controller buttons: what reaches _receiveKeyDown and _receiveKeyUp
// under each state, the quit, pause and screenshot keys, the controller's resume and stick rules,
// and the wheel.
#include "tests/game/GameSceneTestFixture.h"

#include "engine/app/PuxBaseApp.h"
#include "engine/app/PuxDebugConsole.h"
#include "engine/foundation/PuxApp.h"
#include "engine/foundation/PuxString.h"

namespace {

// RESULT is the answer _receiveKeyDown gives back to the scene. Tests change it between presses
// with gameKeysSetGlobal instead of booting again.
constexpr const char* gameKeysScript = R"(
RESULT <- 0
function _receiveKeyDown(key) { record("down", key)
    return RESULT }
function _receiveKeyUp(key) { record("up", key) }
function _receiveMouseWheel(delta) { record("wheel", delta) }
function _main(args) { }
)";

// The value is written into the root table of the running machine under the given name, replacing
// the global the script defined.
void gameKeysSetGlobal(const char* name, const Sprig::Value& value) {
    Sprig::Value key{};
    Sprig::makeStringValue(&key, name);
    Sprig::tableSet(PuxSprigHostVM()->root, key, &value);
}

} // namespace

// An application that counts its quit requests and keeps its gamepad mode.
class GameKeysApp : public PuxBaseApp {
public:
    // These are stubs for the window and frame calls, which these tests never use.
    int32_t run(int32_t, char**) override { return 0; }
    bool createWindow(PuxPoint, PuxPoint, PuxPoint, uint32_t) override { return false; }
    void tick() override {}
    void updateScene(float) override {}
    void renderScene() override {}
    // Quit calls are counted so a test can tell whether a key quit the game.
    void quit() override { quits++; }
    int32_t quits = 0;
};

// Quit is bound to key 113 with the 0x40000 modifier, and screenshot to key 115 with 0x20000. A
// binding is the modifier bits added to the key code, and the tests press the keys the same way.
class GameSceneKeyTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        savedBindings = GameKeyBindings;
        GameKeyBindings.quitKey = 0x40000 + 113;
        GameKeyBindings.screenshotKey = 0x20000 + 115;
    }
    // Globals set in a test outlive it, so the base app, shared console, key bindings and input
    // mode flags are all put back before the parent teardown runs.
    void TearDown() override {
        if (baseApp != nullptr) {
            delete baseApp;
            baseApp = nullptr;
        }
        PuxDebugConsole::setShared(nullptr);
        GameKeyBindings = savedBindings;
        GameInputModeFlags = 0;
        GameSceneTest::TearDown();
    }

    // The key script is booted with keys as the only input, and the boot's records are drained so
    // a test's expectations hold only its own presses.
    GameScene* bootKeys() {
        GameScene* scene = boot(gameKeysScript);
        scene->setInputState(InputKeys);
        takeRecorded();
        return scene;
    }

    // The base application for the quit and gamepad-mode tests; the test application keeps
    // answering the foundation.
    GameKeysApp* makeBaseApp() {
        baseApp = PuxCreateApp<GameKeysApp>();
        // The fixture's app is set running again right after the base app is made.
        PuxSetRunningApp(&app);
        return baseApp;
    }

    // This stays null unless a test called makeBaseApp, and teardown deletes it only in that case.
    GameKeysApp* baseApp = nullptr;
    KeyBindings savedBindings = {};
};

// Each case sets RESULT and presses key 97. An integer 1 and a float 1.0 consume the key, while 2,
// 0, 0.5 and null leave it unconsumed. The script hears the press in every case.
TEST_F(GameSceneKeyTest, OnlyAnAnswerOfOneConsumesTheKey) {
    bootKeys();
    const std::pair<Sprig::Value, bool> cases[] = {
        {Sprig::Value::makeInt(1), true},       {Sprig::Value::makeFloat(1.0f), true},
        {Sprig::Value::makeInt(2), false},      {Sprig::Value::makeInt(0), false},
        {Sprig::Value::makeFloat(0.5f), false}, {Sprig::Value::makeNull(), false},
    };
    for (const auto& [result, consumed] : cases) {
        gameKeysSetGlobal("RESULT", result);
        EXPECT_EQ(PuxRunningScene->keyDown(97, 0), consumed) << GameHarnessValueText(result);
        EXPECT_EQ(takeRecorded(), std::vector<std::string>{"down 97"});
    }
}

TEST_F(GameSceneKeyTest, TheCodeCarriesTheModifiersWithoutTheRepeatBit) {
    GameScene* scene = bootKeys();
    // The 0x100000 bit is dropped and the remaining bits are added to the key. The press therefore
    // arrives as 0x20000 + 97 = 131169, and the release as 0x10000 + 97 = 65633.
    scene->keyDown(97, 0x20000 | 0x100000);
    EXPECT_TRUE(scene->keyUp(97, 0x10000 | 0x100000));
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"down " + std::to_string(0x20000 + 97),
                                                        "up " + std::to_string(0x10000 + 97)}));
}

// Key 149 is consumed without reaching the scripts. A missing KEYS bit or a pending delay passes
// the key on without the scripts hearing it. When halted, every key is swallowed. keyUp returns
// true in every case.
TEST_F(GameSceneKeyTest, TheStateDecidesWhetherAKeyReachesTheScripts) {
    GameScene* scene = bootKeys();
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t input;
        int32_t delay;
        int32_t key;
        bool consumed;
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {"a pointer modifier key", 0, InputKeys, 0, 149, true, {}},
        {"keys on", 0, InputKeys, 0, 97, false, {"down 97", "up 97"}},
        {"without KEYS", 0, InputMouse | InputButtons, 0, 97, false, {}},
        {"during the delay", 0, InputKeys, 2, 97, false, {}},
        {"halted", SceneHalted, InputKeys, 0, 97, true, {}},
        // A pause takes the press but lets the release through.
        {"paused", PausedByFocus, InputKeys, 0, 97, true, {"up 97"}},
        {"at a break", SceneBreak, InputKeys, 0, 97, false, {}},
        // Frozen at a break the scripts still take key presses, but no releases.
        {"at a break while frozen", SceneBreak | SceneFrozen, InputKeys, 0, 97, false, {"down 97"}},
    };
    for (const Case& c : cases) {
        // The fields are set directly, so no pause or input handler runs and the records hold only
        // key calls.
        scene->stateFlags = c.flags;
        scene->inputState = c.input;
        scene->inputDelayFrames = c.delay;
        EXPECT_EQ(scene->keyDown(c.key, 0), c.consumed) << c.name;
        EXPECT_TRUE(scene->keyUp(c.key, 0)) << c.name;
        EXPECT_EQ(takeRecorded(), c.delivered) << c.name;
    }
    // The last case's flags and delay are cleared so no later step inherits them.
    scene->stateFlags = 0;
    scene->inputDelayFrames = 0;
}

// The bound quit key asks _quitGame on each press. With ANSWER 0 nothing quits; with ANSWER 1 the
// app's quit runs once.
TEST_F(GameSceneKeyTest, TheQuitKeyQuitsWhenTheScriptsAgree) {
    GameScene* scene = boot(R"(
ANSWER <- 0
function _quitGame() { record("quit?")
    return ANSWER }
function _main(args) { }
)");
    GameKeysApp* quitApp = makeBaseApp();
    scene->keyDown(113, 0x40000);
    EXPECT_EQ(quitApp->quits, 0);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"quit?"});
    gameKeysSetGlobal("ANSWER", Sprig::Value::makeInt(1));
    scene->keyDown(113, 0x40000);
    EXPECT_EQ(quitApp->quits, 1);
    // Another key, or the key without its modifier, asks nobody.
    scene->keyDown(113, 0);
    scene->keyDown(113, 0x20000);
    EXPECT_EQ(quitApp->quits, 1);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"quit?"});
}

// On a halted scene Escape is always consumed, but it quits only once a shared console exists,
// with or without a modifier. When not halted, Escape is an ordinary key handed to the scripts
// unconsumed, so the only record is that one press.
TEST_F(GameSceneKeyTest, EscapeQuitsAHaltedSceneOnlyWithAConsole) {
    GameScene* scene = bootKeys();
    GameKeysApp* quitApp = makeBaseApp();
    scene->stateFlags = SceneHalted;
    EXPECT_TRUE(scene->keyDown(27, 0));
    EXPECT_EQ(quitApp->quits, 0);
    // Teardown clears this shared console.
    PuxDebugConsole::setShared(PuxNew<PuxDebugConsole>());
    EXPECT_TRUE(scene->keyDown(27, 0x20000));
    EXPECT_EQ(quitApp->quits, 1);
    scene->stateFlags = 0;
    EXPECT_FALSE(scene->keyDown(27, 0));
    EXPECT_EQ(quitApp->quits, 1);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"down 27"});
}

// Key 10 during a controller pause is consumed and resumes the game. The screenshot binding is
// consumed too, and neither press reaches the scripts.
TEST_F(GameSceneKeyTest, ReturnResumesAControllerPauseAndTheScreenshotKeyIsTaken) {
    GameScene* scene = bootKeys();
    scene->setPausedByController(true);
    ASSERT_EQ(scene->stateFlags, uint32_t(PausedByController));
    EXPECT_TRUE(scene->keyDown(10, 0));
    EXPECT_EQ(scene->stateFlags, 0u);
    EXPECT_TRUE(scene->keyDown(115, 0x20000));
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(GameSceneKeyTest, ControllerButtonsArriveAsKeysAndTheSticksAsArrowsInControllerUI) {
    GameScene* scene = bootKeys();
    GameKeysApp* base = makeBaseApp();
    // Button codes are delivered unchanged as key codes, so 0x4010 becomes 16400. The codes
    // 0x400B, 0x4014 and 0x401B are not delivered at all.
    scene->gamepadButton(0x4010, true);
    scene->gamepadButton(0x4010, false);
    // The triggers' and the right stick's codes are not keys.
    scene->gamepadButton(0x400B, true);
    scene->gamepadButton(0x4014, true);
    scene->gamepadButton(0x401B, true);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"down 16400", "up 16400"}));

    // In controller UI mode the base app's gamepad mode is 1, and 0x4010 to 0x4013 arrive as keys
    // 147, 144, 146 and 145. Turning the mode off sets gamepad mode 0 and clears GameControllerUI.
    scene->setStickAsArrowKeys(true, 1);
    EXPECT_EQ(base->gamepadMode, 1);
    const std::pair<int32_t, int32_t> arrows[] = {{0x4010, 147}, {0x4011, 144}, {0x4012, 146}, {0x4013, 145}};
    for (const auto& [code, key] : arrows) {
        scene->gamepadButton(code, true);
        EXPECT_EQ(takeRecorded(), std::vector<std::string>{"down " + std::to_string(key)});
    }
    scene->setStickAsArrowKeys(false, 1);
    EXPECT_EQ(base->gamepadMode, 0);
    EXPECT_EQ(GameInputModeFlags & GameControllerUI, 0u);
}

// Under the script's pause, button 0x4001 resumes and its press is dropped. Under the controller's
// pause, 0x4005 leaves the pause in place, while 0x4001 both resumes it and reaches the scripts as
// 16385, its own code.
TEST_F(GameSceneKeyTest, AControllerButtonResumesAPauseAndDeliversItsPressOnce) {
    GameScene* scene = bootKeys();
    scene->setPaused(true, PausedByScript);
    scene->gamepadButton(0x4001, true);
    EXPECT_EQ(scene->stateFlags, 0u);
    EXPECT_TRUE(takeRecorded().empty()) << "a button that resumes the script's pause is no key";

    scene->setPausedByController(true);
    scene->gamepadButton(0x4005, true);
    EXPECT_EQ(scene->stateFlags, uint32_t(PausedByController)) << "not a resuming button";
    scene->gamepadButton(0x4001, true);
    EXPECT_EQ(scene->stateFlags, 0u);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"down 16385"});
}

TEST_F(GameSceneKeyTest, TheWheelReachesTheScriptsScaledUnlessPaused) {
    GameScene* scene = bootKeys();
    const float savedSpeed = GameSettings.mouseWheelSpeed;
    GameSettings.mouseWheelSpeed = 5.0f;
    // A wheel of (0.5, -1.3) at speed 5 is (2.5, -6.5), which is recorded as (2, -6). Once the
    // scene is paused, the second wheel is not delivered.
    scene->scrollWheel({0.5f, -1.3f}, 0);
    scene->setPaused(true, PausedByScript);
    scene->scrollWheel({1, 1}, 0);
    // The global speed is put back before the check, as soon as the wheel calls are done.
    GameSettings.mouseWheelSpeed = savedSpeed;
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"wheel (2, -6)"});
}

// Unpausing restores the input state at once but holds input back for two frames. During those
// frames keys are neither taken nor delivered. A pointer press and release are consumed and
// reported only as one blocked click. When the delay runs out, the scripts hear the input state as
// 3, and keys and clicks go through again.
TEST_F(GameSceneKeyTest, KeysAndClicksWaitOutTheDelayAfterAPause) {
    GameScene* scene = boot(std::string(gameKeysScript) +
                            "function _receiveInputStateChange(state) { record(\"input\", state) }\n"
                            "function _receiveClickedBlocked() { record(\"blocked\") }\n"
                            "function _receiveClickedDownAt(point, flags) { record(\"click\", point) }\n");
    scene->setInputState(InputKeys | InputMouse);
    scene->setPaused(true, PausedByScript);
    scene->setPaused(false, PausedByScript);
    takeRecorded();
    EXPECT_EQ(scene->inputState, InputKeys | InputMouse);
    // Each pass of the loop is one frame of the delay; the frames(1) at the end of each pass moves
    // the count on.
    for (int32_t frame = 0; frame < 2; frame++) {
        EXPECT_FALSE(scene->keyDown(97, 0));
        EXPECT_TRUE(scene->pointerDown({10, 10}, 1, 1));
        EXPECT_TRUE(scene->pointerUp({10, 10}, 1, 1));
        EXPECT_EQ(takeRecorded(), std::vector<std::string>{"blocked"});
        frames(1);
    }
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"input 3"});
    scene->keyDown(97, 0);
    scene->pointerDown({10, 10}, 1, 1);
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"down 97", "click (10, 10)"}));
}

// Text reaches the console only when debugConsoleMode is 1 and the console is in mode 2. Then the
// text lands on the command line, and every key is consumed before the scripts see it.
TEST_F(GameSceneKeyTest, TheTypingConsoleTakesTextAndEveryKey) {
    GameScene* scene = bootKeys();
    auto* console = PuxNew<PuxDebugConsole>();
    PuxDebugConsole::setShared(console);
    console->open();
    EXPECT_FALSE(scene->textInput("a", 0, 0)) << "the console mode setting is off";
    GameSettings.debugConsoleMode = 1;
    EXPECT_FALSE(scene->textInput("a", 0, 0)) << "the console is not open for typing";
    console->mode = 2;
    EXPECT_TRUE(scene->textInput("a", 0, 0));
    EXPECT_TRUE(scene->keyDown(97, 0));
    EXPECT_TRUE(takeRecorded().empty());
    ASSERT_NE(console->commandLine, nullptr);
    EXPECT_STREQ(console->commandLine->cString(), "a");
    // The setting is reset so later tests start with the console mode off.
    GameSettings.debugConsoleMode = 0;
}

// While the stick works as arrow keys, a stick held at (0.5, 0) sends no position. Once the
// mapping is off, the same stick reports as stick 1.
TEST_F(GameSceneKeyTest, SticksMappedToArrowKeysReportNoPositions) {
    GameScene* scene =
        boot("function _receiveControllerPos(stick, point) { record(\"stick\", stick, point) }\n"
             "function _main(args) { }\n");
    app.sticks[0] = {0.5f, 0};
    scene->setStickAsArrowKeys(true, 1);
    frames(1);
    EXPECT_TRUE(takeRecorded().empty());
    scene->setStickAsArrowKeys(false, 0);
    frames(1);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"stick 1 (0.5, 0)"});
}
