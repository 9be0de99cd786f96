// The command encoder classes: init, the begin/end/submit/wait cycle with the retained list, the
// blit copy and barriers, and the render encoder's constant buffers, descriptor pools, binds and
// draws. Submissions reach the queue through the graphics device's queue lock.
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"

#include "platform/QYReport.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZGenericArray.h"

#include <atomic>

namespace {

// Each wait asks for at most this many nanoseconds (a tenth of a second) and loops on timeout, so
// waits have no overall limit.
constexpr uint64_t waitSlice = 100000000; // ns

KZLazyClass encoderClass;
KZLazyClass blitEncoderClass;
KZLazyClass renderEncoderClass;

// A missing device wrapper gives VK_NULL_HANDLE, which the init and finalizers use to skip Vulkan
// calls.
VkDevice handleOf(const QYVulkanCommandEncoder* encoder) {
    return encoder->vkDevice != nullptr ? encoder->vkDevice->device : VK_NULL_HANDLE;
}

// The submission counter is shared between Submit, which raises it, and GetSignal, which reads it,
// so every access goes through an atomic reference.
std::atomic_ref<uint64_t> counterOf(QYVulkanCommandEncoder* encoder) {
    return std::atomic_ref<uint64_t>(encoder->submissionCounter);
}

VkFence createFence(VkDevice device, VkResult* result) {
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Created signalled, so a wait on an encoder that has never submitted returns at once; the
    // finalizer relies on this for encoders that were made but never used.
    info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence fence = VK_NULL_HANDLE;
    *result = vkCreateFence(device, &info, nullptr, &fence);
    return *result == VK_SUCCESS ? fence : VK_NULL_HANDLE;
}

// Drops every entry of the kept-objects list; the count check avoids the call when the list is
// already empty.
void emptyRetained(QYVulkanCommandEncoder* encoder) {
    const int64_t count = KZArrayGetCount(encoder->retained);
    if (count > 0) KZArrayReplaceRangeWithCArray(encoder->retained, KZRange{0, count}, nullptr, 0);
}

void finalizeEncoder(void* object) {
    auto* encoder = static_cast<QYVulkanCommandEncoder*>(object);
    VkDevice device = handleOf(encoder);
    // The GPU may still run the last submission; its buffer, semaphore and retained objects must
    // outlive it.
    if (device != VK_NULL_HANDLE && encoder->fence != VK_NULL_HANDLE) QYVulkanCommandEncoderWait(encoder);
    // The kept objects are let go only after the wait above, and the command buffer is freed
    // before the pool it came from; the device wrapper is released last because every destroy call
    // above needs its handle.
    if (encoder->retained != nullptr) emptyRetained(encoder);
    encoder->retained = static_cast<KZArray*>(KZRelease(encoder->retained));
    if (device != VK_NULL_HANDLE) {
        if (encoder->commandBuffer != VK_NULL_HANDLE)
            vkFreeCommandBuffers(device, encoder->commandPool, 1, &encoder->commandBuffer);
        if (encoder->semaphore != VK_NULL_HANDLE) vkDestroySemaphore(device, encoder->semaphore, nullptr);
        if (encoder->commandPool != VK_NULL_HANDLE)
            vkDestroyCommandPool(device, encoder->commandPool, nullptr);
        if (encoder->fence != VK_NULL_HANDLE) vkDestroyFence(device, encoder->fence, nullptr);
    }
    // Cleared even without a device, leaving no stale handle in the object.
    encoder->commandBuffer = VK_NULL_HANDLE;
    encoder->semaphore = VK_NULL_HANDLE;
    encoder->commandPool = VK_NULL_HANDLE;
    encoder->fence = VK_NULL_HANDLE;
    encoder->vkDevice = static_cast<QYVkDevice*>(KZRelease(encoder->vkDevice));
}

// Runs before the base finalizer, which waits for the last submission first: the pools and
// buffers go only after that wait, so the render encoder waits here too.
void finalizeRenderEncoder(void* object) {
    auto* encoder = static_cast<QYVulkanRenderCommandEncoder*>(object);
    VkDevice device = handleOf(&encoder->base);
    // Without a VkDevice no descriptor pool or constant buffer could have been made with it.
    if (device == VK_NULL_HANDLE) return;
    if (encoder->base.fence != VK_NULL_HANDLE) QYVulkanCommandEncoderWait(&encoder->base);
    // Destroying each pool also frees the descriptor sets allocated from it; the slot is cleared
    // after.
    for (VkDescriptorPool& pool : encoder->descriptorPools) {
        if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, pool, nullptr);
        pool = VK_NULL_HANDLE;
    }
    for (QYVulkanConstantBuffer& constant : encoder->constantBuffers) {
        if (constant.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, constant.buffer, nullptr);
        constant.buffer = VK_NULL_HANDLE;
        // Memory is unmapped before it is freed, and each slot is reset to an empty allocation.
        if (constant.allocation.mapped != nullptr) vkUnmapMemory(device, constant.allocation.memory);
        if (constant.allocation.memory != VK_NULL_HANDLE)
            vkFreeMemory(device, constant.allocation.memory, nullptr);
        constant.allocation = QYVulkanMemoryAllocation{};
    }
}

QYVulkanCommandEncoder* failInit(QYVulkanCommandEncoder* encoder, uint32_t code, const char* format,
                                 VkResult result) {
    // The VkResult is passed as long to match the %lX in each caller's format; releasing the
    // encoder runs finalizeEncoder, which destroys whatever handles were created before the
    // failing step.
    QYReport(QYReportLevelError, code, 0, format, static_cast<long>(result));
    KZRelease(encoder);
    return nullptr;
}

// Guards the record calls: no encoder, or an encoder whose command buffer was never allocated,
// records nothing.
bool hasCommandBuffer(QYVulkanCommandEncoder* encoder) {
    return encoder != nullptr && encoder->commandBuffer != VK_NULL_HANDLE;
}

// Frees what a half-made constant buffer holds, leaving the slot empty for the next try.
void dropConstantBuffer(VkDevice device, QYVulkanConstantBuffer* constant) {
    // Called after each failing step of constant buffer setup; the handles made so far are freed,
    // so the next call for this index starts from scratch.
    if (constant->buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, constant->buffer, nullptr);
    if (constant->allocation.memory != VK_NULL_HANDLE)
        vkFreeMemory(device, constant->allocation.memory, nullptr);
    *constant = QYVulkanConstantBuffer{};
}

} // namespace

KZClass* QYVulkanCommandEncoderClass() {
    static const KZClassDefinition definition{
        "QYVulkanCommandEncoder", KZObjectClass, sizeof(QYVulkanCommandEncoder), 0, nullptr,
        finalizeEncoder,          nullptr};
    return KZGetLazyClass(&encoderClass, definition);
}

KZClass* QYVulkanBlitCommandEncoderClass() {
    static const KZClassDefinition definition{"QYVulkanBlitCommandEncoder",
                                              QYVulkanCommandEncoderClass,
                                              sizeof(QYVulkanBlitCommandEncoder),
                                              KZClassNoSubclasses,
                                              nullptr,
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&blitEncoderClass, definition);
}

KZClass* QYVulkanRenderCommandEncoderClass() {
    static const KZClassDefinition definition{"QYVulkanRenderCommandEncoder",
                                              QYVulkanCommandEncoderClass,
                                              sizeof(QYVulkanRenderCommandEncoder),
                                              KZClassNoSubclasses,
                                              nullptr,
                                              finalizeRenderEncoder,
                                              nullptr};
    return KZGetLazyClass(&renderEncoderClass, definition);
}

QYVulkanCommandEncoder* QYVulkanCommandEncoderInit(void* object, QYVulkanGraphicsDevice* graphicsDevice,
                                                   uint32_t queueFamily, uint32_t timeline) {
    // KZInit returning none ends init before any field is touched.
    auto* encoder = static_cast<QYVulkanCommandEncoder*>(KZInit(object));
    if (encoder == nullptr) return nullptr;
    // The graphics device is stored without being retained, unlike the device wrapper below.
    encoder->graphicsDevice = graphicsDevice;
    encoder->queueFamily = queueFamily;
    // Any value other than 1 is taken as 0, so timeline holds only 0 or 1; 1 makes the semaphore
    // below a timeline semaphore.
    encoder->timeline = timeline == 1 ? 1 : 0;
    encoder->vkDevice = static_cast<QYVkDevice*>(KZRetain(QYVulkanGraphicsDeviceGetVkDevice(graphicsDevice)));
    VkDevice device = handleOf(encoder);
    // No device wrapper, or one without a VkDevice, means nothing can be created; the release
    // finds every handle empty.
    if (device == VK_NULL_HANDLE) {
        KZRelease(encoder);
        return nullptr;
    }
    // Queue index 0 of the family is used.
    vkGetDeviceQueue(device, queueFamily, 0, &encoder->queue);

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = queueFamily;
    // The pool is made without flags; Begin resets the whole pool rather than the single buffer.
    VkResult result = vkCreateCommandPool(device, &poolInfo, nullptr, &encoder->commandPool);
    if (result != VK_SUCCESS)
        return failInit(encoder, 4820, "Failed to create a command pool. (error %lX)", result);

    VkCommandBufferAllocateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    bufferInfo.commandPool = encoder->commandPool;
    bufferInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    bufferInfo.commandBufferCount = 1;
    result = vkAllocateCommandBuffers(device, &bufferInfo, &encoder->commandBuffer);
    if (result != VK_SUCCESS) {
        // Cleared so the finalizer does not free a handle that was never allocated.
        encoder->commandBuffer = VK_NULL_HANDLE;
        return failInit(encoder, 4822, "Failed to create a command buffer. (error %lX)", result);
    }

    VkSemaphoreTypeCreateInfo typeInfo{};
    typeInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    typeInfo.semaphoreType = encoder->timeline != 0 ? VK_SEMAPHORE_TYPE_TIMELINE : VK_SEMAPHORE_TYPE_BINARY;
    typeInfo.initialValue = 0;
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    semaphoreInfo.pNext = &typeInfo;
    result = vkCreateSemaphore(device, &semaphoreInfo, nullptr, &encoder->semaphore);
    if (result != VK_SUCCESS)
        return failInit(encoder, 4827, "Failed to create a command buffer semaphore. (error %lX)", result);

    // On failure the fence stays VK_NULL_HANDLE and the release in failInit destroys the pool,
    // buffer and semaphore made before it.
    encoder->fence = createFence(device, &result);
    if (result != VK_SUCCESS)
        return failInit(encoder, 4829, "Failed to create a command buffer completion fence. (error %lX)",
                        result);

    // The kept-objects list is made last; finalizeEncoder checks it for none, so earlier failures
    // need no list.
    encoder->retained = KZArrayInitWithCArray(KZAlloc(KZMutableArrayClass(), 0), nullptr, 0);
    return encoder;
}

QYVulkanBlitCommandEncoder* QYVulkanBlitCommandEncoderInit(void* encoder,
                                                           QYVulkanGraphicsDevice* graphicsDevice) {
    QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(graphicsDevice);
    // Blit encoders use the transfer queue family and a timeline semaphore, so their submissions
    // can be waited on by value; family 0 for a missing wrapper only reaches the failure path in
    // Init.
    const uint32_t family = vkDevice != nullptr ? vkDevice->transferQueueFamily : 0;
    return reinterpret_cast<QYVulkanBlitCommandEncoder*>(
        QYVulkanCommandEncoderInit(encoder, graphicsDevice, family, 1));
}

QYVulkanRenderCommandEncoder* QYVulkanRenderCommandEncoderInit(void* encoder,
                                                               QYVulkanGraphicsDevice* graphicsDevice) {
    QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(graphicsDevice);
    // Render encoders use the graphics queue family and a binary semaphore, for which GetSignal
    // answers the value 0.
    const uint32_t family = vkDevice != nullptr ? vkDevice->graphicsQueueFamily : 0;
    return reinterpret_cast<QYVulkanRenderCommandEncoder*>(
        QYVulkanCommandEncoderInit(encoder, graphicsDevice, family, 0));
}

bool QYVulkanCommandEncoderBegin(QYVulkanCommandEncoder* encoder) {
    // The objects kept for the last recording are let go and the pool is reset with its resources
    // released; both are only valid once the previous submission has finished, which Begin does
    // not wait for.
    emptyRetained(encoder);
    VkResult result = vkResetCommandPool(handleOf(encoder), encoder->commandPool,
                                         VK_COMMAND_POOL_RESET_RELEASE_RESOURCES_BIT);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4821, 0, "Failed to reset the command pool. (error %d)", result);
        return false;
    }
    VkCommandBufferBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    result = vkBeginCommandBuffer(encoder->commandBuffer, &info);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4824, 0, "Failed to the begin the command buffer. (error %d)", result);
        return false;
    }
    return true;
}

bool QYVulkanCommandEncoderEnd(QYVulkanCommandEncoder* encoder) {
    const VkResult result = vkEndCommandBuffer(encoder->commandBuffer);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4825, 0, "Failed to the end the command buffer. (error %d)", result);
        return false;
    }
    return true;
}

bool QYVulkanCommandEncoderSubmit(QYVulkanCommandEncoder* encoder, const QYVulkanWaitList* waitList) {
    VkDevice device = handleOf(encoder);
    // fetch_add returns the old count, so a counter at 0 makes this submission signal 1 and leaves
    // the counter at 1; a submission never signals 0.
    const uint64_t signalValue = counterOf(encoder).fetch_add(1) + 1;
    uint32_t waitCount = waitList != nullptr ? waitList->count : 0;
    // At most four waits are passed on; further entries of the wait list are ignored.
    if (waitCount > 4) waitCount = 4;

    // The timeline values are read only for timeline semaphores, so the binary semaphore of a
    // render encoder uses the same submit info.
    VkTimelineSemaphoreSubmitInfo timelineInfo{};
    timelineInfo.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
    timelineInfo.waitSemaphoreValueCount = waitCount;
    timelineInfo.pWaitSemaphoreValues = waitCount > 0 ? waitList->values : nullptr;
    timelineInfo.signalSemaphoreValueCount = 1;
    timelineInfo.pSignalSemaphoreValues = &signalValue;
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.pNext = &timelineInfo;
    info.waitSemaphoreCount = waitCount;
    info.pWaitSemaphores = waitCount > 0 ? waitList->semaphores : nullptr;
    info.pWaitDstStageMask = waitCount > 0 ? waitList->stageMasks : nullptr;
    info.commandBufferCount = 1;
    info.pCommandBuffers = &encoder->commandBuffer;
    info.signalSemaphoreCount = 1;
    info.pSignalSemaphores = &encoder->semaphore;

    // The fence is reset just before submission so that Wait blocks until this submission
    // completes; the counter is taken back if the reset fails.
    VkResult result = vkResetFences(device, 1, &encoder->fence);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4829, 0,
                 "Failed to the reset a command buffer completion fence. (error %d)", result);
        counterOf(encoder).fetch_sub(1);
        return false;
    }
    result = QYVulkanGraphicsDeviceSubmit(encoder->graphicsDevice, encoder->queue, 1, &info, encoder->fence);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4826, 0, "Failed to the submit the command buffer. (error %d)", result);
        // Nothing will signal this value or the reset fence: waiters would hang on either. The
        // value is taken back and a signalled fence replaces the reset one.
        counterOf(encoder).fetch_sub(1);
        VkResult fenceResult = VK_SUCCESS;
        VkFence fence = createFence(device, &fenceResult);
        // If the replacement fence cannot be made, the reset one is kept.
        if (fence != VK_NULL_HANDLE) {
            vkDestroyFence(device, encoder->fence, nullptr);
            encoder->fence = fence;
        }
        return false;
    }
    return true;
}

void QYVulkanCommandEncoderWait(QYVulkanCommandEncoder* encoder) {
    // Loops in slices until the fence signals; any result other than a timeout, including an
    // error, ends the wait.
    while (vkWaitForFences(handleOf(encoder), 1, &encoder->fence, VK_TRUE, waitSlice) == VK_TIMEOUT) {
    }
}

void QYVulkanCommandEncoderWaitForValue(QYVulkanCommandEncoder* encoder, uint64_t value) {
    VkSemaphoreWaitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    info.semaphoreCount = 1;
    info.pSemaphores = &encoder->semaphore;
    info.pValues = &value;
    // Same slicing for a timeline value: returns once the semaphore reaches the value or the call
    // fails.
    while (vkWaitSemaphores(handleOf(encoder), &info, waitSlice) == VK_TIMEOUT) {
    }
}

bool QYVulkanCommandEncoderGetSignal(QYVulkanCommandEncoder* encoder, VkSemaphore* semaphore,
                                     uint64_t* value) {
    *semaphore = encoder->semaphore;
    // A binary semaphore carries no value, so the answer is 0 and always usable.
    if (encoder->timeline == 0) {
        *value = 0;
        return true;
    }
    *value = counterOf(encoder).load();
    // For a timeline the value is the latest submitted signal value; 0 means nothing was submitted
    // yet and the answer is false.
    return *value > 0;
}

VkCommandBuffer QYVulkanCommandEncoderGetCommandBuffer(QYVulkanCommandEncoder* encoder) {
    return encoder != nullptr ? encoder->commandBuffer : VK_NULL_HANDLE;
}

void QYVulkanCommandEncoderRetain(QYVulkanCommandEncoder* encoder, void* object) {
    // Each call appends one entry, even for an object already listed; the list is emptied by
    // Begin, ReleaseRetained and finalization.
    if (object != nullptr) KZArrayAppendObject(encoder->retained, object);
}

void QYVulkanCommandEncoderReleaseRetained(QYVulkanCommandEncoder* encoder) {
    emptyRetained(encoder);
}

void QYVulkanCommandEncoderBlitBuffer(QYVulkanCommandEncoder* encoder, QYVkBuffer* destination,
                                      QYVkBuffer* source) {
    // Nothing is recorded, and nothing kept, when either buffer or the command buffer is missing.
    if (!hasCommandBuffer(encoder) || destination == nullptr || source == nullptr) return;
    QYVulkanCommandEncoderRetain(encoder, destination);
    QYVulkanCommandEncoderRetain(encoder, source);
    // The source was written by the host, so host writes must be visible to the transfer read; the
    // destination needs no earlier access, only ordering before the transfer write.
    QYVulkanCommandEncoderBufferBarrier(encoder, source, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_WRITE_BIT,
                                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    QYVulkanCommandEncoderBufferBarrier(encoder, destination, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                                        VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkBufferCopy region{};
    // The copy covers the source's requested size from offset 0 of both buffers, so the
    // destination must be at least that large.
    region.size = source->allocation.requestedSize;
    vkCmdCopyBuffer(encoder->commandBuffer, source->buffer, destination->buffer, 1, &region);
    QYVulkanCommandEncoderBufferBarrier(encoder, destination, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                        VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                                        0);
}

void QYVulkanCommandEncoderBufferBarrier(QYVulkanCommandEncoder* encoder, QYVkBuffer* buffer,
                                         uint32_t sourceStages, uint32_t sourceAccess,
                                         uint32_t destinationStages, uint32_t destinationAccess) {
    if (!hasCommandBuffer(encoder) || buffer == nullptr) return;
    QYVulkanCommandEncoderRetain(encoder, buffer);
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    // Queue families are ignored, so no ownership moves between queues; the range is the requested
    // size from offset 0, not the whole allocation.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer->buffer;
    barrier.offset = 0;
    barrier.size = buffer->allocation.requestedSize;
    vkCmdPipelineBarrier(encoder->commandBuffer, sourceStages, destinationStages, 0, 0, nullptr, 1, &barrier,
                         0, nullptr);
}

// Every layer of the image, so that the six faces of a cube image change layout together; a 2D
// image has the one layer.
void QYVulkanCommandEncoderImageBarrier(QYVulkanCommandEncoder* encoder, QYVkImage* image,
                                        uint32_t aspectMask, uint32_t oldLayout, uint32_t newLayout,
                                        uint32_t sourceStages, uint32_t sourceAccess,
                                        uint32_t destinationStages, uint32_t destinationAccess) {
    if (!hasCommandBuffer(encoder) || image == nullptr) return;
    QYVulkanCommandEncoderRetain(encoder, image);
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = static_cast<VkImageLayout>(oldLayout);
    barrier.newLayout = static_cast<VkImageLayout>(newLayout);
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->image;
    barrier.subresourceRange.aspectMask = aspectMask;
    barrier.subresourceRange.baseMipLevel = 0;
    // Every mip level from 0; with arrayLayers 0 the layer count still becomes 1.
    barrier.subresourceRange.levelCount = VK_REMAINING_MIP_LEVELS;
    barrier.subresourceRange.baseArrayLayer = 0;
    barrier.subresourceRange.layerCount = image->arrayLayers > 0 ? image->arrayLayers : 1;
    vkCmdPipelineBarrier(encoder->commandBuffer, sourceStages, destinationStages, 0, 0, nullptr, 0, nullptr,
                         1, &barrier);
}

bool QYVulkanRenderCommandEncoderBegin(QYVulkanRenderCommandEncoder* encoder) {
    // The base Begin empties the kept list and resets the command pool before the descriptor pools
    // are reset.
    if (!QYVulkanCommandEncoderBegin(&encoder->base)) return false;
    VkDevice device = handleOf(&encoder->base);
    // Resetting returns every descriptor set allocated from a pool last frame; slots never created
    // are skipped, and the first failure stops the loop so later pools stay unreset.
    for (uint32_t i = 0; i < QYVulkanMaxDescriptorPoolsPerFrame; i++) {
        if (encoder->descriptorPools[i] == VK_NULL_HANDLE) continue;
        const VkResult result = vkResetDescriptorPool(device, encoder->descriptorPools[i], 0);
        if (result != VK_SUCCESS) {
            QYReport(QYReportLevelError, 4833, 0, "Failed to reset descriptor pool %d. (error %d)",
                     static_cast<int>(i), result);
            return false;
        }
    }
    return true;
}

QYVulkanConstantBuffer* QYVulkanRenderCommandEncoderGetConstantBuffer(QYVulkanRenderCommandEncoder* encoder,
                                                                      uint32_t index) {
    // Each index owns one fixed slot; an index past the array is a fatal report and answers none.
    if (index >= QYVulkanMaxConstantBuffersPerFrame) {
        QYReport(QYReportLevelFatal, 4834, 0,
                 "Out of constant buffer resources - increase QYVulkanMaxConstantBuffersPerFrame.");
        return nullptr;
    }
    QYVulkanConstantBuffer* constant = &encoder->constantBuffers[index];
    // A mapped slot is complete, since mapping is the last step; anything less was dropped by
    // dropConstantBuffer, so the build below restarts.
    if (constant->allocation.mapped != nullptr) return constant;
    QYVkDevice* vkDevice = encoder->base.vkDevice;
    VkDevice device = handleOf(&encoder->base);

    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = QYVulkanConstantBufferSize;
    // A uniform buffer of the fixed constant size, used by one queue family only.
    info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(device, &info, nullptr, &constant->buffer);
    if (result != VK_SUCCESS) {
        constant->buffer = VK_NULL_HANDLE;
        QYReport(QYReportLevelError, 4835, 0, "Failed to create a constant buffer. (error %d)", result);
        return nullptr;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, constant->buffer, &requirements);
    const uint32_t flags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    uint32_t memoryType = 0;
    if (!QYVkDeviceFindMemoryTypeForRequirements(vkDevice, &requirements, flags, &memoryType)) {
        QYReport(QYReportLevelError, 4836, 0, "Failed to get the memory type for a constant buffer.");
        dropConstantBuffer(device, constant);
        return nullptr;
    }
    VkMemoryAllocateInfo allocateInfo{};
    allocateInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The allocation takes the size the requirements ask for, which may exceed
    // QYVulkanConstantBufferSize, while the mapping below covers only that constant size from
    // offset 0.
    allocateInfo.allocationSize = requirements.size;
    allocateInfo.memoryTypeIndex = memoryType;
    result = vkAllocateMemory(device, &allocateInfo, nullptr, &constant->allocation.memory);
    if (result != VK_SUCCESS) {
        constant->allocation.memory = VK_NULL_HANDLE;
        QYReport(QYReportLevelError, 4837, 0, "Failed to allocate memory for a constant buffer. (error %d)",
                 result);
        dropConstantBuffer(device, constant);
        return nullptr;
    }
    // Recorded so the slot reads as host-visible, coherent memory of the constant size within an
    // allocation of requirements.size.
    constant->allocation.propertyFlags = flags;
    constant->allocation.requestedSize = QYVulkanConstantBufferSize;
    constant->allocation.allocatedSize = requirements.size;
    result = vkBindBufferMemory(device, constant->buffer, constant->allocation.memory, 0);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4838, 0, "Failed to bind memory to a constant buffer. (error %d)",
                 result);
        dropConstantBuffer(device, constant);
        return nullptr;
    }
    // Mapped once and left mapped; the stored pointer is what makes the early return above skip
    // the build.
    result = vkMapMemory(device, constant->allocation.memory, 0, QYVulkanConstantBufferSize, 0,
                         &constant->allocation.mapped);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4839, 0, "Failed to map memory for a constant buffer. (error %d)",
                 result);
        dropConstantBuffer(device, constant);
        return nullptr;
    }
    return constant;
}

VkDescriptorPool QYVulkanRenderCommandEncoderGetDescriptorPool(QYVulkanRenderCommandEncoder* encoder,
                                                               uint32_t index) {
    if (index >= QYVulkanMaxDescriptorPoolsPerFrame) {
        QYReport(QYReportLevelFatal, 4831, 0,
                 "Out of descriptor pools - increase QYVulkanMaxDescriptorPoolsPerFrame.");
        return VK_NULL_HANDLE;
    }
    if (encoder->descriptorPools[index] != VK_NULL_HANDLE) return encoder->descriptorPools[index];
    // Every pool holds QYVulkanDescriptorSetsPerPool sets and as many descriptors of each of the
    // three types, so a set may use one uniform buffer, one sampled image and one sampler on
    // average.
    const VkDescriptorPoolSize sizes[3] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, QYVulkanDescriptorSetsPerPool},
                                           {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, QYVulkanDescriptorSetsPerPool},
                                           {VK_DESCRIPTOR_TYPE_SAMPLER, QYVulkanDescriptorSetsPerPool}};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = QYVulkanDescriptorSetsPerPool;
    info.poolSizeCount = 3;
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult result = vkCreateDescriptorPool(handleOf(&encoder->base), &info, nullptr, &pool);
    // On failure the slot stays empty, so a later call for this index tries again.
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelFatal, 4832, 0, " Failed to create a descriptor pool. (error %d)", result);
        return VK_NULL_HANDLE;
    }
    encoder->descriptorPools[index] = pool;
    return pool;
}

VkIndexType QYVulkanIndexTypeForFormat(uint32_t indexFormat) {
    // Only the low 16 bits are compared, so higher flag bits do not change the choice; any format
    // other than QYVulkanIndexFormat16 gives 32-bit indices.
    return (indexFormat & 0xFFFF) == QYVulkanIndexFormat16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
}

void QYVulkanRenderCommandEncoderBindIndexBuffer(QYVulkanRenderCommandEncoder* encoder, QYVkBuffer* buffer,
                                                 uint32_t indexFormat) {
    if (!hasCommandBuffer(&encoder->base) || buffer == nullptr) return;
    QYVulkanCommandEncoderRetain(&encoder->base, buffer);
    // The index buffer binds from offset 0, and the buffer is added to the kept list first.
    vkCmdBindIndexBuffer(encoder->base.commandBuffer, buffer->buffer, 0,
                         QYVulkanIndexTypeForFormat(indexFormat));
}

void QYVulkanRenderCommandEncoderBindVertexBuffer(QYVulkanRenderCommandEncoder* encoder, QYVkBuffer* buffer) {
    if (!hasCommandBuffer(&encoder->base) || buffer == nullptr) return;
    QYVulkanCommandEncoderRetain(&encoder->base, buffer);
    const VkDeviceSize offset = 0;
    // Binds to vertex binding 0 at offset 0.
    vkCmdBindVertexBuffers(encoder->base.commandBuffer, 0, 1, &buffer->buffer, &offset);
}

void QYVulkanRenderCommandEncoderDraw(QYVulkanRenderCommandEncoder* encoder, uint32_t firstVertex,
                                      uint32_t vertexCount) {
    // Records one instance, starting at instance 0.
    vkCmdDraw(encoder->base.commandBuffer, vertexCount, 1, firstVertex, 0);
}

void QYVulkanRenderCommandEncoderDrawIndexed(QYVulkanRenderCommandEncoder* encoder, uint32_t firstIndex,
                                             uint32_t indexCount, int32_t vertexOffset) {
    // vertexOffset is added to each index read before the vertex is fetched; one instance is
    // drawn.
    vkCmdDrawIndexed(encoder->base.commandBuffer, indexCount, 1, firstIndex, vertexOffset, 0);
}
