// Direct3D 12 pipeline states: one per shader build, vertex layout and topology type, kept in the
// shader's list, each holding up to 16 pipeline state objects (variants) for the render states the
// renderer drew it with. Also the type maps that the other Direct3D 12 files share.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"
#include "runtime/KZObject.h"
#include "sys/d3d12/D3D12Pipeline.h"

#include <cstdint>

struct KZClass;
struct QYDX12PipelineKey;
struct QYDX12Renderer;
struct QYDX12Shader;
struct QYDX12VertexBuffer;

constexpr uint32_t MAX_PIPELINE_STATE_VARIANTS = 16;
// The input layout's room; a program with more vertex inputs gets no pipeline.
constexpr uint32_t QYDX12MaxInputElements = 31;

// A record whose key is all zeros is free.
struct QYDX12PipelineVariant {
    ID3D12PipelineState* pipelineState; // owned
    uint64_t key[2];                    // the renderer's pipeline-state key, as two halves
    uint32_t stencilReference;
    uint8_t usesStencilReference;
};

struct QYDX12PipelineState {
    KZObject header;
    uint64_t shaderBuild;
    uint64_t layoutHash;
    uint32_t topologyType; // D3D12_PRIMITIVE_TOPOLOGY_TYPE
    QYVertexLayout vertexLayout;
    QYDX12PipelineVariant* currentVariant;
    QYDX12PipelineVariant variants[MAX_PIPELINE_STATE_VARIANTS];
};

// One of the eleven stencil modes as Direct3D takes it.
struct QYDX12StencilMode {
    bool enabled;
    uint32_t reference;
    uint8_t readMask;
    uint8_t writeMask;
    D3D12_DEPTH_STENCILOP_DESC operations;
};

// "QYDX12PipelineState" on KZObject; finalize releases the variants' pipeline state objects.
KZClass* QYDX12PipelineStateClass();

// The state for the shader's build, the vertex buffer's layout and the primitive type's topology
// type (+1 for the caller): the previous one when all three match, else, the previous one
// released, one of the shader's list, else a new one appended to it with variant 0 made for the
// renderer's key. None only when no state could be allocated.
QYDX12PipelineState* QYDX12PipelineStateFind(QYDX12PipelineState* previous, QYDX12Renderer* renderer,
                                             QYDX12Shader* shader, QYDX12VertexBuffer* vertexBuffer,
                                             uint32_t primitiveType);
// Makes the variant of the renderer's key current and binds it. False when there is none to bind
// (no free record, E4472, or a failed creation, E4471): nothing was bound and the draw must end.
bool QYDX12PipelineStateSelectVariant(QYDX12PipelineState* state, QYDX12Renderer* renderer,
                                      QYDX12Shader* shader, QYDX12VertexBuffer* vertexBuffer);
// The first half of the selection, recording nothing: the variant of the renderer's key made
// current for the state and the renderer (created when missing), or none (E4472, E4471).
// *changed tells whether it differs from the renderer's current variant and must be bound.
QYDX12PipelineVariant* QYDX12PipelineStateChooseVariant(QYDX12PipelineState* state, QYDX12Renderer* renderer,
                                                        QYDX12Shader* shader,
                                                        QYDX12VertexBuffer* vertexBuffer, bool* changed);
// The second half: the variant's pipeline state object and, when it uses one, its stencil reference.
void QYDX12PipelineStateBindVariant(QYDX12Renderer* renderer, const QYDX12PipelineVariant* variant);
// Creates the pipeline state object of the record for the renderer's key; on failure the record
// stays free.
bool QYDX12PipelineStateCreateVariant(QYDX12PipelineState* state, QYDX12PipelineVariant* variant,
                                      QYDX12Renderer* renderer, QYDX12Shader* shader,
                                      QYDX12VertexBuffer* vertexBuffer);
// The whole description of a variant for the renderer's key, without creating it: the input layout
// (from the state's vertex layout) goes into elements (QYDX12MaxInputElements records). False,
// with a report, when the program has more vertex inputs than the layout holds.
bool QYDX12PipelineStateDescribe(D3D12_GRAPHICS_PIPELINE_STATE_DESC* description,
                                 D3D12_INPUT_ELEMENT_DESC* elements, const QYDX12PipelineState* state,
                                 const QYDX12PipelineKey* key, QYDX12Shader* shader);

// Type maps.
D3D12_PRIMITIVE_TOPOLOGY QYDX12GetTopology(uint32_t primitiveType);
D3D12_PRIMITIVE_TOPOLOGY_TYPE QYDX12GetTopologyType(uint32_t primitiveType);
D3D12_COMPARISON_FUNC QYDX12GetComparisonFunc(uint32_t compare);
DXGI_FORMAT QYDX12GetPixelFormat(QYPixelFormat format);
// E4461 and no format for a vertex format Direct3D is not given here.
DXGI_FORMAT QYDX12GetVertexFormat(QYVertexFormat format);
// The semantic's name and index ("TEXCOORD1") of the top byte of the format word.
const char* QYDX12GetSemanticName(QYVertexFormat format);

// Fixed-function tables.
QYDX12StencilMode QYDX12GetStencilMode(uint32_t code);
D3D12_RENDER_TARGET_BLEND_DESC QYDX12GetRenderTargetBlend(uint32_t blendState, uint32_t colorWriteMask);
