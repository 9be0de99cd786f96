// The four lock classes of the runtime, thin objects over POSIX threads: the recursive KZMutex
// (also behind every per-object lock), KZReadWriteLock, KZCondition used with a KZMutex, and
// KZSemaphore, a counter waited on for an exact value. Spin flags are in KZSpinLock.h.
#pragma once

#include "runtime/KZInterface.h"

#include <cstdint>

struct KZClass;
struct KZMutex;
struct KZReadWriteLock;
struct KZCondition;
struct KZSemaphore;

// The Locking interface: KZObject's per-object lock, the mutex's own and the read-write lock's
// exclusive hold.
struct KZLockingInterface {
    KZInterface base;
    void (*lock)(void* object);
    void (*unlock)(void* object);
};

// Every operation below accepts NULL and then does nothing (or answers as noted).
KZClass* KZMutexClass();
KZMutex* KZMutexInit(void* mutex);
void KZMutexLock(KZMutex* mutex);
// Enters when free or already the caller's; NULL answers true.
bool KZMutexTryLock(KZMutex* mutex);
void KZMutexUnlock(KZMutex* mutex);

KZClass* KZReadWriteLockClass();
// Exclusive holds set the lock's exclusive flag, by which the unlock tells the two holds apart.
void KZReadWriteLockLock(KZReadWriteLock* lock, bool exclusive);
// True exactly when the lock was taken; NULL answers true.
bool KZReadWriteLockTryLock(KZReadWriteLock* lock, bool exclusive);
void KZReadWriteLockUnlock(KZReadWriteLock* lock);

KZClass* KZConditionClass();
void KZConditionSignal(KZCondition* condition);
void KZConditionSignalAll(KZCondition* condition);
// The caller holds the mutex (not NULL) once; true when woken. A NULL condition answers false.
bool KZConditionWait(KZCondition* condition, KZMutex* mutex);
// Waits at most seconds x 1000 milliseconds, truncated, on the monotonic clock; false on timeout.
bool KZConditionTimedWait(KZCondition* condition, KZMutex* mutex, double seconds);

KZClass* KZSemaphoreClass();
void KZSemaphoreIncrement(KZSemaphore* semaphore, uint32_t value);
// The counter must be at least the value; a smaller counter ends the process.
void KZSemaphoreDecrement(KZSemaphore* semaphore, uint32_t value);
// Returns once the counter equals the value exactly.
void KZSemaphoreWaitForValue(KZSemaphore* semaphore, int32_t value);
