// What the Vulkan device's own files share: building and releasing the allocator ladders.
#pragma once

#include <cstdint>

struct QYVulkanGraphicsDevice;
struct QYVulkanMemoryLadder;

// Up to eight allocators, each carving its heaps out of the one before, from the block size down.
void QYVulkanBuildMemoryLadder(QYVulkanGraphicsDevice* device, QYVulkanMemoryLadder* ladder, uint32_t propertyFlags,
                               uint64_t limit, uint64_t heapSize, uint64_t blockSize);
// Smallest first, so each allocator returns its heaps to a parent that still exists.
void QYVulkanReleaseLadder(QYVulkanMemoryLadder* ladder);
