// Test controls of the Direct3D 12 and DXGI stand-in, not part of either interface: the adapters
// it offers, tearing, video memory, failures of named calls, fence delays, and what the device
// recorded (calls, draws, state violations). By default there is no adapter and no WARP adapter.
#pragma once

#include "sys/d3d12/D3D12.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/DXGI.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct D3D12StandInAdapter {
    std::u16string name;
    LUID luid{};
    bool software = false;
    // Whether D3D12CreateDevice succeeds on it.
    bool createsDevice = true;
    D3D_FEATURE_LEVEL maximumFeatureLevel = D3D_FEATURE_LEVEL_12_1;
};

// One root constant-buffer view of a draw: its root parameter, address and the bytes there when
// the draw was recorded (the size the programs declare for its register, else 256 bytes).
struct D3D12StandInConstantRange {
    UINT rootParameterIndex = 0;
    D3D12_GPU_VIRTUAL_ADDRESS address = 0;
    std::vector<uint8_t> bytes;
};

enum class D3D12StandInViewKind { None, ShaderResource, UnorderedAccess, ConstantBuffer, Sampler, Other };

// What one descriptor of a bound table named when the draw was recorded. Slots count from the
// table's start across its ranges in order.
struct D3D12StandInTableView {
    UINT rootParameterIndex = 0;
    UINT slot = 0;
    D3D12_DESCRIPTOR_RANGE_TYPE rangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    D3D12StandInViewKind kind = D3D12StandInViewKind::None;
    ID3D12Resource* resource = nullptr; // views of a resource
    UINT firstLevel = 0;
    UINT levelCount = 0;
    D3D12_SAMPLER_DESC sampler{};
    D3D12_CONSTANT_BUFFER_VIEW_DESC constantBuffer{};
    std::vector<uint8_t> constantBytes; // the bytes a constant-buffer view covered
};

struct D3D12StandInInputElement {
    std::string semanticName;
    UINT semanticIndex = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT inputSlot = 0;
    UINT alignedByteOffset = 0;
    D3D12_INPUT_CLASSIFICATION inputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
};

// The description a graphics pipeline state was created with. The program and input-layout
// pointers are cleared (they do not outlive the creation): the elements are copied beside it and
// the programs named by their entry points; the root signature pointer stays.
struct D3D12StandInPipelineDescription {
    bool known = false;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC description{};
    std::vector<D3D12StandInInputElement> inputLayout;
    std::string vertexEntry;
    std::string pixelEntry;
};

// A recorded draw or dispatch with a copy of the state bound when it was recorded.
struct D3D12StandInDraw {
    bool indexed = false;
    bool dispatch = false;
    UINT count = 0;
    UINT instanceCount = 0;
    UINT first = 0;
    INT baseVertex = 0;
    D3D12_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D12PipelineState* pipelineState = nullptr;
    std::vector<ID3D12Resource*> renderTargets;
    ID3D12Resource* depthStencil = nullptr;
    std::vector<D3D12_VERTEX_BUFFER_VIEW> vertexBuffers;
    D3D12_INDEX_BUFFER_VIEW indexBuffer{};
    // Dispatches: the thread-group counts and the compute root bound, by root-parameter index.
    UINT groups[3] = {0, 0, 0};
    ID3D12RootSignature* computeRootSignature = nullptr;
    std::vector<std::vector<UINT>> rootConstants;
    std::vector<D3D12_GPU_DESCRIPTOR_HANDLE> descriptorTables;
    // Draws: the graphics root by root-parameter index, the descriptor heaps, viewport, scissor and
    // stencil reference bound.
    ID3D12RootSignature* graphicsRootSignature = nullptr;
    std::vector<D3D12_GPU_VIRTUAL_ADDRESS> rootConstantBufferViews;
    std::vector<D3D12_GPU_DESCRIPTOR_HANDLE> graphicsDescriptorTables;
    std::vector<ID3D12DescriptorHeap*> descriptorHeaps;
    D3D12_VIEWPORT viewport{};
    D3D12_RECT scissor{};
    UINT stencilRef = 0;
    // Draws: what the bound root arguments held when the draw was recorded, and the description
    // of the bound pipeline state.
    std::vector<D3D12StandInConstantRange> constantRanges;
    std::vector<D3D12StandInTableView> tableViews;
    D3D12StandInPipelineDescription pipeline;
};

// Back to the defaults: no adapters, no WARP adapter, no tearing, zero memory figures, no
// failures, no delay, and empty records.
void D3D12StandInReset();

// The adapters in high-performance order; minimumPowerOrder lists indices into them for the
// minimum-power preference (empty: the reverse order).
void D3D12StandInSetAdapters(const std::vector<D3D12StandInAdapter>& adapters,
                             const std::vector<size_t>& minimumPowerOrder = {});
void D3D12StandInSetWarpAdapter(bool offered);
void D3D12StandInSetTearing(bool supported);
void D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP group, UINT64 usage, UINT64 budget);

// Every later call of the name fails with the result until the reset. Names are the interface
// and method, as "ID3D12Device::CreateCommandQueue", or a function, as "D3D12CreateDevice".
void D3D12StandInFailCall(const std::string& name, HRESULT result);

// Runs the action once, at the start of the next call of the name (names as above), before the call
// does anything; for tests that act between two steps of the code they drive.
void D3D12StandInAtNextCall(const std::string& name, std::function<void()> action);

// Fences signalled by a queue complete this many milliseconds later on the queue's worker (0:
// at the signal).
void D3D12StandInSetFenceDelay(UINT milliseconds);

// What the device recorded since the reset: the calls by name, draws and dispatches as the queue
// ran them, and state violations as readable lines.
std::vector<std::string> D3D12StandInCalls();
std::vector<D3D12StandInDraw> D3D12StandInDraws();
std::vector<std::string> D3D12StandInViolations();

// Offers a debug message to the info queue as the device's own checks do; the queue's storage
// filters decide whether it is kept.
void D3D12StandInPostDebugMessage(DXGI_INFO_QUEUE_MESSAGE_SEVERITY severity, INT identifier,
                                  const std::string& text);

// The sampler written to the descriptor, as CreateSampler received it; false when the handle names
// no sampler.
bool D3D12StandInSamplerAt(D3D12_CPU_DESCRIPTOR_HANDLE handle, D3D12_SAMPLER_DESC* sampler);

// The bytes [address, address + size) of the live buffer holding the GPU address, cut at its end;
// empty when no live buffer holds it.
std::vector<uint8_t> D3D12StandInBufferBytes(D3D12_GPU_VIRTUAL_ADDRESS address, UINT64 size);

// The constant-buffer view written to the descriptor; false when the handle names none.
bool D3D12StandInConstantBufferViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                      D3D12_CONSTANT_BUFFER_VIEW_DESC* view);

// For the swap chain: records a violation when the back buffer is not in the present state.
void D3D12StandInCheckPresent(ID3D12Resource* backBuffer);

// The largest sample count the multisample quality query supports (8 by default): larger counts
// answer success with 0 quality levels, as the platform does for a count it lacks.
void D3D12StandInSetMaximumSampleCount(UINT count);

// Present and Present1 answer the result from now on (S_OK by default); with
// DXGI_ERROR_DEVICE_REMOVED the device's GetDeviceRemovedReason then answers the reason.
void D3D12StandInSetPresentResult(HRESULT result, HRESULT removedReason = S_OK);

// One successful presentation: the window, the buffer index shown, its size, format and bytes
// (rows packed, no padding), the sync interval and the flags.
struct D3D12StandInPresentation {
    HWND window = nullptr;
    UINT bufferIndex = 0;
    UINT width = 0;
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::vector<uint8_t> bytes;
    UINT syncInterval = 0;
    UINT flags = 0;
};
std::vector<D3D12StandInPresentation> D3D12StandInPresentations();
// The flags of the last MakeWindowAssociation for the window; 0 when there was none.
UINT D3D12StandInWindowAssociation(HWND window);
