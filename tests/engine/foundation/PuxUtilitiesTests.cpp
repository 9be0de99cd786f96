// The process-wide utilities: the MSB-first CRC-32, the 16-byte block tests and the profiler.
#include "engine/foundation/PuxProfiler.h"
#include "engine/foundation/PuxUtilities.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Splitting the nine digits into 4 and 5 and passing the first call's result as the second call's
// start must equal the one-call result, so the returned value can be used directly as the next
// start.
TEST(Crc32Test, MatchesTheCheckValueAndContinues) {
    const char* digits = "123456789";
    EXPECT_EQ(PuxCrc32(digits, 9, 0xFFFFFFFF), 0x0376E6E7u);
    // Continuing from the first part's result gives the result of the whole.
    EXPECT_EQ(PuxCrc32(digits + 4, 5, PuxCrc32(digits, 4, 0xFFFFFFFF)), 0x0376E6E7u);
    // A start of 0 gives a different result from 0xFFFFFFFF, so the start value is used as given
    // and not replaced.
    EXPECT_EQ(PuxCrc32(digits, 9, 0), 0x89A1897Fu);
}

// An empty piece returns 0 rather than the start value it was given, so chaining through a
// zero-length piece resets the running value to 0.
TEST(Crc32Test, EmptyInputGivesZeroNotTheStart) {
    EXPECT_EQ(PuxCrc32("x", 0, 0xFFFFFFFF), 0u);
    // A null buffer also returns 0, even when the length is nonzero.
    EXPECT_EQ(PuxCrc32(nullptr, 5, 0xFFFFFFFF), 0u);
}

TEST(Bytes16Test, ComparesAllSixteenBytes) {
    uint8_t a[16] = {};
    uint8_t b[16] = {};
    EXPECT_TRUE(PuxBytes16IsZero(a));
    EXPECT_TRUE(PuxBytes16Equal(a, b));
    // Only the last byte differs, so both tests must reach byte 15.
    b[15] = 1;
    EXPECT_FALSE(PuxBytes16Equal(a, b));
    EXPECT_FALSE(PuxBytes16IsZero(b));
    a[15] = 1;
    EXPECT_TRUE(PuxBytes16Equal(a, b));
}

TEST(ProfilerTest, SlotsAreNamedInOrder) {
    // Every call returns the same process-wide instance, and its slot names follow slot index
    // order.
    PuxProfiler* profiler = PuxGetProfiler();
    ASSERT_NE(profiler, nullptr);
    EXPECT_EQ(PuxGetProfiler(), profiler);
    const char* names[] = {"Rendering", "Display", "Scripts", "Updates", "Script GC", "Savegame"};
    for (int i = 0; i < PuxProfilerSlotCount; i++)
        EXPECT_STREQ(profiler->name[i], names[i]);
}

TEST(ProfilerTest, RecordingFillsARingOfSixteen) {
    PuxProfiler profiler;
    EXPECT_FALSE(profiler.active[PuxProfilerUpdates]);
    // Position moves before the write, so the first sample lands at index 1 and the slot becomes
    // active.
    profiler.record(PuxProfilerUpdates, 5.0f);
    EXPECT_TRUE(profiler.active[PuxProfilerUpdates]);
    EXPECT_EQ(profiler.position[PuxProfilerUpdates], 1);
    EXPECT_EQ(profiler.samples[PuxProfilerUpdates][1], 5.0f);
    // 1 + 15 = 16 records take the position from 1 through 15 and back to 0, so the 16th sample is
    // written at index 0.
    for (int i = 0; i < 15; i++)
        profiler.record(PuxProfilerUpdates, 1.0f);
    EXPECT_EQ(profiler.position[PuxProfilerUpdates], 0);
    EXPECT_EQ(profiler.samples[PuxProfilerUpdates][0], 1.0f);
    // Slots below 0 or at PuxProfilerSlotCount are ignored and mark no slot active.
    profiler.record(-1, 1.0f);
    profiler.record(PuxProfilerSlotCount, 1.0f);
    EXPECT_FALSE(profiler.active[PuxProfilerRendering]);
}

TEST(ProfilerTest, AverageKeepsTheLargestSumAsPeak) {
    PuxProfiler profiler;
    // Sixteen samples of 2.0 sum to 32, and 32 / 16 gives the average of 2.0.
    for (int i = 0; i < 16; i++)
        profiler.record(PuxProfilerRendering, 2.0f);
    EXPECT_EQ(PuxProfilerAverage(&profiler, PuxProfilerRendering), 2.0f);
    EXPECT_EQ(profiler.peak[PuxProfilerRendering], 32.0f);
    // Overwriting all 16 samples with 1.0 drops the sum to 16 and the average to 1.0, while peak
    // keeps the earlier 32.
    for (int i = 0; i < 16; i++)
        profiler.record(PuxProfilerRendering, 1.0f);
    EXPECT_EQ(PuxProfilerAverage(&profiler, PuxProfilerRendering), 1.0f);
    EXPECT_EQ(profiler.peak[PuxProfilerRendering], 32.0f);
    // Slot 6 is past the six named slots; it returns 0, as do a negative slot and a null profiler.
    EXPECT_EQ(PuxProfilerAverage(&profiler, 6), 0.0f);
    EXPECT_EQ(PuxProfilerAverage(&profiler, -1), 0.0f);
    EXPECT_EQ(PuxProfilerAverage(nullptr, 0), 0.0f);
}

} // namespace
