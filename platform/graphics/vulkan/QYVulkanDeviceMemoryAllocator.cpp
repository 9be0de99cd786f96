// The device-memory sub-allocator: its answers to the segment allocator's heap messages (a range
// of the parent's heap, or new VkDeviceMemory for the root), and the allocation records that
// buffers and images keep.
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZMsgHandler.h"

namespace {

// Root heaps take handle slots 2^48 apart, so the handle ranges of different heaps stay apart
// while each heap is smaller than 2^48 bytes.
constexpr uint64_t heapHandleStride = uint64_t{1} << 48;

KZLazyClass allocatorClass;

VkDevice logicalDevice(QYVulkanDeviceMemoryAllocator* allocator) {
    return allocator->vkDevice->device;
}

bool hostVisible(uint32_t flags) {
    return (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
}

// Answers the segment allocator's heap request: 0 with the new heap written through argument, a
// QYSegmentHeap**; 1 with nothing allocated and argument untouched.
intptr_t allocHeap(void* object, KZSelector*, void* argument) {
    auto* allocator = static_cast<QYVulkanDeviceMemoryAllocator*>(object);
    const uint64_t heapSize = allocator->base.heapSize;
    auto* heap = static_cast<QYVulkanMemoryHeap*>(kz_calloc(1, sizeof(QYVulkanMemoryHeap)));
    if (heap == nullptr) return 1;

    // A child takes one heapSize range from its parent, so its heap shares the parent heap's
    // VkDeviceMemory and mapping instead of allocating its own.
    if (allocator->parent != nullptr) {
        QYSegmentHeap* parentSegmentHeap = nullptr;
        const uint64_t handle =
            QYSegmentAllocatorAlloc(&allocator->parent->base, heapSize, &parentSegmentHeap);
        if (handle == allocator->parent->base.invalidOffset) {
            kz_free(heap);
            return 1;
        }
        auto* parentHeap = reinterpret_cast<QYVulkanMemoryHeap*>(parentSegmentHeap);
        heap->memory = parentHeap->memory;
        // mapped stays the base of the whole VkDeviceMemory, because allocations add their offset
        // within the memory, not within the heap.
        heap->mapped = parentHeap->mapped;
        // The heap's offset inside the memory; for example, a parent heap at handle 2^48 with
        // offset 0 that hands out handle 2^48 + 65536 gives offset 65536.
        heap->offset = parentHeap->offset + (handle - parentHeap->base.base);
        // The heap keeps the parent's handle as its own base, and freeHeap gives the range back by
        // that handle.
        heap->base.base = handle;
        heap->base.size = heapSize;
        *static_cast<QYSegmentHeap**>(argument) = &heap->base;
        return 0;
    }

    // The root counts the heap's size as reserved video memory before asking Vulkan for it.
    QYGraphicsDeviceReserveVideoMemory(allocator->graphicsDevice, heapSize);
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = heapSize;
    info.memoryTypeIndex = allocator->memoryType;
    VkResult result = vkAllocateMemory(logicalDevice(allocator), &info, nullptr, &heap->memory);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelFatal, 4901, 0, "Failed to allocate a new memory heap. (error %d)", result);
        kz_free(heap);
        return 1;
    }
    // Host-visible memory is mapped whole, once, here, and stays mapped until freeHeap unmaps it.
    if (hostVisible(allocator->propertyFlags)) {
        result = vkMapMemory(logicalDevice(allocator), heap->memory, 0, VK_WHOLE_SIZE, 0, &heap->mapped);
        if (result != VK_SUCCESS) {
            QYReport(QYReportLevelFatal, 4902, 0, "Failed to map device memory heap. (error %d)", result);
            vkFreeMemory(logicalDevice(allocator), heap->memory, nullptr);
            kz_free(heap);
            return 1;
        }
    }
    // A root heap starts at offset 0 of its own memory and takes the next handle slot: the first
    // heap gets 2^48, the second 2^49.
    heap->offset = 0;
    heap->base.base = allocator->nextHeapHandle;
    heap->base.size = heapSize;
    allocator->nextHeapHandle += heapHandleStride;
    *static_cast<QYSegmentHeap**>(argument) = &heap->base;
    return 0;
}

// Gives a heap back: a child returns its range to the parent by handle; a root unmaps its memory
// when host-visible and frees it. A null heap is ignored.
intptr_t freeHeap(void* object, KZSelector*, void* argument) {
    auto* allocator = static_cast<QYVulkanDeviceMemoryAllocator*>(object);
    auto* heap = static_cast<QYVulkanMemoryHeap*>(argument);
    if (heap == nullptr) return 0;
    if (allocator->parent != nullptr) {
        QYSegmentAllocatorFree(&allocator->parent->base, heap->base.base);
    } else {
        if (hostVisible(allocator->propertyFlags)) vkUnmapMemory(logicalDevice(allocator), heap->memory);
        vkFreeMemory(logicalDevice(allocator), heap->memory, nullptr);
    }
    kz_free(heap);
    return 0;
}

void installHandlers(KZClass* cls) {
    KZInstallMsgHandler(cls, QYSegmentAllocatorAllocHeap(), allocHeap);
    KZInstallMsgHandler(cls, QYSegmentAllocatorFreeHeap(), freeHeap);
}

// The allocator owns its heaps: they go back (to the parent, or to Vulkan) before the parent
// itself is released, which the segment allocator's own finalize leaves to its owner.
void finalizeAllocator(void* object) {
    auto* allocator = static_cast<QYVulkanDeviceMemoryAllocator*>(object);
    // vkDevice is set only at the end of init, so a partly made allocator skips the heap walk; the
    // list is detached first, and each next link is read before its heap is freed.
    if (allocator->vkDevice != nullptr) {
        QYSegmentHeap* heap = allocator->base.heaps;
        allocator->base.heaps = nullptr;
        while (heap != nullptr) {
            QYSegmentHeap* next = heap->next;
            freeHeap(allocator, nullptr, heap);
            heap = next;
        }
        allocator->base.heapCount = 0;
    }
    // The parent is released only after the heaps, since a child's heaps are returned into it.
    allocator->parent = static_cast<QYVulkanDeviceMemoryAllocator*>(KZRelease(allocator->parent));
    allocator->vkDevice = static_cast<QYVkDevice*>(KZRelease(allocator->vkDevice));
}

} // namespace

KZClass* QYVulkanDeviceMemoryAllocatorClass() {
    static const KZClassDefinition definition{"QYVulkanDeviceMemoryAllocator",
                                              QYSegmentAllocatorClass,
                                              sizeof(QYVulkanDeviceMemoryAllocator),
                                              0,
                                              nullptr,
                                              finalizeAllocator,
                                              installHandlers};
    return KZGetLazyClass(&allocatorClass, definition);
}

QYVulkanDeviceMemoryAllocator* QYVulkanDeviceMemoryAllocatorInit(void* object,
                                                                 QYGraphicsDevice* graphicsDevice,
                                                                 uint32_t memoryType, uint32_t propertyFlags,
                                                                 uint64_t heapSize, uint64_t blockSize,
                                                                 QYVulkanDeviceMemoryAllocator* parent) {
    // The segment allocator's init runs first; when it fails, none of the Vulkan fields are set.
    auto* allocator =
        reinterpret_cast<QYVulkanDeviceMemoryAllocator*>(QYSegmentAllocatorInit(object, heapSize, blockSize));
    if (allocator == nullptr) return nullptr;
    allocator->graphicsDevice = graphicsDevice;
    allocator->parent = static_cast<QYVulkanDeviceMemoryAllocator*>(KZRetain(parent));
    allocator->memoryType = memoryType;
    allocator->propertyFlags = propertyFlags;
    // Handles start at 2^48, not 0, so no root heap ever has base 0.
    allocator->nextHeapHandle = heapHandleStride;
    allocator->vkDevice = static_cast<QYVkDevice*>(KZRetain(
        QYVulkanGraphicsDeviceGetVkDevice(reinterpret_cast<QYVulkanGraphicsDevice*>(graphicsDevice))));
    return allocator;
}

int32_t QYVulkanDeviceMemoryAllocatorAllocate(QYVulkanDeviceMemoryAllocator* allocator, uint64_t size,
                                              const VkMemoryRequirements* requirements,
                                              QYVulkanMemoryAllocation* allocation) {
    QYSegmentHeap* segmentHeap = nullptr;
    // The range is sized by the requirements; size is only recorded as requestedSize.
    const uint64_t handle = QYSegmentAllocatorAlloc(&allocator->base, requirements->size, &segmentHeap);
    if (handle == allocator->base.invalidOffset) return 1;
    auto* heap = reinterpret_cast<QYVulkanMemoryHeap*>(segmentHeap);
    // The allocation holds a reference to its allocator until it is released.
    allocation->allocator = static_cast<QYVulkanDeviceMemoryAllocator*>(KZRetain(allocator));
    allocation->handle = handle;
    allocation->memory = heap->memory;
    // An offset within the VkDeviceMemory: the heap's own offset plus the distance of the handle
    // from the heap's base handle.
    allocation->offset = heap->offset + (handle - heap->base.base);
    // The pointer is set only for host-visible memory whose heap is mapped; otherwise it is null.
    allocation->mapped = hostVisible(allocator->propertyFlags) && heap->mapped != nullptr
                             ? static_cast<uint8_t*>(heap->mapped) + allocation->offset
                             : nullptr;
    allocation->propertyFlags = allocator->propertyFlags;
    allocation->requestedSize = size;
    allocation->allocatedSize = requirements->size;
    return 0;
}

void QYVulkanMemoryAllocationRelease(QYVulkanDeviceMemoryAllocator* allocator,
                                     QYVulkanMemoryAllocation* allocation) {
    // The invalid offset is read before the release below, which may drop the last reference to
    // the allocator.
    const uint64_t invalid = allocator->base.invalidOffset;
    QYSegmentAllocatorFree(&allocator->base, allocation->handle);
    allocation->allocator = static_cast<QYVulkanDeviceMemoryAllocator*>(KZRelease(allocation->allocator));
    allocation->handle = invalid;
    allocation->memory = VK_NULL_HANDLE;
    allocation->mapped = nullptr;
}

// Handles either kind of allocation; a second call finds no allocator and null memory, and does
// nothing.
void QYVulkanMemoryAllocationFree(VkDevice device, QYVulkanMemoryAllocation* allocation) {
    if (allocation->allocator != nullptr) {
        QYVulkanMemoryAllocationRelease(allocation->allocator, allocation);
        return;
    }
    if (allocation->memory == VK_NULL_HANDLE) return;
    if (allocation->mapped != nullptr) vkUnmapMemory(device, allocation->memory);
    vkFreeMemory(device, allocation->memory, nullptr);
    allocation->memory = VK_NULL_HANDLE;
    allocation->mapped = nullptr;
}
