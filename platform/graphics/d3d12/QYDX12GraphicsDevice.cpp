// The Direct3D 12 graphics device's class, creation and finalize: the debug layer and info queue,
// the DXGI factory, the adapter walk in GPU-preference order, the direct queue, the sampler heap,
// the capabilities, the ring of blit encoders with the blit operations and the commit, and the
// accessors, the shader model and the sampler cache lock.
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"

#include "platform/QYReport.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevicePrivate.h"
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12MipmapGenerator.h"
#include "platform/graphics/d3d12/QYDX12RenderMesh.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "runtime/KZLock.h"
#include "runtime/KZString.h"
#include "runtime/KZStruct.h"
#include "runtime/KZThreadContext.h"
#include "sys/win32/base/Win32Text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fixed capability values that QYDX12GraphicsDeviceResetCapabilities copies into the base device;
// they do not depend on the adapter that was picked.
constexpr uint32_t reservedLimitA = 16;
constexpr uint32_t maxTextureSize = 16384;
constexpr uint32_t reservedLimitB = 32;
// How many times QYDX12GraphicsDeviceSelectAdapter repeats the whole adapter walk before it gives
// up with QYDX12StatusNoAdapter.
constexpr uint32_t adapterWalks = 4;
constexpr UINT messageIdentifierDenied = 820;
// The length in UTF-16 units of DXGI_ADAPTER_DESC1::Description, which bounds the terminator
// search in adapterName.
constexpr size_t adapterNameUnits = 128;

KZLazyClass deviceClass;

// Holds a KZMutex for one scope, so that every early return in the blit operations and the commit
// still unlocks. Copying is deleted so that two holders can never unlock the same lock twice.
class MutexHold {
public:
    explicit MutexHold(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexHold() { KZMutexUnlock(mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    KZMutex* mutex_;
};

// Indexed by byte 2 of the device flags in QYDX12GraphicsDeviceGetShaderModel: index 0 gives the
// 5.1 vertex, pixel and compute profiles and index 1 the 6.0 ones.
const QYDX12ShaderModel shaderModels[] = {
    {"vs_5_1", "ps_5_1", "cs_5_1", 0},
    {"vs_6_0", "ps_6_0", "cs_6_0", 1},
};

// Indexed by byte 3 of the device flags, so all-zero flags ask for D3D_FEATURE_LEVEL_11_0 and an
// index of 3 asks for 12_1.
const D3D_FEATURE_LEVEL featureLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1,
                                           D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};

// Nulls the pointer after the release, so finalizeDevice can run on a half-built device and a
// second call does nothing.
template <typename Interface>
void releaseInterface(Interface*& pointer) {
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}

KZString* constantString(const char* text) {
    return KZStringGetConstantString(text, true);
}

// Byte 3 of the flags; an index past the table is fatal and takes the lowest level.
D3D_FEATURE_LEVEL featureLevelOf(uint32_t flags) {
    // Example: flags 0x02000000 give index 2, which is D3D_FEATURE_LEVEL_12_0; flags 0x07000000
    // give index 7, which is past the four entries and is reported as fatal.
    const uint32_t index = flags >> 24;
    if (index < std::size(featureLevels)) return featureLevels[index];
    QYReport(QYReportLevelFatal, 4401, 0, "Invalid DirectX feature level requested.");
    return D3D_FEATURE_LEVEL_11_0;
}

// Any flags without QYDX12DeviceMinimumPower, the all-zero default config included, walk the
// adapters in high-performance order.
DXGI_GPU_PREFERENCE preferenceOf(uint32_t flags) {
    return (flags & QYDX12DeviceMinimumPower) != 0 ? DXGI_GPU_PREFERENCE_MINIMUM_POWER
                                                   : DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE;
}

// The whole description up to its terminator: the UTF-8 form of 128 units may need up to 384
// bytes, so no fixed output size cuts a name short.
std::string adapterName(const DXGI_ADAPTER_DESC1& description) {
    // The loop stops at 128 units even when no terminator is found, so it never reads past the
    // fixed array.
    size_t length = 0;
    while (length < adapterNameUnits && description.Description[length] != 0)
        length++;
    return Win32Utf16ToUtf8(std::u16string_view(description.Description, length));
}

// The hardware adapter at the index of the preference order, with its description; false at the
// end of the walk. Software adapters come back with skip set.
bool adapterAt(IDXGIFactory6* factory, UINT index, DXGI_GPU_PREFERENCE preference, IDXGIAdapter4** adapter,
               DXGI_ADAPTER_DESC1* description, bool* skip) {
    *adapter = nullptr;
    // The call fails once index passes the last adapter, and that failure is what ends the
    // callers' loops. *adapter is nulled first, so releasing it afterwards is harmless on that
    // path.
    if (FAILED(factory->EnumAdapterByGpuPreference(index, preference, IID_PPV_ARGS(adapter)))) return false;
    *description = {};
    *skip =
        FAILED((*adapter)->GetDesc1(description)) || (description->Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    return true;
}

// The identifier's LUID when it holds one; an identifier without it matches every adapter.
bool identifierLuid(void* identifier, LUID* luid) {
    // Accepts only a KZStruct whose semantic is "LUID" and whose size is exactly sizeof(LUID).
    // These are the identifiers QYDX12GraphicsDeviceGetGPUs builds, so an entry from that list can
    // be passed back as the config's gpuIdentifier.
    if (identifier == nullptr || !KZIsKindOfClass(identifier, KZStructClass())) return false;
    auto* value = static_cast<KZStruct*>(identifier);
    KZString* semantic = KZStructGetSemantic(value);
    if (semantic == nullptr || std::strcmp(KZStringGetCStringPtr(semantic), "LUID") != 0 ||
        KZStructGetSize(value) != sizeof(LUID))
        return false;
    std::memcpy(luid, KZStructGetValuePtr(value), sizeof(LUID));
    return true;
}

// A null factory, a failed query or a FALSE answer all mean no tearing. The result goes into the
// base device's supportsTearing.
bool tearingSupported(IDXGIFactory6* factory) {
    BOOL allowed = FALSE;
    return factory != nullptr &&
           SUCCEEDED(
               factory->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowed, sizeof allowed)) &&
           allowed != FALSE;
}

// debugInterface is true only when the D3D12 debug interface was obtained. createDevice then
// creates the DXGI factory with the debug flag. GPU-based validation is requested only on top of
// an enabled debug layer.
void enableDebugLayer(QYDX12GraphicsDevice* device, bool* debugInterface) {
    ID3D12Debug1* debug = nullptr;
    *debugInterface = SUCCEEDED(D3D12GetDebugInterface(IID_PPV_ARGS(&debug)));
    if (*debugInterface) {
        debug->EnableDebugLayer();
        if ((device->flags & QYDX12DeviceGPUValidation) != 0) debug->SetEnableGPUBasedValidation(TRUE);
    }
    // The DXGI debug interface is fetched on its own and does not depend on whether the D3D12
    // debug layer was found. A failure leaves it null, which finalizeDevice accepts.
    if (FAILED(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&device->dxgiDebug)))) device->dxgiDebug = nullptr;
    releaseInterface(debug);
}

// Messages are stored for the renderer to drain, not printed; the ordinary filter keeps out the
// chatter (info and message severities and message 820).
void installInfoQueue(QYDX12GraphicsDevice* device) {
    // Without a DXGI info queue the device keeps no messages, and
    // QYDX12GraphicsDeviceDrainDebugMessages returns at once because the field is null.
    if (FAILED(DXGIGetDebugInterface1(0, IID_PPV_ARGS(&device->infoQueue)))) {
        device->infoQueue = nullptr;
        return;
    }
    if ((device->flags & QYDX12DeviceKeepAllMessages) != 0) {
        // An empty storage filter lets every message through, so every severity is kept for
        // draining.
        device->infoQueue->PushEmptyStorageFilter(DXGI_DEBUG_ALL);
    } else {
        DXGI_INFO_QUEUE_MESSAGE_SEVERITY severities[] = {DXGI_INFO_QUEUE_MESSAGE_SEVERITY_INFO,
                                                         DXGI_INFO_QUEUE_MESSAGE_SEVERITY_MESSAGE};
        DXGI_INFO_QUEUE_MESSAGE_ID identifiers[] = {messageIdentifierDenied};
        DXGI_INFO_QUEUE_FILTER filter{};
        filter.DenyList.NumSeverities = static_cast<UINT>(std::size(severities));
        filter.DenyList.pSeverityList = severities;
        filter.DenyList.NumIDs = static_cast<UINT>(std::size(identifiers));
        filter.DenyList.pIDList = identifiers;
        device->infoQueue->PushStorageFilter(DXGI_DEBUG_ALL, &filter);
    }
    // Muting stops the queue from also writing each message to the debugger output, so messages
    // reach the program only through the drain.
    device->infoQueue->SetMuteDebugOutput(DXGI_DEBUG_ALL, TRUE);
}

// Returns 0 when device->d3dDevice exists. Otherwise it returns QYDX12StatusCreationFailed for the
// software path, or QYDX12StatusNoAdapter when no hardware adapter gave a device.
uint32_t createAdapterAndDevice(QYDX12GraphicsDevice* device, void* identifier) {
    if ((device->flags & QYDX12DeviceSoftware) != 0) {
        // With QYDX12DeviceSoftware the WARP adapter is used and no identifier or GPU preference
        // is consulted.
        if (FAILED(device->factory->EnumWarpAdapter(IID_PPV_ARGS(&device->adapter)))) {
            device->adapter = nullptr;
            return QYDX12StatusCreationFailed;
        }
        if (FAILED(D3D12CreateDevice(device->adapter, featureLevelOf(device->flags),
                                     IID_PPV_ARGS(&device->d3dDevice)))) {
            device->d3dDevice = nullptr;
            return QYDX12StatusCreationFailed;
        }
        return 0;
    }
    // If the requested GPU cannot be found or cannot create a device, the walk is run again with
    // no identifier, so the first hardware adapter that succeeds is taken instead. Without an
    // identifier there is no second attempt, since the first walk already matched every adapter.
    if (QYDX12GraphicsDeviceSelectAdapter(device, identifier) != 0 && identifier != nullptr)
        QYDX12GraphicsDeviceSelectAdapter(device, nullptr);
    return device->d3dDevice != nullptr ? 0 : QYDX12StatusNoAdapter;
}

uint32_t createQueueAndHeap(QYDX12GraphicsDevice* device) {
    // One direct queue with normal priority on node 0. Every encoder, blit or render, executes on
    // it.
    D3D12_COMMAND_QUEUE_DESC queue{};
    queue.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    queue.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    queue.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    queue.NodeMask = 0;
    if (const HRESULT result =
            device->d3dDevice->CreateCommandQueue(&queue, IID_PPV_ARGS(&device->commandQueue));
        FAILED(result)) {
        device->commandQueue = nullptr;
        QYReport(QYReportLevelError, 4408, 0, "Failed to create a command queue. (error %lX)",
                 static_cast<unsigned long>(static_cast<uint32_t>(result)));
        return QYDX12StatusCreationFailed;
    }
    D3D12_DESCRIPTOR_HEAP_DESC heap{};
    heap.Type = D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    // The heap is shader-visible and holds exactly QYDX12SamplerCacheSize samplers. This matches
    // the cache array that createDevice allocates with the same count, one entry per descriptor.
    heap.NumDescriptors = QYDX12SamplerCacheSize;
    heap.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    if (const HRESULT result =
            device->d3dDevice->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&device->samplerHeap.heap));
        FAILED(result)) {
        device->samplerHeap.heap = nullptr;
        QYReport(QYReportLevelError, 4418, 0, "Failed to create the sampler descriptor heap. (error %lX)",
                 static_cast<unsigned long>(static_cast<uint32_t>(result)));
        return QYDX12StatusCreationFailed;
    }
    // The increment is the byte stride between sampler descriptors on this device. Code that turns
    // a cache slot into a descriptor handle steps by it.
    device->samplerHeap.increment =
        device->d3dDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    return 0;
}

// Builds the device in dependency order, and on the first failure returns a nonzero status to
// QYDX12GraphicsDeviceInit, which then releases the device. Each failing creation nulls its own
// field, so the finalizer releases only what exists.
uint32_t createDevice(QYDX12GraphicsDevice* device, const QYDX12GraphicsDeviceConfig* config) {
    device->flags = config->flags;
    bool debugInterface = false;
    // The debug layer comes before the factory and the device, because both the factory flag and
    // the later D3D12CreateDevice depend on it.
    if ((device->flags & QYDX12DeviceDebug) != 0) enableDebugLayer(device, &debugInterface);

    if (FAILED(CreateDXGIFactory2(debugInterface ? DXGI_CREATE_FACTORY_DEBUG : 0,
                                  IID_PPV_ARGS(&device->factory)))) {
        device->factory = nullptr;
        return QYDX12StatusCreationFailed;
    }
    if (const uint32_t status = createAdapterAndDevice(device, config->gpuIdentifier); status != 0)
        return status;
    if ((device->flags & QYDX12DeviceDebug) != 0) installInfoQueue(device);
    if (const uint32_t status = createQueueAndHeap(device); status != 0) return status;

    // Capabilities are set only once the factory exists, because the tearing check queries it.
    QYDX12GraphicsDeviceResetCapabilities(device);
    device->samplerLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    device->samplerHeap.cache = static_cast<QYDX12SamplerCacheEntry*>(
        std::calloc(QYDX12SamplerCacheSize, sizeof(QYDX12SamplerCacheEntry)));
    device->blitLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    if (device->samplerLock == nullptr || device->samplerHeap.cache == nullptr || device->blitLock == nullptr)
        return QYDX12StatusCreationFailed;
    // Each blit encoder is built against this device and keeps the device pointer without
    // retaining it. The locks are made before the encoders.
    for (QYDX12BlitCommandEncoder*& encoder : device->blitEncoders) {
        encoder = QYDX12BlitCommandEncoderInit(KZAlloc(QYDX12BlitCommandEncoderClass(), 0), device);
        if (encoder == nullptr) return QYDX12StatusCreationFailed;
    }

    if (!QYDX12GraphicsDeviceCreateHeapAllocators(device, config)) return QYDX12StatusCreationFailed;

    // The low-memory thresholds are copied whole from the config, so the two arrays share one
    // size.
    std::memcpy(device->base.lowMemoryThresholds, config->reducedTextureLevels,
                sizeof config->reducedTextureLevels);
    device->mipmapGenerator = QYDX12MipmapGeneratorInit(KZAlloc(QYDX12MipmapGeneratorClass(), 0), device);
    if (device->mipmapGenerator == nullptr) return QYDX12StatusCreationFailed;
    // With a reservation of 0, the base device's budget tracking starts before any resource is
    // made.
    QYGraphicsDeviceReserveVideoMemory(&device->base, 0);
    return 0;
}

// These interface slots receive the generic device. The casts rely on the DX12 device and its
// QYGraphicsDevice base sharing one address, as QYDX12GraphicsDeviceInit also does.
void* newShader(QYGraphicsDevice* device) {
    return QYDX12ShaderInit(KZAlloc(QYDX12ShaderClass(), 0), reinterpret_cast<QYDX12GraphicsDevice*>(device));
}

void* newTexture(QYGraphicsDevice* device, uint32_t flags) {
    return QYDX12TextureInit(KZAlloc(QYDX12TextureClass(), 0),
                             reinterpret_cast<QYDX12GraphicsDevice*>(device), flags);
}

void* newIndexBuffer(QYGraphicsDevice* device, uint32_t flags) {
    return QYDX12IndexBufferInit(KZAlloc(QYDX12IndexBufferClass(), 0),
                                 reinterpret_cast<QYDX12GraphicsDevice*>(device), flags);
}

void* newVertexBuffer(QYGraphicsDevice* device, uint32_t flags) {
    return QYDX12VertexBufferInit(KZAlloc(QYDX12VertexBufferClass(), 0),
                                  reinterpret_cast<QYDX12GraphicsDevice*>(device), flags);
}

// The interface is filled slot by slot, installed on the class, and the local reference is then
// dropped.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsDevice());
    auto* slots = reinterpret_cast<QYGraphicsDeviceInterface*>(interface);
    slots->newRenderer = QYDX12GraphicsDeviceNewRenderer;
    slots->newRenderTarget = QYDX12GraphicsDeviceNewRenderTarget;
    slots->newRenderMesh = QYDX12GraphicsDeviceNewRenderMesh;
    slots->newShader = newShader;
    slots->newTexture = newTexture;
    slots->newIndexBuffer = newIndexBuffer;
    slots->newVertexBuffer = newVertexBuffer;
    slots->commitResources = QYDX12GraphicsDeviceCommitResources;
    slots->getVideoMemoryInfo = QYDX12GraphicsDeviceGetVideoMemoryInfo;
    slots->getMemoryStatistics = QYDX12GraphicsDeviceGetMemoryStatistics;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// The class's plain initializer builds the device from the default config, with all flags zero.
void* initWithDefaults(void* object) {
    QYDX12GraphicsDeviceConfig config{};
    return QYDX12GraphicsDeviceInit(object, QYDX12GraphicsDeviceGetDefaultConfig(&config));
}

void finalizeDevice(void* object) {
    auto* device = static_cast<QYDX12GraphicsDevice*>(object);
    // Uploads on the task threads record into the blit encoders, which go first.
    QYGraphicsDeviceWaitForAllTasks(&device->base);
    // The current pointer is cleared before the ring's encoders are released, so no field still
    // names a freed encoder.
    device->currentBlitEncoder = nullptr;
    for (QYDX12BlitCommandEncoder*& encoder : device->blitEncoders)
        encoder = static_cast<QYDX12BlitCommandEncoder*>(KZRelease(encoder));
    // After the encoders, which finish their submissions: the generator keeps the descriptor
    // heaps those read.
    device->mipmapGenerator = static_cast<QYDX12MipmapGenerator*>(KZRelease(device->mipmapGenerator));
    device->blitLock = static_cast<KZMutex*>(KZRelease(device->blitLock));
    std::free(device->samplerHeap.cache);
    device->samplerHeap.cache = nullptr;
    // The sampler cache array and its heap go together, and both go after the encoders and the
    // mipmap generator.
    releaseInterface(device->samplerHeap.heap);
    device->samplerLock = static_cast<KZMutex*>(KZRelease(device->samplerLock));
    QYDX12GraphicsDeviceReleaseHeapAllocators(device);
    // The queue, sampler heap and device go after every object created from them. The factory and
    // the debug interfaces go last.
    releaseInterface(device->commandQueue);
    releaseInterface(device->d3dDevice);
    releaseInterface(device->adapter);
    releaseInterface(device->factory);
    releaseInterface(device->dxgiDebug);
    releaseInterface(device->infoQueue);
}

} // namespace

// A null object or one of another class is logged with the operation's name and the received class
// name. The public entry points then return without doing anything.
bool QYDX12IsGraphicsDevice(void* object, const char* operation) {
    if (object != nullptr && KZIsKindOfClass(object, QYDX12GraphicsDeviceClass())) return true;
    KZError("%s: Expected kind of class %s, received %s", operation, "QYDX12GraphicsDevice",
            KZStringGetCStringPtr(KZGetClassName(object)));
    return false;
}

QYDX12GraphicsDeviceConfig* QYDX12GraphicsDeviceGetDefaultConfig(QYDX12GraphicsDeviceConfig* config) {
    *config = {};
    // 0x40000 is 256 KiB, 0x800000 is 8 MiB and 0x1000000 is 16 MiB, so up to 32 small buffers of
    // the largest size fit in one small-buffer heap.
    config->smallBufferMaxSize = 0x40000;
    config->smallBufferHeapSize = 0x800000;
    config->smallTextureMaxSize = 0x40000;
    config->smallTextureHeapSize = 0x800000;
    config->uploadBufferMaxSize = 0x40000;
    config->uploadHeapSize = 0x1000000;
    return config;
}

// Answers an autoreleased list of dictionaries, one per hardware adapter in preference order. Each
// holds a LUID struct under QYDX12GPUIdentifier and the UTF-8 name under QYDX12GPUDescription. A
// factory failure answers null.
void* QYDX12GraphicsDeviceGetGPUs(uint32_t flags) {
    IDXGIFactory6* factory = nullptr;
    if (const HRESULT result = CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)); FAILED(result)) {
        QYReport(QYReportLevelError, 4403, 0, "Failed to create a DXGI Factory. (error %lX)",
                 static_cast<unsigned long>(static_cast<uint32_t>(result)));
        return nullptr;
    }
    // The result is not used here; the call validates byte 3 of flags, reporting an index past the
    // table as fatal before any adapter is listed.
    featureLevelOf(flags);
    void* list = KZAutorelease(KZListInitWithCArray(KZAlloc(KZMutableListClass(), 0), nullptr, 0));
    const DXGI_GPU_PREFERENCE preference = preferenceOf(flags);
    IDXGIAdapter4* adapter = nullptr;
    DXGI_ADAPTER_DESC1 description{};
    bool skip = false;
    for (UINT index = 0; adapterAt(factory, index, preference, &adapter, &description, &skip); index++) {
        if (!skip) {
            const std::string name = adapterName(description);
            KZString* text = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), name.c_str());
            KZStruct* identifier = KZStructInit(KZAlloc(KZStructClass(), 0), constantString("LUID"),
                                                &description.AdapterLuid, sizeof description.AdapterLuid);
            void* entry = KZDictionaryInitWithKeysAndObjects(
                KZAlloc(KZMutableDictionaryClass(), 0), constantString("QYDX12GPUIdentifier"), identifier,
                constantString("QYDX12GPUDescription"), text, nullptr);
            // Once the objects are stored, the local references are dropped.
            KZListAppendObject(list, entry);
            KZRelease(entry);
            KZRelease(identifier);
            KZRelease(text);
        }
        // Skipped software adapters are released too, because adapterAt hands back a reference in
        // every case.
        releaseInterface(adapter);
    }
    factory->Release();
    return list;
}

KZClass* QYDX12GraphicsDeviceClass() {
    // The class takes no subclasses and is built once, on the first call, through the lazy slot.
    static const KZClassDefinition definition{
        "QYDX12GraphicsDevice", QYGraphicsDeviceClass, sizeof(QYDX12GraphicsDevice),
        KZClassNoSubclasses,    initWithDefaults,      finalizeDevice,
        installInterfaces};
    return KZGetLazyClass(&deviceClass, definition);
}

QYDX12GraphicsDevice* QYDX12GraphicsDeviceInit(void* object, const QYDX12GraphicsDeviceConfig* config) {
    auto* device = reinterpret_cast<QYDX12GraphicsDevice*>(QYGraphicsDeviceInit(object));
    if (device == nullptr) return nullptr;
    QYDX12GraphicsDeviceConfig defaults{};
    // A null config means the defaults, the same ones the class's plain initializer uses.
    if (config == nullptr) config = QYDX12GraphicsDeviceGetDefaultConfig(&defaults);
    if (createDevice(device, config) != 0) {
        KZRelease(device);
        return nullptr;
    }
    // The window controller reaches this back end's targets through the graphics seam.
    QYDX12InstallRenderTargetServices();
    return device;
}

// Walks the adapters in the flags' preference order and keeps the first one that is not software,
// that matches the identifier's LUID when one was given, and that creates a device at the
// requested level. That adapter's reference moves into device->adapter.
uint32_t QYDX12GraphicsDeviceSelectAdapter(QYDX12GraphicsDevice* device, void* identifier) {
    const DXGI_GPU_PREFERENCE preference = preferenceOf(device->flags);
    const D3D_FEATURE_LEVEL level = featureLevelOf(device->flags);
    LUID wanted{};
    const bool matchLuid = identifierLuid(identifier, &wanted);
    // The outer loop also ends as soon as a device exists, so a call on a device that already has
    // one returns QYDX12StatusNoAdapter without walking.
    for (uint32_t walk = 0; walk < adapterWalks && device->d3dDevice == nullptr; walk++) {
        IDXGIAdapter4* adapter = nullptr;
        DXGI_ADAPTER_DESC1 description{};
        bool skip = false;
        for (UINT index = 0; adapterAt(device->factory, index, preference, &adapter, &description, &skip);
             index++) {
            // Both halves of the LUID must match. An identifier that is not a LUID struct sets
            // matchLuid to false, and then every adapter matches.
            const bool matches = !matchLuid || (description.AdapterLuid.LowPart == wanted.LowPart &&
                                                description.AdapterLuid.HighPart == wanted.HighPart);
            if (!skip && matches &&
                SUCCEEDED(D3D12CreateDevice(adapter, level, IID_PPV_ARGS(&device->d3dDevice)))) {
                device->adapter = adapter;
                if ((device->flags & QYDX12DeviceDebug) != 0) {
                    QYReport(QYReportLevelPlain, 0, 0,
                             "Created a D3D device for adapter \"%s\" at feature level %d.%d.",
                             adapterName(description).c_str(), static_cast<int>(level >> 12),
                             static_cast<int>((level >> 8) & 0xf));
                }
                return 0;
            }
            // After a failed creation the device field is reset and the adapter's reference is
            // dropped before the next index.
            device->d3dDevice = nullptr;
            releaseInterface(adapter);
        }
    }
    return QYDX12StatusNoAdapter;
}

// A reset that fails leaves the encoder unable to record: none is made current then, and the
// blit operations record nothing rather than write into a closed list.
QYDX12BlitCommandEncoder* QYDX12GraphicsDeviceGetBlitEncoder(QYDX12GraphicsDevice* device) {
    // The caller holds blitLock. One encoder stays current until
    // QYDX12GraphicsDeviceCommitResources clears it, so all blit operations before a commit record
    // into the same list.
    if (device->currentBlitEncoder != nullptr) return device->currentBlitEncoder;
    QYDX12BlitCommandEncoder* encoder = device->blitEncoders[device->nextBlitEncoder];
    // The ring advances even when Begin fails. Example: with three encoders and nextBlitEncoder at
    // 2, encoder 2 is tried and the next call starts at 0.
    device->nextBlitEncoder = (device->nextBlitEncoder + 1) % QYDX12BlitEncoderCount;
    // Wait turns a signalled encoder back to idle and returns at once in any other state.
    QYDX12CommandEncoderWait(&encoder->base);
    // A Begin on an encoder that is not idle finishes it and answers false. The second Begin then
    // starts from idle, so only a failing reset leaves no encoder.
    if (!QYDX12CommandEncoderBegin(&encoder->base) && !QYDX12CommandEncoderBegin(&encoder->base))
        return nullptr;
    device->currentBlitEncoder = encoder;
    return encoder;
}

void QYDX12GraphicsDeviceBlitResource(QYDX12GraphicsDevice* device, ID3D12Resource* destination,
                                      ID3D12Resource* source) {
    if (!QYDX12IsGraphicsDevice(device, "QYDX12GraphicsDeviceBlitResource")) return;
    const MutexHold hold(device->blitLock);
    // A null encoder skips the copy without reporting it.
    if (QYDX12BlitCommandEncoder* encoder = QYDX12GraphicsDeviceGetBlitEncoder(device))
        QYDX12CommandEncoderCopyResource(&encoder->base, destination, source);
}

void QYDX12GraphicsDeviceBlitTexture(QYDX12GraphicsDevice* device, ID3D12Resource* texture,
                                     ID3D12Resource* uploadBuffer, const D3D12_SUBRESOURCE_DATA* data,
                                     uint32_t count) {
    if (!QYDX12IsGraphicsDevice(device, "QYDX12GraphicsDeviceBlitTexture")) return;
    const MutexHold hold(device->blitLock);
    if (QYDX12BlitCommandEncoder* encoder = QYDX12GraphicsDeviceGetBlitEncoder(device))
        QYDX12CommandEncoderUpdateSubresources(&encoder->base, texture, uploadBuffer, data, count);
}

void QYDX12GraphicsDeviceGenerateMipmaps(QYDX12GraphicsDevice* device, void* texture) {
    if (!QYDX12IsGraphicsDevice(device, "QYDX12GraphicsDeviceGenerateMipmaps")) return;
    const MutexHold hold(device->blitLock);
    // The generator records into the blit encoder's list, so mipmap work is submitted with the
    // uploads at the next commit.
    if (QYDX12BlitCommandEncoder* encoder = QYDX12GraphicsDeviceGetBlitEncoder(device))
        QYDX12MipmapGeneratorGenerate(device->mipmapGenerator, encoder, texture);
}

void QYDX12GraphicsDeviceSetTransitionBarrier(QYDX12GraphicsDevice* device, ID3D12Resource* resource,
                                              D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
    if (!QYDX12IsGraphicsDevice(device, "QYDX12GraphicsDeviceSetTransitionBarrier")) return;
    const MutexHold hold(device->blitLock);
    if (QYDX12BlitCommandEncoder* encoder = QYDX12GraphicsDeviceGetBlitEncoder(device))
        QYDX12CommandEncoderTransitionBarrier(&encoder->base, resource, before, after);
}

// Tasks may queue further tasks, so the pool is drained twice. The wait happens outside the blit
// lock so that other threads may record into the next encoder meanwhile.
void QYDX12GraphicsDeviceCommitResources(QYGraphicsDevice* object, bool wait) {
    if (!QYDX12IsGraphicsDevice(object, "QYDX12GraphicsDeviceCommitResources")) return;
    auto* device = reinterpret_cast<QYDX12GraphicsDevice*>(object);
    // Runs before the lock is taken, so uploads still running on task threads can record into the
    // current encoder first.
    QYGraphicsDeviceWaitForAllTasks(object);
    QYGraphicsDeviceWaitForAllTasks(object);
    QYDX12BlitCommandEncoder* encoder = nullptr;
    bool signalled = false;
    uint64_t value = 0;
    {
        const MutexHold hold(device->blitLock);
        // Taking the current encoder out under the lock makes the next blit operation start the
        // next encoder of the ring. When nothing was recorded since the last commit there is
        // nothing to submit.
        encoder = device->currentBlitEncoder;
        device->currentBlitEncoder = nullptr;
        if (encoder == nullptr) return;
        // A failed Close skips execution, and signalled stays false, so no wait follows.
        if (QYDX12CommandEncoderClose(&encoder->base)) {
            QYDX12CommandEncoderExecute(&encoder->base);
            QYDX12CommandEncoderSignal(&encoder->base);
            signalled = QYDX12CommandEncoderIsSignalled(&encoder->base);
            // The fence value is read while the lock is still held, before another thread can
            // begin this encoder again and move its value.
            value = encoder->base.fenceValue;
        }
    }
    // Other threads may take this encoder round the ring and wait on it meanwhile: only the
    // fence value is waited for here, and the encoder's state is left to them.
    if (wait && signalled) QYDX12CommandEncoderWaitForValue(&encoder->base, value);
}

// Each accessor answers null for a null device instead of reading through it.
ID3D12Device* QYDX12GraphicsDeviceGetD3DDevice(QYDX12GraphicsDevice* device) {
    return device != nullptr ? device->d3dDevice : nullptr;
}

ID3D12CommandQueue* QYDX12GraphicsDeviceGetCommandQueue(QYDX12GraphicsDevice* device) {
    return device != nullptr ? device->commandQueue : nullptr;
}

IDXGIFactory6* QYDX12GraphicsDeviceGetDXGIFactory(QYDX12GraphicsDevice* device) {
    return device != nullptr ? device->factory : nullptr;
}

ID3D12DescriptorHeap* QYDX12GraphicsDeviceGetSamplerHeap(QYDX12GraphicsDevice* device) {
    return device != nullptr ? device->samplerHeap.heap : nullptr;
}

QYDX12MipmapGenerator* QYDX12GraphicsDeviceGetMipmapGenerator(QYDX12GraphicsDevice* device) {
    return device != nullptr ? device->mipmapGenerator : nullptr;
}

// Index 2 has no profiles of its own, so it is refused like the indices above it rather than
// leaving the compilers without a profile.
const QYDX12ShaderModel* QYDX12GraphicsDeviceGetShaderModel(QYDX12GraphicsDevice* device) {
    if (device == nullptr) return nullptr;
    // Byte 2 of the flags. Example: flags 0x00010000 give index 1 and the 6.0 profiles; 0x00020000
    // give index 2, which is reported as fatal and answered with the 5.1 entry.
    const uint32_t index = (device->flags >> 16) & 0xff;
    if (index < std::size(shaderModels)) return &shaderModels[index];
    QYReport(QYReportLevelFatal, 4402, 0, "Invalid DirectX shader model requested.");
    return &shaderModels[0];
}

// Locks the sampler lock and hands out the shared cache and heap. Every call must be paired with
// QYDX12GraphicsDeviceUnlockSamplerCache, and the device must not be null.
QYDX12SamplerHeap* QYDX12GraphicsDeviceLockSamplerCache(QYDX12GraphicsDevice* device) {
    KZMutexLock(device->samplerLock);
    return &device->samplerHeap;
}

void QYDX12GraphicsDeviceUnlockSamplerCache(QYDX12GraphicsDevice* device) {
    KZMutexUnlock(device->samplerLock);
}

// Everything except tearing is a fixed answer for this back end. Tearing is read from the factory,
// so it must run after createDevice has created one.
void QYDX12GraphicsDeviceResetCapabilities(QYDX12GraphicsDevice* device) {
    QYGraphicsDevice* base = &device->base;
    base->flags = QYGraphicsDeviceBudgetTracking;
    base->reservedLimitA = reservedLimitA;
    base->maxTextureSize = maxTextureSize;
    base->reservedLimitB = reservedLimitB;
    base->supportsTearing = tearingSupported(device->factory);
    base->supportsMultisampling = true;
    base->supportsRGB8 = false;
    base->supportsBGRA8 = true;
    base->supportsNonPowerOfTwo = true;
    base->reservedFlag = false;
    base->supportsBC = true;
    base->supportsASTC = false;
}

void QYDX12GraphicsDeviceDrainDebugMessages(QYDX12GraphicsDevice* device) {
    if (device == nullptr || device->infoQueue == nullptr) return;
    IDXGIInfoQueue* queue = device->infoQueue;
    // The count is read once, and the indices stay valid throughout the loop because the messages
    // are cleared only after it.
    const UINT64 count = queue->GetNumStoredMessages(DXGI_DEBUG_ALL);
    for (UINT64 index = 0; index < count; index++) {
        SIZE_T length = 0;
        // A first call with a null buffer only reports the message's size in bytes. Messages whose
        // size cannot be read, or whose size is zero, are passed over.
        if (FAILED(queue->GetMessage(DXGI_DEBUG_ALL, index, nullptr, &length)) || length == 0) continue;
        auto* message = static_cast<DXGI_INFO_QUEUE_MESSAGE*>(std::malloc(length));
        if (message == nullptr) continue;
        queue->GetMessage(DXGI_DEBUG_ALL, index, message, &length);
        std::free(message);
    }
    // Clearing empties the store, so the next drain starts from index 0 with only newer messages.
    queue->ClearStoredMessages(DXGI_DEBUG_ALL);
}
