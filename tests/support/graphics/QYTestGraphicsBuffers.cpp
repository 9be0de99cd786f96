// The recording vertex and index buffers: their commits build the GPU copies by the commit
// protocol (the vertex buffer interleaves its streams and hashes its layout), consume the change
// masks and the dirty flag, and trace one line per upload as the device's other resources do.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// Held by pointer: runtime instances are zero-filled memory, never constructed.
struct TestVertexData {
    QYTestVertexUpload gpu; // written under the GPU lock only
};

// The instance layout puts the base vertex buffer first, so a QYGraphicsResource or QYVertexBuffer
// pointer to the instance can be cast to this type to reach the data pointer that follows it.
struct TestVertexBuffer {
    QYVertexBuffer base;
    TestVertexData* data;
};

struct TestIndexData {
    QYTestIndexUpload gpu; // written under the GPU lock only
};

struct TestIndexBuffer {
    QYIndexBuffer base;
    TestIndexData* data;
};

// KZGetLazyClass fills this on the first call of the class getter.
KZLazyClass testVertexBufferClass;
KZLazyClass testIndexBufferClass;

// This reaches the data through the instance layout, so it holds only for resources of the
// recording vertex-buffer class.
TestVertexData* vertexData(QYGraphicsResource* resource) {
    return reinterpret_cast<TestVertexBuffer*>(resource)->data;
}

TestIndexData* indexData(QYGraphicsResource* resource) {
    return reinterpret_cast<TestIndexBuffer*>(resource)->data;
}

// The largest value, "0x" plus sixteen hex digits and the terminator, fits in the 24 bytes.
std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The flag word is read through an atomic reference, so this read does not race atomic updates of
// the same word.
bool doubleBuffered(QYGraphicsResource* resource) {
    return (std::atomic_ref<uint32_t>(resource->flags).load() & QYGraphicsResourceDoubleBuffered) != 0;
}

// Streams are packed in index order; every stream gets the whole vertex's size as its stride.
void packStreams(QYVertexBuffer* buffer) {
    // For example, a 12-byte stream followed by an 8-byte one gets offsets 0 and 12, and both get
    // a stride of 20.
    uint32_t offset = 0;
    for (uint32_t i = 0; i < buffer->streamCount; i++) {
        buffer->streams[i].vertexOffset = offset;
        offset += QYVertexFormatGetSize(buffer->streams[i].format);
    }
    // The total is known only after the first pass, so the strides are set in a second pass.
    for (uint32_t i = 0; i < buffer->streamCount; i++)
        buffer->streams[i].vertexStride = offset;
}

void uploadVertices(QYVertexBuffer* buffer, QYTestVertexUpload& gpu) {
    // A flip left pending by the previous commit of a double-buffered buffer is counted here.
    if (buffer->pendingFlip) {
        gpu.flips++;
        buffer->pendingFlip = false;
    }
    // The masks are recorded before they are cleared, so a test can see what this commit consumed.
    gpu.layoutChangedMask = buffer->layoutChangedMask;
    gpu.dataChangedMask = buffer->dataChangedMask;
    // A layout change repacks offsets and strides before the layout is read and hashed; without a
    // layout change the hash from the last layout change stays.
    if (buffer->layoutChangedMask != 0) {
        packStreams(buffer);
        QYVertexBufferGetLayout(buffer, &gpu.layout);
        gpu.layoutHash = QYVertexLayoutHash(&gpu.layout);
        buffer->layoutChangedMask = 0;
    }
    // After packing, every stream has the same stride, so the first stream's stride is used; with
    // no streams the stride is 0 and the copy is empty.
    const uint32_t stride = buffer->streamCount != 0 ? buffer->streams[0].vertexStride : 0;
    const size_t size = size_t{buffer->vertexCount} * stride;
    // A size change zero-fills the whole copy; at the same size the earlier bytes stay, so streams
    // not marked as changed keep their last upload.
    if (gpu.vertices.size() != size) gpu.vertices.assign(size, 0);
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < buffer->streamCount; i++) {
        // Stream i is tested against bit i mod 32, so stream 33 follows bit 1.
        if ((buffer->dataChangedMask & (1u << (i % 32))) == 0) continue;
        // The byte counts of the copied streams are summed for the upload total and the trace.
        bytes += QYVertexBufferCopyStream(buffer, &buffer->streams[i], gpu.vertices.data());
    }
    buffer->dataChangedMask = 0;
    // This is set only after the copy, so the flip this commit leaves is counted by the next
    // commit.
    buffer->pendingFlip = doubleBuffered(&buffer->base);
    QYGraphicsResourceAddUploadBytes(&buffer->base, bytes);
    QYTestGraphicsTrace(
        buffer->base.device,
        "QYTestGraphicsVertexBuffer upload update=" + std::to_string(buffer->base.updateStamp) +
            " layout=" + hex(gpu.layoutHash) + " streams=" + hex(gpu.dataChangedMask) +
            " stride=" + std::to_string(stride) + " bytes=" + std::to_string(bytes));
}

void uploadIndices(QYIndexBuffer* buffer, QYTestIndexUpload& gpu) {
    if (buffer->pendingFlip) {
        gpu.flips++;
        buffer->pendingFlip = false;
    }
    // A clean buffer uploads and traces nothing; only the flip bookkeeping runs.
    if (buffer->dirty) {
        // The upper 16 bits of the format give the bytes per index: with 2 there and 6 indices,
        // the copy is 12 bytes.
        const size_t size = size_t{buffer->format >> 16} * buffer->count;
        gpu.indices.assign(size, 0);
        // Data shorter than count times index size fills only its own length; the rest stays zero
        // from the assign.
        const size_t held = std::min(size, static_cast<size_t>(KZDataGetLength(buffer->data)));
        if (held != 0) {
            const auto* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(buffer->data, 0));
            std::copy_n(bytes, held, gpu.indices.begin());
        }
        gpu.format = buffer->format;
        gpu.count = buffer->count;
        buffer->dirty = false;
        QYGraphicsResourceAddUploadBytes(&buffer->base, size);
        QYTestGraphicsTrace(buffer->base.device, "QYTestGraphicsIndexBuffer upload update=" +
                                                     std::to_string(buffer->base.updateStamp) + " format=" +
                                                     hex(gpu.format) + " count=" + std::to_string(gpu.count));
    }
    buffer->pendingFlip = doubleBuffered(&buffer->base);
}

// The uploads run on the committing thread, before did-upload, which may drop the CPU data.
uint64_t commitVertices(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    // The upload runs only when the CPU side changed since the last commit. Either way the commit
    // stamp catches up and is returned, so repeated commits without updates do nothing.
    if (resource->commitStamp < resource->updateStamp) {
        uploadVertices(reinterpret_cast<QYVertexBuffer*>(resource), vertexData(resource)->gpu);
        QYGraphicsResourceDidUpload(resource);
    }
    resource->commitStamp = resource->updateStamp;
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

uint64_t commitIndices(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        uploadIndices(reinterpret_cast<QYIndexBuffer*>(resource), indexData(resource)->gpu);
        QYGraphicsResourceDidUpload(resource);
    }
    resource->commitStamp = resource->updateStamp;
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

// The GPU copy is gone: the next commit uploads every stream again.
void discardVertices(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    auto* buffer = reinterpret_cast<QYVertexBuffer*>(resource);
    vertexData(resource)->gpu.vertices.clear();
    // This marks streams 0 to streamCount minus 1 as changed: 3 streams give 0b111.
    buffer->dataChangedMask = (1u << (buffer->streamCount % 32)) - 1;
    // A zero commit stamp makes the next commit upload, as long as the update stamp is above zero.
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

void discardIndices(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    indexData(resource)->gpu.indices.clear();
    // The dirty flag makes the next commit copy the indices again.
    reinterpret_cast<QYIndexBuffer*>(resource)->dirty = true;
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

void installSlots(KZClass* cls, uint64_t (*commit)(QYGraphicsResource*),
                  void (*discard)(QYGraphicsResource*)) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->commit = commit;
    slots->discardGPUData = discard;
    // Eviction drops the GPU copy the same way discard does.
    slots->evict = discard;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void installVertexInterfaces(KZClass* cls) {
    installSlots(cls, commitVertices, discardVertices);
}

void installIndexInterfaces(KZClass* cls) {
    installSlots(cls, commitIndices, discardIndices);
}

// Each leaves the device's table before its data goes, so that no eviction pass reaches it after.
void finalizeTestVertexBuffer(void* object) {
    auto* buffer = static_cast<TestVertexBuffer*>(object);
    if (buffer->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(buffer->base.base.device, &buffer->base.base);
    delete buffer->data;
    // With the pointer cleared, vertexData answers null instead of a freed address.
    buffer->data = nullptr;
}

void finalizeTestIndexBuffer(void* object) {
    auto* buffer = static_cast<TestIndexBuffer*>(object);
    if (buffer->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(buffer->base.base.device, &buffer->base.base);
    delete buffer->data;
    buffer->data = nullptr;
}

} // namespace

KZClass* QYTestGraphicsVertexBufferClass() {
    // The definition is built once and gives the base class, instance size, finalizer and
    // interface installer to the lazy class.
    static const KZClassDefinition definition{
        "QYTestGraphicsVertexBuffer", QYVertexBufferClass,    sizeof(TestVertexBuffer), 0, nullptr,
        finalizeTestVertexBuffer,     installVertexInterfaces};
    return KZGetLazyClass(&testVertexBufferClass, definition);
}

void* QYTestGraphicsVertexBufferNew(QYGraphicsDevice* device, uint32_t flags) {
    void* object = KZAlloc(QYTestGraphicsVertexBufferClass(), 0);
    // The instance memory is zero-filled, so the data is allocated here, before the base init
    // runs.
    static_cast<TestVertexBuffer*>(object)->data = new TestVertexData;
    return QYVertexBufferInit(object, device, flags);
}

QYTestVertexUpload QYTestGraphicsVertexBufferGetUpload(QYVertexBuffer* buffer) {
    QYGraphicsResourceLockForGPU(&buffer->base);
    // The record is copied under the GPU lock, so the test gets one whole commit's record even
    // while another thread commits.
    QYTestVertexUpload copy = vertexData(&buffer->base)->gpu;
    QYGraphicsResourceUnlockGPU(&buffer->base);
    return copy;
}

uint64_t QYTestGraphicsVertexBufferGetLayoutHash(QYVertexBuffer* buffer) {
    QYGraphicsResourceLockForGPU(&buffer->base);
    // This stays 0 until a commit with a layout change has run.
    const uint64_t hash = vertexData(&buffer->base)->gpu.layoutHash;
    QYGraphicsResourceUnlockGPU(&buffer->base);
    return hash;
}

KZClass* QYTestGraphicsIndexBufferClass() {
    static const KZClassDefinition definition{
        "QYTestGraphicsIndexBuffer", QYIndexBufferClass,    sizeof(TestIndexBuffer), 0, nullptr,
        finalizeTestIndexBuffer,     installIndexInterfaces};
    return KZGetLazyClass(&testIndexBufferClass, definition);
}

void* QYTestGraphicsIndexBufferNew(QYGraphicsDevice* device, uint32_t flags) {
    void* object = KZAlloc(QYTestGraphicsIndexBufferClass(), 0);
    static_cast<TestIndexBuffer*>(object)->data = new TestIndexData;
    return QYIndexBufferInit(object, device, flags);
}

QYTestIndexUpload QYTestGraphicsIndexBufferGetUpload(QYIndexBuffer* buffer) {
    QYGraphicsResourceLockForGPU(&buffer->base);
    // The record is copied under the GPU lock, as with the vertex buffer, so the snapshot comes
    // from a single commit.
    QYTestIndexUpload copy = indexData(&buffer->base)->gpu;
    QYGraphicsResourceUnlockGPU(&buffer->base);
    return copy;
}
