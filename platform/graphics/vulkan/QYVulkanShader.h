// The Vulkan shader: the two SPIR-V programs of a platform shader as shader modules, their
// reflection into named parameters (vertex inputs, uniform block members, images with their
// samplers), and the descriptor set and pipeline layouts that pipeline states and the renderer use.
#pragma once

#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderParameter.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"

#include <volk.h>

#include <cstddef>
#include <cstdint>

struct KZArray;
struct KZClass;
struct KZString;
struct QYGraphicsDevice;
struct QYRenderer;
struct QYVkDevice;
struct QYVkShaderStages;
struct QYVulkanReflectedType;

// Parameter functions: the stage whose program declares it.
enum : uint32_t {
    QYVulkanShaderFunctionNone = 0,
    QYVulkanShaderFunctionVertex = 1,
    QYVulkanShaderFunctionFragment = 2,
};

// A kind the base leaves to the back ends: an input of the vertex stage.
constexpr uint32_t QYShaderParameterVertexInput = 1;

// Uniform blocks take constant memory in steps of this many bytes per draw.
constexpr uint32_t QYVulkanUniformBlockAlignment = 256;

// The encoding of a sampled image's parameter.
constexpr KZEncoding QYVulkanShaderResourceEncoding = 0x3000001;

struct QYVulkanShaderParameter;
struct QYVulkanRenderer;

// Writes count values of elementSize bytes into the parameter's place in this draw's constants.
typedef void (*QYVulkanConstantWriter)(QYVulkanShaderParameter* parameter, QYVulkanRenderer* renderer,
                                       const void* bytes, uint32_t elementSize, uint32_t count);

struct QYVulkanShaderParameter {
    QYShaderParameter base;
    uint32_t function; // QYVulkanShaderFunction...
    uint32_t binding;  // of the uniform block for constants, of the image for resources
    uint32_t set;
    uint32_t reserved;
    uint32_t typeFlags; // the reflection's type flags and field
    uint32_t typeField;
    // Constants.
    QYVulkanConstantWriter writer;
    uint32_t offset; // of the member from the start of its block
    uint32_t paddedSize;
    uint32_t arrayCount; // 1 when not an array
    uint32_t arrayStride;
    uint8_t isStruct;
    // Resources.
    uint32_t samplerBinding;
    uint32_t samplerSet;
    uint8_t hasSampler;
    // Vertex inputs.
    uint8_t format; // a VkFormat of R32_UINT..R32G32B32A32_SFLOAT, else 0
    uint32_t location;
};

struct QYVulkanShader {
    QYShader base;
    QYVkShaderStages* stages;               // retained
    QYVulkanPipelineLayout* pipelineLayout; // retained
    KZArray* pipelineStates;                // mutable; the pipeline states of the current build
    QYVulkanShaderLayout layout;
};

// "QYVulkanShader" on QYShader (commit slot, QYNewShaderParameter); "QYVulkanShaderParameter" on
// QYShaderParameter; "QYVulkanPipelineLayout" on KZObject.
KZClass* QYVulkanShaderClass();
KZClass* QYVulkanShaderParameterClass();
KZClass* QYVulkanPipelineLayoutClass();

// The base init and a new pipeline layout; none (the object released) without a Vulkan device.
QYVulkanShader* QYVulkanShaderInit(void* shader, QYGraphicsDevice* device);
// The device's shader factory: a new shader, or none.
void* QYVulkanGraphicsDeviceNewShader(QYGraphicsDevice* device);

// The graphics-resource commit: builds modules, reflection and layout when the programs changed;
// answers the commit stamp, which is the shader's build stamp. A variant commits its root.
uint64_t QYVulkanShaderCommit(QYGraphicsResource* shader);
// Reflects one program (stage 1 vertex, 2 fragment) into parameters and the layout record.
void QYVulkanShaderReflect(QYVulkanShader* shader, const void* bytes, size_t length, uint32_t stage);
// The root's parameter of the name, made through QYNewShaderParameter when it has none; borrowed.
QYVulkanShaderParameter* QYVulkanShaderGetParameter(QYVulkanShader* shader, KZString* name);

// Always the root's fields.
const QYVulkanShaderLayout* QYVulkanShaderGetLayout(QYVulkanShader* shader);
QYVulkanPipelineLayout* QYVulkanShaderGetPipelineLayout(QYVulkanShader* shader);
QYVkShaderStages* QYVulkanShaderGetStages(QYVulkanShader* shader);
KZArray* QYVulkanShaderGetPipelineStates(QYVulkanShader* shader);

// A module from a program's bytes; a program that is not whole 32-bit words starting with the
// SPIR-V magic number is refused with VK_ERROR_INITIALIZATION_FAILED before Vulkan sees it.
VkResult QYVulkanShaderCreateModule(KZString* program, QYVkDevice* device, VkShaderModule* module);

// The parameter encoding of a reflected type; anything but scalars, vectors and float 3 × 3 and
// 4 × 4 matrices reports E4982 and answers 0.
KZEncoding QYVulkanShaderTypeEncoding(const QYVulkanReflectedType* type);

// Set layout 0 holds the vertex blocks (empty when there are none), set layout 1 the fragment
// blocks, images and samplers when there are any; then the pipeline layout. False after a report
// (E4881-E4883), the handles made so far kept.
bool QYVulkanPipelineLayoutBuild(QYVulkanPipelineLayout* layout, const QYVulkanShaderLayout* shaderLayout);
void QYVulkanPipelineLayoutRelease(QYVulkanPipelineLayout* layout);
const VkDescriptorSetLayout* QYVulkanPipelineLayoutGetSetLayouts(QYVulkanPipelineLayout* layout,
                                                                 uint32_t* count);
VkPipelineLayout QYVulkanPipelineLayoutGetHandle(QYVulkanPipelineLayout* layout);

// The bind-resource slot of a Vulkan parameter: a texture of a fragment-stage resource is
// committed once per frame and its view and sampler written into the draw's descriptors.
void QYVulkanTextureBind(QYShaderParameter* parameter, QYRenderer* renderer, void* texture);
