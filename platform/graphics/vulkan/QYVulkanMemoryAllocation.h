// The record of one range of Vulkan device memory, shared by buffers, images and constant
// buffers: either a range of a sub-allocator's heap or a dedicated VkDeviceMemory of its own.
#pragma once

#include <volk.h>

#include <cstdint>

struct QYVulkanDeviceMemoryAllocator;

struct QYVulkanMemoryAllocation {
    QYVulkanDeviceMemoryAllocator* allocator; // retained; none for a dedicated allocation
    uint64_t handle;                          // the segment allocator's offset
    VkDeviceMemory memory;
    void* mapped; // persistent for heap ranges, while mapped for dedicated ones
    uint32_t propertyFlags;
    uint64_t offset; // inside memory
    uint64_t requestedSize;
    uint64_t allocatedSize; // the memory requirements' size
};
