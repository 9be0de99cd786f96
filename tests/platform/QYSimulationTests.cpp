// The simulation and the serial group: when added objects first run, passes for deferring objects,
// the dependency-cycle warning, objects that leave by asking for nothing or by removing themselves
// (directly or by leaving the current shard under its recursive mutex), repeated additions,
// removal of everything, and a serial group offering each object to both of its simulations.
#include "platform/QYFrame.h"
#include "platform/QYPipeline.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYShard.h"
#include "platform/QYSimulation.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"
#include "tests/runtime/RuntimeObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a test object does in one update.
enum class Ask {
    // The update asks neither to continue nor to defer, so the object leaves the schedule and its
    // node's reference is dropped.
    nothing,
    // Asks to run again on the next tick.
    reschedule,
    // Asks to run again in a later pass of the same tick; if every object left in a pass defers,
    // one cycle warning is reported and they wait for the next tick.
    defer,
    removeSelf,
    // Adds `other` before asking to continue, so on the next tick the added object runs ahead of
    // this one.
    addOther,
    // Each of these three removes the object first; the simulation ignores the asks that follow,
    // and only an explicit add brings it back.
    removeThenReschedule,
    removeThenDefer,
    removeThenAdd
};

// A simulated object that follows a script: the first entries of `script`, then `thereafter`.
struct Actor {
    // First member, so the object pointer the interface slots receive can be cast straight to
    // Actor.
    KZObject header;
    char name;
    Ask script[4];
    // Number of `script` entries in use; updates past this count follow `thereafter`.
    int32_t scriptLength;
    Ask thereafter;
    // Counts updates so far and indexes `script`, so the first update reads script[0].
    int32_t updates;
    void* other;                   // borrowed; what addOther adds
    uint32_t groups;               // answered by both group slots
    std::vector<std::string>* log; // borrowed; "<name>" per update, "<name>@<stage>" with stages
    QYSimulation* stageNames[2];   // borrowed; to tell the stages of a serial group apart
};

// Bumped by the actor class's finalizer; tests compare it before and after dropping references to
// see that an actor was freed.
int finalizedActors = 0;

// Serves both the primary and secondary group slots, for actors and for members alike, so each
// answers whatever `groups` holds (1 for actors, 6 for the member below).
uint32_t actorGroups(void* object) {
    return static_cast<Actor*>(object)->groups;
}

// Logs one entry per update, then does what the script says. The "@<stage>" suffix is added only
// when the updating simulation matches a stageNames entry: an actor given {first, second} logs
// "A@0" and then "A@1" under a serial group.
void actorUpdate(void* object, QYSimulation* simulation, const QYFrameRecord*) {
    auto* actor = static_cast<Actor*>(object);
    std::string entry(1, actor->name);
    for (int stage = 0; stage < 2; ++stage)
        if (actor->stageNames[stage] == simulation) entry += "@" + std::to_string(stage);
    actor->log->push_back(entry);
    const int32_t index = actor->updates++;
    // Example: B with script {defer} and thereafter reschedule defers on update 0 and reschedules
    // on update 1, which gives the log A, B, B.
    switch (index < actor->scriptLength ? actor->script[index] : actor->thereafter) {
    case Ask::nothing:
        break;
    case Ask::reschedule:
        QYSimulatedObjectReschedule(actor, simulation);
        break;
    case Ask::defer:
        QYSimulatedObjectDefer(actor, simulation);
        break;
    case Ask::removeSelf:
        QYSimulationRemoveObject(simulation, actor);
        break;
    case Ask::addOther:
        // The addition goes onto the next list before this object reschedules, which is what puts
        // B ahead of A on the following tick.
        QYSimulationAddObject(simulation, actor->other);
        QYSimulatedObjectReschedule(actor, simulation);
        break;
    case Ask::removeThenReschedule:
        QYSimulationRemoveObject(simulation, actor);
        QYSimulatedObjectReschedule(actor, simulation);
        break;
    case Ask::removeThenDefer:
        QYSimulationRemoveObject(simulation, actor);
        QYSimulatedObjectDefer(actor, simulation);
        break;
    case Ask::removeThenAdd:
        QYSimulationRemoveObject(simulation, actor);
        // Removal followed by an explicit add schedules the object again, so C keeps running on
        // later ticks.
        QYSimulationAddObject(simulation, actor);
        break;
    }
}

// Fills the group slots and update of a QYSimulatedObject interface, installs it on the class, and
// then drops the reference that KZNewInterface returned.
void installActorInterface(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYSimulatedObject());
    auto* slots = reinterpret_cast<QYSimulatedObjectInterface*>(interface);
    slots->getGroups = actorGroups;
    slots->getSecondaryGroups = actorGroups;
    slots->update = actorUpdate;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Lazy class records, filled on the first call to ActorClass or MemberClass.
KZLazyClass actorClass;
KZLazyClass memberClass;

KZClass* ActorClass() {
    // The lambda counting into finalizedActors runs as each actor is freed; the last entry
    // installs the simulated-object interface.
    static const KZClassDefinition definition{
        "TestSimulationActor", KZObjectClass, sizeof(Actor), 0, nullptr, [](void*) { ++finalizedActors; },
        installActorInterface};
    return KZGetLazyClass(&actorClass, definition);
}

// Answers QYGroupMembership alone, so a simulation does not take it.
KZClass* MemberClass() {
    // Sized as an Actor so that `groups` can be set, but it installs only group membership with no
    // update slot, so QYSimulationAddObject passes it over.
    static const KZClassDefinition definition{
        "TestSimulationMember", KZObjectClass, sizeof(Actor), 0, nullptr, nullptr, [](KZClass* cls) {
            KZInterface* interface = KZNewInterface(KZSelector_QYGroupMembership());
            auto* slots = reinterpret_cast<QYGroupMembershipInterface*>(interface);
            slots->getGroups = actorGroups;
            slots->getSecondaryGroups = actorGroups;
            KZInstallInterface(cls, interface);
            KZRelease(interface);
        }};
    return KZGetLazyClass(&memberClass, definition);
}

// Reads the reference-count bits of the object's count word. The test's own reference makes the
// baseline 1, and each scheduled node adds one: 2 after one add, 3 after two.
uint32_t simulationReferencesTo(const void* object) {
    return countWordOf(object) & KZObjectCountMask;
}

// Counts only reports that match the code, the level and the exact text. Because SetUp clears the
// recorder, the total is per test and grows across ticks (1, then 2).
size_t cycleWarnings() {
    size_t count = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        if (report.code == QYReportCodeDependencyCycle && report.level == QYReportLevelWarning &&
            report.text == "Dependency cycle detected between simulated objects.")
            ++count;
    return count;
}

class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override { QYReportRecorderClear(); }

    // actors_ holds the owning reference, so an actor lives until the test ends or actors_ is
    // cleared; the returned pointer is borrowed.
    Actor* actor(char name, std::vector<Ask> script, Ask thereafter) {
        auto* made = static_cast<Actor*>(KZInit(KZAlloc(ActorClass(), 0)));
        made->name = name;
        for (size_t index = 0; index < script.size(); ++index)
            made->script[index] = script[index];
        made->scriptLength = static_cast<int32_t>(script.size());
        made->thereafter = thereafter;
        made->log = &log_;
        made->groups = 1;
        actors_.emplace_back(made);
        return made;
    }

    // The log of one tick, cleared for the next.
    std::vector<std::string> tick(QYSimulation* on = nullptr) {
        log_.clear();
        // Actors ignore the frame record; any fixed record serves.
        const QYFrameRecord frame{1, 0, 1.0, 1, 0.016f};
        QYSimulationUpdate(on != nullptr ? on : simulation_.get(), &frame);
        return log_;
    }

    std::vector<std::string> log_;
    // Members are destroyed in reverse order, so simulation_ releases its nodes first, then
    // actors_ frees the actors, and log_, which they point at, goes last.
    std::vector<KZOwned<Actor>> actors_;
    KZOwned<QYSimulation> simulation_{static_cast<QYSimulation*>(KZInit(KZAlloc(QYSimulationClass(), 0)))};
};

using Log = std::vector<std::string>;

TEST_F(SimulationTest, AnObjectAddedDuringAnUpdateRunsFromTheNextTick) {
    Actor* b = actor('B', {}, Ask::reschedule);
    Actor* a = actor('A', {Ask::addOther}, Ask::reschedule);
    a->other = b;
    QYSimulationAddObject(simulation_.get(), a);
    // B, added during A's update, does not run in the tick that added it.
    EXPECT_EQ(tick(), (Log{"A"}));
    // B joined the next list before A asked to continue.
    EXPECT_EQ(tick(), (Log{"B", "A"}));
}

TEST_F(SimulationTest, AnObjectThatDefersOnceRunsAgainInALaterPassOfTheSameTick) {
    Actor* a = actor('A', {}, Ask::reschedule);
    Actor* b = actor('B', {Ask::defer}, Ask::reschedule);
    QYSimulationAddObject(simulation_.get(), a);
    QYSimulationAddObject(simulation_.get(), b);
    // B defers in the first pass and reschedules in the second; A made progress in the first pass,
    // so no warning is reported.
    EXPECT_EQ(tick(), (Log{"A", "B", "B"}));
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    EXPECT_EQ(cycleWarnings(), 0u);
}

TEST_F(SimulationTest, ObjectsThatAlwaysDeferAreReportedOnceAndWaitForTheNextTick) {
    QYSimulationAddObject(simulation_.get(), actor('A', {}, Ask::defer));
    QYSimulationAddObject(simulation_.get(), actor('B', {}, Ask::defer));
    // Both objects defer in every pass, so the pass makes no progress: one warning is reported and
    // both wait for the next tick.
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    EXPECT_EQ(cycleWarnings(), 1u);
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    EXPECT_EQ(cycleWarnings(), 2u);
}

// Progress counts objects that ask to continue, not objects that were updated.
TEST_F(SimulationTest, AnObjectLeavingBesideADeferringOneIsNoProgress) {
    QYSimulationAddObject(simulation_.get(), actor('A', {}, Ask::nothing));
    QYSimulationAddObject(simulation_.get(), actor('B', {}, Ask::defer));
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    // A left by asking for nothing, which is not progress, so B's lone defer still triggers the
    // warning.
    EXPECT_EQ(cycleWarnings(), 1u);
    EXPECT_EQ(tick(), (Log{"B"}));
}

TEST_F(SimulationTest, AnObjectThatAsksForNothingLeavesAndIsReleased) {
    Actor* a = actor('A', {}, Ask::nothing);
    QYSimulationAddObject(simulation_.get(), a);
    // 2 = the test's reference plus the simulation's node.
    EXPECT_EQ(simulationReferencesTo(a), 2u);
    EXPECT_EQ(tick(), (Log{"A"}));
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    EXPECT_EQ(tick(), Log{});

    const int before = finalizedActors;
    // This drops the last reference; exactly one finalization shows that the simulation kept none.
    actors_.clear();
    EXPECT_EQ(finalizedActors, before + 1);
}

TEST_F(SimulationTest, AnObjectRemovingItselfDuringItsUpdateLeavesAndTheLoopGoesOn) {
    // Like a shard, the tick holds a recursive mutex and the removal takes it again.
    KZOwned<KZMutex> mutex = own<KZMutex>(KZMutexInit(KZAlloc(KZMutexClass(), 0)));
    Actor* a = actor('A', {}, Ask::removeSelf);
    QYSimulationAddObject(simulation_.get(), a);
    QYSimulationAddObject(simulation_.get(), actor('B', {}, Ask::reschedule));
    QYSimulationAddObject(simulation_.get(), actor('C', {}, Ask::reschedule));

    KZMutexLock(mutex.get());
    EXPECT_EQ(tick(), (Log{"A", "B", "C"}));
    KZMutexUnlock(mutex.get());
    // A's node was released even though it removed itself mid-loop.
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    EXPECT_EQ(tick(), (Log{"B", "C"}));

    // A freed node goes back to the pool: the next addition takes it, and both still run.
    QYSimulationAddObject(simulation_.get(), actor('D', {}, Ask::reschedule));
    // D is appended after B and C.
    EXPECT_EQ(tick(), (Log{"B", "C", "D"}));
}

// Removal wins over what the same update asks afterwards: a timer that stops itself from its own
// action and then, as timers do, asks to continue, stays stopped. Adding it again is explicit.
TEST_F(SimulationTest, AnObjectRemovedDuringItsUpdateIsNotBroughtBackByItsOwnAsks) {
    QYSimulationAddObject(simulation_.get(), actor('A', {Ask::removeThenReschedule}, Ask::reschedule));
    QYSimulationAddObject(simulation_.get(), actor('B', {Ask::removeThenDefer}, Ask::reschedule));
    QYSimulationAddObject(simulation_.get(), actor('C', {Ask::removeThenAdd}, Ask::reschedule));
    // A's reschedule and B's defer come after their removals and are ignored, so B gets no second
    // pass in this tick.
    EXPECT_EQ(tick(), (Log{"A", "B", "C"}));
    // Only C re-added itself; from then on its `thereafter` rescheduling keeps it running.
    EXPECT_EQ(tick(), (Log{"C"}));
    EXPECT_EQ(tick(), (Log{"C"}));
}

// The shard's tick holds its recursive mutex while the simulation runs; an object that asks for
// nothing leaves the shard, which takes it out of its pipeline, this simulation.
TEST_F(SimulationTest, AnObjectThatAsksForNothingLeavesTheCurrentShard) {
    KZOwned<QYShard> shard = own<QYShard>(QYShardInit(KZAlloc(QYShardClass(), 0), nullptr));
    // The simulation becomes this shard's pipeline, so leaving the shard also removes the object
    // from this simulation.
    QYShardSetPipeline(shard.get(), simulation_.get());
    QYSetCurrentShard(shard.get());
    Actor* a = actor('A', {}, Ask::nothing);
    QYShardAddSimulatedObject(shard.get(), a);
    // B continues once and asks for nothing on its second update.
    QYShardAddSimulatedObject(shard.get(), actor('B', {Ask::reschedule}, Ask::nothing));

    // The lock is held around the ticks, as in the shard's own tick.
    QYShardLock(shard.get());
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    EXPECT_EQ(tick(), (Log{"B"}));
    QYShardUnlock(shard.get());
    // Neither the shard nor the simulation holds A any longer.
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    // Gone from the shard's set too: adding it again schedules it again.
    QYShardAddSimulatedObject(shard.get(), a);
    EXPECT_EQ(tick(), (Log{"A"}));

    // A simulation that is not the current shard's pipeline drops the node itself.
    KZOwned<QYSimulation> other = own<QYSimulation>(KZInit(KZAlloc(QYSimulationClass(), 0)));
    Actor* c = actor('C', {}, Ask::nothing);
    // `other` is not the current shard's pipeline.
    QYSimulationAddObject(other.get(), c);
    EXPECT_EQ(tick(other.get()), (Log{"C"}));
    EXPECT_EQ(simulationReferencesTo(c), 1u);
    EXPECT_EQ(tick(other.get()), Log{});
    // The shard is cleared so the rest of the test, and later tests, run without a current shard.
    QYSetCurrentShard(nullptr);

    // And so does one updated on a thread without a current shard.
    Actor* d = actor('D', {}, Ask::nothing);
    QYSimulationAddObject(other.get(), d);
    EXPECT_EQ(tick(other.get()), (Log{"D"}));
    EXPECT_EQ(simulationReferencesTo(d), 1u);
}

TEST_F(SimulationTest, AddingTwiceSchedulesTwiceAndEachRemovalTakesOne) {
    Actor* a = actor('A', {}, Ask::reschedule);
    QYSimulationAddObject(simulation_.get(), a);
    QYSimulationAddObject(simulation_.get(), a);
    // 3 = the test's reference plus one node per addition.
    EXPECT_EQ(simulationReferencesTo(a), 3u);
    EXPECT_EQ(tick(), (Log{"A", "A"}));
    QYSimulationRemoveObject(simulation_.get(), a);
    // Each removal takes out one node only.
    EXPECT_EQ(simulationReferencesTo(a), 2u);
    EXPECT_EQ(tick(), (Log{"A"}));
    QYSimulationRemoveObject(simulation_.get(), a);
    // The second removal finds no node left, and the count stays at 1.
    QYSimulationRemoveObject(simulation_.get(), a);
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    EXPECT_EQ(tick(), Log{});
}

TEST_F(SimulationTest, RemovingEverythingReleasesEveryNodeEvenDuringAnUpdate) {
    Actor* a = actor('A', {}, Ask::reschedule);
    Actor* b = actor('B', {Ask::defer}, Ask::reschedule);
    QYSimulationAddObject(simulation_.get(), a);
    QYSimulationAddObject(simulation_.get(), b);
    QYSimulationAddObject(simulation_.get(), b);
    // Removes all three nodes, including both of B's.
    QYSimulationRemoveAllObjects(simulation_.get());
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    EXPECT_EQ(simulationReferencesTo(b), 1u);
    EXPECT_EQ(tick(), Log{});

    // Removing everything from inside an update ends the tick, the deferred objects included.
    struct Clearer {
        static void update(void*, QYSimulation* simulation, const QYFrameRecord*) {
            QYSimulationRemoveAllObjects(simulation);
        }
    };
    // A class built on ActorClass() whose own interface sets only update, so this object logs
    // nothing and simply clears the simulation.
    KZClass* cls = KZNewClass(nullptr, ActorClass(), 0, 0, nullptr, nullptr);
    KZInterface* interface = KZNewInterface(KZSelector_QYSimulatedObject());
    reinterpret_cast<QYSimulatedObjectInterface*>(interface)->update = Clearer::update;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    KZOwned<void> x = own<void>(KZInit(KZAlloc(cls, 0)));
    KZRelease(cls);
    QYSimulationAddObject(simulation_.get(), a);
    QYSimulationAddObject(simulation_.get(), b);
    QYSimulationAddObject(simulation_.get(), x.get());
    // x runs after B's first pass; clearing ends the tick, so B's deferred second pass never
    // happens.
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    EXPECT_EQ(tick(), Log{});
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    EXPECT_EQ(simulationReferencesTo(b), 1u);
    EXPECT_EQ(simulationReferencesTo(x.get()), 1u);
}

TEST_F(SimulationTest, RemovingAnObjectNotScheduledChangesNothing) {
    Actor* a = actor('A', {}, Ask::reschedule);
    Actor* b = actor('B', {}, Ask::reschedule);
    QYSimulationAddObject(simulation_.get(), a);
    QYSimulationRemoveObject(simulation_.get(), b);
    // A null object is accepted and ignored.
    QYSimulationRemoveObject(simulation_.get(), nullptr);
    EXPECT_EQ(simulationReferencesTo(b), 1u);
    EXPECT_EQ(tick(), (Log{"A"}));
}

TEST_F(SimulationTest, OnlySimulatedObjectsAreTaken) {
    KZOwned<Actor> member = own<Actor>(KZInit(KZAlloc(MemberClass(), 0)));
    // Set to 6 to tell the member's answers apart from an actor's 1.
    member->groups = 6;
    KZOwned<void> plain = own<void>(KZInit(KZAlloc(KZObjectClass(), 0)));
    QYSimulationAddObject(simulation_.get(), member.get());
    QYSimulationAddObject(simulation_.get(), plain.get());
    QYSimulationAddObject(simulation_.get(), nullptr);
    // Neither object gained a node, and the null addition was ignored.
    EXPECT_EQ(simulationReferencesTo(member.get()), 1u);
    EXPECT_EQ(simulationReferencesTo(plain.get()), 1u);
    EXPECT_EQ(tick(), Log{});

    EXPECT_EQ(QYGroupMembershipGetGroups(member.get()), 6u);
    EXPECT_EQ(QYGroupMembershipGetSecondaryGroups(member.get()), 6u);
    // The actor answers through its simulated-object interface, whose parent selector is group
    // membership.
    EXPECT_EQ(QYGroupMembershipGetGroups(actor('A', {}, Ask::nothing)), 1u);
    // An object with neither interface answers 0, as does null.
    EXPECT_EQ(QYGroupMembershipGetGroups(plain.get()), 0u);
    EXPECT_EQ(QYGroupMembershipGetSecondaryGroups(nullptr), 0u);
}

TEST_F(SimulationTest, TheSelectorsKeepTheirFixedCacheLines) {
    EXPECT_EQ(KZSelector_QYGroupMembership()->cacheLine, 4u);
    EXPECT_EQ(KZSelector_QYSimulatedObject()->cacheLine, 5u);
    EXPECT_EQ(KZSelector_QYSimulatedObject()->parent, KZSelector_QYGroupMembership());
    // The three slots installActorInterface fills: getGroups, getSecondaryGroups and update.
    EXPECT_EQ(KZSelector_QYSimulatedObject()->methodCount, 3u);
    EXPECT_EQ(KZSelector_QYPipeline()->methodCount, 5u);
}

TEST_F(SimulationTest, ASerialGroupOffersEveryObjectToEachStageInOrder) {
    KZOwned<QYSimulation> second = own<QYSimulation>(KZInit(KZAlloc(QYSimulationClass(), 0)));
    // The stage list ends at nullptr; the empty group below passes nullptr alone.
    KZOwned<QYPipelineSerialGroup> group = own<QYPipelineSerialGroup>(QYPipelineSerialGroupInit(
        KZAlloc(QYPipelineSerialGroupClass(), 0), simulation_.get(), second.get(), nullptr));
    Actor* a = actor('A', {}, Ask::reschedule);
    a->stageNames[0] = simulation_.get();
    a->stageNames[1] = second.get();
    QYPipelineAddObject(group.get(), a);
    // 3 = the test's reference plus one node in each stage.
    EXPECT_EQ(simulationReferencesTo(a), 3u);

    log_.clear();
    const QYFrameRecord frame{1, 0, 1.0, 1, 0.016f};
    // The update answers the seconds it spent, which are never negative.
    EXPECT_GE(QYPipelineUpdate(group.get(), &frame), 0.0);
    EXPECT_EQ(log_, (Log{"A@0", "A@1"}));

    QYPipelineRemoveObject(group.get(), a);
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    QYPipelineAddObject(group.get(), a);
    // Clears both stages, leaving only the test's reference.
    QYPipelineRemoveAllObjects(group.get());
    EXPECT_EQ(simulationReferencesTo(a), 1u);
    EXPECT_EQ(tick(), Log{});

    KZOwned<QYPipelineSerialGroup> empty = own<QYPipelineSerialGroup>(
        QYPipelineSerialGroupInit(KZAlloc(QYPipelineSerialGroupClass(), 0), nullptr));
    QYPipelineAddObject(empty.get(), a);
    // A group with no stages takes no reference and answers 0 seconds.
    EXPECT_EQ(QYPipelineUpdate(empty.get(), &frame), 0.0);
    EXPECT_EQ(simulationReferencesTo(a), 1u);
}

// A nested update would lose the node being updated; it is refused and the outer one goes on.

TEST_F(SimulationTest, AnUpdateFromInsideAnUpdateIsRefused) {
    struct Nester {
        static void update(void* object, QYSimulation* simulation, const QYFrameRecord* frame) {
            // The inner update answers 0 and runs nothing; the object then reschedules itself in
            // the outer tick.
            EXPECT_EQ(QYSimulationUpdate(simulation, frame), 0.0);
            QYSimulatedObjectReschedule(object, simulation);
        }
    };
    KZClass* cls = KZNewClass(nullptr, ActorClass(), 0, 0, nullptr, nullptr);
    KZInterface* interface = KZNewInterface(KZSelector_QYSimulatedObject());
    reinterpret_cast<QYSimulatedObjectInterface*>(interface)->update = Nester::update;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    KZOwned<void> nester = own<void>(KZInit(KZAlloc(cls, 0)));
    KZRelease(cls);
    QYSimulationAddObject(simulation_.get(), actor('A', {}, Ask::reschedule));
    QYSimulationAddObject(simulation_.get(), nester.get());
    QYSimulationAddObject(simulation_.get(), actor('B', {}, Ask::reschedule));
    // The nester logs nothing itself; the outer loop still reaches B.
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    // The nester's node survived the refused nested update.
    EXPECT_EQ(simulationReferencesTo(nester.get()), 2u);
    EXPECT_EQ(tick(), (Log{"A", "B"}));
    QYSimulationRemoveAllObjects(simulation_.get());
    EXPECT_EQ(simulationReferencesTo(nester.get()), 1u);
}

TEST_F(SimulationTest, TheUpdateAnswersTheSecondsItSpent) {
    QYSimulationAddObject(simulation_.get(), actor('A', {}, Ask::reschedule));
    const QYFrameRecord frame{1, 0, 1.0, 1, 0.016f};
    EXPECT_GE(QYSimulationUpdate(simulation_.get(), &frame), 0.0);
    // A null simulation answers 0 seconds.
    EXPECT_EQ(QYSimulationUpdate(nullptr, &frame), 0.0);
}

} // namespace
