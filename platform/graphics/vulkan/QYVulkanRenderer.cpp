// The Vulkan renderer's class, its fourteen renderer slots and the descriptor and constant-memory
// operations that shaders call while drawing. Two render encoders alternate, so the GPU works on
// one frame while the next is recorded only after the previous one has finished (one in flight).
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanPipelineState.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZLock.h"

#include <algorithm>

namespace {

// Holds the class that QYVulkanRendererClass builds on first use.
KZLazyClass rendererClass;

// Locks on construction and unlocks at scope exit, so every path out of a guarded block releases
// the mutex. Copying is deleted so that one lock is unlocked exactly once.
class MutexGuard {
public:
    explicit MutexGuard(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexGuard() { KZMutexUnlock(mutex_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    KZMutex* mutex_;
};

QYVulkanRenderer* asRenderer(void* renderer) {
    return static_cast<QYVulkanRenderer*>(renderer);
}

QYVulkanGraphicsDevice* vulkanDevice(QYVulkanRenderer* renderer) {
    // QYVulkanRendererInit accepts only a QYVulkanGraphicsDevice, which is what makes this cast
    // hold.
    return reinterpret_cast<QYVulkanGraphicsDevice*>(renderer->base.device);
}

VkDevice deviceHandle(QYVulkanRenderer* renderer) {
    return QYVulkanGraphicsDeviceGetVkDevice(vulkanDevice(renderer))->device;
}

QYVulkanCommandEncoder* encoderBase(QYVulkanRenderCommandEncoder* encoder) {
    return reinterpret_cast<QYVulkanCommandEncoder*>(encoder);
}

VkCommandBuffer commandBuffer(QYVulkanRenderer* renderer) {
    return QYVulkanCommandEncoderGetCommandBuffer(encoderBase(renderer->currentEncoder));
}

// Statistics are counted only while the renderer's pause count is zero.
bool countsStatistics(QYVulkanRenderer* renderer) {
    return renderer->base.pauseCount == 0;
}

// Tokens are retired outside the renderer's locks: the device retires under its own mutex, which
// its eviction pass holds while it calls waitUntilIdle, and that takes the submit lock.
void retire(QYGraphicsDevice* device, QYResidencyToken* token) {
    // A null token is ignored, so callers can pass whatever field they hold. The device retires
    // the token, then the caller's reference is dropped.
    if (token == nullptr) return;
    QYGraphicsDeviceRetireResidencyToken(device, token);
    KZRelease(token);
}

// The submitted frame has finished on the GPU; its token is handed to the caller to retire.
QYResidencyToken* waitForSubmitted(QYVulkanRenderer* renderer) {
    // The submit lock keeps endFrame from swapping encoders or replacing the token during the
    // wait.
    const MutexGuard guard(renderer->submitLock);
    QYVulkanCommandEncoderWait(encoderBase(renderer->submittedEncoder));
    QYResidencyToken* token = renderer->submittedToken;
    // The field is cleared, so the token is retired exactly once even if another wait follows.
    renderer->submittedToken = nullptr;
    return token;
}

// Constant buffer `index` of the current encoder becomes current, empty; false when it cannot be had.
bool useConstantBuffer(QYVulkanRenderer* renderer, uint32_t index) {
    QYVulkanConstantBuffer* buffer =
        QYVulkanRenderCommandEncoderGetConstantBuffer(renderer->currentEncoder, index);
    // On failure the frame's constant state is left untouched.
    if (buffer == nullptr) return false;
    QYVulkanFrameState& frame = renderer->frame;
    frame.constantBuffer = buffer->buffer;
    frame.constantBufferIndex = index;
    // Offset and byte count restart at zero. The pointer is the buffer's mapping and advances as
    // blocks are written.
    frame.constantBytesUsed = 0;
    frame.constantOffset = 0;
    frame.constantPointer = static_cast<uint8_t*>(buffer->allocation.mapped);
    return true;
}

void retainInEncoder(void* encoder, void* object) {
    QYVulkanCommandEncoderRetain(static_cast<QYVulkanCommandEncoder*>(encoder), object);
}

// What the render target reads of the current frame.
QYVulkanRenderTargetFrame targetFrame(QYVulkanRenderer* renderer) {
    // frameSerial is 0 when the frame has no token. retain lets the target keep objects alive in
    // the encoder while its commands may still use them.
    QYVulkanRenderTargetFrame frame{};
    frame.renderer = &renderer->base;
    frame.encoder = renderer->currentEncoder;
    frame.commandBuffer = commandBuffer(renderer);
    frame.frameSerial = renderer->frameToken != nullptr ? renderer->frameToken->serial : 0;
    frame.retain = retainInEncoder;
    return frame;
}

// Only these formats are keyed as depth or stencil in beginPass; any other format is keyed as
// colour.
bool isDepthOrStencilFormat(uint32_t format) {
    switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_S8_UINT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
        return true;
    default:
        return false;
    }
}

// The swap-chain extent and the factors from target pixels to it; without a swap chain the
// target's own size and factors of 1.
struct TargetScale {
    float extentWidth;
    float extentHeight;
    float sx;
    float sy;
};

// For example, a 400×300 target on an 800×600 swap chain gives sx = sy = 2. A zero width or height
// keeps a factor of 1 instead of dividing by zero.
TargetScale scaleOf(float width, float height, const VkExtent2D* extent) {
    TargetScale scale{width, height, 1.0f, 1.0f};
    if (extent == nullptr) return scale;
    scale.extentWidth = static_cast<float>(extent->width);
    scale.extentHeight = static_cast<float>(extent->height);
    scale.sx = width > 0 ? scale.extentWidth / width : 1.0f;
    scale.sy = height > 0 ? scale.extentHeight / height : 1.0f;
    return scale;
}

// Vulkan refuses negative scissor offsets: a rectangle reaching past the left or top edge is cut
// there rather than recorded as given.
VkRect2D clippedScissor(float x, float y, float width, float height) {
    // Values are clamped to [-2^31, the largest float below 2^31], so the float-to-integer
    // conversion is defined and later fits int32_t.
    const auto truncated = [](float value) {
        return static_cast<int64_t>(std::clamp(value, -2147483648.0f, 2147483520.0f));
    };
    int64_t left = truncated(x);
    int64_t top = truncated(y);
    // Right and bottom are taken before the clip, so cutting the left or top edge shrinks the
    // extent rather than shifting the rectangle. For example, x = -10 with width 30 gives right
    // 20, left 0 and extent 20.
    const int64_t right = left + std::max<int64_t>(truncated(width), 0);
    const int64_t bottom = top + std::max<int64_t>(truncated(height), 0);
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    VkRect2D rect{};
    rect.offset = {static_cast<int32_t>(left), static_cast<int32_t>(top)};
    // A rectangle wholly past the edge gives extent 0; for example, x = -50 with width 30 gives
    // right -20, left 0, and right - left clamps to 0.
    rect.extent = {static_cast<uint32_t>(std::clamp<int64_t>(right - left, 0, INT32_MAX)),
                   static_cast<uint32_t>(std::clamp<int64_t>(bottom - top, 0, INT32_MAX))};
    return rect;
}

// What viewport and scissor are measured against: the pixel size of the pass's target (else the
// frame's) and its swap-chain extent; false outside a frame.
bool measure(QYVulkanRenderer* renderer, Vector2* size, VkExtent2D* extent, bool* hasExtent) {
    // A pass's target takes precedence over the frame's, so viewports set inside an offscreen pass
    // are measured against that target.
    QYVulkanRenderTarget* target =
        renderer->passTarget != nullptr ? renderer->passTarget : renderer->frameTarget;
    if (renderer->inFrame == 0 || target == nullptr) return false;
    *size = QYRenderTargetGetPixelSize(reinterpret_cast<QYRenderTarget*>(target));
    *hasExtent = QYVulkanRenderTargetGetSwapchainExtent(target, extent);
    return true;
}

void appendWrite(QYVulkanRenderer* renderer, VkDescriptorType type, uint32_t set, uint32_t binding,
                 const VkDescriptorBufferInfo* bufferInfo, const VkDescriptorImageInfo* imageInfo) {
    QYVulkanFrameState& frame = renderer->frame;
    // Past the room of one shader's descriptors the write is dropped; the count check of the
    // update then reports the mismatch.
    if (frame.writeCount >= QYVulkanMaxDescriptorWrites || frame.setCount == 0) return;
    VkDescriptorImageInfo* storedImage = nullptr;
    if (imageInfo != nullptr) {
        // The image info is copied into the frame at this write's own index, so it lives until
        // vkUpdateDescriptorSets. Buffer infos are not copied; callers pass ones that live in the
        // frame's constant slots.
        storedImage = &frame.imageInfos[frame.writeCount];
        *storedImage = *imageInfo;
    }
    VkWriteDescriptorSet& write = frame.writes[frame.writeCount++];
    write = VkWriteDescriptorSet{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    // A set index beyond the allocated sets goes to the last set; setCount is nonzero here by the
    // check above.
    write.dstSet = frame.sets[std::min(set, frame.setCount - 1)];
    write.dstBinding = binding;
    write.dstArrayElement = 0;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pBufferInfo = bufferInfo;
    write.pImageInfo = storedImage;
}

// ---- the renderer slots ----

bool beginFrame(void* object, void* target) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYRenderer* base = &renderer->base;
    // The frame lock stays held until endFrame releases it, or until this function returns false,
    // so frames are recorded one at a time.
    KZMutexLock(renderer->frameLock);
    renderer->inFrame = 1;
    base->frameNumber = QYGraphicsDeviceNextFrameNumber(base->device);
    QYRendererResetStatistics(base);

    // Both encoders are waited on. The current one was last submitted two frames ago; the
    // submitted one's token is retired outside the submit lock.
    QYVulkanCommandEncoderWait(encoderBase(renderer->currentEncoder));
    retire(base->device, waitForSubmitted(renderer));

    renderer->frameToken = QYGraphicsDeviceNewResidencyToken(base->device);
    // Short-circuit order means the encoder begins only for a non-null Vulkan render target.
    bool began = target != nullptr && KZ_CHECK_KIND_OF_CLASS(target, QYVulkanRenderTargetClass()) &&
                 QYVulkanRenderCommandEncoderBegin(renderer->currentEncoder);
    if (began) {
        // The frame state is reset only once the encoder has begun, clearing the previous frame's
        // pipeline, sets, pool and constant pointer.
        renderer->frame = QYVulkanFrameState{};
        auto* vulkanTarget = static_cast<QYVulkanRenderTarget*>(target);
        QYVkSwapchain* swapchain = nullptr;
        const QYVulkanRenderTargetFrame frame = targetFrame(renderer);
        // When acquiring fails, the already begun encoder is ended, so it is not left recording.
        if (QYVulkanRenderTargetAcquire(vulkanTarget, &frame, &swapchain)) {
            renderer->frameTarget = static_cast<QYVulkanRenderTarget*>(KZRetain(target));
            renderer->frameSwapchain = static_cast<QYVkSwapchain*>(KZRetain(swapchain));
        } else {
            QYVulkanCommandEncoderEnd(encoderBase(renderer->currentEncoder));
            began = false;
        }
    }
    // On any failure the unused token is retired and the lock released, with inFrame back at 0 so
    // the other slots ignore the frame.
    if (!began) {
        retire(base->device, renderer->frameToken);
        renderer->frameToken = nullptr;
        renderer->inFrame = 0;
        KZMutexUnlock(renderer->frameLock);
        return false;
    }
    // Each frame starts on descriptor pool 0 and constant buffer 0. If that buffer cannot be had,
    // the pointer stays null and QYVulkanRendererWriteUniformBlocks retries the same index.
    renderer->frame.pool = QYVulkanRenderCommandEncoderGetDescriptorPool(renderer->currentEncoder, 0);
    renderer->frame.poolIndex = 0;
    useConstantBuffer(renderer, 0);
    QYRendererCallEventHooks(base, target, QYRenderEventBeginFrame);
    return true;
}

// A binary semaphore must be waited on before it is signalled again: an empty submission
// consumes a signal that nothing else will wait on.
void consumeSemaphore(QYVulkanRenderer* renderer, VkSemaphore semaphore, VkQueue queue) {
    const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &semaphore;
    submit.pWaitDstStageMask = &stage;
    QYVulkanGraphicsDeviceSubmit(vulkanDevice(renderer), queue, 1, &submit, VK_NULL_HANDLE);
}

void present(QYVulkanRenderer* renderer, QYVulkanRenderTarget* target, QYVkSwapchain* swapchain) {
    QYVulkanCommandEncoder* encoder = encoderBase(renderer->submittedEncoder);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    uint64_t value = 0;
    // Presentation waits on the semaphore the submitted command buffer signals; the value is
    // unused because presentation waits only on binary semaphores.
    QYVulkanCommandEncoderGetSignal(encoder, &semaphore, &value);
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &semaphore;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain->swapchain;
    info.pImageIndices = &swapchain->acquiredImage;
    const VkResult result =
        QYVulkanGraphicsDevicePresent(vulkanDevice(renderer), renderer->presentQueue, &info);
    // The result is kept on the swap chain for the render target to read.
    swapchain->status = result;
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) {
        // A new update stamp: the target's next commit rebuilds the swap chain.
        auto* resource = reinterpret_cast<QYGraphicsResource*>(target);
        QYGraphicsResourceLock(resource, true);
        QYGraphicsResourceUnlock(resource);
    }
}

void endFrame(void* object) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYRenderer* base = &renderer->base;
    if (renderer->inFrame == 0) return;
    QYVulkanRenderTarget* target = renderer->frameTarget;
    QYVkSwapchain* swapchain = renderer->frameSwapchain;
    // Hooks run before the present barrier and before the encoder ends, so they can still record
    // into this frame.
    QYRendererCallEventHooks(base, target, QYRenderEventEndFrame);
    if (swapchain != nullptr) {
        const QYVulkanRenderTargetFrame frame = targetFrame(renderer);
        // The swap-chain image's transition for presentation has to be in the command buffer
        // before it ends.
        QYVulkanRenderTargetRecordPresentBarrier(target, &frame, swapchain);
    }
    const bool ended = QYVulkanCommandEncoderEnd(encoderBase(renderer->currentEncoder));
    QYRendererFinishFrameStatistics(base);
    QYVulkanGraphicsDeviceCommitResources(base->device, false);

    QYResidencyToken* retired = nullptr;
    {
        const MutexGuard guard(renderer->submitLock);
        // The just-ended encoder becomes the submitted one and the older one becomes current for
        // the next frame. The previous submission's token is taken out, to be retired after the
        // lock, and this frame's token replaces it.
        std::swap(renderer->currentEncoder, renderer->submittedEncoder);
        retired = renderer->submittedToken;
        renderer->submittedToken = renderer->frameToken;
        renderer->frameToken = nullptr;
        renderer->frameTarget = nullptr;
        renderer->frameSwapchain = nullptr;
        renderer->inFrame = 0;
        // The frame lock is released while the submit lock is still held. A beginFrame on another
        // thread may start, but its waitForSubmitted blocks until this submission and its token
        // are in place.
        KZMutexUnlock(renderer->frameLock);

        QYVulkanWaitList waitList{};
        // The blit semaphores come first. The acquire semaphore is appended only when one of the
        // four slots is free, and it is waited at colour output, so earlier stages need not wait
        // for the image.
        QYVulkanGraphicsDeviceGetBlitSemaphores(vulkanDevice(renderer), &waitList);
        if (swapchain != nullptr && waitList.count < 4) {
            waitList.semaphores[waitList.count] = swapchain->acquireSemaphore;
            waitList.stageMasks[waitList.count] = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            waitList.values[waitList.count] = 0;
            waitList.count++;
        }
        QYVulkanCommandEncoder* submitted = encoderBase(renderer->submittedEncoder);
        // A command buffer that failed to end cannot be submitted; an acquired image is still
        // handed back so that the swap chain is not left holding it.
        if (ended && QYVulkanCommandEncoderSubmit(submitted, &waitList)) {
            if (swapchain != nullptr) {
                present(renderer, target, swapchain);
            } else {
                VkSemaphore semaphore = VK_NULL_HANDLE;
                uint64_t value = 0;
                // Offscreen, the encoder's signal is waited on by an empty submission on the
                // encoder's own queue.
                if (QYVulkanCommandEncoderGetSignal(submitted, &semaphore, &value))
                    consumeSemaphore(renderer, semaphore, submitted->queue);
            }
        } else if (swapchain != nullptr) {
            // Nothing was submitted: the acquire's signal is consumed, and the swap chain, which
            // still holds the acquired image, is rebuilt at the target's next commit.
            consumeSemaphore(renderer, swapchain->acquireSemaphore, renderer->presentQueue);
            auto* resource = reinterpret_cast<QYGraphicsResource*>(target);
            QYGraphicsResourceLock(resource, true);
            QYGraphicsResourceUnlock(resource);
        }
    }
    // Outside the submit lock: the target's last release takes the device mutex, which the
    // eviction pass holds while it waits for this renderer.
    KZRelease(swapchain);
    KZRelease(target);
    // The previous frame's token is retired last, outside both locks.
    retire(base->device, retired);
}

bool beginPass(void* object, void* target, uint32_t slice, const QYRenderPassDescriptor* pass) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYRenderer* base = &renderer->base;
    // A pass needs an open frame, no open pass and a Vulkan render target. A null descriptor acts
    // as one with every field zero.
    if (renderer->inFrame == 0 || renderer->inPass != 0 || target == nullptr ||
        !KZ_CHECK_KIND_OF_CLASS(target, QYVulkanRenderTargetClass()))
        return false;
    const QYRenderPassDescriptor description = pass != nullptr ? *pass : QYRenderPassDescriptor{};
    auto* vulkanTarget = static_cast<QYVulkanRenderTarget*>(target);
    auto* renderTarget = static_cast<QYRenderTarget*>(target);

    // inPass and the retained target are set before the target builds its configuration, and
    // undone if that fails.
    renderer->inPass = 1;
    base->passNumber = QYGraphicsDeviceNextPassNumber(base->device);
    renderer->pass = QYVulkanPassState{};
    base->screenPitch = QYRenderTargetGetAspectScale(renderTarget);
    base->screenPixelPitch = QYRenderTargetGetPixelPitch(renderTarget);
    base->screenPointPitch = QYRenderTargetGetPointPitch(renderTarget);
    base->alphaID = 0;
    renderer->passTarget = static_cast<QYVulkanRenderTarget*>(KZRetain(target));

    const QYVulkanRenderTargetFrame frame = targetFrame(renderer);
    QYVkRenderPass* configuration =
        QYVulkanRenderTargetBeginPass(vulkanTarget, &frame, slice, description.flags);
    if (configuration == nullptr) {
        renderer->passTarget = static_cast<QYVulkanRenderTarget*>(KZRelease(renderer->passTarget));
        renderer->inPass = 0;
        return false;
    }
    renderer->passConfiguration = static_cast<QYVkRenderPass*>(KZRetain(configuration));

    VkClearValue clears[4]{};
    const uint32_t clearCount = QYVulkanRenderTargetGetClearValues(configuration, &description, clears);
    bool colorKeyed = false;
    bool depthKeyed = false;
    // The pipeline key takes the first colour attachment's format and the first depth attachment's
    // format. The depth attachment always sets the sample count; a colour attachment sets it only
    // if no depth came earlier. With a 4-sample colour, its single-sample resolve and a 4-sample
    // depth, the key gets the multisampled colour format and 4 samples, and the resolve is
    // skipped. Only the low byte of each format is kept.
    for (QYVkImageView* view : configuration->attachments) {
        if (view == nullptr || view->image == nullptr) continue;
        const QYVkImage* image = view->image;
        if (isDepthOrStencilFormat(image->format)) {
            if (!depthKeyed) {
                renderer->pass.key[QYVulkanKeyDepthFormat] = static_cast<uint8_t>(image->format & 0xFF);
                renderer->pass.key[QYVulkanKeySampleCount] = static_cast<uint8_t>(image->samples);
                depthKeyed = true;
            }
        } else {
            if (!colorKeyed) {
                renderer->pass.key[QYVulkanKeyColorFormat] = static_cast<uint8_t>(image->format & 0xFF);
                if (!depthKeyed)
                    renderer->pass.key[QYVulkanKeySampleCount] = static_cast<uint8_t>(image->samples);
                colorKeyed = true;
            }
        }
    }
    // The state bytes start from the base state rather than zero, so that the key of a pass
    // never disagrees with what QYRendererGetState answers.
    const QYRendererState& state = base->state;
    renderer->pass.key[QYVulkanKeyCullMode] = static_cast<uint8_t>(state.cullMode);
    renderer->pass.key[QYVulkanKeyDepthClipMode] = static_cast<uint8_t>(state.depthClipMode);
    renderer->pass.key[QYVulkanKeyDepthMode] = static_cast<uint8_t>(state.depthMode);
    renderer->pass.key[QYVulkanKeyDepthCompare] = static_cast<uint8_t>(state.depthCompare);
    renderer->pass.key[QYVulkanKeyStencilFront] = static_cast<uint8_t>(state.stencilFront);
    renderer->pass.key[QYVulkanKeyStencilBack] = static_cast<uint8_t>(state.stencilBack);

    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = configuration->renderPass;
    info.framebuffer =
        configuration->framebuffer != nullptr ? configuration->framebuffer->framebuffer : VK_NULL_HANDLE;
    info.renderArea.offset = {0, 0};
    // The render area is the configuration's whole framebuffer size.
    info.renderArea.extent = {configuration->width, configuration->height};
    info.clearValueCount = clearCount;
    info.pClearValues = clears;
    vkCmdBeginRenderPass(commandBuffer(renderer), &info, VK_SUBPASS_CONTENTS_INLINE);
    return true;
}

void endPass(void* object) {
    QYVulkanRenderer* renderer = asRenderer(object);
    if (renderer->inPass == 0) return;
    vkCmdEndRenderPass(commandBuffer(renderer));
    const QYVulkanRenderTargetFrame frame = targetFrame(renderer);
    // Follows vkCmdEndRenderPass, since it records the layouts that the pass's end has just
    // produced.
    QYVulkanRenderTargetResolveDepth(renderer->passTarget, &frame, renderer->passConfiguration);
    renderer->passTarget = static_cast<QYVulkanRenderTarget*>(KZRelease(renderer->passTarget));
    renderer->passConfiguration = static_cast<QYVkRenderPass*>(KZRelease(renderer->passConfiguration));
    renderer->inPass = 0;
}

bool reservedQuery(void*) {
    return false;
}

// Waits only for the last submitted frame and retires its token; the encoder being recorded is not
// waited on.
void waitUntilIdle(void* object) {
    QYVulkanRenderer* renderer = asRenderer(object);
    retire(renderer->base.device, waitForSubmitted(renderer));
}

void reservedOperation(void*) {}

// Read-back uses the renderer's transfer queue; an object that is not a Vulkan texture is ignored.
void readBackTexture(void* object, void* texture) {
    if (texture == nullptr || !KZ_CHECK_KIND_OF_CLASS(texture, QYVulkanTextureClass())) return;
    QYVulkanTextureReadback(static_cast<QYTexture*>(texture), asRenderer(object)->transferQueue);
}

void setViewport(void* object, const float* rectangle) {
    QYVulkanRenderer* renderer = asRenderer(object);
    // The rectangle is stored even outside a frame, so the state reports it, but it is recorded
    // into the command buffer only while a frame is open.
    std::copy_n(rectangle, 4, renderer->base.state.viewport);
    Vector2 size{};
    VkExtent2D extent{};
    bool hasExtent = false;
    if (!measure(renderer, &size, &extent, &hasExtent)) return;
    const VkViewport viewport =
        QYVulkanRendererMakeViewport(rectangle, size.x, size.y, hasExtent ? &extent : nullptr);
    vkCmdSetViewport(commandBuffer(renderer), 0, 1, &viewport);
}

void setScissorRect(void* object, bool enabled, const float* rectangle) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYRendererState& state = renderer->base.state;
    state.scissorEnabled = enabled;
    std::copy_n(rectangle, 4, state.scissorRect);
    Vector2 size{};
    VkExtent2D extent{};
    bool hasExtent = false;
    if (!measure(renderer, &size, &extent, &hasExtent)) return;
    const VkRect2D scissor =
        QYVulkanRendererMakeScissor(enabled, rectangle, size.x, size.y, hasExtent ? &extent : nullptr);
    vkCmdSetScissor(commandBuffer(renderer), 0, 1, &scissor);
}

// The state setters record nothing: the state takes effect through the pipeline variant chosen at
// the next draw, so a mesh drawn again after a change must not count as already bound.
void setCullMode(void* object, uint32_t mode) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYVulkanRendererForgetPipelineChoice(renderer);
    renderer->base.state.cullMode = mode;
    // Key and state change together, because beginPass seeds the key from the state.
    renderer->pass.key[QYVulkanKeyCullMode] = static_cast<uint8_t>(mode);
}

void setDepthClipMode(void* object, uint32_t mode) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYVulkanRendererForgetPipelineChoice(renderer);
    renderer->base.state.depthClipMode = mode;
    renderer->pass.key[QYVulkanKeyDepthClipMode] = static_cast<uint8_t>(mode);
}

void setDepthMode(void* object, uint32_t mode, uint32_t compare) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYVulkanRendererForgetPipelineChoice(renderer);
    renderer->base.state.depthMode = mode;
    renderer->base.state.depthCompare = compare;
    renderer->pass.key[QYVulkanKeyDepthMode] = static_cast<uint8_t>(mode);
    renderer->pass.key[QYVulkanKeyDepthCompare] = static_cast<uint8_t>(compare);
}

void setStencilModes(void* object, uint32_t front, uint32_t back) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYVulkanRendererForgetPipelineChoice(renderer);
    renderer->base.state.stencilFront = front;
    renderer->base.state.stencilBack = back;
    renderer->pass.key[QYVulkanKeyStencilFront] = static_cast<uint8_t>(front);
    renderer->pass.key[QYVulkanKeyStencilBack] = static_cast<uint8_t>(back);
}

// Fills all fourteen renderer slots of one interface and installs it on the class.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderer());
    auto* slots = reinterpret_cast<QYRendererInterface*>(interface);
    slots->beginFrame = beginFrame;
    slots->endFrame = endFrame;
    slots->beginPass = beginPass;
    slots->endPass = endPass;
    slots->reservedQuery = reservedQuery;
    slots->waitUntilIdle = waitUntilIdle;
    slots->reservedOperation = reservedOperation;
    slots->readBackTexture = readBackTexture;
    slots->setViewport = setViewport;
    slots->setScissorRect = setScissorRect;
    slots->setCullMode = setCullMode;
    slots->setDepthClipMode = setDepthClipMode;
    slots->setDepthMode = setDepthMode;
    slots->setStencilModes = setStencilModes;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void finalizeRenderer(void* object) {
    QYVulkanRenderer* renderer = asRenderer(object);
    QYGraphicsDevice* device = renderer->base.device;
    // The device's eviction pass may wait on its renderers from another thread: leave its list
    // before the encoders that waiting reads go away.
    if (device != nullptr) QYGraphicsDeviceRemoveRenderer(device, renderer);
    // Waiting needs the submit lock and an encoder. Both are absent when QYVulkanRendererInit
    // failed early, so a partly built renderer can still finalize.
    if (renderer->submitLock != nullptr && renderer->submittedEncoder != nullptr) waitUntilIdle(renderer);
    if (renderer->currentEncoder != nullptr)
        QYVulkanCommandEncoderWait(encoderBase(renderer->currentEncoder));
    // Tokens are retired after the waits, once the GPU has finished their frames.
    retire(device, renderer->frameToken);
    retire(device, renderer->submittedToken);
    renderer->frameToken = nullptr;
    renderer->submittedToken = nullptr;
    renderer->passConfiguration = static_cast<QYVkRenderPass*>(KZRelease(renderer->passConfiguration));
    renderer->passTarget = static_cast<QYVulkanRenderTarget*>(KZRelease(renderer->passTarget));
    renderer->frameSwapchain = static_cast<QYVkSwapchain*>(KZRelease(renderer->frameSwapchain));
    renderer->frameTarget = static_cast<QYVulkanRenderTarget*>(KZRelease(renderer->frameTarget));
    // A renderer finalized mid-frame still holds the frame lock, which is released before the
    // mutex is.
    if (renderer->inFrame != 0 && renderer->frameLock != nullptr) KZMutexUnlock(renderer->frameLock);
    renderer->frameLock = static_cast<KZMutex*>(KZRelease(renderer->frameLock));
    renderer->submitLock = static_cast<KZMutex*>(KZRelease(renderer->submitLock));
    // These two only alias entries of renderEncoders, whose references are released below.
    renderer->currentEncoder = nullptr;
    renderer->submittedEncoder = nullptr;
    for (QYVulkanRenderCommandEncoder*& encoder : renderer->renderEncoders)
        encoder = static_cast<QYVulkanRenderCommandEncoder*>(KZRelease(encoder));
}

} // namespace

KZClass* QYVulkanRendererClass() {
    static const KZClassDefinition definition{
        "QYVulkanRenderer", QYRendererClass,  sizeof(QYVulkanRenderer), 0, nullptr,
        finalizeRenderer,   installInterfaces};
    return KZGetLazyClass(&rendererClass, definition);
}

QYVulkanRenderer* QYVulkanRendererInit(void* object, QYGraphicsDevice* device, uint32_t flags) {
    if (object == nullptr) return nullptr;
    // A device of any other class is refused, and the unused allocation is released.
    if (device == nullptr || !KZ_CHECK_KIND_OF_CLASS(device, QYVulkanGraphicsDeviceClass())) {
        KZRelease(object);
        return nullptr;
    }
    auto* renderer = reinterpret_cast<QYVulkanRenderer*>(QYRendererInit(object, device, flags));
    if (renderer == nullptr) return nullptr;
    QYVkDevice* vkDevice = QYVulkanGraphicsDeviceGetVkDevice(vulkanDevice(renderer));
    vkGetDeviceQueue(vkDevice->device, vkDevice->presentQueueFamily, 0, &renderer->presentQueue);
    vkGetDeviceQueue(vkDevice->device, vkDevice->transferQueueFamily, 0, &renderer->transferQueue);
    for (QYVulkanRenderCommandEncoder*& encoder : renderer->renderEncoders) {
        encoder = QYVulkanRenderCommandEncoderInit(KZAlloc(QYVulkanRenderCommandEncoderClass(), 0),
                                                   vulkanDevice(renderer));
        // A failed encoder releases the whole renderer; finalizeRenderer copes with the locks not
        // yet being made.
        if (encoder == nullptr) {
            KZRelease(renderer);
            return nullptr;
        }
    }
    renderer->frameLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    renderer->submitLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    // Encoder 0 records first. Encoder 1 counts as submitted even though nothing has been
    // submitted on it yet.
    renderer->currentEncoder = renderer->renderEncoders[0];
    renderer->submittedEncoder = renderer->renderEncoders[1];
    return renderer;
}

// A rectangle's y counts from the bottom. The viewport starts at extentHeight - y·sy with a
// negative height, which flips the axis. For a 400×300 target on an 800×600 extent, (0, 0, 400,
// 300) gives x 0, y 600, width 800, height -600.
VkViewport QYVulkanRendererMakeViewport(const float rectangle[4], float width, float height,
                                        const VkExtent2D* extent) {
    const TargetScale scale = scaleOf(width, height, extent);
    VkViewport viewport{};
    viewport.x = rectangle[0] * scale.sx;
    viewport.y = scale.extentHeight - rectangle[1] * scale.sy;
    viewport.width = rectangle[2] * scale.sx;
    viewport.height = -(rectangle[3] * scale.sy);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    return viewport;
}

// A disabled scissor covers the whole extent. An enabled one converts the bottom-origin rectangle
// to a top-origin one: with sx = sy = 2 on a 600-high extent, (10, 20, 100, 50) gives x 20, top
// 600 - (40 + 100) = 460, width 200, height 100.
VkRect2D QYVulkanRendererMakeScissor(bool enabled, const float rectangle[4], float width, float height,
                                     const VkExtent2D* extent) {
    const TargetScale scale = scaleOf(width, height, extent);
    if (!enabled) {
        VkRect2D whole{};
        whole.extent = {static_cast<uint32_t>(scale.extentWidth), static_cast<uint32_t>(scale.extentHeight)};
        return whole;
    }
    const float scaledHeight = rectangle[3] * scale.sy;
    return clippedScissor(rectangle[0] * scale.sx,
                          scale.extentHeight - (rectangle[1] * scale.sy + scaledHeight),
                          rectangle[2] * scale.sx, scaledHeight);
}

void* QYVulkanGraphicsDeviceNewRenderer(QYGraphicsDevice* device, uint32_t flags) {
    return QYVulkanRendererInit(KZAlloc(QYVulkanRendererClass(), 0), device, flags);
}

// A pipeline already bound in this frame is not bound again.
void QYVulkanRendererBindPipeline(QYVulkanRenderer* renderer, VkPipeline pipeline) {
    if (renderer->inFrame == 0 || renderer->frame.pipeline == pipeline) return;
    vkCmdBindPipeline(commandBuffer(renderer), VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    renderer->frame.pipeline = pipeline;
}

// Stored for the next QYVulkanRendererAllocateDescriptorSets and
// QYVulkanRendererUpdateDescriptorSets.
void QYVulkanRendererSetPipelineLayout(QYVulkanRenderer* renderer, QYVulkanPipelineLayout* layout) {
    renderer->frame.pipelineLayout = layout;
}

// Allocates one set per set layout, up to QYVulkanMaxDescriptorSets, from the frame's pool. When
// the pool is out of memory, it moves to the encoder's next pool and retries once; with no pool
// yet it asks for the current index instead. Uniform blocks are written here, and
// QYVulkanRendererWriteImageSampler adds image and sampler writes before
// QYVulkanRendererUpdateDescriptorSets flushes them all.
bool QYVulkanRendererAllocateDescriptorSets(QYVulkanRenderer* renderer, const QYVulkanShaderLayout* layout) {
    QYVulkanFrameState& frame = renderer->frame;
    const QYVulkanPipelineLayout* pipelineLayout = frame.pipelineLayout;
    if (renderer->inFrame == 0 || pipelineLayout == nullptr || layout == nullptr) return false;
    const uint32_t setCount = std::min(pipelineLayout->setLayoutCount, QYVulkanMaxDescriptorSets);
    VkDescriptorSet sets[QYVulkanMaxDescriptorSets]{};
    VkResult result = VK_SUCCESS;
    if (setCount > 0) {
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = frame.pool;
        info.descriptorSetCount = setCount;
        info.pSetLayouts = pipelineLayout->setLayouts;
        result = frame.pool != VK_NULL_HANDLE ? vkAllocateDescriptorSets(deviceHandle(renderer), &info, sets)
                                              : VK_ERROR_OUT_OF_POOL_MEMORY;
        if (result == VK_ERROR_OUT_OF_POOL_MEMORY) {
            const uint32_t next = frame.pool != VK_NULL_HANDLE ? frame.poolIndex + 1 : frame.poolIndex;
            const VkDescriptorPool pool =
                QYVulkanRenderCommandEncoderGetDescriptorPool(renderer->currentEncoder, next);
            if (pool == VK_NULL_HANDLE) return false; // the encoder has reported why
            frame.pool = pool;
            frame.poolIndex = next;
            info.descriptorPool = pool;
            result = vkAllocateDescriptorSets(deviceHandle(renderer), &info, sets);
        }
    }
    if (result != VK_SUCCESS) {
        QYReport(QYReportLevelError, 4872, 0, "Failed to allocate descriptor sets. (error %d)", result);
        return false;
    }
    // The whole array is copied, so slots past setCount become null.
    std::copy_n(sets, QYVulkanMaxDescriptorSets, frame.sets);
    frame.setCount = setCount;
    frame.writeCount = 0;
    // Every descriptor the shader layout declares is expected;
    // QYVulkanRendererUpdateDescriptorSets compares the writes against this count.
    frame.expectedWriteCount = uint32_t{layout->vertexBlockCount} + layout->fragmentBlockCount +
                               layout->imageCount + layout->samplerCount;
    QYVulkanRendererWriteUniformBlocks(
        renderer, layout->vertexBlocks,
        std::min<uint32_t>(layout->vertexBlockCount, QYVulkanMaxUniformBlocks));
    QYVulkanRendererWriteUniformBlocks(
        renderer, layout->fragmentBlocks,
        std::min<uint32_t>(layout->fragmentBlockCount, QYVulkanMaxUniformBlocks));
    return true;
}

// Blocks are packed one after another in the current constant buffer, and one that does not fit
// the rest of it starts the next buffer at offset 0. With a buffer of S bytes and S - 32 used, a
// 64-byte block moves to index + 1.
void QYVulkanRendererWriteUniformBlocks(QYVulkanRenderer* renderer, const QYVulkanUniformBlockEntry* blocks,
                                        uint32_t count) {
    QYVulkanFrameState& frame = renderer->frame;
    if (renderer->inFrame == 0) return;
    for (uint32_t i = 0; i < count; i++) {
        const QYVulkanUniformBlockEntry& block = blocks[i];
        const uint32_t size = block.paddedSize;
        // Vulkan refuses an empty range, and no block is larger than one constant buffer.
        if (size == 0 || size > QYVulkanConstantBufferSize) continue;
        if (uint64_t{frame.constantBytesUsed} + size > QYVulkanConstantBufferSize ||
            frame.constantPointer == nullptr)
            if (!useConstantBuffer(renderer, frame.constantPointer == nullptr
                                                 ? frame.constantBufferIndex
                                                 : frame.constantBufferIndex + 1))
                return; // the encoder has reported why
        // A block whose set or binding lies outside the constant slots gets no slot and no
        // descriptor write.
        if (block.set >= QYVulkanMaxDescriptorSets || block.binding >= QYVulkanMaxUniformBlocks) continue;
        QYVulkanConstantSlot& slot = frame.constants[block.set][block.binding];
        // The slot keeps pointers into the shader layout and the mapping, so
        // QYVulkanRendererConstantPointer can hand out memory inside this block. bufferInfo lives
        // in the slot so that the pending write can point at it.
        slot.block = &block;
        slot.size = size;
        slot.bufferInfo = {frame.constantBuffer, frame.constantOffset, size};
        slot.pointer = frame.constantPointer;
        appendWrite(renderer, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, block.set, block.binding, &slot.bufferInfo,
                    nullptr);
        frame.constantPointer += size;
        frame.constantOffset += size;
        frame.constantBytesUsed += size;
        if (countsStatistics(renderer)) {
            renderer->base.currentStatistics.constantBufferDescriptors++;
            renderer->base.currentStatistics.constantBufferBytes += size;
        }
    }
}

// Both the view and the sampler are retained by the encoder. The sampler gets its own descriptor
// only when the binding has one and a sampler is given.
void QYVulkanRendererWriteImageSampler(QYVulkanRenderer* renderer, const QYVulkanResourceBinding* binding,
                                       QYVkImageView* view, QYVkSampler* sampler) {
    if (renderer->inFrame == 0 || binding == nullptr || view == nullptr || view->image == nullptr) return;
    QYVulkanCommandEncoder* encoder = encoderBase(renderer->currentEncoder);
    QYVulkanCommandEncoderRetain(encoder, view);
    VkDescriptorImageInfo image{};
    image.imageView = view->view;
    // The tracked layout must match the one the image is in when sampled;
    // QYVulkanRenderTargetResolveDepth updates it after each pass.
    image.imageLayout = static_cast<VkImageLayout>(view->image->currentLayout);
    appendWrite(renderer, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, binding->set, binding->binding, nullptr, &image);
    const bool counts = countsStatistics(renderer);
    if (counts) renderer->base.currentStatistics.textureDescriptors++;
    if (binding->hasSampler == 0 || sampler == nullptr) return;
    QYVulkanCommandEncoderRetain(encoder, sampler);
    VkDescriptorImageInfo samplerInfo{};
    samplerInfo.sampler = sampler->sampler;
    appendWrite(renderer, VK_DESCRIPTOR_TYPE_SAMPLER, binding->samplerSet, binding->samplerBinding, nullptr,
                &samplerInfo);
    if (counts) renderer->base.currentStatistics.samplerDescriptors++;
}

// Flushes the pending writes and binds all sets from set 0. Answers false when fewer writes were
// made than expected; more writes still answer true, though any mismatch warns.
bool QYVulkanRendererUpdateDescriptorSets(QYVulkanRenderer* renderer) {
    QYVulkanFrameState& frame = renderer->frame;
    if (renderer->inFrame == 0) return false;
    const bool complete = frame.writeCount >= frame.expectedWriteCount;
    if (frame.writeCount != frame.expectedWriteCount)
        QYReport(QYReportLevelWarning, 4873, 0, "Writing %d descriptors, expected %d",
                 static_cast<int>(frame.writeCount), static_cast<int>(frame.expectedWriteCount));
    if (frame.writeCount > 0)
        vkUpdateDescriptorSets(deviceHandle(renderer), frame.writeCount, frame.writes, 0, nullptr);
    if (frame.setCount > 0 && frame.pipelineLayout != nullptr)
        vkCmdBindDescriptorSets(commandBuffer(renderer), VK_PIPELINE_BIND_POINT_GRAPHICS,
                                frame.pipelineLayout->layout, 0, frame.setCount, frame.sets, 0, nullptr);
    // The pending writes are cleared, so the next allocation starts counting from zero.
    frame.writeCount = 0;
    return complete;
}

// For a 32-byte slot, offset 16 with size 16 gives memory, while offset 20 with size 16 gives null
// since 36 > 32. The 64-bit sum keeps a huge offset from wrapping past the check.
void* QYVulkanRendererConstantPointer(QYVulkanRenderer* renderer, uint32_t set, uint32_t binding,
                                      uint32_t offset, uint32_t size) {
    if (set >= QYVulkanMaxDescriptorSets || binding >= QYVulkanMaxUniformBlocks) return nullptr;
    const QYVulkanConstantSlot& slot = renderer->frame.constants[set][binding];
    if (slot.pointer == nullptr || uint64_t{offset} + size > slot.size) return nullptr;
    return slot.pointer + offset;
}

// Moves to the next constant buffer when size more bytes would not fit, then answers the bytes
// used in the current buffer, which is 0 after a move; the count itself is not advanced. If the
// move fails, the old count is answered.
uint32_t QYVulkanRendererReserveConstants(QYVulkanRenderer* renderer, uint32_t size) {
    QYVulkanFrameState& frame = renderer->frame;
    if (renderer->inFrame != 0 && uint64_t{frame.constantBytesUsed} + size > QYVulkanConstantBufferSize)
        useConstantBuffer(renderer, frame.constantBufferIndex + 1);
    return frame.constantBytesUsed;
}
