// Direct3D 12 command encoders: one allocator, one direct list, a fence and its event, and the
// resources the recorded commands use, kept alive until the GPU is done with them. The device owns
// three blit encoders; each renderer owns two render encoders with per-frame constant buffers and
// shader-visible descriptor heaps.
#pragma once

#include "runtime/KZGenericArray.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;

constexpr uint32_t QYDX12MaxCBVSRVHeapsPerFrame = 64;
constexpr uint32_t QYDX12MaxConstantBuffersPerFrame = 16;
constexpr uint32_t QYDX12DescriptorsPerHeap = 4096;
constexpr uint64_t QYDX12ConstantBufferSize = 0x400000;
constexpr int64_t QYDX12RetainedResourcesReserve = 256;

// The encoder's cycle; only compare-and-swap moves it.
enum QYDX12CommandEncoderState : uint32_t {
    QYDX12CommandEncoderIdle = 0,
    QYDX12CommandEncoderRecording = 1,
    QYDX12CommandEncoderClosed = 2,
    QYDX12CommandEncoderExecuted = 3,
    QYDX12CommandEncoderSignalled = 4,
};

// Pass descriptor flags (read as 16 bits).
enum : uint16_t {
    QYDX12PassClearColor = 0x1,
    QYDX12PassClearDepth = 0x10,
    QYDX12PassClearStencil = 0x100,
};

struct QYDX12CommandEncoder {
    KZObject header;
    QYDX12GraphicsDevice* device; // not retained
    ID3D12CommandAllocator* commandAllocator;
    ID3D12GraphicsCommandList* commandList;
    ID3D12Fence* fence;
    HANDLE fenceEvent; // auto-reset
    uint64_t fenceValue;
    uint32_t state;                   // QYDX12CommandEncoderState
    KZGenericArray retainedResources; // of ID3D12Resource*, one reference each
    // Other objects the recorded commands use (pipeline states, root signatures), one reference each.
    KZGenericArray retainedObjects; // of IUnknown*
};

struct QYDX12BlitCommandEncoder {
    QYDX12CommandEncoder base;
};

struct QYDX12ConstantBuffer {
    ID3D12Resource* resource; // upload heap, mapped for the encoder's life
    void* mapped;
};

struct QYDX12RenderCommandEncoder {
    QYDX12CommandEncoder base;
    ID3D12DescriptorHeap* descriptorHeaps[QYDX12MaxCBVSRVHeapsPerFrame];
    QYDX12ConstantBuffer constantBuffers[QYDX12MaxConstantBuffersPerFrame];
};

// A render pass's clear request: flags, colour, depth and the stencil value (low 8 bits).
struct QYDX12PassDescriptor {
    uint16_t flags;
    float clearColor[4];
    float clearDepth;
    uint32_t clearStencil;
};

// The render target's record of a pass (filled by the render target for the renderer).
struct QYDX12PassRecord {
    ID3D12Resource* colorResource;
    ID3D12Resource* colorResolveTarget; // none without multisampling
    ID3D12Resource* depthResource;
    ID3D12Resource* depthResolveTarget;
    D3D12_CPU_DESCRIPTOR_HANDLE rtvDescriptor;
    D3D12_CPU_DESCRIPTOR_HANDLE dsvDescriptor;
    uint32_t colorFormat; // DXGI formats
    uint32_t depthFormat;
    uint32_t sampleCount;
    uint32_t sampleQuality;
};

// One of a vertex or index buffer's two GPU slots.
struct QYDX12IndexBufferSlot {
    ID3D12Resource* resource;
    uint64_t allocatedSize;
    D3D12_INDEX_BUFFER_VIEW view;
};
struct QYDX12VertexBufferSlot {
    ID3D12Resource* resource;
    uint64_t allocatedSize;
    D3D12_VERTEX_BUFFER_VIEW view;
};

KZClass* QYDX12CommandEncoderClass();
KZClass* QYDX12BlitCommandEncoderClass();
KZClass* QYDX12RenderCommandEncoderClass();

// The encoder (on KZAlloc of one of the three classes) or none, the half-built one released; E4420,
// E4422, E4423, E4428 or E4431 name the creation that failed.
QYDX12CommandEncoder* QYDX12CommandEncoderInit(void* encoder, QYDX12GraphicsDevice* device);
QYDX12BlitCommandEncoder* QYDX12BlitCommandEncoderInit(void* encoder, QYDX12GraphicsDevice* device);
QYDX12RenderCommandEncoder* QYDX12RenderCommandEncoderInit(void* encoder, QYDX12GraphicsDevice* device);

// Idle -> recording, releasing the resources of the last submission and resetting allocator and
// list. On an encoder that is not idle it finishes it instead and answers false.
bool QYDX12CommandEncoderBegin(QYDX12CommandEncoder* encoder);
// Recording -> closed; false when not recording or when Close fails (E4425).
bool QYDX12CommandEncoderClose(QYDX12CommandEncoder* encoder);
// Closed -> executed on the device's queue.
void QYDX12CommandEncoderExecute(QYDX12CommandEncoder* encoder);
// Executed -> signalled: the queue signals the fence, whose completion sets the event.
void QYDX12CommandEncoderSignal(QYDX12CommandEncoder* encoder);
// Signalled -> idle after the event; any other state returns at once.
void QYDX12CommandEncoderWait(QYDX12CommandEncoder* encoder);
// Waits until the encoder's fence reaches value without touching the encoder's state, so that it
// may run outside the lock that orders the encoder's use.
void QYDX12CommandEncoderWaitForValue(QYDX12CommandEncoder* encoder, uint64_t value);
bool QYDX12CommandEncoderIsSignalled(QYDX12CommandEncoder* encoder);
// Leaves the encoder idle from any state: closes a recording list, waits for a signalled one.
void QYDX12CommandEncoderFinish(QYDX12CommandEncoder* encoder);
void QYDX12CommandEncoderReleaseResources(QYDX12CommandEncoder* encoder);
// One more reference kept until the next Begin; null is ignored.
void QYDX12CommandEncoderRetainResource(QYDX12CommandEncoder* encoder, ID3D12Resource* resource);
// The same for any other object a recorded command names (a pipeline state, a root signature):
// it lives until the GPU is done with the list.
void QYDX12CommandEncoderRetainObject(QYDX12CommandEncoder* encoder, IUnknown* object);
ID3D12GraphicsCommandList* QYDX12CommandEncoderGetCommandList(QYDX12CommandEncoder* encoder);
uint32_t QYDX12CommandEncoderGetState(QYDX12CommandEncoder* encoder);

// Recording; each retains the resources it names first.
void QYDX12CommandEncoderTransitionBarrier(QYDX12CommandEncoder* encoder, ID3D12Resource* resource,
                                           D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);
void QYDX12CommandEncoderCopyResource(QYDX12CommandEncoder* encoder, ID3D12Resource* destination,
                                      ID3D12Resource* source);
void QYDX12CommandEncoderCopyBufferRegion(QYDX12CommandEncoder* encoder, ID3D12Resource* destination,
                                          uint64_t destinationOffset, ID3D12Resource* source,
                                          uint64_t sourceOffset, uint64_t byteCount);
// Straight to the list; retains nothing.
void QYDX12CommandEncoderResourceBarrier(QYDX12CommandEncoder* encoder, uint32_t count,
                                         const D3D12_RESOURCE_BARRIER* barriers);
// Fills the upload buffer with the subresources at their copyable footprints and records one copy
// per subresource into the destination.
void QYDX12CommandEncoderUpdateSubresources(QYDX12CommandEncoder* encoder, ID3D12Resource* destination,
                                            ID3D12Resource* uploadBuffer, const D3D12_SUBRESOURCE_DATA* data,
                                            uint32_t count);

// Render encoders only. The constant buffer and descriptor heap of an index are made on first use;
// an index past the last is fatal (F4435, F4433).
QYDX12ConstantBuffer* QYDX12RenderCommandEncoderGetConstantBuffer(QYDX12RenderCommandEncoder* encoder,
                                                                  uint32_t index);
ID3D12DescriptorHeap* QYDX12RenderCommandEncoderGetDescriptorHeap(QYDX12RenderCommandEncoder* encoder,
                                                                  uint32_t index);
// Primitive types 1 point list, 2 line list, 3 line strip, 4 triangle list, 5 triangle strip.
void QYDX12RenderCommandEncoderDraw(QYDX12RenderCommandEncoder* encoder, uint32_t primitiveType,
                                    uint32_t firstVertex, uint32_t vertexCount);
void QYDX12RenderCommandEncoderDrawIndexed(QYDX12RenderCommandEncoder* encoder, uint32_t primitiveType,
                                           uint32_t firstIndex, uint32_t indexCount, int32_t baseVertex);
void QYDX12RenderCommandEncoderSetIndexBuffer(QYDX12RenderCommandEncoder* encoder,
                                              const QYDX12IndexBufferSlot* slot);
void QYDX12RenderCommandEncoderSetVertexBuffer(QYDX12RenderCommandEncoder* encoder,
                                               const QYDX12VertexBufferSlot* slot);
// Binds the pass's colour and depth targets and clears them as the descriptor's flags ask; no
// descriptor clears nothing.
void QYDX12RenderCommandEncoderSetTargets(QYDX12RenderCommandEncoder* encoder, const QYDX12PassRecord* pass,
                                          const QYDX12PassDescriptor* descriptor);
