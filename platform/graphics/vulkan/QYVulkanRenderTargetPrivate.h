// What the Vulkan render target's own files share: the swap chain and image builds, the slices,
// the render-pass configurations and the attachment formats. Callers hold the target's GPU lock.
#pragma once

#include <volk.h>

#include <cstdint>

struct QYVkDevice;
struct QYVkRenderPass;
struct QYVkSwapchain;
struct QYVulkanRenderTarget;
struct QYVulkanRenderTargetFrame;

QYVkDevice* QYVulkanRenderTargetGetVkDevice(QYVulkanRenderTarget* target);
// A zeroed slice record for the index, unless it exists.
void QYVulkanRenderTargetMakeSlice(QYVulkanRenderTarget* target, uint32_t index);
// Every image, view, framebuffer and configuration; the swap chain stays.
void QYVulkanRenderTargetReleaseImages(QYVulkanRenderTarget* target);
// The swap chain with the old one as predecessor, then the images and views of every slice. A
// failure that leaves no usable swap chain leaves none at all.
void QYVulkanRenderTargetCreateSwapchain(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame,
                                         QYVkSwapchain* old);
// The images of the target and the views of every slice.
void QYVulkanRenderTargetBuildImages(QYVulkanRenderTarget* target, const QYVulkanRenderTargetFrame* frame);
// A new configuration (+1, kept by the caller's cache) with its framebuffer; none on failure.
QYVkRenderPass* QYVulkanRenderTargetCreateConfiguration(QYVulkanRenderTarget* target, uint32_t slice,
                                                        uint32_t imageIndex, uint32_t flags);
// The first candidate of an attachment code whose linear or optimal tiling has the feature;
// VK_FORMAT_UNDEFINED when none has (or the code is unknown).
VkFormat QYVulkanRenderTargetChooseFormat(QYVkDevice* device, uint32_t code);
// The candidates of a code in order; answers how many.
uint32_t QYVulkanAttachmentCandidates(uint32_t code, const VkFormat** outCandidates);
bool QYVulkanFormatHasDepth(uint32_t format);
bool QYVulkanFormatHasStencil(uint32_t format);
