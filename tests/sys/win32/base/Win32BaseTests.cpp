// The POSIX base of the Win32 stand-in: the counter's frequency and virtual mode, the system time
// as 100-ns ticks since 1601, the yield, and version-4 GUIDs.
#include "sys/win32/base/Win32Com.h"
#include "sys/win32/base/Win32Threads.h"
#include "sys/win32/base/Win32Time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

// Reads the counter through the API and checks that the call reports success, so the test below
// can compare raw tick values directly.
LONGLONG counterNow() {
    LARGE_INTEGER value{};
    EXPECT_NE(QueryPerformanceCounter(&value), 0);
    return value.QuadPart;
}

TEST(Win32Time, TheCounterRunsInNanosecondsAndCanBeVirtual) {
    LARGE_INTEGER frequency{};
    EXPECT_NE(QueryPerformanceFrequency(&frequency), 0);
    // A frequency of 10^9 makes one tick one nanosecond, which is why the XInput tests advance the
    // virtual counter in multiples of 10^9 to move whole seconds.
    EXPECT_EQ(frequency.QuadPart, 1000000000);

    const LONGLONG realBefore = counterNow();
    EXPECT_LE(realBefore, counterNow());

    // In virtual mode the counter stands still at the set value until advanced, so two reads both
    // give 42, and advancing by 1000 gives 42 + 1000 = 1042.
    Win32EnableVirtualPerformanceCounter(42);
    EXPECT_EQ(counterNow(), 42);
    EXPECT_EQ(counterNow(), 42);
    Win32AdvanceVirtualPerformanceCounter(1000);
    EXPECT_EQ(counterNow(), 1042);
    Win32DisableVirtualPerformanceCounter();
    // Once virtual mode is off the real clock is read again, so the value can be no earlier than
    // the real reading taken before virtual mode began.
    EXPECT_GE(counterNow(), realBefore);
}

TEST(Win32Time, SystemTimeCountsTenthsOfMicrosecondsSince1601) {
    const uint64_t secondsFrom1601To1970 = 11644473600;
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
    // FILETIME splits the 64-bit tick count into two 32-bit halves, so the high half is shifted
    // into the upper word before the low half is added.
    const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Ticks are 100 ns, so there are 10^7 per second; removing the 1601-to-1970 gap turns the
    // count into Unix seconds, which must lie between the two time() readings around the call.
    const uint64_t seconds = ticks / 10000000 - secondsFrom1601To1970;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(Win32Threads, SwitchToThreadReturns) {
    EXPECT_NE(SwitchToThread(), 0);
}

TEST(Win32Com, GuidsAreRandomWithVersionAndVariantBits) {
    GUID first{};
    GUID second{};
    ASSERT_EQ(CoCreateGuid(&first), S_OK);
    ASSERT_EQ(CoCreateGuid(&second), S_OK);
    EXPECT_NE(std::memcmp(&first, &second, sizeof first), 0);
    for (const GUID& guid : {first, second}) {
        // A version-4 GUID keeps 4 in the top four bits of Data3, and its variant puts the bit
        // pattern 10 in the top two bits of Data4[0].
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
    }
}

} // namespace
