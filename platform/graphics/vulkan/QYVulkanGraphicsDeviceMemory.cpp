// The Vulkan device's memory: the two allocator ladders, the allocator choice for a resource,
// video memory info with and without the budget extension, and the statistics rows.
#include "platform/QYGraphicsServices.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevicePrivate.h"
#include "runtime/KZObject.h"

#include <algorithm>

namespace {

// Block size below which the ladder stops adding entries; a ladder started at 4 MiB blocks gets 4
// MiB, 1 MiB, 256 KiB, 64 KiB, 16 KiB, 4 KiB and 1 KiB entries (seven), since the next, 256, falls
// below this.
constexpr uint64_t smallestBlockSize = 1024;

// Rejects a ladder that is empty, of another memory type, or whose property flags lack any
// requested bit. Otherwise it answers the allocator of the smallest block size whose largest
// allocation and block size cover the request.
QYVulkanDeviceMemoryAllocator* chooseInLadder(const QYVulkanMemoryLadder& ladder, uint32_t memoryType,
                                              uint32_t propertyFlags, uint64_t size, uint64_t alignment) {
    if (ladder.count == 0 || ladder.memoryType != memoryType ||
        (ladder.propertyFlags & propertyFlags) != propertyFlags)
        return nullptr;
    // Entries shrink as the index rises, so walking down from the last entry meets the smallest
    // fitting block first.
    for (uint32_t i = ladder.count; i-- > 0;) {
        const QYVulkanMemoryLadderEntry& entry = ladder.entries[i];
        if (entry.largestAllocation >= size && entry.alignment >= alignment) return entry.allocator;
    }
    return nullptr;
}

// Appends one row for a non-empty ladder while room remains, taking all five counters from its
// first, largest-block allocator.
void addStatistics(const QYVulkanMemoryLadder& ladder, const char* name, const char* shortName,
                   QYGraphicsMemoryStatistics* records, uint64_t capacity, uint64_t* count) {
    if (ladder.count == 0 || *count >= capacity) return;
    QYGraphicsMemoryStatistics& record = records[(*count)++];
    record.name = name;
    record.shortName = shortName;
    QYSegmentAllocatorGetStatistics(&ladder.entries[0].allocator->base, &record.counters[0],
                                    &record.counters[1], &record.counters[2], &record.counters[3],
                                    &record.counters[4]);
}

} // namespace

// Each entry after the first gets a quarter of the previous heap and block size and the previous
// allocator as its parent. For example, with a 256 MiB heap, 4 MiB blocks and a 64 MiB limit, the
// entries allow 64 MiB, then 16 MiB (old heap / 16) in 1 MiB blocks, then 4 MiB in 256 KiB blocks.
void QYVulkanGraphicsDeviceBuildMemoryLadder(QYVulkanGraphicsDevice* device, QYVulkanMemoryLadder* ladder,
                                             uint32_t propertyFlags, uint64_t limit, uint64_t heapSize,
                                             uint64_t blockSize) {
    ladder->propertyFlags = propertyFlags;
    ladder->memoryType = QYVkDeviceFindMemoryType(device->vkDevice, propertyFlags);
    ladder->count = 0;
    uint64_t largest = limit;
    QYVulkanDeviceMemoryAllocator* parent = nullptr;
    while (ladder->count < QYVulkanMaxLadderEntries && blockSize >= smallestBlockSize) {
        QYVulkanDeviceMemoryAllocator* allocator =
            QYVulkanDeviceMemoryAllocatorInit(KZAlloc(QYVulkanDeviceMemoryAllocatorClass(), 0), &device->base,
                                              ladder->memoryType, propertyFlags, heapSize, blockSize, parent);
        // A failed allocator ends the ladder; the entries built so far stay usable.
        if (allocator == nullptr) break;
        ladder->entries[ladder->count++] = QYVulkanMemoryLadderEntry{allocator, largest, blockSize};
        parent = allocator;
        const uint64_t oldHeapSize = heapSize;
        heapSize /= 4;
        blockSize /= 4;
        // While a block is smaller than a sixteenth of the heap it came from, that sixteenth
        // bounds the allocation; otherwise the block size, capped by the limit, does.
        largest = blockSize < oldHeapSize / 16 ? oldHeapSize / 16 : std::min(blockSize, limit);
    }
}

void QYVulkanReleaseLadder(QYVulkanMemoryLadder* ladder) {
    // Walks all eight slots, not just count, from the smallest block up, so each allocator is
    // released before the parent it was built on; the slot keeps what KZRelease answers.
    for (uint32_t i = QYVulkanMaxLadderEntries; i-- > 0;) {
        QYVulkanMemoryLadderEntry& entry = ladder->entries[i];
        entry.allocator = static_cast<QYVulkanDeviceMemoryAllocator*>(KZRelease(entry.allocator));
    }
    ladder->count = 0;
}

QYVulkanDeviceMemoryAllocator* QYVulkanGraphicsDeviceFindAllocator(QYVulkanGraphicsDevice* device,
                                                                   uint32_t memoryType,
                                                                   uint32_t propertyFlags,
                                                                   const VkMemoryRequirements* requirements,
                                                                   uint32_t alignmentFlags) {
    if (device == nullptr || device->vkDevice == nullptr) return nullptr;
    const VkPhysicalDeviceLimits& limits = device->vkDevice->properties.limits;
    uint64_t alignment = requirements->alignment;
    // Raising the alignment narrows the choice: a 256-byte requirement with a granularity of 1024
    // needs an entry whose block size is at least 1024.
    if ((alignmentFlags & QYVulkanAlignBufferImageGranularity) != 0)
        alignment = std::max<uint64_t>(alignment, limits.bufferImageGranularity);
    if ((alignmentFlags & QYVulkanAlignOptimalBufferCopyOffset) != 0)
        alignment = std::max<uint64_t>(alignment, limits.optimalBufferCopyOffsetAlignment);
    // The device-local ladder is tried before the host-visible one; if neither serves, the caller
    // makes a dedicated allocation.
    if (QYVulkanDeviceMemoryAllocator* allocator = chooseInLadder(
            device->deviceLocalLadder, memoryType, propertyFlags, requirements->size, alignment))
        return allocator;
    return chooseInLadder(device->hostVisibleLadder, memoryType, propertyFlags, requirements->size,
                          alignment);
}

void QYVulkanGraphicsDeviceGetVideoMemoryInfo(QYGraphicsDevice* object, int64_t* usage, int64_t* budget) {
    // Slot 0 sums device-local heaps and slot 1 all others; all four values stay zero when there
    // is no physical device.
    usage[0] = usage[1] = 0;
    budget[0] = budget[1] = 0;
    QYVkDevice* device = QYVulkanGraphicsDeviceGetVkDevice(reinterpret_cast<QYVulkanGraphicsDevice*>(object));
    if (device == nullptr || device->physicalDevice == VK_NULL_HANDLE) return;
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budgets{};
    budgets.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT;
    VkPhysicalDeviceMemoryProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2;
    // The budget record is chained only when the budget extension is available; without it, usage
    // stays zero and budget is each heap's full size, so device-local heaps of 4 and 2 GiB give a
    // budget of 6 GiB.
    if (device->memoryBudget) properties.pNext = &budgets;
    vkGetPhysicalDeviceMemoryProperties2(device->physicalDevice, &properties);
    const VkPhysicalDeviceMemoryProperties& memory = properties.memoryProperties;
    for (uint32_t i = 0; i < memory.memoryHeapCount; i++) {
        const int index = (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0 ? 0 : 1;
        if (device->memoryBudget) {
            usage[index] += static_cast<int64_t>(budgets.heapUsage[i]);
            budget[index] += static_cast<int64_t>(budgets.heapBudget[i]);
        } else {
            budget[index] += static_cast<int64_t>(memory.memoryHeaps[i].size);
        }
    }
}

void QYVulkanGraphicsDeviceGetMemoryStatistics(QYGraphicsDevice* object, QYGraphicsMemoryStatistics* records,
                                               uint64_t* count) {
    auto* device = reinterpret_cast<QYVulkanGraphicsDevice*>(object);
    // On entry count is the capacity of records; on return it is the number of rows written, at
    // most two, device local before host visible.
    const uint64_t capacity = *count;
    *count = 0;
    addStatistics(device->deviceLocalLadder, "Device Local", "Device", records, capacity, count);
    addStatistics(device->hostVisibleLadder, "Host Visible", "Host", records, capacity, count);
}
