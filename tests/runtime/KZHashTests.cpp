// The four 31-multiplier hashes, bytes taken as signed.
#include "runtime/KZHash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each case pins the 64-bit hash of an explicit byte range, and the 32-bit hash must equal its low
// 32 bits; the "a\0b" case shows that the length, not a terminator, bounds the range.
TEST(KZHash, SixtyFourBitHashesOfByteRanges) {
    struct Case {
        const char* bytes;
        size_t length;
        uint64_t expected;
    };
    const Case cases[] = {
        {"ab", 2, 3105},                       // 97 * 31 + 98
        {"", 0, 0},                            //
        {"\xFF", 1, UINT64_MAX},               // a byte above 0x7F counts as negative
        {"\xFF\x01", 2, uint64_t{0} - 31 + 1}, // -1 * 31 + 1, wrapped
        {"a\0b", 3, (97u * 31u + 0u) * 31u + 98u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KZStrHash64(c.bytes, c.length), c.expected) << c.bytes;
        EXPECT_EQ(KZStrHash32(c.bytes, c.length), static_cast<uint32_t>(c.expected)) << c.bytes;
    }
}

TEST(KZHash, CStringHashesStopAtTheTerminator) {
    // "str" traces as (115 * 31 + 116) * 31 + 114 = 114225, which is 0x1BE31.
    EXPECT_EQ(KZCStrHash32("str"), 0x0001BE31u);
    EXPECT_EQ(KZCStrHash32("value"), 0x06AC9171u);
    EXPECT_EQ(KZCStrHash32(""), 0u);
    const char* long_text = "a longer text whose hash wraps around many times";
    EXPECT_EQ(KZCStrHash64(long_text), KZStrHash64(long_text, std::strlen(long_text)));
    EXPECT_EQ(KZCStrHash32(long_text), KZStrHash32(long_text, std::strlen(long_text)));
    // The C-string form also reads "\xFF" as -1, so it matches the range form's UINT64_MAX.
    EXPECT_EQ(KZCStrHash64("\xFF"), UINT64_MAX);
}

} // namespace
