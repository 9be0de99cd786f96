// UTF-8 code points: decoding and encoding vectors, character counts, the UTF-16 conversions
// with their limits, validity, and truncated text that must never be read past its NUL.
#include "engine/foundation/PuxUTF8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A heap copy whose NUL is the last byte of its block, so that the address sanitizer reports any
// read past it.
class ExactText {
public:
    // strdup allocates exactly strlen plus one bytes with malloc, so the terminating NUL is the
    // final byte of the block.
    explicit ExactText(const char* text) : bytes(strdup(text)) {}
    // The block came from strdup, which uses malloc, so it is released with free and not delete.
    ~ExactText() { std::free(bytes); }
    // Copies are deleted so two objects never free the same block.
    ExactText(const ExactText&) = delete;
    ExactText& operator=(const ExactText&) = delete;
    const char* get() const { return bytes; }

private:
    char* bytes;
};

// Each case checks the code point, how many bytes the cursor moved, and that PuxUTF8Decode agrees
// without a cursor. For the euro sign, 0xE2 & 0x0F, 0x82 & 0x3F and 0xAC & 0x3F give 0x2, 0x02 and
// 0x2C, and 0x2000 + 0x80 + 0x2C = 0x20AC. A four-byte sequence gives '?' because the result is a
// uint16_t.
TEST(UTF8, DecodeNextVectors) {
    struct Case {
        const char* text;
        uint16_t codePoint;
        int advance;
    };
    const Case cases[] = {
        {"a", 'a', 1},
        {"\xC3\xA9", 0xE9, 2},        // e acute
        {"\xE2\x82\xAC", 0x20AC, 3},  // euro sign
        {"\xF0\x9F\x98\x80", '?', 4}, // beyond 16 bits
        {"\x80", '?', 1},             // stray continuation byte
        {"\xBF"
         "a",
         '?', 1},
        {"", 0, 0},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xC3\x29", 0xE9, 2}, // continuation bytes are not checked
        {"\xE2\x82", '?', 2},  // cut short: stops on the NUL
        {"\xC3", '?', 1},
        {"\xF0\x9F\x98", '?', 3},
        {"\xFF", '?', 1},
    };
    // The low bits are taken as they come: for "\xC3\x29", (0xC3 & 0x1F) << 6 = 0xC0, plus 0x29,
    // gives 0xE9.
    for (const Case& c : cases) {
        ExactText text(c.text);
        const char* cursor = text.get();
        EXPECT_EQ(PuxUTF8DecodeNext(&cursor), c.codePoint) << c.text;
        EXPECT_EQ(cursor - text.get(), c.advance) << c.text;
        EXPECT_EQ(PuxUTF8Decode(text.get()), c.codePoint) << c.text;
    }
    // At the end the cursor stays, so a loop cannot walk past the text.
    ExactText text("\xE2\x82");
    const char* cursor = text.get();
    // This call consumes both bytes of the cut-short sequence and stops on the NUL, where the
    // later calls must leave the cursor.
    PuxUTF8DecodeNext(&cursor);
    EXPECT_EQ(PuxUTF8DecodeNext(&cursor), 0);
    EXPECT_EQ(PuxUTF8DecodeNext(&cursor), 0);
    EXPECT_EQ(cursor, text.get() + 2);
    // A null cursor pointer gives 0.
    EXPECT_EQ(PuxUTF8DecodeNext(nullptr), 0);
    EXPECT_EQ(PuxUTF8Decode(nullptr), 0);
}

TEST(UTF8, EncodeVectorsAndRoundTrip) {
    struct Case {
        uint16_t codePoint;
        std::string bytes;
    };
    const Case cases[] = {
        {0x41, "A"},         {0x7F, "\x7F"},          {0x80, "\xC2\x80"},       {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char buffer[4] = {};
        char* cursor = buffer;
        // Encode advances the cursor past what it wrote, so buffer up to cursor is exactly the
        // encoding.
        EXPECT_TRUE(PuxUTF8Encode(c.codePoint, &cursor));
        EXPECT_EQ(std::string(buffer, cursor), c.bytes) << std::hex << c.codePoint;
    }
    // The counter is 32 bits wide so that codePoint <= 0xFFFF can become false; a uint16_t would
    // wrap to 0 and never stop. Each value must decode to itself, consume exactly the encoded
    // bytes, and agree with SequenceLength and SkipCharacter.
    for (uint32_t codePoint = 1; codePoint <= 0xFFFF; codePoint++) {
        char buffer[4] = {};
        char* end = buffer;
        PuxUTF8Encode(uint16_t(codePoint), &end);
        const char* cursor = buffer;
        ASSERT_EQ(PuxUTF8DecodeNext(&cursor), codePoint);
        ASSERT_EQ(cursor, end);
        ASSERT_EQ(PuxUTF8SequenceLength(buffer), end - buffer);
        ASSERT_EQ(PuxUTF8SkipCharacter(buffer), end);
    }
    // A null cursor or a null pointer to it makes Encode report failure.
    char* none = nullptr;
    EXPECT_FALSE(PuxUTF8Encode('a', &none));
    EXPECT_FALSE(PuxUTF8Encode('a', nullptr));
}

// A truncated sequence still counts as one character, "\xC3(" takes the '(' as its second byte,
// and a continuation byte where a lead is expected makes the whole result 0, even after "a".
TEST(UTF8, LengthCountsCharactersByLeadByte) {
    struct Case {
        const char* text;
        int32_t length;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", 3},
        {"\x80"
         "abc",
         0},
        {"", 0},
        {"abc", 3},
        {"a\x80", 0},
        {"\xF0\x9F\x98\x80!", 2},
        {"a\xE2\x82", 2},
        {"\xF0", 1},
        {"\xC3(", 1},
    };
    for (const Case& c : cases) {
        ExactText text(c.text);
        EXPECT_EQ(PuxUTF8Length(text.get()), c.length) << c.text;
    }
    EXPECT_EQ(PuxUTF8Length(nullptr), 0);
}

TEST(UTF8, SequenceLengthAndSkip) {
    struct Case {
        const char* text;
        int32_t sequenceLength;
        int skip;
    };
    const Case cases[] = {
        {"a", 1, 1},     {"\xC3\xA9", 2, 2}, {"\xE2\x82\xAC", 3, 3}, {"\xF0\x9F\x98\x80", 4, 4},
        {"\x80", -1, 1}, {"", 1, 0},         {"\xE2\x82", 3, 2},     {"\xF0\x9F", 4, 2},
    };
    for (const Case& c : cases) {
        ExactText text(c.text);
        // SequenceLength reads only the lead byte, so "\xE2\x82" reports 3 and a stray
        // continuation reports -1, while SkipCharacter stops at the NUL; the empty text gives
        // length 1 and skip 0.
        EXPECT_EQ(PuxUTF8SequenceLength(text.get()), c.sequenceLength) << c.text;
        EXPECT_EQ(PuxUTF8SkipCharacter(text.get()) - text.get(), c.skip) << c.text;
    }
    EXPECT_EQ(PuxUTF8SkipCharacter(nullptr), nullptr);
}

TEST(UTF8, ToUTF16StaysInsideTheOutput) {
    // The 0xAAAA fill makes any unit the conversion leaves alone visible.
    uint16_t units[8];
    std::fill(std::begin(units), std::end(units), 0xAAAA);
    // The result counts units before the zero: 'a', 0xE9, 0x20AC and '?' for the emoji make 4,
    // with the zero at units[4] and units[5] untouched.
    EXPECT_EQ(PuxUTF8ToUTF16("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", units, 8), 4);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 6),
              (std::vector<uint16_t>{'a', 0xE9, 0x20AC, '?', 0, 0xAAAA}));

    std::fill(std::begin(units), std::end(units), 0xAAAA);
    // The capacity includes the terminator, so 3 units hold two characters and the zero.
    EXPECT_EQ(PuxUTF8ToUTF16("abcdef", units, 3), 2);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 4), (std::vector<uint16_t>{'a', 'b', 0, 0xAAAA}));

    std::fill(std::begin(units), std::end(units), 0xAAAA);
    EXPECT_EQ(PuxUTF8ToUTF16("abc", units, 0), 0);
    EXPECT_EQ(units[0], 0xAAAA);
    // Null text still writes a terminating zero when there is room.
    EXPECT_EQ(PuxUTF8ToUTF16(nullptr, units, 2), 0);
    EXPECT_EQ(units[0], 0);
}

TEST(UTF8, ToUTF8KeepsToTheBudget) {
    struct Case {
        std::vector<uint16_t> units; // without the zero unit
        int32_t budget;
        bool fits;
        std::string bytes; // up to and including the NUL
    };
    const Case cases[] = {
        {{0x61, 0x62, 0x63}, 3, false, std::string("ab\0", 3)},
        {{0x61, 0x62, 0x63}, 4, true, std::string("abc\0", 4)},
        {{0x61, 0x20AC}, 3, false, std::string("a\xE2\0", 3)}, // the euro sign is cut short
        {{0x61, 0x20AC}, 5, true, std::string("a\xE2\x82\xAC\0", 5)},
        {{0xE9}, 2, false, std::string("\xC3\0", 2)},
        {{}, 1, true, std::string("\0", 1)},
        {{0x61}, 1, false, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> units = c.units;
        units.push_back(0);
        // Two spare '#' bytes beyond the budget reveal any write past it.
        std::vector<char> output(size_t(c.budget) + 2, '#');
        // When everything does not fit, what fits is written, even the first byte of a cut euro
        // sign, and the NUL stays within the budget.
        EXPECT_EQ(PuxUTF16ToUTF8(units.data(), output.data(), c.budget), c.fits);
        EXPECT_EQ(std::string(output.data(), c.bytes.size()), c.bytes);
        EXPECT_EQ(output[size_t(c.budget)], '#') << "wrote past the budget";
    }
    const uint16_t units[] = {0x61, 0};
    char untouched = '#';
    // A zero budget leaves the output alone; a null output gives false.
    EXPECT_FALSE(PuxUTF16ToUTF8(units, &untouched, 0));
    EXPECT_EQ(untouched, '#');
    EXPECT_FALSE(PuxUTF16ToUTF8(units, nullptr, 4));
}

// Validity follows the step lengths given by the lead bytes, so a stray continuation byte, as in
// "a\xBF", or a step running into the NUL makes the text invalid.
TEST(UTF8, IsValidSteps) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"abc", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF0\x01\x01\x01", true}, // four-byte steps are taken without looking
        {"\xF0\x9F", false},        // ... but not past the end of the text
        {"\x80", false},
        {"\xC3", false},
        {"\xC3(", false},
        {"\xE2\x82x", true}, // a three-byte lead with one continuation is a two-byte step
        {"\xE2x", false},
        {"a\xBF", false},
    };
    for (const Case& c : cases) {
        ExactText text(c.text);
        EXPECT_EQ(PuxUTF8IsValid(text.get()), c.valid) << c.text;
    }
}

} // namespace
