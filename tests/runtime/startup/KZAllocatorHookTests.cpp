// The allocator hooks: installed before start-up, every kz_ function goes through them; NULL is
// never handed to the free hook; a NULL reallocation and a late installation are failed
// requirements.
#include "runtime/KZAllocator.h"
#include "runtime/KZRuntime.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// Counts each hook's calls; SetUp resets it before every test, so each test's counts start at
// zero.
struct HookCalls {
    int mallocs = 0;
    int reallocs = 0;
    int callocs = 0;
    int frees = 0;
};
// A global, because the hooks are plain function pointers with no context argument to carry a
// counter.
HookCalls calls;

void* countingMalloc(size_t size) {
    calls.mallocs++;
    return std::malloc(size);
}
void* countingRealloc(void* pointer, size_t size) {
    calls.reallocs++;
    return std::realloc(pointer, size);
}
void* countingCalloc(size_t count, size_t size) {
    calls.callocs++;
    return std::calloc(count, size);
}
void countingFree(void* pointer) {
    calls.frees++;
    std::free(pointer);
}

class KZAllocatorHooks : public ::testing::Test {
protected:
    void SetUp() override {
        calls = HookCalls{};
        KZSetExternalAllocator(countingMalloc, countingRealloc, countingCalloc, countingFree);
    }
    // All-null hooks hand every kz_ function back to the C library, so a later test starts
    // unhooked.
    void TearDown() override { KZSetExternalAllocator(nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(KZAllocatorHooks, EveryAllocationGoesThroughTheHooks) {
    void* block = kz_malloc(16);
    block = kz_realloc(block, 64);
    void* zeroed = kz_calloc(4, 8);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(static_cast<char*>(zeroed)[i], 0);
    kz_free(block);
    kz_free(zeroed);
    // Freeing NULL skips the free hook, which is why three kz_free calls yield a free count of 2.
    kz_free(nullptr);
    EXPECT_EQ(calls.mallocs, 1);
    EXPECT_EQ(calls.reallocs, 1);
    EXPECT_EQ(calls.callocs, 1);
    EXPECT_EQ(calls.frees, 2);
}

TEST_F(KZAllocatorHooks, MissingHooksLeaveTheirFunctionToTheCLibrary) {
    // Only malloc is hooked; kz_free falls to the C library's free, which matches countingMalloc's
    // std::malloc.
    KZSetExternalAllocator(countingMalloc, nullptr, nullptr, nullptr);
    void* block = kz_malloc(8);
    kz_free(block);
    EXPECT_EQ(calls.mallocs, 1);
    EXPECT_EQ(calls.frees, 0);
}

void* failingRealloc(void*, size_t) {
    return nullptr;
}

TEST(KZAllocatorDeathTest, AFailedReallocationIsAFailedRequirement) {
    // The threadsafe style re-executes the test binary for the child, so the hook installed in the
    // child never reaches this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KZSetExternalAllocator(nullptr, failingRealloc, nullptr, nullptr);
            kz_realloc(nullptr, 8);
        },
        testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: kz_realloc: Failed Runtime Requirement\\( new_ptr != NULL \\)\n$");
}

TEST(KZAllocatorDeathTest, HooksCannotChangeAfterStartUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This process never starts the runtime; only the child starts it, then hits the
    // not-initialised requirement.
    EXPECT_FALSE(KZRuntimeIsInitialized());
    EXPECT_EXIT(
        {
            KZRuntimeInit(1);
            KZSetExternalAllocator(countingMalloc, countingRealloc, countingCalloc, countingFree);
        },
        testing::KilledBySignal(SIGABRT),
        "^FATAL ERROR: KZSetExternalAllocator: Failed Runtime Requirement\\( !KZRuntimeIsInitialized\\(\\) "
        "\\)\n$");
}

} // namespace
