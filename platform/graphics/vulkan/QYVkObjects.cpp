// The wrapper classes and their finalizers, the device wrapper's memory-type search and mapping,
// and the creation of buffers, images and image views with their memory.
#include "platform/graphics/vulkan/QYVkObjects.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZClass.h"
#include "runtime/KZDiagnostics.h"

namespace {

// One lazy class slot per wrapper type. Each QYVk...Class function passes its own slot to
// wrapperClass, so every request for a given wrapper goes through the same slot.
KZLazyClass deviceClass;
KZLazyClass bufferClass;
KZLazyClass imageClass;
KZLazyClass imageViewClass;
KZLazyClass samplerClass;
KZLazyClass framebufferClass;
KZLazyClass renderPassClass;
KZLazyClass shaderStagesClass;
KZLazyClass swapchainClass;

// Builds a definition that derives from KZObjectClass, allows no subclasses and carries the given
// finalizer, then hands it to KZGetLazyClass together with the slot.
KZClass* wrapperClass(KZLazyClass* lazy, const char* name, uint32_t size, KZFinalizeFunction finalize) {
    const KZClassDefinition definition{name,    KZObjectClass, size,   KZClassNoSubclasses,
                                       nullptr, finalize,      nullptr};
    return KZGetLazyClass(lazy, definition);
}

// A null device gives VK_NULL_HANDLE. This lets the finalizers pass a handle even for a wrapper
// whose init retained no device.
VkDevice handleOf(QYVkDevice* device) {
    return device != nullptr ? device->device : VK_NULL_HANDLE;
}

// Shared by every wrapper init. The device retained here is the reference that each wrapper's
// finalizer releases last. If KZInit yields null, nothing is retained.
template <typename Wrapper>
Wrapper* initWithDevice(void* object, QYVkDevice* device) {
    auto* wrapper = static_cast<Wrapper*>(KZInit(object));
    if (wrapper == nullptr) return nullptr;
    wrapper->device = static_cast<QYVkDevice*>(KZRetain(device));
    return wrapper;
}

// The reinterpret_cast assumes the graphics device is a QYVulkanGraphicsDevice; no check is made.
QYVkDevice* vkDeviceOf(QYGraphicsDevice* graphicsDevice) {
    return QYVulkanGraphicsDeviceGetVkDevice(reinterpret_cast<QYVulkanGraphicsDevice*>(graphicsDevice));
}

// Destroys the VkDevice and clears the handle, so a second run destroys nothing. This finalizer
// releases no other object.
void finalizeDevice(void* object) {
    auto* device = static_cast<QYVkDevice*>(object);
    if (device->device != VK_NULL_HANDLE) vkDestroyDevice(device->device, nullptr);
    device->device = VK_NULL_HANDLE;
}

// The VkBuffer is destroyed before its memory is freed. The device reference is released last
// because handleOf still needs it for both calls.
void finalizeBuffer(void* object) {
    auto* buffer = static_cast<QYVkBuffer*>(object);
    if (buffer->buffer != VK_NULL_HANDLE) vkDestroyBuffer(handleOf(buffer->device), buffer->buffer, nullptr);
    QYVulkanMemoryAllocationFree(handleOf(buffer->device), &buffer->allocation);
    buffer->device = static_cast<QYVkDevice*>(KZRelease(buffer->device));
}

// The VkImage is destroyed only when ownsImage is set. The memory allocation is handed to
// QYVulkanMemoryAllocationFree whether or not the image is owned.
void finalizeImage(void* object) {
    auto* image = static_cast<QYVkImage*>(object);
    if (image->ownsImage && image->image != VK_NULL_HANDLE)
        vkDestroyImage(handleOf(image->device), image->image, nullptr);
    QYVulkanMemoryAllocationFree(handleOf(image->device), &image->allocation);
    image->device = static_cast<QYVkDevice*>(KZRelease(image->device));
}

// The view handle is destroyed before the image it views is released, and the device is released
// after both.
void finalizeImageView(void* object) {
    auto* view = static_cast<QYVkImageView*>(object);
    if (view->view != VK_NULL_HANDLE) vkDestroyImageView(handleOf(view->device), view->view, nullptr);
    view->image = static_cast<QYVkImage*>(KZRelease(view->image));
    view->device = static_cast<QYVkDevice*>(KZRelease(view->device));
}

void finalizeSampler(void* object) {
    auto* sampler = static_cast<QYVkSampler*>(object);
    if (sampler->sampler != VK_NULL_HANDLE)
        vkDestroySampler(handleOf(sampler->device), sampler->sampler, nullptr);
    sampler->device = static_cast<QYVkDevice*>(KZRelease(sampler->device));
}

void finalizeFramebuffer(void* object) {
    auto* framebuffer = static_cast<QYVkFramebuffer*>(object);
    if (framebuffer->framebuffer != VK_NULL_HANDLE)
        vkDestroyFramebuffer(handleOf(framebuffer->device), framebuffer->framebuffer, nullptr);
    framebuffer->device = static_cast<QYVkDevice*>(KZRelease(framebuffer->device));
}

// After the render pass handle goes, the pass drops its references in a fixed order: the
// framebuffer, each attachment view, the swapchain, and the device last.
void finalizeRenderPass(void* object) {
    auto* pass = static_cast<QYVkRenderPass*>(object);
    if (pass->renderPass != VK_NULL_HANDLE)
        vkDestroyRenderPass(handleOf(pass->device), pass->renderPass, nullptr);
    pass->framebuffer = static_cast<QYVkFramebuffer*>(KZRelease(pass->framebuffer));
    for (QYVkImageView*& attachment : pass->attachments)
        attachment = static_cast<QYVkImageView*>(KZRelease(attachment));
    pass->swapchain = static_cast<QYVkSwapchain*>(KZRelease(pass->swapchain));
    pass->device = static_cast<QYVkDevice*>(KZRelease(pass->device));
}

// Walks every entry of stages, not only the first stageCount, and skips entries whose module is
// null.
void finalizeShaderStages(void* object) {
    auto* stages = static_cast<QYVkShaderStages*>(object);
    for (VkPipelineShaderStageCreateInfo& stage : stages->stages)
        if (stage.module != VK_NULL_HANDLE)
            vkDestroyShaderModule(handleOf(stages->device), stage.module, nullptr);
    stages->device = static_cast<QYVkDevice*>(KZRelease(stages->device));
}

// The image wrappers are released before the swapchain that owns them is destroyed. The acquire
// semaphore is destroyed after the swapchain, and the device reference goes last.
void finalizeSwapchain(void* object) {
    auto* swapchain = static_cast<QYVkSwapchain*>(object);
    for (QYVkImage*& image : swapchain->images)
        image = static_cast<QYVkImage*>(KZRelease(image));
    if (swapchain->swapchain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(handleOf(swapchain->device), swapchain->swapchain, nullptr);
    if (swapchain->acquireSemaphore != VK_NULL_HANDLE)
        vkDestroySemaphore(handleOf(swapchain->device), swapchain->acquireSemaphore, nullptr);
    swapchain->device = static_cast<QYVkDevice*>(KZRelease(swapchain->device));
}

// The two passes of the memory-type search over the types that the mask allows.
bool findMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t allowed, uint32_t flags,
                    uint32_t* outIndex) {
    // First pass: among the types whose bit is set in allowed, the lowest index whose flags equal
    // the request exactly wins. Example: a request for HOST_VISIBLE|HOST_COHERENT skips a type
    // that also has HOST_CACHED.
    for (uint32_t i = 0; i < properties.memoryTypeCount; i++) {
        // Bit i of allowed permits type i. UINT32_MAX permits every type; a requirements mask
        // restricts the search to the types the resource accepts.
        if ((allowed & (1u << i)) != 0 && properties.memoryTypes[i].propertyFlags == flags) {
            *outIndex = i;
            return true;
        }
    }
    // Second pass: a type with extra flags is accepted. In the example above, the HOST_CACHED type
    // is taken when no exact match was found.
    for (uint32_t i = 0; i < properties.memoryTypeCount; i++) {
        if ((allowed & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & flags) == flags) {
            *outIndex = i;
            return true;
        }
    }
    // On failure outIndex is left as the caller set it.
    return false;
}

// From the ladder that serves the requirements, or dedicated memory reserved against the budget.
VkResult allocateMemory(QYGraphicsDevice* graphicsDevice, QYVkDevice* device, uint32_t memoryType,
                        uint32_t propertyFlags, const VkMemoryRequirements& requirements, uint64_t size,
                        uint32_t alignmentFlags, QYVulkanMemoryAllocation* allocation) {
    // First asks the graphics device for a suballocator that fits the type, flags, requirements
    // and alignment. Any nonzero result from the allocator becomes VK_ERROR_OUT_OF_DEVICE_MEMORY,
    // so the caller never sees the allocator's own code.
    QYVulkanDeviceMemoryAllocator* allocator =
        QYVulkanGraphicsDeviceFindAllocator(reinterpret_cast<QYVulkanGraphicsDevice*>(graphicsDevice),
                                            memoryType, propertyFlags, &requirements, alignmentFlags);
    if (allocator != nullptr) {
        return QYVulkanDeviceMemoryAllocatorAllocate(allocator, size, &requirements, allocation) == 0
                   ? VK_SUCCESS
                   : VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    // Without a suballocator, requirements.size is reserved against the video memory budget before
    // a dedicated VkDeviceMemory is allocated.
    QYGraphicsDeviceReserveVideoMemory(graphicsDevice, requirements.size);
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // Dedicated memory is sized by the requirements. The caller's size is kept separately in
    // requestedSize, which may be smaller.
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = memoryType;
    const VkResult result = vkAllocateMemory(device->device, &info, nullptr, &allocation->memory);
    if (result != VK_SUCCESS) return result;
    // A null allocator marks the allocation as dedicated. QYVkDeviceMapMemory and
    // QYVkDeviceUnmapMemory use this to decide whether to map and unmap it themselves.
    allocation->allocator = nullptr;
    // The allocation owns the whole memory object, so it starts at offset 0.
    allocation->offset = 0;
    allocation->propertyFlags = propertyFlags;
    allocation->allocatedSize = requirements.size;
    allocation->requestedSize = size;
    return VK_SUCCESS;
}

} // namespace

// Each class getter below differs only in the slot, the name, the size and the finalizer.
KZClass* QYVkDeviceClass() {
    return wrapperClass(&deviceClass, "QYVkDevice", sizeof(QYVkDevice), finalizeDevice);
}

KZClass* QYVkBufferClass() {
    return wrapperClass(&bufferClass, "QYVkBuffer", sizeof(QYVkBuffer), finalizeBuffer);
}

KZClass* QYVkImageClass() {
    return wrapperClass(&imageClass, "QYVkImage", sizeof(QYVkImage), finalizeImage);
}

KZClass* QYVkImageViewClass() {
    return wrapperClass(&imageViewClass, "QYVkImageView", sizeof(QYVkImageView), finalizeImageView);
}

KZClass* QYVkSamplerClass() {
    return wrapperClass(&samplerClass, "QYVkSampler", sizeof(QYVkSampler), finalizeSampler);
}

KZClass* QYVkFramebufferClass() {
    return wrapperClass(&framebufferClass, "QYVkFramebuffer", sizeof(QYVkFramebuffer), finalizeFramebuffer);
}

KZClass* QYVkRenderPassClass() {
    return wrapperClass(&renderPassClass, "QYVkRenderPass", sizeof(QYVkRenderPass), finalizeRenderPass);
}

KZClass* QYVkShaderStagesClass() {
    return wrapperClass(&shaderStagesClass, "QYVkShaderStages", sizeof(QYVkShaderStages),
                        finalizeShaderStages);
}

KZClass* QYVkSwapchainClass() {
    return wrapperClass(&swapchainClass, "QYVkSwapchain", sizeof(QYVkSwapchain), finalizeSwapchain);
}

// Only the instance and the unset queue families are recorded here. The VkDevice handle and the
// memory properties that the memory-type search reads are not filled in by this init.
QYVkDevice* QYVkDeviceInit(void* object, VkInstance instance) {
    auto* device = static_cast<QYVkDevice*>(KZInit(object));
    if (device == nullptr) return nullptr;
    device->instance = instance;
    device->graphicsQueueFamily = QYVulkanQueueFamilyUnset;
    device->presentQueueFamily = QYVulkanQueueFamilyUnset;
    device->transferQueueFamily = QYVulkanQueueFamilyUnset;
    return device;
}

// Searches every memory type. If none fits, a fatal report is issued and 0 is returned anyway, so
// a caller cannot tell this from a real index 0.
uint32_t QYVkDeviceFindMemoryType(QYVkDevice* device, uint32_t propertyFlags) {
    uint32_t index = 0;
    if (findMemoryType(device->memoryProperties, UINT32_MAX, propertyFlags, &index)) return index;
    QYReport(QYReportLevelFatal, 4905, 0, "No memory type meets the required properties 0x%x.",
             propertyFlags);
    return 0;
}

// Unlike QYVkDeviceFindMemoryType, this searches only the types in the requirements'
// memoryTypeBits and reports nothing on failure.
bool QYVkDeviceFindMemoryTypeForRequirements(QYVkDevice* device, const VkMemoryRequirements* requirements,
                                             uint32_t propertyFlags, uint32_t* outIndex) {
    return findMemoryType(device->memoryProperties, requirements->memoryTypeBits, propertyFlags, outIndex);
}

// Suballocated memory answers the mapped pointer already stored in the allocation, without calling
// vkMapMemory. Dedicated memory is mapped over its whole allocatedSize and the pointer is stored
// for the unmap.
void* QYVkDeviceMapMemory(QYVkDevice* device, QYVulkanMemoryAllocation* allocation) {
    if (allocation->allocator != nullptr) return allocation->mapped;
    const VkResult result = vkMapMemory(device->device, allocation->memory, allocation->offset,
                                        allocation->allocatedSize, 0, &allocation->mapped);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4803, 0, "Failed to map device memory. (error %d)", result);
        allocation->mapped = nullptr;
        return nullptr;
    }
    return allocation->mapped;
}

void QYVkDeviceUnmapMemory(QYVkDevice* device, QYVulkanMemoryAllocation* allocation) {
    // Memory that is not host-coherent is flushed over its whole allocatedSize so that host writes
    // reach the device. This happens for suballocated and dedicated memory alike, and a failure is
    // only a warning.
    if ((allocation->propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = allocation->memory;
        range.offset = allocation->offset;
        range.size = allocation->allocatedSize;
        const VkResult result = vkFlushMappedMemoryRanges(device->device, 1, &range);
        if (result != VK_SUCCESS)
            QYReport(QYReportLevelWarning, 4804, 0,
                     "Failed to flush the mapped device memory range. (error %d)", result);
    }
    // Only dedicated mappings are unmapped. Suballocated memory keeps its mapping, and its mapped
    // pointer is left as it was.
    if (allocation->allocator == nullptr && allocation->mapped != nullptr) {
        vkUnmapMemory(device->device, allocation->memory);
        allocation->mapped = nullptr;
    }
}

// With usageFlags 0 the wrapper is returned holding a device but no VkBuffer or memory. Otherwise
// the VkBuffer covers size + extraSize; for example, size 1000 with extraSize 24 gives a 1024-byte
// buffer whose requestedSize is 1000.
QYVkBuffer* QYVkBufferInit(void* object, QYGraphicsDevice* graphicsDevice, uint32_t usageFlags,
                           uint32_t propertyFlags, uint64_t size, uint64_t extraSize,
                           uint32_t alignmentFlags) {
    auto* buffer = initWithDevice<QYVkBuffer>(object, vkDeviceOf(graphicsDevice));
    if (buffer == nullptr) return nullptr;
    if (usageFlags == 0) return buffer;
    QYVkDevice* device = buffer->device;

    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size + extraSize;
    info.usage = usageFlags;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(device->device, &info, nullptr, &buffer->buffer);
    // capacity records the full created size, including extraSize. QYVkBufferSetSize checks new
    // sizes against it.
    buffer->capacity = info.size;
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4915, 0, "Failed to create a VkBuffer. (error %d)", result);
        // Every failure path releases the wrapper, and finalizeBuffer then tears down whatever was
        // already created.
        KZRelease(buffer);
        return nullptr;
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device->device, buffer->buffer, &requirements);
    uint32_t memoryType = 0;
    if (!QYVkDeviceFindMemoryTypeForRequirements(device, &requirements, propertyFlags, &memoryType)) {
        QYReport(QYReportLevelError, 4916, 0, "QYVkBuffer: No matching memory requirements.");
        KZRelease(buffer);
        return nullptr;
    }
    // The memory amount follows the requirements of the whole buffer, while size alone is passed
    // through as the allocation's requestedSize.
    result = allocateMemory(graphicsDevice, device, memoryType, propertyFlags, requirements, size,
                            alignmentFlags, &buffer->allocation);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4917, 0, "Failed to allocate memory for a buffer. (error %d)", result);
        KZRelease(buffer);
        return nullptr;
    }
    result = vkBindBufferMemory(device->device, buffer->buffer, buffer->allocation.memory,
                                buffer->allocation.offset);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4918, 0, "Failed to bind memory to a buffer. (error %d)", result);
        KZRelease(buffer);
        return nullptr;
    }
    return buffer;
}

// Only requestedSize changes. For example, with capacity 1024 and allocatedSize 1280, a request
// for 1100 is refused, while 1000 is accepted.
bool QYVkBufferSetSize(QYVkBuffer* buffer, uint64_t size) {
    // The memory may be larger than the VkBuffer, which only covers what it was created with.
    if (size > buffer->allocation.allocatedSize || size > buffer->capacity) return false;
    buffer->allocation.requestedSize = size;
    return true;
}

// The image's properties are stored before creation, so every failure path leaves the wrapper's
// description filled in. ownsImage is set so the finalizer destroys the VkImage.
QYVkImage* QYVkImageInit(void* object, QYGraphicsDevice* graphicsDevice, uint32_t imageType,
                         uint32_t usageFlags, uint32_t initialLayout, uint32_t format,
                         const uint32_t extent[3], uint32_t arrayLayers, uint32_t mipLevels, uint32_t samples,
                         uint32_t propertyFlags, bool keepStagingBuffer) {
    auto* image = initWithDevice<QYVkImage>(object, vkDeviceOf(graphicsDevice));
    if (image == nullptr) return nullptr;
    QYVkDevice* device = image->device;
    image->imageType = imageType;
    image->currentLayout = initialLayout;
    image->format = format;
    image->width = extent[0];
    image->height = extent[1];
    image->depth = extent[2];
    image->arrayLayers = arrayLayers;
    image->mipLevels = mipLevels;
    image->samples = samples;
    image->ownsImage = 1;
    image->keepStagingBuffer = keepStagingBuffer ? 1 : 0;

    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = static_cast<VkImageType>(imageType);
    info.format = static_cast<VkFormat>(format);
    info.extent = VkExtent3D{extent[0], extent[1], extent[2]};
    info.mipLevels = mipLevels;
    info.arrayLayers = arrayLayers;
    info.samples = static_cast<VkSampleCountFlagBits>(samples);
    // Images are always created with optimal tiling; the caller cannot choose linear tiling here.
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usageFlags;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = static_cast<VkImageLayout>(initialLayout);
    VkResult result = vkCreateImage(device->device, &info, nullptr, &image->image);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4910, 0, "Failed to create a VkImage. (error %d)", result);
        KZRelease(image);
        return nullptr;
    }
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device->device, image->image, &requirements);
    uint32_t memoryType = 0;
    if (!QYVkDeviceFindMemoryTypeForRequirements(device, &requirements, propertyFlags, &memoryType)) {
        QYReport(QYReportLevelError, 4911, 0, "Failed to get the memory type for an image.");
        KZRelease(image);
        return nullptr;
    }
    // Images pass their full requirement size as the requested size and ask for
    // buffer-image-granularity alignment.
    result = allocateMemory(graphicsDevice, device, memoryType, propertyFlags, requirements,
                            requirements.size, QYVulkanAlignBufferImageGranularity, &image->allocation);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4912, 0, "Failed to allocate memory for an image. (error %d)", result);
        KZRelease(image);
        return nullptr;
    }
    result =
        vkBindImageMemory(device->device, image->image, image->allocation.memory, image->allocation.offset);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4913, 0, "Failed to bind memory to an image. (error %d)", result);
        KZRelease(image);
        return nullptr;
    }
    return image;
}

// No VkImage is created here, and all other properties are left to the caller. ownsImage is still
// set to 1, so finalizeImage destroys whatever image handle is later stored in the wrapper.
QYVkImage* QYVkImageInitWrapping(void* object, QYGraphicsDevice* graphicsDevice) {
    auto* image = initWithDevice<QYVkImage>(object, vkDeviceOf(graphicsDevice));
    if (image == nullptr) return nullptr;
    image->arrayLayers = 1;
    image->samples = 1;
    image->ownsImage = 1;
    return image;
}

// Nothing is recorded when the tracked layout already equals newLayout. The barrier covers every
// mip level but only array layer 0.
void QYVkImageTransition(QYVkImage* image, VkCommandBuffer commandBuffer, uint32_t aspectMask,
                         uint32_t newLayout, uint32_t sourceStages, uint32_t sourceAccess,
                         uint32_t destinationStages, uint32_t destinationAccess) {
    if (image->currentLayout == newLayout) return;
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = destinationAccess;
    barrier.oldLayout = static_cast<VkImageLayout>(image->currentLayout);
    barrier.newLayout = static_cast<VkImageLayout>(newLayout);
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->image;
    barrier.subresourceRange = VkImageSubresourceRange{aspectMask, 0, image->mipLevels, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, sourceStages, destinationStages, 0, 0, nullptr, 0, nullptr, 1,
                         &barrier);
    // The layout is updated when the barrier is recorded, not when it executes. Later transitions
    // build on this value, so they must be recorded in the same order as they execute.
    image->currentLayout = newLayout;
}

// The view retains the image, which keeps the VkImage alive at least as long as the view.
QYVkImageView* QYVkImageViewInit(void* object, QYVkImage* image, uint32_t aspectMask, uint32_t flags) {
    KZ_REQUIRE(image);
    auto* view = initWithDevice<QYVkImageView>(object, image->device);
    if (view == nullptr) return nullptr;
    view->image = static_cast<QYVkImage*>(KZRetain(image));

    VkImageViewType viewType = VK_IMAGE_VIEW_TYPE_2D;
    uint32_t baseLayer = 0;
    uint32_t layerCount = 1;
    // Flags are checked in order. Cube gives six layers from layer 0. SingleLayer takes its base
    // layer from the low 16 bits, so SingleLayer|3 gives a 2D view of layer 3. Otherwise 1D and 3D
    // images get matching view types, and anything else is a one-layer 2D view.
    if ((flags & QYVkImageViewCube) != 0) {
        viewType = VK_IMAGE_VIEW_TYPE_CUBE;
        layerCount = 6;
    } else if ((flags & QYVkImageViewSingleLayer) != 0) {
        baseLayer = flags & 0xFFFF;
    } else if (image->imageType == VK_IMAGE_TYPE_1D) {
        viewType = VK_IMAGE_VIEW_TYPE_1D;
    } else if (image->imageType == VK_IMAGE_TYPE_3D) {
        viewType = VK_IMAGE_VIEW_TYPE_3D;
    }
    view->viewType = viewType;

    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image->image;
    info.viewType = viewType;
    info.format = static_cast<VkFormat>(image->format);
    info.components = VkComponentMapping{VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G,
                                         VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A};
    // An aspect mask of 0 falls back to the colour aspect. Every view covers all of the image's
    // mip levels.
    info.subresourceRange =
        VkImageSubresourceRange{aspectMask != 0 ? aspectMask : uint32_t{VK_IMAGE_ASPECT_COLOR_BIT}, 0,
                                image->mipLevels, baseLayer, layerCount};
    const VkResult result = vkCreateImageView(handleOf(view->device), &info, nullptr, &view->view);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4914, 0, "Failed to create a VkImageView. (error %d)", result);
        KZRelease(view);
        return nullptr;
    }
    return view;
}

// With an image this is a plain view with flags 0. Without one, it gives a wrapper on the device
// that holds no VkImageView.
QYVkImageView* QYVkImageViewInitSimple(void* object, QYVkDevice* device, QYVkImage* image,
                                       uint32_t aspectMask) {
    if (image != nullptr) return QYVkImageViewInit(object, image, aspectMask, 0);
    return initWithDevice<QYVkImageView>(object, device);
}

QYVkSampler* QYVkSamplerInit(void* object, QYVkDevice* device) {
    return initWithDevice<QYVkSampler>(object, device);
}

QYVkFramebuffer* QYVkFramebufferInit(void* object, QYVkDevice* device) {
    return initWithDevice<QYVkFramebuffer>(object, device);
}

QYVkRenderPass* QYVkRenderPassInit(void* object, QYVkDevice* device) {
    return initWithDevice<QYVkRenderPass>(object, device);
}

// stageCount starts at 2. The finalizer still walks every entry in stages regardless of this
// count.
QYVkShaderStages* QYVkShaderStagesInit(void* object, QYVkDevice* device) {
    auto* stages = initWithDevice<QYVkShaderStages>(object, device);
    if (stages != nullptr) stages->stageCount = 2;
    return stages;
}

QYVkSwapchain* QYVkSwapchainInit(void* object, QYVkDevice* device) {
    return initWithDevice<QYVkSwapchain>(object, device);
}

// A null swapchain counts as usable. Otherwise only a status of VK_SUCCESS or VK_SUBOPTIMAL_KHR
// does, so any other status, such as VK_ERROR_OUT_OF_DATE_KHR, makes it unusable.
bool QYVkSwapchainIsUsable(QYVkSwapchain* swapchain) {
    return swapchain == nullptr || swapchain->status == VK_SUCCESS || swapchain->status == VK_SUBOPTIMAL_KHR;
}
