// The Vulkan back end's object wrappers: each Vulkan handle that must be destroyed is owned by a
// small runtime object, so reference counting decides when it goes and command encoders can keep
// it alive until the GPU is done. Every wrapper retains the QYVkDevice it was made with.
#pragma once

#include "platform/graphics/vulkan/QYVulkanMemoryAllocation.h"
#include "runtime/KZObject.h"

#include <volk.h>

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;

constexpr uint32_t QYVulkanMaxFrameCount = 4;
constexpr uint32_t QYVulkanQueueFamilyUnset = UINT32_MAX;

// The physical and logical device with what the back end reads of them.
struct QYVkDevice {
    KZObject header;
    VkInstance instance; // not owned: the graphics device holds the shared instance
    VkPhysicalDevice physicalDevice;
    VkDevice device; // owned
    VkPhysicalDeviceProperties properties;
    VkPhysicalDeviceMemoryProperties memoryProperties;
    VkPhysicalDeviceFeatures features;
    uint32_t graphicsQueueFamily; // QYVulkanQueueFamilyUnset when unset
    uint32_t presentQueueFamily;
    uint32_t transferQueueFamily;
    uint8_t memoryBudget; // "VK_EXT_memory_budget" is enabled
};

struct QYVkBuffer {
    KZObject header;
    QYVkDevice* device;
    VkBuffer buffer; // VK_NULL_HANDLE for a buffer of usage 0
    QYVulkanMemoryAllocation allocation;
    // Bytes the VkBuffer was created with; the memory behind it may be larger (alignment).
    uint64_t capacity;
};

struct QYVkImage {
    KZObject header;
    QYVkDevice* device;
    VkImage image;
    uint32_t imageType;
    uint32_t currentLayout;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t arrayLayers;
    uint32_t mipLevels;
    uint32_t samples;
    QYVulkanMemoryAllocation allocation;
    uint8_t ownsImage; // false for swap-chain images
    uint8_t keepStagingBuffer;
};

struct QYVkImageView {
    KZObject header;
    QYVkDevice* device;
    QYVkImage* image; // retained
    VkImageView view;
    uint32_t viewType;
};

struct QYVkSampler {
    KZObject header;
    QYVkDevice* device;
    VkSampler sampler;
    uint32_t samplerMode;
};

struct QYVkFramebuffer {
    KZObject header;
    QYVkDevice* device;
    VkFramebuffer framebuffer;
};

struct QYVkSwapchain;

struct QYVkRenderPass {
    KZObject header;
    QYVkDevice* device;
    QYVkSwapchain* swapchain;      // retained, may be none
    QYVkImageView* attachments[4]; // retained, in attachment order
    QYVkFramebuffer* framebuffer;  // retained
    VkRenderPass renderPass;
    uint32_t passFlags;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
};

struct QYVkShaderStages {
    KZObject header;
    QYVkDevice* device;
    VkPipelineShaderStageCreateInfo stages[2]; // vertex, fragment
    uint32_t stageCount;
};

struct QYVkSwapchain {
    KZObject header;
    QYVkDevice* device;
    VkSwapchainKHR swapchain;
    QYVkImage* images[QYVulkanMaxFrameCount]; // retained
    VkSemaphore acquireSemaphore;
    uint32_t surfaceFormat;
    uint32_t colorSpace;
    uint32_t width;
    uint32_t height;
    uint32_t imageCount;
    uint32_t requestedImageCount;
    uint32_t acquiredImage;
    uint8_t justAcquired;
    VkResult status; // of the last acquire or present
};

// Image view flags.
enum : uint32_t {
    QYVkImageViewCube = 0x10000,
    QYVkImageViewSingleLayer = 0x20000, // the layer in the low 16 bits
};

// Buffer and image alignment flags for the allocator choice.
enum : uint32_t {
    QYVulkanAlignBufferImageGranularity = 1,
    QYVulkanAlignOptimalBufferCopyOffset = 2,
};

KZClass* QYVkDeviceClass();
KZClass* QYVkBufferClass();
KZClass* QYVkImageClass();
KZClass* QYVkImageViewClass();
KZClass* QYVkSamplerClass();
KZClass* QYVkFramebufferClass();
KZClass* QYVkRenderPassClass();
KZClass* QYVkShaderStagesClass();
KZClass* QYVkSwapchainClass();

// The device wrapper starts with no physical device and unset queue families.
QYVkDevice* QYVkDeviceInit(void* device, VkInstance instance);
// First the type whose flags equal the request, then the first that contains them; none reports
// F4905 and answers 0.
uint32_t QYVkDeviceFindMemoryType(QYVkDevice* device, uint32_t propertyFlags);
// The same two passes over the types the requirements allow.
bool QYVkDeviceFindMemoryTypeForRequirements(QYVkDevice* device, const VkMemoryRequirements* requirements,
                                             uint32_t propertyFlags, uint32_t* outIndex);
// Sub-allocated ranges answer their persistent pointer; dedicated ones are mapped (E4803).
void* QYVkDeviceMapMemory(QYVkDevice* device, QYVulkanMemoryAllocation* allocation);
// Flushes non-coherent memory (W4804); unmaps dedicated allocations.
void QYVkDeviceUnmapMemory(QYVkDevice* device, QYVulkanMemoryAllocation* allocation);

// Each answers the object or none (released) and reports E4910-E4918 on failure.
QYVkBuffer* QYVkBufferInit(void* buffer, QYGraphicsDevice* graphicsDevice, uint32_t usageFlags,
                           uint32_t propertyFlags, uint64_t size, uint64_t extraSize,
                           uint32_t alignmentFlags);
// True and the new requested size when it fits the allocated size; else false, nothing changed.
bool QYVkBufferSetSize(QYVkBuffer* buffer, uint64_t size);
QYVkImage* QYVkImageInit(void* image, QYGraphicsDevice* graphicsDevice, uint32_t imageType,
                         uint32_t usageFlags, uint32_t initialLayout, uint32_t format,
                         const uint32_t extent[3], uint32_t arrayLayers, uint32_t mipLevels, uint32_t samples,
                         uint32_t propertyFlags, bool keepStagingBuffer);
// For a VkImage made elsewhere: one layer, one sample, owns the image until the caller says not.
QYVkImage* QYVkImageInitWrapping(void* image, QYGraphicsDevice* graphicsDevice);
// One barrier from the current layout to the new one, unless they are the same.
void QYVkImageTransition(QYVkImage* image, VkCommandBuffer commandBuffer, uint32_t aspectMask,
                         uint32_t newLayout, uint32_t sourceStages, uint32_t sourceAccess,
                         uint32_t destinationStages, uint32_t destinationAccess);
QYVkImageView* QYVkImageViewInit(void* view, QYVkImage* image, uint32_t aspectMask, uint32_t flags);
// No image gives a view object without a VkImageView.
QYVkImageView* QYVkImageViewInitSimple(void* view, QYVkDevice* device, QYVkImage* image, uint32_t aspectMask);
// These retain the device only; the owners fill the handles.
QYVkSampler* QYVkSamplerInit(void* sampler, QYVkDevice* device);
QYVkFramebuffer* QYVkFramebufferInit(void* framebuffer, QYVkDevice* device);
QYVkRenderPass* QYVkRenderPassInit(void* renderPass, QYVkDevice* device);
QYVkShaderStages* QYVkShaderStagesInit(void* stages, QYVkDevice* device);
QYVkSwapchain* QYVkSwapchainInit(void* swapchain, QYVkDevice* device);
// True for none, else when the last status is success or VK_SUBOPTIMAL_KHR.
bool QYVkSwapchainIsUsable(QYVkSwapchain* swapchain);
