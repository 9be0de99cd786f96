// The pipeline-state cache of a shader build, the choice of a state's variant by the renderer's
// key, the description of a variant from the shader's programs, root signature and fixed-function
// state, and the Direct3D type maps that the other files of the back end share.
#include "platform/graphics/d3d12/QYDX12PipelineState.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZSpinLock.h"
#include "runtime/KZString.h"
#include "sys/d3d12/DXC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Storage for the lazily built class that QYDX12PipelineStateClass answers; KZGetLazyClass fills
// it on the first call.
KZLazyClass pipelineStateClass;

// The finalizer named in the class definition below. It releases the pipeline state of each of the
// state's variants and clears the pointer, so no variant keeps a dangling object; the keys are
// left as they are.
void finalizePipelineState(void* object) {
    auto* state = static_cast<QYDX12PipelineState*>(object);
    for (QYDX12PipelineVariant& variant : state->variants) {
        if (variant.pipelineState != nullptr) variant.pipelineState->Release();
        variant.pipelineState = nullptr;
    }
}

// The shader's GPU lock (the variant's, then its root's) for one scope.
class ShaderLock {
public:
    // Locks in the constructor and unlocks in the destructor. Copying is deleted so that no copy
    // could unlock a second time.
    explicit ShaderLock(QYShader* shader) : shader_(shader) { QYShaderGPULock(shader_); }
    ~ShaderLock() { QYShaderGPUUnlock(shader_); }
    ShaderLock(const ShaderLock&) = delete;
    ShaderLock& operator=(const ShaderLock&) = delete;

private:
    QYShader* shader_;
};

// Slot semantic x 16 + index holds the semantic's name and the index in decimal.
constexpr uint32_t semanticSlots = 128;
// A table of 128 names of 16 bytes each. Only indices 0 to 7 of each group of 16 are written, for
// semantics 0 to 7, so slots up to 7 x 16 + 7 = 119 are filled. For example, TEXCOORD is semantic
// 5, so slot 81 holds "TEXCOORD1". The longest name, "BLENDWEIGHT7", takes 12 characters plus the
// terminator and fits in 16.
char semanticNames[semanticSlots][16];
// The spin-lock word that serialises the one-time fill of semanticNames.
uint32_t semanticNamesLock;
// Published with a release store only after every name is written, so a reader that sees true
// through an acquire load also sees the filled table.
bool semanticNamesBuilt;

// Double-checked initialisation. The acquire load skips the lock once the table is built. Under
// the lock the flag is checked again, so that only the first thread fills the table. The slot is
// reduced modulo 128, so any byte stays in range; for example, slot 130 reads slot 2, "POSITION2".
const char* semanticName(uint32_t slot) {
    if (!__atomic_load_n(&semanticNamesBuilt, __ATOMIC_ACQUIRE)) {
        const KZSpinLockGuard guard(&semanticNamesLock);
        if (!semanticNamesBuilt) {
            static const char* const names[] = {"POSITION", "COLOR",    "NORMAL",       "BINORMAL",
                                                "TANGENT",  "TEXCOORD", "BLENDINDICES", "BLENDWEIGHT"};
            for (uint32_t semantic = 0; semantic < std::size(names); semantic++) {
                for (uint32_t index = 0; index < 8; index++)
                    std::snprintf(semanticNames[semantic * 16 + index], sizeof semanticNames[0], "%s%u",
                                  names[semantic], index);
            }
            __atomic_store_n(&semanticNamesBuilt, true, __ATOMIC_RELEASE);
        }
    }
    return semanticNames[slot % semanticSlots];
}

// The callback for QYShaderForEachParameter. It ignores the name and null parameters and appends
// only vertex inputs to the vector passed as context. Each one is reinterpreted as the back end's
// parameter type.
void collectVertexInput(KZString*, QYShaderParameter* parameter, void* context) {
    if (parameter == nullptr || parameter->kind != QYShaderParameterVertexInput) return;
    static_cast<std::vector<QYDX12ShaderParameter*>*>(context)->push_back(
        reinterpret_cast<QYDX12ShaderParameter*>(parameter));
}

// Maps a 5-bit blend-factor code from the packed blend state. Codes 11 and 13 both give the blend
// factor, and codes 12 and 14 both give its inverse. Codes from 19 up yield zero cast to the enum.
D3D12_BLEND blendFactor(uint32_t code) {
    static const D3D12_BLEND factors[] = {
        D3D12_BLEND_ZERO,
        D3D12_BLEND_ONE,
        D3D12_BLEND_SRC_COLOR,
        D3D12_BLEND_INV_SRC_COLOR,
        D3D12_BLEND_SRC_ALPHA,
        D3D12_BLEND_INV_SRC_ALPHA,
        D3D12_BLEND_DEST_COLOR,
        D3D12_BLEND_INV_DEST_COLOR,
        D3D12_BLEND_DEST_ALPHA,
        D3D12_BLEND_INV_DEST_ALPHA,
        D3D12_BLEND_SRC_ALPHA_SAT,
        D3D12_BLEND_BLEND_FACTOR,
        D3D12_BLEND_INV_BLEND_FACTOR,
        D3D12_BLEND_BLEND_FACTOR,
        D3D12_BLEND_INV_BLEND_FACTOR,
        D3D12_BLEND_SRC1_COLOR,
        D3D12_BLEND_INV_SRC1_COLOR,
        D3D12_BLEND_SRC1_ALPHA,
        D3D12_BLEND_INV_SRC1_ALPHA,
    };
    return code < std::size(factors) ? factors[code] : static_cast<D3D12_BLEND>(0);
}

// Codes 0 and 1 both give add. For colour, code 0 never reaches here, because
// QYDX12GetRenderTargetBlend treats it as blending off. For alpha, the 3-bit code 0 still yields
// add; 6 and 7 yield zero cast to the enum.
D3D12_BLEND_OP blendOperation(uint32_t code) {
    static const D3D12_BLEND_OP operations[] = {D3D12_BLEND_OP_ADD,      D3D12_BLEND_OP_ADD,
                                                D3D12_BLEND_OP_SUBTRACT, D3D12_BLEND_OP_REV_SUBTRACT,
                                                D3D12_BLEND_OP_MIN,      D3D12_BLEND_OP_MAX};
    return code < std::size(operations) ? operations[code] : static_cast<D3D12_BLEND_OP>(0);
}

// Only codes 2 (back) and 3 (front) cull; every other code, including 0 and 1, culls nothing.
D3D12_CULL_MODE cullMode(uint32_t code) {
    switch (code) {
    case 2:
        return D3D12_CULL_MODE_BACK;
    case 3:
        return D3D12_CULL_MODE_FRONT;
    default:
        return D3D12_CULL_MODE_NONE;
    }
}

// Copies the whole key into the two 64-bit words that isFree and hasKey compare. The destination
// must hold sizeof(QYDX12PipelineKey) bytes.
void keyHalves(uint64_t* halves, const QYDX12PipelineKey* key) {
    std::memcpy(halves, key, sizeof *key);
}

// Both key words zero marks a record that holds no variant yet. QYDX12PipelineStateCreateVariant
// writes the key only on success, so a record whose creation failed also reads as free.
bool isFree(const QYDX12PipelineVariant& variant) {
    return variant.key[0] == 0 && variant.key[1] == 0;
}

bool hasKey(const QYDX12PipelineVariant& variant, const uint64_t* key) {
    return variant.key[0] == key[0] && variant.key[1] == key[1];
}

} // namespace

// The class carries the state's full size and finalizePipelineState; KZGetLazyClass caches the
// result in pipelineStateClass.
KZClass* QYDX12PipelineStateClass() {
    static const KZClassDefinition definition{
        "QYDX12PipelineState", KZObjectClass, sizeof(QYDX12PipelineState), 0, nullptr,
        finalizePipelineState, nullptr};
    return KZGetLazyClass(&pipelineStateClass, definition);
}

// Primitive types 0 to 5 are cast straight to D3D topology values: 1 is a point list, 2 a line
// list, 3 a line strip, 4 a triangle list and 5 a triangle strip. Anything above 5 is undefined.
D3D12_PRIMITIVE_TOPOLOGY QYDX12GetTopology(uint32_t primitiveType) {
    return primitiveType <= 5 ? static_cast<D3D12_PRIMITIVE_TOPOLOGY>(primitiveType)
                              : D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
}

// Follows QYDX12GetTopology's numbering: 1 gives points, 2 and 3 give lines, 4 and 5 give
// triangles. Type 0 and any value above 5 give undefined.
D3D12_PRIMITIVE_TOPOLOGY_TYPE QYDX12GetTopologyType(uint32_t primitiveType) {
    switch (primitiveType) {
    case 1:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    case 2:
    case 3:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case 4:
    case 5:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    default:
        return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    }
}

// Codes 0 and 1 both give never, and so does any code past 8.
D3D12_COMPARISON_FUNC QYDX12GetComparisonFunc(uint32_t compare) {
    static const D3D12_COMPARISON_FUNC functions[] = {
        D3D12_COMPARISON_FUNC_NEVER,         D3D12_COMPARISON_FUNC_NEVER,
        D3D12_COMPARISON_FUNC_ALWAYS,        D3D12_COMPARISON_FUNC_LESS,
        D3D12_COMPARISON_FUNC_LESS_EQUAL,    D3D12_COMPARISON_FUNC_GREATER,
        D3D12_COMPARISON_FUNC_GREATER_EQUAL, D3D12_COMPARISON_FUNC_EQUAL,
        D3D12_COMPARISON_FUNC_NOT_EQUAL,
    };
    return compare < std::size(functions) ? functions[compare] : D3D12_COMPARISON_FUNC_NEVER;
}

// Only the low 7 bits select the format, and each case label is masked the same way, so higher
// flag bits in the value do not change the result. An unlisted format gives DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT QYDX12GetPixelFormat(QYPixelFormat format) {
    switch (format & 0x7F) {
    case QYPixelFormatX8 & 0x7F:
        return DXGI_FORMAT_R8_UNORM;
    case QYPixelFormatRGBA8 & 0x7F:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case QYPixelFormatBGRA8 & 0x7F:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    case QYPixelFormatsRGBA8 & 0x7F:
        return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    case QYPixelFormatsBGRA8 & 0x7F:
        return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    case QYPixelFormatRGBA16f & 0x7F:
        return DXGI_FORMAT_R16G16B16A16_FLOAT;
    case QYPixelFormatDepth32f & 0x7F:
        return DXGI_FORMAT_D32_FLOAT;
    case QYPixelFormatBC1_UNORM & 0x7F:
        return DXGI_FORMAT_BC1_UNORM;
    case QYPixelFormatBC1_SRGB & 0x7F:
        return DXGI_FORMAT_BC1_UNORM_SRGB;
    case QYPixelFormatBC2_UNORM & 0x7F:
        return DXGI_FORMAT_BC2_UNORM;
    case QYPixelFormatBC2_SRGB & 0x7F:
        return DXGI_FORMAT_BC2_UNORM_SRGB;
    case QYPixelFormatBC3_UNORM & 0x7F:
        return DXGI_FORMAT_BC3_UNORM;
    case QYPixelFormatBC3_SRGB & 0x7F:
        return DXGI_FORMAT_BC3_UNORM_SRGB;
    case QYPixelFormatBC4_UNORM & 0x7F:
        return DXGI_FORMAT_BC4_UNORM;
    case QYPixelFormatBC4_SNORM & 0x7F:
        return DXGI_FORMAT_BC4_SNORM;
    case QYPixelFormatBC5_UNORM & 0x7F:
        return DXGI_FORMAT_BC5_UNORM;
    case QYPixelFormatBC5_SNORM & 0x7F:
        return DXGI_FORMAT_BC5_SNORM;
    case QYPixelFormatBC6H_UFLOAT & 0x7F:
        return DXGI_FORMAT_BC6H_UF16;
    case QYPixelFormatBC6H_SFLOAT & 0x7F:
        return DXGI_FORMAT_BC6H_SF16;
    case QYPixelFormatBC7_UNORM & 0x7F:
        return DXGI_FORMAT_BC7_UNORM;
    case QYPixelFormatBC7_sRGB & 0x7F:
        return DXGI_FORMAT_BC7_UNORM_SRGB;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

// The vertex format packs a scalar code in bits 0 to 7, a component count in bits 8 to 15 and a
// normalised flag in bit 16; QYDX12GetSemanticName reads bits 24 to 31. Only scalar 0x18 with 2 to
// 4 components and scalar 0x10 with 2 or 4 components map. For example, scalar 0x10 with count 4
// and bit 16 set gives R8G8B8A8_UNORM, and without bit 16 it gives R8G8B8A8_UINT. Any other
// combination reports 4461 and answers UNKNOWN.
DXGI_FORMAT QYDX12GetVertexFormat(QYVertexFormat format) {
    const uint32_t scalar = format & 0xFF;
    const uint32_t count = (format >> 8) & 0xFF;
    const bool normalised = (format & 0x10000) != 0;
    if (scalar == 0x18) {
        if (count == 2) return DXGI_FORMAT_R32G32_FLOAT;
        if (count == 3) return DXGI_FORMAT_R32G32B32_FLOAT;
        if (count == 4) return DXGI_FORMAT_R32G32B32A32_FLOAT;
    } else if (scalar == 0x10) {
        if (count == 2) return normalised ? DXGI_FORMAT_R8G8_UNORM : DXGI_FORMAT_R8G8_UINT;
        if (count == 4) return normalised ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_R8G8B8A8_UINT;
    }
    QYReport(QYReportLevelError, 4461, 0, "Unsupported vertex type %s[%d]",
             KZEncodingGetTypeName(static_cast<KZEncoding>(scalar << 24)), static_cast<int>(count));
    return DXGI_FORMAT_UNKNOWN;
}

// The top byte of the vertex format is the semantic slot that semanticName looks up.
const char* QYDX12GetSemanticName(QYVertexFormat format) {
    return semanticName(format >> 24);
}

// Each mode gives whether stencil is enabled, the reference value, the read mask and the write
// mask. It then gives the face operations in D3D order: stencil-fail, depth-fail, pass and
// function. Codes 0 and 1 disable stencil. Code 2 replaces with reference 1 everywhere. Codes past
// 10 fall back to mode 0.
QYDX12StencilMode QYDX12GetStencilMode(uint32_t code) {
    const D3D12_STENCIL_OP keep = D3D12_STENCIL_OP_KEEP;
    const D3D12_STENCIL_OP zero = D3D12_STENCIL_OP_ZERO;
    const D3D12_STENCIL_OP replace = D3D12_STENCIL_OP_REPLACE;
    const D3D12_COMPARISON_FUNC always = D3D12_COMPARISON_FUNC_ALWAYS;
    static const QYDX12StencilMode modes[] = {
        {false, 0, 0xFF, 0x00, {keep, keep, keep, always}},
        {false, 0, 0xFF, 0x00, {keep, keep, keep, always}},
        {true, 1, 0xFF, 0xFF, {replace, replace, replace, always}},
        {true, 0, 0xFF, 0xFF, {zero, zero, zero, always}},
        {true, 0, 0xFF, 0x00, {keep, keep, keep, D3D12_COMPARISON_FUNC_NOT_EQUAL}},
        {true, 0, 0xFF, 0x00, {keep, keep, keep, D3D12_COMPARISON_FUNC_EQUAL}},
        {true, 0, 0xFF, 0xFF, {zero, zero, zero, D3D12_COMPARISON_FUNC_NOT_EQUAL}},
        {true, 0, 0xFF, 0xFF, {keep, keep, D3D12_STENCIL_OP_INCR_SAT, always}},
        {true, 0, 0xFF, 0xFF, {keep, keep, D3D12_STENCIL_OP_DECR_SAT, always}},
        {true, 0, 0xFF, 0xFF, {keep, keep, D3D12_STENCIL_OP_INCR, always}},
        {true, 0, 0xFF, 0xFF, {keep, keep, D3D12_STENCIL_OP_DECR, always}},
    };
    return code < std::size(modes) ? modes[code] : modes[0];
}

// The blend state packs the alpha operation in bits 0 to 2, the alpha destination factor in bits 3
// to 7, the alpha source in bits 8 to 12, the colour operation in bits 13 to 15, the colour
// destination in bits 16 to 20 and the colour source in bits 21 to 25. For example, 0x852000 has
// colour operation 1 (add), source 4 (source alpha) and destination 5 (inverse source alpha); its
// alpha fields are all 0, so alpha becomes zero, zero, add. A colour operation of 0 turns blending
// off for both colour and alpha.
D3D12_RENDER_TARGET_BLEND_DESC QYDX12GetRenderTargetBlend(uint32_t blendState, uint32_t colorWriteMask) {
    D3D12_RENDER_TARGET_BLEND_DESC blend{};
    const uint32_t colorOperation = (blendState >> 13) & 7;
    blend.BlendEnable = colorOperation != 0 ? TRUE : FALSE;
    if (blend.BlendEnable) {
        blend.SrcBlend = blendFactor((blendState >> 21) & 31);
        blend.DestBlend = blendFactor((blendState >> 16) & 31);
        blend.BlendOp = blendOperation(colorOperation);
        blend.SrcBlendAlpha = blendFactor((blendState >> 8) & 31);
        blend.DestBlendAlpha = blendFactor((blendState >> 3) & 31);
        blend.BlendOpAlpha = blendOperation(blendState & 7);
    } else {
        blend.SrcBlend = D3D12_BLEND_ONE;
        blend.DestBlend = D3D12_BLEND_ZERO;
        blend.BlendOp = D3D12_BLEND_OP_ADD;
        blend.SrcBlendAlpha = D3D12_BLEND_ONE;
        blend.DestBlendAlpha = D3D12_BLEND_ZERO;
        blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    }
    blend.LogicOpEnable = FALSE;
    blend.LogicOp = D3D12_LOGIC_OP_NOOP;
    // Write-mask codes 0 and 1 write every channel, 2 writes RGB, 3 writes alpha only, and any
    // other code writes nothing.
    switch (colorWriteMask) {
    case 0:
    case 1:
        blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
        break;
    case 2:
        blend.RenderTargetWriteMask =
            D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_GREEN | D3D12_COLOR_WRITE_ENABLE_BLUE;
        break;
    case 3:
        blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALPHA;
        break;
    default:
        blend.RenderTargetWriteMask = 0;
        break;
    }
    return blend;
}

// Fills the description from the shader, the state's vertex layout and the renderer's key. The
// elements array must have room for QYDX12MaxInputElements entries, because the input layout
// points into it. The function returns false only when the program has more vertex inputs than
// that; every other problem is reported and the description is still completed.
bool QYDX12PipelineStateDescribe(D3D12_GRAPHICS_PIPELINE_STATE_DESC* description,
                                 D3D12_INPUT_ELEMENT_DESC* elements, const QYDX12PipelineState* state,
                                 const QYDX12PipelineKey* key, QYDX12Shader* shader) {
    QYShader* base = &shader->base;
    *description = D3D12_GRAPHICS_PIPELINE_STATE_DESC{};

    // 1. Input layout, in the order of the program's inputs.
    std::vector<QYDX12ShaderParameter*> inputs;
    // The callback fills the vector with every vertex-input parameter of the shader, in the order
    // the shader iterates them.
    QYShaderForEachParameter(base, collectVertexInput, &inputs);
    if (inputs.size() > QYDX12MaxInputElements) {
        QYReport(QYReportLevelError, 4473, 0,
                 "Too many vertex inputs (%d) for an input layout of %d elements",
                 static_cast<int>(inputs.size()), static_cast<int>(QYDX12MaxInputElements));
        return false;
    }
    // Sorting by input index makes element i match the program's i-th input, whatever order the
    // parameters were visited in.
    std::sort(inputs.begin(), inputs.end(),
              [](const QYDX12ShaderParameter* a, const QYDX12ShaderParameter* b) {
                  return a->input.inputIndex < b->input.inputIndex;
              });
    for (size_t i = 0; i < inputs.size(); i++) {
        const QYDX12ShaderParameter* input = inputs[i];
        const char* name = KZStringGetCStringPtr(input->base.name);
        D3D12_INPUT_ELEMENT_DESC& element = elements[i];
        element = D3D12_INPUT_ELEMENT_DESC{};
        const QYVertexLayoutStream* stream = nullptr;
        // The first stream whose semantic name equals the attribute's name wins. For example, a
        // stream format with top byte 80 gives "TEXCOORD0" and matches an attribute of that name.
        // An attribute with no match is reported (4470) and its element stays value-initialised,
        // yet it is still counted in the layout below.
        for (uint32_t s = 0; s < state->vertexLayout.streamCount && stream == nullptr; s++) {
            if (std::strcmp(QYDX12GetSemanticName(state->vertexLayout.streams[s].format), name) == 0)
                stream = &state->vertexLayout.streams[s];
        }
        if (stream == nullptr) {
            QYReport(QYReportLevelError, 4470, 0, "Missing vertex stream for shader attribute '%s'", name);
            continue;
        }
        // Every element reads slot 0 per vertex at the stream's offset, so all attributes come
        // from one interleaved buffer.
        element.SemanticName = input->input.semanticName;
        element.SemanticIndex = input->input.semanticIndex;
        element.Format = QYDX12GetVertexFormat(stream->format);
        element.InputSlot = 0;
        element.AlignedByteOffset = stream->offset;
        element.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        element.InstanceDataStepRate = 0;
    }

    // 2. Root signature and programs of the source shader.
    QYDX12RootSignature* rootSignature = QYDX12ShaderGetRootSignature(shader);
    // A shader without a vertex or fragment program leaves that bytecode empty, as set by the
    // value-initialisation above.
    description->pRootSignature = QYDX12RootSignatureGetD3DRootSignature(rootSignature);
    if (IDxcBlob* vertex = QYDX12ShaderGetVertexProgram(shader))
        description->VS = {vertex->GetBufferPointer(), vertex->GetBufferSize()};
    if (IDxcBlob* pixel = QYDX12ShaderGetFragmentProgram(shader))
        description->PS = {pixel->GetBufferPointer(), pixel->GetBufferSize()};

    // 3. Blending of render target 0 alone.
    description->BlendState.AlphaToCoverageEnable = FALSE;
    description->BlendState.IndependentBlendEnable = FALSE;
    // IndependentBlendEnable is FALSE, so render target 0's blend applies to all targets.
    description->BlendState.RenderTarget[0] =
        QYDX12GetRenderTargetBlend(QYShaderGetBlendState(base), QYShaderGetColorWriteMask(base));

    // 4. and 5. Sample mask and rasterizer.
    description->SampleMask = D3D12_DEFAULT_SAMPLE_MASK;
    D3D12_RASTERIZER_DESC& raster = description->RasterizerState;
    raster.FillMode = D3D12_FILL_MODE_SOLID;
    raster.CullMode = cullMode(key->cullMode);
    raster.FrontCounterClockwise = TRUE;
    QYShaderDepthBias bias{};
    QYShaderGetDepthBias(&bias, base);
    // Depth bias is set only when either factor is nonzero. The constant factor is truncated to an
    // integer; for example, 1.9 gives a bias of 1.
    if (bias.constantFactor != 0.0f || bias.slopeFactor != 0.0f) {
        raster.DepthBias = static_cast<INT>(bias.constantFactor);
        raster.SlopeScaledDepthBias = bias.slopeFactor;
        raster.DepthBiasClamp = bias.clamp;
    }
    // Only depth-clip mode 1 enables clipping; every other value disables it.
    raster.DepthClipEnable = key->depthClipMode == 1 ? TRUE : FALSE;
    raster.MultisampleEnable = FALSE;
    raster.AntialiasedLineEnable = FALSE;
    raster.ForcedSampleCount = 0;
    raster.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;

    // 6. Depth and stencil.
    D3D12_DEPTH_STENCIL_DESC& depth = description->DepthStencilState;
    const uint32_t depthMode = key->depthMode;
    // Depth mode 3 tests and writes, mode 2 tests without writing, and any other mode turns depth
    // off with an always-passing function.
    if (depthMode == 3 || depthMode == 2) {
        depth.DepthEnable = TRUE;
        depth.DepthWriteMask = depthMode == 3 ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
        depth.DepthFunc = QYDX12GetComparisonFunc(key->depthCompare);
    } else {
        depth.DepthEnable = FALSE;
        depth.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
        depth.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    }
    const QYDX12StencilMode front = QYDX12GetStencilMode(key->stencilFront);
    const QYDX12StencilMode back = QYDX12GetStencilMode(key->stencilBack);
    // D3D12 has one read mask and one write mask for both faces, so the two faces' masks are
    // combined. For example, a front of mode 4 (write 0x00) and a back of mode 3 (write 0xFF) give
    // a write mask of 0xFF.
    depth.StencilEnable = front.enabled || back.enabled ? TRUE : FALSE;
    depth.StencilReadMask = front.readMask | back.readMask;
    depth.StencilWriteMask = front.writeMask | back.writeMask;
    depth.FrontFace = front.operations;
    depth.BackFace = back.operations;

    // 7. Layout, topology and attachments from the key.
    description->InputLayout = {elements, static_cast<UINT>(inputs.size())};
    description->IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    // topologyType was computed by QYDX12GetTopologyType in QYDX12PipelineStateFind, so it already
    // holds a D3D topology type.
    description->PrimitiveTopologyType = static_cast<D3D12_PRIMITIVE_TOPOLOGY_TYPE>(state->topologyType);
    description->NumRenderTargets = 1;
    // There is a single render target; its format, the depth format and the sample count and
    // quality come straight from the renderer's key.
    description->RTVFormats[0] = static_cast<DXGI_FORMAT>(key->colorFormat);
    description->DSVFormat = static_cast<DXGI_FORMAT>(key->depthFormat);
    description->SampleDesc = {key->sampleCount, key->sampleQuality};
    description->NodeMask = 0;
    description->CachedPSO = {nullptr, 0};
    description->Flags = D3D12_PIPELINE_STATE_FLAG_NONE;
    return true;
}

// Builds and creates a pipeline for the renderer's current key; the vertex buffer is not used. A
// missing device counts as E_POINTER and is reported with 4471, like a failed creation. On any
// failure the variant is left unchanged, so a free record stays free.
bool QYDX12PipelineStateCreateVariant(QYDX12PipelineState* state, QYDX12PipelineVariant* variant,
                                      QYDX12Renderer* renderer, QYDX12Shader* shader, QYDX12VertexBuffer*) {
    const QYDX12PipelineKey* key = QYDX12RendererGetPipelineKey(renderer);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC description;
    D3D12_INPUT_ELEMENT_DESC elements[QYDX12MaxInputElements];
    if (!QYDX12PipelineStateDescribe(&description, elements, state, key, shader)) return false;
    auto* device = reinterpret_cast<QYDX12GraphicsDevice*>(shader->base.base.device);
    ID3D12Device* d3dDevice = QYDX12GraphicsDeviceGetD3DDevice(device);
    ID3D12PipelineState* pipelineState = nullptr;
    const HRESULT result =
        d3dDevice != nullptr
            ? d3dDevice->CreateGraphicsPipelineState(&description, ID3D12PipelineState::InterfaceId,
                                                     reinterpret_cast<void**>(&pipelineState))
            : E_POINTER;
    if (FAILED(result)) {
        QYReport(QYReportLevelError, 4471, 0, "Failed to create a graphics pipeline state. (error %lX)",
                 static_cast<long>(static_cast<uint32_t>(result)));
        return false;
    }
    variant->pipelineState = pipelineState;
    keyHalves(variant->key, key);
    const QYDX12StencilMode front = QYDX12GetStencilMode(key->stencilFront);
    const QYDX12StencilMode back = QYDX12GetStencilMode(key->stencilBack);
    variant->usesStencilReference = front.enabled || back.enabled ? 1 : 0;
    // The stencil reference comes from the front face when its mode is enabled, otherwise from the
    // back face, otherwise it is 0. For example, a front of mode 2 gives reference 1.
    variant->stencilReference = front.enabled ? front.reference : back.enabled ? back.reference : 0;
    return true;
}

// The caller hands over its reference to previous and gets one back to the result. Previous is
// returned as it is only when the build, the layout hash and the topology type all match.
// Otherwise it is released and the shader's list is searched under its lock. Entries in the list
// match by layout hash and topology type alone.
QYDX12PipelineState* QYDX12PipelineStateFind(QYDX12PipelineState* previous, QYDX12Renderer* renderer,
                                             QYDX12Shader* shader, QYDX12VertexBuffer* vertexBuffer,
                                             uint32_t primitiveType) {
    QYShader* base = &shader->base;
    const uint64_t build = QYShaderGetGPUBuildNumber(base);
    QYVertexLayout layout{};
    QYVertexBufferGetLayout(reinterpret_cast<QYVertexBuffer*>(vertexBuffer), &layout);
    const uint64_t layoutHash = QYVertexLayoutHash(&layout);
    const uint32_t topologyType = QYDX12GetTopologyType(primitiveType);
    if (previous != nullptr && previous->shaderBuild == build && previous->layoutHash == layoutHash &&
        previous->topologyType == topologyType)
        return previous;
    KZRelease(previous);

    const ShaderLock lock(base);
    // With no list, a new state is returned to the caller but not cached.
    auto* list = static_cast<KZArray*>(QYDX12ShaderGetPipelineStates(shader));
    for (int64_t i = 0, count = KZArrayGetCount(list); i < count; i++) {
        auto* state = static_cast<QYDX12PipelineState*>(KZArrayGetObjectAtIndex(list, i));
        if (state->layoutHash == layoutHash && state->topologyType == topologyType)
            return static_cast<QYDX12PipelineState*>(KZRetain(state));
    }
    auto* state = static_cast<QYDX12PipelineState*>(KZInit(KZAlloc(QYDX12PipelineStateClass(), 0)));
    if (state == nullptr) return nullptr;
    state->shaderBuild = build;
    state->layoutHash = layoutHash;
    state->topologyType = topologyType;
    state->vertexLayout = layout;
    // The list takes the state after its fields are set, so a later search under the lock sees
    // complete values.
    if (list != nullptr) KZArrayAppendObject(list, state);
    // A failed creation leaves the record free; the variant selection tries it again.
    QYDX12PipelineStateCreateVariant(state, &state->variants[0], renderer, shader, vertexBuffer);
    // currentVariant is set to record 0 even when its creation failed;
    // QYDX12PipelineStateChooseVariant then sees it as free and creates it again.
    state->currentVariant = &state->variants[0];
    return state;
}

// The stencil reference is set only for variants with stencil enabled, because other variants
// never read it.
void QYDX12PipelineStateBindVariant(QYDX12Renderer* renderer, const QYDX12PipelineVariant* variant) {
    QYDX12RendererSetPipelineState(renderer, variant->pipelineState);
    if (variant->usesStencilReference)
        QYDX12RendererGetCommandList(renderer)->OMSetStencilRef(variant->stencilReference);
}

// Returns false only when no variant could be found or made. The pipeline is bound only when the
// choice changed the renderer's cached variant.
bool QYDX12PipelineStateSelectVariant(QYDX12PipelineState* state, QYDX12Renderer* renderer,
                                      QYDX12Shader* shader, QYDX12VertexBuffer* vertexBuffer) {
    bool changed = false;
    const QYDX12PipelineVariant* variant =
        QYDX12PipelineStateChooseVariant(state, renderer, shader, vertexBuffer, &changed);
    if (variant == nullptr) return false;
    if (changed) QYDX12PipelineStateBindVariant(renderer, variant);
    return true;
}

// Fast path: the renderer's cached variant pointer equals this state's current one, so nothing
// needs binding. Otherwise the renderer's current key is compared with the current record. On a
// mismatch, the records are scanned under the shader lock; they fill in order, so the first free
// record means the key is absent and is created there. For example, with records for k1 and k2 and
// then free records, key k3 is created in the third.
QYDX12PipelineVariant* QYDX12PipelineStateChooseVariant(QYDX12PipelineState* state, QYDX12Renderer* renderer,
                                                        QYDX12Shader* shader,
                                                        QYDX12VertexBuffer* vertexBuffer, bool* changed) {
    *changed = false;
    // A reference into the renderer's cache, so each assignment below updates the renderer.
    void*& rendererVariant = QYDX12RendererCurrentVariant(renderer);
    if (rendererVariant != nullptr && rendererVariant == state->currentVariant) return state->currentVariant;
    *changed = true;
    uint64_t key[2];
    keyHalves(key, QYDX12RendererGetPipelineKey(renderer));
    QYDX12PipelineVariant* current = state->currentVariant;
    // The cache is set before the key check, so a current record that already matches is
    // remembered without any scan.
    rendererVariant = current;
    QYDX12RendererCountPipelineChange(renderer);
    // A record whose creation failed keeps no key, so it never matches here and is tried again.
    if (current == nullptr || isFree(*current) || !hasKey(*current, key)) {
        QYDX12PipelineVariant* chosen = nullptr;
        bool full = true;
        {
            const ShaderLock lock(&shader->base);
            for (QYDX12PipelineVariant& variant : state->variants) {
                if (isFree(variant)) {
                    full = false;
                    if (QYDX12PipelineStateCreateVariant(state, &variant, renderer, shader, vertexBuffer))
                        chosen = &variant;
                    break;
                }
                if (hasKey(variant, key)) {
                    chosen = &variant;
                    break;
                }
            }
        }
        // A failed creation leaves full false, so only a scan that found every record filled and
        // none matching reports 4472.
        if (chosen == nullptr) {
            if (full)
                QYReport(QYReportLevelError, 4472, 0,
                         "Out of available state variants, increase MAX_PIPELINE_STATE_VARIANTS");
            // Nothing is bound, and the pass cache holds no variant: the next draw chooses again.
            rendererVariant = nullptr;
            *changed = false;
            return nullptr;
        }
        state->currentVariant = chosen;
        rendererVariant = chosen;
        current = chosen;
    }
    return current;
}
