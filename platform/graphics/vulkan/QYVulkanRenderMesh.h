// The Vulkan render mesh and its render instance: a draw commits the mesh's shader and buffers,
// binds the pipeline state, buffers and descriptor sets of the draw, and issues one draw per
// submesh. Within a pass a mesh drawn again binds nothing more.
#pragma once

#include "platform/graphics/QYRenderMesh.h"

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYIndexBuffer;
struct QYShader;
struct QYVertexBuffer;
struct QYVulkanIndexBuffer;
struct QYVulkanPipelineState;
struct QYVulkanRenderer;
struct QYVulkanShader;
struct QYVulkanVertexBuffer;

struct QYVulkanRenderMesh {
    QYRenderMesh base;
    uint64_t passStamp;                   // of its last use
    uint8_t valid;                        // the submeshes fit the buffers
    QYVulkanPipelineState* pipelineState; // retained; none before the first draw
};

struct QYVulkanInstanceMesh {
    QYRenderMeshInstance base;
};

// "QYVulkanRenderMesh" on QYRenderMesh (is-resident, discard, evict; QYNewRenderInstance);
// "QYVulkanInstanceMesh" on QYRenderMeshInstance (render-instance slot 0, the draw).
KZClass* QYVulkanRenderMeshClass();
KZClass* QYVulkanInstanceMeshClass();

QYVulkanRenderMesh* QYVulkanRenderMeshInit(void* mesh, QYGraphicsDevice* device, uint32_t primitiveType,
                                           QYVertexBuffer* vertexBuffer, QYIndexBuffer* indexBuffer,
                                           QYShader* shader);
// The device's render-mesh factory.
void* QYVulkanGraphicsDeviceNewRenderMesh(QYGraphicsDevice* device, uint32_t primitiveType,
                                          void* vertexBuffer, void* indexBuffer, void* shader);

// Commits and binds what the mesh draws with; false (E4870 for a prototype) when it cannot be
// drawn: invalid submeshes, no pipeline, or a buffer without a GPU copy. Nothing is then recorded.
bool QYVulkanRenderMeshPrepare(QYVulkanRenderMesh* mesh, QYVulkanRenderer* renderer);
// One draw for each submesh of the renderer's copied records whose bit is set; a submesh whose
// topology differs from the mesh's pipeline state draws with the state of its own topology.
void QYVulkanRenderMeshDrawSubmeshes(QYVulkanRenderMesh* mesh, QYVulkanRenderer* renderer, uint64_t mask);
// The render-instance draw: prepare, descriptor sets, the shader instance's values, submeshes.
void QYVulkanInstanceMeshDraw(void* instance, void* renderer);
// The shader's pipeline layout, the state's variant, the vertex buffer, the index buffer (if any).
bool QYVulkanRenderMeshBind(QYVulkanRenderer* renderer, QYVulkanPipelineState* state,
                            QYVulkanVertexBuffer* vertexBuffer, QYVulkanIndexBuffer* indexBuffer,
                            QYVulkanShader* shader);
