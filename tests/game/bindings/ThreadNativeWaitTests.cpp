// The waits on game state, run frame by frame through the whole game: a thread that waits for
// input, a dialogue or the camera either goes on in the same frame or gives up frames until the
// state changes; a walking wait ends the frame after the walk; a sound wait holds while its
// instance exists; outside scheduled threads every wait is an error and never suspends.
//
// The tests start their threads between frames. Such a thread counts as started in the coming
// frame, whose pass leaves it alone: so each start here is followed by that frame's step.
#include "tests/support/game/GameHarness.h"

#include "game/GameScene.h"
#include "game/world/Entity.h"
#include "game/world/GameWorldInstall.h"
#include "game/world/Map.h"
#include "quib/Quib.h"

#include "engine/app/PuxSound.h"
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxPaths.h"
#include "engine/foundation/PuxString.h"
#include "sprig/vm/PuxSprigHost.h"
#include "sprig/vm/PuxSprigScheduler.h"
#include "sprig/vm/SprigNativeApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* ThreadNativeWaitScript = R"(
function waitInput() { record("input", 1); breakwhileinputoff(); record("input", 2) }
function waitQuib() { record("quib", 1); breakwhilequibing(); record("quib", 2) }
function waitCamera() { record("camera", 1); breakwhilecamera(); record("camera", 2) }
function waitWalk(e) { record("walk", 1); breakwhilewalking(e); record("walk", 2) }
function waitSound(id) { record("sound", 1); breakwhilesound(id); record("sound", 2) }
function newTable() { return {} }
chatting <- 0
function _receiveIsChatting() { return ::chatting }
function _main(args) { }
)";

class ThreadNativeWaitTest : public GameHarnessTest {
protected:
    // Entities hold script tables: they go while the script machine still runs.
    void TearDown() override {
        Map::setCurrent(nullptr);
        Map::deleteAll();
        Entity::clearRegistry();
        PuxAutoreleasePoolDrainAll();
        GameSetWorldHooks(GameWorldHooks{});
        GameHarnessTest::TearDown();
    }

    void launchWaits() {
        useLooseFiles({{"scripts/defines.sprig", ""}, {"scripts/boot.sprig", ThreadNativeWaitScript}});
        ASSERT_TRUE(launch());
        scene = CurrentGameScene;
        ASSERT_NE(scene, nullptr);
        scene->setInputState(InputMouse);
        step();
        takeRecorded();
    }
    // Starts the script function as a scheduled thread and runs the frame it starts in; answers
    // what the thread recorded in that frame.
    std::vector<std::string> threadNativeStart(const char* function, const Sprig::Value* argument = nullptr) {
        Sprig::Value key{};
        Sprig::makeStringValue(&key, function);
        EXPECT_NE(PuxSprigStartGlobalFunction(key, argument), -1) << function;
        step();
        return takeRecorded();
    }

    GameScene* scene = nullptr;
};

TEST_F(ThreadNativeWaitTest, WaitsWhoseStateIsIdleGoOnInTheSameFrameButTheCameraGivesUpAFrame) {
    launchWaits();
    struct IdleCase {
        const char* function;
        std::vector<std::string> sameFrame;
        std::vector<std::string> nextFrame;
    };
    const IdleCase cases[] = {
        {"waitInput", {"input 1", "input 2"}, {}},
        {"waitQuib", {"quib 1", "quib 2"}, {}},
        {"waitCamera", {"camera 1"}, {"camera 2"}},
    };
    for (const IdleCase& c : cases) {
        EXPECT_EQ(threadNativeStart(c.function), c.sameFrame) << c.function;
        step();
        EXPECT_EQ(takeRecorded(), c.nextFrame) << c.function;
    }
}

TEST_F(ThreadNativeWaitTest, InputCameraAndDialogueWaitsHoldUntilTheirStateChanges) {
    launchWaits();
    struct HeldCase {
        const char* function;
        void (*hold)(GameScene*);
        void (*release)(GameScene*);
    };
    const HeldCase cases[] = {
        {"waitInput", [](GameScene* s) { s->setInputState(0); },
         [](GameScene* s) { s->setInputState(InputMouse); }},
        {"waitInput", [](GameScene* s) { s->setInputState(InputCursor | InputMovement); },
         [](GameScene* s) { s->setInputState(InputButtons); }},
        // Input is on, but a change is still being held back.
        {"waitInput", [](GameScene* s) { s->inputDelayFrames = 50; },
         [](GameScene* s) { s->inputDelayFrames = 0; }},
        {"waitCamera",
         [](GameScene* s) {
             s->cameraTarget = {5, 5};
         },
         [](GameScene* s) { s->cameraPosition = s->cameraTarget; }},
        // A finished dialogue runs on while a line is still being spoken.
        {"waitQuib",
         [](GameScene* s) {
             s->dialogue = PuxNewKept<Quib>();
             s->dialogue->done = true;
             setGlobal("chatting", Sprig::Value::makeInt(1));
         },
         [](GameScene*) { setGlobal("chatting", Sprig::Value::makeInt(0)); }},
    };
    for (const HeldCase& c : cases) {
        c.hold(scene);
        EXPECT_EQ(threadNativeStart(c.function).size(), 1u) << c.function;
        step(3);
        EXPECT_TRUE(takeRecorded().empty()) << c.function;
        c.release(scene);
        step();
        EXPECT_EQ(takeRecorded().size(), 1u) << c.function;
    }
    EXPECT_EQ(scene->dialogue, nullptr);
}

TEST_F(ThreadNativeWaitTest, AWalkingWaitResumesTheFrameAfterTheWalkEnds) {
    GameInstallWorld();
    launchWaits();
    Map* map = Map::create(PuxPoint{8, 8}, nullptr);
    Map::setCurrent(map);
    // The map's debug markers are not in the test's files: the error logged for them halts the
    // scene, which must run on.
    scene->stateFlags &= ~SceneHalted;
    Sprig::Value table{};
    Sprig::Value key{};
    Sprig::makeStringValue(&key, "newTable");
    PuxSprigCallGlobal(&table, key);
    Entity* entity = Entity::create(table, PuxNew<PuxString>("walker"), 0, nullptr);
    ASSERT_NE(entity, nullptr);
    entity->wakeRadius = 0;
    map->addEntity(entity);
    entity->setPosition({1.5f, 1.5f});

    // Standing: the wait is over before it begins.
    EXPECT_EQ(threadNativeStart("waitWalk", entity->scriptValue()),
              (std::vector<std::string>{"walk 1", "walk 2"}));

    // Three frames of world update: two move, the third stops; the script hears of it in the
    // frame after.
    entity->moveVector({1, 0}, 0.04f);
    EXPECT_EQ(threadNativeStart("waitWalk", entity->scriptValue()), std::vector<std::string>{"walk 1"});
    step(2);
    EXPECT_TRUE(takeRecorded().empty());
    EXPECT_EQ(entity->vector.x, 0);
    EXPECT_GT(entity->position.x, 1.6f);
    step();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"walk 2"});

    // A path still set holds the wait too.
    entity->followPath(new std::vector<PuxPoint>{{3.5f, 1.5f}, {4.5f, 1.5f}});
    ASSERT_NE(entity->path, nullptr);
    EXPECT_EQ(threadNativeStart("waitWalk", entity->scriptValue()), std::vector<std::string>{"walk 1"});
    for (int32_t frame = 0; frame < 120 && entity->path != nullptr; frame++) {
        step();
        EXPECT_TRUE(takeRecorded().empty());
    }
    step(2);
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"walk 2"});

    // An entity taken out of the game ends the wait even in mid-walk.
    entity->moveVector({1, 0}, EntityEndlessMove);
    EXPECT_EQ(threadNativeStart("waitWalk", entity->scriptValue()), std::vector<std::string>{"walk 1"});
    entity->remove();
    step();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"walk 2"});

    // No entity: the script error, and no wait.
    const Sprig::Value number = Sprig::Value::makeInt(7);
    EXPECT_EQ(threadNativeStart("waitWalk", &number), std::vector<std::string>{"walk 1"});
    EXPECT_EQ(logCount("Entity not on stack."), 1);
}

TEST_F(ThreadNativeWaitTest, ASoundWaitHoldsWhileItsInstanceExists) {
    launchWaits();
    PuxAddSearchPathCString(GLOAMRUN_THREAD_SOUND_BANKS);
    PuxLoadSoundBankNamed("master", 0);
    const int32_t loop = PuxPlaySoundEventNamed("event:/loop");
    ASSERT_NE(loop, 0);
    const Sprig::Value id = Sprig::Value::makeInt(loop);
    EXPECT_EQ(threadNativeStart("waitSound", &id), std::vector<std::string>{"sound 1"});
    step(5);
    EXPECT_TRUE(takeRecorded().empty());
    PuxStopSound(loop);
    for (int32_t frame = 0; frame < 60 && PuxSoundInstanceExists(loop); frame++) {
        step();
        EXPECT_TRUE(takeRecorded().empty());
    }
    EXPECT_FALSE(PuxSoundInstanceExists(loop));
    step();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"sound 2"});

    // An id that names no instance gives up one frame.
    const Sprig::Value none = Sprig::Value::makeInt(0);
    EXPECT_EQ(threadNativeStart("waitSound", &none), std::vector<std::string>{"sound 1"});
    step();
    EXPECT_EQ(takeRecorded(), std::vector<std::string>{"sound 2"});
}

TEST_F(ThreadNativeWaitTest, OutsideAScheduledThreadEveryWaitIsReportedAndNeverSuspends) {
    launchWaits();
    struct DirectCase {
        const char* call;
        const char* reported;
    };
    const DirectCase cases[] = {
        {"breakwhilecamera()", "breakwhilecamera"},
        {"breakwhileinputoff()", "breakwhileinputoff"},
        {"breakwhilequibing()", "breakwhilequibing"},
        {"breakuntilevent(\"door\")", "breakuntilevent"},
        {"breakwhilesound(3)", "breaksound"},
        // The record is looked for before the entity is read.
        {"breakwhilewalking(null)", "breakwhilewalking"},
    };
    for (const DirectCase& c : cases) {
        const std::string message =
            std::string("Calling ") + c.reported + "() in function not started with startthread().";
        PuxSprigExecString(nullptr, c.call, false, false, "direct", 1);
        EXPECT_EQ(logCount(message), 1) << c.call;
    }
    EXPECT_EQ(logCount("Entity null on stack."), 0);
    EXPECT_EQ(logCount("not allowed"), 0);
}

} // namespace
