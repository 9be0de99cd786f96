// The random generator's sequence, its ranges, dice and shuffles with the global and explicit
// states, and the one-dimensional noise.
#include "platform/QYEasing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

TEST(QYRandom, SequenceFromKnownStates) {
    int64_t state = 0;
    for (int32_t expected : {385, 391766289, 96465299, 1892169390}) {
        EXPECT_EQ(QYRandomWithState(&state), expected);
        EXPECT_EQ(state, expected); // the raw value is the new state
    }
    QYSetRandomSeed(0);
    EXPECT_EQ(QYRandom(), 385);
    EXPECT_EQ(QYRandomWithState(nullptr), 391766289); // NULL steps the global state
    QYSetRandomSeed(1);
    EXPECT_EQ(QYRandom(), 34485237);

    // Seeds are sign-extended, and any 64-bit state steps without overflow into 0 .. 2^31 − 1.
    EXPECT_EQ(QYRandomStateFromSeed(-1), -1);
    for (int64_t start : {int64_t(-1), INT64_MIN, INT64_MAX, int64_t(INT32_MIN)}) {
        int64_t s = start;
        const int32_t raw = QYRandomWithState(&s);
        EXPECT_GE(raw, 0) << start;
        EXPECT_EQ(s, raw) << start;
    }
}

TEST(QYRandom, IntegerRangesAndDice) {
    QYSetRandomSeed(42);
    for (int32_t expected : {1, 4, 3, 1, 1})
        EXPECT_EQ(QYRandomInt(1, 6), expected);

    int64_t state = 7;
    std::vector<int> seen(5);
    for (int i = 0; i < 500; i++) {
        EXPECT_EQ(QYRandomIntWithState(3, 3, &state), 3);
        const int32_t value = QYRandomIntWithState(-2, 2, &state);
        ASSERT_GE(value, -2);
        ASSERT_LE(value, 2);
        seen[value + 2]++;
        const int32_t any = QYRandomIntWithState(INT32_MIN, INT32_MAX, &state);
        (void)any;
    }
    for (int count : seen)
        EXPECT_GT(count, 0);

    // Answers that need no draw leave the state as it was.
    int64_t before = state;
    EXPECT_EQ(QYRandomIntWithState(5, 4, &state), 5);
    EXPECT_EQ(QYRollDice(0, 6, &state), 0);
    EXPECT_EQ(QYRollDice(3, 0, &state), 0);
    EXPECT_EQ(state, before);
    QYSetRandomSeed(9);
    EXPECT_EQ(QYRollDice(0, 6, nullptr), 0);
    int64_t fresh = QYRandomStateFromSeed(9);
    EXPECT_EQ(QYRandom(), QYRandomWithState(&fresh));

    // A roll of n dice is the sum of n draws from 1 .. sides.
    int64_t dice = 11, draws = 11;
    const int32_t rolled = QYRollDice(3, 6, &dice);
    int32_t sum = 0;
    for (int i = 0; i < 3; i++)
        sum += QYRandomIntWithState(1, 6, &draws);
    EXPECT_EQ(rolled, sum);
    EXPECT_EQ(dice, draws);
}

TEST(QYRandom, FloatAndDoubleRangesReachBothEnds) {
    // A state whose next raw value has its low 17 bits all set gives exactly the top of the range.
    int64_t start = 0;
    for (;; start++) {
        int64_t probe = start;
        if ((QYRandomWithState(&probe) & 0x1FFFF) == 0x1FFFF) break;
    }
    int64_t state = start;
    EXPECT_EQ(QYRandomFloatWithState(0, 1, &state), 1.0f);
    state = start;
    EXPECT_EQ(QYRandomFloatWithState(-3, 5, &state), 5.0f);

    int64_t s = 3;
    for (int i = 0; i < 1000; i++) {
        const float f = QYRandomFloatWithState(-2, 2, &s);
        ASSERT_GE(f, -2);
        ASSERT_LE(f, 2);
        const double d = QYRandomDoubleWithState(10, 20, &s);
        ASSERT_GE(d, 10);
        ASSERT_LE(d, 20);
    }
    QYSetRandomSeed(4);
    int64_t copy = QYRandomStateFromSeed(4);
    EXPECT_EQ(QYRandomFloat(0, 1), QYRandomFloatWithState(0, 1, &copy));
    EXPECT_EQ(QYRandomDouble(0, 1), QYRandomDoubleWithState(0, 1, &copy));
}

TEST(QYRandom, Shuffles) {
    int64_t state = 0;
    int32_t values[] = {0, 1, 2, 3, 4};
    QYShuffleInt32(values, 5, &state);
    EXPECT_EQ(std::vector<int32_t>(values, values + 5), (std::vector<int32_t>{0, 2, 4, 3, 1}));
    state = 0;
    int64_t wide[] = {0, 1, 2, 3, 4};
    QYShuffleInt64(wide, 5, &state);
    EXPECT_EQ(std::vector<int64_t>(wide, wide + 5), (std::vector<int64_t>{0, 2, 4, 3, 1}));

    // Counts below 2 draw nothing.
    state = 5;
    QYShuffleInt32(values, 1, &state);
    QYShuffleInt32(values, 0, &state);
    EXPECT_EQ(state, 5);

    std::vector<int32_t> many(1000);
    std::iota(many.begin(), many.end(), 0);
    QYShuffleInt32(many.data(), uint32_t(many.size()), &state);
    std::vector<int32_t> sorted = many;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 1000; i++)
        ASSERT_EQ(sorted[i], i);
    EXPECT_FALSE(std::is_sorted(many.begin(), many.end()));
}

TEST(QYNoise, HashSmoothingAndInterpolation) {
    const int32_t* row0 = QYNoiseOctaveTable[0];
    EXPECT_NEAR(QYNoiseHash(0, row0), -0.2817910, 1e-7);
    EXPECT_NEAR(QYNoiseHash(1, row0), -0.2263731, 1e-7);

    for (int32_t n : {-5, 0, 1, 1000, INT32_MAX, INT32_MIN}) {
        for (const int32_t* row : QYNoiseOctaveTable) {
            const double hash = QYNoiseHash(n, row);
            EXPECT_GT(hash, -1);
            EXPECT_LE(hash, 1);
            // The neighbours wrap round at the ends of int32.
            const int32_t before = n == INT32_MIN ? INT32_MAX : n - 1;
            const int32_t after = n == INT32_MAX ? INT32_MIN : n + 1;
            EXPECT_NEAR(QYNoiseSmoothed(n, row),
                        QYNoiseHash(n, row) / 2 + QYNoiseHash(before, row) / 4 + QYNoiseHash(after, row) / 4,
                        1e-12)
                << n;
        }
    }

    EXPECT_NEAR(QYNoise1D(3, row0), QYNoiseSmoothed(3, row0), 1e-12);
    EXPECT_NEAR(QYNoise1D(-3, row0), QYNoiseSmoothed(-3, row0), 1e-12);
    EXPECT_NEAR(QYNoise1D(3.5, row0), (QYNoiseSmoothed(3, row0) + QYNoiseSmoothed(4, row0)) / 2, 1e-12);
    EXPECT_NEAR(QYNoise1D(-3.5, row0), (QYNoiseSmoothed(-3, row0) + QYNoiseSmoothed(-2, row0)) / 2, 1e-12);
    EXPECT_TRUE(std::isnan(QYNoise1D(NAN, row0)));
    EXPECT_TRUE(std::isnan(QYNoise1D(INFINITY, row0)));
    // Beyond int32 the integer part wraps modulo 2^32.
    EXPECT_NEAR(QYNoise1D(4294967296.0 + 7.25, row0), QYNoise1D(7.25, row0), 1e-6);

    // Persistence 0 keeps the first octave alone; 1 adds every octave at full weight.
    EXPECT_DOUBLE_EQ(QYFractalNoise1D(2.3, 0), QYNoise1D(2.3, row0));
    double sum = 0;
    for (int k = 0; k < 6; k++)
        sum += QYNoise1D(2.3 * std::pow(2, k), QYNoiseOctaveTable[k]);
    EXPECT_NEAR(QYFractalNoise1D(2.3, 1), sum, 1e-12);
}

} // namespace
