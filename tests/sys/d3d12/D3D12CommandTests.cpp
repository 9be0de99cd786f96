// Command lists and the queue of the stand-in device: the resource-state tracker, fences and
// events with and without a delay, clears, draws with their bound state, and named failures.
#include "tests/sys/d3d12/D3D12TestDevice.h"

#include "sys/win32/base/Win32Events.h"

#include <cstring>

namespace {

using D3D12Commands = D3D12TestDevice;

// Substring search over every violation recorded so far; false when none are recorded or none
// contains the text.
bool anyViolationMentions(const std::string& text) {
    for (const std::string& violation : D3D12StandInViolations()) {
        if (violation.find(text) != std::string::npos) return true;
    }
    return false;
}

// The texture starts in COPY_DEST, so the first barrier matches the tracked state and moves it to
// PIXEL_SHADER_RESOURCE; the second barrier again claims COPY_DEST, and its message names both the
// claimed state and the tracked one.
TEST_F(D3D12Commands, ABarrierFromTheWrongStateIsAViolation) {
    ID3D12Resource* texture =
        makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 16, 16, 2, D3D12_RESOURCE_STATE_COPY_DEST);
    barrier(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    runList();
    EXPECT_TRUE(D3D12StandInViolations().empty());

    barrier(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
    runList();
    ASSERT_EQ(D3D12StandInViolations().size(), 2u);
    EXPECT_TRUE(anyViolationMentions("from state 0x400, but it is in state 0x80"));
}

// The target stays in VERTEX_AND_CONSTANT_BUFFER, so the upload-to-target copy is refused, while
// the target-to-readback copy carries the target's untouched contents.
TEST_F(D3D12Commands, ACopyIntoAResourceNotInTheCopyDestinationStateIsAViolationAndCopiesNothing) {
    ID3D12Resource* upload = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, 256, D3D12_RESOURCE_STATE_COPY_DEST);
    ID3D12Resource* target =
        makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 256, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    void* mapped = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    // The 0x5a fill makes any byte that reached the readback buffer through the refused copy stand
    // out from the expected zeros.
    std::memset(mapped, 0x5a, 256);
    list->CopyResource(target, upload);
    list->CopyResource(readback, target);
    runList();
    EXPECT_TRUE(anyViolationMentions("CopyResource"));
    // The copy into the vertex buffer was refused, so its zeros reached the readback buffer.
    EXPECT_EQ(readBuffer(readback, 256), std::vector<uint8_t>(256, 0));
}

// The buffer created in COMMON is used as a copy destination with no barrier, and after the list
// runs it is expected back in COMMON, so the barrier that names COMMON as its before state raises
// nothing.
TEST_F(D3D12Commands, BuffersInTheCommonStateTakeTheCopyStatesForOneExecution) {
    ID3D12Resource* upload = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 64, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* common = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 64, D3D12_RESOURCE_STATE_COMMON);
    list->CopyResource(common, upload);
    runList();
    barrier(common, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    runList();
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

// The first copy ends at 32 + 64 = 96 bytes in a 64-byte destination; the second source offset
// plus 2 wraps past UINT64_MAX, and the test still expects a violation for it, two in all.
TEST_F(D3D12Commands, ACopyOutsideItsBuffersIsRefused) {
    ID3D12Resource* source = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 64, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* destination = makeBuffer(D3D12_HEAP_TYPE_READBACK, 64, D3D12_RESOURCE_STATE_COPY_DEST);
    list->CopyBufferRegion(destination, 32, source, 0, 64);
    list->CopyBufferRegion(destination, 0, source, UINT64_MAX, 2);
    runList();
    EXPECT_EQ(D3D12StandInViolations().size(), 2u);
}

TEST_F(D3D12Commands, AnEventWaitReturnsOnlyAfterADelayedFenceCompletes) {
    // With a delay set, the signal after an executed empty list is not complete right away: the
    // completed value stays 0 and a zero-timeout wait times out, and only the blocking wait
    // returns, after which the value reads 1.
    D3D12StandInSetFenceDelay(300);
    ASSERT_EQ(list->Close(), S_OK);
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    ASSERT_EQ(queue->Signal(fence, 1), S_OK);
    ASSERT_EQ(fence->SetEventOnCompletion(1, event), S_OK);
    EXPECT_EQ(fence->GetCompletedValue(), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(fence->GetCompletedValue(), 1u);
    // The event is auto-reset: the wait took its signal.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(D3D12Commands, FencesCompleteInSignalOrderAndANullEventBlocks) {
    // The delay applies only to the signal for 1; the signal for 2 is queued after it with no
    // delay.
    D3D12StandInSetFenceDelay(50);
    ASSERT_EQ(queue->Signal(fence, 1), S_OK);
    D3D12StandInSetFenceDelay(0);
    // Queued behind the delayed signal, so the fence never goes back from 2 to 1.
    ASSERT_EQ(queue->Signal(fence, 2), S_OK);
    // A null event makes SetEventOnCompletion wait until the fence reaches 2, so the completed
    // value reads 2 as soon as it returns.
    ASSERT_EQ(fence->SetEventOnCompletion(2, nullptr), S_OK);
    EXPECT_EQ(fence->GetCompletedValue(), 2u);
    // Value 1 has already passed, so the event is signalled at once and the zero-timeout wait
    // succeeds.
    ASSERT_EQ(fence->SetEventOnCompletion(1, event), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

// Executing a list that is still open, closing it twice (the second Close answers E_FAIL), and
// recording into a closed list are each checked in turn; Reset then reopens the list for
// recording.
TEST_F(D3D12Commands, ListsMustBeClosedToRunAndOpenToRecord) {
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    EXPECT_TRUE(anyViolationMentions("not closed"));
    ASSERT_EQ(list->Close(), S_OK);
    EXPECT_EQ(list->Close(), E_FAIL);
    ID3D12Resource* buffer = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 64, D3D12_RESOURCE_STATE_COPY_DEST);
    list->CopyResource(buffer, buffer);
    EXPECT_TRUE(anyViolationMentions("closed list"));
    ASSERT_EQ(list->Reset(allocator, nullptr), S_OK);
}

// One clear expectation: the target format, its bytes per texel, and the bytes one texel should
// hold after the clear.
struct ClearCase {
    DXGI_FORMAT format;
    UINT bytes;
    std::vector<uint8_t> expected;
};

TEST_F(D3D12Commands, RenderTargetClearsWriteTheColourInTheTargetFormat) {
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    // UNORM8 channels round: 0.5 x 255 = 127.5 gives 128 and 0.25 x 255 = 63.75 gives 64; the BGRA
    // case swaps red and blue, and the 16-bit float case holds each channel as two little-endian
    // bytes.
    const ClearCase cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 4, {255, 128, 0, 64}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 4, {0, 128, 255, 64}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, {0x00, 0x3c, 0x00, 0x38, 0x00, 0x00, 0x00, 0x34}},
    };
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    const UINT increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    for (const ClearCase& c : cases) {
        ID3D12Resource* target = makeTexture(c.format, 4, 2, 1, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                             D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
        // The view goes into the heap's second slot, so the clear must resolve a handle offset
        // from the heap start; each case reuses that slot and overwrites the previous case's view.
        handle.ptr += increment;
        device->CreateRenderTargetView(target, nullptr, handle);
        list->ClearRenderTargetView(handle, colour, 0, nullptr);
        barrier(target, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
        // 512 bytes holds the two rows of the copied footprint at its 256-byte row pitch.
        ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, 512, D3D12_RESOURCE_STATE_COPY_DEST);
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = readback;
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // Offset 0, then format, width 4, height 2, depth 1 and row pitch 256.
        to.PlacedFootprint = {0, {c.format, 4, 2, 1, 256}};
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = target;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        runList();
        const std::vector<uint8_t> bytes = readBuffer(readback, 512);
        for (UINT row = 0; row < 2; ++row) {
            for (UINT x = 0; x < 4; ++x) {
                // Texel (x, row) starts at row x 256 + x x bytes; e.g. x 3 of row 1 in the 8-byte
                // format starts at 256 + 24 = 280.
                EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + row * 256 + x * c.bytes,
                                               bytes.begin() + row * 256 + (x + 1) * c.bytes),
                          c.expected)
                    << c.format;
            }
        }
    }
    EXPECT_TRUE(D3D12StandInViolations().empty());
    heap->Release();
}

TEST_F(D3D12Commands, DepthClearsWriteDepthAndStencilByTheirFlags) {
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    ID3D12Resource* depth =
        makeTexture(DXGI_FORMAT_D24_UNORM_S8_UINT, 2, 1, 1, D3D12_RESOURCE_STATE_DEPTH_WRITE,
                    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    const D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    device->CreateDepthStencilView(depth, nullptr, handle);
    // Each clear writes only the part its flag names: the depth-only clear ignores stencil 0x33,
    // and the stencil-only clear ignores depth 0.0.
    list->ClearDepthStencilView(handle, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0x33, 0, nullptr);
    list->ClearDepthStencilView(handle, D3D12_CLEAR_FLAG_STENCIL, 0.0f, 0x7f, 0, nullptr);
    barrier(depth, D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_COPY_SOURCE);
    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, 256, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = readback;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = {0, {DXGI_FORMAT_D24_UNORM_S8_UINT, 2, 1, 1, 256}};
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = depth;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    runList();
    const std::vector<uint8_t> bytes = readBuffer(readback, 8);
    uint32_t texels[2];
    std::memcpy(texels, bytes.data(), 8);
    // D24_UNORM_S8_UINT keeps depth in the low 24 bits and stencil in the top byte, so depth 1.0
    // (0xFFFFFF) with stencil 0x7F reads 0x7F << 24 | 0xFFFFFF = 0x7FFFFFFF.
    EXPECT_EQ(texels[0], 0x7fffffffu);
    EXPECT_EQ(texels[1], 0x7fffffffu);
    EXPECT_TRUE(D3D12StandInViolations().empty());
    heap->Release();
}

// The first draw uses 4 vertices from start vertex 2 with the target bound; the barrier then moves
// the bound target out of RENDER_TARGET, so the second draw is still recorded but adds the one
// violation about a draw.
TEST_F(D3D12Commands, DrawsAreRecordedWithTheirBoundStateAndCheckTheirTargets) {
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    ID3D12Resource* target =
        makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 8, 8, 1, D3D12_RESOURCE_STATE_RENDER_TARGET,
                    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    const D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    device->CreateRenderTargetView(target, nullptr, handle);
    ID3D12Resource* vertices =
        makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 1024, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    // The view covers the whole 1024-byte buffer with a 16-byte stride.
    const D3D12_VERTEX_BUFFER_VIEW view{vertices->GetGPUVirtualAddress(), 1024, 16};

    list->OMSetRenderTargets(1, &handle, FALSE, nullptr);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(4, 1, 2, 0);
    barrier(target, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->DrawInstanced(3, 1, 0, 0);
    runList();

    const auto draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].count, 4u);
    EXPECT_EQ(draws[0].first, 2u);
    EXPECT_EQ(draws[0].topology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ASSERT_EQ(draws[0].renderTargets.size(), 1u);
    EXPECT_EQ(draws[0].renderTargets[0], target);
    ASSERT_EQ(draws[0].vertexBuffers.size(), 1u);
    EXPECT_EQ(draws[0].vertexBuffers[0].BufferLocation, view.BufferLocation);
    ASSERT_EQ(D3D12StandInViolations().size(), 1u);
    EXPECT_TRUE(anyViolationMentions("a draw"));
    heap->Release();
}

// A root signature of a vertex constant buffer at b0 (parameter 0), a pixel one at b1 (parameter 1)
// and a table of a CBV and an SRV (parameter 2).
ID3D12RootSignature* makeRootSignature(ID3D12Device* device) {
    // The table's CBV is one descriptor at b2 and its SRV one at t0, both in space 0; appended
    // offsets place them at table slots 0 and 1.
    D3D12_DESCRIPTOR_RANGE1 ranges[2] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 2, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
    };
    D3D12_ROOT_PARAMETER1 parameters[3] = {};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    // Register b0 in space 0.
    parameters[0].Descriptor = {0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    parameters[1].Descriptor = {1, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    parameters[2].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[2].DescriptorTable = {2, ranges};
    parameters[2].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc{};
    desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    // Three parameters, no static samplers, and input-assembler layouts allowed.
    desc.Desc_1_1 = {3, parameters, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    // A failed serialization is recorded as a test failure and gives null below; the error blob is
    // released in either case.
    EXPECT_EQ(D3D12SerializeVersionedRootSignature(&desc, &blob, &errors), S_OK);
    if (errors != nullptr) errors->Release();
    if (blob == nullptr) return nullptr;
    ID3D12RootSignature* signature = nullptr;
    EXPECT_EQ(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                          IID_PPV_ARGS(&signature)),
              S_OK);
    // The blob is released once the root signature has been created from its bytes.
    blob->Release();
    return signature;
}

// The graphics root, heaps, viewport, scissor and stencil reference reach each draw, with the bytes
// behind each root constant-buffer view (256 without a pipeline state to size it) and what each
// table slot names at the draw; a new root signature forgets the root arguments bound before it.
TEST_F(D3D12Commands, DrawsRecordTheGraphicsRootAndRasterState) {
    // Four shader-visible CBV/SRV/UAV descriptors, so a table can point into this heap.
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 4,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    ID3D12Resource* constants = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 65536, D3D12_RESOURCE_STATE_GENERIC_READ);
    void* mapped = nullptr;
    ASSERT_EQ(constants->Map(0, nullptr, &mapped), S_OK);
    // Byte i holds i x 3 truncated to 8 bits: byte 5 is 15, and byte 256 is 768 mod 256 = 0.
    for (int i = 0; i < 1024; i++)
        static_cast<uint8_t*>(mapped)[i] = static_cast<uint8_t>(i * 3);
    // This view covers bytes 256 through 767 of the upload buffer, so the first byte of its copy
    // is the truncated 256 x 3.
    const D3D12_CONSTANT_BUFFER_VIEW_DESC view{constants->GetGPUVirtualAddress() + 256, 512};
    const D3D12_CPU_DESCRIPTOR_HANDLE start = heap->GetCPUDescriptorHandleForHeapStart();
    device->CreateConstantBufferView(&view, start);
    D3D12_CONSTANT_BUFFER_VIEW_DESC written{};
    ASSERT_TRUE(D3D12StandInConstantBufferViewAt(start, &written));
    EXPECT_EQ(written.BufferLocation, view.BufferLocation);
    EXPECT_EQ(written.SizeInBytes, 512u);
    ID3D12Resource* texture =
        makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                    D3D12_RESOURCE_FLAG_NONE);
    // The SRV goes one increment past the CBV, matching the table's second range at slot 1.
    device->CreateShaderResourceView(
        texture, nullptr,
        D3D12_CPU_DESCRIPTOR_HANDLE{
            start.ptr + device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)});

    ID3D12RootSignature* signature = makeRootSignature(device);
    ASSERT_NE(signature, nullptr);
    const D3D12_VIEWPORT viewport{1, 2, 30, 40, 0, 1};
    const D3D12_RECT scissor{3, 4, 50, 60};
    list->SetDescriptorHeaps(1, &heap);
    list->SetGraphicsRootSignature(signature);
    // Only parameter 1 gets a root CBV; parameter 0 stays unbound, yet the recorded list has two
    // entries so that index 1 exists.
    list->SetGraphicsRootConstantBufferView(1, constants->GetGPUVirtualAddress());
    // The table at parameter 2 starts at the heap start, so its CBV range reads descriptor 0 and
    // its SRV range descriptor 1.
    list->SetGraphicsRootDescriptorTable(2, heap->GetGPUDescriptorHandleForHeapStart());
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    list->OMSetStencilRef(7);
    list->DrawInstanced(3, 1, 0, 0);
    // Bytes written after the draw was recorded are not its bytes.
    std::memset(mapped, 0xEE, 1024);
    // Setting the root signature again, even the same one, drops the root CBV and table bound
    // before it, while the stencil reference, which is not root state, carries over to the second
    // draw.
    list->SetGraphicsRootSignature(signature);
    list->DrawInstanced(3, 1, 0, 0);
    runList();

    const auto draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].graphicsRootSignature, signature);
    ASSERT_EQ(draws[0].rootConstantBufferViews.size(), 2u);
    EXPECT_EQ(draws[0].rootConstantBufferViews[1], constants->GetGPUVirtualAddress());
    ASSERT_EQ(draws[0].constantRanges.size(), 1u);
    EXPECT_EQ(draws[0].constantRanges[0].rootParameterIndex, 1u);
    // With no pipeline state to give a size, the root CBV's range is 256 bytes, and byte 5 still
    // holds 15 because the memset came after the draw was recorded.
    ASSERT_EQ(draws[0].constantRanges[0].bytes.size(), 256u);
    EXPECT_EQ(draws[0].constantRanges[0].bytes[5], 15u);
    ASSERT_EQ(draws[0].graphicsDescriptorTables.size(), 3u);
    EXPECT_EQ(draws[0].graphicsDescriptorTables[2].ptr, heap->GetGPUDescriptorHandleForHeapStart().ptr);
    ASSERT_EQ(draws[0].tableViews.size(), 2u);
    const D3D12StandInTableView& cbv = draws[0].tableViews[0];
    EXPECT_EQ(cbv.rootParameterIndex, 2u);
    EXPECT_EQ(cbv.kind, D3D12StandInViewKind::ConstantBuffer);
    EXPECT_EQ(cbv.constantBuffer.BufferLocation, view.BufferLocation);
    ASSERT_EQ(cbv.constantBytes.size(), 512u);
    EXPECT_EQ(cbv.constantBytes[0], static_cast<uint8_t>(256 * 3));
    const D3D12StandInTableView& srv = draws[0].tableViews[1];
    EXPECT_EQ(srv.slot, 1u);
    EXPECT_EQ(srv.rangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(srv.kind, D3D12StandInViewKind::ShaderResource);
    EXPECT_EQ(srv.resource, texture);
    // No pipeline state was set on the list, so the draw records it as unknown.
    EXPECT_FALSE(draws[0].pipeline.known);
    ASSERT_EQ(draws[0].descriptorHeaps.size(), 1u);
    EXPECT_EQ(draws[0].descriptorHeaps[0], heap);
    EXPECT_EQ(draws[0].viewport.TopLeftY, 2.0f);
    EXPECT_EQ(draws[0].viewport.Height, 40.0f);
    EXPECT_EQ(draws[0].scissor.right, 50);
    EXPECT_EQ(draws[0].stencilRef, 7u);
    EXPECT_TRUE(draws[1].rootConstantBufferViews.empty());
    EXPECT_TRUE(draws[1].graphicsDescriptorTables.empty());
    EXPECT_TRUE(draws[1].constantRanges.empty());
    EXPECT_EQ(draws[1].stencilRef, 7u);
    EXPECT_TRUE(D3D12StandInViolations().empty());
    constants->Unmap(0, nullptr);
    signature->Release();
    heap->Release();
}

// A root signature released while a list that draws with it waits to run is a violation when the
// list runs; kept until then, it is not.
TEST_F(D3D12Commands, ADrawWithAReleasedRootSignatureIsAViolation) {
    // The first pass releases only after the list ran and raises nothing; the second releases
    // before it runs and raises one, so exactly one violation remains after both passes.
    for (bool releasedEarly : {false, true}) {
        SCOPED_TRACE(releasedEarly);
        ID3D12RootSignature* signature = makeRootSignature(device);
        ASSERT_NE(signature, nullptr);
        list->SetGraphicsRootSignature(signature);
        list->DrawInstanced(3, 1, 0, 0);
        if (releasedEarly) signature->Release();
        runList();
        if (!releasedEarly) signature->Release();
        EXPECT_EQ(anyViolationMentions("a draw uses a root signature released before the list ran"),
                  releasedEarly);
    }
    EXPECT_EQ(D3D12StandInViolations().size(), 1u);
}

TEST_F(D3D12Commands, APresentChecksTheBackBufferState) {
    ID3D12Resource* backBuffer =
        makeTexture(DXGI_FORMAT_B8G8R8A8_UNORM, 8, 8, 1, D3D12_RESOURCE_STATE_PRESENT,
                    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // A back buffer still in PRESENT passes the check; after the barrier to RENDER_TARGET, the
    // same check reports it.
    D3D12StandInCheckPresent(backBuffer);
    EXPECT_TRUE(D3D12StandInViolations().empty());
    barrier(backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    runList();
    D3D12StandInCheckPresent(backBuffer);
    EXPECT_TRUE(anyViolationMentions("present state"));
}

TEST_F(D3D12Commands, NamedCallsFailWhenATestSaysSo) {
    const std::string names[] = {"ID3D12Device::CreateCommandQueue",   "ID3D12Device::CreateCommandAllocator",
                                 "ID3D12Device::CreateCommandList",    "ID3D12Device::CreateFence",
                                 "ID3D12Device::CreateDescriptorHeap", "ID3D12GraphicsCommandList::Close"};
    // Each named call is set to fail with E_OUTOFMEMORY until D3D12StandInReset below.
    for (const std::string& name : names)
        D3D12StandInFailCall(name, E_OUTOFMEMORY);
    const D3D12_COMMAND_QUEUE_DESC queueDesc{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE,
                                             0};
    ID3D12CommandQueue* otherQueue = nullptr;
    EXPECT_EQ(device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&otherQueue)), E_OUTOFMEMORY);
    ID3D12CommandAllocator* otherAllocator = nullptr;
    EXPECT_EQ(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&otherAllocator)),
              E_OUTOFMEMORY);
    ID3D12GraphicsCommandList* otherList = nullptr;
    EXPECT_EQ(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                        IID_PPV_ARGS(&otherList)),
              E_OUTOFMEMORY);
    ID3D12Fence* otherFence = nullptr;
    EXPECT_EQ(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&otherFence)), E_OUTOFMEMORY);
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, 128,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    EXPECT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), E_OUTOFMEMORY);
    EXPECT_EQ(list->Close(), E_OUTOFMEMORY);
    // A failed creation leaves the output pointer null.
    EXPECT_EQ(otherQueue, nullptr);
    EXPECT_EQ(heap, nullptr);
    const auto calls = D3D12StandInCalls();
    // The call log records a call even when it was made to fail.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ID3D12Device::CreateFence"), calls.end());
    D3D12StandInReset();
    // The failed Close closed the list all the same: it resets and records again.
    ASSERT_EQ(list->Reset(allocator, nullptr), S_OK);
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

} // namespace
