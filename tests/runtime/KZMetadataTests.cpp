// Counting beyond retain and release: the try-release of the last reference, weak references
// and their records in the metadata table, across threads too, and the per-object lock.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZLock.h"
#include "runtime/KZMetadata.h"
#include "runtime/KZObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Counts finalizer runs across a test. SetUp and the first loop reset it, because every object of
// cls_ runs countFinalizer when freed.
int finalizerCalls = 0;
void countFinalizer(void*) {
    finalizerCalls++;
}

class KZCountingTest : public ::testing::Test {
protected:
    void SetUp() override { finalizerCalls = 0; }
    // A fresh subclass of the object class with countFinalizer as its finalizer, so each freed
    // instance raises finalizerCalls by one.
    KZOwned<KZClass> cls_ = own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, countFinalizer));
    // Returns a new instance with a count of 1 that the caller must release.
    void* newObject() { return KZInit(KZAlloc(cls_.get(), 0)); }
};

TEST_F(KZCountingTest, TryReleaseFreesOnlyTheLastReference) {
    // The loop runs once without and once with a weak record, because a record changes what the
    // object's count word holds.
    for (bool weaklyReferenced : {false, true}) {
        finalizerCalls = 0;
        void* object = newObject();
        KZOwned<KZMetadata> weak = own<KZMetadata>(weaklyReferenced ? KZRetainWeak(object) : nullptr);
        KZRetain(object);
        // With two references, a try-release leaves the count alone and answers the object itself,
        // as the next check on the count of 2 shows.
        EXPECT_EQ(KZTryRelease(object), object) << weaklyReferenced;
        EXPECT_EQ(countWordOf(object) & KZObjectCountMask, 2u) << weaklyReferenced;
        KZRelease(object);
        // At a count of 1, the try-release frees the object, runs the finalizer and answers null.
        // A weak record then resolves to null.
        EXPECT_EQ(KZTryRelease(object), nullptr) << weaklyReferenced;
        EXPECT_EQ(finalizerCalls, 1) << weaklyReferenced;
        EXPECT_EQ(KZResolveWeak(weak.get()), nullptr) << weaklyReferenced;
    }
    EXPECT_EQ(KZTryRelease(nullptr), nullptr);
    // A static class object is answered unchanged, and its count word stays the static marker.
    EXPECT_EQ(KZTryRelease(KZObjectClass()), KZObjectClass());
    EXPECT_EQ(countWordOf(KZObjectClass()), KZStaticCountWord);
}

TEST_F(KZCountingTest, AWeakReferenceResolvesUntilTheLastReleaseThenTheRecordOutlivesItsObject) {
    void* object = newObject();
    KZMetadata* weak = KZRetainWeak(object);
    // Taking a weak reference sets the metadata bit in the object's count word and makes
    // KZGetMetadata answer the same record.
    EXPECT_NE(countWordOf(object) & KZObjectMetadataBit, 0u);
    EXPECT_EQ(KZGetMetadata(object), weak);
    EXPECT_EQ(KZRetainWeak(nullptr), nullptr);
    EXPECT_EQ(KZResolveWeak(nullptr), nullptr);

    void* resolved = KZResolveWeak(weak);
    EXPECT_EQ(resolved, object);
    // Resolving hands back a new strong reference, so the count is 2 until that reference is
    // released.
    EXPECT_EQ(countWordOf(object) & KZObjectCountMask, 2u);
    KZRelease(resolved);
    KZRelease(object);
    // Only the second release frees the object, so the finalizer ran once.
    EXPECT_EQ(finalizerCalls, 1);
    EXPECT_EQ(KZResolveWeak(weak), nullptr);
    // Out of the table, the holder's reference is the record's last.
    EXPECT_EQ(weak->object, nullptr);
    // At this point, after the table has let the record go, the holder's reference is its only
    // one, so the release that follows frees it.
    EXPECT_EQ(countWordOf(weak) & KZObjectCountMask, 1u);
    KZRelease(weak);
}

TEST_F(KZCountingTest, StaticObjectsGetARecordWhoseTargetNeverClears) {
    // In static storage, as static objects are: its record stays in the table for good.
    static KZObject record{KZObjectClass(), KZStaticCountWord, 0};
    KZOwned<KZMetadata> weak = own<KZMetadata>(KZRetainWeak(&record));
    // A release on a static object leaves it alive, so its weak record keeps resolving.
    KZRelease(&record);
    EXPECT_EQ(KZResolveWeak(weak.get()), &record);
}

TEST_F(KZCountingTest, ThreadsRacingForAWeakReferenceShareOneRecord) {
    for (int round = 0; round < 50; round++) {
        KZOwned<void> object = own<void>(newObject());
        KZMetadata* records[2] = {};
        std::atomic<int> ready{0};
        auto take = [&](int i) {
            // The counter works as a two-thread barrier, so both threads call KZRetainWeak at
            // nearly the same moment and race to create the record. 50 rounds give the race many
            // chances.
            ready++;
            while (ready.load() < 2) {
            }
            records[i] = KZRetainWeak(object.get());
        };
        std::thread first(take, 0);
        std::thread second(take, 1);
        first.join();
        second.join();
        // ASSERT stops the round on a mismatch, because the count checks after it assume a single
        // record.
        ASSERT_EQ(records[0], records[1]);
        EXPECT_EQ(countWordOf(records[0]) & KZObjectCountMask, 3u); // the table's and two holders'
        // Weak references do not add to the object's count, which is still the single reference
        // held by the KZOwned.
        EXPECT_EQ(countWordOf(object.get()) & KZObjectCountMask, 1u);
        // Each thread's reference is released. The table's reference goes when the KZOwned frees
        // the object at the end of the round.
        KZRelease(records[0]);
        KZRelease(records[1]);
    }
}

TEST_F(KZCountingTest, AResolveRacingTheLastReleaseNeverYieldsAFreedObject) {
    for (int round = 0; round < 300; round++) {
        void* object = newObject();
        KZOwned<KZMetadata> weak = own<KZMetadata>(KZRetainWeak(object));
        // The releaser drops the only strong reference while this thread resolves. Depending on
        // timing, the resolve gets null or a live object.
        std::thread releaser([object] { KZRelease(object); });
        // A resolved object holds a reference of its own, so its count is live while held.
        if (void* resolved = KZResolveWeak(weak.get())) {
            // The class pointer and the count are read to show that a resolved object is still
            // intact while held.
            EXPECT_GE(countWordOf(resolved) & KZObjectCountMask, 1u);
            EXPECT_EQ(static_cast<KZObject*>(resolved)->cls, cls_.get());
            KZRelease(resolved);
        }
        releaser.join();
        // Once the releaser has joined, the object is gone and every later resolve answers null.
        EXPECT_EQ(KZResolveWeak(weak.get()), nullptr);
    }
    // Each of the 300 rounds frees its object exactly once.
    EXPECT_EQ(finalizerCalls, 300);
}

TEST_F(KZCountingTest, ThePerObjectLockIsRecursiveAndExcludesOtherThreads) {
    KZOwned<void> object = own<void>(newObject());
    // Locking and unlocking null do nothing.
    KZLockObject(nullptr);
    KZUnlockObject(nullptr);
    auto freeForAnotherThread = [&object] {
        bool free = false;
        std::thread other([&] {
            // The probe reaches the mutex straight through the metadata record, so it tests the
            // same lock that KZLockObject uses.
            KZMutex* mutex = KZGetMetadata(object.get())->objectLock;
            free = KZMutexTryLock(mutex);
            if (free) KZMutexUnlock(mutex);
        });
        other.join();
        return free;
    };
    KZLockObject(object.get());
    KZLockObject(object.get());
    // The object lock lives in the object's metadata and exists once the object has been locked.
    EXPECT_NE(KZGetMetadata(object.get())->objectLock, nullptr);
    KZUnlockObject(object.get());
    // Two locks and one unlock leave one level held by this thread, so another thread's try fails.
    EXPECT_FALSE(freeForAnotherThread());
    KZUnlockObject(object.get());
    EXPECT_TRUE(freeForAnotherThread());
}

} // namespace
