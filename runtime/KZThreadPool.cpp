// The thread pool. Lock order: the threads mutex before the queue mutex, and neither is held
// while a task or a callback runs. Tasks and groups live in the pool's node pool, touched only
// under the queue mutex; groups are kept in the order of their ids, which only grow, so the head
// is always the oldest group still queued.
#include "runtime/KZThreadPool.h"

#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStringFormat.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadRecords.h"
#include "sys/win32/base/Win32Threads.h"
#include "sys/win32/base/Win32Time.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace {

constexpr uint64_t firstChunkNodes = 16;
constexpr uint32_t nodeSize = std::max(sizeof(KZThreadPoolTask), sizeof(KZThreadPoolGroup));
constexpr int32_t defaultSpinTime = 10000;
constexpr int32_t longestSpinTime = 999999999;
constexpr int64_t defaultManyIdleBudget = 100000;
constexpr int64_t defaultOneIdleBudget = 100000000;
constexpr int32_t leastOneIdleBudget = 100;

KZLazyClass threadPoolClass;

// Holds a KZMutex for its scope; a worker lets go of it around each task.
class MutexHold {
public:
    explicit MutexHold(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexHold() {
        if (held_) KZMutexUnlock(mutex_);
    }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;
    void unlock() {
        KZMutexUnlock(mutex_);
        held_ = false;
    }
    void lock() {
        KZMutexLock(mutex_);
        held_ = true;
    }

private:
    KZMutex* mutex_;
    bool held_ = true;
};

// The workers' list: a mutable array, which retains its threads.
int64_t workerCount(const KZThreadPool* pool) {
    return KZListGetCount(pool->threads);
}

KZThread* workerAt(const KZThreadPool* pool, int64_t index) {
    return static_cast<KZThread*>(KZListGetObjectAtIndex(pool->threads, index));
}

void appendWorker(KZThreadPool* pool, KZThread* thread) {
    KZListAppendObject(pool->threads, thread);
}

void removeAllWorkers(KZThreadPool* pool) {
    KZListRemoveAllObjects(pool->threads);
}

// Settings are fixed before the first worker starts; the report quotes the list's count.
void requireNoWorkers(const KZThreadPool* pool, const char* operation) {
    if (workerCount(pool) != 0) KZFailedRequirement(operation, "KZListGetCount( _self->threads ) == 0");
}

std::atomic_ref<int32_t> pendingOf(KZThreadPoolGroup* group) {
    return std::atomic_ref<int32_t>(group->pending);
}

KZThreadPoolTask* newTask(KZThreadPool* pool) {
    return new (KZNodePoolAlloc(&pool->nodes)) KZThreadPoolTask{};
}

KZThreadPoolGroup* lastGroup(const KZThreadPool* pool) {
    KZThreadPoolGroup* group = pool->groups;
    while (group != nullptr && group->next != nullptr)
        group = group->next;
    return group;
}

KZThreadPoolGroup* findGroup(const KZThreadPool* pool, uint64_t id) {
    for (KZThreadPoolGroup* group = pool->groups; group != nullptr; group = group->next)
        if (group->id == id) return group;
    return nullptr;
}

// A new group with the next id, linked after the last one (or as the head).
KZThreadPoolGroup* appendGroup(KZThreadPool* pool, KZThreadPoolGroup* last) {
    KZThreadPoolGroup* group = new (KZNodePoolAlloc(&pool->nodes)) KZThreadPoolGroup{};
    group->id = std::atomic_ref<uint64_t>(pool->groupCounter).fetch_add(1) + 1;
    if (last == nullptr)
        pool->groups = group;
    else
        last->next = group;
    return group;
}

void appendTask(KZThreadPoolTask** list, KZThreadPoolTask* task) {
    while (*list != nullptr)
        list = &(*list)->next;
    *list = task;
}

KZThreadPoolTask* unlinkFirst(KZThreadPoolTask** list) {
    KZThreadPoolTask* task = *list;
    *list = task->next;
    task->next = nullptr;
    return task;
}

void freeTask(KZThreadPool* pool, KZThreadPoolTask* task) {
    KZRelease(task->target);
    KZRelease(task->argumentObject);
    KZNodePoolFree(&pool->nodes, task);
}

void freeTaskList(KZThreadPool* pool, KZThreadPoolTask* task) {
    while (task != nullptr) {
        KZThreadPoolTask* next = task->next;
        freeTask(pool, task);
        task = next;
    }
}

// Under the queue mutex.
void dropAllGroups(KZThreadPool* pool) {
    KZThreadPoolGroup* group = pool->groups;
    pool->groups = nullptr;
    while (group != nullptr) {
        KZThreadPoolGroup* next = group->next;
        freeTaskList(pool, group->tasks);
        freeTaskList(pool, group->barriers);
        KZNodePoolFree(&pool->nodes, group);
        group = next;
    }
}

void runWork(KZThreadFunction function, void* argument, void* target, KZThreadCallback callback,
             void* argumentObject) {
    if (function != nullptr)
        function(argument);
    else if (callback != nullptr)
        callback(target, argumentObject);
}

// A new task wakes at most one sleeper; spinning workers (mode 1) find it themselves unless
// every worker sleeps.
void wakeForNewTask(KZThreadPool* pool) {
    const bool wake =
        pool->schedulingMode == 1 ? pool->sleepingCount >= pool->threadCount : pool->sleepingCount > 0;
    if (wake) KZConditionSignal(pool->workCondition);
}

uint64_t queueTask(KZThreadPool* pool, KZThreadFunction function, void* argument, void* target,
                   KZThreadCallback callback, void* argumentObject, bool barrier) {
    if (pool == nullptr) {
        runWork(function, argument, target, callback, argumentObject);
        return 0;
    }
    const MutexHold hold(pool->queueMutex);
    KZThreadPoolTask* task = newTask(pool);
    task->function = function;
    task->argument = argument;
    task->target = KZRetain(target);
    task->callback = callback;
    task->argumentObject = KZRetain(argumentObject);

    KZThreadPoolGroup* group = lastGroup(pool);
    if (barrier) {
        if (group == nullptr) group = appendGroup(pool, nullptr);
        appendTask(&group->barriers, task);
        group->closed = true;
    } else {
        if (group == nullptr || group->closed) group = appendGroup(pool, group);
        task->group = group->id;
        appendTask(&group->tasks, task);
        pendingOf(group).fetch_add(1);
    }
    wakeForNewTask(pool);
    return group->id;
}

// Under the queue mutex. Later groups' ordinary tasks run while an earlier group waits for its
// barrier. A barrier counts as pending while it runs, so that its group is neither removed (which
// would end waits for it early) nor hands out a second barrier before the first is done.
KZThreadPoolTask* KZThreadPoolGetNextTask(KZThreadPool* pool) {
    KZThreadPoolGroup** link = &pool->groups;
    while (*link != nullptr) {
        KZThreadPoolGroup* group = *link;
        if (group->tasks != nullptr) return unlinkFirst(&group->tasks);
        if (pendingOf(group).load() != 0) {
            link = &group->next;
            continue;
        }
        if (group->barriers != nullptr) {
            KZThreadPoolTask* task = unlinkFirst(&group->barriers);
            task->group = group->id;
            pendingOf(group).fetch_add(1);
            return task;
        }
        *link = group->next;
        KZNodePoolFree(&pool->nodes, group);
        KZConditionSignalAll(pool->doneCondition);
    }
    return nullptr;
}

// Under the queue mutex, after the task ran. A task whose group was dropped meanwhile changes no
// group; the next scan removes a group that this leaves empty.
void KZThreadPoolCompleteTask(KZThreadPool* pool, KZThreadPoolTask* task) {
    if (KZThreadPoolGroup* group = findGroup(pool, task->group)) {
        const int32_t pending = pendingOf(group).fetch_sub(1) - 1;
        KZ_REQUIRE(pending >= 0);
    }
    freeTask(pool, task);
}

// With the queue mutex let go.
void runTask(const KZThreadPoolTask* task) {
    KZPushAutoreleasePool();
    runWork(task->function, task->argument, task->target, task->callback, task->argumentObject);
    KZPopAutoreleasePool();
}

// Under the queue mutex: removes the groups that have nothing left to run, waking their waiters.
void pruneFinishedGroups(KZThreadPool* pool) {
    KZThreadPoolGroup** link = &pool->groups;
    while (KZThreadPoolGroup* group = *link) {
        if (group->tasks != nullptr || group->barriers != nullptr || pendingOf(group).load() != 0) {
            link = &group->next;
            continue;
        }
        *link = group->next;
        KZNodePoolFree(&pool->nodes, group);
        KZConditionSignalAll(pool->doneCondition);
    }
}

// Entered and left with the queue mutex held. The task is completed, and a group it finished is
// removed, before its objects are let go with the mutex released: the last release of a target
// may finalize it, a finalizer may take a lock of its own (which a thread waiting for this pool
// may hold) or wait for this pool's tasks itself, and neither must find this task still pending.
void finishTask(KZThreadPool* pool, KZThreadPoolTask* task, MutexHold& queueHold) {
    void* target = task->target;
    void* argumentObject = task->argumentObject;
    task->target = nullptr;
    task->argumentObject = nullptr;
    KZThreadPoolCompleteTask(pool, task);
    pruneFinishedGroups(pool);
    queueHold.unlock();
    KZRelease(target);
    KZRelease(argumentObject);
    queueHold.lock();
}

bool isCancelled() {
    return KZThreadGetState(nullptr) == KZThreadStateCancelled;
}

// Takes, runs and completes one task when there is one.
bool runNextTask(KZThreadPool* pool, MutexHold& queueHold) {
    KZThreadPoolTask* task = KZThreadPoolGetNextTask(pool);
    if (task == nullptr) return false;
    queueHold.unlock();
    runTask(task);
    queueHold.lock();
    finishTask(pool, task, queueHold);
    return true;
}

void leaveWorker(KZThreadPool* pool) {
    if (pool->endCallback != nullptr) pool->endCallback(pool, pool->userData);
    KZSemaphoreDecrement(pool->exitSemaphore, 1);
}

void sleepingWorker(void* argument) {
    KZThreadPool* pool = static_cast<KZThreadPool*>(argument);
    if (pool->startCallback != nullptr) pool->startCallback(pool, pool->userData);
    {
        MutexHold queueHold(pool->queueMutex);
        while (!isCancelled()) {
            if (runNextTask(pool, queueHold)) continue;
            pool->idleCount++;
            KZConditionSignalAll(pool->doneCondition);
            pool->sleepingCount++;
            KZConditionWait(pool->workCondition, pool->queueMutex);
            pool->sleepingCount--;
            pool->idleCount--;
        }
    }
    leaveWorker(pool);
}

int64_t performanceCounter() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void spin(int64_t intervalTicks) {
    const int64_t end = performanceCounter() + intervalTicks;
    do {
        SwitchToThread();
    } while (performanceCounter() < end);
}

void spinningWorker(void* argument) {
    KZThreadPool* pool = static_cast<KZThreadPool*>(argument);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const int64_t intervalTicks =
        static_cast<int64_t>(std::floor(static_cast<double>(frequency.QuadPart) / 1e9 * pool->spinTime));
    if (pool->startCallback != nullptr) pool->startCallback(pool, pool->userData);
    {
        MutexHold queueHold(pool->queueMutex);
        int32_t budget = 0;
        bool idle = false;
        while (!isCancelled()) {
            KZThreadPoolTask* task = KZThreadPoolGetNextTask(pool);
            if (task != nullptr) {
                if (idle) {
                    pool->idleCount--;
                    idle = false;
                }
                // A sleeper helps with what else is queued, so that bursts spread.
                if (pool->sleepingCount > 0) KZConditionSignal(pool->workCondition);
                queueHold.unlock();
                runTask(task);
                queueHold.lock();
                finishTask(pool, task, queueHold);
                continue;
            }
            if (!idle) {
                budget = pool->idleCount == 0 ? pool->oneIdleBudget : pool->manyIdleBudget;
                pool->idleCount++;
                idle = true;
                KZConditionSignalAll(pool->doneCondition);
            }
            if (budget < 1) {
                pool->sleepingCount++;
                KZConditionWait(pool->workCondition, pool->queueMutex);
                pool->sleepingCount--;
                budget = pool->idleCount == 1 ? pool->oneIdleBudget : pool->manyIdleBudget;
            } else {
                queueHold.unlock();
                spin(intervalTicks);
                queueHold.lock();
                budget--;
            }
        }
        if (idle) pool->idleCount--;
    }
    leaveWorker(pool);
}

// The spin interval is whole counter ticks; the budgets count intervals.
void applyScheduling(KZThreadPool* pool, int32_t mode, int32_t spinTimeNs, int64_t manyIdleBudgetNs,
                     int64_t oneIdleBudgetNs) {
    pool->schedulingMode = mode;
    pool->spinTime = spinTimeNs < 0 ? defaultSpinTime : std::min(spinTimeNs, longestSpinTime);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    int64_t tick = frequency.QuadPart > 0 ? 1000000000 / frequency.QuadPart : 0;
    if (tick == 0) tick = 1000;
    const int64_t interval = std::max((pool->spinTime + tick - 1) / tick * tick, tick);
    pool->manyIdleBudget =
        static_cast<int32_t>(std::clamp<int64_t>(manyIdleBudgetNs / interval, 1, INT32_MAX));
    pool->oneIdleBudget =
        static_cast<int32_t>(std::clamp<int64_t>(oneIdleBudgetNs / interval, leastOneIdleBudget, INT32_MAX));
}

template <typename Lock>
Lock* newLock(KZClass* cls) {
    return static_cast<Lock*>(KZInit(KZAlloc(cls, 0)));
}

void* threadPoolInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    KZThreadPool* pool = static_cast<KZThreadPool*>(object);
    KZNodePoolInit(&pool->nodes, nodeSize, firstChunkNodes);
    pool->threads = static_cast<KZArray*>(KZInit(KZAlloc(KZMutableArrayClass(), 0)));
    pool->threadsMutex = newLock<KZMutex>(KZMutexClass());
    pool->queueMutex = newLock<KZMutex>(KZMutexClass());
    pool->workCondition = newLock<KZCondition>(KZConditionClass());
    pool->doneCondition = newLock<KZCondition>(KZConditionClass());
    pool->exitSemaphore = newLock<KZSemaphore>(KZSemaphoreClass());
    applyScheduling(pool, 0, defaultSpinTime, defaultManyIdleBudget, defaultOneIdleBudget);
    return object;
}

void threadPoolFinalize(void* object) {
    KZThreadPool* pool = static_cast<KZThreadPool*>(object);
    KZThreadPoolStop(pool);
    {
        const MutexHold queueHold(pool->queueMutex);
        dropAllGroups(pool);
    }
    pool->threads = static_cast<KZArray*>(KZRelease(pool->threads));
    pool->threadsMutex = static_cast<KZMutex*>(KZRelease(pool->threadsMutex));
    pool->queueMutex = static_cast<KZMutex*>(KZRelease(pool->queueMutex));
    pool->workCondition = static_cast<KZCondition*>(KZRelease(pool->workCondition));
    pool->doneCondition = static_cast<KZCondition*>(KZRelease(pool->doneCondition));
    pool->exitSemaphore = static_cast<KZSemaphore*>(KZRelease(pool->exitSemaphore));
    pool->label = static_cast<KZString*>(KZRelease(pool->label));
    KZNodePoolFinalize(&pool->nodes);
}

} // namespace

KZClass* KZThreadPoolClass() {
    static const KZClassDefinition definition{
        "KZThreadPool", KZObjectClass, sizeof(KZThreadPool), 0, threadPoolInit, threadPoolFinalize, nullptr};
    return KZGetLazyClass(&threadPoolClass, definition);
}

void KZThreadPoolSetLabel(KZThreadPool* pool, KZString* label) {
    if (pool == nullptr) return;
    const MutexHold threadsHold(pool->threadsMutex);
    requireNoWorkers(pool, "KZThreadPoolSetLabel");
    KZString* old = pool->label;
    pool->label = static_cast<KZString*>(KZRetain(label));
    KZRelease(old);
}

void KZThreadPoolSetCallbacks(KZThreadPool* pool, KZThreadPoolCallback startCallback,
                              KZThreadPoolCallback endCallback, void* userData) {
    if (pool == nullptr) return;
    const MutexHold threadsHold(pool->threadsMutex);
    requireNoWorkers(pool, "KZThreadPoolSetCallbacks");
    pool->startCallback = startCallback;
    pool->endCallback = endCallback;
    pool->userData = userData;
}

void KZThreadPoolSetScheduling(KZThreadPool* pool, int32_t mode, int32_t spinTimeNs) {
    KZThreadPoolSetSchedulingEx(pool, mode, spinTimeNs, defaultManyIdleBudget, defaultOneIdleBudget);
}

void KZThreadPoolSetSchedulingEx(KZThreadPool* pool, int32_t mode, int32_t spinTimeNs,
                                 int64_t manyIdleBudgetNs, int64_t oneIdleBudgetNs) {
    if (pool == nullptr) return;
    const MutexHold threadsHold(pool->threadsMutex);
    requireNoWorkers(pool, "KZThreadPoolSetSchedulingEx");
    applyScheduling(pool, mode, spinTimeNs, manyIdleBudgetNs, oneIdleBudgetNs);
}

int32_t KZThreadPoolSetThreadCount(KZThreadPool* pool, int32_t count) {
    if (pool == nullptr) return 0;
    const MutexHold threadsHold(pool->threadsMutex);
    const int64_t missing = count - workerCount(pool);
    if (missing <= 0) return 0;
    const KZThreadFunction work = pool->schedulingMode == 1 ? spinningWorker : sleepingWorker;
    int32_t started = 0;
    for (int64_t i = 0; i < missing; i++) {
        KZThread* thread = KZThreadInitWithFunction(KZAlloc(KZThreadClass(), 0), work, pool);
        if (pool->label != nullptr) {
            KZString* label = KZStringInitWithFormat(KZAlloc(KZStringClass(), 0), "%@[%d]", pool->label,
                                                     static_cast<int>(workerCount(pool)));
            KZThreadSetLabel(thread, label);
            KZRelease(label);
        }
        KZThreadStart(thread);
        // A thread the system refused is finished at once and never leaves a worker's loop, so it
        // must not be counted among the workers a stop waits for.
        if (KZThreadGetState(thread) != KZThreadStateFinished) {
            appendWorker(pool, thread);
            started++;
        }
        KZRelease(thread);
    }
    const MutexHold queueHold(pool->queueMutex);
    pool->threadCount = static_cast<int32_t>(workerCount(pool));
    return started;
}

int32_t KZThreadPoolGetThreadCount(KZThreadPool* pool) {
    if (pool == nullptr) return 0;
    const MutexHold threadsHold(pool->threadsMutex);
    return pool->threadCount;
}

uint64_t KZThreadPoolAddTask(KZThreadPool* pool, KZThreadFunction function, void* argument) {
    return queueTask(pool, function, argument, nullptr, nullptr, nullptr, false);
}

uint64_t KZThreadPoolAddTaskWithTarget(KZThreadPool* pool, void* target, KZThreadCallback callback,
                                       void* argumentObject) {
    return queueTask(pool, nullptr, nullptr, target, callback, argumentObject, false);
}

uint64_t KZThreadPoolAddBarrierTask(KZThreadPool* pool, KZThreadFunction function, void* argument) {
    return queueTask(pool, function, argument, nullptr, nullptr, nullptr, true);
}

uint64_t KZThreadPoolAddBarrierTaskWithTarget(KZThreadPool* pool, void* target, KZThreadCallback callback,
                                              void* argumentObject) {
    return queueTask(pool, nullptr, nullptr, target, callback, argumentObject, true);
}

void KZThreadPoolWaitForGroup(KZThreadPool* pool, uint64_t groupId) {
    if (pool == nullptr || groupId == 0) return;
    const MutexHold queueHold(pool->queueMutex);
    while (KZThreadPoolGroup* group = findGroup(pool, groupId)) {
        group->closed = true;
        KZConditionWait(pool->doneCondition, pool->queueMutex);
    }
}

// Every group queued so far has an id up to the last one's, and groups leave the queue head
// first, so the wait ends once the head is younger than that (or the queue is empty).
void KZThreadPoolWaitForAllTasks(KZThreadPool* pool) {
    if (pool == nullptr) return;
    const MutexHold queueHold(pool->queueMutex);
    KZThreadPoolGroup* last = lastGroup(pool);
    if (last == nullptr) return;
    last->closed = true;
    const uint64_t lastId = last->id;
    while (pool->groups != nullptr && pool->groups->id <= lastId)
        KZConditionWait(pool->doneCondition, pool->queueMutex);
}

void KZThreadPoolWaitUntilIdle(KZThreadPool* pool) {
    if (pool == nullptr) return;
    const MutexHold threadsHold(pool->threadsMutex);
    const MutexHold queueHold(pool->queueMutex);
    while (pool->idleCount < pool->threadCount)
        KZConditionWait(pool->doneCondition, pool->queueMutex);
}

bool KZThreadPoolIsIdle(KZThreadPool* pool) {
    if (pool == nullptr) return false;
    const MutexHold queueHold(pool->queueMutex);
    return pool->idleCount == pool->threadCount;
}

uint64_t KZThreadPoolGetCurrentGroup(KZThreadPool* pool) {
    if (pool == nullptr) return 0;
    const MutexHold queueHold(pool->queueMutex);
    const KZThreadPoolGroup* last = lastGroup(pool);
    return last != nullptr ? last->id : 0;
}

// The workers are cancelled and woken under the queue mutex: a worker checks for cancellation
// and starts its wait under that mutex, so the wake-up cannot fall between the two.
void KZThreadPoolStop(KZThreadPool* pool) {
    if (pool == nullptr) return;
    const MutexHold threadsHold(pool->threadsMutex);
    KZSemaphoreIncrement(pool->exitSemaphore, static_cast<uint32_t>(workerCount(pool)));
    {
        const MutexHold queueHold(pool->queueMutex);
        for (int64_t i = 0; i < workerCount(pool); i++)
            KZThreadCancel(workerAt(pool, i));
        KZConditionSignalAll(pool->workCondition);
    }
    KZSemaphoreWaitForValue(pool->exitSemaphore, 0);
    removeAllWorkers(pool);
    const MutexHold queueHold(pool->queueMutex);
    pool->threadCount = 0;
}

// Waits for dropped groups end with them.
void KZThreadPoolRemoveAllTasks(KZThreadPool* pool) {
    if (pool == nullptr) return;
    const MutexHold queueHold(pool->queueMutex);
    dropAllGroups(pool);
    KZConditionSignalAll(pool->doneCondition);
}
