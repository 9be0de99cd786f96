// The hand formatting of label names and constant comments: the same bytes as the C library's
// printf for every format it takes, and the formats it leaves to the C library.
#include "sprig/compiler/SprigNodeSupport.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

using namespace Sprig;

namespace {

struct NodeSupportFormatCase {
    const char* format;
    int value;
};

// Every format here must parse, and for every value formatInteger must return the same length as
// snprintf and write the same bytes. For "$while_top%06d:" and 42 both give "$while_top000042:",
// 17 bytes. With -1 the sign counts toward the width of six, giving "-00001". 1234567 outruns the
// width and keeps all seven digits. Formats with no conversion, such as "(badstr)", parse too;
// snprintf ignores the unused value, so the text comes out unchanged.
TEST(NodeSupportFormatTest, IntegerFormatsMatchTheCLibrary) {
    const char* formats[] = {"$while_top%06d:", "(int)%d",  "(bool)%d", "@index_var%d@", "%d", "%01d", "%09d",
                             "x%02dy",          "(badstr)", ""};
    const int values[] = {0, 1, 7, 42, 999999, 1000000, 1234567, -1, -42, -99999, INT_MAX, INT_MIN};
    for (const char* format : formats) {
        IntegerFormat shape;
        ASSERT_TRUE(parseIntegerFormat(format, &shape)) << format;
        for (int value : values) {
            char expected[128];
            // snprintf returns the length without the terminating NUL, which is what formatInteger
            // is compared against. 128 bytes holds the longest case: a format of about twenty
            // bytes plus the eleven characters of INT_MIN.
            const int expectedLength = std::snprintf(expected, sizeof(expected), format, value);
            char written[128];
            EXPECT_EQ(formatInteger(shape, value, written, sizeof(written)), expectedLength)
                << format << " " << value;
            EXPECT_STREQ(written, expected) << format << " " << value;
        }
    }
}

// parseIntegerFormat must refuse each of these: other conversions, an escaped percent, two
// conversions, a width without the zero flag, the minus and plus flags, a length modifier, a zero
// flag with no width, an unsigned conversion, and a lone percent at the end.
TEST(NodeSupportFormatTest, OtherFormatsAreLeftToTheCLibrary) {
    const char* formats[] = {"(float)%g", "%s",  "%%d", "%d%d", "%d and 100%%", "%10d",
                             "%-6d",      "%+d", "%ld", "%0d",  "%u",           "trailing %"};
    for (const char* format : formats) {
        IntegerFormat shape;
        EXPECT_FALSE(parseIntegerFormat(format, &shape)) << format;
    }
}

// formatInteger counts the terminating NUL against the buffer size and returns -1 when the text
// and its NUL don't both fit.
TEST(NodeSupportFormatTest, TextsThatDoNotFitAreRefused) {
    IntegerFormat shape;
    ASSERT_TRUE(parseIntegerFormat("label%06d", &shape));
    char written[12];
    // "label000042" is eleven bytes and its NUL the twelfth.
    EXPECT_EQ(formatInteger(shape, 42, written, sizeof(written)), 11);
    EXPECT_STREQ(written, "label000042");
    // "label1234567" is twelve bytes and would need a thirteenth for its NUL, so the same
    // twelve-byte buffer refuses it.
    EXPECT_EQ(formatInteger(shape, 1234567, written, sizeof(written)), -1);
}

// "$exit%06d:" is a format parseIntegerFormat accepts, while "(float)%g" and "%d%%" are among
// those it refuses, so each path gives its own text. The 200-byte prefix makes a 201-byte result.
TEST(NodeSupportFormatTest, ShortStringsKeepEveryFormat) {
    PuxAutoreleasePoolSetUpThread();
    PuxAutoreleaseScope pool;
    const std::string longPrefix(200, 'p');
    const std::string longFormat = longPrefix + "%d";
    struct {
        PuxString* made;
        std::string expected;
    } cases[] = {
        {shortStringWithFormat("$exit%06d:", 12), "$exit000012:"},
        {shortStringWithFormat("(float)%g", 0.5), "(float)0.5"},
        {shortStringWithFormat("(badstr)"), "(badstr)"},
        {shortStringWithFormat("%d%%", 5), "5%"},
        {shortStringWithFormat(longFormat.c_str(), 3), longPrefix + "3"},
    };
    for (const auto& entry : cases) {
        ASSERT_NE(entry.made, nullptr);
        EXPECT_EQ(std::string(entry.made->cString()), entry.expected);
        // The length field must equal the byte count: 12 for "$exit000012:", 2 for "5%", 201 for
        // the long case.
        EXPECT_EQ(entry.made->length, static_cast<int32_t>(entry.expected.size()));
    }
}

} // namespace
