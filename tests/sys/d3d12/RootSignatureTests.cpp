// Root signatures and pipeline states of the stand-in: serialization with its refusals, the
// deserializer over blobs and programs, the device's root signatures, and the pipeline-state
// checks of programs, input layouts and register coverage.
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/ShaderContainer.h"
#include "tests/sys/d3d12/D3D12TestDevice.h"
#include "tests/sys/d3d12/HLSLTestPrograms.h"

#include <cstring>

namespace {

using RootSignatures = D3D12TestDevice;

// Copies a D3D blob into an owned vector; unlike bytesOf in the helpers, it needs a non-null blob.
std::vector<uint8_t> rootSignatureBytesOf(ID3DBlob* blob) {
    const auto* bytes = static_cast<const uint8_t*>(blob->GetBufferPointer());
    return std::vector<uint8_t>(bytes, bytes + blob->GetBufferSize());
}

// The shape a shader with one vertex and one fragment constant buffer, two textures and two
// samplers derives.
struct DerivedShape {
    // Each range holds one descriptor in space 0, in the order t0, t1, s0, s1, and each is
    // referenced by its own table among parameters 2 to 5.
    D3D12_DESCRIPTOR_RANGE1 ranges[4] = {
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 1, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND},
        {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 1, 0, D3D12_DESCRIPTOR_RANGE_FLAG_NONE,
         D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND}};
    // The order is: 0 is root CBV b0 for the vertex stage, 1 is root CBV b1 for the pixel stage,
    // and 2 to 5 are single-range tables for the pixel stage. The tests change fields by these
    // indices, and the refusal texts name the same indices.
    D3D12_ROOT_PARAMETER1 parameters[6]{};
    D3D12_VERSIONED_ROOT_SIGNATURE_DESC desc{};

    // desc refers to parameters, and each table refers to one entry of ranges, so a field changed
    // after construction changes what is serialized; this is how the refusal cases spoil a shape.
    DerivedShape() {
        parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        parameters[0].Descriptor = {0, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
        parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
        parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        parameters[1].Descriptor = {1, 0, D3D12_ROOT_DESCRIPTOR_FLAG_NONE};
        parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        for (int index = 0; index < 4; ++index) {
            parameters[2 + index].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            parameters[2 + index].DescriptorTable = {1, &ranges[index]};
            parameters[2 + index].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        }
        // The input-assembler flag lets the graphics pipeline tests use an input layout with this
        // root signature.
        desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_1;
        desc.Desc_1_1 = {6, parameters, 0, nullptr,
                         D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    }
};

// Serializes or answers the error text.
HRESULT serialize(const D3D12_VERSIONED_ROOT_SIGNATURE_DESC& desc, std::vector<uint8_t>& bytes,
                  std::string& error) {
    // bytes and error are only written when a blob comes back, so callers pass fresh ones to see
    // what this call produced.
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3D12SerializeVersionedRootSignature(&desc, &blob, &errors);
    if (blob) {
        bytes = rootSignatureBytesOf(blob);
        blob->Release();
    }
    if (errors) {
        error = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return result;
}

TEST_F(RootSignatures, ADescriptionSurvivesSerializationAndMakesARootSignature) {
    DerivedShape shape;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(serialize(shape.desc, bytes, error), S_OK);
    EXPECT_EQ(error, "");

    ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
    ASSERT_EQ(D3D12CreateVersionedRootSignatureDeserializer(bytes.data(), bytes.size(),
                                                            IID_PPV_ARGS(&deserializer)),
              S_OK);
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* read = nullptr;
    EXPECT_EQ(deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_0, &read),
              E_INVALIDARG);
    ASSERT_EQ(deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &read), S_OK);
    ASSERT_EQ(read->Desc_1_1.NumParameters, 6u);
    EXPECT_EQ(read->Desc_1_1.Flags, shape.desc.Desc_1_1.Flags);
    for (UINT index = 0; index < 6; ++index) {
        const D3D12_ROOT_PARAMETER1& got = read->Desc_1_1.pParameters[index];
        const D3D12_ROOT_PARAMETER1& want = shape.parameters[index];
        EXPECT_EQ(got.ParameterType, want.ParameterType);
        EXPECT_EQ(got.ShaderVisibility, want.ShaderVisibility);
        if (want.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            ASSERT_EQ(got.DescriptorTable.NumDescriptorRanges, 1u);
            // Ranges are compared byte for byte, so type, count, register, space, flags and the
            // append offset must all survive the round trip.
            EXPECT_EQ(std::memcmp(got.DescriptorTable.pDescriptorRanges,
                                  want.DescriptorTable.pDescriptorRanges, sizeof(D3D12_DESCRIPTOR_RANGE1)),
                      0);
        } else {
            // Root descriptors are compared by register only; space and flags are not checked
            // here.
            EXPECT_EQ(got.Descriptor.ShaderRegister, want.Descriptor.ShaderRegister);
        }
    }
    deserializer->Release();

    ID3D12RootSignature* rootSignature = nullptr;
    // GetDevice must hand back the creating device and add a reference to it, which is released
    // right after the comparison.
    ASSERT_EQ(device->CreateRootSignature(0, bytes.data(), bytes.size(), IID_PPV_ARGS(&rootSignature)), S_OK);
    ID3D12Device* owner = nullptr;
    ASSERT_EQ(rootSignature->GetDevice(IID_PPV_ARGS(&owner)), S_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    rootSignature->Release();
}

// Each case starts from a fresh shape, spoils one field and expects E_INVALIDARG, no bytes, and
// exactly the given text.
TEST_F(RootSignatures, SerializationRefusesUnsoundDescriptionsWithAText) {
    struct Case {
        const char* expected;
        void (*spoil)(DerivedShape&);
    } cases[] = {
        {"only root signature version 1.1 can be serialized",
         [](DerivedShape& shape) { shape.desc.Version = D3D_ROOT_SIGNATURE_VERSION_1_0; }},
        {"root parameter 2 is a descriptor table without ranges",
         [](DerivedShape& shape) { shape.parameters[2].DescriptorTable.NumDescriptorRanges = 0; }},
        {"root parameter 3 has a range of no descriptors",
         [](DerivedShape& shape) { shape.ranges[1].NumDescriptors = 0; }},
        {"register t1 of space 0 is bound twice",
         [](DerivedShape& shape) { shape.ranges[0].NumDescriptors = 2; }},
        {"root parameter 0 has an unknown type",
         [](DerivedShape& shape) {
             // 9 lies outside the defined root parameter types.
             shape.parameters[0].ParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(9);
         }},
        {"the root signature needs more than 64 32-bit values",
         [](DerivedShape& shape) {
             shape.parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
             // The fields are register 0, space 0 and 60 values. The cost becomes 60 for the
             // constants, 2 for the pixel root CBV and 1 for each of the 4 tables: 66, which is
             // over 64. The unspoiled shape costs 2 + 2 + 4 = 8.
             shape.parameters[0].Constants = {0, 0, 60};
         }},
        {"a count of records without the records",
         [](DerivedShape& shape) { shape.desc.Desc_1_1.pParameters = nullptr; }},
    };
    for (const Case& fault : cases) {
        SCOPED_TRACE(fault.expected);
        DerivedShape shape;
        // ranges[1] belongs to parameter 3, which is why that case's text names parameter 3.
        // Widening ranges[0] to two descriptors covers t0 and t1, so it overlaps ranges[1]'s t1 at
        // the same pixel visibility.
        fault.spoil(shape);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(serialize(shape.desc, bytes, error), E_INVALIDARG);
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(error, fault.expected);
    }
    // The same register seen by different stages is no clash.
    DerivedShape shape;
    // b0 is now declared twice, once visible to the vertex stage and once to the pixel stage;
    // serialization must accept this.
    shape.parameters[1].Descriptor.ShaderRegister = 0;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(serialize(shape.desc, bytes, error), S_OK) << error;
}

TEST_F(RootSignatures, DamagedBlobsAreRefusedByTheDeserializerAndTheDevice) {
    DerivedShape shape;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(serialize(shape.desc, bytes, error), S_OK);
    // Every proper prefix of a valid blob, the empty one included, must be refused by both the
    // deserializer and the device.
    for (size_t size = 0; size < bytes.size(); ++size) {
        ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
        ASSERT_EQ(
            D3D12CreateVersionedRootSignatureDeserializer(bytes.data(), size, IID_PPV_ARGS(&deserializer)),
            E_INVALIDARG)
            << size;
        ID3D12RootSignature* rootSignature = nullptr;
        ASSERT_EQ(device->CreateRootSignature(0, bytes.data(), size, IID_PPV_ARGS(&rootSignature)),
                  E_INVALIDARG);
    }
    // A blob whose range count claims more than its bytes hold.
    // Header (4 words), two root descriptors (5 words each), then the first table's type and
    // visibility before its range count.
    constexpr size_t firstRangeCount = 4 * 4 + 2 * 5 * 4 + 2 * 4;
    std::vector<uint8_t> swollen = bytes;
    ASSERT_EQ(swollen[firstRangeCount], 1u);
    // Within the little-endian range count of 1, this sets the top byte, making the count
    // 0x10000001. That is far more ranges than the remaining bytes can hold, so the device must
    // refuse the blob instead of reading past its end.
    swollen[firstRangeCount + 3] = 0x10;
    ID3D12RootSignature* rootSignature = nullptr;
    EXPECT_EQ(device->CreateRootSignature(0, swollen.data(), swollen.size(), IID_PPV_ARGS(&rootSignature)),
              E_INVALIDARG);
    // A program without a root signature is no root-signature blob.
    const CompiledProgram pixel = compileClassic(readHLSLFixture("Warning.hlsl"), "PixelMain", "ps_5_1");
    EXPECT_EQ(
        device->CreateRootSignature(0, pixel.code.data(), pixel.code.size(), IID_PPV_ARGS(&rootSignature)),
        E_INVALIDARG);
    // A program whose root-signature part is itself a program with a root signature.
    const CompiledProgram mipmaps =
        compileClassic(readHLSLFixture("GenerateMipmaps.hlsl"), "BoxFilterEven", "cs_5_1");
    // The program is split into its parts, its root-signature part is replaced by the whole
    // program, and the container is written again; the device must refuse such a nested root
    // signature.
    d3d12standin::ShaderProgram outer;
    ASSERT_TRUE(d3d12standin::readShaderContainer(mipmaps.code.data(), mipmaps.code.size(), outer));
    ASSERT_FALSE(outer.rootSignature.empty());
    outer.rootSignature = mipmaps.code;
    const std::vector<uint8_t> nested = d3d12standin::writeShaderContainer(outer);
    EXPECT_EQ(device->CreateRootSignature(0, nested.data(), nested.size(), IID_PPV_ARGS(&rootSignature)),
              E_INVALIDARG);
}

// The deserializer is handed the whole DXIL program and must find its root-signature part; the
// sampler range must keep numDescriptors=2 and not collapse to 1.
TEST_F(RootSignatures, ACompiledSamplerRangeKeepsItsDescriptorCount) {
    const std::string text = "[RootSignature(\"DescriptorTable(Sampler(s0, numDescriptors=2), "
                             "visibility=SHADER_VISIBILITY_PIXEL)\")]\n"
                             "float4 PixelMain(float4 p : SV_Position) : SV_Target { return p; }\n";
    const CompiledProgram pixel = compileDXIL(text, "PixelMain", "ps_6_0");
    ASSERT_EQ(pixel.result, S_OK) << pixel.messages;
    ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
    ASSERT_EQ(D3D12CreateVersionedRootSignatureDeserializer(pixel.code.data(), pixel.code.size(),
                                                            IID_PPV_ARGS(&deserializer)),
              S_OK);
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* read = nullptr;
    ASSERT_EQ(deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &read), S_OK);
    ASSERT_EQ(read->Desc_1_1.NumParameters, 1u);
    const D3D12_DESCRIPTOR_RANGE1& range = read->Desc_1_1.pParameters[0].DescriptorTable.pDescriptorRanges[0];
    EXPECT_EQ(range.RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
    EXPECT_EQ(range.NumDescriptors, 2u);
    EXPECT_EQ(read->Desc_1_1.pParameters[0].ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    deserializer->Release();
}

// The Packing fixture's programs and a root signature that covers both.
class PipelineStates : public D3D12TestDevice {
protected:
    // Both Packing programs come from the classic compiler at 5.1; a failed assertion here stops
    // the test before its body runs.
    void SetUp() override {
        D3D12TestDevice::SetUp();
        const std::string text = readHLSLFixture("Packing.hlsl");
        vertex = compileClassic(text, "VertexMain", "vs_5_1");
        pixel = compileClassic(text, "PixelMain", "ps_5_1");
        ASSERT_EQ(vertex.result, S_OK);
        ASSERT_EQ(pixel.result, S_OK);
    }
    // The root signature is released here, so a test that fails partway does not leak it; tests
    // that replace it release and null it themselves.
    void TearDown() override {
        if (rootSignature) rootSignature->Release();
        D3D12TestDevice::TearDown();
    }

    // A failed assertion returns only from this helper, not from the test, and rootSignature then
    // stays null.
    void makeRootSignature(const DerivedShape& shape) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(serialize(shape.desc, bytes, error), S_OK) << error;
        ASSERT_EQ(device->CreateRootSignature(0, bytes.data(), bytes.size(), IID_PPV_ARGS(&rootSignature)),
                  S_OK);
    }

    // The Packing programs bind Material at b1 for both stages, diffuse at t0, samplers s0, s1.
    static DerivedShape packingShape() {
        // Moves the vertex CBV from b0 to b1, so both stages see Material at b1: the vertex stage
        // through parameter 0 and the pixel stage through parameter 1.
        DerivedShape shape;
        shape.parameters[0].Descriptor.ShaderRegister = 1;
        return shape;
    }

    // Builds a minimal graphics description with one RGBA8 target, no depth and a single sample.
    // Any state created is released at once, because only the result matters. An empty
    // CompiledProgram gives null bytecode with size 0.
    HRESULT create(const std::vector<D3D12_INPUT_ELEMENT_DESC>& elements, const CompiledProgram& vs,
                   const CompiledProgram& ps) {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = rootSignature;
        desc.VS = {vs.code.data(), vs.code.size()};
        desc.PS = {ps.code.data(), ps.code.size()};
        desc.InputLayout = {elements.data(), static_cast<UINT>(elements.size())};
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc = {1, 0};
        desc.SampleMask = D3D12_DEFAULT_SAMPLE_MASK;
        ID3D12PipelineState* state = nullptr;
        const HRESULT result = device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&state));
        if (state) state->Release();
        return result;
    }

    // A float3 at offset 0 (12 bytes), a float2 at 12 (8 bytes) and a packed color at 20. The
    // lowercase name still matches the vertex program's COLOR0 input, as the first pipeline test
    // expects.
    std::vector<D3D12_INPUT_ELEMENT_DESC> layout = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"color", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 20, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    CompiledProgram vertex;
    CompiledProgram pixel;
    ID3D12RootSignature* rootSignature = nullptr;
};

TEST_F(PipelineStates, MatchingProgramsLayoutAndRootSignatureMakeAState) {
    makeRootSignature(packingShape());
    EXPECT_EQ(create(layout, vertex, pixel), S_OK);
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

TEST_F(PipelineStates, AMissingVertexInputIsAViolation) {
    makeRootSignature(packingShape());
    // The last element becomes color1, so the program's COLOR0 has no source.
    layout.back().SemanticIndex = 1;
    EXPECT_EQ(create(layout, vertex, pixel), E_INVALIDARG);
    const std::vector<std::string> violations = D3D12StandInViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0], "an input layout without the vertex program's input COLOR0");
}

TEST_F(PipelineStates, AnUncoveredRegisterIsAViolation) {
    DerivedShape shape = packingShape();
    // Moves the second sampler range from s1 to s2, leaving the pixel program's maskSampler at s1
    // uncovered.
    shape.ranges[3].BaseShaderRegister = 2;
    makeRootSignature(shape);
    EXPECT_EQ(create(layout, vertex, pixel), E_INVALIDARG);
    const std::vector<std::string> violations = D3D12StandInViolations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(
        violations[0],
        "a root signature that does not cover register s1 (space 0) of the pixel program's 'maskSampler'");

    // A parameter visible to the pixel stage alone does not serve the vertex program; one
    // visible to all stages does.
    DerivedShape pixelOnly = packingShape();
    // Moving the vertex CBV to b5 leaves b1 covered only by parameter 1, which is visible to the
    // pixel stage alone.
    pixelOnly.parameters[0].Descriptor.ShaderRegister = 5;
    rootSignature->Release();
    rootSignature = nullptr;
    makeRootSignature(pixelOnly);
    EXPECT_EQ(create(layout, vertex, pixel), E_INVALIDARG);
    // Violations accumulate within a test, so the first case's violation stays at index 0 and the
    // new one lands at index 1.
    ASSERT_EQ(D3D12StandInViolations().size(), 2u);
    EXPECT_EQ(
        D3D12StandInViolations()[1],
        "a root signature that does not cover register b1 (space 0) of the vertex program's 'Material'");
    // Visibility for all stages lets parameter 1 also cover the vertex program's b1.
    pixelOnly.parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    rootSignature->Release();
    rootSignature = nullptr;
    makeRootSignature(pixelOnly);
    EXPECT_EQ(create(layout, vertex, pixel), S_OK);
}

TEST_F(PipelineStates, OnlyTheStandInsProgramsOfTheRightStageAreTaken) {
    makeRootSignature(packingShape());
    // Programs of the wrong stage are refused with no recorded violation, as the final expectation
    // shows.
    EXPECT_EQ(create(layout, pixel, pixel), E_INVALIDARG);
    EXPECT_EQ(create(layout, vertex, vertex), E_INVALIDARG);
    CompiledProgram garbage;
    // Eight bytes that do not form a readable program.
    garbage.code = {0x44, 0x58, 0x42, 0x43, 0, 0, 0, 0};
    EXPECT_EQ(create(layout, garbage, pixel), E_INVALIDARG);
    // An empty pixel program means no pixel stage at all, and is accepted.
    EXPECT_EQ(create(layout, vertex, CompiledProgram{}), S_OK);
    EXPECT_TRUE(D3D12StandInViolations().empty());
}

TEST_F(PipelineStates, TheMipmapProgramMakesAComputeStateWithItsOwnRootSignature) {
    const std::string text = readHLSLFixture("GenerateMipmaps.hlsl");
    // The DXIL compile also returns the program's own root signature, which becomes the device's
    // root signature directly.
    const CompiledProgram compute = compileDXIL(text, "BoxFilterOddXY", "cs_6_0");
    ASSERT_EQ(compute.result, S_OK);
    ASSERT_EQ(device->CreateRootSignature(0, compute.rootSignature.data(), compute.rootSignature.size(),
                                          IID_PPV_ARGS(&rootSignature)),
              S_OK);
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = rootSignature;
    desc.CS = {compute.code.data(), compute.code.size()};
    ID3D12PipelineState* state = nullptr;
    ASSERT_EQ(device->CreateComputePipelineState(&desc, IID_PPV_ARGS(&state)), S_OK);
    // The state is released before the same variable is reused for the second attempt.
    state->Release();

    rootSignature->Release();
    rootSignature = nullptr;
    makeRootSignature(packingShape());
    desc.pRootSignature = rootSignature;
    // The Packing shape's sampler tables are visible to the pixel stage only, so they do not cover
    // s0 for the compute program.
    EXPECT_EQ(device->CreateComputePipelineState(&desc, IID_PPV_ARGS(&state)), E_INVALIDARG);
    ASSERT_EQ(D3D12StandInViolations().size(), 1u);
    EXPECT_EQ(D3D12StandInViolations()[0], "a root signature that does not cover register s0 (space 0) of "
                                           "the compute program's 'bilinearClamp'");
}

} // namespace
