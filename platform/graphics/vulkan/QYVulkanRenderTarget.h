// The Vulkan render target: a window's surface and swap chain, or offscreen attachments that
// shaders sample afterwards, with their images, views, cached render passes and framebuffers, and
// the window's borderless fullscreen switch. The renderer drives it one frame at a time.
#pragma once

#include "platform/graphics/QYRenderTarget.h"

#include <volk.h>

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYRenderPassDescriptor;
struct QYRenderer;
struct QYVkImage;
struct QYVkImageView;
struct QYVkFramebuffer;
struct QYVkRenderPass;
struct QYVkSwapchain;
struct QYVulkanWindowRecord;

constexpr uint32_t QYVulkanRenderTargetImageSlots = 7;
constexpr uint32_t QYVulkanRenderTargetMaxSlices = 6;
constexpr uint32_t QYVulkanRenderTargetConfigurations = 8;

// Image slots: 0-3 colour (swap-chain images, or the offscreen colour image in slot 0).
enum : uint32_t {
    QYVulkanTargetImageMultisampledColor = 4,
    QYVulkanTargetImageDepth = 5,
    QYVulkanTargetImageMultisampledDepth = 6,
};

// Pass flags as they shape a render pass; the clear bits are those of the pass descriptor.
enum : uint32_t {
    QYVulkanPassColorClear = 0x1,
    QYVulkanPassColorDontCare = 0x2,
    QYVulkanPassColorStoreDontCare = 0x4,
    QYVulkanPassDepthClear = 0x10,
    QYVulkanPassDepthDontCare = 0x20,
    QYVulkanPassDepthStoreDontCare = 0x40,
    QYVulkanPassStencilClear = 0x100,
    QYVulkanPassStencilDontCare = 0x200,
    QYVulkanPassStencilStoreDontCare = 0x400,
};

struct QYVulkanRenderTargetSlice {
    uint32_t slice;
    QYVkImageView* colorViews[4]; // one per swap-chain image
    QYVkImageView* multisampledColorView;
    QYVkImageView* depthView;
    QYVkImageView* multisampledDepthView;
    QYVkFramebuffer* framebuffers[4]; // one per swap-chain image, made with the first configuration
    QYVkRenderPass* configurations[4][QYVulkanRenderTargetConfigurations];
};

struct QYVulkanRenderTarget {
    QYRenderTarget base;
    VkSurfaceKHR surface;     // none for offscreen targets
    QYVkSwapchain* swapchain; // none for offscreen targets and before the first commit
    QYVkImage* images[QYVulkanRenderTargetImageSlots];
    QYVulkanRenderTargetSlice* slices[QYVulkanRenderTargetMaxSlices];
    void* window; // HWND
    uint8_t fullscreenRequested;
    uint8_t fullscreenApplied;
    uint8_t topmostRequested;
    uint32_t savedStyle;
    int32_t savedRect[4]; // left, top, right, bottom
    uint32_t sampleCount; // of the last built images
    uint32_t presentMode; // VkPresentModeKHR of the last swap chain
};

// What the target needs of the renderer's frame: the renderer fills one per frame, so the target
// never reads the renderer's own fields.
struct QYVulkanRenderTargetFrame {
    QYRenderer* renderer; // handed to texture adoption; its waitUntilIdle runs before a fullscreen switch
    void* encoder;        // the renderer's current render encoder
    VkCommandBuffer commandBuffer; // being recorded: barriers, transitions
    uint64_t frameSerial;          // the frame's residency-token serial
    // Keeps an object alive until the encoder's next begin; none when the caller waits itself.
    void (*retain)(void* encoder, void* object);
};

// "QYVulkanRenderTarget" on QYRenderTarget; overrides is-resident, discard and evict.
KZClass* QYVulkanRenderTargetClass();
// Base init and slice 0.
QYVulkanRenderTarget* QYVulkanRenderTargetInit(void* target, QYGraphicsDevice* device);
// The device's newRenderTarget: a new target (+1) for a Vulkan graphics device.
void* QYVulkanGraphicsDeviceNewRenderTarget(QYGraphicsDevice* device);

// The window controller's calls; none is ignored (IsFullscreen answers false).
void QYVulkanRenderTargetSetWindow(void* target, const QYVulkanWindowRecord* window);
bool QYVulkanRenderTargetIsFullscreen(void* target);
// Stores the requests; the switch happens at the next acquire.
void QYVulkanRenderTargetSetFullscreen(void* target, bool fullscreen, bool topmost);

// Installs the four calls above into the platform layer's graphics seam.
void QYVulkanInstallRenderTargetServices();

// beginFrame: applies a pending fullscreen switch, commits, and acquires the next swap-chain
// image (offscreen: true, no swap chain). False skips the frame. The swap chain (borrowed) is
// written on success.
bool QYVulkanRenderTargetAcquire(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame,
                                 QYVkSwapchain** outSwapchain);
// beginPass: the cached render-pass configuration (with its framebuffer) for the slice, the
// acquired image and the flags; none on failure. The first pass on a freshly acquired image
// always clears colour. The configuration is retained in the frame's encoder, not for the caller.
QYVkRenderPass* QYVulkanRenderTargetBeginPass(QYVulkanRenderTarget* target,
                                              const QYVulkanRenderTargetFrame* frame, uint32_t slice,
                                              uint32_t flags);
// The clear values of the configuration's attachments in attachment order (colour, its resolve,
// depth, its resolve); answers how many were written.
uint32_t QYVulkanRenderTargetGetClearValues(const QYVkRenderPass* configuration,
                                            const QYRenderPassDescriptor* pass, VkClearValue outValues[4]);
// endFrame, before the command buffer ends: the acquired image to the present layout.
void QYVulkanRenderTargetRecordPresentBarrier(QYVulkanRenderTarget* target,
                                              const QYVulkanRenderTargetFrame* frame,
                                              QYVkSwapchain* swapchain);
// endPass, after the render pass ended: a multisampled offscreen depth attachment was resolved by
// the pass itself (a depth-stencil resolve attachment); this records the layouts the pass left.
void QYVulkanRenderTargetResolveDepth(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame,
                                      QYVkRenderPass* configuration);
// False without a swap chain.
bool QYVulkanRenderTargetGetSwapchainExtent(QYVulkanRenderTarget* target, VkExtent2D* outExtent);

// The present mode for a vertical-sync value among the offered modes: 0 IMMEDIATE, 3 MAILBOX,
// 2 FIFO_RELAXED when offered, else (and for 1 and any other value) FIFO.
VkPresentModeKHR QYVulkanChoosePresentMode(uint32_t verticalSync, const VkPresentModeKHR* offered,
                                           uint32_t count);
// The sample count for a multisample level against the device's framebuffer counts of the
// attachments that exist: 2^level down to 2, the first all of them support; else 1.
uint32_t QYVulkanChooseSampleCount(uint32_t level, bool multisampling, uint32_t colorCounts,
                                   uint32_t depthCounts, uint32_t stencilCounts, bool hasColor, bool hasDepth,
                                   bool hasStencil);
