// The thread family's registration, and its game-control natives through the whole game: the
// restart that a script asks for happens at the next update, the quit logs and ends the program
// only when the scripts agree, and the user data is null without a pack.
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/bindings/GameNativeFamilies.h"

#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigVM.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// The boot script records "boot" as it loads, so a restart shows up as a fresh "boot". The global
// allow, which starts at 0, is what _quitGame answers when asked whether the game may quit.
constexpr const char* ThreadNativeGameScript = R"(
record("boot")
allow <- 0
function _quitGame() { record("may quit?"); return ::allow }
function quit() { quitgame(); record("after quit") }
function restart() { _restartgame(); record("asked") }
function userData() { record("user data", getuserdata()) }
function _main(args) { }
)";

class ThreadNativeGameTest : public GameHarnessTest {
protected:
    // The first step runs a frame, and takeRecorded then throws away the boot record, so every
    // test starts with an empty record.
    void launchGame() {
        useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", ThreadNativeGameScript}});
        ASSERT_TRUE(launch());
        step();
        takeRecorded();
    }
    static void threadNativeCall(const char* function) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, function);
        // A return of -1 means the function could not be started as a thread.
        ASSERT_NE(PuxSprigStartGlobalFunction(key), -1) << function;
    }
};

TEST_F(ThreadNativeGameTest, TheFamilyRegistersItsElevenNativesInOrderWithTheirCounts) {
    launchGame();
    struct Registration {
        const char* name;
        int32_t minimum;
        int32_t maximum;
    };
    const Registration registrations[] = {
        {"breakwhilesound", 1, 1},   {"breakwhilewalking", 1, 1}, {"breakwhileinputoff", 0, 0},
        {"breakwhilequibing", 0, 0}, {"breakwhilecamera", 0, 0},  {"breakuntilevent", 1, 3},
        {"triggerevent", 1, 1},      {"getuserdata", 0, 0},       {"gameprop", 1, 3},
        {"quitgame", 0, 0},          {"_restartgame", 0, 0},
    };
    Sprig::SprigVM* vm = PuxSprigHostVM();
    const int32_t first = vm->nativeIndex("breakwhilesound");
    ASSERT_GE(first, 0);
    for (int32_t i = 0; i < int32_t(std::size(registrations)); i++) {
        const Registration& r = registrations[i];
        // Each name must resolve to the slot right after the previous one, so the eleven natives
        // are consecutive.
        EXPECT_EQ(vm->nativeIndex(r.name), first + i) << r.name;
        Sprig::NativeFunction* native = vm->nativeAt(first + i);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->minimumArguments, r.minimum) << r.name;
        EXPECT_EQ(native->maximumArguments, r.maximum) << r.name;
    }
    // gameprop's callback is checked by identity against the family's exported function.
    EXPECT_EQ(vm->nativeAt(vm->nativeIndex("gameprop"))->callback, GameGamePropNative);
}

TEST_F(ThreadNativeGameTest, ARestartAskedByTheScriptsHappensAtTheNextUpdate) {
    launchGame();
    GameScene* first = CurrentGameScene;
    threadNativeCall("restart");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"asked"});
    // The request only sets a flag on the current scene, and the scene is not replaced until the
    // next update.
    EXPECT_EQ(CurrentGameScene, first);
    EXPECT_NE(first->stateFlags & SceneRestartFromScript, 0u);
    step();
    EXPECT_NE(CurrentGameScene, first);
    // The new scene reloads the boot script and sets RESTARTING_GAME to 1.
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"boot"});
    EXPECT_EQ(global("RESTARTING_GAME"), "1");
}

TEST_F(ThreadNativeGameTest, QuitLogsAndEndsTheProgramOnlyWhenTheScriptsAgree) {
    launchGame();
    threadNativeCall("quit");
    // The script goes on after quitgame. Quit is logged even when _quitGame answers 0, but the
    // program does not exit.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"may quit?", "after quit"}));
    EXPECT_EQ(logCount("Game quit."), 1);
    EXPECT_TRUE(exits.empty());

    setGlobal("allow", Sprig::Value::makeInt(1));
    threadNativeCall("quit");
    EXPECT_EQ(logCount("Game quit."), 2);
    // Once allow is 1, quitting ends the program with exit code 0.
    EXPECT_EQ(exits, std::vector<int32_t>{0});
}

TEST_F(ThreadNativeGameTest, WithoutAPackThereIsNoUserData) {
    launchGame();
    threadNativeCall("userData");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"user data null"});
}

} // namespace
