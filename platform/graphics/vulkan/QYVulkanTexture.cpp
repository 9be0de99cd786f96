// The Vulkan texture's class, its commit with the image, view and sampler it builds, the upload of
// the CPU levels through a staging buffer on the device's blit encoder (with mipmaps made by
// blits when asked), adoption of render-target images, eviction, and the read-back to the CPU.
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "platform/graphics/vulkan/QYVulkanRenderTargetPrivate.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanConversion.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZInterface.h"

#include <algorithm>
#include <cstring>

namespace {

// The pixel-format bit that createSampler tests to pick a transparent rather than an opaque black
// border.
constexpr uint32_t pixelFormatHasAlpha = 0x80;
// Texture option bit 0 (the high half of the flags word): the back end fills the mip chain.
constexpr uint32_t generateMipmaps = QYTextureStorageGenerateMips;

// Filled once by KZGetLazyClass in QYVulkanTextureClass; every later call returns the same class.
KZLazyClass textureClass;

// The cast holds because the resource is the first member of the texture's base, as resourceOf
// shows.
QYVulkanTexture* asVulkan(QYGraphicsResource* resource) {
    return reinterpret_cast<QYVulkanTexture*>(resource);
}

QYGraphicsResource* resourceOf(QYVulkanTexture* texture) {
    return &texture->base.base;
}

QYVulkanGraphicsDevice* deviceOf(QYVulkanTexture* texture) {
    return reinterpret_cast<QYVulkanGraphicsDevice*>(texture->base.base.device);
}

QYVkDevice* vkDeviceOf(QYVulkanTexture* texture) {
    return QYVulkanGraphicsDeviceGetVkDevice(deviceOf(texture));
}

// The field takes KZRelease's result in place of the old pointer; callers such as
// QYVulkanTextureUpload test the field against null right after.
template <typename Object>
void releaseField(Object*& field) {
    field = static_cast<Object*>(KZRelease(field));
}

// Holds the texture's GPU lock for a scope. unlock may run early, as the asynchronous commit does
// before it submits its task; after that the destructor does nothing.
class GPULockHold {
public:
    explicit GPULockHold(QYVulkanTexture* texture) : resource_(resourceOf(texture)) {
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

// The device's blit lock with its open encoder (none when it could not begin).
class BlitHold {
public:
    // The device's blit lock is taken here whether or not an encoder comes back, so the destructor
    // always unlocks it.
    explicit BlitHold(QYVulkanGraphicsDevice* device)
        : device_(device), encoder_(QYVulkanGraphicsDeviceLockBlitCommandEncoder(device)) {}
    ~BlitHold() { QYVulkanGraphicsDeviceUnlockBlitCommandEncoder(device_); }
    BlitHold(const BlitHold&) = delete;
    BlitHold& operator=(const BlitHold&) = delete;

    // Callers get the generic encoder inside the blit encoder, or none, and must skip recording
    // when it is none.
    QYVulkanCommandEncoder* encoder() const { return encoder_ != nullptr ? &encoder_->base : nullptr; }

private:
    QYVulkanGraphicsDevice* device_;
    QYVulkanBlitCommandEncoder* encoder_;
};

// One barrier over the given levels and every layer of the image, so that the six faces of a
// cube change layout together.
// Layout transitions cover every aspect of the format: both of a combined depth-stencil one.
VkImageAspectFlags barrierAspectOf(uint32_t format) {
    // A depth-only format gives the depth aspect and a depth-stencil format gives both; any other
    // format falls back to colour.
    VkImageAspectFlags aspect = 0;
    if (QYVulkanFormatHasDepth(format)) aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (QYVulkanFormatHasStencil(format)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspect != 0 ? aspect : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT};
}

// The subresource range always starts at layer 0 and covers image->arrayLayers. This function does
// not change the image's tracked layout; the caller must keep currentLayout right.
void recordBarrier(VkCommandBuffer commandBuffer, QYVkImage* image, VkImageLayout oldLayout,
                   VkImageLayout newLayout, uint32_t baseLevel, uint32_t levelCount,
                   VkPipelineStageFlags sourceStages, VkAccessFlags sourceAccess,
                   VkPipelineStageFlags destinationStages, VkAccessFlags destinationAccess) {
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
        VkImageSubresourceRange{barrierAspectOf(image->format), baseLevel, levelCount, 0, image->arrayLayers};
    vkCmdPipelineBarrier(commandBuffer, sourceStages, destinationStages, 0, 0, nullptr, 0, nullptr, 1,
                         &barrier);
}

// Every level of the image from its current layout to the new one.
void transitionImage(VkCommandBuffer commandBuffer, QYVkImage* image, VkImageLayout newLayout,
                     VkPipelineStageFlags sourceStages, VkAccessFlags sourceAccess,
                     VkPipelineStageFlags destinationStages, VkAccessFlags destinationAccess) {
    // The old layout is the one last recorded on this image, and currentLayout moves forward when
    // the barrier is recorded, not when the GPU runs it. Every layout change must therefore go
    // through this image's record in the same order as the command buffer.
    recordBarrier(commandBuffer, image, static_cast<VkImageLayout>(image->currentLayout), newLayout, 0,
                  image->mipLevels, sourceStages, sourceAccess, destinationStages, destinationAccess);
    image->currentLayout = newLayout;
}

// A mip level halves the one above; 3 or less becomes 1, as the texture's storage does.
uint32_t halve(uint32_t size) {
    // For example, 10 gives 5, 5 gives 2, and 3, 2, 1 and 0 all give 1, so no level is ever
    // smaller than 1 × 1.
    return size <= 3 ? 1 : size / 2;
}

// The record of a stored level, or none for a level the storage does not hold.
const QYImageRecord* storedLevel(QYTexture* texture, uint32_t level) {
    // With no CPU storage, no level is stored. Levels 1 to storedMipCount map to mipRecords[level
    // - 1], so with 3 stored mips, level 3 is mipRecords[2] and level 4 is none.
    if (texture->storage == nullptr) return nullptr;
    if (level == 0) return &texture->baseImage;
    if (level > texture->storedMipCount || texture->mipRecords == nullptr) return nullptr;
    return &texture->mipRecords[level - 1];
}

// What image A must be for the texture as it now is.
struct ImageShape {
    // The fields are compared one by one against an existing image in imageMatches.
    VkFormat format;
    // firstLevel and levelCount come from QYTextureGetUsableMipLevels. width and height are the
    // size of firstLevel, not of the base level.
    uint32_t firstLevel;
    uint32_t levelCount;
    uint32_t width;
    uint32_t height;
    uint32_t layers;
};

// The size is derived by halving the base size once for each skipped level: a 100 × 60 base with
// firstLevel 2 gives 50 × 30, then 25 × 15. A stored record for that level replaces the derived
// size.
ImageShape wantedShape(QYVulkanTexture* texture) {
    QYTexture* base = &texture->base;
    ImageShape shape{};
    shape.format = QYVulkanPixelFormatToVkFormat(base->pixelFormat);
    QYTextureGetUsableMipLevels(base, &shape.firstLevel, &shape.levelCount);
    shape.layers = base->layerCount;
    shape.width = base->baseImage.width;
    shape.height = base->baseImage.height;
    for (uint32_t level = 1; level <= shape.firstLevel; level++) {
        shape.width = halve(shape.width);
        shape.height = halve(shape.height);
    }
    // A stored record's own size wins over the halved estimate.
    if (const QYImageRecord* record = storedLevel(base, shape.firstLevel)) {
        shape.width = record->width;
        shape.height = record->height;
    }
    return shape;
}

bool imageMatches(const QYVkImage* image, const ImageShape& shape) {
    // A null image never matches, so the caller builds a new one.
    return image != nullptr && image->imageType == VK_IMAGE_TYPE_2D &&
           image->format == uint32_t(shape.format) && image->width == shape.width &&
           image->height == shape.height && image->arrayLayers == shape.layers &&
           image->mipLevels == shape.levelCount;
}

// The stored levels an upload copies: from the first usable one to the last stored one inside
// the image, each with its bytes for all layers.
template <typename Visit>
void forEachUploadedLevel(QYVulkanTexture* texture, const ImageShape& shape, Visit visit) {
    // Levels are packed back to back in the staging memory. For example, two levels of 64 bytes
    // per layer with 6 layers sit at offsets 0 and 384.
    uint64_t offset = 0;
    for (uint32_t i = 0; i < shape.levelCount; i++) {
        const QYImageRecord* record = storedLevel(&texture->base, shape.firstLevel + i);
        // The walk stops at the first level that is not stored, so a gap ends the upload even if
        // later levels exist.
        if (record == nullptr) break;
        const uint64_t bytes = uint64_t{record->byteSize} * shape.layers;
        visit(i, *record, offset, bytes);
        offset += bytes;
    }
}

// This gives the same total as the copy in QYVulkanTextureCopyLevels, because both use
// forEachUploadedLevel.
uint64_t uploadedBytes(QYVulkanTexture* texture, const ImageShape& shape) {
    uint64_t total = 0;
    forEachUploadedLevel(texture, shape,
                         [&](uint32_t, const QYImageRecord&, uint64_t, uint64_t bytes) { total += bytes; });
    return total;
}

// Cube images must be cube-compatible for their cube view; the wrapper's image creation makes
// plain images, so a cube's image is made here with the same memory rules.
QYVkImage* createCubeImage(QYVulkanTexture* texture, uint32_t usage, const ImageShape& shape,
                           uint32_t propertyFlags) {
    QYGraphicsDevice* graphicsDevice = texture->base.base.device;
    const uint32_t extent[3] = {shape.width, shape.height, 1};
    // A plain wrapper with the shape recorded; its VkImage and memory are made below.
    auto* image = QYVkImageInitWrapping(KZAlloc(QYVkImageClass(), 0), graphicsDevice);
    // On every failure below, the report comes first, then the wrapper is released and none is
    // returned, so the caller sees only a fully bound image or none.
    if (image == nullptr) return nullptr;
    QYVkDevice* device = image->device;
    image->imageType = VK_IMAGE_TYPE_2D;
    image->currentLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    image->format = shape.format;
    image->width = extent[0];
    image->height = extent[1];
    image->depth = extent[2];
    image->arrayLayers = shape.layers;
    image->mipLevels = shape.levelCount;
    image->samples = VK_SAMPLE_COUNT_1_BIT;
    // Set so that QYVulkanTextureUpload will make a staging buffer for this image; it refuses to
    // upload when this flag is clear.
    image->keepStagingBuffer = 1;

    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    // The cube-compatible flag is the one difference from the wrapper's own image creation.
    info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = shape.format;
    info.extent = VkExtent3D{extent[0], extent[1], extent[2]};
    info.mipLevels = shape.levelCount;
    info.arrayLayers = shape.layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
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
    // When the device has a suballocator for this memory type, the image's memory comes from it.
    // Otherwise the size is reserved against the device's video memory and a dedicated allocation
    // is made with the same bookkeeping fields.
    QYVulkanDeviceMemoryAllocator* allocator = QYVulkanGraphicsDeviceFindAllocator(
        deviceOf(texture), memoryType, propertyFlags, &requirements, QYVulkanAlignBufferImageGranularity);
    if (allocator != nullptr) {
        // The allocator answers 0 on success; any other answer is treated as out of device memory.
        result = QYVulkanDeviceMemoryAllocatorAllocate(allocator, requirements.size, &requirements,
                                                       &image->allocation) == 0
                     ? VK_SUCCESS
                     : VK_ERROR_OUT_OF_DEVICE_MEMORY;
    } else {
        QYGraphicsDeviceReserveVideoMemory(graphicsDevice, static_cast<int64_t>(requirements.size));
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = memoryType;
        result = vkAllocateMemory(device->device, &allocate, nullptr, &image->allocation.memory);
        image->allocation.propertyFlags = propertyFlags;
        image->allocation.allocatedSize = requirements.size;
        image->allocation.requestedSize = requirements.size;
    }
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

// Every setting comes from the sampler key, plus the texture's LOD and compare fields, so two
// textures with the same key and the same fields can share one sampler.
VkSampler createSampler(QYVulkanTexture* texture, uint32_t key) {
    QYVkDevice* device = vkDeviceOf(texture);
    // Each axis repeats when its key bit is set and clamps to the edge otherwise.
    const auto address = [key](uint32_t bit) {
        return (key & bit) != 0 ? VK_SAMPLER_ADDRESS_MODE_REPEAT : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    };
    const bool baseOnly = (key & QYTextureBaseLevelOnly) != 0;
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = (key & QYTextureLinearMag) != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = (key & QYTextureLinearMin) != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = (key & QYTextureLinearMip) != 0 && !baseOnly ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                   : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = address(QYTextureRepeatU);
    info.addressModeV = address(QYTextureRepeatV);
    info.addressModeW = address(QYTextureRepeatW);
    // With base-only sampling, the bias and LOD clamps stay zero. A maxLod of 0 keeps sampling on
    // level 0.
    if (!baseOnly) {
        info.mipLodBias = texture->base.lodBias;
        info.minLod = texture->base.minLOD;
        info.maxLod = texture->base.maxLOD;
    }
    // The anisotropy field is stored as one less than the ratio. A field of 3 asks for 4, which is
    // then capped at the device limit.
    const uint32_t anisotropy = (key & QYTextureAnisotropyMask) >> 8;
    // The device enables anisotropic filtering only where the driver offers it.
    if (anisotropy != 0 && (key & QYTextureLinearMip) != 0 && !baseOnly &&
        device->features.samplerAnisotropy != VK_FALSE) {
        info.anisotropyEnable = VK_TRUE;
        info.maxAnisotropy = std::min(float(anisotropy + 1), device->properties.limits.maxSamplerAnisotropy);
    }
    if ((key & QYTextureCompare) != 0) {
        info.compareEnable = VK_TRUE;
        info.compareOp = QYVulkanCompareFunctionToVkCompareOp(texture->base.compareFunction);
    }
    // Formats with the alpha bit get a transparent border; all others get an opaque one.
    info.borderColor = (texture->base.pixelFormat & pixelFormatHasAlpha) != 0
                           ? VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK
                           : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    VkSampler sampler = VK_NULL_HANDLE;
    const VkResult result = vkCreateSampler(device->device, &info, nullptr, &sampler);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4921, 0, "Failed to create a texture sampler. (error %d)", result);
        return VK_NULL_HANDLE;
    }
    return sampler;
}

void releaseImages(QYVulkanTexture* texture) {
    // Each view is released before its image.
    releaseField(texture->viewA);
    releaseField(texture->imageA);
    releaseField(texture->viewB);
    releaseField(texture->imageB);
}

// Upload when the stamps still ask for it: an eviction since the commit cleared the commit stamp.
void uploadTask(void* target, void*) {
    // The texture arrives as the task's target. The GPU lock is held for the check and the upload,
    // so a commit or an eviction cannot interleave with them.
    auto* texture = static_cast<QYVulkanTexture*>(target);
    GPULockHold lock(texture);
    QYGraphicsResource* resource = resourceOf(texture);
    // The task also does nothing when a later write has moved the update stamp past the commit
    // stamp. In that case uploadPending stays set, and the next commit uploads the newer pixels.
    if (!texture->uploadPending || resource->commitStamp != resource->updateStamp) return;
    QYVulkanTextureUpload(texture);
    // A double-buffered texture marks the new image for a swap, which the next commit carries out.
    texture->swapPending = (resource->flags & QYGraphicsResourceDoubleBuffered) != 0;
    texture->uploadPending = 0;
}

// Steps of the GPU mipmap chain: level 0 from the staging buffer, each further level blitted
// from the one above, every level left shader-read-only.
void recordMipmapUpload(QYVulkanTexture* texture, VkCommandBuffer commandBuffer, const ImageShape& shape) {
    // The staging buffer must already hold level 0 at offset 0. Only that level is copied; every
    // other level is made on the GPU.
    QYVkImage* image = texture->imageA;
    QYVkDevice* device = vkDeviceOf(texture);
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(device->physicalDevice, shape.format, &properties);
    VkFilter filter = VK_FILTER_LINEAR;
    // Blitting with a linear filter needs this format feature. Without it the chain is still
    // built, but with nearest filtering and a warning.
    if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) == 0) {
        QYReport(QYReportLevelWarning, 4920, 0,
                 "Linear filtering not supported for generating mipmaps with pixel type %d",
                 int(texture->base.pixelFormat & 0x7F));
        filter = VK_FILTER_NEAREST;
    }
    transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                    VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    VkBufferImageCopy copy{};
    copy.imageSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, shape.layers};
    copy.imageExtent = VkExtent3D{shape.width, shape.height, 1};
    vkCmdCopyBufferToImage(commandBuffer, texture->stagingBuffer->buffer, image->image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    uint32_t width = shape.width;
    uint32_t height = shape.height;
    // For an 8 × 8 image with 4 levels, the blits go 8→4, 4→2 and 2→1. Each pass turns the source
    // level into a transfer source, blits it, and then makes it shader-readable.
    for (uint32_t level = 1; level < shape.levelCount; level++) {
        const uint32_t nextWidth = width > 3 ? width / 2 : 1;
        const uint32_t nextHeight = height > 3 ? height / 2 : 1;
        recordBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level - 1, 1, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_ACCESS_TRANSFER_READ_BIT);
        VkImageBlit blit{};
        blit.srcSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, shape.layers};
        blit.srcOffsets[1] = VkOffset3D{int32_t(width), int32_t(height), 1};
        blit.dstSubresource = VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, level, 0, shape.layers};
        blit.dstOffsets[1] = VkOffset3D{int32_t(nextWidth), int32_t(nextHeight), 1};
        vkCmdBlitImage(commandBuffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);
        recordBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, level - 1, 1, VK_PIPELINE_STAGE_TRANSFER_BIT,
                      VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
        width = nextWidth;
        height = nextHeight;
    }
    // The last level was only ever written, so it goes straight from transfer-destination to
    // shader-read. With one level, this is level 0 and the loop never runs.
    recordBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, shape.levelCount - 1, 1,
                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
    // The barriers in this function work level by level and do not update the tracked layout, so
    // it is set here to the state they leave every level in.
    image->currentLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

void recordLevelsUpload(QYVulkanTexture* texture, VkCommandBuffer commandBuffer, const ImageShape& shape) {
    QYVkImage* image = texture->imageA;
    transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_HOST_BIT,
                    VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    // At most 16 regions are recorded per upload.
    VkBufferImageCopy regions[16]{};
    uint32_t count = 0;
    forEachUploadedLevel(
        texture, shape, [&](uint32_t level, const QYImageRecord&, uint64_t offset, uint64_t) {
            // Levels past the array's capacity are skipped.
            if (count == std::size(regions)) return;
            VkBufferImageCopy& region = regions[count++];
            region.bufferOffset = offset;
            // Level here counts from the image's first level, which holds the texture's first
            // usable level, so it matches the image's own mip index.
            region.imageSubresource =
                VkImageSubresourceLayers{VK_IMAGE_ASPECT_COLOR_BIT, level, 0, shape.layers};
            // The level's own extent: a compressed level's record counts whole blocks.
            region.imageExtent =
                VkExtent3D{std::max(shape.width >> level, 1u), std::max(shape.height >> level, 1u), 1};
        });
    // When no level is stored, no copy is recorded, but the image still returns to shader-read.
    if (count != 0)
        vkCmdCopyBufferToImage(commandBuffer, texture->stagingBuffer->buffer, image->image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, count, regions);
    transitionImage(commandBuffer, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                    VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                    VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
}

void installInterfaces(KZClass* cls) {
    // Both discarding GPU data and eviction go to QYVulkanTextureEvict, which frees the images,
    // the sampler and the staging buffer alike.
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->isResident = QYVulkanTextureIsResident;
    slots->commit = QYVulkanTextureCommit;
    slots->discardGPUData = QYVulkanTextureEvict;
    slots->evict = QYVulkanTextureEvict;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table first, so that no eviction pass reaches a half-finalized texture.
void finalizeTexture(void* object) {
    // After untracking, every owned object is released: views and images, then the sampler
    // reference, then any staging buffer.
    auto* texture = static_cast<QYVulkanTexture*>(object);
    if (texture->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(texture->base.base.device, resourceOf(texture));
    releaseImages(texture);
    releaseField(texture->sampler);
    releaseField(texture->stagingBuffer);
}

} // namespace

KZClass* QYVulkanTextureClass() {
    // The class derives from the texture class with no extra class data. It names finalizeTexture
    // as its finalizer and installInterfaces to add the resource slots.
    static const KZClassDefinition definition{"QYVulkanTexture", QYTextureClass,  sizeof(QYVulkanTexture), 0,
                                              nullptr,           finalizeTexture, installInterfaces};
    return KZGetLazyClass(&textureClass, definition);
}

QYVulkanTexture* QYVulkanTextureInit(void* object, QYGraphicsDevice* device, uint32_t flags) {
    // When the base init fails, the texture is returned as none.
    auto* texture = reinterpret_cast<QYVulkanTexture*>(QYTextureInit(object, device, flags));
    if (texture == nullptr) return nullptr;
    // All three pending flags start set, so the first commit builds the image, picks the sampler
    // and uploads the pixels.
    texture->recreateImage = 1;
    texture->uploadPending = 1;
    texture->samplerChanged = 1;
    // The write lock is taken and released at once, the same way an ordinary write would be.
    QYGraphicsResourceLockForWriting(resourceOf(texture));
    QYGraphicsResourceUnlock(resourceOf(texture));
    return texture;
}

uint64_t QYVulkanTextureCommit(QYGraphicsResource* resource) {
    QYVulkanTexture* texture = asVulkan(resource);
    GPULockHold lock(texture);
    // A commit stamp already at or past the update stamp means nothing has been written since, and
    // the earlier stamp is returned unchanged.
    if (resource->commitStamp >= resource->updateStamp) return resource->commitStamp;
    // A write since the last commit may have changed the layout, the pixels or the sampler
    // settings; the steps below change nothing that is still current.
    QYTexture* base = &texture->base;
    texture->recreateImage |= uint8_t(base->layoutChanged || base->pixelsChanged);
    texture->uploadPending |= uint8_t(base->layoutChanged || base->pixelsChanged);
    texture->samplerChanged |= uint8_t(base->layoutChanged || base->samplerChanged);
    base->layoutChanged = base->pixelsChanged = base->samplerChanged = false;

    // Double buffering: the image uploaded last time moves to B, where it stays in use. A then
    // takes the older image and is rebuilt when that image no longer fits the current shape.
    if (texture->swapPending) {
        std::swap(texture->imageA, texture->imageB);
        std::swap(texture->viewA, texture->viewB);
        texture->swapPending = 0;
        texture->recreateImage = 1;
    }
    // A texture whose image comes from a render target keeps that image. Here only the sampler is
    // refreshed.
    if (texture->recreateImage && !texture->ownedByRenderTarget) {
        QYVulkanTextureCreateImage(texture);
        texture->recreateImage = 0;
    }
    if (texture->samplerChanged) {
        QYVulkanTextureChooseSampler(texture);
        texture->samplerChanged = 0;
    }
    if (texture->uploadPending && !texture->ownedByRenderTarget) {
        if ((resource->flags & QYGraphicsResourceAsyncUpload) != 0) {
            // The stamp is set before the lock is released, so a commit that arrives before the
            // task runs returns early and does not submit a second upload.
            resource->commitStamp = resource->updateStamp;
            const uint64_t committed = resource->commitStamp;
            lock.unlock();
            // The texture is also the task's argument, so the pool keeps it alive until the task ran.
            QYGraphicsResourceSubmitTask(resource, uploadTask, texture);
            return committed;
        }
        QYVulkanTextureUpload(texture);
        texture->swapPending = (resource->flags & QYGraphicsResourceDoubleBuffered) != 0;
        texture->uploadPending = 0;
    }
    // The synchronous path ends here, whether or not anything was uploaded.
    resource->commitStamp = resource->updateStamp;
    return resource->commitStamp;
}

bool QYVulkanTextureIsResident(QYGraphicsResource* resource) {
    // A texture counts as resident while either of its two images exists.
    return asVulkan(resource)->imageA != nullptr || asVulkan(resource)->imageB != nullptr;
}

void QYVulkanTextureEvict(QYGraphicsResource* resource) {
    QYVulkanTexture* texture = asVulkan(resource);
    const GPULockHold lock(texture);
    releaseImages(texture);
    releaseField(texture->sampler);
    releaseField(texture->stagingBuffer);
    // A commit stamp of 0 makes the next commit redo everything, and it makes any queued upload
    // task skip itself. All three pending flags are set again to match.
    resource->commitStamp = 0;
    texture->recreateImage = 1;
    texture->uploadPending = 1;
    texture->samplerChanged = 1;
}

void QYVulkanTextureCreateImage(QYVulkanTexture* texture) {
    const ImageShape shape = wantedShape(texture);
    // An image of the wrong shape is dropped together with its view and staging buffer, because
    // the staging size follows the image's allocation.
    if (texture->imageA != nullptr && !imageMatches(texture->imageA, shape)) {
        releaseField(texture->viewA);
        releaseField(texture->imageA);
        releaseField(texture->stagingBuffer);
    }
    // An empty size, zero usable levels or a format with no Vulkan match leaves the texture
    // without an image. An image A that already matches is kept as it is.
    if (shape.width == 0 || shape.height == 0 || shape.levelCount == 0 ||
        shape.format == VK_FORMAT_UNDEFINED || texture->imageA != nullptr)
        return;
    QYTexture* base = &texture->base;
    // Every image is also a transfer source: mipmap blits read it, and so does the read-back.
    const uint32_t usage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    // On a low-memory device, images go into host-visible, coherent memory instead of device-local
    // memory.
    const uint32_t propertyFlags =
        QYGraphicsDeviceIsLowMemory(base->base.device)
            ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
            : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // Type 2 textures get a cube-compatible image, and QYVulkanTextureCreateView gives them a cube
    // view.
    if (base->type == 2) {
        texture->imageA = createCubeImage(texture, usage, shape, propertyFlags);
    } else {
        const uint32_t extent[3] = {shape.width, shape.height, 1};
        texture->imageA = QYVkImageInit(KZAlloc(QYVkImageClass(), 0), base->base.device, VK_IMAGE_TYPE_2D,
                                        usage, VK_IMAGE_LAYOUT_UNDEFINED, shape.format, extent, shape.layers,
                                        shape.levelCount, VK_SAMPLE_COUNT_1_BIT, propertyFlags, true);
    }
    if (texture->imageA == nullptr) return;
    {
        const BlitHold blit(deviceOf(texture));
        if (QYVulkanCommandEncoder* encoder = blit.encoder()) {
            // The encoder retains the image so that it outlives the recorded transition. The image
            // leaves its undefined layout before anything samples it.
            QYVulkanCommandEncoderRetain(encoder, texture->imageA);
            transitionImage(QYVulkanCommandEncoderGetCommandBuffer(encoder), texture->imageA,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
        }
    }
    // Aspect 0 is used for a texture's own image; adopted render-target images pass their own
    // aspect.
    QYVulkanTextureCreateView(texture, 0);
}

void QYVulkanTextureCreateView(QYVulkanTexture* texture, uint32_t aspect) {
    // The old view always goes first. With no image, or a type other than 1 or 2, the texture is
    // left with no view.
    releaseField(texture->viewA);
    if (texture->imageA == nullptr) return;
    const int32_t kind = texture->base.type;
    if (kind == 1)
        texture->viewA = QYVkImageViewInit(KZAlloc(QYVkImageViewClass(), 0), texture->imageA, aspect, 0);
    else if (kind == 2)
        texture->viewA =
            QYVkImageViewInit(KZAlloc(QYVkImageViewClass(), 0), texture->imageA, aspect, QYVkImageViewCube);
}

uint32_t QYVulkanTextureSamplerKey(QYVulkanTexture* texture) {
    uint32_t key = QYTextureGetSamplerMode(&texture->base);
    // With no usable mips, the key switches to base-only sampling and drops linear mip filtering,
    // so the sampler never reads levels that were not uploaded.
    if (texture->base.usableMipCount == 0)
        key = (key | QYTextureBaseLevelOnly) & ~uint32_t{QYTextureLinearMip};
    return key;
}

void QYVulkanTextureChooseSampler(QYVulkanTexture* texture) {
    const uint32_t key = QYVulkanTextureSamplerKey(texture);
    // When the key is unchanged, the current sampler is kept and the cache lock is not taken.
    if (texture->sampler != nullptr && texture->sampler->samplerMode == key) return;
    QYVulkanGraphicsDevice* device = deviceOf(texture);
    KZArray* cache = QYVulkanGraphicsDeviceLockSamplerCache(device);
    QYVkSampler* chosen = nullptr;
    // The cache is searched by key while the device's lock is held, so two textures cannot add
    // samplers for the same key at the same time.
    const int64_t count = KZArrayGetCount(cache);
    for (int64_t i = 0; i < count && chosen == nullptr; i++) {
        auto* cached = static_cast<QYVkSampler*>(KZArrayGetObjectAtIndex(cache, i));
        if (cached->samplerMode == key) chosen = cached;
    }
    // Only a sampler that exists is cached: a failed one is reported and tried again next time.
    if (chosen == nullptr) {
        const VkSampler handle = createSampler(texture, key);
        if (handle != VK_NULL_HANDLE) {
            chosen = QYVkSamplerInit(KZAlloc(QYVkSamplerClass(), 0), vkDeviceOf(texture));
            if (chosen != nullptr) {
                chosen->sampler = handle;
                chosen->samplerMode = key;
                KZArrayAppendObject(cache, chosen);
                // The creation reference is dropped after the append. The texture's own reference
                // is taken below, like a cached hit.
                KZRelease(chosen);
            } else {
                // A wrapper that could not be made takes the raw handle with it.
                vkDestroySampler(vkDeviceOf(texture)->device, handle, nullptr);
            }
        }
    }
    // The reference is taken before the cache is unlocked. The old sampler is released only
    // afterwards, so it stays alive if it is the same object as the chosen one. When creation
    // failed, the texture ends up with no sampler.
    KZRetain(chosen);
    QYVulkanGraphicsDeviceUnlockSamplerCache(device);
    KZRelease(texture->sampler);
    texture->sampler = chosen;
}

void QYVulkanTextureCopyLevels(QYVulkanTexture* texture, QYVulkanMemoryAllocation* allocation,
                               uint32_t firstLevel) {
    ImageShape shape = wantedShape(texture);
    // The caller's first level replaces the usable one, and the size stays that of wantedShape.
    shape.firstLevel = firstLevel;
    // The copy never runs past the range it writes into.
    if (uploadedBytes(texture, shape) > allocation->requestedSize) return;
    QYVkDevice* device = vkDeviceOf(texture);
    // When mapping fails, nothing is copied; the memory is unmapped only after a successful map.
    auto* memory = static_cast<uint8_t*>(QYVkDeviceMapMemory(device, allocation));
    if (memory == nullptr) return;
    forEachUploadedLevel(texture, shape,
                         [&](uint32_t, const QYImageRecord& record, uint64_t offset, uint64_t bytes) {
                             std::memcpy(memory + offset, record.data, bytes);
                         });
    QYVkDeviceUnmapMemory(device, allocation);
}

void QYVulkanTextureUpload(QYVulkanTexture* texture) {
    QYTexture* base = &texture->base;
    // Only a texture that built its own image and has CPU pixels uploads.
    if (texture->ownedByRenderTarget || texture->imageA == nullptr || base->storage == nullptr) return;
    const ImageShape shape = wantedShape(texture);
    // Pixels are never copied into an image whose shape is stale; the next commit rebuilds it
    // first.
    if (!imageMatches(texture->imageA, shape)) return;

    // Image A always keeps staging (a render target's image, which does not, never uploads), so
    // the pixels always go up through a staging buffer. It covers the image's allocation and at
    // least every level copied into it.
    const uint64_t stagingSize =
        std::max(texture->imageA->allocation.allocatedSize, uploadedBytes(texture, shape));
    // A staging buffer of a different size is replaced rather than reused.
    if (texture->stagingBuffer != nullptr && texture->stagingBuffer->allocation.requestedSize != stagingSize)
        releaseField(texture->stagingBuffer);
    if (texture->stagingBuffer == nullptr && texture->imageA->keepStagingBuffer)
        texture->stagingBuffer =
            QYVkBufferInit(KZAlloc(QYVkBufferClass(), 0), base->base.device, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                           stagingSize, 0, QYVulkanAlignOptimalBufferCopyOffset);
    // Without a staging buffer, the upload stops here and DidUpload is not called.
    if (texture->stagingBuffer == nullptr) return;
    QYVulkanTextureCopyLevels(texture, &texture->stagingBuffer->allocation, shape.firstLevel);
    // The upload is counted at the size of the image's allocation, not at the number of bytes
    // copied.
    QYGraphicsResourceAddUploadBytes(&base->base, texture->imageA->allocation.allocatedSize);
    {
        const BlitHold blit(deviceOf(texture));
        QYVulkanCommandEncoder* encoder = blit.encoder();
        // Without a blit encoder, the upload stops with the staging buffer filled but nothing
        // recorded, and DidUpload is not called.
        if (encoder == nullptr) return;
        QYVulkanCommandEncoderRetain(encoder, texture->imageA);
        QYVulkanCommandEncoderRetain(encoder, texture->stagingBuffer);
        VkCommandBuffer commandBuffer = QYVulkanCommandEncoderGetCommandBuffer(encoder);
        // The generate-mipmaps option fills the chain on the GPU from level 0. Without it, each
        // stored level is copied as it is.
        if ((base->flags & generateMipmaps) != 0)
            recordMipmapUpload(texture, commandBuffer, shape);
        else
            recordLevelsUpload(texture, commandBuffer, shape);
    }
    // The encoder keeps the buffer alive until its copy has run.
    if ((base->base.flags & QYGraphicsResourceCPUWritable) == 0) releaseField(texture->stagingBuffer);
    QYGraphicsResourceDidUpload(&base->base);
}

void QYVulkanTextureAdoptImage(QYVulkanTexture* texture, QYVulkanCommandEncoder* encoder, QYVkImage* image,
                               uint32_t aspect) {
    // The texture is marked used under the render-target serial before its GPU lock is taken.
    QYGraphicsResourceMarkUsed(resourceOf(texture), QYVulkanTextureRenderTargetSerial);
    const GPULockHold lock(texture);
    texture->ownedByRenderTarget = 1;
    // The new image is retained before the old ones are released. Adopting the image the texture
    // already holds therefore never drops it to zero references.
    KZRetain(image);
    releaseImages(texture);
    texture->imageA = image;
    // Only an image still in the undefined layout is moved to shader-read. It goes on the caller's
    // encoder, or on the device's blit encoder when there is none.
    if (image != nullptr && image->currentLayout == VK_IMAGE_LAYOUT_UNDEFINED) {
        const auto transition = [image](QYVulkanCommandEncoder* onEncoder) {
            QYVulkanCommandEncoderRetain(onEncoder, image);
            transitionImage(QYVulkanCommandEncoderGetCommandBuffer(onEncoder), image,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0);
        };
        if (encoder != nullptr) {
            transition(encoder);
        } else {
            const BlitHold blit(deviceOf(texture));
            if (blit.encoder() != nullptr) transition(blit.encoder());
        }
    }
    // The sampler and the view are built straight away, because commits skip image work for
    // render-target textures.
    QYVulkanTextureChooseSampler(texture);
    QYVulkanTextureCreateView(texture, aspect);
    QYGraphicsResource* resource = resourceOf(texture);
    // The adopted image counts as committed, so no commit overwrites it with an upload of CPU
    // pixels.
    resource->commitStamp = resource->updateStamp;
    texture->recreateImage = 0;
    texture->uploadPending = 0;
    texture->samplerChanged = 0;
}

QYVkImage* QYVulkanTextureGetImage(QYVulkanTexture* texture) {
    // Each getter answers none for a null texture. The image, view and sampler are borrowed, not
    // retained.
    return texture != nullptr ? texture->imageA : nullptr;
}

QYVkImageView* QYVulkanTextureGetImageView(QYVulkanTexture* texture) {
    return texture != nullptr ? texture->viewA : nullptr;
}

QYVkSampler* QYVulkanTextureGetSampler(QYVulkanTexture* texture) {
    return texture != nullptr ? texture->sampler : nullptr;
}

VkImageLayout QYVulkanTextureGetImageLayout(QYVulkanTexture* texture) {
    // The layout returned is the last one recorded on image A, which may still be ahead of the
    // GPU.
    if (texture == nullptr || texture->imageA == nullptr) return VK_IMAGE_LAYOUT_UNDEFINED;
    return static_cast<VkImageLayout>(texture->imageA->currentLayout);
}
