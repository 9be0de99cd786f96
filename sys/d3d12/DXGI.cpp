// The DXGI stand-in: a factory over the adapters of the test controls, adapters that describe
// themselves and answer video-memory figures, and the process's debug interfaces with the info
// queue that stores the device's check messages.
#include "sys/d3d12/D3D12Internal.h"
#include "sys/d3d12/DXGISwapChain.h"
#include "sys/win32/Win32Windows.h"

#include <algorithm>
#include <cstdlib>

namespace d3d12standin {

namespace {

// Interfaces that Adapter and Factory answer on top of their own levels: IUnknown and IDXGIObject.
// The debug objects do not use this and do not offer IDXGIObject.
bool offersObject(REFIID riid) {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDXGIObject::InterfaceId);
}

class Adapter final : public CountedObject<IDXGIAdapter4> {
public:
    // The configured record is held by value, so this adapter keeps the fields it was built with.
    explicit Adapter(const D3D12StandInAdapter& configured) : configured(configured) {}

    HRESULT GetDesc1(DXGI_ADAPTER_DESC1* pDesc) override {
        if (pDesc == nullptr) return E_INVALIDARG;
        *pDesc = DXGI_ADAPTER_DESC1{};
        // At most 127 units fit, so unit 127 of the 128-unit Description stays a terminating zero.
        // A 200-unit name keeps only its first 127 units.
        const size_t units = std::min<size_t>(configured.name.size(), 127);
        std::copy_n(configured.name.data(), units, pDesc->Description);
        pDesc->AdapterLuid = configured.luid;
        pDesc->Flags = configured.software ? DXGI_ADAPTER_FLAG_SOFTWARE : DXGI_ADAPTER_FLAG_NONE;
        return S_OK;
    }

    HRESULT QueryVideoMemoryInfo(UINT NodeIndex, DXGI_MEMORY_SEGMENT_GROUP MemorySegmentGroup,
                                 DXGI_QUERY_VIDEO_MEMORY_INFO* pVideoMemoryInfo) override {
        // A failure reported by enterCall is passed straight back, before any argument is looked
        // at.
        if (const HRESULT failure = enterCall("IDXGIAdapter3::QueryVideoMemoryInfo"); FAILED(failure))
            return failure;
        // Only node 0 and the groups 0 (local) and 1 (non-local) are accepted. The group then
        // indexes state().memory, so larger values are refused before that index is used.
        if (NodeIndex != 0 || MemorySegmentGroup > DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL ||
            pVideoMemoryInfo == nullptr) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> guard(state().lock);
        // The figures are copied while the lock is held, so budget and usage come from the same
        // moment.
        const MemoryFigures figures = state().memory[MemorySegmentGroup];
        *pVideoMemoryInfo = {figures.budget, figures.usage, figures.budget, 0};
        return S_OK;
    }

protected:
    // Every level from IDXGIAdapter to IDXGIAdapter4 is answered by the same object.
    bool offers(REFIID riid) const override {
        return offersObject(riid) || sameGuid(riid, IDXGIAdapter::InterfaceId) ||
               sameGuid(riid, IDXGIAdapter1::InterfaceId) || sameGuid(riid, IDXGIAdapter2::InterfaceId) ||
               sameGuid(riid, IDXGIAdapter3::InterfaceId) || sameGuid(riid, IDXGIAdapter4::InterfaceId);
    }

private:
    D3D12StandInAdapter configured;
};

// Wraps one configured adapter in a new Adapter and hands out the requested interface. Release
// drops the reference taken by new, so only the caller's reference from QueryInterface remains. If
// the interface is refused, nothing is handed out.
HRESULT giveAdapter(const D3D12StandInAdapter& configured, REFIID riid, void** out) {
    auto* adapter = new Adapter(configured);
    const HRESULT result = adapter->QueryInterface(riid, out);
    adapter->Release();
    return result;
}

class Factory final : public CountedObject<IDXGIFactory6> {
public:
    HRESULT MakeWindowAssociation(HWND WindowHandle, UINT Flags) override {
        if (const HRESULT failure = enterCall("IDXGIFactory::MakeWindowAssociation"); FAILED(failure))
            return failure;
        // The three MWA bits together make 0x7, so any Flags value above 7 carries an unknown bit
        // and is refused.
        if (!IsWindow(WindowHandle) ||
            Flags > (DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_PRINT_SCREEN)) {
            return DXGI_ERROR_INVALID_CALL;
        }
        std::lock_guard<std::mutex> guard(state().lock);
        auto& associations = state().windowAssociations;
        // Any earlier entry for the same window is removed first, so each window keeps at most one
        // entry, holding the latest flags.
        associations.erase(std::remove_if(associations.begin(), associations.end(),
                                          [&](const auto& entry) { return entry.first == WindowHandle; }),
                           associations.end());
        associations.emplace_back(WindowHandle, Flags);
        return S_OK;
    }

    HRESULT CreateSwapChainForHwnd(IUnknown* pDevice, HWND hWnd, const DXGI_SWAP_CHAIN_DESC1* pDesc,
                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* pFullscreenDesc, IDXGIOutput*,
                                   IDXGISwapChain1** ppSwapChain) override {
        if (const HRESULT failure = enterCall("IDXGIFactory2::CreateSwapChainForHwnd"); FAILED(failure))
            return failure;
        // The output argument is unnamed and never read. The device, window and descriptions go on
        // to createSwapChain.
        return createSwapChain(pDevice, hWnd, pDesc, pFullscreenDesc, ppSwapChain);
    }

    HRESULT EnumAdapters1(UINT index, IDXGIAdapter1** ppAdapter) override {
        if (ppAdapter == nullptr) return E_INVALIDARG;
        *ppAdapter = nullptr;
        // The list is rebuilt on every call, so an index counts into the high-performance order as
        // it stands at that moment.
        const auto adapters = adaptersInOrder(DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE);
        // An index past the end answers DXGI_ERROR_NOT_FOUND and leaves *ppAdapter null, which
        // ends an enumeration loop.
        if (index >= adapters.size()) return DXGI_ERROR_NOT_FOUND;
        return giveAdapter(adapters[index], IID_PPV_ARGS(ppAdapter));
    }

    HRESULT EnumWarpAdapter(REFIID riid, void** ppvAdapter) override {
        if (const HRESULT failure = enterCall("IDXGIFactory4::EnumWarpAdapter"); FAILED(failure))
            return failure;
        if (ppvAdapter == nullptr) return E_INVALIDARG;
        *ppvAdapter = nullptr;
        D3D12StandInAdapter warp;
        // warpAdapter fills the record and tells whether the test controls offer a WARP adapter at
        // all.
        if (!warpAdapter(warp)) return DXGI_ERROR_NOT_FOUND;
        return giveAdapter(warp, riid, ppvAdapter);
    }

    HRESULT CheckFeatureSupport(DXGI_FEATURE Feature, void* pFeatureSupportData,
                                UINT FeatureSupportDataSize) override {
        // Only the tearing feature is known, and the data size must be exactly one BOOL. Any other
        // feature or size is refused.
        if (Feature != DXGI_FEATURE_PRESENT_ALLOW_TEARING || pFeatureSupportData == nullptr ||
            FeatureSupportDataSize != sizeof(BOOL)) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> guard(state().lock);
        *static_cast<BOOL*>(pFeatureSupportData) = state().tearing ? TRUE : FALSE;
        return S_OK;
    }

    HRESULT EnumAdapterByGpuPreference(UINT index, DXGI_GPU_PREFERENCE GpuPreference, REFIID riid,
                                       void** ppvAdapter) override {
        if (ppvAdapter == nullptr) return E_INVALIDARG;
        *ppvAdapter = nullptr;
        // Works like EnumAdapters1, but with the caller's preference and the caller's interface
        // id.
        const auto adapters = adaptersInOrder(GpuPreference);
        if (index >= adapters.size()) return DXGI_ERROR_NOT_FOUND;
        return giveAdapter(adapters[index], riid, ppvAdapter);
    }

protected:
    bool offers(REFIID riid) const override {
        return offersObject(riid) || sameGuid(riid, IDXGIFactory::InterfaceId) ||
               sameGuid(riid, IDXGIFactory1::InterfaceId) || sameGuid(riid, IDXGIFactory2::InterfaceId) ||
               sameGuid(riid, IDXGIFactory3::InterfaceId) || sameGuid(riid, IDXGIFactory4::InterfaceId) ||
               sameGuid(riid, IDXGIFactory5::InterfaceId) || sameGuid(riid, IDXGIFactory6::InterfaceId);
    }
};

// Leak tracking is only a flag held by this object. No thread is consulted, and each new object
// starts with tracking off.
class DebugInterface final : public CountedObject<IDXGIDebug1> {
public:
    HRESULT ReportLiveObjects(GUID, DXGI_DEBUG_RLO_FLAGS) override { return S_OK; }
    void EnableLeakTrackingForThread() override { tracking = TRUE; }
    void DisableLeakTrackingForThread() override { tracking = FALSE; }
    BOOL IsLeakTrackingEnabledForThread() override { return tracking; }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDXGIDebug::InterfaceId) ||
               sameGuid(riid, IDXGIDebug1::InterfaceId);
    }

private:
    BOOL tracking = FALSE;
};

// One queued message. The text is held as its own string and copied out by GetMessage.
struct StoredMessage {
    GUID producer;
    DXGI_INFO_QUEUE_MESSAGE_SEVERITY severity;
    INT identifier;
    std::string text;
};

// Only the deny lists of a pushed filter are kept; its allow list and category lists are not read.
// A filter with both lists empty lets every message through.
struct StorageFilter {
    GUID producer;
    std::vector<DXGI_INFO_QUEUE_MESSAGE_SEVERITY> deniedSeverities;
    std::vector<INT> deniedIdentifiers;
};

// The process's one queue, shared by every IDXGIInfoQueue object.
struct MessageStore {
    std::mutex lock;
    std::vector<StoredMessage> messages;
    std::vector<StorageFilter> filters;
    // Producers marked muted, without duplicates, as GetMuteDebugOutput reports them.
    std::vector<GUID> muted;
};

// A function-local static, built on first use and shared by every InfoQueue and by
// postDebugMessage.
MessageStore& store() {
    static MessageStore shared;
    return shared;
}

// DXGI_DEBUG_ALL as the filter's or the query's producer matches every message; any other GUID
// must match exactly.
bool appliesTo(const GUID& filterProducer, const GUID& producer) {
    return sameGuid(filterProducer, DXGI_DEBUG_ALL) || sameGuid(filterProducer, producer);
}

class InfoQueue final : public CountedObject<IDXGIInfoQueue> {
public:
    HRESULT PushStorageFilter(DXGI_DEBUG_ID Producer, DXGI_INFO_QUEUE_FILTER* pFilter) override {
        if (pFilter == nullptr) return E_INVALIDARG;
        // The deny lists are copied out of the caller's arrays, so the caller may free them once
        // the call returns. A null list pointer gives an empty list, whatever its count says.
        StorageFilter filter{Producer, {}, {}};
        const auto& deny = pFilter->DenyList;
        if (deny.pSeverityList)
            filter.deniedSeverities.assign(deny.pSeverityList, deny.pSeverityList + deny.NumSeverities);
        if (deny.pIDList) filter.deniedIdentifiers.assign(deny.pIDList, deny.pIDList + deny.NumIDs);
        std::lock_guard<std::mutex> guard(store().lock);
        store().filters.push_back(std::move(filter));
        return S_OK;
    }

    HRESULT PushEmptyStorageFilter(DXGI_DEBUG_ID Producer) override {
        std::lock_guard<std::mutex> guard(store().lock);
        // Once this filter is on top, it decides for its producer and lets everything through, so
        // lower filters deny nothing.
        store().filters.push_back({Producer, {}, {}});
        return S_OK;
    }

    // Removes the newest filter whose producer equals Producer exactly; DXGI_DEBUG_ALL is not a
    // wildcard here. If no filter matches, nothing changes.
    void PopStorageFilter(DXGI_DEBUG_ID Producer) override {
        std::lock_guard<std::mutex> guard(store().lock);
        auto& filters = store().filters;
        for (auto filter = filters.rbegin(); filter != filters.rend(); ++filter) {
            if (sameGuid(filter->producer, Producer)) {
                // std::next(...).base() turns the reverse iterator into a forward iterator at the
                // same element, which erase needs.
                filters.erase(std::next(filter).base());
                return;
            }
        }
    }

    UINT64 GetNumStoredMessages(DXGI_DEBUG_ID Producer) override {
        std::lock_guard<std::mutex> guard(store().lock);
        return static_cast<UINT64>(
            std::count_if(store().messages.begin(), store().messages.end(),
                          [&](const StoredMessage& m) { return appliesTo(Producer, m.producer); }));
    }

    // A message is fetched in two calls. The first, with pMessage null, learns the size. The
    // second passes a block of that many bytes. Indexes count only messages of the given producer.
    HRESULT GetMessage(DXGI_DEBUG_ID Producer, UINT64 MessageIndex, DXGI_INFO_QUEUE_MESSAGE* pMessage,
                       SIZE_T* pMessageByteLength) override {
        if (pMessageByteLength == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(store().lock);
        UINT64 index = 0;
        for (const StoredMessage& message : store().messages) {
            if (!appliesTo(Producer, message.producer)) continue;
            // The post-increment compares, then advances, so the first MessageIndex matching
            // messages are skipped.
            if (index++ != MessageIndex) continue;
            // The record is followed by the text and its zero. A 10-character text needs
            // sizeof(DXGI_INFO_QUEUE_MESSAGE) + 11 bytes.
            const SIZE_T needed = sizeof(DXGI_INFO_QUEUE_MESSAGE) + message.text.size() + 1;
            if (pMessage == nullptr) {
                *pMessageByteLength = needed;
                return S_OK;
            }
            // A block that is too small answers DXGI_ERROR_MORE_DATA, and nothing is written into
            // it.
            if (*pMessageByteLength < needed) return DXGI_ERROR_MORE_DATA;
            // pMessage + 1 points just past one record, which is where the text goes inside the
            // caller's block.
            char* text = reinterpret_cast<char*>(pMessage + 1);
            std::memcpy(text, message.text.c_str(), message.text.size() + 1);
            *pMessage = {message.producer,
                         DXGI_INFO_QUEUE_MESSAGE_CATEGORY_EXECUTION,
                         message.severity,
                         message.identifier,
                         text,
                         message.text.size() + 1};
            return S_OK;
        }
        // An index at or past the number of matching messages answers E_INVALIDARG and leaves
        // *pMessageByteLength unchanged.
        return E_INVALIDARG;
    }

    // Removes only the messages of the matching producer; filters and mutes stay as they are.
    void ClearStoredMessages(DXGI_DEBUG_ID Producer) override {
        std::lock_guard<std::mutex> guard(store().lock);
        auto& messages = store().messages;
        messages.erase(
            std::remove_if(messages.begin(), messages.end(),
                           [&](const StoredMessage& m) { return appliesTo(Producer, m.producer); }),
            messages.end());
    }

    void SetMuteDebugOutput(DXGI_DEBUG_ID Producer, BOOL Mute) override {
        std::lock_guard<std::mutex> guard(store().lock);
        auto& muted = store().muted;
        const auto found =
            std::find_if(muted.begin(), muted.end(), [&](const GUID& g) { return sameGuid(g, Producer); });
        // Muting twice adds the producer once, and unmuting a producer that is not muted changes
        // nothing.
        if (Mute && found == muted.end()) muted.push_back(Producer);
        if (!Mute && found != muted.end()) muted.erase(found);
    }

    BOOL GetMuteDebugOutput(DXGI_DEBUG_ID Producer) override {
        std::lock_guard<std::mutex> guard(store().lock);
        return std::any_of(store().muted.begin(), store().muted.end(),
                           [&](const GUID& g) { return sameGuid(g, Producer); })
                   ? TRUE
                   : FALSE;
    }

protected:
    bool offers(REFIID riid) const override {
        return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDXGIInfoQueue::InterfaceId);
    }
};

} // namespace

// Every message is stored under DXGI_DEBUG_DX, so only filters pushed for DX or for DXGI_DEBUG_ALL
// take part. For example, if a deny of WARNING is pushed for ALL and then an empty filter for DX,
// a warning is stored, because the empty filter is on top.
void postDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY severity, INT identifier, const std::string& text) {
    std::lock_guard<std::mutex> guard(store().lock);
    // The topmost filter that applies decides, as on the platform; none lets every message in.
    for (auto filter = store().filters.rbegin(); filter != store().filters.rend(); ++filter) {
        if (!appliesTo(filter->producer, DXGI_DEBUG_DX)) continue;
        const auto& severities = filter->deniedSeverities;
        const auto& identifiers = filter->deniedIdentifiers;
        if (std::find(severities.begin(), severities.end(), severity) != severities.end() ||
            std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end()) {
            return;
        }
        // The first applying filter has decided, so older filters are never consulted.
        break;
    }
    // Appending keeps the stored order equal to the order of posting, which GetMessage's indexes
    // follow.
    store().messages.push_back({DXGI_DEBUG_DX, severity, identifier, text});
}

// Returns the store to its state at start-up: no messages, no filters and no mutes.
void resetDebugMessages() {
    std::lock_guard<std::mutex> guard(store().lock);
    store().messages.clear();
    store().filters.clear();
    store().muted.clear();
}

} // namespace d3d12standin

HRESULT CreateDXGIFactory2(UINT, REFIID riid, void** ppFactory) {
    if (const HRESULT failure = d3d12standin::enterCall("CreateDXGIFactory2"); FAILED(failure))
        return failure;
    // The unnamed Flags argument is never read, so the debug flag changes nothing.
    if (ppFactory == nullptr) return E_POINTER;
    auto* factory = new d3d12standin::Factory();
    // Release afterwards drops the reference taken by new, so only the caller's reference remains.
    // If the interface is refused, the factory is not handed out.
    const HRESULT result = factory->QueryInterface(riid, ppFactory);
    factory->Release();
    return result;
}

HRESULT DXGIGetDebugInterface1(UINT Flags, REFIID riid, void** pDebug) {
    if (const HRESULT failure = d3d12standin::enterCall("DXGIGetDebugInterface1"); FAILED(failure))
        return failure;
    if (pDebug == nullptr) return E_POINTER;
    *pDebug = nullptr;
    if (Flags != 0) return E_INVALIDARG;
    // The info queue is built only when IDXGIInfoQueue is asked for exactly. Any other id gets a
    // DebugInterface, whose offers then accept or refuse it.
    IUnknown* object = IsEqualGUID(riid, IDXGIInfoQueue::InterfaceId)
                           ? static_cast<IUnknown*>(new d3d12standin::InfoQueue())
                           : static_cast<IUnknown*>(new d3d12standin::DebugInterface());
    const HRESULT result = object->QueryInterface(riid, pDebug);
    object->Release();
    return result;
}
