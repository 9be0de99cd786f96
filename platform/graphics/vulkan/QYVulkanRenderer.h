// The Vulkan renderer: records one frame at a time into one of two render encoders, begins and
// ends passes on Vulkan render targets, keeps the pipeline key of the current pass, hands out
// per-draw constant memory and descriptor sets, submits behind the device's uploads and presents.
#pragma once

#include "platform/graphics/QYRenderer.h"

#include <volk.h>

#include <cstdint>

struct KZClass;
struct KZMutex;
struct QYGraphicsDevice;
struct QYResidencyToken;
struct QYVkDevice;
struct QYVkImageView;
struct QYVkRenderPass;
struct QYVkSampler;
struct QYVkSwapchain;
struct QYVulkanRenderCommandEncoder;
struct QYVulkanRenderTarget;

constexpr uint32_t QYVulkanRendererEncoderCount = 2;
constexpr uint32_t QYVulkanMaxSubmeshes = 64;
constexpr uint32_t QYVulkanMaxDescriptorSets = 2;
constexpr uint32_t QYVulkanMaxUniformBlocks = 8;    // per stage
constexpr uint32_t QYVulkanMaxShaderResources = 16; // sampled images, and samplers
// Every block of both stages, every sampled image and every sampler of one shader.
constexpr uint32_t QYVulkanMaxDescriptorWrites =
    2 * QYVulkanMaxUniformBlocks + 2 * QYVulkanMaxShaderResources;

// A uniform block of a shader stage as reflection found it.
struct QYVulkanUniformBlockEntry {
    uint32_t binding;
    uint32_t reflection; // the reflected field kept with the block
    uint32_t set;
    uint32_t size;
    uint32_t paddedSize; // size rounded up to 256
};

struct QYVulkanResourceEntry {
    uint32_t binding;
    uint32_t reflection;
    uint32_t set;
};

// What a shader's reflection found: its uniform blocks per stage, sampled images and samplers.
struct QYVulkanShaderLayout {
    QYVulkanUniformBlockEntry vertexBlocks[QYVulkanMaxUniformBlocks];
    QYVulkanUniformBlockEntry fragmentBlocks[QYVulkanMaxUniformBlocks];
    QYVulkanResourceEntry images[QYVulkanMaxShaderResources];
    QYVulkanResourceEntry samplers[QYVulkanMaxShaderResources];
    uint8_t vertexBlockCount;
    uint8_t fragmentBlockCount;
    uint8_t imageCount;
    uint8_t samplerCount;
};

// The descriptor set layouts and pipeline layout of a shader; the shader owns it, the renderer
// only reads it while the shader draws.
struct QYVulkanPipelineLayout {
    KZObject header;
    QYVkDevice* device; // retained
    VkPipelineLayout layout;
    VkDescriptorSetLayout setLayouts[QYVulkanMaxDescriptorSets];
    uint32_t setLayoutCount;
    uint8_t counts[8]; // reserved, vertex blocks, reserved, fragment blocks (twice), images, fragment blocks
                       // + images, samplers
};

// Where a resource parameter's image, and its sampler when it has one, are bound.
struct QYVulkanResourceBinding {
    uint32_t binding;
    uint32_t set;
    uint32_t samplerBinding;
    uint32_t samplerSet;
    uint8_t hasSampler;
};

// Bytes of the pipeline key of a pass, in this order.
enum : uint32_t {
    QYVulkanKeyColorFormat, // low byte of the VkFormat
    QYVulkanKeySampleCount,
    QYVulkanKeyCullMode,
    QYVulkanKeyDepthClipMode,
    QYVulkanKeyDepthFormat, // low byte of the VkFormat
    QYVulkanKeyDepthMode,
    QYVulkanKeyDepthCompare,
    QYVulkanKeyStencilFront,
    QYVulkanKeyStencilBack,
    QYVulkanKeySize = 12, // three zero bytes follow
};

struct QYVulkanSubmesh {
    uint32_t primitiveType;
    uint32_t first;
    uint32_t count;
};

// Cleared at every beginPass.
struct QYVulkanPassState {
    void* lastMesh;
    void* lastPipelineVariant;
    void* lastVertexBuffer;
    void* lastIndexBuffer;
    uint8_t key[QYVulkanKeySize];
    uint32_t submeshCount;
    uint32_t vertexCount;
    uint32_t indexCount;
    QYVulkanSubmesh submeshes[QYVulkanMaxSubmeshes];
};

// The constant memory of one uniform block for the current draw.
struct QYVulkanConstantSlot {
    const QYVulkanUniformBlockEntry* block;
    uint32_t size;
    VkDescriptorBufferInfo bufferInfo;
    uint8_t* pointer; // CPU address of the block's bytes in the mapped constant buffer
};

// Cleared at every beginFrame.
struct QYVulkanFrameState {
    QYVulkanPipelineLayout* pipelineLayout; // not retained: its shader keeps it while drawing
    VkPipeline pipeline;
    VkDescriptorSet sets[QYVulkanMaxDescriptorSets];
    uint32_t setCount;
    VkDescriptorPool pool;
    uint32_t poolIndex;
    VkWriteDescriptorSet writes[QYVulkanMaxDescriptorWrites];
    VkDescriptorImageInfo imageInfos[QYVulkanMaxDescriptorWrites];
    uint32_t writeCount;
    uint32_t expectedWriteCount;
    VkBuffer constantBuffer;
    uint32_t constantBufferIndex;
    uint32_t constantBytesUsed;
    uint8_t* constantPointer;
    uint64_t constantOffset;
    QYVulkanConstantSlot constants[QYVulkanMaxDescriptorSets][QYVulkanMaxUniformBlocks];
};

struct QYVulkanRenderer {
    QYRenderer base;
    VkQueue presentQueue;
    VkQueue transferQueue;                                                      // texture read-back
    QYVulkanRenderCommandEncoder* renderEncoders[QYVulkanRendererEncoderCount]; // retained
    QYVulkanRenderCommandEncoder* currentEncoder;
    QYResidencyToken* frameToken;
    QYVulkanRenderTarget* frameTarget; // retained
    QYVkSwapchain* frameSwapchain;     // retained; none for offscreen frames
    KZMutex* frameLock;                // held from beginFrame to endFrame
    uint32_t inFrame;
    QYVulkanRenderTarget* passTarget;  // retained
    QYVkRenderPass* passConfiguration; // retained
    uint32_t inPass;
    QYVulkanRenderCommandEncoder* submittedEncoder;
    QYResidencyToken* submittedToken;
    KZMutex* submitLock; // submission, presentation and the two fields above
    QYVulkanPassState pass;
    QYVulkanFrameState frame;
};

// "QYVulkanRenderer" on QYRenderer, with all fourteen renderer slots.
KZClass* QYVulkanRendererClass();
// The renderer (on KZAlloc of the class) or none, the half-built object released.
QYVulkanRenderer* QYVulkanRendererInit(void* renderer, QYGraphicsDevice* device, uint32_t flags);
// The device's renderer factory: a new renderer, or none.
void* QYVulkanGraphicsDeviceNewRenderer(QYGraphicsDevice* device, uint32_t flags);

// The Vulkan viewport and scissor of a rectangle in target pixels (origin at the bottom left) on a
// target of the given pixel size: scaled to the swap-chain extent when there is one, with the
// origin moved to the top and a negative height. A disabled scissor covers the extent (else the
// target); an enabled one is cut at the top and left edges, which Vulkan requires.
VkViewport QYVulkanRendererMakeViewport(const float rectangle[4], float width, float height,
                                        const VkExtent2D* swapchainExtent);
VkRect2D QYVulkanRendererMakeScissor(bool enabled, const float rectangle[4], float width, float height,
                                     const VkExtent2D* swapchainExtent);

// Binds the pipeline unless it is the one bound already.
void QYVulkanRendererBindPipeline(QYVulkanRenderer* renderer, VkPipeline pipeline);
void QYVulkanRendererSetPipelineLayout(QYVulkanRenderer* renderer, QYVulkanPipelineLayout* layout);
// One set per set layout of the current pipeline layout, then the uniform blocks of both stages.
// False when no sets could be had (E4872).
bool QYVulkanRendererAllocateDescriptorSets(QYVulkanRenderer* renderer, const QYVulkanShaderLayout* layout);
void QYVulkanRendererWriteUniformBlocks(QYVulkanRenderer* renderer, const QYVulkanUniformBlockEntry* blocks,
                                        uint32_t count);
void QYVulkanRendererWriteImageSampler(QYVulkanRenderer* renderer, const QYVulkanResourceBinding* binding,
                                       QYVkImageView* view, QYVkSampler* sampler);
// Writes the pending descriptors (W4873 when their count is not the expected one) and binds the sets;
// answers false when fewer were written than the layout expects, and the draw must then be left out.
bool QYVulkanRendererUpdateDescriptorSets(QYVulkanRenderer* renderer);
// The CPU address of a constant at offset inside the block of (set, binding) for this draw; none
// when no block is there or the size does not fit in it.
void* QYVulkanRendererConstantPointer(QYVulkanRenderer* renderer, uint32_t set, uint32_t binding,
                                      uint32_t offset, uint32_t size);
// Moves to the next constant buffer when size more bytes do not fit; answers the used bytes.
uint32_t QYVulkanRendererReserveConstants(QYVulkanRenderer* renderer, uint32_t size);
