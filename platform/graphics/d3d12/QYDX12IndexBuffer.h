// The Direct3D 12 index buffer: the platform index buffer kept in one of two Direct3D buffers (so a
// buffer rewritten every frame alternates while the GPU reads the other), in upload or read-back
// memory written through a mapping, or in default memory filled by a blit. Bound and drawn for the
// renderer.
#pragma once

#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;
struct QYDX12Renderer;

struct QYDX12IndexBuffer {
    QYIndexBuffer base;
    uint8_t swapPending; // the next commit switches slots
    QYDX12IndexBufferSlot slots[2];
    uint32_t currentSlot;
    uint16_t indexFormat; // the format code: 17 for 16-bit indexes, 19 for 32-bit ones
    uint16_t bytesPerIndex;
    uint32_t indexCount; // as of the last commit
};

// "QYDX12IndexBuffer": sealed, on QYIndexBuffer; finalize discards the GPU copies.
KZClass* QYDX12IndexBufferClass();
// The base index buffer init.
QYDX12IndexBuffer* QYDX12IndexBufferInit(void* buffer, QYDX12GraphicsDevice* device, uint32_t flags);

// The resource interface's commit, also run before each draw: answers the commit stamp.
uint64_t QYDX12IndexBufferCommit(QYDX12IndexBuffer* buffer);
// Nothing when it is the renderer's current index buffer; otherwise it becomes current and the
// renderer's encoder binds the current slot.
void QYDX12IndexBufferBind(QYDX12IndexBuffer* buffer, QYDX12Renderer* renderer);
// Draws count indexes from first (count 0: the renderer's index count); nothing is recorded when
// the range passes the committed index count.
void QYDX12IndexBufferDraw(QYDX12IndexBuffer* buffer, QYDX12Renderer* renderer, uint32_t primitiveType,
                           uint32_t first, uint32_t count);
