// Direct3D 12 pipeline states on the stand-in device: the type maps and semantic names, the
// decoding of blend words and render-state keys into a pipeline description, one state per shader
// build and layout with a variant per key, the variant limit, and the refusals for a program input
// without a stream and for more inputs than the input layout holds.
#include "DX12DrawFixture.h"

#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"

#include <cstring>

namespace {

using dx12draw::DrawFixture;
using dx12draw::reportCount;
using dx12draw::reported;

// Primitive type 0 and the out-of-range 9 both map to UNDEFINED for topology and type alike. Types
// 4 and 5 differ in topology but share the triangle topology type.
TEST(DX12PipelineStateMaps, TopologiesComparisonsAndFormats) {
    const struct {
        uint32_t primitiveType;
        D3D12_PRIMITIVE_TOPOLOGY topology;
        D3D12_PRIMITIVE_TOPOLOGY_TYPE type;
    } topologies[] = {
        {0, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED},
        {1, D3D_PRIMITIVE_TOPOLOGY_POINTLIST, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT},
        {3, D3D_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE},
        {4, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
        {5, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
        {9, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED, D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED},
    };
    for (const auto& row : topologies) {
        EXPECT_EQ(QYDX12GetTopology(row.primitiveType), row.topology) << row.primitiveType;
        EXPECT_EQ(QYDX12GetTopologyType(row.primitiveType), row.type) << row.primitiveType;
    }
    // Only these four comparison inputs are checked here; 4 is the value the key in
    // DescriptionFollowsTheKeyAndTheShader uses for depthCompare.
    EXPECT_EQ(QYDX12GetComparisonFunc(1), D3D12_COMPARISON_FUNC_NEVER);
    EXPECT_EQ(QYDX12GetComparisonFunc(2), D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_EQ(QYDX12GetComparisonFunc(4), D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_EQ(QYDX12GetComparisonFunc(8), D3D12_COMPARISON_FUNC_NOT_EQUAL);

    const struct {
        QYPixelFormat format;
        DXGI_FORMAT expected;
    } pixels[] = {
        {QYPixelFormatRGBA8, DXGI_FORMAT_R8G8B8A8_UNORM},
        {QYPixelFormatsBGRA8, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
        {QYPixelFormatRGBA16f, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {QYPixelFormatDepth32f, DXGI_FORMAT_D32_FLOAT},
        {QYPixelFormatBC1_SRGB, DXGI_FORMAT_BC1_UNORM_SRGB},
        {QYPixelFormatBC6H_SFLOAT, DXGI_FORMAT_BC6H_SF16},
        {QYPixelFormatBC7_sRGB, DXGI_FORMAT_BC7_UNORM_SRGB},
        {QYPixelFormatRGB8, DXGI_FORMAT_UNKNOWN},
        {QYPixelFormatASTC_4x4, DXGI_FORMAT_UNKNOWN},
        {QYPixelFormatUnspecified, DXGI_FORMAT_UNKNOWN},
    };
    // Formats with no DXGI counterpart here (RGB8, ASTC 4x4) map to UNKNOWN, as Unspecified does.
    // A failure prints the format in hex.
    for (const auto& row : pixels)
        EXPECT_EQ(QYDX12GetPixelFormat(row.format), row.expected) << std::hex << row.format;
}

TEST(DX12PipelineStateMaps, VertexFormatsAndSemanticNames) {
    // The recorder is cleared first, so the empty check covers only the four supported
    // conversions.
    QYReportRecorderClear();
    EXPECT_EQ(QYDX12GetVertexFormat(QYVertexFormatPosition3f), DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(QYDX12GetVertexFormat(QYVertexFormatTexCoord2f), DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(QYDX12GetVertexFormat(QYVertexFormatColor4ub), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(QYDX12GetVertexFormat(QYVertexFormatBlendIndex4ub), DXGI_FORMAT_R8G8B8A8_UINT);
    EXPECT_TRUE(QYReportRecorderGetReports().empty());
    // An unsupported format returns UNKNOWN and reports level 3, code 4461, with the element type
    // in the text.
    EXPECT_EQ(QYDX12GetVertexFormat(QYVertexFormatTexCoord1f), DXGI_FORMAT_UNKNOWN);
    EXPECT_TRUE(reported(3, 4461, "Unsupported vertex type float[1]"));

    // With no high byte the semantic index is 0. Adding 0x01000000 turns TEXCOORD0 into TEXCOORD1,
    // and 0x07000000 gives BLENDWEIGHT7.
    EXPECT_STREQ(QYDX12GetSemanticName(QYVertexFormatPosition3f), "POSITION0");
    EXPECT_STREQ(QYDX12GetSemanticName(QYVertexFormatTexCoord2f), "TEXCOORD0");
    EXPECT_STREQ(QYDX12GetSemanticName(QYVertexFormatTexCoord2f | 0x01000000), "TEXCOORD1");
    EXPECT_STREQ(QYDX12GetSemanticName(QYVertexFormatBlendWeight4f | 0x07000000), "BLENDWEIGHT7");
}

TEST(DX12PipelineStateMaps, BlendWordsAndWriteMasks) {
    // "Opaque": the colour operation field is 0, so blending is off whatever the factors say.
    D3D12_RENDER_TARGET_BLEND_DESC opaque = QYDX12GetRenderTargetBlend(0x200100, 2);
    EXPECT_FALSE(opaque.BlendEnable);
    // With blending off, the factors still come out as ONE, ZERO and ADD.
    EXPECT_EQ(opaque.SrcBlend, D3D12_BLEND_ONE);
    EXPECT_EQ(opaque.DestBlend, D3D12_BLEND_ZERO);
    EXPECT_EQ(opaque.BlendOp, D3D12_BLEND_OP_ADD);
    EXPECT_EQ(opaque.SrcBlendAlpha, D3D12_BLEND_ONE);
    EXPECT_EQ(opaque.DestBlendAlpha, D3D12_BLEND_ZERO);
    EXPECT_FALSE(opaque.LogicOpEnable);
    EXPECT_EQ(opaque.RenderTargetWriteMask,
              D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_GREEN | D3D12_COLOR_WRITE_ENABLE_BLUE);

    // "Normal": source alpha over its inverse, added.
    D3D12_RENDER_TARGET_BLEND_DESC normal = QYDX12GetRenderTargetBlend(0x852109, 1);
    EXPECT_TRUE(normal.BlendEnable);
    EXPECT_EQ(normal.SrcBlend, D3D12_BLEND_SRC_ALPHA);
    EXPECT_EQ(normal.DestBlend, D3D12_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(normal.BlendOp, D3D12_BLEND_OP_ADD);
    EXPECT_EQ(normal.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALL);

    // The second argument selects the write mask: 1 and 0 give all channels, 2 gives RGB, 3 gives
    // alpha only, and 4 gives none.
    EXPECT_EQ(QYDX12GetRenderTargetBlend(0x200100, 3).RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALPHA);
    EXPECT_EQ(QYDX12GetRenderTargetBlend(0x200100, 4).RenderTargetWriteMask, 0);
    EXPECT_EQ(QYDX12GetRenderTargetBlend(0x200100, 0).RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALL);
}

TEST(DX12PipelineStateMaps, StencilModes) {
    // Traced cases: 1 and 11 disable stencil. 2 enables it with reference 1 and REPLACE on pass. 5
    // tests EQUAL and writes nothing. 9 increments and 10 decrements on pass.
    const QYDX12StencilMode off = QYDX12GetStencilMode(1);
    EXPECT_FALSE(off.enabled);
    const QYDX12StencilMode write = QYDX12GetStencilMode(2);
    EXPECT_TRUE(write.enabled);
    EXPECT_EQ(write.reference, 1u);
    EXPECT_EQ(write.operations.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    const QYDX12StencilMode test = QYDX12GetStencilMode(5);
    EXPECT_EQ(test.writeMask, 0x00);
    EXPECT_EQ(test.operations.StencilFunc, D3D12_COMPARISON_FUNC_EQUAL);
    EXPECT_EQ(QYDX12GetStencilMode(9).operations.StencilPassOp, D3D12_STENCIL_OP_INCR);
    EXPECT_EQ(QYDX12GetStencilMode(10).operations.StencilPassOp, D3D12_STENCIL_OP_DECR);
    EXPECT_FALSE(QYDX12GetStencilMode(11).enabled);
}

class DX12PipelineState : public DrawFixture {
protected:
    // Returns the renderer's pass-cache key by reference, so an edit here changes the key that the
    // next Find or SelectVariant reads.
    QYDX12PipelineKey& key() { return renderer->passCache.key; }

    // As a state setter does between draws.
    void forgetChoice() {
        // Clears the renderer's current mesh and variant, so the next selection starts with
        // nothing chosen, as it would after a state change.
        QYDX12RendererCurrentMesh(renderer) = nullptr;
        QYDX12RendererCurrentVariant(renderer) = nullptr;
    }

    // Counts variant slots in use. A slot whose two key words are both zero is counted as free.
    size_t usedVariants(const QYDX12PipelineState* state) {
        size_t used = 0;
        for (const QYDX12PipelineVariant& variant : state->variants)
            used += variant.key[0] != 0 || variant.key[1] != 0 ? 1 : 0;
        return used;
    }
};

TEST_F(DX12PipelineState, DescriptionFollowsTheKeyAndTheShader) {
    QYDX12Shader* shader = newShader(dx12draw::quadProgram);
    QYDX12VertexBuffer* vertices = newQuadVertices();
    QYDX12VertexBufferCommit(vertices);
    // Blend word and depth bias are set under the shader's write lock, and the description is
    // built only after the unlock.
    QYGraphicsResourceLockForWriting(&shader->base.base);
    QYShaderSetBlendState(&shader->base, 0x852109);
    const QYShaderDepthBias bias{2.7f, 1.5f, 0.25f};
    QYShaderSetDepthBias(&shader->base, &bias);
    QYGraphicsResourceUnlock(&shader->base.base);

    // The state is made directly rather than through Find. Its layout comes from the quad's vertex
    // buffer, and its topology type is set by hand.
    auto* state = static_cast<QYDX12PipelineState*>(KZInit(KZAlloc(QYDX12PipelineStateClass(), 0)));
    QYVertexBufferGetLayout(&vertices->base, &state->vertexLayout);
    state->topologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    QYDX12PipelineKey key{};
    key.colorFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
    key.sampleCount = 4;
    key.sampleQuality = 1;
    key.cullMode = 2;
    key.depthClipMode = 1;
    key.depthFormat = DXGI_FORMAT_D32_FLOAT;
    key.depthMode = 2;
    key.depthCompare = 4;
    key.stencilFront = 2;
    key.stencilBack = 5;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC description;
    D3D12_INPUT_ELEMENT_DESC elements[QYDX12MaxInputElements];
    ASSERT_TRUE(QYDX12PipelineStateDescribe(&description, elements, state, &key, shader));

    // The description carries semantic names without the index digit; SemanticIndex holds the
    // index. TEXCOORD starts at byte 12, after three 4-byte position floats.
    ASSERT_EQ(description.InputLayout.NumElements, 2u);
    EXPECT_STREQ(elements[0].SemanticName, "POSITION");
    EXPECT_EQ(elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(elements[0].AlignedByteOffset, 0u);
    EXPECT_STREQ(elements[1].SemanticName, "TEXCOORD");
    EXPECT_EQ(elements[1].SemanticIndex, 0u);
    EXPECT_EQ(elements[1].Format, DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(elements[1].AlignedByteOffset, 12u);
    EXPECT_NE(description.pRootSignature, nullptr);
    EXPECT_NE(description.VS.BytecodeLength, 0u);
    EXPECT_NE(description.PS.BytecodeLength, 0u);
    EXPECT_TRUE(description.BlendState.RenderTarget[0].BlendEnable);
    EXPECT_EQ(description.SampleMask, 0xFFFFFFFFu);
    // Cull mode 2 gives BACK, with counter-clockwise front faces.
    EXPECT_EQ(description.RasterizerState.CullMode, D3D12_CULL_MODE_BACK);
    EXPECT_TRUE(description.RasterizerState.FrontCounterClockwise);
    // The bias of 2.7 becomes the integer 2.
    EXPECT_EQ(description.RasterizerState.DepthBias, 2); // truncated
    EXPECT_FLOAT_EQ(description.RasterizerState.SlopeScaledDepthBias, 1.5f);
    EXPECT_FLOAT_EQ(description.RasterizerState.DepthBiasClamp, 0.25f);
    EXPECT_TRUE(description.RasterizerState.DepthClipEnable);
    EXPECT_TRUE(description.DepthStencilState.DepthEnable);
    // Depth mode 2 tests depth but writes none, and compare 4 gives LESS_EQUAL, as the comparison
    // map does.
    EXPECT_EQ(description.DepthStencilState.DepthWriteMask, D3D12_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(description.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_TRUE(description.DepthStencilState.StencilEnable);
    // The stencil write mask is 0xFF even though back-face mode 5 alone writes nothing. The front
    // face takes REPLACE from mode 2, and the back face takes EQUAL from mode 5.
    EXPECT_EQ(description.DepthStencilState.StencilWriteMask, 0xFF);
    EXPECT_EQ(description.DepthStencilState.FrontFace.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    EXPECT_EQ(description.DepthStencilState.BackFace.StencilFunc, D3D12_COMPARISON_FUNC_EQUAL);
    EXPECT_EQ(description.PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    EXPECT_EQ(description.NumRenderTargets, 1u);
    EXPECT_EQ(description.RTVFormats[0], DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_EQ(description.DSVFormat, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(description.SampleDesc.Count, 4u);
    EXPECT_EQ(description.SampleDesc.Quality, 1u);

    // Depth clip only for mode 1; no depth test outside modes 2 and 3; no bias from zeros.
    key.depthClipMode = 2;
    key.depthMode = 1;
    // Zero bias and zero slope make the description drop the 0.5 clamp as well.
    const QYShaderDepthBias none{0.0f, 0.0f, 0.5f};
    QYGraphicsResourceLockForWriting(&shader->base.base);
    QYShaderSetDepthBias(&shader->base, &none);
    QYShaderSetBlendState(&shader->base, 0x200100);
    QYGraphicsResourceUnlock(&shader->base.base);
    ASSERT_TRUE(QYDX12PipelineStateDescribe(&description, elements, state, &key, shader));
    EXPECT_FALSE(description.RasterizerState.DepthClipEnable);
    EXPECT_FALSE(description.DepthStencilState.DepthEnable);
    EXPECT_EQ(description.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_EQ(description.RasterizerState.DepthBias, 0);
    EXPECT_FLOAT_EQ(description.RasterizerState.DepthBiasClamp, 0.0f);
    EXPECT_FALSE(description.BlendState.RenderTarget[0].BlendEnable);
    // The test made this state itself, so it releases it.
    KZRelease(state);
}

TEST_F(DX12PipelineState, OneStatePerLayoutWithAVariantPerColourFormat) {
    QYDX12Shader* shader = newShader(dx12draw::quadProgram);
    QYDX12VertexBuffer* vertices = newQuadVertices();
    ASSERT_TRUE(beginFrameAndPass());
    QYDX12VertexBufferCommit(vertices);

    key().colorFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    // The last argument is the primitive type. 4 is a triangle list in the topology map, and 2,
    // used further down, gives a different state.
    QYDX12PipelineState* state = QYDX12PipelineStateFind(nullptr, renderer, shader, vertices, 4);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(QYDX12PipelineStateSelectVariant(state, renderer, shader, vertices));
    // A pass on an RGBA16F target gives the key its format; the same mesh finds the same state.
    forgetChoice();
    key().colorFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
    // Passing the found state back in returns that same state for the same shader and mesh.
    QYDX12PipelineState* again = QYDX12PipelineStateFind(state, renderer, shader, vertices, 4);
    EXPECT_EQ(again, state);
    EXPECT_TRUE(QYDX12PipelineStateSelectVariant(state, renderer, shader, vertices));

    EXPECT_EQ(usedVariants(state), 2u);
    EXPECT_NE(state->variants[0].pipelineState, state->variants[1].pipelineState);
    // The first key word holds the colour format, and variants fill their slots in creation order.
    EXPECT_EQ(static_cast<uint32_t>(state->variants[0].key[0]), DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(static_cast<uint32_t>(state->variants[1].key[0]), DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_EQ(state->currentVariant, &state->variants[1]);
    // The shader's list holds one state after two colour formats.
    EXPECT_EQ(KZArrayGetCount(static_cast<KZArray*>(QYDX12ShaderGetPipelineStates(shader))), 1);

    // Back to the first format: the existing variant is chosen, nothing new is made.
    forgetChoice();
    key().colorFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    EXPECT_TRUE(QYDX12PipelineStateSelectVariant(state, renderer, shader, vertices));
    EXPECT_EQ(state->currentVariant, &state->variants[0]);
    EXPECT_EQ(usedVariants(state), 2u);

    // Another topology type is another state of the same shader.
    QYDX12PipelineState* lines = QYDX12PipelineStateFind(nullptr, renderer, shader, vertices, 2);
    EXPECT_NE(lines, state);
    EXPECT_EQ(KZArrayGetCount(static_cast<KZArray*>(QYDX12ShaderGetPipelineStates(shader))), 2);
    // Both states are released before the pass ends. Any report raised during the test is turned
    // into a failure below.
    KZRelease(lines);
    KZRelease(state);
    endPassAndFrame();
    for (const QYRecordedReport& report : QYReportRecorderGetReports())
        ADD_FAILURE() << report.code << ": " << report.text;
}

TEST_F(DX12PipelineState, TheSeventeenthKeyIsRefusedAndBindsNothing) {
    QYDX12Shader* shader = newShader(dx12draw::quadProgram);
    QYDX12VertexBuffer* vertices = newQuadVertices();
    ASSERT_TRUE(beginFrameAndPass());
    QYDX12VertexBufferCommit(vertices);
    QYDX12PipelineState* state = QYDX12PipelineStateFind(nullptr, renderer, shader, vertices, 4);
    ASSERT_NE(state, nullptr);
    // i % 4 and i / 4 give a different (cullMode, depthCompare) pair for every i, so each turn
    // creates a new variant until every slot is used.
    for (uint32_t i = 0; i < MAX_PIPELINE_STATE_VARIANTS; i++) {
        forgetChoice();
        key().cullMode = static_cast<uint8_t>(i % 4);
        key().depthCompare = static_cast<uint8_t>(i / 4);
        EXPECT_TRUE(QYDX12PipelineStateSelectVariant(state, renderer, shader, vertices)) << i;
    }
    EXPECT_EQ(usedVariants(state), MAX_PIPELINE_STATE_VARIANTS);
    EXPECT_EQ(reportCount(4472), 0u);

    forgetChoice();
    // depthCompare 7 was not used by the loop, so this key needs a new slot.
    key().depthCompare = 7;
    EXPECT_FALSE(QYDX12PipelineStateSelectVariant(state, renderer, shader, vertices));
    EXPECT_TRUE(reported(3, 4472, "Out of available state variants, increase MAX_PIPELINE_STATE_VARIANTS"));
    // A refused selection leaves the renderer with no current variant, so nothing is bound.
    EXPECT_EQ(QYDX12RendererCurrentVariant(renderer), nullptr);
    KZRelease(state);
    endPassAndFrame();
}

TEST_F(DX12PipelineState, AProgramInputWithoutAStreamIsReportedAndDrawsNothing) {
    // This program reads TEXCOORD1, which the quad's vertices do not provide.
    QYDX12Shader* shader = newShader(dx12draw::twoCoordinateProgram);
    QYDX12RenderMesh* mesh = newMesh(shader, newQuadVertices(), newIndexes({0, 1, 2, 2, 1, 3}));
    void* instance = QYRenderObjectNewRenderInstance(mesh, nullptr);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(beginFrameAndPass());
    // The instance is drawn twice to show that each draw reports the refusal again.
    QYRenderInstanceDraw(instance, renderer);
    QYRenderInstanceDraw(instance, renderer);
    endPassAndFrame();

    EXPECT_TRUE(reported(3, 4470, "Missing vertex stream for shader attribute 'TEXCOORD1'"));
    // The device refuses the layout; the record stays free and each draw tries again.
    EXPECT_GE(reportCount(4471), 2u);
    // The mesh still gets its pipeline state, but no variant slot is filled.
    ASSERT_NE(mesh->pipelineState, nullptr);
    EXPECT_EQ(usedVariants(mesh->pipelineState), 0u);
    EXPECT_TRUE(D3D12StandInDraws().empty());
    KZRelease(instance);
}

TEST_F(DX12PipelineState, MoreInputsThanTheLayoutHoldsAreRefused) {
    QYDX12Shader* shader = newShader(dx12draw::quadProgram);
    // Reflection as a program with 32 inputs would leave it.
    for (uint32_t i = 0; i < QYDX12MaxInputElements + 1; i++) {
        const std::string name = "TEXCOORD" + std::to_string(i);
        KZString* text = dx12draw::newString(name);
        D3D12_SIGNATURE_PARAMETER_DESC input{};
        input.SemanticName = "TEXCOORD";
        input.SemanticIndex = i;
        input.ComponentType = D3D_REGISTER_COMPONENT_FLOAT32;
        input.Mask = 0x3;
        QYDX12ShaderParameterSetUpInput(QYDX12ShaderGetParameter(shader, text), i + 2, &input);
        KZRelease(text);
    }
    // A bare state with no vertex layout and an all-zero key.
    auto* state = static_cast<QYDX12PipelineState*>(KZInit(KZAlloc(QYDX12PipelineStateClass(), 0)));
    QYDX12PipelineKey key{};
    D3D12_GRAPHICS_PIPELINE_STATE_DESC description;
    D3D12_INPUT_ELEMENT_DESC elements[QYDX12MaxInputElements];
    QYReportRecorderClear();
    EXPECT_FALSE(QYDX12PipelineStateDescribe(&description, elements, state, &key, shader));
    // The refusal is reported with the input count against the layout's capacity. The state has no
    // layout, yet no missing-stream report (4470) appears.
    EXPECT_TRUE(reported(3, 4473, "Too many vertex inputs (33) for an input layout of 31 elements"));
    EXPECT_EQ(reportCount(4470), 0u);
    KZRelease(state);
}

} // namespace
