// Render meshes and render instances: a mesh joins a vertex buffer, an optional index buffer and a
// shader with its submeshes and bounds, and its shader variants share the root's data; a render
// instance pairs a mesh with the shader instance of one use. Back ends subclass both and draw.
#pragma once

#include "platform/QYGraphicsServices.h"
#include "platform/graphics/QYGraphicsResource.h"

#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;
struct QYIndexBuffer;
struct QYShader;
struct QYShaderInstance;
struct QYVertexBuffer;

// A variant (source set) holds no buffers of its own: it draws its root's buffers, submeshes and
// bounds with its own shader. A mesh without a shader is a prototype that cannot be drawn.
struct QYRenderMesh {
    QYGraphicsResource base;
    QYVertexBuffer* vertexBuffer; // retained; NULL in a variant
    QYIndexBuffer* indexBuffer;   // retained; may be NULL
    QYRenderMesh* source;         // the root mesh, retained; NULL for a root
    QYShader* shader;             // retained
    QYSubmesh firstSubmesh;       // the storage of a single submesh
    QYSubmesh* submeshes;         // &firstSubmesh, or an allocated array of two or more
    uint32_t submeshCount;        // at least 1
    float bounds[6];              // min x, y, z, max x, y, z
};

struct QYRenderMeshInstance {
    KZObject header;
    QYRenderMesh* mesh;               // retained: the mesh, or its variant for the shader
    QYShaderInstance* shaderInstance; // retained
    uint64_t submeshMask;             // bit i mod 64 draws submesh i
};

// "QYRenderMesh": abstract, on QYGraphicsResource; no resource operation of its own. Its finalize
// releases buffers, source and shader and frees an allocated submesh array.
KZClass* QYRenderMeshClass();
// The resource init with flags 0, the buffers and shader retained, one submesh {primitive type, 0,
// 0}, bounds (−1, −1, −1)..(1, 1, 1), then a write lock and unlock for the first update stamp.
QYRenderMesh* QYRenderMeshInit(void* mesh, QYGraphicsDevice* device, uint32_t primitiveType,
                               QYVertexBuffer* vertexBuffer, QYIndexBuffer* indexBuffer, QYShader* shader);

// The first mesh along the source chain drawn with the shader (+1), or else a new variant of the
// root of the same class (+1). A NULL shader reports warning 4012 and answers the mesh (+1).
QYRenderMesh* QYRenderMeshCopyWithShader(QYRenderMesh* mesh, QYShader* shader);
// Not implemented by the platform: warning 1008 and the bounds (−1, −1, −1)..(1, 1, 1).
void QYRenderMeshCaluclateBounds(QYRenderMesh* mesh);

// The mesh's own fields, borrowed; NULL answers NULL, and HasNoShader answers true.
QYVertexBuffer* QYRenderMeshGetVertexBuffer(QYRenderMesh* mesh);
QYIndexBuffer* QYRenderMeshGetIndexBuffer(QYRenderMesh* mesh);
QYShader* QYRenderMeshGetShader(QYRenderMesh* mesh);
bool QYRenderMeshHasNoShader(QYRenderMesh* mesh);

// Read from the root of the source chain.
QYVertexBuffer* QYRenderMeshGetSourceVertexBuffer(QYRenderMesh* mesh);
QYIndexBuffer* QYRenderMeshGetSourceIndexBuffer(QYRenderMesh* mesh);
// The first submesh's type; 4 (triangles) for NULL.
uint32_t QYRenderMeshGetPrimitiveType(QYRenderMesh* mesh);
uint32_t QYRenderMeshGetSubmeshCount(QYRenderMesh* mesh);
// The record at the index, or the first submesh when the index is not below the count; a copy,
// zeros for NULL.
QYSubmesh QYRenderMeshGetSubmesh(QYRenderMesh* mesh, uint32_t index);
// Copies min(count, max) records and answers how many.
uint32_t QYRenderMeshCopySubmeshes(QYRenderMesh* mesh, QYSubmesh* out, uint32_t max);
// NULL answers the empty box: min at the largest float, max at its negative.
void QYRenderMeshGetBounds(float* out, QYRenderMesh* mesh);
// No source vertex buffer, or one of 0 vertices.
bool QYRenderMeshIsEmpty(QYRenderMesh* mesh);

// The callers hold the mesh's write lock. Count 0 keeps one submesh of the first one's type with
// no elements.
void QYRenderMeshSetBounds(QYRenderMesh* mesh, const float* bounds);
void QYRenderMeshSetSubmeshes(QYRenderMesh* mesh, const QYSubmesh* submeshes, uint32_t count);
// Whether every examined submesh lies inside the source index range (or vertex range without an
// index buffer) and that range is not empty; the first one outside reports error 4013.
bool QYRenderMeshValidateSubmeshes(QYRenderMesh* mesh);
// Marks the source chain, the vertex buffer, the index buffer and the mesh used at the serial.
void QYRenderMeshMarkUsed(QYRenderMesh* mesh, uint64_t serial);

// "QYRenderMeshInstance": abstract, on KZObject, with the property "shader" (read-only) over the
// shader instance and render-instance slots 1 to 3; slot 0, the draw, is the back end's.
KZClass* QYRenderMeshInstanceClass();
// With a shader instance: retained, and the mesh's variant for its shader. With a shader: the
// mesh's variant for it and a new instance of it. Otherwise the mesh itself and a new instance of
// its shader. Every submesh is drawn. NULL when the object is NULL.
QYRenderMeshInstance* QYRenderMeshInstanceInit(void* instance, QYRenderMesh* mesh, void* shaderOrInstance);
// Borrowed; NULL answers NULL, an empty box and mask 0.
QYRenderMesh* QYRenderMeshInstanceGetMesh(QYRenderMeshInstance* instance);
void QYRenderMeshInstanceGetBounds(float* out, QYRenderMeshInstance* instance);
QYShaderInstance* QYRenderMeshInstanceGetShaderInstance(QYRenderMeshInstance* instance);
uint64_t QYRenderMeshInstanceGetSubmeshMask(QYRenderMeshInstance* instance);
void QYRenderMeshInstanceSetSubmeshMask(QYRenderMeshInstance* instance, uint64_t mask);

// The render-instance slots of any render instance; NULL does nothing and answers NULL or the
// empty box.
void QYRenderInstanceDraw(void* instance, void* renderer);
void* QYRenderInstanceGetRenderObject(void* instance);
void QYRenderInstanceGetBounds(float* out, void* instance);
QYShaderInstance* QYRenderInstanceGetShaderInstance(void* instance);
// The QYNewRenderInstance message sent to a render object (+1), or NULL when it answers none.
void* QYRenderObjectNewRenderInstance(void* object, void* shaderOrInstance);
// A new instance (+1) of the instance's render object for the shader or shader instance, with
// every value bound in the old instance's shader instance; Copy passes NULL.
void* QYRenderInstanceCopyWithShader(void* instance, void* shaderOrInstance);
void* QYRenderInstanceCopy(void* instance);
