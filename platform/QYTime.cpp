// The timing tools read QueryPerformanceCounter and nothing else: no allocation and no lock, so
// they suit every frame and every stage. Each record or clock belongs to one thread at a time.
#include "platform/QYTime.h"

#include "runtime/KZClass.h"
#include "sys/win32/base/Win32Time.h"

#include <cfloat>

namespace {

KZLazyClass frameClockClass;

// Raw performance-counter ticks; only differences between two readings carry meaning, once divided
// by the counter's frequency.
int64_t now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

int64_t frequency() {
    LARGE_INTEGER counts;
    QueryPerformanceFrequency(&counts);
    return counts.QuadPart;
}

// Running time since the mark joins the accumulated time, and the mark moves to now.
// A zeroed watch that was never initialised has no frequency and counts no time.
void accumulate(QYStopwatch* stopwatch) {
    const int64_t current = now();
    if (stopwatch->frequency != 0)
        stopwatch->accumulated +=
            static_cast<double>(current - stopwatch->mark) / static_cast<double>(stopwatch->frequency);
    stopwatch->mark = current;
}

} // namespace

// The frequency is stored with the mark, so a timestamp that was never initialised keeps frequency
// 0 and every measurement from it answers 0.
void QYTimestampInit(QYTimestamp* timestamp) {
    if (timestamp == nullptr) return;
    timestamp->frequency = frequency();
    timestamp->mark = now();
}

void QYTimestampMark(QYTimestamp* timestamp) {
    if (timestamp != nullptr) timestamp->mark = now();
}

// Uses the first timestamp's frequency, and the answer is negative when the second mark is
// earlier.
double QYTimestampSecondsBetween(const QYTimestamp* first, const QYTimestamp* second) {
    if (first == nullptr || second == nullptr || first->frequency == 0) return 0;
    return static_cast<double>(second->mark - first->mark) / static_cast<double>(first->frequency);
}

double QYTimestampMillisecondsBetween(const QYTimestamp* first, const QYTimestamp* second) {
    return QYTimestampSecondsBetween(first, second) * 1000.0;
}

// With restart, the mark moves to the very reading that was measured, so back-to-back calls lose
// no time between them.
double QYTimestampElapsedSeconds(QYTimestamp* timestamp, bool restart) {
    if (timestamp == nullptr || timestamp->frequency == 0) return 0;
    const int64_t current = now();
    const double seconds =
        static_cast<double>(current - timestamp->mark) / static_cast<double>(timestamp->frequency);
    if (restart) timestamp->mark = current;
    return seconds;
}

double QYTimestampElapsedMilliseconds(QYTimestamp* timestamp, bool restart) {
    if (timestamp == nullptr || timestamp->frequency == 0) return 0;
    const int64_t current = now();
    // Scales by 1000 before dividing instead of converting the seconds result.
    const double milliseconds =
        static_cast<double>(current - timestamp->mark) * 1000.0 / static_cast<double>(timestamp->frequency);
    if (restart) timestamp->mark = current;
    return milliseconds;
}

void QYStopwatchInit(QYStopwatch* stopwatch) {
    if (stopwatch == nullptr) return;
    stopwatch->frequency = frequency();
    stopwatch->mark = now();
    stopwatch->accumulated = 0;
    stopwatch->running = false;
}

// Starting a watch that is already running does nothing, so it neither resets nor moves the mark;
// without reset, a stopped watch resumes adding to its total.
void QYStopwatchStart(QYStopwatch* stopwatch, bool reset) {
    if (stopwatch == nullptr || stopwatch->running) return;
    stopwatch->mark = now();
    if (reset) stopwatch->accumulated = 0;
    stopwatch->running = true;
}

// On a running watch the running time is folded into the total and the mark moves, so the answer
// covers everything up to now and the watch keeps running.
double QYStopwatchGetElapsed(QYStopwatch* stopwatch) {
    if (stopwatch == nullptr) return 0;
    if (stopwatch->running) accumulate(stopwatch);
    return stopwatch->accumulated;
}

double QYStopwatchStop(QYStopwatch* stopwatch) {
    if (stopwatch == nullptr) return 0;
    if (stopwatch->running) {
        accumulate(stopwatch);
        stopwatch->running = false;
    }
    return stopwatch->accumulated;
}

KZClass* QYFrameClockClass() {
    static const KZClassDefinition definition{"QYFrameClock", KZObjectClass, sizeof(QYFrameClock), 0, nullptr,
                                              nullptr,        nullptr};
    return KZGetLazyClass(&frameClockClass, definition);
}

// A maximum step at or below DBL_EPSILON becomes 1.0 (for example 0 gives 1.0); a fixed step of 0
// or less means measured steps.
QYFrameClock* QYFrameClockInit(void* object, double maximumStep, double fixedStep) {
    auto* clock = static_cast<QYFrameClock*>(object);
    if (clock == nullptr) return nullptr;
    clock->maximumStep = maximumStep > DBL_EPSILON ? maximumStep : 1.0;
    clock->fixedStep = fixedStep;
    QYTimestampInit(&clock->timer);
    clock->frameCount = 0;
    clock->delta = 0;
    clock->total = 0;
    return clock;
}

// A fixed step ignores both scale and timer; a measured step restarts the timer and is scaled.
// Either is then clamped: 0.25 s measured at scale 2 gives 0.5, cut to a maximum of 0.1.
void QYFrameClockUpdate(QYFrameClock* clock, double scale) {
    if (clock == nullptr) return;
    clock->frameCount++;
    double delta =
        clock->fixedStep > 0 ? clock->fixedStep : QYTimestampElapsedSeconds(&clock->timer, true) * scale;
    if (delta > clock->maximumStep) delta = clock->maximumStep;
    clock->delta = delta;
    clock->total += delta;
}

// Time before this call is left out of the next measured step.
void QYFrameClockRestart(QYFrameClock* clock) {
    if (clock != nullptr) QYTimestampMark(&clock->timer);
}

int64_t QYFrameClockGetFrameCount(QYFrameClock* clock) {
    return clock != nullptr ? clock->frameCount : 0;
}

double QYFrameClockGetDelta(QYFrameClock* clock) {
    return clock != nullptr ? clock->delta : 0;
}

double QYFrameClockGetTotalTime(QYFrameClock* clock) {
    return clock != nullptr ? clock->total : 0;
}
