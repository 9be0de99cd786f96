// Value noise: the reference values, the lattice's wrap-around at the ends of the 32-bit range
// (where signed arithmetic would overflow), and positions that are not numbers.
#include "engine/graphics/PuxNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(NoiseTest, ReferenceValues) {
    EXPECT_NEAR(PuxNoise1D(0.0, 0.5), 0.0441827, 1e-6);
    EXPECT_NEAR(PuxNoise1D(0.5, 0.5), -0.0694822, 1e-6);
}

TEST(NoiseTest, LatticePointsGiveTheWeightedHashes) {
    // At x = 0 every octave sits on lattice point 0 with blend weight 0.
    double expected = 0.0;
    double amplitude = 1.0;
    for (int octave = 0; octave < 6; ++octave) {
        expected += PuxNoiseHash(0, octave) * amplitude;
        amplitude *= 0.25;
    }
    EXPECT_DOUBLE_EQ(PuxNoise1D(0.0, 0.25), expected);
    EXPECT_DOUBLE_EQ(PuxNoise1D(0.0, 0.0), PuxNoiseHash(0, 0));
}

TEST(NoiseTest, ValuesStayWithinTheOctaveSum) {
    // Each lattice value lies in [-1, 1], so six octaves at persistence 0.5 stay within 1.96875.
    for (double x = -50.0; x < 50.0; x += 0.37) {
        const double value = PuxNoise1D(x, 0.5);
        EXPECT_LE(std::fabs(value), 1.96875) << x;
    }
}

TEST(NoiseTest, HashWrapsAtTheEndsOfTheLattice) {
    const int32_t top = std::numeric_limits<int32_t>::max();
    const int32_t bottom = std::numeric_limits<int32_t>::min();
    for (int octave = 0; octave < 6; ++octave) {
        const double atTop = PuxNoiseHash(top, octave);
        const double atBottom = PuxNoiseHash(bottom, octave);
        EXPECT_GE(atTop, -1.0);
        EXPECT_LE(atTop, 1.0);
        EXPECT_GE(atBottom, -1.0);
        EXPECT_LE(atBottom, 1.0);
    }
    // Far positions reduce onto the lattice instead of overflowing a conversion.
    EXPECT_TRUE(std::isfinite(PuxNoise1D(1e300, 0.5)));
    EXPECT_TRUE(std::isfinite(PuxNoise1D(-3e9, 0.5)));
    EXPECT_DOUBLE_EQ(PuxNoise1D(4294967296.0, 0.5), PuxNoise1D(0.0, 0.5));
}

TEST(NoiseTest, PositionsThatAreNotNumbersGiveZero) {
    EXPECT_EQ(PuxNoise1D(std::numeric_limits<double>::quiet_NaN(), 0.5), 0.0);
    EXPECT_EQ(PuxNoise1D(std::numeric_limits<double>::infinity(), 0.5), 0.0);
}

} // namespace
