// The clocks over the Win32 time calls. The counter frequency is read once; any thread may be
// the first and every thread stores the same value, so a relaxed atomic suffices.
#include "runtime/KZTime.h"

#include "sys/win32/base/Win32Time.h"

#include <atomic>
#include <cstdint>

namespace {

// 100-ns ticks from 1601-01-01 to 1970-01-01, and seconds from 1970-01-01 to 2001-01-01.
constexpr int64_t ticksFrom1601To1970 = 116444736000000000;
constexpr int64_t secondsFrom1970To2001 = 978307200;

std::atomic<int64_t> counterFrequency{0};

} // namespace

double KZTimeSinceReferenceDate() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
        ticksFrom1601To1970;
    return static_cast<double>(ticks / 10000000 - secondsFrom1970To2001) +
           static_cast<double>(ticks % 10000000) * 1e-7;
}

double KZGetElapsedTime() {
    int64_t frequency = counterFrequency.load(std::memory_order_relaxed);
    if (frequency == 0) {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        frequency = value.QuadPart;
        counterFrequency.store(frequency, std::memory_order_relaxed);
    }
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency);
}
