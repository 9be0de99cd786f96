// The Vulkan texture's read-back (renderer slot 7): image A's level 0 is copied into a buffer of
// its own on the transfer queue and from there into the texture's CPU storage. Every object made
// for the copy is held by one record whose end releases them, on the error paths as well.
#include "platform/graphics/vulkan/QYVulkanTexture.h"

#include "platform/QYReport.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t fenceSlice = 100000000; // 100 ms

// What the copy makes, destroyed in reverse order of making whatever step it ended at.
class ReadbackObjects {
public:
    explicit ReadbackObjects(VkDevice device) : device_(device) {}
    // Each handle is released only if its step set it, so a record abandoned after any failed step
    // frees just what exists. The command buffer goes back to its pool before the pool is
    // destroyed, and the memory is unmapped before it is freed.
    ~ReadbackObjects() {
        if (mapped != nullptr) vkUnmapMemory(device_, memory);
        if (fence != VK_NULL_HANDLE) vkDestroyFence(device_, fence, nullptr);
        if (commandBuffer != VK_NULL_HANDLE) vkFreeCommandBuffers(device_, pool, 1, &commandBuffer);
        if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device_, pool, nullptr);
        if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, buffer, nullptr);
        if (memory != VK_NULL_HANDLE) vkFreeMemory(device_, memory, nullptr);
    }
    ReadbackObjects(const ReadbackObjects&) = delete;
    ReadbackObjects& operator=(const ReadbackObjects&) = delete;

    // createBuffer fills buffer and memory, beginCommands fills pool, commandBuffer and fence, and
    // the final map fills mapped; each stays null until its step sets it.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    void* mapped = nullptr;

private:
    // The device every handle was made on; the record releases the handles but not the device.
    VkDevice device_;
};

// Holds a resource's GPU lock for a scope. unlock releases it early and clears the pointer, so the
// destructor then does nothing and the lock is never released twice.
class GPULockHold {
public:
    explicit GPULockHold(QYGraphicsResource* resource) : resource_(resource) {
        QYGraphicsResourceLockForGPU(resource_);
    }
    ~GPULockHold() { unlock(); }
    GPULockHold(const GPULockHold&) = delete;
    GPULockHold& operator=(const GPULockHold&) = delete;

    void unlock() {
        if (resource_ != nullptr) QYGraphicsResourceUnlockGPU(resource_);
        resource_ = nullptr;
    }

private:
    QYGraphicsResource* resource_;
};

// Returns true and reports code with the Vulkan result when result is not VK_SUCCESS; e.g.
// VK_ERROR_OUT_OF_HOST_MEMORY (-1) is printed by %lX as FFFFFFFF.
bool failed(VkResult result, uint32_t code, const char* text) {
    if (result == VK_SUCCESS) return false;
    // The code is shown as the 32-bit word it is.
    QYReport(QYReportLevelError, code, 0, text, static_cast<unsigned long>(static_cast<uint32_t>(result)));
    return true;
}

// Makes the destination buffer with an allocation of its own. It reports and returns false at the
// first failing step, leaving whatever was already made in objects for its destructor.
bool createBuffer(QYVkDevice* device, uint64_t size, ReadbackObjects& objects) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (failed(vkCreateBuffer(device->device, &info, nullptr, &objects.buffer), 4926,
               "Failed to create a texture readback buffer. (error %lX)"))
        return false;
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device->device, objects.buffer, &requirements);
    uint32_t memoryType = 0;
    // Host-visible, coherent memory lets the CPU map the buffer after the fence and read it with
    // no cache invalidation.
    if (!QYVkDeviceFindMemoryTypeForRequirements(
            device, &requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
            &memoryType)) {
        QYReport(QYReportLevelError, 4927, 0, "Failed to get the memory type for a texture readback buffer.");
        return false;
    }
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The allocation follows the driver's requirements, which may exceed size; the buffer is bound
    // at offset 0.
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = memoryType;
    if (failed(vkAllocateMemory(device->device, &allocate, nullptr, &objects.memory), 4928,
               "Failed to allocate memory for a texture readback buffer. (error %lX)"))
        return false;
    return !failed(vkBindBufferMemory(device->device, objects.buffer, objects.memory, 0), 4929,
                   "Failed to bind memory to a texture readback buffer. (error %lX)");
}

// The pool must exist before its command buffer; the pool is on the transfer queue family, so the
// buffer may only be submitted to a queue of that family.
bool beginCommands(QYVkDevice* device, ReadbackObjects& objects) {
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = device->transferQueueFamily;
    if (failed(vkCreateCommandPool(device->device, &poolInfo, nullptr, &objects.pool), 4931,
               "Failed to create a command pool for texture readback. (error %lX)"))
        return false;
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = objects.pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    if (failed(vkAllocateCommandBuffers(device->device, &allocate, &objects.commandBuffer), 4932,
               "Failed to allocate a command buffer for texture readback. (error %lX)"))
        return false;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // No flags, so the fence starts unsignaled and the later wait returns only after this
    // submission signals it.
    if (failed(vkCreateFence(device->device, &fenceInfo, nullptr, &objects.fence), 4933,
               "Failed to create a fence for texture readback. (error %lX)"))
        return false;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    return !failed(vkBeginCommandBuffer(objects.commandBuffer, &begin), 4934,
                   "Failed to begin a texture readback command buffer. (error %lX)");
}

// Records one transition covering every mip level and array layer, with transfer stages on both
// sides. Queue family indices are ignored, so no ownership moves between queues.
void imageBarrier(VkCommandBuffer commandBuffer, QYVkImage* image, VkImageLayout oldLayout,
                  VkImageLayout newLayout, VkAccessFlags sourceAccess, VkAccessFlags destinationAccess) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->image;
    barrier.subresourceRange =
        VkImageSubresourceRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, image->mipLevels, 0, image->arrayLayers};
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

// Waits behind the device's blit submissions, so the copy sees every upload recorded before it.
bool submitAndWait(QYVulkanGraphicsDevice* device, VkQueue queue, ReadbackObjects& objects) {
    // waits holds matching arrays of semaphores, timeline values and stage masks; one count feeds
    // both structures, as timeline semaphores require the value count to equal the semaphore
    // count.
    QYVulkanWaitList waits{};
    QYVulkanGraphicsDeviceGetBlitSemaphores(device, &waits);
    VkTimelineSemaphoreSubmitInfo timeline{};
    timeline.sType = VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO;
    timeline.waitSemaphoreValueCount = waits.count;
    timeline.pWaitSemaphoreValues = waits.values;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.pNext = &timeline;
    submit.waitSemaphoreCount = waits.count;
    submit.pWaitSemaphores = waits.semaphores;
    submit.pWaitDstStageMask = waits.stageMasks;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &objects.commandBuffer;
    if (failed(QYVulkanGraphicsDeviceSubmit(device, queue, 1, &submit, objects.fence), 4936,
               "Failed to submit the texture readback command buffer. (error %lX)"))
        return false;
    VkDevice handle = QYVulkanGraphicsDeviceGetVkDevice(device)->device;
    // Waits in slices of fenceSlice; the loop ends on the first result other than VK_TIMEOUT.
    while (vkWaitForFences(handle, 1, &objects.fence, VK_TRUE, fenceSlice) == VK_TIMEOUT) {
    }
    return true;
}

} // namespace

// Returns true once image A's level 0 is in the texture's CPU storage, false on any failure, with
// each Vulkan failure reported under its own code. The GPU lock covers the checks and the
// recording, is dropped for the submit and wait, and is taken again to fill the storage.
bool QYVulkanTextureReadback(QYTexture* object, VkQueue transferQueue) {
    auto* texture = reinterpret_cast<QYVulkanTexture*>(object);
    QYGraphicsResource* resource = &object->base;
    auto* device = reinterpret_cast<QYVulkanGraphicsDevice*>(resource->device);
    QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(device);
    // Taken before the checks below so that their early returns release it through the destructor.
    GPULockHold lock(resource);
    QYVkImage* image = texture->imageA;
    if (image == nullptr || vkDevice == nullptr) return false;
    if (image->format != VK_FORMAT_R8G8B8A8_UNORM) {
        QYReport(QYReportLevelWarning, 4925, 0, "Pixel format not supported for copy to CPU texture.");
        return false;
    }
    const uint32_t width = image->width;
    const uint32_t height = image->height;
    // Four bytes per RGBA8 pixel. The 64-bit width keeps rowBytes * height out of 32-bit overflow:
    // 4096 x 4096 gives 16384 bytes per row and 67108864 in all.
    const uint64_t rowBytes = uint64_t{width} * 4;
    // Declared after lock, so on the early return below the Vulkan objects are released while the
    // GPU lock is still held.
    ReadbackObjects objects(vkDevice->device);
    if (!createBuffer(vkDevice, rowBytes * height, objects) || !beginCommands(vkDevice, objects))
        return false;

    // The image stays alive while the lock is out: the copy holds its own reference.
    KZRetain(image);
    // Vulkan does not allow UNDEFINED as a barrier's new layout, so an image that was never
    // transitioned is left in shader-read-only layout after the copy.
    const VkImageLayout restored = image->currentLayout == VK_IMAGE_LAYOUT_UNDEFINED
                                       ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                       : static_cast<VkImageLayout>(image->currentLayout);
    // Moves every level from the layout the image record reports to transfer-source, ordered after
    // earlier transfer writes.
    imageBarrier(objects.commandBuffer, image, static_cast<VkImageLayout>(image->currentLayout),
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                 VK_ACCESS_TRANSFER_READ_BIT);
    // Buffer offset, row length and image height stay 0, so layer 0 of level 0 lands tightly
    // packed at the buffer start: row r begins at r * rowBytes.
    VkBufferImageCopy copy{};
    copy.imageSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = VkExtent3D{width, height, 1};
    vkCmdCopyImageToBuffer(objects.commandBuffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           objects.buffer, 1, &copy);
    imageBarrier(objects.commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, restored,
                 VK_ACCESS_TRANSFER_READ_BIT, 0);
    // The recorded layout changes now, while the lock is held, although the commands run only
    // after the submit below.
    image->currentLayout = restored;
    // Released before the submit and the fence wait, so other users of the resource are not
    // blocked during the wait.
    lock.unlock();

    // Each step runs only if the one before succeeded; mapping comes after the wait so the CPU
    // reads finished data.
    const bool copied =
        !failed(vkEndCommandBuffer(objects.commandBuffer), 4935,
                "Failed to end the texture readback command buffer. (error %lX)") &&
        submitAndWait(device, transferQueue, objects) &&
        !failed(vkMapMemory(vkDevice->device, objects.memory, 0, VK_WHOLE_SIZE, 0, &objects.mapped), 4930,
                "Failed to map memory for a texture readback buffer. (error %lX)");
    // Reached on success and failure alike, once the wait has finished or a step has failed.
    KZRelease(image);
    if (!copied) return false;

    // A second hold for writing the storage; objects outlives it, so the mapping stays valid
    // through the row copies.
    const GPULockHold storageLock(resource);
    // Asks for RGBA8 storage of the image's size with no row padding; a failure in either call or
    // missing storage returns false.
    if (QYTextureSetFormatAndSize(object, QYPixelFormatRGBA8, width, height,
                                  object->flags | QYTextureStorageNoPadding) != 0 ||
        QYTextureAllocateStorage(object) != 0 || object->storage == nullptr)
        return false;
    const auto* source = static_cast<const uint8_t*>(objects.mapped);
    const QYImageRecord& base = object->baseImage;
    // Copies min(height, base.height) rows and min(rowBytes, rowPitch) bytes of each, so smaller
    // storage takes a cropped copy; e.g. width 100 gives rowBytes 400, and a rowPitch of 400 takes
    // whole rows.
    for (uint32_t row = 0; row < height && row < base.height; row++)
        std::memcpy(base.data + uint64_t{row} * base.rowPitch, source + row * rowBytes,
                    std::min<uint64_t>(rowBytes, base.rowPitch));
    // Only level 0 is read back; every stored mip level is zeroed across all layers.
    for (uint32_t level = 0; level < object->storedMipCount; level++) {
        const QYImageRecord& record = object->mipRecords[level];
        std::memset(record.data, 0, uint64_t{record.byteSize} * object->layerCount);
    }
    return true;
}
