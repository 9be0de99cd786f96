// What the Vulkan device's own files share: building and releasing the allocator ladders.
#pragma once

#include <cstdint>

struct QYVulkanGraphicsDevice;
struct QYVulkanMemoryLadder;

// Up to eight allocators, each carving its heaps out of the one before, from the block size down.
void QYVulkanGraphicsDeviceBuildMemoryLadder(QYVulkanGraphicsDevice* device, QYVulkanMemoryLadder* ladder,
                                             uint32_t propertyFlags, uint64_t limit, uint64_t heapSize,
                                             uint64_t blockSize);
// The distinct families of (graphics, present, transfer) in that order, each named once, as
// Vulkan requires of the queue create entries; answers how many were written.
uint32_t QYVulkanDistinctQueueFamilies(uint32_t graphics, uint32_t present, uint32_t transfer,
                                       uint32_t families[3]);
// Smallest first, so each allocator returns its heaps to a parent that still exists.
void QYVulkanReleaseLadder(QYVulkanMemoryLadder* ladder);
