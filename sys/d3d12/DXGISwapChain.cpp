// The DXGI stand-in's swap chains and outputs: a window of the Win32 stand-in with committed
// render-target buffers of the queue's device, flipped at each presentation with a copy of the
// presented bytes kept for the test controls, and the window's monitor as its output.
#include "sys/d3d12/DXGISwapChain.h"
#include "sys/d3d12/D3D12Internal.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Windows.h"

#include <algorithm>
#include <set>

namespace d3d12standin {

namespace {

// One swap chain per window, as on the platform.
std::mutex& windowsLock() {
    // The mutex guards windowsWithSwapChains. createSwapChain takes it to register a window, and
    // the SwapChain destructor takes it to free the window again.
    static std::mutex lock;
    return lock;
}

// Holds the windows that currently own a swap chain. A second createSwapChain for a window already
// in the set fails with DXGI_ERROR_INVALID_CALL.
std::set<HWND>& windowsWithSwapChains() {
    static std::set<HWND> windows;
    return windows;
}

// These are the only formats accepted at creation and by ResizeBuffers: 8-bit RGBA or BGRA, and
// 16-bit float RGBA.
bool presentableFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM ||
           format == DXGI_FORMAT_R16G16B16A16_FLOAT;
}

bool offersObject(REFIID riid) {
    return sameGuid(riid, IUnknown::InterfaceId) || sameGuid(riid, IDXGIObject::InterfaceId);
}

// An output for one monitor. It holds only the monitor handle, and GetContainingOutput makes a new
// one on each call.
class Output final : public CountedObject<IDXGIOutput> {
public:
    explicit Output(HMONITOR monitor) : monitor(monitor) {}

    HRESULT GetDesc(DXGI_OUTPUT_DESC* pDesc) override {
        if (pDesc == nullptr) return E_INVALIDARG;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        // The monitor may have gone away since the output was made; then the query fails and the
        // description is left untouched.
        if (!GetMonitorInfoW(monitor, &info)) return DXGI_ERROR_NOT_FOUND;
        *pDesc = DXGI_OUTPUT_DESC{};
        pDesc->DesktopCoordinates = info.rcMonitor;
        pDesc->AttachedToDesktop = TRUE;
        pDesc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        pDesc->Monitor = monitor;
        return S_OK;
    }

protected:
    // The interface identifiers this output answers to: the base object ones plus IDXGIOutput.
    bool offers(REFIID riid) const override {
        return offersObject(riid) || sameGuid(riid, IDXGIOutput::InterfaceId);
    }

private:
    HMONITOR monitor;
};

class SwapChain final : public CountedObject<IDXGISwapChain3> {
public:
    // The swap chain holds its own reference to the device for as long as it lives; the destructor
    // releases it.
    SwapChain(ID3D12Device* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc)
        : device(device), window(window), desc(desc) {
        device->AddRef();
    }

    // Undoes everything createSwapChain set up, including the window's entry, so the window can
    // take a new swap chain once this one is gone.
    ~SwapChain() override {
        releaseBuffers();
        device->Release();
        std::lock_guard<std::mutex> guard(windowsLock());
        windowsWithSwapChains().erase(window);
    }

    // Makes BufferCount committed textures from desc in the default heap, each with one mip and
    // one sample and starting in the present state. On any failure the buffers already made are
    // released, leaving buffers empty, and the error is returned. The back buffer index restarts
    // at 0.
    HRESULT createBuffers() {
        const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                         D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        D3D12_RESOURCE_DESC resource{};
        resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        resource.Width = desc.Width;
        resource.Height = desc.Height;
        resource.DepthOrArraySize = 1;
        resource.MipLevels = 1;
        resource.Format = desc.Format;
        resource.SampleDesc = {1, 0};
        resource.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
        resource.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        for (UINT index = 0; index < desc.BufferCount; ++index) {
            ID3D12Resource* buffer = nullptr;
            const HRESULT result =
                device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &resource,
                                                D3D12_RESOURCE_STATE_PRESENT, nullptr, IID_PPV_ARGS(&buffer));
            if (FAILED(result)) {
                releaseBuffers();
                return result;
            }
            buffers.push_back(buffer);
        }
        current = 0;
        return S_OK;
    }

    // Both presentation entry points share present. The parameters argument of Present1 is never
    // read.
    HRESULT Present(UINT SyncInterval, UINT Flags) override { return present(SyncInterval, Flags); }

    HRESULT Present1(UINT SyncInterval, UINT PresentFlags, const DXGI_PRESENT_PARAMETERS*) override {
        return present(SyncInterval, PresentFlags);
    }

    HRESULT GetBuffer(UINT Buffer, REFIID riid, void** ppSurface) override {
        if (const HRESULT failure = enterCall("IDXGISwapChain::GetBuffer"); FAILED(failure)) return failure;
        if (ppSurface == nullptr) return E_INVALIDARG;
        *ppSurface = nullptr;
        std::lock_guard<std::mutex> guard(lock);
        // The index must be below the current buffer count, so 0 to 2 for three buffers. The
        // buffer's QueryInterface gives the caller a reference of its own.
        if (Buffer >= buffers.size()) return DXGI_ERROR_INVALID_CALL;
        return buffers[Buffer]->QueryInterface(riid, ppSurface);
    }

    HRESULT SetFullscreenState(BOOL Fullscreen, IDXGIOutput*) override {
        if (const HRESULT failure = enterCall("IDXGISwapChain::SetFullscreenState"); FAILED(failure))
            return failure;
        std::lock_guard<std::mutex> guard(lock);
        // Only the flag is kept and nothing changes on screen. While it is set, present refuses
        // tearing and GetFullscreenState reports it.
        fullscreen = Fullscreen ? TRUE : FALSE;
        return S_OK;
    }

    HRESULT GetFullscreenState(BOOL* pFullscreen, IDXGIOutput** ppTarget) override {
        if (const HRESULT failure = enterCall("IDXGISwapChain::GetFullscreenState"); FAILED(failure))
            return failure;
        // The flag is copied under the lock, and the lock is dropped before GetContainingOutput
        // runs its own entry check. A windowed chain reports no target.
        BOOL state;
        {
            std::lock_guard<std::mutex> guard(lock);
            state = fullscreen;
        }
        if (pFullscreen != nullptr) *pFullscreen = state;
        if (ppTarget != nullptr) {
            *ppTarget = nullptr;
            if (state) GetContainingOutput(ppTarget);
        }
        return S_OK;
    }

    HRESULT ResizeBuffers(UINT BufferCount, UINT Width, UINT Height, DXGI_FORMAT NewFormat,
                          UINT SwapChainFlags) override {
        if (const HRESULT failure = enterCall("IDXGISwapChain::ResizeBuffers"); FAILED(failure))
            return failure;
        std::lock_guard<std::mutex> guard(lock);
        // Refused: more than 16 buffers, one buffer with a flip swap effect, or a named format
        // that cannot be presented.
        if (BufferCount > 16 || (BufferCount == 1 && desc.SwapEffect >= DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL) ||
            (NewFormat != DXGI_FORMAT_UNKNOWN && !presentableFormat(NewFormat))) {
            return DXGI_ERROR_INVALID_CALL;
        }
        // AddRef followed by Release returns the count that is left. Above 1 means a caller still
        // holds a buffer from GetBuffer, so the resize is refused before anything changes.
        for (ID3D12Resource* buffer : buffers) {
            buffer->AddRef();
            if (buffer->Release() > 1) return DXGI_ERROR_INVALID_CALL;
        }
        RECT client{};
        GetClientRect(window, &client);
        if (BufferCount != 0) desc.BufferCount = BufferCount;
        // A zero width or height takes the window's client size, at least 1, so a 0 by 0 client
        // area gives a 1 by 1 chain. A BufferCount of 0 and an UNKNOWN format keep the old values.
        desc.Width = Width != 0 ? Width : UINT(std::max<LONG>(client.right - client.left, 1));
        desc.Height = Height != 0 ? Height : UINT(std::max<LONG>(client.bottom - client.top, 1));
        if (NewFormat != DXGI_FORMAT_UNKNOWN) desc.Format = NewFormat;
        desc.Flags = SwapChainFlags;
        // The description is updated before the new buffers are made. If createBuffers fails, the
        // chain keeps the new description with no buffers.
        releaseBuffers();
        return createBuffers();
    }

    HRESULT GetContainingOutput(IDXGIOutput** ppOutput) override {
        if (const HRESULT failure = enterCall("IDXGISwapChain::GetContainingOutput"); FAILED(failure))
            return failure;
        if (ppOutput == nullptr) return E_INVALIDARG;
        *ppOutput = nullptr;
        // MONITOR_DEFAULTTONULL gives no monitor for a window that is off every display, and that
        // is reported as DXGI_ERROR_NOT_FOUND.
        const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
        if (monitor == nullptr) return DXGI_ERROR_NOT_FOUND;
        *ppOutput = new Output(monitor);
        return S_OK;
    }

    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* pDesc) override {
        if (const HRESULT failure = enterCall("IDXGISwapChain1::GetDesc1"); FAILED(failure)) return failure;
        if (pDesc == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock);
        *pDesc = desc;
        return S_OK;
    }

    // Returns the index into buffers of the buffer the next present shows; present advances it.
    UINT GetCurrentBackBufferIndex() override {
        std::lock_guard<std::mutex> guard(lock);
        return current;
    }

protected:
    // Answers to every swap chain interface level up to IDXGISwapChain3, plus the object and
    // device sub-object ones.
    bool offers(REFIID riid) const override {
        return offersObject(riid) || sameGuid(riid, IDXGIDeviceSubObject::InterfaceId) ||
               sameGuid(riid, IDXGISwapChain::InterfaceId) || sameGuid(riid, IDXGISwapChain1::InterfaceId) ||
               sameGuid(riid, IDXGISwapChain2::InterfaceId) || sameGuid(riid, IDXGISwapChain3::InterfaceId);
    }

private:
    void releaseBuffers() {
        for (ID3D12Resource* buffer : buffers)
            buffer->Release();
        buffers.clear();
    }

    // A failure result set through the test controls in the shared state is returned before any
    // other check. DXGI_ERROR_DEVICE_REMOVED also marks the device as removed.
    HRESULT present(UINT syncInterval, UINT flags) {
        if (const HRESULT failure = enterCall("IDXGISwapChain1::Present1"); FAILED(failure)) return failure;
        {
            std::lock_guard<std::mutex> guard(state().lock);
            if (FAILED(state().presentResult)) {
                if (state().presentResult == DXGI_ERROR_DEVICE_REMOVED) state().deviceRemoved = true;
                return state().presentResult;
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        // Tearing is allowed only with a sync interval of 0, while windowed, on a chain made with
        // the tearing flag. Sync intervals above 4 are refused in every case.
        const bool tearing = (flags & DXGI_PRESENT_ALLOW_TEARING) != 0;
        if (syncInterval > 4 || (tearing && (syncInterval != 0 || fullscreen ||
                                             (desc.Flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) == 0))) {
            return DXGI_ERROR_INVALID_CALL;
        }
        // DXGI_PRESENT_TEST stops after the checks, so nothing is recorded and the buffer index
        // stays where it is.
        if ((flags & DXGI_PRESENT_TEST) != 0) return S_OK;
        // A resize that failed half way leaves no buffers to present.
        if (buffers.empty()) return DXGI_ERROR_INVALID_CALL;
        ID3D12Resource* shown = buffers[current];
        D3D12StandInCheckPresent(shown);
        D3D12StandInPresentation presentation;
        presentation.window = window;
        presentation.bufferIndex = current;
        presentation.width = desc.Width;
        presentation.height = desc.Height;
        presentation.format = desc.Format;
        presentation.syncInterval = syncInterval;
        presentation.flags = flags;
        // Rows are copied without their padding. If each 400-byte row of a 100-pixel RGBA8 buffer
        // sits in a 512-byte pitch, only 400 bytes per row go into the record. The execution lock
        // is held for the whole copy.
        if (Resource* resource = asResource(shown)) {
            std::lock_guard<std::mutex> execution(executionLock());
            const auto& footprint = resource->footprint(0);
            const UINT64 rowSize = resource->rowSizeOf(0);
            for (UINT row = 0; row < resource->rowsOf(0); ++row) {
                const uint8_t* start =
                    resource->bytes() + footprint.Offset + UINT64{footprint.Footprint.RowPitch} * row;
                presentation.bytes.insert(presentation.bytes.end(), start, start + rowSize);
            }
        }
        {
            std::lock_guard<std::mutex> stateGuard(state().lock);
            state().presentations.push_back(std::move(presentation));
        }
        // With three buffers the index runs 0, 1, 2 and then back to 0.
        current = (current + 1) % static_cast<UINT>(buffers.size());
        return S_OK;
    }

    ID3D12Device* device;
    HWND window;
    DXGI_SWAP_CHAIN_DESC1 desc;
    std::mutex lock;
    std::vector<ID3D12Resource*> buffers;
    UINT current = 0;
    BOOL fullscreen = FALSE;
};

} // namespace

HRESULT createSwapChain(IUnknown* queueObject, HWND window, const DXGI_SWAP_CHAIN_DESC1* pDesc,
                        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreenDesc, IDXGISwapChain1** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // out is cleared first so every failure leaves it null. A null queue or description, any
    // fullscreen description, or a handle that is not a window is refused.
    if (queueObject == nullptr || pDesc == nullptr || fullscreenDesc != nullptr || !IsWindow(window))
        return DXGI_ERROR_INVALID_CALL;
    DXGI_SWAP_CHAIN_DESC1 desc = *pDesc;
    const bool flip = desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL ||
                      desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
    // Only flip swap effects with 2 to 16 buffers are accepted, with no multisampling or stereo,
    // render-target usage and a presentable format.
    if (!flip || desc.BufferCount < 2 || desc.BufferCount > 16 || desc.SampleDesc.Count != 1 || desc.Stereo ||
        (desc.BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) == 0 || !presentableFormat(desc.Format)) {
        return DXGI_ERROR_INVALID_CALL;
    }
    // The tearing flag is accepted only when tearing support is enabled in the shared state.
    if ((desc.Flags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING) != 0) {
        std::lock_guard<std::mutex> guard(state().lock);
        if (!state().tearing) return DXGI_ERROR_INVALID_CALL;
    }
    ID3D12CommandQueue* queue = nullptr;
    if (FAILED(queueObject->QueryInterface(IID_PPV_ARGS(&queue)))) return DXGI_ERROR_INVALID_CALL;
    ID3D12Device* device = nullptr;
    // The device comes from the queue, and the queue reference is dropped straight after, whether
    // or not that succeeded.
    const HRESULT found = queue->GetDevice(IID_PPV_ARGS(&device));
    queue->Release();
    if (FAILED(found)) return DXGI_ERROR_INVALID_CALL;
    RECT client{};
    GetClientRect(window, &client);
    if (desc.Width == 0) desc.Width = UINT(std::max<LONG>(client.right - client.left, 1));
    if (desc.Height == 0) desc.Height = UINT(std::max<LONG>(client.bottom - client.top, 1));
    {
        std::lock_guard<std::mutex> guard(windowsLock());
        // The window is registered before the chain exists. If it already has a chain, the device
        // reference from GetDevice is given back.
        if (!windowsWithSwapChains().insert(window).second) {
            device->Release();
            return DXGI_ERROR_INVALID_CALL;
        }
    }
    auto* swapChain = new SwapChain(device, window, desc);
    // The SwapChain took its own device reference, so the one from GetDevice is dropped here.
    device->Release();
    const HRESULT created = swapChain->createBuffers();
    if (FAILED(created)) {
        // The chain is released rather than deleted. When its count drops, the destructor frees
        // any buffers made, the device reference and the window's registration.
        swapChain->Release();
        return created;
    }
    *out = swapChain;
    return S_OK;
}

} // namespace d3d12standin
