// The easing curves by name in both precisions, the curve helpers (split, bounce, remaps,
// Catmull–Rom, approach, wrapping interpolation), comparisons, rounding, roots, powers of two,
// unique identifiers and the choice of a size by aspect ratio.
#include "platform/QYEasing.h"
#include "platform/QYVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fourteen curve names in alphabetical order; the every-curve checks and the name round trip
// run over this list.
const char* const kCurveNames[] = {
    "Acceleration", "Cosine",    "CosineIn",      "CosineOut", "Deceleration", "Discrete", "EaseIn",
    "EaseInBack",   "EaseInOut", "EaseInOutBack", "EaseOut",   "EaseOutBack",  "Linear",   "Parabolic",
};

// A curve name, an input and the value the curve must give there.
struct CurvePoint {
    const char* name;
    double t;
    double expected;
};

TEST(QYEasing, CurvesByNameGiveTheirValuesInBothPrecisions) {
    // Worked values: EaseIn gives 0.125 at 0.5, as t³ would; EaseOut gives 1 − 0.8³ = 0.488 at
    // 0.2; EaseInOut gives 4 × 0.25³ = 0.0625 at 0.25; Acceleration and Deceleration give 0.5² and
    // 1 − 0.5²; CosineOut gives sin(π/4) at 0.5.
    const CurvePoint points[] = {
        {"Linear", 0.3, 0.3},
        {"Discrete", 0.5, 1},
        {"Discrete", 0.49, 0},
        {"Cosine", 0.5, 0.5},
        {"CosineIn", 0, 1},
        {"CosineIn", 1, 0},
        {"CosineOut", 0.5, std::sqrt(0.5)},
        {"Acceleration", 0.5, 0.25},
        {"Deceleration", 0.5, 0.75},
        {"Parabolic", 0.5, 1},
        {"Parabolic", 0, 0},
        {"Parabolic", 1, 0},
        {"EaseIn", 0.5, 0.125},
        {"EaseOut", 0.5, 0.875},
        {"EaseOut", 0.2, 0.488},
        {"EaseInOut", 0.25, 0.0625},
        {"EaseInOut", 0.75, 0.9375},
        {"EaseInBack", 0.5, -0.025},
        {"EaseOutBack", 0.5, 1.025},
        {"EaseInOutBack", 0.25, -0.0125},
        {"EaseInOutBack", 0.75, 1.0125},
    };
    // Each point is checked on the double curve to 1e-12 and on the float curve to 1e-6.
    for (const CurvePoint& point : points) {
        EXPECT_NEAR(QYEasingCurveByName(point.name)(point.t), point.expected, 1e-12)
            << point.name << " " << point.t;
        EXPECT_NEAR(QYEasingCurveByNameFloat(point.name)(static_cast<float>(point.t)), point.expected, 1e-6)
            << point.name << " " << point.t;
    }
    // Every curve but the two noted ones runs from 0 to 1.
    for (const char* name : kCurveNames) {
        // CosineIn runs from 1 to 0 and Parabolic starts and ends at 0, as the points above show,
        // so both are left out of the 0-to-1 check.
        const std::string curve = name;
        if (curve == "CosineIn" || curve == "Parabolic") continue;
        EXPECT_NEAR(QYEasingCurveByName(name)(0), 0, 1e-12) << name;
        EXPECT_NEAR(QYEasingCurveByName(name)(1), 1, 1e-12) << name;
        EXPECT_NEAR(QYEasingCurveByNameFloat(name)(0), 0, 1e-6) << name;
        EXPECT_NEAR(QYEasingCurveByNameFloat(name)(1), 1, 1e-6) << name;
    }
}

TEST(QYEasing, LookupIsExactAndMissesGiveLinear) {
    for (const char* name : kCurveNames) {
        // Each name maps to a curve whose name maps back to it, in both precisions.
        EXPECT_STREQ(QYEasingCurveGetName(QYEasingCurveByName(name)), name);
        EXPECT_STREQ(QYEasingCurveGetName(QYEasingCurveByNameFloat(name)), name);
    }
    EXPECT_EQ(QYEasingCurveByName("EaseInBack"), &QYEasingEaseInBack);
    // Lookup is case-sensitive; an unknown name or null gives Linear in the precision asked for.
    EXPECT_EQ(QYEasingCurveByName("easeinback"), &QYEasingLinear);
    EXPECT_EQ(QYEasingCurveByNameFloat("Bounce"), &QYEasingLinearf);
    EXPECT_EQ(QYEasingCurveByName(nullptr), &QYEasingLinear);
    EXPECT_STREQ(QYEasingCurveGetName(QYEasingLinearf), "Linear");
    // A captureless lambda converts to a curve pointer but is not one of the named curves, so it
    // has no name.
    QYEasingCurve notACurve = [](double t) { return t; };
    EXPECT_EQ(QYEasingCurveGetName(notACurve), nullptr);
}

TEST(QYEasing, SplitAndBounce) {
    // Split at 0.5: 0.75 lies in the second half at local 0.5, Acceleration gives 0.25 there, and
    // 0.5 + 0.5 × 0.25 = 0.625; 0.25 in the first half gives 0.5 × 0.25 = 0.125.
    EXPECT_DOUBLE_EQ(QYEasingSplit(0.75, QYEasingLinear, QYEasingAcceleration, 0.5), 0.625);
    EXPECT_DOUBLE_EQ(QYEasingSplit(0.25, QYEasingAcceleration, QYEasingLinear, 0.5), 0.125);
    EXPECT_FLOAT_EQ(QYEasingSplitf(0.75f, QYEasingLinearf, QYEasingAccelerationf, 0.5f), 0.625f);

    // Two dips over the last 0.2 of the run, half deep: a straight rise to 1 at 0.8, the deepest
    // point of the first dip at 0.9 (sin(u² · 2π) = 1 at u = 0.5), back at 1 at the end.
    const double points[][2] = {{0.4, 0.5}, {0.8, 1}, {0.9, 0.75}, {1, 1}};
    for (const auto& point : points) {
        // Checked in double to 1e-12 and in float to 1e-5.
        EXPECT_NEAR(QYEaseBounce(point[0], 2, 0.1, 0.5), point[1], 1e-12) << point[0];
        EXPECT_NEAR(QYEaseBouncef(static_cast<float>(point[0]), 2, 0.1f, 0.5f), point[1], 1e-5) << point[0];
    }
}

TEST(QYEasing, RemapsClampIntoTheRange) {
    struct Case {
        double x, x0, x1;
        double linear; // y from 100 to 200
    };
    // 5 of 0..10 is halfway, which gives 150; values past either end clamp to 100 or 200.
    const Case cases[] = {
        {5, 0, 10, 150},
        {-1, 0, 10, 100},
        {11, 0, 10, 200},
        // A range of zero width: 0/0 at x0 is NaN, which fmin turns into 1.
        {3, 3, 3, 200},
        {4, 3, 3, 200},
        {2, 3, 3, 100},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(QYRemapLinear(c.x, c.x0, c.x1, 100, 200), c.linear) << c.x;
        EXPECT_FLOAT_EQ(QYRemapLinearf(float(c.x), float(c.x0), float(c.x1), 100, 200), float(c.linear))
            << c.x;
    }
    // The cosine remap eases: a quarter of the way, at 2.5, gives 1 − cos(π/4) = 1 − √0.5 of the
    // 0..2 range, and the middle gives 1.
    EXPECT_NEAR(QYRemapCosine(5, 0, 10, 0, 2), 1, 1e-12);
    EXPECT_NEAR(QYRemapCosine(2.5, 0, 10, 0, 2), 1 - std::sqrt(0.5), 1e-12);
    // Cosine3: y0 → y1 over the first half, y1 → y2 over the second.
    const double cosine3[][2] = {
        {0, 0}, {2.5, 1 - std::sqrt(0.5)}, {5, 1}, {7.5, 1 + 2 * std::sqrt(0.5)}, {10, 3}};
    for (const auto& point : cosine3) {
        EXPECT_NEAR(QYRemapCosine3(point[0], 0, 10, 0, 1, 3), point[1], 1e-12) << point[0];
        EXPECT_NEAR(QYRemapCosine3f(float(point[0]), 0, 10, 0, 1, 3), point[1], 1e-5) << point[0];
    }
    // At x = 5 the curve parameter is 0.5, and controls 0, 1, 0 give 2 × 0.5 × 0.5 × 1 = 0.5.
    EXPECT_DOUBLE_EQ(QYRemapQuadraticBezier(5, 0, 10, 0, 1, 0), 0.5);
    // An x past either end clamps: 20 gives the last control, 4, and -5 the first, 1.
    EXPECT_DOUBLE_EQ(QYRemapCubicBezier(20, 0, 10, 1, 2, 3, 4), 4);
    EXPECT_FLOAT_EQ(QYRemapCubicBezierf(-5, 0, 10, 1, 2, 3, 4), 1);
    // Evenly spaced controls make the curves straight: 0, 1, 2 at 0.25 give 0.5, and 0, 1, 2, 3 at
    // 0.5 give 1.5.
    EXPECT_DOUBLE_EQ(QYQuadraticBezier(0, 1, 2, 0.25), 0.5);
    EXPECT_FLOAT_EQ(QYCubicBezierf(0, 1, 2, 3, 0.5f), 1.5f);
}

TEST(QYEasing, CatmullRomPassesThroughItsValues) {
    // The curve meets 0, 1 and 2 at t = 0, 0.5 and 1 but bends between them: it gives 0.4375 at
    // 0.25, where a straight line would give 0.5.
    const double points[][2] = {{0, 0}, {0.25, 0.4375}, {0.5, 1}, {0.75, 1.5625}, {1, 2}};
    for (const auto& point : points) {
        EXPECT_DOUBLE_EQ(QYCatmullRom3(0, 1, 2, point[0]), point[1]) << point[0];
        EXPECT_FLOAT_EQ(QYCatmullRom3f(0, 1, 2, float(point[0])), float(point[1])) << point[0];
    }
    // Just below 0.5 it is still 1, so the two halves meet without a jump.
    EXPECT_NEAR(QYCatmullRom3(0, 1, 2, std::nextafter(0.5, 0.0)), 1, 1e-12);

    const double values[] = {5, -1, 4, 2};
    // QYCatmullRom4 meets its four values at thirds of the run.
    const double at[] = {0, 1.0 / 3.0, 2.0 / 3.0, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(QYCatmullRom4(5, -1, 4, 2, at[i]), values[i], 1e-12) << i;
        EXPECT_NEAR(QYCatmullRom4f(5, -1, 4, 2, float(at[i])), values[i], 1e-5) << i;
    }
}

TEST(QYEasing, Approach) {
    // The factor is rate × dt = 2 × 0.25 = 0.5, so the value moves half of the 10 still to go.
    EXPECT_DOUBLE_EQ(QYApproach(0, 10, 2, 0.25), 5);
    EXPECT_DOUBLE_EQ(QYApproach(0, 10, 10, 1), 10); // the factor stops at 1
    // A factor of −1 moves away from the target: 10 + (−1) × (0 − 10) = 20.
    EXPECT_FLOAT_EQ(QYApproachf(10, 0, -1, 1), 20); // but has no lower bound

    struct Case {
        const char* what;
        double position, velocity, target, dt, maxAcceleration, responseTime;
        double expectedPosition, expectedVelocity;
    };
    // Where the speed changes, the new position is the old one plus dt times the mean of the old
    // and new speeds: braking from 10 to 8 gives 9, and speeding from 0 to 5 (the 10 to go over
    // the response time of 2) gives 2.5.
    const Case cases[] = {
        {"in reach: land and stop", 0, 0, 1, 1, 4, 1, 1, 0},
        {"too fast toward it: brake", 0, 10, 5, 1, 2, 1, 9, 8},
        {"too fast toward it, going down", 0, -10, -5, 1, 2, 1, -9, -8},
        {"far: aim to arrive in time, unbounded", 0, 0, 10, 1, 2, 2, 2.5, 5},
        {"already there, moving away", 5, 10, 5, 1, 1, 1, 5, -10},
    };
    for (const Case& c : cases) {
        double velocity = -1;
        EXPECT_DOUBLE_EQ(QYApproachTarget(c.position, c.velocity, c.target, c.dt, c.maxAcceleration,
                                          c.responseTime, &velocity),
                         c.expectedPosition)
            << c.what;
        EXPECT_DOUBLE_EQ(velocity, c.expectedVelocity) << c.what;
        float velocityf = -1;
        EXPECT_FLOAT_EQ(QYApproachTargetf(float(c.position), float(c.velocity), float(c.target), float(c.dt),
                                          float(c.maxAcceleration), float(c.responseTime), &velocityf),
                        float(c.expectedPosition))
            << c.what;
        EXPECT_FLOAT_EQ(velocityf, float(c.expectedVelocity)) << c.what;
    }
    // The velocity out-pointer may be null.
    EXPECT_DOUBLE_EQ(QYApproachTarget(0, 0, 1, 1, 4, 1, nullptr), 1);
}

TEST(QYEasing, LerpWrappedTakesTheShorterWay) {
    struct Case {
        double from, to, low, high, t, expected;
    };
    // From 350 to 10 the short way is +20 through 360: a quarter of it is 355, halfway is 360
    // itself and three quarters is 5.
    const Case cases[] = {
        {350, 10, 0, 360, 0.25, 355},    {350, 10, 0, 360, 0.5, 360}, // reduced only above high
        {350, 10, 0, 360, 0.75, 5},      {10, 350, 0, 360, 0.5, 0},
        {10, 350, 0, 360, 0.75, 355},    {0, 180, 0, 360, 0.5, 270}, // a tie goes through the wrap
        {90, 100, 0, 360, 0.5, 95},      {-170, 170, -180, 180, 0.25, -175},
        {720 + 90, -270, 0, 360, 0, 90}, // both ends are reduced into the range first
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(QYLerpWrapped(c.from, c.to, c.low, c.high, c.t), c.expected, 1e-9)
            << c.from << "→" << c.to;
        EXPECT_NEAR(QYLerpWrappedf(float(c.from), float(c.to), float(c.low), float(c.high), float(c.t)),
                    c.expected, 1e-4)
            << c.from << "→" << c.to;
    }
}

TEST(QYEasing, NearlyEqualIsStrict) {
    // The test is strictly less than the tolerance: a difference equal to it is not near, and NaN
    // is never near itself.
    EXPECT_TRUE(QYDoubleNearlyEqual(0, 0.25, 0.5));
    EXPECT_FALSE(QYDoubleNearlyEqual(0, 0.5, 0.5));
    EXPECT_FALSE(QYFloatNearlyEqual(NAN, NAN, 1));
    EXPECT_TRUE(QYFloatNearlyEqual(1, 1 + 1e-8f, 1.1920929e-7f));

    const float a[] = {1, 2, 3};
    const float b[] = {1, 2.25f, 3};
    // Arrays compare element by element up to the given count: 2 and 2.25 differ by exactly 0.25,
    // which fails at tolerance 0.25 but passes when only the first element is counted.
    EXPECT_TRUE(QYFloatArraysNearlyEqual(a, b, 3, 0.5f));
    EXPECT_FALSE(QYFloatArraysNearlyEqual(a, b, 3, 0.25f));
    EXPECT_TRUE(QYFloatArraysNearlyEqual(a, b, 1, 0.25f));
    // Two nulls of count 0 are equal; a null against a real array is not.
    EXPECT_TRUE(QYFloatArraysNearlyEqual(nullptr, nullptr, 0, 0));
    EXPECT_FALSE(QYFloatArraysNearlyEqual(a, nullptr, 3, 1));
    const double c[] = {1, NAN};
    // The NaN only counts when the count reaches it.
    EXPECT_FALSE(QYDoubleArraysNearlyEqual(c, c, 2, 1));
    EXPECT_TRUE(QYDoubleArraysNearlyEqual(c, c, 1, 1e-300));
}

TEST(QYEasing, RoundToMultipleRoundsHalvesAwayFromZero) {
    // Halves go away from zero; 7 by 5 gives 5 and 7.5 gives 10; a multiple of 0, below 0 or NaN
    // returns the value as it is.
    const double cases[][3] = {
        {-2.5, 1, -3}, {2.5, 1, 3},    {2.4, 1, 2},       {-2.4, 1, -2}, {-2.6, 1, -3},  {7, 5, 5},
        {7.5, 5, 10},  {-7.5, 5, -10}, {0.3, 0.25, 0.25}, {1.7, 0, 1.7}, {1.7, -1, 1.7}, {1.7, NAN, 1.7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QYRoundToMultiple(c[0], c[1]), c[2]) << c[0] << " by " << c[1];
}

TEST(QYEasing, SolveQuadratic) {
    struct Case {
        double a, b, c;
        int roots;
        double root1, root2;
    };
    // Two roots come larger first, (3 + 1) / 2 = 2 and then 1; a linear equation and a double root
    // each count as one root and write it to both outputs; no real root writes nothing.
    const Case cases[] = {
        {1, -3, 2, 2, 2, 1},
        {0, 2, -4, 1, 2, 2},
        {1, 0, 1, 0, 0, 0},
        {1, 2, 1, 1, -1, -1},
        {0, 0, 5, 0, 0, 0},
        // NaN coefficients count as zero.
        {NAN, 2, -4, 1, 2, 2},
        {NAN, NAN, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double root1 = 99, root2 = 99;
        ASSERT_EQ(QYSolveQuadratic(c.a, c.b, c.c, &root1, &root2), c.roots)
            << c.a << " " << c.b << " " << c.c;
        float root1f = 99, root2f = 99;
        ASSERT_EQ(QYSolveQuadraticf(float(c.a), float(c.b), float(c.c), &root1f, &root2f), c.roots);
        if (c.roots == 0) {
            EXPECT_EQ(root1, 99); // nothing written
            continue;
        }
        EXPECT_DOUBLE_EQ(root1, c.root1);
        EXPECT_DOUBLE_EQ(root2, c.root2);
        EXPECT_FLOAT_EQ(root1f, float(c.root1));
        EXPECT_FLOAT_EQ(root2f, float(c.root2));
    }
    // Both outputs may be null, and the count is still returned.
    EXPECT_EQ(QYSolveQuadratic(1, -3, 2, nullptr, nullptr), 2);
}

TEST(QYEasing, NextPowerOfTwo) {
    const uint64_t top = uint64_t(1) << 63;
    // 0 maps to 0 and powers of two map to themselves; above 2^63 no larger power fits in 64 bits,
    // so the value comes back unchanged.
    const uint64_t cases[][2] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {5, 8},
        {64, 64},
        {65, 128},
        {top - 1, top},
        {top, top},
        {top + 1, top + 1},
        {UINT64_MAX, UINT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QYNextPowerOfTwo(c[0]), c[1]) << c[0];
}

// The only test that draws identifiers, so the first draw in the process is its first.
TEST(QYEasing, UniqueIdentifiersStartAbove0x40000000AndNeverRepeat) {
    // The first two draws are 0x40000001 and 0x40000002.
    EXPECT_EQ(QYNextUniqueID(), 0x40000001u);
    EXPECT_EQ(QYNextUniqueID(), 0x40000002u);
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        threads.emplace_back([&drawn, i] {
            for (int k = 0; k < kEach; k++)
                drawn[i].push_back(QYNextUniqueID());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> all;
    for (const auto& list : drawn)
        all.insert(list.begin(), list.end());
    // 8000 distinct values whose least and greatest span exactly 8000 means the threads drew every
    // value in that range once, with no gap and no repeat.
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
    EXPECT_EQ(*all.begin(), 0x40000003u);
    EXPECT_EQ(*all.rbegin(), 0x40000002u + kThreads * kEach);
}

TEST(QYEasing, Size2FindBestMatchPrefersTheRatioThenTheHeight) {
    // The target's ratio is 16:9.
    const Size2 target = {1280, 720};
    struct Case {
        const char* what;
        std::vector<Size2> sizes;
        uint32_t expected;
    };
    // The answer is an index, and when no size can be chosen it equals the count: with no sizes,
    // only zero heights, a negative height, or a target whose ratio is NaN. With 2560 × 1440
    // against 1024 × 768, the ratio wins over the nearer height.
    const Case cases[] = {
        {"same ratio, smallest height not below", {{1024, 768}, {1920, 1080}, {1280, 720}}, 2},
        {"same ratio, the next height up", {{1920, 1080}, {2560, 1440}}, 0},
        {"all too small: the largest", {{640, 360}, {960, 540}}, 1},
        {"ratio before height", {{1024, 768}, {2560, 1440}}, 1},
        {"no exact ratio: the nearest", {{1280, 1024}, {1024, 768}}, 1},
        {"ties: the first", {{1280, 720}, {1280, 720}}, 0},
        {"a far ratio still answers", {{1e30f, 1}}, 0},
        {"no sizes", {}, 0},
        {"zero heights end", {{1280, 0}, {0, 0}}, 2},
        {"negative heights are never chosen", {{1280, -720}}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QYSize2FindBestMatch(&target, c.sizes.data(), uint32_t(c.sizes.size())), c.expected)
            << c.what;
    }
    const Size2 noRatio = {NAN, 720};
    const Size2 one = {1280, 720};
    EXPECT_EQ(QYSize2FindBestMatch(&noRatio, &one, 1), 1u);

    // More sizes than the stack holds.
    std::vector<Size2> many;
    for (int i = 0; i < 40; i++)
        many.push_back({float(1000 + i), 1000});
    // Of the forty sizes, only index 37 has the target's ratio; the rest are near 1:1.
    many[37] = {1600, 900};
    EXPECT_EQ(QYSize2FindBestMatch(&target, many.data(), uint32_t(many.size())), 37u);
}

} // namespace
