// The default configuration records, the process-wide Vulkan instance shared by every device and
// GPU listing, and the GPU list. The loader is loaded once through volk; the instance extensions
// are the surface extensions that SDL names for its video driver.
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"

#include "runtime/KZArray.h"
#include "runtime/KZCollection.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"

#include <SDL2/SDL_vulkan.h>

#include <vector>

namespace {

// Vulkan 1.2.0, variant 0. Both the default instance config and the GPU listing ask for this
// version.
constexpr uint32_t apiVersion12 = VK_MAKE_API_VERSION(0, 1, 2, 0);
constexpr uint32_t engineVersion = 1000000;
// With these, the defaults in QYVulkanGraphicsDeviceGetDefaultConfig come out as a 1 MiB
// (1,048,576 bytes) largest sub-allocation and two heaps of 128 MiB (134,217,728 bytes) each.
constexpr uint64_t oneMiB = 1024 * 1024;
constexpr uint64_t defaultHeapSize = 128 * oneMiB;

// Both lists are null-terminated static arrays, so a config that points at them never outlives
// them. The fallback is the default list without VK_EXT_memory_budget.
const char* const defaultDeviceExtensions[] = {"VK_KHR_swapchain", "VK_EXT_memory_budget", nullptr};
const char* const fallbackDeviceExtensions[] = {"VK_KHR_swapchain", nullptr};

// The shared instance and its user count, guarded by the spin flag.
uint32_t instanceLock = 0;
// Acquire creates the instance only while this is VK_NULL_HANDLE, and counts each caller in
// instanceUsers. Release destroys the instance when that count reaches zero. loaderReady stays
// true once volkInitialize has succeeded, so the loader is loaded once per process, even when the
// instance is destroyed and created again.
VkInstance sharedInstance = VK_NULL_HANDLE;
uint32_t instanceUsers = 0;
bool loaderReady = false;

// Counts the entries before the null terminator. A null list counts as 0, so a config without
// layers enables none. For example, defaultDeviceExtensions gives 2.
uint32_t listLength(const char* const* list) {
    uint32_t count = 0;
    while (list != nullptr && list[count] != nullptr)
        count++;
    return count;
}

// The config's layer list and the given extension list are passed as they are. They only need to
// stay valid until vkCreateInstance returns.
VkResult createInstance(const QYVulkanInstanceConfig* description, const char* const* extensions,
                        VkInstance* outInstance) {
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = description->applicationName;
    application.applicationVersion = description->applicationVersion;
    application.pEngineName = "Quay";
    application.engineVersion = engineVersion;
    application.apiVersion = description->apiVersion;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = listLength(description->layers);
    info.ppEnabledLayerNames = description->layers;
    info.enabledExtensionCount = listLength(extensions);
    info.ppEnabledExtensionNames = extensions;
    return vkCreateInstance(&info, nullptr, outInstance);
}

KZString* constantString(const char* text) {
    return KZStringGetConstantString(text, true);
}

} // namespace

// Value-initializes the config first, so every field not set below keeps its zero default.
void QYVulkanGraphicsDeviceGetDefaultConfig(QYVulkanGraphicsDeviceConfig* config) {
    *config = QYVulkanGraphicsDeviceConfig{};
    config->deviceExtensions = defaultDeviceExtensions;
    config->fallbackDeviceExtensions = fallbackDeviceExtensions;
    config->largestSubAllocation = oneMiB;
    config->deviceLocalHeapSize = defaultHeapSize;
    config->hostVisibleHeapSize = defaultHeapSize;
}

void QYVulkanInstanceGetDefaultConfig(QYVulkanInstanceConfig* description) {
    *description = QYVulkanInstanceConfig{};
    description->applicationVersion = 1;
    description->apiVersion = apiVersion12;
    // SDL answers for its current video driver. Only drivers with Vulkan surfaces load the loader
    // into SDL, and asking any other driver would call an entry it does not have, so those leave
    // the list empty.
    unsigned int count = QYVulkanMaxInstanceExtensions;
    // names and count both start at QYVulkanMaxInstanceExtensions, so SDL can write at most that
    // many names. On any failure count becomes 0 and nothing is copied. Slots after the copied
    // names stay null from the value-initialization, and listLength stops at the first null.
    const char* names[QYVulkanMaxInstanceExtensions] = {};
    if (SDL_Vulkan_GetVkGetInstanceProcAddr() == nullptr ||
        SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names) != SDL_TRUE)
        count = 0;
    for (unsigned int i = 0; i < count; i++)
        description->surfaceExtensions[i] = names[i];
    // Both lists point into the config itself. The retry in QYVulkanAcquireSharedInstance
    // therefore uses the same names unless a caller repoints one, and the config must stay where
    // it is while it is used.
    description->extensions = description->surfaceExtensions;
    description->fallbackExtensions = description->surfaceExtensions;
}

// Runs entirely under the spin lock. The description is read only when no instance exists yet, so
// a later caller's layers and extensions are ignored and it just shares the existing instance. On
// failure it returns VK_NULL_HANDLE with the user count unchanged.
VkInstance QYVulkanAcquireSharedInstance(const QYVulkanInstanceConfig* description) {
    const KZSpinLockGuard guard(&instanceLock);
    if (!loaderReady) {
        if (volkInitialize() != VK_SUCCESS) return VK_NULL_HANDLE;
        loaderReady = true;
    }
    if (sharedInstance != VK_NULL_HANDLE) {
        instanceUsers++;
        return sharedInstance;
    }
    VkInstance instance = VK_NULL_HANDLE;
    VkResult result = createInstance(description, description->extensions, &instance);
    // Only VK_ERROR_EXTENSION_NOT_PRESENT leads to the retry with the fallback list. Any other
    // error, or a failed retry, returns VK_NULL_HANDLE.
    if (result == VK_ERROR_EXTENSION_NOT_PRESENT)
        result = createInstance(description, description->fallbackExtensions, &instance);
    if (result != VK_SUCCESS) return VK_NULL_HANDLE;
    // Loads the instance-level entry points through volk before the handle is published to other
    // callers.
    volkLoadInstance(instance);
    sharedInstance = instance;
    instanceUsers = 1;
    return instance;
}

// Ignores a null handle, a handle other than the shared one, and a count already at zero, so an
// extra release cannot push the count below zero. Once the last user has gone, the next acquire
// creates a fresh instance from its own config.
void QYVulkanReleaseSharedInstance(VkInstance instance) {
    if (instance == VK_NULL_HANDLE) return;
    const KZSpinLockGuard guard(&instanceLock);
    if (instance != sharedInstance || instanceUsers == 0) return;
    if (--instanceUsers > 0) return;
    vkDestroyInstance(sharedInstance, nullptr);
    sharedInstance = VK_NULL_HANDLE;
}

// Uses a bare config with no layers or extensions. That config only matters if no instance exists
// yet; otherwise the shared instance is reused. If the instance cannot be had, the answer is an
// empty autoreleased array.
KZArray* QYVulkanGraphicsDeviceGetGPUs(uint32_t flags) {
    QYVulkanInstanceConfig description{};
    description.applicationVersion = 1;
    description.apiVersion = apiVersion12;
    VkInstance instance = QYVulkanAcquireSharedInstance(&description);
    auto* result = static_cast<KZArray*>(
        KZAutorelease(KZArrayInitWithCArray(KZAlloc(KZMutableArrayClass(), 0), nullptr, 0)));
    if (instance == VK_NULL_HANDLE) return result;

    // Two-call enumeration: the first call gets the count and the second fills the vector. The
    // resize keeps only as many handles as the second call reports.
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    devices.resize(count);

    // integrated, discrete, other
    std::vector<void*> groups[3];
    for (VkPhysicalDevice physicalDevice : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        KZString* name = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), properties.deviceName);
        auto* identifier = KZStructInit(KZAlloc(KZStructClass(), 0), constantString("KZUUID"),
                                        properties.pipelineCacheUUID, VK_UUID_SIZE);
        // Each entry maps QYVulkanGPUDescription to the device name and QYVulkanGPUIdentifier to a
        // KZUUID struct of the pipeline-cache UUID. The local references to name and identifier
        // are dropped once the dictionary has been built.
        void* entry = KZDictionaryInitWithKeysAndObjects(
            KZAlloc(KZMutableDictionaryClass(), 0), constantString("QYVulkanGPUDescription"), name,
            constantString("QYVulkanGPUIdentifier"), identifier, nullptr);
        KZRelease(name);
        KZRelease(identifier);
        const int group = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 0
                          : properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 1
                                                                                          : 2;
        groups[group].push_back(entry);
    }
    // The default order is discrete, then integrated, then every other type. With
    // QYVulkanPreferIntegrated the first two swap. Within a group, enumeration order is kept, and
    // each entry's init reference is released after it is appended.
    const bool integratedFirst = (flags & QYVulkanPreferIntegrated) != 0;
    for (const int group : {integratedFirst ? 0 : 1, integratedFirst ? 1 : 0, 2}) {
        for (void* entry : groups[group]) {
            KZArrayAppendObject(result, entry);
            KZRelease(entry);
        }
    }
    // Drops this call's user count. The instance is destroyed only if no other user still holds
    // it.
    QYVulkanReleaseSharedInstance(instance);
    return result;
}
