// The Direct3D 12 root signature on the stand-in device: derivation from a shader's tables in
// parameter order, the per-draw descriptor count, parameter and sampler lookups, building from a
// serialized blob, and the fatal requirements on a copied description.
#include "platform/QYReportRecorder.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/d3d12/DXC.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test gets a device and a fresh shader. rootSignature is read from the shader rather than
// allocated, and teardown releases only the shader and the device.
class DX12RootSignature : public ::testing::Test {
protected:
    void SetUp() override {
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Root Signature Test GPU";
        adapter.luid = {0x65, 0};
        D3D12StandInSetAdapters({adapter});
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        ASSERT_NE(device, nullptr);
        shader = QYDX12ShaderInit(KZAlloc(QYDX12ShaderClass(), 0), device);
        ASSERT_NE(shader, nullptr);
        rootSignature = shader->rootSignature;
        QYReportRecorderClear();
    }

    void TearDown() override {
        KZRelease(shader);
        KZRelease(device);
    }

    // One vertex and one fragment constant buffer, the textures given, and a sampler per texture.
    void fillTables(const std::vector<QYDX12ShaderResource>& textures) {
        // The first test expects these as root CBVs on register 0 for the vertex stage and
        // register 1 for the pixel stage.
        shader->vertexConstantBuffers[0] = {0, 1, 64, 0, 0, -1, -1};
        shader->vertexConstantBufferCount = 1;
        shader->fragmentConstantBuffers[0] = {1, 1, 32, 0, 0, -1, -1};
        shader->fragmentConstantBufferCount = 1;
        for (const QYDX12ShaderResource& texture : textures) {
            shader->textures[shader->textureCount] = texture;
            // Sampler registers run 0, 1, 2 and so on, in the order the textures are given.
            shader->samplers[shader->samplerCount] = {shader->samplerCount, 1, 0};
            shader->textureCount++;
            shader->samplerCount++;
        }
    }

    // The description serialized by the stand-in, as the utilities' blob.
    IDxcBlob* serialize(const std::vector<D3D12_ROOT_PARAMETER1>& parameters) {
        // A version 1.1 description with parameters only: no static samplers and zero flags.
        D3D12_VERSIONED_ROOT_SIGNATURE_DESC description{};
        description.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        description.Desc_1_1.NumParameters = static_cast<UINT>(parameters.size());
        description.Desc_1_1.pParameters = parameters.data();
        ID3DBlob* serialized = nullptr;
        ID3DBlob* errors = nullptr;
        // Serialization errors are released unread. A failed serialization returns null, which the
        // tests assert against.
        EXPECT_EQ(D3D12SerializeVersionedRootSignature(&description, &serialized, &errors), S_OK);
        if (errors != nullptr) errors->Release();
        if (serialized == nullptr) return nullptr;
        IDxcUtils* utils = nullptr;
        EXPECT_EQ(DxcCreateInstance(CLSID_DxcUtils, IID_PPV_ARGS(&utils)), S_OK);
        IDxcBlobEncoding* blob = nullptr;
        utils->CreateBlob(serialized->GetBufferPointer(), static_cast<UINT32>(serialized->GetBufferSize()), 0,
                          &blob);
        utils->Release();
        serialized->Release();
        return blob;
    }

    QYDX12GraphicsDevice* device = nullptr;
    QYDX12Shader* shader = nullptr;
    QYDX12RootSignature* rootSignature = nullptr;
};

// Builds one descriptor table over the given ranges, visible to the pixel stage.
D3D12_ROOT_PARAMETER1 rootSignatureTable(const D3D12_DESCRIPTOR_RANGE1* ranges, UINT count) {
    D3D12_ROOT_PARAMETER1 parameter{};
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable = {count, ranges};
    parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    return parameter;
}

// Register space 0, no flags, and APPEND, so each range follows the previous one in its table.
D3D12_DESCRIPTOR_RANGE1 rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count, UINT base) {
    return {type, count, base, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND};
}

TEST_F(DX12RootSignature, DerivedSignatureListsBuffersTexturesAndSamplersInOrder) {
    // Two textures on registers 0 and 1 give six parameters: two root CBVs, then one table per
    // texture, then one table per sampler.
    fillTables({{0, 1, 0}, {1, 1, 0}});
    ASSERT_TRUE(QYDX12RootSignatureBuild(rootSignature, shader, nullptr));
    EXPECT_NE(QYDX12RootSignatureGetD3DRootSignature(rootSignature), nullptr);
    const D3D12_ROOT_PARAMETER1* parameters = nullptr;
    uint32_t descriptors = 0;
    ASSERT_EQ(QYDX12RootSignatureGetParameters(rootSignature, &parameters, &descriptors), 6u);
    // Only the two texture descriptors count toward a draw's block; the root CBVs and samplers add
    // none.
    EXPECT_EQ(descriptors, 2u);
    const struct {
        D3D12_ROOT_PARAMETER_TYPE type;
        D3D12_SHADER_VISIBILITY visibility;
        D3D12_DESCRIPTOR_RANGE_TYPE range;
        UINT registerIndex;
    } expected[] = {
        {D3D12_ROOT_PARAMETER_TYPE_CBV, D3D12_SHADER_VISIBILITY_VERTEX, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 0},
        {D3D12_ROOT_PARAMETER_TYPE_CBV, D3D12_SHADER_VISIBILITY_PIXEL, D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1},
        {D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, D3D12_SHADER_VISIBILITY_PIXEL,
         D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0},
        {D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, D3D12_SHADER_VISIBILITY_PIXEL,
         D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1},
        {D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, D3D12_SHADER_VISIBILITY_PIXEL,
         D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 0},
        {D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, D3D12_SHADER_VISIBILITY_PIXEL,
         D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1},
    };
    for (uint32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parameters[i].ParameterType, expected[i].type);
        EXPECT_EQ(parameters[i].ShaderVisibility, expected[i].visibility);
        if (expected[i].type == D3D12_ROOT_PARAMETER_TYPE_CBV) {
            EXPECT_EQ(parameters[i].Descriptor.ShaderRegister, expected[i].registerIndex);
            continue;
        }
        ASSERT_EQ(parameters[i].DescriptorTable.NumDescriptorRanges, 1u);
        EXPECT_EQ(parameters[i].DescriptorTable.pDescriptorRanges[0].RangeType, expected[i].range);
        EXPECT_EQ(parameters[i].DescriptorTable.pDescriptorRanges[0].BaseShaderRegister,
                  expected[i].registerIndex);
    }

    D3D12_ROOT_PARAMETER_TYPE type{};
    int32_t offset = 0;
    // SRV register 1 in space 0 lands in parameter 3, the second texture table, at offset 1 after
    // texture 0. The type returned is that of the table.
    EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV,
                                               D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, &type, &offset),
              3);
    EXPECT_EQ(type, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    EXPECT_EQ(offset, 1);
    // A register that no table covers and register space 2 both give QYDX12ParameterNotFound.
    EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV,
                                               D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 7, 0, &type, &offset),
              QYDX12ParameterNotFound);
    EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV,
                                               D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 2, &type, &offset),
              QYDX12ParameterNotFound);
    EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_CBV,
                                               D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0, &type, &offset),
              1);
    EXPECT_EQ(type, D3D12_ROOT_PARAMETER_TYPE_CBV);
    // A root CBV takes no slot in the block, so its offset is -1.
    EXPECT_EQ(offset, -1);
    // Sampler register 1 is parameter 5, the second sampler table.
    EXPECT_EQ(QYDX12RootSignatureFindSamplerParameter(rootSignature, 1, 0), 5);
    EXPECT_EQ(QYDX12RootSignatureFindSamplerParameter(rootSignature, 2, 0), QYDX12ParameterNotFound);
    // Neither successful lookups nor misses raise a report.
    EXPECT_EQ(QYReportRecorderGetReports().size(), 0u);
}

// A texture array declares a range of its register count, and one draw's block makes room for
// every one of its descriptors, so the next texture's slot comes after them.
TEST_F(DX12RootSignature, TextureArrayGrowsTheDescriptorCountByItsRegisters) {
    // The array covers registers 0 to 2 and the next texture uses register 3, giving 3 + 1 = 4
    // descriptors.
    fillTables({{0, 3, 0}, {3, 1, 0}});
    ASSERT_TRUE(QYDX12RootSignatureBuild(rootSignature, shader, nullptr));
    uint32_t descriptors = 0;
    // The parameters pointer may be null when only the count is wanted.
    QYDX12RootSignatureGetParameters(rootSignature, nullptr, &descriptors);
    EXPECT_EQ(descriptors, 4u);
    int32_t offset = 0;
    // Register 2 is the array's third element: parameter 2 at offset 0 + 2. Register 3 is the next
    // table, at offset 3.
    EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV,
                                               D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0, nullptr, &offset),
              2);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV,
                                               D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 0, nullptr, &offset),
              3);
    EXPECT_EQ(offset, 3);
}

// Ranges of one table count toward the offset in order; sampler ranges take no CBV/SRV/UAV slot.
TEST_F(DX12RootSignature, CompiledSignatureIsCopiedAndSearchedRangeByRange) {
    const D3D12_DESCRIPTOR_RANGE1 samplers[] = {
        rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0)};
    const D3D12_DESCRIPTOR_RANGE1 views[] = {rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 0),
                                             rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0),
                                             rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0)};
    // Parameter 0 is the sampler table and parameter 1 the view table.
    IDxcBlob* blob = serialize({rootSignatureTable(samplers, 1), rootSignatureTable(views, 3)});
    ASSERT_NE(blob, nullptr);
    ASSERT_TRUE(QYDX12RootSignatureBuild(rootSignature, shader, blob));
    // The blob is released right after Build, and every lookup below still succeeds.
    blob->Release();
    uint32_t descriptors = 0;
    EXPECT_EQ(QYDX12RootSignatureGetParameters(rootSignature, nullptr, &descriptors), 2u);
    // 1 CBV + 2 SRVs + 1 UAV = 4 descriptors; the sampler range adds nothing.
    EXPECT_EQ(descriptors, 4u);
    // The sampler range does count here: 1 + 3 = 4 ranges.
    EXPECT_EQ(rootSignature->rangeCount, 4u);
    // The CBV is at offset 0. SRV register 1 is the second descriptor of the SRV range that starts
    // at offset 1, so its offset is 2. The UAV follows 1 + 2 descriptors, so its offset is 3.
    const struct {
        D3D12_DESCRIPTOR_RANGE_TYPE type;
        uint32_t registerIndex;
        int32_t offset;
    } lookups[] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 0, 0},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 2},
        {D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, 3},
    };
    for (const auto& lookup : lookups) {
        D3D12_ROOT_PARAMETER_TYPE type{};
        int32_t offset = 0;
        // The first argument stays SRV for every range type, and each lookup finds table 1.
        EXPECT_EQ(QYDX12RootSignatureFindParameter(rootSignature, D3D12_ROOT_PARAMETER_TYPE_SRV, lookup.type,
                                                   lookup.registerIndex, 0, &type, &offset),
                  1);
        EXPECT_EQ(type, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
        EXPECT_EQ(offset, lookup.offset);
    }
    // Sampler register 0 is in parameter 0.
    EXPECT_EQ(QYDX12RootSignatureFindSamplerParameter(rootSignature, 0, 0), 0);
}

TEST_F(DX12RootSignature, UnreadableBlobIsReportedAndLeavesNoRootSignature) {
    fillTables({{0, 1, 0}});
    // A good build comes first, so this test shows that a failed rebuild leaves no root signature
    // behind.
    ASSERT_TRUE(QYDX12RootSignatureBuild(rootSignature, shader, nullptr));
    IDxcUtils* utils = nullptr;
    ASSERT_EQ(DxcCreateInstance(CLSID_DxcUtils, IID_PPV_ARGS(&utils)), S_OK);
    const char garbage[] = "not a root signature";
    IDxcBlobEncoding* blob = nullptr;
    // sizeof includes the terminating zero.
    utils->CreateBlob(garbage, sizeof garbage, 0, &blob);
    utils->Release();
    EXPECT_FALSE(QYDX12RootSignatureBuild(rootSignature, shader, blob));
    blob->Release();
    EXPECT_EQ(QYDX12RootSignatureGetD3DRootSignature(rootSignature), nullptr);
    ASSERT_EQ(QYReportRecorderGetReports().size(), 1u);
    EXPECT_EQ(QYReportRecorderGetReports()[0].code, 4481u);
    // rfind at position 0 is a starts-with check, leaving the error code free to vary.
    EXPECT_EQ(QYReportRecorderGetReports()[0].text.rfind(
                  "Failed to create root signature deserializer. (error ", 0),
              0u);
}

TEST_F(DX12RootSignature, CompiledSamplerRangeOfTwoIsFatal) {
    // The threadsafe style runs each death statement in a freshly started child process rather
    // than a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const D3D12_DESCRIPTOR_RANGE1 samplers[] = {
        rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 2, 0)};
    // Serialization accepts a two-sampler range; the copy inside Build is what demands one
    // descriptor per sampler range.
    IDxcBlob* blob = serialize({rootSignatureTable(samplers, 1)});
    ASSERT_NE(blob, nullptr);
    EXPECT_DEATH(
        QYDX12RootSignatureBuild(rootSignature, shader, blob),
        "CopyRootParametersFromDescriptor: Failed Runtime Requirement\\( srcRange->NumDescriptors == 1 \\)");
    blob->Release();
}

TEST_F(DX12RootSignature, CompiledUnboundedRangeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const D3D12_DESCRIPTOR_RANGE1 textures[] = {
        rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0xFFFFFFFF, 0)};
    IDxcBlob* blob = serialize({rootSignatureTable(textures, 1)});
    ASSERT_NE(blob, nullptr);
    EXPECT_DEATH(
        QYDX12RootSignatureBuild(rootSignature, shader, blob),
        "CopyRootParametersFromDescriptor: Failed Runtime Requirement\\( srcRange->NumDescriptors <= "
        "QYDX12MaxRangeDescriptors \\)");
    blob->Release();
}

// A texture whose register no table covers, or whose sampler has no table, cannot be bound.
TEST_F(DX12RootSignature, TextureWithoutATableIsFatalToLink) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One texture gives four parameters: two root CBVs, the texture table at 2 and the sampler
    // table at 3.
    fillTables({{0, 1, 0}});
    ASSERT_TRUE(QYDX12RootSignatureBuild(rootSignature, shader, nullptr));
    KZString* name = KZStringInitWithCString(KZAlloc(KZStringClass(), 0), "albedo");
    QYDX12ShaderParameter* parameter =
        QYDX12ShaderParameterInit(KZAlloc(QYDX12ShaderParameterClass(), 0), name);
    KZRelease(name);
    D3D12_SHADER_INPUT_BIND_DESC binding{};
    binding.Name = "albedo";
    binding.Type = D3D_SIT_TEXTURE;
    binding.BindPoint = 0;
    binding.BindCount = 1;
    // Both the texture register and the sampler register come from BindPoint 0.
    QYDX12ShaderParameterSetUpTexture(parameter, &binding, QYDX12StageFragment);
    binding.BindPoint = 0;
    QYDX12ShaderParameterSetUpSampler(parameter, &binding, QYDX12StageFragment);
    LinkRootParameters(parameter, rootSignature);
    EXPECT_EQ(parameter->texture.descriptorOffset, 0);
    // The texture is first in the block, so its offset is 0, and sampler register 0 belongs to
    // parameter 3.
    EXPECT_EQ(parameter->texture.samplerRootParameterIndex, 3);

    // No table covers register 4.
    parameter->registerIndex = 4;
    EXPECT_DEATH(
        LinkRootParameters(parameter, rootSignature),
        "LinkRootParameters: Failed Runtime Requirement\\( parameterIndex != QYDX12ParameterNotFound \\)");
    parameter->registerIndex = 0;
    // The texture register is restored to 0, so only the lookup for sampler register 9, which has
    // no table, fails.
    parameter->texture.samplerRegister = 9;
    EXPECT_DEATH(LinkRootParameters(parameter, rootSignature),
                 "_self->texture.samplerRootParameterIndex != QYDX12ParameterNotFound");
    KZRelease(parameter);
}

TEST_F(DX12RootSignature, DescriptionsBeyondTheLimitsAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 65 root CBVs on registers 0 to 64. The copy checks each parameter's index against
    // QYDX12MaxRootParameters, so the check fails before the last one.
    std::vector<D3D12_ROOT_PARAMETER1> many(65);
    for (uint32_t i = 0; i < many.size(); i++) {
        many[i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        many[i].Descriptor = {i, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
    }
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC description{};
    description.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
    description.Desc_1_1.NumParameters = 65;
    description.Desc_1_1.pParameters = many.data();
    EXPECT_DEATH(CopyRootParametersFromDescriptor(rootSignature, &description),
                 "\\(param - &_self->rootParameters\\[0\\]\\) < QYDX12MaxRootParameters");

    std::vector<D3D12_DESCRIPTOR_RANGE1> ranges(64,
                                                rootSignatureRange(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0));
    for (uint32_t i = 0; i < ranges.size(); i++)
        ranges[i].BaseShaderRegister = i;
    const D3D12_ROOT_PARAMETER1 wide = rootSignatureTable(ranges.data(), 64);
    description.Desc_1_1.NumParameters = 1;
    description.Desc_1_1.pParameters = &wide;
    EXPECT_DEATH(CopyRootParametersFromDescriptor(rootSignature, &description),
                 "NumDescriptorRanges\\) < "
                 "QYDX12MaxRootDescriptorRanges");

    // The same description marked as version 1.0 is rejected, because the copy accepts only
    // version 1.1.
    description.Version = D3D_ROOT_SIGNATURE_VERSION_1_0;
    EXPECT_DEATH(CopyRootParametersFromDescriptor(rootSignature, &description),
                 "rootSignatureDesc->Version == D3D_ROOT_SIGNATURE_VERSION_1_1");
}

} // namespace
