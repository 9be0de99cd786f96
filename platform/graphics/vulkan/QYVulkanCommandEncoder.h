// Command encoders: one primary command buffer with its own pool, a completion fence, a semaphore
// later submissions can wait on, and the objects that must outlive the GPU's use of them. Blit
// encoders (three per device, timeline semaphore) record uploads; render encoders (two per
// renderer, binary semaphore) add the per-frame constant buffers and descriptor pools.
#pragma once

#include "platform/graphics/vulkan/QYVulkanMemoryAllocation.h"
#include "runtime/KZObject.h"

#include <volk.h>

#include <cstdint>

struct KZArray;
struct KZClass;
struct QYVkBuffer;
struct QYVkDevice;
struct QYVkImage;
struct QYVulkanGraphicsDevice;
struct QYVulkanWaitList;

constexpr uint32_t QYVulkanMaxConstantBuffersPerFrame = 16;
constexpr uint32_t QYVulkanMaxDescriptorPoolsPerFrame = 72;
constexpr uint64_t QYVulkanConstantBufferSize = 4194304;
constexpr uint32_t QYVulkanDescriptorSetsPerPool = 2048;
// The index format word whose low 16 bits select 16-bit indices; any other value means 32-bit.
constexpr uint32_t QYVulkanIndexFormat16 = 0x11;

struct QYVulkanCommandEncoder {
    KZObject header;
    QYVulkanGraphicsDevice* graphicsDevice; // not retained
    uint32_t queueFamily;
    uint32_t timeline; // 1: timeline semaphore, 0: binary
    VkQueue queue;
    VkCommandPool commandPool;
    VkCommandBuffer commandBuffer;
    VkSemaphore semaphore;
    uint64_t submissionCounter; // the value of the last submission; read by other threads atomically
    VkFence fence;
    KZArray* retained; // mutable array
    // Retained, so that an encoder kept past the graphics device still frees into a live VkDevice.
    QYVkDevice* vkDevice;
};

struct QYVulkanBlitCommandEncoder {
    QYVulkanCommandEncoder base;
};

// A 4 MB uniform buffer mapped once for the encoder's life (allocation.mapped).
struct QYVulkanConstantBuffer {
    VkBuffer buffer;
    QYVulkanMemoryAllocation allocation;
};

struct QYVulkanRenderCommandEncoder {
    QYVulkanCommandEncoder base;
    QYVulkanConstantBuffer constantBuffers[QYVulkanMaxConstantBuffersPerFrame];
    VkDescriptorPool descriptorPools[QYVulkanMaxDescriptorPoolsPerFrame];
};

KZClass* QYVulkanCommandEncoderClass();
KZClass* QYVulkanBlitCommandEncoderClass();
KZClass* QYVulkanRenderCommandEncoderClass();

// Queue 0 of the family, the pool, the primary buffer, the semaphore (timeline when the flag is 1),
// the fence created signalled and the retained list; none (the encoder released) on failure.
QYVulkanCommandEncoder* QYVulkanCommandEncoderInit(void* encoder, QYVulkanGraphicsDevice* graphicsDevice,
                                                   uint32_t queueFamily, uint32_t timeline);
// On the device's transfer family with a timeline semaphore.
QYVulkanBlitCommandEncoder* QYVulkanBlitCommandEncoderInit(void* encoder,
                                                           QYVulkanGraphicsDevice* graphicsDevice);
// On the device's graphics family with a binary semaphore.
QYVulkanRenderCommandEncoder* QYVulkanRenderCommandEncoderInit(void* encoder,
                                                               QYVulkanGraphicsDevice* graphicsDevice);

// Empties the retained list, resets the pool and begins the command buffer; the caller has waited
// for the previous submission.
bool QYVulkanCommandEncoderBegin(QYVulkanCommandEncoder* encoder);
bool QYVulkanCommandEncoderEnd(QYVulkanCommandEncoder* encoder);
// Submits the ended buffer under the device's queue lock, waiting on the list's entries (none: no
// waits) and signalling the semaphore with the next counter value. False when nothing was
// submitted; the counter and the fence are then as before.
bool QYVulkanCommandEncoderSubmit(QYVulkanCommandEncoder* encoder, const QYVulkanWaitList* waitList);
// Waits for the fence of the last submission in 100 ms slices; at once when never submitted.
void QYVulkanCommandEncoderWait(QYVulkanCommandEncoder* encoder);
// Waits until a timeline encoder's semaphore reaches value. Unlike the fence, which the next
// submission resets, the value stays reached, so this may run outside the lock that orders submits.
void QYVulkanCommandEncoderWaitForValue(QYVulkanCommandEncoder* encoder, uint64_t value);
// Binary: (semaphore, 0) and true. Timeline: (semaphore, counter), true once submitted.
bool QYVulkanCommandEncoderGetSignal(QYVulkanCommandEncoder* encoder, VkSemaphore* semaphore,
                                     uint64_t* value);
VkCommandBuffer QYVulkanCommandEncoderGetCommandBuffer(QYVulkanCommandEncoder* encoder);
// Keeps the object (none ignored) alive until the next begin.
void QYVulkanCommandEncoderRetain(QYVulkanCommandEncoder* encoder, void* object);
void QYVulkanCommandEncoderReleaseRetained(QYVulkanCommandEncoder* encoder);

// A copy of the source's requested size into the destination, between the host-write, transfer
// and bottom-of-pipe barriers; retains both.
void QYVulkanCommandEncoderBlitBuffer(QYVulkanCommandEncoder* encoder, QYVkBuffer* destination,
                                      QYVkBuffer* source);
// One barrier over the whole buffer (offset 0, its requested size); retains the buffer.
void QYVulkanCommandEncoderBufferBarrier(QYVulkanCommandEncoder* encoder, QYVkBuffer* buffer,
                                         uint32_t sourceStages, uint32_t sourceAccess,
                                         uint32_t destinationStages, uint32_t destinationAccess);
// One barrier over all mip levels of layer 0; retains the image.
void QYVulkanCommandEncoderImageBarrier(QYVulkanCommandEncoder* encoder, QYVkImage* image,
                                        uint32_t aspectMask, uint32_t oldLayout, uint32_t newLayout,
                                        uint32_t sourceStages, uint32_t sourceAccess,
                                        uint32_t destinationStages, uint32_t destinationAccess);

// The base begin, then every existing descriptor pool reset (E4833 and false on failure).
bool QYVulkanRenderCommandEncoderBegin(QYVulkanRenderCommandEncoder* encoder);
// Index 0..15, made on first use; none past the last (F4834) or when it cannot be made.
QYVulkanConstantBuffer* QYVulkanRenderCommandEncoderGetConstantBuffer(QYVulkanRenderCommandEncoder* encoder,
                                                                      uint32_t index);
// Index 0..71, made on first use; none past the last (F4831) or when it cannot be made (F4832).
VkDescriptorPool QYVulkanRenderCommandEncoderGetDescriptorPool(QYVulkanRenderCommandEncoder* encoder,
                                                               uint32_t index);
// 16-bit indices when the format word's low 16 bits are 0x11, else 32-bit.
VkIndexType QYVulkanIndexTypeForFormat(uint32_t indexFormat);
// Retains the buffer; binds at offset 0 with the index type of the format word.
void QYVulkanRenderCommandEncoderBindIndexBuffer(QYVulkanRenderCommandEncoder* encoder, QYVkBuffer* buffer,
                                                 uint32_t indexFormat);
// Retains the buffer; binding 0 at offset 0.
void QYVulkanRenderCommandEncoderBindVertexBuffer(QYVulkanRenderCommandEncoder* encoder, QYVkBuffer* buffer);
void QYVulkanRenderCommandEncoderDraw(QYVulkanRenderCommandEncoder* encoder, uint32_t firstVertex,
                                      uint32_t vertexCount);
void QYVulkanRenderCommandEncoderDrawIndexed(QYVulkanRenderCommandEncoder* encoder, uint32_t firstIndex,
                                             uint32_t indexCount, int32_t vertexOffset);
