// The game-control natives of the thread family through the whole game: the restart that a script
// asks for happens at the next update, the quit logs and ends the program only when the scripts
// agree, and the user data is null without a pack.
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"

#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigNativeApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    void launchGame() {
        useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", ThreadNativeGameScript}});
        ASSERT_TRUE(launch());
        step();
        takeRecorded();
    }
    static void threadNativeCall(const char* function) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, function);
        ASSERT_NE(PuxSprigStartGlobalFunction(key), -1) << function;
    }
};

TEST_F(ThreadNativeGameTest, ARestartAskedByTheScriptsHappensAtTheNextUpdate) {
    launchGame();
    GameScene* first = CurrentGameScene;
    threadNativeCall("restart");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"asked"});
    EXPECT_EQ(CurrentGameScene, first);
    EXPECT_NE(first->stateFlags & SceneRestartFromScript, 0u);
    step();
    EXPECT_NE(CurrentGameScene, first);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"boot"});
    EXPECT_EQ(global("RESTARTING_GAME"), "1");
}

TEST_F(ThreadNativeGameTest, QuitLogsAndEndsTheProgramOnlyWhenTheScriptsAgree) {
    launchGame();
    threadNativeCall("quit");
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"may quit?", "after quit"}));
    EXPECT_EQ(logCount("Game quit."), 1);
    EXPECT_TRUE(exits.empty());

    setGlobal("allow", Sprig::Value::makeInt(1));
    threadNativeCall("quit");
    EXPECT_EQ(logCount("Game quit."), 2);
    EXPECT_EQ(exits, std::vector<int32_t>{0});
}

TEST_F(ThreadNativeGameTest, WithoutAPackThereIsNoUserData) {
    launchGame();
    threadNativeCall("userData");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"user data null"});
}

} // namespace
