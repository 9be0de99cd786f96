// The Direct3D 12 mipmap generator on the stand-in device: the variants the device builds with
// either compiler, the variant chosen from the base size, the dispatches and root constants per
// level, the barriers that leave every level readable by pixel shaders, and the failures that
// leave a variant without objects or a generation without its heap.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12MipmapGenerator.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "runtime/KZLock.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Scans every report recorded since the last QYReportRecorderClear and returns true on the first
// one whose level and code both match. An empty recording gives false, so SetUp's clear keeps
// earlier tests from satisfying a check.
bool mipmapGeneratorReported(uint32_t level, uint32_t code) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code) return true;
    }
    return false;
}

size_t callCount(const std::string& name) {
    const std::vector<std::string> calls = D3D12StandInCalls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
}

// Keeps only the draw records flagged as dispatches, in recorded order. Index 0 is therefore the
// first level generated, the one just below the base.
std::vector<D3D12StandInDraw> dispatches() {
    std::vector<D3D12StandInDraw> found;
    for (const D3D12StandInDraw& draw : D3D12StandInDraws()) {
        if (draw.dispatch) found.push_back(draw);
    }
    return found;
}

// Copies sizeof(float) bytes from the index-th entry of the first root-constant set into a float.
// With no constants, or an index past the end, it returns 0, so a missing constant fails any check
// that expects a non-zero value.
float constantAt(const D3D12StandInDraw& draw, size_t index) {
    float value = 0;
    if (!draw.rootConstants.empty() && draw.rootConstants[0].size() > index)
        std::memcpy(&value, &draw.rootConstants[0][index], sizeof value);
    return value;
}

class DX12MipmapGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first because it would otherwise discard the adapter list set just
        // below.
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Mipmap Test GPU";
        adapter.luid = {0x61, 0};
        D3D12StandInSetAdapters({adapter});
        QYReportRecorderClear();
    }

    void TearDown() override {
        // The textures are released before the device that created them. The violation check comes
        // after both releases, so problems found during release also count.
        for (ID3D12Resource* resource : resources)
            QYDX12ReleaseResource(resource);
        KZRelease(device);
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when the list is non-empty.
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    void createDevice(uint32_t shaderModel = 0) {
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        // ORs the shader model into the config flags from bit 16 up. The default 0 leaves the
        // flags as the default config set them; the tests pass 0 and 1 for the two compilers.
        config.flags |= shaderModel << 16;
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        // The generator is taken from the device. The tests never release it themselves.
        generator = QYDX12GraphicsDeviceGetMipmapGenerator(device);
        ASSERT_NE(generator, nullptr);
    }

    // A texture as an upload leaves it: every level a copy destination.
    ID3D12Resource* uploadedTexture(uint32_t width, uint32_t height, uint16_t levels, uint16_t layers = 1,
                                    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
        D3D12_RESOURCE_DESC desc{};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = width;
        desc.Height = height;
        desc.DepthOrArraySize = layers;
        desc.MipLevels = levels;
        desc.Format = format;
        desc.SampleDesc = {1, 0};
        // Unordered access lets the lower levels be bound as unordered-access views for the
        // compute dispatches. The sRGB test passes a TYPELESS format so that views with a format
        // other than the resource's can be made.
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
        ID3D12Resource* resource = nullptr;
        // The texture is created in COPY_DEST, the state an upload leaves every level in, and the
        // generation must move it from there. Only a non-null result is kept, so TearDown never
        // releases null.
        EXPECT_EQ(QYDX12GraphicsDeviceCreateTextureResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                            D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                            IID_PPV_ARGS(&resource)),
                  S_OK);
        if (resource != nullptr) resources.push_back(resource);
        return resource;
    }

    // Records the generation into the device's current blit encoder, then submits and waits.
    void generate(ID3D12Resource* resource, uint32_t width, uint32_t height, uint32_t levelsBelowBase,
                  DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
        // The device's current blit encoder is fetched and recorded into under blitLock, and the
        // lock is released before the commit. The true argument makes the commit wait, as the
        // comment above says.
        KZMutexLock(device->blitLock);
        QYDX12BlitCommandEncoder* encoder = QYDX12GraphicsDeviceGetBlitEncoder(device);
        ASSERT_NE(encoder, nullptr);
        QYDX12MipmapGeneratorGenerateResource(generator, encoder, resource, format, width, height,
                                              levelsBelowBase);
        KZMutexUnlock(device->blitLock);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
    }

    // A barrier from the pixel-shader-resource state on every level: the tracker records a
    // violation for any level that is elsewhere.
    void expectAllLevelsReadable(ID3D12Resource* resource) {
        // The first barrier claims every subresource is in PIXEL_SHADER_RESOURCE, so the tracker
        // flags any that is not. The second barrier puts them back, so the texture leaves the
        // check in the state it entered. The commit executes both barriers before the violations
        // are read.
        QYDX12GraphicsDeviceSetTransitionBarrier(device, resource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                                 D3D12_RESOURCE_STATE_COPY_SOURCE);
        QYDX12GraphicsDeviceSetTransitionBarrier(device, resource, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                                 D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
    }

    QYDX12GraphicsDevice* device = nullptr;
    QYDX12MipmapGenerator* generator = nullptr;
    std::vector<ID3D12Resource*> resources;
};

// The variant depends only on the base size. A side of 1 counts as even: 1x1 gives Even, and 3x1
// gives only OddX.
TEST(DX12MipmapVariant, ChosenFromTheBaseSizeForEveryLevel) {
    struct Case {
        uint32_t width, height, variant;
    };
    const Case cases[] = {
        {256, 256, QYDX12MipmapBoxFilterEven},  {1, 1, QYDX12MipmapBoxFilterEven},
        {300, 256, QYDX12MipmapBoxFilterOddX},  {256, 300, QYDX12MipmapBoxFilterOddY},
        {300, 300, QYDX12MipmapBoxFilterOddXY}, {3, 1, QYDX12MipmapBoxFilterOddX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QYDX12MipmapGeneratorChooseVariant(c.width, c.height), c.variant)
            << c.width << "x" << c.height;
    }
}

TEST_F(DX12MipmapGenerator, TheDeviceBuildsFourVariantsWithEitherCompiler) {
    // Builds and tears down one device per compiler. device takes KZRelease's return before the
    // next createDevice replaces it.
    for (uint32_t model : {0u, 1u}) {
        createDevice(model);
        for (const QYDX12MipmapVariant& variant : generator->variants) {
            EXPECT_NE(variant.program, nullptr);
            EXPECT_NE(variant.rootSignature, nullptr);
            EXPECT_NE(variant.pipelineState, nullptr);
        }
        // Building all four variants must raise no report at all.
        EXPECT_TRUE(QYReportRecorderGetReports().empty());
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
    }
}

// A 256x256 base with 9 levels has 8 levels below it, and each level gets one dispatch. The
// destination size halves from 128 to 1, and the group count is ceil(size/8) with a minimum of 1:
// 16 groups at 128, 1 group at 4, 2 and 1.
TEST_F(DX12MipmapGenerator, APowerOfTwoTextureRunsTheEvenFilterOncePerLevel) {
    createDevice();
    ID3D12Resource* texture = uploadedTexture(256, 256, 9);
    generate(texture, 256, 256, 8);

    const std::vector<D3D12StandInDraw> runs = dispatches();
    ASSERT_EQ(runs.size(), 8u);
    const QYDX12MipmapVariant& even = generator->variants[QYDX12MipmapBoxFilterEven];
    uint32_t size = 256;
    for (const D3D12StandInDraw& run : runs) {
        size /= 2;
        EXPECT_EQ(run.pipelineState, even.pipelineState);
        EXPECT_EQ(run.computeRootSignature, even.rootSignature);
        EXPECT_EQ(run.groups[0], std::max<uint32_t>((size + 7) / 8, 1));
        EXPECT_EQ(run.groups[1], std::max<uint32_t>((size + 7) / 8, 1));
        EXPECT_EQ(run.groups[2], 1u);
        // Root constants 0 and 1 hold the reciprocal of the destination size, for example 1/128
        // for the first run.
        EXPECT_FLOAT_EQ(constantAt(run, 0), 1.0f / static_cast<float>(size));
        EXPECT_FLOAT_EQ(constantAt(run, 1), 1.0f / static_cast<float>(size));
        ASSERT_EQ(run.descriptorTables.size(), 3u);
        EXPECT_NE(run.descriptorTables[1].ptr, 0u);
        // Tables 1 and 2 are both set, and table 2 starts 32 bytes after table 1 in the same heap.
        EXPECT_EQ(run.descriptorTables[2].ptr, run.descriptorTables[1].ptr + 32);
    }
    // Reaching exactly 1 shows that eight halvings consumed the whole chain.
    EXPECT_EQ(size, 1u);
    expectAllLevelsReadable(texture);
}

// Width 300 is odd, so every level runs the OddX variant, even for levels whose own width is even.
// The first destination is 150x128: ceil(150/8) = 19 by 128/8 = 16 groups, with 1/150 as constant
// 0.
TEST_F(DX12MipmapGenerator, AnOddWidthRunsTheOddXFilterWithHalvedSizes) {
    createDevice();
    ID3D12Resource* texture = uploadedTexture(300, 256, 9);
    generate(texture, 300, 256, 8);

    const std::vector<D3D12StandInDraw> runs = dispatches();
    ASSERT_EQ(runs.size(), 8u);
    for (const D3D12StandInDraw& run : runs)
        EXPECT_EQ(run.pipelineState, generator->variants[QYDX12MipmapBoxFilterOddX].pipelineState);
    // The 150x128 level.
    EXPECT_EQ(runs[0].groups[0], 19u);
    EXPECT_EQ(runs[0].groups[1], 16u);
    EXPECT_EQ(runs[0].groups[2], 1u);
    EXPECT_FLOAT_EQ(constantAt(runs[0], 0), 1.0f / 150.0f);
    // 300 halves to 150, 75, 37, 18, 9, 4, 2, 1 while 256 reaches 1.
    EXPECT_EQ(runs[7].groups[0], 1u);
    EXPECT_EQ(runs[7].groups[1], 1u);
    expectAllLevelsReadable(texture);
}

// A 2x1 base has one level below it; its 1x1 destination needs exactly one group.
TEST_F(DX12MipmapGenerator, AOneByOneLevelComesFromATwoByOneLevelInOneGroup) {
    createDevice();
    ID3D12Resource* texture = uploadedTexture(2, 1, 2);
    generate(texture, 2, 1, 1);
    const std::vector<D3D12StandInDraw> runs = dispatches();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].groups[0], 1u);
    EXPECT_EQ(runs[0].groups[1], 1u);
    expectAllLevelsReadable(texture);
}

// Unordered access takes no sRGB format: both views of an sRGB texture use its non-sRGB twin, so
// that the filter reads and writes the stored values alike.
TEST_F(DX12MipmapGenerator, AnSRGBTextureIsFilteredThroughItsNonSRGBTwin) {
    // sRGB formats map to their non-sRGB twin, and other formats pass through unchanged.
    EXPECT_EQ(QYDX12MipmapViewFormat(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(QYDX12MipmapViewFormat(DXGI_FORMAT_B8G8R8A8_UNORM_SRGB), DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(QYDX12MipmapViewFormat(DXGI_FORMAT_R16G16B16A16_FLOAT), DXGI_FORMAT_R16G16B16A16_FLOAT);
    createDevice();
    // A TYPELESS resource with an sRGB generation format: four levels are generated through the
    // UNORM views without a tracker complaint.
    ID3D12Resource* texture = uploadedTexture(16, 16, 5, 1, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    generate(texture, 16, 16, 4, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(dispatches().size(), 4u);
    EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
    expectAllLevelsReadable(texture);
}

// The first face's chain is generated; every other face's levels leave the copy-destination
// state as well.
TEST_F(DX12MipmapGenerator, EveryFaceOfACubeEndsReadable) {
    createDevice();
    ID3D12Resource* texture = uploadedTexture(16, 16, 5, 6);
    generate(texture, 16, 16, 4);
    // Six layers still give only four dispatches, one per level of the first face. The readability
    // check covers every layer's levels.
    EXPECT_EQ(dispatches().size(), 4u);
    expectAllLevelsReadable(texture);
}

TEST_F(DX12MipmapGenerator, WithoutLevelsBelowTheBaseNothingRunsAndTheBaseBecomesReadable) {
    createDevice();
    ID3D12Resource* texture = uploadedTexture(64, 64, 1);
    // The count is taken after device creation, so any heaps the device made itself are excluded.
    const size_t heapsBefore = callCount("ID3D12Device::CreateDescriptorHeap");
    generate(texture, 64, 64, 0);
    EXPECT_TRUE(dispatches().empty());
    // With zero levels below the base, no descriptor heap is made.
    EXPECT_EQ(callCount("ID3D12Device::CreateDescriptorHeap"), heapsBefore);
    // A barrier naming level 1 would be out of range for this texture: the tracker stays quiet.
    EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
    expectAllLevelsReadable(texture);
}

TEST_F(DX12MipmapGenerator, AVariantThatFailedToBuildGeneratesNothing) {
    // Only pipeline-state creation fails. Every variant still ends with no program and no root
    // signature, even though those steps came first.
    D3D12StandInFailCall("ID3D12Device::CreateComputePipelineState", E_OUTOFMEMORY);
    createDevice();
    EXPECT_TRUE(mipmapGeneratorReported(QYReportLevelError, 4592));
    for (const QYDX12MipmapVariant& variant : generator->variants) {
        EXPECT_EQ(variant.program, nullptr);
        EXPECT_EQ(variant.rootSignature, nullptr);
        EXPECT_EQ(variant.pipelineState, nullptr);
    }
    ID3D12Resource* texture = uploadedTexture(16, 16, 5);
    generate(texture, 16, 16, 4);
    // With no built variant, the generation dispatches nothing but still moves every level out of
    // COPY_DEST.
    EXPECT_TRUE(dispatches().empty());
    expectAllLevelsReadable(texture);
}

TEST_F(DX12MipmapGenerator, BuildFailuresNameTheirStep) {
    struct Case {
        const char* call;
        uint32_t code;
    };
    // Each build step maps to its own error code.
    const Case cases[] = {
        {"D3DCompile", 4590},
        {"ID3D12Device::CreateRootSignature", 4591},
        {"ID3D12Device::CreateComputePipelineState", 4592},
    };
    for (const Case& c : cases) {
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.luid = {0x62, 0};
        D3D12StandInSetAdapters({adapter});
        D3D12StandInFailCall(c.call, E_FAIL);
        QYReportRecorderClear();
        createDevice();
        EXPECT_TRUE(mipmapGeneratorReported(QYReportLevelError, c.code)) << c.call;
        // The variants are compiled by the back end's shader routine, which reports the
        // compiler's own failure before the generator's.
        if (c.code == 4590) {
            EXPECT_TRUE(mipmapGeneratorReported(QYReportLevelError, 4567));
        }
        // Only the OddXY slot is checked for a missing pipeline state.
        EXPECT_EQ(generator->variants[QYDX12MipmapBoxFilterOddXY].pipelineState, nullptr);
        // The device is released within the loop, so TearDown sees only whatever KZRelease
        // returned.
        device = static_cast<QYDX12GraphicsDevice*>(KZRelease(device));
    }
}

// Later uses expect the pixel-shader-resource state: a generation that stops without its heap
// still leaves every level there.
TEST_F(DX12MipmapGenerator, AHeapThatCannotBeMadeStopsTheGenerationAndLeavesTheTextureReadable) {
    createDevice();
    ID3D12Resource* texture = uploadedTexture(8, 8, 4);
    // The failure is set after createDevice, so any descriptor heaps the device makes succeed and
    // only the generation's heap fails.
    D3D12StandInFailCall("ID3D12Device::CreateDescriptorHeap", E_OUTOFMEMORY);
    generate(texture, 8, 8, 3);
    // Code 4593 is reported, no dispatch is recorded, and every level still ends readable.
    EXPECT_TRUE(mipmapGeneratorReported(QYReportLevelError, 4593));
    EXPECT_TRUE(dispatches().empty());
    expectAllLevelsReadable(texture);
}

TEST_F(DX12MipmapGenerator, DescriptorHeapsOutliveTheSubmissionThatReadsThem) {
    createDevice();
    ID3D12Resource* first = uploadedTexture(32, 32, 6);
    ID3D12Resource* second = uploadedTexture(32, 32, 6);
    D3D12StandInSetFenceDelay(20);
    generate(first, 32, 32, 5);
    // After the first generation the generator holds one pending entry.
    EXPECT_EQ(generator->pendingCount, 1u);
    generate(second, 32, 32, 5);
    // The first submission has signalled by now: its heap went, the second one's is kept.
    EXPECT_EQ(generator->pendingCount, 1u);
    EXPECT_EQ(dispatches().size(), 10u);
}

} // namespace
