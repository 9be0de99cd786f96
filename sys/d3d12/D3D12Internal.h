// What the stand-in's objects share inside the library: the controls' state, the reference
// counting base, and the device objects that command lists read (resources, heaps, fences,
// descriptor heaps). Not for callers: they see only D3D12.h, DXGI.h and D3D12StandIn.h.
#pragma once

#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace d3d12standin {

struct MemoryFigures {
    UINT64 usage = 0;
    UINT64 budget = 0;
};

struct State {
    std::mutex lock;
    std::vector<D3D12StandInAdapter> adapters;
    std::vector<size_t> minimumPowerOrder;
    bool warpOffered = false;
    bool tearing = false;
    MemoryFigures memory[2];
    std::map<std::string, HRESULT> failures;
    std::map<std::string, std::function<void()>> callActions;
    UINT fenceDelay = 0;
    std::vector<std::string> calls;
    std::vector<D3D12StandInDraw> draws;
    std::vector<std::string> violations;
    UINT maximumSampleCount = 8;
    HRESULT presentResult = S_OK;
    HRESULT removedReason = S_OK;
    bool deviceRemoved = false;
    std::vector<D3D12StandInPresentation> presentations;
    std::vector<std::pair<HWND, UINT>> windowAssociations;
};

State& state();

// Records the call and answers the failure a test set for it, or S_OK.
HRESULT enterCall(const char* name);
void recordViolation(const std::string& text);
void recordDraw(const D3D12StandInDraw& draw);
// Offers the message to the info queue (DXGI.cpp), which stores it when its filters let it.
void postDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY severity, INT identifier, const std::string& text);
// Empties the info queue and takes its filters and mutes away.
void resetDebugMessages();

// The configured or WARP adapter with the LUID; false when there is none.
bool findAdapter(const LUID& luid, D3D12StandInAdapter& adapter);
// The configured adapters in the preference's order.
std::vector<D3D12StandInAdapter> adaptersInOrder(DXGI_GPU_PREFERENCE preference);
// The WARP adapter when the test controls offer it.
bool warpAdapter(D3D12StandInAdapter& adapter);
// Held while queues run lists and while anything else reads the tracked resource states.
std::mutex& executionLock();

// Counts references of two kinds: the ones callers hold, which Release answers, and the holds
// of the stand-in itself (a list's commands, a descriptor, a placed resource's heap), which keep
// the object's memory but never show in the answer. The object goes when both reach zero.
template <typename Interface>
class CountedObject : public Interface {
public:
    ULONG AddRef() override {
        total.fetch_add(1, std::memory_order_relaxed);
        return references.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG Release() override {
        const ULONG left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        dropTotal();
        return left;
    }
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject == nullptr) return E_POINTER;
        *ppvObject = nullptr;
        if (!offers(riid)) return E_NOINTERFACE;
        AddRef();
        *ppvObject = static_cast<Interface*>(this);
        return S_OK;
    }
    void hold() { total.fetch_add(1, std::memory_order_relaxed); }
    void unhold() { dropTotal(); }
    // Whether a caller still holds a reference.
    bool alive() const { return references.load(std::memory_order_acquire) != 0; }

protected:
    virtual bool offers(REFIID riid) const = 0;
    ~CountedObject() override = default;

private:
    void dropTotal() {
        if (total.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    std::atomic<ULONG> references{1};
    std::atomic<ULONG> total{1};
};

// A stand-in hold on an object for as long as the holder lives.
template <typename Object>
class Hold {
public:
    Hold() = default;
    explicit Hold(Object* object) : held(object) {
        if (held) held->hold();
    }
    Hold(const Hold& other) : Hold(other.held) {}
    Hold& operator=(const Hold& other) {
        Hold copy(other);
        std::swap(held, copy.held);
        return *this;
    }
    ~Hold() {
        if (held) held->unhold();
    }
    Object* get() const { return held; }
    Object* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }

private:
    Object* held = nullptr;
};

bool sameGuid(REFGUID a, REFGUID b);

// Private data and names, shared by every device child and the device.
template <typename Interface>
class DeviceObject : public CountedObject<Interface> {
public:
    HRESULT GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override {
        if (pDataSize == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(privateLock);
        for (const auto& entry : privateData) {
            if (!sameGuid(entry.first, guid)) continue;
            const UINT size = static_cast<UINT>(entry.second.size());
            if (pData == nullptr) {
                *pDataSize = size;
                return S_OK;
            }
            if (*pDataSize < size) {
                *pDataSize = size;
                return DXGI_ERROR_MORE_DATA;
            }
            std::memcpy(pData, entry.second.data(), size);
            *pDataSize = size;
            return S_OK;
        }
        *pDataSize = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT SetPrivateData(REFGUID guid, UINT DataSize, const void* pData) override {
        if (DataSize != 0 && pData == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(privateLock);
        for (auto entry = privateData.begin(); entry != privateData.end(); ++entry) {
            if (sameGuid(entry->first, guid)) {
                privateData.erase(entry);
                break;
            }
        }
        if (DataSize != 0) {
            const auto* bytes = static_cast<const uint8_t*>(pData);
            privateData.emplace_back(guid, std::vector<uint8_t>(bytes, bytes + DataSize));
        }
        return S_OK;
    }
    HRESULT SetName(LPCWSTR Name) override {
        std::lock_guard<std::mutex> guard(privateLock);
        name = Name ? std::u16string(Name) : std::u16string();
        return S_OK;
    }

private:
    std::mutex privateLock;
    std::vector<std::pair<GUID, std::vector<uint8_t>>> privateData;
    std::u16string name;
};

class Device;

template <typename Interface>
class DeviceChild : public DeviceObject<Interface> {
public:
    explicit DeviceChild(Device* owner);
    ~DeviceChild() override;
    HRESULT GetDevice(REFIID riid, void** ppvDevice) override;
    Device* device() const { return owner; }

private:
    Device* owner;
};

// Bytes per element and the element's side in pixels (4 for block-compressed formats); 0 bytes
// for a format the stand-in does not know.
struct FormatLayout {
    UINT bytes;
    UINT blockSide;
};
FormatLayout formatLayout(DXGI_FORMAT format);

UINT subresourceCount(const D3D12_RESOURCE_DESC& desc);
// The footprints of every subresource from offset 0, as GetCopyableFootprints gives them, and the
// total bytes; false for a description the stand-in cannot lay out.
bool layoutResource(const D3D12_RESOURCE_DESC& desc, UINT first, UINT count, UINT64 baseOffset,
                    D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* rows, UINT64* rowSizes, UINT64* total);

class Heap final : public DeviceChild<ID3D12Heap> {
public:
    Heap(Device* owner, const D3D12_HEAP_DESC& desc, UINT64 gpuBase);
    D3D12_HEAP_DESC GetDesc() override { return desc; }
    uint8_t* bytes() { return storage.data(); }
    UINT64 gpuBase() const { return base; }

protected:
    bool offers(REFIID riid) const override;

private:
    D3D12_HEAP_DESC desc;
    std::vector<uint8_t> storage;
    UINT64 base;
};

class Resource final : public DeviceChild<ID3D12Resource> {
public:
    // A committed resource owns its bytes; a placed one lives in the heap's.
    Resource(Device* owner, const D3D12_RESOURCE_DESC& desc, const D3D12_HEAP_PROPERTIES& heapProperties,
             D3D12_HEAP_FLAGS heapFlags, D3D12_RESOURCE_STATES initial, UINT64 byteSize, UINT64 gpuAddress,
             Heap* heap, UINT64 heapOffset);
    ~Resource() override;
    HRESULT Map(UINT Subresource, const D3D12_RANGE* pReadRange, void** ppData) override;
    void Unmap(UINT Subresource, const D3D12_RANGE* pWrittenRange) override;
    D3D12_RESOURCE_DESC GetDesc() override { return desc; }
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() override;
    HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* pHeapProperties, D3D12_HEAP_FLAGS* pHeapFlags) override;

    uint8_t* bytes() { return heap ? heap->bytes() + heapOffset : owned.data(); }
    UINT64 size() const { return byteSize; }
    const D3D12_RESOURCE_DESC& description() const { return desc; }
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint(UINT subresource) const {
        return layouts[subresource];
    }
    UINT rowsOf(UINT subresource) const { return rows[subresource]; }
    UINT64 rowSizeOf(UINT subresource) const { return rowSizes[subresource]; }
    UINT subresources() const { return static_cast<UINT>(states.size()); }
    std::string label() const;

    // The state tracker: queues check and change these as they run lists, one list at a time.
    std::vector<D3D12_RESOURCE_STATES> states;

protected:
    bool offers(REFIID riid) const override;

private:
    D3D12_RESOURCE_DESC desc;
    D3D12_HEAP_PROPERTIES heapProperties;
    D3D12_HEAP_FLAGS heapFlags;
    UINT64 byteSize;
    UINT64 gpuAddress;
    Hold<Heap> heap;
    UINT64 heapOffset;
    std::vector<uint8_t> owned;
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts;
    std::vector<UINT> rows;
    std::vector<UINT64> rowSizes;
};

class Fence final : public DeviceChild<ID3D12Fence> {
public:
    Fence(Device* owner, UINT64 initial);
    UINT64 GetCompletedValue() override;
    HRESULT SetEventOnCompletion(UINT64 Value, HANDLE hEvent) override;
    HRESULT Signal(UINT64 Value) override;

protected:
    bool offers(REFIID riid) const override;

private:
    std::mutex lock;
    std::condition_variable reached;
    UINT64 completed;
    std::vector<std::pair<UINT64, HANDLE>> waiting;
};

// What a descriptor slot of a render-target or depth-stencil heap names.
// What a descriptor holds: a view of a resource (render-target and depth views name level 0,
// shader-resource views levels first .. first + count - 1, unordered-access views one level) or a
// sampler.
enum class DescriptorKind {
    None,
    TargetView,
    ShaderResourceView,
    UnorderedAccessView,
    Sampler,
    ConstantBufferView
};

struct Descriptor {
    Hold<Resource> resource;
    DescriptorKind kind = DescriptorKind::None;
    UINT firstLevel = 0;
    UINT levelCount = 1;
    D3D12_SAMPLER_DESC sampler{};
    D3D12_CONSTANT_BUFFER_VIEW_DESC constantBuffer{};
};

class DescriptorHeap final : public DeviceChild<ID3D12DescriptorHeap> {
public:
    DescriptorHeap(Device* owner, const D3D12_DESCRIPTOR_HEAP_DESC& desc, SIZE_T cpuBase, UINT64 gpuBase);
    ~DescriptorHeap() override;
    D3D12_DESCRIPTOR_HEAP_DESC GetDesc() override { return desc; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() override { return {cpuBase}; }
    D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() override;

    D3D12_DESCRIPTOR_HEAP_DESC desc;
    SIZE_T cpuBase;
    UINT64 gpuBase;
    std::vector<Descriptor> slots;

protected:
    bool offers(REFIID riid) const override;
};

constexpr UINT descriptorIncrement = 32;

// The descriptor a CPU handle names in any live heap, or null.
Descriptor* findDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle);
// The descriptor a GPU handle names in any live shader-visible heap, or null.
Descriptor* findShaderVisibleDescriptor(D3D12_GPU_DESCRIPTOR_HANDLE handle);

// Answers the resource behind a caller's pointer when it is one of ours.
Resource* asResource(ID3D12Resource* resource);

class Device final : public DeviceObject<ID3D12Device> {
public:
    Device(const D3D12StandInAdapter& adapter, D3D_FEATURE_LEVEL level);
    UINT GetNodeCount() override { return 1; }
    HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* pDesc, REFIID riid,
                               void** ppCommandQueue) override;
    HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                   void** ppCommandAllocator) override;
    HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                              ID3D12CommandAllocator* pCommandAllocator, ID3D12PipelineState* pInitialState,
                              REFIID riid, void** ppCommandList) override;
    HRESULT CheckFeatureSupport(D3D12_FEATURE Feature, void* pFeatureSupportData,
                                UINT FeatureSupportDataSize) override;
    HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc, REFIID riid,
                                 void** ppvHeap) override;
    UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE) override { return descriptorIncrement; }
    void CreateRenderTargetView(ID3D12Resource* pResource, const D3D12_RENDER_TARGET_VIEW_DESC* pDesc,
                                D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void CreateDepthStencilView(ID3D12Resource* pResource, const D3D12_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void CreateShaderResourceView(ID3D12Resource* pResource, const D3D12_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void CreateUnorderedAccessView(ID3D12Resource* pResource, ID3D12Resource* pCounterResource,
                                   const D3D12_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                   D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void CreateSampler(const D3D12_SAMPLER_DESC* pDesc, D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* pDesc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    D3D12_RESOURCE_ALLOCATION_INFO
    GetResourceAllocationInfo(UINT visibleMask, UINT numResourceDescs,
                              const D3D12_RESOURCE_DESC* pResourceDescs) override;
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* pHeapProperties, D3D12_HEAP_FLAGS HeapFlags,
                                    const D3D12_RESOURCE_DESC* pDesc,
                                    D3D12_RESOURCE_STATES InitialResourceState,
                                    const D3D12_CLEAR_VALUE* pOptimizedClearValue, REFIID riidResource,
                                    void** ppvResource) override;
    HRESULT CreateHeap(const D3D12_HEAP_DESC* pDesc, REFIID riid, void** ppvHeap) override;
    HRESULT CreatePlacedResource(ID3D12Heap* pHeap, UINT64 HeapOffset, const D3D12_RESOURCE_DESC* pDesc,
                                 D3D12_RESOURCE_STATES InitialState,
                                 const D3D12_CLEAR_VALUE* pOptimizedClearValue, REFIID riid,
                                 void** ppvResource) override;
    HRESULT CreateFence(UINT64 InitialValue, D3D12_FENCE_FLAGS Flags, REFIID riid, void** ppFence) override;
    void GetCopyableFootprints(const D3D12_RESOURCE_DESC* pResourceDesc, UINT FirstSubresource,
                               UINT NumSubresources, UINT64 BaseOffset,
                               D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts, UINT* pNumRows,
                               UINT64* pRowSizeInBytes, UINT64* pTotalBytes) override;
    LUID GetAdapterLuid() override { return adapter.luid; }
    // In PipelineState.cpp, beside the programs and root signatures they check.
    HRESULT CreateRootSignature(UINT nodeMask, const void* pBlobWithRootSignature, SIZE_T blobLengthInBytes,
                                REFIID riid, void** ppvRootSignature) override;
    HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pDesc, REFIID riid,
                                        void** ppPipelineState) override;
    HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* pDesc, REFIID riid,
                                       void** ppPipelineState) override;
    HRESULT GetDeviceRemovedReason() override;

protected:
    bool offers(REFIID riid) const override;

private:
    // The descriptor at the handle, or null after recording the violation.
    Descriptor* descriptorAt(D3D12_CPU_DESCRIPTOR_HANDLE destination);
    // A render-target or depth-stencil view; UNKNOWN format is the resource's own.
    void createView(ID3D12Resource* resource, D3D12_CPU_DESCRIPTOR_HANDLE destination, DXGI_FORMAT format,
                    bool depthStencil);

    D3D12StandInAdapter adapter;
    D3D_FEATURE_LEVEL level;
};

// A constant buffer a program declares, by stage (D3D12_SHADER_VISIBILITY_VERTEX or _PIXEL).
struct ProgramConstantBuffer {
    D3D12_SHADER_VISIBILITY stage = D3D12_SHADER_VISIBILITY_ALL;
    UINT registerIndex = 0;
    UINT space = 0;
    UINT size = 0;
};

// A graphics or compute pipeline state with what draw records read of its creation.
class PipelineState final : public DeviceChild<ID3D12PipelineState> {
public:
    explicit PipelineState(Device* owner) : DeviceChild(owner) {}
    D3D12StandInPipelineDescription description;
    std::vector<ProgramConstantBuffer> constantBuffers;

protected:
    bool offers(REFIID riid) const override;
};

// The bytes [address, address + size) of the live buffer holding them, cut at the buffer's end;
// empty when no live buffer holds the address.
std::vector<uint8_t> bufferBytesAt(UINT64 address, UINT64 size);

template <typename Interface>
DeviceChild<Interface>::DeviceChild(Device* owner) : owner(owner) {
    owner->hold();
}

template <typename Interface>
DeviceChild<Interface>::~DeviceChild() {
    owner->unhold();
}

template <typename Interface>
HRESULT DeviceChild<Interface>::GetDevice(REFIID riid, void** ppvDevice) {
    return owner->QueryInterface(riid, ppvDevice);
}

} // namespace d3d12standin
