// The Direct3D 12 heap allocator and the device's placement of buffers and textures: the choice
// between a shared heap and a committed resource, the placement tag that lets a release give the
// range back, and the device's video-memory and allocator statistics slots.
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZMsgHandler.h"

#include <algorithm>

// Key of the private data that carries a placement tag on each placed resource;
// QYDX12ReleaseResource reads it back under the same key to find the allocator and range to
// return.
const GUID QYDX12PlacementTagGuid = {
    0xE5B3F39A, 0x068E, 0x419F, {0x90, 0x3D, 0x02, 0xB4, 0x13, 0xF4, 0x5F, 0x5D}};

namespace {

// Each new heap starts its range this far past the previous one, so one flat address from the
// segment allocator names both the heap and the offset inside it: the first heap starts at 2^48,
// the second at 2^49, the third at 3 * 2^48.
constexpr uint64_t heapBaseStride = uint64_t{1} << 48;

// Storage for the class that QYDX12HeapAllocatorClass builds on its first call.
KZLazyClass allocatorClass;

// One sub-allocator kind: the names shown in the statistics rows, and the heap properties and
// flags its ID3D12Heaps are created with.
struct AllocatorTableEntry {
    const char* name;
    const char* shortName;
    D3D12_HEAP_PROPERTIES properties;
    D3D12_HEAP_FLAGS flags;
};

// Device-local heap of the default type, visible to node mask 1.
constexpr D3D12_HEAP_PROPERTIES defaultHeap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                            D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
// A custom heap the CPU cannot map, in memory pool L0; committed resources use it too when the
// device reports low memory.
constexpr D3D12_HEAP_PROPERTIES systemMemoryHeap{
    D3D12_HEAP_TYPE_CUSTOM, D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE, D3D12_MEMORY_POOL_L0, 1, 1};
// CPU-writable upload heap.
constexpr D3D12_HEAP_PROPERTIES uploadHeap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                           D3D12_MEMORY_POOL_UNKNOWN, 1, 1};

// Indexed by sub-allocator slot, so the row order must follow the slot constants that allocatorFor
// and the create functions use; heap sizes and size limits come from the config, not from here.
const AllocatorTableEntry allocatorTable[QYDX12SubAllocatorCount] = {
    {"Small Buffers (GPU)", "Sm Buf", defaultHeap, D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS},
    {"Small Buffers (CPU+GPU)", "Sm Buf L0", systemMemoryHeap, D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS},
    {"Small Textures (GPU)", "Sm Tex", defaultHeap, D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES},
    {"Small Textures (CPU+GPU)", "Sm Tex L0", defaultHeap, D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES},
    {"Small Upload Buffers", "Upl Buf", uploadHeap, D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS},
};

// Reads the HRESULT as its unsigned 32-bit pattern so the %lX reports print the code as hex
// digits.
long errorCode(HRESULT result) {
    return static_cast<long>(static_cast<uint32_t>(result));
}

// Handler for the segment allocator's request for another heap. It creates an ID3D12Heap of the
// allocator's heap size, gives it the next base address and hands back its segment heap. It
// returns 0 on success and 1 on failure.
intptr_t allocHeap(void* object, KZSelector*, void* argument) {
    auto* allocator = static_cast<QYDX12HeapAllocator*>(object);
    const uint64_t heapSize = allocator->base.heapSize;
    // Zeroed, so the heap pointer and the segment heap's links start out null.
    auto* record = static_cast<QYDX12HeapRecord*>(kz_calloc(1, sizeof(QYDX12HeapRecord)));
    if (record == nullptr) return 1;
    // The video-memory reservation is made before CreateHeap, so it is made even when the creation
    // below fails.
    QYGraphicsDeviceReserveVideoMemory(&allocator->device->base, heapSize);
    const D3D12_HEAP_DESC desc{heapSize, allocator->heapProperties, allocator->base.alignment,
                               static_cast<D3D12_HEAP_FLAGS>(allocator->heapFlags)};
    const HRESULT result = allocator->device->d3dDevice->CreateHeap(&desc, IID_PPV_ARGS(&record->heap));
    if (FAILED(result)) {
        QYReport(QYReportLevelFatal, 4410, 0, "Failed to create a new ID3D12Heap. (error %lX)",
                 errorCode(result));
        // On failure the record is freed and nothing is handed back, so the segment allocator gets
        // no heap.
        kz_free(record);
        return 1;
    }
    // Example: with nextHeapBase at 2^48 this heap covers 2^48 up to 2^48 + heapSize, and the next
    // heap will start at 2^49.
    record->base.base = allocator->nextHeapBase;
    record->base.size = heapSize;
    allocator->nextHeapBase += heapBaseStride;
    *static_cast<QYSegmentHeap**>(argument) = &record->base;
    return 0;
}

// Handler that gives one heap back, also called directly by finalizeAllocator. The argument is the
// record's segment heap. Null is ignored, and a record whose heap was never created is still
// freed.
intptr_t freeHeap(void*, KZSelector*, void* argument) {
    auto* record = reinterpret_cast<QYDX12HeapRecord*>(argument);
    if (record == nullptr) return 0;
    if (record->heap != nullptr) record->heap->Release();
    kz_free(record);
    return 0;
}

// Routes the segment allocator's heap growth and heap release for this class through the two
// Direct3D handlers above.
void installHandlers(KZClass* cls) {
    KZInstallMsgHandler(cls, QYSegmentAllocatorAllocHeap(), allocHeap);
    KZInstallMsgHandler(cls, QYSegmentAllocatorFreeHeap(), freeHeap);
}

// The segment allocator leaves its heaps to the owner; this one gives them back itself, once no
// placed resource holds a range any more (each tag keeps the allocator alive).
void finalizeAllocator(void* object) {
    auto* allocator = static_cast<QYDX12HeapAllocator*>(object);
    QYSegmentHeap* heap = allocator->base.heaps;
    // The list is detached before anything is freed, so the segment allocator is left with no
    // heaps and a count of zero.
    allocator->base.heaps = nullptr;
    allocator->base.heapCount = 0;
    while (heap != nullptr) {
        // next is read first because freeHeap frees the record that holds it.
        QYSegmentHeap* next = heap->next;
        freeHeap(allocator, nullptr, heap);
        heap = next;
    }
}

// Null when the slot was never created (a configured heap size of zero) or has been released.
QYDX12HeapAllocator* allocatorFor(QYDX12GraphicsDevice* device, uint32_t slot) {
    return device->subAllocators[slot].allocator;
}

// The slot's allocator when it exists and takes a resource of the size; none otherwise.
QYDX12HeapAllocator* placingAllocator(QYDX12GraphicsDevice* device, uint32_t slot, uint64_t size) {
    const QYDX12SubAllocator& entry = device->subAllocators[slot];
    // Returns null when the slot is empty or the resource is larger than the slot's limit, so the
    // caller falls back to a committed resource. Example: a limit of 64 KiB turns away a 128 KiB
    // resource.
    if (entry.allocator == nullptr || size > entry.sizeLimit) return nullptr;
    return entry.allocator;
}

// Fallback for resources that are not placed. It reserves the size in video memory, then creates
// the resource in a heap of its own. systemMemory selects the L0 custom heap, and otherwise the
// plain properties of heapType are used.
HRESULT createCommitted(QYDX12GraphicsDevice* device, D3D12_HEAP_TYPE heapType, bool systemMemory,
                        uint64_t size, const D3D12_RESOURCE_DESC* resourceDesc,
                        D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                        REFIID interfaceId, void** outResource) {
    QYGraphicsDeviceReserveVideoMemory(&device->base, size);
    const D3D12_HEAP_PROPERTIES properties =
        systemMemory ? systemMemoryHeap
                     : D3D12_HEAP_PROPERTIES{heapType, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                             D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    return device->d3dDevice->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, resourceDesc,
                                                      initialState, clearValue, interfaceId, outResource);
}

} // namespace

// A subclass of the segment allocator with finalizeAllocator and the heap handlers installed,
// built once and then reused.
KZClass* QYDX12HeapAllocatorClass() {
    static const KZClassDefinition definition{
        "QYDX12HeapAllocator", QYSegmentAllocatorClass, sizeof(QYDX12HeapAllocator), 0, nullptr,
        finalizeAllocator,     installHandlers};
    return KZGetLazyClass(&allocatorClass, definition);
}

// Builds the segment allocator with the heap size and alignment, then records the device and the
// properties and flags used by allocHeap. A failed base init returns null.
QYDX12HeapAllocator* QYDX12HeapAllocatorInit(void* object, QYDX12GraphicsDevice* device,
                                             const D3D12_HEAP_PROPERTIES* heapProperties, uint32_t heapFlags,
                                             uint64_t heapSize, uint64_t alignment) {
    auto* allocator =
        reinterpret_cast<QYDX12HeapAllocator*>(QYSegmentAllocatorInit(object, heapSize, alignment));
    if (allocator == nullptr) return nullptr;
    allocator->device = device;
    allocator->heapProperties = *heapProperties;
    allocator->heapFlags = heapFlags;
    // The first heap gets base 2^48 rather than zero.
    allocator->nextHeapBase = heapBaseStride;
    return allocator;
}

// Takes a range from the segment allocator (which may call allocHeap for a new heap), places the
// resource at that range's offset in its heap, tags it, and retains the allocator once for each
// live placed resource.
HRESULT QYDX12HeapAllocatorCreatePlacedResource(QYDX12HeapAllocator* allocator,
                                                const D3D12_RESOURCE_DESC* resourceDesc,
                                                const D3D12_RESOURCE_ALLOCATION_INFO* allocationInfo,
                                                D3D12_RESOURCE_STATES initialState,
                                                const D3D12_CLEAR_VALUE* clearValue, REFIID interfaceId,
                                                void** outResource) {
    QYSegmentHeap* segmentHeap = nullptr;
    const uint64_t address =
        QYSegmentAllocatorAlloc(&allocator->base, allocationInfo->SizeInBytes, &segmentHeap);
    // E_OUTOFMEMORY when no range could be found, including when allocHeap failed.
    if (address == allocator->base.invalidOffset || segmentHeap == nullptr) return E_OUTOFMEMORY;
    auto* record = reinterpret_cast<QYDX12HeapRecord*>(segmentHeap);

    void* created = nullptr;
    // Offset inside the heap: for example address 2^48 + 0x20000 in the first heap gives offset
    // 0x20000.
    const HRESULT result = allocator->device->d3dDevice->CreatePlacedResource(
        record->heap, address - record->base.base, resourceDesc, initialState, clearValue, interfaceId,
        &created);
    if (FAILED(result)) {
        // The range is given back so a failed creation leaks no space.
        QYSegmentAllocatorFree(&allocator->base, address);
        return result;
    }
    // Every interface the back end asks for is a resource interface, so the pointer is one.
    auto* resource = static_cast<ID3D12Resource*>(created);
    const QYDX12PlacementTag tag{allocator, address};
    const HRESULT tagged = resource->SetPrivateData(QYDX12PlacementTagGuid, sizeof(tag), &tag);
    // A resource without a tag could never give its range back, so on failure it is destroyed and
    // the range is freed here.
    if (FAILED(tagged)) {
        QYReport(QYReportLevelFatal, 4411, 0,
                 "Failed to set the memory information meta-data for a placed resource. (error %lX)",
                 errorCode(tagged));
        resource->Release();
        QYSegmentAllocatorFree(&allocator->base, address);
        return tagged;
    }
    // Balanced by the KZRelease in QYDX12ReleaseResource. It keeps the allocator and its heaps
    // alive after QYDX12GraphicsDeviceReleaseHeapAllocators drops the device's reference.
    KZRetain(allocator);
    *outResource = created;
    return S_OK;
}

// Null for a slot past the table.
const char* QYDX12HeapAllocatorName(uint32_t slot) {
    return slot < QYDX12SubAllocatorCount ? allocatorTable[slot].name : nullptr;
}

const char* QYDX12HeapAllocatorShortName(uint32_t slot) {
    return slot < QYDX12SubAllocatorCount ? allocatorTable[slot].shortName : nullptr;
}

// Creates one allocator for each slot with a nonzero configured heap size. The two buffer slots
// share the buffer sizes and the two texture slots share the texture sizes. Each size limit is
// raised to at least QYDX12SmallestSizeLimit. A failed init returns false at once and leaves the
// allocators already created in the device.
bool QYDX12GraphicsDeviceCreateHeapAllocators(QYDX12GraphicsDevice* device,
                                              const QYDX12GraphicsDeviceConfig* config) {
    const uint64_t heapSizes[QYDX12SubAllocatorCount] = {
        config->smallBufferHeapSize, config->smallBufferHeapSize, config->smallTextureHeapSize,
        config->smallTextureHeapSize, config->uploadHeapSize};
    const uint64_t maximumSizes[QYDX12SubAllocatorCount] = {
        config->smallBufferMaxSize, config->smallBufferMaxSize, config->smallTextureMaxSize,
        config->smallTextureMaxSize, config->uploadBufferMaxSize};
    for (uint32_t kind = 0; kind < QYDX12SubAllocatorCount; kind++) {
        // A zero heap size leaves the slot null, so every resource of that kind is committed.
        if (heapSizes[kind] == 0) continue;
        const AllocatorTableEntry& entry = allocatorTable[kind];
        QYDX12HeapAllocator* allocator =
            QYDX12HeapAllocatorInit(KZAlloc(QYDX12HeapAllocatorClass(), 0), device, &entry.properties,
                                    entry.flags, heapSizes[kind], QYDX12HeapAlignment);
        if (allocator == nullptr) return false;
        device->subAllocators[kind] =
            QYDX12SubAllocator{allocator, std::max(maximumSizes[kind], QYDX12SmallestSizeLimit)};
    }
    return true;
}

void QYDX12GraphicsDeviceReleaseHeapAllocators(QYDX12GraphicsDevice* device) {
    for (uint32_t kind = 0; kind < QYDX12SubAllocatorCount; kind++) {
        QYDX12SubAllocator& entry = device->subAllocators[kind];
        // Drops only the device's reference. Placed resources still alive keep the allocator
        // through their tags until they are released.
        entry.allocator = static_cast<QYDX12HeapAllocator*>(KZRelease(entry.allocator));
        entry.sizeLimit = 0;
    }
}

// Asks the device for the buffer's size and alignment, then picks a slot. A default-heap buffer
// uses the GPU slot when memory is not low and the L0 slot when it is. An upload buffer uses the
// upload slot. Every other heap type, and anything no slot takes, is committed. Example: a 4 KiB
// default buffer in low memory, with an L0 limit of 4 KiB or more, is placed in an L0 heap.
HRESULT QYDX12GraphicsDeviceCreateBufferResource(QYDX12GraphicsDevice* device, D3D12_HEAP_TYPE heapType,
                                                 const D3D12_RESOURCE_DESC* resourceDesc,
                                                 D3D12_RESOURCE_STATES initialState,
                                                 const D3D12_CLEAR_VALUE* clearValue,
                                                 D3D12_RESOURCE_ALLOCATION_INFO* outAllocationInfo,
                                                 REFIID interfaceId, void** outResource) {
    *outAllocationInfo = device->d3dDevice->GetResourceAllocationInfo(0, 1, resourceDesc);
    const uint64_t size = outAllocationInfo->SizeInBytes;
    const bool low = QYGraphicsDeviceIsLowMemory(&device->base);

    QYDX12HeapAllocator* allocator = nullptr;
    if (heapType == D3D12_HEAP_TYPE_DEFAULT) {
        // When memory is not low but the GPU slot is empty, the L0 branch is skipped as well, so
        // the buffer is committed.
        if (allocatorFor(device, QYDX12SmallBuffersGPU) != nullptr && !low)
            allocator = placingAllocator(device, QYDX12SmallBuffersGPU, size);
        else if (allocatorFor(device, QYDX12SmallBuffersL0) != nullptr && low)
            allocator = placingAllocator(device, QYDX12SmallBuffersL0, size);
    } else if (heapType == D3D12_HEAP_TYPE_UPLOAD) {
        allocator = placingAllocator(device, QYDX12SmallUploadBuffers, size);
    }
    if (allocator != nullptr)
        return QYDX12HeapAllocatorCreatePlacedResource(allocator, resourceDesc, outAllocationInfo,
                                                       initialState, clearValue, interfaceId, outResource);
    // A committed default-heap buffer also moves to system memory when memory is low.
    return createCommitted(device, heapType, heapType == D3D12_HEAP_TYPE_DEFAULT && low, size, resourceDesc,
                           initialState, clearValue, interfaceId, outResource);
}

// The texture version of the buffer path. It has no upload slot, and render-target and
// depth-stencil textures always go to a committed resource.
HRESULT QYDX12GraphicsDeviceCreateTextureResource(QYDX12GraphicsDevice* device, D3D12_HEAP_TYPE heapType,
                                                  const D3D12_RESOURCE_DESC* resourceDesc,
                                                  D3D12_RESOURCE_STATES initialState,
                                                  const D3D12_CLEAR_VALUE* clearValue, REFIID interfaceId,
                                                  void** outResource) {
    const D3D12_RESOURCE_ALLOCATION_INFO allocationInfo =
        device->d3dDevice->GetResourceAllocationInfo(0, 1, resourceDesc);
    const uint64_t size = allocationInfo.SizeInBytes;
    const bool low = QYGraphicsDeviceIsLowMemory(&device->base);

    // The texture heaps take plain textures only, so render targets and depth buffers are
    // committed whatever their size.
    const bool target = (resourceDesc->Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                                                D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) != 0;
    QYDX12HeapAllocator* allocator = nullptr;
    if (heapType == D3D12_HEAP_TYPE_DEFAULT && !target) {
        if (allocatorFor(device, QYDX12SmallTexturesGPU) != nullptr && !low)
            allocator = placingAllocator(device, QYDX12SmallTexturesGPU, size);
        else if (allocatorFor(device, QYDX12SmallTexturesL0) != nullptr && low)
            allocator = placingAllocator(device, QYDX12SmallTexturesL0, size);
    }
    if (allocator != nullptr)
        return QYDX12HeapAllocatorCreatePlacedResource(allocator, resourceDesc, &allocationInfo, initialState,
                                                       clearValue, interfaceId, outResource);
    return createCommitted(device, heapType, heapType == D3D12_HEAP_TYPE_DEFAULT && low, size, resourceDesc,
                           initialState, clearValue, interfaceId, outResource);
}

// A resource without a tag is just released. A placed one gives its range back and drops its
// allocator reference only when this Release removes the last reference.
void QYDX12ReleaseResource(ID3D12Resource* resource) {
    if (resource == nullptr) return;
    QYDX12PlacementTag tag{};
    UINT size = sizeof(tag);
    const HRESULT result = resource->GetPrivateData(QYDX12PlacementTagGuid, &size, &tag);
    // A tag of the wrong size is treated like no tag, so a resource that does not carry a full
    // placement tag is never freed into an allocator.
    if (FAILED(result) || size != sizeof(tag)) {
        resource->Release();
        return;
    }
    if (resource->Release() != 0) return;
    QYSegmentAllocatorFree(&tag.allocator->base, tag.address);
    KZRelease(tag.allocator);
}

// Fills index 0 with the local segment group and index 1 with the non-local one, both for node 0.
// The outputs are zeroed first, so a missing device or adapter, or a failed query, leaves zeros.
void QYDX12GraphicsDeviceGetVideoMemoryInfo(QYGraphicsDevice* object, int64_t* usage, int64_t* budget) {
    usage[0] = usage[1] = 0;
    budget[0] = budget[1] = 0;
    auto* device = reinterpret_cast<QYDX12GraphicsDevice*>(object);
    if (device == nullptr || device->adapter == nullptr) return;
    const DXGI_MEMORY_SEGMENT_GROUP groups[2] = {DXGI_MEMORY_SEGMENT_GROUP_LOCAL,
                                                 DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL};
    for (int index = 0; index < 2; index++) {
        DXGI_QUERY_VIDEO_MEMORY_INFO info{};
        if (FAILED(device->adapter->QueryVideoMemoryInfo(0, groups[index], &info))) continue;
        usage[index] = static_cast<int64_t>(info.CurrentUsage);
        budget[index] = static_cast<int64_t>(info.Budget);
    }
}

// count is the capacity of rows on entry and the number of rows written on return. Slots without
// an allocator take no row, and the loop stops once the rows are full.
void QYDX12GraphicsDeviceGetMemoryStatistics(QYGraphicsDevice* object, QYGraphicsMemoryStatistics* rows,
                                             uint64_t* count) {
    auto* device = reinterpret_cast<QYDX12GraphicsDevice*>(object);
    const uint64_t capacity = *count;
    uint64_t written = 0;
    for (uint32_t kind = 0; kind < QYDX12SubAllocatorCount && written < capacity; kind++) {
        QYDX12HeapAllocator* allocator = allocatorFor(device, kind);
        if (allocator == nullptr) continue;
        QYGraphicsMemoryStatistics& row = rows[written++];
        row.name = allocatorTable[kind].name;
        row.shortName = allocatorTable[kind].shortName;
        // The rows put free bytes before free blocks, the reverse of the allocator's order.
        QYSegmentAllocatorGetStatistics(&allocator->base, &row.counters[0], &row.counters[1],
                                        &row.counters[2], &row.counters[4], &row.counters[3]);
    }
    *count = written;
}
