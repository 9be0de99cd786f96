// Resources of the stand-in device: placed and committed memory through Map and copies, reference
// counts, private data, allocation sizes, footprints, and the upload routine.
#include "tests/sys/d3d12/D3D12TestDevice.h"

#include <cstring>
#include <numeric>

namespace {

using D3D12Resources = D3D12TestDevice;

// A 1 MiB upload heap that allows only buffers; the buffer is placed at 65536, one whole step of
// the default placement alignment.
TEST_F(D3D12Resources, APlacedBufferWrittenThroughMapCopiesIntoAReadbackBuffer) {
    D3D12_HEAP_DESC heapDesc{};
    heapDesc.SizeInBytes = 1 << 20;
    heapDesc.Properties = {D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                           1, 1};
    heapDesc.Alignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT;
    heapDesc.Flags = D3D12_HEAP_FLAG_ALLOW_ONLY_BUFFERS;
    ID3D12Heap* heap = nullptr;
    ASSERT_EQ(device->CreateHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);

    const UINT64 size = 5000;
    const D3D12_RESOURCE_DESC desc = bufferDescription(size);
    ID3D12Resource* placed = nullptr;
    ASSERT_EQ(device->CreatePlacedResource(heap, 65536, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                           IID_PPV_ARGS(&placed)),
              S_OK);
    resources.push_back(placed);
    EXPECT_NE(placed->GetGPUVirtualAddress(), 0u);

    std::vector<uint8_t> written(size);
    // The bytes count up from 3 and wrap at 256 because they are uint8_t, so the 5000 bytes are
    // not all equal.
    std::iota(written.begin(), written.end(), uint8_t{3});
    void* mapped = nullptr;
    ASSERT_EQ(placed->Map(0, nullptr, &mapped), S_OK);
    std::memcpy(mapped, written.data(), size);
    placed->Unmap(0, nullptr);

    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, size, D3D12_RESOURCE_STATE_COPY_DEST);
    list->CopyResource(readback, placed);
    runList();
    EXPECT_EQ(readBuffer(readback, size), written);
    EXPECT_TRUE(D3D12StandInViolations().empty());
    heap->Release();
}

// The heap is 131072 bytes and allows only non-render-target, non-depth textures, so the buffer is
// refused by the flags; the texture at 131072 starts at the heap's end and is refused, while at
// 65536 its 64 KiB allocation ends exactly at the end.
TEST_F(D3D12Resources, APlacedResourceMustFitItsHeapAndItsHeapFlags) {
    D3D12_HEAP_DESC heapDesc{};
    heapDesc.SizeInBytes = 1 << 17;
    heapDesc.Properties = {D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                           D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    heapDesc.Flags = D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES;
    ID3D12Heap* heap = nullptr;
    ASSERT_EQ(device->CreateHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    ID3D12Resource* resource = nullptr;
    const D3D12_RESOURCE_DESC buffer = bufferDescription(256);
    EXPECT_EQ(device->CreatePlacedResource(heap, 0, &buffer, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                           IID_PPV_ARGS(&resource)),
              E_INVALIDARG);
    const D3D12_RESOURCE_DESC texture = textureDescription(DXGI_FORMAT_R8G8B8A8_UNORM, 64, 64, 1);
    EXPECT_EQ(device->CreatePlacedResource(heap, 65536 * 2, &texture, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                           IID_PPV_ARGS(&resource)),
              E_INVALIDARG);
    ASSERT_EQ(device->CreatePlacedResource(heap, 65536, &texture, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                           IID_PPV_ARGS(&resource)),
              S_OK);
    D3D12_HEAP_PROPERTIES properties{};
    D3D12_HEAP_FLAGS flags{};
    ASSERT_EQ(resource->GetHeapProperties(&properties, &flags), S_OK);
    EXPECT_EQ(properties.Type, D3D12_HEAP_TYPE_DEFAULT);
    EXPECT_EQ(flags, D3D12_HEAP_FLAG_ALLOW_ONLY_NON_RT_DS_TEXTURES);
    // The placed resource is not added to the fixture's list, so this Release drops its only
    // reference and answers 0.
    EXPECT_EQ(resource->Release(), 0u);
    heap->Release();
}

// A custom heap's CPU page property and memory pool come back exactly as they were given at
// creation.
TEST_F(D3D12Resources, ACommittedResourceAnswersItsOwnHeapProperties) {
    const D3D12_HEAP_PROPERTIES systemMemory{D3D12_HEAP_TYPE_CUSTOM, D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE,
                                             D3D12_MEMORY_POOL_L0, 1, 1};
    const D3D12_RESOURCE_DESC desc = bufferDescription(1000);
    ID3D12Resource* resource = nullptr;
    ASSERT_EQ(device->CreateCommittedResource(&systemMemory, D3D12_HEAP_FLAG_NONE, &desc,
                                              D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&resource)),
              S_OK);
    resources.push_back(resource);
    D3D12_HEAP_PROPERTIES properties{};
    ASSERT_EQ(resource->GetHeapProperties(&properties, nullptr), S_OK);
    EXPECT_EQ(properties.Type, D3D12_HEAP_TYPE_CUSTOM);
    EXPECT_EQ(properties.CPUPageProperty, D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE);
    EXPECT_EQ(properties.MemoryPoolPreference, D3D12_MEMORY_POOL_L0);
}

TEST_F(D3D12Resources, ReleaseAnswersTheRemainingCount) {
    ID3D12Resource* buffer = nullptr;
    const D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    const D3D12_RESOURCE_DESC desc = bufferDescription(1024);
    ASSERT_EQ(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                              nullptr, IID_PPV_ARGS(&buffer)),
              S_OK);
    // Created with count 1, AddRef answers 2; QueryInterface for ID3D12Pageable adds one (3), and
    // releasing that interface answers 2.
    EXPECT_EQ(buffer->AddRef(), 2u);
    ID3D12Pageable* pageable = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_PPV_ARGS(&pageable)), S_OK);
    EXPECT_EQ(pageable->Release(), 2u);
    ID3D12Fence* notAFence = nullptr;
    // An interface the resource does not implement gives E_NOINTERFACE and a null output.
    EXPECT_EQ(buffer->QueryInterface(IID_PPV_ARGS(&notAFence)), E_NOINTERFACE);
    EXPECT_EQ(notAFence, nullptr);

    // A recorded copy keeps the memory but does not count as a reference.
    ID3D12Resource* other = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 1024, D3D12_RESOURCE_STATE_COPY_DEST);
    list->CopyResource(other, buffer);
    // Both releases drop the count to 0 while the recorded copy still names the buffer, so running
    // the list reports one violation mentioning the release.
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    runList();
    ASSERT_EQ(D3D12StandInViolations().size(), 1u);
    EXPECT_NE(D3D12StandInViolations()[0].find("released"), std::string::npos);
}

TEST_F(D3D12Resources, PrivateDataIsKeptByGuid) {
    ID3D12Resource* buffer = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 256, D3D12_RESOURCE_STATE_COMMON);
    // Any GUID serves as the key; it has no meaning beyond tagging this data.
    const GUID tag = {0xE5B3F39A, 0x068E, 0x419F, {0x90, 0x3D, 0x02, 0xB4, 0x13, 0xF4, 0x5F, 0x5D}};
    const uint64_t stored[2] = {0x1234, 0x5678};
    UINT size = 16;
    uint64_t read[2] = {};
    // Before any SetPrivateData the key is unknown; later a buffer of 8 bytes for 16 stored bytes
    // gives MORE_DATA, and 16 bytes succeeds and reports the stored size.
    EXPECT_EQ(buffer->GetPrivateData(tag, &size, read), DXGI_ERROR_NOT_FOUND);
    ASSERT_EQ(buffer->SetPrivateData(tag, sizeof stored, stored), S_OK);
    size = 8;
    EXPECT_EQ(buffer->GetPrivateData(tag, &size, read), DXGI_ERROR_MORE_DATA);
    size = 16;
    ASSERT_EQ(buffer->GetPrivateData(tag, &size, read), S_OK);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(read[0], 0x1234u);
    EXPECT_EQ(read[1], 0x5678u);
}

TEST_F(D3D12Resources, AllocationSizesAreWholeSixtyFourKilobyteUnits) {
    const D3D12_RESOURCE_DESC descs[] = {bufferDescription(200 * 1024), bufferDescription(1),
                                         bufferDescription(65536)};
    // Sizes round up to 64 KiB units: 204800 bytes needs 4 units (262144), 1 byte one unit, and
    // exactly 65536 one unit.
    const UINT64 expected[] = {262144, 65536, 65536};
    for (size_t index = 0; index < 3; ++index) {
        const D3D12_RESOURCE_ALLOCATION_INFO info = device->GetResourceAllocationInfo(0, 1, &descs[index]);
        EXPECT_EQ(info.SizeInBytes, expected[index]) << index;
        EXPECT_EQ(info.Alignment, 65536u);
    }
}

TEST_F(D3D12Resources, FootprintsOfAMipmappedTexture) {
    const D3D12_RESOURCE_DESC desc = textureDescription(DXGI_FORMAT_R8G8B8A8_UNORM, 300, 256, 9);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layouts[9];
    UINT rows[9];
    UINT64 rowSizes[9];
    UINT64 total = 0;
    // Widths halve per level (300, 150, 75 ... 1), and each row is padded to a multiple of 256, so
    // level 0's 1200-byte row gets a 1280-byte pitch.
    device->GetCopyableFootprints(&desc, 0, 9, 0, layouts, rows, rowSizes, &total);
    EXPECT_EQ(layouts[0].Offset, 0u);
    EXPECT_EQ(layouts[0].Footprint.RowPitch, 1280u);
    EXPECT_EQ(layouts[0].Footprint.Width, 300u);
    EXPECT_EQ(rows[0], 256u);
    EXPECT_EQ(rowSizes[0], 1200u);
    // Each level takes pitch x (rows - 1) plus one unpadded row, and the next offset rounds up to
    // 512: level 0 is 1280 x 255 + 1200 = 327600, so level 1 starts at 327680; level 8 starts at
    // 474624 and adds its 4-byte row, giving 474628.
    EXPECT_EQ(total, 474628u);
    EXPECT_EQ(layouts[8].Footprint.Width, 1u);
    EXPECT_EQ(rowSizes[8], 4u);
    for (const auto& layout : layouts) {
        EXPECT_EQ(layout.Offset % 512, 0u);
        EXPECT_EQ(layout.Footprint.RowPitch % 256, 0u);
    }

    // A base offset moves every subresource; a block-compressed level counts rows of blocks.
    device->GetCopyableFootprints(&desc, 1, 1, 1024, layouts, rows, rowSizes, &total);
    EXPECT_EQ(layouts[0].Offset, 1024u);
    EXPECT_EQ(layouts[0].Footprint.Width, 150u);
    EXPECT_EQ(rowSizes[0], 600u);
    const D3D12_RESOURCE_DESC compressed = textureDescription(DXGI_FORMAT_BC1_UNORM, 30, 10, 1);
    // BC1 stores 8 bytes per 4x4 block: 30 pixels need 8 blocks (64 bytes per row, width padded to
    // 32), and 10 rows need 3 block rows.
    device->GetCopyableFootprints(&compressed, 0, 1, 0, layouts, rows, rowSizes, &total);
    EXPECT_EQ(rows[0], 3u);
    EXPECT_EQ(rowSizes[0], 64u);
    EXPECT_EQ(layouts[0].Footprint.Width, 32u);

    // A range beyond the resource gives the all-ones total.
    device->GetCopyableFootprints(&desc, 5, 5, 0, nullptr, nullptr, nullptr, &total);
    EXPECT_EQ(total, UINT64_MAX);
}

TEST_F(D3D12Resources, TheUploadRoutineFillsEverySubresourceAtItsFootprint) {
    const D3D12_RESOURCE_DESC desc = textureDescription(DXGI_FORMAT_R8G8B8A8_UNORM, 300, 256, 9);
    ID3D12Resource* texture =
        makeTexture(DXGI_FORMAT_R8G8B8A8_UNORM, 300, 256, 9, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layouts[9];
    UINT rows[9];
    UINT64 rowSizes[9];
    UINT64 total = 0;
    device->GetCopyableFootprints(&desc, 0, 9, 0, layouts, rows, rowSizes, &total);
    // The intermediate buffer gets exactly the total the footprints asked for.
    ID3D12Resource* upload = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, total, D3D12_RESOURCE_STATE_GENERIC_READ);

    // Tightly packed source levels with a different value in each.
    std::vector<std::vector<uint8_t>> levels(9);
    D3D12_SUBRESOURCE_DATA data[9];
    for (UINT level = 0; level < 9; ++level) {
        levels[level].resize(rowSizes[level] * rows[level]);
        for (size_t byte = 0; byte < levels[level].size(); ++byte) {
            levels[level][byte] = static_cast<uint8_t>(level * 31 + byte % 251);
        }
        // Each source level is tightly packed, with row pitch equal to the row size and slice
        // pitch equal to the whole level.
        data[level] = {levels[level].data(), static_cast<LONG_PTR>(rowSizes[level]),
                       static_cast<LONG_PTR>(levels[level].size())};
    }
    // On success the routine answers the required size, which equals the footprint total here.
    EXPECT_EQ(UpdateSubresources(list, texture, upload, 0, 9, total, layouts, rows, rowSizes, data), total);

    barrier(texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
    ID3D12Resource* readback = makeBuffer(D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    // Copying each level back out at the same layouts makes the readback buffer mirror the upload
    // buffer's arrangement.
    for (UINT level = 0; level < 9; ++level) {
        D3D12_TEXTURE_COPY_LOCATION to{};
        to.pResource = readback;
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = layouts[level];
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = texture;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = level;
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    }
    runList();
    const std::vector<uint8_t> bytes = readBuffer(readback, total);
    for (UINT level = 0; level < 9; ++level) {
        for (UINT row = 0; row < rows[level]; ++row) {
            // Only the first rowSizes bytes of each row are compared; the rest of the pitch is
            // padding the test does not set.
            ASSERT_EQ(std::memcmp(bytes.data() + layouts[level].Offset +
                                      UINT64{layouts[level].Footprint.RowPitch} * row,
                                  levels[level].data() + rowSizes[level] * row, rowSizes[level]),
                      0)
                << "level " << level << " row " << row;
        }
    }
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

TEST_F(D3D12Resources, TheUploadRoutineRefusesATooSmallIntermediateBuffer) {
    ID3D12Resource* destination = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 4096, D3D12_RESOURCE_STATE_COPY_DEST);
    ID3D12Resource* upload = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 1024, D3D12_RESOURCE_STATE_GENERIC_READ);
    const D3D12_RESOURCE_DESC desc = bufferDescription(4096);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
    UINT rows;
    UINT64 rowSize;
    UINT64 total;
    device->GetCopyableFootprints(&desc, 0, 1, 0, &layout, &rows, &rowSize, &total);
    const std::vector<uint8_t> source(4096, 9);
    const D3D12_SUBRESOURCE_DATA data{source.data(), 4096, 4096};
    // The 4096-byte destination needs a 4096-byte intermediate, but the upload buffer holds only
    // 1024, so the routine answers 0.
    EXPECT_EQ(UpdateSubresources(list, destination, upload, 0, 1, total, &layout, &rows, &rowSize, &data),
              0u);
}

TEST_F(D3D12Resources, OnlyUploadAndReadbackResourcesMap) {
    ID3D12Resource* gpuOnly = makeBuffer(D3D12_HEAP_TYPE_DEFAULT, 256, D3D12_RESOURCE_STATE_COMMON);
    void* mapped = nullptr;
    // A DEFAULT heap buffer cannot be mapped, and an upload buffer has only subresource 0, so
    // subresource 1 is refused too.
    EXPECT_EQ(gpuOnly->Map(0, nullptr, &mapped), E_INVALIDARG);
    ID3D12Resource* upload = makeBuffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
    EXPECT_EQ(upload->Map(1, nullptr, &mapped), E_INVALIDARG);
}

TEST_F(D3D12Resources, MultisampleQualityLevelsAnswerAsThePlatformDoes) {
    struct Case {
        DXGI_FORMAT format;
        UINT samples;
        UINT levels;
    };
    const Case cases[] = {{DXGI_FORMAT_R8G8B8A8_UNORM, 4, 1},
                          {DXGI_FORMAT_R8G8B8A8_UNORM, 3, 0},
                          {DXGI_FORMAT_BC1_UNORM, 4, 0},
                          {DXGI_FORMAT_D32_FLOAT, 8, 1}};
    for (const Case& c : cases) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS data{c.format, c.samples,
                                                           D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE, 99};
        EXPECT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &data, sizeof data),
                  S_OK);
        EXPECT_EQ(data.NumQualityLevels, c.levels) << c.format << " x" << c.samples;
    }
}

} // namespace
