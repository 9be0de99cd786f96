// The UTF-8 text functions: strict decoding with ill-formed sequences read as -1 characters,
// forward and backward walks that split a text alike, indexing, searching, comparison, the case
// copies and encoding.
#include "runtime/KZUTF8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One expected decode step: the code point reported and the bytes consumed.
struct Character {
    int32_t codePoint;
    int32_t bytes;
};

// The steps walk text from its start; after the last one the decoder must stand on the NUL.
struct DecodeCase {
    const char* text;
    std::vector<Character> characters;
};

// Where the first trail byte is out of range for its lead, only the lead is consumed and each
// later byte is a -1 of its own; a sequence cut short after valid trails is one -1 spanning the
// bytes read, as with the 3-byte step before "a".
const DecodeCase kDecodeCases[] = {
    {"\xC3\xA9", {{0xE9, 2}}},
    {"\xC0\x80", {{-1, 1}, {-1, 1}}},                           // overlong two-byte form
    {"\xE0\x80\x80", {{-1, 1}, {-1, 1}, {-1, 1}}},              // overlong three-byte form
    {"\xED\xA0\x80", {{-1, 1}, {-1, 1}, {-1, 1}}},              // a surrogate
    {"\xF4\x90\x80\x80", {{-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}}}, // above U+10FFFF
    {"\xE2\x82", {{-1, 2}}},                                    // broken off by the NUL
    {"\xE2\x82\xAC", {{0x20AC, 3}}},                            // the highest of each length:
    {"\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", {{0x7F, 1}, {0x7FF, 2}, {0xFFFF, 3}, {0x10FFFF, 4}}},
    {"\xED\x9F\xBF\xEE\x80\x80", {{0xD7FF, 3}, {0xE000, 3}}}, // either side of the surrogates
    {"\xF0\x90\x80\x80\xF0\x8F\xBF\xBF", {{0x10000, 4}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}}},
    {"a\xE2\x82\xC3\xA9\xFF\xF0\x9F\x98"
     "b",
     {{'a', 1}, {-1, 2}, {0xE9, 2}, {-1, 1}, {-1, 3}, {'b', 1}}},
    {"\x80\xBF\xC1\xBF\xF5\x80\xFE", {{-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}}},
    {"\xC3\xA9\xA9", {{0xE9, 2}, {-1, 1}}}, // a stray trail after a character
    {"\xF1\x80\x80"
     "a",
     {{-1, 3}, {'a', 1}}},
};

TEST(KZUTF8, DecodesCharactersAndReadsIllFormedSequencesAsMinusOne) {
    for (const DecodeCase& c : kDecodeCases) {
        const char* s = c.text;
        for (const Character& expected : c.characters) {
            int32_t codePoint = 0;
            EXPECT_EQ(KZUTF8DecodeCharacter(s, &codePoint), expected.bytes) << testing::PrintToString(c.text);
            EXPECT_EQ(codePoint, expected.codePoint) << testing::PrintToString(c.text);
            // The walk moves by the expected count, not the returned one, so it stays aligned with
            // the table after a mismatch.
            s += expected.bytes;
        }
        // 99 shows that decoding at the NUL overwrites the code point with 0 and consumes nothing.
        int32_t codePoint = 99;
        EXPECT_EQ(KZUTF8DecodeCharacter(s, &codePoint), 0);
        EXPECT_EQ(codePoint, 0);
        // GetLength counts each -1 step as a character, so it equals the number of steps in the
        // case.
        EXPECT_EQ(KZUTF8GetLength(c.text), static_cast<int64_t>(c.characters.size()));
    }
    int32_t codePoint = 99;
    // A null text reads like the end; a null out-pointer still gets the byte count.
    EXPECT_EQ(KZUTF8DecodeCharacter(nullptr, &codePoint), 0);
    EXPECT_EQ(codePoint, 0);
    EXPECT_EQ(KZUTF8DecodeCharacter("\xC3\xA9", nullptr), 2);
}

// The backward walk is ICU's; it must cut every text into the same characters as the decoder.
TEST(KZUTF8, BackwardWalkSplitsTextsLikeTheForwardWalk) {
    // For "\xC3\xA9\xA9", length 2: n=0 must land on the stray trail at byte 2 and n=1 on byte 0,
    // the same pointers the forward walk gives for indexes 1 and 0.
    for (const DecodeCase& c : kDecodeCases) {
        const int64_t length = KZUTF8GetLength(c.text);
        for (int64_t n = 0; n < length; ++n) {
            EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(c.text, n),
                      KZUTF8GetPointerAtIndex(c.text, length - 1 - n))
                << testing::PrintToString(c.text) << " n=" << n;
        }
        // Counting back by the full length passes the first character, so there is no pointer to
        // give.
        EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(c.text, length), nullptr);
    }
}

// Every value from 1 to 0x10FFFF: surrogates encode to 0 bytes, the rest take 1 to 4 bytes by the
// 0x80, 0x800 and 0x10000 bounds, are followed by a NUL and decode back to the same value.
TEST(KZUTF8, EncodingEveryScalarValueDecodesBack) {
    for (int32_t c = 1; c <= 0x10FFFF; ++c) {
        char buffer[8];
        const int32_t bytes = KZUTF8EncodeCharacter(c, buffer, sizeof buffer);
        if (c >= 0xD800 && c <= 0xDFFF) {
            ASSERT_EQ(bytes, 0) << c;
            continue;
        }
        ASSERT_EQ(bytes, c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4) << c;
        ASSERT_EQ(buffer[bytes], 0) << c;
        int32_t decoded = 0;
        ASSERT_EQ(KZUTF8DecodeCharacter(buffer, &decoded), bytes) << c;
        ASSERT_EQ(decoded, c);
    }
}

// A character counts if its first byte lies before byteCount: with 1 byte the two-byte character
// starting at 0 counts, and "A" at byte 2 needs a count of 3; zero and negative counts give 0, and
// a count past the NUL stops there.
TEST(KZUTF8, LengthOfBytesCountsCharactersStartingBeforeTheLimit) {
    const struct {
        const char* text;
        int64_t byteCount;
        int64_t length;
    } cases[] = {
        {"\xC3\xA9"
         "A",
         1, 1},
        {"\xC3\xA9"
         "A",
         2, 1},
        {"\xC3\xA9"
         "A",
         3, 2},
        {"\xC3\xA9"
         "A",
         100, 2},
        {"\xC3\xA9"
         "A",
         0, 0},
        {"\xC3\xA9"
         "A",
         -1, 0},
        {"", 5, 0},
        {"\xE2\x82"
         "ab",
         2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KZUTF8GetLengthOfBytes(c.text, c.byteCount), c.length)
            << testing::PrintToString(c.text) << " " << c.byteCount;
    }
    // Five characters from six bytes; empty and null texts have length 0.
    EXPECT_EQ(KZUTF8GetLength("\xC3\xA9"
                              "abcd"),
              5);
    EXPECT_EQ(KZUTF8GetLength(""), 0);
    EXPECT_EQ(KZUTF8GetLength(nullptr), 0);
}

TEST(KZUTF8, PointersAtIndexesFromEitherEnd) {
    const char* five = "\xC3\xA9"
                       "abcd";
    // Index 1 lands after the two-byte character, at byte 2; index 5, the length, gives the NUL,
    // and one past it or a negative index gives nullptr.
    EXPECT_EQ(KZUTF8GetPointerAtIndex(five, 0), five);
    EXPECT_EQ(KZUTF8GetPointerAtIndex(five, 1), five + 2);
    EXPECT_EQ(KZUTF8GetPointerAtIndex(five, 5), five + 6); // the NUL
    EXPECT_EQ(KZUTF8GetPointerAtIndex(five, 6), nullptr);
    EXPECT_EQ(KZUTF8GetPointerAtIndex(five, -1), nullptr);
    const char* empty = "";
    EXPECT_EQ(KZUTF8GetPointerAtIndex(empty, 0), empty);
    EXPECT_EQ(KZUTF8GetPointerAtIndex(empty, 1), nullptr);

    const char* abc = "abc";
    // Index 0 from the end is the first byte of the last character, which for euro is byte 1, the
    // start of its three-byte character.
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(abc, 0), abc + 2);
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(abc, 2), abc);
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(abc, 3), nullptr);
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(abc, -1), nullptr);
    // An empty text has no last character, so index 0 from the end is nullptr.
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd("", 0), nullptr);
    const char* euro = "a\xE2\x82\xAC";
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(euro, 0), euro + 1);
    EXPECT_EQ(KZUTF8GetPointerAtIndexFromEnd(nullptr, 0), nullptr);
    EXPECT_EQ(KZUTF8GetPointerAtIndex(nullptr, 0), nullptr);
}

TEST(KZUTF8, FindsFirstAndLastCharacter) {
    const struct {
        const char* text;
        int32_t codePoint;
        int first; // byte offsets, -1 for not found
        int last;
    } cases[] = {
        {"a/b", '/', 1, 1},
        {"a/b/c", '/', 1, 3},
        {"x\xC3\xA9y\xC3\xA9", 0xE9, 1, 4},
        {"abc", 'd', -1, -1},
        {"abc", 0, -1, -1}, // the NUL is never a match
        {"a\xFF"
         "b\xE2\x82"
         "c",
         -1, 1, 3},                 // any ill-formed sequence matches -1
        {"\xC3\xA9", 0xC3, -1, -1}, // bytes are not characters
        {"", 'a', -1, -1},
    };
    // Results are compared as byte offsets into the text; with -1 as the code point, the first
    // match is the lone byte at 1 and the last is the broken two-byte sequence at 3.
    for (const auto& c : cases) {
        const char* first = KZUTF8FindCharacter(c.text, c.codePoint);
        const char* last = KZUTF8FindLastCharacter(c.text, c.codePoint);
        EXPECT_EQ(first, c.first < 0 ? nullptr : c.text + c.first) << testing::PrintToString(c.text);
        EXPECT_EQ(last, c.last < 0 ? nullptr : c.text + c.last) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(KZUTF8FindCharacter(nullptr, 'a'), nullptr);
    EXPECT_EQ(KZUTF8FindLastCharacter(nullptr, 'a'), nullptr);
}

TEST(KZUTF8, FindsStringsAndTheirCharacterRanges) {
    const struct {
        const char* text;
        const char* pattern;
        int offset; // byte offset of the match, -1 for none
        KZRange range;
    } cases[] = {
        {"hello world", "world", 6, {6, 5}},
        {"h\xC3\xA9llo", "llo", 3, {2, 3}},
        {"aab", "ab", 1, {1, 2}},
        {"abc", "c", 2, {2, 1}},
        {"abc", "abc", 0, {0, 3}},
        {"abc", "abcd", -1, {-1, 0}},
        {"abc", "x", -1, {-1, 0}},
        {"abc", "", -1, {-1, 0}},
        {"", "a", -1, {-1, 0}},
        {"a\xFF"
         "b",
         "\xC0"
         "b",
         1,
         {1, 2}}, // ill-formed sequences match one another
        {"\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC", 0, {0, 1}},
    };
    // FindString answers a byte pointer and GetRangeOfString a range in characters: "llo" starts
    // at byte 3 but at character 2, after the two-byte character; an empty pattern matches
    // nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(KZUTF8FindString(c.text, c.pattern), c.offset < 0 ? nullptr : c.text + c.offset)
            << testing::PrintToString(c.text) << " " << testing::PrintToString(c.pattern);
        const KZRange range = KZUTF8GetRangeOfString(c.text, c.pattern);
        EXPECT_EQ(range.location, c.range.location) << testing::PrintToString(c.text);
        EXPECT_EQ(range.length, c.range.length) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(KZUTF8FindString(nullptr, "a"), nullptr);
    EXPECT_EQ(KZUTF8FindString("a", nullptr), nullptr);
    EXPECT_EQ(KZUTF8GetRangeOfString(nullptr, "a").location, -1);
}

// Each step subtracts the code points of the first difference, the end counting as 0: "ab" against
// "abc" gives 0 - 99 = -99, and a lone 0xFF byte, read as -1, against "a" gives -1 - 97.
TEST(KZUTF8, CompareAnswersTheFirstDifferenceOfCodePoints) {
    const struct {
        const char* a;
        const char* b;
        int32_t result;
    } cases[] = {
        {"abc", "abd", -1},
        {"ab", "abc", -99}, // the end counts as 0
        {"abc", "ab", 99},
        {"abc", "abc", 0},
        {"", "", 0},
        {"\xC3\xA9", "e", 0xE9 - 'e'},
        {"\xFF", "a", -1 - 'a'},
        {"\xC0"
         "a",
         "\xFF"
         "a",
         0}, // every ill-formed sequence is -1
        {"\xF0\x9F\x98\x80", "\xEF\xBF\xBF", 0x1F600 - 0xFFFF},
        {nullptr, "", 0},
        {nullptr, "a", -'a'},
    };
    // A null text compares like an empty one.
    for (const auto& c : cases) {
        EXPECT_EQ(KZUTF8Compare(c.a, c.b), c.result)
            << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
    }
}

// size includes the NUL: a size of 4 holds three letters and the terminator, and a size of 2 cuts
// a two-byte character after its first byte; only ASCII letters change case.
TEST(KZUTF8, CaseCopiesMapAsciiLettersAndStopAtTheBuffer) {
    const struct {
        bool upper;
        const char* text;
        size_t size;
        const char* expected;
    } cases[] = {
        {false, "ABCDEF", 4, "abc"},
        {false, "ABCDEF", 7, "abcdef"},
        {true, "abc-\xC3\xA9", 16, "ABC-\xC3\xA9"}, // multi-byte characters pass unchanged
        {false, "\xC3\x89Z", 16, "\xC3\x89z"},
        {true, "\xC3\xA9", 2, "\xC3"}, // a character cut at the buffer's end
        {true, "abc", 1, ""},
        {true, "", 8, ""},
    };
    for (const auto& c : cases) {
        char buffer[17];
        // Filling with 'x' shows every byte the copy writes, and buffer[c.size] must still read
        // 'x'.
        std::memset(buffer, 'x', sizeof buffer);
        char* end = c.upper ? KZUTF8CopyUppercase(buffer, c.size, c.text)
                            : KZUTF8CopyLowercase(buffer, c.size, c.text);
        EXPECT_STREQ(buffer, c.expected) << testing::PrintToString(c.text);
        // The returned pointer is the NUL written at the end of the copy.
        EXPECT_EQ(end, buffer + std::strlen(c.expected));
        EXPECT_EQ(buffer[c.size], 'x'); // nothing past the buffer
    }
    char buffer[1] = {'x'};
    // A size of 0 writes nothing and gives nullptr; a null text with room writes an empty string.
    EXPECT_EQ(KZUTF8CopyLowercase(buffer, 0, "abc"), nullptr);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(KZUTF8CopyUppercase(buffer, 1, nullptr), buffer);
    EXPECT_EQ(buffer[0], 0);
}

TEST(KZUTF8, EncodesIntoBuffersWithRoomForTheNul) {
    const struct {
        int32_t codePoint;
        size_t size;
        int32_t result;
        std::string written; // the bytes written, NUL included when one fits
    } cases[] = {
        {0x20AC, 4, 3, std::string("\xE2\x82\xAC\0", 4)},
        {0x20AC, 3, 0, ""},
        {0x20AC, 8, 3, std::string("\xE2\x82\xAC\0", 4)},
        {0xD800, 8, 0, ""},
        {0xDFFF, 8, 0, ""},
        {0x110000, 8, 0, ""},
        {-1, 8, 0, ""},
        {'A', 1, 1, "A"}, // one byte is written even without room for the NUL
        {'A', 2, 1, std::string("A\0", 2)},
        {0xE9, 3, 2, std::string("\xC3\xA9\0", 3)},
        {0xE9, 2, 0, ""},
        {0x10FFFF, 5, 4, std::string("\xF4\x8F\xBF\xBF\0", 5)},
        {0x1F600, 4, 0, ""},
        {'A', 0, 0, ""},
    };
    // The encoder writes only when the bytes and a NUL fit, except that a one-byte character with
    // size 1 is written without one; 0x20AC in 3 bytes and 0x1F600 in 4 write nothing.
    for (const auto& c : cases) {
        char buffer[9];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(KZUTF8EncodeCharacter(c.codePoint, buffer, c.size), c.result)
            << c.codePoint << " " << c.size;
        EXPECT_EQ(std::string(buffer, c.written.size()), c.written) << c.codePoint << " " << c.size;
        // The byte after what is expected must still read 'x'.
        EXPECT_EQ(buffer[c.written.size()], 'x') << c.codePoint << " " << c.size; // nothing more
    }
    // A null buffer gives 0.
    EXPECT_EQ(KZUTF8EncodeCharacter('A', nullptr, 8), 0);
}

} // namespace
