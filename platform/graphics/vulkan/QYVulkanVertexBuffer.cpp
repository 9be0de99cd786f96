// The Vulkan vertex buffer's commit, upload, write, eviction and bind. A device-local buffer is
// new at every commit (encoders that drew the old one keep it alive), so its upload copies every
// stream; a host-visible buffer is reused while the new data fits its allocation.
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"

#include "platform/QYGraphicsServices.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanBufferUpload.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "runtime/KZClass.h"
#include "runtime/KZData.h"
#include "runtime/KZDiagnostics.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

KZLazyClass vulkanVertexBufferClass;

QYVulkanVertexBuffer* vertexBuffer(QYGraphicsResource* resource) {
    return reinterpret_cast<QYVulkanVertexBuffer*>(resource);
}

uint32_t allStreamsMask(uint32_t streamCount) {
    return (1u << (streamCount % 32)) - 1;
}

// Streams are placed one after another in index order; every stream carries the whole vertex's
// stride.
void layOutStreams(QYVulkanVertexBuffer* buffer) {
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
    buffer->totalSize = total;
    buffer->vertexCount = base->vertexCount;
    buffer->vertexStride = offset;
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

// Runs with the GPU lock held. Without buffer A (evicted before an asynchronous upload ran, or not
// created) the streams stay marked, so that the commit that makes the buffer fills it.
void uploadChangedStreams(QYVulkanVertexBuffer* buffer) {
    if (buffer->bufferA == nullptr) return;
    QYVulkanVertexBufferUpload(buffer, buffer->base.dataChangedMask);
    buffer->base.dataChangedMask = 0;
    buffer->swapPending = QYVulkanBufferIsDoubleBuffered(&buffer->base.base) ? 1 : 0;
}

// The asynchronous upload: a later commit or an eviction may have done the work meanwhile.
void uploadTask(void* target, void*) {
    auto* buffer = static_cast<QYVulkanVertexBuffer*>(target);
    QYGraphicsResourceLockForGPU(&buffer->base.base);
    if (buffer->base.dataChangedMask != 0) uploadChangedStreams(buffer);
    QYGraphicsResourceUnlockGPU(&buffer->base.base);
}

uint64_t commitSlot(QYGraphicsResource* resource) {
    return QYVulkanVertexBufferCommit(vertexBuffer(resource));
}

bool isResidentSlot(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    const bool resident =
        vertexBuffer(resource)->bufferA != nullptr || vertexBuffer(resource)->bufferB != nullptr;
    QYGraphicsResourceUnlockGPU(resource);
    return resident;
}

// Discard and evict: the GPU copies go and the next commit uploads every stream again.
void evictSlot(QYGraphicsResource* resource) {
    QYVulkanVertexBuffer* buffer = vertexBuffer(resource);
    QYGraphicsResourceLockForGPU(resource);
    KZRelease(buffer->bufferA);
    KZRelease(buffer->bufferB);
    buffer->bufferA = nullptr;
    buffer->bufferB = nullptr;
    buffer->swapPending = 0;
    resource->commitStamp = 0;
    buffer->base.dataChangedMask = allStreamsMask(buffer->base.streamCount);
    QYGraphicsResourceUnlockGPU(resource);
}

void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->isResident = isResidentSlot;
    slots->commit = commitSlot;
    slots->discardGPUData = evictSlot;
    slots->evict = evictSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table before the buffers go, so that no eviction pass reaches them after.
void finalizeVulkanVertexBuffer(void* object) {
    auto* buffer = static_cast<QYVulkanVertexBuffer*>(object);
    if (buffer->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(buffer->base.base.device, &buffer->base.base);
    KZRelease(buffer->bufferA);
    KZRelease(buffer->bufferB);
    buffer->bufferA = nullptr;
    buffer->bufferB = nullptr;
}

} // namespace

KZClass* QYVulkanVertexBufferClass() {
    static const KZClassDefinition definition{
        "QYVulkanVertexBuffer",     QYVertexBufferClass, sizeof(QYVulkanVertexBuffer), 0, nullptr,
        finalizeVulkanVertexBuffer, installInterfaces};
    return KZGetLazyClass(&vulkanVertexBufferClass, definition);
}

QYVulkanVertexBuffer* QYVulkanVertexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYVulkanVertexBuffer*>(QYVertexBufferInit(buffer, device, flags));
}

uint64_t QYVulkanVertexBufferCommit(QYVulkanVertexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    QYGraphicsResource* resource = &buffer->base.base;
    bool submitUpload = false;
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        if (buffer->swapPending != 0) {
            std::swap(buffer->bufferA, buffer->bufferB);
            buffer->swapPending = 0;
        }
        if (buffer->base.layoutChangedMask != 0) {
            layOutStreams(buffer);
            // Every stream moved inside the vertex: all of them are written again.
            buffer->base.dataChangedMask = allStreamsMask(buffer->base.streamCount);
        }
        QYVulkanBufferPrepare(resource, &buffer->bufferA, buffer->totalSize,
                              VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        if (buffer->base.dataChangedMask != 0) {
            if ((std::atomic_ref<uint32_t>(resource->flags).load() & QYGraphicsResourceAsyncUpload) != 0)
                submitUpload = true;
            else
                uploadChangedStreams(buffer);
        }
    }
    resource->commitStamp = resource->updateStamp;
    const uint64_t committed = resource->commitStamp;
    QYGraphicsResourceUnlockGPU(resource);
    // Submitted after the unlock: the task takes the GPU lock itself, and runs at once on a device
    // without a task pool.
    if (submitUpload) QYGraphicsResourceSubmitAsyncTask(resource, uploadTask, nullptr);
    return committed;
}

void QYVulkanVertexBufferUpload(QYVulkanVertexBuffer* buffer, uint32_t streamMask) {
    KZ_REQUIRE(buffer != NULL);
    QYVkBuffer* target = buffer->bufferA;
    if (target == nullptr || buffer->totalSize == 0 || target->allocation.requestedSize != buffer->totalSize)
        return;
    QYGraphicsResource* resource = &buffer->base.base;
    if (QYVulkanBufferIsHostVisible(target)) {
        QYVulkanVertexBufferWrite(buffer, streamMask, target);
    } else {
        // A device-local buffer is new at this commit: every stream goes into it, or the streams
        // that did not change would be undefined there.
        QYVkBuffer* staging = QYVulkanBufferNewStaging(resource, buffer->totalSize);
        if (staging == nullptr) return;
        QYVulkanVertexBufferWrite(buffer, allStreamsMask(buffer->base.streamCount), staging);
        QYVulkanBufferBlit(resource, target, staging);
        KZRelease(staging);
    }
    QYGraphicsResourceAddUploadBytes(resource, target->allocation.allocatedSize);
    QYGraphicsResourceDidUpload(resource);
}

void QYVulkanVertexBufferWrite(QYVulkanVertexBuffer* buffer, uint32_t streamMask, QYVkBuffer* target) {
    KZ_REQUIRE(buffer != NULL && target != NULL);
    auto* bytes = static_cast<uint8_t*>(QYVkDeviceMapMemory(target->device, &target->allocation));
    if (bytes == nullptr) return;
    QYVertexBuffer* base = &buffer->base;
    if (isInterleaved(base)) {
        const uint64_t length = static_cast<uint64_t>(KZDataGetLength(base->streams[0].data));
        const uint64_t size = std::min(length, target->allocation.requestedSize);
        if (size != 0) std::memcpy(bytes, KZDataGetBytePtr(base->streams[0].data, 0), size);
    } else {
        if (QYVulkanBufferIsDoubleBuffered(&base->base)) streamMask = allStreamsMask(base->streamCount);
        for (uint32_t i = 0; i < base->streamCount; i++) {
            if ((streamMask & (1u << (i % 32))) != 0)
                QYVertexBufferCopyStream(base, &base->streams[i], bytes);
        }
    }
    QYVkDeviceUnmapMemory(target->device, &target->allocation);
}

bool QYVulkanVertexBufferBind(QYVulkanVertexBuffer* buffer, QYVulkanRenderer* renderer) {
    KZ_REQUIRE(buffer != NULL && renderer != NULL);
    if (renderer->pass.lastVertexBuffer == buffer) return true;
    QYGraphicsResource* resource = &buffer->base.base;
    QYGraphicsResourceLockForGPU(resource);
    QYVkBuffer* vkBuffer = buffer->bufferA;
    if (vkBuffer != nullptr) {
        renderer->pass.vertexCount = buffer->vertexCount;
        QYVulkanRenderCommandEncoderBindVertexBuffer(renderer->currentEncoder, vkBuffer);
    }
    QYGraphicsResourceUnlockGPU(resource);
    if (vkBuffer == nullptr) return false;
    renderer->pass.lastVertexBuffer = buffer;
    if (renderer->base.pauseCount == 0) renderer->base.currentStatistics.vertexBuffers++;
    return true;
}
