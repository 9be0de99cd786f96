// The records behind KZThread and KZThreadPool, for the runtime's own code and its tests; every
// other caller goes through KZThread.h and KZThreadPool.h.
#pragma once

#include "runtime/KZNodePool.h"
#include "runtime/KZObject.h"
#include "runtime/KZThread.h"
#include "runtime/KZThreadPool.h"

#include <cstdint>
#include <pthread.h>

struct KZArray;
struct KZCondition;
struct KZMutex;
struct KZSemaphore;

struct KZThread {
    KZObject header;
    pthread_t handle; // set by KZThreadStart, or the adopting thread's own
    int32_t state;
    uint32_t lock; // spin flag over state and handle
    KZString* label;
    KZThreadFunction function;
    void* argument;
    void* target;
    KZThreadCallback callback;
    void* argumentObject;
    // Set once the system thread has ended (or could not be made); join waits for it. Unlike a
    // join of the system thread, any number may wait, also after the end.
    pthread_mutex_t finishedMutex;
    pthread_cond_t finishedCondition;
    bool finished;
};

struct KZThreadPoolTask {
    KZThreadPoolTask* next;
    KZThreadFunction function; // NULL for a target task
    void* argument;
    void* target; // retained
    KZThreadCallback callback;
    void* argumentObject; // retained
    uint64_t group;       // the group's id; 0 for a barrier until a worker takes it
};

struct KZThreadPoolGroup {
    KZThreadPoolGroup* next;
    KZThreadPoolTask* tasks;    // ordinary tasks not yet taken, first in first out
    KZThreadPoolTask* barriers; // barrier tasks not yet taken
    uint64_t id;
    // Ordinary tasks queued and not yet completed, and a barrier while it runs; changed atomically.
    int32_t pending;
    bool closed; // takes no further ordinary tasks
};

struct KZThreadPool {
    KZObject header;
    KZNodePool nodes; // tasks and groups, touched only under the queue mutex
    KZString* label;
    KZArray* threads; // the workers, a mutable array
    KZThreadPoolGroup* groups;
    KZMutex* threadsMutex; // threads and settings; taken before the queue mutex
    KZMutex* queueMutex;   // groups, tasks and the counts below
    KZCondition* workCondition;
    KZCondition* doneCondition;
    KZSemaphore* exitSemaphore;
    KZThreadPoolCallback startCallback;
    KZThreadPoolCallback endCallback;
    void* userData;
    int32_t threadCount;
    int32_t idleCount;
    int32_t sleepingCount;
    int32_t schedulingMode;
    int32_t spinTime; // nanoseconds of one spin interval
    int32_t manyIdleBudget;
    int32_t oneIdleBudget;
    uint64_t groupCounter;
};
