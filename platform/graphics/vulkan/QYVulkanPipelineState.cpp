// The pipeline-state cache of a shader build, the choice of a state's variant by the renderer's
// pass and state keys, and the creation of a graphics pipeline from the shader's stages and
// layout, the vertex buffer's layout and the platform's fixed-function tables.
#include "platform/graphics/vulkan/QYVulkanPipelineState.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/vulkan/QYVkObjects.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanConversion.h"
#include "platform/graphics/vulkan/QYVulkanGraphicsDevice.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Storage that KZGetLazyClass fills on the first call to QYVulkanPipelineStateClass.
KZLazyClass pipelineStateClass;

// Variant pipelines are destroyed only while the retained device is set, because the VkDevice
// handle is reached through it. The device is released last, after all of its pipelines are gone.
void finalizePipelineState(void* object) {
    auto* state = static_cast<QYVulkanPipelineState*>(object);
    for (QYVulkanPipelineVariant& variant : state->variants) {
        if (variant.pipeline != VK_NULL_HANDLE && state->device != nullptr)
            vkDestroyPipeline(state->device->device, variant.pipeline, nullptr);
        variant.pipeline = VK_NULL_HANDLE;
    }
    state->device = static_cast<QYVkDevice*>(KZRelease(state->device));
}

// The shader's GPU lock (the variant's, then its root's) for one scope.
class ShaderLock {
public:
    // Takes the lock on construction and releases it on destruction, so every return inside the
    // scope unlocks exactly once. Copying is deleted so that a copy cannot unlock a second time.
    explicit ShaderLock(QYShader* shader) : shader_(shader) { QYShaderGPULock(shader_); }
    ~ShaderLock() { QYShaderGPUUnlock(shader_); }
    ShaderLock(const ShaderLock&) = delete;
    ShaderLock& operator=(const ShaderLock&) = delete;

private:
    QYShader* shader_;
};

// The name is held without a retain. It is only used inside the same CreateVariant call that
// collected it.
struct VertexInput {
    KZString* name;
    uint32_t location;
};

// A callback for QYShaderForEachParameter with a vector of VertexInput as its context. It skips
// null parameters and anything that is not a vertex input, and reads the location from the Vulkan
// parameter record.
void collectVertexInput(KZString* name, QYShaderParameter* parameter, void* context) {
    if (parameter == nullptr || parameter->kind != QYShaderParameterVertexInput) return;
    auto* inputs = static_cast<std::vector<VertexInput>*>(context);
    inputs->push_back({name, reinterpret_cast<QYVulkanShaderParameter*>(parameter)->location});
}

QYVulkanCommandEncoder* encoderOf(QYVulkanRenderer* renderer) {
    return reinterpret_cast<QYVulkanCommandEncoder*>(renderer->currentEncoder);
}

void reportPipelineFailure(VkResult result) {
    QYReport(QYReportLevelError, 4884, 0, "Failed to create a graphics pipeline. (error %d)", result);
}

// The compare mask always covers every bit. Only the write mask and reference vary between the
// modes below.
VkStencilOpState stencilState(VkStencilOp fail, VkStencilOp pass, VkStencilOp depthFail, VkCompareOp compare,
                              uint32_t writeMask, uint32_t reference) {
    VkStencilOpState state{};
    state.failOp = fail;
    state.passOp = pass;
    state.depthFailOp = depthFail;
    state.compareOp = compare;
    state.compareMask = 0xFFFFFFFF;
    state.writeMask = writeMask;
    state.reference = reference;
    return state;
}

} // namespace

KZClass* QYVulkanPipelineStateClass() {
    static const KZClassDefinition definition{
        "QYVulkanPipelineState", KZObjectClass, sizeof(QYVulkanPipelineState), 0, nullptr,
        finalizePipelineState,   nullptr};
    return KZGetLazyClass(&pipelineStateClass, definition);
}

// The first four bytes of the pass key. memcpy avoids unaligned and aliased reads. Bind treats a
// variant whose pass key is 0 as an empty slot.
uint32_t QYVulkanRendererPassKey(const QYVulkanRenderer* renderer) {
    uint32_t key = 0;
    std::memcpy(&key, renderer->pass.key, sizeof key);
    return key;
}

// The eight key bytes that start at QYVulkanKeyDepthFormat. A variant matches only if both this
// and the pass key match.
uint64_t QYVulkanRendererStateKey(const QYVulkanRenderer* renderer) {
    uint64_t key = 0;
    std::memcpy(&key, renderer->pass.key + QYVulkanKeyDepthFormat, sizeof key);
    return key;
}

// Clearing the last variant makes the next QYVulkanPipelineStateBind record its pipeline again,
// even when the chosen variant has not changed.
void QYVulkanRendererForgetPipelineChoice(QYVulkanRenderer* renderer) {
    renderer->pass.lastMesh = nullptr;
    renderer->pass.lastPipelineVariant = nullptr;
}

// Modes 2 to 7 enable stencil. Any other value disables it and gives keep on every outcome with
// compare always. For example, mode 2 writes reference 1 whatever the test, while modes 4 and 5
// only compare against 0 and, with write mask 0, never change the stencil.
QYVulkanStencilRecord QYVulkanStencilModeRecord(uint32_t mode) {
    const VkStencilOp keep = VK_STENCIL_OP_KEEP;
    const VkStencilOp zero = VK_STENCIL_OP_ZERO;
    const VkStencilOp replace = VK_STENCIL_OP_REPLACE;
    switch (mode) {
    case 2:
        return {1, stencilState(replace, replace, replace, VK_COMPARE_OP_ALWAYS, 0xFFFFFFFF, 1)};
    case 3:
        return {1, stencilState(zero, zero, zero, VK_COMPARE_OP_ALWAYS, 0xFFFFFFFF, 0)};
    case 4:
        return {1, stencilState(keep, keep, keep, VK_COMPARE_OP_NOT_EQUAL, 0, 0)};
    case 5:
        return {1, stencilState(keep, keep, keep, VK_COMPARE_OP_EQUAL, 0, 0)};
    case 6:
        return {1, stencilState(zero, zero, zero, VK_COMPARE_OP_NOT_EQUAL, 0xFFFFFFFF, 0)};
    case 7:
        return {1, stencilState(zero, VK_STENCIL_OP_INCREMENT_AND_CLAMP, zero, VK_COMPARE_OP_ALWAYS,
                                0xFFFFFFFF, 0)};
    default:
        return {0, stencilState(keep, keep, keep, VK_COMPARE_OP_ALWAYS, 0, 0)};
    }
}

// The factor is an index into the table. For example, 5 gives ONE_MINUS_SRC_ALPHA. Values from 19
// to 31, which the 5-bit fields in QYVulkanBlendAttachment can hold, give ZERO.
VkBlendFactor QYVulkanBlendFactor(uint32_t factor) {
    static const VkBlendFactor factors[] = {
        VK_BLEND_FACTOR_ZERO,
        VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
        VK_BLEND_FACTOR_CONSTANT_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,
        VK_BLEND_FACTOR_CONSTANT_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,
        VK_BLEND_FACTOR_SRC1_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR,
        VK_BLEND_FACTOR_SRC1_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
    };
    return factor < std::size(factors) ? factors[factor] : VK_BLEND_FACTOR_ZERO;
}

// Only the low three bits count. Values 0, 1, 6 and 7 all give ADD.
VkBlendOp QYVulkanBlendOperation(uint32_t operation) {
    switch (operation & 7) {
    case 2:
        return VK_BLEND_OP_SUBTRACT;
    case 3:
        return VK_BLEND_OP_REVERSE_SUBTRACT;
    case 4:
        return VK_BLEND_OP_MIN;
    case 5:
        return VK_BLEND_OP_MAX;
    default:
        return VK_BLEND_OP_ADD;
    }
}

// Field layout of blendState: bits 0–2 alpha operation, 3–7 alpha destination factor, 8–12 alpha
// source factor, 13–15 color operation, 16–20 color destination factor, 21–25 color source factor.
// Blending is on only when the color operation is nonzero. For example, color source 4, color
// destination 5, color operation 1 gives SRC_ALPHA, ONE_MINUS_SRC_ALPHA and ADD. When blending is
// off, an alpha operation alone is ignored.
VkPipelineColorBlendAttachmentState QYVulkanBlendAttachment(uint32_t blendState, uint32_t colorWriteMask) {
    VkPipelineColorBlendAttachmentState attachment{};
    const uint32_t colorOperation = (blendState >> 13) & 7;
    attachment.blendEnable = colorOperation != 0 ? VK_TRUE : VK_FALSE;
    if (attachment.blendEnable) {
        attachment.srcColorBlendFactor = QYVulkanBlendFactor((blendState >> 21) & 31);
        attachment.dstColorBlendFactor = QYVulkanBlendFactor((blendState >> 16) & 31);
        attachment.colorBlendOp = QYVulkanBlendOperation(colorOperation);
        attachment.srcAlphaBlendFactor = QYVulkanBlendFactor((blendState >> 8) & 31);
        attachment.dstAlphaBlendFactor = QYVulkanBlendFactor((blendState >> 3) & 31);
        attachment.alphaBlendOp = QYVulkanBlendOperation(blendState & 7);
    } else {
        attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.colorBlendOp = VK_BLEND_OP_ADD;
        attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
        attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    const VkColorComponentFlags rgb =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
    // Write mask 0 and 1 write RGBA, 2 writes RGB, 3 writes alpha only, and any other value writes
    // nothing.
    switch (colorWriteMask) {
    case 0:
    case 1:
        attachment.colorWriteMask = rgb | VK_COLOR_COMPONENT_A_BIT;
        break;
    case 2:
        attachment.colorWriteMask = rgb;
        break;
    case 3:
        attachment.colorWriteMask = VK_COLOR_COMPONENT_A_BIT;
        break;
    default:
        attachment.colorWriteMask = 0;
        break;
    }
    return attachment;
}

// Mode 2 culls back faces and 3 culls front faces. Every other value culls nothing.
VkCullModeFlags QYVulkanCullMode(uint32_t cullMode) {
    switch (cullMode) {
    case 2:
        return VK_CULL_MODE_BACK_BIT;
    case 3:
        return VK_CULL_MODE_FRONT_BIT;
    default:
        return VK_CULL_MODE_NONE;
    }
}

// If current still matches the shader build, layout hash and topology, the caller's reference is
// handed back unchanged. Otherwise that reference is released and the answer is a state found in
// the shader's list, returned retained, or a new state carrying its init reference. Either way the
// caller owns one reference to what is returned.
QYVulkanPipelineState* QYVulkanPipelineStateGet(QYVulkanPipelineState* current, QYVulkanRenderer* renderer,
                                                QYVulkanShader* shader, QYVulkanVertexBuffer* vertexBuffer,
                                                uint32_t primitiveType) {
    QYShader* base = &shader->base;
    const uint64_t build = QYShaderGetGPUBuildNumber(base);
    const uint64_t layoutHash = vertexBuffer->layoutHash;
    const uint32_t topology = QYVulkanPrimitiveTypeToTopology(primitiveType);
    if (current != nullptr && current->shaderBuild == build && current->layoutHash == layoutHash &&
        current->topology == topology)
        return current;
    KZRelease(current);

    // Held through the search, the creation and the append, so two callers on the same shader
    // cannot each add a state for the same build, layout and topology.
    const ShaderLock lock(base);
    KZArray* list = QYVulkanShaderGetPipelineStates(shader);
    for (int64_t i = 0, count = KZArrayGetCount(list); i < count; i++) {
        auto* state = static_cast<QYVulkanPipelineState*>(KZArrayGetObjectAtIndex(list, i));
        if (state->shaderBuild == build && state->layoutHash == layoutHash && state->topology == topology)
            return static_cast<QYVulkanPipelineState*>(KZRetain(state));
    }
    // On allocation failure the answer is null, and the caller's previous state has already been
    // released.
    auto* state = static_cast<QYVulkanPipelineState*>(KZInit(KZAlloc(QYVulkanPipelineStateClass(), 0)));
    if (state == nullptr) return nullptr;
    state->device = static_cast<QYVkDevice*>(KZRetain(
        QYVulkanGraphicsDeviceGetVkDevice(reinterpret_cast<QYVulkanGraphicsDevice*>(base->base.device))));
    state->shaderBuild = build;
    state->layoutHash = layoutHash;
    state->topology = topology;
    QYVertexBufferGetLayout(&vertexBuffer->base, &state->vertexLayout);
    // A variant that could not be made stays empty; the bind tries it again.
    QYVulkanPipelineStateCreateVariant(state, &state->variants[0], renderer, shader, vertexBuffer);
    state->current = &state->variants[0];
    if (list != nullptr) KZArrayAppendObject(list, state);
    return state;
}

bool QYVulkanPipelineStateBind(QYVulkanPipelineState* state, QYVulkanRenderer* renderer,
                               QYVulkanShader* shader, QYVulkanVertexBuffer* vertexBuffer) {
    QYVulkanPassState& pass = renderer->pass;
    const uint32_t passKey = QYVulkanRendererPassKey(renderer);
    const uint64_t stateKey = QYVulkanRendererStateKey(renderer);
    QYVulkanPipelineVariant* current = state->current;
    const bool matches = current != nullptr && current->pipeline != VK_NULL_HANDLE &&
                         current->passKey == passKey && current->stateKey == stateKey;
    // The keys are compared too: a state setter between two draws changes them without a bind.
    if (matches && pass.lastPipelineVariant == current) return true;
    // Under the shader lock, looks for a variant with both keys equal to the renderer's,
    // remembering the first empty slot. If none matches, a pipeline is created in that empty slot.
    // With no empty slot a fatal report is made and nothing is evicted. On failure
    // lastPipelineVariant is cleared, so the next draw goes through this search again.
    if (!matches) {
        QYVulkanPipelineVariant* chosen = nullptr;
        {
            const ShaderLock lock(&shader->base);
            QYVulkanPipelineVariant* empty = nullptr;
            for (QYVulkanPipelineVariant& variant : state->variants) {
                if (variant.passKey == 0) {
                    if (empty == nullptr) empty = &variant;
                } else if (variant.passKey == passKey && variant.stateKey == stateKey) {
                    chosen = &variant;
                    break;
                }
            }
            // A failed creation leaves the slot's pass key at 0, so the same slot is tried again
            // on a later bind.
            if (chosen == nullptr && empty != nullptr &&
                QYVulkanPipelineStateCreateVariant(state, empty, renderer, shader, vertexBuffer))
                chosen = empty;
            else if (chosen == nullptr && empty == nullptr)
                QYReport(QYReportLevelFatal, 4885, 0,
                         "Out of available pipeline state variants, increase MAX_PIPELINE_STATE_VARIANTS "
                         "(currently %d)",
                         static_cast<int>(QYVulkanMaxPipelineStateVariants));
        }
        if (chosen == nullptr) {
            pass.lastPipelineVariant = nullptr;
            return false;
        }
        state->current = chosen;
        current = chosen;
    }
    pass.lastPipelineVariant = current;
    // The pipeline statistic is counted only while the renderer is not paused. The state is handed
    // to the encoder's retain before its pipeline is recorded.
    if (renderer->base.pauseCount == 0) renderer->base.currentStatistics.pipelines++;
    QYVulkanCommandEncoderRetain(encoderOf(renderer), state);
    QYVulkanRendererBindPipeline(renderer, current->pipeline);
    const VkCommandBuffer commands = QYVulkanCommandEncoderGetCommandBuffer(encoderOf(renderer));
    // The stencil reference is dynamic only when a face has stencil enabled, because the dynamic
    // state count is then 3. Each enabled face gets the reference from its own mode record, for
    // example 1 for mode 2.
    if (current->front.enabled)
        vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_BIT, current->front.state.reference);
    if (current->back.enabled)
        vkCmdSetStencilReference(commands, VK_STENCIL_FACE_BACK_BIT, current->back.state.reference);
    return true;
}

// Fails, with a report of VK_ERROR_INITIALIZATION_FAILED, when there are fewer than two stages, no
// layout, no pass configuration or no device. A failure at any point leaves the variant untouched,
// so its pass key stays as it was.
bool QYVulkanPipelineStateCreateVariant(QYVulkanPipelineState* state, QYVulkanPipelineVariant* variant,
                                        QYVulkanRenderer* renderer, QYVulkanShader* shader,
                                        QYVulkanVertexBuffer* vertexBuffer) {
    QYVkShaderStages* stages = QYVulkanShaderGetStages(shader);
    QYVulkanPipelineLayout* layout = QYVulkanShaderGetPipelineLayout(shader);
    if (stages == nullptr || stages->stageCount < 2 || layout == nullptr ||
        layout->layout == VK_NULL_HANDLE || renderer->passConfiguration == nullptr ||
        state->device == nullptr) {
        reportPipelineFailure(VK_ERROR_INITIALIZATION_FAILED);
        return false;
    }
    const uint8_t* key = renderer->pass.key;

    // Vertex input, in location order. A program input without a stream of its name cannot be fed:
    // Vulkan has no all-zero attribute, so no pipeline is made and the draw is skipped.
    std::vector<VertexInput> inputs;
    // Sorting by location makes the attribute list independent of the order in which the shader
    // enumerates its parameters.
    QYShaderForEachParameter(&shader->base, collectVertexInput, &inputs);
    std::sort(inputs.begin(), inputs.end(),
              [](const VertexInput& a, const VertexInput& b) { return a.location < b.location; });
    std::vector<VkVertexInputAttributeDescription> attributes;
    bool fed = true;
    for (const VertexInput& input : inputs) {
        // A missing stream does not stop the loop, so every missing name is reported before the
        // final failure.
        QYVertexStream* stream = QYVertexBufferFindStream(&vertexBuffer->base, input.name);
        if (stream == nullptr) {
            QYReport(QYReportLevelError, 4880, 0, "Missing vertex stream for attribute '%s'",
                     KZStringGetCStringPtr(input.name));
            fed = false;
            continue;
        }
        VkVertexInputAttributeDescription attribute{};
        attribute.location = input.location;
        attribute.binding = 0;
        attribute.format = QYVulkanVertexFormatToVkFormat(stream->format);
        attribute.offset = stream->vertexOffset;
        if (attribute.format == VK_FORMAT_UNDEFINED) fed = false; // reported (E4871)
        attributes.push_back(attribute);
    }
    if (!fed) return false;
    // A single per-vertex binding 0 with the vertex buffer's stride. Every attribute is an offset
    // into that one interleaved stream.
    VkVertexInputBindingDescription binding{};
    binding.binding = 0;
    binding.stride = vertexBuffer->vertexStride;
    binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = 1;
    vertexInput.pVertexBindingDescriptions = &binding;
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.empty() ? nullptr : attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = static_cast<VkPrimitiveTopology>(state->topology);

    // One viewport and one scissor, with no data here: both are always dynamic states and are set
    // at draw time.
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    const QYVulkanStencilRecord front = QYVulkanStencilModeRecord(key[QYVulkanKeyStencilFront]);
    const QYVulkanStencilRecord back = QYVulkanStencilModeRecord(key[QYVulkanKeyStencilBack]);
    // The stencil reference must stay last, because a count of 2 drops exactly that entry.
    VkDynamicState dynamics[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                  VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = front.enabled || back.enabled ? 3 : 2;
    dynamic.pDynamicStates = dynamics;

    const VkPhysicalDeviceFeatures& features = state->device->features;
    QYShaderDepthBias bias{};
    QYShaderGetDepthBias(&bias, &shader->base);
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // Depth clamp is enabled only for clip mode 2, and only when the device supports the feature.
    // Otherwise fragments are clipped as usual.
    raster.depthClampEnable = key[QYVulkanKeyDepthClipMode] == 2 && features.depthClamp ? VK_TRUE : VK_FALSE;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = QYVulkanCullMode(key[QYVulkanKeyCullMode]);
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    // Depth bias is enabled only if either factor is nonzero. The clamp is forced to 0 when the
    // device lacks depthBiasClamp, as Vulkan requires in that case.
    if (bias.constantFactor != 0.0f || bias.slopeFactor != 0.0f) {
        raster.depthBiasEnable = VK_TRUE;
        raster.depthBiasConstantFactor = bias.constantFactor;
        raster.depthBiasClamp = features.depthBiasClamp ? bias.clamp : 0.0f;
        raster.depthBiasSlopeFactor = bias.slopeFactor;
    }

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // The key byte holds the VkSampleCountFlagBits value itself, such as 4 for four samples. A
    // value of 0 means a single sample.
    multisample.rasterizationSamples = key[QYVulkanKeySampleCount] != 0
                                           ? static_cast<VkSampleCountFlagBits>(key[QYVulkanKeySampleCount])
                                           : VK_SAMPLE_COUNT_1_BIT;

    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Depth mode 2 tests only, 3 tests and writes, and any other value does neither. When testing
    // is off, the compare operation is always.
    const uint32_t depthMode = key[QYVulkanKeyDepthMode];
    depthStencil.depthTestEnable = depthMode == 2 || depthMode == 3 ? VK_TRUE : VK_FALSE;
    depthStencil.depthWriteEnable = depthMode == 3 ? VK_TRUE : VK_FALSE;
    depthStencil.depthCompareOp = depthStencil.depthTestEnable
                                      ? QYVulkanCompareFunctionToVkCompareOp(key[QYVulkanKeyDepthCompare])
                                      : VK_COMPARE_OP_ALWAYS;
    depthStencil.stencilTestEnable = front.enabled || back.enabled ? VK_TRUE : VK_FALSE;
    depthStencil.front = front.state;
    depthStencil.back = back.state;
    depthStencil.maxDepthBounds = 1.0f;

    const VkPipelineColorBlendAttachmentState attachment = QYVulkanBlendAttachment(
        QYShaderGetBlendState(&shader->base), QYShaderGetColorWriteMask(&shader->base));
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = 1;
    blend.pAttachments = &attachment;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    // Exactly the first two stages are used, which the stageCount check above guarantees exist.
    info.stageCount = 2;
    info.pStages = stages->stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = layout->layout;
    info.renderPass = renderer->passConfiguration->renderPass;
    info.subpass = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result =
        vkCreateGraphicsPipelines(state->device->device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS) {
        reportPipelineFailure(result);
        return false;
    }
    // The keys are read again from the renderer, so a later Bind with the same renderer keys finds
    // this variant through its lookup.
    variant->pipeline = pipeline;
    variant->passKey = QYVulkanRendererPassKey(renderer);
    variant->stateKey = QYVulkanRendererStateKey(renderer);
    variant->front = front;
    variant->back = back;
    return true;
}
