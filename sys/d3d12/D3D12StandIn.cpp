// The stand-in's shared state and its test controls, the interface identifiers, and the debug
// interface of D3D12GetDebugInterface.
#include "sys/d3d12/D3D12Internal.h"

#include <algorithm>

// Identifiers of our own making: the stand-in compares them only with each other.
#define D3D12_STAND_IN_ID(type, number)                                                                      \
    const GUID type::InterfaceId = {                                                                         \
        0x6c0a5e00u + (number), 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}}

// Each interface gets an identifier whose first field is a shared base plus its number, with the
// other fields the same for all; the D3D12 interfaces use 1 to 15 and the DXGI ones start at 32.
// An identifier therefore matches only the identifier made with the same number.
D3D12_STAND_IN_ID(ID3D12Object, 1);
D3D12_STAND_IN_ID(ID3D12DeviceChild, 2);
D3D12_STAND_IN_ID(ID3D12Pageable, 3);
D3D12_STAND_IN_ID(ID3D12Heap, 4);
D3D12_STAND_IN_ID(ID3D12Resource, 5);
D3D12_STAND_IN_ID(ID3D12CommandAllocator, 6);
D3D12_STAND_IN_ID(ID3D12Fence, 7);
D3D12_STAND_IN_ID(ID3D12DescriptorHeap, 8);
D3D12_STAND_IN_ID(ID3D12PipelineState, 9);
D3D12_STAND_IN_ID(ID3D12CommandList, 10);
D3D12_STAND_IN_ID(ID3D12GraphicsCommandList, 11);
D3D12_STAND_IN_ID(ID3D12CommandQueue, 12);
D3D12_STAND_IN_ID(ID3D12Device, 13);
D3D12_STAND_IN_ID(ID3D12Debug, 14);
D3D12_STAND_IN_ID(ID3D12Debug1, 15);
D3D12_STAND_IN_ID(IDXGIObject, 32);
D3D12_STAND_IN_ID(IDXGIAdapter, 33);
D3D12_STAND_IN_ID(IDXGIAdapter1, 34);
D3D12_STAND_IN_ID(IDXGIAdapter2, 35);
D3D12_STAND_IN_ID(IDXGIAdapter3, 36);
D3D12_STAND_IN_ID(IDXGIAdapter4, 37);
D3D12_STAND_IN_ID(IDXGIFactory, 38);
D3D12_STAND_IN_ID(IDXGIFactory1, 39);
D3D12_STAND_IN_ID(IDXGIFactory2, 40);
D3D12_STAND_IN_ID(IDXGIFactory3, 41);
D3D12_STAND_IN_ID(IDXGIFactory4, 42);
D3D12_STAND_IN_ID(IDXGIFactory5, 43);
D3D12_STAND_IN_ID(IDXGIFactory6, 44);
D3D12_STAND_IN_ID(IDXGIDebug, 45);
D3D12_STAND_IN_ID(IDXGIDebug1, 46);
D3D12_STAND_IN_ID(IDXGIInfoQueue, 47);
D3D12_STAND_IN_ID(IDXGIOutput, 48);
D3D12_STAND_IN_ID(IDXGIDeviceSubObject, 49);
D3D12_STAND_IN_ID(IDXGISwapChain, 50);
D3D12_STAND_IN_ID(IDXGISwapChain1, 51);
D3D12_STAND_IN_ID(IDXGISwapChain2, 52);
D3D12_STAND_IN_ID(IDXGISwapChain3, 53);

// The debug identifiers share the interface identifiers' tail, but their first fields start 256
// above the interface base. No interface number here reaches 256, so a debug identifier never
// equals an interface identifier.
const DXGI_DEBUG_ID DXGI_DEBUG_ALL = {
    0x6c0a5f00u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};
const DXGI_DEBUG_ID DXGI_DEBUG_DX = {
    0x6c0a5f01u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};
const DXGI_DEBUG_ID DXGI_DEBUG_DXGI = {
    0x6c0a5f02u, 0x3d12, 0x4a5e, {0x8b, 0x1e, 0x47, 0x6c, 0x6f, 0x61, 0x6d, 0x72}};

namespace d3d12standin {

namespace {

// The WARP adapter's fixed identity; it can always create a device.
D3D12StandInAdapter warp() {
    // findAdapter compares against this LUID. It searches the configured adapters first, so a
    // configured adapter with the same LUID is found instead of this one.
    D3D12StandInAdapter adapter;
    adapter.name = u"Software Rasterizer Stand-In";
    adapter.luid = {0x5741, 0x5250};
    adapter.software = true;
    return adapter;
}

bool sameLuid(const LUID& a, const LUID& b) {
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

// Answers D3D12GetDebugInterface for every identifier except plain ID3D12Debug. EnableDebugLayer
// and SetEnableGPUBasedValidation return void, so a failure set for their names cannot reach the
// caller; enterCall still records the call and runs any pending action. The
// synchronized-validation switch is not recorded at all.
class Debug final : public CountedObject<ID3D12Debug1> {
public:
    void EnableDebugLayer() override { enterCall("ID3D12Debug::EnableDebugLayer"); }
    void SetEnableGPUBasedValidation(BOOL) override {
        enterCall("ID3D12Debug1::SetEnableGPUBasedValidation");
    }
    void SetEnableSynchronizedCommandQueueValidation(BOOL) override {}

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Debug1::InterfaceId);
    }
};

// ID3D12Debug shares the calls of ID3D12Debug1 but is not its base, so it has its own object.
class PlainDebug final : public CountedObject<ID3D12Debug> {
public:
    void EnableDebugLayer() override { enterCall("ID3D12Debug::EnableDebugLayer"); }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, ID3D12Debug::InterfaceId);
    }
};

} // namespace

// A function-local static, so it is built on first use and is shared by every caller for the rest
// of the program. Every field must be read or written under its lock.
State& state() {
    static State shared;
    return shared;
}

// A failure set for a name stays and answers every later call of that name until
// D3D12StandInReset. An action fires once: it is moved out and erased under the lock. For example,
// after FailCall("X", E_FAIL) and AtNextCall("X", f), the first X runs f and answers E_FAIL, and
// the second answers E_FAIL without running f.
HRESULT enterCall(const char* name) {
    std::function<void()> action;
    HRESULT result = S_OK;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().calls.emplace_back(name);
        const auto failure = state().failures.find(name);
        if (failure != state().failures.end()) result = failure->second;
        const auto found = state().callActions.find(name);
        if (found != state().callActions.end()) {
            action = std::move(found->second);
            state().callActions.erase(found);
        }
    }
    // Outside the lock: the action may call the stand-in itself.
    if (action) action();
    return result;
}

// The violation is kept in the state's list and also offered to the info queue as an error with
// identifier 1. The state lock is released before the message is posted.
void recordViolation(const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().violations.push_back(text);
    }
    postDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY_ERROR, 1, text);
}

void recordDraw(const D3D12StandInDraw& draw) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().draws.push_back(draw);
}

// WARP is matched only while the test controls offer it.
bool findAdapter(const LUID& luid, D3D12StandInAdapter& adapter) {
    std::lock_guard<std::mutex> guard(state().lock);
    for (const auto& candidate : state().adapters) {
        if (sameLuid(candidate.luid, luid)) {
            adapter = candidate;
            return true;
        }
    }
    if (state().warpOffered && sameLuid(warp().luid, luid)) {
        adapter = warp();
        return true;
    }
    return false;
}

// Any preference other than minimum power keeps the configured order. For minimum power, an empty
// index list reverses the order, so A, B, C becomes C, B, A. Otherwise the list picks adapters by
// index: {2, 5, 0} gives C, A, because out-of-range indices are skipped and repeated indices
// repeat the adapter. WARP is never part of this list.
std::vector<D3D12StandInAdapter> adaptersInOrder(DXGI_GPU_PREFERENCE preference) {
    std::lock_guard<std::mutex> guard(state().lock);
    std::vector<D3D12StandInAdapter> ordered = state().adapters;
    if (preference == DXGI_GPU_PREFERENCE_MINIMUM_POWER) {
        if (state().minimumPowerOrder.empty()) {
            std::reverse(ordered.begin(), ordered.end());
        } else {
            ordered.clear();
            for (size_t index : state().minimumPowerOrder) {
                if (index < state().adapters.size()) ordered.push_back(state().adapters[index]);
            }
        }
    }
    return ordered;
}

bool warpAdapter(D3D12StandInAdapter& adapter) {
    std::lock_guard<std::mutex> guard(state().lock);
    if (!state().warpOffered) return false;
    adapter = warp();
    return true;
}

} // namespace d3d12standin

using d3d12standin::state;

// An injected failure is answered before the output pointer is checked. Plain ID3D12Debug gets its
// own object, whose single starting reference passes to the caller.
HRESULT D3D12GetDebugInterface(REFIID riid, void** ppvDebug) {
    if (const HRESULT failure = d3d12standin::enterCall("D3D12GetDebugInterface"); FAILED(failure))
        return failure;
    if (ppvDebug == nullptr) return E_POINTER;
    if (IsEqualGUID(riid, ID3D12Debug::InterfaceId)) {
        *ppvDebug = static_cast<ID3D12Debug*>(new d3d12standin::PlainDebug());
        return S_OK;
    }
    // The object starts with one reference. QueryInterface adds the caller's reference when the
    // identifier is offered, and Release drops the starting one. For an identifier that is not
    // offered, QueryInterface fails and leaves the output null, Release deletes the object, and
    // the caller gets E_NOINTERFACE.
    auto* debug = new d3d12standin::Debug();
    const HRESULT result = debug->QueryInterface(riid, ppvDebug);
    debug->Release();
    return result;
}

// The info queue is emptied before the state lock is taken. Every field of State then returns to
// its declared default, including a maximum sample count of 8 and no pending failures or actions.
void D3D12StandInReset() {
    d3d12standin::resetDebugMessages();
    std::lock_guard<std::mutex> guard(state().lock);
    state().adapters.clear();
    state().minimumPowerOrder.clear();
    state().warpOffered = false;
    state().tearing = false;
    state().memory[0] = {};
    state().memory[1] = {};
    state().failures.clear();
    state().callActions.clear();
    state().fenceDelay = 0;
    state().calls.clear();
    state().draws.clear();
    state().violations.clear();
    state().maximumSampleCount = 8;
    state().presentResult = S_OK;
    state().removedReason = S_OK;
    state().deviceRemoved = false;
    state().presentations.clear();
    state().windowAssociations.clear();
}

void D3D12StandInSetMaximumSampleCount(UINT count) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().maximumSampleCount = count;
}

// Sets both the result that presents answer and the reason reported for a device removal.
void D3D12StandInSetPresentResult(HRESULT result, HRESULT removedReason) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().presentResult = result;
    state().removedReason = removedReason;
}

std::vector<D3D12StandInPresentation> D3D12StandInPresentations() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().presentations;
}

// Answers the flags of the first association recorded for the window, or 0 when the window has
// none.
UINT D3D12StandInWindowAssociation(HWND window) {
    std::lock_guard<std::mutex> guard(state().lock);
    for (const auto& [associated, flags] : state().windowAssociations)
        if (associated == window) return flags;
    return 0;
}

void D3D12StandInPostDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY severity, INT identifier,
                                  const std::string& text) {
    d3d12standin::postDebugMessage(severity, identifier, text);
}

void D3D12StandInSetAdapters(const std::vector<D3D12StandInAdapter>& adapters,
                             const std::vector<size_t>& minimumPowerOrder) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().adapters = adapters;
    state().minimumPowerOrder = minimumPowerOrder;
}

void D3D12StandInSetWarpAdapter(bool offered) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().warpOffered = offered;
}

void D3D12StandInSetTearing(bool supported) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().tearing = supported;
}

// The group indexes the two-entry memory array. Any group beyond NON_LOCAL is ignored, which keeps
// the index inside the array.
void D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP group, UINT64 usage, UINT64 budget) {
    if (group > DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL) return;
    std::lock_guard<std::mutex> guard(state().lock);
    state().memory[group] = {usage, budget};
}

// Replaces any failure already set for the name. It holds for every later call of that name until
// reset.
void D3D12StandInFailCall(const std::string& name, HRESULT result) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().failures[name] = result;
}

// Only one action is kept per name, so a second one set before the call replaces the first.
void D3D12StandInAtNextCall(const std::string& name, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().callActions[name] = std::move(action);
}

void D3D12StandInSetFenceDelay(UINT milliseconds) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().fenceDelay = milliseconds;
}

std::vector<std::string> D3D12StandInCalls() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().calls;
}

std::vector<D3D12StandInDraw> D3D12StandInDraws() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().draws;
}

std::vector<std::string> D3D12StandInViolations() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().violations;
}

// A null output pointer only tests whether a sampler is there. The answer is false when the handle
// names no live descriptor or names one of another kind.
bool D3D12StandInSamplerAt(D3D12_CPU_DESCRIPTOR_HANDLE handle, D3D12_SAMPLER_DESC* sampler) {
    const d3d12standin::Descriptor* slot = d3d12standin::findDescriptor(handle);
    if (slot == nullptr || slot->kind != d3d12standin::DescriptorKind::Sampler) return false;
    if (sampler != nullptr) *sampler = slot->sampler;
    return true;
}

// Works like the sampler lookup, but for constant-buffer views.
bool D3D12StandInConstantBufferViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                      D3D12_CONSTANT_BUFFER_VIEW_DESC* view) {
    const d3d12standin::Descriptor* slot = d3d12standin::findDescriptor(handle);
    if (slot == nullptr || slot->kind != d3d12standin::DescriptorKind::ConstantBufferView) return false;
    if (view != nullptr) *view = slot->constantBuffer;
    return true;
}

std::vector<uint8_t> D3D12StandInBufferBytes(D3D12_GPU_VIRTUAL_ADDRESS address, UINT64 size) {
    return d3d12standin::bufferBytesAt(address, size);
}

void D3D12StandInCheckPresent(ID3D12Resource* backBuffer) {
    d3d12standin::Resource* resource = d3d12standin::asResource(backBuffer);
    if (resource == nullptr) {
        d3d12standin::recordViolation("a present of something that is not a back buffer");
        return;
    }
    std::unique_lock<std::mutex> guard(d3d12standin::executionLock());
    const D3D12_RESOURCE_STATES tracked = resource->states[0];
    guard.unlock();
    if (tracked != D3D12_RESOURCE_STATE_PRESENT) {
        d3d12standin::recordViolation("a present of " + resource->label() + " not in the present state");
    }
}
