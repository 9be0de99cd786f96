// The Vulkan index buffer's commit, upload, write, eviction and bind: the vertex buffer's steps
// without the stream layout, driven by the platform index buffer's dirty flag.
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"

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

KZLazyClass vulkanIndexBufferClass;

QYVulkanIndexBuffer* indexBuffer(QYGraphicsResource* resource) {
    return reinterpret_cast<QYVulkanIndexBuffer*>(resource);
}

uint64_t byteSize(const QYVulkanIndexBuffer* buffer) {
    return uint64_t{buffer->indexCount} * (buffer->indexFormat >> 16);
}

// Runs with the GPU lock held. Without buffer A (evicted before an asynchronous upload ran, or not
// created) the buffer stays dirty, so that the commit that makes the buffer fills it.
void uploadDirtyIndices(QYVulkanIndexBuffer* buffer) {
    if (buffer->bufferA == nullptr) return;
    QYVulkanIndexBufferUpload(buffer);
    buffer->base.dirty = false;
    buffer->swapPending = QYVulkanBufferIsDoubleBuffered(&buffer->base.base) ? 1 : 0;
}

// The asynchronous upload: a later commit or an eviction may have done the work meanwhile.
void uploadTask(void* target, void*) {
    auto* buffer = static_cast<QYVulkanIndexBuffer*>(target);
    QYGraphicsResourceLockForGPU(&buffer->base.base);
    if (buffer->base.dirty) uploadDirtyIndices(buffer);
    QYGraphicsResourceUnlockGPU(&buffer->base.base);
}

uint64_t commitSlot(QYGraphicsResource* resource) {
    return QYVulkanIndexBufferCommit(indexBuffer(resource));
}

bool isResidentSlot(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    const bool resident =
        indexBuffer(resource)->bufferA != nullptr || indexBuffer(resource)->bufferB != nullptr;
    QYGraphicsResourceUnlockGPU(resource);
    return resident;
}

// Discard and evict: the GPU copies go and the next commit uploads the indices again.
void evictSlot(QYGraphicsResource* resource) {
    QYVulkanIndexBuffer* buffer = indexBuffer(resource);
    QYGraphicsResourceLockForGPU(resource);
    KZRelease(buffer->bufferA);
    KZRelease(buffer->bufferB);
    buffer->bufferA = nullptr;
    buffer->bufferB = nullptr;
    buffer->swapPending = 0;
    resource->commitStamp = 0;
    buffer->base.dirty = true;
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
void finalizeVulkanIndexBuffer(void* object) {
    auto* buffer = static_cast<QYVulkanIndexBuffer*>(object);
    if (buffer->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(buffer->base.base.device, &buffer->base.base);
    KZRelease(buffer->bufferA);
    KZRelease(buffer->bufferB);
    buffer->bufferA = nullptr;
    buffer->bufferB = nullptr;
}

} // namespace

KZClass* QYVulkanIndexBufferClass() {
    static const KZClassDefinition definition{
        "QYVulkanIndexBuffer",     QYIndexBufferClass, sizeof(QYVulkanIndexBuffer), 0, nullptr,
        finalizeVulkanIndexBuffer, installInterfaces};
    return KZGetLazyClass(&vulkanIndexBufferClass, definition);
}

QYVulkanIndexBuffer* QYVulkanIndexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags) {
    return reinterpret_cast<QYVulkanIndexBuffer*>(QYIndexBufferInit(buffer, device, flags));
}

bool QYVulkanIndexFormatIs16Bit(uint32_t indexFormat) {
    return QYVulkanIndexTypeForFormat(indexFormat) == VK_INDEX_TYPE_UINT16;
}

uint64_t QYVulkanIndexBufferCommit(QYVulkanIndexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    QYGraphicsResource* resource = &buffer->base.base;
    bool submitUpload = false;
    QYGraphicsResourceLockForGPU(resource);
    if (resource->commitStamp < resource->updateStamp) {
        if (buffer->swapPending != 0) {
            std::swap(buffer->bufferA, buffer->bufferB);
            buffer->swapPending = 0;
        }
        buffer->indexFormat = buffer->base.format;
        buffer->indexCount = buffer->base.count;
        QYVulkanBufferPrepare(resource, &buffer->bufferA, byteSize(buffer), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        if (buffer->base.dirty) {
            if ((std::atomic_ref<uint32_t>(resource->flags).load() & QYGraphicsResourceAsyncUpload) != 0)
                submitUpload = true;
            else
                uploadDirtyIndices(buffer);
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

void QYVulkanIndexBufferUpload(QYVulkanIndexBuffer* buffer) {
    KZ_REQUIRE(buffer != NULL);
    QYVkBuffer* target = buffer->bufferA;
    const uint64_t size = byteSize(buffer);
    if (target == nullptr || size == 0 || target->allocation.requestedSize != size) return;
    QYGraphicsResource* resource = &buffer->base.base;
    if (QYVulkanBufferIsHostVisible(target)) {
        QYVulkanIndexBufferWrite(buffer, target);
    } else {
        QYVkBuffer* staging = QYVulkanBufferNewStaging(resource, size);
        if (staging == nullptr) return;
        QYVulkanIndexBufferWrite(buffer, staging);
        QYVulkanBufferBlit(resource, target, staging);
        KZRelease(staging);
    }
    QYGraphicsResourceAddUploadBytes(resource, target->allocation.allocatedSize);
    QYGraphicsResourceDidUpload(resource);
}

// Copies what the data holds, at most the committed count of indices; short data leaves the rest
// of the buffer as it was rather than reading past the data.
void QYVulkanIndexBufferWrite(QYVulkanIndexBuffer* buffer, QYVkBuffer* target) {
    KZ_REQUIRE(buffer != NULL && target != NULL);
    auto* bytes = static_cast<uint8_t*>(QYVkDeviceMapMemory(target->device, &target->allocation));
    if (bytes == nullptr) return;
    KZData* data = buffer->base.data;
    const uint64_t held = data != nullptr ? static_cast<uint64_t>(KZDataGetLength(data)) : 0;
    const uint64_t size = std::min({byteSize(buffer), held, target->allocation.requestedSize});
    if (size != 0) std::memcpy(bytes, KZDataGetBytePtr(data, 0), size);
    QYVkDeviceUnmapMemory(target->device, &target->allocation);
}

bool QYVulkanIndexBufferBind(QYVulkanIndexBuffer* buffer, QYVulkanRenderer* renderer) {
    KZ_REQUIRE(buffer != NULL && renderer != NULL);
    if (renderer->pass.lastIndexBuffer == buffer) return true;
    QYGraphicsResource* resource = &buffer->base.base;
    QYGraphicsResourceLockForGPU(resource);
    QYVkBuffer* vkBuffer = buffer->bufferA;
    if (vkBuffer != nullptr) {
        renderer->pass.indexCount = buffer->indexCount;
        QYVulkanRenderCommandEncoderBindIndexBuffer(renderer->currentEncoder, vkBuffer, buffer->indexFormat);
    }
    QYGraphicsResourceUnlockGPU(resource);
    if (vkBuffer == nullptr) return false;
    renderer->pass.lastIndexBuffer = buffer;
    if (renderer->base.pauseCount == 0) renderer->base.currentStatistics.indexBuffers++;
    return true;
}
