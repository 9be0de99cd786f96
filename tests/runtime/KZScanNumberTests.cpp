// The number scanner: integers, reals read with correct rounding, signed exponents, integers too
// large for 64 bits, and where the scan ends.
#include "runtime/KZScanNumber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Each case gives the text, the integer expected back and how many characters the scan consumes.
// Leading spaces count toward that number, so "  -12abc" ends after 5. Text with no digits still
// returns true with 0: "abc" consumes nothing, and a lone "-" consumes its sign.
struct IntegerCase {
    const char* text;
    int64_t value;
    size_t end; // characters consumed
};

TEST(KZScanNumber, Integers) {
    const IntegerCase cases[] = {
        {"  -12abc", -12, 5},
        {"abc", 0, 0},
        {"+7", 7, 2},
        {"-", 0, 1},
        {"9223372036854775807", INT64_MAX, 19},
        {"-9223372036854775808", INT64_MIN, 20},
        {"007x", 7, 3},
    };
    for (const IntegerCase& c : cases) {
        // The sentinels 123 and 0.5 show which output was written. An integer result must leave
        // the real at 0.5.
        int64_t integer = 123;
        double real = 0.5;
        const char* end = nullptr;
        // A true result means the text scanned as an integer that fits in 64 bits, including
        // INT64_MIN.
        EXPECT_TRUE(KZScanNumber(c.text, &integer, &real, &end)) << c.text;
        EXPECT_EQ(integer, c.value) << c.text;
        EXPECT_EQ(real, 0.5) << c.text; // untouched
        EXPECT_EQ(end, c.text + c.end) << c.text;
    }
}

// The expected value is kept as text and read through strtod. The scanner's double must then match
// the correctly rounded result bit for bit, not just approximately.
struct RealCase {
    const char* text;
    const char* valueText; // what strtod reads for the value
    size_t end;
};

TEST(KZScanNumber, RealsAreCorrectlyRoundedAndTakeSignedExponents) {
    // These cases include integers one past the int64 range in either direction, which fall back
    // to the real path. An exponent marker followed by a sign but no digits is left unconsumed, as
    // is one followed by nothing.
    const RealCase cases[] = {
        {"1e3", "1000", 3},
        {"2e-3", "0.002", 4},
        {"2E+3,", "2000", 4},
        {"3.25", "3.25", 4},
        {"0.3", "0.3", 3},
        {"0.123456789", "0.123456789", 11},
        {"0.00000000001", "1e-11", 13},
        {"-1.5e2x", "-150", 6},
        {"99999999999999999999", "99999999999999999999", 20}, // past 64 bits
        {"-9223372036854775809", "-9223372036854775809", 20},
        {"2e-x", "2", 2}, // a sign without digits is not part of the exponent
        {"5.", "5", 2},
        {"-.5", "-0.5", 3},
        {"1e400", "1e400", 5},
    };
    for (const RealCase& c : cases) {
        int64_t integer = 123;
        double real = 0;
        const char* end = nullptr;
        // A false result means the text was read as a real, and the integer sentinel must stay
        // 123.
        EXPECT_FALSE(KZScanNumber(c.text, &integer, &real, &end)) << c.text;
        EXPECT_EQ(real, std::strtod(c.valueText, nullptr)) << c.text;
        EXPECT_EQ(integer, 123) << c.text;
        EXPECT_EQ(end, c.text + c.end) << c.text;
    }
}

TEST(KZScanNumber, OutputsAreOptional) {
    EXPECT_TRUE(KZScanNumber("12", nullptr, nullptr, nullptr));
    EXPECT_FALSE(KZScanNumber("1.5", nullptr, nullptr, nullptr));
    // A 300-digit fraction with a negative exponent checks that a long mantissa still rounds
    // exactly as strtod does.
    const std::string longReal = "0." + std::string(300, '1') + "e-2";
    double real = 0;
    EXPECT_FALSE(KZScanNumber(longReal.c_str(), nullptr, &real, nullptr));
    EXPECT_EQ(real, std::strtod(longReal.c_str(), nullptr));
}

} // namespace
