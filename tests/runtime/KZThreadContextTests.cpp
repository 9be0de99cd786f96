// Thread contexts and autorelease pools on the main thread's context: nesting to eight pools,
// the drain's passes over what finalizers autorelease, drains without a pool, inner pools that
// leave outer ones alone, and contexts of other threads.
#include "RuntimeObjects.h"

#include "runtime/KZClass.h"
#include "runtime/KZObject.h"
#include "runtime/KZThreadContext.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

int threadContextFinalizerCalls = 0;
// Kept global because a finalizer only receives the dying object, yet autoreleasingFinalizer needs
// a class to allocate from; SetUp points it at this fixture's plain_.
KZClass* plainClass = nullptr;

void threadContextCountFinalizer(void*) {
    threadContextFinalizerCalls++;
}

// Autoreleases a new plain object as it dies, as descriptions made in finalizers do.
void autoreleasingFinalizer(void*) {
    threadContextFinalizerCalls++;
    // Each dying object of this class adds one plain object to the current pool, so one drain must
    // also release entries appended while it runs: 300 such objects give 300 + 300 = 600 finalizer
    // calls.
    KZAutorelease(KZInit(KZAlloc(plainClass, 0)));
}

class KZAutoreleaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        threadContextFinalizerCalls = 0;
        plainClass = plain_.get();
    }
    // Every test must leave the main context's pool stack empty, with top back at -1, or it fails
    // here.
    void TearDown() override { EXPECT_EQ(arp().top, -1); }

    static KZAutoreleaseState& arp() { return KZGetCurrentThreadContext()->arp; }
    void* newPlain() { return KZInit(KZAlloc(plain_.get(), 0)); }

    KZOwned<KZClass> plain_ =
        own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, threadContextCountFinalizer));
    KZOwned<KZClass> autoreleasing_ =
        own<KZClass>(KZNewClass(nullptr, KZObjectClass(), 0, 0, nullptr, autoreleasingFinalizer));
};

TEST_F(KZAutoreleaseTest, TheMainThreadHasTheStaticContext) {
    EXPECT_TRUE(KZThreadContextExists());
    EXPECT_EQ(KZGetCurrentThreadContext(), KZGetMainThreadContext());
    // The reserved entry storage is at least 256, so the 300 autoreleases in the drain test grow
    // and move it.
    EXPECT_GE(arp().objects.capacity, 256);
}

TEST_F(KZAutoreleaseTest, NullAndStaticObjectsAreNotAdded) {
    const int64_t length = arp().objects.length;
    EXPECT_EQ(KZAutorelease(nullptr), nullptr);
    // The class object counts as static, so it comes back unchanged and, like null, adds no entry.
    EXPECT_EQ(KZAutorelease(KZObjectClass()), KZObjectClass());
    EXPECT_EQ(arp().objects.length, length);
}

TEST_F(KZAutoreleaseTest, EightPoolsNestAndTheInnermostDrainsAlone) {
    for (int i = 0; i < KZ_AUTORELEASE_POOL_STACK_SIZE; i++) {
        KZPushAutoreleasePool();
        KZAutorelease(newPlain());
    }
    // top indexes the innermost pool: eight pushes from -1 reach 7.
    EXPECT_EQ(arp().top, 7);
    // Draining releases only the innermost pool's single entry and keeps that pool pushed; the
    // eight pops then release the other seven, for 8 in all.
    KZDrainAutoreleasePool();
    EXPECT_EQ(threadContextFinalizerCalls, 1);
    for (int i = 0; i < KZ_AUTORELEASE_POOL_STACK_SIZE; i++)
        KZPopAutoreleasePool();
    EXPECT_EQ(threadContextFinalizerCalls, 8);
}

TEST_F(KZAutoreleaseTest, WhatFinalizersAutoreleaseDuringADrainIsReleasedByIt) {
    KZOwned<void> outer = own<void>(newPlain());
    // The extra retain makes the count 2; this entry sits below the pool's mark.
    KZAutorelease(KZRetain(outer.get()));
    KZPushAutoreleasePool();
    const int64_t mark = arp().objects.length;
    // Enough dying objects that their appends outgrow the reserved storage and move it.
    for (int i = 0; i < 300; i++)
        KZAutorelease(KZInit(KZAlloc(autoreleasing_.get(), 0)));
    KZPopAutoreleasePool();
    EXPECT_EQ(threadContextFinalizerCalls, 600);
    // The pop cuts the entries back to the mark even though finalizers appended more during it.
    EXPECT_EQ(arp().objects.length, mark);
    EXPECT_EQ(countWordOf(outer.get()) & KZObjectCountMask, 2u); // the outer entry is untouched
    // With no pool pushed, the drain reaches the outer entry, taking the count from 2 to 1;
    // KZOwned releases the last one.
    KZDrainAutoreleasePool();
    EXPECT_EQ(countWordOf(outer.get()) & KZObjectCountMask, 1u);
}

TEST_F(KZAutoreleaseTest, ADrainWithoutAPoolReleasesEveryEntryAsOftenAsItWasAdded) {
    void* twice = newPlain();
    // With the count at 2, the two entries release it twice, so it dies once; together with the
    // second object that makes 2 calls.
    KZRetain(twice);
    KZAutorelease(twice);
    KZAutorelease(twice);
    KZAutorelease(newPlain());
    KZDrainAutoreleasePool();
    EXPECT_EQ(threadContextFinalizerCalls, 2);
    EXPECT_EQ(arp().objects.length, 0);
}

TEST_F(KZAutoreleaseTest, OtherThreadsHaveNoContextUntilTheyInstallOne) {
    // Both start at the opposite of what is expected, so a thread body that never ran fails the
    // checks.
    bool existedBefore = true;
    bool existedAfter = false;
    std::thread other([&] {
        existedBefore = KZThreadContextExists();
        KZThreadContext* context = KZAllocThreadContext();
        KZSetCurrentThreadContext(context);
        existedAfter = KZThreadContextExists();
        KZPushAutoreleasePool();
        KZAutorelease(newPlain());
        KZPopAutoreleasePool();
        // The pool stack is empty again before the free, since freeing a context with a pool
        // pushed aborts, as the last death test shows.
        KZSetCurrentThreadContext(nullptr);
        KZFreeThreadContext(context);
    });
    other.join();
    EXPECT_FALSE(existedBefore);
    EXPECT_TRUE(existedAfter);
    EXPECT_EQ(threadContextFinalizerCalls, 1);
    KZFreeThreadContext(nullptr);
}

TEST(KZAutoreleaseDeathTest, PoolMisuseEndsTheProcess) {
    // Threadsafe style runs each child from a fresh start, which fits a binary whose other tests
    // start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nine pushes: the ninth fails because a push needs top below 7, and eight pushes already left
    // top at 7.
    EXPECT_EXIT(
        {
            for (int i = 0; i <= KZ_AUTORELEASE_POOL_STACK_SIZE; i++)
                KZPushAutoreleasePool();
        },
        testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZPushAutoreleasePool: Failed Runtime Requirement\\( \\(threadContext->arp.top >= "
        "-1\\) "
        "&& \\(threadContext->arp.top < \\(KZ_AUTORELEASE_POOL_STACK_SIZE - 1\\)\\) \\)\n$");
    // On an empty stack top is -1, so a pop fails its requirement.
    EXPECT_EXIT(
        KZPopAutoreleasePool(), testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZPopAutoreleasePool: Failed Runtime Requirement\\( \\(threadContext->arp.top >= "
        "0\\) && \\(threadContext->arp.top < KZ_AUTORELEASE_POOL_STACK_SIZE\\) \\)\n$");
    // The main context is already set up, so a second init aborts.
    EXPECT_EXIT(KZMainThreadContextInit(), testing::KilledBySignal(SIGABRT),
                "^FATAL ERROR: KZMainThreadContextInit: Failed Runtime Requirement\\( "
                "!KZThreadContextKeyInitialized \\)\n$");
    EXPECT_EXIT(
        {
            KZThreadContext* context = KZAllocThreadContext();
            KZSetCurrentThreadContext(context);
            KZPushAutoreleasePool();
            KZFreeThreadContext(context);
        },
        testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZThreadContextFinalize: Failed Runtime Requirement\\( threadContext->arp.top == -1 "
        "\\)\n$");
}

} // namespace
