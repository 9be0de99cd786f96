// Vertex buffers on the recording device: the interleaved commit with its layout and hash, the
// set-stream steps and their change masks, copy-on-first-write stream data, the strided copy of
// short data, and what the buffer answers about its streams.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds one reference that the test already owns and releases it when the holder goes out of
// scope. The constructor takes the pointer without retaining it. Copying is deleted, so each
// reference is released once.
template <typename Object>
struct VertexBufferOwned {
    explicit VertexBufferOwned(Object* object) : object(object) {}
    ~VertexBufferOwned() { KZRelease(object); }
    VertexBufferOwned(const VertexBufferOwned&) = delete;
    VertexBufferOwned& operator=(const VertexBufferOwned&) = delete;
    Object* get() const { return object; }
    Object* object;
};

KZString* vertexBufferName(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Returns a data object whose one reference belongs to the caller. Every caller wraps it in
// VertexBufferOwned or releases it by hand.
KZData* vertexBufferNewData(const std::vector<uint8_t>& bytes) {
    return KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), bytes.data(), static_cast<int64_t>(bytes.size()));
}

// count elements of size bytes, element i filled with the byte first + i.
std::vector<uint8_t> vertexBufferElements(uint32_t count, uint32_t size, uint8_t first) {
    // For example, (4, 12, 0x10) gives 48 bytes: twelve 0x10, then twelve 0x11, twelve 0x12 and
    // twelve 0x13. The uint8_t cast wraps past 0xFF.
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; i++)
        bytes.insert(bytes.end(), size, static_cast<uint8_t>(first + i));
    return bytes;
}

// Reads KZDataGetLength bytes from byte 0 into a vector, so data contents can be compared with
// EXPECT_EQ.
std::vector<uint8_t> vertexBufferBytesOf(KZData* data) {
    const auto* first = static_cast<const uint8_t*>(KZDataGetBytePtr(data, 0));
    return std::vector<uint8_t>(first, first + KZDataGetLength(data));
}

// Each test gets a fresh recording device of the default profile and one vertex buffer made with
// flags 0. Members are built in declaration order, so the device exists before the buffer
// initializer calls device.get(). They are destroyed in reverse order, so the buffer is released
// before its device.
class VertexBufferTest : public ::testing::Test {
protected:
    VertexBufferTest()
        : device(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{})),
          buffer(static_cast<QYVertexBuffer*>(QYGraphicsDeviceNewVertexBuffer(device.get(), 0))) {}

    QYVertexBuffer* vb() const { return buffer.get(); }

    // The three streams of a textured, coloured vertex, four vertices, committed at the unlock.
    void fillThreeStreams() {
        VertexBufferOwned<KZData> positions(vertexBufferNewData(vertexBufferElements(4, 12, 0x10)));
        VertexBufferOwned<KZData> texcoords(vertexBufferNewData(vertexBufferElements(4, 8, 0x20)));
        VertexBufferOwned<KZData> colors(vertexBufferNewData(vertexBufferElements(4, 4, 0x30)));
        // The changes are made between lock and unlock. The unlock is where the commit happens and
        // the test device records its upload.
        QYGraphicsResourceLock(&vb()->base, true);
        // Set-size comes first because new counts rebuild the streams and drop any data already
        // set.
        QYVertexBufferSetSize(vb(), 3, 4);
        QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("position"), QYVertexFormatPosition3f,
                                    positions.get());
        QYVertexBufferSetStreamData(vb(), 1, vertexBufferName("texcoord"), QYVertexFormatTexCoord2f,
                                    texcoords.get());
        QYVertexBufferSetStreamData(vb(), 2, vertexBufferName("color"), QYVertexFormatColor4ub, colors.get());
        QYGraphicsResourceUnlock(&vb()->base);
    }

    VertexBufferOwned<QYGraphicsDevice> device;
    VertexBufferOwned<QYVertexBuffer> buffer;
};

// After the narrowing the vertex is 8 + 8 + 4 = 20 bytes: texcoord moves from offset 12 to 8 and
// colour from 20 to 16. The upload therefore carries all three streams, though only stream 0 was
// set.
TEST_F(VertexBufferTest, ANewLayoutCopiesTheUnchangedStreamsAgain) {
    fillThreeStreams();
    // Position narrows from three floats to two: the other streams move inside the vertex.
    VertexBufferOwned<KZData> narrow(vertexBufferNewData(vertexBufferElements(4, 8, 0x40)));
    QYGraphicsResourceLock(&vb()->base, true);
    QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("position"), QYVertexFormatPosition2f,
                                narrow.get());
    QYGraphicsResourceUnlock(&vb()->base);
    // Vertex v is built as eight bytes 0x40+v, eight bytes 0x20+v and four bytes 0x30+v, 80 bytes
    // in all.
    std::vector<uint8_t> expected;
    for (uint8_t v = 0; v < 4; v++) {
        expected.insert(expected.end(), 8, static_cast<uint8_t>(0x40 + v));
        expected.insert(expected.end(), 8, static_cast<uint8_t>(0x20 + v));
        expected.insert(expected.end(), 4, static_cast<uint8_t>(0x30 + v));
    }
    EXPECT_EQ(QYTestGraphicsVertexBufferGetUpload(vb()).vertices, expected);
}

// A buffer made with flags 0 still has the evictable flag. A new buffer has no streams and size 0.
TEST_F(VertexBufferTest, TheFactoryMakesAnEvictableRecordingBuffer) {
    EXPECT_TRUE(KZIsKindOfClass(vb(), QYVertexBufferClass()));
    EXPECT_TRUE(KZIsMemberOfClass(vb(), QYTestGraphicsVertexBufferClass()));
    EXPECT_EQ(vb()->base.flags & QYGraphicsResourceEvictable, QYGraphicsResourceEvictable);
    EXPECT_EQ(QYVertexBufferGetStreamCount(vb()), 0u);
    EXPECT_EQ(QYGraphicsResourceGetSize(&vb()->base), 0u);
}

TEST_F(VertexBufferTest, ThreeStreamsCommitOneInterleavedCopy) {
    fillThreeStreams();
    const QYTestVertexUpload upload = QYTestGraphicsVertexBufferGetUpload(vb());
    // The upload and the buffer report the same layout hash. Later tests check that a data-only
    // change leaves it as it is.
    EXPECT_EQ(upload.layoutHash, 0xAB295EB5F8884EA0u);
    EXPECT_EQ(QYTestGraphicsVertexBufferGetLayoutHash(vb()), 0xAB295EB5F8884EA0u);
    // Bits 0 to 2 stand for streams 0 to 2. The first commit sends every stream as both a layout
    // change and a data change.
    EXPECT_EQ(upload.layoutChangedMask, 0x7u);
    EXPECT_EQ(upload.dataChangedMask, 0x7u);
    // After the commit the buffer's own masks are cleared. Without double buffering, no flip is
    // pending.
    EXPECT_EQ(vb()->layoutChangedMask, 0u);
    EXPECT_EQ(vb()->dataChangedMask, 0u);
    EXPECT_FALSE(vb()->pendingFlip);

    ASSERT_EQ(upload.layout.streamCount, 3u);
    // These are running sums of the stream sizes: 0, 12 (after the 12-byte position) and 20 (after
    // the 8-byte texcoord). Every stream shares the 24-byte stride.
    const uint32_t offsets[] = {0, 12, 20};
    const QYVertexFormat formats[] = {QYVertexFormatPosition3f, QYVertexFormatTexCoord2f,
                                      QYVertexFormatColor4ub};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(upload.layout.streams[i].format, formats[i]);
        EXPECT_EQ(upload.layout.streams[i].offset, offsets[i]);
        EXPECT_EQ(upload.layout.streams[i].stride, 24u);
        EXPECT_EQ(vb()->streams[i].vertexOffset, offsets[i]);
        EXPECT_EQ(vb()->streams[i].vertexStride, 24u);
    }
    QYVertexLayout layout;
    QYVertexBufferGetLayout(vb(), &layout);
    EXPECT_TRUE(QYVertexLayoutEqual(&layout, &upload.layout));

    std::vector<uint8_t> expected;
    for (uint8_t v = 0; v < 4; v++) {
        expected.insert(expected.end(), 12, static_cast<uint8_t>(0x10 + v));
        expected.insert(expected.end(), 8, static_cast<uint8_t>(0x20 + v));
        expected.insert(expected.end(), 4, static_cast<uint8_t>(0x30 + v));
    }
    EXPECT_EQ(upload.vertices, expected);
    // The resource size is 4 vertices × 24 bytes.
    EXPECT_EQ(QYGraphicsResourceGetSize(&vb()->base), 96u);
    // A completed commit brings the commit stamp level with the update stamp.
    EXPECT_EQ(vb()->base.commitStamp, vb()->base.updateStamp);
    // The trace line repeats the update number, hash, changed-stream mask, stride and byte count.
    // The whole trace is printed if the line is missing.
    EXPECT_NE(QYTestGraphicsDeviceGetTrace(device.get())
                  .find("QYTestGraphicsVertexBuffer upload update=1 layout=0xAB295EB5F8884EA0 streams=0x7 "
                        "stride=24 bytes=96\n"),
              std::string::npos)
        << QYTestGraphicsDeviceGetTrace(device.get());
}

TEST_F(VertexBufferTest, AWriteThroughMutableDataUploadsThatStreamAlone) {
    fillThreeStreams();
    KZData* shared = vb()->streams[1].data;
    // The extra reference keeps the original data readable after the stream replaces it with its
    // mutable copy.
    KZRetain(shared);
    QYGraphicsResourceLock(&vb()->base, true);
    // Asked for under the lock, so the write is committed at the unlock.
    auto* texcoords = static_cast<uint8_t*>(QYVertexBufferGetMutableStreamData(vb(), 1));
    ASSERT_NE(texcoords, nullptr);
    // Only vertex 0's 8 texcoord bytes are overwritten.
    std::memset(texcoords, 0xEE, 8);
    QYGraphicsResourceUnlock(&vb()->base);

    // The immutable data given by the caller is left as it was: the stream writes a copy.
    EXPECT_NE(vb()->streams[1].data, shared);
    EXPECT_TRUE(KZIsKindOfClass(vb()->streams[1].data, KZMutableDataClass()));
    EXPECT_EQ(vertexBufferBytesOf(shared), vertexBufferElements(4, 8, 0x20));
    KZRelease(shared);

    const QYTestVertexUpload upload = QYTestGraphicsVertexBufferGetUpload(vb());
    // A write through mutable data marks only data bit 1. The layout and its hash stay.
    EXPECT_EQ(upload.layoutChangedMask, 0u);
    EXPECT_EQ(upload.dataChangedMask, 0x2u);
    EXPECT_EQ(upload.layoutHash, 0xAB295EB5F8884EA0u);
    // Bytes 12 to 20 are vertex 0's texcoord. Bytes 24 to 36 are vertex 1's untouched position,
    // still 0x11.
    EXPECT_EQ(std::vector<uint8_t>(upload.vertices.begin() + 12, upload.vertices.begin() + 20),
              std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(upload.vertices.begin() + 24, upload.vertices.begin() + 36),
              std::vector<uint8_t>(12, 0x11));
}

// Each case re-sets stream 1 with null data. keepsData says whether the earlier data survives, and
// layoutChanged says whether bit 1 of the layout mask is expected.
struct SetStreamCase {
    const char* what;
    const char* name;
    QYVertexFormat format;
    uint32_t offset;
    uint32_t stride;
    bool keepsData;
    bool layoutChanged;
};

// Data is kept unless the format's byte size changes. TexCoord3f is 12 bytes against 8, so that
// case drops the data. Position2f is also 8 bytes, so that case keeps it.
TEST_F(VertexBufferTest, SetStreamDropsDataOnlyWhenTheByteSizeChanges) {
    const SetStreamCase cases[] = {
        {"same stream again", "uv", QYVertexFormatTexCoord2f, 0, 8, true, false},
        {"another format of the same size", "uv", QYVertexFormatPosition2f, 0, 8, true, true},
        {"a format of another size", "uv", QYVertexFormatTexCoord3f, 0, 12, false, true},
        {"another name", "st", QYVertexFormatTexCoord2f, 0, 8, true, true},
        {"another data offset", "uv", QYVertexFormatTexCoord2f, 4, 8, true, true},
        {"another data stride", "uv", QYVertexFormatTexCoord2f, 0, 16, true, true},
    };
    for (const SetStreamCase& setCase : cases) {
        SCOPED_TRACE(setCase.what);
        VertexBufferOwned<KZData> data(vertexBufferNewData(vertexBufferElements(4, 8, 1)));
        // Going through zero streams forces a rebuild. Set-size with unchanged counts keeps the
        // streams, which would let one case leak into the next.
        QYVertexBufferSetSize(vb(), 0, 0);
        QYVertexBufferSetSize(vb(), 2, 4);
        QYVertexBufferSetStream(vb(), 1, vertexBufferName("uv"), QYVertexFormatTexCoord2f, data.get(), 0, 8);
        // The masks are cleared so only the second set-stream's bits are seen.
        vb()->layoutChangedMask = vb()->dataChangedMask = 0;

        QYVertexBufferSetStream(vb(), 1, vertexBufferName(setCase.name), setCase.format, nullptr,
                                setCase.offset, setCase.stride);
        const QYVertexStream* stream = QYVertexBufferGetStream(vb(), 1);
        EXPECT_EQ(stream->data, setCase.keepsData ? data.get() : nullptr);
        // The data bit is set in every case, even the identical re-set. Name, format, offset and
        // stride each count as a layout change.
        EXPECT_EQ(vb()->dataChangedMask, 0x2u);
        EXPECT_EQ(vb()->layoutChangedMask, setCase.layoutChanged ? 0x2u : 0u);
        EXPECT_TRUE(KZStringEqual(stream->name, vertexBufferName(setCase.name)));
        EXPECT_EQ(stream->format, setCase.format);
        EXPECT_EQ(stream->dataOffset, setCase.offset);
        EXPECT_EQ(stream->dataStride, setCase.stride);
    }
}

TEST_F(VertexBufferTest, SetStreamKeepsACopyOfTheNameAndReplacesTheData) {
    QYVertexBufferSetSize(vb(), 1, 2);
    // The stream is first given a mutable name, which is released before the checks. The later
    // lookups by name still find the stream.
    KZString* mutableName = KZStringMutableCopy(vertexBufferName("normal"));
    VertexBufferOwned<KZData> first(vertexBufferNewData(vertexBufferElements(2, 12, 1)));
    VertexBufferOwned<KZData> second(vertexBufferNewData(vertexBufferElements(2, 12, 5)));
    QYVertexBufferSetStreamData(vb(), 0, mutableName, QYVertexFormatNormal3f, first.get());
    QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("normal"), QYVertexFormatNormal3f, second.get());
    KZRelease(mutableName);
    EXPECT_EQ(vb()->streams[0].data, second.get());
    EXPECT_TRUE(KZStringEqual(vb()->streams[0].name, vertexBufferName("normal")));
    EXPECT_EQ(QYVertexBufferFindStream(vb(), vertexBufferName("normal")), &vb()->streams[0]);

    // Set-stream-data means offset 0 and the format's size: a stream at another offset changes.
    QYVertexBufferSetStream(vb(), 0, vertexBufferName("normal"), QYVertexFormatNormal3f, nullptr, 4, 12);
    vb()->layoutChangedMask = 0;
    QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("normal"), QYVertexFormatNormal3f, nullptr);
    // Set-stream-data resets the offset to 0 and the stride to Normal3f's 12 bytes, which counts
    // as a layout change.
    EXPECT_EQ(vb()->layoutChangedMask, 0x1u);
    EXPECT_EQ(vb()->streams[0].dataOffset, 0u);
    EXPECT_EQ(vb()->streams[0].dataStride, 12u);
}

TEST_F(VertexBufferTest, SetSizeRebuildsTheStreamsOnlyForNewCounts) {
    VertexBufferOwned<KZData> data(vertexBufferNewData(vertexBufferElements(4, 8, 1)));
    QYVertexBufferSetSize(vb(), 3, 4);
    // New counts mark every stream in both masks: three streams give 0x7.
    EXPECT_EQ(vb()->layoutChangedMask, 0x7u);
    EXPECT_EQ(vb()->dataChangedMask, 0x7u);
    QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("position"), QYVertexFormatPosition2f, data.get());
    vb()->layoutChangedMask = vb()->dataChangedMask = 0;

    // Counts equal to the current ones rebuild nothing. The data stays and no bit is set.
    QYVertexBufferSetSize(vb(), 3, 4);
    EXPECT_EQ(vb()->streams[0].data, data.get());
    EXPECT_EQ(vb()->layoutChangedMask, 0u);

    // New counts clear each stream's data and name. Two streams give 0x3.
    QYVertexBufferSetSize(vb(), 2, 6);
    EXPECT_EQ(QYVertexBufferGetStreamCount(vb()), 2u);
    EXPECT_EQ(QYVertexBufferGetVertexCount(vb()), 6u);
    EXPECT_EQ(vb()->streams[0].data, nullptr);
    EXPECT_EQ(vb()->streams[0].name, nullptr);
    EXPECT_EQ(vb()->layoutChangedMask, 0x3u);
    EXPECT_EQ(vb()->dataChangedMask, 0x3u);

    // No streams: the vertex count stays, the masks are empty.
    QYVertexBufferSetSize(vb(), 0, 9);
    EXPECT_EQ(QYVertexBufferGetStreamCount(vb()), 0u);
    EXPECT_EQ(QYVertexBufferGetVertexCount(vb()), 6u);
    EXPECT_EQ(vb()->streams, nullptr);
    EXPECT_EQ(vb()->layoutChangedMask, 0u);
    EXPECT_EQ(QYVertexBufferGetStream(vb(), 0), nullptr);

    // 31 and 32 streams mark every stream: the widest mask is the whole word.
    QYVertexBufferSetSize(vb(), 31, 2);
    EXPECT_EQ(vb()->layoutChangedMask, 0x7FFFFFFFu);
    QYVertexBufferSetSize(vb(), 32, 2);
    EXPECT_EQ(vb()->layoutChangedMask, 0xFFFFFFFFu);
    EXPECT_EQ(vb()->dataChangedMask, 0xFFFFFFFFu);
}

TEST_F(VertexBufferTest, MutableStreamDataIsMadeCopiedOrGrownOnFirstWrite) {
    QYVertexBufferSetSize(vb(), 3, 4);
    // Stream 0 gets a Position2f format but no data.
    QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("position"), QYVertexFormatPosition2f, nullptr);
    vb()->dataChangedMask = 0;

    // Without data: zeroed data of vertex count × format size.
    auto* bytes = static_cast<uint8_t*>(QYVertexBufferGetMutableStreamData(vb(), 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(KZDataGetLength(vb()->streams[0].data), 32);
    EXPECT_EQ(vertexBufferBytesOf(vb()->streams[0].data), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(vb()->dataChangedMask, 0x1u);
    // Already mutable: the same bytes again.
    EXPECT_EQ(QYVertexBufferGetMutableStreamData(vb(), 0), bytes);

    // Data shorter than the stream is grown, so a writer of the stream's bytes stays inside it.
    VertexBufferOwned<KZData> shortData(vertexBufferNewData(vertexBufferElements(2, 4, 7)));
    // Colour4ub needs 4 × 4 = 16 bytes, but the data holds 8: two 4-byte elements of 7 and 8.
    QYVertexBufferSetStreamData(vb(), 1, vertexBufferName("color"), QYVertexFormatColor4ub, shortData.get());
    ASSERT_NE(QYVertexBufferGetMutableStreamData(vb(), 1), nullptr);
    std::vector<uint8_t> grown = vertexBufferElements(2, 4, 7);
    // The mutable copy keeps the 8 bytes and is grown to 16 with zeros. The caller's data stays 8
    // bytes.
    grown.resize(16, 0);
    EXPECT_EQ(vertexBufferBytesOf(vb()->streams[1].data), grown);
    EXPECT_EQ(vertexBufferBytesOf(shortData.get()), vertexBufferElements(2, 4, 7));

    // Nothing to make for a format of size 0 or an index out of range; the bit is still set.
    vb()->dataChangedMask = 0;
    // Stream 2 has had no format set since set-size, so its format size is 0. No data is made, yet
    // bit 2 is still set.
    EXPECT_EQ(QYVertexBufferGetMutableStreamData(vb(), 2), nullptr);
    EXPECT_EQ(vb()->dataChangedMask, 0x4u);
    // Index 3 is past the three streams.
    EXPECT_EQ(QYVertexBufferGetMutableStreamData(vb(), 3), nullptr);
}

TEST_F(VertexBufferTest, MarkingStreamsSetsTheirBits) {
    QYVertexBufferSetSize(vb(), 3, 4);
    vb()->layoutChangedMask = vb()->dataChangedMask = 0;
    // A data change sets only the data bit.
    QYVertexBufferMarkStreamChanged(vb(), 1);
    EXPECT_EQ(vb()->dataChangedMask, 0x2u);
    EXPECT_EQ(vb()->layoutChangedMask, 0u);
    // A layout change sets the bit in both masks: data becomes 0x2 | 0x4 = 0x6.
    QYVertexBufferMarkStreamLayoutChanged(vb(), 2);
    EXPECT_EQ(vb()->dataChangedMask, 0x6u);
    EXPECT_EQ(vb()->layoutChangedMask, 0x4u);
}

// copied counts 8-byte TexCoord2f elements. The expected return value is copied × 8 bytes.
struct CopyCase {
    const char* what;
    uint32_t dataLength;
    uint32_t dataOffset;
    uint32_t dataStride;
    uint32_t copied; // elements
};

// The data holds fewer elements than the vertex count: only those are read and written, the
// rest of the destination keeps its bytes.
TEST_F(VertexBufferTest, CopyStreamCopiesOnlyWhatTheDataHolds) {
    // An element is copied only if all 8 of its bytes lie in the data. With 23 bytes, elements at
    // 0 and 8 fit and the one at 16 would end at 24. With offset 4 and stride 12, elements start
    // at 4, 16 and 28; the last ends at 36 = 4 + 24 + 8. Stride 0 reads the first element for all
    // four vertices.
    const CopyCase cases[] = {
        {"every element", 32, 0, 8, 4},
        {"two of four", 16, 0, 8, 2},
        {"a partial last element is left out", 23, 0, 8, 2},
        {"strided with an offset", 4 + 12 * 2 + 8, 4, 12, 3},
        {"offset past the end", 8, 12, 8, 0},
        {"less than one element", 7, 0, 8, 0},
        {"stride 0 repeats the first element", 8, 0, 0, 4},
    };
    // One stream of four vertices, set once. Each case below replaces its data, offset and stride.
    QYVertexBufferSetSize(vb(), 1, 4);
    for (const CopyCase& copyCase : cases) {
        SCOPED_TRACE(copyCase.what);
        std::vector<uint8_t> source(copyCase.dataLength);
        for (size_t i = 0; i < source.size(); i++)
            source[i] = static_cast<uint8_t>(i + 1);
        VertexBufferOwned<KZData> data(vertexBufferNewData(source));
        QYVertexBufferSetStream(vb(), 0, vertexBufferName("uv"), QYVertexFormatTexCoord2f, data.get(),
                                copyCase.dataOffset, copyCase.dataStride);
        // The destination layout is set by hand: vertex i goes at 4 + 16 × i, leaving 0xAA in the
        // gaps. That makes 4 + 64 = 68 bytes.
        vb()->streams[0].vertexOffset = 4;
        vb()->streams[0].vertexStride = 16;
        std::vector<uint8_t> destination(4 + 16 * 4, 0xAA);
        EXPECT_EQ(QYVertexBufferCopyStream(vb(), &vb()->streams[0], destination.data()),
                  copyCase.copied * 8u);

        // The expectation is built independently with the case's offset and stride. Every byte not
        // written must still be 0xAA.
        std::vector<uint8_t> expected(destination.size(), 0xAA);
        for (uint32_t i = 0; i < copyCase.copied; i++) {
            const uint8_t* element = source.data() + copyCase.dataOffset + size_t{i} * copyCase.dataStride;
            std::memcpy(expected.data() + 4 + 16 * i, element, 8);
        }
        EXPECT_EQ(destination, expected);
    }
    // The stream's data reference is released and cleared. With no data the copy writes nothing
    // and returns 0.
    KZRelease(vb()->streams[0].data);
    vb()->streams[0].data = nullptr;
    std::vector<uint8_t> destination(68, 0xAA);
    EXPECT_EQ(QYVertexBufferCopyStream(vb(), &vb()->streams[0], destination.data()), 0u);
}

TEST_F(VertexBufferTest, CommitOfShortDataLeavesZerosForMissingVertices) {
    VertexBufferOwned<KZData> positions(vertexBufferNewData(vertexBufferElements(4, 8, 1)));
    VertexBufferOwned<KZData> colors(vertexBufferNewData(vertexBufferElements(1, 4, 9)));
    QYGraphicsResourceLock(&vb()->base, true);
    // Two streams: 8-byte positions and 4-byte colours, so the stride is 12 and four vertices take
    // 48 bytes. The colour data holds only one element.
    QYVertexBufferSetSize(vb(), 2, 4);
    QYVertexBufferSetStreamData(vb(), 0, vertexBufferName("position"), QYVertexFormatPosition2f,
                                positions.get());
    QYVertexBufferSetStreamData(vb(), 1, vertexBufferName("color"), QYVertexFormatColor4ub, colors.get());
    QYGraphicsResourceUnlock(&vb()->base);
    const QYTestVertexUpload upload = QYTestGraphicsVertexBufferGetUpload(vb());
    ASSERT_EQ(upload.vertices.size(), 48u);
    // Vertex 0's colour, at bytes 8 to 12, comes from the data. Vertex 1's colour, at bytes 20 to
    // 24, stays zero.
    EXPECT_EQ(std::vector<uint8_t>(upload.vertices.begin() + 8, upload.vertices.begin() + 12),
              std::vector<uint8_t>(4, 9));
    EXPECT_EQ(std::vector<uint8_t>(upload.vertices.begin() + 20, upload.vertices.begin() + 24),
              std::vector<uint8_t>(4, 0));
    // The trace counts the bytes copied from the streams, 4 × 8 + 1 × 4 = 36, not the 48-byte
    // buffer.
    EXPECT_NE(QYTestGraphicsDeviceGetTrace(device.get()).find("bytes=36\n"), std::string::npos);
}

TEST_F(VertexBufferTest, StreamQueries) {
    fillThreeStreams();
    // Lookup is by name. An unknown name or a null name gives null.
    EXPECT_EQ(QYVertexBufferFindStream(vb(), vertexBufferName("color")), &vb()->streams[2]);
    EXPECT_EQ(QYVertexBufferFindStream(vb(), vertexBufferName("normal")), nullptr);
    EXPECT_EQ(QYVertexBufferFindStream(vb(), nullptr), nullptr);
    EXPECT_EQ(QYVertexBufferGetStream(vb(), 2), &vb()->streams[2]);
    EXPECT_EQ(QYVertexBufferGetStream(vb(), 3), nullptr);
    // Byte size is vertex count × format size: 4 × 12 = 48 for position and 4 × 4 = 16 for colour.
    EXPECT_EQ(QYVertexBufferGetStreamByteSize(vb(), &vb()->streams[0]), 48u);
    EXPECT_EQ(QYVertexBufferGetStreamByteSize(vb(), &vb()->streams[2]), 16u);
    // Out-of-range setters do nothing.
    QYVertexBufferSetStreamData(vb(), 3, vertexBufferName("extra"), QYVertexFormatPosition2f, nullptr);
    EXPECT_EQ(QYVertexBufferFindStream(vb(), vertexBufferName("extra")), nullptr);
    EXPECT_EQ(vb()->dataChangedMask, 0u);

    // A null buffer answers zero counts.
    EXPECT_EQ(QYVertexBufferGetStreamCount(nullptr), 0u);
    EXPECT_EQ(QYVertexBufferGetVertexCount(nullptr), 0u);
    QYVertexLayout layout;
    // Filling the layout with 0xFF first shows that get-layout on a null buffer writes zero to
    // every byte.
    std::memset(&layout, 0xFF, sizeof(layout));
    QYVertexBufferGetLayout(nullptr, &layout);
    const QYVertexLayout zero{};
    EXPECT_EQ(std::memcmp(&layout, &zero, sizeof(layout)), 0);
}

// The flags ask the commit to drop the CPU copy and to double-buffer the GPU data.
TEST(VertexBufferFlagsTest, DroppedDataDoubleBufferingAndDiscard) {
    VertexBufferOwned<QYGraphicsDevice> device(QYTestGraphicsDeviceNew(QYTestGraphicsProfile{}));
    VertexBufferOwned<QYVertexBuffer> buffer(static_cast<QYVertexBuffer*>(QYGraphicsDeviceNewVertexBuffer(
        device.get(), QYGraphicsResourceDropCPUData | QYGraphicsResourceDoubleBuffered)));
    QYVertexBuffer* vb = buffer.get();
    VertexBufferOwned<KZData> positions(vertexBufferNewData(vertexBufferElements(3, 8, 1)));
    QYGraphicsResourceLock(&vb->base, true);
    QYVertexBufferSetSize(vb, 1, 3);
    QYVertexBufferSetStreamData(vb, 0, vertexBufferName("position"), QYVertexFormatPosition2f,
                                positions.get());
    QYGraphicsResourceUnlock(&vb->base);

    // The upload dropped the CPU data; the size still counts the stream.
    EXPECT_EQ(vb->streams[0].data, nullptr);
    EXPECT_EQ(QYGraphicsResourceGetSize(&vb->base), 24u);
    EXPECT_TRUE(vb->pendingFlip);
    EXPECT_EQ(QYTestGraphicsVertexBufferGetUpload(vb).vertices, vertexBufferElements(3, 8, 1));

    QYGraphicsResourceLock(&vb->base, true);
    // With the data dropped, the mutable request makes new data. Here it takes all 24 bytes, which
    // are filled with 0x5A.
    std::memset(QYVertexBufferGetMutableStreamData(vb, 0), 0x5A, 24);
    QYGraphicsResourceUnlock(&vb->base);
    QYTestVertexUpload upload = QYTestGraphicsVertexBufferGetUpload(vb);
    // The second upload of the double-buffered resource records one flip.
    EXPECT_EQ(upload.flips, 1u);
    EXPECT_EQ(upload.vertices, std::vector<uint8_t>(24, 0x5A));

    // After a discard the next commit uploads every stream again.
    QYGraphicsResourceDiscardGPUData(&vb->base);
    // A discard empties the upload and sets data bit 0 again, so the next commit sends the stream.
    EXPECT_TRUE(QYTestGraphicsVertexBufferGetUpload(vb).vertices.empty());
    EXPECT_EQ(vb->dataChangedMask, 0x1u);
}

} // namespace
