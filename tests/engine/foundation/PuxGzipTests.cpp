// gzip output and zlib/gzip input through zlib, checked against zlib's own one-shot calls.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using GzipBytes = std::vector<uint8_t>;

// Round-trips bytes through PuxData's gzip and gunzip and checks each direction against zlib
// itself. Output from gzip must inflate with zlib's gzip decoder, and gunzip must read both gzip
// streams and zlib's compress2 output. The fixture sets up the autorelease pool before each test
// and drains it afterward, so the PuxData objects made by dataWith or returned by gzip and gunzip
// live only for that test. sample gives repeatable input, zlibStream and inflateGzip are the zlib
// reference ends, and bytesOf turns results back into vectors for comparison.
class GzipTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    static PuxData* dataWith(const GzipBytes& bytes) {
        PuxData* data = PuxDataWithLength(static_cast<uint32_t>(bytes.size()));
        // The copy is skipped for empty input so memcpy is never handed the pointer of an empty
        // vector; the result then simply has length zero.
        if (!bytes.empty()) std::memcpy(data->bytes, bytes.data(), bytes.size());
        return data;
    }
    static GzipBytes bytesOf(const PuxData* data) {
        return data->length == 0 ? GzipBytes{} : GzipBytes(data->bytes, data->bytes + data->length);
    }
    // A fixed seed makes every run produce the same bytes. Blocks of 4096 alternate, so inputs of
    // 1 or 100 bytes are letters only, while 16384 bytes and more mix both kinds.
    static GzipBytes sample(size_t n) {
        GzipBytes bytes(n);
        uint32_t state = 7;
        for (size_t i = 0; i < n; i++) {
            state = state * 1664525u + 1013904223u;
            // Half text-like, half noise, so that the stream is neither trivial nor incompressible.
            bytes[i] = (i / 4096) % 2 == 0 ? static_cast<uint8_t>("abcdefgh"[state >> 29])
                                           : static_cast<uint8_t>(state >> 24);
        }
        return bytes;
    }
    // zlib's own zlib-wrapped stream of the bytes.
    static GzipBytes zlibStream(const GzipBytes& bytes) {
        // compressBound gives the worst-case size, compress2 overwrites size with the real length,
        // and the vector is then cut to it.
        uLongf size = compressBound(bytes.size());
        GzipBytes out(size);
        EXPECT_EQ(compress2(out.data(), &size, bytes.data(), bytes.size(), 6), Z_OK);
        out.resize(size);
        return out;
    }
    // Inflates a gzip stream with zlib directly.
    static GzipBytes inflateGzip(const GzipBytes& stream, size_t expected) {
        z_stream z{};
        // Window bits of 31 (15 plus 16) make zlib accept only a gzip wrapper, so a zlib-wrapped
        // result from gzip would fail here.
        EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
        // One spare byte lets a stream that inflates to more than expected show up as a length
        // mismatch instead of stopping exactly at the limit.
        GzipBytes out(expected + 1);
        z.next_in = const_cast<GzipBytes::value_type*>(stream.data());
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    }
};

TEST_F(GzipTest, GzipStreamsInflateWithZlib) {
    for (size_t n : {1u, 100u, 16384u, 200000u}) {
        GzipBytes input = sample(n);
        PuxData* packed = dataWith(input)->gzip();
        ASSERT_NE(packed, nullptr) << n;
        // A gzip stream needs at least a 10-byte header and an 8-byte trailer, so anything shorter
        // cannot be complete.
        ASSERT_GE(packed->length, 18u);
        EXPECT_EQ(packed->bytes[0], 0x1F);
        EXPECT_EQ(packed->bytes[1], 0x8B);
        EXPECT_EQ(packed->length, packed->capacity);
        EXPECT_EQ(inflateGzip(bytesOf(packed), n), input) << n;
    }
}

TEST_F(GzipTest, GunzipReadsGzipAndZlibStreams) {
    GzipBytes input = sample(300000);
    PuxData* fromGzip = dataWith(input)->gzip()->gunzip();
    ASSERT_NE(fromGzip, nullptr);
    EXPECT_EQ(bytesOf(fromGzip), input);
    EXPECT_EQ(fromGzip->capacity, fromGzip->length);

    PuxData* fromZlib = dataWith(zlibStream(input))->gunzip();
    ASSERT_NE(fromZlib, nullptr);
    EXPECT_EQ(bytesOf(fromZlib), input);
}

TEST_F(GzipTest, HighlyCompressedStreamsGrowTheOutput) {
    GzipBytes zeros(4 << 20, 0);
    GzipBytes stream = zlibStream(zeros);
    // Four MiB of zeros shrinks below 10000 bytes, so gunzip must produce hundreds of times its
    // input length.
    ASSERT_LT(stream.size(), 10000u);
    PuxData* inflated = dataWith(stream)->gunzip();
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(inflated->length, zeros.size());
    EXPECT_EQ(bytesOf(inflated), zeros);
}

TEST_F(GzipTest, DamagedOrEmptyInputGivesNull) {
    GzipBytes stream = bytesOf(dataWith(sample(5000))->gzip());
    // Each prefix, from a single byte to all but the last, must be rejected rather than yielding
    // partial output.
    for (size_t cut : {size_t{1}, size_t{10}, stream.size() / 2, stream.size() - 1}) {
        EXPECT_EQ(dataWith(GzipBytes(stream.begin(), stream.begin() + static_cast<long>(cut)))->gunzip(),
                  nullptr)
            << cut;
    }
    GzipBytes badTrailer = stream;
    // The gzip trailer is the CRC-32 followed by the length, so size minus 5 is the last CRC byte:
    // the payload still inflates, but the check must fail.
    badTrailer[badTrailer.size() - 5] ^= 0xFF;
    EXPECT_EQ(dataWith(badTrailer)->gunzip(), nullptr);
    EXPECT_EQ(dataWith({'n', 'o', 't', ' ', 'g', 'z'})->gunzip(), nullptr);
    // An empty PuxData gives null in both directions.
    EXPECT_EQ(PuxNew<PuxData>()->gunzip(), nullptr);
    EXPECT_EQ(PuxNew<PuxData>()->gzip(), nullptr);
}

} // namespace
