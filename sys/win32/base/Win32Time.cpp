// The performance counter and system time over the POSIX clocks. The virtual counter is two
// atomics, so a test thread may advance it while runtime threads read it.
#include "sys/win32/base/Win32Time.h"

#include <atomic>
#include <ctime>

namespace {

constexpr LONGLONG nanosecondsPerSecond = 1000000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG secondsFrom1601To1970 = 11644473600;

// Enable stores the start tick before it raises the flag, both with release order, and
// QueryPerformanceCounter loads the flag with acquire first. A reader that sees the flag on
// therefore also sees the start tick.
std::atomic<bool> virtualCounterOn{false};
std::atomic<LONGLONG> virtualCounterTicks{0};

} // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    lpFrequency->QuadPart = nanosecondsPerSecond;
    return 1;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (virtualCounterOn.load(std::memory_order_acquire)) {
        lpPerformanceCount->QuadPart = virtualCounterTicks.load(std::memory_order_acquire);
        return 1;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The frequency is 10^9, so one tick is one nanosecond: tv_sec 2 and tv_nsec 500 give
    // 2,000,000,500.
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
    return 1;
}

void GetSystemTimePreciseAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // FILETIME counts 100-nanosecond ticks from 1601. The seconds move by the epoch gap and are
    // multiplied by 10^7, then tv_nsec/100 is added: tv_sec 0 and tv_nsec 250 give
    // 116444736000000000 + 2.
    const uint64_t ticks = (static_cast<uint64_t>(now.tv_sec) + secondsFrom1601To1970) * 10000000u +
                           static_cast<uint64_t>(now.tv_nsec) / 100u;
    lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

void Win32EnableVirtualPerformanceCounter(LONGLONG startTicks) {
    virtualCounterTicks.store(startTicks, std::memory_order_release);
    virtualCounterOn.store(true, std::memory_order_release);
}

void Win32AdvanceVirtualPerformanceCounter(LONGLONG ticks) {
    virtualCounterTicks.fetch_add(ticks, std::memory_order_acq_rel);
}

// The tick count is left as it is; the next Enable overwrites it.
void Win32DisableVirtualPerformanceCounter() {
    virtualCounterOn.store(false, std::memory_order_release);
}
