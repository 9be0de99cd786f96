// The performance counter and the precise system time. The counter runs in nanoseconds of
// CLOCK_MONOTONIC unless a test switches it to virtual time, which then moves only when told, so
// that one clock can drive the runtime and the platform layer in a test.
#pragma once

#include "sys/win32/base/Win32Types.h"

// Always 1,000,000,000 ticks per second; never fails.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
// Nanoseconds since an arbitrary origin, or the virtual time while it is on; never fails.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
// CLOCK_REALTIME as 100-nanosecond ticks since 1601-01-01 UTC.
void GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime);

// Stand-in controls, not Win32: switch the counter to virtual time starting at the given tick,
// move it forward, and go back to the real clock. Safe from any thread.
void Win32EnableVirtualPerformanceCounter(LONGLONG startTicks);
void Win32AdvanceVirtualPerformanceCounter(LONGLONG ticks);
void Win32DisableVirtualPerformanceCounter();
