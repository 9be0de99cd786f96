// Motors, timers and waits driven by a simulation with frame records built here: ticking until
// the target answers 0, group masks that pause them and the default group, timers that fire
// strictly after their interval (several times in a long tick, once for a zero interval), waits
// that fire when their object signals or goes away, the properties, and handlers that reach back
// into the object that sent them.
#include "platform/QYFrame.h"
#include "platform/QYMotor.h"
#include "platform/QYPipeline.h"
#include "platform/QYReport.h"
#include "platform/QYShard.h"
#include "platform/QYSimulation.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZNumber.h"
#include "runtime/KZObject.h"
#include "runtime/KZProperty.h"
#include "runtime/KZRegistry.h"
#include "runtime/KZSelector.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/runtime/RuntimeObjects.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Receives the messages motors, timers and waits send, and answers QYHasSignaled with `signaled`.
struct Target {
    // The object header comes first, so the pointer each handler receives can be cast straight to
    // a Target.
    KZObject header;
    int32_t nonZeroTicks; // tick answers left that keep the motor running
    // Counts the calls of onTick, whichever motor sent them.
    int32_t ticks;
    // Copy of the frame record from the latest tick, so a test can check every field the
    // simulation passed on.
    QYFrameRecord lastFrame;
    // Counts QYSignal messages, from timers and waits and from onSignal's own nested calls alike.
    int32_t signals;
    int32_t pings;
    void* lastSender; // borrowed
    uint32_t groups;  // answered by the grouped subclass
    // Answered by onHasSignaled, so a wait that watches this Target sees it as signaled once a
    // test sets this.
    bool signaled;
    void* clearOnSignal; // a timer whose "target" the signal handler sets to NULL, or a wait it signals
};

// Property names, selector names and directory names below all go to the runtime as constant
// strings built from C literals.
KZString* motorStr(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Filled on the first call of Ping and reused afterwards.
KZLazySelector pingSelector;

// The selector's name matters: the timer's "action" property finds it by the string
// "TestMotorPing", and a test expects that lookup to give back this same selector.
KZSelector* Ping() {
    return KZGetLazySelector(&pingSelector,
                             KZSelectorDefinition{"TestMotorPing", sizeof(KZMsgHandler), nullptr, -1});
}

// Answers 1 while nonZeroTicks is still above zero before the decrement, then 0. With nonZeroTicks
// = 4 the first four calls answer 1 and the fifth answers 0, so a motor on this target ticks five
// times; the field keeps going negative after that.
intptr_t onTick(void* object, KZSelector*, void* argument) {
    auto* target = static_cast<Target*>(object);
    ++target->ticks;
    target->lastFrame = *static_cast<const QYFrameRecord*>(argument);
    return target->nonZeroTicks-- > 0 ? 1 : 0;
}

intptr_t onSignal(void* object, KZSelector*, void* sender) {
    auto* target = static_cast<Target*>(object);
    // The sender is changed first, and the target is still written to afterwards.
    if (void* other = target->clearOnSignal; other != nullptr) {
        // Cleared before acting, so the nested QYSignal that a signalled wait sends back to this
        // same object finds nothing left to do and only counts.
        target->clearOnSignal = nullptr;
        // A timer gets its target cleared; any other object is taken to be a wait and gets
        // signalled directly through its handler.
        if (KZIsKindOfClass(other, QYTimerClass()))
            KZSetProperty(other, motorStr("target"), nullptr, true);
        else
            KZGetMsgHandler(other, QYSignal())->method(other, QYSignal(), nullptr);
    }
    ++target->signals;
    target->lastSender = sender;
    return 0;
}

intptr_t onPing(void* object, KZSelector*, void* sender) {
    auto* target = static_cast<Target*>(object);
    ++target->pings;
    target->lastSender = sender;
    return 0;
}

// Lets a Target be watched by a wait, which polls QYHasSignaled on its object.
intptr_t onHasSignaled(void* object, KZSelector*, void*) {
    return static_cast<Target*>(object)->signaled ? 1 : 0;
}

// Installed for both the primary and the secondary group slots, so both answer the same `groups`
// field.
uint32_t targetGroups(void* object) {
    return static_cast<Target*>(object)->groups;
}

KZLazyClass targetClass;
KZLazyClass groupedTargetClass;
KZLazyClass silentClass;

// Instances carry the whole Target struct, and the class handles the tick, signal, ping and
// has-signaled messages that motors, timers and waits send or poll.
KZClass* TargetClass() {
    static const KZClassDefinition definition{
        "TestMotorTarget", KZObjectClass, sizeof(Target), 0, nullptr, nullptr, [](KZClass* cls) {
            KZInstallMsgHandler(cls, QYMotorTick(), onTick);
            KZInstallMsgHandler(cls, QYSignal(), onSignal);
            KZInstallMsgHandler(cls, Ping(), onPing);
            KZInstallMsgHandler(cls, QYHasSignaled(), onHasSignaled);
        }};
    return KZGetLazyClass(&targetClass, definition);
}

// A target that belongs to the groups of its `groups` field.
KZClass* GroupedTargetClass() {
    static const KZClassDefinition definition{
        "TestMotorGroupedTarget", TargetClass, 0, 0, nullptr, nullptr, [](KZClass* cls) {
            // The group-membership interface is built, filled with targetGroups and installed on
            // the class; the local reference from KZNewInterface is released once installing is
            // done.
            KZInterface* interface = KZNewInterface(KZSelector_QYGroupMembership());
            auto* slots = reinterpret_cast<QYGroupMembershipInterface*>(interface);
            slots->getGroups = targetGroups;
            slots->getSecondaryGroups = targetGroups;
            KZInstallInterface(cls, interface);
            KZRelease(interface);
        }};
    return KZGetLazyClass(&groupedTargetClass, definition);
}

// Handles no message at all.
KZClass* SilentClass() {
    static const KZClassDefinition definition{"TestMotorSilent", KZObjectClass, sizeof(Target), 0,
                                              nullptr,           nullptr,       nullptr};
    return KZGetLazyClass(&silentClass, definition);
}

// The reference count is the masked part of the object's count word; the tests read it to see who
// still holds an object, since the fixture's own list accounts for one.
uint32_t referencesTo(const void* object) {
    return countWordOf(object) & KZObjectCountMask;
}

// Sends QYHasSignaled through the object's own handler; the objects passed here are motors,
// timers, waits and Targets, all of which answer it.
bool hasSignaled(void* object) {
    return KZGetMsgHandler(object, QYHasSignaled())->method(object, QYHasSignaled(), nullptr) != 0;
}

std::vector<std::string> runtimeWarnings;

// Formats each warning into a 512-byte line, cutting anything longer, and keeps it for the test to
// search.
int motorRecordWarning(const char* format, va_list arguments) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    runtimeWarnings.emplace_back(line);
    return 1;
}

class MotorTest : public ::testing::Test {
protected:
    // The pool is pushed before any object is made, and the warning list is emptied before the
    // callback starts filling it.
    void SetUp() override {
        KZPushAutoreleasePool();
        runtimeWarnings.clear();
        KZSetWarningCallback(motorRecordWarning);
    }

    // The callback is removed first; the simulation goes before the kept objects, and the pool is
    // popped last, once every owned reference has been dropped.
    void TearDown() override {
        KZSetWarningCallback(nullptr);
        simulation_.reset();
        objects_.clear();
        KZPopAutoreleasePool();
    }

    // The new object is owned by objects_, so it stays alive until TearDown even after every
    // motor, timer or wait lets go of it.
    Target* target(KZClass* cls = nullptr) {
        auto* made = static_cast<Target*>(KZInit(KZAlloc(cls != nullptr ? cls : TargetClass(), 0)));
        objects_.emplace_back(made);
        return made;
    }

    // Adopts the reference returned by an init into objects_, so the test can use the raw pointer
    // until TearDown.
    template <typename Object>
    Object* keep(Object* object) {
        objects_.emplace_back(object);
        return object;
    }

    // The final false keeps the motor out of the current shard; the test schedules it with add. A
    // null selector sends QYMotorTick, and groups 0 leaves the group mask to be found from the
    // target or the default.
    QYMotor* motor(void* ticked, KZSelector* selector = nullptr, uint32_t groups = 0) {
        return keep(QYMotorInit(KZAlloc(QYMotorClass(), 0), ticked, selector, groups, false));
    }

    // A null action sends QYSignal to the receiver, as the timer tests count in `signals`.
    QYTimer* timer(void* receiver, double interval, bool repeats, KZSelector* action = nullptr,
                   uint32_t groups = 0) {
        return keep(
            QYTimerInit(KZAlloc(QYTimerClass(), 0), receiver, action, groups, interval, repeats, false));
    }

    // As with timers, a null action means the receiver is sent QYSignal when the wait fires.
    QYWaitForObject* wait(void* watched, void* receiver, uint32_t groups = 0) {
        return keep(QYWaitForObjectInit(KZAlloc(QYWaitForObjectClass(), 0), watched, receiver, nullptr,
                                        groups, false));
    }

    // Schedules the object; the simulation holds a reference for as long as it stays scheduled.
    void add(void* object) { QYSimulationAddObject(simulation_.get(), object); }

    // The counters advance before the record is built, so the frame carries running totals: after
    // five ticks of 0.016 s, frameCount is 5 and totalTime is 0.08. maskA is the set of enabled
    // groups, all of them by default, and eventMaskB is always 0x5.
    void tick(float delta = 0.016f, uint32_t maskA = 0xffffffff) {
        ++count_;
        total_ += delta;
        const QYFrameRecord frame{maskA, 0x5, total_, count_, delta};
        QYSimulationUpdate(simulation_.get(), &frame);
    }

    // A frame object's simulation holds one reference while the object is scheduled.
    bool scheduled(const void* object) { return referencesTo(object) > 1; }

    // Summed in double from float deltas, so comparisons are made against this value rather than a
    // literal.
    double total_ = 0;
    int64_t count_ = 0;
    std::vector<KZOwned<void>> objects_;
    KZOwned<QYSimulation> simulation_{static_cast<QYSimulation*>(KZInit(KZAlloc(QYSimulationClass(), 0)))};
};

TEST_F(MotorTest, AMotorTicksUntilItsTargetAnswersZeroAndAWaitOnItFiresAtItsNextUpdate) {
    Target* ticked = target();
    ticked->nonZeroTicks = 4;
    Target* told = target();
    QYMotor* m = motor(ticked);
    QYWaitForObject* w = wait(m, told);
    // The wait runs before the motor in every tick, so it sees the motor finish one tick late.
    add(w);
    add(m);
    // Each of the first four ticks answers 1, so the motor is ticked again, stays unsignalled and
    // remains scheduled.
    for (int32_t n = 1; n <= 4; ++n) {
        tick();
        EXPECT_EQ(ticked->ticks, n);
        EXPECT_FALSE(hasSignaled(m));
        EXPECT_TRUE(scheduled(m));
    }
    // The fifth tick answers 0, so the motor signals and leaves the simulation; the longer delta
    // shows the record reaches the target unchanged.
    tick(0.25f);
    EXPECT_EQ(ticked->ticks, 5);
    EXPECT_EQ(ticked->lastFrame.eventMaskA, 0xffffffffu);
    EXPECT_EQ(ticked->lastFrame.eventMaskB, 0x5u);
    EXPECT_EQ(ticked->lastFrame.frameCount, 5);
    EXPECT_FLOAT_EQ(ticked->lastFrame.frameDelta, 0.25f);
    EXPECT_DOUBLE_EQ(ticked->lastFrame.totalTime, total_);
    EXPECT_TRUE(hasSignaled(m));
    EXPECT_FALSE(scheduled(m));
    // The wait already ran earlier in this tick, before the motor finished.
    EXPECT_EQ(told->signals, 0);
    EXPECT_FALSE(hasSignaled(w));

    // At the next update the wait sees the motor signaled, fires at its receiver with itself as
    // sender, and leaves.
    tick();
    EXPECT_EQ(told->signals, 1);
    EXPECT_EQ(told->lastSender, w);
    EXPECT_TRUE(hasSignaled(w));
    EXPECT_FALSE(scheduled(w));
    EXPECT_EQ(referencesTo(told), 1u); // the wait let go of its target
    // A finished motor is not ticked again.
    EXPECT_EQ(ticked->ticks, 5);
}

// nonZeroTicks is 0, so the first tick answers 0 and the wait, scheduled after the motor, sees it
// finish within that same tick.
TEST_F(MotorTest, AWaitAfterTheMotorFiresInTheTickTheMotorFinishes) {
    Target* ticked = target();
    Target* told = target();
    QYMotor* m = motor(ticked);
    add(m);
    add(wait(m, told));
    tick();
    EXPECT_EQ(ticked->ticks, 1);
    EXPECT_EQ(told->signals, 1);
}

// The motor's group 0x2 shares no bit with mask 0x1, so three ticks pass it by; mask 0x3 contains
// 0x2 and it is ticked.
TEST_F(MotorTest, AMotorOutsideTheEnabledGroupsIsNeitherTickedNorFinished) {
    Target* ticked = target();
    ticked->nonZeroTicks = 100;
    QYMotor* m = motor(ticked, nullptr, 2);
    add(m);
    for (int n = 0; n < 3; ++n)
        tick(0.016f, 1);
    EXPECT_EQ(ticked->ticks, 0);
    EXPECT_FALSE(hasSignaled(m));
    EXPECT_TRUE(scheduled(m));
    tick(0.016f, 3);
    EXPECT_EQ(ticked->ticks, 1);
}

TEST_F(MotorTest, GroupMasksComeFromTheFieldThenWhatIsWatchedThenTheDefault) {
    Target* plain = target();
    auto* grouped = target(GroupedTargetClass());
    grouped->groups = 0x14;
    auto* other = target(GroupedTargetClass());
    other->groups = 0x3;

    // plain has no group interface, so the default applies; a grouped target supplies both masks;
    // an explicit mask wins over the target; a null target falls to the default. A timer follows
    // its receiver. A wait looks at its watched object first, so wait(other, grouped) gives 0x3,
    // and falls back to its receiver when the watched object has no groups.
    EXPECT_EQ(QYGroupMembershipGetGroups(motor(plain)), QYDefaultGroups);
    EXPECT_EQ(QYGroupMembershipGetGroups(motor(grouped)), 0x14u);
    EXPECT_EQ(QYGroupMembershipGetSecondaryGroups(motor(grouped)), 0x14u);
    EXPECT_EQ(QYGroupMembershipGetGroups(motor(grouped, nullptr, 0x8)), 0x8u);
    EXPECT_EQ(QYGroupMembershipGetGroups(motor(nullptr)), QYDefaultGroups);
    EXPECT_EQ(QYGroupMembershipGetGroups(timer(grouped, 1, false)), 0x14u);
    EXPECT_EQ(QYGroupMembershipGetGroups(timer(plain, 1, false)), QYDefaultGroups);
    EXPECT_EQ(QYGroupMembershipGetGroups(wait(other, grouped)), 0x3u);
    EXPECT_EQ(QYGroupMembershipGetGroups(wait(plain, grouped)), 0x14u);
    EXPECT_EQ(QYGroupMembershipGetGroups(wait(nullptr, plain)), QYDefaultGroups);

    // The mask found is kept: a change of the target's groups afterwards does not move the motor.
    QYMotor* m = motor(grouped);
    EXPECT_EQ(QYGroupMembershipGetGroups(m), 0x14u);
    grouped->groups = 0x1;
    EXPECT_EQ(QYGroupMembershipGetGroups(m), 0x14u);
    // The "group" property reads the mask the motor kept, and setting it replaces that mask.
    EXPECT_EQ(KZGetIntegerProperty(m, motorStr("group")), 0x14);
    KZSetIntegerProperty(m, motorStr("group"), 0x40);
    EXPECT_EQ(QYGroupMembershipGetGroups(m), 0x40u);
}

TEST_F(MotorTest, AMotorFinishesWhenItsTargetGoesOrCannotBeTicked) {
    // Made outside objects_, so the test holds the only reference and can free the target itself.
    auto* gone = static_cast<Target*>(KZInit(KZAlloc(TargetClass(), 0)));
    gone->nonZeroTicks = 100;
    QYMotor* outlived = motor(gone);
    QYMotor* unhandled = motor(target(SilentClass()));
    Target* pinged = target();
    pinged->nonZeroTicks = 100;
    QYMotor* custom = motor(pinged, Ping());
    add(outlived);
    add(unhandled);
    add(custom);
    tick();
    EXPECT_EQ(gone->ticks, 1);
    EXPECT_TRUE(hasSignaled(unhandled));
    EXPECT_FALSE(scheduled(unhandled));
    // A custom tick message is sent instead of QYMotorTick; the ping answers 0.
    EXPECT_EQ(pinged->pings, 1);
    EXPECT_EQ(pinged->ticks, 0);
    EXPECT_TRUE(hasSignaled(custom));

    EXPECT_EQ(referencesTo(gone), 1u); // held weakly
    // The count was 1, so this frees the target while the motor still refers to it.
    KZRelease(gone);
    // The motor does not notice until its next update, where it finds the target gone and
    // finishes.
    EXPECT_FALSE(hasSignaled(outlived));
    tick();
    EXPECT_TRUE(hasSignaled(outlived));
    EXPECT_FALSE(scheduled(outlived));
}

TEST_F(MotorTest, ARepeatingTimerFiresOncePerWholeIntervalStrictlyPassed) {
    Target* told = target();
    // Interval 0.5 with a 1.2 s tick: 1.2 > 0.5 fires and leaves 0.7, 0.7 > 0.5 fires and leaves
    // 0.2, and 0.2 is not more than 0.5, so there are two signals in one tick.
    QYTimer* t = timer(told, 0.5, true);
    add(t);
    tick(1.2f);
    EXPECT_EQ(told->signals, 2);
    EXPECT_EQ(told->lastSender, t);
    EXPECT_TRUE(hasSignaled(t));
    // About 0.2 s are kept: 0.25 s more is not enough, 0.1 s after that is.
    tick(0.25f);
    EXPECT_EQ(told->signals, 2);
    tick(0.1f);
    EXPECT_EQ(told->signals, 3);
    EXPECT_TRUE(scheduled(t));

    Target* exact = target();
    QYTimer* e = timer(exact, 0.5, true);
    add(e);
    // Exactly one interval is not strictly more than the interval, so nothing fires yet.
    tick(0.5f);
    EXPECT_EQ(exact->signals, 0);
    EXPECT_FALSE(hasSignaled(e));
    tick(0.5f);
    EXPECT_EQ(exact->signals, 1); // 1.0 fires once and keeps 0.5, which is not more than 0.5
    // A zero delta leaves the kept 0.5 as it is, which is still not more than 0.5.
    tick(0.0f);
    EXPECT_EQ(exact->signals, 1);
}

TEST_F(MotorTest, ATimerOfIntervalZeroOrAOneShotTimerFiresOnceAndLetsGo) {
    struct Case {
        double interval;
        bool repeats;
        float delta;
    };
    // Cases: a zero interval that repeats, a one-shot timer whose 3 s tick would cover six
    // intervals, and a negative interval reached with a zero delta; each fires exactly once.
    for (const Case& c : {Case{0, true, 0.016f}, Case{0.5, false, 3.0f}, Case{-1, true, 0.0f}}) {
        SCOPED_TRACE(c.interval);
        Target* told = target();
        QYTimer* t = timer(told, c.interval, c.repeats);
        add(t);
        // One reference belongs to the fixture and one to the timer, which holds its receiver.
        EXPECT_EQ(referencesTo(told), 2u);
        tick(c.delta);
        EXPECT_EQ(told->signals, 1);
        EXPECT_TRUE(hasSignaled(t));
        EXPECT_FALSE(scheduled(t));
        // After firing, the timer has released its receiver and cleared both target and action.
        EXPECT_EQ(referencesTo(told), 1u);
        EXPECT_EQ(KZGetProperty(t, motorStr("target"), true), nullptr);
        EXPECT_EQ(KZGetProperty(t, motorStr("action"), true), nullptr);
        // A second tick sends nothing more, and the timer still answers that it has signalled.
        tick(c.delta);
        EXPECT_TRUE(hasSignaled(t));
    }
}

TEST_F(MotorTest, ATimerGathersTimeOnlyWhileItsGroupsAreEnabled) {
    auto* told = target(GroupedTargetClass());
    told->groups = 0x2;
    QYTimer* t = timer(told, 0.5, true);
    add(t);
    // Mask 0x1 excludes the receiver's group 0x2, so these two seconds are not gathered at all.
    tick(1.0f, 0x1);
    tick(1.0f, 0x1);
    EXPECT_EQ(told->signals, 0);
    EXPECT_TRUE(scheduled(t));
    // Only enabled time counts: 0.3 is not more than 0.5, then 0.6 is, so it fires once.
    tick(0.3f, 0x2);
    EXPECT_EQ(told->signals, 0);
    tick(0.3f, 0x2);
    EXPECT_EQ(told->signals, 1);
}

TEST_F(MotorTest, TimerPropertiesSetTheIntervalRepetitionTargetAndAction) {
    Target* told = target();
    // Starts with no target, a 10 s interval and no repetition; the properties below replace all
    // three.
    QYTimer* t = timer(nullptr, 10, false);
    EXPECT_TRUE(KZSetProperty(t, motorStr("target"), told, true));
    KZSetFloatProperty(t, motorStr("time-interval"), 0.1);
    EXPECT_TRUE(KZSetBoolProperty(t, motorStr("repeats"), true));
    EXPECT_DOUBLE_EQ(KZGetFloatProperty(t, motorStr("time-interval")), 0.1);
    EXPECT_TRUE(KZGetBoolProperty(t, motorStr("repeats")));

    // A string naming a selector sets it; a number, or a name no selector has, is refused.
    KZSetProperty(t, motorStr("action"), motorStr("TestMotorPing"), true);
    EXPECT_EQ(KZGetProperty(t, motorStr("action"), true), Ping());
    // A number, an unknown name and null are each refused with one warning, and the action stays
    // Ping.
    KZOwned<KZNumber> number = own<KZNumber>(KZNewNumberWithInt32(3));
    KZSetProperty(t, motorStr("action"), number.get(), true);
    KZSetProperty(t, motorStr("action"), motorStr("NoSuchSelectorAnywhere"), true);
    KZSetProperty(t, motorStr("action"), nullptr, true);
    EXPECT_EQ(KZGetProperty(t, motorStr("action"), true), Ping());
    ASSERT_EQ(runtimeWarnings.size(), 3u);
    EXPECT_NE(runtimeWarnings[0].find("QYTimer: Property 'action' takes a selector or the name of one, not "),
              std::string::npos)
        << runtimeWarnings[0];
    EXPECT_NE(runtimeWarnings[1].find("QYTimer: No selector is named 'NoSuchSelectorAnywhere'"),
              std::string::npos)
        << runtimeWarnings[1];
    EXPECT_NE(runtimeWarnings[2].find("not null."), std::string::npos) << runtimeWarnings[2];

    // With interval 0.1, a 0.25 s tick fires twice (0.25, then 0.15) and keeps 0.05; each fire
    // sends the Ping action.
    add(t);
    tick(0.25f);
    EXPECT_EQ(told->pings, 2);
    EXPECT_EQ(told->signals, 0);

    // A selector object is taken as it is.
    KZSetProperty(t, motorStr("action"), QYSignal(), true);
    // 0.05 kept plus 0.1 is more than 0.1, so one QYSignal goes out with the new action.
    tick(0.1f);
    EXPECT_EQ(told->signals, 1);

    // A repeating timer whose target is cleared leaves at its next update.
    KZSetProperty(t, motorStr("target"), nullptr, true);
    // Clearing the target also releases the timer's reference to it.
    EXPECT_EQ(referencesTo(told), 1u);
    tick(1.0f);
    EXPECT_FALSE(scheduled(t));
}

TEST_F(MotorTest, TheGroupOfAWaitIsReadOnly) {
    QYWaitForObject* w = wait(target(), target(), 0x4);
    KZOwned<KZNumber> one = own<KZNumber>(KZNewNumberWithInt32(1));
    // The object setter answers false, and both it and the integer setter leave one warning each
    // while the mask stays 0x4.
    EXPECT_FALSE(KZSetProperty(w, motorStr("group"), one.get(), true));
    KZSetIntegerProperty(w, motorStr("group"), 0x1);
    EXPECT_EQ(KZGetIntegerProperty(w, motorStr("group")), 0x4);
    ASSERT_EQ(runtimeWarnings.size(), 2u);
    for (const std::string& warning : runtimeWarnings)
        EXPECT_NE(warning.find("KZProperty: Property 'group' is not read-write."), std::string::npos)
            << warning;
    EXPECT_EQ(QYGroupMembershipGetGroups(w), 0x4u);
}

TEST_F(MotorTest, AWaitFiresAtItsNextUpdateOnceItsObjectIsFreed) {
    // Made outside objects_, so releasing it below frees it.
    auto* watched = static_cast<Target*>(KZInit(KZAlloc(TargetClass(), 0)));
    Target* told = target();
    QYWaitForObject* w = wait(watched, told);
    EXPECT_EQ(KZGetProperty(w, motorStr("object"), true), watched);
    // Drained so that the reference count checked after the first tick reflects only references
    // that are held.
    KZDrainAutoreleasePool();
    add(w);
    tick();
    EXPECT_EQ(told->signals, 0);
    // The wait does not add a reference to what it watches; the one left is the test's own.
    EXPECT_EQ(referencesTo(watched), 1u);
    KZRelease(watched);
    // Once the watched object is freed, the property reads null, but the wait fires only at its
    // next update.
    EXPECT_EQ(KZGetProperty(w, motorStr("object"), true), nullptr);
    tick();
    EXPECT_EQ(told->signals, 1);
    EXPECT_TRUE(hasSignaled(w));
    EXPECT_FALSE(scheduled(w));
}

TEST_F(MotorTest, AWaitFiresWhenItsObjectSignalsWhileItsGroupsAreEnabled) {
    auto* watched = target(GroupedTargetClass());
    watched->groups = 0x2;
    Target* told = target();
    QYWaitForObject* w = wait(watched, told);
    KZSetProperty(w, motorStr("action"), Ping(), true);
    add(w);
    // The object reports signaled at once, but the wait takes its group 0x2 from it, so mask 0x1
    // holds it back.
    watched->signaled = true;
    tick(0.016f, 0x1);
    EXPECT_EQ(told->pings, 0);
    EXPECT_TRUE(scheduled(w));
    tick(0.016f, 0x2);
    EXPECT_EQ(told->pings, 1);
    EXPECT_EQ(told->lastSender, w);
    EXPECT_FALSE(scheduled(w));
}

TEST_F(MotorTest, AWaitSignalledDirectlyFiresAtOnceAndLeavesWithoutFiringAgain) {
    Target* watched = target();
    Target* told = target();
    QYWaitForObject* w = wait(watched, told);
    add(w);
    // Signalling the wait directly answers 0, fires at its receiver at once, and releases both the
    // receiver and the watched object.
    EXPECT_EQ(KZGetMsgHandler(w, QYSignal())->method(w, QYSignal(), nullptr), 0);
    EXPECT_EQ(told->signals, 1);
    EXPECT_TRUE(hasSignaled(w));
    EXPECT_EQ(referencesTo(told), 1u);
    EXPECT_EQ(KZGetProperty(w, motorStr("object"), true), nullptr);
    // It stays scheduled until the next update, which removes it without a second signal.
    EXPECT_TRUE(scheduled(w));
    tick();
    EXPECT_EQ(told->signals, 1);
    EXPECT_FALSE(scheduled(w));
}

// Handlers that reach back: a signal handler that signals its wait again, and one that clears
// the target of the timer that is calling it, find the sender still sound.
TEST_F(MotorTest, HandlersMayChangeTheObjectThatSentThem) {
    auto* told = static_cast<Target*>(KZInit(KZAlloc(TargetClass(), 0)));
    // A wait on no object fires at its first update, and told's signal handler then signals the
    // wait again while it is firing.
    QYWaitForObject* w = wait(nullptr, told);
    told->clearOnSignal = w;
    add(w);
    KZRelease(told); // the wait holds the only reference
    tick();
    EXPECT_TRUE(hasSignaled(w));
    EXPECT_FALSE(scheduled(w));

    auto* timed = static_cast<Target*>(KZInit(KZAlloc(TargetClass(), 0)));
    // With interval 0.1 the 1 s tick would fire several times, but the first signal clears the
    // timer's target, which the timer holds the only reference to.
    QYTimer* t = timer(timed, 0.1, true);
    timed->clearOnSignal = t;
    add(t);
    KZRelease(timed); // the timer holds the only reference
    tick(1.0f);
    EXPECT_TRUE(hasSignaled(t));
    EXPECT_EQ(KZGetProperty(t, motorStr("target"), true), nullptr);
    tick(1.0f);
    EXPECT_FALSE(scheduled(t));
}

TEST_F(MotorTest, TimeThatTheIntervalCannotTakeAwayFiresOnceAndStartsAgain) {
    Target* told = target();
    QYTimer* t = timer(told, 0.5, true);
    add(t);
    // Subtracting 0.5 cannot bring infinity down, so the timer fires once and begins gathering
    // time from zero again.
    tick(std::numeric_limits<float>::infinity());
    EXPECT_EQ(told->signals, 1);
    EXPECT_TRUE(scheduled(t));
    // 0.4 is not more than 0.5; adding 0.2 makes 0.6, which is.
    tick(0.4f);
    EXPECT_EQ(told->signals, 1);
    tick(0.2f);
    EXPECT_EQ(told->signals, 2);
}

TEST_F(MotorTest, FinalizingLetsGoOfEverythingHeld) {
    Target* a = target();
    Target* b = target();
    {
        // a is held by the timer as its receiver, and b by the wait as its receiver. The wait's
        // watched object and the motor's target add no reference, so each count is 2: the
        // fixture's and one more.
        KZOwned<void> t = own<void>(QYTimerInit(KZAlloc(QYTimerClass(), 0), a, Ping(), 0, 1, true, false));
        KZOwned<void> w =
            own<void>(QYWaitForObjectInit(KZAlloc(QYWaitForObjectClass(), 0), a, b, Ping(), 0, false));
        KZOwned<void> m = own<void>(QYMotorInit(KZAlloc(QYMotorClass(), 0), b, Ping(), 0, false));
        EXPECT_EQ(referencesTo(a), 2u);
        EXPECT_EQ(referencesTo(b), 2u);
    }
    // Leaving the scope finalizes all three, and each gives back what it held.
    EXPECT_EQ(referencesTo(a), 1u);
    EXPECT_EQ(referencesTo(b), 1u);
}

TEST_F(MotorTest, RegisteredClassesAndSelectorsAreFoundByName) {
    QYRegisterMotorClasses();
    EXPECT_EQ(KZClassFromCString("QYMotor"), QYMotorClass());
    EXPECT_EQ(KZClassFromCString("QYTimer"), QYTimerClass());
    EXPECT_EQ(KZClassFromCString("QYWaitForObject"), QYWaitForObjectClass());
    EXPECT_EQ(KZSelectorFromString(motorStr("QYMotorTick")), QYMotorTick());
    EXPECT_EQ(KZSelectorFromString(motorStr("QYSignal")), QYSignal());
    EXPECT_EQ(KZSelectorFromString(motorStr("QYHasSignaled")), QYHasSignaled());
    EXPECT_EQ(QYMotorTick()->methodCount, 1u);

    // A timer made by name and set up through its properties runs like one made by its init.
    Target* told = target();
    // Made by name with a plain init: only the target and interval are set, and the timer does not
    // repeat, so one firing at 0.75 s is followed by leaving.
    void* t = keep(KZInit(KZAlloc(KZClassFromCString("QYTimer"), 0)));
    KZSetProperty(t, motorStr("target"), told, true);
    KZSetFloatProperty(t, motorStr("time-interval"), 0.5);
    add(t);
    tick(0.75f);
    EXPECT_EQ(told->signals, 1);
    EXPECT_FALSE(scheduled(t));
}

// Through the current shard: each joins it when asked to, and a motor that finishes or a one-shot
// timer that fired leaves the shard as well as the simulation.
TEST_F(MotorTest, MotorsTimersAndWaitsJoinTheCurrentShardAndLeaveIt) {
    // The shard's pipeline is the fixture's simulation, so joining the shard also schedules an
    // object there.
    KZOwned<QYShard> shard = own<QYShard>(QYShardInit(KZAlloc(QYShardClass(), 0), motorStr("motors")));
    QYShardSetPipeline(shard.get(), simulation_.get());
    QYSetCurrentShard(shard.get());
    Target* ticked = target();
    ticked->nonZeroTicks = 1;
    Target* told = target();
    // The final true makes each init join the current shard, so the three are scheduled without
    // add.
    QYMotor* m = keep(QYMotorInit(KZAlloc(QYMotorClass(), 0), ticked, nullptr, 0, true));
    QYTimer* t = keep(QYTimerInit(KZAlloc(QYTimerClass(), 0), told, nullptr, 0, 0.5, false, true));
    // The wait watches the timer and pings told when the timer signals.
    QYWaitForObject* w =
        keep(QYWaitForObjectInit(KZAlloc(QYWaitForObjectClass(), 0), t, told, Ping(), 0, true));
    for (void* object : {static_cast<void*>(m), static_cast<void*>(t), static_cast<void*>(w)})
        EXPECT_TRUE(scheduled(object));

    // The shard stays locked across both ticks; the reference counts are checked only after it is
    // unlocked.
    QYShardLock(shard.get());
    // First tick: the motor answers 1, and 0.3 is not more than the timer's 0.5.
    tick(0.3f);
    EXPECT_EQ(ticked->ticks, 1);
    EXPECT_TRUE(scheduled(m));
    // Second tick: the motor answers 0 and finishes, the one-shot timer reaches 0.6 and signals
    // told, and the wait sees the timer signaled and pings told.
    tick(0.3f);
    QYShardUnlock(shard.get());
    EXPECT_EQ(ticked->ticks, 2);
    EXPECT_TRUE(hasSignaled(m));
    EXPECT_EQ(told->signals, 1);
    EXPECT_EQ(told->pings, 1);
    // Neither the shard nor the simulation holds any of them any more.
    for (void* object : {static_cast<void*>(m), static_cast<void*>(t), static_cast<void*>(w)})
        EXPECT_EQ(referencesTo(object), 1u);
    // Cleared so no later test finds this shard current.
    QYSetCurrentShard(nullptr);
}

} // namespace
