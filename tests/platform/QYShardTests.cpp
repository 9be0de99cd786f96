// Shards: the clock scaled by the environment and the shard (on the virtual performance counter),
// the frame record gamepad listeners and the pipeline receive, the event drain's mask, simulated
// objects added once and entered under their names, name syncing with its reports, nested ticks
// that restore the current shard, and a tick on one thread while another changes the shard.
#include "platform/QYShard.h"

#include "platform/QYEnvironment.h"
#include "platform/QYEvent.h"
#include "platform/QYEventQueue.h"
#include "platform/QYFacades.h"
#include "platform/QYFrame.h"
#include "platform/QYPipeline.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYResponder.h"
#include "platform/QYSimulation.h"
#include "platform/QYTime.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZConversion.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/base/Win32Time.h"
#include "tests/runtime/RuntimeObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counter ticks per second as the tests count them: advance converts seconds with this rate, so
// advance(0.025) moves the virtual counter by 25,000,000 ticks, and the expected frame deltas
// assume the shard measures at the same rate.
constexpr int64_t shardTicksPerSecond = 1000000000;

// Names, keys and report texts all come from here; the tests never release these strings.
KZString* shardStr(const char* text) {
    return KZStringGetConstantString(text, true);
}

// A gamepad listener that records what each call receives and may run a hook.
struct Listener {
    // Leads the struct, so the object pointer the runtime hands to the handler is also the
    // Listener pointer.
    KZObject header;
    // Tests compare this count across ticks to tell whether a tick reached the listener at all.
    int32_t calls;
    void* gamepads; // borrowed, compared only
    // Copied by value, so assertions made after the tick read the record as it was during the
    // call.
    QYFrameRecord frame;
    std::function<void()>* hook; // borrowed
};

// Handler for the gamepad listener message. It counts the call, keeps the gamepad list and a copy
// of the frame, then runs the hook, which lets a test act from inside a shard's tick.
intptr_t listenerCall(void* object, KZSelector*, void* gamepads, const QYFrameRecord* frame) {
    auto* listener = static_cast<Listener*>(object);
    ++listener->calls;
    listener->gamepads = gamepads;
    listener->frame = *frame;
    if (listener->hook != nullptr) (*listener->hook)();
    return 0;
}

KZLazyClass listenerClass;

// The setup lambda installs listenerCall as the gamepad listener handler, cast through a plain
// function pointer to the handler type; the class is built once and kept in listenerClass.
KZClass* ListenerClass() {
    static const KZClassDefinition definition{
        "QYShardTestListener", KZObjectClass, sizeof(Listener), 0, nullptr, nullptr, [](KZClass* cls) {
            KZInstallMsgHandler(
                cls, QYGamepadListener(),
                reinterpret_cast<KZMsgHandlerFunction>(reinterpret_cast<void (*)()>(listenerCall)));
        }};
    return KZGetLazyClass(&listenerClass, definition);
}

// A simulated object with a "name" property that continues while `stays` is set.
struct Named {
    KZObject header;
    KZString* name; // the "name" property
    // Counts update calls from the pipeline; it stays 0 when the object never got a turn.
    int32_t updates;
    // When true, each update reschedules the object; when false it gets one update and then leaves
    // the shard.
    bool stays;
    QYFrameRecord frame;
    std::function<void()>* hook; // borrowed
};

// Serves as both the primary and the secondary group callback, so every Named object reports group
// 1 for both.
uint32_t namedGroups(void*) {
    return 1;
}

// Update slot of the simulated object interface. The hook runs before the reschedule, so an object
// removed by its own hook only returns if stays asks for a new turn.
void namedUpdate(void* object, QYSimulation* simulation, const QYFrameRecord* frame) {
    auto* named = static_cast<Named*>(object);
    ++named->updates;
    named->frame = *frame;
    if (named->hook != nullptr) (*named->hook)();
    if (named->stays) QYSimulatedObjectReschedule(named, simulation);
}

// Built once, on first call, by a function-local static: a class whose callback releases the name
// string, a "name" property stored at the name field, and a simulated object interface with its
// slots filled in before installation.
KZClass* NamedClass() {
    static KZClass* cls = [] {
        KZClass* made = KZNewClass(shardStr("QYShardTestNamed"), KZObjectClass(), sizeof(Named), 0, nullptr,
                                   [](void* object) {
                                       auto* named = static_cast<Named*>(object);
                                       named->name = static_cast<KZString*>(KZRelease(named->name));
                                   });
        // The property maps straight onto the name field, so KZSetProperty in named() and a direct
        // write to the field change the same storage.
        KZInstallObjectProperty(made, shardStr("name"), nullptr, 0, offsetof(Named, name), nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr);
        // The interface's storage is filled in through the QYSimulatedObjectInterface slot layout;
        // the local reference is released once the class has it installed.
        KZInterface* interface = KZNewInterface(KZSelector_QYSimulatedObject());
        auto* slots = reinterpret_cast<QYSimulatedObjectInterface*>(interface);
        slots->getGroups = namedGroups;
        slots->getSecondaryGroups = namedGroups;
        slots->update = namedUpdate;
        KZInstallInterface(made, interface);
        KZRelease(interface);
        return made;
    }();
    return cls;
}

// A key event responder that records the dispatch masks it receives.
struct KeyTaker {
    KZObject header;
    // Each key-down the taker receives appends its event's dispatch mask here.
    std::vector<uint32_t>* masks; // borrowed
};

KZLazyClass keyTakerClass;

// All three first-responder handlers return 1, so the event queue can make the taker its first
// responder; key-down records each delivered event's dispatch mask.
KZClass* KeyTakerClass() {
    static const KZClassDefinition definition{
        "QYShardTestKeyTaker", KZObjectClass, sizeof(KeyTaker), 0, nullptr, nullptr, [](KZClass* cls) {
            KZInstallMsgHandler(cls, QYAcceptsFirstResponder(),
                                [](void*, KZSelector*, void*) -> intptr_t { return 1; });
            KZInstallMsgHandler(cls, QYBecomeFirstResponder(),
                                [](void*, KZSelector*, void*) -> intptr_t { return 1; });
            KZInstallMsgHandler(cls, QYResignFirstResponder(),
                                [](void*, KZSelector*, void*) -> intptr_t { return 1; });
            KZInstallMsgHandler(cls, QYKeyDown(), [](void* object, KZSelector*, void* event) -> intptr_t {
                static_cast<KeyTaker*>(object)->masks->push_back(
                    QYEventGetDispatchMask(static_cast<QYEvent*>(event)));
                return 0;
            });
        }};
    return KZGetLazyClass(&keyTakerClass, definition);
}

// Counts exact text matches, for tests where other reports may also have been recorded.
size_t reportsWithText(const std::string& text) {
    size_t count = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        if (report.text == text) ++count;
    return count;
}

class ShardTest : public ::testing::Test {
protected:
    // Members, shard_ included, are built before SetUp, so the restart of shard_'s clock in
    // newShard ran on the real counter; the restart here comes after the virtual counter is
    // enabled and bases the clock on it.
    void SetUp() override {
        QYReportRecorderClear();
        Win32EnableVirtualPerformanceCounter(5 * shardTicksPerSecond);
        QYSetCurrentEnvironment(environment_.get());
        QYShardSetPipeline(shard_.get(), simulation_.get());
        QYShardRestartClock(shard_.get());
    }
    // Clears the current shard and environment so no test leaves them set for the next, then
    // returns to the real counter.
    void TearDown() override {
        QYSetCurrentShard(nullptr);
        QYSetCurrentEnvironment(nullptr);
        Win32DisableVirtualPerformanceCounter();
    }

    static void advance(double seconds) {
        Win32AdvanceVirtualPerformanceCounter(static_cast<LONGLONG>(seconds * shardTicksPerSecond));
    }

    // The clock restart makes a shard made mid-test measure only the advances that follow its
    // creation.
    KZOwned<QYShard> newShard(const char* name) {
        auto shard = own<QYShard>(QYShardInit(KZAlloc(QYShardClass(), 0), shardStr(name)));
        QYShardRestartClock(shard.get());
        return shard;
    }

    // The fixture keeps the listener alive until the test ends; callers get a borrowed pointer.
    Listener* listener() {
        listeners_.push_back(own<Listener>(KZInit(KZAlloc(ListenerClass(), 0))));
        return listeners_.back().get();
    }

    // named_ takes over the reference from KZInit; the count of 1 that tests expect after a shard
    // drops an object is this reference. A null name leaves the property unset.
    Named* named(const char* name, bool stays) {
        auto* made = static_cast<Named*>(KZInit(KZAlloc(NamedClass(), 0)));
        if (name != nullptr) KZSetProperty(made, shardStr("name"), shardStr(name), true);
        made->stays = stays;
        named_.emplace_back(made);
        return made;
    }

    // The local reference to the number is released once the environment has been given it.
    void setVariable(const char* key, double value) {
        KZNumber* number = KZNewNumberWithDouble(value);
        QYEnvironmentSetVariable(environment_.get(), shardStr(key), number);
        KZRelease(number);
    }

    KZOwned<QYEnvironment> environment_{
        own<QYEnvironment>(QYEnvironmentInit(KZAlloc(QYEnvironmentClass(), 0), shardStr("test")))};
    KZOwned<QYSimulation> simulation_{own<QYSimulation>(KZInit(KZAlloc(QYSimulationClass(), 0)))};
    // Declared after environment_ and simulation_, and members initialize in declaration order.
    KZOwned<QYShard> shard_{newShard("main")};
    std::vector<KZOwned<Listener>> listeners_;
    std::vector<KZOwned<Named>> named_;
};

// A fresh shard has its name, an event queue, scale 1 and the fixture's pipeline; mask A starts
// with every bit set and mask B with none.
TEST_F(ShardTest, ANewShardStartsWithItsDefaults) {
    EXPECT_STREQ(KZStringGetCStringPtr(QYShardGetName(shard_.get())), "main");
    EXPECT_NE(QYShardGetEventQueue(shard_.get()), nullptr);
    EXPECT_EQ(QYShardGetTimeScale(shard_.get()), 1.0);
    EXPECT_EQ(QYShardGetPipeline(shard_.get()), simulation_.get());
    Listener* seen = listener();
    QYShardAddGamepadListener(shard_.get(), seen);
    advance(0.01);
    QYShardTick(shard_.get());
    EXPECT_EQ(seen->frame.eventMaskA, 0xFFFFFFFFu);
    EXPECT_EQ(seen->frame.eventMaskB, 0u);

    // A number is no pipeline: the old pipeline stays and exactly one invalid-value report is
    // recorded.
    auto notPipeline = own<void>(KZNewNumberWithInt32(1));
    QYShardSetPipeline(shard_.get(), notPipeline.get());
    EXPECT_EQ(QYShardGetPipeline(shard_.get()), simulation_.get());
    ASSERT_EQ(QYReportRecorderGetReports().size(), 1u);
    EXPECT_EQ(QYReportRecorderGetReports()[0].code, QYReportCodeInvalidValue);

    // Every getter returns a neutral value for a null shard, and tick and sync accept null.
    EXPECT_EQ(QYShardGetTimeScale(nullptr), 1.0);
    EXPECT_EQ(QYShardGetName(nullptr), nullptr);
    EXPECT_EQ(QYShardGetEventQueue(nullptr), nullptr);
    EXPECT_EQ(QYShardGetPipeline(nullptr), nullptr);
    EXPECT_EQ(QYShardGetVariable(nullptr, shardStr("x")), nullptr);
    QYShardTick(nullptr);
    QYShardSyncNames(nullptr);
}

// Listener and gamepad are each added twice but count once: one call per tick and a gamepad list
// of one.
TEST_F(ShardTest, TheFrameRecordFollowsTheClockAndTheMasks) {
    Listener* seen = listener();
    QYShardAddGamepadListener(shard_.get(), seen);
    QYShardAddGamepadListener(shard_.get(), seen);
    auto pad = own<void>(KZNewNumberWithInt32(1));
    QYShardAddGamepad(shard_.get(), pad.get());
    QYShardAddGamepad(shard_.get(), pad.get());
    // Passing false clears the given bits, so mask A goes from 0xFFFFFFFF to 1; mask B goes 0 |
    // 0x30 = 0x30, then clearing 0x10 leaves 0x20.
    QYShardSetEventMaskA(shard_.get(), 0xFFFFFFFEu, false);
    QYShardSetEventMaskB(shard_.get(), 0x30, true);
    QYShardSetEventMaskB(shard_.get(), 0x10, false);

    // Two ticks 0.05 s and 0.025 s apart give total time 0.075, frame count 2 and a last delta of
    // 0.025.
    advance(0.05);
    QYShardTick(shard_.get());
    advance(0.025);
    QYShardTick(shard_.get());

    EXPECT_EQ(seen->calls, 2);
    ASSERT_NE(seen->gamepads, nullptr);
    EXPECT_EQ(KZListGetCount(seen->gamepads), 1);
    EXPECT_EQ(KZListGetObjectAtIndex(seen->gamepads, 0), pad.get());
    EXPECT_EQ(seen->frame.eventMaskA, 1u);
    EXPECT_EQ(seen->frame.eventMaskB, 0x20u);
    EXPECT_NEAR(seen->frame.totalTime, 0.075, 1e-9);
    EXPECT_EQ(seen->frame.frameCount, 2);
    EXPECT_FLOAT_EQ(seen->frame.frameDelta, 0.025f);

    // Once the listener is removed, a further tick no longer calls it.
    QYShardRemoveGamepadListener(shard_.get(), seen);
    QYShardRemoveGamepad(shard_.get(), pad.get());
    QYShardTick(shard_.get());
    EXPECT_EQ(seen->calls, 2);
}

// The step is the measured 0.03 s times both scales: 0.5 × 2 gives 0.03, 0.5 × 1 gives 0.015, and
// 1 × 3 gives 0.09. Each case takes a fresh shard, so its clock starts at the current counter
// value.
TEST_F(ShardTest, TheClockRunsAtTheGlobalTimeScaleTimesTheShards) {
    struct Case {
        double global;
        double shard;
        float step; // of a measured 0.03 s
    };
    for (const Case& scales : {Case{0.5, 2.0, 0.03f}, Case{0.5, 1.0, 0.015f}, Case{1.0, 3.0, 0.09f}}) {
        auto shard = newShard("scaled");
        Listener* seen = listener();
        QYShardAddGamepadListener(shard.get(), seen);
        setVariable("GlobalTimeScale", scales.global);
        QYShardSetTimeScale(shard.get(), scales.shard);
        EXPECT_EQ(QYShardGetTimeScale(shard.get()), scales.shard);
        advance(0.03);
        QYShardTick(shard.get());
        EXPECT_FLOAT_EQ(seen->frame.frameDelta, scales.step) << scales.global << " x " << scales.shard;
    }
}

// With no environment the delta is 0, but the frame is still counted and one report with the given
// text is recorded.
TEST_F(ShardTest, WithoutAnEnvironmentTheClockStandsStill) {
    QYSetCurrentEnvironment(nullptr);
    Listener* seen = listener();
    QYShardAddGamepadListener(shard_.get(), seen);
    advance(0.05);
    QYShardTick(shard_.get());
    EXPECT_EQ(seen->frame.frameDelta, 0.0f);
    EXPECT_EQ(seen->frame.frameCount, 1);
    EXPECT_EQ(reportsWithText("No current environment"), 1u);
}

// A dictionary as the global scale gives a delta of 0 and a single invalid-value warning.
TEST_F(ShardTest, ATimeScaleThatIsNoNumberIsReportedAndStopsTheClock) {
    Listener* seen = listener();
    QYShardAddGamepadListener(shard_.get(), seen);
    auto table = own<void>(KZInit(KZAlloc(KZMutableDictionaryClass(), 0)));
    QYEnvironmentSetVariable(environment_.get(), shardStr("GlobalTimeScale"), table.get());
    advance(0.05);
    QYShardTick(shard_.get());
    EXPECT_EQ(seen->frame.frameDelta, 0.0f);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, QYReportCodeInvalidValue);

    // A number in text converts.
    QYEnvironmentSetVariable(environment_.get(), shardStr("GlobalTimeScale"), shardStr("0.5"));
    // The clock was not restarted, so the delta is taken from the previous tick: 0.05 × 0.5 =
    // 0.025.
    advance(0.05);
    QYShardTick(shard_.get());
    EXPECT_FLOAT_EQ(seen->frame.frameDelta, 0.025f);
}

// A shard given a frame clock takes its delta from that clock (0.25 here), whatever the counter
// does, and the tick advances that clock's frame count to 1.
TEST_F(ShardTest, AGivenFrameClockIsUsedAndAnythingElseRefused) {
    auto clock = own<QYFrameClock>(QYFrameClockInit(KZAlloc(QYFrameClockClass(), 0), 1.0, 0.25));
    auto shard =
        own<QYShard>(QYShardInitWithFrameClock(KZAlloc(QYShardClass(), 0), shardStr("fixed"), clock.get()));
    Listener* seen = listener();
    QYShardAddGamepadListener(shard.get(), seen);
    QYShardTick(shard.get());
    EXPECT_EQ(seen->frame.frameDelta, 0.25f);
    EXPECT_EQ(QYFrameClockGetFrameCount(clock.get()), 1);

    // A number passed as the clock is refused: the listener's record then shows frame count 0, and
    // the number still holds 5.
    auto notClock = own<void>(KZNewNumberWithInt32(5));
    auto refused = own<QYShard>(QYShardInitWithFrameClock(KZAlloc(QYShardClass(), 0), shardStr("refused"),
                                                          reinterpret_cast<QYFrameClock*>(notClock.get())));
    QYShardAddGamepadListener(refused.get(), seen);
    QYShardTick(refused.get());
    EXPECT_EQ(seen->frame.frameCount, 0);
    EXPECT_EQ(KZGetDouble(notClock.get()), 5.0);
}

// Mask A is cleared and then set to 1, and mask B is set to 4. The event with dispatch mask 7
// arrives carrying 0x5, while mask 2 shares no bit with either mask and never reaches the taker;
// the queue is empty afterwards either way.
TEST_F(ShardTest, TheTickDrainsItsQueueWithBothMasks) {
    std::vector<uint32_t> masks;
    auto taker = own<KeyTaker>(KZInit(KZAlloc(KeyTakerClass(), 0)));
    taker->masks = &masks;
    QYEventQueue* queue = QYShardGetEventQueue(shard_.get());
    QYEventQueueMakeFirstResponder(queue, taker.get());
    QYShardSetEventMaskA(shard_.get(), 0xFFFFFFFFu, false);
    QYShardSetEventMaskA(shard_.get(), 0x1, true);
    QYShardSetEventMaskB(shard_.get(), 0x4, true);

    for (uint32_t eventMask : {0x7u, 0x2u}) {
        auto event = own<QYEvent>(QYEventInit(KZAlloc(QYEventClass(), 0), 0x101, 0, nullptr, nullptr));
        QYEventSetDispatchMask(event.get(), eventMask);
        QYEventQueuePostEvent(queue, event.get());
    }
    QYShardTick(shard_.get());
    EXPECT_EQ(masks, (std::vector<uint32_t>{0x5u}));
    EXPECT_EQ(KZListGetCount(QYEventQueueTakeEvents(queue, 0, false)), 0);
}

// Inside its tick a shard is current, a nested tick of another shard makes that one current, and
// the outer shard is current again after it returns. With no shard current before the tick, none
// is current after it.
TEST_F(ShardTest, ATickMakesItsShardCurrentAndNestedTicksRestoreIt) {
    auto other = newShard("inner");
    Listener* outer = listener();
    Listener* inner = listener();
    QYShard* currentInOuterBefore = nullptr;
    QYShard* currentInOuterAfter = nullptr;
    QYShard* currentInInner = nullptr;
    std::function<void()> outerHook = [&] {
        currentInOuterBefore = QYGetCurrentShard();
        QYShardTick(other.get());
        currentInOuterAfter = QYGetCurrentShard();
    };
    std::function<void()> innerHook = [&] { currentInInner = QYGetCurrentShard(); };
    outer->hook = &outerHook;
    inner->hook = &innerHook;
    QYShardAddGamepadListener(shard_.get(), outer);
    QYShardAddGamepadListener(other.get(), inner);

    QYShardTick(shard_.get());
    EXPECT_EQ(currentInOuterBefore, shard_.get());
    EXPECT_EQ(currentInInner, other.get());
    EXPECT_EQ(currentInOuterAfter, shard_.get());
    EXPECT_EQ(QYGetCurrentShard(), nullptr);

    // A shard current before the tick is current again after it.
    QYSetCurrentShard(other.get());
    QYShardTick(shard_.get());
    EXPECT_EQ(QYGetCurrentShard(), other.get());
}

// A shard made with newShard has no pipeline: the listener is still called, but the simulated
// object is never updated.
TEST_F(ShardTest, ATickWithoutAPipelineRunsTheRest) {
    auto bare = newShard("bare");
    Listener* seen = listener();
    QYShardAddGamepadListener(bare.get(), seen);
    Named* object = named(nullptr, true);
    QYShardAddSimulatedObject(bare.get(), object);
    QYShardTick(bare.get());
    EXPECT_EQ(seen->calls, 1);
    EXPECT_EQ(object->updates, 0);
}

// Adding an object twice still gives one update per tick, and its copy of the frame tracks the
// shard's frame count.
TEST_F(ShardTest, ASimulatedObjectIsAddedOnceAndUpdatedWithTheFrame) {
    Named* object = named(nullptr, true);
    QYShardAddSimulatedObject(shard_.get(), object);
    QYShardAddSimulatedObject(shard_.get(), object);
    QYShardTick(shard_.get());
    EXPECT_EQ(object->updates, 1);
    EXPECT_EQ(object->frame.frameCount, 1);
    QYShardTick(shard_.get());
    EXPECT_EQ(object->updates, 2);
    EXPECT_EQ(object->frame.frameCount, 2);

    // After removal the object gets no more updates, and only the fixture's reference remains.
    QYShardRemoveSimulatedObject(shard_.get(), object);
    QYShardTick(shard_.get());
    EXPECT_EQ(object->updates, 2);
    EXPECT_EQ(countWordOf(object) & KZObjectCountMask, 1u);
}

// An object that does not reschedule gets one update, is released by the shard, and loses its
// "once" entry in the variables.
TEST_F(ShardTest, AnObjectThatAsksForNothingLeavesTheShardDuringItsTick) {
    Named* once = named("once", false);
    QYShardAddSimulatedObject(shard_.get(), once);
    QYShardTick(shard_.get());
    EXPECT_EQ(once->updates, 1);
    EXPECT_EQ(countWordOf(once) & KZObjectCountMask, 1u);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("once")), nullptr);
    // Out of the shard's set as well: it can be added again.
    QYShardAddSimulatedObject(shard_.get(), once);
    QYShardTick(shard_.get());
    EXPECT_EQ(once->updates, 2);
}

// Both objects are removed in the first object's update; the second gets no update in either tick,
// and both end with only the fixture's reference.
TEST_F(ShardTest, AnObjectMayRemoveItselfAndOthersDuringItsUpdate) {
    // The removal consumes the object's turn: continuing afterwards would schedule it anew.
    Named* first = named(nullptr, false);
    Named* second = named(nullptr, true);
    std::function<void()> hook = [&] {
        QYRemoveSimulatedObject(first);
        QYRemoveSimulatedObject(second);
    };
    first->hook = &hook;
    QYShardAddSimulatedObject(shard_.get(), first);
    QYShardAddSimulatedObject(shard_.get(), second);
    QYShardTick(shard_.get());
    QYShardTick(shard_.get());
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 0);
    EXPECT_EQ(countWordOf(first) & KZObjectCountMask, 1u);
    EXPECT_EQ(countWordOf(second) & KZObjectCountMask, 1u);
}

// The impostor shares the name but is never added, so "hero" is entered for hero alone.
TEST_F(ShardTest, NamedObjectsAreEnteredAndRemovedUnderTheirNames) {
    Named* hero = named("hero", true);
    Named* impostor = named("hero", true);
    QYShardAddSimulatedObject(shard_.get(), hero);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("hero")), hero);

    // Removing an object that is not the entry under its name leaves the entry.
    QYShardRemoveSimulatedObject(shard_.get(), impostor);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("hero")), hero);

    // Removing everything leaves the table as it is.
    QYShardRemoveAllSimulatedObjects(shard_.get());
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("hero")), hero);
    QYShardTick(shard_.get());
    EXPECT_EQ(hero->updates, 0);

    // Removing the entered object itself clears its entry.
    QYShardAddSimulatedObject(shard_.get(), hero);
    QYShardRemoveSimulatedObject(shard_.get(), hero);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("hero")), nullptr);
}

// Setting "score" to null leaves the number in place, and the sync leaves entries that are not
// simulated objects untouched.
TEST_F(ShardTest, SyncingNamesFollowsRenamesAndDropsTheNameless) {
    Named* hero = named("old", true);
    Named* ghost = named("ghost", true);
    Named* steady = named("steady", true);
    auto score = own<void>(KZNewNumberWithInt32(7));
    QYShardAddSimulatedObject(shard_.get(), hero);
    QYShardAddSimulatedObject(shard_.get(), ghost);
    QYShardAddSimulatedObject(shard_.get(), steady);
    QYShardSetVariable(shard_.get(), shardStr("score"), score.get());
    QYShardSetVariable(shard_.get(), shardStr("score"), nullptr);

    KZSetProperty(hero, shardStr("name"), shardStr("new"), true);
    // The direct field write bypasses the property setter; the shard only notices when it syncs.
    ghost->name = static_cast<KZString*>(KZRelease(ghost->name));
    // Clearing here leaves only reports produced by the sync: one rename and one drop, both plain
    // with code 0.
    QYReportRecorderClear();
    QYShardSyncNames(shard_.get());

    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("new")), hero);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("old")), nullptr);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("ghost")), nullptr);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("steady")), steady);
    EXPECT_EQ(QYShardGetVariable(shard_.get(), shardStr("score")), score.get());

    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 2u);
    size_t renamed = reportsWithText("'old' has been renamed to 'new'.");
    size_t dropped =
        reportsWithText("'ghost' no longer has a name and has been removed from the variables table.");
    EXPECT_EQ(renamed, 1u);
    EXPECT_EQ(dropped, 1u);
    for (const QYRecordedReport& report : reports) {
        EXPECT_EQ(report.level, QYReportLevelPlain);
        EXPECT_EQ(report.code, 0u);
    }

    // Nothing changed since: a second sync reports nothing.
    QYReportRecorderClear();
    QYShardSyncNames(shard_.get());
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(ShardTest, ReplacingThePipelineDuringAnUpdateKeepsTheRunningOneAlive) {
    Named* object = named(nullptr, true);
    QYShardAddSimulatedObject(shard_.get(), object);
    const uint32_t held = countWordOf(object) & KZObjectCountMask;
    std::function<void()> hook = [&] { QYShardSetPipeline(shard_.get(), nullptr); };
    object->hook = &hook;
    // The fixture hands its reference to the shard, so the shard holds the only one, and the
    // hook's reset would free the simulation mid-update unless the tick keeps it alive.
    QYSimulation* running = simulation_.release();
    QYShardSetPipeline(shard_.get(), running);
    KZRelease(running);
    QYShardTick(shard_.get());
    EXPECT_EQ(object->updates, 1);
    EXPECT_EQ(QYShardGetPipeline(shard_.get()), nullptr);
    // The dropped simulation is gone with its node; the shard's set still holds the object.
    EXPECT_EQ(countWordOf(object) & KZObjectCountMask, held - 1);
}

TEST_F(ShardTest, ATickOnAnotherThreadWhileThisOneChangesTheShard) {
    std::atomic<bool> done{false};
    // The ticker thread needs its own thread context and current environment before it ticks; each
    // tick runs inside its own autorelease pool.
    std::thread ticker([&] {
        KZThreadContext* context = KZAllocThreadContext();
        KZSetCurrentThreadContext(context);
        QYSetCurrentEnvironment(environment_.get());
        while (!done.load()) {
            KZPushAutoreleasePool();
            QYShardTick(shard_.get());
            KZPopAutoreleasePool();
        }
        QYSetCurrentEnvironment(nullptr);
        KZSetCurrentThreadContext(nullptr);
        KZFreeThreadContext(context);
    });
    // Over 300 rounds, even rounds name the object "even", rounds not divisible by 3 reschedule,
    // every fifth object is removed at once, and every fiftieth round syncs names: six syncs in
    // all.
    for (int round = 0; round < 300; ++round) {
        Named* object = named(round % 2 == 0 ? "even" : nullptr, round % 3 != 0);
        QYShardAddSimulatedObject(shard_.get(), object);
        if (round % 5 == 0) QYShardRemoveSimulatedObject(shard_.get(), object);
        if (round % 50 == 0) QYShardSyncNames(shard_.get());
    }
    // The test makes no assertions; it passes when the ticker and the changes on this thread run
    // to the end.
    done.store(true);
    ticker.join();
    // Once the ticker is joined, this thread empties the shard and ticks it one last time.
    QYShardRemoveAllSimulatedObjects(shard_.get());
    QYShardTick(shard_.get());
}

} // namespace
