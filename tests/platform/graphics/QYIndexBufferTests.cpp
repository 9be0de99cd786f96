// Index buffers on the recording device: the count taken from the data, when set-data drops the
// current data, copy-on-first-write indices, and the commit of short data.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds one reference and drops it with KZRelease when the holder goes out of scope, so the object
// passed in must be one the test already owns, such as the result of a New or Init call. Copying
// is deleted so that two holders never release the same reference twice.
template <typename Object>
struct IndexBufferOwned {
    explicit IndexBufferOwned(Object* object) : object(object) {}
    ~IndexBufferOwned() { KZRelease(object); }
    IndexBufferOwned(const IndexBufferOwned&) = delete;
    IndexBufferOwned& operator=(const IndexBufferOwned&) = delete;
    Object* get() const { return object; }
    Object* object;
};

// Returns an owned KZData holding a copy of the bytes, with its length taken from the vector; the
// tests wrap the result in IndexBufferOwned.
KZData* newData(const std::vector<uint8_t>& bytes) {
    return KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Fills the bytes with 1, 2, 3 and so on, so zero padding added by the buffer can be told apart
// from the data; counting(4) gives {1, 2, 3, 4}.
std::vector<uint8_t> counting(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; i++)
        bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

// Copies the whole of the data, from offset 0 to its current length, into a vector that can be
// compared with EXPECT_EQ.
std::vector<uint8_t> bytesOf(KZData* data) {
    const auto* first = static_cast<const uint8_t*>(KZDataGetBytePtr(data, 0));
    return std::vector<uint8_t>(first, first + KZDataGetLength(data));
}

class IndexBufferTest : public ::testing::Test {
protected:
    // The buffer's initializer calls device.get(), which works because device is declared before
    // buffer and members are built in declaration order; they are destroyed in reverse order, so
    // the buffer is released before its device.
    IndexBufferTest()
        : device(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{})),
          buffer(static_cast<QYIndexBuffer*>(QYGraphicsDeviceNewIndexBuffer(device.get(), 0))) {}

    QYIndexBuffer* ib() const { return buffer.get(); }

    IndexBufferOwned<QYGraphicsDevice> device;
    IndexBufferOwned<QYIndexBuffer> buffer;
};

TEST_F(IndexBufferTest, CountZeroTakesTheCountFromTheData) {
    EXPECT_TRUE(KZIsMemberOfClass(ib(), QYTestGraphicsIndexBufferClass()));
    // A buffer made with flags 0 still carries the evictable flag.
    EXPECT_EQ(ib()->base.flags & QYGraphicsResourceEvictable, QYGraphicsResourceEvictable);
    IndexBufferOwned<KZData> data(newData(counting(100)));
    // The lock is taken with true and released after set-data; the unlock is what produces the
    // upload and the trace line checked below, and it clears dirty.
    QYGraphicsResourceLock(&ib()->base, true);
    // A count of 0 takes the count from the data: 100 bytes at 2 bytes per Index16 index gives 50.
    QYIndexBufferSetData(ib(), QYIndexTypeIndex16, 0, data.get());
    QYGraphicsResourceUnlock(&ib()->base);
    EXPECT_EQ(QYIndexBufferGetCount(ib()), 50u);
    EXPECT_EQ(QYIndexBufferGetFormat(ib()), QYIndexTypeIndex16);
    EXPECT_EQ(QYGraphicsResourceGetSize(&ib()->base), 100u);

    const QYTestIndexUpload upload = QYTestGraphicsIndexBufferGetUpload(ib());
    EXPECT_EQ(upload.indices, counting(100));
    EXPECT_EQ(upload.count, 50u);
    EXPECT_EQ(upload.format, QYIndexTypeIndex16);
    EXPECT_FALSE(ib()->dirty);
    EXPECT_NE(QYTestGraphicsDeviceGetTrace(device.get())
                  .find("QYTestGraphicsIndexBuffer upload update=1 format=0x20011 count=50\n"),
              std::string::npos)
        << QYTestGraphicsDeviceGetTrace(device.get());

    // Index32 over the same 100 bytes is 25 indices.
    QYIndexBufferSetData(ib(), QYIndexTypeIndex32, 0, data.get());
    EXPECT_EQ(QYIndexBufferGetCount(ib()), 25u);
}

// One row of the table: the format and count passed with null data, and whether the 12 bytes set
// just before should still be attached afterwards.
struct SetDataCase {
    const char* what;
    QYIndexType format;
    uint32_t count;
    bool keepsData;
};

// Six Index16 indices need 12 bytes, the size of the data already set, so that data is kept; 8
// Index16 indices need 16 bytes and 6 Index32 indices need 24, so in those cases the data is
// dropped.
TEST_F(IndexBufferTest, SetDataWithoutDataDropsTheCurrentOneOnANewSize) {
    const SetDataCase cases[] = {
        {"same format and count", QYIndexTypeIndex16, 6, true},
        {"another count", QYIndexTypeIndex16, 8, false},
        {"another index size", QYIndexTypeIndex32, 6, false},
    };
    for (const SetDataCase& setCase : cases) {
        SCOPED_TRACE(setCase.what);
        // Each case sets fresh 12-byte data first, so it does not depend on what the case before
        // left in the buffer.
        IndexBufferOwned<KZData> data(newData(counting(12)));
        QYIndexBufferSetData(ib(), QYIndexTypeIndex16, 6, data.get());
        // Dirty is cleared by hand so that the check at the end shows that the null-data call sets
        // it again.
        ib()->dirty = false;
        QYIndexBufferSetData(ib(), setCase.format, setCase.count, nullptr);
        EXPECT_EQ(ib()->data, setCase.keepsData ? data.get() : nullptr);
        EXPECT_EQ(QYIndexBufferGetCount(ib()), setCase.count);
        EXPECT_EQ(QYIndexBufferGetFormat(ib()), setCase.format);
        EXPECT_TRUE(ib()->dirty);
    }
}

TEST_F(IndexBufferTest, MutableDataIsMadeCopiedOrGrownOnFirstWrite) {
    // No count and no data: nothing to write, but the buffer is dirty.
    EXPECT_EQ(QYIndexBufferGetMutableData(ib()), nullptr);
    EXPECT_TRUE(ib()->dirty);

    // Three Index32 indices with no data: the first request for mutable data creates 3 × 4 = 12
    // zero bytes.
    QYIndexBufferSetData(ib(), QYIndexTypeIndex32, 3, nullptr);
    ASSERT_NE(QYIndexBufferGetMutableData(ib()), nullptr);
    EXPECT_EQ(bytesOf(ib()->data), std::vector<uint8_t>(12, 0));

    // Here the buffer holds the caller's own data object, so the first write has to go to a copy
    // and leave this object as it was.
    IndexBufferOwned<KZData> shared(newData(counting(12)));
    QYIndexBufferSetData(ib(), QYIndexTypeIndex16, 6, shared.get());
    auto* indices = static_cast<uint8_t*>(QYIndexBufferGetMutableData(ib()));
    ASSERT_NE(indices, nullptr);
    indices[0] = 0xFF;
    EXPECT_NE(ib()->data, shared.get());
    EXPECT_TRUE(KZIsKindOfClass(ib()->data, KZMutableDataClass()));
    EXPECT_EQ(bytesOf(shared.get()), counting(12));
    // A second request returns the same pointer, because the buffer already owns mutable data and
    // does not copy again.
    EXPECT_EQ(QYIndexBufferGetMutableData(ib()), indices);

    // Data shorter than its count is grown, so that a writer of count indices stays inside it.
    IndexBufferOwned<KZData> shortData(newData(counting(4)));
    QYIndexBufferSetData(ib(), QYIndexTypeIndex16, 6, shortData.get());
    ASSERT_NE(QYIndexBufferGetMutableData(ib()), nullptr);
    std::vector<uint8_t> grown = counting(4);
    // The expected bytes are {1, 2, 3, 4} followed by eight zeros: 6 Index16 indices need 12
    // bytes.
    grown.resize(12, 0);
    EXPECT_EQ(bytesOf(ib()->data), grown);
}

// Six Index16 indices over only 4 bytes: the commit still uploads 12 bytes, with the missing 8 as
// zeros.
TEST_F(IndexBufferTest, CommitOfShortDataUploadsZerosForTheMissingIndices) {
    IndexBufferOwned<KZData> data(newData(counting(4)));
    QYGraphicsResourceLock(&ib()->base, true);
    QYIndexBufferSetData(ib(), QYIndexTypeIndex16, 6, data.get());
    QYGraphicsResourceUnlock(&ib()->base);
    std::vector<uint8_t> expected = counting(4);
    expected.resize(12, 0);
    EXPECT_EQ(QYTestGraphicsIndexBufferGetUpload(ib()).indices, expected);
}

// With DropCPUData, the commit at the unlock detaches the data (data becomes null). With
// DoubleBuffered, the commit leaves pendingFlip set.
TEST(IndexBufferFlagsTest, DroppedDataDoubleBufferingAndNullBuffers) {
    IndexBufferOwned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{}));
    IndexBufferOwned<QYIndexBuffer> buffer(static_cast<QYIndexBuffer*>(QYGraphicsDeviceNewIndexBuffer(
        device.get(), QYGraphicsResourceDropCPUData | QYGraphicsResourceDoubleBuffered)));
    QYIndexBuffer* ib = buffer.get();
    IndexBufferOwned<KZData> data(newData(counting(12)));
    QYGraphicsResourceLock(&ib->base, true);
    QYIndexBufferSetData(ib, QYIndexTypeIndex16, 6, data.get());
    QYGraphicsResourceUnlock(&ib->base);
    EXPECT_EQ(ib->data, nullptr);
    EXPECT_TRUE(ib->pendingFlip);

    QYGraphicsResourceLock(&ib->base, true);
    // After the drop, mutable data is still handed out at the full 12 bytes (6 Index16 indices),
    // so the memset stays inside it; the next unlock uploads it as one flip.
    std::memset(QYIndexBufferGetMutableData(ib), 0x3C, 12);
    QYGraphicsResourceUnlock(&ib->base);
    const QYTestIndexUpload upload = QYTestGraphicsIndexBufferGetUpload(ib);
    EXPECT_EQ(upload.flips, 1u);
    EXPECT_EQ(upload.indices, std::vector<uint8_t>(12, 0x3C));

    // Discarding the GPU side empties the recorded upload and marks the buffer dirty, so the next
    // commit uploads again.
    QYGraphicsResourceDiscardGPUData(&ib->base);
    EXPECT_TRUE(QYTestGraphicsIndexBufferGetUpload(ib).indices.empty());
    EXPECT_TRUE(ib->dirty);

    // Queries on a null buffer return fixed values, Index16 and 0, without touching memory.
    EXPECT_EQ(QYIndexBufferGetFormat(nullptr), QYIndexTypeIndex16);
    EXPECT_EQ(QYIndexBufferGetCount(nullptr), 0u);
}

} // namespace
