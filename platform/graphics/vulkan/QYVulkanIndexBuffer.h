// The Vulkan index buffer: the platform index buffer's data in one VkBuffer, written directly when
// host-visible or copied through a staging buffer on the device's blit encoder, optionally
// double-buffered and uploaded on the device's task pool.
#pragma once

#include "platform/graphics/QYIndexBuffer.h"

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYVkBuffer;
struct QYVulkanRenderer;

struct QYVulkanIndexBuffer {
    QYIndexBuffer base;
    QYVkBuffer* bufferA;  // drawn; retained
    QYVkBuffer* bufferB;  // filled while A is drawn (double-buffered); retained
    uint32_t indexFormat; // as of the last commit; bits 16 and up: bytes per index
    uint32_t indexCount;
    uint8_t swapPending;
};

// "QYVulkanIndexBuffer", on QYIndexBuffer.
KZClass* QYVulkanIndexBufferClass();
QYVulkanIndexBuffer* QYVulkanIndexBufferInit(void* buffer, QYGraphicsDevice* device, uint32_t flags);
// The graphics-resource commit: the commit stamp after it.
uint64_t QYVulkanIndexBufferCommit(QYVulkanIndexBuffer* buffer);
// Callers hold the GPU lock for these two.
void QYVulkanIndexBufferUpload(QYVulkanIndexBuffer* buffer);
void QYVulkanIndexBufferWrite(QYVulkanIndexBuffer* buffer, QYVkBuffer* target);
// Binds buffer A on the renderer's render encoder unless it is the pass's last bound index
// buffer; false (nothing recorded) when there is no buffer A to bind.
bool QYVulkanIndexBufferBind(QYVulkanIndexBuffer* buffer, QYVulkanRenderer* renderer);
// Whether the encoder binds 16-bit indices for an index format word (low 16 bits 0x11).
bool QYVulkanIndexFormatIs16Bit(uint32_t indexFormat);
