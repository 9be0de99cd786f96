// Vulkan pipeline states: one per shader build, vertex layout and topology, cached in the shader's
// list, each with up to 16 pipelines (variants) for the pass and fixed-function state they were
// made for. The variant a draw needs is chosen, made on first use and bound here.
#pragma once

#include "platform/graphics/QYGraphicsEnums.h"
#include "runtime/KZObject.h"

#include <volk.h>

#include <cstdint>

struct KZClass;
struct QYVkDevice;
struct QYVulkanRenderer;
struct QYVulkanShader;
struct QYVulkanVertexBuffer;

constexpr uint32_t QYVulkanMaxPipelineStateVariants = 16;

// A stencil mode as Vulkan takes it.
struct QYVulkanStencilRecord {
    uint8_t enabled;
    VkStencilOpState state;
};

// An empty slot has pass key 0.
struct QYVulkanPipelineVariant {
    VkPipeline pipeline;
    uint32_t passKey;  // colour format, sample count, cull mode, depth clip mode
    uint64_t stateKey; // depth format, depth mode, compare, front and back stencil, three zeros
    QYVulkanStencilRecord front;
    QYVulkanStencilRecord back;
};

struct QYVulkanPipelineState {
    KZObject header;
    QYVkDevice* device; // retained
    uint64_t shaderBuild;
    uint64_t layoutHash;
    uint32_t topology; // VkPrimitiveTopology
    QYVertexLayout vertexLayout;
    QYVulkanPipelineVariant* current;
    QYVulkanPipelineVariant variants[QYVulkanMaxPipelineStateVariants];
};

// "QYVulkanPipelineState" on KZObject; its finalizer destroys the variants' pipelines.
KZClass* QYVulkanPipelineStateClass();

// The state for the shader's build, the vertex buffer's layout and the primitive type's topology:
// the current one when it matches (returned +1 either way: the caller's old reference is released
// here), else one of the shader's list, else a new one with its first variant made for the
// renderer's state. None when the current one did not match and nothing could be made.
QYVulkanPipelineState* QYVulkanPipelineStateGet(QYVulkanPipelineState* current, QYVulkanRenderer* renderer,
                                                QYVulkanShader* shader, QYVulkanVertexBuffer* vertexBuffer,
                                                uint32_t primitiveType);
// Chooses the variant of the renderer's pass and state keys (made when missing, F4885 past 16) and
// binds its pipeline and stencil references. False when no pipeline could be had: nothing bound.
bool QYVulkanPipelineStateBind(QYVulkanPipelineState* state, QYVulkanRenderer* renderer,
                               QYVulkanShader* shader, QYVulkanVertexBuffer* vertexBuffer);
// Makes the variant's pipeline for the renderer's current pass and state; E4884 leaves it empty.
bool QYVulkanPipelineStateCreateVariant(QYVulkanPipelineState* state, QYVulkanPipelineVariant* variant,
                                        QYVulkanRenderer* renderer, QYVulkanShader* shader,
                                        QYVulkanVertexBuffer* vertexBuffer);

// The renderer's keys of its current pass and state.
uint32_t QYVulkanRendererPassKey(const QYVulkanRenderer* renderer);
uint64_t QYVulkanRendererStateKey(const QYVulkanRenderer* renderer);
// The state slots record nothing: a later draw of the same mesh must choose its variant again.
// For the renderer's cull, depth-clip, depth and stencil setters to call.
void QYVulkanRendererForgetPipelineChoice(QYVulkanRenderer* renderer);

// The fixed-function tables.
QYVulkanStencilRecord QYVulkanStencilModeRecord(uint32_t mode);
VkBlendFactor QYVulkanBlendFactor(uint32_t factor);
VkBlendOp QYVulkanBlendOperation(uint32_t operation);
VkPipelineColorBlendAttachmentState QYVulkanBlendAttachment(uint32_t blendState, uint32_t colorWriteMask);
VkCullModeFlags QYVulkanCullMode(uint32_t cullMode);
