// The Direct3D 12 render mesh and its render instance: a draw commits the mesh's shader and
// buffers, finds and binds the pipeline state, hands out the draw's constants and descriptors,
// applies the shader instance and issues one draw per selected submesh.
#pragma once

#include "platform/graphics/QYRenderMesh.h"

#include <cstdint>

struct KZClass;
struct QYDX12PipelineState;
struct QYDX12Renderer;
struct QYGraphicsDevice;
struct QYIndexBuffer;
struct QYShader;
struct QYVertexBuffer;

struct QYDX12RenderMesh {
    QYRenderMesh base;
    uint64_t passSeen;                  // the last pass in which the mesh was prepared
    uint8_t submeshesValid;             // the last validation's result
    QYDX12PipelineState* pipelineState; // retained; drawn with last
};

struct QYDX12InstanceMesh {
    QYRenderMeshInstance base;
};

// "QYDX12RenderMesh": sealed, on QYRenderMesh (is-resident, discard, evict; QYNewRenderInstance);
// "QYDX12InstanceMesh" on QYRenderMeshInstance (render-instance slot 0, the draw).
KZClass* QYDX12RenderMeshClass();
KZClass* QYDX12InstanceMeshClass();

QYDX12RenderMesh* QYDX12RenderMeshInit(void* mesh, QYGraphicsDevice* device, uint32_t primitiveType,
                                       QYVertexBuffer* vertexBuffer, QYIndexBuffer* indexBuffer,
                                       QYShader* shader);
// The device's render-mesh factory (+1).
void* QYDX12GraphicsDeviceNewRenderMesh(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                                        void* indexBuffer, void* shader);

// Makes the mesh ready to draw in the renderer's current pass; false (E4460 for a prototype) when
// it cannot be drawn, and nothing is then recorded.
bool QYDX12RenderMeshPrepare(QYDX12RenderMesh* mesh, QYDX12Renderer* renderer);
// One draw per copied submesh whose bit (index mod 64) is set in the mask.
void QYDX12RenderMeshDrawSubmeshes(QYDX12RenderMesh* mesh, QYDX12Renderer* renderer, uint64_t mask);
// The render-instance draw: prepare, begin draw, constant buffers, the shader instance, end draw,
// the submeshes.
void QYDX12InstanceMeshDraw(void* instance, void* renderer);
