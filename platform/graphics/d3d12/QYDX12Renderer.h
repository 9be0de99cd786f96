// The Direct3D 12 renderer: records one frame at a time into one of two render encoders while the
// other's frame runs, opens passes on render targets, keeps the pipeline-state key of the pass, and
// hands every draw constant-buffer bytes and a block of shader-visible descriptors.
#pragma once

#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "sys/d3d12/D3D12.h"

#include <cstdint>

struct KZClass;
struct KZMutex;
struct QYDX12GraphicsDevice;
struct QYDX12IndexBuffer;
struct QYDX12PipelineState;
struct QYDX12RootSignature;
struct QYDX12Shader;
struct QYDX12ShaderConstantBuffer;
struct QYDX12ShaderParameter;
struct QYDX12SamplerCacheEntry;
struct QYDX12VertexBuffer;
struct QYGraphicsDevice;
struct QYRenderTarget;
struct QYResidencyToken;

constexpr uint32_t QYDX12RendererEncoderCount = 2;
constexpr uint32_t QYDX12MaxSubmeshes = 64;
constexpr uint32_t QYDX12MaxDrawConstantBuffers = 8; // per stage
constexpr uint32_t QYDX12ConstantBufferAlignment = 256;

// Renderer creation flags.
enum : uint32_t {
    QYDX12RendererNoFrameOverlap = 0x2, // every frame begin also waits until the GPU is idle
};

// The stages GetConstantPointer knows.
enum : uint32_t {
    QYDX12RendererStageVertex = 1,
    QYDX12RendererStagePixel = 2,
};

// The pipeline-state key of the pass, compared as a whole (16 bytes).
struct QYDX12PipelineKey {
    uint32_t colorFormat; // DXGI
    uint8_t sampleCount;
    uint8_t sampleQuality;
    uint8_t cullMode;
    uint8_t depthClipMode;
    uint8_t depthFormat; // low byte of the DXGI format
    uint8_t depthMode;
    uint8_t depthCompare;
    uint8_t stencilFront;
    uint8_t stencilBack;
    uint8_t reserved[3]; // always zero
};
static_assert(sizeof(QYDX12PipelineKey) == 16, "the key is compared as 16 bytes");

struct QYDX12Submesh {
    uint32_t primitiveType;
    uint32_t first;
    uint32_t count;
};

// Cleared at every pass begin.
struct QYDX12PassCache {
    void* mesh;
    void* pipelineVariant; // a QYDX12PipelineVariant
    QYDX12VertexBuffer* vertexBuffer;
    QYDX12IndexBuffer* indexBuffer;
    QYDX12PipelineKey key;
    uint32_t submeshCount;
    uint32_t vertexCount;
    uint32_t indexCount;
    QYDX12Submesh submeshes[QYDX12MaxSubmeshes];
};

// Where one constant buffer of the current draw lives, and the shader's entry for it.
struct QYDX12DrawConstantBuffer {
    uint8_t* cpuPointer;
    D3D12_GPU_VIRTUAL_ADDRESS gpuAddress;
    QYDX12ShaderConstantBuffer* entry; // the shader's own record
};

// Cleared at every frame begin.
struct QYDX12FrameDrawState {
    QYDX12RootSignature* rootSignature; // not retained: its shader keeps it while drawing
    // The Direct3D root signature bound: a shader rebuilt within the frame keeps its wrapper but
    // gets a new one. The encoder retains both objects until the frame's fence passes.
    ID3D12RootSignature* d3dRootSignature;
    ID3D12PipelineState* pipelineState;
    ID3D12DescriptorHeap* descriptorHeaps[2]; // the encoder's CBV/SRV/UAV heap, the device's sampler heap
    uint32_t descriptorHeapCount;
    uint32_t descriptorHeapIndex;
    uint32_t descriptorsUsed;
    uint32_t descriptorsPerDraw;
    D3D12_CPU_DESCRIPTOR_HANDLE blockCPUHandle;
    D3D12_GPU_DESCRIPTOR_HANDLE blockGPUHandle;
    uint32_t constantBufferIndex;
    uint32_t constantBytesUsed;
    uint8_t* constantPointer;
    D3D12_GPU_VIRTUAL_ADDRESS constantAddress;
    QYDX12DrawConstantBuffer vertexConstants[QYDX12MaxDrawConstantBuffers];
    QYDX12DrawConstantBuffer pixelConstants[QYDX12MaxDrawConstantBuffers];
    uint32_t vertexConstantCount;
    uint32_t pixelConstantCount;
};

struct QYDX12Renderer {
    QYRenderer base;
    uint32_t descriptorSize;                                          // CBV/SRV/UAV increment of the device
    QYDX12RenderCommandEncoder* encoders[QYDX12RendererEncoderCount]; // retained
    QYDX12RenderCommandEncoder* currentEncoder;
    QYResidencyToken* frameToken;
    QYRenderTarget* frameTarget; // retained; a QYDX12RenderTarget
    QYDX12PassRecord framePass;
    KZMutex* frameLock; // held from a successful frame begin to frame end
    uint32_t frameInProgress;
    QYRenderTarget* passTarget; // retained
    QYDX12PassRecord pass;
    uint32_t passOpen;
    KZMutex* submitLock; // the submitted encoder and its token
    QYDX12RenderCommandEncoder* submittedEncoder;
    QYResidencyToken* submittedToken;
    QYDX12PassCache passCache;
    QYDX12FrameDrawState draw;
};

// "QYDX12Renderer": sealed, on QYRenderer, with all fourteen renderer slots.
KZClass* QYDX12RendererClass();
// The renderer (on KZAlloc of the class) or none, the half-built object released.
QYDX12Renderer* QYDX12RendererInit(void* renderer, QYDX12GraphicsDevice* device, uint32_t flags);
// The device's renderer factory: a new renderer, or none.
void* QYDX12GraphicsDeviceNewRenderer(QYGraphicsDevice* device, uint32_t flags);

// The fourteen renderer slots.
bool QYDX12RendererBeginFrame(QYDX12Renderer* renderer, void* target);
void QYDX12RendererEndFrame(QYDX12Renderer* renderer);
// The flags word is the slice (cube face) to render into.
bool QYDX12RendererBeginPass(QYDX12Renderer* renderer, void* target, uint32_t flags,
                             const QYRenderPassDescriptor* descriptor);
void QYDX12RendererEndPass(QYDX12Renderer* renderer);
void QYDX12RendererWaitUntilIdle(QYDX12Renderer* renderer);
void QYDX12RendererReadBackTexture(QYDX12Renderer* renderer, void* texture);
// Rectangles are x, y, width, height in pixels from the target's bottom-left corner.
void QYDX12RendererSetViewport(QYDX12Renderer* renderer, const float rectangle[4]);
void QYDX12RendererSetScissorRect(QYDX12Renderer* renderer, bool enabled, const float rectangle[4]);
void QYDX12RendererSetCullMode(QYDX12Renderer* renderer, uint32_t mode);
void QYDX12RendererSetDepthClipMode(QYDX12Renderer* renderer, uint32_t mode);
void QYDX12RendererSetDepthMode(QYDX12Renderer* renderer, uint32_t mode, uint32_t compare);
void QYDX12RendererSetStencilModes(QYDX12Renderer* renderer, uint32_t front, uint32_t back);

// The Direct3D viewport and scissor of a bottom-left rectangle on a target of the pixel size.
D3D12_VIEWPORT QYDX12RendererMakeViewport(const float rectangle[4], float targetHeight);
D3D12_RECT QYDX12RendererMakeScissor(bool enabled, const float rectangle[4], float targetWidth,
                                     float targetHeight);

// Draw protocol, used by meshes, buffers, pipeline states and shader parameters.
void QYDX12RendererSelectDescriptorHeap(QYDX12Renderer* renderer, uint32_t index);
void QYDX12RendererBeginDraw(QYDX12Renderer* renderer);
void QYDX12RendererSetConstantBuffers(QYDX12Renderer* renderer, QYDX12ShaderConstantBuffer* vertexEntries,
                                      uint32_t vertexCount, QYDX12ShaderConstantBuffer* pixelEntries,
                                      uint32_t pixelCount);
// The CPU address of offset in the current draw's buffer of the stage and register; none for
// other stages, for a register the draw has no buffer of, or past the buffer's size.
uint8_t* QYDX12RendererGetConstantPointer(QYRenderer* renderer, uint32_t stage, uint32_t registerIndex,
                                          uint32_t offset);
void QYDX12RendererSetTexture(QYDX12Renderer* renderer, QYDX12ShaderParameter* parameter,
                              ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* view);
void QYDX12RendererSetSampler(QYDX12Renderer* renderer, QYDX12ShaderParameter* parameter,
                              const QYDX12SamplerCacheEntry* sampler);
void QYDX12RendererEndDraw(QYDX12Renderer* renderer);
// The pipeline variant for the pass key, then the root signature (set only when the Direct3D
// object changes), the variant's pipeline state and the vertex and index buffers (either may be
// none). False when there is no variant to bind: nothing was recorded and the draw must end.
bool QYDX12RendererBindMesh(QYDX12Renderer* renderer, QYDX12PipelineState* pipelineState,
                            QYDX12VertexBuffer* vertexBuffer, QYDX12IndexBuffer* indexBuffer,
                            QYDX12Shader* shader);
// SetPipelineState only when it differs from the bound one; the encoder keeps the object until
// the frame's fence passes.
void QYDX12RendererSetPipelineState(QYDX12Renderer* renderer, ID3D12PipelineState* pipelineState);
// Hands out size bytes (rounded up to 256) of constant-buffer space; the GPU address goes to the
// out when given.
uint8_t* QYDX12RendererReserveConstants(QYDX12Renderer* renderer, uint32_t size,
                                        D3D12_GPU_VIRTUAL_ADDRESS* gpuAddress);
// Binds the heaps given in place of the frame's two.
void QYDX12RendererSetDescriptorHeaps(QYDX12Renderer* renderer, uint32_t count,
                                      ID3D12DescriptorHeap* const* heaps);

// The encoder recording this frame and its list, for the classes that record into it.
QYDX12RenderCommandEncoder* QYDX12RendererGetEncoder(QYDX12Renderer* renderer);
ID3D12GraphicsCommandList* QYDX12RendererGetCommandList(QYDX12Renderer* renderer);
// The pass key; the state setters change it and forget the mesh and variant of the pass cache.
const QYDX12PipelineKey* QYDX12RendererGetPipelineKey(QYDX12Renderer* renderer);
// The pass cache's current variant and mesh, for pipeline states and meshes to read and set.
void*& QYDX12RendererCurrentVariant(QYDX12Renderer* renderer);
void*& QYDX12RendererCurrentMesh(QYDX12Renderer* renderer);
// One more pipeline change in the statistics, while they are not paused.
void QYDX12RendererCountPipelineChange(QYDX12Renderer* renderer);
