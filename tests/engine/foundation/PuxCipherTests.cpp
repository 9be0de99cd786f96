// The data cipher: XXTEA against published vectors, the envelope's layout and its checks, the
// string forms, the byte scrambler and the built-in key records.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCipher.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// OtherKey differs from TestKey only in its last byte, so every wrong-key check below shows that
// changing a single key byte is enough to change the result.
constexpr PuxCipherKey TestKey = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
constexpr PuxCipherKey OtherKey = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}};

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    // Each built-in key slot is set back with nullptr, which restores its compiled value. A test
    // that replaces slot 0 and then fails an assertion therefore cannot leave the replacement in
    // place for later tests.
    void TearDown() override {
        for (int i = 0; i < PuxBuiltInCipherKeyCount; i++)
            PuxSetBuiltInCipherKey(i, nullptr);
        PuxAutoreleasePoolDrainAll();
    }

    // Copies the bytes into a new PuxData of the same length; the copy is skipped for an empty
    // vector, whose data() may be null.
    static PuxData* dataWith(const Bytes& bytes) {
        PuxData* data = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
        if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
        return data;
    }
    // A zero-length data gives an empty vector without reading its bytes pointer.
    static Bytes bytesOf(const PuxData* data) {
        return data->length == 0 ? Bytes{} : Bytes(data->bytes, data->bytes + data->length);
    }
    // Deterministic filler where byte i is (i * 131 + 7) mod 256: 7, 138, 13 and so on. Because
    // 131 is odd, any 256 consecutive bytes are all different, so a shifted or partial copy cannot
    // pass for the original.
    static Bytes sample(size_t n) {
        Bytes bytes(n);
        for (size_t i = 0; i < n; i++)
            bytes[i] = static_cast<uint8_t>(i * 131 + 7);
        return bytes;
    }
};

// A positive word count enciphers in place and the same count negated deciphers, so each case
// checks both directions on one buffer.
TEST_F(CipherTest, XXTEAMatchesPublishedVectors) {
    const PuxCipherKey zero = {};
    const struct {
        uint32_t plain[2];
        uint32_t enciphered[2];
    } cases[] = {
        {{0x00000000, 0x00000000}, {0x053704AB, 0x575D8C80}},
        {{0x01020304, 0x05060708}, {0xE6911910, 0x0C35DCDA}},
    };
    for (const auto& c : cases) {
        uint32_t words[2] = {c.plain[0], c.plain[1]};
        PuxXXTEA(words, 2, &zero);
        EXPECT_EQ(words[0], c.enciphered[0]);
        EXPECT_EQ(words[1], c.enciphered[1]);
        PuxXXTEA(words, -2, &zero);
        EXPECT_EQ(words[0], c.plain[0]);
        EXPECT_EQ(words[1], c.plain[1]);
    }
}

// XXTEA needs at least two words; counts 1, 0 and -1 must leave the buffer untouched in either
// direction.
TEST_F(CipherTest, XXTEAIgnoresCountsBelowTwoWords) {
    uint32_t words[2] = {5, 6};
    for (int32_t count : {1, 0, -1}) {
        PuxXXTEA(words, count, &TestKey);
        EXPECT_EQ(words[0], 5u);
        EXPECT_EQ(words[1], 6u);
    }
}

// Block size is n + 12 rounded up to a multiple of 8: n plaintext bytes, a 4-byte checksum, 4
// bytes this test does not inspect, then at least four padding bytes, each holding the padding
// count minus one. For n = 7, 19 rounds to 24, leaving 9 padding bytes of value 8; for n = 100 the
// size is exactly 112, leaving 4 bytes of value 3.
TEST_F(CipherTest, EnvelopeHoldsChecksumStampAndPadding) {
    const struct {
        uint32_t n;
        uint32_t size;
        uint8_t padding;
    } cases[] = {{0, 16, 7}, {1, 16, 6}, {7, 24, 8}, {8, 24, 7}, {100, 112, 3}};
    for (const auto& c : cases) {
        Bytes plain = sample(c.n);
        const uint8_t none = 0;
        uint8_t* block = nullptr;
        uint32_t size = 0;
        // An empty plaintext is passed as a pointer to a dummy byte rather than null, since a null
        // plaintext is refused.
        ASSERT_TRUE(PuxEncryptBuffer(c.n > 0 ? plain.data() : &none, c.n, &block, &size, &TestKey));
        EXPECT_EQ(size, c.size) << c.n;
        // Deciphered by hand, the block shows the layout.
        Bytes open(block, block + size);
        // The block handed back through the out pointer is released with std::free once it has
        // been copied.
        std::free(block);
        // Deciphering the whole block as size / 4 words undoes the cipher without any of the
        // envelope checks, which exposes the raw layout.
        PuxXXTEA(reinterpret_cast<uint32_t*>(open.data()), -static_cast<int32_t>(size / 4), &TestKey);
        EXPECT_EQ(Bytes(open.begin(), open.begin() + c.n), plain);
        // Expected checksum: the starting constant plus every plaintext byte, wrapping modulo
        // 2^32; memcpy reads the stored value in the machine's byte order.
        uint32_t sum = 0xF670B510;
        for (uint8_t byte : plain)
            sum += byte;
        uint32_t checksum;
        std::memcpy(&checksum, open.data() + c.n, 4);
        EXPECT_EQ(checksum, sum);
        // Padding starts 8 bytes past the plaintext, after the checksum and the uninspected word.
        for (uint32_t i = c.n + 8; i < size; i++)
            EXPECT_EQ(open[i], c.padding) << c.n;
    }
}

// The sizes straddle the 8-byte boundary (7, 8, 9) and include a long input; each decrypted data
// must be exactly sized, with no spare capacity.
TEST_F(CipherTest, RoundTripsAndRefusesEmptyPlaintext) {
    for (size_t n : {1u, 7u, 8u, 9u, 1000u}) {
        PuxData* sealed = dataWith(sample(n))->encrypt(&TestKey);
        ASSERT_NE(sealed, nullptr);
        PuxData* opened = sealed->decrypt(&TestKey);
        ASSERT_NE(opened, nullptr) << n;
        EXPECT_EQ(bytesOf(opened), sample(n));
        EXPECT_EQ(opened->capacity, opened->length);
    }
    // An empty plaintext still seals to a 16-byte envelope, but decrypting it yields null, the
    // same result as a failure.
    const uint8_t nothing = 0;
    PuxData* empty = PuxEncryptBytes(&nothing, 0, &TestKey);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 16u);
    EXPECT_EQ(empty->decrypt(&TestKey), nullptr);
}

// Every refusal returns null rather than partial bytes: a one-byte key change, a block one word
// short, zero length, null bytes, a null key and single flipped bits.
TEST_F(CipherTest, WrongKeyOrDamagedDataDoesNotDecipher) {
    PuxData* sealed = dataWith(sample(50))->encrypt(&TestKey);
    EXPECT_EQ(sealed->decrypt(&OtherKey), nullptr);
    EXPECT_EQ(PuxDecryptBytes(sealed->bytes, sealed->length - 4, &TestKey), nullptr);
    EXPECT_EQ(PuxDecryptBytes(sealed->bytes, 0, &TestKey), nullptr);
    EXPECT_EQ(PuxDecryptBytes(nullptr, 16, &TestKey), nullptr);
    EXPECT_EQ(PuxDecryptBytes(sealed->bytes, sealed->length, nullptr), nullptr);
    // The 50-byte plaintext seals to 64 bytes (62 rounded up), and bit 0x10 is flipped at every
    // fifth of them, one position at a time.
    for (uint32_t at = 0; at < sealed->length; at += 5) {
        Bytes altered = bytesOf(sealed);
        altered[at] ^= 0x10;
        EXPECT_EQ(PuxDecryptBytes(altered.data(), static_cast<uint32_t>(altered.size()), &TestKey), nullptr)
            << at;
    }
}

// Two seals of identical input differ, so some envelope content changes from call to call, yet
// both open to the same plaintext.
TEST_F(CipherTest, SamePlaintextGivesDifferentBlocks) {
    Bytes plain = sample(30);
    PuxData* first = dataWith(plain)->encrypt(&TestKey);
    PuxData* second = dataWith(plain)->encrypt(&TestKey);
    EXPECT_NE(bytesOf(first), bytesOf(second));
    EXPECT_EQ(bytesOf(first->decrypt(&TestKey)), bytesOf(second->decrypt(&TestKey)));
}

// A null input or null key makes every entry point fail. An empty PuxData cannot be encrypted at
// all, unlike PuxEncryptBytes with length 0.
TEST_F(CipherTest, NullArgumentsFail) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(PuxEncryptBuffer(nullptr, 4, &block, &size, &TestKey));
    EXPECT_FALSE(PuxEncryptBuffer(reinterpret_cast<const uint8_t*>("abcd"), 4, &block, &size, nullptr));
    EXPECT_EQ(PuxNew<PuxData>()->encrypt(&TestKey), nullptr);
    EXPECT_EQ(PuxEncryptString(nullptr, &TestKey), nullptr);
    EXPECT_EQ(PuxDecryptString(nullptr, &TestKey), nullptr);
    EXPECT_EQ(PuxDecryptString(PuxNew<PuxData>(), nullptr), nullptr);
}

// "save slot 3" has 11 characters, so the sealed plaintext is 12 bytes including the terminator,
// while the decrypted string reports 11.
TEST_F(CipherTest, StringsCarryTheirNulAndComeBackWithoutIt) {
    PuxString* text = PuxNew<PuxString>("save slot 3");
    PuxData* sealed = PuxEncryptString(text, &TestKey);
    ASSERT_NE(sealed, nullptr);
    PuxData* raw = sealed->decrypt(&TestKey);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->length, static_cast<uint32_t>(text->length) + 1) << "the plaintext includes the NUL";
    PuxString* opened = PuxDecryptString(sealed, &TestKey);
    ASSERT_NE(opened, nullptr);
    EXPECT_STREQ(opened->text, "save slot 3");
    EXPECT_EQ(opened->length, text->length) << "the length counts the bytes before the NUL";
    EXPECT_EQ(PuxDecryptString(sealed, &OtherKey), nullptr);

    // A plaintext without a NUL is still ended after its last byte.
    PuxString* bare = PuxDecryptString(PuxEncryptBytes("abc", 3, &TestKey), &TestKey);
    // Decrypting a plaintext that has no NUL still gives a terminated string whose length counts
    // all 3 bytes.
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->text, "abc");
    EXPECT_EQ(bare->length, 3);
}

// Descrambling is the same operation in both directions. Applying it twice with one key returns
// the input, while using the other key for the second pass does not.
TEST_F(CipherTest, ScramblerIsItsOwnInverseAndKeyed) {
    Bytes plain = sample(5000);
    PuxData* scrambled = PuxDescrambleBytes(plain.data(), 5000, &TestKey);
    ASSERT_NE(scrambled, nullptr);
    EXPECT_EQ(scrambled->length, 5000u);
    EXPECT_NE(bytesOf(scrambled), plain);
    EXPECT_EQ(bytesOf(PuxDescrambleBytes(scrambled->bytes, 5000, &TestKey)), plain);
    EXPECT_NE(bytesOf(PuxDescrambleBytes(scrambled->bytes, 5000, &OtherKey)), plain);
    // The length takes part in the key stream too.
    EXPECT_NE(Bytes(scrambled->bytes, scrambled->bytes + 100),
              bytesOf(PuxDescrambleBytes(plain.data(), 100, &TestKey)));
    // A null byte pointer or a null key gives null rather than an empty data.
    EXPECT_EQ(PuxDescrambleBytes(nullptr, 4, &TestKey), nullptr);
    EXPECT_EQ(PuxDescrambleBytes(plain.data(), 4, nullptr), nullptr);
}

TEST_F(CipherTest, ScramblerOutputIsFixedForever) {
    // Scrambled files on players' disks depend on these exact bytes: the table, its index
    // function and this output must never change.
    Bytes plain(64, 0);
    PuxData* stream = PuxDescrambleBytes(plain.data(), 64, &TestKey);
    EXPECT_EQ(Bytes(stream->bytes, stream->bytes + 8),
              (Bytes{0x8A, 0x55, 0xAC, 0xC1, 0x81, 0x84, 0x0A, 0x6B}));
    // The CRC-32, seeded with 0xFFFFFFFF, covers all 64 output bytes, whereas the direct
    // comparison covers only the first 8.
    EXPECT_EQ(PuxCrc32(stream->bytes, stream->length, 0xFFFFFFFF), 0xE62BD7CFu);
}

// Exactly two slots exist: 0 and 1 give distinct non-zero keys, while 2 and -1 give null and
// setting slot 2 fails.
TEST_F(CipherTest, BuiltInKeysCanBeReplacedAndRestored) {
    const PuxCipherKey* first = PuxBuiltInCipherKey(0);
    const PuxCipherKey* second = PuxBuiltInCipherKey(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PuxBuiltInCipherKey(2), nullptr);
    EXPECT_EQ(PuxBuiltInCipherKey(-1), nullptr);
    EXPECT_FALSE(PuxBytes16Equal(first, second));
    EXPECT_FALSE(PuxBytes16IsZero(first));
    // Both select the block cipher.
    EXPECT_NE(first->bytes[PuxCipherKeyModeIndex], PuxCipherModeScrambler);
    EXPECT_NE(second->bytes[PuxCipherKeyModeIndex], PuxCipherModeScrambler);

    // The compiled key is copied by value before slot 0 is replaced, so the later comparison does
    // not depend on what first points to while the replacement is in force.
    PuxCipherKey compiled = *first;
    PuxData* sealed = dataWith(sample(20))->encrypt(first);
    EXPECT_TRUE(PuxSetBuiltInCipherKey(0, &TestKey));
    EXPECT_TRUE(PuxBytes16Equal(PuxBuiltInCipherKey(0), &TestKey));
    // Data sealed with the compiled key no longer opens while slot 0 holds TestKey, and it opens
    // again after nullptr restores the slot.
    EXPECT_EQ(sealed->decrypt(PuxBuiltInCipherKey(0)), nullptr);
    EXPECT_TRUE(PuxSetBuiltInCipherKey(0, nullptr));
    EXPECT_TRUE(PuxBytes16Equal(PuxBuiltInCipherKey(0), &compiled));
    EXPECT_NE(sealed->decrypt(PuxBuiltInCipherKey(0)), nullptr);
    EXPECT_FALSE(PuxSetBuiltInCipherKey(2, &TestKey));
}

} // namespace
