// The number-list readers (separators, white space, where they stop), unit values, the white
// space skippers and the copy-while helpers.
#include "platform/QYValueText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One row for the float-list reader: the input, the separator byte, the maximum count passed in,
// the values expected to be stored and the offset the end pointer should reach.
struct ListCase {
    const char* text;
    char separator;
    uint32_t maximum;
    std::vector<float> values;
    size_t end; // offset where reading stopped
};

TEST(QYValueText, FloatLists) {
    // In "1,,2" the reader stores 1, consumes the first comma and stops at offset 2 on the second
    // one, so an empty field ends the list. In "1 2" with a comma separator both values are read,
    // so white space alone also separates. With a NUL separator the comma in "1,2" ends the list
    // after the 1.
    const ListCase cases[] = {
        {"1,2,3", ',', 2, {1, 2}, 4},
        {"1,,2", ',', 4, {1}, 2},
        {"   ", ',', 4, {}, 3},
        {"", ',', 4, {}, 0},
        {"1 2", ',', 4, {1, 2}, 3},
        {"1 , 2", ',', 4, {1, 2}, 5},
        {" 1,2, ", ',', 4, {1, 2}, 5}, // a trailing separator is consumed
        {"1;2,3", ';', 4, {1, 2}, 3},
        {"1.5e1 x", ',', 4, {15}, 6},
        {"-.5,+2", ',', 4, {-0.5f, 2}, 6},
        {"x", ',', 4, {}, 0},
        {"1,2", ',', 0, {}, 0},
        // A NUL separator leaves white space alone as the separator.
        {"1 2", 0, 4, {1, 2}, 3},
        {"1,2", 0, 4, {1}, 1},
    };
    for (const ListCase& c : cases) {
        // The array holds 4 floats, the largest maximum any row passes, so no row can make the
        // reader write past it.
        float values[4] = {};
        const char* end = nullptr;
        const uint32_t count = QYParseFloatList(c.text, &end, c.separator, values, c.maximum);
        // Only the first count slots are compared; the zero fill after them is not checked.
        EXPECT_EQ(std::vector<float>(values, values + count), c.values) << '"' << c.text << '"';
        EXPECT_EQ(size_t(end - c.text), c.end) << '"' << c.text << '"';
    }
    // A read that fails stores nothing: the caller's defaults after the last value stay.
    float defaults[3] = {7, 8, 9};
    // In "1, x" the 1 is stored, the comma is consumed and x fails, so the count is 1 and slots 1
    // and 2 keep 8 and 9.
    EXPECT_EQ(QYParseFloatList("1, x", nullptr, ',', defaults, 3), 1u);
    EXPECT_EQ(std::vector<float>(defaults, defaults + 3), std::vector<float>({1, 8, 9}));
    // A null text and a null output array each give a count of 0.
    EXPECT_EQ(QYParseFloatList(nullptr, nullptr, ',', nullptr, 4), 0u);
    EXPECT_EQ(QYParseFloatList("1,2", nullptr, ',', nullptr, 4), 0u);
    float inf[2];
    // The words inf and nan are read as values, not as a failed read.
    ASSERT_EQ(QYParseFloatList("inf, nan", nullptr, ',', inf, 2), 2u);
    EXPECT_TRUE(std::isinf(inf[0]));
    EXPECT_TRUE(std::isnan(inf[1]));
}

TEST(QYValueText, IntegerLists) {
    // Each row goes through both integer readers; int64 vectors let one expected type hold either
    // result.
    struct Case {
        const char* text;
        std::vector<int64_t> values32; // as the int32 list reads them
        std::vector<int64_t> values64;
    };
    // "0x1F" gives 31 and "017" gives 15, so hex and octal prefixes are honoured. 99999999999 does
    // not fit in int32, so the 32-bit reader stores INT32_MAX, or INT32_MIN when negative, while
    // the 64-bit reader keeps the full value.
    const Case cases[] = {
        {"0x1F", {31}, {31}},
        {"017", {15}, {15}},
        {"-5, 7 9", {-5, 7, 9}, {-5, 7, 9}},
        {"1.5", {1}, {1}},
        {"99999999999", {INT32_MAX}, {99999999999}},
        {"-99999999999", {INT32_MIN}, {-99999999999}},
        {"0x7fffffffffffffff", {INT32_MAX}, {INT64_MAX}},
    };
    for (const Case& c : cases) {
        int32_t narrow[4];
        int64_t wide[4];
        const uint32_t count32 = QYParseIntList(c.text, nullptr, ',', narrow, 4);
        const uint32_t count64 = QYParseInt64List(c.text, nullptr, ',', wide, 4);
        EXPECT_EQ(std::vector<int64_t>(narrow, narrow + count32), c.values32) << c.text;
        EXPECT_EQ(std::vector<int64_t>(wide, wide + count64), c.values64) << c.text;
    }
    // "1.5" stops at the point, which starts no integer.
    const char* text = "1.5";
    const char* end = nullptr;
    int32_t values[4];
    // Only the end pointer is checked here; the stored 1 is covered by the table.
    QYParseIntList(text, &end, ',', values, 4);
    EXPECT_EQ(end, text + 1);
}

TEST(QYValueText, UnitValues) {
    struct Case {
        const char* text;
        float scale;
        float expected;
        size_t end;
    };
    // Percent text is divided by 100 whatever the scale: "50%" gives 0.5 and " 150% " gives 1.5. A
    // bare number above 1 is divided by scale: 128 gives 128/255 and 180 over 360 gives 0.5. The
    // values 1, 0.5 and -20 are kept as written. A lone "%" reads as 0 and consumes the sign,
    // while "abc" reads nothing and leaves end at offset 0.
    const Case cases[] = {
        {"50%", 255, 0.5f, 3},    {"128", 255, 128.0f / 255, 3}, {"1", 255, 1, 1}, {"0.5", 255, 0.5f, 3},
        {"255", 255, 1, 3},       {"180", 360, 0.5f, 3},         {"%", 255, 0, 1}, {"abc", 255, 0, 0},
        {" 150% ", 100, 1.5f, 5}, {"-20", 255, -20, 3},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_FLOAT_EQ(QYParseUnitValue(c.text, &end, c.scale), c.expected) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.end) << c.text;
    }
    // A null text gives 0.
    EXPECT_EQ(QYParseUnitValue(nullptr, nullptr, 1), 0);

    float values[4];
    const char* text = "50%, 128 1, x";
    const char* end = nullptr;
    ASSERT_EQ(QYParseUnitValueList(text, &end, ',', 255, values, 4), 3u);
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    EXPECT_FLOAT_EQ(values[1], 128.0f / 255);
    EXPECT_FLOAT_EQ(values[2], 1);
    // Offset 11 is just past the comma after the third value. The space and the x are left unread,
    // as with the trailing separator in the float lists.
    EXPECT_EQ(end, text + 11);
    // A lone "%" is a value of 0 in a list.
    ASSERT_EQ(QYParseUnitValueList("%,2", nullptr, ',', 255, values, 4), 2u);
    EXPECT_EQ(values[0], 0);
    EXPECT_FLOAT_EQ(values[1], 2.0f / 255);
}

TEST(QYValueText, SkipSpace) {
    const char* text = " \t\n\v\f\rx";
    // All six ASCII white-space bytes are skipped, so the result lands on the x at offset 6.
    EXPECT_EQ(QYSkipSpace(text), text + 6);
    const char* high = "\xa0x"; // a byte from 128 up is never white space
    EXPECT_EQ(QYSkipSpace(high), high);
    const char* closing = "  )x";
    // One closing character after the white space is consumed as well. Without that character only
    // the white space is skipped, and in "))" the second ")" is left.
    EXPECT_EQ(QYSkipSpaceAndCharacter(closing, ')'), closing + 3);
    const char* other = "  x";
    EXPECT_EQ(QYSkipSpaceAndCharacter(other, ')'), other + 2);
    const char* twice = "))";
    EXPECT_EQ(QYSkipSpaceAndCharacter(twice, ')'), twice + 1);
    const char* empty = "";
    // With NUL as the character, the terminator is not stepped over.
    EXPECT_EQ(QYSkipSpaceAndCharacter(empty, 0), empty);
    EXPECT_EQ(QYSkipSpace(nullptr), nullptr);
}

// The byte is cast to unsigned char first, because passing a negative value other than EOF to
// isalpha or toupper is undefined.
int isLetter(int c) {
    return std::isalpha(static_cast<unsigned char>(c));
}

int upper(int c) {
    return std::toupper(static_cast<unsigned char>(c));
}

int lastSeen = 0;
// Stores the byte it was given and refuses it, so the copy stops at once and lastSeen shows how
// the first byte was widened.
int recordAndRefuse(int c) {
    lastSeen = c;
    return 0;
}

TEST(QYValueText, CopyWhile) {
    struct Case {
        const char* source;
        size_t size;
        const char* expected;
    };
    // size counts the terminator: "abc123" into 3 bytes gives "ab", and into 1 byte gives only the
    // terminator. Copying stops at the first byte the predicate refuses, so "123" gives "".
    const Case cases[] = {
        {"abc123", 3, "ab"}, {"abc123", 10, "abc"}, {"abc123", 1, ""},
        {"", 5, ""},         {"123", 5, ""},        {"abcd", 5, "abcd"},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // Filling with '#' makes any byte written past the terminator visible.
        std::fill(buffer, buffer + sizeof(buffer), '#');
        const size_t copied = QYStringCopyWhile(buffer, c.size, c.source, isLetter);
        EXPECT_STREQ(buffer, c.expected) << c.source << " into " << c.size;
        // The return value counts the copied bytes, not the terminator.
        EXPECT_EQ(copied, std::string(c.expected).size());
        EXPECT_EQ(buffer[copied + 1], '#'); // nothing written past the terminator
    }

    char buffer[8] = "#######";
    // A size of 0 writes nothing, not even a terminator.
    EXPECT_EQ(QYStringCopyWhile(buffer, 0, "abc", isLetter), 0u);
    EXPECT_EQ(buffer[0], '#');
    // Copying stops at the '-' after three letters, and the stored bytes are the transformed ones.
    EXPECT_EQ(QYStringCopyTransformWhile(buffer, sizeof(buffer), "abc-d", upper, isLetter), 3u);
    EXPECT_STREQ(buffer, "ABC");
    // The test sees bytes as signed chars widened to int.
    EXPECT_EQ(QYStringCopyWhile(buffer, sizeof(buffer), "\xc3", recordAndRefuse), 0u);
    // 0xC3 is 195, and 195 - 256 gives -61.
    EXPECT_EQ(lastSeen, -61);
    // A null source still writes an empty string and returns 0.
    EXPECT_EQ(QYStringCopyWhile(buffer, sizeof(buffer), nullptr, isLetter), 0u);
    EXPECT_STREQ(buffer, "");
}

} // namespace
