// The Vulkan graphics device: the shared instance, the physical and logical device, the blit lock
// and its rotation, the queue lock, the two allocator ladders and the sampler cache, on the
// platform graphics device. Entry points come from the system loader at run time (volk); the window surface
// comes from the Win32 stand-in's SDL window.
#pragma once

#include "platform/graphics/QYGraphicsDevice.h"

#include <volk.h>

#include <cstdint>

struct KZArray;
struct KZClass;
struct KZMutex;
struct QYVkBuffer;
struct QYVkDevice;
struct QYVkImage;
struct QYVulkanBlitCommandEncoder;
struct QYVulkanDeviceMemoryAllocator;

constexpr uint32_t QYVulkanMaxLadderEntries = 8;
constexpr uint32_t QYVulkanBlitEncoderCount = 3;
constexpr uint32_t QYVulkanMaxInstanceExtensions = 8;

// Configuration flags.
enum : uint32_t {
    QYVulkanKeepInstanceDispatch = 0x1, // device entry points stay dispatched through the instance
    QYVulkanPreferIntegrated = 0x2,
};

struct QYVulkanGraphicsDeviceConfig {
    uint32_t flags;
    void* gpuIdentifier; // a KZStruct of the 16-byte KZUUID from QYVulkanGraphicsDeviceGetGPUs
    void* instanceHandle;
    void* windowHandle;                  // an HWND of the Win32 stand-in
    const char* const* deviceExtensions; // null-terminated
    const char* const* fallbackDeviceExtensions;
    const char* const* deviceLayers;
    uint64_t largestSubAllocation;
    uint64_t deviceLocalHeapSize;
    uint64_t hostVisibleHeapSize;
    int32_t reducedTextureLevels[4][2]; // {threshold in MiB, reduced texture size}
};

// The instance extensions are the surface extensions SDL names for its current video driver,
// kept in the record itself; the record is therefore used where it was filled, not copied.
struct QYVulkanInstanceConfig {
    const char* applicationName;
    uint32_t applicationVersion;
    uint32_t apiVersion;
    const char* const* extensions;
    const char* const* fallbackExtensions;
    const char* const* layers;
    const char* surfaceExtensions[QYVulkanMaxInstanceExtensions + 1];
};

struct QYVulkanMemoryLadderEntry {
    QYVulkanDeviceMemoryAllocator* allocator; // retained
    uint64_t largestAllocation;
    uint64_t alignment;
};

struct QYVulkanMemoryLadder {
    QYVulkanMemoryLadderEntry entries[QYVulkanMaxLadderEntries];
    uint32_t propertyFlags;
    uint32_t memoryType;
    uint32_t count;
};

// Up to four semaphores for a submission to wait on, with their stages and timeline values.
struct QYVulkanWaitList {
    VkSemaphore semaphores[4];
    uint32_t stageMasks[4];
    uint64_t values[4];
    uint32_t count;
};

struct QYVulkanGraphicsDevice {
    QYGraphicsDevice base;
    VkInstance instance;                                                // one use of the shared instance
    QYVkDevice* vkDevice;                                               // retained
    QYVulkanBlitCommandEncoder* blitEncoders[QYVulkanBlitEncoderCount]; // retained
    uint32_t nextBlitEncoder;
    KZMutex* blitLock;
    QYVulkanBlitCommandEncoder* currentBlitEncoder;
    KZMutex* samplerCacheLock;
    KZArray* samplerCache; // mutable array of QYVkSampler
    QYVulkanMemoryLadder deviceLocalLadder;
    QYVulkanMemoryLadder hostVisibleLadder;
    // Vulkan wants every use of a queue serialised; one lock covers all queues of the device, as
    // the graphics, present and transfer families may share one queue.
    KZMutex* queueLock;
};

void QYVulkanGraphicsDeviceGetDefaultConfig(QYVulkanGraphicsDeviceConfig* config);
void QYVulkanInstanceGetDefaultConfig(QYVulkanInstanceConfig* description);

// The shared instance: created on first use, counted, destroyed by the last release. None when
// the loader or the instance cannot be had.
VkInstance QYVulkanAcquireSharedInstance(const QYVulkanInstanceConfig* description);
void QYVulkanReleaseSharedInstance(VkInstance instance);

// An autoreleased array of dictionaries: "QYVulkanGPUDescription" (the name) and
// "QYVulkanGPUIdentifier" (a KZStruct of the KZUUID); integrated then discrete with flag bit 1,
// else discrete then integrated, then the others.
KZArray* QYVulkanGraphicsDeviceGetGPUs(uint32_t flags);

KZClass* QYVulkanGraphicsDeviceClass();
// The device (on KZAlloc of the class) or none, the half-built object released.
QYVulkanGraphicsDevice* QYVulkanGraphicsDeviceInit(void* device, const QYVulkanGraphicsDeviceConfig* config);

// The open blit encoder with the blit lock held (recursive): when none is open, the next of the
// three in rotation is opened after its previous submission completed. None when it cannot begin;
// the lock is held all the same, so every lock is paired with an unlock.
QYVulkanBlitCommandEncoder* QYVulkanGraphicsDeviceLockBlitCommandEncoder(QYVulkanGraphicsDevice* device);
void QYVulkanGraphicsDeviceUnlockBlitCommandEncoder(QYVulkanGraphicsDevice* device);
// Ends and submits the open blit encoder, if any; with wait, returns once it has completed.
void QYVulkanGraphicsDeviceCommitResources(QYGraphicsDevice* device, bool wait);
// Ends and submits the open encoder, then appends to the list (at most four entries in all) each
// blit encoder's last submission to wait for at the transfer stage; answers the list's count.
uint32_t QYVulkanGraphicsDeviceGetBlitSemaphores(QYVulkanGraphicsDevice* device, QYVulkanWaitList* waitList);
// Records on the open blit encoder under the blit lock.
void QYVulkanGraphicsDeviceBlitBuffer(QYVulkanGraphicsDevice* device, QYVkBuffer* destination,
                                      QYVkBuffer* source);
void QYVulkanGraphicsDeviceSetBufferBarrier(QYVulkanGraphicsDevice* device, QYVkBuffer* buffer,
                                            uint32_t sourceStages, uint32_t sourceAccess,
                                            uint32_t destinationStages, uint32_t destinationAccess);
void QYVulkanGraphicsDeviceSetImageBarrier(QYVulkanGraphicsDevice* device, QYVkImage* image,
                                           uint32_t aspectMask, uint32_t oldLayout, uint32_t newLayout,
                                           uint32_t sourceStages, uint32_t sourceAccess,
                                           uint32_t destinationStages, uint32_t destinationAccess);

// Every vkQueueSubmit and vkQueuePresentKHR of the back end goes through these two, under the
// device's queue lock. For other calls that need the queue to themselves (vkQueueWaitIdle,
// vkDeviceWaitIdle), hold the lock with the pair below.
VkResult QYVulkanGraphicsDeviceSubmit(QYVulkanGraphicsDevice* device, VkQueue queue, uint32_t submitCount,
                                      const VkSubmitInfo* submits, VkFence fence);
VkResult QYVulkanGraphicsDevicePresent(QYVulkanGraphicsDevice* device, VkQueue queue,
                                       const VkPresentInfoKHR* presentInfo);
void QYVulkanGraphicsDeviceLockQueues(QYVulkanGraphicsDevice* device);
void QYVulkanGraphicsDeviceUnlockQueues(QYVulkanGraphicsDevice* device);

// The allocator of the smallest ladder entry that serves the requirements, or none for a
// dedicated allocation.
QYVulkanDeviceMemoryAllocator* QYVulkanGraphicsDeviceFindAllocator(QYVulkanGraphicsDevice* device,
                                                                   uint32_t memoryType,
                                                                   uint32_t propertyFlags,
                                                                   const VkMemoryRequirements* requirements,
                                                                   uint32_t alignmentFlags);
QYVkDevice* QYVulkanGraphicsDeviceGetVkDevice(QYVulkanGraphicsDevice* device);
KZArray* QYVulkanGraphicsDeviceLockSamplerCache(QYVulkanGraphicsDevice* device);
void QYVulkanGraphicsDeviceUnlockSamplerCache(QYVulkanGraphicsDevice* device);
// Whether a physical device can present to the configuration's window. The choice runs on a
// device record of its own, so a live device keeps its choice.
bool QYVulkanGraphicsDeviceSupportsWindow(QYVulkanGraphicsDevice* device,
                                          const QYVulkanGraphicsDeviceConfig* config);
// Sets the base device's capabilities again; answers whether ASTC is supported.
bool QYVulkanGraphicsDeviceUpdateCapabilities(QYVulkanGraphicsDevice* device);
void QYVulkanGraphicsDeviceGetVideoMemoryInfo(QYGraphicsDevice* device, int64_t* usage, int64_t* budget);
void QYVulkanGraphicsDeviceGetMemoryStatistics(QYGraphicsDevice* device, QYGraphicsMemoryStatistics* records,
                                               uint64_t* count);
