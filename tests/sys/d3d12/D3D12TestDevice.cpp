// The stand-in test fixture: an adapter, device, queue, list and fence ready for each test.
#include "tests/sys/d3d12/D3D12TestDevice.h"

#include "sys/win32/base/Win32Events.h"

#include <cstring>

// Builds a plain buffer description: the width is the byte size, height, depth and mip count are
// one, and the layout is row-major, which D3D12 requires of buffers. The zero-initialised Format
// stays DXGI_FORMAT_UNKNOWN and Flags stays none.
D3D12_RESOURCE_DESC bufferDescription(UINT64 size) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc = {1, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return desc;
}

// Builds a single-sampled 2D texture with one array slice and `levels` mip levels. The layout is
// left zero, D3D12_TEXTURE_LAYOUT_UNKNOWN, so the device picks it.
D3D12_RESOURCE_DESC textureDescription(DXGI_FORMAT format, UINT width, UINT height, UINT16 levels,
                                       D3D12_RESOURCE_FLAGS flags) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = levels;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Flags = flags;
    return desc;
}

void D3D12TestDevice::SetUp() {
    // Resets before configuring, so nothing recorded or set by an earlier test carries over. The
    // adapter list is then replaced by exactly one entry.
    D3D12StandInReset();
    D3D12StandInAdapter adapter;
    adapter.name = u"Test Adapter";
    adapter.luid = {7, 0};
    D3D12StandInSetAdapters({adapter});
    // A null adapter asks for the default one. The list set just above holds a single adapter.
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)), S_OK);
    const D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE,
                                             0};
    ASSERT_EQ(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&queue)), S_OK);
    ASSERT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)), S_OK);
    // A command list is created open, so tests can record into it at once. runList closes it and
    // reopens it after each run.
    ASSERT_EQ(
        device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_PPV_ARGS(&list)),
        S_OK);
    ASSERT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)), S_OK);
    // Auto-reset and unsignalled, so each wait in runList consumes exactly the signal that run
    // set.
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
}

void D3D12TestDevice::TearDown() {
    // Tracked resources are released first, so they no longer hold the device when its count is
    // checked below.
    for (ID3D12Resource* resource : resources)
        resource->Release();
    if (list) list->Release();
    if (allocator) allocator->Release();
    if (fence) fence->Release();
    if (queue) queue->Release();
    if (device) {
        // A nonzero count from the device's last Release means something created in the test still
        // holds a reference, and that fails the test here.
        EXPECT_EQ(device->Release(), 0u);
    }
    if (event) CloseHandle(event);
    // Reset again after everything is released, so the next fixture starts from the defaults.
    D3D12StandInReset();
}

ID3D12Resource* D3D12TestDevice::makeBuffer(D3D12_HEAP_TYPE type, UINT64 size, D3D12_RESOURCE_STATES state) {
    // Node masks of 1 name the single node. Page property and pool stay unknown, as required for
    // the standard heap types.
    const D3D12_HEAP_PROPERTIES heap{type, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    const D3D12_RESOURCE_DESC desc = bufferDescription(size);
    ID3D12Resource* resource = nullptr;
    // EXPECT rather than ASSERT, so on failure the helper still returns, handing back nullptr, and
    // the caller must check it.
    EXPECT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                              IID_PPV_ARGS(&resource)),
              S_OK);
    // Only created resources are tracked. TearDown releases them, so a test must not Release what
    // this returns.
    if (resource) resources.push_back(resource);
    return resource;
}

ID3D12Resource* D3D12TestDevice::makeTexture(DXGI_FORMAT format, UINT width, UINT height, UINT16 levels,
                                             D3D12_RESOURCE_STATES state, D3D12_RESOURCE_FLAGS flags) {
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    const D3D12_RESOURCE_DESC desc = textureDescription(format, width, height, levels, flags);
    ID3D12Resource* resource = nullptr;
    EXPECT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                              IID_PPV_ARGS(&resource)),
              S_OK);
    if (resource) resources.push_back(resource);
    return resource;
}

// The order matters: the allocator may only be reset once the queue has finished with it, so the
// wait on the fence comes first. A failed ASSERT returns from this helper only and can leave the
// list closed.
void D3D12TestDevice::runList() {
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    // Pre-incrementing makes each run signal a value above every earlier one: the fence starts at
    // 0, so the first run signals 1 and the second 2.
    ASSERT_EQ(queue->Signal(fence, ++fenceValue), S_OK);
    ASSERT_EQ(fence->SetEventOnCompletion(fenceValue, event), S_OK);
    ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(allocator->Reset(), S_OK);
    ASSERT_EQ(list->Reset(allocator, nullptr), S_OK);
}

void D3D12TestDevice::barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                              D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER transition{};
    transition.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    // Moves every subresource at once. Tests that need one mip level in another state build their
    // own transition with an index.
    transition.Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, before, after};
    list->ResourceBarrier(1, &transition);
}

// Maps subresource 0 with a null read range, meaning the whole resource, and copies `size` bytes,
// which must not exceed the buffer. If the map fails, the result is `size` zero bytes.
std::vector<uint8_t> D3D12TestDevice::readBuffer(ID3D12Resource* buffer, size_t size) {
    void* mapped = nullptr;
    EXPECT_EQ(buffer->Map(0, nullptr, &mapped), S_OK);
    std::vector<uint8_t> bytes(size);
    if (mapped) std::memcpy(bytes.data(), mapped, size);
    buffer->Unmap(0, nullptr);
    return bytes;
}
