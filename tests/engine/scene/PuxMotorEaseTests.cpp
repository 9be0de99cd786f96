// The easing curves, the damped oscillation and the noise seed every motor draws at construction.
#include "engine/foundation/PuxRandom.h"
#include "engine/scene/PuxMotor.h"

#include <gtest/gtest.h>

namespace {

// Checks PuxMotorEase against worked values for each curve type, including clamping of the linear
// and unknown types. It also covers the damped oscillation helper, the noise curve's bounds across
// several seeds, and the noise seed a new motor takes from the shared random generator. EaseCase
// holds one curve type, time, start, end and expected value for the table test.
struct EaseCase {
    int32_t type;
    float t;
    float from;
    float to;
    float expected;
};

} // namespace

TEST(MotorEaseTest, CurvesGiveTheirValuesAtChosenTimes) {
    // Some worked values: OutQuad at 0.5 gives 1 - 0.5^2 = 0.75 of the span, and InOutCubic at
    // 0.25 gives 4 x 0.25^3 = 0.0625. Over 0..16, OutQuart gives 16 x (1 - 0.5^4) = 15 and InQuart
    // gives 16 x 0.5^4 = 1. SineWave at 0.75 drops one full span below the start, 2 - 2 = 0.
    const EaseCase cases[] = {
        {PuxEaseOutQuad, 0.5f, 0, 100, 75},
        {PuxEaseInQuad, 0.5f, 0, 100, 25},
        {PuxEaseInOutCubic, 0.5f, 0, 100, 50},
        {PuxEaseInOutCubic, 0.25f, 0, 100, 6.25f},
        {PuxEaseOutQuart, 0.5f, 0, 16, 15},
        {PuxEaseInQuart, 0.5f, 0, 16, 1},
        {PuxEasePunch, 0.125f, 1, 2, 1.5f},
        {PuxEasePunch, 0.25f, 1, 2, 2},
        {PuxEasePunch, 0.625f, 1, 2, 1.5f},
        {PuxEasePunch, 1, 1, 2, 1},
        {PuxEaseThereAndBack, 0.25f, 0, 10, 2.5f},
        {PuxEaseThereAndBack, 0.75f, 0, 10, 2.5f},
        {PuxEaseThereAndBack, 1, 0, 10, 0},
        {PuxEaseSineArc, 0.5f, 2, 4, 4},
        {PuxEaseSineWave, 0.75f, 2, 4, 0},
        {PuxEaseDamped, 0.4f, 0, 1, 0.601481f},
        // The linear types, and unknown ones, are clamped.
        {PuxEaseLinear, 0.25f, 0, 8, 2},
        {3, 1.5f, 0, 8, 8},
        {13, -1, 0, 8, 0},
        {0, 0.5f, 0, 8, 4},
        {-4, 0.5f, 0, 8, 4},
        {20, 0.5f, 0, 8, 4},
        {PuxEaseBezierPath, 2, 0, 8, 8},
        {PuxEaseWiggle, 0.5f, 0, 8, 4},
        {PuxEaseRenderPass, 0.5f, 0, 8, 4},
    };
    for (const EaseCase& c : cases) {
        EXPECT_NEAR(PuxMotorEase(c.type, c.t, c.from, c.to, 0), c.expected, 1e-5f)
            << "type " << c.type << " at " << c.t;
    }
}

TEST(MotorEaseTest, UnclampedCurvesApplyTheirFormulaOutsideTheRange) {
    // InQuad at 2 gives 2^2 = 4, and OutQuad at -1 gives 1 - (1 - (-1))^2 = -3.
    EXPECT_FLOAT_EQ(PuxMotorEase(PuxEaseInQuad, 2, 0, 1, 0), 4);
    EXPECT_FLOAT_EQ(PuxMotorEase(PuxEaseOutQuad, -1, 0, 1, 0), -3);
    // Clamped ones stop at their ends.
    EXPECT_FLOAT_EQ(PuxMotorEase(PuxEaseInQuart, 2, 0, 1, 0), 1);
    EXPECT_FLOAT_EQ(PuxMotorEase(PuxEaseOutQuart, -1, 0, 1, 0), 0);
}

TEST(MotorEaseTest, ArcsAndWavesEndWhereTheyStarted) {
    // At t = 1 each of these curves returns the start, 3, not the end, 9.
    EXPECT_NEAR(PuxMotorEase(PuxEaseSineArc, 1, 3, 9, 0), 3, 1e-5f);
    EXPECT_NEAR(PuxMotorEase(PuxEaseSineWave, 1, 3, 9, 0), 3, 1e-5f);
    EXPECT_FLOAT_EQ(PuxMotorEase(PuxEasePunch, 1, 3, 9, 0), 3);
    EXPECT_FLOAT_EQ(PuxMotorEase(PuxEaseThereAndBack, 1, 3, 9, 0), 3);
}

TEST(MotorEaseTest, DampedOscillationBouncesIntoItsEnd) {
    EXPECT_NEAR(PuxMotorDampedOscillation(-2.3f, 0.4f, 0, 1), 0.601481f, 1e-5f);
    // At t of 1 or more the helper returns the end exactly, and at t = 0 it returns the start.
    EXPECT_EQ(PuxMotorDampedOscillation(-2.3f, 1, 0, 1), 1.0f);
    EXPECT_EQ(PuxMotorDampedOscillation(-2.3f, 7, 2, 5), 5.0f);
    EXPECT_EQ(PuxMotorDampedOscillation(-2.3f, 0, 2, 5), 2.0f);
    // The fast form is damped harder: closer to the end at the same point of the wave.
    EXPECT_GT(PuxMotorEase(PuxEaseDampedFast, 0.4f, 0, 1, 0), PuxMotorEase(PuxEaseDamped, 0.4f, 0, 1, 0));
}

TEST(MotorEaseTest, NoiseCurveScalesTheLinearRiseByTheSeedsNoise) {
    // 0.5 + 0.5 x noise lies in [0, 1] for the bounded noise, so the curve stays under the line.
    for (int32_t seed : {0, 17, 500, 1000}) {
        // At t = 0.5 the line is at 50 of 100, so the noise value lands in 0..50. At t = 0 it is 0
        // whatever the seed.
        const float value = PuxMotorEase(PuxEaseNoise, 0.5f, 0, 100, seed);
        EXPECT_GE(value, 0) << seed;
        EXPECT_LE(value, 50) << seed;
        EXPECT_FLOAT_EQ(PuxMotorEase(PuxEaseNoise, 0, 0, 100, seed), 0) << seed;
    }
    EXPECT_NE(PuxMotorEase(PuxEaseNoise, 1, 0, 100, 3), PuxMotorEase(PuxEaseNoise, 1, 0, 100, 700));
}

TEST(MotorEaseTest, NewMotorDrawsItsNoiseSeedFromTheSharedGenerator) {
    const uint32_t saved = PuxRandomSeed();
    // Seed 0 makes the next generator state 2531011. The motor's seed is that state shifted right
    // by 16, which is 38, then taken modulo 1001, which is still 38.
    PuxRandomSetSeed(0);
    PuxMotor* first = PuxNewKept<PuxMotor>();
    EXPECT_EQ(first->noiseSeed, 38);
    EXPECT_EQ(PuxRandomSeed(), 2531011u);
    PuxMotor* second = PuxNewKept<PuxMotor>();
    EXPECT_EQ(second->noiseSeed, static_cast<int32_t>((PuxRandomSeed() >> 16) % 1001));
    PuxRelease(first);
    PuxRelease(second);
    // Restoring the saved seed leaves the shared generator as the test found it.
    PuxRandomSetSeed(saved);
}
