// The vertex buffer's stream records and change masks: the set-stream steps, copy-on-first-write
// access to a stream's bytes, the layout record and the strided copy that back ends interleave
// their uploads with.
#include "platform/graphics/QYVertexBuffer.h"

#include "platform/QYCopy.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <cstring>

namespace {

// The class record, filled by QYVertexBufferClass on its first call and reused by every later
// call.
KZLazyClass vertexBufferClass;

// The shift is taken modulo 32, as the masks are 32 bits wide.
uint32_t streamBit(uint32_t index) {
    // Example: index 3 gives 0x8, and index 35 also gives 0x8, so stream 35 shares stream 3's bit
    // in both change masks.
    return 1u << (index % 32);
}

// 32 streams fill the whole word; the bit of stream 32 would wrap round to no stream at all.
uint32_t allStreamsMask(uint32_t streamCount) {
    // Example: 3 streams give streamBit(3) - 1 = 0x8 - 1 = 0x7, which is bits 0 to 2. A count of 0
    // gives 0.
    return streamCount >= 32 ? ~0u : streamBit(streamCount) - 1;
}

uint64_t streamBytes(const QYVertexBuffer* buffer, QYVertexFormat format) {
    // The count is widened to 64 bits before the multiply, so a large count times a large size
    // does not wrap. Example: 1000 vertices of a 12-byte format give 12000 bytes.
    return uint64_t{buffer->vertexCount} * QYVertexFormatGetSize(format);
}

bool sameName(KZString* a, KZString* b) {
    // Pointer identity covers the case where both are NULL. If only one name is NULL, the names
    // never match.
    return a == b || (a != nullptr && b != nullptr && KZStringEqualToString(a, b));
}

bool isMutableData(KZData* data) {
    // This test decides whether mutableData can write into the stream's data or must copy it
    // first.
    return KZIsKindOfClass(data, KZMutableDataClass());
}

// The stream's data as a KZMutableData of at least the byte size, made or copied as needed; NULL
// while there is nothing to write. Growing short data keeps a writer of the stream's byte size
// inside it.
KZData* mutableData(KZData** slot, uint64_t byteSize) {
    // The first writer of a stream with no data gets new data of the byte size. When that size is
    // 0, it gets nothing.
    if (*slot == nullptr) {
        if (byteSize == 0) return nullptr;
        *slot = KZDataInitWithLength(KZAlloc(KZMutableDataClass(), 0), static_cast<int64_t>(byteSize));
    } else if (!isMutableData(*slot)) {
        // The slot gives up its reference to the immutable object and holds the copy instead, so
        // later writes never go through the old object.
        KZData* copy = KZDataMutableCopy(*slot);
        KZRelease(*slot);
        *slot = copy;
    }
    // Data only grows here; longer data keeps its length. Example: 8 bytes under a 12-byte stream
    // become 12 bytes.
    if (static_cast<uint64_t>(KZDataGetLength(*slot)) < byteSize)
        KZDataSetLength(*slot, static_cast<int64_t>(byteSize));
    // Zero-length data answers NULL, so a caller never gets a pointer into an empty object.
    return KZDataGetLength(*slot) > 0 ? *slot : nullptr;
}

// The size counts packed bytes per stream, whatever the data objects actually hold. Example: 100
// vertices with a 12-byte and an 8-byte stream give 1200 + 800 = 2000.
uint64_t getSizeSlot(QYGraphicsResource* resource) {
    auto* buffer = reinterpret_cast<QYVertexBuffer*>(resource);
    uint64_t size = 0;
    for (uint32_t i = 0; i < buffer->streamCount; i++)
        size += streamBytes(buffer, buffer->streams[i].format);
    return size;
}

void didUploadSlot(QYGraphicsResource* resource) {
    // Without the drop flag the data stays. With it, names, formats and places survive, and a
    // later GetMutableStreamData starts from new data.
    if ((resource->flags & QYGraphicsResourceDropCPUData) == 0) return;
    auto* buffer = reinterpret_cast<QYVertexBuffer*>(resource);
    for (uint32_t i = 0; i < buffer->streamCount; i++) {
        KZRelease(buffer->streams[i].data);
        buffer->streams[i].data = nullptr;
    }
}

void installInterfaces(KZClass* cls) {
    // The local reference to the interface is released once it has been installed on the class.
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->getSize = getSizeSlot;
    slots->didUpload = didUploadSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table first: its size queries read the streams.
void finalizeVertexBuffer(void* object) {
    auto* buffer = static_cast<QYVertexBuffer*>(object);
    // Only a buffer attached to a device has an entry to remove.
    if (buffer->base.device != nullptr) QYGraphicsDeviceUntrackResource(buffer->base.device, &buffer->base);
    QYVertexBufferFreeStreams(buffer);
}

} // namespace

KZClass* QYVertexBufferClass() {
    static const KZClassDefinition definition{
        "QYVertexBuffer", QYGraphicsResourceClass, sizeof(QYVertexBuffer), KZClassAbstract,
        nullptr,          finalizeVertexBuffer,    installInterfaces};
    return KZGetLazyClass(&vertexBufferClass, definition);
}

// Every vertex buffer becomes evictable, whatever flags the caller passes.
QYVertexBuffer* QYVertexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYVertexBuffer*>(
        QYGraphicsResourceInit(buffer, device, flags | QYGraphicsResourceEvictable));
}

void QYVertexBufferFreeStreams(QYVertexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    for (uint32_t i = 0; i < buffer->streamCount; i++) {
        KZRelease(buffer->streams[i].name);
        KZRelease(buffer->streams[i].data);
    }
    kz_free(buffer->streams);
    // The pointer and count are reset, so a repeated call or a later SetSize sees no streams to
    // release.
    buffer->streams = nullptr;
    buffer->streamCount = 0;
}

void QYVertexBufferSetSize(QYVertexBuffer* buffer, uint32_t streamCount, uint32_t vertexCount) {
    KZ_REQUIRE(buffer != NULL);
    // The same counts leave the streams, their data and both masks untouched, and no change is
    // marked.
    if (streamCount == buffer->streamCount && vertexCount == buffer->vertexCount) return;
    QYVertexBufferFreeStreams(buffer);
    if (streamCount != 0) {
        // kz_calloc zero-fills the records, so each stream starts with a NULL name and NULL data.
        buffer->streams = static_cast<QYVertexStream*>(kz_calloc(streamCount, sizeof(QYVertexStream)));
        buffer->streamCount = streamCount;
        buffer->vertexCount = vertexCount;
    }
    // Both masks cover every new stream, so the next commit rebuilds the whole layout and every
    // upload. With 0 streams both masks become 0.
    buffer->layoutChangedMask = allStreamsMask(streamCount);
    buffer->dataChangedMask = allStreamsMask(streamCount);
}

void QYVertexBufferSetStream(QYVertexBuffer* buffer, uint32_t index, KZString* name, QYVertexFormat format,
                             KZData* data, uint32_t dataOffset, uint32_t dataStride) {
    KZ_REQUIRE(buffer != NULL);
    if (index >= buffer->streamCount) return;
    QYVertexStream& stream = buffer->streams[index];
    bool changed = false;
    // This is the byte size under the old format, taken before the format is replaced, for the
    // comparison below.
    const uint64_t oldSize = streamBytes(buffer, stream.format);
    if (!sameName(stream.name, name)) {
        KZRelease(stream.name);
        stream.name = name != nullptr ? KZStringCopy(name) : nullptr;
        changed = true;
    }
    if (format != stream.format || dataOffset != stream.dataOffset || dataStride != stream.dataStride) {
        stream.format = format;
        stream.dataOffset = dataOffset;
        stream.dataStride = dataStride;
        changed = true;
    }
    // Byte sizes are compared, not formats. Example: 100 vertices going from a 12-byte to a
    // 16-byte format compare 1200 with 1600, so the old data is dropped. A new format of the same
    // size keeps it.
    if (streamBytes(buffer, format) != oldSize) {
        KZRelease(stream.data);
        stream.data = nullptr;
        changed = true;
    }
    if (data != nullptr) {
        // The new data is retained before the old is released, so passing the stream's own data
        // object does not free it in between.
        KZRetain(data);
        KZRelease(stream.data);
        stream.data = data;
    }
    buffer->dataChangedMask |= streamBit(index);
    // The layout bit is set only when a name, placement or size changed; the data bit was set
    // unconditionally above.
    if (changed) buffer->layoutChangedMask |= streamBit(index);
}

void QYVertexBufferSetStreamData(QYVertexBuffer* buffer, uint32_t index, KZString* name,
                                 QYVertexFormat format, KZData* data) {
    // A stride equal to the element size means the elements lie packed one after another.
    QYVertexBufferSetStream(buffer, index, name, format, data, 0, QYVertexFormatGetSize(format));
}

void QYVertexBufferMarkStreamChanged(QYVertexBuffer* buffer, uint32_t index) {
    KZ_REQUIRE(buffer != NULL);
    buffer->dataChangedMask |= streamBit(index);
}

void QYVertexBufferMarkStreamLayoutChanged(QYVertexBuffer* buffer, uint32_t index) {
    KZ_REQUIRE(buffer != NULL);
    buffer->dataChangedMask |= streamBit(index);
    buffer->layoutChangedMask |= streamBit(index);
}

void* QYVertexBufferGetMutableStreamData(QYVertexBuffer* buffer, uint32_t index) {
    KZ_REQUIRE(buffer != NULL);
    if (index >= buffer->streamCount) return nullptr;
    QYVertexStream& stream = buffer->streams[index];
    // mutableData may replace stream.data with new or copied data sized for the current format.
    KZData* data = mutableData(&stream.data, streamBytes(buffer, stream.format));
    buffer->dataChangedMask |= streamBit(index);
    return data != nullptr ? KZDataGetMutableBytePtr(data, 0) : nullptr;
}

uint32_t QYVertexBufferGetStreamCount(QYVertexBuffer* buffer) {
    return buffer != nullptr ? buffer->streamCount : 0;
}

uint32_t QYVertexBufferGetVertexCount(QYVertexBuffer* buffer) {
    return buffer != nullptr ? buffer->vertexCount : 0;
}

QYVertexStream* QYVertexBufferGetStream(QYVertexBuffer* buffer, uint32_t index) {
    KZ_REQUIRE(buffer != NULL);
    return index < buffer->streamCount ? &buffer->streams[index] : nullptr;
}

QYVertexStream* QYVertexBufferFindStream(QYVertexBuffer* buffer, KZString* name) {
    KZ_REQUIRE(buffer != NULL);
    for (uint32_t i = 0; i < buffer->streamCount; i++) {
        // When two streams share a name, the one with the lowest index is found.
        if (KZStringEqual(buffer->streams[i].name, name)) return &buffer->streams[i];
    }
    return nullptr;
}

uint64_t QYVertexBufferGetStreamByteSize(QYVertexBuffer* buffer, const QYVertexStream* stream) {
    KZ_REQUIRE(buffer != NULL && stream != NULL);
    return streamBytes(buffer, stream->format);
}

void QYVertexBufferGetLayout(QYVertexBuffer* buffer, QYVertexLayout* layout) {
    KZ_REQUIRE(layout != NULL);
    // Zeroing first means a NULL buffer yields no streams, and entries past the stream count stay
    // zero.
    std::memset(layout, 0, sizeof(QYVertexLayout));
    if (buffer == nullptr) return;
    // Streams beyond QYVertexLayoutMaxStreams are left out of the layout.
    layout->streamCount = std::min(buffer->streamCount, QYVertexLayoutMaxStreams);
    for (uint32_t i = 0; i < layout->streamCount; i++) {
        const QYVertexStream& stream = buffer->streams[i];
        layout->streams[i] = QYVertexLayoutStream{stream.format, stream.vertexOffset, stream.vertexStride};
    }
}

// Elements past the end of the data are not read: a stream whose data is shorter than the vertex
// count copies the elements it holds and leaves the rest of the destination as it was.
uint64_t QYVertexBufferCopyStream(QYVertexBuffer* buffer, const QYVertexStream* stream, void* destination) {
    KZ_REQUIRE(buffer != NULL && stream != NULL);
    KZData* data = stream->data;
    const uint64_t elementSize = QYVertexFormatGetSize(stream->format);
    const auto length = static_cast<uint64_t>(KZDataGetLength(data));
    // The data must hold at least one whole element past the offset. Example: offset 4 and a
    // 12-byte element need at least 16 bytes.
    if (data == nullptr || elementSize == 0 || length < uint64_t{stream->dataOffset} + elementSize) return 0;
    uint64_t count = buffer->vertexCount;
    if (stream->dataStride != 0)
        count = std::min(count, (length - stream->dataOffset - elementSize) / stream->dataStride + 1);
    if (count == 0) return 0;
    const auto* source = static_cast<const uint8_t*>(KZDataGetBytePtr(data, stream->dataOffset));
    QYCopyStridedElements(static_cast<uint8_t*>(destination) + stream->vertexOffset, stream->vertexStride,
                          source, stream->dataStride, elementSize, count);
    // The byte count excludes the gaps of the vertex stride. Example: 6 elements of 12 bytes give
    // 72.
    return count * elementSize;
}
