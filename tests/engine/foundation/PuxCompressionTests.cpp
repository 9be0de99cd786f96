// The LZ compressor and decoder: exact streams for inputs whose matches are known, every
// command form of the decoder, damaged and cut streams, the settings, and round trips.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxCompression.h"
#include "engine/foundation/PuxData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using CompressionBytes = std::vector<uint8_t>;

// The window and hash table settings persist between compress calls, and tests change them.
// TearDown puts back 262144 and 131072, the window header() assumes by default, so every test
// starts from those values.
class CompressionTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override {
        PuxCompressSetWindow(262144);
        PuxCompressSetHashSize(131072);
        PuxAutoreleasePoolDrainAll();
    }

    // Allocates PuxCompressBound bytes for the worst case, then shrinks the vector to the size
    // PuxCompress reports.
    static CompressionBytes compress(const CompressionBytes& input) {
        CompressionBytes out(PuxCompressBound(static_cast<uint32_t>(input.size())));
        uint32_t size = PuxCompress(out.data(), input.data(), static_cast<uint32_t>(input.size()));
        out.resize(size);
        return out;
    }

    static std::optional<CompressionBytes> decompress(const CompressionBytes& stream) {
        // Like the data operation: a stream that states no bytes counts as a failure.
        uint32_t stated = PuxDecompressedLength(stream.data(), static_cast<uint32_t>(stream.size()));
        // The stated length is checked against PuxDecompressLimit for the stream's size before
        // allocating, so a header claiming a huge output cannot force a huge buffer.
        if (stated == 0 || stated > PuxDecompressLimit(static_cast<uint32_t>(stream.size())))
            return std::nullopt;
        CompressionBytes out(stated);
        uint32_t size =
            PuxDecompress(out.data(), stated, stream.data(), static_cast<uint32_t>(stream.size()));
        // Anything other than exactly the stated count, including 0 for a refused stream, is
        // treated as a failure.
        if (size != stated) return std::nullopt;
        return out;
    }

    static void append(CompressionBytes& to, std::initializer_list<uint8_t> bytes) {
        to.insert(to.end(), bytes);
    }
    static void append(CompressionBytes& to, const CompressionBytes& bytes) {
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
    // Writes the most significant byte first, so 262144 becomes 00 04 00 00.
    static void appendBigEndian(CompressionBytes& to, uint32_t value) {
        append(to, {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    }

    // Builds the 16-byte header: the magic 0x57 0xBC, six zero bytes, then the expanded length at
    // offset 8 and the window at offset 12, both big-endian. The decoder refuses the stream if
    // byte 7 is set, but it does not read the window back.
    static CompressionBytes header(uint32_t length, uint32_t window = 262144) {
        CompressionBytes stream = {0x57, 0xBC, 0, 0, 0, 0, 0, 0};
        appendBigEndian(stream, length);
        appendBigEndian(stream, window);
        return stream;
    }

    // Closes a stream with the end mark and the checksum of what it expands to.
    static CompressionBytes finish(CompressionBytes stream, const CompressionBytes& expanded) {
        append(stream, {0x05, 0xFA});
        // Adler-32 starts from 1, so an empty expansion ends with 00 00 00 01.
        appendBigEndian(stream, PuxAdler32(1, expanded.data(), static_cast<uint32_t>(expanded.size())));
        return stream;
    }

    static CompressionBytes text(const std::string& s) { return CompressionBytes(s.begin(), s.end()); }

    // Bytes in which no three-byte sequence repeats (for up to 80,000 bytes): the 16-bit
    // counter values, high byte first. Such input holds no match at all.
    static CompressionBytes uniqueTriples(size_t n) {
        // For n = 6 this gives 00 00 00 01 00 02: each even position holds the high byte of i / 2,
        // and each odd position its low byte.
        CompressionBytes bytes(n);
        for (size_t i = 0; i < n; i++)
            bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? (i / 2) >> 8 : (i / 2) & 0xFF);
        return bytes;
    }

    // Xorshift with shifts 13, 17 and 5, keeping the top byte of each state; a seed of 0 would
    // stay 0 and give all-zero bytes.
    static CompressionBytes randomBytes(size_t n, uint32_t seed) {
        CompressionBytes bytes(n);
        uint32_t state = seed;
        for (auto& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<uint8_t>(state >> 24);
        }
        return bytes;
    }
};

// "Wikipedia" is the well-known Adler-32 example. The chained call shows that passing the checksum
// of the first 4 bytes as the start value continues over the last 5 and matches a single pass.
TEST_F(CompressionTest, Adler32MatchesKnownValues) {
    const struct {
        CompressionBytes bytes;
        uint32_t adler;
    } cases[] = {
        {{}, 1},
        {text("Wikipedia"), 0x11E60398},
        {CompressionBytes(32, 'a'), 0xC8300C21},
        {CompressionBytes(100000, 0xFF), 0x149A302C},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PuxAdler32(1, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.adler);
    }
    CompressionBytes wiki = text("Wikipedia");
    EXPECT_EQ(PuxAdler32(PuxAdler32(1, wiki.data(), 4), wiki.data() + 4, 5), 0x11E60398u);
}

TEST_F(CompressionTest, ShortInputsAreOneLiteralRun) {
    // Empty input gives the header with length 0 and window 00 04 00 00, no commands, the end mark
    // and the Adler-32 of nothing, which is 1.
    EXPECT_EQ(compress({}), (CompressionBytes{0x57, 0xBC, 0, 0, 0, 0,    0,    0, 0, 0, 0,
                                              0,    0,    4, 0, 0, 0x05, 0xFA, 0, 0, 0, 1}));
    for (size_t n = 1; n <= 12; n++) {
        CompressionBytes input = uniqueTriples(n);
        input[0] = 'a';
        CompressionBytes expected = header(static_cast<uint32_t>(n));
        // A short literal run is one byte, 0x20 plus the count minus one, followed by the bytes
        // themselves: 0x20 for 1 byte, 0x2B for 12.
        append(expected, {static_cast<uint8_t>(0x20 + n - 1)});
        append(expected, input);
        EXPECT_EQ(compress(input), finish(expected, input)) << n;
    }
}

TEST_F(CompressionTest, KnownMatchesGiveExactStreams) {
    CompressionBytes counting(256);
    for (int i = 0; i < 256; i++)
        counting[i] = static_cast<uint8_t>(i);
    CompressionBytes prefix30(counting.begin(), counting.begin() + 30);

    CompressionBytes atDistance256 = counting;
    append(atDistance256, prefix30);
    CompressionBytes atDistance257 = counting;
    append(atDistance257, {0xAA});
    append(atDistance257, prefix30);

    // uniqueTriples(20000) holds no match of its own, so the only match in shortFar and longFar is
    // the copy of its first 20 or 300 bytes at distance 20000.
    CompressionBytes triples = uniqueTriples(20000);
    CompressionBytes shortFar = triples;
    shortFar.insert(shortFar.end(), triples.begin(), triples.begin() + 20);
    CompressionBytes longFar = triples;
    longFar.insert(longFar.end(), triples.begin(), triples.begin() + 300);

    // Far matches are found only while the first position's table slots were not taken over
    // by later positions, so those cases use a table far larger than their input.
    struct Case {
        const char* name;
        CompressionBytes input;
        CompressionBytes commands;
        uint32_t hashBytes;
    };
    // Builds the expected commands: a literal-run head, the literal bytes, then a single match
    // command.
    auto literalThen = [](const CompressionBytes& literalHead, const CompressionBytes& literals,
                          std::initializer_list<uint8_t> match) {
        CompressionBytes commands = literalHead;
        commands.insert(commands.end(), literals.begin(), literals.end());
        commands.insert(commands.end(), match);
        return commands;
    };
    // Every distance and length field stores its value minus one. 0x9E 0x00 copies 31 'a's from 1
    // back, overlapping its own output, and 0x9D 0xFF copies 30 bytes from 256 back. At 257 the
    // form grows to 0x41 0x00 0x1D, carrying 0x100 across the command's low bits and the next
    // byte. In the far cases, 0x4E1F + 1 = 20000, and the lengths are 0x13 + 1 = 20 and 0x012B + 1
    // = 300.
    const Case cases[] = {
        {"overlapping run", CompressionBytes(32, 'a'), {0x20, 'a', 0x9E, 0x00}, 131072},
        {"two-byte match at 256", atDistance256, literalThen({0x08, 0xFF}, counting, {0x9D, 0xFF}), 131072},
        {"three-byte match at 257", atDistance257,
         literalThen({0x09, 0x00}, CompressionBytes(atDistance257.begin(), atDistance257.begin() + 257),
                     {0x41, 0x00, 0x1D}),
         131072},
        {"four-byte match", shortFar, literalThen({0x07, 0x4E, 0x1F}, triples, {0x18, 0x4E, 0x1F, 0x13}),
         1u << 26},
        {"five-byte match", longFar, literalThen({0x07, 0x4E, 0x1F}, triples, {0x10, 0x4E, 0x1F, 0x01, 0x2B}),
         1u << 26},
    };
    // Each case sets its own table size, which TearDown puts back. The stream is checked byte for
    // byte and is also decoded back to the input.
    for (const Case& c : cases) {
        PuxCompressSetHashSize(c.hashBytes);
        CompressionBytes expected = header(static_cast<uint32_t>(c.input.size()));
        append(expected, c.commands);
        EXPECT_EQ(compress(c.input), finish(expected, c.input)) << c.name;
        EXPECT_EQ(decompress(compress(c.input)), c.input) << c.name;
    }
}

TEST_F(CompressionTest, FarMatchesNeedAWideWindow) {
    // The compressor only reaches this far with a window and a table big enough to remember.
    PuxCompressSetWindow(16777216);
    PuxCompressSetHashSize(1u << 26);
    // 600000 random bytes are followed by a copy of their first 20 or 300, so the match distance
    // is 600000, written as 0x0927BF plus one.
    CompressionBytes random = randomBytes(600000, 99);
    const struct {
        size_t copied;
        CompressionBytes tail;
    } cases[] = {
        {20, {0x06, 0x09, 0x27, 0xBF, 0x13}},
        {300, {0x04, 0x09, 0x27, 0xBF, 0x01, 0x2B}},
    };
    for (const auto& c : cases) {
        CompressionBytes input = random;
        input.insert(input.end(), random.begin(), random.begin() + static_cast<long>(c.copied));
        CompressionBytes stream = compress(input);
        CompressionBytes expectedTail = finish(c.tail, input);
        // Only the tail is predicted: the encoding of the random body is left unchecked, while the
        // last match command, the end mark and the checksum must match exactly.
        ASSERT_GT(stream.size(), expectedTail.size());
        EXPECT_EQ(CompressionBytes(stream.end() - static_cast<long>(expectedTail.size()), stream.end()),
                  expectedTail)
            << c.copied;
        EXPECT_EQ(decompress(stream), input);
    }
}

// Short runs hold up to 32 bytes (0x3F), two-byte heads up to 2048 (0x0F 0xFF, count minus one
// 0x7FF), and three-byte heads up to 65536. For 70000 bytes, a full run of 65536 (0x07 0xFF 0xFF)
// is followed by one of 4464 (0x116F + 1).
TEST_F(CompressionTest, LiteralRunsTakeTheShortestFormAndSplitAt65536) {
    const struct {
        size_t n;
        CompressionBytes runHeads;
    } cases[] = {
        {32, {0x3F}},
        {33, {0x08, 0x20}},
        {2048, {0x0F, 0xFF}},
        {2049, {0x07, 0x08, 0x00}},
        {70000, {0x07, 0xFF, 0xFF, 0x07, 0x11, 0x6F}},
    };
    for (const auto& c : cases) {
        CompressionBytes input = uniqueTriples(c.n);
        CompressionBytes expected = header(static_cast<uint32_t>(c.n));
        // Beyond 65536 bytes the expected stream interleaves the first three-byte head, the first
        // 65536 bytes, the second head, then the rest.
        if (c.n <= 65536) {
            append(expected, c.runHeads);
            append(expected, input);
        } else {
            expected.insert(expected.end(), c.runHeads.begin(), c.runHeads.begin() + 3);
            expected.insert(expected.end(), input.begin(), input.begin() + 65536);
            expected.insert(expected.end(), c.runHeads.begin() + 3, c.runHeads.end());
            expected.insert(expected.end(), input.begin() + 65536, input.end());
        }
        EXPECT_EQ(compress(input), finish(expected, input)) << c.n;
    }
}

// The input is 256 counting bytes, then 0xAA, then the first 30 again, so its only match lies 257
// back, one beyond a 256-byte window.
TEST_F(CompressionTest, WindowSettingLimitsDistanceAndIsRecorded) {
    CompressionBytes input(256);
    for (int i = 0; i < 256; i++)
        input[i] = static_cast<uint8_t>(i);
    input.push_back(0xAA);
    for (int i = 0; i < 30; i++)
        input.push_back(static_cast<uint8_t>(i));

    PuxCompressSetWindow(256);
    CompressionBytes narrow = compress(input);
    CompressionBytes expected = header(static_cast<uint32_t>(input.size()), 256);
    // With the match out of reach, all 287 bytes form a single literal run, and 0x09 0x1E encodes
    // 0x11E + 1.
    append(expected, {0x09, 0x1E});
    append(expected, input);
    EXPECT_EQ(narrow, finish(expected, input));

    // Only byte 14 of the window field is checked for the clamped request. 1 << 30 is recorded as
    // 01 00 00 00, so larger requests are brought down to 16777216.
    PuxCompressSetWindow(1);
    EXPECT_EQ(compress(input)[14], 0x01) << "clamped up to 256";
    PuxCompressSetWindow(1 << 30);
    CompressionBytes widest = compress(input);
    EXPECT_EQ(CompressionBytes(widest.begin() + 12, widest.begin() + 16),
              (CompressionBytes{0x01, 0x00, 0x00, 0x00}));
}

// Even with the hash size set to 1, the stream must still decode back to the input, just as it
// must with a 1 MiB table.
TEST_F(CompressionTest, SmallHashTablesStillRoundTrip) {
    CompressionBytes input;
    for (int i = 0; i < 400; i++)
        append(input, text("entity walk stand " + std::to_string(i % 37) + "\n"));
    PuxCompressSetHashSize(1);
    CompressionBytes small = compress(input);
    EXPECT_EQ(decompress(small), input);
    PuxCompressSetHashSize(1u << 20);
    EXPECT_EQ(decompress(compress(input)), input);
}

// Each form is traced by hand. After "ab", "two-byte match" 0x83 0x01 copies 4 bytes from 2 back,
// giving "ababab". After "xy", "five-byte match" copies 5 bytes from 2 back, giving "xyxyxyx".
TEST_F(CompressionTest, DecoderReadsEveryCommandForm) {
    const struct {
        const char* name;
        CompressionBytes commands;
        std::string expanded;
    } cases[] = {
        {"short literals", {0x22, 'a', 'b', 'c'}, "abc"},
        {"two-byte match", {0x21, 'a', 'b', 0x83, 0x01}, "ababab"},
        {"three-byte match", {0x24, 'a', 'b', 'c', 'd', 'e', 0x40, 0x04, 0x02}, "abcdeabc"},
        {"four-byte match", {0x24, 'a', 'b', 'c', 'd', 'e', 0x18, 0x00, 0x04, 0x01}, "abcdeab"},
        {"five-byte match", {0x21, 'x', 'y', 0x10, 0x00, 0x01, 0x00, 0x04}, "xyxyxyx"},
        {"two-byte literals", {0x08, 0x02, 'p', 'q', 'r'}, "pqr"},
        {"three-byte literals", {0x07, 0x00, 0x01, 'h', 'i'}, "hi"},
        {"short far match", {0x21, 'a', 'b', 0x06, 0x00, 0x00, 0x01, 0x02}, "ababa"},
        {"long far match", {0x21, 'a', 'b', 0x04, 0x00, 0x00, 0x01, 0x00, 0x03}, "ababab"},
    };
    for (const auto& c : cases) {
        CompressionBytes expanded = text(c.expanded);
        CompressionBytes stream = header(static_cast<uint32_t>(expanded.size()));
        append(stream, c.commands);
        EXPECT_EQ(decompress(finish(stream, expanded)), expanded) << c.name;
    }
}

TEST_F(CompressionTest, DecoderRefusesUnsoundStreams) {
    CompressionBytes abc = text("abc");
    auto streamOf = [&](uint32_t stated, const CompressionBytes& commands,
                        const CompressionBytes& checksummed) {
        CompressionBytes stream = header(stated);
        append(stream, commands);
        return finish(stream, checksummed);
    };
    CompressionBytes highLength = streamOf(3, {0x22, 'a', 'b', 'c'}, abc);
    // Setting byte 7, the last of the zero bytes before the length, must by itself make the stream
    // unreadable.
    highLength[7] = 1;
    CompressionBytes badMagic = streamOf(3, {0x22, 'a', 'b', 'c'}, abc);
    badMagic[1] = 0xBD;
    CompressionBytes badEnd = streamOf(3, {0x22, 'a', 'b', 'c'}, abc);
    // The header is 16 bytes and the commands 4, so the end mark occupies bytes 20 and 21; the
    // 0xFA at byte 21 becomes 0xFB.
    badEnd[21] = 0xFB;
    // "match before the start" copies from 1 back before anything is written. "literals past the
    // input" asks for 16 literals (0x2F) with only 3 present. A 0x00 command byte is refused.
    // "header only" lacks the end mark and the checksum.
    const struct {
        const char* name;
        CompressionBytes stream;
    } cases[] = {
        {"match before the start", streamOf(3, {0x82, 0x00}, abc)},
        {"match past the output", streamOf(3, {0x20, 'a', 0x82, 0x00}, abc)},
        {"literals past the output", streamOf(2, {0x22, 'a', 'b', 'c'}, abc)},
        {"short of the stated length", streamOf(4, {0x22, 'a', 'b', 'c'}, abc)},
        {"wrong checksum", streamOf(3, {0x22, 'a', 'b', 'c'}, text("abd"))},
        {"no command byte", streamOf(3, {0x22, 'a', 'b', 'c', 0x00}, abc)},
        {"literals past the input", streamOf(16, {0x2F, 'a', 'b', 'c'}, abc)},
        {"high length word", highLength},
        {"magic", badMagic},
        {"end mark", badEnd},
        {"header only", header(3)},
    };
    for (const auto& c : cases) {
        uint8_t out[16] = {};
        // Each stream is decoded into a 16-byte buffer and must give 0 rather than a partial
        // count.
        EXPECT_EQ(PuxDecompress(out, sizeof out, c.stream.data(), static_cast<uint32_t>(c.stream.size())), 0u)
            << c.name;
    }
}

TEST_F(CompressionTest, DecoderRefusesLengthsItCannotHoldOrProduce) {
    CompressionBytes abc = text("abc");
    CompressionBytes stream = header(3);
    append(stream, {0x22, 'a', 'b', 'c'});
    stream = finish(stream, abc);
    uint8_t out[3];
    // The output capacity must hold the stated length: 2 bytes is refused, while exactly 3
    // succeeds.
    EXPECT_EQ(PuxDecompress(out, 2, stream.data(), static_cast<uint32_t>(stream.size())), 0u);
    EXPECT_EQ(PuxDecompress(out, 3, stream.data(), static_cast<uint32_t>(stream.size())), 3u);

    // A 26-byte stream cannot stand for more than 4 x 13108 bytes; a larger claim is refused
    // before any buffer is made for it.
    CompressionBytes boastful = header(0x7FFFFFF0);
    append(boastful, {0x22, 'a', 'b', 'c'});
    boastful = finish(boastful, abc);
    // The 26 bytes are 16 of header, 4 of commands, 2 of end mark and 4 of checksum. The limit for
    // that size is 52432 bytes, far below the 0x7FFFFFF0 claimed.
    EXPECT_EQ(PuxDecompressLimit(static_cast<uint32_t>(boastful.size())), 4u * 13108u);
    PuxData* data = PuxDataWithLength(static_cast<uint32_t>(boastful.size()));
    std::memcpy(data->bytes, boastful.data(), boastful.size());
    EXPECT_EQ(data->decompressed(), nullptr);
}

// Every prefix, from empty to one byte short, lacks at least part of the trailing checksum and
// must be refused.
TEST_F(CompressionTest, EveryCutOfAStreamIsRefused) {
    CompressionBytes input;
    for (int i = 0; i < 50; i++)
        append(input, text("map prop " + std::to_string(i * 7919 % 1000) + ";"));
    CompressionBytes stream = compress(input);
    ASSERT_EQ(decompress(stream), input);
    for (size_t cut = 0; cut < stream.size(); cut++) {
        std::vector<uint8_t> out(input.size());
        EXPECT_EQ(PuxDecompress(out.data(), static_cast<uint32_t>(out.size()), stream.data(),
                                static_cast<uint32_t>(cut)),
                  0u)
            << cut;
    }
}

// Each byte gets three flips: the lowest bit, the highest bit and all bits. Bytes 0 to 11 and the
// final six (end mark and checksum) must always be refused, and bytes 12 to 15 are ignored. A flip
// elsewhere may pass only if it still yields exactly the input.
TEST_F(CompressionTest, AlteredStreamsNeverExpandToOtherBytes) {
    CompressionBytes input;
    for (int i = 0; i < 40; i++)
        append(input, text("dialogue line " + std::to_string(i * 31 % 97) + "\n"));
    CompressionBytes stream = compress(input);
    for (size_t at = 0; at < stream.size(); at++) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            CompressionBytes altered = stream;
            altered[at] ^= flip;
            std::optional<CompressionBytes> result = decompress(altered);
            bool windowField = at >= 12 && at < 16;
            if (windowField) {
                EXPECT_EQ(result, input) << "the window field is not read";
            } else if (at < 12 || at + 6 >= stream.size()) {
                EXPECT_FALSE(result.has_value()) << at;
            } else if (result.has_value()) {
                EXPECT_EQ(*result, input) << at;
            }
        }
    }
}

// Random bytes barely compress, so this checks that PuxCompressBound holds for a megabyte and that
// long literal runs round-trip.
TEST_F(CompressionTest, RandomMegabyteRoundTrips) {
    CompressionBytes input = randomBytes(1 << 20, 2024);
    CompressionBytes stream = compress(input);
    EXPECT_LE(stream.size(), PuxCompressBound(1 << 20));
    EXPECT_EQ(decompress(stream), input);
}

// The data operations give an exactly sized result. Compressing empty data, decompressing bytes
// that are not a stream, and decompressing a stream with a damaged final byte all give null.
TEST_F(CompressionTest, DataOperationsWrapTheCodec) {
    CompressionBytes input;
    for (int i = 0; i < 300; i++)
        append(input, text("sprite sheet frame\n"));
    PuxData* data = PuxDataWithLength(static_cast<uint32_t>(input.size()));
    std::memcpy(data->bytes, input.data(), input.size());
    PuxData* packed = data->compressed();
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->length, packed->capacity);
    EXPECT_LT(packed->length, 200u);
    PuxData* unpacked = packed->decompressed();
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(CompressionBytes(unpacked->bytes, unpacked->bytes + unpacked->length), input);

    EXPECT_EQ(PuxNew<PuxData>()->compressed(), nullptr);
    EXPECT_EQ(data->decompressed(), nullptr) << "not a stream";
    // The last byte belongs to the Adler-32, so the expansion fails its checksum.
    packed->bytes[packed->length - 1] ^= 1;
    EXPECT_EQ(packed->decompressed(), nullptr) << "a failed expansion gives null, not a zero-filled buffer";
}

} // namespace
