// Events and the process heap of the stand-in's base: auto- and manual-reset events, waits with
// and without a limit (woken from another thread), closing, and zeroed heap blocks.
#include "sys/win32/base/Win32Errors.h"
#include "sys/win32/base/Win32Events.h"
#include "sys/win32/base/Win32Heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The event starts signalled and resets itself, so the first zero-timeout wait consumes the signal
// and the second one times out.
TEST(Win32Events, AnAutoResetEventLetsOneWaitThrough) {
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(SetEvent(event), TRUE);
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_OBJECT_0);
    EXPECT_EQ(CloseHandle(event), TRUE);
}

// A manual-reset event stays signalled through any number of successful waits; only ResetEvent
// clears it.
TEST(Win32Events, AManualResetEventStaysSignalledUntilReset) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

// The setter may run before or after the wait starts; either way the wait returns WAIT_OBJECT_0,
// because the auto-reset event keeps the signal until a wait consumes it.
TEST(Win32Events, AnInfiniteWaitEndsWhenAnotherThreadSetsTheEvent) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> set{false};
    std::thread setter([&] {
        set = true;
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    // The flag is stored before SetEvent, so a wait that has returned must see it true.
    EXPECT_TRUE(set);
    setter.join();
    CloseHandle(event);
}

// Once closed, the handle is refused by CloseHandle, SetEvent and the wait alike, and an address
// that never came from CreateEventW is refused too.
TEST(Win32Events, ClosedAndForeignHandlesAreRefused) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(CloseHandle(event), TRUE);
    EXPECT_EQ(CloseHandle(event), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetEvent(event), FALSE);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
    int notAnEvent = 0;
    EXPECT_EQ(CloseHandle(&notAnEvent), FALSE);
    // Named events are refused outright, and the call reports ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"named"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Win32Heap, BlocksComeFromTheProcessHeapZeroedWhenAsked) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4096));
    ASSERT_NE(block, nullptr);
    // Each byte of the 4096 is checked, because HEAP_ZERO_MEMORY promises a fully zeroed block.
    for (size_t index = 0; index < 4096; ++index)
        ASSERT_EQ(block[index], 0);
    EXPECT_EQ(HeapFree(heap, 0, block), TRUE);
    // Freeing a null block on the process heap counts as success.
    EXPECT_EQ(HeapFree(heap, 0, nullptr), TRUE);
    int other = 0;
    // A handle that is not the process heap is refused for both allocation and freeing.
    EXPECT_EQ(HeapAlloc(&other, 0, 16), nullptr);
    EXPECT_EQ(HeapFree(&other, 0, nullptr), FALSE);
}

} // namespace
