// Thread objects: one system thread per object however often it is started, joins by any number
// of threads before and after the end, cooperative cancellation, the reports for threads never
// started, the main thread and adopted threads, the pool around the work, target threads, a
// system thread that cannot be made, and KZThreadExit on started and adopted threads.
#include "ChannelRecorder.h"
#include "RuntimeObjects.h"
#include "ThreadTestSupport.h"

#include "runtime/KZString.h"
#include "runtime/KZThread.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadRecords.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test's thread object starts in KZThreadStateNew and runs nothing until KZThreadStart; the
// object is handed to own so the test holds it through a KZOwned handle.
KZOwned<KZThread> newThread(KZThreadFunction function, void* argument) {
    return own<KZThread>(KZThreadInitWithFunction(KZAlloc(KZThreadClass(), 0), function, argument));
}

// Work that the test steers: it tells that it started, waits for the go-ahead, and records what
// the thread saw of itself.
struct SteeredWork {
    // Counts the times run is entered; the start tests expect 1 however many KZThreadStart calls
    // race or repeat.
    std::atomic<int> runs{0};
    TestEvent started;
    TestEvent proceed;
    // Starts at -1, which is not a thread state, so a run that never got past proceed cannot match
    // any expected state.
    std::atomic<int32_t> stateAfterProceed{-1};
    std::atomic<int32_t> stateAtEnd{-1};
    // Holds what KZThreadGetCurrentThread returned inside the work, for comparison with the object
    // the test started.
    std::atomic<KZThread*> current{nullptr};
    // Starts true so that a run which never writes it fails the EXPECT_FALSE checks instead of
    // passing by default.
    std::atomic<bool> sawMainThread{true};

    // Sets started before it waits on proceed, so the test can read the Running state, cancel or
    // queue joins while the work is parked; both state readings come after the wait so they see
    // anything the test did meanwhile.
    static void run(void* argument) {
        SteeredWork* work = static_cast<SteeredWork*>(argument);
        work->runs++;
        work->current = KZThreadGetCurrentThread();
        work->sawMainThread = KZThreadIsMainThread(nullptr);
        work->started.set();
        work->proceed.wait();
        work->stateAfterProceed = KZThreadGetState(nullptr);
        // A second reading after the first shows that a cancelled state stays put for the rest of
        // the work rather than being seen once.
        work->stateAtEnd = KZThreadGetState(nullptr);
    }
};

void returnAtOnce(void*) {}

TEST(KZThread, StartingOftenMakesOneSystemThreadThatEndsFinished) {
    SteeredWork work;
    KZOwned<KZThread> thread = newThread(SteeredWork::run, &work);
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateNew);
    std::vector<std::thread> starters;
    // Four threads call KZThreadStart on the same New object at once; run counting 1 afterwards
    // shows only one system thread ran the work.
    for (int i = 0; i < 4; i++)
        starters.emplace_back([&] { KZThreadStart(thread.get()); });
    for (std::thread& starter : starters)
        starter.join();
    // Once started is set the work is inside run and parked on proceed, so Running is read while
    // it cannot yet have finished.
    ASSERT_TRUE(work.started.wait());
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateRunning);
    // A start while the thread runs is expected to change nothing: runs stays 1 after the join.
    KZThreadStart(thread.get());
    work.proceed.set();
    KZThreadJoin(thread.get());
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
    // A start after the end neither runs the work again nor moves the state off Finished, and the
    // join that follows returns at once.
    KZThreadStart(thread.get());
    KZThreadJoin(thread.get());
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
    // A null thread is accepted without effect.
    KZThreadStart(nullptr);
}

TEST(KZThread, AFunctionThatReturnsAtOnceLeavesTheThreadFinished) {
    KZOwned<KZThread> thread = newThread(returnAtOnce, nullptr);
    KZThreadStart(thread.get());
    KZThreadJoin(thread.get());
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
    // A second join on a finished thread returns instead of waiting; a null join returns too.
    KZThreadJoin(thread.get());
    KZThreadJoin(nullptr);
}

TEST(KZThread, ThreeThreadsJoinTogetherAndLaterJoinsReturnToo) {
    SteeredWork work;
    KZOwned<KZThread> thread = newThread(SteeredWork::run, &work);
    KZThreadStart(thread.get());
    TestCounter joining;
    TestCounter joined;
    std::vector<std::thread> joiners;
    for (int i = 0; i < 3; i++)
        joiners.emplace_back([&] {
            joining.add();
            KZThreadJoin(thread.get());
            joined.add();
        });
    // joining reaches 3 only after each joiner is about to call KZThreadJoin, and the work is
    // still parked on proceed, so joined must still read 0: no join may return before the work
    // ends.
    ASSERT_TRUE(joining.waitFor(3));
    ASSERT_TRUE(work.started.wait());
    EXPECT_EQ(joined.value(), 0);
    work.proceed.set();
    for (std::thread& joiner : joiners)
        joiner.join();
    EXPECT_EQ(joined.value(), 3);
    // A join from a thread that did not exist while the work ran returns too, as does one from the
    // test's own thread.
    std::thread late([&] { KZThreadJoin(thread.get()); });
    late.join();
    KZThreadJoin(thread.get());
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
}

TEST(KZThread, ACancelRightAfterTheStartHoldsWhileTheWorkRuns) {
    SteeredWork work;
    KZOwned<KZThread> thread = newThread(SteeredWork::run, &work);
    KZThreadStart(thread.get());
    // The cancel may land before the work is even inside run; the state reads Cancelled from
    // outside at once.
    KZThreadCancel(thread.get());
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateCancelled);
    work.proceed.set();
    KZThreadJoin(thread.get());
    // The work sees Cancelled but still runs to its end: cancelling only changes the state the
    // work can read.
    EXPECT_EQ(work.stateAfterProceed, KZThreadStateCancelled);
    EXPECT_EQ(work.stateAtEnd, KZThreadStateCancelled);
    // Finishing replaces Cancelled with Finished, and a later cancel leaves Finished alone.
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
    KZThreadCancel(thread.get());
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
    // Cancelling the main thread is expected to leave it Adopted.
    KZThreadCancel(KZThreadGetMainThread());
    EXPECT_EQ(KZThreadGetState(KZThreadGetMainThread()), KZThreadStateAdopted);
}

// Reads the calling thread's system name; 16 bytes is the Linux limit of 15 characters plus the
// NUL, and the zeroed buffer gives an empty string if the call writes nothing.
std::string systemName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

struct NamedWork {
    std::string nameAtStart;
    std::string nameAfterSelfLabel;

    // Records the name the system thread had on entry, then relabels its own thread while it runs
    // to show that a new label renames the running system thread at once.
    static void run(void* argument) {
        NamedWork* work = static_cast<NamedWork*>(argument);
        work->nameAtStart = systemName();
        KZThreadSetLabel(KZThreadGetCurrentThread(), KZStringGetConstantString("Self", true));
        work->nameAfterSelfLabel = systemName();
    }
};

TEST(KZThread, TheLabelIsACopyThatAlsoNamesTheSystemThread) {
    KZOwned<KZString> label =
        own<KZString>(KZStringInitWithCString(KZAlloc(KZMutableStringClass(), 0), "Loader-with-a-long-name"));
    NamedWork work;
    KZOwned<KZThread> thread = newThread(NamedWork::run, &work);
    // Setting a label twice keeps only the second one.
    KZThreadSetLabel(thread.get(), KZStringGetConstantString("Replaced", true));
    KZThreadSetLabel(thread.get(), label.get());
    ASSERT_NE(thread->label, nullptr);
    // The thread keeps its own string rather than the caller's, so appending "!" to the caller's
    // mutable string later leaves the label as it was.
    EXPECT_NE(thread->label, label.get());
    KZStringAppendCString(label.get(), "!");
    EXPECT_STREQ(KZStringGetCStringPtr(thread->label), "Loader-with-a-long-name");
    KZThreadStart(thread.get());
    KZThreadJoin(thread.get());
    // The 23-character label is cut to its first 15 characters, "Loader-with-a-l", to fit the
    // system name.
    EXPECT_EQ(work.nameAtStart, "Loader-with-a-l");
    EXPECT_EQ(work.nameAfterSelfLabel, "Self");
    // A null label clears it; a null thread is ignored.
    KZThreadSetLabel(thread.get(), nullptr);
    EXPECT_EQ(thread->label, nullptr);
    KZThreadSetLabel(nullptr, label.get());
}

// Fixture that records the runtime's channel output so a test can compare the messages.
class KZThreadReports : public ChannelRecorderTest {};

// Cancelling a New thread leaves it New, and joining it returns instead of blocking; exactly two
// errors are expected, so the null cancel reports nothing.
TEST_F(KZThreadReports, AThreadNeverStartedCanBeNeitherCancelledNorJoined) {
    KZOwned<KZThread> thread = newThread(returnAtOnce, nullptr);
    KZThreadCancel(thread.get());
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateNew);
    KZThreadJoin(thread.get());
    KZThreadCancel(nullptr);
    EXPECT_EQ(texts(RecordedChannel::Error),
              (std::vector<std::string>{
                  "ERROR: KZThreadCancel: Trying to cancel a thread that was never started.\n",
                  "ERROR: KZThreadJoin: Trying to join a thread that was never started.\n"}));
}

TEST(KZThread, TheMainThreadIsAdoptedAtStartUpAndStartedThreadsAreThemselves) {
    KZThread* mainThread = KZThreadGetMainThread();
    ASSERT_NE(mainThread, nullptr);
    EXPECT_EQ(KZThreadGetCurrentThread(), mainThread);
    // A null argument stands for the calling thread in KZThreadIsMainThread and KZThreadGetState.
    EXPECT_TRUE(KZThreadIsMainThread(nullptr));
    EXPECT_TRUE(KZThreadIsMainThread(mainThread));
    EXPECT_EQ(KZThreadGetState(nullptr), KZThreadStateAdopted);
    EXPECT_EQ(KZThreadGetState(mainThread), KZThreadStateAdopted);

    SteeredWork work;
    KZOwned<KZThread> thread = newThread(SteeredWork::run, &work);
    KZThreadStart(thread.get());
    work.proceed.set();
    KZThreadJoin(thread.get());
    // Inside its work a started thread is its own current thread, not the main thread.
    EXPECT_EQ(work.current, thread.get());
    EXPECT_FALSE(work.sawMainThread);
    EXPECT_FALSE(KZThreadIsMainThread(thread.get()));

    // A thread the runtime never set up has no context and is not the main thread.
    bool foreignIsMain = true;
    std::thread foreign([&] { foreignIsMain = KZThreadIsMainThread(nullptr); });
    foreign.join();
    EXPECT_FALSE(foreignIsMain);
}

// The work's autoreleased object reports the state its thread had when it was released.
std::atomic<int32_t> stateAtRelease{-1};

TEST(KZThread, WhatTheWorkAutoreleasedIsReleasedBeforeTheThreadFinishes) {
    // A class whose finalizer records the state of the thread that releases the instance.
    KZOwned<KZClass> cls = own<KZClass>(KZNewClass(
        nullptr, KZObjectClass(), 0, 0, nullptr, [](void*) { stateAtRelease = KZThreadGetState(nullptr); }));
    // Reset because the atomic outlives each test run.
    stateAtRelease = -1;
    KZOwned<KZThread> thread = newThread(
        [](void* argument) {
            // The instance goes into the pool the runtime has open around the work, and nothing
            // releases it explicitly.
            KZAutorelease(KZInit(KZAlloc(static_cast<KZClass*>(argument), 0)));
            EXPECT_EQ(KZGetCurrentThreadContext()->arp.top, 0);
        },
        cls.get());
    KZThreadStart(thread.get());
    KZThreadJoin(thread.get());
    // Running at release time means the pool is drained before the state turns Finished.
    EXPECT_EQ(stateAtRelease, KZThreadStateRunning);
}

struct TargetCall {
    std::atomic<void*> target{nullptr};
    std::atomic<void*> argumentObject{nullptr};
    TestEvent called;
};
// recordTargetCall has no slot for the record, so each test points this at its own TargetCall
// before starting a thread.
TargetCall* targetCall = nullptr;

void recordTargetCall(void* target, void* argumentObject) {
    targetCall->target = target;
    targetCall->argumentObject = argumentObject;
    targetCall->called.set();
}

TEST(KZThread, TargetThreadsHoldTheirObjectsUntilTheThreadObjectDies) {
    CountedObjects objects;
    TargetCall call;
    targetCall = &call;
    {
        KZOwned<void> target = own<void>(objects.make());
        KZOwned<void> argumentObject = own<void>(objects.make());
        KZOwned<KZThread> thread = own<KZThread>(KZThreadInitWithTarget(
            KZAlloc(KZThreadClass(), 0), target.get(), recordTargetCall, argumentObject.get()));
        // Count 2: the test's reference plus the one the thread object took when it was
        // initialised with the target.
        EXPECT_EQ(countWordOf(target.get()) & KZObjectCountMask, 2u);
        KZThreadStart(thread.get());
        KZThreadJoin(thread.get());
        EXPECT_EQ(call.target, target.get());
        EXPECT_EQ(call.argumentObject, argumentObject.get());
    }
    // After the block ends, the handles and the thread object are gone, and waiting here shows
    // that the target and argument went with them.
    EXPECT_TRUE(objects.waitUntilAllReleased());

    // A detached thread keeps itself, and with it the objects, until its work is done.
    TargetCall detachedCall;
    targetCall = &detachedCall;
    void* target = objects.make();
    void* argumentObject = objects.make();
    // The detached call hands back nullptr, so there is no thread object to join; completion is
    // seen only through detachedCall.called.
    EXPECT_EQ(KZDetachNewThreadWithTarget(target, recordTargetCall, argumentObject), nullptr);
    // The test lets go of both objects at once; they live on only through the detached thread.
    KZRelease(target);
    KZRelease(argumentObject);
    ASSERT_TRUE(detachedCall.called.wait());
    EXPECT_EQ(detachedCall.target, target);
    EXPECT_TRUE(objects.waitUntilAllReleased());

    TestEvent ran;
    // The function form of the detached start, with the event as its argument.
    EXPECT_EQ(KZDetachNewThread([](void* argument) { static_cast<TestEvent*>(argument)->set(); }, &ran),
              nullptr);
    EXPECT_TRUE(ran.wait());
}

class KZThreadFailures : public ChannelRecorderTest {};

// The default stack of new threads is made impossibly large, so the system refuses the thread.
TEST_F(KZThreadFailures, AThreadTheSystemRefusesIsReportedAndFinished) {
    // The process-wide defaults are saved so they can be put back after the refused start.
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    pthread_attr_t impossible;
    pthread_attr_init(&impossible);
    // A stack of 2^62 bytes cannot be reserved, so creating a system thread with these defaults
    // fails.
    ASSERT_EQ(pthread_attr_setstacksize(&impossible, static_cast<size_t>(1) << 62), 0);
    ASSERT_EQ(pthread_setattr_default_np(&impossible), 0);

    std::atomic<int> runs{0};
    KZOwned<KZThread> thread =
        newThread([](void* argument) { (*static_cast<std::atomic<int>*>(argument))++; }, &runs);
    KZThreadStart(thread.get());

    // The defaults are restored before any assertion, because an ASSERT that returns early would
    // otherwise leave later tests unable to make threads.
    ASSERT_EQ(pthread_setattr_default_np(&defaults), 0);
    pthread_attr_destroy(&impossible);
    pthread_attr_destroy(&defaults);

    const std::vector<std::string> errors = texts(RecordedChannel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a prefix check; the message continues with text this test does not
    // fix.
    EXPECT_EQ(errors[0].rfind("ERROR: KZThreadStart: Failed to create a system thread", 0), 0u) << errors[0];
    // A refused start moves the thread straight to Finished, so the join below returns.
    EXPECT_EQ(KZThreadGetState(thread.get()), KZThreadStateFinished);
    KZThreadJoin(thread.get());
    // Count 1: only the test's reference remains after the refused start.
    EXPECT_EQ(countWordOf(thread.get()) & KZObjectCountMask, 1u);
    EXPECT_EQ(runs, 0);
}

// KZThreadExit from inside a second pool: the objects of both pools are released, the thread
// finishes, and its own reference goes, taking the target with it once the test lets go too.
CountedObjects* exitingObjects = nullptr;

// Autoreleases one object in the thread's own pool, pushes a second pool with another object, then
// exits with the inner pool still pushed.
void exitFromTwoPools(void*, void*) {
    KZAutorelease(exitingObjects->make());
    KZPushAutoreleasePool();
    KZAutorelease(exitingObjects->make());
    KZThreadExit();
}

TEST(KZThread, AStartedThreadThatExitsStillClosesItsPoolsAndLetsGoOfItself) {
    CountedObjects objects;
    exitingObjects = &objects;
    void* target = objects.make();
    // A raw pointer instead of a KZOwned handle, so the test chooses when its last reference goes.
    KZThread* thread = KZThreadInitWithTarget(KZAlloc(KZThreadClass(), 0), target, exitFromTwoPools, nullptr);
    // The thread object's reference keeps the target alive after the test lets go of it.
    KZRelease(target);
    KZThreadStart(thread);
    KZThreadJoin(thread);
    EXPECT_EQ(KZThreadGetState(thread), KZThreadStateFinished);
    // Both autoreleased objects are finalised; the target is not yet, as the thread object still
    // holds it.
    EXPECT_EQ(objects.finalized().value(), 2);
    // Releasing the test's reference to the thread is what frees the target.
    KZRelease(thread);
    EXPECT_TRUE(objects.waitUntilAllReleased());
}

// A thread the runtime did not start, with a context of its own, is adopted on first request;
// when it exits it is finished and its joins return. Its context outlives it for the test to free.
struct AdoptedThread {
    // Allocated by the foreign thread and freed by the test after that thread has ended.
    KZThreadContext* context = nullptr;
    KZThread* thread = nullptr;
    // A second request on the same thread has to return the object adopted by the first.
    KZThread* askedAgain = nullptr;
    // The -1 state and true isMain fail the checks if adoptAndExit never writes them.
    int32_t state = -1;
    bool isMain = true;
    TestEvent adopted;
    TestEvent proceed;
};

// A plain pthread start routine: it gives itself a context so the runtime can adopt it when it
// first asks for its current thread.
void* adoptAndExit(void* argument) {
    AdoptedThread* adopted = static_cast<AdoptedThread*>(argument);
    adopted->context = KZAllocThreadContext();
    KZSetCurrentThreadContext(adopted->context);
    adopted->thread = KZThreadGetCurrentThread();
    adopted->askedAgain = KZThreadGetCurrentThread();
    adopted->state = KZThreadGetState(nullptr);
    adopted->isMain = KZThreadIsMainThread(nullptr);
    adopted->adopted.set();
    // Parks so the test can start a joiner while the adopted thread is still alive.
    adopted->proceed.wait();
    KZThreadExit();
}

TEST(KZThread, AnAdoptedThreadThatExitsIsFinishedAndJoined) {
    AdoptedThread adopted;
    pthread_t foreign;
    ASSERT_EQ(pthread_create(&foreign, nullptr, adoptAndExit, &adopted), 0);
    ASSERT_TRUE(adopted.adopted.wait());
    EXPECT_EQ(adopted.askedAgain, adopted.thread);
    EXPECT_EQ(adopted.state, KZThreadStateAdopted);
    EXPECT_FALSE(adopted.isMain);
    TestEvent joined;
    // The joiner may reach KZThreadJoin before or after the exit; the join has to return in either
    // order.
    std::thread joiner([&] {
        KZThreadJoin(adopted.thread);
        joined.set();
    });
    adopted.proceed.set();
    joiner.join();
    EXPECT_TRUE(joined.isSet());
    EXPECT_EQ(KZThreadGetState(adopted.thread), KZThreadStateFinished);
    // The context is freed only after pthread_join, once the foreign thread can no longer use it.
    pthread_join(foreign, nullptr);
    KZFreeThreadContext(adopted.context);
}

} // namespace
