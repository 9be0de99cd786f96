// The Direct3D 12 render target: the attachment table, the update that builds the swap chain or
// the offscreen buffers under the resource lock, the descriptor heaps and views per slice, the
// frame and pass transitions with their resolves, presentation, and the window's fullscreen
// switch (borderless over the output with tearing, the swap chain's own state without).
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYGraphicsSeam.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZInterface.h"
#include "sys/win32/Win32Displays.h"
#include "sys/win32/Win32Windows.h"
#include "sys/win32/base/Win32Errors.h"

namespace {

// Storage that QYDX12RenderTargetClass hands to KZGetLazyClass; it sits at file scope so that
// every call passes the same object.
KZLazyClass targetClass;

// Caption, sizing frame, system menu and the minimise and maximise boxes.
constexpr uint32_t framedStyleBits = 0x00CF0000;
// Used for the swap chain's buffer count at creation and resize, for the RTV heap size of a window
// target, and for the modulo in QYDX12RenderTargetFillPass. releaseBuffers and
// QYDX12RenderTargetAcquireBuffers release exactly colorBuffers[0] and [1], so a different count
// means changing them too.
constexpr uint32_t swapChainBufferCount = 2;
// Array size of a cube target's buffers and descriptor count of its heaps; valid pass slices are 0
// to 5.
constexpr uint32_t cubeFaces = 6;
// Report code for the one-time warning in QYDX12RenderTargetEndPass.
constexpr uint32_t depthResolveWarning = 4449;
// Used for buffers that are only written as depth and never sampled: the lone depth buffer when no
// depth or stencil texture is attached, and the multisampled depth buffer.
constexpr auto depthOnlyFlags = static_cast<D3D12_RESOURCE_FLAGS>(D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL |
                                                                  D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);

// Answers null for null or for an object not of this class, so the public void* entry points
// quietly ignore foreign objects.
QYDX12RenderTarget* asDX12Target(void* object) {
    if (object == nullptr || !KZIsKindOfClass(object, QYDX12RenderTargetClass())) return nullptr;
    return static_cast<QYDX12RenderTarget*>(object);
}

// The resource header nested two levels inside the target; the lock, stamps and residency
// functions all work on it.
QYGraphicsResource* resourceOf(QYDX12RenderTarget* target) {
    return &target->base.base;
}

// Reads the device stored in the resource as the DX12 device; QYDX12RenderTargetInit stores the
// base of a QYDX12GraphicsDevice there.
QYDX12GraphicsDevice* deviceOf(QYDX12RenderTarget* target) {
    return reinterpret_cast<QYDX12GraphicsDevice*>(target->base.base.device);
}

ID3D12Device* d3dDeviceOf(QYDX12RenderTarget* target) {
    return QYDX12GraphicsDeviceGetD3DDevice(deviceOf(target));
}

// Goes through uint32_t so the printed value keeps the HRESULT's 32 bits for the %lX format in
// every report.
long errorCode(HRESULT result) {
    return static_cast<long>(static_cast<uint32_t>(result));
}

template <typename Interface>
void releaseInterface(Interface*& pointer) {
    if (pointer != nullptr) pointer->Release();
    pointer = nullptr;
}

// A window target is never a cube, even when base.cube is set. This choice decides six slices for
// the heaps, the array size, the view dimensions and the slice loop of buildOffscreen.
bool isCube(QYDX12RenderTarget* target) {
    return target->window == nullptr && target->base.cube;
}

// True when either a depth or a stencil format is requested; only then does createBuffersForSlice
// call createDepth.
bool hasDepthAttachment(QYDX12RenderTarget* target) {
    return target->base.depthFormat != QYAttachmentFormatNone ||
           target->base.stencilFormat != QYAttachmentFormatNone;
}

// Chooses the depth layout. Without textures there is one depth-only buffer that passes never
// transition. With textures there is a readable single-sample buffer, plus a multisampled one when
// samples exceed 1, and passes move depth to and from the pixel-shader state.
bool hasDepthTextures(QYDX12RenderTarget* target) {
    return target->base.depthTexture != nullptr || target->base.stencilTexture != nullptr;
}

// The target's resource lock (0 -> 4) for the guard's scope.
class GPULockHold {
public:
    // Locks as soon as the guard is built, so everything in the enclosing scope runs under the
    // lock.
    explicit GPULockHold(QYDX12RenderTarget* target) : resource_(resourceOf(target)) {
        QYGraphicsResourceLockForGPU(resource_);
    }
    // Unlocks on every way out of the scope, including the early returns in
    // QYDX12RenderTargetUpdate.
    ~GPULockHold() { QYGraphicsResourceUnlockGPU(resource_); }
    // Copying is refused so that each lock is released exactly once.
    GPULockHold(const GPULockHold&) = delete;
    GPULockHold& operator=(const GPULockHold&) = delete;

private:
    QYGraphicsResource* resource_;
};

// Blocks until the frame's renderer is idle, through its QYRenderer interface; with no frame, no
// renderer or no waitUntilIdle slot it returns at once. Called before buffers that may still be in
// use are released.
void waitForRenderer(const QYDX12RenderTargetFrame* frame) {
    if (frame == nullptr || frame->renderer == nullptr) return;
    auto* slots =
        reinterpret_cast<QYRendererInterface*>(KZGetInterface(frame->renderer, KZSelector_QYRenderer()));
    if (slots != nullptr && slots->waitUntilIdle != nullptr) slots->waitUntilIdle(frame->renderer);
}

// Null when there is no frame or no encoder; the transition and resolve helpers then record
// nothing, so passes can still be filled.
QYDX12CommandEncoder* encoderOf(const QYDX12RenderTargetFrame* frame) {
    return frame != nullptr && frame->encoder != nullptr ? &frame->encoder->base : nullptr;
}

// Records nothing for a null encoder or a null resource, so callers can pass an absent buffer from
// a pass record unchecked.
void transition(QYDX12CommandEncoder* encoder, ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                D3D12_RESOURCE_STATES after) {
    if (encoder != nullptr && resource != nullptr)
        QYDX12CommandEncoderTransitionBarrier(encoder, resource, before, after);
}

// Both resources go to QYDX12CommandEncoderRetainResource before the resolve is recorded. The same
// subresource index is used on both sides, and the format comes from the caller, which passes the
// pass's colorFormat.
void resolve(QYDX12CommandEncoder* encoder, ID3D12Resource* destination, uint32_t subresource,
             ID3D12Resource* source, uint32_t format) {
    if (encoder == nullptr || destination == nullptr || source == nullptr) return;
    QYDX12CommandEncoderRetainResource(encoder, destination);
    QYDX12CommandEncoderRetainResource(encoder, source);
    QYDX12CommandEncoderGetCommandList(encoder)->ResolveSubresource(
        destination, subresource, source, subresource, static_cast<DXGI_FORMAT>(format));
}

// Drops the five buffers but keeps the heaps and the swap chain, which lets resizeSwapChain reuse
// the existing heaps.
void releaseBuffers(QYDX12RenderTarget* target) {
    releaseInterface(target->colorBuffers[0]);
    releaseInterface(target->colorBuffers[1]);
    releaseInterface(target->msaaColorBuffer);
    releaseInterface(target->depthBuffer);
    releaseInterface(target->msaaDepthBuffer);
}

// Both descriptor heaps go; createHeaps remakes only those that are null.
void releaseHeaps(QYDX12RenderTarget* target) {
    releaseInterface(target->rtvHeap);
    releaseInterface(target->dsvHeap);
}

// An exclusive fullscreen swap chain leaves fullscreen before it goes, as the platform requires.
void releaseSwapChain(QYDX12RenderTarget* target) {
    // Nothing to do without a swap chain. fullscreenApplied is cleared only when the chain really
    // was fullscreen.
    if (target->swapChain == nullptr) return;
    BOOL fullscreen = FALSE;
    if (SUCCEEDED(target->swapChain->GetFullscreenState(&fullscreen, nullptr)) && fullscreen) {
        target->swapChain->SetFullscreenState(FALSE, nullptr);
        target->fullscreenApplied = 0;
    }
    releaseInterface(target->swapChain);
}

// Buffers first, then heaps, then the swap chain, so the back buffers fetched with GetBuffer are
// let go before their chain.
void releaseAll(QYDX12RenderTarget* target) {
    releaseBuffers(target);
    releaseHeaps(target);
    releaseSwapChain(target);
}

// A depth-only offscreen target counts as resident through depthBuffer alone; a multisampled
// buffer alone does not.
bool isResident(QYGraphicsResource* resource) {
    auto* target = reinterpret_cast<QYDX12RenderTarget*>(resource);
    return target->colorBuffers[0] != nullptr || target->depthBuffer != nullptr;
}

// Runs under the lock. Zeroing commitStamp defeats the skip test in QYDX12RenderTargetUpdate, so
// the next update rebuilds everything.
void discard(QYGraphicsResource* resource) {
    auto* target = reinterpret_cast<QYDX12RenderTarget*>(resource);
    const GPULockHold hold(target);
    releaseAll(target);
    resource->commitStamp = 0;
}

// One discard function serves both discardGPUData and evict. The local interface reference is
// released once it has been installed on the class.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->isResident = isResident;
    slots->discardGPUData = discard;
    slots->evict = discard;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Leaves the device's table first, so that no eviction pass reaches a half-finalized target.
void finalizeTarget(void* object) {
    auto* target = static_cast<QYDX12RenderTarget*>(object);
    // A target whose device is null was never tracked, so only its interfaces are released.
    if (target->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(target->base.base.device, resourceOf(target));
    releaseAll(target);
}

// Sets syncInterval and presentFlags; answers the swap-chain flags.
uint32_t applyPresentSettings(QYDX12RenderTarget* target) {
    // Tearing is used only when the device supports it and vertical sync is off. Example:
    // verticalSync 1 gives interval 1, no present flags and only ALLOW_MODE_SWITCH; verticalSync 0
    // without tearing support gives interval 0 and no flags. The answer feeds both
    // CreateSwapChainForHwnd and ResizeBuffers.
    if (QYGraphicsDeviceSupportsTearing(target->base.base.device) && target->base.verticalSync == 0) {
        target->syncInterval = 0;
        target->presentFlags = DXGI_PRESENT_ALLOW_TEARING;
        return DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH | DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    }
    target->syncInterval = target->base.verticalSync != 0 ? 1 : 0;
    target->presentFlags = 0;
    return DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
}

// An attachment code the table does not know falls back to R8G8B8A8_UNORM; code 2, for example,
// gives R16G16B16A16_FLOAT.
DXGI_FORMAT windowColorFormat(QYDX12RenderTarget* target) {
    const DXGI_FORMAT format = QYDX12AttachmentFormatForCode(target->base.colorFormat).resourceFormat;
    return format != DXGI_FORMAT_UNKNOWN ? format : DXGI_FORMAT_R8G8B8A8_UNORM;
}

// Creates only the heaps that are missing, so heaps survive buffer rebuilds. The RTV heap holds 2
// descriptors for a window, 6 for a cube and 1 otherwise; the DSV heap holds 6 for a cube and 1
// otherwise, a window included. Each increment size is stored only when its heap is made.
bool createHeaps(QYDX12RenderTarget* target) {
    ID3D12Device* device = d3dDeviceOf(target);
    if (target->rtvHeap == nullptr) {
        const uint32_t count = target->window != nullptr ? swapChainBufferCount
                               : isCube(target)          ? cubeFaces
                                                         : 1;
        const D3D12_DESCRIPTOR_HEAP_DESC desc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, count,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        const HRESULT result = device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&target->rtvHeap));
        if (FAILED(result)) {
            // The out pointer is nulled so that later null tests and releaseInterface see no heap.
            target->rtvHeap = nullptr;
            QYReport(QYReportLevelError, 4455, 0, "Failed to create an RTV descriptor heap. (error %lX)",
                     errorCode(result));
            return false;
        }
        target->rtvDescriptorSize = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    }
    if (target->dsvHeap == nullptr) {
        const D3D12_DESCRIPTOR_HEAP_DESC desc{D3D12_DESCRIPTOR_HEAP_TYPE_DSV, isCube(target) ? cubeFaces : 1,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        const HRESULT result = device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&target->dsvHeap));
        if (FAILED(result)) {
            target->dsvHeap = nullptr;
            QYReport(QYReportLevelError, 4456, 0, "Failed to create a DSV descriptor heap. (error %lX)",
                     errorCode(result));
            return false;
        }
        target->dsvDescriptorSize = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    }
    return true;
}

// Handle arithmetic is start plus increment times index, done in SIZE_T. Example: with an
// increment of 32, index 3 lands 96 bytes past the start.
D3D12_CPU_DESCRIPTOR_HANDLE descriptorAt(ID3D12DescriptorHeap* heap, uint32_t increment, uint32_t index) {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += SIZE_T{increment} * index;
    return handle;
}

// Every buffer of the target shares this shape: one mip level and, for a cube, six array layers.
// With a single mip, subresource index and array slice are equal, which is why passSlice can be
// handed straight to the resolve.
D3D12_RESOURCE_DESC textureDesc(QYDX12RenderTarget* target, DXGI_FORMAT format, uint32_t samples,
                                uint32_t quality, D3D12_RESOURCE_FLAGS flags) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = target->base.width;
    desc.Height = target->base.height;
    desc.DepthOrArraySize = static_cast<UINT16>(isCube(target) ? cubeFaces : 1);
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc = {samples, quality};
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    return desc;
}

// A committed buffer on the default heap; reports the code and message on failure.
bool createBuffer(QYDX12RenderTarget* target, const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES initial,
                  const D3D12_CLEAR_VALUE& clear, ID3D12Resource** out, uint32_t code, const char* message) {
    // A default heap with both node masks at 1, the single-adapter setting.
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    const HRESULT result = d3dDeviceOf(target)->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                                        initial, &clear, IID_PPV_ARGS(out));
    if (FAILED(result)) {
        *out = nullptr;
        QYReport(QYReportLevelError, code, 0, message, errorCode(result));
        return false;
    }
    return true;
}

// The view goes to descriptor slot slice. For a cube it is an array view covering just that one
// layer; otherwise it is a plain 2D view, and slice is 0. The format is the DXGI value stored in
// target->colorFormat.
void createColorView(QYDX12RenderTarget* target, ID3D12Resource* resource, bool multisampled,
                     uint32_t slice) {
    D3D12_RENDER_TARGET_VIEW_DESC view{};
    view.Format = static_cast<DXGI_FORMAT>(target->colorFormat);
    if (isCube(target)) {
        view.ViewDimension =
            multisampled ? D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        if (multisampled) {
            view.Texture2DMSArray = {slice, 1};
        } else {
            // Mip 0, first array slice slice, one slice, plane 0.
            view.Texture2DArray = {0, slice, 1, 0};
        }
    } else {
        view.ViewDimension = multisampled ? D3D12_RTV_DIMENSION_TEXTURE2DMS : D3D12_RTV_DIMENSION_TEXTURE2D;
    }
    d3dDeviceOf(target)->CreateRenderTargetView(
        resource, &view, descriptorAt(target->rtvHeap, target->rtvDescriptorSize, slice));
}

// Same layout as createColorView, writing into the DSV heap with the DXGI depth format that
// createDepth stored.
void createDepthView(QYDX12RenderTarget* target, ID3D12Resource* resource, bool multisampled,
                     uint32_t slice) {
    D3D12_DEPTH_STENCIL_VIEW_DESC view{};
    view.Format = static_cast<DXGI_FORMAT>(target->depthFormat);
    view.Flags = D3D12_DSV_FLAG_NONE;
    if (isCube(target)) {
        view.ViewDimension =
            multisampled ? D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY : D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
        if (multisampled) {
            view.Texture2DMSArray = {slice, 1};
        } else {
            view.Texture2DArray = {0, slice, 1};
        }
    } else {
        view.ViewDimension = multisampled ? D3D12_DSV_DIMENSION_TEXTURE2DMS : D3D12_DSV_DIMENSION_TEXTURE2D;
    }
    d3dDeviceOf(target)->CreateDepthStencilView(
        resource, &view, descriptorAt(target->dsvHeap, target->dsvDescriptorSize, slice));
}

// Makes an attachment texture show one of the target's buffers; textures of other back ends and
// the table's missing view formats are left alone.
void showInTexture(QYDX12RenderTarget* target, QYTexture* texture, DXGI_FORMAT viewFormat,
                   ID3D12Resource* resource) {
    if (texture == nullptr || viewFormat == DXGI_FORMAT_UNKNOWN || resource == nullptr ||
        !KZIsKindOfClass(texture, QYDX12TextureClass())) {
        return;
    }
    auto* dx12Texture = reinterpret_cast<QYDX12Texture*>(texture);
    // The texture is given the entry's view format, which can differ from the resource format; a
    // D32_FLOAT resource, for example, is read as R32_FLOAT.
    QYDX12TextureSetResource(dx12Texture, viewFormat, resource);
    QYTextureSetScale(texture, target->base.scale);
}

// colorFormat is taken from the chain's own description when GetDesc1 succeeds, and otherwise
// keeps its value. Views go into slots 0 and 1 only when single-sampled. With multisampling the
// back buffers serve only as resolve destinations, and slot 0 holds the multisampled view that
// createMultisampledColor writes.
bool createWindowBuffers(QYDX12RenderTarget* target) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    if (SUCCEEDED(target->swapChain->GetDesc1(&desc))) target->colorFormat = desc.Format;
    for (uint32_t index = 0; index < swapChainBufferCount; index++) {
        const HRESULT result =
            target->swapChain->GetBuffer(index, IID_PPV_ARGS(&target->colorBuffers[index]));
        if (FAILED(result)) {
            // A failure at index 1 leaves buffer 0 held; releaseBuffers frees it at the next
            // rebuild.
            target->colorBuffers[index] = nullptr;
            QYReport(QYReportLevelError, 4445, 0,
                     "Failed to retrieve a swap-chain color buffer %d. (error %lX)", static_cast<int>(index),
                     errorCode(result));
            return false;
        }
        if (target->sampleCount == 1) {
            d3dDeviceOf(target)->CreateRenderTargetView(
                target->colorBuffers[index], nullptr,
                descriptorAt(target->rtvHeap, target->rtvDescriptorSize, index));
        }
    }
    return true;
}

// The resource is made once, on the first slice; later slices only add a view and point the
// texture at it again. It starts in PIXEL_SHADER_RESOURCE, the state QYDX12RenderTargetBeginPass
// expects before a pass. The clear value repeats base.clearColor so that clears to that colour
// match it.
bool createOffscreenColor(QYDX12RenderTarget* target, uint32_t slice) {
    if (target->colorBuffers[0] == nullptr) {
        const D3D12_RESOURCE_DESC desc = textureDesc(target, static_cast<DXGI_FORMAT>(target->colorFormat), 1,
                                                     0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        D3D12_CLEAR_VALUE clear{};
        clear.Format = desc.Format;
        for (int i = 0; i < 4; i++)
            clear.Color[i] = target->base.clearColor[i];
        if (!createBuffer(target, desc, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, clear,
                          &target->colorBuffers[0], 4450, "Failed to create a color buffer. (error %lX)")) {
            return false;
        }
    }
    // With multisampling no view is made here, because this buffer is only the resolve
    // destination.
    if (target->sampleCount == 1) createColorView(target, target->colorBuffers[0], false, slice);
    showInTexture(target, target->base.colorTexture,
                  QYDX12AttachmentFormatForCode(target->base.colorFormat).textureFormat,
                  target->colorBuffers[0]);
    return true;
}

// Starts in RESOLVE_SOURCE, the before-state that BeginFrame and BeginPass give its first
// transition.
bool createMultisampledColor(QYDX12RenderTarget* target, uint32_t slice) {
    if (target->msaaColorBuffer == nullptr) {
        const D3D12_RESOURCE_DESC desc =
            textureDesc(target, static_cast<DXGI_FORMAT>(target->colorFormat), target->sampleCount,
                        target->sampleQuality, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        D3D12_CLEAR_VALUE clear{};
        clear.Format = desc.Format;
        for (int i = 0; i < 4; i++)
            clear.Color[i] = target->base.clearColor[i];
        if (!createBuffer(target, desc, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, clear, &target->msaaColorBuffer,
                          4451, "Failed to create a MSAA color buffer. (error %lX)")) {
            return false;
        }
    }
    createColorView(target, target->msaaColorBuffer, true, slice);
    return true;
}

// The entry comes from the combined depth and stencil code, and its resource format is stored for
// the views and the pass record. Example: depth code 4 with no stencil gives D32_FLOAT, shown to
// the depth texture as R32_FLOAT; the stencil view format is UNKNOWN, so the stencil texture is
// left alone.
bool createDepth(QYDX12RenderTarget* target, uint32_t slice) {
    const QYDX12AttachmentFormat entry = QYDX12AttachmentFormatForCode(
        QYDX12DepthEntryCode(target->base.depthFormat, target->base.stencilFormat));
    target->depthFormat = entry.resourceFormat;
    D3D12_CLEAR_VALUE clear{};
    clear.Format = entry.resourceFormat;
    clear.DepthStencil = {target->base.clearDepth, static_cast<UINT8>(target->base.clearStencil)};
    const bool multisampled = target->sampleCount > 1;
    // With no texture to show depth, one buffer at the target's sample count is made. It starts in
    // DEPTH_WRITE and stays there, since the passes transition depth only when hasDepthTextures
    // holds.
    if (!hasDepthTextures(target)) {
        if (target->depthBuffer == nullptr) {
            const D3D12_RESOURCE_DESC desc = textureDesc(target, entry.resourceFormat, target->sampleCount,
                                                         target->sampleQuality, depthOnlyFlags);
            if (!createBuffer(target, desc, D3D12_RESOURCE_STATE_DEPTH_WRITE, clear, &target->depthBuffer,
                              4452, "Failed to create a depth-stencil buffer. (error %lX)")) {
                return false;
            }
        }
        createDepthView(target, target->depthBuffer, multisampled, slice);
        return true;
    }
    // With textures attached, the readable buffer is always single-sample and starts
    // shader-readable. With multisampling, rendering goes to a separate buffer that starts in
    // RESOLVE_SOURCE.
    if (target->depthBuffer == nullptr) {
        const D3D12_RESOURCE_DESC desc =
            textureDesc(target, entry.resourceFormat, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        if (!createBuffer(target, desc, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, clear,
                          &target->depthBuffer, 4453,
                          "Failed to create an depth-stencil buffer. (error %lX)")) {
            return false;
        }
    }
    if (!multisampled) {
        createDepthView(target, target->depthBuffer, false, slice);
    } else {
        if (target->msaaDepthBuffer == nullptr) {
            const D3D12_RESOURCE_DESC desc = textureDesc(target, entry.resourceFormat, target->sampleCount,
                                                         target->sampleQuality, depthOnlyFlags);
            if (!createBuffer(target, desc, D3D12_RESOURCE_STATE_RESOLVE_SOURCE, clear,
                              &target->msaaDepthBuffer, 4454,
                              "Failed to create a MSAA depth-stencil buffer. (error %lX)")) {
                return false;
            }
        }
        createDepthView(target, target->msaaDepthBuffer, true, slice);
    }
    showInTexture(target, target->base.depthTexture, entry.textureFormat, target->depthBuffer);
    showInTexture(target, target->base.stencilTexture, entry.stencilFormat, target->depthBuffer);
    return true;
}

// Slice 0 settles the colour format and the sample count for every later slice. An offscreen
// target takes its format from the attachment code; when that yields no colour format, sample
// support is checked against the depth entry's format. A window target already holds the swap
// chain's format.
bool createBuffersForSlice(QYDX12RenderTarget* target, uint32_t slice) {
    if (slice == 0) {
        if (target->window == nullptr)
            target->colorFormat = QYDX12AttachmentFormatForCode(target->base.colorFormat).resourceFormat;
        DXGI_FORMAT queried = static_cast<DXGI_FORMAT>(target->colorFormat);
        if (queried == DXGI_FORMAT_UNKNOWN && target->window == nullptr)
            queried = QYDX12AttachmentFormatForCode(
                          QYDX12DepthEntryCode(target->base.depthFormat, target->base.stencilFormat))
                          .resourceFormat;
        QYDX12ChooseSampleCount(
            d3dDeviceOf(target), QYGraphicsDeviceSupportsMultisampling(target->base.base.device),
            target->base.multisampleLevel, queried, &target->sampleCount, &target->sampleQuality);
    }
    // An offscreen target without a colour texture gets no colour buffer at all, but may still get
    // depth.
    const bool hasColor = target->window != nullptr || target->base.colorTexture != nullptr;
    if (target->window != nullptr) {
        if (!createWindowBuffers(target)) return false;
    } else if (target->base.colorTexture != nullptr && target->colorFormat != DXGI_FORMAT_UNKNOWN) {
        if (!createOffscreenColor(target, slice)) return false;
    }
    // No multisampled colour is made when the format is unknown, so an offscreen depth-only target
    // never gets one.
    if (hasColor && target->sampleCount > 1 && target->colorFormat != DXGI_FORMAT_UNKNOWN) {
        if (!createMultisampledColor(target, slice)) return false;
    }
    if (hasDepthAttachment(target)) return createDepth(target, slice);
    return true;
}

// Heaps go too: one made while the target had no window holds too few descriptors for two buffers.
bool createSwapChain(QYDX12RenderTarget* target) {
    // The flip-model chain is always created single-sample ({1, 0}); multisampling goes through
    // msaaColorBuffer and a resolve into the back buffer.
    releaseAll(target);
    QYDX12GraphicsDevice* device = deviceOf(target);
    IDXGIFactory6* factory = QYDX12GraphicsDeviceGetDXGIFactory(device);
    ID3D12CommandQueue* queue = QYDX12GraphicsDeviceGetCommandQueue(device);
    if (factory == nullptr || queue == nullptr) return false;
    const uint32_t flags = applyPresentSettings(target);
    target->colorFormat = windowColorFormat(target);
    const DXGI_SWAP_CHAIN_DESC1 desc{target->base.width,
                                     target->base.height,
                                     static_cast<DXGI_FORMAT>(target->colorFormat),
                                     FALSE,
                                     {1, 0},
                                     DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                     swapChainBufferCount,
                                     DXGI_SCALING_STRETCH,
                                     DXGI_SWAP_EFFECT_FLIP_DISCARD,
                                     DXGI_ALPHA_MODE_UNSPECIFIED,
                                     flags};
    IDXGISwapChain1* swapChain1 = nullptr;
    HRESULT result =
        factory->CreateSwapChainForHwnd(queue, target->window, &desc, nullptr, nullptr, &swapChain1);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4440, 0, "Failed to create a swap chain. (error %lX)",
                 errorCode(result));
        return false;
    }
    // DXGI_MWA_NO_ALT_ENTER makes this code the only place fullscreen switches happen.
    result = factory->MakeWindowAssociation(target->window, DXGI_MWA_NO_ALT_ENTER);
    if (FAILED(result)) {
        swapChain1->Release();
        QYReport(QYReportLevelError, 4442, 0,
                 "Failed to disable implicit ALT+Enter for full-screen transitions. (error %lX)",
                 errorCode(result));
        return false;
    }
    result = swapChain1->QueryInterface(IID_PPV_ARGS(&target->swapChain));
    // The IDXGISwapChain1 reference is dropped whether or not the query succeeded; on success
    // target->swapChain holds its own.
    swapChain1->Release();
    if (FAILED(result)) {
        target->swapChain = nullptr;
        QYReport(QYReportLevelError, 4441, 0, "Failed to query the IDXGISwapChain3 interface. (error %lX)",
                 errorCode(result));
        return false;
    }
    // Only exclusive fullscreen is set at creation. With tearing support the borderless switch
    // waits for applyFullscreenChange at the next update. A failure sets fullscreenRefused, so the
    // request is not retried until it changes.
    if (target->fullscreenRequested && !QYGraphicsDeviceSupportsTearing(target->base.base.device)) {
        result = target->swapChain->SetFullscreenState(TRUE, nullptr);
        if (FAILED(result)) {
            QYReport(QYReportLevelError, 4444, 0,
                     "Failed to set the swap-chain's fullscreen state. (error %lX)", errorCode(result));
            target->fullscreenRefused = 1;
        } else {
            target->fullscreenApplied = target->fullscreenRequested;
        }
    }
    return createHeaps(target) && createBuffersForSlice(target, 0);
}

// ResizeBuffers fails while references to the back buffers are held, so the buffers are released
// first. The heaps stay, already sized for two buffers. Present settings and format are worked out
// again because vertical sync or the colour code may have changed.
bool resizeSwapChain(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame) {
    waitForRenderer(frame);
    releaseBuffers(target);
    const uint32_t flags = applyPresentSettings(target);
    target->colorFormat = windowColorFormat(target);
    const HRESULT result =
        target->swapChain->ResizeBuffers(swapChainBufferCount, target->base.width, target->base.height,
                                         static_cast<DXGI_FORMAT>(target->colorFormat), flags);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4446, 0, "Failed to resize the D3D swap chain buffers. (error %lX)",
                 errorCode(result));
        return false;
    }
    return createHeaps(target) && createBuffersForSlice(target, 0);
}

// The wait happens only when buffers exist that may be in use. Heaps are rebuilt too, since their
// size depends on whether the target is a cube. The loop stops at the first slice that fails.
bool buildOffscreen(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame) {
    if (isResident(resourceOf(target))) waitForRenderer(frame);
    releaseBuffers(target);
    releaseHeaps(target);
    if (!createHeaps(target)) return false;
    const uint32_t slices = isCube(target) ? cubeFaces : 1;
    for (uint32_t slice = 0; slice < slices; slice++) {
        if (!createBuffersForSlice(target, slice)) return false;
    }
    return true;
}

// The output rectangle of the window: its swap chain's output, else the primary display's current
// mode. False when neither is known.
bool outputRectangle(QYDX12RenderTarget* target, RECT* rectangle) {
    IDXGIOutput* output = nullptr;
    if (SUCCEEDED(target->swapChain->GetContainingOutput(&output))) {
        DXGI_OUTPUT_DESC desc{};
        const HRESULT described = output->GetDesc(&desc);
        output->Release();
        if (SUCCEEDED(described)) {
            *rectangle = desc.DesktopCoordinates;
            return true;
        }
    }
    // With a null device name, EnumDisplaySettingsW reads the current display's mode. Example: a
    // 1920 by 1080 mode at (0, 0) gives {0, 0, 1920, 1080}.
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return false;
    *rectangle =
        RECT{mode.dmPosition.x, mode.dmPosition.y, mode.dmPosition.x + static_cast<LONG>(mode.dmPelsWidth),
             mode.dmPosition.y + static_cast<LONG>(mode.dmPelsHeight)};
    return true;
}

bool enterBorderless(QYDX12RenderTarget* target) {
    HWND window = target->window;
    // Clearing the last error first tells a style of 0 apart from a failed call; the same test
    // guards the style change below.
    SetLastError(0);
    const auto style = static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE));
    if (style == 0 && GetLastError() != 0) return false;
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return false;
    RECT output{};
    if (!outputRectangle(target, &output)) return false;
    // Saving happens only after every query succeeded, so a failed attempt keeps the rectangle and
    // style from the last successful entry.
    target->savedStyle = style;
    target->savedRect[0] = rect.left;
    target->savedRect[1] = rect.top;
    target->savedRect[2] = rect.right;
    target->savedRect[3] = rect.bottom;
    SetLastError(0);
    if (SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style & ~framedStyleBits)) == 0 &&
        GetLastError() != 0) {
        return false;
    }
    if (!SetWindowPos(window, target->topmost ? HWND_TOPMOST : HWND_TOP, output.left, output.top,
                      output.right - output.left, output.bottom - output.top,
                      SWP_FRAMECHANGED | SWP_NOACTIVATE)) {
        // On failure the original style is put back, so the window is not left without its frame.
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
        return false;
    }
    ShowWindow(window, SW_MAXIMIZE);
    return true;
}

// The normal state comes back before the saved rectangle is placed, so that leaving the maximised
// state cannot move the window again afterwards.
void leaveBorderless(QYDX12RenderTarget* target) {
    HWND window = target->window;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(target->savedStyle));
    ShowWindow(window, SW_SHOWNORMAL);
    // HWND_NOTOPMOST drops a topmost setting made on entry. Sizes come from the saved corners:
    // {100, 50, 900, 650} gives an 800 by 600 window at (100, 50).
    SetWindowPos(window, HWND_NOTOPMOST, target->savedRect[0], target->savedRect[1],
                 target->savedRect[2] - target->savedRect[0], target->savedRect[3] - target->savedRect[1],
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

bool applyExclusive(QYDX12RenderTarget* target) {
    BOOL current = FALSE;
    HRESULT result = target->swapChain->GetFullscreenState(&current, nullptr);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4443, 0,
                 "Failed to retrieve the swap-chain's fullscreen state. (error %lX)", errorCode(result));
        return false;
    }
    // Already in the requested state: no call, counted as done.
    if ((current != FALSE) == (target->fullscreenRequested != 0)) return true;
    result = target->swapChain->SetFullscreenState(target->fullscreenRequested ? TRUE : FALSE, nullptr);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4444, 0, "Failed to set the swap-chain's fullscreen state. (error %lX)",
                 errorCode(result));
        return false;
    }
    return true;
}

// A change that failed is not tried again at every frame (each try waits for the renderer and
// reports): only a new request tries again.
void applyFullscreenChange(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame) {
    // Does nothing until a swap chain exists. With tearing support, a request made before creation
    // therefore takes effect at the first update after the chain is built.
    if (target->window == nullptr || target->swapChain == nullptr ||
        target->fullscreenRequested == target->fullscreenApplied || target->fullscreenRefused) {
        return;
    }
    waitForRenderer(frame);
    bool done;
    // With tearing support fullscreen is a borderless window over the output. Without it, the swap
    // chain's exclusive state is used. Leaving borderless cannot fail.
    if (QYGraphicsDeviceSupportsTearing(target->base.base.device)) {
        if (target->fullscreenRequested) {
            done = enterBorderless(target);
        } else {
            leaveBorderless(target);
            done = true;
        }
    } else {
        done = applyExclusive(target);
    }
    if (done) {
        target->fullscreenApplied = target->fullscreenRequested;
    } else {
        target->fullscreenRefused = 1;
    }
}

} // namespace

// Each entry holds three formats: the resource, the view that shows depth or colour, and the view
// that shows stencil. Codes 6 and 7 are the combined entries that QYDX12DepthEntryCode produces.
// Any other code answers three UNKNOWN formats; windowColorFormat then falls back, and
// showInTexture skips the texture.
QYDX12AttachmentFormat QYDX12AttachmentFormatForCode(uint32_t code) {
    switch (code) {
    case 1:
        return {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN};
    case 2:
        return {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 3:
        return {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_UNKNOWN};
    case 4:
        return {DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 5:
        return {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_X24_TYPELESS_G8_UINT};
    case 6:
        // The depth is read through the format that shows its 24 bits: the typeless pair the table
        // names cannot be a view format.
        return {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
                DXGI_FORMAT_X24_TYPELESS_G8_UINT};
    case 7:
        return {DXGI_FORMAT_D32_FLOAT_S8X24_UINT, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
                DXGI_FORMAT_X32_TYPELESS_G8X24_UINT};
    default:
        return {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};
    }
}

// When one side is None, the other side's code is used as it is. With both present, a depth of
// QYAttachmentFormatDepth24Stencil8 gives 6 and any other depth gives 7.
uint32_t QYDX12DepthEntryCode(uint32_t depthCode, uint32_t stencilCode) {
    if (stencilCode == QYAttachmentFormatNone) return depthCode;
    if (depthCode == QYAttachmentFormatNone) return stencilCode;
    return depthCode == QYAttachmentFormatDepth24Stencil8 ? 6 : 7;
}

// A successful query with no quality levels means the count is not supported: it halves like a
// failed one, so the quality never becomes 0 - 1.
void QYDX12ChooseSampleCount(ID3D12Device* device, bool multisampling, uint32_t level, DXGI_FORMAT format,
                             uint32_t* outCount, uint32_t* outQuality) {
    uint32_t count = 1;
    uint32_t quality = 0;
    // Levels 1 to 3 first ask for 2, 4 or 8 samples, then halve down to 2. Other levels, disabled
    // multisampling or a null device give 1 sample at quality 0. Example: level 3 with no support
    // at 8 and three quality levels at 4 gives count 4, quality 2, the highest level available.
    if (multisampling && device != nullptr && level >= 1 && level <= 3) {
        for (uint32_t asked = 1u << level; asked >= 2; asked /= 2) {
            D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS data{};
            data.Format = format;
            data.SampleCount = asked;
            data.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
            if (SUCCEEDED(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &data,
                                                      sizeof data)) &&
                data.NumQualityLevels > 0) {
                count = asked;
                quality = data.NumQualityLevels - 1;
                break;
            }
        }
    }
    if (outCount != nullptr) *outCount = count;
    if (outQuality != nullptr) *outQuality = quality;
}

KZClass* QYDX12RenderTargetClass() {
    // Installs finalizeTarget as the finalizer and installInterfaces for the resource interface.
    static const KZClassDefinition definition{
        "QYDX12RenderTarget", QYRenderTargetClass, sizeof(QYDX12RenderTarget), KZClassNoSubclasses, nullptr,
        finalizeTarget,       installInterfaces};
    return KZGetLazyClass(&targetClass, definition);
}

QYDX12RenderTarget* QYDX12RenderTargetInit(void* object, QYDX12GraphicsDevice* device) {
    auto* target = reinterpret_cast<QYDX12RenderTarget*>(QYRenderTargetInit(object, &device->base));
    if (target == nullptr) return nullptr;
    // A target that has never been updated still fills single-sample pass records.
    target->sampleCount = 1;
    return target;
}

void* QYDX12GraphicsDeviceNewRenderTarget(QYGraphicsDevice* device) {
    return QYDX12RenderTargetInit(KZAlloc(QYDX12RenderTargetClass(), 0),
                                  reinterpret_cast<QYDX12GraphicsDevice*>(device));
}

void QYDX12RenderTargetSetWindow(void* object, HWND window) {
    QYDX12RenderTarget* target = asDX12Target(object);
    if (target == nullptr) return;
    // What was built for another window, or for none, goes; the next update builds for this one. A
    // target with nothing built takes no lock: its owner may be setting it up under its write lock.
    // A new window is not in fullscreen yet, whatever the previous one was.
    if (target->window != window) {
        if (target->swapChain != nullptr || target->rtvHeap != nullptr || target->dsvHeap != nullptr ||
            isResident(resourceOf(target))) {
            const GPULockHold hold(target);
            releaseAll(target);
            resourceOf(target)->commitStamp = 0;
        }
        target->fullscreenApplied = 0;
        target->fullscreenRefused = 0;
    }
    target->window = window;
}

void QYDX12RenderTargetSetFullscreen(void* object, bool fullscreen, bool topmost) {
    QYDX12RenderTarget* target = asDX12Target(object);
    if (target == nullptr) return;
    // Only a changed request clears an earlier refusal; repeating the same request keeps it
    // refused. topmost takes effect at the next enterBorderless.
    if (target->fullscreenRequested != (fullscreen ? 1 : 0)) target->fullscreenRefused = 0;
    target->fullscreenRequested = fullscreen ? 1 : 0;
    target->topmost = topmost ? 1 : 0;
}

bool QYDX12RenderTargetIsFullscreen(void* object) {
    QYDX12RenderTarget* target = asDX12Target(object);
    // Answers the request, not whether fullscreen was actually applied.
    return target != nullptr && target->fullscreenRequested != 0;
}

void QYDX12InstallRenderTargetServices() {
    // Registers the class getter and the three window entry points with the graphics services.
    QYSetDX12RenderTargetServices(QYDX12RenderTargetClass, QYDX12RenderTargetSetWindow,
                                  QYDX12RenderTargetSetFullscreen, QYDX12RenderTargetIsFullscreen);
}

bool QYDX12RenderTargetUpdate(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame) {
    KZ_REQUIRE(target != NULL);
    // The fullscreen switch runs before the lock is taken, and may wait for the renderer.
    applyFullscreenChange(target, frame);
    QYGraphicsResource* resource = resourceOf(target);
    const GPULockHold hold(target);
    // A zero commitStamp always forces a build. Example: updateStamp 5 with commitStamp 5 skips;
    // once updateStamp moves to 6, the target rebuilds and commits 6. When skipping, a window
    // target reports success only if its swap chain exists.
    if (resource->commitStamp >= resource->updateStamp && resource->commitStamp != 0) {
        return target->window == nullptr || target->swapChain != nullptr;
    }
    // Returns without stamping, so an empty size is checked again at every call.
    if (target->base.width == 0 || target->base.height == 0) return false;
    bool built;
    if (target->window == nullptr) {
        built = buildOffscreen(target, frame);
    } else if (target->swapChain != nullptr) {
        built = resizeSwapChain(target, frame);
    } else {
        built = createSwapChain(target);
    }
    // Stamped even when the build failed, so a failed build is not retried until updateStamp moves
    // again.
    resource->commitStamp = resource->updateStamp;
    return built;
}

void QYDX12RenderTargetFillPass(QYDX12RenderTarget* target, uint32_t slice, QYDX12PassRecord* pass) {
    KZ_REQUIRE(target != NULL && pass != NULL);
    *pass = QYDX12PassRecord{};
    pass->sampleCount = target->sampleCount;
    pass->sampleQuality = target->sampleQuality;
    pass->colorFormat = target->colorFormat;
    pass->depthFormat = target->depthFormat;
    const bool window = target->window != nullptr;
    // The modulo keeps the index within the two back buffers.
    ID3D12Resource* color = target->colorBuffers[window ? target->backBufferIndex % swapChainBufferCount : 0];
    if (target->sampleCount > 1 && target->msaaColorBuffer != nullptr) {
        pass->colorResource = target->msaaColorBuffer;
        pass->colorResolveTarget = color;
    } else {
        pass->colorResource = color;
    }
    if (pass->colorResource != nullptr && target->rtvHeap != nullptr) {
        uint32_t index = slice;
        // A single-sample window uses the back buffer's own slot; a multisampled window renders
        // through slot 0, where the multisampled view lives.
        if (window) index = target->sampleCount > 1 ? 0 : target->backBufferIndex;
        pass->rtvDescriptor = descriptorAt(target->rtvHeap, target->rtvDescriptorSize, index);
    }
    // A multisampled depth buffer exists only when depth textures are attached; otherwise the lone
    // depthBuffer is rendered to directly.
    if (target->msaaDepthBuffer != nullptr) {
        pass->depthResource = target->msaaDepthBuffer;
        pass->depthResolveTarget = target->depthBuffer;
    } else {
        pass->depthResource = target->depthBuffer;
    }
    if (pass->depthResource != nullptr && target->dsvHeap != nullptr)
        pass->dsvDescriptor = descriptorAt(target->dsvHeap, target->dsvDescriptorSize, slice);
}

bool QYDX12RenderTargetBeginFrame(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                                  QYDX12PassRecord* pass) {
    KZ_REQUIRE(target != NULL && pass != NULL);
    // Marks use with the frame's serial, or 0 without a frame, before anything can fail.
    QYGraphicsResourceMarkUsed(resourceOf(target), frame != nullptr ? frame->frameSerial : 0);
    if (!QYDX12RenderTargetUpdate(target, frame) || target->swapChain == nullptr) return false;
    target->backBufferIndex = target->swapChain->GetCurrentBackBufferIndex();
    // Refuses an index beyond the two buffers, or a back buffer that was never fetched.
    if (target->backBufferIndex >= swapChainBufferCount ||
        target->colorBuffers[target->backBufferIndex] == nullptr)
        return false;
    QYDX12RenderTargetFillPass(target, 0, pass);
    QYDX12CommandEncoder* encoder = encoderOf(frame);
    // The back buffer leaves PRESENT either to receive the resolve or to be rendered to directly;
    // EndFrame performs the reverse transitions.
    if (pass->colorResolveTarget != nullptr) {
        transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
                   D3D12_RESOURCE_STATE_RENDER_TARGET);
        transition(encoder, pass->colorResolveTarget, D3D12_RESOURCE_STATE_PRESENT,
                   D3D12_RESOURCE_STATE_RESOLVE_DEST);
    } else {
        transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_PRESENT,
                   D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
    // Depth is retained but not transitioned at frame level.
    if (encoder != nullptr) QYDX12CommandEncoderRetainResource(encoder, pass->depthResource);
    return true;
}

bool QYDX12RenderTargetBeginPass(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                                 uint32_t slice, QYDX12PassRecord* pass) {
    KZ_REQUIRE(target != NULL && pass != NULL);
    QYGraphicsResourceMarkUsed(resourceOf(target), frame != nullptr ? frame->frameSerial : 0);
    // A window target gets no update and no transitions here, since BeginFrame did both; only the
    // descriptors for the slice are refilled.
    if (target->window != nullptr) {
        QYDX12RenderTargetFillPass(target, slice, pass);
        return pass->colorResource != nullptr;
    }
    if (!QYDX12RenderTargetUpdate(target, frame)) return false;
    // Cube slices run from 0 to 5; any other offscreen target accepts only slice 0.
    if (slice >= (isCube(target) ? cubeFaces : 1)) return false;
    QYDX12RenderTargetFillPass(target, slice, pass);
    // Kept so that EndPass resolves into the same face.
    target->passSlice = slice;
    QYDX12CommandEncoder* encoder = encoderOf(frame);
    // Colour leaves the shader-readable state it was created in, and that EndPass restores.
    if (target->base.colorTexture != nullptr && target->colorBuffers[0] != nullptr) {
        if (pass->colorResolveTarget != nullptr) {
            transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
                       D3D12_RESOURCE_STATE_RENDER_TARGET);
            transition(encoder, pass->colorResolveTarget, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                       D3D12_RESOURCE_STATE_RESOLVE_DEST);
        } else {
            transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                       D3D12_RESOURCE_STATE_RENDER_TARGET);
        }
    }
    // A multisampled depth attachment is not resolved, so its single-sample buffer stays readable.
    if (hasDepthTextures(target) && target->depthBuffer != nullptr) {
        if (pass->depthResolveTarget != nullptr) {
            transition(encoder, pass->depthResource, D3D12_RESOURCE_STATE_RESOLVE_SOURCE,
                       D3D12_RESOURCE_STATE_DEPTH_WRITE);
        } else {
            transition(encoder, pass->depthResource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                       D3D12_RESOURCE_STATE_DEPTH_WRITE);
        }
    }
    if (encoder != nullptr) QYDX12CommandEncoderRetainResource(encoder, pass->depthResource);
    // A depth-only offscreen pass counts as usable.
    return pass->colorResource != nullptr || pass->depthResource != nullptr;
}

void QYDX12RenderTargetEndPass(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                               const QYDX12PassRecord* pass) {
    KZ_REQUIRE(target != NULL && pass != NULL);
    // Window targets are finished by QYDX12RenderTargetEndFrame.
    if (target->window != nullptr) return;
    QYDX12CommandEncoder* encoder = encoderOf(frame);
    if (target->base.colorTexture != nullptr && pass->colorResource != nullptr) {
        if (pass->colorResolveTarget != nullptr) {
            transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                       D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
            // Each cube face is its own subresource (one level per face).
            resolve(encoder, pass->colorResolveTarget, target->passSlice, pass->colorResource,
                    pass->colorFormat);
            transition(encoder, pass->colorResolveTarget, D3D12_RESOURCE_STATE_RESOLVE_DEST,
                       D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        } else {
            transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                       D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        }
    }
    if (hasDepthTextures(target) && pass->depthResource != nullptr) {
        if (pass->depthResolveTarget != nullptr) {
            transition(encoder, pass->depthResource, D3D12_RESOURCE_STATE_DEPTH_WRITE,
                       D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
            // Warns once per target, not at every pass.
            if (!target->depthResolveWarned) {
                target->depthResolveWarned = true;
                QYReport(QYReportLevelWarning, depthResolveWarning, 0,
                         "Multisampled depth attachments are not resolved; the depth texture keeps its "
                         "single-sample contents.");
            }
        } else {
            transition(encoder, pass->depthResource, D3D12_RESOURCE_STATE_DEPTH_WRITE,
                       D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        }
    }
}

void QYDX12RenderTargetEndFrame(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                                const QYDX12PassRecord* pass) {
    KZ_REQUIRE(target != NULL && pass != NULL);
    // Only window targets with a colour resource present anything.
    if (target->window == nullptr || pass->colorResource == nullptr) return;
    QYDX12CommandEncoder* encoder = encoderOf(frame);
    if (pass->colorResolveTarget != nullptr) {
        transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                   D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        // Subresource 0, since a window target is never a cube.
        resolve(encoder, pass->colorResolveTarget, 0, pass->colorResource, pass->colorFormat);
        // The back buffer must end in PRESENT for QYDX12RenderTargetPresent.
        transition(encoder, pass->colorResolveTarget, D3D12_RESOURCE_STATE_RESOLVE_DEST,
                   D3D12_RESOURCE_STATE_PRESENT);
    } else {
        transition(encoder, pass->colorResource, D3D12_RESOURCE_STATE_RENDER_TARGET,
                   D3D12_RESOURCE_STATE_PRESENT);
    }
}

void QYDX12RenderTargetPresent(QYDX12RenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    if (target->swapChain == nullptr) return;
    // No dirty rectangles or scroll: the whole buffer is presented.
    const DXGI_PRESENT_PARAMETERS parameters{0, nullptr, nullptr, nullptr};
    const HRESULT result =
        target->swapChain->Present1(target->syncInterval, target->presentFlags, &parameters);
    // The removal reason is only reported; the target is kept as it is.
    if (result == DXGI_ERROR_DEVICE_REMOVED) {
        ID3D12Device* device = d3dDeviceOf(target);
        const HRESULT reason = device != nullptr ? device->GetDeviceRemovedReason() : S_OK;
        QYReport(QYReportLevelError, 4447, 0,
                 "The D3D device was removed when presenting a frame. (error %lX, reason %lX)",
                 errorCode(result), errorCode(reason));
    } else if (FAILED(result)) {
        QYReport(QYReportLevelError, 4448, 0, "Failed to present a frame. (error %lX)", errorCode(result));
    }
}

bool QYDX12RenderTargetAcquireBuffers(QYDX12RenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    // Only the two back-buffer references are released and fetched again; their views are
    // rewritten into the same heap slots, and heaps are created only if missing.
    if (target->swapChain == nullptr) return false;
    const GPULockHold hold(target);
    releaseInterface(target->colorBuffers[0]);
    releaseInterface(target->colorBuffers[1]);
    return createHeaps(target) && createWindowBuffers(target);
}

void QYDX12RenderTargetRefreshBackBufferIndex(QYDX12RenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    if (target->swapChain != nullptr)
        target->backBufferIndex = target->swapChain->GetCurrentBackBufferIndex();
}

// Resizes to the given size, not the base size, and keeps the current colour format. It releases
// every buffer, multisampled and depth included, and fetches none;
// QYDX12RenderTargetAcquireBuffers fetches the back buffers again.
bool QYDX12RenderTargetResizeSwapChain(QYDX12RenderTarget* target, uint32_t width, uint32_t height) {
    KZ_REQUIRE(target != NULL);
    if (target->swapChain == nullptr) return false;
    const GPULockHold hold(target);
    releaseBuffers(target);
    const uint32_t flags = applyPresentSettings(target);
    const HRESULT result = target->swapChain->ResizeBuffers(
        swapChainBufferCount, width, height, static_cast<DXGI_FORMAT>(target->colorFormat), flags);
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4446, 0, "Failed to resize the D3D swap chain buffers. (error %lX)",
                 errorCode(result));
        return false;
    }
    return true;
}

bool QYDX12RenderTargetTestPresent(QYDX12RenderTarget* target) {
    KZ_REQUIRE(target != NULL);
    // DXGI_PRESENT_TEST presents nothing. Only S_OK counts, so a success status such as
    // DXGI_STATUS_OCCLUDED answers false.
    return target->swapChain != nullptr &&
           target->swapChain->Present1(target->syncInterval, DXGI_PRESENT_TEST, nullptr) == S_OK;
}
