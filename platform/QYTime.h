// The platform layer's timing tools on the performance counter: a timestamp that measures time
// since a mark, a stopwatch that sums running time across starts and stops, and the frame clock
// that turns measured time into the per-frame steps of a shard.
#pragma once

#include "runtime/KZObject.h"

#include <cstdint>

struct KZClass;

struct QYTimestamp {
    int64_t mark;      // a performance-counter value
    int64_t frequency; // counts per second
};

struct QYStopwatch {
    int64_t mark;
    int64_t frequency;
    double accumulated; // seconds
    bool running;
};

struct QYFrameClock {
    KZObject header;
    double maximumStep; // seconds
    double fixedStep;   // above 0: every step is exactly this
    QYTimestamp timer;  // the last measurement
    int64_t frameCount;
    double delta; // the last step, seconds
    double total; // the sum of the steps
};

// Frequency and mark = now.
void QYTimestampInit(QYTimestamp* timestamp);
void QYTimestampMark(QYTimestamp* timestamp);
// (second's mark - first's mark) / first's frequency.
double QYTimestampSecondsBetween(const QYTimestamp* first, const QYTimestamp* second);
double QYTimestampMillisecondsBetween(const QYTimestamp* first, const QYTimestamp* second);
// Time since the mark; with restart the mark moves to now.
double QYTimestampElapsedSeconds(QYTimestamp* timestamp, bool restart);
double QYTimestampElapsedMilliseconds(QYTimestamp* timestamp, bool restart);

// Stopped, with nothing accumulated.
void QYStopwatchInit(QYStopwatch* stopwatch);
// Nothing while running; otherwise runs from now, from 0 when reset is set, else from the
// accumulated time.
void QYStopwatchStart(QYStopwatch* stopwatch, bool reset);
// The accumulated seconds, brought up to now while running.
double QYStopwatchGetElapsed(QYStopwatch* stopwatch);
// Brings the accumulated time up to now and stops; answers it.
double QYStopwatchStop(QYStopwatch* stopwatch);

// The class "QYFrameClock", a KZObject without init or finalize; made once on first use.
KZClass* QYFrameClockClass();
// For a KZAlloc result: a maximum step at or below the double epsilon becomes 1.0 second; the
// timer starts now. NULL gives NULL.
QYFrameClock* QYFrameClockInit(void* clock, double maximumStep, double fixedStep);
// One frame: counts it, takes the fixed step (not scaled) or the measured time times scale,
// clamps that to the maximum step and adds it to the total.
void QYFrameClockUpdate(QYFrameClock* clock, double scale);
// The next measured step starts now. NULL is ignored.
void QYFrameClockRestart(QYFrameClock* clock);
// 0 for NULL.
int64_t QYFrameClockGetFrameCount(QYFrameClock* clock);
double QYFrameClockGetDelta(QYFrameClock* clock);
double QYFrameClockGetTotalTime(QYFrameClock* clock);
