// The Direct3D 12 texture on the stand-in device: upload and read-back, formats read-back refuses,
// the read-back failures (each leaves the texture as it was and the lock word free), the sampler
// cache and its limit, levels above the size limit, generated mip chains, outside resources and
// eviction. Every test ends with the stand-in's state tracker free of violations.
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12MipmapGenerator.h"
#include "platform/graphics/d3d12/QYDX12ResourceMemory.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills with `seed + 7*i` modulo 256; seed 3 gives 3, 10, 17 and so on. Because 7 is odd, any 256
// consecutive bytes are all different, so a shifted row or swapped byte shows up as a mismatch.
std::vector<uint8_t> texturePattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// True if any recorded report has both this level and this code.
bool textureReported(uint32_t level, uint32_t code) {
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.level == level && report.code == code) return true;
    }
    return false;
}

// Keeps only the compute dispatches among the recorded draws. In these tests those are the mip
// generator's runs.
std::vector<D3D12StandInDraw> textureDispatches() {
    std::vector<D3D12StandInDraw> found;
    for (const D3D12StandInDraw& draw : D3D12StandInDraws()) {
        if (draw.dispatch) found.push_back(draw);
    }
    return found;
}

// Counts how many times the named D3D12 call appears in the recorded call log.
size_t textureCallCount(const std::string& name) {
    size_t count = 0;
    for (const std::string& call : D3D12StandInCalls())
        count += call == name ? 1 : 0;
    return count;
}

class DX12Texture : public ::testing::Test {
protected:
    // Resets the recorder and registers one adapter before the device is made from its default
    // configuration. The reports are cleared last, so reports from device creation do not count
    // against any test.
    void SetUp() override {
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Texture Test GPU";
        adapter.luid = {0x71, 0};
        D3D12StandInSetAdapters({adapter});
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        QYReportRecorderClear();
    }

    // Textures and outside resources are released before the device that made them. Only then is
    // the tracker asked for violations.
    void TearDown() override {
        for (QYDX12Texture* texture : textures)
            KZRelease(texture);
        for (ID3D12Resource* resource : resources)
            QYDX12ReleaseResource(resource);
        KZRelease(device);
        // The streamed message is evaluated only when the expectation fails, so `front()` is
        // called only on a non-empty list.
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
        D3D12StandInReset();
    }

    // Records each texture it gets, so that TearDown releases it.
    QYDX12Texture* newTexture(uint32_t resourceFlags = 0) {
        auto* texture = static_cast<QYDX12Texture*>(QYGraphicsDeviceNewTexture(&device->base, resourceFlags));
        if (texture != nullptr) textures.push_back(texture);
        return texture;
    }

    // Sets format and size, writes the base level under the write lock (whose unlock commits) and
    // runs the blit encoder's work.
    QYDX12Texture* uploaded(QYPixelFormat format, uint32_t width, uint32_t height, uint32_t flags,
                            const std::vector<uint8_t>& pixels, uint32_t resourceFlags = 0) {
        QYDX12Texture* texture = newTexture(resourceFlags);
        QYGraphicsResource* resource = &texture->base.base;
        QYGraphicsResourceLockForWriting(resource);
        EXPECT_EQ(QYTextureSetFormatAndSize(&texture->base, format, width, height, flags), 0u);
        // An empty pixel vector skips the write and uploads only the format and size.
        if (!pixels.empty()) {
            EXPECT_EQ(QYTextureWritePixels(&texture->base, 0, pixels.data(), width, height, 0), 0u);
        }
        unlockAndCommit(texture);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
        return texture;
    }

    // The device tracks its budget, so writes defer their commit to the first use: the tests
    // commit as the renderer would.
    static void unlockAndCommit(QYDX12Texture* texture) {
        QYGraphicsResourceUnlock(&texture->base.base);
        QYGraphicsResourceCommit(&texture->base.base);
    }

    // Moves the whole resource from pixel-shader-resource to copy-source and back, then commits.
    // The tracker finds no violation only if every subresource was already in the
    // pixel-shader-resource state.
    void expectAllLevelsReadable(ID3D12Resource* resource) {
        QYDX12GraphicsDeviceSetTransitionBarrier(device, resource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                                 D3D12_RESOURCE_STATE_COPY_SOURCE);
        QYDX12GraphicsDeviceSetTransitionBarrier(device, resource, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                                 D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
        EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
    }

    QYDX12GraphicsDevice* device = nullptr;
    std::vector<QYDX12Texture*> textures;
    // Resources made outside any texture and handed to one; TearDown releases them through
    // `QYDX12ReleaseResource`.
    std::vector<ID3D12Resource*> resources;
};

TEST_F(DX12Texture, AnRGBA8TextureReadsBackTheBytesItUploaded) {
    // 64 bytes make a 4x4 RGBA8 image.
    const std::vector<uint8_t> pixels = texturePattern(64, 3);
    QYDX12Texture* texture = uploaded(QYPixelFormatRGBA8, 4, 4, 0, pixels);
    ASSERT_TRUE(QYGraphicsResourceIsResident(&texture->base.base));
    ID3D12Resource* gpu = QYDX12TextureGetResource(texture);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetDesc().Width, 4u);
    EXPECT_EQ(gpu->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(texture->slots[texture->currentSlot].viewDesc.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2D);
    // Without the CPU-writable flag the upload buffer is not kept.
    EXPECT_EQ(texture->uploadBuffer, nullptr);

    // The CPU copy is zeroed first, so matching bytes after the read-back can only have come from
    // the GPU resource.
    std::memset(texture->base.baseImage.data, 0, 64);
    QYDX12TextureReadback(texture, nullptr);
    ASSERT_NE(texture->base.baseImage.data, nullptr);
    // A row pitch of 16 is 4 pixels of 4 bytes with no padding, which agrees with the
    // `QYTextureStorageNoPadding` flag checked below.
    ASSERT_EQ(texture->base.baseImage.rowPitch, 16u);
    EXPECT_EQ(std::vector<uint8_t>(texture->base.baseImage.data, texture->base.baseImage.data + 64), pixels);
    EXPECT_NE(texture->base.flags & QYTextureStorageNoPadding, 0u);
    EXPECT_EQ(texture->base.base.lockWord, 0u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
}

TEST_F(DX12Texture, ABGRA8TextureIsNotReadBackAndStaysAsItWas) {
    const std::vector<uint8_t> pixels = texturePattern(64, 9);
    QYDX12Texture* texture = uploaded(QYPixelFormatBGRA8, 4, 4, 0, pixels);
    ASSERT_NE(QYDX12TextureGetResource(texture), nullptr);
    // Flags are captured before the read-back so they can be shown unchanged after it.
    const uint32_t flags = texture->base.flags;
    QYDX12TextureReadback(texture, nullptr);
    const std::vector<QYRecordedReport> reports = QYReportRecorderGetReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, QYReportLevelWarning);
    EXPECT_EQ(reports[0].code, 4533u);
    EXPECT_EQ(reports[0].text, "GPU pixel format not supported for copy to CPU texture.");
    EXPECT_EQ(texture->base.pixelFormat, QYPixelFormatBGRA8);
    EXPECT_EQ(texture->base.flags, flags);
    EXPECT_EQ(std::vector<uint8_t>(texture->base.baseImage.data, texture->base.baseImage.data + 64), pixels);
    EXPECT_EQ(texture->base.base.lockWord, 0u);
}

// Each failure is reported once, keeps the texture's pixels and frees the lock word; the objects
// the read-back made go with it (the leak checker of the sanitizer build sees any that stay).
TEST_F(DX12Texture, ReadBackFailuresReleaseWhatTheyMadeAndKeepThePixels) {
    struct Case {
        const char* call;
        uint32_t code;
    };
    const Case cases[] = {
        {"ID3D12Device::CreateCommittedResource", 4525},
        {"ID3D12Device::CreateCommandAllocator", 4526},
        {"ID3D12Device::CreateCommandList", 4527},
        {"ID3D12Device::CreateFence", 4528},
        {"ID3D12CommandQueue::Signal", 4530},
        {"ID3D12Fence::SetEventOnCompletion", 4531},
        {"ID3D12Resource::Map", 4532},
    };
    const std::vector<uint8_t> pixels = texturePattern(64, 21);
    for (const Case& c : cases) {
        // Each case uploads a fresh texture before the failure is armed, so only the read-back
        // meets it. Reports are cleared after the upload, so the check counts only the read-back's
        // report.
        QYDX12Texture* texture = uploaded(QYPixelFormatRGBA8, 4, 4, 0, pixels);
        D3D12StandInFailCall(c.call, E_OUTOFMEMORY);
        QYReportRecorderClear();
        QYDX12TextureReadback(texture, nullptr);
        EXPECT_TRUE(textureReported(QYReportLevelError, c.code)) << c.call;
        EXPECT_EQ(texture->base.base.lockWord, 0u) << c.call;
        EXPECT_EQ(std::vector<uint8_t>(texture->base.baseImage.data, texture->base.baseImage.data + 64),
                  pixels)
            << c.call;
        // A failure stays until the stand-in's reset; success set over it ends it.
        D3D12StandInFailCall(c.call, S_OK);
    }
}

TEST_F(DX12Texture, TexturesOfOneSamplerModeShareTheFirstOnesEntry) {
    const uint32_t mode = QYTextureRepeatU | QYTextureLinearMin | QYTextureLinearMag;
    // `first` is uploaded and has no levels below the base. `second` is 8x8 with the same mode and
    // a level-of-detail range, but it is only committed and never run through the device.
    QYDX12Texture* first = uploaded(QYPixelFormatRGBA8, 4, 4, mode, texturePattern(64, 1));
    QYDX12Texture* second = newTexture();
    QYGraphicsResourceLockForWriting(&second->base.base);
    QYTextureSetFormatAndSize(&second->base, QYPixelFormatRGBA8, 8, 8, mode);
    QYTextureSetLODRange(&second->base, 0, 4, 2.5f);
    unlockAndCommit(second);

    ASSERT_NE(first->sampler, nullptr);
    // One heap entry for both textures: the sampler comes from the first texture that used the
    // mode, whatever LOD range the second one asks for.
    EXPECT_EQ(first->sampler, second->sampler);
    EXPECT_EQ(device->samplerHeap.count, 1u);
    // No levels below the base: base level only, no filtering between levels.
    EXPECT_EQ(first->sampler->key, mode | QYTextureBaseLevelOnly);
    D3D12_SAMPLER_DESC desc{};
    ASSERT_TRUE(D3D12StandInSamplerAt(first->sampler->cpuHandle, &desc));
    EXPECT_EQ(desc.Filter, D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(desc.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    // V clamps because the mode sets only `QYTextureRepeatU`.
    EXPECT_EQ(desc.AddressV, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(desc.MipLODBias, 0.0f);
    EXPECT_EQ(desc.MaxLOD, 0.0f);
}

TEST_F(DX12Texture, SamplerDescriptionsFollowTheModeBits) {
    struct Case {
        uint32_t mode;
        D3D12_FILTER filter;
        UINT anisotropy;
    };
    // The anisotropy field values 3 and 1 come out as `MaxAnisotropy` 4 and 2, and turn the filter
    // anisotropic. `QYTextureBaseLevelOnly` in the last case drops it back to point filtering with
    // anisotropy 1.
    const Case cases[] = {
        {QYTextureLinearMin | QYTextureLinearMag | QYTextureLinearMip, D3D12_FILTER_MIN_MAG_MIP_LINEAR, 1},
        {QYTextureLinearMip | 0x300, D3D12_FILTER_ANISOTROPIC, 4},
        {QYTextureLinearMip | QYTextureCompare | 0x100, D3D12_FILTER_COMPARISON_ANISOTROPIC, 2},
        {QYTextureLinearMin | QYTextureLinearMag | QYTextureCompare,
         D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, 1},
        {QYTextureLinearMip | QYTextureBaseLevelOnly | 0x300, D3D12_FILTER_MIN_MAG_MIP_POINT, 1},
    };
    for (const Case& c : cases) {
        QYDX12Texture* texture = newTexture();
        QYGraphicsResourceLockForWriting(&texture->base.base);
        // `QYTextureStorageGenerateMips` gives 16x16 levels below the base. That is why every case
        // other than the base-level-only one keeps the LOD range's upper bound 3 and bias 0.5.
        QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 16, 16,
                                  c.mode | QYTextureStorageGenerateMips);
        QYTextureSetLODRange(&texture->base, 1, 3, 0.5f);
        QYTextureSetCompareFunction(&texture->base, 4);
        unlockAndCommit(texture);
        ASSERT_NE(texture->sampler, nullptr);
        D3D12_SAMPLER_DESC desc{};
        ASSERT_TRUE(D3D12StandInSamplerAt(texture->sampler->cpuHandle, &desc));
        EXPECT_EQ(desc.Filter, c.filter) << std::hex << c.mode;
        EXPECT_EQ(desc.MaxAnisotropy, c.anisotropy) << std::hex << c.mode;
        const bool baseOnly = (c.mode & QYTextureBaseLevelOnly) != 0;
        EXPECT_EQ(desc.MaxLOD, baseOnly ? 0.0f : 3.0f) << std::hex << c.mode;
        EXPECT_EQ(desc.MipLODBias, baseOnly ? 0.0f : 0.5f) << std::hex << c.mode;
        EXPECT_EQ(desc.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    }
    // Runs the device's pending work before TearDown checks the tracker.
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
}

TEST_F(DX12Texture, The129thDistinctSamplerModeIsFatal) {
    // Keys stay distinct after the base-level rule: the low five bits and the anisotropy field.
    auto modeOf = [](uint32_t i) { return (i & 0x1F) | ((i >> 5) << 8); };
    for (uint32_t i = 0; i < QYDX12SamplerCacheSize; i++) {
        QYDX12Texture* texture = newTexture();
        QYGraphicsResourceLockForWriting(&texture->base.base);
        QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 2, 2, modeOf(i));
        unlockAndCommit(texture);
    }
    EXPECT_EQ(device->samplerHeap.count, QYDX12SamplerCacheSize);
    QYDX12Texture* last = newTexture();
    QYGraphicsResourceLockForWriting(&last->base.base);
    QYTextureSetFormatAndSize(&last->base, QYPixelFormatRGBA8, 2, 2, modeOf(QYDX12SamplerCacheSize));
    // Unlocked without commit, so the new mode meets the full cache only inside the death
    // statement.
    QYGraphicsResourceUnlock(&last->base.base);
    // The recorder returns from fatal reports; without it the report ends the process.
    EXPECT_DEATH(
        {
            QYSetReportCallback(nullptr);
            QYGraphicsResourceCommit(&last->base.base);
        },
        "F04419 - QYDX12Texture: Out of texture samplers \\(max 128\\)\\. Increase "
        "QYDX12SamplerCacheSize\\.");
}

// The device's limit never goes below 256: a 512x512 chain starts at its 256x256 level.
TEST_F(DX12Texture, LevelsAboveTheSizeLimitAreSkipped) {
    // The size limit is set and then applied to the device before the texture is sized.
    device->base.maxTextureSize = 256;
    QYGraphicsDeviceUpdateTextureSizeLimit(&device->base);
    QYDX12Texture* texture = newTexture();
    QYGraphicsResourceLockForWriting(&texture->base.base);
    ASSERT_EQ(
        QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 512, 512, QYTextureStorageStoreMips),
        0u);
    // Only level 1, the 256x256 image, is written. The GPU resource starts there: 256 wide with 9
    // levels, from 256 down to 1.
    ASSERT_EQ(texture->base.storedMipCount, 9u);
    const std::vector<uint8_t> level1 = texturePattern(256 * 256 * 4, 40);
    ASSERT_EQ(QYTextureWritePixels(&texture->base, 1, level1.data(), 256, 256, 0), 0u);
    unlockAndCommit(texture);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);

    ID3D12Resource* gpu = QYDX12TextureGetResource(texture);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetDesc().Width, 256u);
    EXPECT_EQ(gpu->GetDesc().Height, 256u);
    EXPECT_EQ(gpu->GetDesc().MipLevels, 9u);

    QYDX12TextureReadback(texture, nullptr);
    // The read-back fills the base image from the GPU's first level, so it is 256 wide and holds
    // the level-1 bytes.
    ASSERT_EQ(texture->base.baseImage.width, 256u);
    EXPECT_TRUE(std::equal(level1.begin(), level1.end(), texture->base.baseImage.data));
}

// Stored and generated levels together: generation starts at the first level the GPU copy has.
TEST_F(DX12Texture, AChainStartingBelowTheSizeLimitIsGeneratedFromItsOwnFirstLevel) {
    device->base.maxTextureSize = 256;
    QYGraphicsDeviceUpdateTextureSizeLimit(&device->base);
    QYDX12Texture* texture = newTexture();
    QYGraphicsResourceLockForWriting(&texture->base.base);
    ASSERT_EQ(QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 512, 512,
                                        QYTextureStorageStoreMips | QYTextureStorageGenerateMips),
              0u);
    ASSERT_EQ(QYTextureWritePixels(&texture->base, 1, texturePattern(256 * 256 * 4, 8).data(), 256, 256, 0),
              0u);
    unlockAndCommit(texture);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    ASSERT_NE(QYDX12TextureGetResource(texture), nullptr);
    const std::vector<D3D12StandInDraw> runs = textureDispatches();
    // The GPU chain runs from 256 down to 1, which is 9 levels. Generation fills the 8 below the
    // first.
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].groups[0], 16u);
    expectAllLevelsReadable(QYDX12TextureGetResource(texture));
}

TEST_F(DX12Texture, AGeneratedChainRunsTheEvenFilterEightTimes) {
    QYDX12Texture* texture = uploaded(QYPixelFormatRGBA8, 256, 256, QYTextureStorageGenerateMips,
                                      texturePattern(256 * 256 * 4, 5));
    ID3D12Resource* gpu = QYDX12TextureGetResource(texture);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetDesc().MipLevels, 9u);
    // Unordered access on the resource is what lets the compute runs write the lower levels.
    EXPECT_NE(gpu->GetDesc().Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, 0u);
    const std::vector<D3D12StandInDraw> runs = textureDispatches();
    // 256x256 gives 9 levels, so there are 8 runs, and each uses the even-size filter.
    ASSERT_EQ(runs.size(), 8u);
    for (const D3D12StandInDraw& run : runs)
        EXPECT_EQ(run.pipelineState,
                  device->mipmapGenerator->variants[QYDX12MipmapBoxFilterEven].pipelineState);
    expectAllLevelsReadable(gpu);
}

TEST_F(DX12Texture, AnOddWidthChainRunsTheOddXFilter) {
    QYDX12Texture* texture = uploaded(QYPixelFormatRGBA8, 300, 256, QYTextureStorageGenerateMips,
                                      texturePattern(300 * 256 * 4, 6));
    const std::vector<D3D12StandInDraw> runs = textureDispatches();
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs[0].pipelineState,
              device->mipmapGenerator->variants[QYDX12MipmapBoxFilterOddX].pipelineState);
    // The first run writes a 150x128 level, half of 300x256. Its group counts equal the rounding
    // up of 150/8 and 128/8.
    EXPECT_EQ(runs[0].groups[0], 19u);
    EXPECT_EQ(runs[0].groups[1], 16u);
    EXPECT_EQ(runs[0].groups[2], 1u);
    expectAllLevelsReadable(QYDX12TextureGetResource(texture));
}

// sRGB formats take no unordered access: the resource is typeless, the texture's view sRGB, and
// the generator's views the non-sRGB twin. The stand-in refuses the sRGB forms as a device would.
TEST_F(DX12Texture, AnSRGBChainIsGeneratedThroughATypelessResource) {
    QYDX12Texture* texture =
        uploaded(QYPixelFormatsRGBA8, 16, 16, QYTextureStorageGenerateMips, texturePattern(16 * 16 * 4, 4));
    ID3D12Resource* gpu = QYDX12TextureGetResource(texture);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    const D3D12_SHADER_RESOURCE_VIEW_DESC& view = texture->slots[texture->currentSlot].viewDesc;
    EXPECT_EQ(view.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // 16x16 has 5 levels, so there are 4 runs.
    EXPECT_EQ(textureDispatches().size(), 4u);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());

    ID3D12Device* d3d = QYDX12GraphicsDeviceGetD3DDevice(device);
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    // Making a shader resource view from the texture's sRGB view description over the typeless
    // resource must go through without a violation.
    ASSERT_EQ(d3d->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap)), S_OK);
    d3d->CreateShaderResourceView(gpu, &view, heap->GetCPUDescriptorHandleForHeapStart());
    heap->Release();
    expectAllLevelsReadable(gpu);
}

// Only the first face's levels are generated; the other faces leave the copy-destination state
// too, so that every subresource is readable.
TEST_F(DX12Texture, ACubeWithAGeneratedChainLeavesEveryFaceReadable) {
    QYDX12Texture* texture = newTexture();
    QYGraphicsResourceLockForWriting(&texture->base.base);
    ASSERT_EQ(QYTextureSetCubeFormatAndSize(&texture->base, QYPixelFormatRGBA8, 16, 16,
                                            QYTextureStorageGenerateMips),
              0u);
    ASSERT_EQ(QYTextureWritePixels(&texture->base, 0, texturePattern(16 * 16 * 4, 2).data(), 16, 16, 0), 0u);
    unlockAndCommit(texture);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    ID3D12Resource* gpu = QYDX12TextureGetResource(texture);
    ASSERT_NE(gpu, nullptr);
    EXPECT_EQ(gpu->GetDesc().DepthOrArraySize, 6u);
    // 4 runs, one for each level below the base of a single face.
    EXPECT_EQ(textureDispatches().size(), 4u);
    EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
    expectAllLevelsReadable(gpu);
}

// The copy runs after the lock word is free: an eviction then takes the slot's resource, and the
// read-back's own reference keeps it alive until its copy is done.
TEST_F(DX12Texture, ReadBackHoldsItsSourceWhileTheCopyRuns) {
    const std::vector<uint8_t> pixels = texturePattern(64, 40);
    QYDX12Texture* texture = uploaded(QYPixelFormatRGBA8, 4, 4, 0, pixels);
    ASSERT_NE(QYDX12TextureGetResource(texture), nullptr);
    // Every blit encoder begins again, so that none still holds the texture from its upload.
    ID3D12Resource* other =
        QYDX12TextureGetResource(uploaded(QYPixelFormatRGBA8, 4, 4, 0, texturePattern(64, 1)));
    // One more round than there are blit encoders, each committing a barrier pair on the other
    // texture.
    for (uint32_t round = 0; round <= QYDX12BlitEncoderCount; round++) {
        QYDX12GraphicsDeviceSetTransitionBarrier(device, other, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                                                 D3D12_RESOURCE_STATE_COPY_SOURCE);
        QYDX12GraphicsDeviceSetTransitionBarrier(device, other, D3D12_RESOURCE_STATE_COPY_SOURCE,
                                                 D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        QYDX12GraphicsDeviceCommitResources(&device->base, true);
    }
    std::memset(texture->base.baseImage.data, 0, 64);
    // Evicts the texture just as the read-back closes its command list. The texture then no longer
    // has its resource, while the read-back's copy still has to finish.
    D3D12StandInAtNextCall("ID3D12GraphicsCommandList::Close",
                           [texture] { QYGraphicsResourceEvict(&texture->base.base); });
    QYDX12TextureReadback(texture, nullptr);
    EXPECT_EQ(QYDX12TextureGetResource(texture), nullptr);
    EXPECT_TRUE(D3D12StandInViolations().empty()) << D3D12StandInViolations().front();
    EXPECT_EQ(std::vector<uint8_t>(texture->base.baseImage.data, texture->base.baseImage.data + 64), pixels);
    EXPECT_EQ(texture->base.base.lockWord, 0u);
}

TEST_F(DX12Texture, AKeptUploadBufferIsReusedForTheSameSize) {
    QYDX12Texture* texture =
        uploaded(QYPixelFormatRGBA8, 4, 4, 0, texturePattern(64, 1), QYGraphicsResourceCPUWritable);
    // `QYGraphicsResourceCPUWritable` keeps the upload buffer after the upload.
    ID3D12Resource* kept = texture->uploadBuffer;
    ASSERT_NE(kept, nullptr);
    QYGraphicsResourceLockForWriting(&texture->base.base);
    QYTextureWritePixels(&texture->base, 0, texturePattern(64, 2).data(), 4, 4, 0);
    unlockAndCommit(texture);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    // A second write of the same 64 bytes goes through the same upload buffer rather than a new
    // one.
    EXPECT_EQ(texture->uploadBuffer, kept);
}

TEST_F(DX12Texture, ADoubleBufferedTextureWritesTheSlotTheGPUIsNotReading) {
    QYDX12Texture* texture =
        uploaded(QYPixelFormatRGBA8, 4, 4, 0, texturePattern(64, 1), QYGraphicsResourceDoubleBuffered);
    EXPECT_EQ(texture->currentSlot, 0u);
    ID3D12Resource* first = QYDX12TextureGetResource(texture);
    ASSERT_NE(first, nullptr);
    // The first upload goes to slot 0 and leaves a swap pending.
    EXPECT_TRUE(texture->swapPending);

    const std::vector<uint8_t> second = texturePattern(64, 77);
    QYGraphicsResourceLockForWriting(&texture->base.base);
    QYTextureWritePixels(&texture->base, 0, second.data(), 4, 4, 0);
    unlockAndCommit(texture);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    // The second write goes to slot 1, which becomes current, while slot 0 still holds the first
    // resource.
    EXPECT_EQ(texture->currentSlot, 1u);
    EXPECT_EQ(texture->slots[0].resource, first);
    ASSERT_NE(texture->slots[1].resource, nullptr);

    std::memset(texture->base.baseImage.data, 0, 64);
    // The read-back reads the current slot, so it returns the second pattern.
    QYDX12TextureReadback(texture, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texture->base.baseImage.data, texture->base.baseImage.data + 64), second);
}

TEST_F(DX12Texture, EvictionDropsTheGPUCopyAndTheNextCommitUploadsAgain) {
    const std::vector<uint8_t> pixels = texturePattern(64, 11);
    QYDX12Texture* texture = uploaded(QYPixelFormatRGBA8, 4, 4, 0, pixels);
    QYGraphicsResourceEvict(&texture->base.base);
    EXPECT_FALSE(QYGraphicsResourceIsResident(&texture->base.base));
    // Eviction clears residency and resets the commit stamp to 0. The next commit and device
    // commit upload the CPU pixels again.
    EXPECT_EQ(texture->base.base.commitStamp, 0u);
    QYGraphicsResourceCommit(&texture->base.base);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    ASSERT_TRUE(QYGraphicsResourceIsResident(&texture->base.base));
    std::memset(texture->base.baseImage.data, 0, 64);
    QYDX12TextureReadback(texture, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(texture->base.baseImage.data, texture->base.baseImage.data + 64), pixels);
}

TEST_F(DX12Texture, AnOutsideResourceIsShownAndNeverUploaded) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = 8;
    desc.Height = 8;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {1, 0};
    ID3D12Resource* target = nullptr;
    // The resource comes from the device's own creation helper. It is recorded in `resources`, so
    // TearDown releases it separately from the texture.
    ASSERT_EQ(QYDX12GraphicsDeviceCreateTextureResource(device, D3D12_HEAP_TYPE_DEFAULT, &desc,
                                                        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr,
                                                        IID_PPV_ARGS(&target)),
              S_OK);
    resources.push_back(target);
    QYDX12Texture* texture = newTexture();
    QYGraphicsResourceLockForWriting(&texture->base.base);
    // Format and size are set under the lock before the outside resource is attached.
    QYTextureSetFormatAndSize(&texture->base, QYPixelFormatRGBA8, 8, 8, 0);
    QYGraphicsResourceUnlockChanged(&texture->base.base, false);

    QYDX12TextureSetResource(texture, DXGI_FORMAT_R8G8B8A8_UNORM, target);
    EXPECT_EQ(QYDX12TextureGetResource(texture), target);
    EXPECT_TRUE(texture->external);
    // Attaching sets the last-used serial to the largest 64-bit value, marks the texture external,
    // gives it a sampler and a one-level view.
    EXPECT_EQ(texture->base.base.lastUsedSerial, UINT64_MAX);
    EXPECT_NE(texture->sampler, nullptr);
    EXPECT_EQ(texture->slots[0].viewDesc.Texture2D.MipLevels, 1u);

    // Resource creations counted before the write. A write that made a new resource would raise
    // this count.
    const size_t created = textureCallCount("ID3D12Device::CreateCommittedResource") +
                           textureCallCount("ID3D12Device::CreatePlacedResource");
    QYGraphicsResourceLockForWriting(&texture->base.base);
    QYTextureWritePixels(&texture->base, 0, texturePattern(256, 1).data(), 8, 8, 0);
    unlockAndCommit(texture);
    QYDX12GraphicsDeviceCommitResources(&device->base, true);
    EXPECT_EQ(QYDX12TextureGetResource(texture), target);
    EXPECT_EQ(textureCallCount("ID3D12Device::CreateCommittedResource") +
                  textureCallCount("ID3D12Device::CreatePlacedResource"),
              created);
}

} // namespace
