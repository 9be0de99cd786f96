// The Direct3D 12 shader on the stand-in device and compilers: commits from HLSL text and from
// bytecode under both shader models, the parameter table reflection fills, the root signature in
// use, compile failures that keep the previous programs, the table limits, and set-constant.
#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/QYReportRecorder.h"
#include "platform/QYVector.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "runtime/KZArray.h"
#include "runtime/KZCollection.h"
#include "runtime/KZData.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"
#include "sys/d3d12/D3D12StandIn.h"
#include "sys/d3d12/D3DCompiler.h"
#include "sys/d3d12/DXC.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the named fixture from the hlsl folder under GLOAMRUN_FIXTURES, in binary mode, by
// streaming the whole file buffer into a string. If the file cannot be opened, nothing is inserted
// and the result is an empty string, so the test then fails on whatever the empty source produces.
std::string fixture(const char* name) {
    std::ifstream file(std::string(GLOAMRUN_FIXTURES) + "/graphics/hlsl/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Builds the string from a pointer and an explicit byte count rather than a terminated C string,
// so the text is taken whole. Each caller in this file releases the result with KZRelease once it
// has handed it on.
KZString* newString(const std::string& text) {
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), text.data(), static_cast<int64_t>(text.size()));
}

// Returns the first recorded report whose code matches, or nullptr if there is none. The match is
// copied into a function-level static so that the returned pointer stays valid after the loop. A
// later call overwrites that copy, so each pointer is only good until the next lookup.
const QYRecordedReport* findReport(uint32_t code) {
    static QYRecordedReport found;
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.code == code) {
            found = report;
            return &found;
        }
    }
    return nullptr;
}

// Renders every recorded report as a "code: text" line. The ASSERTs stream this string, so a
// failed count shows which reports actually arrived.
std::string reportCodes() {
    std::string codes;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        codes += std::to_string(report.code) + ": " + report.text + "\n";
    return codes;
}

// The constant space a renderer would hand out: one buffer per stage and register.
struct ConstantSpace {
    // Four 512-byte buffers, one for each pair of stage 1 or 2 and register 0 or 1.
    // Value-initialised to zeros.
    std::array<std::array<uint8_t, 512>, 4> buffers{};
};
// Shared by every test through constantPointer. SetUp resets it, so no test sees bytes written by
// an earlier one.
ConstantSpace constantSpace;

// Maps a stage, register and byte offset to an address in constantSpace. Stage 1 register 0 is
// buffer 0, and stage 2 register 1 is (2-1)*2+1 = 3, so "scale" at stage 2, register 1, offset 152
// lands at buffers[3]+152. A stage outside 1..2, a register above 1, or an offset of 512 or more
// gives nullptr.
uint8_t* constantPointer(QYRenderer*, uint32_t stage, uint32_t registerIndex, uint32_t offset) {
    if (stage < 1 || stage > 2 || registerIndex > 1 || offset >= 512) return nullptr;
    return constantSpace.buffers[(stage - 1) * 2 + registerIndex].data() + offset;
}

// The shader model comes from the parameter: 0 the classic compiler, 1 the DirectX Shader Compiler.
template <typename Parameter>
class DX12ShaderFixture : public ::testing::TestWithParam<Parameter> {
protected:
    // Each concrete suite answers this from its own test parameter. SetUp reads it before the
    // device exists, so it must not depend on the device or the shader.
    virtual uint32_t compilerKind() const = 0;

    void SetUp() override {
        D3D12StandInReset();
        D3D12StandInAdapter adapter;
        adapter.name = u"Shader Test GPU";
        adapter.luid = {0x64, 0};
        D3D12StandInSetAdapters({adapter});
        QYDX12GraphicsDeviceConfig config{};
        QYDX12GraphicsDeviceGetDefaultConfig(&config);
        // Clears bits 16 to 23 of the default flags and puts the compiler kind there. Kind 1 gives
        // 0x00010000 in that field and kind 0 leaves it zero.
        config.flags = (config.flags & ~0xff0000u) | (compilerKind() << 16);
        device = QYDX12GraphicsDeviceInit(KZAlloc(QYDX12GraphicsDeviceClass(), 0), &config);
        // A fatal assertion here stops SetUp, and gtest then skips the test body, so no test runs
        // against a null device or shader.
        ASSERT_NE(device, nullptr);
        shader = QYDX12ShaderInit(KZAlloc(QYDX12ShaderClass(), 0), device);
        ASSERT_NE(shader, nullptr);
        constantSpace = {};
        // The shader parameters ask this function where to write constant bytes, so SetConstant
        // writes land in constantSpace, where the tests can read them back.
        QYDX12ShaderParameterSetConstantPointerFunction(constantPointer);
        QYReportRecorderClear();
    }

    // Unhooks constantPointer first, so nothing outside this fixture writes into its buffers. It
    // then releases the shader before the device the shader was created from.
    void TearDown() override {
        QYDX12ShaderParameterSetConstantPointerFunction(nullptr);
        KZRelease(shader);
        KZRelease(device);
    }

    // Sets sources (KZString text or KZData bytecode) and entry points under the write lock, then
    // commits as a draw would.
    void setPrograms(void* vertexSource, const char* vertexEntry, void* fragmentSource,
                     const char* fragmentEntry) {
        // The entry-point names become KZStrings here and are released only after the commit has
        // run.
        KZString* vertex = newString(vertexEntry);
        KZString* fragment = newString(fragmentEntry);
        // All four setters run between LockForWriting and Unlock, and the commit only after
        // Unlock, which matches the order a draw would follow.
        QYGraphicsResourceLockForWriting(&shader->base.base);
        // The cast exists only to fit the setter's signature. A KZData passed in stays a KZData
        // object, which is how the bytecode test reaches this same path.
        QYShaderSetVertexSource(&shader->base, static_cast<KZString*>(vertexSource));
        QYShaderSetVertexEntryPoint(&shader->base, vertex);
        QYShaderSetFragmentSource(&shader->base, static_cast<KZString*>(fragmentSource));
        QYShaderSetFragmentEntryPoint(&shader->base, fragment);
        QYGraphicsResourceUnlock(&shader->base.base);
        // Compile and reflection failures raised by this call go to the report recorder, which the
        // callers inspect after setPrograms returns.
        QYDX12ShaderCommit(shader);
        KZRelease(vertex);
        KZRelease(fragment);
    }

    // Wraps both texts as KZStrings for setPrograms. Most tests pass the same fixture text for
    // both stages, because one file holds both entry points.
    void commitText(const std::string& vertexText, const char* vertexEntry, const std::string& fragmentText,
                    const char* fragmentEntry) {
        KZString* vertex = newString(vertexText);
        KZString* fragment = newString(fragmentText);
        setPrograms(vertex, vertexEntry, fragment, fragmentEntry);
        KZRelease(vertex);
        KZRelease(fragment);
    }

    // Looks the name up in the shader's parameter dictionary and returns nullptr for a name the
    // commit did not register. The temporary key is released before returning. The result is not
    // retained, so it is borrowed from the dictionary and only valid while the shader keeps that
    // table.
    QYDX12ShaderParameter* parameter(const char* name) {
        KZString* key = newString(name);
        auto* found =
            static_cast<QYDX12ShaderParameter*>(KZDictionaryGetObject(shader->base.parameters, key));
        KZRelease(key);
        return found;
    }

    QYDX12GraphicsDevice* device = nullptr;
    QYDX12Shader* shader = nullptr;
};

// The suite runs once per compiler kind: 0 for the classic compiler and 1 for the DirectX Shader
// Compiler.
class DX12Shader : public DX12ShaderFixture<uint32_t> {
protected:
    uint32_t compilerKind() const override { return GetParam(); }
};

// One expected row per constant parameter, in the field order the loop below compares. Offset and
// size are in bytes within the constant buffer of the given stage and register.
struct ConstantExpectation {
    const char* name;
    uint32_t stage;
    uint32_t registerIndex;
    uint32_t offset;
    uint32_t size;
    uint32_t elementCount;
    uint32_t elementStride;
    uint32_t writeRoutine;
    KZEncoding encoding;
};

// Commits ShadedQuad.hlsl for both stages and checks every kind of table entry the reflection
// produces: constants, vertex inputs, textures with their samplers, and the root signature derived
// from them.
TEST_P(DX12Shader, CommitFillsTheParameterTableFromHLSL) {
    const std::string text = fixture("ShadedQuad.hlsl");
    commitText(text, "VertexMain", text, "PixelMain");
    ASSERT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
    ASSERT_NE(shader->vertexProgram, nullptr);
    ASSERT_NE(shader->fragmentProgram, nullptr);
    // Equal stamps show that the commit caught up with the last write made under the lock.
    EXPECT_EQ(shader->base.base.commitStamp, shader->base.base.updateStamp);
    EXPECT_FALSE(shader->base.needsRebuild);

    // KZEncode pairs a component type with a component count, so float4 is four floats.
    const KZEncoding float1 = KZEncode(KZEncodingTypeFloat, 1);
    const KZEncoding float2 = KZEncode(KZEncodingTypeFloat, 2);
    const KZEncoding float3 = KZEncode(KZEncodingTypeFloat, 3);
    const KZEncoding float4 = KZEncode(KZEncodingTypeFloat, 4);
    // The worked numbers come from 16-byte registers. normalMatrix spans three registers but its
    // last row stops after 12 bytes, so 16+16+12 = 44. offsets is four float2s with a 16-byte
    // stride, so 3*16+8 = 56. light.intensity follows color at 128+12 = 140, and pos at 144.
    const ConstantExpectation constants[] = {
        {"viewProjection", 1, 0, 0, 64, 1, 64, QYDX12WriteTranspose4x4, KZEncode(KZEncodingTypeFloat, 16)},
        {"normalMatrix", 1, 0, 64, 44, 1, 44, QYDX12WriteTranspose3x3, KZEncode(KZEncodingTypeFloat, 12)},
        {"colors", 2, 1, 0, 64, 4, 16, QYDX12WritePlain, float4},
        {"offsets", 2, 1, 64, 56, 4, 16, QYDX12WritePlain, float2},
        // Members of a structure at the structure's offset (128) plus their own, with their own size.
        {"light.color", 2, 1, 128, 12, 1, 12, QYDX12WritePlain, float3},
        {"light.intensity", 2, 1, 140, 4, 1, 4, QYDX12WritePlain, float1},
        {"light.pos", 2, 1, 144, 8, 1, 8, QYDX12WritePlain, float2},
        {"scale", 2, 1, 152, 4, 1, 4, QYDX12WritePlain, float1},
    };
    // SCOPED_TRACE labels each failure with the constant's name. An ASSERT failing inside the loop
    // ends this test only.
    for (const ConstantExpectation& expected : constants) {
        SCOPED_TRACE(expected.name);
        QYDX12ShaderParameter* found = parameter(expected.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->base.kind, QYShaderParameterConstant);
        EXPECT_EQ(found->base.encoding, expected.encoding);
        EXPECT_EQ(found->stage, expected.stage);
        EXPECT_EQ(found->registerIndex, expected.registerIndex);
        EXPECT_EQ(found->constant.offset, expected.offset);
        EXPECT_EQ(found->constant.size, expected.size);
        EXPECT_EQ(found->constant.elementCount, expected.elementCount);
        EXPECT_EQ(found->constant.elementStride, expected.elementStride);
        EXPECT_EQ(found->constant.writeRoutine, expected.writeRoutine);
    }
    // A structure gets no entry of its own, only its members do, under "light.member" names.
    EXPECT_EQ(parameter("light"), nullptr);

    // Vertex inputs are keyed by semantic name plus semantic index. inputIndex is the position in
    // the input list, so POSITION is 0 and TEXCOORD is 1.
    QYDX12ShaderParameter* position = parameter("POSITION0");
    QYDX12ShaderParameter* uv = parameter("TEXCOORD0");
    ASSERT_NE(position, nullptr);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(position->base.kind, QYShaderParameterVertexInput);
    EXPECT_EQ(position->base.encoding, float4);
    EXPECT_EQ(position->input.inputIndex, 0u);
    EXPECT_STREQ(position->input.semanticName, "POSITION");
    EXPECT_EQ(uv->input.inputIndex, 1u);
    EXPECT_EQ(uv->input.semanticIndex, 0u);

    // Textures are numbered in descriptor order: diffuse at register 0 takes offset 0 and detail
    // at register 1 takes offset 1. Their samplers sit at root parameters 4 and 5, after the two
    // constant buffers at root parameters 0 and 1.
    QYDX12ShaderParameter* diffuse = parameter("diffuse");
    QYDX12ShaderParameter* detail = parameter("detail");
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(diffuse->base.kind, QYShaderParameterResource);
    EXPECT_EQ(diffuse->base.encoding, 0x3000001u);
    EXPECT_EQ(diffuse->texture.dimension, uint32_t{D3D_SRV_DIMENSION_TEXTURE2D});
    EXPECT_EQ(diffuse->texture.descriptorOffset, 0);
    EXPECT_EQ(detail->texture.descriptorOffset, 1);
    EXPECT_EQ(detail->registerIndex, 1u);
    EXPECT_EQ(detail->texture.samplerRegister, 1u);
    EXPECT_EQ(diffuse->texture.samplerRootParameterIndex, 4);
    EXPECT_EQ(detail->texture.samplerRootParameterIndex, 5);

    // Each stage here declares one constant buffer, and the pixel program samples two textures
    // with two samplers.
    EXPECT_EQ(shader->vertexConstantBufferCount, 1u);
    EXPECT_EQ(shader->fragmentConstantBufferCount, 1u);
    EXPECT_EQ(shader->textureCount, 2u);
    EXPECT_EQ(shader->samplerCount, 2u);
    EXPECT_EQ(shader->vertexConstantBuffers[0].rootParameterIndex, 0);
    EXPECT_EQ(shader->vertexConstantBuffers[0].rootParameterType, uint32_t{D3D12_ROOT_PARAMETER_TYPE_CBV});
    // A buffer bound as a root CBV lives in no descriptor table, so its descriptor offset is -1.
    // Compare the embedded-signature test, where a table-bound buffer gets offset 0.
    EXPECT_EQ(shader->vertexConstantBuffers[0].descriptorOffset, -1);
    EXPECT_EQ(shader->fragmentConstantBuffers[0].registerIndex, 1u);
    EXPECT_EQ(shader->fragmentConstantBuffers[0].rootParameterIndex, 1);

    uint32_t descriptors = 0;
    // Passing nullptr for the parameter array still yields the count and fills the descriptor
    // total. Here that is six root parameters and two descriptors, one for each texture.
    EXPECT_EQ(QYDX12RootSignatureGetParameters(shader->rootSignature, nullptr, &descriptors), 6u);
    EXPECT_EQ(descriptors, 2u);
    EXPECT_NE(QYDX12RootSignatureGetD3DRootSignature(shader->rootSignature), nullptr);
    // Committing creates the pipeline-state collection but puts nothing in it, so its count is
    // zero.
    EXPECT_NE(QYDX12ShaderGetPipelineStates(shader), nullptr);
    EXPECT_EQ(KZArrayGetCount(static_cast<KZArray*>(QYDX12ShaderGetPipelineStates(shader))), 0);
}

// Pairs the quad's vertex program with a pixel program in which "mask" has its sampler register
// recorded but no texture binding it to a root parameter, and in which "layers" is a texture
// array.
TEST_P(DX12Shader, SamplerWithoutTextureStaysUnresolvedAndTextureArraysTakeTheirRegisters) {
    commitText(fixture("ShadedQuad.hlsl"), "VertexMain", fixture("MaskedPixel.hlsl"), "PixelMain");
    ASSERT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
    QYDX12ShaderParameter* mask = parameter("mask");
    ASSERT_NE(mask, nullptr);
    // Such a parameter is kept in the table but disabled. Its sampler root index stays
    // QYDX12ParameterNotFound, so a bind has nothing to link it to.
    EXPECT_EQ(mask->base.kind, QYShaderParameterDisabled);
    EXPECT_EQ(mask->texture.samplerRegister, 1u);
    EXPECT_EQ(mask->texture.samplerRootParameterIndex, QYDX12ParameterNotFound);
    // The unresolved sampler does not count as a change to the parameter set.
    EXPECT_FALSE(shader->base.parametersChanged);

    QYDX12ShaderParameter* layers = parameter("layers");
    ASSERT_NE(layers, nullptr);
    // The array takes three consecutive registers from descriptor offset 0. That accounts for the
    // total of three descriptors checked below.
    EXPECT_EQ(layers->registerCount, 3u);
    EXPECT_EQ(layers->texture.descriptorOffset, 0);
    uint32_t descriptors = 0;
    QYDX12RootSignatureGetParameters(shader->rootSignature, nullptr, &descriptors);
    EXPECT_EQ(descriptors, 3u);
}

// The fixture declares its own root signature, and the derived layout is replaced by it. That
// signature has one descriptor table holding two ranges plus one more root parameter.
TEST_P(DX12Shader, EmbeddedRootSignatureIsUsedInsteadOfTheDerivedOne) {
    const std::string text = fixture("EmbeddedRootSignature.hlsl");
    commitText(text, "VertexMain", text, "PixelMain");
    ASSERT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
    const D3D12_ROOT_PARAMETER1* parameters = nullptr;
    uint32_t descriptors = 0;
    ASSERT_EQ(QYDX12RootSignatureGetParameters(shader->rootSignature, &parameters, &descriptors), 2u);
    EXPECT_EQ(parameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
    EXPECT_EQ(parameters[0].DescriptorTable.NumDescriptorRanges, 2u);
    EXPECT_EQ(descriptors, 2u);
    EXPECT_NE(QYDX12RootSignatureGetD3DRootSignature(shader->rootSignature), nullptr);
    // Because the embedded signature puts the pixel constant buffer in table 0, the buffer records
    // a table type and descriptor offset 0 instead of a root CBV with offset -1.
    EXPECT_EQ(shader->fragmentConstantBuffers[0].rootParameterType,
              uint32_t{D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE});
    EXPECT_EQ(shader->fragmentConstantBuffers[0].rootParameterIndex, 0);
    EXPECT_EQ(shader->fragmentConstantBuffers[0].descriptorOffset, 0);
    QYDX12ShaderParameter* image = parameter("image");
    ASSERT_NE(image, nullptr);
    // The texture follows the buffer in the same table at offset 1, and its sampler is found at
    // root parameter 1.
    EXPECT_EQ(image->texture.descriptorOffset, 1);
    EXPECT_EQ(image->texture.samplerRootParameterIndex, 1);
}

// Compiled programs as KZData load like text, the DXIL kind's root signature from the container.
TEST_P(DX12Shader, PrecompiledBytecodeLoadsLikeText) {
    const std::string text = fixture("EmbeddedRootSignature.hlsl");
    // Compiles each entry point with the profile the device's shader model names and the same
    // compiler kind as the suite. The bytes then match what that kind would produce from text.
    const QYDX12ShaderModel* model = QYDX12GraphicsDeviceGetShaderModel(device);
    KZString* source = newString(text);
    IDxcBlob* vertexProgram = nullptr;
    IDxcBlob* fragmentProgram = nullptr;
    ASSERT_TRUE(QYDX12ShaderCompileProgram(source, "VertexMain", model->vertexProfile, compilerKind(),
                                           &vertexProgram, nullptr));
    ASSERT_TRUE(QYDX12ShaderCompileProgram(source, "PixelMain", model->pixelProfile, compilerKind(),
                                           &fragmentProgram, nullptr));
    KZRelease(source);
    // The blob bytes are wrapped as KZData objects, and each blob is released once its bytes have
    // been handed over.
    void* vertexData = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), vertexProgram->GetBufferPointer(),
                                           static_cast<int64_t>(vertexProgram->GetBufferSize()));
    void* fragmentData = KZDataInitWithBytes(KZAlloc(KZDataClass(), 0), fragmentProgram->GetBufferPointer(),
                                             static_cast<int64_t>(fragmentProgram->GetBufferSize()));
    vertexProgram->Release();
    fragmentProgram->Release();
    setPrograms(vertexData, "VertexMain", fragmentData, "PixelMain");
    KZRelease(vertexData);
    KZRelease(fragmentData);
    ASSERT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
    // Two root parameters rather than six confirm that the embedded signature was read from the
    // bytecode, since no HLSL text is available to derive one.
    EXPECT_EQ(QYDX12RootSignatureGetParameters(shader->rootSignature, nullptr, nullptr), 2u);
    ASSERT_NE(parameter("tint"), nullptr);
    EXPECT_EQ(parameter("tint")->base.kind, QYShaderParameterConstant);
}

// First commits a working pair and remembers its programs. It then tries two bad pixel sources and
// checks that each failure reports and keeps those programs and their table.
TEST_P(DX12Shader, ProgramsThatFailToCompileLeaveThePreviousOnesInPlace) {
    const std::string text = fixture("ShadedQuad.hlsl");
    commitText(text, "VertexMain", text, "PixelMain");
    ASSERT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
    IDxcBlob* vertexProgram = shader->vertexProgram;
    IDxcBlob* fragmentProgram = shader->fragmentProgram;

    // Which kind is running decides both the expected report code and the profile named in the
    // message.
    const bool dxil = compilerKind() == QYDX12CompilerDXC;
    // The DXIL kind fails on a program that only warns; both fail on a declaration error.
    for (const char* name : {"Warning.hlsl", "DeclarationError.hlsl"}) {
        SCOPED_TRACE(name);
        QYReportRecorderClear();
        commitText(text, "VertexMain", fixture(name), "PixelMain");
        const bool warningOnly = std::strcmp(name, "Warning.hlsl") == 0;
        // Under the classic compiler the warning-only source compiles, so it replaced the
        // programs. The good text is committed again and the pointers are refreshed, so the next
        // iteration compares against programs that are actually in place.
        if (warningOnly && !dxil) {
            EXPECT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
            commitText(text, "VertexMain", text, "PixelMain");
            vertexProgram = shader->vertexProgram;
            fragmentProgram = shader->fragmentProgram;
            continue;
        }
        // Each compiler kind reports compile failures under its own code, and the report must be
        // an error.
        const QYRecordedReport* report = findReport(dxil ? 4572 : 4567);
        ASSERT_NE(report, nullptr) << reportCodes();
        EXPECT_EQ(report->level, QYReportLevelError);
        if (warningOnly) {
            // rfind with position 0 checks that the text starts with the header. The compiler's
            // warning text must follow it, so the message explains why the compile was refused.
            EXPECT_EQ(report->text.rfind("Failed to compile a ps_6_0 shader. (error 0)\n", 0), 0u)
                << report->text;
            EXPECT_NE(report->text.find("colour space still to decide"), std::string::npos) << report->text;
        } else {
            const std::string expected = dxil ? "Failed to compile a ps_6_0 shader. (error 80004005)\n"
                                              : "Failed to compile a ps_5_1 shader. (error 80004005)\n";
            EXPECT_EQ(report->text.rfind(expected, 0), 0u) << report->text;
            // After the header the message must carry at least one "line:column: error:"
            // diagnostic line.
            EXPECT_TRUE(std::regex_search(report->text, std::regex("\\n[0-9]+:[0-9]+: error: ")))
                << report->text;
        }
        // Pointer equality shows that the failed commit did not swap in anything, not even a
        // half-built program.
        EXPECT_EQ(shader->vertexProgram, vertexProgram);
        EXPECT_EQ(shader->fragmentProgram, fragmentProgram);
        // The kept programs are reflected again, with the same derived root signature.
        EXPECT_EQ(shader->textureCount, 2u);
        EXPECT_EQ(QYDX12RootSignatureGetParameters(shader->rootSignature, nullptr, nullptr), 6u);
        ASSERT_NE(parameter("diffuse"), nullptr);
        EXPECT_EQ(parameter("diffuse")->base.kind, QYShaderParameterResource);
    }
}

TEST_P(DX12Shader, SourcesOfAnotherKindAreRefused) {
    // A KZMutableArray is neither a KZString nor a KZData. The compile is refused, the output
    // pointer stays null, and the report names the source's class.
    void* list = KZInit(KZAlloc(KZMutableArrayClass(), 0));
    IDxcBlob* program = nullptr;
    EXPECT_FALSE(QYDX12ShaderCompileProgram(list, "Main", "ps_5_1", compilerKind(), &program, nullptr));
    EXPECT_EQ(program, nullptr);
    const QYRecordedReport* report = findReport(4550);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->text, "Invalid shader source type 'KZMutableArray'");
    KZRelease(list);
}

// A shader that declares more than the tables hold keeps the first ones and names the others.
TEST_P(DX12Shader, TablesStopAtTheirLimitsWithAReportNamingTheResource) {
    std::string text;
    std::string body =
        "float4 PixelMain(float4 position : SV_Position) : SV_Target\n{\n    float4 sum = 0;\n";
    for (int i = 0; i < 9; i++) {
        text += "cbuffer Block" + std::to_string(i) + " : register(b" + std::to_string(i) +
                ")\n{\n    float4 value" + std::to_string(i) + ";\n}\n";
        body += "    sum += value" + std::to_string(i) + ";\n";
    }
    for (int i = 0; i < 17; i++) {
        const std::string index = std::to_string(i);
        text += "Texture2D image" + index + " : register(t" + index + ");\n";
        text += "SamplerState image" + index + "Sampler : register(s" + index + ");\n";
        body += "    sum += image" + index + ".Sample(image" + index + "Sampler, position.xy);\n";
    }
    text += body + "    return sum;\n}\n";
    commitText(fixture("ShadedQuad.hlsl"), "VertexMain", text, "PixelMain");

    // Each table ends up exactly full. Since only the last buffer, texture and sampler are
    // refused, the limits here are eight buffers and sixteen textures and samplers.
    EXPECT_EQ(shader->fragmentConstantBufferCount, QYDX12MaxStageConstantBuffers);
    EXPECT_EQ(shader->textureCount, QYDX12MaxShaderTextures);
    EXPECT_EQ(shader->samplerCount, QYDX12MaxShaderSamplers);
    std::string leftOut;
    int count = 0;
    for (const QYRecordedReport& report : QYReportRecorderGetReports()) {
        if (report.code != 4557) continue;
        leftOut += report.text + "\n";
        count++;
    }
    // There is exactly one limit report per refused resource, and each names its resource in
    // quotes.
    EXPECT_EQ(count, 3) << reportCodes();
    for (const char* name : {"'Block8'", "'image16'", "'image16Sampler'"})
        EXPECT_NE(leftOut.find(name), std::string::npos) << name << " in " << leftOut;
    // The refused ones get no parameter, so nothing is linked to a table that does not exist.
    EXPECT_EQ(parameter("image16"), nullptr);
    // The ninth block's member is never registered, because its block was refused.
    EXPECT_EQ(parameter("value8"), nullptr);
    // The last accepted texture fills the final slot, 15, so slots are handed out in declaration
    // order without gaps.
    EXPECT_EQ(parameter("image15")->texture.descriptorOffset, 15);
}

// A name the vertex program already took is reported when the pixel program takes it again,
// with a warning when it also changes the parameter's kind; the set-up goes on.
TEST_P(DX12Shader, NamesSharedByTheStagesAreReported) {
    // The pixel program reuses viewProjection as a constant, which is the same kind as in the
    // vertex program. It also reuses normalMatrix as a texture, which changes that name's kind.
    const std::string pixel =
        "cbuffer Tint : register(b0)\n{\n    float4x4 viewProjection;\n}\n"
        "Texture2D normalMatrix : register(t0);\n"
        "SamplerState normalMatrixSampler : register(s0);\n"
        "float4 PixelMain(float4 position : SV_Position) : SV_Target\n{\n"
        "    return viewProjection[0] * normalMatrix.Sample(normalMatrixSampler, position.xy);\n"
        "}\n";
    commitText(fixture("ShadedQuad.hlsl"), "VertexMain", pixel, "PixelMain");
    std::vector<std::string> texts;
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        texts.push_back(std::to_string(report.level) + " " + std::to_string(report.code) + " " + report.text);
    // The sampler is bound first and checks the texture's parameter before the texture claims it.
    const std::vector<std::string> expected = {
        "2 4580 Changing shader parameter 'normalMatrix' to type 3 (was type 2).",
        "3 4581 Shader parameter 'normalMatrix' is already assigned to function 1.",
        "2 4580 Changing shader parameter 'normalMatrix' to type 3 (was type 2).",
        "3 4581 Shader parameter 'normalMatrix' is already assigned to function 1.",
        "3 4581 Shader parameter 'viewProjection' is already assigned to function 1.",
    };
    // The sampler binding and then the texture binding each produce a change warning plus a
    // reassignment report for normalMatrix. viewProjection keeps its kind, so it produces only the
    // reassignment report, and the whole sequence is checked in order.
    EXPECT_EQ(texts, expected);
    // The texture claims the name last, so the parameter ends up as a resource at descriptor
    // offset 0.
    EXPECT_EQ(parameter("normalMatrix")->base.kind, QYShaderParameterResource);
    EXPECT_EQ(parameter("normalMatrix")->texture.descriptorOffset, 0);
}

// Each stage may declare its own buffer at one register: each is found in the root parameter its
// stage sees, not in the first one with that register.
TEST_P(DX12Shader, BuffersOfBothStagesAtOneRegisterTakeTheirOwnRootParameters) {
    // Both programs declare a constant buffer at b0. The lookup must go by stage, because going by
    // register alone would give the pixel buffer the vertex buffer's root parameter.
    const std::string vertex = "cbuffer Transform : register(b0)\n{\n    float4x4 modelViewProjection;\n}\n"
                               "float4 VertexMain(float3 position : POSITION) : SV_Position\n{\n"
                               "    return mul(float4(position, 1), modelViewProjection);\n}\n";
    const std::string pixel = "cbuffer Tint : register(b0)\n{\n    float4 tint;\n}\n"
                              "float4 PixelMain(float4 position : SV_Position) : SV_Target\n{\n"
                              "    return tint;\n}\n";
    commitText(vertex, "VertexMain", pixel, "PixelMain");
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    ASSERT_EQ(shader->vertexConstantBufferCount, 1u);
    ASSERT_EQ(shader->fragmentConstantBufferCount, 1u);
    EXPECT_EQ(shader->vertexConstantBuffers[0].rootParameterIndex, 0);
    EXPECT_EQ(shader->fragmentConstantBuffers[0].rootParameterIndex, 1);
}

// Commits ShadedQuad.hlsl and then writes each constant through SetConstant. The bytes are read
// back from buffer 0 (stage 1, register 0) and buffer 3 (stage 2, register 1).
TEST_P(DX12Shader, SetConstantPacksMatricesArraysAndConversions) {
    const std::string text = fixture("ShadedQuad.hlsl");
    commitText(text, "VertexMain", text, "PixelMain");
    ASSERT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();
    const uint8_t* vertexBuffer = constantSpace.buffers[0].data();
    const uint8_t* materialBuffer = constantSpace.buffers[3].data();

    // Values 1 to 16 make every element distinct, so any transposition error shows up in the
    // memcmp.
    Matrix4 matrix;
    for (int i = 0; i < 16; i++)
        matrix.m[i] = static_cast<float>(i + 1);
    Matrix4 transposed;
    QYMatrix4Transpose(&matrix, &transposed);
    QYShaderParameterSetConstant(&parameter("viewProjection")->base, nullptr, &matrix,
                                 KZEncode(KZEncodingTypeFloat, 16), 1);
    EXPECT_EQ(std::memcmp(vertexBuffer, transposed.m, sizeof transposed.m), 0);

    // The 3x3 rows keep the fourth float of each register as it was.
    Matrix3x4 rotation;
    for (int i = 0; i < 12; i++)
        rotation.m[i] = static_cast<float>(100 + i);
    // Fills the three registers with 0x7f bytes and builds the expected bytes from the buffer
    // itself. Only the 12 matrix floats are then overwritten, so the padding float of each
    // register keeps its 0x7f bytes.
    std::memset(constantSpace.buffers[0].data() + 64, 0x7f, 48);
    float expected[12];
    std::memcpy(expected, vertexBuffer + 64, sizeof expected);
    QYMatrix4x3Transpose(&rotation, expected);
    QYShaderParameterSetConstant(&parameter("normalMatrix")->base, nullptr, &rotation,
                                 KZEncode(KZEncodingTypeFloat, 12), 1);
    // Only 44 bytes are written, so byte 64+44 = 108, the start of the third register's fourth
    // float, still holds 0x7f.
    EXPECT_EQ(std::memcmp(vertexBuffer + 64, expected, 44), 0);
    EXPECT_EQ(vertexBuffer[64 + 44], 0x7f);

    const float offsets[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QYShaderParameterSetConstant(&parameter("offsets")->base, nullptr, offsets,
                                 KZEncode(KZEncodingTypeFloat, 2), 4);
    // Element i of the float2 array sits at 64 + 16*i. Each pair is followed by 8 bytes of
    // register padding that nothing writes.
    for (int i = 0; i < 4; i++) {
        float pair[2];
        std::memcpy(pair, materialBuffer + 64 + 16 * i, sizeof pair);
        EXPECT_EQ(pair[0], offsets[2 * i]);
        EXPECT_EQ(pair[1], offsets[2 * i + 1]);
    }

    // More elements than the array holds stop at its end.
    float colors[32];
    for (int i = 0; i < 32; i++)
        colors[i] = static_cast<float>(i);
    // Eight float4s are offered but "colors" holds four. The first 64 bytes match, and byte 64,
    // where "offsets" begins, still holds its earlier 1.0, so nothing spilled past the array.
    QYShaderParameterSetConstant(&parameter("colors")->base, nullptr, colors,
                                 KZEncode(KZEncodingTypeFloat, 4), 8);
    EXPECT_EQ(std::memcmp(materialBuffer, colors, 64), 0);
    float firstOffset;
    std::memcpy(&firstOffset, materialBuffer + 64, sizeof firstOffset);
    EXPECT_EQ(firstOffset, 1.0f);

    const int32_t three[2] = {3, 4};
    // An int32 value is converted to the float the parameter holds, so 3 is stored as 3.0f at
    // offset 152.
    QYShaderParameterSetConstant(&parameter("scale")->base, nullptr, three, KZEncode(KZEncodingTypeInt32, 1),
                                 1);
    float scale;
    std::memcpy(&scale, materialBuffer + 152, sizeof scale);
    EXPECT_EQ(scale, 3.0f);
    EXPECT_EQ(QYReportRecorderGetReports().size(), 0u) << reportCodes();

    // Two elements for a one-element parameter cannot be converted. An error is reported and the
    // previously stored 3.0f is left as it was.
    QYShaderParameterSetConstant(&parameter("scale")->base, nullptr, three, KZEncode(KZEncodingTypeInt32, 1),
                                 2);
    const QYRecordedReport* report = findReport(4585);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->level, QYReportLevelError);
    EXPECT_EQ(report->text, "Can't convert constant type for parameter 'scale'");
    std::memcpy(&scale, materialBuffer + 152, sizeof scale);
    EXPECT_EQ(scale, 3.0f);

    // Structure members land at their own offsets.
    const float color[3] = {0.25f, 0.5f, 0.75f};
    const float pos[2] = {9, 10};
    // Each member is written at its own offset, 128 and 144, not at the structure's start.
    QYShaderParameterSetConstant(&parameter("light.color")->base, nullptr, color,
                                 KZEncode(KZEncodingTypeFloat, 3), 1);
    QYShaderParameterSetConstant(&parameter("light.pos")->base, nullptr, pos,
                                 KZEncode(KZEncodingTypeFloat, 2), 1);
    EXPECT_EQ(std::memcmp(materialBuffer + 128, color, sizeof color), 0);
    EXPECT_EQ(std::memcmp(materialBuffer + 144, pos, sizeof pos), 0);
}

// A variant commits its source shader and answers the source's programs and root signature.
TEST_P(DX12Shader, VariantsShareTheirSourceShader) {
    KZString* key = newString("variant");
    // The variant is fetched by key from the source shader. Sources are then set only on the
    // source, so whatever the variant answers must come from the source.
    auto* variant = reinterpret_cast<QYDX12Shader*>(QYShaderGetVariant(&shader->base, key));
    KZRelease(key);
    ASSERT_NE(variant, nullptr);
    const std::string text = fixture("ShadedQuad.hlsl");
    KZString* source = newString(text);
    KZString* vertexEntry = newString("VertexMain");
    KZString* fragmentEntry = newString("PixelMain");
    QYGraphicsResourceLockForWriting(&shader->base.base);
    QYShaderSetVertexSource(&shader->base, source);
    QYShaderSetVertexEntryPoint(&shader->base, vertexEntry);
    QYShaderSetFragmentSource(&shader->base, source);
    QYShaderSetFragmentEntryPoint(&shader->base, fragmentEntry);
    QYGraphicsResourceUnlock(&shader->base.base);
    KZRelease(source);
    KZRelease(vertexEntry);
    KZRelease(fragmentEntry);

    // Committing the variant returns the source's update stamp, which shows that it committed the
    // source.
    EXPECT_EQ(QYDX12ShaderCommit(variant), shader->base.base.updateStamp);
    EXPECT_NE(shader->fragmentProgram, nullptr);
    EXPECT_EQ(QYDX12ShaderGetFragmentProgram(variant), shader->fragmentProgram);
    EXPECT_EQ(QYDX12ShaderGetVertexProgram(variant), shader->vertexProgram);
    EXPECT_EQ(QYDX12ShaderGetRootSignature(variant), shader->rootSignature);
    EXPECT_EQ(QYDX12ShaderGetPipelineStates(variant), shader->pipelineStates);
    KZString* name = newString("diffuse");
    EXPECT_EQ(QYDX12ShaderGetParameter(variant, name), parameter("diffuse"));
    KZRelease(name);
    // Only the variant is released here; the source shader is released in TearDown.
    KZRelease(variant);
}

// Runs the DX12Shader suite with kinds 0 and 1 and names the instances DXBC and DXIL.
INSTANTIATE_TEST_SUITE_P(ShaderModels, DX12Shader, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 0 ? std::string("DXBC") : std::string("DXIL");
                         });

// This is a plain test with no fixture, so it clears the recorder itself. Each supported type maps
// to an encoding with the given count, and bool maps to UInt8.
TEST(DX12ShaderEncodings, DirectTypesMapToEncodingsAndOthersAreReported) {
    QYReportRecorderClear();
    EXPECT_EQ(QYDX12ComponentEncoding(D3D_REGISTER_COMPONENT_FLOAT32, 4), KZEncode(KZEncodingTypeFloat, 4));
    EXPECT_EQ(QYDX12ComponentEncoding(D3D_REGISTER_COMPONENT_SINT32, 2), KZEncode(KZEncodingTypeInt32, 2));
    EXPECT_EQ(QYDX12ComponentEncoding(D3D_REGISTER_COMPONENT_UINT32, 1), KZEncode(KZEncodingTypeUInt32, 1));
    EXPECT_EQ(QYDX12ComponentEncoding(D3D_REGISTER_COMPONENT_UNKNOWN, 4), 0u);
    EXPECT_EQ(QYDX12VariableEncoding(D3D_SVT_BOOL, 1), KZEncode(KZEncodingTypeUInt8, 1));
    EXPECT_EQ(QYDX12VariableEncoding(D3D_SVT_UINT8, 1), KZEncode(KZEncodingTypeUInt8, 1));
    EXPECT_EQ(QYDX12VariableEncoding(D3D_SVT_INT, 3), KZEncode(KZEncodingTypeInt32, 3));
    EXPECT_EQ(QYDX12VariableEncoding(D3D_SVT_UINT, 1), KZEncode(KZEncodingTypeUInt32, 1));
    EXPECT_EQ(QYDX12VariableEncoding(D3D_SVT_DOUBLE, 2), KZEncode(KZEncodingTypeDouble, 2));
    EXPECT_EQ(QYReportRecorderGetReports().size(), 0u);
    // Each unsupported type returns 0 and adds exactly one report, in call order.
    // D3D_SVT_TEXTURE2D appears in its message by its numeric value, 7.
    EXPECT_EQ(QYDX12ComponentEncoding(7, 4), 0u);
    EXPECT_EQ(QYDX12VariableEncoding(D3D_SVT_TEXTURE2D, 1), 0u);
    ASSERT_EQ(QYReportRecorderGetReports().size(), 2u);
    EXPECT_EQ(QYReportRecorderGetReports()[0].text, "Unsupported D3D_REGISTER_COMPONENT_TYPE 7");
    EXPECT_EQ(QYReportRecorderGetReports()[1].text, "Unsupported D3D_SHADER_VARIABLE_TYPE 7");
}

// A failing call of the compilers or the device, reported with its code; the shader goes on
// without programs or without a root signature, and nothing is linked to a missing one.
struct FailureCase {
    const char* call;
    uint32_t compilerKind;
    const char* fixture;
    uint32_t code;
    const char* text;
};

class DX12ShaderFailure : public DX12ShaderFixture<FailureCase> {
protected:
    uint32_t compilerKind() const override { return GetParam().compilerKind; }
};

TEST_P(DX12ShaderFailure, FailingCallIsReportedWithItsCode) {
    const FailureCase& failure = GetParam();
    // Every case injects E_OUTOFMEMORY, which appears in the expected messages as 8007000E.
    D3D12StandInFailCall(failure.call, E_OUTOFMEMORY);
    const std::string text = fixture(failure.fixture);
    commitText(text, "VertexMain", text, "PixelMain");
    const QYRecordedReport* report = findReport(failure.code);
    ASSERT_NE(report, nullptr) << reportCodes();
    EXPECT_EQ(report->level, QYReportLevelError);
    EXPECT_EQ(report->text, failure.text);
    // Even after the failure the commit completes, so the shader does not stay marked for a
    // rebuild.
    EXPECT_FALSE(shader->base.needsRebuild);
}

// Each case pairs a failing call with the compiler kind that makes it. The root-signature case
// runs under both kinds, once with a derived signature and once with an embedded one. Instances
// are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Calls, DX12ShaderFailure,
    ::testing::Values(
        FailureCase{"D3DCompile", 0, "ShadedQuad.hlsl", 4567,
                    "Failed to compile a vs_5_1 shader. (error 8007000E)\nUnknown Error"},
        FailureCase{"DxcCreateInstance", 0, "ShadedQuad.hlsl", 4560,
                    "Failed to create a DXC utils interface. (error 8007000E)"},
        FailureCase{"IDxcUtils::CreateBlob", 0, "ShadedQuad.hlsl", 4563,
                    "Failed to create a DXBC container blob. (error 8007000E)"},
        FailureCase{"D3DGetBlobPart", 0, "ShadedQuad.hlsl", 4568,
                    "Failed to get the compiled root signature. (error 8007000E)"},
        FailureCase{"D3DReflect", 0, "ShadedQuad.hlsl", 4569,
                    "Failed to get DXCB shader reflection. Shader model 5.1 requires DXBC bytecode. (error "
                    "8007000E)"},
        FailureCase{"IDxcUtils::CreateDefaultIncludeHandler", 1, "ShadedQuad.hlsl", 4561,
                    "Failed to create an DXC include handler. (error 8007000E)"},
        FailureCase{"IDxcCompiler3::Compile", 1, "ShadedQuad.hlsl", 4571,
                    "Failed to compile a vs_6_0 shader an DXC compiler. (error 8007000E)"},
        FailureCase{
            "IDxcUtils::CreateReflection", 1, "ShadedQuad.hlsl", 4575,
            "QYDX12Shader: Failed to get shader reflection. Shader model 6.0+ requires DXIL bytecode. (error "
            "8007000E)"},
        FailureCase{"ID3D12Device::CreateRootSignature", 0, "ShadedQuad.hlsl", 4483,
                    "Failed to create a root signature. (error 8007000E)"},
        FailureCase{"ID3D12Device::CreateRootSignature", 1, "EmbeddedRootSignature.hlsl", 4483,
                    "Failed to create a root signature. (error 8007000E)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::to_string(info.index); });

// The mipmap generator's program: compute profile, its root signature read back.
TEST(DX12ShaderCompute, MipmapProgramCompilesWithItsRootSignature) {
    D3D12StandInReset();
    QYReportRecorderClear();
    KZString* text = newString(fixture("GenerateMipmaps.hlsl"));
    IDxcBlob* program = nullptr;
    IDxcBlob* rootSignature = nullptr;
    // Compiles the compute entry point and takes back both the program and its serialized root
    // signature blob.
    ASSERT_TRUE(QYDX12ShaderCompileHLSL(text, "BoxFilterEven", "cs_5_1", &program, &rootSignature))
        << reportCodes();
    KZRelease(text);
    ASSERT_NE(rootSignature, nullptr);
    ID3D12VersionedRootSignatureDeserializer* deserializer = nullptr;
    // The blob is read back at root signature version 1.1, so the test checks the layout the
    // program actually declares.
    ASSERT_EQ(D3D12CreateVersionedRootSignatureDeserializer(rootSignature->GetBufferPointer(),
                                                            rootSignature->GetBufferSize(),
                                                            IID_PPV_ARGS(&deserializer)),
              S_OK);
    const D3D12_VERSIONED_ROOT_SIGNATURE_DESC* description = nullptr;
    ASSERT_EQ(deserializer->GetRootSignatureDescAtVersion(D3D_ROOT_SIGNATURE_VERSION_1_1, &description),
              S_OK);
    const D3D12_ROOT_SIGNATURE_DESC1& desc = description->Desc_1_1;
    // The layout has three parameters: two 32-bit constants at b0, an SRV table at t0 and a UAV
    // table at u0, plus one static sampler at s0.
    ASSERT_EQ(desc.NumParameters, 3u);
    EXPECT_EQ(desc.pParameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(desc.pParameters[0].Constants.ShaderRegister, 0u);
    EXPECT_EQ(desc.pParameters[0].Constants.Num32BitValues, 2u);
    const D3D12_DESCRIPTOR_RANGE_TYPE tables[] = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV,
                                                  D3D12_DESCRIPTOR_RANGE_TYPE_UAV};
    for (uint32_t i = 0; i < 2; i++) {
        const D3D12_ROOT_PARAMETER1& table = desc.pParameters[i + 1];
        ASSERT_EQ(table.ParameterType, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE);
        ASSERT_EQ(table.DescriptorTable.NumDescriptorRanges, 1u);
        EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[0].RangeType, tables[i]);
        EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[0].BaseShaderRegister, 0u);
    }
    ASSERT_EQ(desc.NumStaticSamplers, 1u);
    EXPECT_EQ(desc.pStaticSamplers[0].ShaderRegister, 0u);
    // The deserializer and both blobs are COM objects owned by this test and are released here.
    deserializer->Release();
    rootSignature->Release();
    program->Release();
}

} // namespace
