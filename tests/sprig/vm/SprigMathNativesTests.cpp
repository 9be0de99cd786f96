// The maths family of the standard natives run from Sprig source: arithmetic, angles and
// positions, colours, conversions and type tests by tables of expressions and their results, and
// the random natives against the engine's generator stepped by hand.
#include "tests/sprig/vm/SprigScriptTest.h"

#include "sprig/vm/SprigNativeApi.h"
#include "sprig/vm/SprigString.h"

#include "engine/foundation/PuxRandom.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

// Results as text, so that a table of cases can state kind and value together.
std::string I(int32_t number) {
    // Formats an integer result with its kind in front, so I(3) reads "int 3" and cannot equal the
    // text of float 3.
    return "int " + std::to_string(number);
}
// Nine significant digits are enough to tell any two distinct floats apart, so a result one bit
// off its expected value prints differently; F(2.5f) reads "float 2.5".
std::string F(float number) {
    char text[64];
    std::snprintf(text, sizeof text, "float %.9g", static_cast<double>(number));
    return text;
}
// Both coordinates use the same nine-digit precision as F, so a point compares exactly, coordinate
// by coordinate.
std::string P(float x, float y) {
    char text[96];
    std::snprintf(text, sizeof text, "point (%.9g, %.9g)", static_cast<double>(x), static_cast<double>(y));
    return text;
}
// The text goes between double quotes as it is, so S("A") reads string "A".
std::string S(const std::string& text) {
    return "string \"" + text + "\"";
}
// describe gives exactly this text for a null result, so cases expecting null compare against N
// directly.
const std::string N = "null";

// Turns a script result into the same text forms the case tables build, so one string comparison
// checks type and value together. Any other type gives "tag " and its type name, which matches
// none of I, F, P, S or N.
std::string describe(const Sprig::Value& value) {
    switch (value.type) {
    case Sprig::TypeNull:
        return N;
    case Sprig::TypeInt:
        return I(value.intValue());
    case Sprig::TypeFloat:
        return F(value.floatValue());
    case Sprig::TypePoint:
        return P(value.x(), value.y());
    case Sprig::TypeString:
        return S(Sprig::valueText(value));
    default:
        return std::string("tag ") + Sprig::typeNameOfTag(value.type);
    }
}

// expression is Sprig source that the test places after "return "; expected is describe's text for
// the result, or in WrongArgumentCountsAreRefused the exact error message.
struct MathNativesCase {
    const char* expression;
    std::string expected;
};

// The engine's generator as scripts see it, stepped alongside a script from a known seed.
struct Generator {
    // The current state; after a script runs, tests compare it with PuxRandomSeed() to check that
    // the script drew exactly as many times as the test stepped.
    uint32_t seed;

    // One linear congruential step; unsigned arithmetic wraps modulo 2^32, and the new state is
    // also the returned draw.
    uint32_t step() {
        seed = seed * 214013u + 2531011u;
        return seed;
    }
    // Takes the top 16 bits of the new state, so the result is always in 0..65535 and never
    // negative before any remainder.
    int32_t small() { return static_cast<int32_t>(step() >> 16); }
    // Uses two steps, so every unit draw moves the seed twice.
    float unit() {
        uint32_t first = step();
        uint32_t second = step();
        // Bits 16..30 of the first state become the high 15 bits and the top 16 bits of the second
        // become the low 16, giving a 31-bit integer scaled by 2^-31. Floats just below 2^31 are
        // 128 apart, so any value of at least 2^31 - 64 rounds up to 2^31 and the draw is exactly
        // 1.0f.
        return static_cast<float>(((first >> 16) & 0x7FFFu) << 16 | second >> 16) * 0x1p-31f;
    }
};

// A seed whose next unit draw is 1 exactly: the first step's high bits all set and the second's
// high half close enough to the top that the 31-bit value rounds up to 2^31 as a float.
uint32_t seedDrawingOne() {
    // The inverse of the multiplier modulo 2^32, by Newton's iteration.
    uint32_t inverse = 214013u;
    // 214013 is odd, so it is already its own inverse modulo 8 (3 correct bits). Each round
    // doubles the correct bits, 3, 6, 12, 24, 48, so five rounds cover all 32.
    for (int i = 0; i < 5; i++)
        inverse *= 2u - 214013u * inverse;
    // The mask in unit drops bit 31, so top halves 0x7FFF and 0xFFFF both give all 15 high bits
    // set; both are tried.
    for (uint32_t high : {0x7FFFu, 0xFFFFu}) {
        // Every low half of the first state is tried; second is the state the next step makes from
        // it.
        for (uint32_t low = 0; low <= 0xFFFFu; low++) {
            uint32_t first = high << 16 | low;
            uint32_t second = first * 214013u + 2531011u;
            // 0xFFC0 << 0 is the low 16 bits that reach 2^31 - 64 under the rounding described in
            // unit. first is the state after one step, so undoing seed * 214013 + 2531011 gives
            // the seed: subtract the increment, then multiply by the inverse.
            if ((second >> 16) >= 0xFFC0u) return (first - 2531011u) * inverse;
        }
    }
    // Reached only if no candidate qualifies; the caller's assertion on the draw then reports it.
    return 0;
}

class MathNativesTest : public SprigScriptTest {
protected:
    // Errors are cleared first so a previous case's error is not blamed on this one. The failure
    // message after EXPECT_TRUE is built only when the expectation fails, so front() is read only
    // when an error exists.
    std::string eval(const std::string& expression) {
        errors().clear();
        std::string result = describe(run("return " + expression + "\n"));
        EXPECT_TRUE(errors().empty()) << expression << ": " << errors().front();
        return result;
    }

    // Every case runs even after a failure, and each failure names its expression.
    void expectCases(std::initializer_list<MathNativesCase> cases) {
        for (const MathNativesCase& c : cases)
            EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    }
};

// min, max, clamp and lerp answer floats even for integer arguments. lerp keeps t within 0..1, so
// t = -1 gives the first bound and t = 2 the second. abs of the lowest int gives the highest int
// rather than wrapping, and abs of a string gives float 0.
TEST_F(MathNativesTest, Arithmetic) {
    expectCases({
        {"abs(-3)", I(3)},
        {"abs(-2.5)", F(2.5f)},
        {"abs(\"x\")", F(0.0f)},
        {"abs(-2147483647 - 1)", I(2147483647)},
        {"min(2, 3)", F(2.0f)},
        {"min(3, 2)", F(2.0f)},
        {"max(2, 3)", F(3.0f)},
        {"clamp(5, 0, 3)", F(3.0f)},
        {"clamp(-1, 0, 3)", F(0.0f)},
        {"clamp(2, 0, 3)", F(2.0f)},
        {"lerp(2, 4, 0.5)", F(3.0f)},
        {"lerp(2, 4, -1)", F(2.0f)},
        {"lerp(2, 4, 2)", F(4.0f)},
        {"pow(2, 10)", F(1024.0f)},
        {"sin(0)", F(0.0f)},
        {"cos(0)", F(1.0f)},
    });
}

// Degree-to-radian conversion leaves rounding in the trigonometric results, so these compare
// within 1e-5. The ASSERT on the type stops the test before floatValue is read from a non-float.
// plot(90, 2) lands on +x and plot(180, 3) on -y.
TEST_F(MathNativesTest, AnglesAndTrigonometryWorkInDegrees) {
    struct Approximate {
        const char* expression;
        float expected;
    };
    for (const Approximate& c :
         {Approximate{"sin(90)", 1.0f}, Approximate{"cos(180)", -1.0f}, Approximate{"sin(30)", 0.5f},
          Approximate{"pointx(plot(90, 2))", 2.0f}, Approximate{"pointy(plot(90, 2))", 0.0f},
          Approximate{"pointy(plot(180, 3))", -3.0f}}) {
        Sprig::Value result = run(std::string("return ") + c.expression + "\n");
        ASSERT_EQ(result.type, Sprig::TypeFloat) << c.expression;
        EXPECT_NEAR(result.floatValue(), c.expected, 1e-5f) << c.expression;
    }
    // Angles are 0 along +y and 90 along +x. With two points the angle runs from the first to the
    // second: (1,1) to (1,3) is along +y, so 0, and (5,5) to (3,5) is along -x, so 270. A table
    // with x and y counts as a point, and a plain number gives 0.
    expectCases({
        {"angle(point(1, 0))", F(90.0f)},
        {"angle(point(0, -1))", F(180.0f)},
        {"angle(point(0, 1))", F(0.0f)},
        {"angle(point(-1, 0))", F(270.0f)},
        {"angle(point(1, 1), point(1, 3))", F(0.0f)},
        {"angle(point(5, 5), point(3, 5))", F(270.0f)},
        {"angle({x = 2, y = 0})", F(90.0f)},
        {"angle(7)", F(0.0f)},
    });
}

// One number gives its absolute value, one point its length, and two of the same kind their
// distance. Mixed or other kinds give int 2147483647, not a float.
TEST_F(MathNativesTest, DistanceMeasuresNumbersAndPointsOnly) {
    expectCases({
        {"distance(-4)", F(4.0f)},
        {"distance(point(3, 4))", F(5.0f)},
        {"distance(2, 5.5)", F(3.5f)},
        {"distance(point(1, 1), point(4, 5))", F(5.0f)},
        {"distance(point(0, 0), 5)", I(2147483647)},
        {"distance(5, point(0, 0))", I(2147483647)},
        {"distance(\"a\")", I(2147483647)},
        {"distance(null, 2)", I(2147483647)},
    });
}

// A missing field counts as 0, and so does a field that is not a number, so {x = "far", y = 3}
// normalizes as (0, 3). A vector as short as (0.0001, 0) gives (0, 0) rather than a unit vector.
TEST_F(MathNativesTest, NormalizeTakesPointsAndPositionTables) {
    expectCases({
        {"normalize(point(3, 4))", P(0.6f, 0.8f)},
        {"normalize({x = 0, y = -2})", P(0.0f, -1.0f)},
        {"normalize({x = 2.5})", P(1.0f, 0.0f)},
        {"normalize(point(0.0001, 0))", P(0.0f, 0.0f)},
        {"normalize(\"x\")", P(0.0f, 0.0f)},
        {"normalize({x = \"far\", y = 3})", P(0.0f, 1.0f)},
    });
}

// Colours pack as 0xAARRGGBB with alpha always 0xFF. The lambda reinterprets those bits as the
// signed int a script receives. Value 0.5 gives channel 0x7F, since 127.5 truncates to 127.
TEST_F(MathNativesTest, Hsv2rgbPacksOpaqueColours) {
    auto colour = [](uint32_t bits) { return I(static_cast<int32_t>(bits)); };
    expectCases({
        {"hsv2rgb(0, 1, 1)", colour(0xFFFF0000u)},
        {"hsv2rgb(120, 1, 1)", colour(0xFF00FF00u)},
        {"hsv2rgb(240, 1, 1)", colour(0xFF0000FFu)},
        {"hsv2rgb(60, 1, 1)", colour(0xFFFFFF00u)},
        {"hsv2rgb(180, 1, 0.5)", colour(0xFF007F7Fu)},
        {"hsv2rgb(300, 1, 1)", colour(0xFFFF00FFu)},
        {"hsv2rgb(0, 0, 0.5)", colour(0xFF7F7F7Fu)},
        // Hues outside 0..359 all fall into the last sector.
        {"hsv2rgb(360, 1, 1)", colour(0xFFFF00FFu)},
        {"hsv2rgb(-60, 1, 1)", colour(0xFFFF00FFu)},
        // Far outside any range: the sector and the components saturate instead of overflowing.
        {"hsv2rgb(1000000.0 * 1000000.0, 1, 0)", colour(0xFF000000u)},
        {"hsv2rgb(0, 0, 1000000.0 * 1000000.0)", colour(0xFFFFFFFFu)},
    });
}

// hash(5) is the VM's value hash with a second argument of 0. Arrays with equal contents hash
// alike, and the two one-letter strings differ.
TEST_F(MathNativesTest, HashIsTheValueHash) {
    EXPECT_EQ(eval("hash(5)"), I(static_cast<int32_t>(Sprig::hashValue(Sprig::Value::makeInt(5), 0))));
    EXPECT_EQ(eval("hash([1, \"a\"]) == hash([1, \"a\"])"), I(1));
    EXPECT_EQ(eval("hash(\"a\") == hash(\"b\")"), I(0));
}

// ord reads the first byte as a signed char, so 0xC3 gives -61. chr keeps the low byte, so 321
// gives 65, "A", and chr(0) is empty. trunc and as_int read 0x or # hex prefixes and leading
// digits; trunc answers a float for strings. "#ffffffff" wraps to -1, but a decimal too large
// saturates, as trunc does for 10^12.
TEST_F(MathNativesTest, OrdChrAndTruncation) {
    expectCases({
        {"ord(\"A\")", I(65)},
        {"ord(\"\\xC3\\xA9\")", I(-61)},
        {"ord(\"\")", I(0)},
        {"ord(5)", I(0)},
        {"chr(65)", S("A")},
        {"chr(321)", S("A")},
        {"chr(0)", S("")},
        {"trunc(2.9)", I(2)},
        {"trunc(-2.9)", I(-2)},
        {"trunc(7)", I(7)},
        {"trunc(point(1.7, -1.7))", P(1.0f, -1.0f)},
        {"trunc(\"0x1F\")", F(31.0f)},
        {"trunc(\"#ff\")", F(255.0f)},
        {"trunc(\"12abc\")", F(12.0f)},
        {"trunc(null)", I(0)},
        {"trunc([1])", I(0)},
        {"trunc(1000000.0 * 1000000.0)", I(2147483647)},
        {"as_int(\"0x1F\")", I(31)},
        {"as_int(\"#ff\")", I(255)},
        {"as_int(\"#ffffffff\")", I(-1)},
        {"as_int(\"12abc\")", I(12)},
        {"as_int(\"-7\")", I(-7)},
        {"as_int(\"abc\")", I(0)},
        {"as_int(\"99999999999\")", I(2147483647)},
        {"as_int(3.9)", I(3)},
        {"as_int(point(2.5, 3.5))", P(2.0f, 3.0f)},
    });
}

// as_float refuses exponents and the empty string with null but accepts a leading space. as_point
// needs round or curly brackets around two numbers, else (0, 0). packpoint puts x in the high 16
// bits and y in the low 16: (1, -1) is 1 << 16 | 0xFFFF = 0x1FFFF, and (-2, 3) is -131072 + 3 =
// -131069. It also unpacks an int back to the point.
TEST_F(MathNativesTest, ConversionsToFloatStringAndPoint) {
    expectCases({
        {"as_float(\"1.5\")", F(1.5f)},
        {"as_float(\" -2.5\")", F(-2.5f)},
        {"as_float(\"1.5e3\")", N},
        {"as_float(\"\")", N},
        {"as_float(3)", F(3.0f)},
        {"as_float(2.5)", F(2.5f)},
        {"as_float(null)", F(0.0f)},
        {"as_float(point(1, 2))", F(0.0f)},
        {"as_string(1234567)", S("1234567")},
        {"as_string(-5)", S("-5")},
        {"as_string(2.5)", S("2.5")},
        {"as_string(point(1, 2))", S("(1,2)")},
        {"as_string(\"x\")", S("x")},
        {"as_string(null)", N},
        {"as_string([1])", N},
        {"as_point(\"(1.5,2)\")", P(1.5f, 2.0f)},
        {"as_point(\"{3,4}\")", P(3.0f, 4.0f)},
        {"as_point(\"3,4\")", P(0.0f, 0.0f)},
        {"as_point(\"(5)\")", P(0.0f, 0.0f)},
        {"as_point(point(1, 2))", P(1.0f, 2.0f)},
        {"as_point(7)", P(0.0f, 0.0f)},
        {"as_pair(\"{3,4}\")", P(3.0f, 4.0f)},
        {"packpoint(point(1, -1))", I(0x1FFFF)},
        {"packpoint(0x1FFFF)", P(1.0f, -1.0f)},
        {"packpoint(point(-2, 3))", I(-131069)},
        {"packpoint(-131069)", P(-2.0f, 3.0f)},
        {"packpoint(\"a\")", N},
    });
}

// A table with x and y fields is not a point to is_point, though position arguments below accept
// it.
TEST_F(MathNativesTest, TypeTests) {
    expectCases({
        {"is_table({})", I(1)},
        {"is_table([])", I(0)},
        {"is_array([])", I(1)},
        {"is_array(null)", I(0)},
        {"is_int(1)", I(1)},
        {"is_int(1.0)", I(0)},
        {"is_float(1.0)", I(1)},
        {"is_string(\"\")", I(1)},
        {"is_string(1)", I(0)},
        {"is_number(1)", I(1)},
        {"is_number(1.5)", I(1)},
        {"is_number(\"1\")", I(0)},
        {"is_point(point(1, 2))", I(1)},
        {"is_pair(pair(1, 2))", I(1)},
        {"is_point({x = 1, y = 2})", I(0)},
        {"is_function(null)", I(0)},
    });
}

// The definitions stay in the VM for the evaluations that follow. With a count, is_function
// accepts any count from the required parameters up to all of them: withDefault takes 2 or 3,
// plain only 2.
TEST_F(MathNativesTest, IsFunctionCountsDefaultedParameters) {
    run("function withDefault(a, b, c = 1) { return a }\n"
        "function plain(a, b) { return a }\n"
        "function none() { return 0 }\n");
    expectCases({
        {"is_function(withDefault)", I(1)},
        {"is_function(withDefault, 1)", I(0)},
        {"is_function(withDefault, 2)", I(1)},
        {"is_function(withDefault, 3)", I(1)},
        {"is_function(withDefault, 4)", I(0)},
        {"is_function(plain, 2)", I(1)},
        {"is_function(plain, 1)", I(0)},
        {"is_function(none, 0)", I(1)},
        {"is_function(@(x) { return x }, 1)", I(1)},
        {"is_function(5, 0)", I(0)},
    });
}

// Each case must report exactly one error, worded as the native's name, the count passed and the
// accepted count or range.
TEST_F(MathNativesTest, WrongArgumentCountsAreRefused) {
    for (const MathNativesCase& c : std::initializer_list<MathNativesCase>{
             {"abs()", "abs passed 0 values, expected 1"},
             {"random(1, 2, 3)", "random passed 3 values, expected 1 to 2"},
             {"randomseed(1, 2)", "randomseed passed 2 values, expected 0 to 1"},
             {"plot(1)", "plot passed 1 values, expected 2"},
             {"is_function(1, 2, 3)", "is_function passed 3 values, expected 1 to 2"},
         }) {
        errors().clear();
        run(std::string("return ") + c.expression + "\n");
        ASSERT_EQ(errors().size(), 1u) << c.expression;
        EXPECT_EQ(errors().front(), c.expected);
    }
}

// randomseed answers the seed it set; -1 is stored as 0xFFFFFFFF, and a string seeds 0.
TEST_F(MathNativesTest, RandomSeedSetsAndReportsTheSeed) {
    EXPECT_EQ(eval("randomseed(42)"), I(42));
    EXPECT_EQ(PuxRandomSeed(), 42u);
    EXPECT_EQ(eval("randomseed(-1)"), I(-1));
    EXPECT_EQ(PuxRandomSeed(), 0xFFFFFFFFu);
    EXPECT_EQ(eval("randomseed(\"x\")"), I(0));
    EXPECT_EQ(PuxRandomSeed(), 0u);
    // Null, or no argument, seeds from the time; the answer is whatever seed that made.
    for (const char* expression : {"randomseed(null)", "randomseed()"}) {
        std::string reported = eval(expression);
        EXPECT_EQ(reported, I(static_cast<int32_t>(PuxRandomSeed()))) << expression;
    }
}

// Integer bounds give 1 + small() % 6 for random(1, 6), as a float. random(4, 4) still takes a
// draw, so the generator skips one before the seeds are compared.
TEST_F(MathNativesTest, RandomIntegersFollowTheGenerator) {
    // The same seed gives the same sequence: each run below continues from the last one's seed.
    for (int round = 0; round < 2; round++) {
        Generator generator{42};
        EXPECT_EQ(eval("randomseed(42)"), I(42));
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(eval("random(1, 6)"), F(static_cast<float>(1 + generator.small() % 6))) << i;
        EXPECT_EQ(eval("random(-3, 3)"), F(static_cast<float>(-3 + generator.small() % 7)));
        EXPECT_EQ(eval("random(4, 4)"), F(4.0f));
        generator.small();
        EXPECT_EQ(PuxRandomSeed(), generator.seed);
    }
}

// A float bound or a point argument uses one unit draw (two steps) and interpolates from the first
// bound to the second, so reversed bounds work too. A point's x and y act as the bounds.
TEST_F(MathNativesTest, RandomFloatsUseTheUnitDraw) {
    Generator generator{7};
    run("randomseed(7)\n");
    struct Range {
        const char* expression;
        float low;
        float high;
    };
    for (const Range& range :
         {Range{"random(1.0, 6)", 1.0f, 6.0f}, Range{"random(-2, 0.5)", -2.0f, 0.5f},
          Range{"random(6.0, 1.0)", 6.0f, 1.0f}, Range{"random(point(2, 4))", 2.0f, 4.0f}}) {
        float u = generator.unit();
        EXPECT_EQ(eval(range.expression), F(range.low + u * (range.high - range.low))) << range.expression;
    }
    EXPECT_EQ(PuxRandomSeed(), generator.seed);
}

// With a draw of exactly 1.0, random(1.0, 6) returns the upper bound 6 itself.
TEST_F(MathNativesTest, UnitDrawCanReachOne) {
    uint32_t seed = seedDrawingOne();
    Generator generator{seed};
    ASSERT_EQ(generator.unit(), 1.0f);
    PuxRandomSetSeed(seed);
    EXPECT_EQ(describe(run("return random(1.0, 6)\n")), F(6.0f));
}

// None of these cases draws. A single value that is not a range comes back as it is; odds at or
// below 0 give 0 and at or above 1 give 1; randomfrom of null or an empty container gives null.
TEST_F(MathNativesTest, RandomWithoutADrawLeavesTheSeed) {
    PuxRandomSetSeed(1234);
    expectCases({
        {"random(point(3, 3))", F(3.0f)},
        {"random(\"s\")", S("s")},
        {"random(9)", I(9)},
        {"random(null)", N},
        {"randomodds(0)", I(0)},
        {"randomodds(-1)", I(0)},
        {"randomodds(1)", I(1)},
        {"randomodds(2.5)", I(1)},
        {"randomfrom(null)", N},
        {"randomfrom([])", N},
        {"randomfrom({})", N},
    });
    EXPECT_EQ(PuxRandomSeed(), 1234u);
}

TEST_F(MathNativesTest, UpsideDownIntegerRanges) {
    // max one below min made the remainder divide by zero: it gives min. Further below, the
    // remainder keeps the dividend's sign, so the result is min or above. The draw is taken
    // either way so later numbers do not shift.
    for (const MathNativesCase& c :
         std::initializer_list<MathNativesCase>{{"random(3, 2)", F(3.0f)}, {"random(0, -1)", F(0.0f)}}) {
        PuxRandomSetSeed(99);
        Generator generator{99};
        generator.small();
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
        EXPECT_EQ(PuxRandomSeed(), generator.seed) << c.expression;
    }
    PuxRandomSetSeed(99);
    const int32_t drawn = Generator{99}.small();
    // Here the range size is 1 - 5 + 1 = -3. The remainder takes the non-negative draw's sign, so
    // it is 0..2 and the result is 5..7.
    EXPECT_EQ(eval("random(5, 1)"), F(static_cast<float>(5 + drawn % -3)));
    PuxRandomSetSeed(5);
    Generator generator{5};
    // The full int range holds 2^32 values, which overflow int32, so the expected value is
    // computed in 64 bits. Since small() is below 65536, the remainder is the draw itself.
    int64_t low = -2147483647 - 1;
    float expected = static_cast<float>(low + generator.small() % (int64_t{2147483647} - low + 1));
    EXPECT_EQ(eval("random(-2147483647 - 1, 2147483647)"), F(expected));
}

TEST_F(MathNativesTest, RandomOddsDrawsOnceBetweenTheBounds) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        Generator generator{seed};
        // randomodds(0.5) answers 1 when 0.5 is at least one unit draw, so the seed moves two
        // steps.
        int32_t expected = 0.5f >= generator.unit() ? 1 : 0;
        PuxRandomSetSeed(seed);
        EXPECT_EQ(eval("randomodds(0.5)"), I(expected)) << seed;
        EXPECT_EQ(PuxRandomSeed(), generator.seed);
    }
}

TEST_F(MathNativesTest, RandomFromPicksArgumentsElementsAndKeys) {
    for (uint32_t seed : {10u, 11u, 12u, 13u, 14u}) {
        Generator generator{seed};
        int32_t pick = generator.small();
        const int32_t arguments[] = {10, 20, 30};
        PuxRandomSetSeed(seed);
        // The remainder counts from the last argument back.
        EXPECT_EQ(eval("randomfrom(10, 20, 30)"), I(arguments[2 - pick % 3])) << seed;
        PuxRandomSetSeed(seed);
        EXPECT_EQ(eval("randomfrom([10, 20, 30])"), I(arguments[pick % 3])) << seed;
        PuxRandomSetSeed(seed);
        // A single plain number comes back unchanged, yet it still takes one draw, so the seed
        // check after it passes.
        EXPECT_EQ(eval("randomfrom(7.5)"), F(7.5f)) << seed;
        EXPECT_EQ(PuxRandomSeed(), generator.seed);
    }
    std::set<std::string> keys;
    // Sixteen seeds are enough to see both keys chosen; a table gives one of its keys, not a
    // value.
    for (uint32_t seed = 0; seed < 16; seed++) {
        PuxRandomSetSeed(seed);
        keys.insert(eval("randomfrom({x = 1, y = 2})"));
    }
    EXPECT_EQ(keys, (std::set<std::string>{S("x"), S("y")}));
}

// Position arguments as the game's natives read them: a point, or a table with "x", "y" and
// "facing" fields. Two test natives expose the reader to scripts.
int32_t positionOfNative(Sprig::Thread* thread, int32_t) {
    if (thread == nullptr) return 0;
    // Starting at (9, 9) shows whether argPosition overwrote the point. On failure the native
    // answers null if the point was reset to (0, 0), else -1.
    PuxPoint point(9.0f, 9.0f);
    if (Sprig::argPosition(&point, thread, -1) != 0)
        return point.x == 0.0f && point.y == 0.0f ? Sprig::pushNull(thread) : Sprig::pushInt(thread, -1);
    return Sprig::pushPointUnchecked(thread, point.x, point.y);
}

int32_t facingOfNative(Sprig::Thread* thread, int32_t) {
    // Returns 0 without pushing when there is no thread.
    if (thread == nullptr) return 0;
    PuxPoint point;
    // Starts at -1 so the test can see whether getPosition set a facing; for a point it stays -1.
    int32_t facing = -1;
    // A value that is not a position, such as null, gives -99.
    if (thread->getPosition(-1, &point, &facing) != 0) return Sprig::pushInt(thread, -99);
    return Sprig::pushInt(thread, facing);
}

TEST_F(MathNativesTest, PositionArguments) {
    // Both test natives take exactly one argument. The facing words map as follows: right 1, left
    // 2, front or down 4, back or up 8. An unknown word, a missing field or a non-number gives 0,
    // and a float truncates, so 2.7 gives 2.
    vm->registerNativeExact("positionof", 1, positionOfNative);
    vm->registerNativeExact("facingof", 1, facingOfNative);
    expectCases({
        {"positionof(point(1, 2))", P(1.0f, 2.0f)},
        {"positionof({x = 3, y = 4.5})", P(3.0f, 4.5f)},
        {"positionof({y = 4})", P(0.0f, 4.0f)},
        {"positionof({x = \"a\", y = point(1, 2)})", P(0.0f, 0.0f)},
        // The fields are found through the delegate too.
        {"function() { local t = {}; setdelegate(t, {x = 5, y = 6}); return positionof(t) }()",
         P(5.0f, 6.0f)},
        // Anything else is no position, and the out point is left at (0, 0).
        {"positionof(3)", N},
        {"positionof(\"x\")", N},
        {"facingof(point(1, 2))", I(-1)},
        {"facingof({})", I(0)},
        {"facingof({facing = \"left\"})", I(2)},
        {"facingof({facing = \"right\"})", I(1)},
        {"facingof({facing = \"front\"})", I(4)},
        {"facingof({facing = \"down\"})", I(4)},
        {"facingof({facing = \"back\"})", I(8)},
        {"facingof({facing = \"up\"})", I(8)},
        {"facingof({facing = \"sideways\"})", I(0)},
        {"facingof({facing = 8})", I(8)},
        {"facingof({facing = 2.7})", I(2)},
        {"facingof({facing = [1]})", I(0)},
        {"facingof(null)", I(-99)},
    });
}

} // namespace
