// PuxData: ownership, growth of the appending writers and the little-endian accessors.
#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxData.h"
#include "engine/foundation/PuxString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Each test allocates through the pool that is set up for the thread and drained at teardown, so
// no test frees its data.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override { PuxAutoreleasePoolSetUpThread(); }
    void TearDown() override { PuxAutoreleasePoolDrainAll(); }

    // A data with the given capacity and increment and no bytes in use.
    static PuxData* writerData(uint32_t capacity, uint32_t increment) {
        PuxData* data = PuxDataWithLength(capacity);
        // The buffer keeps all its capacity bytes, but length 0 marks none as in use, so appends
        // start at offset 0.
        data->length = 0;
        data->increment = increment;
        return data;
    }
};

TEST_F(DataTest, NewDataIsZeroFilledAndNamed) {
    PuxData* data = PuxDataWithLength(7);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, static_cast<uint32_t>(PuxTypeData));
    EXPECT_STREQ(data->className(), "PuxData");
    EXPECT_EQ(data->length, 7u);
    EXPECT_EQ(data->capacity, 7u);
    for (uint32_t i = 0; i < 7; i++)
        EXPECT_EQ(data->bytes[i], 0);
    EXPECT_FALSE(data->borrowed);
}

// appendByte returns the new length and never fills the last capacity byte without growing. 999
// bytes fit in 1000, and the 1000th append first grows the capacity to 1000 + 250 = 1250.
TEST_F(DataTest, AppendByteKeepsOneSpareByteAndGrowsByTheIncrement) {
    PuxData* data = writerData(1000, 250);
    for (int i = 0; i < 999; i++)
        ASSERT_EQ(data->appendByte(static_cast<uint8_t>(i)), i + 1);
    EXPECT_EQ(data->capacity, 1000u);
    EXPECT_EQ(data->appendByte(0xAB), 1000);
    EXPECT_EQ(data->capacity, 1250u);
    EXPECT_EQ(data->bytes[998], static_cast<uint8_t>(998));
    EXPECT_EQ(data->bytes[999], 0xAB);
}

// Each case returns -1: a borrowed buffer, a data with no storage despite its increment, and a
// full buffer with increment 0. In the last case capacity 2 takes one byte and the length stays 1.
TEST_F(DataTest, AppendByteRefusesBorrowedUnstoredAndFixedBuffers) {
    uint8_t fixed[8] = {};
    PuxData* borrowed = PuxNew<PuxData>(fixed, 0u, true);
    borrowed->capacity = sizeof fixed;
    EXPECT_EQ(borrowed->appendByte(1), -1);

    PuxData* empty = PuxNew<PuxData>();
    empty->increment = 16;
    EXPECT_EQ(empty->appendByte(1), -1);

    PuxData* noIncrement = writerData(2, 0);
    EXPECT_EQ(noIncrement->appendByte(1), 1);
    EXPECT_EQ(noIncrement->appendByte(2), -1);
    EXPECT_EQ(noIncrement->length, 1u);
}

// writeUInt32At returns the offset just past the word and grows by one increment when that end
// reaches the capacity. Writing at 12 ends at 16, which turns capacity 16 into 24 and raises the
// length to 16. At offset 100 a single step to 32 falls short, so the write fails but the larger
// capacity is kept.
TEST_F(DataTest, WriteUInt32AtIsLittleEndianAndGrowsOnce) {
    PuxData* data = writerData(16, 8);
    EXPECT_EQ(data->writeUInt32At(0, 0x04030201), 4);
    EXPECT_EQ(data->bytes[0], 1);
    EXPECT_EQ(data->bytes[3], 4);
    EXPECT_EQ(data->length, 0u) << "a write inside the capacity leaves the length to the caller";

    EXPECT_EQ(data->writeUInt32At(12, 0xAABBCCDD), 16);
    EXPECT_EQ(data->capacity, 24u);
    EXPECT_EQ(data->length, 16u);

    EXPECT_EQ(data->writeUInt32At(100, 1), -1) << "one growth step is not enough";
    EXPECT_EQ(data->length, 16u);
    EXPECT_EQ(data->capacity, 32u);
}

// A borrowed buffer never grows: the write at 4 would end at its capacity of 8, so it is refused
// and the caller's bytes stay 9.
TEST_F(DataTest, WriteUInt32AtLeavesABorrowedBufferAlone) {
    uint8_t fixed[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    PuxData* data = PuxNew<PuxData>(fixed, 8u, true);
    data->increment = 100;
    EXPECT_EQ(data->writeUInt32At(0, 0x01020304), 4);
    EXPECT_EQ(data->writeUInt32At(4, 0x01020304), -1);
    EXPECT_EQ(data->capacity, 8u);
    EXPECT_EQ(fixed[4], 9);
}

// Reads little-endian and only within the length, returning 0 otherwise; 0xFFFFFFFE + 4 wraps in
// 32 bits yet is still refused. A 0 result cannot be told apart from a stored zero.
TEST_F(DataTest, ReadUInt32AtStaysInsideTheLength) {
    PuxData* data = PuxDataWithLength(6);
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(data->bytes, bytes, 6);
    EXPECT_EQ(data->readUInt32At(2), 0x06050403u);
    EXPECT_EQ(data->readUInt32At(3), 0u);
    EXPECT_EQ(data->readUInt32At(0xFFFFFFFE), 0u);

    PuxData* shorter = PuxDataWithLength(3);
    shorter->bytes[0] = 0xFF;
    EXPECT_EQ(shorter->readUInt32At(0), 0u);
    EXPECT_EQ(PuxNew<PuxData>()->readUInt32At(0), 0u);
}

// The second append ends at 8, the capacity, so the buffer grows to 12. With the increment then
// set to 0, the third append would end at 12 and fails, leaving the length and the stored words as
// they were.
TEST_F(DataTest, AppendUInt32FailureKeepsTheLength) {
    PuxData* data = writerData(8, 4);
    EXPECT_EQ(data->appendUInt32(1), 4);
    EXPECT_EQ(data->appendUInt32(2), 8);
    EXPECT_EQ(data->capacity, 12u);
    data->increment = 0;
    EXPECT_EQ(data->appendUInt32(3), -1);
    EXPECT_EQ(data->length, 8u);
    EXPECT_EQ(data->readUInt32At(4), 2u);
}

// The NUL counts in the returned length, 6 + 1 = 7, and a null string appends only the NUL.
TEST_F(DataTest, AppendCStringWritesTextAndOneNul) {
    PuxData* data = writerData(4, 4);
    EXPECT_EQ(data->appendCString(PuxNew<PuxString>("abcdef")), 7);
    EXPECT_EQ(std::memcmp(data->bytes, "abcdef", 7), 0);
    EXPECT_EQ(data->appendCString(nullptr), 8);
    EXPECT_EQ(data->bytes[7], 0);

    PuxData* fixed = writerData(4, 0);
    EXPECT_EQ(fixed->appendCString(PuxNew<PuxString>("abcdef")), -1);
    EXPECT_EQ(fixed->length, 0u) << "a string that does not fit leaves nothing behind";
}

// Shrinking an owned buffer to 4 cuts the length to 4 and keeps the first bytes. Growing it to 8
// leaves the length unchanged and zero-fills the new bytes. A borrowed buffer is neither moved nor
// resized.
TEST_F(DataTest, SetCapacityCutsTheLengthOfOwnedBuffersOnly) {
    PuxData* data = PuxDataWithLength(10);
    data->bytes[3] = 7;
    data->setCapacity(4);
    EXPECT_EQ(data->capacity, 4u);
    EXPECT_EQ(data->length, 4u);
    EXPECT_EQ(data->bytes[3], 7);
    data->setCapacity(8);
    EXPECT_EQ(data->length, 4u);
    EXPECT_EQ(data->bytes[7], 0);

    uint8_t fixed[4] = {};
    PuxData* borrowed = PuxNew<PuxData>(fixed, 4u, true);
    borrowed->setCapacity(2);
    EXPECT_EQ(borrowed->bytes, fixed);
    EXPECT_EQ(borrowed->capacity, 4u);
}

TEST_F(DataTest, ResetWithLengthOwnsTheNewBuffer) {
    uint8_t fixed[4] = {1, 2, 3, 4};
    PuxData* data = PuxNew<PuxData>(fixed, 4u, true);
    // The borrowed buffer is replaced by a new owned one of 5 bytes, each set to 0x5A.
    data->resetWithLength(5, 0x5A);
    EXPECT_FALSE(data->borrowed);
    EXPECT_NE(data->bytes, fixed);
    EXPECT_EQ(data->length, 5u);
    EXPECT_EQ(data->capacity, 5u);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(data->bytes[i], 0x5A);
    EXPECT_EQ(fixed[0], 1) << "the borrowed bytes are untouched";
}

TEST_F(DataTest, BytesNoCopyTakesTheBufferOver) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(3));
    buffer[0] = 42;
    // The malloc'd buffer becomes the data's own bytes without a copy. With borrowed false the
    // data owns it, so the test never frees it.
    PuxData* data = PuxDataWithBytesNoCopy(buffer, 3);
    EXPECT_EQ(data->bytes, buffer);
    EXPECT_EQ(data->length, 3u);
    EXPECT_EQ(data->capacity, 3u);
    EXPECT_FALSE(data->borrowed);
}

} // namespace
