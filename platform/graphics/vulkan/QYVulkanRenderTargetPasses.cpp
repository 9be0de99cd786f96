// The Vulkan render target's render-pass configurations: attachment descriptions with load and
// store from the pass flags, their layouts, the subpass with its colour and depth-stencil
// resolves, the dependencies, the framebuffer of a slice and image, and the clear values in
// attachment order. Render passes are made with vkCreateRenderPass2, whose depth-stencil resolve
// leaves a multisampled offscreen depth resolved in the depth texture when the pass ends.
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderTargetPrivate.h"

namespace {

// Enough for the most attachments one configuration adds: a colour attachment, its resolve, a
// depth-stencil attachment and its resolve. It sizes both the description array and the
// framebuffer's view array.
constexpr uint32_t maxAttachments = 4;
// Marks a colour, resolve or depth slot that a configuration does not use; the subpass points only
// at references whose index differs from it.
constexpr uint32_t unusedAttachment = VK_ATTACHMENT_UNUSED;

// The clear bit wins over the don't-care bit, and with neither set the previous contents are
// loaded. For example, flags holding both QYVulkanPassColorClear and QYVulkanPassColorDontCare
// give CLEAR.
VkAttachmentLoadOp loadOp(uint32_t flags, uint32_t clear, uint32_t dontCare) {
    if ((flags & clear) != 0) return VK_ATTACHMENT_LOAD_OP_CLEAR;
    if ((flags & dontCare) != 0) return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    return VK_ATTACHMENT_LOAD_OP_LOAD;
}

// Contents are stored unless the flags hold the aspect's store-don't-care bit.
VkAttachmentStoreOp storeOp(uint32_t flags, uint32_t dontCare) {
    return (flags & dontCare) != 0 ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
}

// Format and sample count come from the view's image, so a multisampled view yields a multisampled
// description. Stencil ops start as don't-care; the depth-stencil attachments overwrite them from
// the stencil flags.
VkAttachmentDescription2 describe(const QYVkImageView* view, VkAttachmentLoadOp load,
                                  VkAttachmentStoreOp store, VkImageLayout initial, VkImageLayout final) {
    VkAttachmentDescription2 description{};
    description.sType = VK_STRUCTURE_TYPE_ATTACHMENT_DESCRIPTION_2;
    description.format = static_cast<VkFormat>(view->image->format);
    description.samples = static_cast<VkSampleCountFlagBits>(view->image->samples);
    description.loadOp = load;
    description.storeOp = store;
    description.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    description.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    description.initialLayout = initial;
    description.finalLayout = final;
    return description;
}

// The index may be unusedAttachment; such references are still built but left out of the subpass.
VkAttachmentReference2 reference(uint32_t attachment, VkImageLayout layout, VkImageAspectFlags aspect) {
    VkAttachmentReference2 result{};
    result.sType = VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2;
    result.attachment = attachment;
    result.layout = layout;
    result.aspectMask = aspect;
    return result;
}

// Source and destination are subpass indices or VK_SUBPASS_EXTERNAL; the single subpass here is
// index 0.
VkSubpassDependency2 dependency(uint32_t source, uint32_t destination, VkPipelineStageFlags sourceStages,
                                VkPipelineStageFlags destinationStages, VkAccessFlags sourceAccess,
                                VkAccessFlags destinationAccess) {
    VkSubpassDependency2 result{};
    result.sType = VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2;
    result.srcSubpass = source;
    result.dstSubpass = destination;
    result.srcStageMask = sourceStages;
    result.dstStageMask = destinationStages;
    result.srcAccessMask = sourceAccess;
    result.dstAccessMask = destinationAccess;
    return result;
}

// A depth or stencil texture on the target means the depth image is sampled after a pass, so it
// ends in a shader-readable layout and gets an outgoing dependency.
bool depthTextured(const QYVulkanRenderTarget* target) {
    return target->base.depthTexture != nullptr || target->base.stencilTexture != nullptr;
}

// A combined depth-stencil format gives both bits, a depth-only format only the depth bit, and a
// colour format 0; QYVulkanRenderTargetGetClearValues relies on that 0 to tell colour attachments
// apart.
uint32_t depthAspectOf(uint32_t format) {
    uint32_t aspect = 0;
    if (QYVulkanFormatHasDepth(format)) aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (QYVulkanFormatHasStencil(format)) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspect;
}

// The layout each of the target's images has when a pass on it has ended.
VkImageLayout finalLayoutOf(const QYVulkanRenderTarget* target, const QYVkImage* image) {
    // The branches mirror the final layouts that QYVulkanRenderTargetCreateConfiguration gives
    // each attachment, and the two must change together, or the layout recorded after a pass will
    // differ from the one the pass left. Any image that is none of the target's multisampled or
    // depth images is treated as the colour image: attachment-optimal for a window,
    // shader-readable offscreen.
    const bool window = target->swapchain != nullptr;
    if (image == target->images[QYVulkanTargetImageMultisampledColor])
        return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    if (image == target->images[QYVulkanTargetImageMultisampledDepth])
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    if (image == target->images[QYVulkanTargetImageDepth])
        return depthTextured(target) ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                     : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    return window ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Views are taken from the configuration's retained attachments in attachment order, so
// attachmentCount must equal the render pass's attachment count. On failure the slice is left
// without a framebuffer for that image and false is returned.
bool makeFramebuffer(QYVulkanRenderTargetSlice* slice, uint32_t imageIndex, QYVkRenderPass* configuration,
                     uint32_t attachmentCount) {
    QYVkDevice* device = configuration->device;
    auto* framebuffer = QYVkFramebufferInit(KZAlloc(QYVkFramebufferClass(), 0), device);
    if (framebuffer == nullptr) return false;
    VkImageView views[maxAttachments] = {};
    for (uint32_t i = 0; i < attachmentCount; i++)
        views[i] = configuration->attachments[i]->view;
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = configuration->renderPass;
    info.attachmentCount = attachmentCount;
    info.pAttachments = views;
    info.width = configuration->width;
    info.height = configuration->height;
    // The views of a cube face are single-layer 2D views, so a face's framebuffer has one layer.
    info.layers = 1;
    const VkResult result = vkCreateFramebuffer(device->device, &info, nullptr, &framebuffer->framebuffer);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4972, 0, "Failed to create a framebuffer. (error %d)", result);
        KZRelease(framebuffer);
        return false;
    }
    // The slice keeps this reference; every configuration for the same slice and image retains it
    // rather than building its own.
    slice->framebuffers[imageIndex] = framebuffer;
    return true;
}

} // namespace

// Attachments are added in a fixed order: colour (the multisampled one if any), colour resolve,
// depth (the multisampled one if any), depth resolve. Indices therefore follow from which views
// exist; a multisampled window with depth gives 0 multisampled colour, 1 swap-chain colour, 2
// multisampled depth, 3 depth. Answers the configuration with one reference, or nullptr after a
// report.
QYVkRenderPass* QYVulkanRenderTargetCreateConfiguration(QYVulkanRenderTarget* target, uint32_t sliceIndex,
                                                        uint32_t imageIndex, uint32_t flags) {
    QYVulkanRenderTargetSlice* slice = target->slices[sliceIndex];
    QYVkDevice* device = QYVulkanRenderTargetGetVkDevice(target);
    auto* configuration = QYVkRenderPassInit(KZAlloc(QYVkRenderPassClass(), 0), device);
    if (configuration == nullptr) return nullptr;
    // The configuration holds its own reference to the swap chain, null for an offscreen target.
    configuration->swapchain = static_cast<QYVkSwapchain*>(KZRetain(target->swapchain));
    configuration->passFlags = flags;

    const bool window = target->swapchain != nullptr;
    QYVkImageView* color = slice->colorViews[imageIndex];
    // A multisampled view is used only alongside a single-sampled view it can resolve into; the
    // same holds for depth below.
    QYVkImageView* multisampledColor = color != nullptr ? slice->multisampledColorView : nullptr;
    QYVkImageView* depth = slice->depthView;
    QYVkImageView* multisampledDepth = depth != nullptr ? slice->multisampledDepthView : nullptr;

    VkAttachmentDescription2 descriptions[maxAttachments] = {};
    uint32_t count = 0;
    // Retains the view into the configuration's next attachment slot and answers that index, so a
    // view and its description always share one index.
    auto add = [&](QYVkImageView* view, const VkAttachmentDescription2& description) {
        configuration->attachments[count] = static_cast<QYVkImageView*>(KZRetain(view));
        descriptions[count] = description;
        return count++;
    };

    const bool colorCleared = (flags & QYVulkanPassColorClear) != 0;
    const VkAttachmentLoadOp colorLoad = loadOp(flags, QYVulkanPassColorClear, QYVulkanPassColorDontCare);
    const VkAttachmentStoreOp colorStore = storeOp(flags, QYVulkanPassColorStoreDontCare);
    // The layout the single-sampled colour image rests in between passes: attachment-optimal for a
    // window image, shader-readable for an offscreen texture.
    const VkImageLayout steady =
        window ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    uint32_t colorAttachment = unusedAttachment;
    uint32_t colorResolve = unusedAttachment;
    // A cleared pass starts from UNDEFINED, letting Vulkan discard the old contents, while a
    // loading pass must declare the layout the image really has.
    if (color != nullptr && multisampledColor == nullptr) {
        colorAttachment = add(color, describe(color, colorLoad, colorStore,
                                              colorCleared ? VK_IMAGE_LAYOUT_UNDEFINED : steady, steady));
    } else if (color != nullptr) {
        const VkImageLayout attachmentLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        const VkAttachmentStoreOp multisampledStore = window ? colorStore : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        colorAttachment =
            add(multisampledColor,
                describe(multisampledColor, colorLoad, multisampledStore,
                         colorCleared ? VK_IMAGE_LAYOUT_UNDEFINED : attachmentLayout, attachmentLayout));
        // The resolve overwrites the colour image, so nothing is loaded; its layouts match the
        // single-sampled case.
        colorResolve = add(color, describe(color, VK_ATTACHMENT_LOAD_OP_DONT_CARE, colorStore,
                                           colorCleared ? VK_IMAGE_LAYOUT_UNDEFINED : steady, steady));
    }

    // An UNDEFINED initial layout may discard both aspects, so it is used only when depth and
    // stencil are both cleared. Clearing only one keeps the real layout, so the other aspect can
    // still be loaded.
    const bool depthAndStencilCleared = (flags & (QYVulkanPassDepthClear | QYVulkanPassStencilClear)) ==
                                        (QYVulkanPassDepthClear | QYVulkanPassStencilClear);
    uint32_t depthAttachment = unusedAttachment;
    uint32_t depthResolve = unusedAttachment;
    uint32_t depthAspect = 0;
    if (depth != nullptr) {
        depthAspect = depthAspectOf(depth->image->format);
        const VkImageLayout depthFinal = depthTextured(target)
                                             ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                             : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // A multisampled depth image stays attachment-optimal; only the image it resolves into
        // moves to the shader-readable layout.
        const VkImageLayout attachmentFinal =
            multisampledDepth != nullptr ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : depthFinal;
        QYVkImageView* view = multisampledDepth != nullptr ? multisampledDepth : depth;
        VkAttachmentDescription2 description =
            describe(view, loadOp(flags, QYVulkanPassDepthClear, QYVulkanPassDepthDontCare),
                     storeOp(flags, QYVulkanPassDepthStoreDontCare),
                     depthAndStencilCleared ? VK_IMAGE_LAYOUT_UNDEFINED : attachmentFinal, attachmentFinal);
        // Stencil load and store come from their own flags, on the same attachment as depth.
        description.stencilLoadOp = loadOp(flags, QYVulkanPassStencilClear, QYVulkanPassStencilDontCare);
        description.stencilStoreOp = storeOp(flags, QYVulkanPassStencilStoreDontCare);
        depthAttachment = add(view, description);
        if (multisampledDepth != nullptr) {
            // The resolve writes every sample it keeps, so nothing is loaded first.
            VkAttachmentDescription2 resolved = describe(depth, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                                         storeOp(flags, QYVulkanPassDepthStoreDontCare),
                                                         VK_IMAGE_LAYOUT_UNDEFINED, depthFinal);
            // The resolved image's stencil store follows the stencil flag; its stencil load stays
            // don't-care from describe.
            resolved.stencilStoreOp = storeOp(flags, QYVulkanPassStencilStoreDontCare);
            depthResolve = add(depth, resolved);
        }
    }

    const VkAttachmentReference2 colorReference =
        reference(colorAttachment, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT);
    const VkAttachmentReference2 resolveReference =
        reference(colorResolve, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT);
    const VkAttachmentReference2 depthReference =
        reference(depthAttachment, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspect);
    const VkAttachmentReference2 depthResolveReference =
        reference(depthResolve, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspect);
    // Each aspect the format has resolves by taking sample zero, and an absent aspect gets NONE. A
    // D32_SFLOAT depth, for instance, resolves depth only.
    VkSubpassDescriptionDepthStencilResolve depthResolveInfo{};
    depthResolveInfo.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_DEPTH_STENCIL_RESOLVE;
    depthResolveInfo.depthResolveMode = (depthAspect & VK_IMAGE_ASPECT_DEPTH_BIT) != 0
                                            ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                            : VK_RESOLVE_MODE_NONE;
    depthResolveInfo.stencilResolveMode = (depthAspect & VK_IMAGE_ASPECT_STENCIL_BIT) != 0
                                              ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                              : VK_RESOLVE_MODE_NONE;
    depthResolveInfo.pDepthStencilResolveAttachment = &depthResolveReference;

    VkSubpassDescription2 subpass{};
    subpass.sType = VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_2;
    // The resolve info is chained only when a depth resolve attachment was added, so a
    // single-sampled depth pass carries none.
    subpass.pNext = depthResolve != unusedAttachment ? &depthResolveInfo : nullptr;
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    // There is at most one colour attachment; with no colour view the subpass draws depth only.
    subpass.colorAttachmentCount = colorAttachment != unusedAttachment ? 1 : 0;
    subpass.pColorAttachments = colorAttachment != unusedAttachment ? &colorReference : nullptr;
    subpass.pResolveAttachments = colorResolve != unusedAttachment ? &resolveReference : nullptr;
    subpass.pDepthStencilAttachment = depthAttachment != unusedAttachment ? &depthReference : nullptr;

    // Four entries suffice: each of the four conditions below adds at most one.
    VkSubpassDependency2 dependencies[4] = {};
    uint32_t dependencyCount = 0;
    // Render passes are compatible only with identical dependencies, and every configuration of
    // a slice and image shares one framebuffer: the dependencies depend on the attachments alone.
    if (colorAttachment != unusedAttachment) {
        // Incoming colour dependency: earlier colour output finishes before this pass writes
        // colour, which also orders the attachment's initial layout transition.
        dependencies[dependencyCount++] = dependency(
            VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    }
    // Outgoing dependency for an offscreen colour texture: the pass's colour writes become visible
    // to fragment-shader sampling and transfer reads after it.
    if (colorAttachment != unusedAttachment && !window && target->base.colorTexture != nullptr) {
        dependencies[dependencyCount++] = dependency(
            0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT);
    }
    const VkPipelineStageFlags fragmentTests =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    if (depthAttachment != unusedAttachment) {
        // Incoming depth dependency, covering both early and late fragment tests.
        dependencies[dependencyCount++] = dependency(VK_SUBPASS_EXTERNAL, 0, fragmentTests, fragmentTests, 0,
                                                     VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
    }
    // Outgoing depth dependency, added only when the depth is sampled as a texture after the pass.
    if (depthAttachment != unusedAttachment && depthTextured(target)) {
        // A depth-stencil resolve writes in the colour-output stage.
        dependencies[dependencyCount++] =
            dependency(0, VK_SUBPASS_EXTERNAL, fragmentTests | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                       VK_ACCESS_SHADER_READ_BIT);
    }

    VkRenderPassCreateInfo2 info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO_2;
    info.attachmentCount = count;
    info.pAttachments = descriptions;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = dependencyCount;
    info.pDependencies = dependencies;
    const VkResult result = vkCreateRenderPass2(device->device, &info, nullptr, &configuration->renderPass);
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4971, 0, "Failed to create a render pass. (error %d)", result);
        // The handle is cleared before the release, so the failed creation is never treated as a
        // render pass.
        configuration->renderPass = VK_NULL_HANDLE;
        KZRelease(configuration);
        return nullptr;
    }

    // Render area and framebuffer size follow the colour image, else the depth image, else the
    // target's own size.
    const QYVkImage* sized = color != nullptr ? color->image : depth != nullptr ? depth->image : nullptr;
    configuration->width = sized != nullptr ? sized->width : target->base.width;
    configuration->height = sized != nullptr ? sized->height : target->base.height;
    // Only the first configuration for a slice and image builds the framebuffer; later ones reuse
    // it, which the identical-dependency rule above keeps valid.
    if (slice->framebuffers[imageIndex] == nullptr &&
        !makeFramebuffer(slice, imageIndex, configuration, count)) {
        KZRelease(configuration);
        return nullptr;
    }
    // The configuration retains the slice's framebuffer, so it stays valid while the configuration
    // lives.
    configuration->framebuffer = static_cast<QYVkFramebuffer*>(KZRetain(slice->framebuffers[imageIndex]));
    return configuration;
}

// Values are written in attachment order, so entry i clears attachment i. Vulkan reads only the
// entries of attachments whose load op is CLEAR, so the entries for resolve attachments just keep
// the indices aligned. Answers how many were written, at most four.
uint32_t QYVulkanRenderTargetGetClearValues(const QYVkRenderPass* configuration,
                                            const QYRenderPassDescriptor* pass, VkClearValue outValues[4]) {
    if (configuration == nullptr) return 0;
    // A null descriptor clears to all zeros.
    const QYRenderPassDescriptor none{};
    if (pass == nullptr) pass = &none;
    uint32_t count = 0;
    for (const QYVkImageView* view : configuration->attachments) {
        // Attachments fill from the front, so the first empty slot ends the list.
        if (view == nullptr || view->image == nullptr) break;
        VkClearValue value{};
        // Depth-stencil formats take clearDepth and clearStencil; every other format takes the
        // four floats of clearColor.
        if (depthAspectOf(view->image->format) != 0) {
            value.depthStencil = VkClearDepthStencilValue{pass->clearDepth, pass->clearStencil};
        } else {
            for (int i = 0; i < 4; i++)
                value.color.float32[i] = pass->clearColor[i];
        }
        outValues[count++] = value;
    }
    return count;
}

// Called after the render pass has ended, when the pass has moved each attachment image to its
// final layout. The tracked currentLayout is set to match, and descriptors written later for these
// images take their layout from it. The frame argument is not read.
void QYVulkanRenderTargetResolveDepth(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame*,
                                      QYVkRenderPass* configuration) {
    if (target == nullptr || configuration == nullptr) return;
    for (QYVkImageView* view : configuration->attachments)
        if (view != nullptr && view->image != nullptr)
            view->image->currentLayout = finalLayoutOf(target, view->image);
}
