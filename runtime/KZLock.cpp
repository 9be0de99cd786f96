// Lock classes over POSIX threads. The mutexes are recursive, as the per-object lock and the
// event queue's drain need; conditions measure time on the monotonic clock so that a change of
// the system clock never stretches or cuts a timed wait.
#include "runtime/KZLock.h"

#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"
#include "runtime/KZSelector.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <pthread.h>

// Wraps a recursive pthread mutex: the holding thread may lock it again and must unlock it as many
// times before another thread can take it.
struct KZMutex {
    KZObject header;
    pthread_mutex_t mutex;
};

// The flag records whether the current holder took the lock in write mode, so that unlock can
// clear it.
struct KZReadWriteLock {
    KZObject header;
    pthread_rwlock_t lock;
    bool exclusive; // written only by the exclusive holder
};

struct KZCondition {
    KZObject header;
    pthread_cond_t condition;
};

// The counter is read and written only under the mutex. Every change to it broadcasts the
// condition so that all waiters recheck it.
struct KZSemaphore {
    KZObject header;
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t counter;
};

namespace {

// The attribute object is needed only while the mutex is being initialised, and the mutex keeps
// the recursive type after the attribute is destroyed.
void initRecursiveMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// KZConditionTimedWait reads its deadline from CLOCK_MONOTONIC, so every condition it waits on
// must be bound to that same clock here.
void initMonotonicCondition(pthread_cond_t* condition) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

// Holds a pthread mutex for the guard's scope.
class MutexGuard {
public:
    // Copying is deleted so that each guard unlocks its mutex exactly once.
    explicit MutexGuard(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
    ~MutexGuard() { pthread_mutex_unlock(mutex_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    pthread_mutex_t* mutex_;
};

// The superclass init runs first, and the mutex is set up in the object it returns.
void* mutexInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    initRecursiveMutex(&static_cast<KZMutex*>(object)->mutex);
    return object;
}

// POSIX leaves destroying a held mutex undefined, so no thread may still hold the mutex when the
// object is finalised.
void mutexFinalize(void* object) {
    pthread_mutex_destroy(&static_cast<KZMutex*>(object)->mutex);
}

void* readWriteLockInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    pthread_rwlock_init(&static_cast<KZReadWriteLock*>(object)->lock, nullptr);
    return object;
}

void readWriteLockFinalize(void* object) {
    pthread_rwlock_destroy(&static_cast<KZReadWriteLock*>(object)->lock);
}

void* conditionInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    initMonotonicCondition(&static_cast<KZCondition*>(object)->condition);
    return object;
}

void conditionFinalize(void* object) {
    pthread_cond_destroy(&static_cast<KZCondition*>(object)->condition);
}

void* semaphoreInit(void* object) {
    object = KZSuperInit(object, KZObjectClass());
    KZSemaphore* semaphore = static_cast<KZSemaphore*>(object);
    initRecursiveMutex(&semaphore->mutex);
    initMonotonicCondition(&semaphore->condition);
    return object;
}

// Tears down in the reverse order of semaphoreInit.
void semaphoreFinalize(void* object) {
    KZSemaphore* semaphore = static_cast<KZSemaphore*>(object);
    pthread_cond_destroy(&semaphore->condition);
    pthread_mutex_destroy(&semaphore->mutex);
}

// Builds a Locking interface from the two functions and installs it on the class. The release
// balances the reference that KZNewInterface gave this function.
void installLocking(KZClass* cls, void (*lock)(void*), void (*unlock)(void*)) {
    KZInterface* interface = KZNewInterface(KZSelector_Locking());
    KZLockingInterface* locking = reinterpret_cast<KZLockingInterface*>(interface);
    locking->lock = lock;
    locking->unlock = unlock;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installMutexLocking(KZClass* cls) {
    installLocking(
        cls, [](void* object) { KZMutexLock(static_cast<KZMutex*>(object)); },
        [](void* object) { KZMutexUnlock(static_cast<KZMutex*>(object)); });
}

// The Locking interface's lock has no mode argument, so a read-write lock taken through it is
// always taken exclusively.
void installReadWriteLockLocking(KZClass* cls) {
    installLocking(
        cls, [](void* object) { KZReadWriteLockLock(static_cast<KZReadWriteLock*>(object), true); },
        [](void* object) { KZReadWriteLockUnlock(static_cast<KZReadWriteLock*>(object)); });
}

KZLazyClass mutexClass;
KZLazyClass readWriteLockClass;
KZLazyClass conditionClass;
KZLazyClass semaphoreClass;

} // namespace

KZClass* KZMutexClass() {
    static const KZClassDefinition definition{"KZMutex", KZObjectClass, sizeof(KZMutex),    0,
                                              mutexInit, mutexFinalize, installMutexLocking};
    return KZGetLazyClass(&mutexClass, definition);
}

KZMutex* KZMutexInit(void* mutex) {
    return static_cast<KZMutex*>(KZSuperInit(mutex, KZMutexClass()));
}

void KZMutexLock(KZMutex* mutex) {
    if (mutex != nullptr) pthread_mutex_lock(&mutex->mutex);
}

// A NULL mutex counts as acquired, in keeping with lock and unlock doing nothing for NULL. Because
// the mutex is recursive, the thread that already holds it also succeeds.
bool KZMutexTryLock(KZMutex* mutex) {
    if (mutex == nullptr) return true;
    return pthread_mutex_trylock(&mutex->mutex) == 0;
}

void KZMutexUnlock(KZMutex* mutex) {
    if (mutex != nullptr) pthread_mutex_unlock(&mutex->mutex);
}

KZClass* KZReadWriteLockClass() {
    static const KZClassDefinition definition{
        "KZReadWriteLock", KZObjectClass,         sizeof(KZReadWriteLock),    0,
        readWriteLockInit, readWriteLockFinalize, installReadWriteLockLocking};
    return KZGetLazyClass(&readWriteLockClass, definition);
}

// The flag is set only after the write lock is held, so no other thread can be holding the lock
// while it is written.
void KZReadWriteLockLock(KZReadWriteLock* lock, bool exclusive) {
    if (lock == nullptr) return;
    if (exclusive) {
        pthread_rwlock_wrlock(&lock->lock);
        lock->exclusive = true;
    } else {
        pthread_rwlock_rdlock(&lock->lock);
    }
}

bool KZReadWriteLockTryLock(KZReadWriteLock* lock, bool exclusive) {
    if (lock == nullptr) return true;
    if (!exclusive) return pthread_rwlock_tryrdlock(&lock->lock) == 0;
    if (pthread_rwlock_trywrlock(&lock->lock) != 0) return false;
    lock->exclusive = true;
    return true;
}

void KZReadWriteLockUnlock(KZReadWriteLock* lock) {
    if (lock == nullptr) return;
    // Only the exclusive holder writes the flag, and while readers hold the lock no writer can,
    // so reading it here sees the holder's own mode.
    if (lock->exclusive) lock->exclusive = false;
    pthread_rwlock_unlock(&lock->lock);
}

KZClass* KZConditionClass() {
    static const KZClassDefinition definition{
        "KZCondition", KZObjectClass, sizeof(KZCondition), 0, conditionInit, conditionFinalize, nullptr};
    return KZGetLazyClass(&conditionClass, definition);
}

void KZConditionSignal(KZCondition* condition) {
    if (condition != nullptr) pthread_cond_signal(&condition->condition);
}

void KZConditionSignalAll(KZCondition* condition) {
    if (condition != nullptr) pthread_cond_broadcast(&condition->condition);
}

// The caller must hold the mutex. pthread_cond_wait may return without a signal, so callers
// recheck their own condition in a loop.
bool KZConditionWait(KZCondition* condition, KZMutex* mutex) {
    if (condition == nullptr) return false;
    KZ_REQUIRE(mutex != NULL);
    return pthread_cond_wait(&condition->condition, &mutex->mutex) == 0;
}

bool KZConditionTimedWait(KZCondition* condition, KZMutex* mutex, double seconds) {
    if (condition == nullptr) return false;
    KZ_REQUIRE(mutex != NULL);
    // Non-positive seconds give a deadline of now, so the wait returns at once with false.
    // Fractions below a millisecond are truncated; for example, 1.25 s becomes 1250 ms, which adds
    // 1 second and 250,000,000 nanoseconds to the clock.
    const int64_t milliseconds = seconds > 0 ? static_cast<int64_t>(seconds * 1000) : 0;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Both addends are below one second's worth of nanoseconds, so one carry is enough. For
    // example, 900,000,000 plus 250,000,000 gives 1,150,000,000, which becomes one more second and
    // 150,000,000 nanoseconds. A timeout answers false.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(&condition->condition, &mutex->mutex, &deadline) == 0;
}

KZClass* KZSemaphoreClass() {
    static const KZClassDefinition definition{
        "KZSemaphore", KZObjectClass, sizeof(KZSemaphore), 0, semaphoreInit, semaphoreFinalize, nullptr};
    return KZGetLazyClass(&semaphoreClass, definition);
}

// Every waiter is woken, because each one waits for its own exact value and must recheck the
// counter.
void KZSemaphoreIncrement(KZSemaphore* semaphore, uint32_t value) {
    if (semaphore == nullptr) return;
    const MutexGuard guard(&semaphore->mutex);
    semaphore->counter += static_cast<int32_t>(value);
    pthread_cond_broadcast(&semaphore->condition);
}

void KZSemaphoreDecrement(KZSemaphore* semaphore, uint32_t value) {
    if (semaphore == nullptr) return;
    KZSemaphore* _self = semaphore;
    const MutexGuard guard(&_self->mutex);
    // Decrement never waits. Taking more than the counter holds fails the requirement instead of
    // blocking.
    KZ_REQUIRE(_self->counter >= (int32_t)value);
    _self->counter -= static_cast<int32_t>(value);
    pthread_cond_broadcast(&_self->condition);
}

// Only the value that the waiter sees while it holds the mutex counts. A counter that reaches the
// target and moves on before this thread runs again leaves it waiting, and the loop also absorbs
// wakeups without a change.
void KZSemaphoreWaitForValue(KZSemaphore* semaphore, int32_t value) {
    if (semaphore == nullptr) return;
    const MutexGuard guard(&semaphore->mutex);
    while (semaphore->counter != value)
        pthread_cond_wait(&semaphore->condition, &semaphore->mutex);
}
