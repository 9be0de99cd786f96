// The Vulkan render target's swap chain and attachments: the surface format, present mode, extent
// and image count of a swap chain, the attachment formats by code, the sample count, and the
// images and views of every slice, offscreen ones adopted by the target's textures.
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderTargetPrivate.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"

#include <vector>

namespace {

// Three images are asked for before the surface's limits are applied: the surface minimum raises
// it and a nonzero maximum lowers it.
constexpr uint32_t requestedSwapchainImages = 3;

// Each candidate list is in order of preference. QYVulkanAttachmentCandidates picks a list by its
// code, and the first format the device or surface supports is used.
const VkFormat colorCandidates[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM};
const VkFormat halfFloatCandidates[] = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM,
                                        VK_FORMAT_B8G8R8A8_UNORM};
const VkFormat depth24Candidates[] = {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT, VK_FORMAT_D16_UNORM};
const VkFormat depth32Candidates[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D16_UNORM};
const VkFormat stencilCandidates[] = {VK_FORMAT_S8_UINT};
const VkFormat depth24StencilCandidates[] = {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT};
const VkFormat otherDepthStencilCandidates[] = {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT};

// The swap chain answers none after any of these: nothing half-made is kept.
QYVkSwapchain* dropSwapchain(QYVkSwapchain* swapchain) {
    // Returning nullptr lets a caller drop its pointer and clear it in one assignment. The failure
    // paths here ignore that value because the object was never stored.
    KZRelease(swapchain);
    return nullptr;
}

// The chosen surface format is taken from the formats the surface reports, matched against the
// colour code's candidate list. outOk is false only when the query fails or reports no formats; an
// unmatched code still answers a format.
VkSurfaceFormatKHR chooseSurfaceFormat(QYVulkanRenderTarget* target, QYVkDevice* device, bool* outOk) {
    *outOk = false;
    uint32_t count = 0;
    VkResult result =
        vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, target->surface, &count, nullptr);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4962, 0,
                 "Failed to get the number of color formats supported by the surface. (error %d)", result);
        return {};
    }
    // The vector is sized from the first query. The second query may write fewer entries and
    // answer VK_INCOMPLETE, which is accepted here, and the resize trims to the count actually
    // written.
    std::vector<VkSurfaceFormatKHR> formats(count);
    result =
        vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, target->surface, &count, formats.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        QYReport(QYReportLevelError, 4962, 0,
                 "Failed to get the color formats supported by the surface. (error %d)", result);
        return {};
    }
    formats.resize(count);
    if (formats.empty()) {
        QYReport(QYReportLevelError, 4962, 0,
                 "Failed to get the color formats supported by the surface. (error %d)", result);
        return {};
    }
    *outOk = true;
    const VkFormat* candidates = nullptr;
    const uint32_t candidateCount = QYVulkanAttachmentCandidates(target->base.colorFormat, &candidates);
    // A single UNDEFINED entry means the surface has no preferred format. The first candidate is
    // then used with the reported colour space; with no candidates the format stays UNDEFINED.
    if (formats.size() == 1 && formats[0].format == VK_FORMAT_UNDEFINED) {
        VkSurfaceFormatKHR chosen = formats[0];
        if (candidateCount > 0) chosen.format = candidates[0];
        return chosen;
    }
    // The candidate order decides, not the surface's order. For example, with colour code 1 and a
    // surface offering B8G8R8A8 then R8G8B8A8, the outer loop tries R8G8B8A8 first and returns it.
    for (uint32_t i = 0; i < candidateCount; i++) {
        for (const VkSurfaceFormatKHR& offered : formats)
            if (offered.format == candidates[i]) return offered;
    }
    QYReport(QYReportLevelWarning, 4964, 0, "Color format %d is not supported by the surface.",
             target->base.colorFormat);
    // outOk is already true here, so an unmatched code gets the surface's first format with only a
    // warning.
    return formats[0];
}

bool choosePresentMode(QYVulkanRenderTarget* target, QYVkDevice* device, VkPresentModeKHR* outMode) {
    uint32_t count = 0;
    VkResult result =
        vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, target->surface, &count, nullptr);
    // If the count query fails, the vector may be empty and the second call is skipped; the check
    // below then reports the first error.
    std::vector<VkPresentModeKHR> modes(count);
    if (result == VK_SUCCESS)
        result = vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, target->surface, &count,
                                                           modes.data());
    if (result != VK_SUCCESS && result != VK_INCOMPLETE) {
        QYReport(QYReportLevelError, 4963, 0,
                 "Failed to get the number of present modes supported by the surface. (error %d)", result);
        return false;
    }
    *outMode = QYVulkanChoosePresentMode(target->base.verticalSync, modes.data(), count);
    return true;
}

VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    // Opaque is preferred whenever the surface supports it. The other bits are tried in this fixed
    // order, and opaque is answered if none of the four is set.
    for (const VkCompositeAlphaFlagBitsKHR alpha :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR})
        if ((supported & alpha) != 0) return alpha;
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

uint32_t clampExtent(uint32_t value, uint32_t low, uint32_t high) {
    return value < low ? low : value > high ? high : value;
}

QYVkImageView* newView(QYVkImage* image, uint32_t aspect, uint32_t flags) {
    // A missing image gives a missing view, so image slots that were never built leave their slice
    // views empty.
    return image != nullptr ? QYVkImageViewInit(KZAlloc(QYVkImageViewClass(), 0), image, aspect, flags)
                            : nullptr;
}

// A new attachment image goes to the layout its render passes expect when they load it, so that
// a first pass that loads instead of clearing finds the layout it names.
void settle(QYVkImage* image, const QYVulkanRenderTargetFrame* frame, uint32_t aspect, uint32_t layout) {
    // Without a frame or a command buffer being recorded, no barrier is recorded. The image then
    // keeps the currentLayout it was created with.
    if (image == nullptr || frame == nullptr || frame->commandBuffer == VK_NULL_HANDLE) return;
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // Both access masks are zero because an image leaving UNDEFINED has no earlier writes to make
    // visible.
    barrier.srcAccessMask = 0;
    barrier.dstAccessMask = 0;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = static_cast<VkImageLayout>(layout);
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->image;
    barrier.subresourceRange = VkImageSubresourceRange{aspect, 0, image->mipLevels, 0, image->arrayLayers};
    // The source stage TOP_OF_PIPE waits on nothing earlier. The destination stage ALL_COMMANDS
    // makes every later command in the buffer wait for the transition.
    vkCmdPipelineBarrier(frame->commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    // The recorded layout becomes the oldLayout of the next transition of this image. A wrong
    // value here would make later barriers name the wrong starting layout.
    image->currentLayout = layout;
    // The encoder keeps the image alive while the recorded barrier still refers to it. A frame
    // without retain leaves that to the caller.
    if (frame->retain != nullptr) frame->retain(frame->encoder, image);
}

QYVkImage* newImage(QYVulkanRenderTarget* target, uint32_t usage, uint32_t format, uint32_t layers,
                    uint32_t samples) {
    // Every attachment takes the target's base width and height with a depth of 1. Cube faces are
    // array layers, not depth.
    const uint32_t extent[3] = {target->base.width, target->base.height, 1};
    return QYVkImageInit(KZAlloc(QYVkImageClass(), 0), target->base.base.device, VK_IMAGE_TYPE_2D, usage,
                         VK_IMAGE_LAYOUT_UNDEFINED, format, extent, layers, 1, samples,
                         VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
}

void adopt(QYTexture* texture, const QYVulkanRenderTargetFrame* frame, QYVkImage* image, uint32_t aspect,
           float scale) {
    // Only Vulkan textures adopt the image; other textures and missing images are left untouched.
    // With no frame the adoption is given no encoder.
    if (texture == nullptr || image == nullptr || !KZIsKindOfClass(texture, QYVulkanTextureClass())) return;
    auto* encoder = frame != nullptr ? static_cast<QYVulkanCommandEncoder*>(frame->encoder) : nullptr;
    QYVulkanTextureAdoptImage(reinterpret_cast<QYVulkanTexture*>(texture), encoder, image, aspect);
    QYTextureSetScale(texture, scale);
}

uint32_t depthAspectOf(uint32_t format) {
    uint32_t aspect = 0;
    // For example, D24_UNORM_S8_UINT gives depth and stencil, S8_UINT gives stencil only and
    // D32_SFLOAT gives depth only.
    if (QYVulkanFormatHasDepth(format)) aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (QYVulkanFormatHasStencil(format)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspect;
}

// The depth/stencil format: a depth code, a stencil code, or both through the combined codes.
VkFormat chooseDepthFormat(QYVulkanRenderTarget* target, QYVkDevice* device) {
    const uint32_t depth = target->base.depthFormat;
    const uint32_t stencil = target->base.stencilFormat;
    // With both a depth and a stencil code, depth code 3 asks for the combined code 6, whose list
    // starts with D24S8. Any other depth code asks for code 7, whose list starts with D32S8.
    if (depth != 0 && stencil != 0) return QYVulkanRenderTargetChooseFormat(device, depth == 3 ? 6u : 7u);
    if (depth != 0) return QYVulkanRenderTargetChooseFormat(device, depth);
    if (stencil != 0) return QYVulkanRenderTargetChooseFormat(device, stencil);
    return VK_FORMAT_UNDEFINED;
}

uint32_t sampleCountFor(QYVulkanRenderTarget* target, QYVkDevice* device) {
    const VkPhysicalDeviceLimits& limits = device->properties.limits;
    // The device's framebuffer sample-count masks are checked only for the attachments the target
    // has. For example, a colour-only target ignores the depth and stencil counts.
    return QYVulkanChooseSampleCount(target->base.multisampleLevel,
                                     QYGraphicsDeviceSupportsMultisampling(target->base.base.device),
                                     limits.framebufferColorSampleCounts, limits.framebufferDepthSampleCounts,
                                     limits.framebufferStencilSampleCounts, target->base.colorFormat != 0,
                                     target->base.depthFormat != 0, target->base.stencilFormat != 0);
}

// The views of one slice over the images built so far.
void buildViews(QYVulkanRenderTarget* target, QYVulkanRenderTargetSlice* slice) {
    // For a cube target, each view is given the single-layer flag combined with its slice number,
    // for example slice 2 gives QYVkImageViewSingleLayer | 2. Other targets pass 0.
    const uint32_t layerFlags = target->base.cube ? QYVkImageViewSingleLayer | slice->slice : 0;
    // An offscreen target has one colour image, in slot 0. A swap chain has one per image, and at
    // most four are viewed because a slice holds four colour views.
    const uint32_t colorImages = target->swapchain != nullptr ? target->swapchain->imageCount : 1;
    for (uint32_t i = 0; i < colorImages && i < 4; i++)
        slice->colorViews[i] = newView(target->images[i], VK_IMAGE_ASPECT_COLOR_BIT, layerFlags);
    slice->multisampledColorView =
        newView(target->images[QYVulkanTargetImageMultisampledColor], VK_IMAGE_ASPECT_COLOR_BIT, layerFlags);
    QYVkImage* depth = target->images[QYVulkanTargetImageDepth];
    // The aspect follows the chosen depth format, so a combined depth-stencil image is viewed with
    // both aspects.
    if (depth != nullptr) slice->depthView = newView(depth, depthAspectOf(depth->format), layerFlags);
    QYVkImage* multisampledDepth = target->images[QYVulkanTargetImageMultisampledDepth];
    if (multisampledDepth != nullptr)
        slice->multisampledDepthView =
            newView(multisampledDepth, depthAspectOf(multisampledDepth->format), layerFlags);
}

// The target's colour slots are filled from the swap chain's images. The count is checked before
// the fixed-size array below is filled.
bool readSwapchainImages(QYVulkanRenderTarget* target, QYVkDevice* device) {
    QYVkSwapchain* swapchain = target->swapchain;
    uint32_t count = 0;
    VkResult result = vkGetSwapchainImagesKHR(device->device, swapchain->swapchain, &count, nullptr);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4952, 0, "Failed to get the swap-chain image count. (error %d)", result);
        return false;
    }
    // requestedImageCount is the minimum passed at creation, so fewer images than that are treated
    // as an error.
    if (count < swapchain->requestedImageCount) {
        QYReport(QYReportLevelError, 4952, 0,
                 "Swap-chain contains too few images. (received %d, expected >= %d)", count,
                 swapchain->requestedImageCount);
        return false;
    }
    if (count > QYVulkanMaxFrameCount) {
        QYReport(QYReportLevelFatal, 4952, 0,
                 "Swap-chain contains too many images. (received %d, required <= %d)", count,
                 QYVulkanMaxFrameCount);
        return false;
    }
    // The array has room for QYVulkanMaxFrameCount images, and the check above keeps the second
    // query's count within it.
    VkImage images[QYVulkanMaxFrameCount] = {};
    result = vkGetSwapchainImagesKHR(device->device, swapchain->swapchain, &count, images);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4952, 0, "Failed to get the swap-chain images. (error %d)", result);
        return false;
    }
    swapchain->imageCount = count;
    for (uint32_t i = 0; i < count; i++) {
        // Each wrapper takes a VkImage that the swap chain owns, so ownsImage is cleared. Its
        // layout is recorded as colour-attachment, its format and size come from the swap chain,
        // and its mip level count is 1.
        QYVkImage* image = QYVkImageInitWrapping(KZAlloc(QYVkImageClass(), 0), target->base.base.device);
        if (image == nullptr) return false;
        image->image = images[i];
        image->ownsImage = 0;
        image->imageType = VK_IMAGE_TYPE_2D;
        image->currentLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        image->format = swapchain->surfaceFormat;
        image->width = swapchain->width;
        image->height = swapchain->height;
        image->depth = 1;
        image->mipLevels = 1;
        swapchain->images[i] = image;
        // The swap chain keeps the wrapper's allocation reference, and the target slot takes a
        // separately retained one. ReleaseImages drops only the target's reference.
        target->images[i] = static_cast<QYVkImage*>(KZRetain(image));
    }
    return true;
}

} // namespace

// Codes 1 and 2 are colour lists, 3 and 4 depth lists, 5 the stencil list, and 6 and 7 combined
// depth-stencil lists. Each returned count matches its array length. Any other code, 0 included,
// answers no candidates.
uint32_t QYVulkanAttachmentCandidates(uint32_t code, const VkFormat** outCandidates) {
    switch (code) {
    case 1:
        *outCandidates = colorCandidates;
        return 2;
    case 2:
        *outCandidates = halfFloatCandidates;
        return 3;
    case 3:
        *outCandidates = depth24Candidates;
        return 3;
    case 4:
        *outCandidates = depth32Candidates;
        return 2;
    case 5:
        *outCandidates = stencilCandidates;
        return 1;
    case 6:
        *outCandidates = depth24StencilCandidates;
        return 2;
    case 7:
        *outCandidates = otherDepthStencilCandidates;
        return 2;
    default:
        *outCandidates = nullptr;
        return 0;
    }
}

// X8_D24_UNORM_PACK32 counts as depth only and S8_UINT as stencil only. The three combined formats
// pass both tests.
bool QYVulkanFormatHasDepth(uint32_t format) {
    return format == VK_FORMAT_D16_UNORM || format == VK_FORMAT_X8_D24_UNORM_PACK32 ||
           format == VK_FORMAT_D32_SFLOAT || format == VK_FORMAT_D16_UNORM_S8_UINT ||
           format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

bool QYVulkanFormatHasStencil(uint32_t format) {
    return format == VK_FORMAT_S8_UINT || format == VK_FORMAT_D16_UNORM_S8_UINT ||
           format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

VkFormat QYVulkanRenderTargetChooseFormat(QYVkDevice* device, uint32_t code) {
    const VkFormat* candidates = nullptr;
    const uint32_t count = QYVulkanAttachmentCandidates(code, &candidates);
    // Codes 1 and 2 need colour-attachment support and every other code needs depth-stencil
    // support. A code without candidates skips the loop and reports an error.
    const VkFormatFeatureFlags needed =
        code <= 2 ? VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT : VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    for (uint32_t i = 0; i < count; i++) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(device->physicalDevice, candidates[i], &properties);
        // A candidate qualifies if either linear or optimal tiling offers the feature.
        if (((properties.linearTilingFeatures | properties.optimalTilingFeatures) & needed) != 0)
            return candidates[i];
    }
    QYReport(QYReportLevelError, 4966, 0, "Render target texture format %d is not available.", code);
    return VK_FORMAT_UNDEFINED;
}

VkPresentModeKHR QYVulkanChoosePresentMode(uint32_t verticalSync, const VkPresentModeKHR* offered,
                                           uint32_t count) {
    VkPresentModeKHR wanted = VK_PRESENT_MODE_FIFO_KHR;
    // Only values 0, 2 and 3 change the wanted mode. If the wanted mode is not offered, for
    // example 3 on a surface without MAILBOX, FIFO is answered.
    if (verticalSync == 0) wanted = VK_PRESENT_MODE_IMMEDIATE_KHR;
    if (verticalSync == 2) wanted = VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    if (verticalSync == 3) wanted = VK_PRESENT_MODE_MAILBOX_KHR;
    for (uint32_t i = 0; i < count; i++)
        if (offered[i] == wanted) return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t QYVulkanChooseSampleCount(uint32_t level, bool multisampling, uint32_t colorCounts,
                                   uint32_t depthCounts, uint32_t stencilCounts, bool hasColor, bool hasDepth,
                                   bool hasStencil) {
    // Levels above 6 are refused because 2^6 = 64 is the largest Vulkan sample count.
    if (!multisampling || level == 0 || level > 6) return 1;
    // Each VkSampleCountFlagBits value equals its count, so the count is tested directly as a bit
    // of the masks. For example, level 3 with colour mask 0xF and depth mask 0x7 tries 8, which
    // fails on depth, then 4, which fits, so 4 is answered.
    for (uint32_t count = 1u << level; count >= 2; count >>= 1) {
        const bool fits = (!hasColor || (colorCounts & count) != 0) &&
                          (!hasDepth || (depthCounts & count) != 0) &&
                          (!hasStencil || (stencilCounts & count) != 0);
        if (fits) return count;
    }
    return 1;
}

// Every slice's views, framebuffers and cached render-pass configurations are released, then all
// seven image slots. Nothing built for the old images' formats, sample count or views is kept, and
// the slices themselves stay.
void QYVulkanRenderTargetReleaseImages(QYVulkanRenderTarget* target) {
    for (QYVulkanRenderTargetSlice* slice : target->slices) {
        if (slice == nullptr) continue;
        for (QYVkImageView*& view : slice->colorViews)
            view = static_cast<QYVkImageView*>(KZRelease(view));
        slice->multisampledColorView = static_cast<QYVkImageView*>(KZRelease(slice->multisampledColorView));
        slice->depthView = static_cast<QYVkImageView*>(KZRelease(slice->depthView));
        slice->multisampledDepthView = static_cast<QYVkImageView*>(KZRelease(slice->multisampledDepthView));
        for (QYVkFramebuffer*& framebuffer : slice->framebuffers)
            framebuffer = static_cast<QYVkFramebuffer*>(KZRelease(framebuffer));
        for (auto& places : slice->configurations)
            for (QYVkRenderPass*& configuration : places)
                configuration = static_cast<QYVkRenderPass*>(KZRelease(configuration));
    }
    for (QYVkImage*& image : target->images)
        image = static_cast<QYVkImage*>(KZRelease(image));
}

void QYVulkanRenderTargetCreateSwapchain(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame,
                                         QYVkSwapchain* old) {
    // Any failure before the end leaves the target's swap-chain pointer and images unchanged.
    QYVkDevice* device = QYVulkanRenderTargetGetVkDevice(target);
    auto* swapchain = QYVkSwapchainInit(KZAlloc(QYVkSwapchainClass(), 0), device);
    if (swapchain == nullptr) return;

    bool formatOk = false;
    const VkSurfaceFormatKHR surfaceFormat = chooseSurfaceFormat(target, device, &formatOk);
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    if (!formatOk || !choosePresentMode(target, device, &presentMode)) {
        dropSwapchain(swapchain);
        return;
    }
    swapchain->surfaceFormat = surfaceFormat.format;
    swapchain->colorSpace = surfaceFormat.colorSpace;

    VkSurfaceCapabilitiesKHR capabilities{};
    VkResult result =
        vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, target->surface, &capabilities);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4961, 0, "Failed to get the surface capabilities. (error %d)", result);
        dropSwapchain(swapchain);
        return;
    }
    VkExtent2D extent = capabilities.currentExtent;
    // A current width of 0xFFFFFFFF means the swap chain sets the surface size. The target's size
    // is then clamped, for example a width of 5000 with a maximum of 4096 becomes 4096.
    if (extent.width == 0xFFFFFFFF) {
        extent.width = clampExtent(target->base.width, capabilities.minImageExtent.width,
                                   capabilities.maxImageExtent.width);
        extent.height = clampExtent(target->base.height, capabilities.minImageExtent.height,
                                    capabilities.maxImageExtent.height);
    }
    // A minimised window has no area, and a swap chain cannot have none: frames are skipped until
    // a size change rebuilds it.
    if (extent.width == 0 || extent.height == 0) {
        dropSwapchain(swapchain);
        return;
    }
    // For example, a surface minimum of 2 keeps 3, a minimum of 4 raises it to 4, and a maximum of
    // 2 lowers it to 2. A maximum of 0 means no upper limit.
    uint32_t imageCount = requestedSwapchainImages;
    if (imageCount < capabilities.minImageCount) imageCount = capabilities.minImageCount;
    if (capabilities.maxImageCount > 0 && imageCount > capabilities.maxImageCount)
        imageCount = capabilities.maxImageCount;
    swapchain->requestedImageCount = imageCount;
    // Reaching this is a fatal error. The image array in readSwapchainImages has room for only
    // QYVulkanMaxFrameCount images.
    if (!(swapchain->requestedImageCount <= QYVulkanMaxFrameCount))
        KZFatalError("%s: Failed Runtime Requirement( %s )", "QYVulkanRenderTargetCreateSwapChain",
                     "_self->swapchain->requestedImageCount <= QYVulkanMaxFrameCount");
    // Identity is used when the surface supports it; otherwise the surface's current transform is
    // kept.
    const VkSurfaceTransformFlagBitsKHR transform =
        (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
            ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
            : capabilities.currentTransform;
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) == 0) {
        QYReport(QYReportLevelError, 4965, 0, "Color attachment is not supported by the current surface.");
        dropSwapchain(swapchain);
        return;
    }

    const uint32_t families[2] = {device->graphicsQueueFamily, device->presentQueueFamily};
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = target->surface;
    info.minImageCount = imageCount;
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // When graphics and present are different queue families, concurrent sharing lets both use the
    // images without ownership transfers.
    if (families[0] != families[1]) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.preTransform = transform;
    info.compositeAlpha = chooseCompositeAlpha(capabilities.supportedCompositeAlpha);
    info.presentMode = presentMode;
    info.clipped = VK_TRUE;
    // The old handle is passed so the new chain can replace it. The old object itself is neither
    // released nor changed here.
    info.oldSwapchain = old != nullptr ? old->swapchain : VK_NULL_HANDLE;
    result = vkCreateSwapchainKHR(device->device, &info, nullptr, &swapchain->swapchain);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4950, 0, "Failed to create a swap-chain. (error %d)", result);
        // The handle is cleared so the dropped object holds nothing left by the failed call.
        swapchain->swapchain = VK_NULL_HANDLE;
        dropSwapchain(swapchain);
        return;
    }
    // A driver may give a present mode more images than asked for (Mesa's X11 mailbox takes
    // five), more than a target tracks: such a swap chain is replaced by a FIFO one, which every
    // surface offers, instead of ending the process.
    uint32_t createdCount = 0;
    // The result of this query is not checked. If it fails, createdCount stays 0 and the retry
    // below is skipped.
    vkGetSwapchainImagesKHR(device->device, swapchain->swapchain, &createdCount, nullptr);
    if (createdCount > QYVulkanMaxFrameCount && presentMode != VK_PRESENT_MODE_FIFO_KHR) {
        QYReport(QYReportLevelWarning, 4952, 0,
                 "Swap-chain contains too many images. (received %d, required <= %d)", createdCount,
                 QYVulkanMaxFrameCount);
        VkSwapchainKHR tooLarge = swapchain->swapchain;
        presentMode = VK_PRESENT_MODE_FIFO_KHR;
        info.presentMode = presentMode;
        // The oversized chain becomes the old chain of its FIFO replacement, and it is destroyed
        // afterwards whether or not the replacement succeeds.
        info.oldSwapchain = tooLarge;
        result = vkCreateSwapchainKHR(device->device, &info, nullptr, &swapchain->swapchain);
        vkDestroySwapchainKHR(device->device, tooLarge, nullptr);
        if (result != VK_SUCCESS) {
            QYReport(QYReportLevelError, 4950, 0, "Failed to create a swap-chain. (error %d)", result);
            swapchain->swapchain = VK_NULL_HANDLE;
            dropSwapchain(swapchain);
            return;
        }
    }
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Each swap chain gets its own acquire semaphore, made only after the chain exists.
    result = vkCreateSemaphore(device->device, &semaphoreInfo, nullptr, &swapchain->acquireSemaphore);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4951, 0,
                 "Failed to create a semaphore for acquiring swap-chain images. (error %d)", result);
        swapchain->acquireSemaphore = VK_NULL_HANDLE;
        dropSwapchain(swapchain);
        return;
    }
    swapchain->width = extent.width;
    swapchain->height = extent.height;
    // The swap chain is stored before the images are rebuilt, because BuildImages takes its
    // swap-chain branch by reading target->swapchain.
    target->presentMode = presentMode;
    target->swapchain = swapchain;
    // Old views, framebuffers and configurations are released first, so BuildImages fills empty
    // slots with objects matching the new chain.
    QYVulkanRenderTargetReleaseImages(target);
    QYVulkanRenderTargetBuildImages(target, frame);
}

void QYVulkanRenderTargetBuildImages(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame) {
    QYVkDevice* device = QYVulkanRenderTargetGetVkDevice(target);
    QYRenderTarget* base = &target->base;
    // The sample count is worked out again on every build and stored, so later passes know it.
    // Cube targets get six layers.
    const uint32_t samples = sampleCountFor(target, device);
    const uint32_t layers = base->cube ? 6 : 1;
    target->sampleCount = samples;

    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
    if (target->swapchain != nullptr) {
        // If the images cannot be read, the target ends with neither images nor a swap chain.
        if (!readSwapchainImages(target, device)) {
            QYVulkanRenderTargetReleaseImages(target);
            target->swapchain = static_cast<QYVkSwapchain*>(KZRelease(target->swapchain));
            return;
        }
        colorFormat = static_cast<VkFormat>(target->swapchain->surfaceFormat);
    } else if (base->colorTexture != nullptr && base->colorFormat != 0) {
        colorFormat = QYVulkanRenderTargetChooseFormat(device, base->colorFormat);
        if (colorFormat != VK_FORMAT_UNDEFINED) {
            target->images[0] = newImage(target,
                                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                             VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                         colorFormat, layers, 1);
            // The offscreen colour image is settled to shader-read, the layout its passes expect
            // to load from, since shaders sample it afterwards.
            settle(target->images[0], frame, VK_IMAGE_ASPECT_COLOR_BIT,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
    }
    // A single multisampled colour image serves every swap-chain image. It is made only when slot
    // 0 exists, which covers both swap-chain and offscreen targets.
    if (samples > 1 && target->images[0] != nullptr) {
        QYVkImage* image =
            newImage(target, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, colorFormat, layers, samples);
        settle(image, frame, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        target->images[QYVulkanTargetImageMultisampledColor] = image;
    }

    const VkFormat depthFormat = (base->depthFormat != 0 || base->stencilFormat != 0)
                                     ? chooseDepthFormat(target, device)
                                     : VK_FORMAT_UNDEFINED;
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        const uint32_t aspect = depthAspectOf(depthFormat);
        // Without depth or stencil textures, one image with the target's sample count is the
        // attachment itself. No resolve image and no sampling are needed.
        const bool textured = base->depthTexture != nullptr || base->stencilTexture != nullptr;
        if (textured) {
            // The single-sample image is also the resolve attachment of a multisampled pass, and
            // can be copied out like the colour image.
            QYVkImage* image = newImage(target,
                                        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT |
                                            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                        depthFormat, layers, 1);
            settle(image, frame, aspect, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            target->images[QYVulkanTargetImageDepth] = image;
            // With textures and multisampling, rendering goes to this multisampled image and
            // resolves into the single-sample image that the textures adopt.
            if (samples > 1) {
                QYVkImage* multisampled = newImage(target, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                                   depthFormat, layers, samples);
                settle(multisampled, frame, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
                target->images[QYVulkanTargetImageMultisampledDepth] = multisampled;
            }
        } else {
            QYVkImage* image =
                newImage(target, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, depthFormat, layers, samples);
            settle(image, frame, aspect, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
            target->images[QYVulkanTargetImageDepth] = image;
        }
    }

    // Views are built only after every image exists, for each slice that has been made.
    for (QYVulkanRenderTargetSlice* slice : target->slices)
        if (slice != nullptr) buildViews(target, slice);

    // Only offscreen targets hand their images to textures. The depth and stencil textures adopt
    // the same slot 5 image, for example a D24S8 image through its depth aspect and its stencil
    // aspect respectively.
    if (target->swapchain == nullptr) {
        adopt(base->colorTexture, frame, target->images[0], VK_IMAGE_ASPECT_COLOR_BIT, base->scale);
        adopt(base->depthTexture, frame, target->images[QYVulkanTargetImageDepth], VK_IMAGE_ASPECT_DEPTH_BIT,
              base->scale);
        adopt(base->stencilTexture, frame, target->images[QYVulkanTargetImageDepth],
              VK_IMAGE_ASPECT_STENCIL_BIT, base->scale);
    }
}
