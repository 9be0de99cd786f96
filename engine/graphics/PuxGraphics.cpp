// The graphics state and the engine device: the choice of back end and its configuration from the
// user's preferences, the "Render" pool, and the test entry that puts a given platform device in
// place of a back end's.
#include "engine/graphics/PuxGraphics.h"
#include "engine/graphics/PuxPrimitives.h"
#include "engine/graphics/PuxShaderLibrary.h"

#include "engine/foundation/PuxAutoreleasePool.h"
#include "engine/foundation/PuxLog.h"
#include "engine/foundation/PuxString.h"
#include "engine/foundation/PuxUserPrefs.h"
#include "engine/graphics/PuxCache.h"
#include "engine/graphics/PuxGraphicsRenderer.h"
#include "engine/graphics/PuxShellServices.h"
#include "platform/QYConsole.h"
#include "platform/QYPlatformServices.h"
#include "platform/QYWindowController.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "runtime/KZThreadContext.h"
#include "runtime/KZThreadPool.h"

#include <strings.h>

// Debug filter overrides, reloaded from the preferences each time createDevice runs; all stay 0 or
// false unless a preference sets them.
int32_t PuxDebugTextureMinFilter = 0;
int32_t PuxDebugTextureMagFilter = 0;
int32_t PuxDebugTextureMipmapFilter = 0;
bool PuxDebugDisableMipmaps = false;

namespace {

// The answer for the maximum texture size when there is no engine device, or when its back ends
// all failed.
constexpr int32_t defaultMaxTextureSize = 4096;

// The process-wide slot of the state.
PuxGraphics* graphicsState = nullptr;

// The platform device a test harness installed, and the API id it stands for.
QYGraphicsDevice* installedDevice = nullptr;
// PuxGraphicsInstallDevice keeps this at PuxGraphicsAPINone whenever installedDevice is null, so
// the id is only read while a device is installed.
int32_t installedAPI = PuxGraphicsAPINone;

// Each thread of the "Render" pool owns an engine autorelease pool stack for its life.
void PuxRenderThreadStart(KZThreadPool*, void*) {
    // The matching end callback drains every pool of this stack, so anything a render thread
    // autoreleases is freed no later than the thread's exit.
    PuxAutoreleasePoolSetUpThread();
}

void PuxRenderThreadEnd(KZThreadPool*, void*) {
    PuxAutoreleasePoolDrainAll();
}

// The back ends' adapter lists and configuration records differ only in these names.
struct AdapterKeys {
    // Key looked up in each adapter dictionary for the value handed to the back end's config as
    // gpuIdentifier.
    const char* identifier;
    const char* description;
    // Format strings for PuxLogInfoToFile: selecting takes the 1-based index and the description,
    // notFound only the index.
    const char* selecting;
    const char* notFound;
};

constexpr AdapterKeys dx12Keys{"QYDX12GPUIdentifier", "QYDX12GPUDescription",
                               "PuxGraphics: Selecting DirectX video device %d: %s",
                               "PuxGraphics: DirectX video device %d not found. Available devices are:"};
constexpr AdapterKeys vulkanKeys{"QYVulkanGPUIdentifier", "QYVulkanGPUDescription",
                                 "PuxGraphics: Selecting Vulkan video device %d: %s",
                                 "PuxGraphics: Vulkan video device %d not found. Available devices are:"};

// Looks the key up in an adapter dictionary and returns the C string of the value found there.
const char* entryText(void* entry, const char* key) {
    return KZStringGetCStringPtr(
        static_cast<KZString*>(KZDictionaryGetObject(entry, KZStringGetConstantString(key, true))));
}

// The identifier of the 1-based adapter of the list, logging the choice; null (the default adapter)
// after logging the list when the index is outside it.
void* chooseAdapter(void* adapters, int32_t videoDevice, const AdapterKeys& keys) {
    // The index is 1-based, and callers only pass videoDevice > 0, so videoDevice - 1 is never
    // negative. With two adapters, 2 picks entry 1, while 3 fails 2 < 2 and falls through to the
    // listing.
    const int64_t count = KZListGetCount(adapters);
    if (videoDevice - 1 < count) {
        void* entry = KZListGetObjectAtIndex(adapters, videoDevice - 1);
        void* identifier = KZDictionaryGetObject(entry, KZStringGetConstantString(keys.identifier, true));
        // An entry without an identifier logs nothing and returns null, which leaves the default
        // adapter in place.
        if (identifier != nullptr)
            PuxLogInfoToFile(keys.selecting, videoDevice, entryText(entry, keys.description));
        return identifier;
    }
    PuxLogInfoToFile(keys.notFound, videoDevice);
    // The listing numbers the adapters from 1, the same numbering the videoDevice value uses.
    for (int64_t index = 0; index < count; index++) {
        void* entry = KZListGetObjectAtIndex(adapters, index);
        PuxLogInfoToFile("%d. %s", static_cast<int32_t>(index + 1), entryText(entry, keys.description));
    }
    return nullptr;
}

// Both back ends' config records share these field names, so one template fills either. Defaults:
// a 1536 memory threshold with a 2048 size limit in the first reduced-texture level.
template <typename Config>
void fillCommonConfig(Config& config) {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    config.reducedTextureLevels[0][0] = preferences->getInt("reducedTextureMemoryThreshold", 1536);
    config.reducedTextureLevels[0][1] = preferences->getInt("reducedTextureSizeLimit", 2048);
    QYWindowController* controller = PuxGraphicsWindowController();
    // With no window controller both handles stay null.
    config.instanceHandle = controller != nullptr ? QYWindowControllerGetInstance(controller) : nullptr;
    config.windowHandle = controller != nullptr ? QYWindowControllerGetHWND(controller) : nullptr;
}

// Clears the foundation's view first when it points at this renderer, then deletes it and nulls
// the field, so a second call does nothing.
void deleteRenderer(PuxGraphics* graphics) {
    if (graphics->renderer == nullptr) return;
    // The foundation must never drive a renderer that is gone.
    if (PuxCurrentRendererView() == graphics->renderer) PuxInstallRendererView(nullptr);
    delete graphics->renderer;
    graphics->renderer = nullptr;
}

} // namespace

// A preference of 0 or more is used as given, even 0, which creates no pool. Otherwise 1 processor
// gives 2 threads, 4 gives 4, and anything from 9 up (12, say) is capped at 8.
int32_t PuxRenderThreadCount(int32_t preference, int32_t processorCount) {
    if (preference >= 0) return preference;
    if (processorCount <= 1) return 2;
    return processorCount >= 9 ? 8 : processorCount;
}

// Resources are discarded before the engine's reference is released; the cached suffix string is
// released too.
PuxGraphicsDevice::~PuxGraphicsDevice() {
    if (platformDevice != nullptr) {
        QYGraphicsDeviceDiscardAllResources(platformDevice);
        platformDevice = static_cast<QYGraphicsDevice*>(KZRelease(platformDevice));
    }
    compressedSuffix = PuxRelease(compressedSuffix);
}

// A device installed for tests replaces both back ends, and this engine device takes its own
// reference to it.
bool PuxGraphicsDevice::initialize(const char* requestedRenderer, int32_t videoDevice) {
    if (installedDevice != nullptr) {
        platformDevice = static_cast<QYGraphicsDevice*>(KZRetain(installedDevice));
        rendererName = installedAPI == PuxGraphicsAPIDirectX12 ? "DirectX 12" : "Vulkan";
    } else {
        // Only a case-insensitive "vulkan" puts Vulkan first; any other name chooses DirectX 12
        // first. With no name, Vulkan goes first only under Wine.
        const bool vulkanFirst = requestedRenderer != nullptr ? strcasecmp(requestedRenderer, "vulkan") == 0
                                                              : PuxIsRunningUnderWine();
        if (vulkanFirst) {
            // The second back end is tried only when the first failed and left no platform device.
            if (!initVulkan(videoDevice) && platformDevice == nullptr) initDirectX12(videoDevice);
        } else {
            if (!initDirectX12(videoDevice) && platformDevice == nullptr) initVulkan(videoDevice);
        }
    }
    // When both back ends fail, the budget and the thread pool are skipped and the caller gets
    // false.
    if (platformDevice == nullptr) {
        PuxLogFatal("This game requires a graphics card that supports either DirectX 12 or Vulkan 1.2");
        return false;
    }

    PuxUserPrefs* preferences = PuxPublicPreferences();
    // The budget percentage defaults to 0 when no preference sets it.
    QYGraphicsDeviceSetMemoryBudget(platformDevice, 0, 0,
                                    preferences->getFloat("videoMemoryBudgetPercent", 0));

    const int32_t threads = PuxRenderThreadCount(preferences->getInt("renderThreads", -1),
                                                 static_cast<int32_t>(QYGetProcessorCount()));
    // With 0 threads no pool is made or handed to the device. The pool's start and end callbacks
    // receive this engine device as their user data.
    if (threads > 0) {
        auto* pool = static_cast<KZThreadPool*>(KZAutorelease(KZInit(KZAlloc(KZThreadPoolClass(), 0))));
        KZThreadPoolSetLabel(pool, KZStringGetConstantString("Render", true));
        KZThreadPoolSetCallbacks(pool, PuxRenderThreadStart, PuxRenderThreadEnd, this);
        KZThreadPoolSetThreadCount(pool, threads);
        QYGraphicsDeviceSetThreadPool(platformDevice, pool);
    }
    return true;
}

bool PuxGraphicsDevice::initDirectX12(int32_t videoDevice) {
    QYDX12GraphicsDeviceConfig config;
    QYDX12GraphicsDeviceGetDefaultConfig(&config);
    PuxUserPrefs* preferences = PuxPublicPreferences();

    // Levels add up: 1 turns on debugging, 2 adds GPU validation, and anything above 2 also keeps
    // all messages. A value of 0 or below adds no flag.
    const int32_t debugRendering = preferences->getInt("debugRendering", 0);
    if (debugRendering == 1) {
        PuxLogInfoToFile("PuxGraphics: Debug Rendering = ON");
        config.flags |= QYDX12DeviceDebug;
    } else if (debugRendering == 2) {
        PuxLogInfoToFile("PuxGraphics: Debug Rendering = GPU VALIDATION");
        config.flags |= QYDX12DeviceDebug | QYDX12DeviceGPUValidation;
    } else if (debugRendering > 2) {
        PuxLogInfoToFile("PuxGraphics: Debug Rendering = VERBOSE");
        config.flags |= QYDX12DeviceDebug | QYDX12DeviceGPUValidation | QYDX12DeviceKeepAllMessages;
    }
    if (preferences->getBool("softwareRendering", false)) {
        PuxLogInfoToFile("PuxGraphics: Software Rendering = ON");
        config.flags |= QYDX12DeviceSoftware;
    }
    // The adapter list is fetched with the flags set above. A videoDevice of 0 or below keeps the
    // default identifier.
    if (videoDevice > 0)
        config.gpuIdentifier =
            chooseAdapter(QYDX12GraphicsDeviceGetGPUs(config.flags), videoDevice, dx12Keys);
    fillCommonConfig(config);

    platformDevice = reinterpret_cast<QYGraphicsDevice*>(
        QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config));
    const bool started = platformDevice != nullptr;
    // On success the log line ends with an empty string; otherwise it ends with "FAILED".
    PuxLogInfoToFile("PuxGraphics: Selecting DirectX 12 renderer %s", started ? "" : "FAILED");
    if (started) rendererName = "DirectX 12";
    return started;
}

bool PuxGraphicsDevice::initVulkan(int32_t videoDevice) {
    // Only the native application has a window for the device's surface.
    if (PuxGraphicsWindowController() == nullptr) return false;
    QYVulkanGraphicsDeviceConfig config;
    QYVulkanGraphicsDeviceGetDefaultConfig(&config);
    if (videoDevice > 0)
        config.gpuIdentifier =
            chooseAdapter(QYVulkanGraphicsDeviceGetGPUs(config.flags), videoDevice, vulkanKeys);
    fillCommonConfig(config);

    platformDevice = reinterpret_cast<QYGraphicsDevice*>(
        QYVulkanGraphicsDeviceInit(KZAlloc(QYVulkanGraphicsDeviceClass(), 0), &config));
    const bool started = platformDevice != nullptr;
    PuxLogInfoToFile("PuxGraphics: Selecting Vulkan renderer %s", started ? "" : "FAILED");
    if (started) rendererName = "Vulkan";
    return started;
}

// While compressed textures are disabled, each call returns null and nothing is cached. Once
// enabled, the first call decides and every later call returns that same result.
PuxString* PuxGraphicsDevice::compressedTextureSuffix() {
    if (!compressedTexturesEnabled) return nullptr;
    if (suffixComputed) return compressedSuffix;
    // Marked as computed before the device check, so a device with no platform device also caches
    // null.
    suffixComputed = true;
    // A device whose back ends all failed supports neither.
    if (platformDevice == nullptr) return nullptr;
    const char* suffix = nullptr;
    // BC wins over ASTC when the device supports both. With neither, the suffix stays null for
    // good.
    if (QYGraphicsDeviceSupportsBC(platformDevice))
        suffix = ".ktxbz";
    else if (QYGraphicsDeviceSupportsASTC(platformDevice))
        suffix = ".ktxaz";
    if (suffix != nullptr) PuxAssign(compressedSuffix, PuxStringWithFormat("%s", suffix));
    return compressedSuffix;
}

int32_t PuxGraphicsDevice::maxTextureSize() {
    // A device whose back ends all failed answers like no device at all.
    if (platformDevice == nullptr) return defaultMaxTextureSize;
    return static_cast<int32_t>(QYGraphicsDeviceGetMaxTextureSize(platformDevice));
}

// Unlike maxTextureSize, these three calls forward without a null check, so they need a platform
// device.
int32_t PuxGraphicsDevice::taskThreadCount() {
    return QYGraphicsDeviceGetTaskThreadCount(platformDevice);
}

uint64_t PuxGraphicsDevice::submitTask(void (*function)(void* userData), void* userData) {
    return QYGraphicsDeviceSubmitTask(platformDevice, function, userData);
}

void PuxGraphicsDevice::waitForTask(uint64_t handle) {
    QYGraphicsDeviceWaitForTask(platformDevice, handle);
}

PuxGraphics::~PuxGraphics() {
    // The renderer goes first; deleteRenderer also clears the foundation's view if it still points
    // at it.
    deleteRenderer(this);
    delete device;
}

bool PuxGraphics::createDevice(const char* rendererName, int32_t videoDevice) {
    PuxUserPrefs* preferences = PuxPublicPreferences();
    // Refreshed before the device is built, so the new device sees current debug settings.
    PuxDebugTextureMinFilter = preferences->getInt("debugTextureMinFilter", 0);
    PuxDebugTextureMagFilter = preferences->getInt("debugTextureMagFilter", 0);
    PuxDebugTextureMipmapFilter = preferences->getInt("debugTextureMipmapFilter", 0);
    PuxDebugDisableMipmaps = preferences->getBool("debugDisableMipmaps", false);

    // The pool drains whatever device setup autoreleases, and the old device is deleted before its
    // replacement is built.
    KZPushAutoreleasePool();
    delete device;
    device = new PuxGraphicsDevice();
    const bool result = device->initialize(rendererName, videoDevice);
    KZPopAutoreleasePool();
    return result;
}

bool PuxGraphics::createRenderer(QYRenderer* platformRenderer, QYRenderTarget* windowTarget) {
    KZPushAutoreleasePool();
    deleteRenderer(this);
    renderer = new PuxGraphicsRenderer();
    // The view is installed before configure runs, and the renderer stays in place even when
    // configure returns false.
    PuxInstallRendererView(renderer);
    const bool result = renderer->configure(platformRenderer, windowTarget);
    KZPopAutoreleasePool();
    return result;
}

PuxGraphics* PuxGetGraphics() {
    // Created on first use; PuxShutdownGraphics deletes it and resets the slot, so a later call
    // makes a fresh one.
    if (graphicsState == nullptr) graphicsState = new PuxGraphics();
    return graphicsState;
}

void PuxShutdownGraphics() {
    // Cached textures hold resources of the device that goes below.
    PuxSharedCache()->removeAll();
    PuxReleasePrimitives();
    if (PuxSharedShaderLibrary != nullptr) PuxSharedShaderLibrary->releaseShaders();
    delete graphicsState;
    graphicsState = nullptr;
    KZDrainAutoreleasePool();
}

void PuxUpdateRenderStatistics(QYConsoleClass* console) {
    PuxGraphics* graphics = PuxGetGraphics();
    // With no renderer, or one without a platform renderer, the console still gets the blocks as
    // they last stood.
    QYRenderer* platformRenderer =
        graphics->renderer != nullptr ? graphics->renderer->platformRenderer() : nullptr;
    // With statistics off the blocks keep what they held.
    if (platformRenderer != nullptr)
        QYRendererGetStatistics(platformRenderer, &graphics->currentStatistics, &graphics->previousStatistics,
                                sizeof graphics->currentStatistics);
    if (console != nullptr) QYConsoleSetGraphicsStatistics(console, 0, &graphics->currentStatistics);
}

int32_t PuxGetGraphicsAPI() {
    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    if (device == nullptr) return PuxGraphicsAPINone;
    QYGraphicsDevice* platformDevice = device->platformDevice;
    // The installed device is checked first because its API comes from the test harness rather
    // than from its class.
    if (platformDevice != nullptr && platformDevice == installedDevice) return installedAPI;
    if (KZIsKindOfClass(platformDevice, QYDX12GraphicsDeviceClass())) return PuxGraphicsAPIDirectX12;
    if (KZIsKindOfClass(platformDevice, QYVulkanGraphicsDeviceClass())) return PuxGraphicsAPIVulkan;
    return PuxGraphicsAPINone;
}

int32_t PuxGetMaxTextureSize() {
    PuxGraphicsDevice* device = PuxGetGraphics()->device;
    return device != nullptr ? device->maxTextureSize() : defaultMaxTextureSize;
}

void PuxGraphicsInstallDevice(QYGraphicsDevice* device, int32_t apiId) {
    // Retaining before releasing means installing the same device twice never frees it.
    KZRetain(device);
    KZRelease(installedDevice);
    installedDevice = device;
    installedAPI = device != nullptr ? apiId : PuxGraphicsAPINone;
    // Removing a device before any graphics state exists creates no state.
    if (device == nullptr && graphicsState == nullptr) return;
    PuxGraphics* graphics = PuxGetGraphics();
    delete graphics->device;
    graphics->device = nullptr;
    if (device == nullptr) return;
    // The replacement is never initialized, so it gets no memory budget and no thread pool. Any
    // apiId other than DirectX 12 is named "Vulkan".
    graphics->device = new PuxGraphicsDevice();
    graphics->device->platformDevice = static_cast<QYGraphicsDevice*>(KZRetain(device));
    graphics->device->rendererName = apiId == PuxGraphicsAPIDirectX12 ? "DirectX 12" : "Vulkan";
}
