// The HLSL compiler stand-ins: the built-in mipmap program and its root signature, constant
// packing and reflection of structures, signatures and bindings, errors with their positions,
// warnings, and the two compilers' kinds kept apart.
#include "sys/d3d12/D3D12Pipeline.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "tests/sys/d3d12/HLSLTestPrograms.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

class HLSLCompiler : public ::testing::Test {
protected:
    void SetUp() override { D3D12StandInReset(); }
};

// Returns the version 1.1 description of a serialized root signature, or nullptr if the bytes do
// not deserialize or have no 1.1 form. The description points into *owner, so the caller reads it
// first and releases *owner after. *owner is cleared first, so a failed creation leaves nothing to
// release.
const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* deserialize(const std::vector<uint8_t>& bytes,
                                                       ID3D12VersionedRootSignatureDeserializer** owner) {
    *owner = nullptr;
    if (D3D12CreateVersionedRootSignatureDeserializer(bytes.data(), bytes.size(), IID_PPV_ARGS(owner)) !=
        S_OK)
        return nullptr;
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* desc = nullptr;
    if ((*owner)->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &desc) != S_OK)
        return nullptr;
    return desc;
}

// Checks the mipmap root signature: two 32-bit root constants at b0, an SRV table and a UAV table
// of one descriptor each at register 0, and one static sampler at s0. The sampler filters linearly
// within a level, uses point selection between mips, and clamps on every axis.
void expectMipmapRootSignature(const std::vector<uint8_t>& bytes) {
    ID3D12VersionedRootSignatureDeserializer* owner = nullptr;
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* versioned = deserialize(bytes, &owner);
    ASSERT_NE(versioned, nullptr);
    ASSERT_EQ(versioned->Version, D3D_ROOT_SIGNATURE_VERSION_1_1);
    const D3D12_ROOT_SIGNATURE_DESC1& desc = versioned->Desc_1_1;
    EXPECT_EQ(desc.Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    ASSERT_EQ(desc.NumParameters, 3u);
    EXPECT_EQ(desc.pParameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(desc.pParameters[0].Constants.ShaderRegister, 0u);
    EXPECT_EQ(desc.pParameters[0].Constants.RegisterSpace, 0u);
    EXPECT_EQ(desc.pParameters[0].Constants.Num32BitValues, 2u);
    // Indexed by the parameter index minus one: parameter 1 must be the SRV table and parameter 2
    // the UAV table.
    const D3D12_DESCRIPTOR_RANGE_TYPE tableTypes[] = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV,
                                                      D3D12_DESCRIPTOR_RANGE_TYPE_UAV};
    for (UINT index = 1; index < 3; ++index) {
        const D3D12_ROOT_PARAMETER1& table = desc.pParameters[index];
        ASSERT_EQ(table.ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
        ASSERT_EQ(table.DescriptorTable.NumDescriptorRanges, 1u);
        const D3D12_DESCRIPTOR_RANGE1& range = table.DescriptorTable.pDescriptorRanges[0];
        EXPECT_EQ(range.RangeType, tableTypes[index - 1]);
        EXPECT_EQ(range.BaseShaderRegister, 0u);
        EXPECT_EQ(range.NumDescriptors, 1u);
        EXPECT_EQ(range.OffsetInDescriptorsFromTableStart, D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
        EXPECT_EQ(table.ShaderVisibility, D3D12_SHADER_VISIBILITY_ALL);
    }
    ASSERT_EQ(desc.NumStaticSamplers, 1u);
    const D3D12_STATIC_SAMPLER_DESC& sampler = desc.pStaticSamplers[0];
    EXPECT_EQ(sampler.ShaderRegister, 0u);
    EXPECT_EQ(sampler.Filter, D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT);
    EXPECT_EQ(sampler.AddressU, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(sampler.AddressV, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(sampler.AddressW, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(sampler.MipLODBias, 0.0f);
    EXPECT_EQ(sampler.MaxAnisotropy, 0u);
    EXPECT_EQ(sampler.ComparisonFunc, D3D12_COMPARISON_FUNC_NEVER);
    EXPECT_EQ(sampler.BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK);
    EXPECT_EQ(sampler.MinLOD, 0.0f);
    EXPECT_EQ(sampler.MaxLOD, D3D12_FLOAT32_MAX);
    EXPECT_EQ(sampler.RegisterSpace, 0u);
    EXPECT_EQ(sampler.ShaderVisibility, D3D12_SHADER_VISIBILITY_ALL);
    // Released only after the last read from desc, because desc points into the deserializer's
    // storage.
    owner->Release();
}

TEST_F(HLSLCompiler, TheMipmapProgramCompilesForEveryEntryWithItsRootSignature) {
    const std::string text = readHLSLFixture("GenerateMipmaps.hlsl");
    ASSERT_FALSE(text.empty());
    // Each entry is compiled twice, as classic cs_5_1 and as DXIL cs_6_0, and both outputs must
    // carry the same root signature.
    for (const char* entry : {"BoxFilterEven", "BoxFilterOddX", "BoxFilterOddY", "BoxFilterOddXY"}) {
        SCOPED_TRACE(entry);
        const CompiledProgram classic = compileClassic(text, entry, "cs_5_1");
        ASSERT_EQ(classic.result, S_OK) << classic.messages;
        // A clean compile leaves messages empty; warnings would appear here too.
        EXPECT_EQ(classic.messages, "");
        expectMipmapRootSignature(classic.rootSignature);

        // Reflected reflects the compiled code and is checked for truth before use; binding(name)
        // returns the named resource's bind description.
        Reflected reflection(classic.code);
        ASSERT_TRUE(reflection);
        D3D12_SHADER_DESC desc{};
        ASSERT_EQ(reflection->GetDesc(&desc), S_OK);
        EXPECT_EQ(D3D12_SHVER_GET_TYPE(desc.Version), static_cast<UINT>(D3D12_SHVER_COMPUTE_SHADER));
        EXPECT_EQ(desc.InputParameters, 0u);
        EXPECT_EQ(desc.BoundResources, 4u);
        UINT x = 0, y = 0, z = 0;
        // GetThreadGroupSize returns the product of the three sizes: 8 * 8 * 1 = 64.
        EXPECT_EQ(reflection->GetThreadGroupSize(&x, &y, &z), 64u);
        EXPECT_EQ(x, 8u);
        EXPECT_EQ(y, 8u);
        EXPECT_EQ(z, 1u);
        EXPECT_EQ(reflection.binding("srcTexture").Type, D3D_SIT_TEXTURE);
        EXPECT_EQ(reflection.binding("dstTexture").Type, D3D_SIT_UAV_RWTYPED);
        EXPECT_EQ(reflection.binding("bilinearClamp").Type, D3D_SIT_SAMPLER);
        EXPECT_EQ(reflection.binding("CB").Type, D3D_SIT_CBUFFER);

        const CompiledProgram dxil = compileDXIL(text, entry, "cs_6_0");
        ASSERT_EQ(dxil.result, S_OK) << dxil.messages;
        EXPECT_EQ(dxil.messages, "");
        expectMipmapRootSignature(dxil.rootSignature);
        // A DXIL program is its own root-signature blob too.
        expectMipmapRootSignature(dxil.code);
    }
}

// The expected layout of one constant-buffer variable: its byte offset and size in the buffer, its
// type class, and its rows, columns and array element count (0 when it is not an array).
struct VariableCase {
    const char* name;
    UINT offset;
    UINT size;
    D3D_SHADER_VARIABLE_CLASS typeClass;
    UINT rows;
    UINT columns;
    UINT elements;
};

TEST_F(HLSLCompiler, ConstantBuffersFollowTheRegisterPackingRules) {
    const CompiledProgram vertex = compileClassic(readHLSLFixture("Packing.hlsl"), "VertexMain", "vs_5_1");
    ASSERT_EQ(vertex.result, S_OK) << vertex.messages;
    Reflected reflection(vertex.code);
    ASSERT_TRUE(reflection);
    ID3D12ShaderReflectionConstantBuffer* material = reflection->GetConstantBufferByName("Material");
    D3D12_SHADER_BUFFER_DESC bufferDesc{};
    ASSERT_EQ(material->GetDesc(&bufferDesc), S_OK);
    // The last variable ends at byte 284, and the buffer's size is rounded up to whole 16-byte
    // registers: 18 * 16 = 288.
    EXPECT_EQ(bufferDesc.Size, 288u);
    ASSERT_EQ(bufferDesc.Variables, 8u);
    // Each array element starts a 16-byte register, so offsets (four float2) takes 3 * 16 + 8 = 56
    // bytes from 64. scale fits at 120 in the last element's free half. tint, 12 bytes, would
    // cross 128 if placed at 124, so it moves to 128. The column-major 3x3 normalMatrix starts the
    // next register, 144, and takes two full registers plus 12 bytes, 44.
    const VariableCase cases[] = {
        {"colors", 0, 64, D3D_SVC_VECTOR, 1, 4, 4},
        {"offsets", 64, 56, D3D_SVC_VECTOR, 1, 2, 4},
        {"scale", 120, 4, D3D_SVC_SCALAR, 1, 1, 0},
        {"tint", 128, 12, D3D_SVC_VECTOR, 1, 3, 0},
        {"normalMatrix", 144, 44, D3D_SVC_MATRIX_COLUMNS, 3, 3, 0},
        {"worldMatrix", 192, 64, D3D_SVC_MATRIX_ROWS, 4, 4, 0},
        {"light", 256, 24, D3D_SVC_STRUCT, 1, 6, 0},
        {"last", 280, 4, D3D_SVC_SCALAR, 1, 1, 0},
    };
    for (const VariableCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        ID3D12ShaderReflectionVariable* variable = material->GetVariableByName(expected.name);
        D3D12_SHADER_VARIABLE_DESC desc{};
        ASSERT_EQ(variable->GetDesc(&desc), S_OK);
        EXPECT_EQ(desc.StartOffset, expected.offset);
        EXPECT_EQ(desc.Size, expected.size);
        D3D12_SHADER_TYPE_DESC type{};
        ASSERT_EQ(variable->GetType()->GetDesc(&type), S_OK);
        EXPECT_EQ(type.Class, expected.typeClass);
        EXPECT_EQ(type.Rows, expected.rows);
        EXPECT_EQ(type.Columns, expected.columns);
        EXPECT_EQ(type.Elements, expected.elements);
    }
    // worldMatrix starts at 192, the register after normalMatrix ends at 188. The structure light
    // starts its own register at 256, and its members fill the six floats its type reports, 24
    // bytes. That leaves last at 280 in light's final register.
    ID3D12ShaderReflectionType* light = material->GetVariableByName("light")->GetType();
    const char* memberNames[] = {"color", "intensity", "pos"};
    const UINT memberOffsets[] = {0, 12, 16};
    for (UINT index = 0; index < 3; ++index) {
        ASSERT_STREQ(light->GetMemberTypeName(index), memberNames[index]);
        D3D12_SHADER_TYPE_DESC member{};
        ASSERT_EQ(light->GetMemberTypeByIndex(index)->GetDesc(&member), S_OK);
        EXPECT_EQ(member.Offset, memberOffsets[index]);
        EXPECT_EQ(member.Type, D3D_SVT_FLOAT);
    }
    // Asking past the last member gives a nullptr name and a type object whose GetDesc fails with
    // E_FAIL. Lookups of unknown variables and buffers behave the same way: they return an object
    // rather than nullptr.
    EXPECT_EQ(light->GetMemberTypeName(3), nullptr);
    D3D12_SHADER_TYPE_DESC missing{};
    EXPECT_EQ(light->GetMemberTypeByIndex(3)->GetDesc(&missing), E_FAIL);
    EXPECT_EQ(material->GetVariableByName("nothing")->GetDesc(nullptr), E_FAIL);
    D3D12_SHADER_BUFFER_DESC none{};
    EXPECT_EQ(reflection->GetConstantBufferByName("Nothing")->GetDesc(&none), E_FAIL);
}

TEST_F(HLSLCompiler, SignaturesAndBindingsFollowWhatTheEntryPointUses) {
    const std::string text = readHLSLFixture("Packing.hlsl");
    const CompiledProgram vertex = compileClassic(text, "VertexMain", "vs_5_1");
    ASSERT_EQ(vertex.result, S_OK) << vertex.messages;
    Reflected vertexReflection(vertex.code);
    D3D12_SHADER_DESC desc{};
    ASSERT_EQ(vertexReflection->GetDesc(&desc), S_OK);
    EXPECT_EQ(D3D12_SHVER_GET_TYPE(desc.Version), static_cast<UINT>(D3D12_SHVER_VERTEX_SHADER));
    ASSERT_EQ(desc.InputParameters, 4u);
    // Mask bits mark the components an input has, so 0x7 is three, 0x3 two, 0xf four and 0x1 the
    // single value of SV_VertexID.
    struct Input {
        const char* semantic;
        UINT index;
        D3D_NAME systemValue;
        BYTE mask;
    } inputs[] = {{"POSITION", 0, D3D_NAME_UNDEFINED, 0x7},
                  {"TEXCOORD", 0, D3D_NAME_UNDEFINED, 0x3},
                  {"COLOR", 0, D3D_NAME_UNDEFINED, 0xf},
                  {"SV_VertexID", 0, D3D_NAME_VERTEX_ID, 0x1}};
    for (UINT index = 0; index < 4; ++index) {
        D3D12_SIGNATURE_PARAMETER_DESC parameter{};
        ASSERT_EQ(vertexReflection->GetInputParameterDesc(index, &parameter), S_OK);
        EXPECT_STREQ(parameter.SemanticName, inputs[index].semantic);
        EXPECT_EQ(parameter.SemanticIndex, inputs[index].index);
        EXPECT_EQ(parameter.SystemValueType, inputs[index].systemValue);
        EXPECT_EQ(parameter.Mask, inputs[index].mask);
        // Each input's register equals its position in the signature.
        EXPECT_EQ(parameter.Register, index);
    }
    D3D12_SIGNATURE_PARAMETER_DESC pastTheEnd{};
    // Index 4, one past the last input, is refused with E_INVALIDARG.
    EXPECT_EQ(vertexReflection->GetInputParameterDesc(4, &pastTheEnd), E_INVALIDARG);
    EXPECT_EQ(desc.OutputParameters, 3u);
    // The vertex program names no texture or sampler, so it binds only the constant buffer.
    EXPECT_EQ(desc.BoundResources, 1u);
    EXPECT_EQ(vertexReflection.binding("Material").BindPoint, 1u);
    // A name the entry does not bind returns a description whose Name is nullptr rather than a
    // failure.
    EXPECT_EQ(vertexReflection.binding("diffuse").Name, nullptr);

    const CompiledProgram pixel = compileClassic(text, "PixelMain", "ps_5_1");
    ASSERT_EQ(pixel.result, S_OK) << pixel.messages;
    Reflected pixelReflection(pixel.code);
    ASSERT_EQ(pixelReflection->GetDesc(&desc), S_OK);
    // The pixel entry uses the texture and the sampler as well, so it binds four resources against
    // the vertex entry's one.
    EXPECT_EQ(desc.BoundResources, 4u);
    EXPECT_EQ(desc.InputParameters, 3u);
    const D3D12_SHADER_INPUT_BIND_DESC diffuse = pixelReflection.binding("diffuse");
    EXPECT_EQ(diffuse.Type, D3D_SIT_TEXTURE);
    EXPECT_EQ(diffuse.BindPoint, 0u);
    EXPECT_EQ(diffuse.BindCount, 1u);
    EXPECT_EQ(diffuse.Dimension, D3D_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(diffuse.ReturnType, D3D_RETURN_TYPE_FLOAT);
    EXPECT_EQ(pixelReflection.binding("maskSampler").BindPoint, 1u);
    EXPECT_EQ(pixelReflection.binding("maskSampler").Type, D3D_SIT_SAMPLER);
    // Reached through the helper function Shade.
    D3D12_SHADER_VARIABLE_DESC tint{};
    ASSERT_EQ(pixelReflection->GetVariableByName("tint")->GetDesc(&tint), S_OK);
    EXPECT_EQ(tint.uFlags & D3D_SVF_USED, UINT{D3D_SVF_USED});
    D3D12_SHADER_VARIABLE_DESC colors{};
    ASSERT_EQ(pixelReflection->GetVariableByName("colors")->GetDesc(&colors), S_OK);
    // The used flag is kept per entry point: colors sits in the same buffer as tint but is not
    // reached from PixelMain, so its flag is clear.
    EXPECT_EQ(colors.uFlags & D3D_SVF_USED, 0u);
}

TEST_F(HLSLCompiler, RegistersLeftToTheCompilerGoAroundExplicitOnes) {
    const std::string text = R"(
        #pragma pack_matrix(row_major)
        Texture2D first : register(t0);
        Texture2D second;
        Texture2D third[2] : register(t1, space0);
        Texture2D spaced : register(t0, space3);
        TextureCube sky;
        SamplerState skySampler : register(s4);
        float4x4 transform;
        cbuffer Fixed : register(b0) { float4 tint; }
        float4 PixelMain(float2 uv : TEXCOORD0) : SV_Target {
            return mul(transform, tint) + first.Load(0) + second.Load(0) + third[1].Load(0) + spaced.Load(0) +
                   sky.Sample(skySampler, uv.xyx);
        })";
    const CompiledProgram pixel = compileClassic(text, "PixelMain", "ps_5_0");
    ASSERT_EQ(pixel.result, S_OK) << pixel.messages;
    Reflected reflection(pixel.code);
    // Explicit registers are placed first and the rest fill the gaps in declaration order. first
    // holds t0 and third holds t1 and t2, so second gets t3 and sky gets t4. spaced uses t0 of
    // space 3, which takes nothing from space 0.
    EXPECT_EQ(reflection.binding("second").BindPoint, 3u);
    EXPECT_EQ(reflection.binding("third").BindCount, 2u);
    EXPECT_EQ(reflection.binding("spaced").Space, 3u);
    EXPECT_EQ(reflection.binding("sky").BindPoint, 4u);
    EXPECT_EQ(reflection.binding("sky").Dimension, D3D_SRV_DIMENSION_TEXTURECUBE);
    EXPECT_EQ(reflection.binding("skySampler").BindPoint, 4u);
    // Uniforms outside a constant buffer land in "$Globals", at the first free b register.
    EXPECT_EQ(reflection.binding("$Globals").BindPoint, 1u);
    D3D12_SHADER_TYPE_DESC transform{};
    ASSERT_EQ(reflection->GetVariableByName("transform")->GetType()->GetDesc(&transform), S_OK);
    EXPECT_EQ(transform.Class, D3D_SVC_MATRIX_ROWS);
}

// One faulty program text and the exact message expected for it, in the form line:column: error:
// text.
struct ErrorCase {
    const char* text;
    const char* expected;
};

TEST_F(HLSLCompiler, DeclarationFaultsNameTheirLineAndColumn) {
    const CompiledProgram fixture =
        compileClassic(readHLSLFixture("DeclarationError.hlsl"), "PixelMain", "ps_5_1");
    EXPECT_EQ(fixture.result, E_FAIL);
    EXPECT_TRUE(fixture.code.empty());
    EXPECT_EQ(fixture.messages, "5:5: error: unknown type 'Colour'");

    const char* pixel = "float4 PixelMain(float4 p : SV_Position) : SV_Target { return p; }\n";
    // Lines and columns count from 1 and point at the offending token. In "Texture2D tex", tex
    // starts at column 11, and the missing ';' is reported at the '}' in column 37. Root-signature
    // faults point at column 2, the attribute name after '['.
    const ErrorCase cases[] = {
        {"/* never closed", "1:1: error: unterminated comment"},
        {"#frobnicate\n", "1:1: error: unknown directive '#frobnicate'"},
        {"\n  #include \"common.hlsl\"\n", "2:3: error: #include is not supported by this compiler"},
        {"#define SQUARE(x) x * x\n", "1:9: error: function-like macros are not supported"},
        {"#ifdef A\n", "1:1: error: unterminated conditional directive"},
        {"cbuffer C : register(b0) { float4 a }\n", "1:37: error: expected ';' before '}'"},
        {"Texture2D tex : register(b0);\nfloat4 PixelMain() : SV_Target { return tex.Load(0); }",
         "1:11: error: 'tex' needs a register of class 't'"},
        {"Texture2D a : register(t0);\nTexture2D b : register(t0);\n"
         "float4 PixelMain() : SV_Target { return a.Load(0) + b.Load(0); }",
         "2:11: error: register t0 is already taken by 'a'"},
        {"float4 PixelMain(float4 p) : SV_Target { return p; }",
         "1:25: error: 'p' of the entry point has no semantic"},
        {"float4 PixelMain(float4 p : SV_Position) : SV_Target { return p;",
         "1:54: error: this '{' is never closed"},
        {"float4 Other() : SV_Target { return 0; }",
         "1:41: error: missing entry point definition 'PixelMain'"},
        {"[RootSignature(\"DescriptorTable(SRV(b0))\")]\n",
         "1:2: error: root signature: expected a register 'tN' near 'b0'"},
        {"[RootSignature(\"RootConstants(b0)\")]\n",
         "1:2: error: root signature: RootConstants needs num32BitConstants and a register"},
        {"[RootSignature(\"DescriptorTable(SRV(t0), Sampler(s0))\")]\n",
         "1:2: error: root signature: root parameter 0 mixes sampler ranges with view ranges in one table"},
        {"[RootSignature(\"DescriptorTable(SRV(t0)), DescriptorTable(SRV(t0, numDescriptors=2))\")]\n",
         "1:2: error: root signature: register t0 of space 0 is bound twice"},
        {"float4 x = \"open;\n", "1:12: error: missing terminating '\"' character"},
        {"float4 x @;\n", "1:10: error: unexpected character in the program text"},
    };
    for (const ErrorCase& fault : cases) {
        SCOPED_TRACE(fault.text);
        // A root signature is only read for the entry point it is attached to.
        std::string text = fault.text;
        // Only the root-signature cases get the pixel entry appended; the other texts are compiled
        // exactly as written.
        if (text.find("RootSignature") != std::string::npos) text += pixel;
        const CompiledProgram compiled = compileClassic(text, "PixelMain", "ps_5_1");
        EXPECT_EQ(compiled.result, E_FAIL);
        EXPECT_EQ(compiled.messages, fault.expected);
    }

    // Each macro expands to the next one twice and the last to nothing: a short text whose
    // expansion doubles forty times without writing a token.
    std::string doubling = "#define M40\n";
    for (int level = 39; level >= 0; level--)
        doubling += "#define M" + std::to_string(level) + " M" + std::to_string(level + 1) + " M" +
                    std::to_string(level + 1) + "\n";
    doubling += "M0\n";
    const CompiledProgram expanded = compileClassic(doubling + pixel, "PixelMain", "ps_5_1");
    EXPECT_EQ(expanded.result, E_FAIL);
    EXPECT_EQ(expanded.messages, "42:1: error: macros expand too many times");
}

TEST_F(HLSLCompiler, AComputeEntryNeedsItsThreadGroupSize) {
    const CompiledProgram compiled =
        compileClassic("void Main(uint3 id : SV_DispatchThreadID) {}", "Main", "cs_5_1");
    EXPECT_EQ(compiled.result, E_FAIL);
    EXPECT_EQ(compiled.messages, "1:6: error: a compute entry point needs a numthreads attribute");
}

TEST_F(HLSLCompiler, PragmaMessagesAreWarningsThatOnlyTheStrictSwitchFails) {
    const std::string text = readHLSLFixture("Warning.hlsl");
    const std::string warning = "2:1: warning: colour space still to decide";

    const CompiledProgram classic = compileClassic(text, "PixelMain", "ps_5_1");
    EXPECT_EQ(classic.result, S_OK);
    EXPECT_FALSE(classic.code.empty());
    EXPECT_EQ(classic.messages, warning);

    const CompiledProgram dxil = compileDXIL(text, "PixelMain", "ps_6_0");
    EXPECT_EQ(dxil.result, S_OK);
    EXPECT_FALSE(dxil.code.empty());
    EXPECT_EQ(dxil.messages, warning);
    // This entry has no root signature, so the DXIL result's rootSignature is empty.
    EXPECT_TRUE(dxil.rootSignature.empty());

    // -WX makes the same warning fail the compile with no code; the message is unchanged.
    const CompiledProgram strict = compileDXIL(text, "PixelMain", "ps_6_0", {u"-WX"});
    EXPECT_EQ(strict.result, E_FAIL);
    EXPECT_TRUE(strict.code.empty());
    EXPECT_EQ(strict.messages, warning);

    // Control bytes of the program's own text cannot cut or split a message.
    const std::string quotedText = std::string("#pragma message(\"a") + '\0' + "b\\nc\")\n" +
                                   "[RootSignature(\"CBV(\x01" + "b0)\")]\n" +
                                   "float4 PixelMain() : SV_Target { return 0; }";
    const CompiledProgram quoted = compileClassic(quotedText, "PixelMain", "ps_5_1");
    EXPECT_EQ(quoted.messages,
              "1:1: warning: a?b?c\n2:2: error: root signature: expected a register 'bN' near '?'");

    // A warning before a fault stays in front of the error.
    const CompiledProgram both = compileDXIL(text + "\nnonsense", "PixelMain", "ps_6_0");
    EXPECT_EQ(both.result, E_FAIL);
    // Messages are joined by a newline in the order they arise, so the warning comes before the
    // error.
    EXPECT_EQ(both.messages, warning + "\n9:1: error: unknown type 'nonsense'");
}

TEST_F(HLSLCompiler, EachCompilerTakesItsOwnModelsAndEachReflectionItsOwnKind) {
    const std::string text = readHLSLFixture("Warning.hlsl");
    const CompiledProgram classic = compileClassic(text, "PixelMain", "ps_5_1");
    const CompiledProgram dxil = compileDXIL(text, "PixelMain", "ps_6_0");
    ASSERT_EQ(classic.result, S_OK);
    ASSERT_EQ(dxil.result, S_OK);
    // The second argument of Reflected selects DXIL reflection; each kind of reflection accepts
    // only its own compiler's output.
    EXPECT_TRUE(Reflected(classic.code));
    EXPECT_TRUE(Reflected(dxil.code, true));
    EXPECT_FALSE(Reflected(dxil.code));
    EXPECT_FALSE(Reflected(classic.code, true));

    // Each refused profile, the empty one included, is echoed back in the same message and fails
    // with E_FAIL.
    for (const char* profile : {"ps_6_0", "gs_5_0", "ps_5_2", "ps5_0", ""}) {
        SCOPED_TRACE(profile);
        const CompiledProgram refused = compileClassic(text, "PixelMain", profile);
        EXPECT_EQ(refused.result, E_FAIL);
        EXPECT_EQ(refused.messages, std::string("error: invalid or unsupported profile '") + profile + "'");
    }
    EXPECT_EQ(compileDXIL(text, "PixelMain", "ps_5_1").result, E_FAIL);
    EXPECT_EQ(compileDXIL(text, "PixelMain", "ps_6_0", {u"-Zfancy"}).messages,
              "error: unknown argument '-Zfancy'");

    ID3DBlob* part = nullptr;
    // A classic container with no root-signature part gives E_FAIL and leaves part nullptr. Bytes
    // that are not a container at all are refused with E_INVALIDARG instead.
    EXPECT_EQ(D3DGetBlobPart(classic.code.data(), classic.code.size(), D3D_BLOB_ROOT_SIGNATURE, 0, &part),
              E_FAIL);
    EXPECT_EQ(part, nullptr);
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(D3DGetBlobPart(garbage, sizeof garbage, D3D_BLOB_ROOT_SIGNATURE, 0, &part), E_INVALIDARG);
    ID3D12ShaderReflection* reflection = nullptr;
    EXPECT_EQ(D3DReflect(garbage, sizeof garbage, IID_PPV_ARGS(&reflection)), E_INVALIDARG);
    EXPECT_EQ(reflection, nullptr);
}

TEST_F(HLSLCompiler, EveryTruncatedContainerIsRefused) {
    const CompiledProgram pixel = compileClassic(readHLSLFixture("Packing.hlsl"), "PixelMain", "ps_5_1");
    ASSERT_EQ(pixel.result, S_OK);
    // Every prefix of a valid container, from zero bytes to one byte short of the whole, must be
    // refused; streaming the size reports the first prefix that was accepted.
    for (size_t size = 0; size < pixel.code.size(); ++size) {
        ID3D12ShaderReflection* reflection = nullptr;
        ASSERT_EQ(D3DReflect(pixel.code.data(), size, IID_PPV_ARGS(&reflection)), E_INVALIDARG) << size;
    }
}

TEST_F(HLSLCompiler, FailuresOfTheUtilitiesAndTheCompilerCanBeAsked) {
    // The injected failure applies only to CreateBlob, so creating the utilities instance still
    // succeeds.
    D3D12StandInFailCall("IDxcUtils::CreateBlob", E_OUTOFMEMORY);
    IDxcUtils* utils = nullptr;
    ASSERT_EQ(DxcCreateInstance(CLSID_DxcUtils, IID_PPV_ARGS(&utils)), S_OK);
    IDxcBlobEncoding* blob = nullptr;
    EXPECT_EQ(utils->CreateBlob("abc", 3, DXC_CP_ACP, &blob), E_OUTOFMEMORY);
    EXPECT_EQ(blob, nullptr);
    IDxcIncludeHandler* handler = nullptr;
    ASSERT_EQ(utils->CreateDefaultIncludeHandler(&handler), S_OK);
    IDxcBlob* included = nullptr;
    // The default include handler cannot load common.hlsl, which fits the compiler's refusal of
    // #include.
    EXPECT_EQ(handler->LoadSource(u"common.hlsl", &included), E_FAIL);
    handler->Release();
    utils->Release();

    // Injected after the utilities were released, this makes the compiler's creation fail and
    // leaves the output nullptr.
    D3D12StandInFailCall("DxcCreateInstance", E_FAIL);
    IDxcCompiler3* compiler = nullptr;
    EXPECT_EQ(DxcCreateInstance(CLSID_DxcCompiler, IID_PPV_ARGS(&compiler)), E_FAIL);
    EXPECT_EQ(compiler, nullptr);
}

} // namespace
