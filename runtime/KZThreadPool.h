// KZThreadPool: worker threads that run queued tasks in groups. Ordinary tasks of a group run in
// any order and in parallel; a barrier runs once every ordinary task of its group has completed,
// and closes the group. Workers sleep when idle, or first spin for a budget (mode 1). A NULL pool
// runs each task at once on the calling thread.
#pragma once

#include "runtime/KZThread.h"

#include <cstdint>

struct KZClass;
struct KZString;
struct KZThreadPool;

// Run by each worker as it starts and before it exits, with the pool's user data.
typedef void (*KZThreadPoolCallback)(KZThreadPool* pool, void* userData);

// A pool is KZInit (KZAlloc (KZThreadPoolClass (), 0)); it starts without workers.
KZClass* KZThreadPoolClass();

// Settings; each requires that the pool has no workers yet, and ends the process otherwise.
void KZThreadPoolSetLabel(KZThreadPool* pool, KZString* label);
void KZThreadPoolSetCallbacks(KZThreadPool* pool, KZThreadPoolCallback startCallback,
                              KZThreadPoolCallback endCallback, void* userData);
// Mode 0: sleeping workers; mode 1: workers spin in intervals of spinTimeNs (negative: 10000,
// at most 999999999) before they sleep. The short form takes budgets of 100000 ns when other
// workers are idle and 100000000 ns for the first idle worker.
void KZThreadPoolSetScheduling(KZThreadPool* pool, int32_t mode, int32_t spinTimeNs);
void KZThreadPoolSetSchedulingEx(KZThreadPool* pool, int32_t mode, int32_t spinTimeNs,
                                 int64_t manyIdleBudgetNs, int64_t oneIdleBudgetNs);

// Starts workers until the pool has count (labelled "label[i]" when the pool has a label) and
// answers how many it started; never stops any.
int32_t KZThreadPoolSetThreadCount(KZThreadPool* pool, int32_t count);
int32_t KZThreadPoolGetThreadCount(KZThreadPool* pool);

// Queue an ordinary task in the open group and answer the group's id; a NULL pool runs the task
// at once and answers 0. Target tasks retain target and argument object until they complete.
uint64_t KZThreadPoolAddTask(KZThreadPool* pool, KZThreadFunction function, void* argument);
uint64_t KZThreadPoolAddTaskWithTarget(KZThreadPool* pool, void* target, KZThreadCallback callback,
                                       void* argumentObject);
// Queue a barrier in the last group, closing it; later tasks go to a new group.
uint64_t KZThreadPoolAddBarrierTask(KZThreadPool* pool, KZThreadFunction function, void* argument);
uint64_t KZThreadPoolAddBarrierTaskWithTarget(KZThreadPool* pool, void* target, KZThreadCallback callback,
                                              void* argumentObject);

// Closes the group and waits until every task of it, barriers included, has run. Returns at once
// for a group that is gone, id 0 or a NULL pool.
void KZThreadPoolWaitForGroup(KZThreadPool* pool, uint64_t groupId);
// Closes the open group and waits until every task queued before the call has run.
void KZThreadPoolWaitForAllTasks(KZThreadPool* pool);
// Waits until every worker is idle.
void KZThreadPoolWaitUntilIdle(KZThreadPool* pool);
// Every worker idle, which holds for a pool without workers; false for NULL.
bool KZThreadPoolIsIdle(KZThreadPool* pool);
// The last group's id, 0 with none.
uint64_t KZThreadPoolGetCurrentGroup(KZThreadPool* pool);

// Stops every worker once its current task is done and removes it; queued tasks stay queued for
// workers started later.
void KZThreadPoolStop(KZThreadPool* pool);
// Drops every queued task and group, releasing their objects; running tasks run on.
void KZThreadPoolRemoveAllTasks(KZThreadPool* pool);
