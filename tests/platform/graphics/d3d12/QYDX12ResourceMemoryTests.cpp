// The Direct3D 12 back end's resource memory on the stand-in device: where buffers and textures
// are placed by size and by the device's memory state, how releases give ranges back, the
// statistics rows, video memory figures and the failures of heap and placed creation.
#include "platform/QYGraphicsServices.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Sizes are in bytes: ResourceMemoryKB is 1024 and MB is 1024 × 1024, so 64 * ResourceMemoryKB is
// 65536, the unit in which the tests below expect placed ranges to be counted.
constexpr uint64_t ResourceMemoryKB = 1024;
constexpr uint64_t MB = 1024 * ResourceMemoryKB;

// Builds a one-dimensional, row-major buffer description of the given byte width. Every other
// field stays zero from value initialization, so Flags is none and Format is unknown, as Direct3D
// 12 requires of buffers.
D3D12_RESOURCE_DESC resourceMemoryBufferDesc(uint64_t size) {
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

// Builds a single-mip, single-sample RGBA8 2D texture at 4 bytes per texel, so 128 × 128 comes to
// 65536 bytes and 512 × 512 to 1048576. Layout stays zero, the unknown layout, which leaves the
// tiling to the driver.
D3D12_RESOURCE_DESC resourceMemoryTextureDesc(uint32_t width, uint32_t height) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    return desc;
}

// A resource counts as placed only when reading the QYDX12PlacementTag private data succeeds and
// returns exactly the tag's size. Committed resources fail this read in every test below.
bool isPlaced(ID3D12Resource* resource) {
    QYDX12PlacementTag tag{};
    UINT size = sizeof(tag);
    return SUCCEEDED(resource->GetPrivateData(QYDX12PlacementTagGuid, &size, &tag)) && size == sizeof(tag);
}

// For a placed resource these are the properties of the heap it sits in. The low-memory test
// relies on this to see the custom L0 heap. Heap flags are not requested.
D3D12_HEAP_PROPERTIES heapPropertiesOf(ID3D12Resource* resource) {
    D3D12_HEAP_PROPERTIES properties{};
    resource->GetHeapProperties(&properties, nullptr);
    return properties;
}

// Returns true only when one recorded report matches level, code and text exactly, so any change
// to a message's wording fails the check.
bool resourceMemoryReported(uint32_t level, uint32_t code, const std::string& text) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code && report.text == text) return true;
    }
    return false;
}

class DX12ResourceMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first keeps adapters, injected failures and video memory figures from an
        // earlier test out of this one.
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Memory Test GPU";
        adapter.luid = {0x51, 0};
        D3D12StandInSetAdapters({adapter});
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        // Clearing last means only reports raised during the test itself are examined.
        QYReportRecorderClear();
    }

    void TearDown() override {
        // Resources the fixture holds are released before the device's reference is dropped.
        for (ID3D12Resource* resource : resources)
            QYDX12ReleaseResource(resource);
        KZRelease(device);
        EXPECT_TRUE(D3D12StandInViolations().empty());
        D3D12StandInReset();
    }

    void createDevice() {
        // ASSERT_NE inside a helper returns only from createDevice, not from the test that called
        // it.
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
    }

    // Creates the buffer through the device's buffer path, which also fills the allocation info.
    // The reported size must be a whole number of QYDX12HeapAlignment units. Resources that were
    // created are kept for teardown.
    ID3D12Resource* buffer(D3D12_HEAP_TYPE type, uint64_t size,
                           D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON) {
        const D3D12_RESOURCE_DESC desc = resourceMemoryBufferDesc(size);
        D3D12_RESOURCE_ALLOCATION_INFO info{};
        ID3D12Resource* resource = nullptr;
        EXPECT_EQ(QYDX12GraphicsDeviceCreateBufferResource(device, type, &desc, state, nullptr, &info,
                                                           IID_PPV_ARGS(&resource)),
                  S_OK);
        EXPECT_EQ(info.SizeInBytes % QYDX12HeapAlignment, 0u);
        if (resource != nullptr) resources.push_back(resource);
        return resource;
    }

    // Textures always go to the default heap in the copy-destination state, and no allocation info
    // is requested.
    ID3D12Resource* texture(uint32_t width, uint32_t height) {
        const D3D12_RESOURCE_DESC desc = resourceMemoryTextureDesc(width, height);
        ID3D12Resource* resource = nullptr;
        EXPECT_EQ(QYDX12GraphicsDeviceCreateTextureResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                            D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                            IID_PPV_ARGS(&resource)),
                  S_OK);
        if (resource != nullptr) resources.push_back(resource);
        return resource;
    }

    // Drops the fixture's reference itself, so that teardown does not release it again.
    void release(ID3D12Resource* resource) {
        std::erase(resources, resource);
        QYDX12ReleaseResource(resource);
    }

    // capacity goes in as the number of rows the caller has room for and comes back as the number
    // of rows written, so the vector is trimmed to that count. For example, statistics(2) keeps at
    // most two rows.
    std::vector<QYGraphicsMemoryStatistics> statistics(uint64_t capacity = 8) {
        std::vector<QYGraphicsMemoryStatistics> rows(8);
        uint64_t count = capacity;
        QYDX12GraphicsDeviceGetMemoryStatistics(&device->base, rows.data(), &count);
        rows.resize(count);
        return rows;
    }

    // Rows are matched by their long name. A missing row fails the test, but the first row is
    // still returned so the caller can go on.
    const QYGraphicsMemoryStatistics& row(const std::vector<QYGraphicsMemoryStatistics>& rows,
                                          const char* name) {
        for (const QYGraphicsMemoryStatistics& candidate : rows) {
            if (std::string(candidate.name) == name) return candidate;
        }
        ADD_FAILURE() << "no statistics row " << name;
        return rows.front();
    }

    // Low video memory as the device sees it: a threshold above the local budget, and more
    // non-local memory than local.
    void makeMemoryLow() {
        // The arguments are usage, then budget, as the video memory test reads them back: a local
        // usage of 0 with a 256 MB budget, and a 4096 MB non-local budget.
        D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP_LOCAL, 0, 256 * MB);
        D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, 0, 4096 * MB);
        // Updating the budget after both settings lets the device see them before the low-memory
        // check.
        QYGraphicsDeviceUpdateMemoryBudget(&device->base, nullptr, nullptr);
        ASSERT_TRUE(QYGraphicsDeviceIsLowMemory(&device->base));
    }

    // Filled with defaults in SetUp. Tests change fields in it before calling createDevice.
    QYDX12GraphicsDeviceConfig config{};
    QYDX12GraphicsDevice* device = nullptr;
    // Every resource the fixture holds a reference to; teardown releases each one.
    std::vector<ID3D12Resource*> resources;
};

TEST_F(DX12ResourceMemory, ASmallDefaultBufferIsPlacedAndALargeOneCommitted) {
    createDevice();
    // Under the default config, 200 KB is within the small-buffer limit and 300 KB is over it, so
    // the limit lies between the two sizes.
    ID3D12Resource* small = buffer(D3D12_HEAP_TYPE_DEFAULT, 200 * ResourceMemoryKB);
    ID3D12Resource* large = buffer(D3D12_HEAP_TYPE_DEFAULT, 300 * ResourceMemoryKB);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(isPlaced(small));
    EXPECT_FALSE(isPlaced(large));
    EXPECT_EQ(heapPropertiesOf(large).Type, D3D12_HEAP_TYPE_DEFAULT);

    const std::vector<QYGraphicsMemoryStatistics> rows = statistics();
    const QYGraphicsMemoryStatistics& gpu = row(rows, "Small Buffers (GPU)");
    EXPECT_EQ(gpu.counters[0], 1u);                     // heaps
    EXPECT_EQ(gpu.counters[1], 1u);                     // allocations
    EXPECT_EQ(gpu.counters[2], 256 * ResourceMemoryKB); // the 200 KB buffer in whole 64 KB units
    // With normal memory, nothing goes to the L0 allocator.
    EXPECT_EQ(row(rows, "Small Buffers (CPU+GPU)").counters[1], 0u);

    // The committed one goes without touching any allocator.
    release(large);
    EXPECT_EQ(row(statistics(), "Small Buffers (GPU)").counters[1], 1u);
}

TEST_F(DX12ResourceMemory, UploadAndReadbackBuffersFollowTheirHeapType) {
    createDevice();
    ID3D12Resource* upload =
        buffer(D3D12_HEAP_TYPE_UPLOAD, 10 * ResourceMemoryKB, D3D12_RESOURCE_STATE_GENERIC_READ);
    ID3D12Resource* readback =
        buffer(D3D12_HEAP_TYPE_READBACK, 10 * ResourceMemoryKB, D3D12_RESOURCE_STATE_COPY_DEST);
    ASSERT_NE(upload, nullptr);
    ASSERT_NE(readback, nullptr);
    // The 10 KB upload buffer is sub-allocated from the upload allocator. The readback buffer has
    // no allocator and is committed.
    EXPECT_TRUE(isPlaced(upload));
    EXPECT_EQ(heapPropertiesOf(upload).Type, D3D12_HEAP_TYPE_UPLOAD);
    EXPECT_FALSE(isPlaced(readback));
    EXPECT_EQ(heapPropertiesOf(readback).Type, D3D12_HEAP_TYPE_READBACK);
    EXPECT_EQ(row(statistics(), "Small Upload Buffers").counters[1], 1u);

    // A placed upload buffer must be mappable like a committed one: Map of subresource 0 with a
    // null read range returns a CPU pointer.
    void* mapped = nullptr;
    EXPECT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    EXPECT_NE(mapped, nullptr);
}

TEST_F(DX12ResourceMemory, UnderLowMemoryBuffersGoToSystemMemory) {
    // Both levels are above the 256 MB local budget that makeMemoryLow sets next.
    config.reducedTextureLevels[0][0] = 512; // MiB
    config.reducedTextureLevels[0][1] = 1024;
    createDevice();
    makeMemoryLow();

    ID3D12Resource* small = buffer(D3D12_HEAP_TYPE_DEFAULT, 100 * ResourceMemoryKB);
    ID3D12Resource* large = buffer(D3D12_HEAP_TYPE_DEFAULT, 300 * ResourceMemoryKB);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // Low memory does not change the size rule: 100 KB is still placed and 300 KB is still
    // committed.
    EXPECT_TRUE(isPlaced(small));
    EXPECT_FALSE(isPlaced(large));
    for (ID3D12Resource* resource : {small, large}) {
        const D3D12_HEAP_PROPERTIES properties = heapPropertiesOf(resource);
        // A custom heap with no CPU page access in the L0 pool is GPU-only memory in system RAM.
        // This holds for the placed buffer and the committed one alike.
        EXPECT_EQ(properties.Type, D3D12_HEAP_TYPE_CUSTOM);
        EXPECT_EQ(properties.CPUPageProperty, D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE);
        EXPECT_EQ(properties.MemoryPoolPreference, D3D12_MEMORY_POOL_L0);
    }
    const std::vector<QYGraphicsMemoryStatistics> rows = statistics();
    // The placed buffer is counted in the L0 row, not in the normal one.
    EXPECT_EQ(row(rows, "Small Buffers (CPU+GPU)").counters[1], 1u);
    EXPECT_EQ(row(rows, "Small Buffers (GPU)").counters[1], 0u);

    // Textures take the L0 texture allocator the same way.
    ASSERT_NE(texture(64, 64), nullptr);
    EXPECT_EQ(row(statistics(), "Small Textures (CPU+GPU)").counters[1], 1u);
    EXPECT_EQ(row(statistics(), "Small Textures (GPU)").counters[1], 0u);
}

TEST_F(DX12ResourceMemory, TexturesArePlacedUpToTheLimitAndCommittedAbove) {
    createDevice();
    ID3D12Resource* small = texture(128, 128); // 64 KB
    ID3D12Resource* large = texture(512, 512); // 1 MB
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // At 64 KB the small texture is within the default texture limit; at 1 MB the large one is
    // over it.
    EXPECT_TRUE(isPlaced(small));
    EXPECT_FALSE(isPlaced(large));
    EXPECT_EQ(row(statistics(), "Small Textures (GPU)").counters[1], 1u);
}

TEST_F(DX12ResourceMemory, RenderTargetAndDepthTexturesAreCommittedWhateverTheirSize) {
    createDevice();
    for (const D3D12_RESOURCE_FLAGS flags :
         {D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL}) {
        D3D12_RESOURCE_DESC desc = resourceMemoryTextureDesc(16, 16);
        desc.Flags = flags;
        // Depth-stencil textures need a depth format, so the helper's RGBA8 format is replaced
        // with D32_FLOAT.
        if (flags == D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) desc.Format = DXGI_FORMAT_D32_FLOAT;
        ID3D12Resource* resource = nullptr;
        ASSERT_EQ(QYDX12GraphicsDeviceCreateTextureResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                            D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                            IID_PPV_ARGS(&resource)),
                  S_OK);
        resources.push_back(resource);
        // Even a 16 × 16 target of 1 KB is committed, so the texture allocator stays empty.
        EXPECT_FALSE(isPlaced(resource));
    }
    EXPECT_EQ(row(statistics(), "Small Textures (GPU)").counters[1], 0u);
}

TEST_F(DX12ResourceMemory, APlacedRangeStaysAllocatedUntilTheLastRelease) {
    createDevice();
    ID3D12Resource* placed = buffer(D3D12_HEAP_TYPE_DEFAULT, 64 * ResourceMemoryKB);
    ASSERT_NE(placed, nullptr);
    // The extra reference means the next release drops one of two references, so the range must
    // stay allocated.
    placed->AddRef();
    QYDX12ReleaseResource(placed);
    const QYGraphicsMemoryStatistics kept = row(statistics(), "Small Buffers (GPU)");
    EXPECT_EQ(kept.counters[1], 1u);
    // 64 KB is exactly one unit, so used bytes equal the buffer's size.
    EXPECT_EQ(kept.counters[2], 64 * ResourceMemoryKB);

    release(placed);
    const QYGraphicsMemoryStatistics freed = row(statistics(), "Small Buffers (GPU)");
    // The emptied heap is kept rather than destroyed.
    EXPECT_EQ(freed.counters[0], 1u);
    EXPECT_EQ(freed.counters[1], 0u);
    EXPECT_EQ(freed.counters[2], 0u);
    EXPECT_EQ(freed.counters[3], 8 * MB); // free bytes
    EXPECT_EQ(freed.counters[4], 1u);     // free blocks: the whole heap again
}

TEST_F(DX12ResourceMemory, StatisticsRowsNameEveryAllocatorWithItsCountersInOrder) {
    createDevice();
    ASSERT_NE(buffer(D3D12_HEAP_TYPE_DEFAULT, 64 * ResourceMemoryKB), nullptr);
    ID3D12Resource* second = buffer(D3D12_HEAP_TYPE_DEFAULT, 64 * ResourceMemoryKB);
    ASSERT_NE(buffer(D3D12_HEAP_TYPE_DEFAULT, 64 * ResourceMemoryKB), nullptr);
    release(second); // a hole between two ranges: two free blocks

    const std::vector<QYGraphicsMemoryStatistics> rows = statistics();
    const char* const names[][2] = {{"Small Buffers (GPU)", "Sm Buf"},
                                    {"Small Buffers (CPU+GPU)", "Sm Buf L0"},
                                    {"Small Textures (GPU)", "Sm Tex"},
                                    {"Small Textures (CPU+GPU)", "Sm Tex L0"},
                                    {"Small Upload Buffers", "Upl Buf"}};
    // There is one row per allocator, five in all, in a fixed order.
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_STREQ(rows[i].name, names[i][0]);
        EXPECT_STREQ(rows[i].shortName, names[i][1]);
    }
    // heap count, allocations, used bytes, free bytes, free blocks
    const uint64_t expected[5] = {1, 2, 128 * ResourceMemoryKB, 8 * MB - 128 * ResourceMemoryKB, 2};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(rows[0].counters[i], expected[i]) << "counter " << i + 1;

    EXPECT_EQ(statistics(2).size(), 2u); // never more rows than the caller has room for
}

TEST_F(DX12ResourceMemory, WithoutHeapSizesEveryResourceIsCommitted) {
    config.smallBufferHeapSize = 0;
    config.smallTextureHeapSize = 0;
    config.uploadHeapSize = 0;
    createDevice();
    // With every heap size at zero, no allocator exists and no statistics rows come back.
    EXPECT_TRUE(statistics().empty());
    ID3D12Resource* resources[] = {
        buffer(D3D12_HEAP_TYPE_DEFAULT, 4 * ResourceMemoryKB),
        buffer(D3D12_HEAP_TYPE_UPLOAD, 4 * ResourceMemoryKB, D3D12_RESOURCE_STATE_GENERIC_READ),
        texture(16, 16)};
    for (ID3D12Resource* resource : resources) {
        ASSERT_NE(resource, nullptr);
        EXPECT_FALSE(isPlaced(resource));
    }
}

TEST_F(DX12ResourceMemory, SizeLimitsBelowSixtyFourKilobytesAreRaised) {
    config.smallBufferMaxSize = 1000;
    createDevice();
    // The 1000-byte limit is raised to 65536. A 64 KB buffer at that limit is then placed, which
    // shows the limit is inclusive.
    EXPECT_EQ(device->subAllocators[QYDX12SmallBuffersGPU].sizeLimit, 64 * ResourceMemoryKB);
    EXPECT_TRUE(isPlaced(buffer(D3D12_HEAP_TYPE_DEFAULT, 64 * ResourceMemoryKB)));
}

TEST_F(DX12ResourceMemory, AFailingHeapCreationIsFatalAndPlacesNothing) {
    createDevice();
    // Every CreateHeap call from here on fails with E_OUTOFMEMORY.
    D3D12StandInFailCall("ID3D12Device::CreateHeap", E_OUTOFMEMORY);
    const D3D12_RESOURCE_DESC desc = resourceMemoryBufferDesc(64 * ResourceMemoryKB);
    D3D12_RESOURCE_ALLOCATION_INFO info{};
    ID3D12Resource* resource = nullptr;
    EXPECT_TRUE(FAILED(QYDX12GraphicsDeviceCreateBufferResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                                D3D12_RESOURCE_STATE_COMMON, nullptr, &info,
                                                                IID_PPV_ARGS(&resource))));
    EXPECT_EQ(resource, nullptr);
    // The report has fatal level, yet the call returns a failed HRESULT and the test goes on. The
    // text shows the HRESULT in hex.
    EXPECT_TRUE(resourceMemoryReported(QYReportLevelFatal, 4410,
                                       "Failed to create a new ID3D12Heap. (error 8007000E)"));
    // No heap is counted after the failure.
    EXPECT_EQ(row(statistics(), "Small Buffers (GPU)").counters[0], 0u);
}

TEST_F(DX12ResourceMemory, AFailingPlacedCreationGivesTheRangeBack) {
    createDevice();
    D3D12StandInFailCall("ID3D12Device::CreatePlacedResource", E_INVALIDARG);
    const D3D12_RESOURCE_DESC desc = resourceMemoryBufferDesc(64 * ResourceMemoryKB);
    D3D12_RESOURCE_ALLOCATION_INFO info{};
    ID3D12Resource* resource = nullptr;
    EXPECT_EQ(QYDX12GraphicsDeviceCreateBufferResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                       D3D12_RESOURCE_STATE_COMMON, nullptr, &info,
                                                       IID_PPV_ARGS(&resource)),
              E_INVALIDARG);
    const QYGraphicsMemoryStatistics gpu = row(statistics(), "Small Buffers (GPU)");
    EXPECT_EQ(gpu.counters[1], 0u);
    // All 8 MB is free again: the heap was created, and the range taken for the resource was given
    // back.
    EXPECT_EQ(gpu.counters[3], 8 * MB);
}

TEST_F(DX12ResourceMemory, APlacedResourceMayOutliveTheDevice) {
    createDevice();
    ID3D12Resource* placed = buffer(D3D12_HEAP_TYPE_DEFAULT, 64 * ResourceMemoryKB);
    ASSERT_NE(placed, nullptr);
    device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
    release(placed);
}

TEST_F(DX12ResourceMemory, ThreadsPlaceAndReleaseAtOnce) {
    createDevice();
    constexpr int threadCount = 4;
    constexpr int perThread = 48; // 192 ranges of 64 KB: more than one 8 MB heap holds
    std::vector<std::thread> threads;
    std::vector<std::vector<ID3D12Resource*>> placed(threadCount);
    for (int t = 0; t < threadCount; t++) {
        // Each thread writes only its own list placed[t], so the lists need no lock; the device is
        // what the threads share.
        threads.emplace_back([this, &placed, t] {
            const D3D12_RESOURCE_DESC desc = resourceMemoryBufferDesc(64 * ResourceMemoryKB);
            for (int i = 0; i < perThread; i++) {
                D3D12_RESOURCE_ALLOCATION_INFO info{};
                ID3D12Resource* resource = nullptr;
                if (SUCCEEDED(QYDX12GraphicsDeviceCreateBufferResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                                       D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                                       &info, IID_PPV_ARGS(&resource))))
                    placed[t].push_back(resource);
                // Every other one goes back at once, so frees and allocations interleave.
                if (i % 2 == 1 && !placed[t].empty()) {
                    QYDX12ReleaseResource(placed[t].back());
                    placed[t].pop_back();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    uint64_t kept = 0;
    for (const std::vector<ID3D12Resource*>& list : placed) {
        kept += list.size();
        resources.insert(resources.end(), list.begin(), list.end());
    }
    // 4 × 48 = 192 creations, with half released at once, leave 96 buffers, provided every
    // creation succeeded.
    EXPECT_EQ(kept, uint64_t{threadCount * perThread / 2});
    const QYGraphicsMemoryStatistics gpu = row(statistics(), "Small Buffers (GPU)");
    EXPECT_EQ(gpu.counters[1], kept);
    // 96 × 64 KB = 6 MB used.
    EXPECT_EQ(gpu.counters[2], kept * 64 * ResourceMemoryKB);
    // Used plus free bytes must equal the heap count times the 8 MB heap size, however many heaps
    // the threads caused.
    EXPECT_EQ(gpu.counters[2] + gpu.counters[3], gpu.counters[0] * 8 * MB);
}

TEST_F(DX12ResourceMemory, VideoMemoryFiguresComeFromTheAdapter) {
    createDevice();
    D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP_LOCAL, 100 * MB, 2048 * MB);
    D3D12StandInSetVideoMemory(DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL, 5 * MB, 8192 * MB);
    // The -1 starting values would show any figure left unwritten.
    int64_t usage[2] = {-1, -1};
    int64_t budget[2] = {-1, -1};
    QYDX12GraphicsDeviceGetVideoMemoryInfo(&device->base, usage, budget);
    // Index 0 is the local segment group and index 1 the non-local one.
    EXPECT_EQ(usage[0], int64_t(100 * MB));
    EXPECT_EQ(budget[0], int64_t(2048 * MB));
    EXPECT_EQ(usage[1], int64_t(5 * MB));
    EXPECT_EQ(budget[1], int64_t(8192 * MB));

    D3D12StandInFailCall("IDXGIAdapter3::QueryVideoMemoryInfo", E_FAIL);
    QYDX12GraphicsDeviceGetVideoMemoryInfo(&device->base, usage, budget);
    // When the query fails, the figures are set to zero rather than left as they were.
    EXPECT_EQ(usage[0], 0);
    EXPECT_EQ(budget[1], 0);
}

} // namespace
