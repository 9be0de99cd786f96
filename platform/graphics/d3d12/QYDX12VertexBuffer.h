// The Direct3D 12 vertex buffer: the platform vertex buffer's streams interleaved into one of two
// Direct3D buffers (upload or read-back memory written through a mapping, or default memory
// filled by a blit), with the layout hash that pipeline states are keyed by.
#pragma once

#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/d3d12/QYDX12CommandEncoder.h"

#include <cstdint>

struct KZClass;
struct QYDX12GraphicsDevice;
struct QYDX12Renderer;

struct QYDX12VertexBuffer {
    QYVertexBuffer base;
    uint8_t swapPending; // the next commit switches slots
    QYDX12VertexBufferSlot slots[2];
    uint32_t currentSlot;
    uint64_t byteSize;    // the interleaved bytes of every stream
    uint64_t layoutHash;  // QYVertexLayoutHash of the last layout
    uint32_t vertexCount; // as of the last commit
    uint32_t stride;      // bytes of one interleaved vertex
};

// "QYDX12VertexBuffer": sealed, on QYVertexBuffer; finalize discards the GPU copies.
KZClass* QYDX12VertexBufferClass();
// The base vertex buffer init.
QYDX12VertexBuffer* QYDX12VertexBufferInit(void* buffer, QYDX12GraphicsDevice* device, uint32_t flags);

// The resource interface's commit, also run before each draw: answers the commit stamp.
uint64_t QYDX12VertexBufferCommit(QYDX12VertexBuffer* buffer);
// Nothing when it is the renderer's current vertex buffer; otherwise it becomes current and the
// renderer's encoder binds the current slot.
void QYDX12VertexBufferBind(QYDX12VertexBuffer* buffer, QYDX12Renderer* renderer);
// Draws count vertices from first (count 0: the renderer's vertex count); nothing is recorded
// when the range passes the renderer's vertex count.
void QYDX12VertexBufferDraw(QYDX12VertexBuffer* buffer, QYDX12Renderer* renderer, uint32_t primitiveType,
                            uint32_t first, uint32_t count);
// The first stream whose semantic name ("TEXCOORD1": the semantic in the top byte of its format
// word, then its index) equals the name, or none.
QYVertexStream* QYDX12VertexBufferFindStream(QYDX12VertexBuffer* buffer, const char* name);
