// The device-memory sub-allocator: a segment allocator whose heaps are Vulkan memory. The root of
// a ladder allocates VkDeviceMemory (mapped once when host-visible); every other allocator carves
// its heaps out of its parent's, so all memory of a ladder lies in the root's blocks.
#pragma once

#include "platform/QYSegmentAllocator.h"

#include <volk.h>

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYVkDevice;
struct QYVulkanMemoryAllocation;

struct QYVulkanDeviceMemoryAllocator {
    QYSegmentAllocator base;
    QYGraphicsDevice* graphicsDevice;      // not retained
    QYVulkanDeviceMemoryAllocator* parent; // retained; none for the root of a ladder
    uint32_t memoryType;
    uint32_t propertyFlags;
    uint64_t nextHeapHandle; // 2^48 apart, so heap handles never meet
    // Retained, so that the heaps of an allocator that a resource keeps past the graphics device
    // still go back to a live VkDevice.
    QYVkDevice* vkDevice;
};

// The heap record behind each segment heap: the Vulkan payload after the segment allocator's.
struct QYVulkanMemoryHeap {
    QYSegmentHeap base;
    VkDeviceMemory memory;
    void* mapped;    // the mapped base of the heap, host-visible only
    uint64_t offset; // of the heap inside memory
};

KZClass* QYVulkanDeviceMemoryAllocatorClass();
// The segment allocator's init with the block size as alignment, then the Vulkan fields.
QYVulkanDeviceMemoryAllocator* QYVulkanDeviceMemoryAllocatorInit(void* allocator,
                                                                 QYGraphicsDevice* graphicsDevice,
                                                                 uint32_t memoryType, uint32_t propertyFlags,
                                                                 uint64_t heapSize, uint64_t blockSize,
                                                                 QYVulkanDeviceMemoryAllocator* parent);
// A range for the requirements' size; 0 on success, non-zero when no heap could be had.
int32_t QYVulkanDeviceMemoryAllocatorAllocate(QYVulkanDeviceMemoryAllocator* allocator, uint64_t size,
                                              const VkMemoryRequirements* requirements,
                                              QYVulkanMemoryAllocation* allocation);
// Gives the range back and clears the allocation.
void QYVulkanMemoryAllocationRelease(QYVulkanDeviceMemoryAllocator* allocator,
                                     QYVulkanMemoryAllocation* allocation);
// Releases any allocation: a range goes back to its allocator, dedicated memory is unmapped and freed.
void QYVulkanMemoryAllocationFree(VkDevice device, QYVulkanMemoryAllocation* allocation);
