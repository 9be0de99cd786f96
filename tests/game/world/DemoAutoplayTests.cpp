// The demo's pause, restart and self-play through the game harness on its own pack: P pauses
// with a veil over the screen and the release of the next P resumes, R restarts the game, and
// "--autoplay" plays the demo through to the quit by itself, or fails with a clear line when a
// wait runs out. The program's exit from a failing play is recorded instead of taken.
#include "tests/game/world/DemoHarnessTest.h"

#include "game/GameNativesHook.h"
#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/Map.h"

#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigVM.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The registration the harness installed, and the exit codes the scripts asked for.
PuxSprigRegistrationCallback demoAutoplayHarnessNatives = nullptr;
std::vector<int32_t> demoAutoplayExits;

int32_t demoAutoplaySysexit(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    demoAutoplayExits.push_back(Sprig::argInt(thread, -1, 0));
    return 0;
}

// The harness's natives, with "sysexit" recording its code instead of ending the test program.
void demoAutoplayNatives() {
    demoAutoplayHarnessNatives();
    if (Sprig::SprigVM* vm = PuxSprigHostVM()) vm->registerNativeExact("sysexit", 1, demoAutoplaySysexit);
}

class DemoAutoplayTest : public DemoHarnessTest {
protected:
    void setUp() override {
        DemoHarnessTest::setUp();
        demoAutoplayHarnessNatives = GameNativesRegistration();
        GameSetNativesRegistration(demoAutoplayNatives);
        demoAutoplayExits.clear();
    }

    void demoAutoplayLaunch(const std::vector<std::string>& arguments) {
        writePreferences("{language: \"en\"}");
        usePack(demoHarnessPackBase());
        ASSERT_TRUE(launch(arguments));
        captureLog();
    }

    void demoAutoplayTap(SDL_Scancode scancode) {
        key(scancode, true);
        step(1);
        key(scancode, false);
        step(3);
    }

    // True when the lines were logged in this order (other lines between them).
    bool demoAutoplayInOrder(const std::vector<std::string>& lines) const {
        size_t next = 0;
        for (const std::string& line : logLines())
            if (next < lines.size() && line.find(lines[next]) != std::string::npos) ++next;
        return next == lines.size();
    }

    static bool demoAutoplayPaused() {
        return CurrentGameScene != nullptr && (CurrentGameScene->stateFlags & PausedByScript) != 0;
    }
};

TEST_F(DemoAutoplayTest, PPausesUnderAVeilAndTheNextPResumesOrEscapeQuits) {
    ASSERT_NO_FATAL_FAILURE(demoAutoplayLaunch({}));
    step(2);
    demoAutoplayTap(SDL_SCANCODE_P);
    EXPECT_TRUE(demoAutoplayPaused());
    EXPECT_EQ(logCount("DEMO PAUSED 1"), 1);
    EXPECT_NE(global("screenPauseVeil"), "0");
    // While paused the arrows do not walk the hero.
    Entity* hero = Entity::findByName(PuxNew<PuxString>("hero"));
    ASSERT_NE(hero, nullptr);
    const float x = hero->position.x;
    key(SDL_SCANCODE_RIGHT, true);
    step(20);
    key(SDL_SCANCODE_RIGHT, false);
    EXPECT_FLOAT_EQ(hero->position.x, x);

    // The press of the next P stays with the paused game; its release resumes.
    key(SDL_SCANCODE_P, true);
    step(1);
    EXPECT_TRUE(demoAutoplayPaused());
    key(SDL_SCANCODE_P, false);
    step(3);
    EXPECT_FALSE(demoAutoplayPaused());
    EXPECT_EQ(logCount("DEMO PAUSED 0"), 1);
    EXPECT_EQ(global("screenPauseVeil"), "0");
    EXPECT_TRUE(demoAutoplayInOrder({"DEMO PAUSED 1", "DEMO PAUSED 0"}));

    // Playing on: the arrows walk again.
    key(SDL_SCANCODE_RIGHT, true);
    step(20);
    key(SDL_SCANCODE_RIGHT, false);
    step(1);
    EXPECT_GT(hero->position.x, x);

    // Paused again, Escape's release quits.
    demoAutoplayTap(SDL_SCANCODE_P);
    ASSERT_TRUE(demoAutoplayPaused());
    demoAutoplayTap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(logCount("DEMO QUIT"), 1);
    EXPECT_TRUE(logged("Game quit."));
}

TEST_F(DemoAutoplayTest, RRestartsTheGameOnce) {
    ASSERT_NO_FATAL_FAILURE(demoAutoplayLaunch({}));
    step(2);
    key(SDL_SCANCODE_R, true);
    step(1);
    key(SDL_SCANCODE_R, false);
    step(3);
    EXPECT_EQ(logCount("DEMO RESTART"), 1);
    EXPECT_TRUE(demoAutoplayInOrder(
        {"DEMO READY lamps=0 restarting=0", "DEMO RESTART", "DEMO READY lamps=0 restarting=1"}));
    EXPECT_EQ(logCount("DEMO READY "), 2);
    EXPECT_NE(Entity::findByName(PuxNew<PuxString>("hero")), nullptr);
}

TEST_F(DemoAutoplayTest, AutoplayPlaysTheDemoThroughAndQuits) {
    ASSERT_NO_FATAL_FAILURE(demoAutoplayLaunch({"--autoplay"}));
    for (int32_t frame = 0; frame < 3000 && !logged("Game quit."); frame++)
        step(1);
    EXPECT_EQ(logCount("DEMO AUTOPLAY FAILED"), 0) << ::testing::PrintToString(logLines());
    EXPECT_TRUE(demoAutoplayExits.empty());
    EXPECT_TRUE(
        demoAutoplayInOrder({"DEMO READY lamps=0 restarting=0", "DEMO TRIGGER sign 1", "DEMO SAY sign",
                             "DEMO CHOICE 0", "DEMO QUIB END", "DEMO LAMP 1 LIT", "DEMO SAVED lamps=1",
                             "DEMO RESTART", "DEMO READY lamps=1 restarting=1", "DEMO QUIT", "Game quit."}))
        << ::testing::PrintToString(logLines());
    EXPECT_EQ(logCount("DEMO RESTART"), 1);
}

// A play that gets stuck (a hero that cannot walk never reaches the sign) ends with the reason
// and the failure status once its wait runs out.
TEST_F(DemoAutoplayTest, AStuckAutoplayFailsWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(demoAutoplayLaunch({"--autoplay"}));
    Entity* hero = Entity::findByName(PuxNew<PuxString>("hero"));
    ASSERT_NE(hero, nullptr);
    hero->speed = 0;
    for (int32_t frame = 0; frame < 700 && demoAutoplayExits.empty(); frame++)
        step(1);
    EXPECT_TRUE(logged("DEMO AUTOPLAY FAILED the sign never talked")) << ::testing::PrintToString(logLines());
    EXPECT_EQ(demoAutoplayExits, std::vector<int32_t>{1});
    EXPECT_EQ(logCount("DEMO TRIGGER sign 1"), 0);
}

} // namespace
