// The engine's random seed: the classic step, the draws from a fixed seed, and the seed stack.
#include "tests/support/RecordingApp.h"

#include "engine/foundation/PuxRandom.h"

#include <gtest/gtest.h>

namespace {

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        while (PuxRandomSeedStackCount() > 0)
            PuxRandomPopSeed();
        PuxRandomSetSeed(1);
    }
};

TEST_F(RandomTest, IntegerDrawsFollowTheClassicSequence) {
    // From seed 1 the 15-bit draws are the well-known sequence of the classic generator.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int32_t value : expected)
        EXPECT_EQ(PuxRandomInt(0, 32767), value);
}

TEST_F(RandomTest, OneDrawStepsTheSeedOnce) {
    PuxRandomInt(0, 9);
    EXPECT_EQ(PuxRandomSeed(), 2745024u);
}

TEST_F(RandomTest, IntegerDrawsUseSixteenBitsAndTheRange) {
    // The same seeds as above, whole 16 bits: 41, 51235, 6334.
    EXPECT_EQ(PuxRandomInt(100, 100), 100);
    EXPECT_EQ(PuxRandomInt(-5, 5), -5 + 51235 % 11);
    EXPECT_EQ(PuxRandomInt(0, 65535), 6334);
}

TEST_F(RandomTest, DegenerateRangesDoNotTrap) {
    // A range of 2^32 values keeps the draw whole; a reversed range wraps like the unsigned
    // arithmetic it is made of.
    EXPECT_EQ(PuxRandomInt(INT32_MIN, INT32_MAX), INT32_MIN + 41);
    EXPECT_EQ(PuxRandomInt(5, 4), 5 + 51235);
}

TEST_F(RandomTest, FloatDrawsTakeTwoStepsAnd31Bits) {
    EXPECT_EQ(PuxRandomFloat(0.0f, 1.0f), 0.001275078859180212f);
    EXPECT_EQ(PuxRandomFloat(0.0f, 1.0f), 0.193325936794281f);
    EXPECT_EQ(PuxRandomFloat(0.0f, 1.0f), 0.5849987864494324f);
    PuxRandomSetSeed(1);
    EXPECT_EQ(PuxRandomFloat(10.0f, 20.0f), 10.012750625610352f);
}

TEST_F(RandomTest, FloatDrawsStayBelowTheUpperBound) {
    // Seeds whose 31-bit draw rounds up to 1 in float arithmetic.
    for (uint32_t seed : {1506127434u, 326688671u, 3442217204u}) {
        PuxRandomSetSeed(seed);
        EXPECT_LT(PuxRandomFloat(0.0f, 1.0f), 1.0f) << seed;
        PuxRandomSetSeed(seed);
        EXPECT_LT(PuxRandomFloat(0.0f, 10.0f), 10.0f) << seed;
    }
}

TEST_F(RandomTest, PushAndPopRestoreTheSeed) {
    PuxRandomSetSeed(77);
    EXPECT_EQ(PuxRandomPushSeed(5), 5u);
    EXPECT_EQ(PuxRandomSeed(), 5u);
    PuxRandomInt(0, 1);
    PuxRandomPopSeed();
    EXPECT_EQ(PuxRandomSeed(), 77u);
    EXPECT_EQ(PuxRandomSeedStackCount(), 0);
}

TEST_F(RandomTest, PopWithoutPushRestoresTheOldestSlot) {
    PuxRandomSetSeed(10);
    PuxRandomPushSeed(11);
    PuxRandomPopSeed();
    PuxRandomSetSeed(12);
    PuxRandomPopSeed();
    EXPECT_EQ(PuxRandomSeed(), 10u);
    EXPECT_EQ(PuxRandomSeedStackCount(), 0);
}

TEST_F(RandomTest, SeventeenthPushIsRefusedWithAWarning) {
    RecordingApp app;
    for (uint32_t i = 0; i < 16; i++)
        PuxRandomPushSeed(100 + i);
    EXPECT_TRUE(app.warnings.empty());
    EXPECT_EQ(PuxRandomPushSeed(999), 999u);
    EXPECT_EQ(app.warnings.size(), 1u);
    EXPECT_TRUE(app.errors.empty());
    EXPECT_EQ(PuxRandomSeedStackCount(), 16);
    // The saved seeds are intact: the pops give them back newest first.
    for (uint32_t i = 16; i-- > 1;) {
        PuxRandomPopSeed();
        EXPECT_EQ(PuxRandomSeed(), 100 + i - 1);
    }
    PuxRandomPopSeed();
    EXPECT_EQ(PuxRandomSeed(), 1u);
}

TEST_F(RandomTest, SeedingFromTheClockSetsAndPushes) {
    uint32_t seeded = PuxRandomSeedFromTime();
    EXPECT_EQ(PuxRandomSeed(), seeded);
    uint32_t pushed = PuxRandomPushSeedFromTime();
    EXPECT_EQ(PuxRandomSeed(), pushed);
    PuxRandomPopSeed();
    EXPECT_EQ(PuxRandomSeed(), seeded);
}

} // namespace
