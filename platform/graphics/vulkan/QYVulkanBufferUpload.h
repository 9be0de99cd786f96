// What the Vulkan vertex and index buffers share: the choice of memory for their buffers, the
// reuse or replacement of buffer A at a commit, and the staging copy on the device's blit encoder.
#pragma once

#include <cstdint>

struct QYGraphicsResource;
struct QYVkBuffer;

bool QYVulkanBufferIsDoubleBuffered(QYGraphicsResource* resource);
bool QYVulkanBufferIsHostVisible(const QYVkBuffer* buffer);
// With the GPU lock held: keeps *bufferA when it is host-visible and takes the new size, else
// releases it and, for a non-zero size, creates a new one of the resource's memory kind (usage
// plus transfer destination for device-local memory; capacity rounded up to a power of two for
// flags 1 and 4). A buffer that cannot be created leaves *bufferA empty.
void QYVulkanBufferPrepare(QYGraphicsResource* resource, QYVkBuffer** bufferA, uint64_t size, uint32_t usage);
// A host-visible, host-coherent transfer source of the size, or none.
QYVkBuffer* QYVulkanBufferNewStaging(QYGraphicsResource* resource, uint64_t size);
// Records the whole-buffer copy on the device's open blit encoder, which keeps both buffers.
void QYVulkanBufferBlit(QYGraphicsResource* resource, QYVkBuffer* destination, QYVkBuffer* source);
// The next power of two at or above the size (the size itself for 0 and powers of two).
uint64_t QYVulkanBufferCapacity(uint64_t size);
