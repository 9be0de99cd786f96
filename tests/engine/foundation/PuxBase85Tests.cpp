// Base85 text in both directions (with the escape and compression options) and base64 decoding.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxBase85.h"
#include "engine/foundation/PuxCompression.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test sets up the thread's pools and drains them all afterwards, so the PuxNew data and
// strings made here live through the checks.
class Base85Test : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // PuxDataWithLength sizes the buffer; the copy runs only when there are bytes to copy.
    static PuxData* dataWith(const std::vector<uint8_t>& bytes) {
        PuxData* data = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
        if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
        return data;
    }
    // A zero length yields an empty vector without building a range from the bytes pointer.
    static std::vector<uint8_t> bytesOf(const PuxData* data) {
        return data->length == 0 ? std::vector<uint8_t>{}
                                 : std::vector<uint8_t>(data->bytes, data->bytes + data->length);
    }
    // A fixed-seed linear congruential sequence, so every run gets the same bytes. Each byte takes
    // bits 23 to 30 of the state.
    static std::vector<uint8_t> sampleBytes(size_t n) {
        std::vector<uint8_t> bytes(n);
        uint32_t state = 12345;
        for (auto& byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(state >> 23);
        }
        return bytes;
    }
};

// Digit v maps to '#' + v, except that from 57 on one code is skipped: 56 → '[' and 57 → ']', with
// no backslash in between. Values wrap modulo 85, and decoding a backslash gives 56.
TEST_F(Base85Test, DigitsSkipTheBackslash) {
    const struct {
        uint32_t value;
        char character;
    } cases[] = {{0, '#'}, {56, '['}, {57, ']'}, {84, 'x'}, {85, '#'}, {85 + 57, ']'}};
    for (const auto& c : cases) {
        EXPECT_EQ(PuxBase85EncodeChar(c.value), c.character) << c.value;
        EXPECT_EQ(PuxBase85DecodeChar(c.character), c.value % 85) << c.value;
    }
    EXPECT_EQ(PuxBase85DecodeChar('\\'), 56u);
}

// Every four bytes form a little-endian word written as five digits, least significant first. A
// short last group counts as zero-padded, so {1} gives digit 1 and then four zeros: "$####".
TEST_F(Base85Test, EncodesLittleEndianWordsLeastSignificantDigitFirst) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "#####"},
        {{1}, "$####"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "#/Y:v"},
        {{1, 0, 0, 0, 2}, "$####%####"},
    };
    for (const auto& c : cases) {
        PuxString* text = dataWith(c.bytes)->encodeBase85(false, false);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text->text, c.text);
        EXPECT_EQ(text->length, static_cast<int32_t>(std::strlen(c.text)));
    }
}

// Empty data yields null, not an empty string, whatever the options.
TEST_F(Base85Test, EmptyDataHasNoText) {
    EXPECT_EQ(PuxNew<PuxData>()->encodeBase85(false, false), nullptr);
    EXPECT_EQ(PuxDataWithLength(0)->encodeBase85(true, true), nullptr);
}

TEST_F(Base85Test, EscapeMarksEverySecondQuestionMark) {
    // Digits 28, 28, 28, 0, 0 spell "???##": the word 28 + 28*85 + 28*7225.
    uint32_t word = 28 + 28 * 85 + 28 * 7225;
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    EXPECT_STREQ(dataWith(bytes)->encodeBase85(false, false)->text, "???##");
    // With escaping, each '?' that directly follows another '?' gets a backslash before it.
    EXPECT_STREQ(dataWith(bytes)->encodeBase85(false, true)->text, "?\\?\\?##");
    // A run continues across groups: the last digit of one word and the first of the next.
    uint32_t high = 28u * 52200625u;
    std::vector<uint8_t> across = {static_cast<uint8_t>(high),
                                   static_cast<uint8_t>(high >> 8),
                                   static_cast<uint8_t>(high >> 16),
                                   static_cast<uint8_t>(high >> 24),
                                   28,
                                   0,
                                   0,
                                   0};
    EXPECT_STREQ(dataWith(across)->encodeBase85(false, true)->text, "####?\\?####");
}

// Text length is 5 per started group of four bytes. Decoding rounds up to whole words: n = 5 gives
// 10 characters and 8 bytes, and only the first 5 are compared.
TEST_F(Base85Test, DecodingRestoresEveryLength) {
    for (size_t n : {1u, 2u, 3u, 4u, 5u, 17u, 256u, 1001u}) {
        std::vector<uint8_t> bytes = sampleBytes(n);
        PuxString* text = dataWith(bytes)->encodeBase85(false, false);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->length, static_cast<int32_t>(5 * ((n + 3) / 4)));
        PuxData* decoded = PuxNew<PuxData>();
        EXPECT_TRUE(decoded->decodeBase85String(text, false));
        ASSERT_EQ(decoded->length, 4 * ((n + 3) / 4));
        EXPECT_EQ(std::vector<uint8_t>(decoded->bytes, decoded->bytes + n), bytes) << n;
    }
}

// A repeating 17-byte pattern compresses well, so 5000 bytes become under 1000 characters.
// Decompressing restores exactly 5000 bytes with a matching capacity.
TEST_F(Base85Test, CompressedTextRoundTripsToTheExactLength) {
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>("particle emitter "[i % 17]);
    PuxString* text = dataWith(bytes)->encodeBase85(true, false);
    ASSERT_NE(text, nullptr);
    EXPECT_LT(text->length, 1000);
    PuxData* decoded = PuxNew<PuxData>();
    EXPECT_TRUE(decoded->decodeBase85(text->text, true));
    EXPECT_EQ(bytesOf(decoded), bytes);
    EXPECT_EQ(decoded->capacity, 5000u);

    // Without the decompress flag the stream itself comes back.
    PuxData* raw = PuxNew<PuxData>();
    EXPECT_TRUE(raw->decodeBase85(text->text, false));
    EXPECT_EQ(raw->bytes[0], 0x57);
    // The raw stream carries the original length, which PuxDecompressedLength reads back.
    EXPECT_EQ(PuxDecompressedLength(raw->bytes, raw->length), 5000u);
}

TEST_F(Base85Test, DamagedCompressedTextLeavesNoFakeBuffer) {
    std::vector<uint8_t> bytes = sampleBytes(300);
    std::string text = dataWith(bytes)->encodeBase85(true, false)->text;
    // Change one digit in the middle of the commands: the checksum no longer fits.
    text[60] = text[60] == '#' ? '$' : '#';
    PuxData* decoded = PuxNew<PuxData>();
    // A failed decompression leaves length 0, not a partly filled buffer.
    EXPECT_FALSE(decoded->decodeBase85(text.c_str(), true));
    EXPECT_EQ(decoded->length, 0u);
    // A cut text fails the same way.
    PuxData* cut = PuxNew<PuxData>();
    EXPECT_FALSE(cut->decodeBase85(text.substr(0, 40).c_str(), true));
    EXPECT_EQ(cut->length, 0u);
}

// The encoded text, with its terminator, is copied into the data's own buffer and decoded from
// there. The decoder must cope with reading and writing the same bytes, and the 8 bytes of "in
// place" fill two whole groups.
TEST_F(Base85Test, DecodesTextHeldInItsOwnBytes) {
    const std::string plain = "in place";
    PuxString* text = dataWith(std::vector<uint8_t>(plain.begin(), plain.end()))->encodeBase85(false, false);
    ASSERT_NE(text, nullptr);
    std::vector<uint8_t> textBytes(text->text, text->text + text->length + 1);
    PuxData* data = dataWith(textBytes);
    ASSERT_TRUE(data->decodeBase85(reinterpret_cast<const char*>(data->bytes), false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes), 8), "in place");
}

// Null or empty input counts as success and leaves the existing bytes unchanged.
TEST_F(Base85Test, NullOrEmptyTextLeavesTheDataAlone) {
    PuxData* data = dataWith({1, 2, 3});
    EXPECT_TRUE(data->decodeBase85(nullptr, false));
    EXPECT_TRUE(data->decodeBase85("", true));
    EXPECT_TRUE(data->decodeBase85String(nullptr, false));
    EXPECT_EQ(bytesOf(data), (std::vector<uint8_t>{1, 2, 3}));
}

// The second group has only '%', digit 2; its missing digits count as zero, giving the word 2 and
// four bytes.
TEST_F(Base85Test, ShortLastGroupDecodesWithZeroDigits) {
    PuxData* data = PuxNew<PuxData>();
    EXPECT_TRUE(data->decodeBase85("$####%", false));
    EXPECT_EQ(bytesOf(data), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0}));
    // Characters outside the alphabet are decoded, not refused.
    EXPECT_TRUE(data->decodeBase85("\\\x01~~~~~", false));
    EXPECT_EQ(data->length, 8u);
}

// Whitespace and newlines are skipped, and decoding stops at the first '=', so the text after it
// in the fifth case is ignored. A lone 'T' (value 19) still yields one byte, 19 << 2 = 76, which
// is 'L'.
TEST_F(Base85Test, Base64DecodesWithPadding) {
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"TW\nF u", "Man"}, {"TWFuTWFu=TWFu", "ManMan"},
        {"T=", "L"},
    };
    for (const auto& c : cases) {
        PuxData* data = PuxNew<PuxData>();
        data->decodeBase64(PuxNew<PuxString>(c.text));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data->bytes), data->length), c.bytes) << c.text;
        // Capacity is set to the input text length, not to the decoded length.
        EXPECT_EQ(data->capacity, std::strlen(c.text));
    }
    PuxData* untouched = dataWith({7});
    // Null or empty input leaves the existing byte untouched.
    untouched->decodeBase64(nullptr);
    untouched->decodeBase64(PuxNew<PuxString>(""));
    EXPECT_EQ(bytesOf(untouched), std::vector<uint8_t>{7});
}

} // namespace
