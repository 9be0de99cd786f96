// The Direct3D 12 vertex buffer: commit under the lock word (slot swap, interleaving and layout
// hash, the slot's buffer by the resource flags, upload now or as a resource task), the mapped or
// blitted upload of the streams, eviction, the bind and ranged draw, and the semantic lookup.
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"

#include "platform/QYEasing.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace {

KZLazyClass vertexBufferClass;

QYDX12VertexBuffer* dx12VertexBuffer(QYGraphicsResource* resource) {
    return reinterpret_cast<QYDX12VertexBuffer*>(resource);
}

QYGraphicsResource* resourceOf(QYDX12VertexBuffer* buffer) {
    return &buffer->base.base;
}

QYDX12GraphicsDevice* deviceOf(QYDX12VertexBuffer* buffer) {
    return reinterpret_cast<QYDX12GraphicsDevice*>(buffer->base.base.device);
}

long errorCode(HRESULT result) {
    return static_cast<long>(static_cast<uint32_t>(result));
}

// 32 streams fill the whole word; a shift by 32 would give no stream at all.
uint32_t allStreamsMask(uint32_t streamCount) {
    return streamCount >= 32 ? ~0u : (1u << streamCount) - 1;
}

bool isMapped(const QYDX12VertexBuffer* buffer) {
    return (buffer->base.base.flags & (QYGraphicsResourceCPUWritable | QYGraphicsResourceCPUReadable)) != 0;
}

D3D12_RESOURCE_DESC bufferDescription(uint64_t size) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return desc;
}

void releaseSlot(QYDX12VertexBufferSlot& slot) {
    QYDX12ReleaseResource(slot.resource);
    slot.resource = nullptr;
    slot.allocatedSize = 0;
}

// Streams are packed in index order; every stream carries the whole vertex's stride.
void layOutStreams(QYDX12VertexBuffer* buffer) {
    QYVertexBuffer* base = &buffer->base;
    uint32_t offset = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < base->streamCount; i++) {
        base->streams[i].vertexOffset = offset;
        offset += QYVertexFormatGetSize(base->streams[i].format);
        total += QYVertexBufferGetStreamByteSize(base, &base->streams[i]);
    }
    for (uint32_t i = 0; i < base->streamCount; i++)
        base->streams[i].vertexStride = offset;
    buffer->byteSize = total;
    buffer->vertexCount = base->vertexCount;
    buffer->stride = offset;
    QYVertexLayout layout;
    QYVertexBufferGetLayout(base, &layout);
    buffer->layoutHash = QYVertexLayoutHash(&layout);
    base->layoutChangedMask = 0;
}

// The streams already sit in the first stream's data exactly as the GPU vertex wants them.
bool isInterleaved(const QYVertexBuffer* buffer) {
    if (buffer->streamCount == 0 || buffer->streams[0].data == nullptr) return false;
    for (uint32_t i = 0; i < buffer->streamCount; i++) {
        const QYVertexStream& stream = buffer->streams[i];
        if (stream.data != buffer->streams[0].data || stream.dataOffset != stream.vertexOffset ||
            stream.dataStride != stream.vertexStride)
            return false;
    }
    return true;
}

// Makes sure the current slot has a buffer of byteSize; true when the buffer is new, so that
// nothing of it is defined yet.
bool prepareSlot(QYDX12VertexBuffer* buffer) {
    QYDX12VertexBufferSlot& slot = buffer->slots[buffer->currentSlot];
    const uint64_t size = buffer->byteSize;
    if (slot.resource != nullptr && isMapped(buffer) && slot.allocatedSize >= size) {
        slot.view.SizeInBytes = static_cast<UINT>(size);
        slot.view.StrideInBytes = buffer->stride;
        return false;
    }
    releaseSlot(slot);
    slot.view = {};
    if (size == 0) return false;

    const uint32_t flags = resourceOf(buffer)->flags;
    D3D12_HEAP_TYPE heap = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COPY_DEST;
    uint64_t allocated = size;
    if ((flags & QYGraphicsResourceCPUReadable) != 0) {
        heap = D3D12_HEAP_TYPE_READBACK;
    } else if ((flags & QYGraphicsResourceCPUWritable) != 0) {
        heap = D3D12_HEAP_TYPE_UPLOAD;
        state = D3D12_RESOURCE_STATE_GENERIC_READ;
        // A buffer rewritten every frame grows in powers of two, so that it is seldom made again.
        if ((flags & QYGraphicsResourceDoubleBuffered) != 0) allocated = QYNextPowerOfTwo(size);
    }
    const D3D12_RESOURCE_DESC desc = bufferDescription(allocated);
    D3D12_RESOURCE_ALLOCATION_INFO info{};
    const HRESULT result = QYDX12GraphicsDeviceCreateBufferResource(
        deviceOf(buffer), heap, &desc, state, nullptr, &info, IID_PPV_ARGS(&slot.resource));
    if (FAILED(result)) {
        slot.resource = nullptr;
        QYReport(QYReportLevelError, 4513, 0, "Failed to create a D3D vertex buffer. (error %lX)",
                 errorCode(result));
        return false;
    }
    slot.allocatedSize = allocated;
    slot.view.BufferLocation = slot.resource->GetGPUVirtualAddress();
    slot.view.SizeInBytes = static_cast<UINT>(size);
    slot.view.StrideInBytes = buffer->stride;
    return true;
}

// Writes the streams of the mask (all of them when already interleaved) at their interleaved
// places, never past size bytes.
bool writeVertices(QYDX12VertexBuffer* buffer, ID3D12Resource* target, uint64_t size, uint32_t streamMask) {
    void* mapped = nullptr;
    const D3D12_RANGE nothingRead{0, 0};
    const HRESULT result = target->Map(0, &nothingRead, &mapped);
    if (FAILED(result) || mapped == nullptr) {
        QYReport(QYReportLevelError, 4515, 0, "Failed to map the D3D vertex buffer for writing. (error %lX)",
                 errorCode(FAILED(result) ? result : E_POINTER));
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(mapped);
    QYVertexBuffer* base = &buffer->base;
    if (isInterleaved(base)) {
        KZData* data = base->streams[0].data;
        const uint64_t length = static_cast<uint64_t>(std::max<int64_t>(KZDataGetLength(data), 0));
        const uint64_t copied = std::min(length, size);
        if (copied != 0) std::memcpy(bytes, KZDataGetBytePtr(data, 0), copied);
    } else {
        for (uint32_t i = 0; i < base->streamCount; i++) {
            if ((streamMask & (1u << (i % 32))) != 0)
                QYVertexBufferCopyStream(base, &base->streams[i], bytes);
        }
    }
    target->Unmap(0, nullptr);
    return true;
}

// Runs with the lock word held.
void upload(QYDX12VertexBuffer* buffer) {
    QYDX12VertexBufferSlot& slot = buffer->slots[buffer->currentSlot];
    const uint64_t size = buffer->byteSize;
    if (slot.resource == nullptr || size == 0 || size != slot.view.SizeInBytes) return;
    QYVertexBuffer* base = &buffer->base;
    const uint32_t allStreams = allStreamsMask(base->streamCount);
    if (isMapped(buffer)) {
        // The other slot of a double-buffered buffer lacks the earlier data.
        uint32_t mask = base->dataChangedMask;
        if ((resourceOf(buffer)->flags & QYGraphicsResourceDoubleBuffered) != 0) mask = allStreams;
        if (!writeVertices(buffer, slot.resource, size, mask)) return;
    } else {
        QYDX12GraphicsDevice* device = deviceOf(buffer);
        const D3D12_RESOURCE_DESC desc = bufferDescription(size);
        D3D12_RESOURCE_ALLOCATION_INFO info{};
        ID3D12Resource* staging = nullptr;
        const HRESULT result = QYDX12GraphicsDeviceCreateBufferResource(
            device, D3D12_HEAP_TYPE_UPLOAD, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, &info,
            IID_PPV_ARGS(&staging));
        if (FAILED(result)) {
            QYReport(QYReportLevelError, 4514, 0, "Failed to create a D3D vertex upload buffer. (error %lX)",
                     errorCode(result));
            return;
        }
        // The slot's buffer is new at every upload, and so is the staging buffer: every stream goes
        // in, or the streams that did not change would be undefined there.
        if (!writeVertices(buffer, staging, size, allStreams)) {
            QYDX12ReleaseResource(staging);
            return;
        }
        QYDX12GraphicsDeviceBlitResource(device, slot.resource, staging);
        QYDX12GraphicsDeviceSetTransitionBarrier(device, slot.resource, D3D12_RESOURCE_STATE_COPY_DEST,
                                                 D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
        // The blit encoder holds the staging buffer until its copy is done.
        QYDX12ReleaseResource(staging);
    }
    QYGraphicsResourceAddUploadBytes(resourceOf(buffer), size);
    QYGraphicsResourceDidUpload(resourceOf(buffer));
}

void uploadPending(QYDX12VertexBuffer* buffer) {
    upload(buffer);
    buffer->base.dataChangedMask = 0;
    buffer->swapPending = (resourceOf(buffer)->flags & QYGraphicsResourceDoubleBuffered) != 0 ? 1 : 0;
}

// Runs on a task thread: a later commit or an eviction may have done the work meanwhile.
void uploadTask(void* target, void*) {
    auto* buffer = static_cast<QYDX12VertexBuffer*>(target);
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp >= resource->updateStamp && buffer->base.dataChangedMask != 0)
        uploadPending(buffer);
    QYGraphicsResourceUnlockGPU(resource);
}

uint64_t commitSlot(QYGraphicsResource* resource) {
    return QYDX12VertexBufferCommit(dx12VertexBuffer(resource));
}

bool isResidentSlot(QYGraphicsResource* resource) {
    QYDX12VertexBuffer* buffer = dx12VertexBuffer(resource);
    return buffer->slots[0].resource != nullptr || buffer->slots[1].resource != nullptr;
}

// Discard and evict: the GPU copies go and the next commit uploads every stream again.
void discardSlot(QYGraphicsResource* resource) {
    QYDX12VertexBuffer* buffer = dx12VertexBuffer(resource);
    QYGraphicsResourceLockForGPU(resource);
    releaseSlot(buffer->slots[0]);
    releaseSlot(buffer->slots[1]);
    buffer->base.dataChangedMask = allStreamsMask(buffer->base.streamCount);
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    // The base vertex buffer's size and did-upload methods are inherited.
    slots->isResident = isResidentSlot;
    slots->commit = commitSlot;
    slots->discardGPUData = discardSlot;
    slots->evict = discardSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table before the slots go, so that no eviction pass reaches them after.
void finalizeVertexBuffer(void* object) {
    auto* buffer = static_cast<QYDX12VertexBuffer*>(object);
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceWaitForAsyncTask(resource);
    if (resource->device != nullptr) QYGraphicsDeviceUntrackResource(resource->device, resource);
    discardSlot(resource);
}

} // namespace

KZClass* QYDX12VertexBufferClass() {
    static const KZClassDefinition definition{
        "QYDX12VertexBuffer", QYVertexBufferClass, sizeof(QYDX12VertexBuffer), KZClassNoSubclasses, nullptr,
        finalizeVertexBuffer, installInterfaces};
    return KZGetLazyClass(&vertexBufferClass, definition);
}

QYDX12VertexBuffer* QYDX12VertexBufferInit(void* buffer, QYDX12GraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYDX12VertexBuffer*>(QYVertexBufferInit(buffer, &device->base, flags));
}

uint64_t QYDX12VertexBufferCommit(QYDX12VertexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    QYGraphicsResource* resource = resourceOf(buffer);
    QYVertexBuffer* base = &buffer->base;
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        if (buffer->swapPending != 0) {
            buffer->currentSlot ^= 1;
            buffer->swapPending = 0;
            // The slot switched to lacks the last upload, even when nothing changed since.
            base->dataChangedMask = allStreamsMask(base->streamCount);
        }
        if (base->layoutChangedMask != 0) {
            layOutStreams(buffer);
            // Every stream may have moved inside the vertex: all of them are written again.
            base->dataChangedMask = allStreamsMask(base->streamCount);
        }
        // A new buffer holds nothing yet: every stream goes into it.
        if (prepareSlot(buffer)) base->dataChangedMask = allStreamsMask(base->streamCount);
        if (base->dataChangedMask != 0) {
            if ((resource->flags & QYGraphicsResourceAsyncUpload) != 0) {
                resource->commitStamp = resource->updateStamp;
                const uint64_t committed = resource->commitStamp;
                QYGraphicsResourceUnlockGPU(resource);
                // After the unlock: the task takes the lock word itself, and runs at once on a
                // device without a task pool.
                QYGraphicsResourceSubmitAsyncTask(resource, uploadTask, nullptr);
                return committed;
            }
            uploadPending(buffer);
        }
    }
    resource->commitStamp = resource->updateStamp;
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    return committed;
}

QYVertexStream* QYDX12VertexBufferFindStream(QYDX12VertexBuffer* buffer, const char* name) {
    KZ_REQUIRE(buffer != NULL && name != NULL);
    QYVertexBuffer* base = &buffer->base;
    for (uint32_t i = 0; i < base->streamCount; i++) {
        if (std::strcmp(QYDX12GetSemanticName(base->streams[i].format), name) == 0) return &base->streams[i];
    }
    return nullptr;
}

void QYDX12VertexBufferBind(QYDX12VertexBuffer* buffer, QYDX12Renderer* renderer) {
    KZ_REQUIRE(buffer != NULL && renderer != NULL);
    if (renderer->passCache.vertexBuffer == buffer) return;
    renderer->passCache.vertexBuffer = buffer;
    if (renderer->base.pauseCount == 0) renderer->base.currentStatistics.vertexBuffers++;
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceLockForGPU(resource);
    renderer->passCache.vertexCount = buffer->vertexCount;
    QYDX12RenderCommandEncoderSetVertexBuffer(renderer->currentEncoder, &buffer->slots[buffer->currentSlot]);
    QYGraphicsResourceUnlockGPU(resource);
}

void QYDX12VertexBufferDraw(QYDX12VertexBuffer* buffer, QYDX12Renderer* renderer, uint32_t primitiveType,
                            uint32_t first, uint32_t count) {
    KZ_REQUIRE(buffer != NULL && renderer != NULL);
    const uint32_t vertexCount = renderer->passCache.vertexCount;
    if (count == 0) count = vertexCount;
    if (count == 0) return;
    QYRendererCountPrimitives(&renderer->base, primitiveType, count);
    // Summed wide, so that a huge first vertex cannot wrap into range.
    if (uint64_t{first} + count > vertexCount) return;
    QYDX12RenderCommandEncoderDraw(renderer->currentEncoder, primitiveType, first, count);
}
