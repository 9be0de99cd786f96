// The Direct3D 12 render target: a window's two-buffer flip-discard swap chain with an optional
// multisampled colour buffer and a depth buffer, or an offscreen target whose buffers its textures
// show, optionally multisampled and six-faced. The renderer drives it at frame and pass boundaries.
#pragma once

#include "platform/graphics/QYRenderTarget.h"
#include "sys/d3d12/D3D12.h"
#include "sys/d3d12/DXGI.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;
struct QYDX12PassRecord;
struct QYDX12RenderCommandEncoder;
struct QYRenderer;

struct QYDX12RenderTarget {
    QYRenderTarget base;
    HWND window; // none for an offscreen target
    IDXGISwapChain3* swapChain;
    uint32_t syncInterval; // 0 or 1
    uint32_t presentFlags; // 0 or DXGI_PRESENT_ALLOW_TEARING
    uint32_t backBufferIndex;
    uint32_t sampleCount; // 1, 2, 4 or 8
    uint32_t sampleQuality;
    ID3D12Resource* colorBuffers[2]; // the swap chain's buffers, or the offscreen colour buffer in 0
    ID3D12Resource* msaaColorBuffer;
    ID3D12Resource* depthBuffer;
    ID3D12Resource* msaaDepthBuffer;
    ID3D12DescriptorHeap* rtvHeap;
    ID3D12DescriptorHeap* dsvHeap;
    uint32_t colorFormat; // DXGI formats in use
    uint32_t depthFormat;
    uint32_t rtvDescriptorSize;
    uint32_t dsvDescriptorSize;
    uint8_t fullscreenRequested;
    uint8_t fullscreenApplied;
    uint8_t topmost;
    uint32_t savedStyle;       // kept while borderless fullscreen is on
    int32_t savedRect[4];      // left, top, right, bottom
    uint8_t fullscreenRefused; // the last change of the request failed: not tried until it changes
    uint32_t passSlice;        // the offscreen slice of the open pass, whose subresource is resolved
    bool depthResolveWarned;   // the skipped multisampled depth resolve was reported once
};

// What the target needs of the renderer's frame: the renderer fills one, so the target never
// reads the renderer's own fields.
struct QYDX12RenderTargetFrame {
    QYRenderer* renderer;                // its waitUntilIdle slot runs before buffers are rebuilt
    QYDX12RenderCommandEncoder* encoder; // records the transitions and resolves; keeps the depth buffer
    uint64_t frameSerial;                // the frame's residency-token serial
};

// One row of the attachment-code table: resource format, texture view format, stencil view format
// (DXGI_FORMAT_UNKNOWN where the table has none).
struct QYDX12AttachmentFormat {
    DXGI_FORMAT resourceFormat;
    DXGI_FORMAT textureFormat;
    DXGI_FORMAT stencilFormat;
};

// The row of an attachment code 1-7; code 0 and unknown codes answer an all-unknown row.
QYDX12AttachmentFormat QYDX12AttachmentFormatForCode(uint32_t code);
// The depth entry's code: the depth code alone, 6 for depth 3 with stencil, 7 for another depth
// with stencil, the stencil code alone; 0 for neither.
uint32_t QYDX12DepthEntryCode(uint32_t depthCode, uint32_t stencilCode);
// The sample count and quality for a multisample level: 2, 4 or 8 asked for levels 1-3, halving
// while the device answers no quality levels for the count; 1 and 0 without multisampling.
void QYDX12ChooseSampleCount(ID3D12Device* device, bool multisampling, uint32_t level, DXGI_FORMAT format,
                             uint32_t* outCount, uint32_t* outQuality);

// "QYDX12RenderTarget": sealed, on QYRenderTarget; is-resident, discard and evict.
KZClass* QYDX12RenderTargetClass();
// The base target init.
QYDX12RenderTarget* QYDX12RenderTargetInit(void* target, QYDX12GraphicsDevice* device);
// The device's newRenderTarget: a new target (+1).
void* QYDX12GraphicsDeviceNewRenderTarget(QYGraphicsDevice* device);

// The window controller's calls; none is ignored (IsFullscreen answers false).
void QYDX12RenderTargetSetWindow(void* target, HWND window);
// Stores the request; it takes effect at the next update.
void QYDX12RenderTargetSetFullscreen(void* target, bool fullscreen, bool topmost);
bool QYDX12RenderTargetIsFullscreen(void* target);
// Installs the four calls above into the platform layer's graphics seam.
void QYDX12InstallRenderTargetServices();

// Update before use: applies a pending fullscreen change and builds what is missing or stale
// (after the renderer is idle). False for a zero-sized target or when nothing can be built.
bool QYDX12RenderTargetUpdate(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame);
// Fills the pass record of a slice from the buffers that exist.
void QYDX12RenderTargetFillPass(QYDX12RenderTarget* target, uint32_t slice, QYDX12PassRecord* pass);

// Window target at frame begin: update, current back buffer, pass record of slice 0 and the
// transitions into rendering. False makes the frame fail.
bool QYDX12RenderTargetBeginFrame(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                                  QYDX12PassRecord* pass);
// A window target refills the record; an offscreen one updates and moves its buffers into
// rendering.
bool QYDX12RenderTargetBeginPass(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                                 uint32_t slice, QYDX12PassRecord* pass);
// Offscreen: resolves and returns the buffers to the pixel-shader-resource state. Window: nothing.
void QYDX12RenderTargetEndPass(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                               const QYDX12PassRecord* pass);
// Window: resolves into the back buffer and moves it to the present state.
void QYDX12RenderTargetEndFrame(QYDX12RenderTarget* target, const QYDX12RenderTargetFrame* frame,
                                const QYDX12PassRecord* pass);
// Present1 with the present settings; nothing without a swap chain. E4447 or E4448 on failure.
void QYDX12RenderTargetPresent(QYDX12RenderTarget* target);

// Offered and not used by this system: the swap chain's buffers again, the current back-buffer
// index, a resize of the swap chain alone, and a test presentation (true when a frame could be
// shown).
bool QYDX12RenderTargetAcquireBuffers(QYDX12RenderTarget* target);
void QYDX12RenderTargetRefreshBackBufferIndex(QYDX12RenderTarget* target);
bool QYDX12RenderTargetResizeSwapChain(QYDX12RenderTarget* target, uint32_t width, uint32_t height);
bool QYDX12RenderTargetTestPresent(QYDX12RenderTarget* target);
