// The Direct3D 12 command encoders on the stand-in device: the state cycle, resources kept until
// the GPU is done, the blit ring and the commit of the device, the upload routine, the render
// encoder's targets, draws, constant buffers and descriptor heaps, and the creation failures.
// Every test ends with the stand-in's state tracker free of violations.
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t KB = 1024;

// A one-dimensional buffer of size bytes; Direct3D 12 requires row-major layout for buffers, and
// the format stays DXGI_FORMAT_UNKNOWN from the zero-initialisation.
D3D12_RESOURCE_DESC bufferDesc(uint64_t size) {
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

// A 2D texture; the layout stays D3D12_TEXTURE_LAYOUT_UNKNOWN from the zero-initialisation,
// leaving it to the driver, and the flags default to none for textures that are only copied.
D3D12_RESOURCE_DESC textureDesc(DXGI_FORMAT format, uint32_t width, uint32_t height, uint16_t levels,
                                D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE) {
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

// Answers whether any report recorded since the last clear has both the level and the code.
bool commandEncoderReported(uint32_t level, uint32_t code) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code) return true;
    }
    return false;
}

// Each test starts from a reset D3D12StandIn, one adapter and a device with the default
// configuration; everything made through the helpers is released in TearDown before the state
// tracker is checked.
class DX12CommandEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Encoder Test GPU";
        adapter.luid = {0x52, 0};
        D3D12StandInSetAdapters({adapter});
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        // Kept for the calls the tests make on the raw ID3D12Device: footprints, descriptor heaps
        // and views.
        d3dDevice = device->d3dDevice;
        // Drops the reports of the device's creation, so commandEncoderReported sees only the
        // test's.
        QYReportRecorderClear();
    }

    void TearDown() override {
        // Encoders go first, since they hold references on resources they recorded; then the
        // resources, the raw COM objects, and last the device.
        for (void* encoder : encoders)
            KZRelease(encoder);
        for (ID3D12Resource* resource : resources)
            QYDX12ReleaseResource(resource);
        for (IUnknown* object : objects)
            object->Release();
        KZRelease(device);
        // Checked after every release, so violations raised while releasing count; gtest evaluates
        // front() only when the expectation fails.
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    // The Init result is used as the common encoder type; a null result is not kept, so the
    // creation-failure test can expect null.
    QYDX12CommandEncoder* blitEncoder() {
        auto* encoder = reinterpret_cast<QYDX12CommandEncoder*>(
            QYDX12BlitCommandEncoderInit(KZAlloc(QYDX12BlitCommandEncoderClass(), 0), device));
        if (encoder != nullptr) encoders.push_back(encoder);
        return encoder;
    }

    // Kept as the render type so the render calls can take it directly.
    QYDX12RenderCommandEncoder* renderEncoder() {
        QYDX12RenderCommandEncoder* encoder =
            QYDX12RenderCommandEncoderInit(KZAlloc(QYDX12RenderCommandEncoderClass(), 0), device);
        if (encoder != nullptr) encoders.push_back(encoder);
        return encoder;
    }

    // Made through the device's own creation path, in the given heap and initial state, and kept
    // in resources for release unless a test takes it out.
    ID3D12Resource* buffer(D3D12_HEAP_TYPE type, uint64_t size, D3D12_RESOURCE_STATES state) {
        const D3D12_RESOURCE_DESC desc = bufferDesc(size);
        D3D12_RESOURCE_ALLOCATION_INFO info{};
        ID3D12Resource* resource = nullptr;
        EXPECT_EQ(QYDX12GraphicsDeviceCreateBufferResource(device, type, &desc, state, nullptr, &info,
                                                           IID_PPV_ARGS(&resource)),
                  S_OK);
        if (resource != nullptr) resources.push_back(resource);
        return resource;
    }

    // Every texture made here lives in default memory.
    ID3D12Resource* texture(const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state) {
        ID3D12Resource* resource = nullptr;
        EXPECT_EQ(QYDX12GraphicsDeviceCreateTextureResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc, state,
                                                            nullptr, IID_PPV_ARGS(&resource)),
                  S_OK);
        if (resource != nullptr) resources.push_back(resource);
        return resource;
    }

    // Close, execute, signal and wait: one whole submission.
    static void submit(QYDX12CommandEncoder* encoder) {
        ASSERT_TRUE(QYDX12CommandEncoderClose(encoder));
        QYDX12CommandEncoderExecute(encoder);
        QYDX12CommandEncoderSignal(encoder);
        QYDX12CommandEncoderWait(encoder);
        ASSERT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderIdle);
    }

    // Maps subresource 0 with no read range and copies size bytes starting at offset; the resource
    // must be in CPU-visible memory.
    std::vector<uint8_t> mappedBytes(ID3D12Resource* resource, uint64_t offset, uint64_t size) {
        void* mapped = nullptr;
        EXPECT_EQ(resource->Map(0, nullptr, &mapped), S_OK);
        const auto* bytes = static_cast<const uint8_t*>(mapped) + offset;
        std::vector<uint8_t> copy(bytes, bytes + size);
        resource->Unmap(0, nullptr);
        return copy;
    }

    // The texture's subresources copied into a readback buffer at their copyable footprints; the
    // texture is in the copy-source state.
    ID3D12Resource* readBack(ID3D12Resource* source, uint32_t count) {
        // Footprints start at base offset 0, so the read-back buffer has the layout
        // GetCopyableFootprints gives for the same description, and callers read it with those
        // offsets.
        const D3D12_RESOURCE_DESC desc = source->GetDesc();
        std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(count);
        UINT64 total = 0;
        d3dDevice->GetCopyableFootprints(&desc, 0, count, 0, layouts.data(), nullptr, nullptr, &total);
        // total is the byte count for all count subresources, row padding included.
        ID3D12Resource* readback = buffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
        QYDX12CommandEncoder* encoder = blitEncoder();
        EXPECT_TRUE(QYDX12CommandEncoderBegin(encoder));
        for (uint32_t i = 0; i < count; i++) {
            D3D12_TEXTURE_COPY_LOCATION to{};
            to.pResource = readback;
            to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            to.PlacedFootprint = layouts[i];
            D3D12_TEXTURE_COPY_LOCATION from{};
            from.pResource = source;
            from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            from.SubresourceIndex = i;
            QYDX12CommandEncoderGetCommandList(encoder)->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        }
        // Submitted and waited for, so the bytes are in the read-back buffer when it is returned.
        submit(encoder);
        return readback;
    }

    // count goes in as the capacity of rows, 8, and comes back as the number of rows filled; the
    // sum takes counters[1] of each filled row.
    uint64_t placedAllocations() {
        QYGraphicsMemoryStatistics rows[8];
        uint64_t count = 8;
        QYDX12GraphicsDeviceGetMemoryStatistics(&device->base, rows, &count);
        uint64_t allocations = 0;
        for (uint64_t i = 0; i < count; i++)
            allocations += rows[i].counters[1];
        return allocations;
    }

    QYDX12GraphicsDevice* device = nullptr;
    ID3D12Device* d3dDevice = nullptr;
    std::vector<void*> encoders;
    std::vector<ID3D12Resource*> resources;
    std::vector<IUnknown*> objects;
};

TEST_F(DX12CommandEncoder, TheCycleRunsInOrderAndRefusesSteps) {
    QYDX12CommandEncoder* encoder = blitEncoder();
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderIdle);
    // A new encoder is Idle with fenceValue 1, the value its first signal will use.
    EXPECT_EQ(encoder->fenceValue, 1u);

    EXPECT_FALSE(QYDX12CommandEncoderClose(encoder)); // nothing to close while idle
    QYDX12CommandEncoderWait(encoder);                // returns at once
    EXPECT_EQ(encoder->fenceValue, 1u);
    // Execute and Signal while idle change nothing: the state stays Idle and no fence value is
    // spent.
    QYDX12CommandEncoderExecute(encoder);
    QYDX12CommandEncoderSignal(encoder);
    EXPECT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderIdle);

    ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
    EXPECT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderRecording);
    QYDX12CommandEncoderExecute(encoder); // not closed yet: nothing reaches the queue
    EXPECT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderRecording);
    submit(encoder);
    // The signal used value 1 and moved fenceValue on to 2; the wait returned once the fence
    // completed 1.
    EXPECT_EQ(encoder->fenceValue, 2u);
    EXPECT_EQ(encoder->fence->GetCompletedValue(), 1u);

    // Begin while recording gives the recording up and refuses; the next Begin succeeds.
    ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
    EXPECT_FALSE(QYDX12CommandEncoderBegin(encoder));
    EXPECT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderIdle);
    EXPECT_TRUE(QYDX12CommandEncoderBegin(encoder));
}

TEST_F(DX12CommandEncoder, BeginOnASignalledEncoderWaitsAndRefuses) {
    QYDX12CommandEncoder* encoder = blitEncoder();
    ASSERT_NE(encoder, nullptr);
    // With a fence delay the fence does not complete right after the signal, so the encoder is
    // left Signalled.
    D3D12StandInSetFenceDelay(300);
    ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
    ASSERT_TRUE(QYDX12CommandEncoderClose(encoder));
    QYDX12CommandEncoderExecute(encoder);
    QYDX12CommandEncoderSignal(encoder);
    ASSERT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderSignalled);
    EXPECT_EQ(encoder->fence->GetCompletedValue(), 0u);

    // Begin on a signalled encoder waits for the fence to reach 1 but returns false; fenceValue
    // stays 2, and the next Begin finds the encoder idle and succeeds.
    EXPECT_FALSE(QYDX12CommandEncoderBegin(encoder));
    EXPECT_EQ(encoder->fence->GetCompletedValue(), 1u);
    EXPECT_EQ(encoder->fenceValue, 2u);
    EXPECT_TRUE(QYDX12CommandEncoderBegin(encoder));
}

TEST_F(DX12CommandEncoder, AResourceHandedToACopyLivesUntilTheNextBegin) {
    QYDX12CommandEncoder* encoder = blitEncoder();
    ASSERT_NE(encoder, nullptr);
    ID3D12Resource* upload = buffer(D3D12_HEAP_TYPE_UPLOAD, 4 * KB, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* target = buffer(D3D12_HEAP_TYPE_DEFAULT, 4 * KB, D3D12_RESOURCE_STATE_COMMON);
    ID3D12Resource* readback = buffer(D3D12_HEAP_TYPE_READBACK, 4 * KB, D3D12_RESOURCE_STATE_COPY_DEST);
    // The count followed through the test while the owners let go of their resources.
    ASSERT_EQ(placedAllocations(), 2u);
    void* mapped = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    // Filled with 0x6b so the read-back can be compared byte for byte.
    std::memset(mapped, 0x6b, 4 * KB);
    upload->Unmap(0, nullptr);

    ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
    QYDX12CommandEncoderCopyResource(encoder, target, upload);
    // The target was created in COMMON; Direct3D 12 promotes a buffer used as a copy destination
    // to COPY_DEST implicitly, so the barrier starts from that state.
    QYDX12CommandEncoderTransitionBarrier(encoder, target, D3D12_RESOURCE_STATE_COPY_DEST,
                                          D3D12_RESOURCE_STATE_COPY_SOURCE);
    QYDX12CommandEncoderCopyBufferRegion(encoder, readback, 0, target, 0, 4 * KB);
    // The owners let go at once; the encoder's references keep both ranges.
    std::erase(resources, upload);
    std::erase(resources, target);
    QYDX12ReleaseResource(upload);
    QYDX12ReleaseResource(target);
    EXPECT_EQ(placedAllocations(), 2u);
    submit(encoder);
    // Completing the submission does not free them either: the references last until the encoder
    // records again.
    EXPECT_EQ(placedAllocations(), 2u);
    EXPECT_EQ(mappedBytes(readback, 0, 4 * KB), std::vector<uint8_t>(4 * KB, 0x6b));

    ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
    // The next Begin drops every retained resource and with it the last references, freeing both
    // allocations.
    EXPECT_EQ(placedAllocations(), 0u);
    EXPECT_EQ(encoder->retainedResources.length, 0);
}

TEST_F(DX12CommandEncoder, TheFourthBlitWaitsForTheFirstSubmission) {
    ID3D12Resource* upload = buffer(D3D12_HEAP_TYPE_UPLOAD, 4 * KB, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* target = buffer(D3D12_HEAP_TYPE_DEFAULT, 4 * KB, D3D12_RESOURCE_STATE_COMMON);
    // The delay keeps each submission in flight, so the encoders used by the first three blits
    // stay Signalled.
    D3D12StandInSetFenceDelay(500);
    for (int submission = 0; submission < 3; submission++) {
        // Each blit records on the device's current blit encoder, and each commit without waiting
        // submits it, so the next blit takes another encoder.
        QYDX12GraphicsDeviceBlitResource(device, target, upload);
        QYDX12GraphicsDeviceCommitResources(&device->base, false);
    }
    QYDX12CommandEncoder* first = &device->blitEncoders[0]->base;
    ASSERT_EQ(QYDX12CommandEncoderGetState(first), QYDX12CommandEncoderSignalled);
    EXPECT_EQ(first->fence->GetCompletedValue(), 0u);

    // The fourth blit comes back to blitEncoders[0], whose submission has not completed: the
    // device waits for its fence to reach 1 and begins recording on it.
    QYDX12GraphicsDeviceBlitResource(device, target, upload);
    EXPECT_EQ(first->fence->GetCompletedValue(), 1u);
    EXPECT_EQ(device->currentBlitEncoder, device->blitEncoders[0]);
    EXPECT_EQ(QYDX12CommandEncoderGetState(first), QYDX12CommandEncoderRecording);
    // The waiting commit submits the fourth blit and waits for its fence.
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    EXPECT_EQ(first->fence->GetCompletedValue(), first->fenceValue);
}

TEST_F(DX12CommandEncoder, CommittingWithNothingRecordedReturnsAtOnce) {
    ID3D12Resource* upload = buffer(D3D12_HEAP_TYPE_UPLOAD, 4 * KB, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* target = buffer(D3D12_HEAP_TYPE_DEFAULT, 4 * KB, D3D12_RESOURCE_STATE_COMMON);
    D3D12StandInSetFenceDelay(300);
    QYDX12GraphicsDeviceBlitResource(device, target, upload);
    QYDX12GraphicsDeviceCommitResources(&device->base, false);
    // The commit without waiting submitted the blit and left no encoder recording.
    ASSERT_EQ(device->currentBlitEncoder, nullptr);

    // The submission before is still in flight: a commit that waited would see it complete.
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    EXPECT_EQ(device->blitEncoders[0]->base.fence->GetCompletedValue(), 0u);
}

TEST_F(DX12CommandEncoder, TheUploadRoutineFillsEverySubresourceAtItsFootprint) {
    // 300 × 256 with 9 levels halves down to 1 × 1: widths 300, 150, 75, 37, 18, 9, 4, 2, 1 and
    // heights 256 down to 1.
    const D3D12_RESOURCE_DESC desc = textureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, 300, 256, 9);
    ID3D12Resource* destination = texture(desc, D3D12_RESOURCE_STATE_COPY_DEST);
    ASSERT_NE(destination, nullptr);
    constexpr uint32_t levels = 9;
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(levels);
    std::vector<UINT> rows(levels);
    std::vector<UINT64> rowSizes(levels);
    UINT64 total = 0;
    d3dDevice->GetCopyableFootprints(&desc, 0, levels, 0, layouts.data(), rows.data(), rowSizes.data(),
                                     &total);
    // Rows are padded to a 256-byte pitch and each level starts on a 512-byte boundary: level 0's
    // 1200-byte rows take 1280 bytes each, and the last level starts at 474624 and adds its one
    // 4-byte row, 474628 in all.
    ASSERT_EQ(total, 474628u);
    ID3D12Resource* upload = buffer(D3D12_HEAP_TYPE_UPLOAD, total, D3D12_RESOURCE_STATE_GENERIC_READ);

    // Each level's pixels hold their level, row and column, tightly packed.
    std::vector<std::vector<uint8_t>> pixels(levels);
    std::vector<D3D12_SUBRESOURCE_DATA> data(levels);
    for (uint32_t level = 0; level < levels; level++) {
        const uint32_t width = layouts[level].Footprint.Width;
        const uint32_t height = layouts[level].Footprint.Height;
        pixels[level].resize(size_t{width} * height * 4);
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                uint8_t* pixel = &pixels[level][(size_t{y} * width + x) * 4];
                pixel[0] = static_cast<uint8_t>(level);
                pixel[1] = static_cast<uint8_t>(y);
                pixel[2] = static_cast<uint8_t>(x);
                // Byte 3 holds the column's high bits, so level 0's columns 256 to 299 differ from
                // columns 0 to 43.
                pixel[3] = static_cast<uint8_t>(x >> 8);
            }
        }
        // The source rows are tightly packed, row pitch width · 4 and slice pitch width · height ·
        // 4, unlike the padded footprints.
        data[level] = {pixels[level].data(), LONG_PTR(width) * 4, LONG_PTR(width) * height * 4};
    }

    QYDX12CommandEncoder* encoder = blitEncoder();
    ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
    // The routine writes each level into the upload buffer at its footprint and copies it into the
    // texture, which was created in COPY_DEST; both sides are checked below.
    QYDX12CommandEncoderUpdateSubresources(encoder, destination, upload, data.data(), levels);
    // Moves to COPY_SOURCE, the state readBack needs.
    QYDX12CommandEncoderTransitionBarrier(encoder, destination, D3D12_RESOURCE_STATE_COPY_DEST,
                                          D3D12_RESOURCE_STATE_COPY_SOURCE);
    submit(encoder);

    // readBack uses the same description and base offset 0, so its footprints equal layouts and
    // the same offsets serve both buffers.
    ID3D12Resource* readback = readBack(destination, levels);
    for (uint32_t level = 0; level < levels; level++) {
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& layout = layouts[level];
        const size_t rowBytes = size_t{layout.Footprint.Width} * 4;
        // The unpadded row size is width · 4; only the pitch between rows is padded.
        ASSERT_EQ(rowSizes[level], rowBytes);
        for (uint32_t y = 0; y < rows[level]; y++) {
            // Each row starts RowPitch bytes after the previous one, so the padding between rows
            // is never compared.
            const uint64_t offset = layout.Offset + uint64_t{layout.Footprint.RowPitch} * y;
            const std::vector<uint8_t> expected(pixels[level].begin() + y * rowBytes,
                                                pixels[level].begin() + (y + 1) * rowBytes);
            ASSERT_EQ(mappedBytes(upload, offset, rowBytes), expected)
                << "upload level " << level << " row " << y;
            ASSERT_EQ(mappedBytes(readback, offset, rowBytes), expected)
                << "texture level " << level << " row " << y;
        }
    }
}

TEST_F(DX12CommandEncoder, SetTargetsClearsColourDepthAndStencilByThePassFlags) {
    struct Case {
        bool withDescriptor;
        uint16_t flags;
        bool colourCleared;
        bool depthCleared;
        bool stencilCleared;
    };
    // Flag 0x1 clears colour, 0x10 depth and 0x100 stencil, as the table shows; without a
    // descriptor nothing is cleared whatever the flags.
    const Case cases[] = {
        {false, 0x111, false, false, false}, {true, 0x0, false, false, false},
        {true, 0x1, true, false, false},     {true, 0x10, false, true, false},
        {true, 0x100, false, false, true},   {true, 0x111, true, true, true},
    };
    // RTV and DSV heaps cannot be shader-visible in Direct3D 12, so their flags are none; each
    // holds one descriptor, rewritten for every case.
    const D3D12_DESCRIPTOR_HEAP_DESC rtvDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
                                             D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    const D3D12_DESCRIPTOR_HEAP_DESC dsvDesc{D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1,
                                             D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* rtvHeap = nullptr;
    ID3D12DescriptorHeap* dsvHeap = nullptr;
    ASSERT_EQ(d3dDevice->CreateDescriptorHeap(&rtvDesc, IID_PPV_ARGS(&rtvHeap)), S_OK);
    objects.push_back(rtvHeap);
    ASSERT_EQ(d3dDevice->CreateDescriptorHeap(&dsvDesc, IID_PPV_ARGS(&dsvHeap)), S_OK);
    objects.push_back(dsvHeap);

    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags 0x" << std::hex << test.flags << " descriptor " << test.withDescriptor);
        // New targets for every case, so nothing cleared in one case carries into the next.
        ID3D12Resource* colour =
            texture(textureDesc(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
                    D3D12_RESOURCE_STATE_RENDER_TARGET);
        ID3D12Resource* depth = texture(
            textureDesc(DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 4, 1, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL),
            D3D12_RESOURCE_STATE_DEPTH_WRITE);
        ASSERT_NE(colour, nullptr);
        ASSERT_NE(depth, nullptr);
        d3dDevice->CreateRenderTargetView(colour, nullptr, rtvHeap->GetCPUDescriptorHandleForHeapStart());
        d3dDevice->CreateDepthStencilView(depth, nullptr, dsvHeap->GetCPUDescriptorHandleForHeapStart());

        QYDX12PassRecord pass{};
        pass.colorResource = colour;
        pass.depthResource = depth;
        pass.rtvDescriptor = rtvHeap->GetCPUDescriptorHandleForHeapStart();
        pass.dsvDescriptor = dsvHeap->GetCPUDescriptorHandleForHeapStart();
        // Clear values: opaque red, depth 0.5 and stencil 0x1a7.
        QYDX12PassDescriptor descriptor{test.flags, {1.0f, 0.0f, 0.0f, 1.0f}, 0.5f, 0x1a7};

        QYDX12RenderCommandEncoder* encoder = renderEncoder();
        ASSERT_NE(encoder, nullptr);
        ASSERT_TRUE(QYDX12CommandEncoderBegin(&encoder->base));
        QYDX12RenderCommandEncoderSetTargets(encoder, &pass, test.withDescriptor ? &descriptor : nullptr);
        // After SetTargets both targets move to COPY_SOURCE so readBack can copy them.
        QYDX12CommandEncoderTransitionBarrier(&encoder->base, colour, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                              D3D12_RESOURCE_STATE_COPY_SOURCE);
        QYDX12CommandEncoderTransitionBarrier(&encoder->base, depth, D3D12_RESOURCE_STATE_DEPTH_WRITE,
                                              D3D12_RESOURCE_STATE_COPY_SOURCE);
        submit(&encoder->base);

        uint32_t colourTexel = 0;
        uint32_t depthTexel = 0;
        const std::vector<uint8_t> colourBytes = mappedBytes(readBack(colour, 1), 0, 4);
        const std::vector<uint8_t> depthBytes = mappedBytes(readBack(depth, 1), 0, 4);
        std::memcpy(&colourTexel, colourBytes.data(), 4);
        std::memcpy(&depthTexel, depthBytes.data(), 4);
        // Red and alpha at 255 in R8G8B8A8 read back as 0xff0000ff from the little-endian word; an
        // uncleared texel reads 0.
        EXPECT_EQ(colourTexel, test.colourCleared ? 0xff0000ffu : 0u);
        // Depth 0.5 in 24 bits: 0.5 · 0xffffff = 8388607.5, which comes out as 0x800000.
        EXPECT_EQ(depthTexel & 0xffffffu, test.depthCleared ? 0x800000u : 0u);
        EXPECT_EQ(depthTexel >> 24, test.stencilCleared ? 0xa7u : 0u); // the stencil's low 8 bits
    }
}

TEST_F(DX12CommandEncoder, DrawsRecordTheirTopologyAndBuffers) {
    ID3D12Resource* vertices =
        buffer(D3D12_HEAP_TYPE_DEFAULT, 4 * KB, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    ID3D12Resource* indices = buffer(D3D12_HEAP_TYPE_DEFAULT, 4 * KB, D3D12_RESOURCE_STATE_INDEX_BUFFER);
    // The braces follow the slot's fields: resource, allocated size, then the view's address, size
    // and a 16-byte stride.
    const QYDX12VertexBufferSlot vertexSlot{vertices, 4 * KB, {vertices->GetGPUVirtualAddress(), 4 * KB, 16}};
    const QYDX12IndexBufferSlot indexSlot{
        indices, 4 * KB, {indices->GetGPUVirtualAddress(), 4 * KB, DXGI_FORMAT_R16_UINT}};

    QYDX12RenderCommandEncoder* encoder = renderEncoder();
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(QYDX12CommandEncoderBegin(&encoder->base));
    QYDX12RenderCommandEncoderSetVertexBuffer(encoder, &vertexSlot);
    QYDX12RenderCommandEncoderSetIndexBuffer(encoder, &indexSlot);
    // Arguments are topology, first and count: 5 is recorded as
    // D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP and 4 below as TRIANGLELIST, the matching Direct3D enum
    // values; the indexed draw adds a base vertex of -2.
    QYDX12RenderCommandEncoderDraw(encoder, 5, 3, 4);
    QYDX12RenderCommandEncoderDrawIndexed(encoder, 4, 6, 12, -2);
    // Setting the two slots retained both resources on the encoder.
    EXPECT_EQ(encoder->base.retainedResources.length, 2);
    submit(&encoder->base);

    const std::vector<D3D12StandInDraw> draws = D3D12StandInDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FALSE(draws[0].indexed);
    EXPECT_EQ(draws[0].topology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].first, 3u);
    EXPECT_EQ(draws[0].count, 4u);
    // A non-instanced draw records one instance.
    EXPECT_EQ(draws[0].instanceCount, 1u);
    ASSERT_EQ(draws[0].vertexBuffers.size(), 1u);
    EXPECT_EQ(draws[0].vertexBuffers[0].StrideInBytes, 16u);
    EXPECT_TRUE(draws[1].indexed);
    EXPECT_EQ(draws[1].topology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    EXPECT_EQ(draws[1].first, 6u);
    EXPECT_EQ(draws[1].count, 12u);
    EXPECT_EQ(draws[1].baseVertex, -2);
    EXPECT_EQ(draws[1].indexBuffer.Format, DXGI_FORMAT_R16_UINT);
}

TEST_F(DX12CommandEncoder, ConstantBuffersAndDescriptorHeapsAreMadeOnceAndBounded) {
    QYDX12RenderCommandEncoder* encoder = renderEncoder();
    ASSERT_NE(encoder, nullptr);
    // Made on demand: the buffer for index 15 is mapped at once and sized
    // QYDX12ConstantBufferSize.
    QYDX12ConstantBuffer* buffer = QYDX12RenderCommandEncoderGetConstantBuffer(encoder, 15);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->mapped, nullptr);
    EXPECT_EQ(buffer->resource->GetDesc().Width, QYDX12ConstantBufferSize);
    // Asking again for the same index returns the same buffer, and no other index was filled:
    // index 0 is still empty.
    EXPECT_EQ(QYDX12RenderCommandEncoderGetConstantBuffer(encoder, 15), buffer);
    EXPECT_EQ(encoder->constantBuffers[0].resource, nullptr);

    ID3D12DescriptorHeap* heap = QYDX12RenderCommandEncoderGetDescriptorHeap(encoder, 63);
    ASSERT_NE(heap, nullptr);
    // Descriptor heaps are made on demand too, shader-visible with QYDX12DescriptorsPerHeap
    // descriptors, and reused on the next request.
    EXPECT_EQ(heap->GetDesc().NumDescriptors, QYDX12DescriptorsPerHeap);
    EXPECT_EQ(heap->GetDesc().Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);
    EXPECT_EQ(QYDX12RenderCommandEncoderGetDescriptorHeap(encoder, 63), heap);

    // 15 and 63 are the last indices accepted here; 16 and 64 are refused with null and a fatal
    // report.
    EXPECT_EQ(QYDX12RenderCommandEncoderGetConstantBuffer(encoder, 16), nullptr);
    EXPECT_TRUE(commandEncoderReported(QYReportLevelFatal, 4435));
    EXPECT_EQ(QYDX12RenderCommandEncoderGetDescriptorHeap(encoder, 64), nullptr);
    EXPECT_TRUE(commandEncoderReported(QYReportLevelFatal, 4433));
}

TEST_F(DX12CommandEncoder, FailedOnDemandCreationsAreFatal) {
    QYDX12RenderCommandEncoder* encoder = renderEncoder();
    ASSERT_NE(encoder, nullptr);
    // Both failures stay in place until set back to S_OK.
    D3D12StandInFailCall("ID3D12Device::CreateCommittedResource", E_OUTOFMEMORY);
    D3D12StandInFailCall("ID3D12Device::CreateDescriptorHeap", E_OUTOFMEMORY);
    EXPECT_EQ(QYDX12RenderCommandEncoderGetConstantBuffer(encoder, 0), nullptr);
    EXPECT_TRUE(commandEncoderReported(QYReportLevelFatal, 4436));
    EXPECT_EQ(QYDX12RenderCommandEncoderGetDescriptorHeap(encoder, 0), nullptr);
    EXPECT_TRUE(commandEncoderReported(QYReportLevelFatal, 4434));
    // Creation works again and only Map fails, so the constant buffer must still come back null,
    // with its own code.
    D3D12StandInFailCall("ID3D12Device::CreateCommittedResource", S_OK);
    D3D12StandInFailCall("ID3D12Resource::Map", E_FAIL);
    EXPECT_EQ(QYDX12RenderCommandEncoderGetConstantBuffer(encoder, 0), nullptr);
    EXPECT_TRUE(commandEncoderReported(QYReportLevelFatal, 4437));
    // The created resource is not kept after the failed map, so index 0 stays empty.
    EXPECT_EQ(encoder->constantBuffers[0].resource, nullptr);
}

TEST_F(DX12CommandEncoder, FailedCreationsAreReportedAndGiveNone) {
    // Each creation step of an encoder with the error code its failure reports; Direct3D 12 gives
    // the new command list open, which is why a failed Close also fails the creation.
    const struct {
        const char* call;
        uint32_t code;
    } cases[] = {
        {"ID3D12Device::CreateCommandAllocator", 4420},
        {"ID3D12Device::CreateCommandList", 4422},
        {"ID3D12GraphicsCommandList::Close", 4423},
        {"ID3D12Device::CreateFence", 4428},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.call);
        // The failure is set before the reports are cleared, and the encoder made under it is
        // expected to be null.
        D3D12StandInFailCall(test.call, E_FAIL);
        QYReportRecorderClear();
        EXPECT_EQ(blitEncoder(), nullptr);
        EXPECT_TRUE(commandEncoderReported(QYReportLevelError, test.code));
        // Restored so the next case fails only its own call.
        D3D12StandInFailCall(test.call, S_OK);
    }
}

TEST_F(DX12CommandEncoder, FailedStepsLeaveTheEncoderUsable) {
    QYDX12CommandEncoder* encoder = blitEncoder();
    ASSERT_NE(encoder, nullptr);
    // One failing step of a submission per case, on the same encoder: the allocator and list
    // resets, the list's close, the queue's signal and SetEventOnCompletion.
    const struct {
        const char* call;
        uint32_t code;
    } cases[] = {
        {"ID3D12CommandAllocator::Reset", 4421},     {"ID3D12GraphicsCommandList::Reset", 4424},
        {"ID3D12GraphicsCommandList::Close", 4425},  {"ID3D12CommandQueue::Signal", 4429},
        {"ID3D12Fence::SetEventOnCompletion", 4432},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.call);
        QYReportRecorderClear();
        D3D12StandInFailCall(test.call, E_FAIL);
        // Later steps run only when Begin and Close succeed, so a failure in either ends the
        // submission there.
        if (QYDX12CommandEncoderBegin(encoder) && QYDX12CommandEncoderClose(encoder)) {
            QYDX12CommandEncoderExecute(encoder);
            QYDX12CommandEncoderSignal(encoder);
            QYDX12CommandEncoderWait(encoder);
        }
        EXPECT_TRUE(commandEncoderReported(QYReportLevelError, test.code));
        // Whichever step failed, the encoder ends Idle.
        EXPECT_EQ(QYDX12CommandEncoderGetState(encoder), QYDX12CommandEncoderIdle);
        D3D12StandInFailCall(test.call, S_OK);
        // A whole submission still completes afterwards.
        ASSERT_TRUE(QYDX12CommandEncoderBegin(encoder));
        submit(encoder);
    }
}

} // namespace
