// The memory choice, buffer reuse and staging copy that the Vulkan vertex and index buffers share.
// Flags 1 or 2 put a buffer in host-visible memory that is written directly; otherwise it lives in
// device-local memory (host-visible on a device low on video memory) and is filled by copies.
#include "platform/graphics/vulkan/QYVulkanBufferUpload.h"

#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZObject.h"

#include <atomic>
#include <bit>

namespace {

// Loads the flags with one atomic read, so a value written by another thread at the same moment is
// seen whole, never torn.
uint32_t flagsOf(QYGraphicsResource* resource) {
    return std::atomic_ref<uint32_t>(resource->flags).load();
}

bool isCPUAccessible(uint32_t flags) {
    return (flags & (QYGraphicsResourceCPUWritable | QYGraphicsResourceCPUReadable)) != 0;
}

} // namespace

bool QYVulkanBufferIsDoubleBuffered(QYGraphicsResource* resource) {
    return (flagsOf(resource) & QYGraphicsResourceDoubleBuffered) != 0;
}

bool QYVulkanBufferIsHostVisible(const QYVkBuffer* buffer) {
    return (buffer->allocation.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
}

uint64_t QYVulkanBufferCapacity(uint64_t size) {
    return size <= 1 ? size : std::bit_ceil(size);
}

void QYVulkanBufferPrepare(QYGraphicsResource* resource, QYVkBuffer** bufferA, uint64_t size,
                           uint32_t usage) {
    // A host-visible buffer is kept when QYVkBufferSetSize accepts the new size within its
    // allocated memory; a device-local one, or one too small, is released and the slot cleared, so
    // a fresh buffer follows below.
    if (*bufferA != nullptr &&
        !(QYVulkanBufferIsHostVisible(*bufferA) && QYVkBufferSetSize(*bufferA, size))) {
        KZRelease(*bufferA);
        *bufferA = nullptr;
    }
    // A kept buffer needs nothing more, and a size of 0 leaves the slot empty rather than creating
    // a zero-byte buffer.
    if (*bufferA != nullptr || size == 0) return;
    const uint32_t flags = flagsOf(resource);
    uint32_t memory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Memory the CPU never touches is filled by staging copies, so it needs the transfer
    // destination usage.
    if (!isCPUAccessible(flags)) {
        usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        memory = QYGraphicsDeviceIsLowMemory(resource->device) ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT
                                                               : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    }
    const uint32_t roundUp = QYGraphicsResourceCPUWritable | QYGraphicsResourceDoubleBuffered;
    // Only with both flags set does the buffer get slack: a size of 100 rounds up to a capacity of
    // 128, so extra is 28 and a later size up to 128 can be taken by QYVkBufferSetSize without a
    // new buffer.
    const uint64_t extra = (flags & roundUp) == roundUp ? QYVulkanBufferCapacity(size) - size : 0;
    *bufferA = QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), resource->device, usage, memory, size, extra, 0);
}

QYVkBuffer* QYVulkanBufferNewStaging(QYGraphicsResource* resource, uint64_t size) {
    return QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), resource->device, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, size, 0,
                          0);
}

void QYVulkanBufferBlit(QYGraphicsResource* resource, QYVkBuffer* destination, QYVkBuffer* source) {
    QYVulkanGraphicsDeviceBlitBuffer(reinterpret_cast<QYVulkanGraphicsDevice*>(resource->device), destination,
                                     source);
}
