// The index buffer's data, index type and count: the set-data rule that derives the count from the
// data, and copy-on-first-write access to the indices.
#include "platform/graphics/QYIndexBuffer.h"

#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"

#include <algorithm>

namespace {

// Caches the class that QYIndexBufferClass builds on its first call.
KZLazyClass indexBufferClass;

// The index type keeps its byte width in bits 16 and up, so the shift gives it directly. A type
// whose upper bits are zero gives 0, and QYIndexBufferSetData then does not derive a count from
// the data.
uint32_t bytesPerIndex(QYIndexType format) {
    return format >> 16;
}

// The width is widened to 64 bits before the multiply so that a large count cannot wrap: 4 bytes ×
// 0xFFFFFFFF indices is about 16 GiB, far past 32 bits.
uint64_t indexBytes(const QYIndexBuffer* buffer) {
    return uint64_t{bytesPerIndex(buffer->format)} * buffer->count;
}

// The size comes from format and count, not from the data's length, so it still answers after an
// upload has dropped the data.
uint64_t getSizeSlot(QYGraphicsResource* resource) {
    return indexBytes(reinterpret_cast<QYIndexBuffer*>(resource));
}

// Only resources flagged to drop their CPU copy release it. Format and count stay, so the reported
// size does not change.
void didUploadSlot(QYGraphicsResource* resource) {
    if ((resource->flags & QYGraphicsResourceDropCPUData) == 0) return;
    auto* buffer = reinterpret_cast<QYIndexBuffer*>(resource);
    KZRelease(buffer->data);
    buffer->data = nullptr;
}

// The class keeps its own reference to the installed interface, so the one from KZNewInterface is
// released here.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->getSize = getSizeSlot;
    slots->didUpload = didUploadSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// The buffer is untracked before its data goes, so the device stops listing it. A buffer without a
// device skips that step.
void finalizeIndexBuffer(void* object) {
    auto* buffer = static_cast<QYIndexBuffer*>(object);
    if (buffer->base.device != nullptr) QYGraphicsDeviceUntrackResource(buffer->base.device, &buffer->base);
    KZRelease(buffer->data);
    buffer->data = nullptr;
}

} // namespace

KZClass* QYIndexBufferClass() {
    static const KZClassDefinition definition{
        "QYIndexBuffer", QYGraphicsResourceClass, sizeof(QYIndexBuffer), KZClassAbstract,
        nullptr,         finalizeIndexBuffer,     installInterfaces};
    return KZGetLazyClass(&indexBufferClass, definition);
}

// Index buffers are always made evictable, whatever flags the subclass passes.
QYIndexBuffer* QYIndexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYIndexBuffer*>(
        QYGraphicsResourceInit(buffer, device, flags | QYGraphicsResourceEvictable));
}

void QYIndexBufferSetData(QYIndexBuffer* buffer, QYIndexType format, uint32_t count, KZData* data) {
    KZ_REQUIRE(buffer != NULL);
    // Example: 4-byte indices with 10 bytes of data give a count of 2, and the trailing 2 bytes
    // are ignored. A longer buffer is capped at UINT32_MAX.
    if (count == 0 && data != nullptr && bytesPerIndex(format) != 0) {
        const auto length = static_cast<uint64_t>(KZDataGetLength(data));
        count = static_cast<uint32_t>(std::min<uint64_t>(length / bytesPerIndex(format), UINT32_MAX));
    }
    // Old data is dropped even when no new data is given, so a later QYIndexBufferGetMutableData
    // builds fresh data of the new size.
    if (bytesPerIndex(format) != bytesPerIndex(buffer->format) || count != buffer->count) {
        KZRelease(buffer->data);
        buffer->data = nullptr;
    }
    buffer->format = format;
    buffer->count = count;
    // Retaining before releasing keeps the object alive when the buffer's own data is passed in
    // again.
    if (data != nullptr) {
        KZRetain(data);
        KZRelease(buffer->data);
        buffer->data = data;
    }
    buffer->dirty = true;
}

// Short data is grown to the count's bytes, so that a writer of count indices stays inside it.
void* QYIndexBufferGetMutableData(QYIndexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    // The flag is set first so that whatever the caller writes through the returned pointer is
    // uploaded by the next commit.
    buffer->dirty = true;
    const uint64_t byteSize = indexBytes(buffer);
    if (buffer->data == nullptr) {
        if (byteSize == 0) return nullptr;
        buffer->data = KZDataInitWithLength(KZAlloc(KZMutableDataClass(), 0), static_cast<int64_t>(byteSize));
    } else if (!KZIsKindOfClass(buffer->data, KZMutableDataClass())) {
        KZData* copy = KZDataMutableCopy(buffer->data);
        KZRelease(buffer->data);
        buffer->data = copy;
    }
    // Data is only grown, never shrunk: data longer than the count's bytes keeps its extra bytes.
    if (static_cast<uint64_t>(KZDataGetLength(buffer->data)) < byteSize)
        KZDataSetLength(buffer->data, static_cast<int64_t>(byteSize));
    // Data that is still empty after growing, as with a count of 0, gives NULL rather than a
    // pointer to zero bytes.
    return KZDataGetLength(buffer->data) > 0 ? KZDataGetMutableBytePtr(buffer->data, 0) : nullptr;
}

QYIndexType QYIndexBufferGetFormat(QYIndexBuffer* buffer) {
    return buffer != nullptr ? buffer->format : QYIndexTypeIndex16;
}

uint32_t QYIndexBufferGetCount(QYIndexBuffer* buffer) {
    return buffer != nullptr ? buffer->count : 0;
}
