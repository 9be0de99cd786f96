// The clock under the headless back end: the performance counter is virtual from the start, moves
// only when the test moves it, and drives the runtime's elapsed time; stopping the back end gives
// the real clock back.
#include "Win32TestWindows.h"

#include "runtime/KZTime.h"

#include <gtest/gtest.h>

namespace {

LONGLONG counterNow() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

TEST_F(HeadlessWindows, TheCounterMovesOnlyWhenTheTestAdvancesIt) {
    LARGE_INTEGER frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    EXPECT_EQ(counterNow(), 0);
    const HWND window = createTestWindow(0, 0, 100, 100);
    ShowWindow(window, SW_SHOWNORMAL);
    pumpMessages();
    EXPECT_EQ(counterNow(), 0);
    EXPECT_DOUBLE_EQ(KZGetElapsedTime(), 0.0);
    Win32AdvanceVirtualPerformanceCounter(1500000000);
    EXPECT_EQ(counterNow(), 1500000000);
    EXPECT_DOUBLE_EQ(KZGetElapsedTime(), 1.5);
    Win32EnableVirtualPerformanceCounter(250000000);
    EXPECT_DOUBLE_EQ(KZGetElapsedTime(), 0.25);
}

TEST(Win32Clock, StoppingTheHeadlessBackEndRestoresTheRealClock) {
    ASSERT_TRUE(Win32StartHeadlessBackEnd());
    EXPECT_FALSE(Win32StartHeadlessBackEnd());
    Win32StopBackEnd();
    const LONGLONG first = counterNow();
    EXPECT_GT(first, 0);
    EXPECT_GE(counterNow(), first);
}

} // namespace
