// The Vulkan graphics device's class, initialisation and finalize: the surface of the stand-in
// window, the physical-device choice and queue families, the logical device, the capabilities,
// the blit encoders' rotation, commit and wait list under the blit lock, and the queue lock. The ladders and
// memory queries are in QYVulkanGraphicsDeviceMemory.cpp.
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"

#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanDeviceMemoryAllocator.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevicePrivate.h"
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanRenderMesh.h"
#include "platform/graphics/vulkan/QYVulkanRenderTarget.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanTexture.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadPool.h"
#include "sys/win32/Win32BackEnd.h"

#include <SDL2/SDL_vulkan.h>

#include <cstring>
#include <vector>

namespace {

// Fixed limits that QYVulkanGraphicsDeviceUpdateCapabilities copies into the capabilities.
constexpr uint32_t reservedLimitA = 16;
constexpr uint32_t maxTextureSize = 16384;
constexpr uint32_t reservedLimitB = 64;
// The block size starts here and grows by fours until it covers the largest sub-allocation; for
// 100000 bytes it goes 1024, 4096, 16384, 65536, 262144.
constexpr uint64_t smallestBlockSize = 1024;

KZLazyClass deviceClass;

// Locks in its constructor and unlocks when the scope ends, on every return path; copying is
// deleted so that one lock is never unlocked twice.
class MutexHold {
public:
    explicit MutexHold(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexHold() { KZMutexUnlock(mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    KZMutex* mutex_;
};

// The public operations that take the object as they get it check its class first.
bool isVulkanDevice(void* object, const char* operation) {
    // For a null object or one of another class, it reports the operation and the class it
    // received and answers false, and the caller returns without acting.
    if (object != nullptr && KZIsKindOfClass(object, QYVulkanGraphicsDeviceClass())) return true;
    KZError("%s: Expected kind of class %s, received %s", operation, "QYVulkanGraphicsDevice",
            KZStringGetCStringPtr(KZGetClassName(object)));
    return false;
}

// Counts the strings of a null-terminated list; a null list counts as 0.
uint32_t listLength(const char* const* list) {
    uint32_t count = 0;
    while (list != nullptr && list[count] != nullptr)
        count++;
    return count;
}

// The window surface of the stand-in window behind the handle; none when the window is unknown
// or its SDL driver offers no Vulkan surface.
VkSurfaceKHR createSurface(VkInstance instance, void* windowHandle) {
    // The handle is taken as a Win32 window and looked up through the back end's SDL window
    // record.
    SDL_Window* window = Win32GetSdlWindow(static_cast<HWND>(windowHandle));
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (window == nullptr || SDL_Vulkan_CreateSurface(window, instance, &surface) != SDL_TRUE)
        return VK_NULL_HANDLE;
    return surface;
}

// Fills the graphics, present and transfer families for one physical device and answers true only
// when all three are found; the fields are overwritten even when the device is then rejected.
bool SelectQueues(QYVkDevice* device, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice) {
    device->graphicsQueueFamily = QYVulkanQueueFamilyUnset;
    device->presentQueueFamily = QYVulkanQueueFamilyUnset;
    device->transferQueueFamily = QYVulkanQueueFamilyUnset;
    uint32_t queueFamilyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &queueFamilyCount, nullptr);
    // A device that reports no queue families at all stops the program with a fatal error.
    if (queueFamilyCount < 1)
        KZFatalError("%s: Failed Runtime Requirement( %s )", "SelectQueues", "queueFamilyCount >= 1");
    std::vector<VkQueueFamilyProperties> families(queueFamilyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &queueFamilyCount, families.data());
    std::vector<VkBool32> presents(queueFamilyCount, VK_FALSE);
    // Present support is queried for each family against the given surface.
    for (uint32_t i = 0; i < queueFamilyCount; i++)
        vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, i, surface, &presents[i]);

    // First choice: the first family that both draws and presents, used for both roles.
    for (uint32_t i = 0; i < queueFamilyCount; i++) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && presents[i]) {
            device->graphicsQueueFamily = i;
            device->presentQueueFamily = i;
            break;
        }
    }
    // Otherwise the first drawing family and the first presenting family are chosen separately,
    // and they may differ.
    if (device->graphicsQueueFamily == QYVulkanQueueFamilyUnset) {
        for (uint32_t i = 0; i < queueFamilyCount; i++) {
            if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0) {
                device->graphicsQueueFamily = i;
                break;
            }
        }
        for (uint32_t i = 0; i < queueFamilyCount; i++) {
            if (presents[i]) {
                device->presentQueueFamily = i;
                break;
            }
        }
    }
    // Transfer takes the first family with the transfer bit, which can be the graphics family.
    for (uint32_t i = 0; i < queueFamilyCount; i++) {
        if ((families[i].queueFlags & VK_QUEUE_TRANSFER_BIT) != 0) {
            device->transferQueueFamily = i;
            break;
        }
    }
    return device->graphicsQueueFamily != QYVulkanQueueFamilyUnset &&
           device->presentQueueFamily != QYVulkanQueueFamilyUnset &&
           device->transferQueueFamily != QYVulkanQueueFamilyUnset;
}

// Properties, memory properties and features are read only for the chosen device, after its queues
// have been selected.
void storeChoice(QYVkDevice* device, VkPhysicalDevice physicalDevice) {
    device->physicalDevice = physicalDevice;
    vkGetPhysicalDeviceProperties(physicalDevice, &device->properties);
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &device->memoryProperties);
    vkGetPhysicalDeviceFeatures(physicalDevice, &device->features);
}

// Three passes, each taking the first device whose queues all select: the device whose pipeline
// cache UUID matches gpuIdentifier, then the preferred device type, then any device.
bool QYVulkanGraphicsDeviceChoosePhysicalDevice(QYVkDevice* device, VkSurfaceKHR surface, uint32_t flags,
                                                void* gpuIdentifier) {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(device->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(device->instance, &count, devices.data());
    // The second query may report fewer devices than the first, so the list is trimmed to that
    // count.
    devices.resize(count);

    // The identifier counts only when it is a KZStruct of exactly VK_UUID_SIZE bytes; anything
    // else skips this pass.
    if (gpuIdentifier != nullptr && KZIsKindOfClass(gpuIdentifier, KZStructClass()) &&
        KZStructGetSize(static_cast<KZStruct*>(gpuIdentifier)) == VK_UUID_SIZE) {
        const void* uuid = KZStructGetValuePtr(static_cast<KZStruct*>(gpuIdentifier));
        for (VkPhysicalDevice candidate : devices) {
            VkPhysicalDeviceProperties properties{};
            vkGetPhysicalDeviceProperties(candidate, &properties);
            if (std::memcmp(properties.pipelineCacheUUID, uuid, VK_UUID_SIZE) != 0) continue;
            if (SelectQueues(device, surface, candidate)) {
                storeChoice(device, candidate);
                return true;
            }
            // A matching device whose queues fail ends the UUID pass, and the choice continues by
            // device type.
            break;
        }
    }
    // Integrated when the flag is set, otherwise discrete.
    const VkPhysicalDeviceType preferred = (flags & QYVulkanPreferIntegrated) != 0
                                               ? VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU
                                               : VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(candidate, &properties);
        if (properties.deviceType == preferred && SelectQueues(device, surface, candidate)) {
            storeChoice(device, candidate);
            return true;
        }
    }
    // Last resort: any device, in enumeration order.
    for (VkPhysicalDevice candidate : devices) {
        if (SelectQueues(device, surface, candidate)) {
            storeChoice(device, candidate);
            return true;
        }
    }
    return false;
}

// The temporary surface lives for the choice alone.
bool chooseForWindow(QYVkDevice* device, const QYVulkanGraphicsDeviceConfig* config) {
    // Without a surface for the window, no device is chosen.
    VkSurfaceKHR surface = createSurface(device->instance, config->windowHandle);
    if (surface == VK_NULL_HANDLE) return false;
    const bool chosen =
        QYVulkanGraphicsDeviceChoosePhysicalDevice(device, surface, config->flags, config->gpuIdentifier);
    // The temporary surface is destroyed whether or not a device was chosen.
    vkDestroySurfaceKHR(device->instance, surface, nullptr);
    return chosen;
}

VkResult createDevice(QYVkDevice* device, const QYVulkanGraphicsDeviceConfig* config,
                      const char* const* extensions) {
    // Each family asks for one queue, all at priority 0.
    const float priority = 0.0f;
    uint32_t families[3] = {};
    // The families are deduplicated, since one family can serve several roles.
    const uint32_t familyCount = QYVulkanDistinctQueueFamilies(
        device->graphicsQueueFamily, device->presentQueueFamily, device->transferQueueFamily, families);
    VkDeviceQueueCreateInfo queues[3] = {};
    for (uint32_t i = 0; i < familyCount; i++) {
        queues[i].sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queues[i].queueFamilyIndex = families[i];
        queues[i].queueCount = 1;
        queues[i].pQueuePriorities = &priority;
    }
    VkPhysicalDeviceFeatures features{};
    features.depthClamp = VK_TRUE;
    features.depthBiasClamp = VK_TRUE;
    features.samplerAnisotropy = VK_TRUE;
    VkPhysicalDeviceVulkan12Features features12{};
    features12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    // Timeline semaphores are enabled through the Vulkan 1.2 features chain; the blit encoders'
    // semaphores are timeline ones.
    features12.timelineSemaphore = VK_TRUE;

    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = &features12;
    info.queueCreateInfoCount = familyCount;
    info.pQueueCreateInfos = queues;
    // Layers and extensions are null-terminated lists, and listLength supplies their counts.
    info.enabledLayerCount = listLength(config->deviceLayers);
    info.ppEnabledLayerNames = config->deviceLayers;
    info.enabledExtensionCount = listLength(extensions);
    info.ppEnabledExtensionNames = extensions;
    info.pEnabledFeatures = &features;
    return vkCreateDevice(device->physicalDevice, &info, nullptr, &device->device);
}

bool QYVulkanGraphicsDeviceCreateLogicalDevice(QYVkDevice* device,
                                               const QYVulkanGraphicsDeviceConfig* config) {
    const char* const* used = config->deviceExtensions;
    VkResult result = createDevice(device, config, used);
    // Only a missing extension triggers the retry with the fallback list; any other failure ends
    // the attempt.
    if (result == VK_ERROR_EXTENSION_NOT_PRESENT) {
        used = config->fallbackDeviceExtensions;
        result = createDevice(device, config, used);
    }
    if (result != VK_SUCCESS) {
        device->device = VK_NULL_HANDLE;
        return false;
    }
    // Budget support is taken from the list that actually created the device: it is 1 only when
    // that list names VK_EXT_memory_budget.
    device->memoryBudget = 0;
    for (uint32_t i = 0; used != nullptr && used[i] != nullptr; i++)
        if (std::strcmp(used[i], "VK_EXT_memory_budget") == 0) device->memoryBudget = 1;
    // Unless the flag keeps instance dispatch, volk loads the device-level entry points for this
    // device.
    if ((config->flags & QYVulkanKeepInstanceDispatch) == 0) volkLoadDevice(device->device);
    return true;
}

// A format counts as supported when the device allows 2D, optimally tiled, sampled images of it.
bool formatIsSampled(QYVkDevice* device, VkFormat format) {
    VkImageFormatProperties properties{};
    return vkGetPhysicalDeviceImageFormatProperties(device->physicalDevice, format, VK_IMAGE_TYPE_2D,
                                                    VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_SAMPLED_BIT, 0,
                                                    &properties) == VK_SUCCESS;
}

// The interface's factories: each allocates its class and runs that class's init with the device.
void* newRenderTarget(QYGraphicsDevice* device) {
    return QYVulkanRenderTargetInit(KZAlloc(QYVulkanRenderTargetClass(), 0), device);
}

void* newTexture(QYGraphicsDevice* device, uint32_t flags) {
    return QYVulkanTextureInit(KZAlloc(QYVulkanTextureClass(), 0), device, flags);
}

void* newIndexBuffer(QYGraphicsDevice* device, uint32_t flags) {
    return QYVulkanIndexBufferInit(KZAlloc(QYVulkanIndexBufferClass(), 0), device, flags);
}

void* newVertexBuffer(QYGraphicsDevice* device, uint32_t flags) {
    return QYVulkanVertexBufferInit(KZAlloc(QYVulkanVertexBufferClass(), 0), device, flags);
}

// Fills the graphics device interface with this back end's constructors and queries, then installs
// it on the class.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsDevice());
    auto* slots = reinterpret_cast<QYGraphicsDeviceInterface*>(interface);
    slots->newRenderer = QYVulkanGraphicsDeviceNewRenderer;
    slots->newRenderTarget = newRenderTarget;
    slots->newRenderMesh = QYVulkanGraphicsDeviceNewRenderMesh;
    slots->newShader = QYVulkanGraphicsDeviceNewShader;
    slots->newTexture = newTexture;
    slots->newIndexBuffer = newIndexBuffer;
    slots->newVertexBuffer = newVertexBuffer;
    slots->commitResources = QYVulkanGraphicsDeviceCommitResources;
    slots->getVideoMemoryInfo = QYVulkanGraphicsDeviceGetVideoMemoryInfo;
    slots->getMemoryStatistics = QYVulkanGraphicsDeviceGetMemoryStatistics;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// The rotation, blit lock held: the open encoder, else the next of the three once its previous
// submission has completed. An encoder that cannot begin is not opened.
QYVulkanBlitCommandEncoder* QYVulkanGraphicsDeviceCurrentBlitEncoder(QYVulkanGraphicsDevice* device) {
    // An open encoder keeps collecting work until submitOpenEncoder closes it.
    if (device->currentBlitEncoder != nullptr) return device->currentBlitEncoder;
    QYVulkanBlitCommandEncoder* encoder = device->blitEncoders[device->nextBlitEncoder];
    // The rotation advances even if Begin then fails; with next at 2, this takes encoder 2 and
    // sets next to 0.
    device->nextBlitEncoder = (device->nextBlitEncoder + 1) % QYVulkanBlitEncoderCount;
    // Begin resets the pool and empties the retained list, so the encoder's last submission has to
    // be complete first.
    QYVulkanCommandEncoderWait(&encoder->base);
    if (!QYVulkanCommandEncoderBegin(&encoder->base)) return nullptr;
    device->currentBlitEncoder = encoder;
    return encoder;
}

// Blit lock held: ends and submits the open encoder without waits, which closes it. Answers the
// encoder when it was submitted.
QYVulkanBlitCommandEncoder* submitOpenEncoder(QYVulkanGraphicsDevice* device) {
    QYVulkanBlitCommandEncoder* encoder = device->currentBlitEncoder;
    // The open slot is cleared before ending, so a failed end or submit leaves no open encoder,
    // and the next request begins a fresh one.
    device->currentBlitEncoder = nullptr;
    if (encoder == nullptr || !QYVulkanCommandEncoderEnd(&encoder->base) ||
        !QYVulkanCommandEncoderSubmit(&encoder->base, nullptr))
        return nullptr;
    return encoder;
}

void finalizeDevice(void* object) {
    auto* device = static_cast<QYVulkanGraphicsDevice*>(object);
    device->samplerCache = static_cast<KZArray*>(KZRelease(device->samplerCache));
    device->samplerCacheLock = static_cast<KZMutex*>(KZRelease(device->samplerCacheLock));
    // currentBlitEncoder points into blitEncoders and holds no reference of its own.
    device->currentBlitEncoder = nullptr;
    // The encoders are released before the locks and the ladders, the ladders before vkDevice, and
    // the shared instance last.
    for (QYVulkanBlitCommandEncoder*& encoder : device->blitEncoders)
        encoder = static_cast<QYVulkanBlitCommandEncoder*>(KZRelease(encoder));
    device->blitLock = static_cast<KZMutex*>(KZRelease(device->blitLock));
    device->queueLock = static_cast<KZMutex*>(KZRelease(device->queueLock));
    QYVulkanReleaseLadder(&device->deviceLocalLadder);
    QYVulkanReleaseLadder(&device->hostVisibleLadder);
    device->vkDevice = static_cast<QYVkDevice*>(KZRelease(device->vkDevice));
    QYVulkanReleaseSharedInstance(device->instance);
    device->instance = VK_NULL_HANDLE;
}

} // namespace

// Present and transfer may share a family that differs from graphics; Vulkan refuses a family
// named twice, so each family gets one entry.
uint32_t QYVulkanDistinctQueueFamilies(uint32_t graphics, uint32_t present, uint32_t transfer,
                                       uint32_t families[3]) {
    // Keeps first-seen order; for graphics 0, present 0 and transfer 1, it writes {0, 1} and
    // answers 2.
    uint32_t count = 0;
    for (const uint32_t family : {graphics, present, transfer}) {
        bool named = false;
        for (uint32_t i = 0; i < count; i++)
            named = named || families[i] == family;
        if (!named) families[count++] = family;
    }
    return count;
}

KZClass* QYVulkanGraphicsDeviceClass() {
    static const KZClassDefinition definition{
        "QYVulkanGraphicsDevice", QYGraphicsDeviceClass, sizeof(QYVulkanGraphicsDevice), 0, nullptr,
        finalizeDevice,           installInterfaces};
    return KZGetLazyClass(&deviceClass, definition);
}

QYVulkanGraphicsDevice* QYVulkanGraphicsDeviceInit(void* object, const QYVulkanGraphicsDeviceConfig* config) {
    // Each failure below releases the device, and its finalize releases whatever has been made so
    // far.
    auto* device = reinterpret_cast<QYVulkanGraphicsDevice*>(QYGraphicsDeviceInit(object));
    if (device == nullptr) return nullptr;

    QYVulkanInstanceConfig description{};
    QYVulkanInstanceGetDefaultConfig(&description);
    device->instance = QYVulkanAcquireSharedInstance(&description);
    if (device->instance == VK_NULL_HANDLE) {
        KZRelease(device);
        return nullptr;
    }
    device->vkDevice = QYVkDeviceInit(KZAlloc(QYVkDeviceClass(), 0), device->instance);
    // The physical device is chosen against the config's window before the logical device is made.
    if (device->vkDevice == nullptr || !chooseForWindow(device->vkDevice, config) ||
        !QYVulkanGraphicsDeviceCreateLogicalDevice(device->vkDevice, config)) {
        KZRelease(device);
        return nullptr;
    }
    // The blit lock exists before the encoders are made, which run on the device's transfer
    // family.
    device->blitLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    device->queueLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    for (QYVulkanBlitCommandEncoder*& encoder : device->blitEncoders) {
        encoder = QYVulkanBlitCommandEncoderInit(KZAlloc(QYVulkanBlitCommandEncoderClass(), 0), device);
        if (encoder == nullptr) {
            KZRelease(device);
            return nullptr;
        }
    }
    device->samplerCacheLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    device->samplerCache = KZArrayInitWithCArray(KZAlloc(KZMutableArrayClass(), 0), nullptr, 0);
    // The capabilities are filled once the logical device exists and the physical features are
    // known.
    QYVulkanGraphicsDeviceUpdateCapabilities(device);

    uint64_t blockSize = smallestBlockSize;
    while (blockSize < config->largestSubAllocation)
        blockSize *= 4;
    // Two ladders, device-local and host-visible coherent, share the block size and the largest
    // sub-allocation but differ in heap size.
    QYVulkanGraphicsDeviceBuildMemoryLadder(device, &device->deviceLocalLadder,
                                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, config->largestSubAllocation,
                                            config->deviceLocalHeapSize, blockSize);
    QYVulkanGraphicsDeviceBuildMemoryLadder(
        device, &device->hostVisibleLadder,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        config->largestSubAllocation, config->hostVisibleHeapSize, blockSize);

    // The low-memory thresholds are copied whole from the config's reduced texture levels.
    std::memcpy(device->base.lowMemoryThresholds, config->reducedTextureLevels,
                sizeof config->reducedTextureLevels);
    QYGraphicsDeviceReserveVideoMemory(&device->base, 0);
    // The window controller reaches this back end's targets through the graphics seam.
    QYVulkanInstallRenderTargetServices();
    return device;
}

// Overwrites the base capabilities: RGB8 and BGRA8 follow sampled-image support, and BC and ASTC
// follow the physical features. Answers whether ASTC is supported.
bool QYVulkanGraphicsDeviceUpdateCapabilities(QYVulkanGraphicsDevice* device) {
    QYGraphicsDevice* base = &device->base;
    QYVkDevice* vkDevice = device->vkDevice;
    base->flags = QYGraphicsDeviceBudgetTracking;
    base->reservedLimitA = reservedLimitA;
    base->maxTextureSize = maxTextureSize;
    base->reservedLimitB = reservedLimitB;
    base->supportsMultisampling = true;
    base->supportsRGB8 = formatIsSampled(vkDevice, VK_FORMAT_R8G8B8_UNORM);
    base->supportsBGRA8 = formatIsSampled(vkDevice, VK_FORMAT_B8G8R8A8_UNORM);
    base->supportsNonPowerOfTwo = true;
    base->reservedFlag = false;
    base->supportsBC = vkDevice->features.textureCompressionBC != VK_FALSE;
    base->supportsASTC = vkDevice->features.textureCompressionASTC_LDR != VK_FALSE;
    base->usesLogicalTextureSize = true;
    return base->supportsASTC;
}

// On a Vulkan device, the blit lock stays held on return even when no encoder could begin and the
// answer is null, so every such call must be paired with the unlock.
QYVulkanBlitCommandEncoder* QYVulkanGraphicsDeviceLockBlitCommandEncoder(QYVulkanGraphicsDevice* device) {
    if (!isVulkanDevice(device, "QYVulkanGraphicsDeviceLockBlitCommandEncoder")) return nullptr;
    KZMutexLock(device->blitLock);
    return QYVulkanGraphicsDeviceCurrentBlitEncoder(device);
}

void QYVulkanGraphicsDeviceUnlockBlitCommandEncoder(QYVulkanGraphicsDevice* device) {
    if (!isVulkanDevice(device, "QYVulkanGraphicsDeviceUnlockBlitCommandEncoder")) return;
    KZMutexUnlock(device->blitLock);
}

// Waits for the device's pool tasks, closes and submits the open blit encoder, and with wait set
// blocks until that submission's timeline value is reached.
void QYVulkanGraphicsDeviceCommitResources(QYGraphicsDevice* object, bool wait) {
    if (!isVulkanDevice(object, "QYVulkanGraphicsDeviceCommitResources")) return;
    auto* device = reinterpret_cast<QYVulkanGraphicsDevice*>(object);
    KZThreadPoolWaitForAllTasks(object->taskPool);
    KZThreadPoolWaitForAllTasks(object->taskPool);
    QYVulkanBlitCommandEncoder* submitted = nullptr;
    uint64_t value = 0;
    {
        const MutexHold hold(device->blitLock);
        // When nothing is open or the submit fails, submitted stays null and the wait is skipped.
        submitted = submitOpenEncoder(device);
        VkSemaphore semaphore = VK_NULL_HANDLE;
        // value is the counter of the submission just made.
        if (submitted != nullptr) QYVulkanCommandEncoderGetSignal(&submitted->base, &semaphore, &value);
    }
    // The wait runs unlocked, and other threads may submit this encoder again meanwhile: its
    // timeline value, unlike its fence, is not reset by that.
    if (wait && submitted != nullptr) QYVulkanCommandEncoderWaitForValue(&submitted->base, value);
}

// Closes the open encoder first so that its work is covered, then appends one transfer-stage wait
// for each encoder that has been submitted, up to four entries in the list. Answers the list's
// total count.
uint32_t QYVulkanGraphicsDeviceGetBlitSemaphores(QYVulkanGraphicsDevice* device, QYVulkanWaitList* waitList) {
    if (!isVulkanDevice(device, "QYVulkanGraphicsDeviceGetBlitSemaphores")) return 0;
    const MutexHold hold(device->blitLock);
    submitOpenEncoder(device);
    for (QYVulkanBlitCommandEncoder* encoder : device->blitEncoders) {
        VkSemaphore semaphore = VK_NULL_HANDLE;
        uint64_t value = 0;
        // An encoder never submitted has no signal and adds nothing.
        if (!QYVulkanCommandEncoderGetSignal(&encoder->base, &semaphore, &value)) continue;
        // The list holds four entries; the renderer appends its own after these.
        if (waitList->count >= 4) break;
        waitList->semaphores[waitList->count] = semaphore;
        waitList->stageMasks[waitList->count] = VK_PIPELINE_STAGE_TRANSFER_BIT;
        waitList->values[waitList->count] = value;
        waitList->count++;
    }
    return waitList->count;
}

void QYVulkanGraphicsDeviceBlitBuffer(QYVulkanGraphicsDevice* device, QYVkBuffer* destination,
                                      QYVkBuffer* source) {
    if (!isVulkanDevice(device, "QYVulkanGraphicsDeviceBlitBuffer")) return;
    const MutexHold hold(device->blitLock);
    // Records into the open encoder, opening one if needed; when none can begin, the copy is
    // dropped.
    QYVulkanBlitCommandEncoder* encoder = QYVulkanGraphicsDeviceCurrentBlitEncoder(device);
    if (encoder != nullptr) QYVulkanCommandEncoderBlitBuffer(&encoder->base, destination, source);
}

void QYVulkanGraphicsDeviceSetBufferBarrier(QYVulkanGraphicsDevice* device, QYVkBuffer* buffer,
                                            uint32_t sourceStages, uint32_t sourceAccess,
                                            uint32_t destinationStages, uint32_t destinationAccess) {
    if (!isVulkanDevice(device, "QYVulkanGraphicsDeviceSetBufferBarrier")) return;
    const MutexHold hold(device->blitLock);
    // Same rule as the copy: when no encoder can begin, the barrier is dropped.
    QYVulkanBlitCommandEncoder* encoder = QYVulkanGraphicsDeviceCurrentBlitEncoder(device);
    if (encoder != nullptr)
        QYVulkanCommandEncoderBufferBarrier(&encoder->base, buffer, sourceStages, sourceAccess,
                                            destinationStages, destinationAccess);
}

void QYVulkanGraphicsDeviceSetImageBarrier(QYVulkanGraphicsDevice* device, QYVkImage* image,
                                           uint32_t aspectMask, uint32_t oldLayout, uint32_t newLayout,
                                           uint32_t sourceStages, uint32_t sourceAccess,
                                           uint32_t destinationStages, uint32_t destinationAccess) {
    if (!isVulkanDevice(device, "QYVulkanGraphicsDeviceSetImageBarrier")) return;
    const MutexHold hold(device->blitLock);
    QYVulkanBlitCommandEncoder* encoder = QYVulkanGraphicsDeviceCurrentBlitEncoder(device);
    if (encoder != nullptr)
        QYVulkanCommandEncoderImageBarrier(&encoder->base, image, aspectMask, oldLayout, newLayout,
                                           sourceStages, sourceAccess, destinationStages, destinationAccess);
}

VkResult QYVulkanGraphicsDeviceSubmit(QYVulkanGraphicsDevice* device, VkQueue queue, uint32_t submitCount,
                                      const VkSubmitInfo* submits, VkFence fence) {
    // vkQueueSubmit requires the queue to be externally synchronised; one queue lock serialises
    // every submit and present that goes through this device.
    const MutexHold hold(device != nullptr ? device->queueLock : nullptr);
    return vkQueueSubmit(queue, submitCount, submits, fence);
}

VkResult QYVulkanGraphicsDevicePresent(QYVulkanGraphicsDevice* device, VkQueue queue,
                                       const VkPresentInfoKHR* presentInfo) {
    const MutexHold hold(device != nullptr ? device->queueLock : nullptr);
    return vkQueuePresentKHR(queue, presentInfo);
}

// Takes the same lock as Submit and Present, so nothing submits or presents through the device
// between this call and the unlock.
void QYVulkanGraphicsDeviceLockQueues(QYVulkanGraphicsDevice* device) {
    if (device != nullptr) KZMutexLock(device->queueLock);
}

void QYVulkanGraphicsDeviceUnlockQueues(QYVulkanGraphicsDevice* device) {
    if (device != nullptr) KZMutexUnlock(device->queueLock);
}

QYVkDevice* QYVulkanGraphicsDeviceGetVkDevice(QYVulkanGraphicsDevice* device) {
    return device != nullptr ? device->vkDevice : nullptr;
}

// Answers the cache array with its lock held, and the caller unlocks it with
// QYVulkanGraphicsDeviceUnlockSamplerCache; there is no class or null check here.
KZArray* QYVulkanGraphicsDeviceLockSamplerCache(QYVulkanGraphicsDevice* device) {
    KZMutexLock(device->samplerCacheLock);
    return device->samplerCache;
}

void QYVulkanGraphicsDeviceUnlockSamplerCache(QYVulkanGraphicsDevice* device) {
    KZMutexUnlock(device->samplerCacheLock);
}

bool QYVulkanGraphicsDeviceSupportsWindow(QYVulkanGraphicsDevice* device,
                                          const QYVulkanGraphicsDeviceConfig* config) {
    // Borrows the device's instance when there is one, and otherwise acquires the shared instance
    // for this check alone; acquired stays VK_NULL_HANDLE when the instance is borrowed.
    VkInstance instance = device != nullptr ? device->instance : VK_NULL_HANDLE;
    VkInstance acquired = VK_NULL_HANDLE;
    if (instance == VK_NULL_HANDLE) {
        QYVulkanInstanceConfig description{};
        QYVulkanInstanceGetDefaultConfig(&description);
        acquired = instance = QYVulkanAcquireSharedInstance(&description);
        if (instance == VK_NULL_HANDLE) return false;
    }
    // A scratch QYVkDevice runs only the physical-device choice, with no logical device made, and
    // is released either way.
    QYVkDevice* scratch = QYVkDeviceInit(KZAlloc(QYVkDeviceClass(), 0), instance);
    const bool supported = scratch != nullptr && chooseForWindow(scratch, config);
    KZRelease(scratch);
    QYVulkanReleaseSharedInstance(acquired);
    return supported;
}
