// The Vulkan render target's class, its window calls and its frame calls: commit (swap chain or
// offscreen images), acquire, the render-pass configuration cache, the present barrier and the
// fullscreen switch. Swap-chain creation and the images and views are in
// QYVulkanRenderTargetImages.cpp; the render passes and framebuffers in QYVulkanRenderTargetPasses.cpp.
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanRenderTargetPrivate.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "sys/win32/Win32.h"
#include "sys/win32/Win32BackEnd.h"

#include <SDL2/SDL_vulkan.h>

namespace {

// Storage for the lazily built render-target class, passed to KZGetLazyClass.
KZLazyClass targetClass;

// The overlapped-window bits that a borderless fullscreen window drops.
constexpr uint32_t borderlessStyleMask = 0xFF30FFFF;

// Null for null and for objects of other classes, so the public window calls ignore anything that
// is not a Vulkan target.
QYVulkanRenderTarget* asVulkanTarget(void* object) {
    if (object == nullptr || !KZIsKindOfClass(object, QYVulkanRenderTargetClass())) return nullptr;
    return static_cast<QYVulkanRenderTarget*>(object);
}

// The GPU lock of the target, held by the guard's scope.
class GPULockHold {
public:
    // Locks in the constructor and unlocks in the destructor, covering every return of the scope;
    // copying is deleted so the lock is released once.
    explicit GPULockHold(QYVulkanRenderTarget* target) : resource_(&target->base.base) {
        QYGraphicsResourceLockForGPU(resource_);
    }
    ~GPULockHold() { QYGraphicsResourceUnlockGPU(resource_); }
    GPULockHold(const GPULockHold&) = delete;
    GPULockHold& operator=(const GPULockHold&) = delete;

private:
    QYGraphicsResource* resource_;
};

// Resident while either the first colour image or the depth image exists.
bool isResident(QYGraphicsResource* resource) {
    auto* target = reinterpret_cast<QYVulkanRenderTarget*>(resource);
    return target->images[0] != nullptr || target->images[QYVulkanTargetImageDepth] != nullptr;
}

// Images go before the swap chain they may come from. A commitStamp of 0 makes the next commit
// rebuild whatever the update stamp is.
void discard(QYGraphicsResource* resource) {
    auto* target = reinterpret_cast<QYVulkanRenderTarget*>(resource);
    const GPULockHold hold(target);
    QYVulkanRenderTargetReleaseImages(target);
    target->swapchain = static_cast<QYVkSwapchain*>(KZRelease(target->swapchain));
    resource->commitStamp = 0;
}

// Discarding GPU data and eviction share one action.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->isResident = isResident;
    slots->discardGPUData = discard;
    slots->evict = discard;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table first, so that no eviction pass reaches a half-finalized target.
void finalizeTarget(void* object) {
    auto* target = static_cast<QYVulkanRenderTarget*>(object);
    if (target->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(target->base.base.device, &target->base.base);
    // Images and swap chain are released before the surface they were built on is destroyed.
    QYVulkanRenderTargetReleaseImages(target);
    target->swapchain = static_cast<QYVkSwapchain*>(KZRelease(target->swapchain));
    QYVkDevice* device = QYVulkanRenderTargetGetVkDevice(target);
    if (target->surface != VK_NULL_HANDLE && device != nullptr)
        vkDestroySurfaceKHR(device->instance, target->surface, nullptr);
    target->surface = VK_NULL_HANDLE;
    // Every slice record is freed, including slice 0 made at init and the cube faces made by
    // commit.
    for (QYVulkanRenderTargetSlice*& slice : target->slices) {
        kz_free(slice);
        slice = nullptr;
    }
}

// Waits until the renderer's submitted frame is done, through its waitUntilIdle slot.
void waitForRenderer(QYRenderer* renderer) {
    // Without a renderer there is nothing to wait for.
    if (renderer == nullptr) return;
    auto* slots = reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
    if (slots != nullptr && slots->waitUntilIdle != nullptr) slots->waitUntilIdle(renderer);
}

// If GetWindowRect fails, nothing is saved or changed and fullscreenApplied stays 0. Requested and
// applied then still differ, so the next acquire tries again.
void enterFullscreen(QYVulkanRenderTarget* target, HWND window) {
    const auto style = static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE));
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    RECT monitor{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The nearest monitor to the window, so a window on a second display fills that display.
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        monitor = info.rcMonitor;
    } else {
        // Without monitor information the primary display's mode stands in.
        monitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    // Style and rectangle are saved before anything changes, for leaveFullscreen to restore.
    target->savedStyle = style;
    target->savedRect[0] = rect.left;
    target->savedRect[1] = rect.top;
    target->savedRect[2] = rect.right;
    target->savedRect[3] = rect.bottom;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style & borderlessStyleMask));
    const HWND order = target->topmostRequested ? HWND_TOPMOST : HWND_TOP;
    // On failure the original style is put back and fullscreenApplied stays 0, so the switch is
    // retried on the next acquire.
    if (!SetWindowPos(window, order, monitor.left, monitor.top, monitor.right - monitor.left,
                      monitor.bottom - monitor.top, SWP_FRAMECHANGED | SWP_NOACTIVATE)) {
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
        return;
    }
    ShowWindow(window, SW_SHOWMAXIMIZED);
    target->fullscreenApplied = 1;
}

// The normal state comes back before the saved rectangle is placed, so that restoring from
// maximised cannot move the window again afterwards.
void leaveFullscreen(QYVulkanRenderTarget* target, HWND window) {
    // HWND_NOTOPMOST also drops a topmost order set on entry.
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(target->savedStyle));
    ShowWindow(window, SW_SHOWNORMAL);
    SetWindowPos(window, HWND_NOTOPMOST, target->savedRect[0], target->savedRect[1],
                 target->savedRect[2] - target->savedRect[0], target->savedRect[3] - target->savedRect[1],
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
    target->fullscreenApplied = 0;
}

void applyFullscreen(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame) {
    auto* window = static_cast<HWND>(target->window);
    if (window == nullptr) return;
    // The frame's renderer finishes its submitted work before the window changes size and style; a
    // null frame waits for nothing.
    waitForRenderer(frame != nullptr ? frame->renderer : nullptr);
    if (target->fullscreenRequested) {
        enterFullscreen(target, window);
    } else {
        leaveFullscreen(target, window);
    }
}

// Lets the frame's encoder keep the object alive for the frame; with no frame, callback or object
// it does nothing.
void retainInFrame(const QYVulkanRenderTargetFrame* frame, void* object) {
    if (frame != nullptr && frame->retain != nullptr && object != nullptr)
        frame->retain(frame->encoder, object);
}

void commit(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame) {
    QYGraphicsResource* resource = &target->base.base;
    const GPULockHold hold(target);
    // Skips when already committed at the current update stamp. With commitStamp 5 and updateStamp
    // 5 it returns; updateStamp 6 rebuilds, and commitStamp 0 always rebuilds.
    if (resource->commitStamp >= resource->updateStamp && resource->commitStamp != 0) return;
    if (target->surface != VK_NULL_HANDLE) {
        // The old swap chain is detached and its images released before the new one is created
        // from it, and it is released only after the creation.
        QYVkSwapchain* old = target->swapchain;
        target->swapchain = nullptr;
        QYVulkanRenderTargetReleaseImages(target);
        QYVulkanRenderTargetCreateSwapchain(target, frame, old);
        KZRelease(old);
    } else {
        QYVulkanRenderTargetReleaseImages(target);
        // A cube target gets slices for the remaining faces; slice 0 already exists from init, and
        // MakeSlice leaves existing slices alone.
        if (target->base.cube) {
            for (uint32_t face = 1; face < QYVulkanRenderTargetMaxSlices; face++)
                QYVulkanRenderTargetMakeSlice(target, face);
        }
        QYVulkanRenderTargetBuildImages(target, frame);
    }
    resource->commitStamp = resource->updateStamp;
}

// A write lock and its release give the target a new update stamp, so the next commit rebuilds.
void markChanged(QYVulkanRenderTarget* target) {
    // Taking and releasing the write lock is what advances the update stamp.
    QYGraphicsResourceLock(&target->base.base, true);
    QYGraphicsResourceUnlock(&target->base.base);
}

} // namespace

KZClass* QYVulkanRenderTargetClass() {
    static const KZClassDefinition definition{
        "QYVulkanRenderTarget", QYRenderTargetClass, sizeof(QYVulkanRenderTarget), 0, nullptr,
        finalizeTarget,         installInterfaces};
    return KZGetLazyClass(&targetClass, definition);
}

QYVulkanRenderTarget* QYVulkanRenderTargetInit(void* object, QYGraphicsDevice* device) {
    auto* target = reinterpret_cast<QYVulkanRenderTarget*>(QYRenderTargetInit(object, device));
    if (target == nullptr) return nullptr;
    // Slice 0 always exists after init, which meets BeginPass's requirement for slice 0.
    QYVulkanRenderTargetMakeSlice(target, 0);
    return target;
}

void* QYVulkanGraphicsDeviceNewRenderTarget(QYGraphicsDevice* device) {
    return QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), device);
}

QYVkDevice* QYVulkanRenderTargetGetVkDevice(QYVulkanRenderTarget* target) {
    return QYVulkanGraphicsDeviceGetVkDevice(
        reinterpret_cast<QYVulkanGraphicsDevice*>(target->base.base.device));
}

void QYVulkanRenderTargetSetWindow(void* object, const QYVulkanWindowRecord* record) {
    QYVulkanRenderTarget* target = asVulkanTarget(object);
    if (target == nullptr || record == nullptr) return;
    QYVkDevice* device = QYVulkanRenderTargetGetVkDevice(target);
    if (device == nullptr) return;
    // The caller holds the target's write lock (the window controller does), which keeps
    // commits out. A surface given before belongs to the window given before: its swap chain
    // goes with it.
    if (target->surface != VK_NULL_HANDLE) {
        QYVulkanRenderTargetReleaseImages(target);
        target->swapchain = static_cast<QYVkSwapchain*>(KZRelease(target->swapchain));
        vkDestroySurfaceKHR(device->instance, target->surface, nullptr);
        target->surface = VK_NULL_HANDLE;
        target->base.base.commitStamp = 0;
    }
    // The window is recorded even when surface creation fails. The target then has no surface, and
    // commit and acquire treat it as offscreen.
    target->window = record->window;
    SDL_Window* window = Win32GetSdlWindow(record->window);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (window == nullptr || SDL_Vulkan_CreateSurface(window, device->instance, &surface) != SDL_TRUE) return;
    target->surface = surface;
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, device->presentQueueFamily, surface,
                                         &supported);
}

bool QYVulkanRenderTargetIsFullscreen(void* object) {
    QYVulkanRenderTarget* target = asVulkanTarget(object);
    return target != nullptr && target->fullscreenRequested != 0;
}

// This only records the request; QYVulkanRenderTargetAcquire applies it when requested and applied
// differ.
void QYVulkanRenderTargetSetFullscreen(void* object, bool fullscreen, bool topmost) {
    QYVulkanRenderTarget* target = asVulkanTarget(object);
    if (target == nullptr) return;
    target->fullscreenRequested = fullscreen ? 1 : 0;
    target->topmostRequested = topmost ? 1 : 0;
}

void QYVulkanInstallRenderTargetServices() {
    QYSetVulkanRenderTargetServices(QYVulkanRenderTargetClass, QYVulkanRenderTargetSetWindow,
                                    QYVulkanRenderTargetSetFullscreen, QYVulkanRenderTargetIsFullscreen);
}

bool QYVulkanRenderTargetAcquire(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame,
                                 QYVkSwapchain** outSwapchain) {
    KZ_REQUIRE(target);
    if (outSwapchain != nullptr) *outSwapchain = nullptr;
    // Order matters: mark used, apply a pending fullscreen switch, commit (which may rebuild the
    // swap chain for the new size), then acquire.
    QYGraphicsResourceMarkUsed(&target->base.base, frame != nullptr ? frame->frameSerial : 0);
    if (target->fullscreenRequested != target->fullscreenApplied) applyFullscreen(target, frame);
    commit(target, frame);
    // An offscreen target has nothing to acquire and succeeds with no swap chain.
    if (target->surface == VK_NULL_HANDLE) return true;

    QYVkSwapchain* swapchain = target->swapchain;
    // A swap chain that could not be built leaves nothing to acquire: the frame is skipped.
    if (swapchain == nullptr || swapchain->swapchain == VK_NULL_HANDLE) return false;
    uint32_t index = 0;
    const VkResult result = vkAcquireNextImageKHR(swapchain->device->device, swapchain->swapchain, UINT64_MAX,
                                                  swapchain->acquireSemaphore, VK_NULL_HANDLE, &index);
    swapchain->status = result;
    switch (result) {
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR:
        // justAcquired makes the next BeginPass clear colour for this image.
        swapchain->acquiredImage = index;
        swapchain->justAcquired = 1;
        retainInFrame(frame, swapchain);
        if (outSwapchain != nullptr) *outSwapchain = swapchain;
        return true;
    case VK_ERROR_OUT_OF_DATE_KHR:
        // Nothing else would rebuild a swap chain that no longer fits its surface.
        markChanged(target);
        return false;
    // Not-ready and timeout skip the frame without a report.
    case VK_NOT_READY:
    case VK_TIMEOUT:
        return false;
    default:
        QYReport(QYReportLevelError, 4953, 0, "Failed to acquire a swap-chain surface image. (error %d)",
                 result);
        return false;
    }
}

QYVkRenderPass* QYVulkanRenderTargetBeginPass(QYVulkanRenderTarget* target,
                                              const QYVulkanRenderTargetFrame* frame, uint32_t slice,
                                              uint32_t flags) {
    KZ_REQUIRE(target);
    QYGraphicsResourceMarkUsed(&target->base.base, frame != nullptr ? frame->frameSerial : 0);
    // Offscreen targets commit here; window targets committed in Acquire.
    if (target->surface == VK_NULL_HANDLE) commit(target, frame);
    if (slice >= QYVulkanRenderTargetMaxSlices || target->slices[slice] == nullptr)
        KZFatalError("%s: Failed Runtime Requirement( %s )", "QYVulkanRenderTargetBeginPass",
                     "_self->slices[slice] != NULL");
    QYVkSwapchain* swapchain = target->swapchain;
    if (target->surface != VK_NULL_HANDLE && swapchain == nullptr) return nullptr;
    const uint32_t imageIndex = swapchain != nullptr ? swapchain->acquiredImage : 0;
    // Only the first pass after an acquire forces a colour clear in place of don't-care; later
    // passes on the same image keep the caller's flags.
    if (swapchain != nullptr && swapchain->justAcquired) {
        swapchain->justAcquired = 0;
        flags = (flags & ~QYVulkanPassColorDontCare) | QYVulkanPassColorClear;
    }

    const GPULockHold hold(target);
    // Each slice keeps configurations per swap-chain image, and slots fill in order, so no filled
    // slot follows an empty one. The search reuses a slot whose flags match, or fills the first
    // empty slot with a configuration for these flags.
    QYVkRenderPass** places = target->slices[slice]->configurations[imageIndex];
    QYVkRenderPass* configuration = nullptr;
    for (uint32_t i = 0; i < QYVulkanRenderTargetConfigurations && configuration == nullptr; i++) {
        if (places[i] == nullptr) {
            places[i] = QYVulkanRenderTargetCreateConfiguration(target, slice, imageIndex, flags);
            if (places[i] == nullptr) return nullptr;
            configuration = places[i];
        } else if (places[i]->passFlags == flags) {
            configuration = places[i];
        }
    }
    // Every slot is taken by other flag combinations.
    if (configuration == nullptr) {
        QYReport(QYReportLevelFatal, 4973, 0, "Out of available render pass configurations.");
        return nullptr;
    }
    retainInFrame(frame, configuration);
    return configuration;
}

void QYVulkanRenderTargetRecordPresentBarrier(QYVulkanRenderTarget* target,
                                              const QYVulkanRenderTargetFrame* frame,
                                              QYVkSwapchain* swapchain) {
    if (target == nullptr || frame == nullptr || swapchain == nullptr) return;
    QYVkImage* image = swapchain->images[swapchain->acquiredImage];
    if (image == nullptr) return;
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = 0;
    // A frame may present an image no pass drew into: the barrier starts from the tracked layout.
    barrier.oldLayout = static_cast<VkImageLayout>(image->currentLayout);
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcQueueFamilyIndex = swapchain->device->graphicsQueueFamily;
    barrier.dstQueueFamilyIndex = swapchain->device->presentQueueFamily;
    barrier.image = image->image;
    barrier.subresourceRange = VkImageSubresourceRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS,
                                                       0, VK_REMAINING_ARRAY_LAYERS};
    vkCmdPipelineBarrier(frame->commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    // The tracked layout follows the barrier, so the next pass on this image starts from present
    // layout.
    image->currentLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
}

bool QYVulkanRenderTargetGetSwapchainExtent(QYVulkanRenderTarget* target, VkExtent2D* outExtent) {
    if (target == nullptr || target->swapchain == nullptr || target->swapchain->swapchain == VK_NULL_HANDLE)
        return false;
    // The output is optional; the result alone tells whether a built swap chain exists.
    if (outExtent != nullptr) *outExtent = VkExtent2D{target->swapchain->width, target->swapchain->height};
    return true;
}

void QYVulkanRenderTargetMakeSlice(QYVulkanRenderTarget* target, uint32_t index) {
    // Idempotent: an existing slice is kept. A new one is zero-filled, so its configuration slots
    // all start empty.
    if (target->slices[index] != nullptr) return;
    auto* slice = static_cast<QYVulkanRenderTargetSlice*>(kz_calloc(1, sizeof(QYVulkanRenderTargetSlice)));
    slice->slice = index;
    target->slices[index] = slice;
}
