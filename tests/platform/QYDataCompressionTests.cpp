// Gzip data both ways against the system's gzip tool, the refusals (bare zlib streams, cut
// streams, empty data) and the output growth past its first 64 KiB; and compressed assets.
#include "platform/QYAssetSource.h"
#include "platform/QYDataCompression.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "tests/runtime/RuntimeObjects.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

// Strings are wrapped into autoreleased KZData objects and read back as strings, so results can be
// compared byte for byte. The fixture pushes an autorelease pool around each test and provides a
// temporary folder. Where the system gzip tool exists, it is run through std::system to check in
// both directions that QYDataCompress writes, and QYDataDecompress reads, the gzip format. Tests
// that need the tool skip when it is missing. The remaining tests show that decompression returns
// null for anything but a complete, intact gzip stream.
KZData* dataOf(const std::string& bytes) {
    return static_cast<KZData*>(KZAutorelease(
        KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()))));
}

std::string bytesOf(KZData* data) {
    // Null maps to "<null>" so that a refused result prints plainly in a failure message and never
    // equals real input. Empty data returns "" without asking for a byte pointer.
    if (data == nullptr) return "<null>";
    if (KZDataGetLength(data) == 0) return "";
    return std::string(static_cast<const char*>(KZDataGetBytePtr(data, 0)),
                       static_cast<size_t>(KZDataGetLength(data)));
}

KZString* dataCompressionStr(const std::string& text) {
    return static_cast<KZString*>(
        KZAutorelease(KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text.c_str())));
}

bool haveGzip() {
    // `command -v` exits with zero only when gzip can be found on the PATH.
    return std::system("command -v gzip >/dev/null 2>&1") == 0;
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

// Text that compresses well, then bytes that do not: together well past one 64 KiB step.
std::string sample() {
    std::string bytes;
    for (int i = 0; i < 4000; i++)
        bytes += "line " + std::to_string(i) + " of the sample\n";
    // A fixed seed makes the 150000 random bytes the same on every run. These bytes barely
    // compress, which keeps the packed output above 64 KiB.
    std::mt19937 random(7);
    for (int i = 0; i < 150000; i++)
        bytes += static_cast<char>(random() & 0xFF);
    return bytes;
}

class DataCompression : public ::testing::Test {
protected:
    // Each test's autoreleased KZData objects are released when its pool pops in TearDown.
    void SetUp() override { KZPushAutoreleasePool(); }
    void TearDown() override { KZPopAutoreleasePool(); }
    TemporaryFolder folder;
};

TEST_F(DataCompression, CompressedDataPassesTheGzipTool) {
    if (!haveGzip()) GTEST_SKIP() << "the gzip tool is not installed";
    const std::string input = sample();
    KZData* packed = QYDataCompress(dataOf(input), 6);
    ASSERT_NE(packed, nullptr);
    // Output longer than 65536 bytes means the compressor had to grow its buffer past its first
    // step.
    EXPECT_GT(KZDataGetLength(packed), 65536);
    folder.write("packed.gz", bytesOf(packed));
    // `gzip -t` checks the stream's integrity. The next command decompresses it with the tool and
    // compares the result with the input.
    EXPECT_EQ(run("gzip -t '" + (folder / "packed.gz") + "'"), 0);
    EXPECT_EQ(run("gzip -dc '" + (folder / "packed.gz") + "' > '" + (folder / "unpacked") + "'"), 0);
    EXPECT_EQ(folder.read("unpacked"), input);
}

TEST_F(DataCompression, GzipToolOutputDecompresses) {
    if (!haveGzip()) GTEST_SKIP() << "the gzip tool is not installed";
    const std::string input = sample();
    folder.write("input", input);
    ASSERT_EQ(run("gzip -c '" + (folder / "input") + "' > '" + (folder / "input.gz") + "'"), 0);
    EXPECT_EQ(bytesOf(QYDataDecompress(dataOf(folder.read("input.gz")))), input);
}

TEST_F(DataCompression, ACompressedAssetLoadsBackToItsBytes) {
    if (!haveGzip()) GTEST_SKIP() << "the gzip tool is not installed";
    const std::string input = sample();
    folder.write("assets/level.raw", input);
    ASSERT_EQ(run("gzip -c '" + (folder / "assets/level.raw") + "' > '" + (folder / "assets/level.gz") + "'"),
              0);
    // The descriptor sits beside the compressed file and marks its data as compressed. Loading
    // "level.bin" from the search path must therefore give back the uncompressed bytes.
    folder.write("assets/level.bin.asset", R"({"default": {"data": "level.gz", "compressed": true}})");
    auto source = own<QYAssetSource>(KZInit(KZAlloc(QYAssetSourceClass(), 0)));
    QYAssetSourceAddSearchPath(source.get(), dataCompressionStr(folder / "assets"));
    EXPECT_EQ(bytesOf(static_cast<KZData*>(
                  QYAssetSourceLoad(source.get(), dataCompressionStr("level.bin"), KZDataClass(), 0))),
              input);
}

TEST_F(DataCompression, RoundTripsAtEveryLevelAndThroughLargeExpansion) {
    const std::string input = sample();
    // Levels −7, 0 and 42 lie outside zlib's 1 to 9. The test asserts only that every level still
    // round-trips to the same bytes.
    for (int32_t level : {-7, 0, 1, 9, 42}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(bytesOf(QYDataDecompress(QYDataCompress(dataOf(input), level))), input);
    }
    // A megabyte of zeros packs into a few kilobytes and needs many growth steps to come back.
    const std::string zeros(1 << 20, '\0');
    KZData* packed = QYDataCompress(dataOf(zeros), 9);
    ASSERT_NE(packed, nullptr);
    // Anything under 8192 bytes fits in one 64 KiB output step. Getting a megabyte back exercises
    // repeated growth on the decompression side.
    EXPECT_LT(KZDataGetLength(packed), 8192);
    EXPECT_EQ(bytesOf(QYDataDecompress(packed)), zeros);
}

TEST_F(DataCompression, OnlyCompleteGzipStreamsDecompress) {
    const std::string input = "the same text, the same text, the same text";
    // A zlib stream without the gzip wrapper.
    Bytef zlibStream[256];
    uLongf zlibLength = sizeof zlibStream;
    // compress2 writes a zlib-format stream with no gzip header or trailer. The 256-byte buffer is
    // ample for this 43-byte input.
    ASSERT_EQ(
        compress2(zlibStream, &zlibLength, reinterpret_cast<const Bytef*>(input.data()), input.size(), 6),
        Z_OK);
    EXPECT_EQ(QYDataDecompress(dataOf(std::string(reinterpret_cast<char*>(zlibStream), zlibLength))),
              nullptr);

    const std::string packed = bytesOf(QYDataCompress(dataOf(input), 6));
    EXPECT_EQ(bytesOf(QYDataDecompress(dataOf(packed))), input);
    // Cut before the eight-byte trailer, inside it, and inside the header.
    for (size_t cut : {packed.size() - 8, packed.size() - 1, size_t{5}}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(QYDataDecompress(dataOf(packed.substr(0, cut))), nullptr);
    }
    std::string damaged = packed;
    // The byte at size − 6 is the third byte of the CRC-32. Flipping one of its bits must make an
    // otherwise complete stream fail.
    damaged[damaged.size() - 6] ^= 0x40; // the checksum
    EXPECT_EQ(QYDataDecompress(dataOf(damaged)), nullptr);
    EXPECT_EQ(QYDataDecompress(dataOf("not gzip at all")), nullptr);
}

TEST_F(DataCompression, EmptyOrNullDataGivesNull) {
    // Empty data and a null pointer are both refused, in both directions.
    EXPECT_EQ(QYDataCompress(dataOf(""), 6), nullptr);
    EXPECT_EQ(QYDataCompress(nullptr, 6), nullptr);
    EXPECT_EQ(QYDataDecompress(dataOf("")), nullptr);
    EXPECT_EQ(QYDataDecompress(nullptr), nullptr);
}

} // namespace
