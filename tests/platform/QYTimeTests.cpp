// The timestamp, stopwatch and frame clock on the stand-in's virtual performance counter, which
// moves only when a test advances it: steps are exact, and no test waits on the wall clock.
#include "platform/QYTime.h"

#include "runtime/KZClassQueries.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/win32/base/Win32Time.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// The virtual counter's frequency, which the timestamp test checks; one second is 1,000,000,000
// ticks.
constexpr int64_t timeTicksPerSecond = 1000000000;

class TimeVirtualClock : public ::testing::Test {
protected:
    // Every test starts with the virtual counter at 5 seconds' worth of ticks; TearDown switches
    // it off again.
    void SetUp() override { Win32EnableVirtualPerformanceCounter(5 * timeTicksPerSecond); }
    void TearDown() override { Win32DisableVirtualPerformanceCounter(); }
    // Converts seconds to ticks, e.g. 0.04 becomes 40,000,000. Steps such as 0.25 or 1.5 give
    // exact doubles, so EXPECT_EQ holds; steps such as 0.04 need EXPECT_DOUBLE_EQ.
    static void advance(double seconds) {
        Win32AdvanceVirtualPerformanceCounter(static_cast<LONGLONG>(seconds * timeTicksPerSecond));
    }
};

// A frame clock object for the scope of a test.
class FrameClock {
public:
    // Releases the clock when it goes out of scope; copying is deleted so that the release happens
    // only once.
    FrameClock(double maximumStep, double fixedStep)
        : clock_(QYFrameClockInit(KZAlloc(QYFrameClockClass(), 0), maximumStep, fixedStep)) {}
    ~FrameClock() { KZRelease(clock_); }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;
    QYFrameClock* operator->() const { return clock_; }
    // Lets the wrapper be passed straight to the C functions.
    operator QYFrameClock*() const { return clock_; }

private:
    QYFrameClock* clock_;
};

using FrameClockTest = TimeVirtualClock;

TEST_F(FrameClockTest, IsAnObjectOfItsOwnClass) {
    FrameClock clock(0.1, 0);
    EXPECT_STREQ(KZStringGetCStringPtr(KZGetClassName(clock)), "QYFrameClock");
    EXPECT_EQ(QYFrameClockGetFrameCount(clock), 0);
    EXPECT_EQ(QYFrameClockGetDelta(clock), 0);
    EXPECT_EQ(QYFrameClockGetTotalTime(clock), 0);
}

TEST_F(FrameClockTest, AMaximumAtOrBelowEpsilonBecomesOneSecond) {
    const double maximums[] = {0, DBL_EPSILON, -3};
    for (double maximum : maximums) {
        SCOPED_TRACE(maximum);
        FrameClock clock(maximum, 0);
        // The 5 seconds exceed the one-second maximum, so the step is clamped to 1.0; the
        // following 0.5 stays as it is.
        advance(5);
        QYFrameClockUpdate(clock, 1);
        EXPECT_EQ(QYFrameClockGetDelta(clock), 1.0);
        advance(0.5);
        QYFrameClockUpdate(clock, 1);
        EXPECT_EQ(QYFrameClockGetDelta(clock), 0.5);
        EXPECT_EQ(QYFrameClockGetTotalTime(clock), 1.5);
    }
}

TEST_F(FrameClockTest, AFixedStepIsNotScaledButIsClamped) {
    FrameClock fixed(0.1, 1.0 / 60);
    advance(3);
    // The 3 seconds measured and the 0.5 scale are both ignored; each step is the fixed 1/60.
    QYFrameClockUpdate(fixed, 0.5);
    EXPECT_EQ(QYFrameClockGetDelta(fixed), 1.0 / 60);
    QYFrameClockUpdate(fixed, 0.5);
    EXPECT_EQ(QYFrameClockGetDelta(fixed), 1.0 / 60);
    EXPECT_EQ(QYFrameClockGetTotalTime(fixed), 2.0 / 60);
    EXPECT_EQ(QYFrameClockGetFrameCount(fixed), 2);

    FrameClock tooLong(0.1, 0.5);
    // The fixed step of 0.5 exceeds the 0.1 maximum and is clamped.
    QYFrameClockUpdate(tooLong, 1);
    EXPECT_EQ(QYFrameClockGetDelta(tooLong), 0.1);
}

TEST_F(FrameClockTest, AMeasuredStepIsScaledThenClampedThenSummed) {
    FrameClock clock(0.1, 0);
    advance(0.04);
    // 0.04 × 2 = 0.08, under the maximum; the next step of 2 seconds clamps to 0.1, so the total
    // is 0.18.
    QYFrameClockUpdate(clock, 2);
    EXPECT_DOUBLE_EQ(QYFrameClockGetDelta(clock), 0.08);
    advance(2);
    QYFrameClockUpdate(clock, 1);
    EXPECT_EQ(QYFrameClockGetDelta(clock), 0.1);
    EXPECT_DOUBLE_EQ(QYFrameClockGetTotalTime(clock), 0.18);
    EXPECT_EQ(QYFrameClockGetFrameCount(clock), 2);
}

TEST_F(FrameClockTest, RestartStartsTheNextStepNow) {
    FrameClock clock(1, 0);
    advance(0.5);
    // The 0.5 seconds before the restart are dropped from the next step.
    QYFrameClockRestart(clock);
    advance(0.25);
    QYFrameClockUpdate(clock, 1);
    EXPECT_EQ(QYFrameClockGetDelta(clock), 0.25);
    // Null clocks ignore updates and answer 0.
    QYFrameClockRestart(nullptr);
    QYFrameClockUpdate(nullptr, 1);
    EXPECT_EQ(QYFrameClockGetFrameCount(nullptr), 0);
    EXPECT_EQ(QYFrameClockGetTotalTime(nullptr), 0);
}

using StopwatchTest = TimeVirtualClock;

TEST_F(StopwatchTest, AccumulatesOnlyWhileRunning) {
    QYStopwatch watch;
    QYStopwatchInit(&watch);
    EXPECT_EQ(QYStopwatchGetElapsed(&watch), 0);
    QYStopwatchStart(&watch, true);
    advance(1);
    QYStopwatchStart(&watch, true); // already running: no reset
    EXPECT_EQ(QYStopwatchGetElapsed(&watch), 1.0);
    advance(0.5);
    // Stop answers the total of 1.0 + 0.5; after that, advancing the counter adds nothing and a
    // second stop answers the same total.
    EXPECT_EQ(QYStopwatchStop(&watch), 1.5);
    advance(5);
    EXPECT_EQ(QYStopwatchGetElapsed(&watch), 1.5);
    EXPECT_EQ(QYStopwatchGetElapsed(&watch), 1.5);
    EXPECT_EQ(QYStopwatchStop(&watch), 1.5);
}

TEST_F(StopwatchTest, StartWithResetBeginsAtZeroAndWithoutItContinues) {
    QYStopwatch watch;
    QYStopwatchInit(&watch);
    QYStopwatchStart(&watch, true);
    advance(2);
    QYStopwatchStop(&watch);
    // Starting without reset keeps the 2 seconds and adds the 0.25 that follows.
    QYStopwatchStart(&watch, false);
    advance(0.25);
    EXPECT_EQ(QYStopwatchStop(&watch), 2.25);
    QYStopwatchStart(&watch, true);
    EXPECT_EQ(QYStopwatchGetElapsed(&watch), 0);
    advance(0.25);
    EXPECT_EQ(QYStopwatchStop(&watch), 0.25);
}

// Records that were never initialised have no frequency: they count no time rather than
// dividing by zero, running or not.
TEST_F(StopwatchTest, ZeroedRecordsCountNoTime) {
    QYStopwatch watch{};
    QYStopwatchStart(&watch, false);
    advance(1);
    EXPECT_EQ(QYStopwatchGetElapsed(&watch), 0);
    EXPECT_EQ(QYStopwatchStop(&watch), 0);
    QYTimestamp stamp{};
    advance(1);
    EXPECT_EQ(QYTimestampElapsedSeconds(&stamp, true), 0);
    EXPECT_EQ(QYTimestampSecondsBetween(&stamp, &stamp), 0);
}

using TimestampTest = TimeVirtualClock;

TEST_F(TimestampTest, MeasuresSinceItsMark) {
    QYTimestamp first;
    QYTimestampInit(&first);
    EXPECT_EQ(first.frequency, timeTicksPerSecond);
    advance(1.5);
    QYTimestamp second;
    QYTimestampInit(&second);
    EXPECT_EQ(QYTimestampSecondsBetween(&first, &second), 1.5);
    EXPECT_EQ(QYTimestampMillisecondsBetween(&first, &second), 1500);
    // Reversing the order gives a negative result.
    EXPECT_EQ(QYTimestampMillisecondsBetween(&second, &first), -1500);

    EXPECT_EQ(QYTimestampElapsedSeconds(&first, false), 1.5);
    // Passing true re-marks the timestamp after reading, so the next read measures only the 0.25
    // that follows.
    EXPECT_EQ(QYTimestampElapsedMilliseconds(&first, true), 1500);
    advance(0.25);
    EXPECT_EQ(QYTimestampElapsedSeconds(&first, true), 0.25);
    // The previous call re-marked the timestamp, and passing false reads without moving the mark.
    EXPECT_EQ(QYTimestampElapsedSeconds(&first, false), 0);
    advance(0.125);
    QYTimestampMark(&second);
    EXPECT_EQ(QYTimestampElapsedMilliseconds(&second, false), 0);
    // first was last marked before the 0.125 advance, and second was just marked, hence 0.125.
    EXPECT_EQ(QYTimestampSecondsBetween(&first, &second), 0.125);
}

} // namespace
