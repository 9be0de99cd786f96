// The Vulkan vertex buffer: the platform vertex buffer's streams interleaved into one VkBuffer of
// one vertex stride, written directly when host-visible or copied through a staging buffer on the
// device's blit encoder, optionally double-buffered and uploaded on the device's task pool.
#pragma once

#include "platform/graphics/QYVertexBuffer.h"

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYVkBuffer;
struct QYVulkanRenderer;

struct QYVulkanVertexBuffer {
    QYVertexBuffer base;
    QYVkBuffer* bufferA; // drawn; retained
    QYVkBuffer* bufferB; // filled while A is drawn (double-buffered); retained
    uint64_t totalSize;
    uint64_t layoutHash;  // QYVertexLayoutHash of the last layout
    uint32_t vertexCount; // as of the last commit
    uint32_t vertexStride;
    uint8_t swapPending;
};

// "QYVulkanVertexBuffer", on QYVertexBuffer.
KZClass* QYVulkanVertexBufferClass();
QYVulkanVertexBuffer* QYVulkanVertexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags);
// The graphics-resource commit: the commit stamp after it.
uint64_t QYVulkanVertexBufferCommit(QYVulkanVertexBuffer* buffer);
// Callers hold the GPU lock for these two.
void QYVulkanVertexBufferUpload(QYVulkanVertexBuffer* buffer, uint32_t streamMask);
void QYVulkanVertexBufferWrite(QYVulkanVertexBuffer* buffer, uint32_t streamMask, QYVkBuffer* target);
// Binds buffer A on the renderer's render encoder unless it is the pass's last bound vertex
// buffer; false (nothing recorded) when there is no buffer A to bind.
bool QYVulkanVertexBufferBind(QYVulkanVertexBuffer* buffer, QYVulkanRenderer* renderer);
