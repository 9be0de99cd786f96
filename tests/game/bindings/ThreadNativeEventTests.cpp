// Named events through the whole game, frame by frame: which triggers wake which waiting threads
// and how many, the ten-second timeout, paused threads, and the frame events of animated sprites.
//
// A thread started between frames counts as started in the coming frame, whose pass leaves it
// alone: the waiters get that frame before anything wakes them.
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"

#include "engine/foundation/PuxObject.h"
#include "engine/foundation/PuxString.h"
#include "engine/scene/PuxAnimatedSprite.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigNativeApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* ThreadNativeEventScript = R"(
function waiter(name) { breakuntilevent(name); record("woke", name) }
function waiterWithTime(name) { breakuntilevent(name, 5); record("woke", name) }
function fire(name) { record("fired", name, triggerevent(name)) }
function fireNumber() { record("fired", triggerevent(5)) }
function _main(args) { }
)";

class ThreadNativeEventTest : public GameHarnessTest {
protected:
    void launchEvents() {
        useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", ThreadNativeEventScript}});
        ASSERT_TRUE(launch());
        step();
        takeRecorded();
    }
    // Starts the script function, with a string argument, as a scheduled thread.
    static void threadNativeRun(const char* function, const char* argument = nullptr) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, function);
        Sprig::Value text{};
        if (argument != nullptr) Sprig::makeStringValue(&text, argument);
        ASSERT_NE(PuxSprigStartGlobalFunction(key, argument != nullptr ? &text : nullptr), -1) << function;
    }
};

TEST_F(ThreadNativeEventTest, ATriggerWakesTheThreadsWaitingForItsNameWithoutItsFacing) {
    launchEvents();
    struct TriggerCase {
        std::vector<const char*> waits;
        // Waits made with a second argument, which wait for the empty name.
        bool withTime;
        const char* trigger;
        std::vector<std::string> heard;
    };
    const TriggerCase cases[] = {
        {{"door"}, false, "front/door", {"fired front/door 1", "woke door"}},
        {{"door"}, false, "door", {"fired door 1", "woke door"}},
        {{""}, false, "front/", {"fired front/ 1", "woke "}},
        {{"door", "door", "gate"}, false, "left/door", {"fired left/door 2", "woke door", "woke door"}},
        // Only one facing comes off.
        {{"door"}, false, "back/right/door", {"fired back/right/door 0"}},
        {{"right/door"}, false, "back/right/door", {"fired back/right/door 1", "woke right/door"}},
        {{"door"}, false, "doors", {"fired doors 0"}},
        {{"door"}, true, "door", {"fired door 0"}},
        {{"door"}, true, "", {"fired  1", "woke door"}},
    };
    for (const TriggerCase& c : cases) {
        for (const char* name : c.waits)
            threadNativeRun(c.withTime ? "waiterWithTime" : "waiter", name);
        step();
        threadNativeRun("fire", c.trigger);
        step();
        EXPECT_EQ(takeRecorded(), c.heard) << c.trigger;
        PuxSprigStopAllThreads();
    }

    // A value that is no string names the empty event, as breakuntilevent reads it.
    threadNativeRun("waiter", "");
    step();
    threadNativeRun("fireNumber");
    step();
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"fired 1", "woke "}));
}

TEST_F(ThreadNativeEventTest, AnEventThatNeverComesEndsTheWaitAfterTenSecondsWithAWarning) {
    launchEvents();
    threadNativeRun("waiter", "door");
    step(590);
    EXPECT_TRUE(takeRecorded().empty());
    EXPECT_EQ(logCount("timed out"), 0);
    step(20);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"woke door"});
    EXPECT_EQ(logCount("breakuntilevent(\"door\") timed out."), 1);
}

TEST_F(ThreadNativeEventTest, APausedThreadWokenByItsEventSleepsUntilUnpausedAndThenResumesQuietly) {
    launchEvents();
    threadNativeRun("waiter", "door");
    PuxSprigPauseAllThreads(true);
    threadNativeRun("fire", "door");
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"fired door 1"});
    step(700);
    EXPECT_TRUE(takeRecorded().empty());
    PuxSprigPauseAllThreads(false);
    step();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"woke door"});
    EXPECT_EQ(logCount("timed out"), 0);
}

TEST_F(ThreadNativeEventTest, AFrameEventOfAnAnimatedSpriteWakesTheThreadWaitingForItsName) {
    launchEvents();
    threadNativeRun("waiter", "bell");
    step();
    PuxAnimatedSprite* sprite = PuxAnimatedSprite::spriteWithNode(nullptr);
    ASSERT_NE(sprite, nullptr);
    PuxAssign(sprite->pendingEvent, PuxNew<PuxString>("front/bell"));
    sprite->update(0);
    PuxRelease(sprite);
    step();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"woke bell"});
}

} // namespace
