// A fixture for the stand-in's tests: one configured adapter, a device on it, a direct queue, an
// allocator and an open list, a fence and an auto-reset event; helpers to make buffers and run
// the list. Every test starts from the stand-in's defaults.
#pragma once

#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <vector>

class D3D12TestDevice : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A committed buffer of the heap type in the state.
    ID3D12Resource* makeBuffer(D3D12_HEAP_TYPE type, UINT64 size, D3D12_RESOURCE_STATES state);
    // A committed 2D texture in the state.
    ID3D12Resource* makeTexture(DXGI_FORMAT format, UINT width, UINT height, UINT16 levels,
                                D3D12_RESOURCE_STATES state,
                                D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE);
    // Closes the list, executes it, waits for the fence, and opens the list again.
    void runList();
    void barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after);
    // The bytes of a mapped buffer.
    std::vector<uint8_t> readBuffer(ID3D12Resource* buffer, size_t size);

    ID3D12Device* device = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12Fence* fence = nullptr;
    HANDLE event = nullptr;
    UINT64 fenceValue = 0;
    std::vector<ID3D12Resource*> resources;
};

D3D12_RESOURCE_DESC bufferDescription(UINT64 size);
D3D12_RESOURCE_DESC textureDescription(DXGI_FORMAT format, UINT width, UINT height, UINT16 levels,
                                       D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE);
