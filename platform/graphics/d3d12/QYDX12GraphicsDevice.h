// The Direct3D 12 graphics device: the DXGI factory and adapter, the Direct3D device and its direct
// queue, the ring of three blit encoders under the blit lock, the five sub-allocators for small
// resources and the sampler heap with its cache, on the platform graphics device. The resource
// memory and the command encoders that hang off this record live in files of their own.
#pragma once

#include "platform/graphics/QYGraphicsDevice.h"

#include "sys/d3d12/D3D12.h"
#include "sys/d3d12/DXGI.h"

#include <cstdint>

struct KZClass;
struct KZMutex;
struct QYDX12BlitCommandEncoder;
struct QYDX12HeapAllocator;
struct QYDX12MipmapGenerator;

constexpr uint32_t QYDX12BlitEncoderCount = 3;
constexpr uint32_t QYDX12SamplerCacheSize = 128;
constexpr uint32_t QYDX12SubAllocatorCount = 5;

// Configuration flags; byte 2 holds the shader-model index, byte 3 the feature-level index.
enum : uint32_t {
    QYDX12DeviceDebug = 0x1,           // debug layer and debug messages
    QYDX12DeviceGPUValidation = 0x2,   // with QYDX12DeviceDebug
    QYDX12DeviceKeepAllMessages = 0x4, // no storage filter
    QYDX12DeviceSoftware = 0x8,        // the WARP adapter
    QYDX12DeviceMinimumPower = 0x10,   // else the highest-performance adapter first
};

// Internal creation statuses; the caller sees none and reports its own message.
constexpr uint32_t QYDX12StatusCreationFailed = 1002;
constexpr uint32_t QYDX12StatusNoAdapter = 1007;

struct QYDX12GraphicsDeviceConfig {
    uint32_t flags;
    void* gpuIdentifier; // a KZStruct "LUID" from QYDX12GraphicsDeviceGetGPUs, or none
    void* instanceHandle;
    void* windowHandle;
    uint64_t smallBufferMaxSize;
    uint64_t smallBufferHeapSize; // 0: neither buffer sub-allocator
    uint64_t smallTextureMaxSize;
    uint64_t smallTextureHeapSize; // 0: neither texture sub-allocator
    uint64_t uploadBufferMaxSize;
    uint64_t uploadHeapSize;            // 0: no upload sub-allocator
    int32_t reducedTextureLevels[4][2]; // {threshold in MiB, reduced texture size}
};

// One cached sampler: its descriptor in the shader-visible sampler heap and the sampler-mode key.
struct QYDX12SamplerCacheEntry {
    D3D12_CPU_DESCRIPTOR_HANDLE cpuHandle;
    D3D12_GPU_DESCRIPTOR_HANDLE gpuHandle;
    uint32_t key;
};

struct QYDX12SamplerHeap {
    ID3D12DescriptorHeap* heap;     // sampler, QYDX12SamplerCacheSize descriptors, shader visible
    QYDX12SamplerCacheEntry* cache; // QYDX12SamplerCacheSize entries, zeroed at creation
    uint32_t count;
    uint32_t increment; // the sampler descriptor increment
};

// A sub-allocator with the largest size it places; none when its heap size was configured 0.
struct QYDX12SubAllocator {
    QYDX12HeapAllocator* allocator; // retained
    uint64_t sizeLimit;
};

// The sub-allocators in the order of their statistics rows.
enum : uint32_t {
    QYDX12SmallBuffersGPU = 0,
    QYDX12SmallBuffersL0 = 1,
    QYDX12SmallTexturesGPU = 2,
    QYDX12SmallTexturesL0 = 3,
    QYDX12SmallUploadBuffers = 4,
};

struct QYDX12ShaderModel {
    const char* vertexProfile;
    const char* pixelProfile;
    const char* computeProfile;
    uint32_t compilerKind; // 0 the classic compiler (DXBC), 1 the DirectX Shader Compiler (DXIL)
};

struct QYDX12GraphicsDevice {
    QYGraphicsDevice base;
    uint32_t flags;
    IDXGIFactory6* factory;
    IDXGIAdapter4* adapter;
    IDXGIDebug1* dxgiDebug;
    IDXGIInfoQueue* infoQueue;
    ID3D12Device* d3dDevice;
    ID3D12CommandQueue* commandQueue;
    QYDX12BlitCommandEncoder* blitEncoders[QYDX12BlitEncoderCount]; // retained
    uint32_t nextBlitEncoder;
    KZMutex* blitLock;
    QYDX12BlitCommandEncoder* currentBlitEncoder; // one of blitEncoders, not retained again
    QYDX12SubAllocator subAllocators[QYDX12SubAllocatorCount];
    KZMutex* samplerLock;
    QYDX12SamplerHeap samplerHeap;
    QYDX12MipmapGenerator* mipmapGenerator; // retained
};

QYDX12GraphicsDeviceConfig* QYDX12GraphicsDeviceGetDefaultConfig(QYDX12GraphicsDeviceConfig* config);

// A new autoreleased mutable list of dictionaries, one per hardware adapter in preference order:
// "QYDX12GPUIdentifier" (KZStruct "LUID") and "QYDX12GPUDescription" (the name in UTF-8). None
// when no factory can be created. Only the minimum-power bit and byte 3 of the flags are read.
void* QYDX12GraphicsDeviceGetGPUs(uint32_t flags);

// Sealed; its default init creates the device with the default configuration.
KZClass* QYDX12GraphicsDeviceClass();
// The device (on KZAlloc of the class) or none, the half-built object released.
QYDX12GraphicsDevice* QYDX12GraphicsDeviceInit(void* device, const QYDX12GraphicsDeviceConfig* config);
// 0, or QYDX12StatusNoAdapter when no adapter of the preference order creates a device.
uint32_t QYDX12GraphicsDeviceSelectAdapter(QYDX12GraphicsDevice* device, void* identifier);

// Blit operations: each checks the device's class, then records into the current blit encoder
// under the blit lock.
void QYDX12GraphicsDeviceBlitResource(QYDX12GraphicsDevice* device, ID3D12Resource* destination,
                                      ID3D12Resource* source);
void QYDX12GraphicsDeviceBlitTexture(QYDX12GraphicsDevice* device, ID3D12Resource* texture,
                                     ID3D12Resource* uploadBuffer, const D3D12_SUBRESOURCE_DATA* data,
                                     uint32_t count);
void QYDX12GraphicsDeviceGenerateMipmaps(QYDX12GraphicsDevice* device, void* texture);
void QYDX12GraphicsDeviceSetTransitionBarrier(QYDX12GraphicsDevice* device, ID3D12Resource* resource,
                                              D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);
// Submits the current blit encoder (after the task pool has drained); with wait, also waits for
// its fence. Nothing is submitted when no encoder is current.
void QYDX12GraphicsDeviceCommitResources(QYGraphicsDevice* device, bool wait);
// The caller holds blitLock: the current encoder, or the next of the ring once its previous
// submission has finished, reset for recording and made current.
QYDX12BlitCommandEncoder* QYDX12GraphicsDeviceGetBlitEncoder(QYDX12GraphicsDevice* device);

// Accessors; none for no device.
ID3D12Device* QYDX12GraphicsDeviceGetD3DDevice(QYDX12GraphicsDevice* device);
ID3D12CommandQueue* QYDX12GraphicsDeviceGetCommandQueue(QYDX12GraphicsDevice* device);
IDXGIFactory6* QYDX12GraphicsDeviceGetDXGIFactory(QYDX12GraphicsDevice* device);
ID3D12DescriptorHeap* QYDX12GraphicsDeviceGetSamplerHeap(QYDX12GraphicsDevice* device);
QYDX12MipmapGenerator* QYDX12GraphicsDeviceGetMipmapGenerator(QYDX12GraphicsDevice* device);
// The compiler profiles of the configured shader model; none for no device.
const QYDX12ShaderModel* QYDX12GraphicsDeviceGetShaderModel(QYDX12GraphicsDevice* device);

// The sampler heap and cache with samplerLock held, and its release.
QYDX12SamplerHeap* QYDX12GraphicsDeviceLockSamplerCache(QYDX12GraphicsDevice* device);
void QYDX12GraphicsDeviceUnlockSamplerCache(QYDX12GraphicsDevice* device);

// Sets the base device's capabilities again and repeats the tearing test.
void QYDX12GraphicsDeviceResetCapabilities(QYDX12GraphicsDevice* device);
// Fetches and discards every stored debug message, then clears them; nothing without an info
// queue.
void QYDX12GraphicsDeviceDrainDebugMessages(QYDX12GraphicsDevice* device);
