// The thread pool: inline tasks without a pool, workers and their callbacks, settings fixed once
// workers exist, groups and barriers, the waits, stopping with tasks queued, the scheduling
// clamps, idleness, dropped tasks, and a stress run in both scheduling modes that checks every
// ordering rule and that every object is released.
#include "RuntimeObjects.h"
#include "ThreadTestSupport.h"

#include "runtime/KZCollection.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadPool.h"
#include "runtime/KZThreadRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

KZOwned<KZThreadPool> newPool() {
    return own<KZThreadPool>(KZInit(KZAlloc(KZThreadPoolClass(), 0)));
}

void countCall(void* argument) {
    (*static_cast<std::atomic<int>*>(argument))++;
}

void countTargetCall(void* target, void*) {
    (*static_cast<std::atomic<int>*>(target))++;
}

void ignoreTargetCall(void*, void*) {}

// A task that tells it started and runs until the test lets it go.
struct HeldTask {
    TestEvent started;
    TestEvent release;
    std::atomic<bool> done{false};

    static void run(void* argument) {
        HeldTask* task = static_cast<HeldTask*>(argument);
        task->started.set();
        task->release.wait();
        task->done = true;
    }
};

void setEvent(void* argument) {
    static_cast<TestEvent*>(argument)->set();
}

TEST(KZThreadPool, ANullPoolRunsEveryTaskAtOnceAndAnswersZero) {
    std::atomic<int> calls{0};
    EXPECT_EQ(KZThreadPoolAddTask(nullptr, countCall, &calls), 0u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(KZThreadPoolAddBarrierTask(nullptr, countCall, &calls), 0u);
    EXPECT_EQ(calls, 2);
    // Run at once, the target forms need not retain: a plain counter serves as the target.
    EXPECT_EQ(KZThreadPoolAddTaskWithTarget(nullptr, &calls, countTargetCall, nullptr), 0u);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(KZThreadPoolAddBarrierTaskWithTarget(nullptr, &calls, countTargetCall, nullptr), 0u);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(KZThreadPoolSetThreadCount(nullptr, 4), 0);
    EXPECT_EQ(KZThreadPoolGetThreadCount(nullptr), 0);
    EXPECT_FALSE(KZThreadPoolIsIdle(nullptr));
    EXPECT_EQ(KZThreadPoolGetCurrentGroup(nullptr), 0u);
    KZThreadPoolWaitForGroup(nullptr, 1);
    KZThreadPoolWaitForAllTasks(nullptr);
    KZThreadPoolWaitUntilIdle(nullptr);
    KZThreadPoolStop(nullptr);
    KZThreadPoolRemoveAllTasks(nullptr);
}

struct CallbackLog {
    TestCounter starts;
    TestCounter ends;
    std::atomic<int> onMainThread{0};
    std::atomic<int> wrongUserData{0};
};

void logStart(KZThreadPool*, void* userData) {
    CallbackLog* log = static_cast<CallbackLog*>(userData);
    if (KZThreadIsMainThread(nullptr)) log->onMainThread++;
    log->starts.add();
}

void logEnd(KZThreadPool*, void* userData) {
    static_cast<CallbackLog*>(userData)->ends.add();
}

TEST(KZThreadPool, WorkersAreStartedUpToTheCountAndStoppedWithTheirCallbacks) {
    KZOwned<KZThreadPool> pool = newPool();
    CallbackLog log;
    KZThreadPoolSetCallbacks(pool.get(), logStart, logEnd, &log);
    EXPECT_EQ(KZThreadPoolGetThreadCount(pool.get()), 0);
    EXPECT_EQ(KZThreadPoolSetThreadCount(pool.get(), 4), 4);
    EXPECT_EQ(KZThreadPoolGetThreadCount(pool.get()), 4);
    EXPECT_EQ(KZThreadPoolSetThreadCount(pool.get(), 2), 0);
    EXPECT_EQ(KZThreadPoolSetThreadCount(pool.get(), 5), 1);
    EXPECT_EQ(KZThreadPoolGetThreadCount(pool.get()), 5);
    ASSERT_TRUE(log.starts.waitFor(5));
    KZThreadPoolStop(pool.get());
    EXPECT_EQ(log.ends.value(), 5);
    EXPECT_EQ(KZThreadPoolGetThreadCount(pool.get()), 0);
    EXPECT_EQ(log.onMainThread, 0);
    EXPECT_EQ(KZThreadPoolSetThreadCount(pool.get(), 2), 2);
    ASSERT_TRUE(log.starts.waitFor(7));
}

struct WorkerNames {
    std::mutex mutex;
    std::set<std::string> names;
    TestCounter started;
};

void recordWorkerName(KZThreadPool*, void* userData) {
    WorkerNames* workers = static_cast<WorkerNames*>(userData);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
        const std::lock_guard<std::mutex> guard(workers->mutex);
        workers->names.insert(name);
    }
    workers->started.add();
}

TEST(KZThreadPool, WorkersAreLabelledAfterThePoolByTheirPosition) {
    KZOwned<KZThreadPool> pool = newPool();
    WorkerNames workers;
    KZThreadPoolSetLabel(pool.get(), KZStringGetConstantString("Render", true));
    KZThreadPoolSetCallbacks(pool.get(), recordWorkerName, nullptr, &workers);
    ASSERT_EQ(KZThreadPoolSetThreadCount(pool.get(), 4), 4);
    for (int64_t i = 0; i < 4; i++) {
        const KZThread* worker = static_cast<KZThread*>(KZListGetObjectAtIndex(pool->threads, i));
        EXPECT_EQ(std::string(KZStringGetCStringPtr(worker->label)), "Render[" + std::to_string(i) + "]");
    }
    EXPECT_EQ(KZThreadPoolSetThreadCount(pool.get(), 2), 0);
    ASSERT_TRUE(workers.started.waitFor(4));
    EXPECT_EQ(workers.names, (std::set<std::string>{"Render[0]", "Render[1]", "Render[2]", "Render[3]"}));
}

TEST(KZThreadPoolDeathTest, SettingsAfterWorkersStartedEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto withWorkers = [](auto setting) {
        KZOwned<KZThreadPool> pool = newPool();
        KZThreadPoolSetThreadCount(pool.get(), 1);
        setting(pool.get());
    };
    EXPECT_EXIT(withWorkers([](KZThreadPool* pool) {
                    KZThreadPoolSetLabel(pool, KZStringGetConstantString("Render", true));
                }),
                testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZThreadPoolSetLabel: Failed Runtime Requirement\\( KZListGetCount\\( "
                "_self->threads \\) == 0 \\)\n$");
    EXPECT_EXIT(
        withWorkers([](KZThreadPool* pool) { KZThreadPoolSetCallbacks(pool, nullptr, nullptr, nullptr); }),
        testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZThreadPoolSetCallbacks: Failed Runtime Requirement\\( KZListGetCount\\( "
        "_self->threads \\) == 0 \\)\n$");
    EXPECT_EXIT(withWorkers([](KZThreadPool* pool) { KZThreadPoolSetScheduling(pool, 1, 100); }),
                testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZThreadPoolSetSchedulingEx: Failed Runtime Requirement\\( KZListGetCount\\( "
                "_self->threads \\) == 0 \\)\n$");
}

// Three tasks and a barrier: one task is held, so the barrier waits while a task of the next
// group runs; then the barrier runs after all three.
TEST(KZThreadPool, ABarrierRunsAfterItsGroupWhileLaterGroupsGoAhead) {
    KZOwned<KZThreadPool> pool = newPool();
    KZThreadPoolSetThreadCount(pool.get(), 2);
    HeldTask held;
    std::atomic<int> quick{0};
    struct BarrierCheck {
        HeldTask* held;
        std::atomic<int>* quick;
        std::atomic<bool> sawAllThree{false};
        std::atomic<bool> ran{false};
    } barrier{&held, &quick};

    const uint64_t group = KZThreadPoolAddTask(pool.get(), HeldTask::run, &held);
    EXPECT_EQ(KZThreadPoolAddTask(pool.get(), countCall, &quick), group);
    EXPECT_EQ(KZThreadPoolAddTask(pool.get(), countCall, &quick), group);
    EXPECT_EQ(KZThreadPoolAddBarrierTask(
                  pool.get(),
                  [](void* argument) {
                      BarrierCheck* check = static_cast<BarrierCheck*>(argument);
                      check->sawAllThree = check->held->done && *check->quick == 2;
                      check->ran = true;
                  },
                  &barrier),
              group);
    EXPECT_EQ(KZThreadPoolGetCurrentGroup(pool.get()), group);

    TestEvent later;
    const uint64_t laterGroup = KZThreadPoolAddTask(pool.get(), setEvent, &later);
    EXPECT_EQ(laterGroup, group + 1);
    ASSERT_TRUE(held.started.wait());
    ASSERT_TRUE(later.wait());
    EXPECT_FALSE(barrier.ran);
    held.release.set();
    KZThreadPoolWaitForGroup(pool.get(), group);
    EXPECT_TRUE(barrier.ran);
    EXPECT_TRUE(barrier.sawAllThree);
    // The group is gone: the wait returns at once, as for ids that never named a group.
    KZThreadPoolWaitForGroup(pool.get(), group);
    KZThreadPoolWaitForGroup(pool.get(), 0);
    KZThreadPoolWaitForGroup(pool.get(), laterGroup + 100);
}

// A running barrier keeps its group: a wait for the group lasts until the barrier is done, and a
// second barrier of the group starts only after the first.
struct TwoBarriers {
    HeldTask first;
    std::atomic<bool> secondRan{false};
    std::atomic<bool> secondSawFirstDone{false};
};

TEST(KZThreadPool, ARunningBarrierKeepsItsGroupAndItsNextBarrierWaiting) {
    KZOwned<KZThreadPool> pool = newPool();
    KZThreadPoolSetThreadCount(pool.get(), 3);
    TwoBarriers barriers;
    const uint64_t group = KZThreadPoolAddBarrierTask(pool.get(), HeldTask::run, &barriers.first);
    EXPECT_EQ(KZThreadPoolAddBarrierTask(
                  pool.get(),
                  [](void* argument) {
                      TwoBarriers* two = static_cast<TwoBarriers*>(argument);
                      two->secondSawFirstDone = two->first.done.load();
                      two->secondRan = true;
                  },
                  &barriers),
              group);
    ASSERT_TRUE(barriers.first.started.wait());

    std::atomic<bool> firstDoneAtReturn{false};
    TestEvent waitReturned;
    std::thread waiter([&] {
        KZThreadPoolWaitForGroup(pool.get(), group);
        firstDoneAtReturn = barriers.first.done.load();
        waitReturned.set();
    });
    // Tasks of a later group make the other workers scan the queue while the barrier runs.
    TestCounter laterTasks;
    for (int i = 0; i < 4; i++)
        KZThreadPoolAddTask(
            pool.get(), [](void* argument) { static_cast<TestCounter*>(argument)->add(); }, &laterTasks);
    ASSERT_TRUE(laterTasks.waitFor(4));
    EXPECT_FALSE(waitReturned.isSet());
    EXPECT_FALSE(barriers.secondRan);
    barriers.first.release.set();
    waiter.join();
    EXPECT_TRUE(firstDoneAtReturn);
    EXPECT_TRUE(barriers.secondRan);
    EXPECT_TRUE(barriers.secondSawFirstDone);
}

// The wait covers every group queued before it, not only the last: the first group's barrier is
// held until the last group is done.
TEST(KZThreadPool, WaitingForAllTasksCoversEarlierGroupsAndTheirBarriers) {
    KZOwned<KZThreadPool> pool = newPool();
    KZThreadPoolSetThreadCount(pool.get(), 3);
    std::atomic<int> calls{0};
    HeldTask heldBarrier;
    KZThreadPoolAddTask(pool.get(), countCall, &calls);
    KZThreadPoolAddBarrierTask(pool.get(), HeldTask::run, &heldBarrier);
    KZThreadPoolAddTask(pool.get(), countCall, &calls);
    KZThreadPoolAddBarrierTask(pool.get(), countCall, &calls);
    TestEvent last;
    const uint64_t lastGroup = KZThreadPoolAddTask(pool.get(), setEvent, &last);

    std::atomic<bool> heldDoneAtReturn{false};
    std::atomic<int> callsAtReturn{0};
    std::thread waiter([&] {
        KZThreadPoolWaitForAllTasks(pool.get());
        heldDoneAtReturn = heldBarrier.done.load();
        callsAtReturn = calls.load();
    });
    ASSERT_TRUE(heldBarrier.started.wait());
    ASSERT_TRUE(last.wait());
    KZThreadPoolWaitForGroup(pool.get(), lastGroup);
    heldBarrier.release.set();
    waiter.join();
    EXPECT_TRUE(heldDoneAtReturn);
    EXPECT_EQ(callsAtReturn, 3);
    KZThreadPoolWaitForAllTasks(pool.get());
}

// A task holds the last reference to its target, whose finalizer waits for the pool (as a
// graphics device does when its last resource goes on an upload task). The task is complete and
// its group gone before the target is let go, so the wait inside the worker returns.
struct WaitingTarget {
    KZObject base;
    KZThreadPool* pool;
    TestEvent* finalized;
};

TEST(KZThreadPool, ATargetLetGoOnAWorkerMayWaitForThePool) {
    KZOwned<KZThreadPool> pool = newPool();
    KZThreadPoolSetThreadCount(pool.get(), 1);
    KZOwned<KZClass> cls = own<KZClass>(
        KZNewClass(nullptr, KZObjectClass(), sizeof(WaitingTarget), 0, nullptr, [](void* object) {
            auto* target = static_cast<WaitingTarget*>(object);
            KZThreadPoolWaitForAllTasks(target->pool);
            target->finalized->set();
        }));
    TestEvent finalized;
    auto* target = static_cast<WaitingTarget*>(KZInit(KZAlloc(cls.get(), 0)));
    target->pool = pool.get();
    target->finalized = &finalized;
    KZThreadPoolAddTaskWithTarget(pool.get(), target, ignoreTargetCall, nullptr);
    KZRelease(target);
    EXPECT_TRUE(finalized.wait());
    KZThreadPoolWaitForAllTasks(pool.get());
}

TEST(KZThreadPool, AWaitClosesTheOpenGroup) {
    KZOwned<KZThreadPool> pool = newPool();
    std::atomic<int> calls{0};
    const uint64_t group = KZThreadPoolAddTask(pool.get(), countCall, &calls);
    int added = 1;
    std::thread waiter([&] { KZThreadPoolWaitForGroup(pool.get(), group); });
    // Without workers the group stays queued; once the wait has closed it, a task opens another.
    uint64_t next = group;
    while (next == group) {
        std::this_thread::yield();
        next = KZThreadPoolAddTask(pool.get(), countCall, &calls);
        added++;
    }
    EXPECT_EQ(next, group + 1);
    KZThreadPoolSetThreadCount(pool.get(), 1);
    waiter.join();
    KZThreadPoolWaitForAllTasks(pool.get());
    EXPECT_EQ(calls, added);
}

TEST(KZThreadPool, StopWaitsForTheRunningTaskAndLeavesTheQueueForLaterWorkers) {
    KZOwned<KZThreadPool> pool = newPool();
    KZThreadPoolSetThreadCount(pool.get(), 1);
    HeldTask held;
    std::atomic<int> queued{0};
    KZThreadPoolAddTask(pool.get(), HeldTask::run, &held);
    ASSERT_TRUE(held.started.wait());
    KZThreadPoolAddTask(pool.get(), countCall, &queued);
    KZThreadPoolAddBarrierTask(pool.get(), countCall, &queued);
    KZThreadPoolAddTask(pool.get(), countCall, &queued);

    std::atomic<bool> heldDoneAtReturn{false};
    std::thread stopper([&] {
        KZThreadPoolStop(pool.get());
        heldDoneAtReturn = held.done.load();
    });
    // The stop has begun once it cancelled the worker.
    KZThread* worker = static_cast<KZThread*>(KZListGetObjectAtIndex(pool->threads, 0));
    while (KZThreadGetState(worker) != KZThreadStateCancelled)
        std::this_thread::yield();
    held.release.set();
    stopper.join();
    EXPECT_TRUE(heldDoneAtReturn);
    EXPECT_EQ(KZThreadPoolGetThreadCount(pool.get()), 0);
    EXPECT_EQ(queued, 0);
    EXPECT_NE(KZThreadPoolGetCurrentGroup(pool.get()), 0u);

    EXPECT_EQ(KZThreadPoolSetThreadCount(pool.get(), 2), 2);
    KZThreadPoolWaitForAllTasks(pool.get());
    EXPECT_EQ(queued, 3);
}

// Workers that have just found themselves not cancelled and are about to wait must still see the
// stop's wake-up; each round stops workers at every point of their loop.
TEST(KZThreadPool, StoppingNeverMissesAWorkerAboutToSleep) {
    KZOwned<KZThreadPool> pool = newPool();
    std::atomic<int> calls{0};
    for (int round = 0; round < 200; round++) {
        KZThreadPoolSetThreadCount(pool.get(), 4);
        for (int i = 0; i < round % 5; i++)
            KZThreadPoolAddTask(pool.get(), countCall, &calls);
        KZThreadPoolStop(pool.get());
    }
    KZThreadPoolSetThreadCount(pool.get(), 1);
    KZThreadPoolWaitForAllTasks(pool.get());
    EXPECT_EQ(calls, 400);
}

TEST(KZThreadPool, SchedulingSettingsAreClampedAndTurnedIntoBudgets) {
    struct Case {
        int32_t mode;
        int32_t spinTime;
        int64_t manyIdleBudgetNs;
        int64_t oneIdleBudgetNs;
        int32_t expectedSpinTime;
        int32_t expectedManyIdle;
        int32_t expectedOneIdle;
    };
    // The counter runs at 10^9 ticks a second, so one interval is the spin time itself.
    const Case cases[] = {
        {1, -5, 100000, 100000000, 10000, 10, 10000},
        {1, 2000000000, 100000, 100000000, 999999999, 1, 100},
        {0, 0, 100000, 100000000, 0, 100000, 100000000},
        {1, 500, 0, 0, 500, 1, 100},
        {1, 1000, 2500, 1000000, 1000, 2, 1000},
    };
    for (const Case& c : cases) {
        KZOwned<KZThreadPool> pool = newPool();
        KZThreadPoolSetSchedulingEx(pool.get(), c.mode, c.spinTime, c.manyIdleBudgetNs, c.oneIdleBudgetNs);
        EXPECT_EQ(pool->schedulingMode, c.mode);
        EXPECT_EQ(pool->spinTime, c.expectedSpinTime) << c.spinTime;
        EXPECT_EQ(pool->manyIdleBudget, c.expectedManyIdle) << c.spinTime;
        EXPECT_EQ(pool->oneIdleBudget, c.expectedOneIdle) << c.spinTime;
    }
    KZOwned<KZThreadPool> pool = newPool();
    EXPECT_EQ(pool->schedulingMode, 0);
    EXPECT_EQ(pool->spinTime, 10000);
    EXPECT_EQ(pool->manyIdleBudget, 10);
    EXPECT_EQ(pool->oneIdleBudget, 10000);
    KZThreadPoolSetScheduling(pool.get(), 1, -5);
    EXPECT_EQ(pool->schedulingMode, 1);
    EXPECT_EQ(pool->spinTime, 10000);
    EXPECT_EQ(pool->manyIdleBudget, 10);
    EXPECT_EQ(pool->oneIdleBudget, 10000);
}

TEST(KZThreadPool, APoolIsIdleWhenEveryWorkerWaitsAndWithoutWorkers) {
    KZOwned<KZThreadPool> pool = newPool();
    EXPECT_TRUE(KZThreadPoolIsIdle(pool.get()));
    KZThreadPoolWaitUntilIdle(pool.get());
    KZThreadPoolSetThreadCount(pool.get(), 4);
    KZThreadPoolWaitUntilIdle(pool.get());
    EXPECT_TRUE(KZThreadPoolIsIdle(pool.get()));
    HeldTask held;
    KZThreadPoolAddTask(pool.get(), HeldTask::run, &held);
    ASSERT_TRUE(held.started.wait());
    EXPECT_FALSE(KZThreadPoolIsIdle(pool.get()));
    held.release.set();
    KZThreadPoolWaitUntilIdle(pool.get());
    EXPECT_TRUE(KZThreadPoolIsIdle(pool.get()));
}

TEST(KZThreadPool, DroppedAndLeftoverTasksReleaseTheirObjects) {
    CountedObjects objects;
    std::atomic<int> calls{0};
    {
        KZOwned<KZThreadPool> pool = newPool();
        for (int i = 0; i < 3; i++) {
            KZOwned<void> target = own<void>(objects.make());
            KZOwned<void> argumentObject = own<void>(objects.make());
            KZThreadPoolAddTaskWithTarget(pool.get(), target.get(), ignoreTargetCall, argumentObject.get());
            KZThreadPoolAddBarrierTaskWithTarget(pool.get(), target.get(), ignoreTargetCall,
                                                 argumentObject.get());
        }
        const uint64_t group = KZThreadPoolGetCurrentGroup(pool.get());
        EXPECT_EQ(objects.finalized().value(), 0);
        KZThreadPoolRemoveAllTasks(pool.get());
        EXPECT_EQ(objects.finalized().value(), 6);
        EXPECT_EQ(KZThreadPoolGetCurrentGroup(pool.get()), 0u);
        KZThreadPoolWaitForGroup(pool.get(), group);
        KZThreadPoolWaitForAllTasks(pool.get());

        KZOwned<void> target = own<void>(objects.make());
        KZThreadPoolAddTaskWithTarget(pool.get(), target.get(), ignoreTargetCall, nullptr);
        KZThreadPoolAddTask(pool.get(), countCall, &calls);
    }
    EXPECT_EQ(objects.finalized().value(), 7);
    EXPECT_EQ(calls, 0);
}

// The stress run. Batches of ordinary tasks (function and target tasks, some autoreleasing an
// object) end in one or two barriers, or in none, so that the next batch joins their group. Each
// barrier checks that every task of its group ran, and a second barrier that the first is done.
struct StressBarrier {
    std::vector<std::atomic<int>>* runs;
    int64_t firstTask;
    int64_t endTask;
    std::atomic<bool>* earlierBarrierDone; // NULL for a group's first barrier
    std::atomic<bool> done{false};
    std::atomic<bool> sawEveryTask{false};
    std::atomic<bool> sawEarlierBarrier{false};
};

struct StressRun {
    std::vector<std::atomic<int>> runs;
    CountedObjects* objects;
};

StressRun* stressRun = nullptr;

void stressFunctionTask(void* argument) {
    const int64_t index = reinterpret_cast<intptr_t>(argument);
    stressRun->runs[index]++;
    if (index % 3 == 0) KZAutorelease(stressRun->objects->make());
}

void stressTargetTask(void* target, void* argumentObject) {
    stressRun->runs[static_cast<KZObject*>(target)->tag]++;
    EXPECT_NE(argumentObject, nullptr);
}

void stressBarrier(void* argument) {
    StressBarrier* barrier = static_cast<StressBarrier*>(argument);
    bool every = true;
    for (int64_t i = barrier->firstTask; i < barrier->endTask; i++)
        every = every && (*barrier->runs)[i] == 1;
    barrier->sawEveryTask = every;
    barrier->sawEarlierBarrier =
        barrier->earlierBarrierDone == nullptr || barrier->earlierBarrierDone->load();
    barrier->done = true;
}

class KZThreadPoolStress : public ::testing::TestWithParam<int32_t> {};

TEST_P(KZThreadPoolStress, ThousandsOfTasksKeepEveryOrderingRule) {
    constexpr int batchCount = 300;
    constexpr int64_t taskCount = batchCount * 30;
    CountedObjects objects;
    StressRun run{std::vector<std::atomic<int>>(taskCount), &objects};
    stressRun = &run;
    std::vector<std::unique_ptr<StressBarrier>> barriers;
    struct GroupRecord {
        uint64_t id;
        int64_t firstTask;
        int64_t endTask;
        std::vector<StressBarrier*> barriers;
    };
    std::vector<GroupRecord> groups;
    {
        KZOwned<KZThreadPool> pool = newPool();
        KZThreadPoolSetScheduling(pool.get(), GetParam(), 10000);
        ASSERT_EQ(KZThreadPoolSetThreadCount(pool.get(), 4), 4);

        uint32_t random = 12345;
        auto next = [&random](uint32_t range) {
            random = random * 1103515245 + 12345;
            return static_cast<int64_t>((random >> 16) % range);
        };
        // Group ids grow by one as groups are made. An open group whose tasks are all done may be
        // removed before the next task comes, which then opens the next group. A barrier joins
        // the last group queued: the newest, an older one still waiting for its own barrier when
        // the newest is gone, or a new one when the queue ran empty.
        auto groupOf = [&groups](uint64_t id, int64_t firstTask) -> GroupRecord& {
            if (groups.empty() || groups.back().id != id) groups.push_back({id, firstTask, firstTask, {}});
            return groups.back();
        };
        int64_t task = 0;
        int64_t firstSinceBarrier = 0;
        uint64_t lastId = 0;
        bool groupClosed = true;
        for (int batch = 0; batch < batchCount; batch++) {
            const int64_t batchEnd = std::min(task + 20 + next(21), taskCount);
            for (; task < batchEnd; task++) {
                uint64_t id;
                if (task % 2 == 0) {
                    id = KZThreadPoolAddTask(pool.get(), stressFunctionTask, reinterpret_cast<void*>(task));
                } else {
                    KZOwned<void> target = own<void>(objects.make());
                    static_cast<KZObject*>(target.get())->tag = static_cast<uint32_t>(task);
                    KZOwned<void> argumentObject = own<void>(objects.make());
                    id = KZThreadPoolAddTaskWithTarget(pool.get(), target.get(), stressTargetTask,
                                                       argumentObject.get());
                }
                if (groupClosed) {
                    ASSERT_EQ(id, lastId + 1) << task;
                } else {
                    ASSERT_TRUE(id == lastId || id == lastId + 1) << task;
                }
                groupClosed = false;
                lastId = id;
                groupOf(id, task).endTask = task + 1;
            }
            const int barrierCount = batch % 7 == 6 ? 0 : batch % 5 == 4 ? 2 : 1;
            for (int b = 0; b < barrierCount; b++) {
                std::atomic<bool>* earlier = b == 0 ? nullptr : &barriers.back()->done;
                barriers.push_back(std::unique_ptr<StressBarrier>(
                    new StressBarrier{&run.runs, firstSinceBarrier, task, earlier}));
                const uint64_t id =
                    KZThreadPoolAddBarrierTask(pool.get(), stressBarrier, barriers.back().get());
                ASSERT_TRUE(id >= 1 && id <= lastId + 1) << task;
                lastId = std::max(lastId, id);
                groupOf(id, task).barriers.push_back(barriers.back().get());
                groupClosed = true;
            }
            if (barrierCount > 0) firstSinceBarrier = task;
            // Now and then a wait for a group a few batches back, checked as the wait returns.
            if (batch % 10 == 9 && groups.size() > 3) {
                const GroupRecord& waited = groups[groups.size() - 3];
                KZThreadPoolWaitForGroup(pool.get(), waited.id);
                for (int64_t i = waited.firstTask; i < waited.endTask; i++)
                    ASSERT_EQ(run.runs[i], 1) << i;
                for (const StressBarrier* barrier : waited.barriers)
                    ASSERT_TRUE(barrier->done);
            }
        }
        KZThreadPoolWaitForAllTasks(pool.get());
        for (int64_t i = 0; i < task; i++)
            ASSERT_EQ(run.runs[i], 1) << i;
        for (const std::unique_ptr<StressBarrier>& barrier : barriers) {
            ASSERT_TRUE(barrier->done);
            EXPECT_TRUE(barrier->sawEveryTask) << barrier->firstTask;
            EXPECT_TRUE(barrier->sawEarlierBarrier) << barrier->firstTask;
        }
    }
    EXPECT_TRUE(objects.waitUntilAllReleased());
    EXPECT_EQ(objects.finalized().value(), objects.made());
}

INSTANTIATE_TEST_SUITE_P(BothModes, KZThreadPoolStress, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("SleepingWorkers")
                                                    : std::string("SpinningWorkers");
                         });

} // namespace
