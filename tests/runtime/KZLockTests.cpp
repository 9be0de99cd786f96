// The lock classes: the recursive mutex, the read-write lock's two holds and its exclusive flag,
// timed condition waits, the semaphore's wait for an exact value and its decrement requirement,
// and the Locking interfaces every lock and plain object answers.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZSelector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Allocates an instance of the given class with no extra bytes, runs KZInit on it and wraps the
// result in a KZOwned through own. Nothing checks that the class matches the Lock type the caller
// names, so the two must be paired by hand.
template <typename Lock>
KZOwned<Lock> newLock(KZClass* cls) {
    return own<Lock>(KZInit(KZAlloc(cls, 0)));
}

// Runs the function on another thread and answers what it answered.
template <typename Function>
bool onAnotherThread(Function function) {
    bool result = false;
    // The lambda captures result by reference. The caller reads it only after join, so the other
    // thread's write is complete and visible without an atomic, and the call blocks until the
    // function returns.
    std::thread other([&] { result = function(); });
    other.join();
    return result;
}

TEST(KZLock, TheMutexIsRecursive) {
    KZOwned<KZMutex> mutex = newLock<KZMutex>(KZMutexClass());
    auto freeElsewhere = [&] {
        return onAnotherThread([&] {
            const bool taken = KZMutexTryLock(mutex.get());
            // The probe unlocks only what it took, so it leaves the mutex as it found it and later
            // probes are not skewed.
            if (taken) KZMutexUnlock(mutex.get());
            return taken;
        });
    };
    KZMutexLock(mutex.get());
    // A second hold on the same thread succeeds because the mutex is recursive, so this thread now
    // holds two levels.
    EXPECT_TRUE(KZMutexTryLock(mutex.get()));
    KZMutexUnlock(mutex.get());
    // After one unlock this thread still holds one level, so a try from another thread fails.
    EXPECT_FALSE(freeElsewhere());
    KZMutexUnlock(mutex.get());
    // The second unlock drops the last level, and another thread can now take and release the
    // mutex.
    EXPECT_TRUE(freeElsewhere());
    // Lock and unlock on a null mutex do nothing, and a try on null answers true, so a caller can
    // pass a missing lock.
    KZMutexLock(nullptr);
    KZMutexUnlock(nullptr);
    EXPECT_TRUE(KZMutexTryLock(nullptr));
}

TEST(KZLock, AnExclusiveTryFailsWhileAnotherThreadReadsAndSetsTheFlagOnceFree) {
    KZOwned<KZReadWriteLock> lock = newLock<KZReadWriteLock>(KZReadWriteLockClass());
    auto tryExclusiveElsewhere = [&] {
        return onAnotherThread([&] { return KZReadWriteLockTryLock(lock.get(), true); });
    };
    KZReadWriteLockLock(lock.get(), false);
    // A second reader on another thread gets in beside this thread's read hold and drops it again
    // at once.
    EXPECT_TRUE(onAnotherThread([&] {
        const bool taken = KZReadWriteLockTryLock(lock.get(), false);
        if (taken) KZReadWriteLockUnlock(lock.get());
        return taken;
    }));
    // While this thread reads, an exclusive try from another thread answers false instead of
    // waiting.
    EXPECT_FALSE(tryExclusiveElsewhere());
    KZReadWriteLockUnlock(lock.get());
    // With the only reader gone, this thread takes the exclusive hold by a try. ASSERT stops the
    // test here if it fails, because every later step assumes the hold.
    ASSERT_TRUE(KZReadWriteLockTryLock(lock.get(), true));
    // While this thread holds exclusively, another thread's exclusive try fails too.
    EXPECT_FALSE(tryExclusiveElsewhere());
    // The unlock saw the flag and gave up the exclusive hold, so a reader gets in.
    KZReadWriteLockUnlock(lock.get());
    EXPECT_TRUE(onAnotherThread([&] {
        const bool taken = KZReadWriteLockTryLock(lock.get(), false);
        if (taken) KZReadWriteLockUnlock(lock.get());
        return taken;
    }));
    // A try on a null read-write lock answers true, like the mutex.
    EXPECT_TRUE(KZReadWriteLockTryLock(nullptr, true));
}

TEST(KZLock, AWriterWaitsForBothReaders) {
    KZOwned<KZReadWriteLock> lock = newLock<KZReadWriteLock>(KZReadWriteLockClass());
    KZReadWriteLockLock(lock.get(), false);
    std::atomic<bool> secondReaderIn{false};
    std::atomic<bool> releaseSecondReader{false};
    // The second reader holds its read until the main thread sets releaseSecondReader, so two read
    // holds overlap while the writer starts.
    std::thread reader([&] {
        KZReadWriteLockLock(lock.get(), false);
        secondReaderIn = true;
        while (!releaseSecondReader.load())
            std::this_thread::yield();
        KZReadWriteLockUnlock(lock.get());
    });
    // Spinning until the second reader is in makes sure both read holds exist before the writer
    // thread is created.
    while (!secondReaderIn.load())
        std::this_thread::yield();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        KZReadWriteLockLock(lock.get(), true);
        writerIn = true;
        KZReadWriteLockUnlock(lock.get());
    });
    // Dropping the first read still leaves the second one, so the writer cannot have got in yet,
    // whether or not it has reached its lock call.
    KZReadWriteLockUnlock(lock.get());
    EXPECT_FALSE(writerIn.load());
    // Only now is the last reader released. After both joins the writer must have run its whole
    // locked section.
    releaseSecondReader = true;
    reader.join();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(KZLock, TimedWaitsTruncateToWholeMilliseconds) {
    KZOwned<KZMutex> mutex = newLock<KZMutex>(KZMutexClass());
    KZOwned<KZCondition> condition = newLock<KZCondition>(KZConditionClass());
    KZMutexLock(mutex.get());
    const auto start = std::chrono::steady_clock::now();
    // The 1.5 ms timeout is cut down to 1 ms. No one signals, so the wait times out and answers
    // false, and the next check only asks that at least 1 ms has passed.
    EXPECT_FALSE(KZConditionTimedWait(condition.get(), mutex.get(), 0.0015));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
    // A zero timeout also answers false when no signal comes.
    EXPECT_FALSE(KZConditionTimedWait(condition.get(), mutex.get(), 0));
    KZMutexUnlock(mutex.get());
    // Both wait forms answer false on a null condition. The mutex is already unlocked here, so
    // neither call can depend on holding it.
    EXPECT_FALSE(KZConditionWait(nullptr, mutex.get()));
    EXPECT_FALSE(KZConditionTimedWait(nullptr, mutex.get(), 1));
}

TEST(KZLock, ASignalWakesTheWaiter) {
    KZOwned<KZMutex> mutex = newLock<KZMutex>(KZMutexClass());
    KZOwned<KZCondition> condition = newLock<KZCondition>(KZConditionClass());
    // ready is written and read only under the mutex, so the plain bool needs no atomic.
    bool ready = false;
    std::thread signaller([&] {
        KZMutexLock(mutex.get());
        ready = true;
        KZConditionSignal(condition.get());
        KZMutexUnlock(mutex.get());
    });
    KZMutexLock(mutex.get());
    // The loop covers a signal sent before this thread begins waiting, since ready is then already
    // true and no wait happens. It also covers a wakeup without ready set.
    while (!ready)
        KZConditionWait(condition.get(), mutex.get());
    KZMutexUnlock(mutex.get());
    signaller.join();
    EXPECT_TRUE(ready);
}

TEST(KZLock, TheSemaphoreWaitsForAnExactValue) {
    KZOwned<KZSemaphore> semaphore = newLock<KZSemaphore>(KZSemaphoreClass());
    // A fresh semaphore answers a wait for zero at once, so its counter starts at zero.
    KZSemaphoreWaitForValue(semaphore.get(), 0);
    KZSemaphoreIncrement(semaphore.get(), 2);
    std::atomic<int> decrements{0};
    std::thread workers[2];
    for (std::thread& worker : workers) {
        worker = std::thread([&] {
            // Each worker counts itself before decrementing. When the counter is back to zero from
            // 2, both increments of decrements have happened.
            decrements++;
            KZSemaphoreDecrement(semaphore.get(), 1);
        });
    }
    // This waits until the counter equals exactly zero, that is, until both workers have taken one
    // each.
    KZSemaphoreWaitForValue(semaphore.get(), 0);
    EXPECT_EQ(decrements.load(), 2);
    for (std::thread& worker : workers)
        worker.join();
    // Increment and wait do nothing on a null semaphore. The wait for 5 would otherwise never
    // return.
    KZSemaphoreIncrement(nullptr, 1);
    KZSemaphoreWaitForValue(nullptr, 5);
}

TEST(KZLockDeathTest, DecrementingBelowTheCounterEndsTheProcess) {
    // The threadsafe style runs the death statement in a freshly started copy of the test binary,
    // so threads left over from other tests do not matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KZOwned<KZSemaphore> semaphore = newLock<KZSemaphore>(KZSemaphoreClass());
    KZSemaphoreIncrement(semaphore.get(), 2);
    // With the counter at 2, a decrement of 3 breaks the requirement counter >= value. The process
    // aborts with SIGABRT and prints exactly this line to stderr.
    EXPECT_EXIT(KZSemaphoreDecrement(semaphore.get(), 3), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZSemaphoreDecrement: Failed Runtime Requirement\\( _self->counter >= "
                "\\(int32_t\\)value \\)\n$");
}

TEST(KZLock, LockingInterfacesLockTheirOwnKind) {
    KZOwned<KZMutex> mutex = newLock<KZMutex>(KZMutexClass());
    KZOwned<KZReadWriteLock> lock = newLock<KZReadWriteLock>(KZReadWriteLockClass());
    KZOwned<void> object = own<void>(KZInit(KZAlloc(KZObjectClass(), 0)));
    struct Case {
        void* object;
        void (*lock)(void*);
    };
    const Case cases[] = {
        {mutex.get(), [](void* o) { KZMutexLock(static_cast<KZMutex*>(o)); }},
        {lock.get(), [](void* o) { KZReadWriteLockLock(static_cast<KZReadWriteLock*>(o), true); }},
        {object.get(), KZLockObject},
    };
    for (const Case& c : cases) {
        // Each object is looked up through the Locking selector, so a mutex, a read-write lock and
        // a plain object all answer the same interface shape.
        KZLockingInterface* locking =
            reinterpret_cast<KZLockingInterface*>(KZGetInterface(c.object, KZSelector_Locking()));
        EXPECT_NE(locking->lock, nullptr);
        // One lock and unlock through the interface must not leave anything held, or the following
        // check on the read-write lock would deadlock.
        locking->lock(c.object);
        locking->unlock(c.object);
    }
    // The read-write lock's interface takes the exclusive hold: another thread cannot read.
    reinterpret_cast<KZLockingInterface*>(KZGetInterface(lock.get(), KZSelector_Locking()))->lock(lock.get());
    // The probe does not unlock because its try is expected to fail. If it ever succeeded, that
    // reader's hold would leak.
    EXPECT_FALSE(onAnotherThread([&] { return KZReadWriteLockTryLock(lock.get(), false); }));
    KZReadWriteLockUnlock(lock.get());
    // A plain object answers the shared default interface and not one of its own.
    EXPECT_EQ(KZGetInterface(object.get(), KZSelector_Locking()), KZDefaultLocking());
}

} // namespace
