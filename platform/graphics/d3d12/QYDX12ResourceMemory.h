// Where the Direct3D 12 back end's buffers and textures live: small ones placed in shared heaps
// of a QYDX12HeapAllocator (the platform's segment allocator over ID3D12Heap memory), larger ones
// committed; under low video memory both go to system memory. Also the device's memory figures.
#pragma once

#include "platform/QYSegmentAllocator.h"
#include "sys/d3d12/D3D12.h"

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYGraphicsMemoryStatistics;
struct QYDX12GraphicsDevice;
struct QYDX12GraphicsDeviceConfig;

struct QYDX12HeapAllocator {
    QYSegmentAllocator base;
    QYDX12GraphicsDevice* device; // not retained
    D3D12_HEAP_PROPERTIES heapProperties;
    uint32_t heapFlags;
    // Every heap owns a 2^48-wide range of the allocator's addresses, so an address names its heap.
    uint64_t nextHeapBase;
};

// The segment allocator's heap record with the Direct3D heap behind it.
struct QYDX12HeapRecord {
    QYSegmentHeap base;
    ID3D12Heap* heap;
};

// Private data of every placed resource, under QYDX12PlacementTagGuid. The tag holds one
// reference to the allocator, so a resource that outlives the device still frees a live range.
struct QYDX12PlacementTag {
    QYDX12HeapAllocator* allocator;
    uint64_t address;
};

// {E5B3F39A-068E-419F-903D-02B413F45F5D}
extern const GUID QYDX12PlacementTagGuid;

constexpr uint64_t QYDX12HeapAlignment = 0x10000;
constexpr uint64_t QYDX12SmallestSizeLimit = 0x10000;

// "QYDX12HeapAllocator", on QYSegmentAllocator; it answers the heap messages with ID3D12Heap
// memory and gives its heaps back when it goes.
KZClass* QYDX12HeapAllocatorClass();
// The segment allocator's init with the heap size and alignment, then the Direct3D fields; none
// when the base init refuses.
QYDX12HeapAllocator* QYDX12HeapAllocatorInit(void* allocator, QYDX12GraphicsDevice* device,
                                             const D3D12_HEAP_PROPERTIES* heapProperties, uint32_t heapFlags,
                                             uint64_t heapSize, uint64_t alignment);
// A range of allocationInfo->SizeInBytes, a placed resource there and its placement tag. The
// creation's failure code comes back with the range returned; E_OUTOFMEMORY when no range can be
// had.
HRESULT QYDX12HeapAllocatorCreatePlacedResource(QYDX12HeapAllocator* allocator,
                                                const D3D12_RESOURCE_DESC* resourceDesc,
                                                const D3D12_RESOURCE_ALLOCATION_INFO* allocationInfo,
                                                D3D12_RESOURCE_STATES initialState,
                                                const D3D12_CLEAR_VALUE* clearValue, REFIID interfaceId,
                                                void** outResource);

// The statistics name and short name of a sub-allocator slot (QYDX12SmallBuffersGPU ...
// QYDX12SmallUploadBuffers); none past the last.
const char* QYDX12HeapAllocatorName(uint32_t slot);
const char* QYDX12HeapAllocatorShortName(uint32_t slot);

// A step of the device's creation: the sub-allocators whose configured heap size is nonzero, each
// with its size limit (the configured maximum, at least 64 KB), into the device's subAllocators.
// Answers false when an allocator cannot be made.
bool QYDX12GraphicsDeviceCreateHeapAllocators(QYDX12GraphicsDevice* device,
                                              const QYDX12GraphicsDeviceConfig* config);
// Releases the sub-allocators and clears their slots.
void QYDX12GraphicsDeviceReleaseHeapAllocators(QYDX12GraphicsDevice* device);

// Heap type 1 default, 2 upload, 3 readback. The buffer form also answers the allocation
// information (size, alignment) that the placement used.
HRESULT QYDX12GraphicsDeviceCreateBufferResource(QYDX12GraphicsDevice* device, D3D12_HEAP_TYPE heapType,
                                                 const D3D12_RESOURCE_DESC* resourceDesc,
                                                 D3D12_RESOURCE_STATES initialState,
                                                 const D3D12_CLEAR_VALUE* clearValue,
                                                 D3D12_RESOURCE_ALLOCATION_INFO* outAllocationInfo,
                                                 REFIID interfaceId, void** outResource);
HRESULT QYDX12GraphicsDeviceCreateTextureResource(QYDX12GraphicsDevice* device, D3D12_HEAP_TYPE heapType,
                                                  const D3D12_RESOURCE_DESC* resourceDesc,
                                                  D3D12_RESOURCE_STATES initialState,
                                                  const D3D12_CLEAR_VALUE* clearValue, REFIID interfaceId,
                                                  void** outResource);
// Drops one reference; the last one of a placed resource gives its range back. Null is ignored.
void QYDX12ReleaseResource(ID3D12Resource* resource);

// Graphics-device slots: usage and budget of local [0] then non-local [1] memory; one statistics
// row per existing allocator (count holds the capacity on entry, the rows written on return).
void QYDX12GraphicsDeviceGetVideoMemoryInfo(QYGraphicsDevice* device, int64_t* usage, int64_t* budget);
void QYDX12GraphicsDeviceGetMemoryStatistics(QYGraphicsDevice* device, QYGraphicsMemoryStatistics* rows,
                                             uint64_t* count);
