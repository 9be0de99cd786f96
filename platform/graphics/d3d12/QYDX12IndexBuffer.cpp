// The Direct3D 12 index buffer: commit under the lock word (slot swap, the slot's buffer by the
// resource flags, upload now or as a resource task), the mapped or blitted upload, eviction, and
// the bind and ranged draw for the renderer.
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"

#include "platform/QYEasing.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"

#include <algorithm>
#include <cstring>

namespace {

KZLazyClass indexBufferClass;

constexpr uint16_t index16Code = 17;

QYDX12IndexBuffer* dx12IndexBuffer(QYGraphicsResource* resource) {
    return reinterpret_cast<QYDX12IndexBuffer*>(resource);
}

QYGraphicsResource* resourceOf(QYDX12IndexBuffer* buffer) {
    return &buffer->base.base;
}

QYDX12GraphicsDevice* deviceOf(QYDX12IndexBuffer* buffer) {
    return reinterpret_cast<QYDX12GraphicsDevice*>(buffer->base.base.device);
}

long errorCode(HRESULT result) {
    return static_cast<long>(static_cast<uint32_t>(result));
}

uint64_t neededSize(const QYDX12IndexBuffer* buffer) {
    return uint64_t{buffer->indexCount} * buffer->bytesPerIndex;
}

bool isMapped(const QYDX12IndexBuffer* buffer) {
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

void releaseSlot(QYDX12IndexBufferSlot& slot) {
    QYDX12ReleaseResource(slot.resource);
    slot.resource = nullptr;
    slot.allocatedSize = 0;
}

// Makes sure the current slot has a buffer of the needed size; true when the buffer is new, so
// that nothing of it is defined yet.
bool prepareSlot(QYDX12IndexBuffer* buffer) {
    QYDX12IndexBufferSlot& slot = buffer->slots[buffer->currentSlot];
    const uint64_t size = neededSize(buffer);
    if (slot.resource != nullptr && isMapped(buffer) && slot.allocatedSize >= size) {
        slot.view.SizeInBytes = static_cast<UINT>(size);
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
        QYReport(QYReportLevelError, 4500, 0, "Failed to create a D3D index buffer. (error %lX)",
                 errorCode(result));
        return false;
    }
    slot.allocatedSize = allocated;
    slot.view.BufferLocation = slot.resource->GetGPUVirtualAddress();
    slot.view.SizeInBytes = static_cast<UINT>(size);
    slot.view.Format = buffer->indexFormat == index16Code ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT;
    return true;
}

// Copies the indexes the data holds, at most the needed size of them; the rest of a new buffer
// is zero rather than whatever the memory held.
bool writeIndexes(QYDX12IndexBuffer* buffer, ID3D12Resource* target, uint64_t size) {
    void* bytes = nullptr;
    const D3D12_RANGE nothingRead{0, 0};
    const HRESULT result = target->Map(0, &nothingRead, &bytes);
    if (FAILED(result) || bytes == nullptr) {
        QYReport(QYReportLevelError, 4502, 0, "Failed to map the D3D index buffer for writing. (error %lX)",
                 errorCode(FAILED(result) ? result : E_POINTER));
        return false;
    }
    KZData* data = buffer->base.data;
    const uint64_t length =
        data != nullptr ? static_cast<uint64_t>(std::max<int64_t>(KZDataGetLength(data), 0)) : 0;
    const uint64_t copied = std::min(length, size);
    if (copied != 0) std::memcpy(bytes, KZDataGetBytePtr(data, 0), copied);
    if (copied < size) std::memset(static_cast<uint8_t*>(bytes) + copied, 0, size - copied);
    target->Unmap(0, nullptr);
    return true;
}

// Runs with the lock word held.
void upload(QYDX12IndexBuffer* buffer) {
    QYDX12IndexBufferSlot& slot = buffer->slots[buffer->currentSlot];
    const uint64_t size = neededSize(buffer);
    if (slot.resource == nullptr || size == 0 || size != slot.view.SizeInBytes) return;
    if (isMapped(buffer)) {
        if (!writeIndexes(buffer, slot.resource, size)) return;
    } else {
        QYDX12GraphicsDevice* device = deviceOf(buffer);
        const D3D12_RESOURCE_DESC desc = bufferDescription(size);
        D3D12_RESOURCE_ALLOCATION_INFO info{};
        ID3D12Resource* staging = nullptr;
        const HRESULT result = QYDX12GraphicsDeviceCreateBufferResource(
            device, D3D12_HEAP_TYPE_UPLOAD, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, &info,
            IID_PPV_ARGS(&staging));
        if (FAILED(result)) {
            QYReport(QYReportLevelError, 4501, 0, "Failed to create a D3D upload index buffer. (error %lX)",
                     errorCode(result));
            return;
        }
        if (!writeIndexes(buffer, staging, size)) {
            QYDX12ReleaseResource(staging);
            return;
        }
        QYDX12GraphicsDeviceBlitResource(device, slot.resource, staging);
        QYDX12GraphicsDeviceSetTransitionBarrier(device, slot.resource, D3D12_RESOURCE_STATE_COPY_DEST,
                                                 D3D12_RESOURCE_STATE_INDEX_BUFFER);
        // The blit encoder holds the staging buffer until its copy is done.
        QYDX12ReleaseResource(staging);
    }
    QYGraphicsResourceAddUploadBytes(resourceOf(buffer), size);
    QYGraphicsResourceDidUpload(resourceOf(buffer));
}

void uploadPending(QYDX12IndexBuffer* buffer) {
    upload(buffer);
    buffer->base.dirty = false;
    buffer->swapPending = (resourceOf(buffer)->flags & QYGraphicsResourceDoubleBuffered) != 0 ? 1 : 0;
}

// Runs on a task thread: a later commit or an eviction may have done the work meanwhile.
void uploadTask(void* target, void*) {
    auto* buffer = static_cast<QYDX12IndexBuffer*>(target);
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp >= resource->updateStamp && buffer->base.dirty) uploadPending(buffer);
    QYGraphicsResourceUnlockGPU(resource);
}

uint64_t commitSlot(QYGraphicsResource* resource) {
    return QYDX12IndexBufferCommit(dx12IndexBuffer(resource));
}

bool isResidentSlot(QYGraphicsResource* resource) {
    QYDX12IndexBuffer* buffer = dx12IndexBuffer(resource);
    return buffer->slots[0].resource != nullptr || buffer->slots[1].resource != nullptr;
}

// Discard and evict: the GPU copies go and the next commit uploads again.
void discardSlot(QYGraphicsResource* resource) {
    QYDX12IndexBuffer* buffer = dx12IndexBuffer(resource);
    QYGraphicsResourceLockForGPU(resource);
    releaseSlot(buffer->slots[0]);
    releaseSlot(buffer->slots[1]);
    buffer->base.dirty = true;
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    // The base index buffer's size and did-upload methods are inherited.
    slots->isResident = isResidentSlot;
    slots->commit = commitSlot;
    slots->discardGPUData = discardSlot;
    slots->evict = discardSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table before the slots go, so that no eviction pass reaches them after.
void finalizeIndexBuffer(void* object) {
    auto* buffer = static_cast<QYDX12IndexBuffer*>(object);
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceWaitForAsyncTask(resource);
    if (resource->device != nullptr) QYGraphicsDeviceUntrackResource(resource->device, resource);
    discardSlot(resource);
}

} // namespace

KZClass* QYDX12IndexBufferClass() {
    static const KZClassDefinition definition{
        "QYDX12IndexBuffer", QYIndexBufferClass, sizeof(QYDX12IndexBuffer), KZClassNoSubclasses, nullptr,
        finalizeIndexBuffer, installInterfaces};
    return KZGetLazyClass(&indexBufferClass, definition);
}

QYDX12IndexBuffer* QYDX12IndexBufferInit(void* buffer, QYDX12GraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYDX12IndexBuffer*>(QYIndexBufferInit(buffer, &device->base, flags));
}

uint64_t QYDX12IndexBufferCommit(QYDX12IndexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        if (buffer->swapPending != 0) {
            buffer->currentSlot ^= 1;
            buffer->swapPending = 0;
            // The slot switched to lacks the last upload, even when nothing changed since.
            buffer->base.dirty = true;
        }
        const QYIndexType format = buffer->base.format;
        buffer->indexFormat = static_cast<uint16_t>(format & 0xFFFF);
        buffer->bytesPerIndex = static_cast<uint16_t>(format >> 16);
        buffer->indexCount = buffer->base.count;
        // A new buffer holds nothing yet: it is filled whether or not the data changed.
        if (prepareSlot(buffer)) buffer->base.dirty = true;
        if (buffer->base.dirty) {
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

void QYDX12IndexBufferBind(QYDX12IndexBuffer* buffer, QYDX12Renderer* renderer) {
    KZ_REQUIRE(buffer != NULL && renderer != NULL);
    if (renderer->passCache.indexBuffer == buffer) return;
    renderer->passCache.indexBuffer = buffer;
    if (renderer->base.pauseCount == 0) renderer->base.currentStatistics.indexBuffers++;
    QYGraphicsResource* resource = resourceOf(buffer);
    QYGraphicsResourceLockForGPU(resource);
    renderer->passCache.indexCount = buffer->indexCount;
    QYDX12RenderCommandEncoderSetIndexBuffer(renderer->currentEncoder, &buffer->slots[buffer->currentSlot]);
    QYGraphicsResourceUnlockGPU(resource);
}

void QYDX12IndexBufferDraw(QYDX12IndexBuffer* buffer, QYDX12Renderer* renderer, uint32_t primitiveType,
                           uint32_t first, uint32_t count) {
    KZ_REQUIRE(buffer != NULL && renderer != NULL);
    if (count == 0) count = renderer->passCache.indexCount;
    if (count == 0) return;
    QYRendererCountPrimitives(&renderer->base, primitiveType, count);
    // Summed wide, so that a huge first index cannot wrap into range.
    if (uint64_t{first} + count > buffer->indexCount) return;
    QYDX12RenderCommandEncoderDrawIndexed(renderer->currentEncoder, primitiveType, first, count, 0);
}
