// Shared numbers and caches, value conversions, text, and reading numbers from text.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxFormat.h"
#include "engine/foundation/PuxNumber.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Each test sets up a pool on its thread before it makes numbers and drains every pool afterwards.
// That way numbers handed back already autoreleased are freed between tests.
class NumberTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }
};

// Each value tried here, all between -255 and 255, comes back as one shared immortal object. 256
// is not shared, so each call makes a new number that is already autoreleased once.
TEST_F(NumberTest, SmallIntegersAreSharedAndImmortal) {
    for (int32_t value : {0, 1, -1, 2, 255, -255}) {
        PuxNumber* number = PuxNumberWithInt(value);
        EXPECT_EQ(number, PuxNumberWithInt(value)) << value;
        EXPECT_TRUE(number->isImmortal()) << value;
        EXPECT_TRUE(number->isIntegerNumber());
        EXPECT_EQ(number->intValue(), value);
    }
    PuxNumber* big = PuxNumberWithInt(256);
    EXPECT_NE(big, PuxNumberWithInt(256));
    EXPECT_FALSE(big->isImmortal());
    EXPECT_EQ(big->autoreleaseCount.load(), 1);
}

TEST_F(NumberTest, IntegralFloatsComeFromTheFloatCache) {
    PuxNumber* two = PuxNumberWithFloat(2.0f);
    EXPECT_EQ(two, PuxNumberWithFloat(2.0f));
    EXPECT_TRUE(two->isFloatNumber());
    EXPECT_FALSE(two->isIntegerNumber());
    EXPECT_NE(static_cast<PuxObject*>(two), static_cast<PuxObject*>(PuxNumberWithInt(2)));
    EXPECT_EQ(PuxNumberWithFloat(-0.0f), PuxNumberWithFloat(0.0f));
    EXPECT_NE(PuxNumberWithFloat(2.5f), PuxNumberWithFloat(2.5f));
    EXPECT_NE(PuxNumberWithFloat(256.0f), PuxNumberWithFloat(256.0f));
    PuxNumber* nan = PuxNumberWithFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(nan->isImmortal());
}

// Float to integer truncates toward zero (-2.7 gives -2), NaN gives 0 and 1e20 clamps to
// INT32_MAX. -1 read as unsigned keeps its bits, giving 0xFFFFFFFF.
TEST_F(NumberTest, ValueConversions) {
    EXPECT_EQ(PuxNumberWithFloat(-2.7f)->intValue(), -2);
    EXPECT_EQ(PuxNumberWithFloat(3e9f)->unsignedValue(), 3000000000u);
    EXPECT_EQ(PuxNumberWithInt(-1)->unsignedValue(), 0xFFFFFFFFu);
    EXPECT_EQ(PuxNumberWithInt(7)->floatValue(), 7.0f);
    EXPECT_EQ(PuxNumberWithFloat(std::numeric_limits<float>::quiet_NaN())->intValue(), 0);
    EXPECT_EQ(PuxNumberWithFloat(1e20f)->intValue(), INT32_MAX);
}

// Floats print in printf's %g style, so 1e7 becomes "1e+07", and jsonString at depth 0 gives the
// same text as stringValue.
TEST_F(NumberTest, TextForms) {
    struct Case {
        PuxNumber* number;
        const char* text;
    };
    const Case cases[] = {
        {PuxNumberWithFloat(0.1f), "0.1"}, {PuxNumberWithFloat(1e7f), "1e+07"},
        {PuxNumberWithInt(-7), "-7"},      {PuxNumberWithInt(123456), "123456"},
        {PuxNumberWithFloat(2.5f), "2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.number->stringValue()->cString(), c.text);
        EXPECT_STREQ(c.number->jsonString(0)->cString(), c.text);
    }
    // "%@" prints the class name, not the digits.
    EXPECT_STREQ(PuxStringWithFormat("%@", PuxNumberWithInt(5))->cString(), "PuxNumber");
    EXPECT_STREQ(PuxNumberWithInt(5)->description()->cString(), "PuxNumber");
}

// Text without a dot reads as an integer and text with one dot reads as a float. A lone "-" reads
// as integer 0, and "99999999999" wraps to 1215752191, which is 99999999999 minus 23 times 2^32. A
// leading plus or space, an exponent, a second dot, a trailing minus or the non-ASCII byte
// sequences listed all make toNumber return null.
TEST_F(NumberTest, ReadingNumbersFromText) {
    struct Case {
        const char* text;
        bool isNumber;
        bool isFloat;
        double value;
    };
    const Case cases[] = {
        {"12", true, false, 12},
        {"-3", true, false, -3},
        {"-", true, false, 0},
        {"007", true, false, 7},
        {"99999999999", true, false, 1215752191},
        {"2.5", true, true, 2.5},
        {".5", true, true, 0.5},
        {"-.5", true, true, -0.5},
        {"5.", true, true, 5.0},
        {"+1", false, false, 0},
        {" 1", false, false, 0},
        {"1e5", false, false, 0},
        {"1.2.3", false, false, 0},
        {".", false, false, 0},
        {"", false, false, 0},
        {"1-", false, false, 0},
        {"\xc3\xa9"
         "1",
         false, false, 0},
        {"1\xe2\x82", false, false, 0},
        {"\xc0\xad"
         "5",
         false, false, 0},              // overlong '-'
        {"1\xc0\xb0", false, false, 0}, // overlong '0'
        {"99999999999999999999", true, false, -1},
    };
    for (const Case& c : cases) {
        PuxNumber* number = PuxNew<PuxString>(c.text)->toNumber();
        // A wrong null-or-not result ends the test, and an expected null skips the value checks
        // below.
        ASSERT_EQ(number != nullptr, c.isNumber) << c.text;
        if (number == nullptr) continue;
        EXPECT_EQ(number->isFloatNumber(), c.isFloat) << c.text;
        if (c.isFloat) {
            EXPECT_FLOAT_EQ(number->floatValue(), static_cast<float>(c.value)) << c.text;
        } else {
            EXPECT_EQ(number->intValue(), static_cast<int32_t>(c.value)) << c.text;
        }
    }
    // Reading "5." goes through the same float cache, so it yields the shared 5.0f object itself.
    EXPECT_EQ(PuxNew<PuxString>("5.")->toNumber(), PuxNumberWithFloat(5.0f));
}

} // namespace
