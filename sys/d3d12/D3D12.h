// The Direct3D 12 interfaces, records and constants that the back end uses, in our own words with
// the platform's names and values, on the Win32 stand-in's types. The stand-in device behind them
// runs copies and clears on the CPU, records draws and checks resource states (D3D12StandIn.h).
#pragma once

#include "sys/d3d12/DXGIFormat.h"
#include "sys/win32/base/Win32Heap.h"
#include "sys/win32/base/Win32Unknown.h"

typedef uint64_t UINT64;
typedef uint16_t UINT16;
typedef uint8_t UINT8;
typedef int32_t INT;
typedef float FLOAT;
typedef UINT64 D3D12_GPU_VIRTUAL_ADDRESS;
typedef RECT D3D12_RECT;

enum D3D_FEATURE_LEVEL : uint32_t {
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
    D3D_FEATURE_LEVEL_12_0 = 0xc000,
    D3D_FEATURE_LEVEL_12_1 = 0xc100,
};

enum D3D_PRIMITIVE_TOPOLOGY : uint32_t {
    D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};
typedef D3D_PRIMITIVE_TOPOLOGY D3D12_PRIMITIVE_TOPOLOGY;

enum D3D12_HEAP_TYPE : uint32_t {
    D3D12_HEAP_TYPE_DEFAULT = 1,
    D3D12_HEAP_TYPE_UPLOAD = 2,
    D3D12_HEAP_TYPE_READBACK = 3,
    D3D12_HEAP_TYPE_CUSTOM = 4,
};

enum D3D12_CPU_PAGE_PROPERTY : uint32_t {
    D3D12_CPU_PAGE_PROPERTY_UNKNOWN = 0,
    D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE = 1,
    D3D12_CPU_PAGE_PROPERTY_WRITE_COMBINE = 2,
    D3D12_CPU_PAGE_PROPERTY_WRITE_BACK = 3,
};

enum D3D12_MEMORY_POOL : uint32_t {
    D3D12_MEMORY_POOL_UNKNOWN = 0,
    D3D12_MEMORY_POOL_L0 = 1,
    D3D12_MEMORY_POOL_L1 = 2,
};

enum D3D12_HEAP_FLAGS : uint32_t {
    D3D12_HEAP_FLAG_NONE = 0,
    D3D12_HEAP_FLAG_DENY_BUFFERS = 0x4,
    D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES = 0x40,
    D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES = 0x80,
    D3D12_HEAP_FLAG_ALLOW_ALL_BUFFERS_AND_TEXTURES = 0,
    D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS = 0xc0,
    D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES = 0x44,
    D3D12_HEAP_FLAG_ALLOW_ONLY_RT_DS_TEXTURES = 0x84,
};

enum D3D12_RESOURCE_DIMENSION : uint32_t {
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D12_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

enum D3D12_TEXTURE_LAYOUT : uint32_t {
    D3D12_TEXTURE_LAYOUT_UNKNOWN = 0,
    D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1,
};

enum D3D12_RESOURCE_FLAGS : uint32_t {
    D3D12_RESOURCE_FLAG_NONE = 0,
    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1,
    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2,
    D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS = 0x4,
    D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE = 0x8,
};

enum D3D12_RESOURCE_STATES : uint32_t {
    D3D12_RESOURCE_STATE_COMMON = 0,
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1,
    D3D12_RESOURCE_STATE_INDEX_BUFFER = 0x2,
    D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4,
    D3D12_RESOURCE_STATE_UNORDERED_ACCESS = 0x8,
    D3D12_RESOURCE_STATE_DEPTH_WRITE = 0x10,
    D3D12_RESOURCE_STATE_DEPTH_READ = 0x20,
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40,
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80,
    D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200,
    D3D12_RESOURCE_STATE_COPY_DEST = 0x400,
    D3D12_RESOURCE_STATE_COPY_SOURCE = 0x800,
    D3D12_RESOURCE_STATE_RESOLVE_DEST = 0x1000,
    D3D12_RESOURCE_STATE_RESOLVE_SOURCE = 0x2000,
    D3D12_RESOURCE_STATE_GENERIC_READ = 0xac3,
    D3D12_RESOURCE_STATE_PRESENT = 0,
};

enum D3D12_COMMAND_LIST_TYPE : uint32_t {
    D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
    D3D12_COMMAND_LIST_TYPE_BUNDLE = 1,
    D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
    D3D12_COMMAND_LIST_TYPE_COPY = 3,
};

enum D3D12_COMMAND_QUEUE_FLAGS : uint32_t {
    D3D12_COMMAND_QUEUE_FLAG_NONE = 0,
};

enum D3D12_COMMAND_QUEUE_PRIORITY : int32_t {
    D3D12_COMMAND_QUEUE_PRIORITY_NORMAL = 0,
    D3D12_COMMAND_QUEUE_PRIORITY_HIGH = 100,
};

enum D3D12_DESCRIPTOR_HEAP_TYPE : uint32_t {
    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV = 0,
    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER = 1,
    D3D12_DESCRIPTOR_HEAP_TYPE_RTV = 2,
    D3D12_DESCRIPTOR_HEAP_TYPE_DSV = 3,
};

enum D3D12_DESCRIPTOR_HEAP_FLAGS : uint32_t {
    D3D12_DESCRIPTOR_HEAP_FLAG_NONE = 0,
    D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE = 0x1,
};

enum D3D12_FENCE_FLAGS : uint32_t {
    D3D12_FENCE_FLAG_NONE = 0,
};

enum D3D12_RESOURCE_BARRIER_TYPE : uint32_t {
    D3D12_RESOURCE_BARRIER_TYPE_TRANSITION = 0,
    D3D12_RESOURCE_BARRIER_TYPE_ALIASING = 1,
    D3D12_RESOURCE_BARRIER_TYPE_UAV = 2,
};

enum D3D12_RESOURCE_BARRIER_FLAGS : uint32_t {
    D3D12_RESOURCE_BARRIER_FLAG_NONE = 0,
};

constexpr UINT D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES = 0xffffffff;

enum D3D12_TEXTURE_COPY_TYPE : uint32_t {
    D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
    D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1,
};

enum D3D12_CLEAR_FLAGS : uint32_t {
    D3D12_CLEAR_FLAG_DEPTH = 0x1,
    D3D12_CLEAR_FLAG_STENCIL = 0x2,
};

enum D3D12_FEATURE : uint32_t {
    D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS = 4,
};

enum D3D12_MULTISAMPLE_QUALITY_LEVEL_FLAGS : uint32_t {
    D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE = 0,
};

constexpr UINT D3D12_TEXTURE_DATA_PITCH_ALIGNMENT = 256;
constexpr UINT D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT = 512;
constexpr UINT D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT = 65536;
constexpr UINT D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION = 16384;

struct D3D12_HEAP_PROPERTIES {
    D3D12_HEAP_TYPE Type;
    D3D12_CPU_PAGE_PROPERTY CPUPageProperty;
    D3D12_MEMORY_POOL MemoryPoolPreference;
    UINT CreationNodeMask;
    UINT VisibleNodeMask;
};

struct D3D12_HEAP_DESC {
    UINT64 SizeInBytes;
    D3D12_HEAP_PROPERTIES Properties;
    UINT64 Alignment;
    D3D12_HEAP_FLAGS Flags;
};

struct D3D12_RESOURCE_DESC {
    D3D12_RESOURCE_DIMENSION Dimension;
    UINT64 Alignment;
    UINT64 Width;
    UINT Height;
    UINT16 DepthOrArraySize;
    UINT16 MipLevels;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D12_TEXTURE_LAYOUT Layout;
    D3D12_RESOURCE_FLAGS Flags;
};

struct D3D12_RESOURCE_ALLOCATION_INFO {
    UINT64 SizeInBytes;
    UINT64 Alignment;
};

struct D3D12_DEPTH_STENCIL_VALUE {
    FLOAT Depth;
    UINT8 Stencil;
};

struct D3D12_CLEAR_VALUE {
    DXGI_FORMAT Format;
    union {
        FLOAT Color[4];
        D3D12_DEPTH_STENCIL_VALUE DepthStencil;
    };
};

// A byte range of a subresource; End at or before Begin means nothing.
struct D3D12_RANGE {
    SIZE_T Begin;
    SIZE_T End;
};

struct D3D12_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

struct D3D12_SUBRESOURCE_FOOTPRINT {
    DXGI_FORMAT Format;
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT RowPitch;
};

struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT {
    UINT64 Offset;
    D3D12_SUBRESOURCE_FOOTPRINT Footprint;
};

// The rows of one subresource in memory, as a caller hands them to an upload.
struct D3D12_SUBRESOURCE_DATA {
    const void* pData;
    LONG_PTR RowPitch;
    LONG_PTR SlicePitch;
};

struct D3D12_MEMCPY_DEST {
    void* pData;
    SIZE_T RowPitch;
    SIZE_T SlicePitch;
};

struct D3D12_CPU_DESCRIPTOR_HANDLE {
    SIZE_T ptr;
};

struct D3D12_GPU_DESCRIPTOR_HANDLE {
    UINT64 ptr;
};

struct D3D12_COMMAND_QUEUE_DESC {
    D3D12_COMMAND_LIST_TYPE Type;
    INT Priority;
    D3D12_COMMAND_QUEUE_FLAGS Flags;
    UINT NodeMask;
};

struct D3D12_DESCRIPTOR_HEAP_DESC {
    D3D12_DESCRIPTOR_HEAP_TYPE Type;
    UINT NumDescriptors;
    D3D12_DESCRIPTOR_HEAP_FLAGS Flags;
    UINT NodeMask;
};

struct D3D12_VERTEX_BUFFER_VIEW {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
    UINT StrideInBytes;
};

struct D3D12_INDEX_BUFFER_VIEW {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
    DXGI_FORMAT Format;
};

struct D3D12_CONSTANT_BUFFER_VIEW_DESC {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes;
};

struct D3D12_VIEWPORT {
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

struct D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS {
    DXGI_FORMAT Format;
    UINT SampleCount;
    D3D12_MULTISAMPLE_QUALITY_LEVEL_FLAGS Flags;
    UINT NumQualityLevels;
};

class ID3D12Resource;

struct D3D12_RESOURCE_TRANSITION_BARRIER {
    ID3D12Resource* pResource;
    UINT Subresource;
    D3D12_RESOURCE_STATES StateBefore;
    D3D12_RESOURCE_STATES StateAfter;
};

struct D3D12_RESOURCE_ALIASING_BARRIER {
    ID3D12Resource* pResourceBefore;
    ID3D12Resource* pResourceAfter;
};

struct D3D12_RESOURCE_UAV_BARRIER {
    ID3D12Resource* pResource;
};

struct D3D12_RESOURCE_BARRIER {
    D3D12_RESOURCE_BARRIER_TYPE Type;
    D3D12_RESOURCE_BARRIER_FLAGS Flags;
    union {
        D3D12_RESOURCE_TRANSITION_BARRIER Transition;
        D3D12_RESOURCE_ALIASING_BARRIER Aliasing;
        D3D12_RESOURCE_UAV_BARRIER UAV;
    };
};

struct D3D12_TEXTURE_COPY_LOCATION {
    ID3D12Resource* pResource;
    D3D12_TEXTURE_COPY_TYPE Type;
    union {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint;
        UINT SubresourceIndex;
    };
};

// Render-target and depth-stencil view descriptions are not read: a view always covers the first
// subresource in the resource's own format.
enum D3D12_RTV_DIMENSION : uint32_t {
    D3D12_RTV_DIMENSION_UNKNOWN = 0,
    D3D12_RTV_DIMENSION_TEXTURE2D = 4,
    D3D12_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D12_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
};

enum D3D12_DSV_DIMENSION : uint32_t {
    D3D12_DSV_DIMENSION_UNKNOWN = 0,
    D3D12_DSV_DIMENSION_TEXTURE2D = 3,
    D3D12_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D12_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

enum D3D12_DSV_FLAGS : uint32_t {
    D3D12_DSV_FLAG_NONE = 0,
};

struct D3D12_TEX2D_RTV {
    UINT MipSlice;
    UINT PlaneSlice;
};

struct D3D12_TEX2D_ARRAY_RTV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
    UINT PlaneSlice;
};

struct D3D12_TEX2DMS_RTV {
    UINT UnusedField_NothingToDefine;
};

struct D3D12_TEX2DMS_ARRAY_RTV {
    UINT FirstArraySlice;
    UINT ArraySize;
};

struct D3D12_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_RTV_DIMENSION ViewDimension;
    union {
        D3D12_TEX2D_RTV Texture2D;
        D3D12_TEX2D_ARRAY_RTV Texture2DArray;
        D3D12_TEX2DMS_RTV Texture2DMS;
        D3D12_TEX2DMS_ARRAY_RTV Texture2DMSArray;
    };
};

struct D3D12_TEX2D_DSV {
    UINT MipSlice;
};

struct D3D12_TEX2D_ARRAY_DSV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};

struct D3D12_TEX2DMS_DSV {
    UINT UnusedField_NothingToDefine;
};

struct D3D12_TEX2DMS_ARRAY_DSV {
    UINT FirstArraySlice;
    UINT ArraySize;
};

struct D3D12_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_DSV_DIMENSION ViewDimension;
    D3D12_DSV_FLAGS Flags;
    union {
        D3D12_TEX2D_DSV Texture2D;
        D3D12_TEX2D_ARRAY_DSV Texture2DArray;
        D3D12_TEX2DMS_DSV Texture2DMS;
        D3D12_TEX2DMS_ARRAY_DSV Texture2DMSArray;
    };
};

enum D3D12_SRV_DIMENSION : uint32_t {
    D3D12_SRV_DIMENSION_UNKNOWN = 0,
    D3D12_SRV_DIMENSION_TEXTURE2D = 4,
    D3D12_SRV_DIMENSION_TEXTURECUBE = 9,
};

enum D3D12_UAV_DIMENSION : uint32_t {
    D3D12_UAV_DIMENSION_UNKNOWN = 0,
    D3D12_UAV_DIMENSION_TEXTURE2D = 4,
};

// Components in order: red, green, blue, alpha.
constexpr UINT D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING = 0x1688;

struct D3D12_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT PlaneSlice;
    FLOAT ResourceMinLODClamp;
};

struct D3D12_TEXCUBE_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    FLOAT ResourceMinLODClamp;
};

// Shader-resource and unordered-access views name the mip levels the shader reads or writes; the
// stand-in checks their states when a dispatch that binds them runs. MipLevels UINT_MAX means
// every level from the most detailed one.
struct D3D12_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_SRV_DIMENSION ViewDimension;
    UINT Shader4ComponentMapping;
    union {
        D3D12_TEX2D_SRV Texture2D;
        D3D12_TEXCUBE_SRV TextureCube;
    };
};

struct D3D12_TEX2D_UAV {
    UINT MipSlice;
    UINT PlaneSlice;
};

struct D3D12_UNORDERED_ACCESS_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_UAV_DIMENSION ViewDimension;
    union {
        D3D12_TEX2D_UAV Texture2D;
    };
};

// Samplers: D3D12Pipeline.h, beside the filters and address modes.
struct D3D12_SAMPLER_DESC;

// Device children: private data by GUID and a debug name.
class ID3D12Object : public IUnknown {
public:
    static const GUID InterfaceId;
    // With pData null, the stored size; otherwise the data when *pDataSize is large enough
    // (DXGI_ERROR_MORE_DATA when not). DXGI_ERROR_NOT_FOUND when nothing is stored under the GUID.
    virtual HRESULT GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) = 0;
    // Stores a copy; a size of 0 removes the entry.
    virtual HRESULT SetPrivateData(REFGUID guid, UINT DataSize, const void* pData) = 0;
    virtual HRESULT SetName(LPCWSTR Name) = 0;
};

class ID3D12DeviceChild : public ID3D12Object {
public:
    static const GUID InterfaceId;
    virtual HRESULT GetDevice(REFIID riid, void** ppvDevice) = 0;
};

class ID3D12Pageable : public ID3D12DeviceChild {
public:
    static const GUID InterfaceId;
};

class ID3D12Heap : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
    virtual D3D12_HEAP_DESC GetDesc() = 0;
};

class ID3D12Resource : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
    // Upload and readback resources only; the pointer stays the same for every mapping.
    virtual HRESULT Map(UINT Subresource, const D3D12_RANGE* pReadRange, void** ppData) = 0;
    virtual void Unmap(UINT Subresource, const D3D12_RANGE* pWrittenRange) = 0;
    virtual D3D12_RESOURCE_DESC GetDesc() = 0;
    // Buffers only; 0 for a texture.
    virtual D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() = 0;
    // The properties and flags of the heap the resource lives in: its own for a committed
    // resource, its heap's for a placed one. Either output may be null.
    virtual HRESULT GetHeapProperties(D3D12_HEAP_PROPERTIES* pHeapProperties,
                                      D3D12_HEAP_FLAGS* pHeapFlags) = 0;
};

class ID3D12CommandAllocator : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
    virtual HRESULT Reset() = 0;
};

class ID3D12Fence : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
    virtual UINT64 GetCompletedValue() = 0;
    // Sets the event once the fence reaches Value (at once when it has); a null event blocks the
    // caller until then.
    virtual HRESULT SetEventOnCompletion(UINT64 Value, HANDLE hEvent) = 0;
    // Completes the fence to Value from the CPU.
    virtual HRESULT Signal(UINT64 Value) = 0;
};

class ID3D12DescriptorHeap : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
    virtual D3D12_DESCRIPTOR_HEAP_DESC GetDesc() = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() = 0;
    // Zero for a heap that is not shader visible.
    virtual D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() = 0;
};

// Pipeline states are created by the pipeline code's own calls; lists only take them.
class ID3D12PipelineState : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
};

class ID3D12CommandList : public ID3D12DeviceChild {
public:
    static const GUID InterfaceId;
    virtual D3D12_COMMAND_LIST_TYPE GetType() = 0;
};

class ID3D12RootSignature;

// Commands are checked and kept when recorded and run when the queue executes the closed list.
class ID3D12GraphicsCommandList : public ID3D12CommandList {
public:
    static const GUID InterfaceId;
    virtual HRESULT Close() = 0;
    virtual HRESULT Reset(ID3D12CommandAllocator* pAllocator, ID3D12PipelineState* pInitialState) = 0;
    virtual void DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount, UINT StartVertexLocation,
                               UINT StartInstanceLocation) = 0;
    virtual void DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount, UINT StartIndexLocation,
                                      INT BaseVertexLocation, UINT StartInstanceLocation) = 0;
    virtual void Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ) = 0;
    virtual void CopyBufferRegion(ID3D12Resource* pDstBuffer, UINT64 DstOffset, ID3D12Resource* pSrcBuffer,
                                  UINT64 SrcOffset, UINT64 NumBytes) = 0;
    virtual void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* pDst, UINT DstX, UINT DstY, UINT DstZ,
                                   const D3D12_TEXTURE_COPY_LOCATION* pSrc, const D3D12_BOX* pSrcBox) = 0;
    virtual void CopyResource(ID3D12Resource* pDstResource, ID3D12Resource* pSrcResource) = 0;
    virtual void ResolveSubresource(ID3D12Resource* pDstResource, UINT DstSubresource,
                                    ID3D12Resource* pSrcResource, UINT SrcSubresource,
                                    DXGI_FORMAT Format) = 0;
    virtual void IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY PrimitiveTopology) = 0;
    virtual void SetPipelineState(ID3D12PipelineState* pPipelineState) = 0;
    virtual void ResourceBarrier(UINT NumBarriers, const D3D12_RESOURCE_BARRIER* pBarriers) = 0;
    virtual void SetDescriptorHeaps(UINT NumDescriptorHeaps,
                                    ID3D12DescriptorHeap* const* ppDescriptorHeaps) = 0;
    // The compute root: the signature, 32-bit constants and descriptor tables (a GPU handle of a
    // shader-visible heap) by root-parameter index. A dispatch records what is bound.
    virtual void SetComputeRootSignature(ID3D12RootSignature* pRootSignature) = 0;
    virtual void SetComputeRoot32BitConstants(UINT RootParameterIndex, UINT Num32BitValuesToSet,
                                              const void* pSrcData, UINT DestOffsetIn32BitValues) = 0;
    virtual void SetComputeRootDescriptorTable(UINT RootParameterIndex,
                                               D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) = 0;
    // The graphics root, kept apart from the compute root; a draw records what is bound.
    virtual void SetGraphicsRootSignature(ID3D12RootSignature* pRootSignature) = 0;
    virtual void SetGraphicsRootConstantBufferView(UINT RootParameterIndex,
                                                   D3D12_GPU_VIRTUAL_ADDRESS BufferLocation) = 0;
    virtual void SetGraphicsRootDescriptorTable(UINT RootParameterIndex,
                                                D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) = 0;
    virtual void RSSetViewports(UINT NumViewports, const D3D12_VIEWPORT* pViewports) = 0;
    virtual void RSSetScissorRects(UINT NumRects, const D3D12_RECT* pRects) = 0;
    virtual void OMSetStencilRef(UINT StencilRef) = 0;
    virtual void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* pView) = 0;
    virtual void IASetVertexBuffers(UINT StartSlot, UINT NumViews,
                                    const D3D12_VERTEX_BUFFER_VIEW* pViews) = 0;
    virtual void OMSetRenderTargets(UINT NumRenderTargetDescriptors,
                                    const D3D12_CPU_DESCRIPTOR_HANDLE* pRenderTargetDescriptors,
                                    BOOL RTsSingleHandleToDescriptorRange,
                                    const D3D12_CPU_DESCRIPTOR_HANDLE* pDepthStencilDescriptor) = 0;
    virtual void ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE DepthStencilView,
                                       D3D12_CLEAR_FLAGS ClearFlags, FLOAT Depth, UINT8 Stencil,
                                       UINT NumRects, const D3D12_RECT* pRects) = 0;
    virtual void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE RenderTargetView, const FLOAT ColorRGBA[4],
                                       UINT NumRects, const D3D12_RECT* pRects) = 0;
};

class ID3D12CommandQueue : public ID3D12Pageable {
public:
    static const GUID InterfaceId;
    // Runs each list in order; a list that is not closed is refused and recorded as a violation.
    virtual void ExecuteCommandLists(UINT NumCommandLists, ID3D12CommandList* const* ppCommandLists) = 0;
    // The fence reaches Value once the work before it is done: at once, or after the delay the
    // test controls set.
    virtual HRESULT Signal(ID3D12Fence* pFence, UINT64 Value) = 0;
    virtual D3D12_COMMAND_QUEUE_DESC GetDesc() = 0;
};

// Root signatures and pipeline-state descriptions: D3D12Pipeline.h.
class ID3D12RootSignature;
struct D3D12_GRAPHICS_PIPELINE_STATE_DESC;
struct D3D12_COMPUTE_PIPELINE_STATE_DESC;

class ID3D12Device : public ID3D12Object {
public:
    static const GUID InterfaceId;
    virtual UINT GetNodeCount() = 0;
    virtual HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* pDesc, REFIID riid,
                                       void** ppCommandQueue) = 0;
    virtual HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                           void** ppCommandAllocator) = 0;
    // The new list is open (recording).
    virtual HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                      ID3D12CommandAllocator* pCommandAllocator,
                                      ID3D12PipelineState* pInitialState, REFIID riid,
                                      void** ppCommandList) = 0;
    // Answers as the platform's runtime does: success with 0 quality levels for an unsupported
    // sample count.
    virtual HRESULT CheckFeatureSupport(D3D12_FEATURE Feature, void* pFeatureSupportData,
                                        UINT FeatureSupportDataSize) = 0;
    virtual HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* pDescriptorHeapDesc, REFIID riid,
                                         void** ppvHeap) = 0;
    virtual UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapType) = 0;
    virtual void CreateRenderTargetView(ID3D12Resource* pResource, const D3D12_RENDER_TARGET_VIEW_DESC* pDesc,
                                        D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    virtual void CreateDepthStencilView(ID3D12Resource* pResource, const D3D12_DEPTH_STENCIL_VIEW_DESC* pDesc,
                                        D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    // Shader-resource, unordered-access and sampler descriptors; the view records the mip levels it
    // names (without a description: every level of the resource).
    virtual void CreateShaderResourceView(ID3D12Resource* pResource,
                                          const D3D12_SHADER_RESOURCE_VIEW_DESC* pDesc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    virtual void CreateUnorderedAccessView(ID3D12Resource* pResource, ID3D12Resource* pCounterResource,
                                           const D3D12_UNORDERED_ACCESS_VIEW_DESC* pDesc,
                                           D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    virtual void CreateSampler(const D3D12_SAMPLER_DESC* pDesc,
                               D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    // The view records the buffer range it names.
    virtual void CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* pDesc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    // Sizes rounded up to 64 KB, alignment 64 KB; visibleMask is not read.
    virtual D3D12_RESOURCE_ALLOCATION_INFO
    GetResourceAllocationInfo(UINT visibleMask, UINT numResourceDescs,
                              const D3D12_RESOURCE_DESC* pResourceDescs) = 0;
    virtual HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* pHeapProperties,
                                            D3D12_HEAP_FLAGS HeapFlags, const D3D12_RESOURCE_DESC* pDesc,
                                            D3D12_RESOURCE_STATES InitialResourceState,
                                            const D3D12_CLEAR_VALUE* pOptimizedClearValue,
                                            REFIID riidResource, void** ppvResource) = 0;
    virtual HRESULT CreateHeap(const D3D12_HEAP_DESC* pDesc, REFIID riid, void** ppvHeap) = 0;
    // The resource lives in the heap's bytes from HeapOffset on; the heap flags decide which
    // resources it takes.
    virtual HRESULT CreatePlacedResource(ID3D12Heap* pHeap, UINT64 HeapOffset,
                                         const D3D12_RESOURCE_DESC* pDesc, D3D12_RESOURCE_STATES InitialState,
                                         const D3D12_CLEAR_VALUE* pOptimizedClearValue, REFIID riid,
                                         void** ppvResource) = 0;
    virtual HRESULT CreateFence(UINT64 InitialValue, D3D12_FENCE_FLAGS Flags, REFIID riid,
                                void** ppFence) = 0;
    // Subresources in index order (levels of slice 0 first), rows 256-byte aligned, each
    // subresource at a 512-byte boundary after BaseOffset. Any output may be null.
    virtual void GetCopyableFootprints(const D3D12_RESOURCE_DESC* pResourceDesc, UINT FirstSubresource,
                                       UINT NumSubresources, UINT64 BaseOffset,
                                       D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts, UINT* pNumRows,
                                       UINT64* pRowSizeInBytes, UINT64* pTotalBytes) = 0;
    virtual LUID GetAdapterLuid() = 0;
    // From a serialized root signature or a compiled program that holds one; E_INVALIDARG for
    // other bytes.
    virtual HRESULT CreateRootSignature(UINT nodeMask, const void* pBlobWithRootSignature,
                                        SIZE_T blobLengthInBytes, REFIID riid, void** ppvRootSignature) = 0;
    // Take only the HLSL stand-in's programs of the right stage and one of our root signatures
    // (E_INVALIDARG otherwise). An input layout without an element for a semantic of the vertex
    // program's input signature, or a root signature that leaves a register of a program
    // uncovered, is recorded as a violation and also answers E_INVALIDARG.
    virtual HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* pDesc, REFIID riid,
                                                void** ppPipelineState) = 0;
    virtual HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* pDesc, REFIID riid,
                                               void** ppPipelineState) = 0;
    // S_OK until a test makes a presentation answer device removed; then the reason it gave.
    virtual HRESULT GetDeviceRemovedReason() = 0;
};

class ID3D12Debug : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual void EnableDebugLayer() = 0;
};

class ID3D12Debug1 : public IUnknown {
public:
    static const GUID InterfaceId;
    virtual void EnableDebugLayer() = 0;
    virtual void SetEnableGPUBasedValidation(BOOL Enable) = 0;
    virtual void SetEnableSynchronizedCommandQueueValidation(BOOL Enable) = 0;
};

// Creates a device on the adapter (null: the first hardware adapter in high-performance order) at
// MinimumFeatureLevel or fails: E_FAIL when the adapter cannot create devices or there is none,
// DXGI_ERROR_UNSUPPORTED above the adapter's level. With ppDevice null, S_FALSE for a device that
// could be created.
HRESULT D3D12CreateDevice(IUnknown* pAdapter, D3D_FEATURE_LEVEL MinimumFeatureLevel, REFIID riid,
                          void** ppDevice);

// ID3D12Debug or ID3D12Debug1; the layer it enables is the stand-in's checks, which always run.
HRESULT D3D12GetDebugInterface(REFIID riid, void** ppvDebug);

// The upload routine of the platform's helper headers, to the same contract: the rows of each
// source subresource are written into the mapped intermediate buffer at the given footprints,
// then one buffer copy (for a buffer destination) or one texture-region copy per subresource is
// recorded. Answers the bytes the layouts need, or 0 when the intermediate buffer is too small,
// the destination is not of the layout, or the mapping fails.
UINT64 UpdateSubresources(ID3D12GraphicsCommandList* pCmdList, ID3D12Resource* pDestinationResource,
                          ID3D12Resource* pIntermediate, UINT FirstSubresource, UINT NumSubresources,
                          UINT64 RequiredSize, const D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts,
                          const UINT* pNumRows, const UINT64* pRowSizesInBytes,
                          const D3D12_SUBRESOURCE_DATA* pSrcData);
