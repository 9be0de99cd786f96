// The Vulkan texture: a platform texture with its Vulkan images (A is sampled, B takes
// double-buffered uploads), their views, the sampler shared through the device's cache and the
// staging buffer its CPU pixels go up through; also the image a render target draws into, and
// the copy of an RGBA8 image back into CPU memory.
#pragma once

#include "platform/graphics/QYTexture.h"

#include <volk.h>

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYVkBuffer;
struct QYVkImage;
struct QYVkImageView;
struct QYVkSampler;
struct QYVulkanCommandEncoder;
struct QYVulkanMemoryAllocation;

// The last-used serial of a render target's texture: above every frame's, so eviction never takes it.
constexpr uint64_t QYVulkanTextureRenderTargetSerial = UINT64_MAX - 1;

struct QYVulkanTexture {
    QYTexture base;
    QYVkImage* imageA; // sampled by draws
    QYVkImageView* viewA;
    QYVkImage* imageB; // the second image of double-buffered asynchronous uploads
    QYVkImageView* viewB;
    QYVkSampler* sampler; // shared through the device's sampler cache
    QYVkBuffer* stagingBuffer;
    uint8_t recreateImage;
    uint8_t uploadPending;
    uint8_t samplerChanged;
    uint8_t swapPending;
    uint8_t ownedByRenderTarget;
};

// "QYVulkanTexture", on QYTexture; its resource interface answers is-resident, commit, discard
// and evict.
KZClass* QYVulkanTextureClass();
// QYTextureInit, then a write lock and unlock so that the first commit builds everything.
QYVulkanTexture* QYVulkanTextureInit(void* texture, QYGraphicsDevice* device, uint32_t flags);

// The resource slots; each takes a QYVulkanTexture.
uint64_t QYVulkanTextureCommit(QYGraphicsResource* texture);
bool QYVulkanTextureIsResident(QYGraphicsResource* texture);
void QYVulkanTextureEvict(QYGraphicsResource* texture);

// The steps of a commit, called with the GPU lock held.
void QYVulkanTextureCreateImage(QYVulkanTexture* texture);
// Kind 1 gets a 2D view, kind 2 a cube view, others none; aspect 0 is colour.
void QYVulkanTextureCreateView(QYVulkanTexture* texture, uint32_t aspect);
void QYVulkanTextureChooseSampler(QYVulkanTexture* texture);
void QYVulkanTextureUpload(QYVulkanTexture* texture);
// Writes the stored levels from the first one on, without gaps, into the allocation's memory.
void QYVulkanTextureCopyLevels(QYVulkanTexture* texture, QYVulkanMemoryAllocation* allocation,
                               uint32_t firstLevel);
// The sampler mode key a texture's sampler is chosen by: without extra levels, base level only.
uint32_t QYVulkanTextureSamplerKey(QYVulkanTexture* texture);

// Makes the image a render target draws into this texture's image A, pinned with the render
// target serial. An image still in the undefined layout is moved to shader-read-only on the
// encoder (the renderer's current one), or on the device's blit encoder when there is none.
void QYVulkanTextureAdoptImage(QYVulkanTexture* texture, QYVulkanCommandEncoder* encoder, QYVkImage* image,
                               uint32_t aspect);

// What binding a texture needs, read under its GPU lock by the caller: none without an image.
QYVkImage* QYVulkanTextureGetImage(QYVulkanTexture* texture);
QYVkImageView* QYVulkanTextureGetImageView(QYVulkanTexture* texture);
QYVkSampler* QYVulkanTextureGetSampler(QYVulkanTexture* texture);
// Image A's current layout; UNDEFINED without one.
VkImageLayout QYVulkanTextureGetImageLayout(QYVulkanTexture* texture);

// Copies image A's level 0 (R8G8B8A8_UNORM only, W4925 otherwise) back into the texture's CPU
// storage through a submission on the transfer queue (queue 0 of the device's transfer family,
// which the renderer holds), and zeroes every stored mip level. Answers whether it was copied.
bool QYVulkanTextureReadback(QYTexture* texture, VkQueue transferQueue);
