// The Direct3D 12 render mesh's preparation (commits under its lock word, the pipeline state of
// the shader build and vertex layout, binds that happen once per pass) and the instance draw that hands out
// constants and descriptors and records the submesh draws.
#include "platform/graphics/d3d12/QYDX12RenderMesh.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12Renderer.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZMsgHandler.h"

#include <algorithm>

namespace {

// Lazy class records, filled by the first call of QYDX12RenderMeshClass or QYDX12InstanceMeshClass
// and returned by later calls.
KZLazyClass meshClass;
KZLazyClass instanceClass;

// copySubmeshes hands the renderer's QYDX12Submesh array to QYRenderMeshCopySubmeshes as QYSubmesh
// records, so both record types must be the same size for the copy to stay inside the array.
static_assert(sizeof(QYDX12Submesh) == sizeof(QYSubmesh));

// A resource's lock word held for the GPU (spin 0 -> 4) for one scope.
class GPULock {
public:
    // The lock is taken in the constructor and released in the destructor. Copying is deleted so
    // that each lock is released exactly once.
    explicit GPULock(QYGraphicsResource* resource) : resource_(resource) {
        QYGraphicsResourceLockForGPU(resource_);
    }
    ~GPULock() { QYGraphicsResourceUnlockGPU(resource_); }
    GPULock(const GPULock&) = delete;
    GPULock& operator=(const GPULock&) = delete;

private:
    QYGraphicsResource* resource_;
};

// Null when the mesh has no shader or its shader is not a Direct3D 12 shader;
// QYDX12RenderMeshPrepare treats that as not drawable.
QYDX12Shader* shaderOf(QYDX12RenderMesh* mesh) {
    QYShader* shader = mesh->base.shader;
    return shader != nullptr && KZIsKindOfClass(shader, QYDX12ShaderClass())
               ? reinterpret_cast<QYDX12Shader*>(shader)
               : nullptr;
}

// The shader whose programs and tables a variant shares.
QYDX12Shader* rootShaderOf(QYDX12Shader* shader) {
    // Follows source links to the shader that has none. The argument is dereferenced, so it must
    // not be null; in QYDX12InstanceMeshDraw, a true result from QYDX12RenderMeshPrepare already
    // required shaderOf(mesh) to be non-null.
    QYShader* root = &shader->base;
    while (root->source != nullptr)
        root = root->source;
    return reinterpret_cast<QYDX12Shader*>(root);
}

// Null for a missing buffer or one of another backend, as for the shader.
QYDX12VertexBuffer* vertexBufferOf(QYDX12RenderMesh* mesh) {
    QYVertexBuffer* buffer = QYRenderMeshGetSourceVertexBuffer(&mesh->base);
    return buffer != nullptr && KZIsKindOfClass(buffer, QYDX12VertexBufferClass())
               ? reinterpret_cast<QYDX12VertexBuffer*>(buffer)
               : nullptr;
}

QYDX12IndexBuffer* indexBufferOf(QYDX12RenderMesh* mesh) {
    QYIndexBuffer* buffer = QYRenderMeshGetSourceIndexBuffer(&mesh->base);
    return buffer != nullptr && KZIsKindOfClass(buffer, QYDX12IndexBufferClass())
               ? reinterpret_cast<QYDX12IndexBuffer*>(buffer)
               : nullptr;
}

// Stores the returned count in the pass cache. QYDX12RenderMeshDrawSubmeshes clamps it to
// QYDX12MaxSubmeshes and reads any records past that from the mesh.
void copySubmeshes(QYDX12RenderMesh* mesh, QYDX12Renderer* renderer) {
    renderer->passCache.submeshCount = QYRenderMeshCopySubmeshes(
        &mesh->base, reinterpret_cast<QYSubmesh*>(renderer->passCache.submeshes), QYDX12MaxSubmeshes);
}

// An index buffer takes priority; with neither buffer, nothing is drawn.
void drawSubmesh(QYDX12RenderMesh* mesh, QYDX12Renderer* renderer, const QYSubmesh& submesh) {
    if (QYDX12IndexBuffer* indexBuffer = indexBufferOf(mesh))
        QYDX12IndexBufferDraw(indexBuffer, renderer, submesh.primitiveType, submesh.first, submesh.count);
    else if (QYDX12VertexBuffer* vertexBuffer = vertexBufferOf(mesh))
        QYDX12VertexBufferDraw(vertexBuffer, renderer, submesh.primitiveType, submesh.first, submesh.count);
}

// Serves both discard and evict. Under the lock word it drops the pipeline state, so
// isMeshResident then reports false and the next first-in-pass prepare looks the state up again;
// commitStamp 0 is below any later commit stamp.
void discardMesh(QYGraphicsResource* resource) {
    auto* mesh = reinterpret_cast<QYDX12RenderMesh*>(resource);
    const GPULock lock(resource);
    mesh->pipelineState = static_cast<QYDX12PipelineState*>(KZRelease(mesh->pipelineState));
    resource->commitStamp = 0;
}

// Resident means a pipeline state is held.
bool isMeshResident(QYGraphicsResource* resource) {
    return reinterpret_cast<QYDX12RenderMesh*>(resource)->pipelineState != nullptr;
}

// The QYNewRenderInstance handler allocates a QYDX12InstanceMesh, initialises it for this mesh and
// the shader-or-instance argument, and returns the pointer as the message result.
intptr_t newRenderInstance(void* mesh, KZSelector*, void* shaderOrInstance) {
    return reinterpret_cast<intptr_t>(QYRenderMeshInstanceInit(
        KZAlloc(QYDX12InstanceMeshClass(), 0), static_cast<QYRenderMesh*>(mesh), shaderOrInstance));
}

// The new interface is filled in, installed, then released here; the release drops only this
// function's reference.
void installMeshInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* slots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    slots->isResident = isMeshResident;
    slots->discardGPUData = discardMesh;
    slots->evict = discardMesh;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    KZInstallMsgHandler(cls, QYNewRenderInstance(), newRenderInstance);
}

// Untracks the mesh from its device when it has one, then drops the retained pipeline state.
void finalizeMesh(void* object) {
    auto* mesh = static_cast<QYDX12RenderMesh*>(object);
    if (mesh->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(mesh->base.base.device, &mesh->base.base);
    mesh->pipelineState = static_cast<QYDX12PipelineState*>(KZRelease(mesh->pipelineState));
}

// Routes the render-instance draw slot to QYDX12InstanceMeshDraw.
void installInstanceInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderInstance());
    reinterpret_cast<QYRenderInstanceInterface*>(interface)->draw = QYDX12InstanceMeshDraw;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

KZClass* QYDX12RenderMeshClass() {
    // KZClassNoSubclasses seals the class; finalizeMesh and installMeshInterfaces run at
    // finalization and at class creation.
    static const KZClassDefinition definition{
        "QYDX12RenderMesh", QYRenderMeshClass,    sizeof(QYDX12RenderMesh), KZClassNoSubclasses, nullptr,
        finalizeMesh,       installMeshInterfaces};
    return KZGetLazyClass(&meshClass, definition);
}

KZClass* QYDX12InstanceMeshClass() {
    static const KZClassDefinition definition{
        "QYDX12InstanceMesh",     QYRenderMeshInstanceClass, sizeof(QYDX12InstanceMesh), 0, nullptr, nullptr,
        installInstanceInterfaces};
    return KZGetLazyClass(&instanceClass, definition);
}

QYDX12RenderMesh* QYDX12RenderMeshInit(void* mesh, QYGraphicsDevice* device, uint32_t primitiveType,
                                       QYVertexBuffer* vertexBuffer, QYIndexBuffer* indexBuffer,
                                       QYShader* shader) {
    return reinterpret_cast<QYDX12RenderMesh*>(
        QYRenderMeshInit(mesh, device, primitiveType, vertexBuffer, indexBuffer, shader));
}

void* QYDX12GraphicsDeviceNewRenderMesh(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                                        void* indexBuffer, void* shader) {
    return QYDX12RenderMeshInit(KZAlloc(QYDX12RenderMeshClass(), 0), device, primitiveType,
                                static_cast<QYVertexBuffer*>(vertexBuffer),
                                static_cast<QYIndexBuffer*>(indexBuffer), static_cast<QYShader*>(shader));
}

// Reports E4460 for a prototype, then requires Direct3D 12 shader and vertex buffer objects.
bool QYDX12RenderMeshPrepare(QYDX12RenderMesh* mesh, QYDX12Renderer* renderer) {
    QYRenderMesh* base = &mesh->base;
    if (QYRenderMeshHasNoShader(base)) {
        QYReport(QYReportLevelError, 4460, 0, "Trying to draw with a mesh prototype.");
        return false;
    }
    QYDX12Shader* shader = shaderOf(mesh);
    QYDX12VertexBuffer* vertexBuffer = vertexBufferOf(mesh);
    QYDX12IndexBuffer* indexBuffer = indexBufferOf(mesh);
    // Uses the untyped getter so that an index buffer from another backend fails the test, rather
    // than the mesh being drawn unindexed.
    const bool hasIndexBuffer = QYRenderMeshGetSourceIndexBuffer(base) != nullptr;
    if (shader == nullptr || vertexBuffer == nullptr || (hasIndexBuffer && indexBuffer == nullptr))
        return false;
    // Same mesh as the last prepare, so its state and submesh copy are still in place. Only the
    // cached validity is returned, with no rebinding.
    if (QYDX12RendererCurrentMesh(renderer) == mesh) return mesh->submeshesValid != 0;
    // Set before binding and cleared below if no variant was bound.
    QYDX12RendererCurrentMesh(renderer) = mesh;
    if (QYResidencyToken* token = renderer->frameToken) QYRenderMeshMarkUsed(base, token->serial);
    if (base->source != nullptr) QYGraphicsResourceWaitForAsyncTask(&base->source->base);
    QYGraphicsResource* resource = &base->base;
    QYGraphicsResourceWaitForAsyncTask(resource);

    bool bound = false;
    // First prepare of this mesh in the pass: commit the shader and buffers, then decide whether
    // the pipeline state is stale. For example, with commitStamp 10 and a shader commit returning
    // 12, 10 < 12, so the state is found again. commitStamp then takes a fresh device stamp, so an
    // unchanged shader skips the lookup in later passes.
    if (mesh->passSeen < renderer->base.passNumber) {
        mesh->passSeen = renderer->base.passNumber;
        const GPULock lock(resource);
        copySubmeshes(mesh, renderer);
        const uint64_t shaderStamp = QYDX12ShaderCommit(shader);
        const uint64_t vertexStamp = QYDX12VertexBufferCommit(vertexBuffer);
        if (indexBuffer != nullptr) QYDX12IndexBufferCommit(indexBuffer);
        // An upload left to a task must have reached the device's blit work before this frame's
        // list is submitted, or the draw reads a buffer that is not filled yet.
        QYGraphicsResourceWaitForAsyncTask(&vertexBuffer->base.base);
        if (indexBuffer != nullptr) QYGraphicsResourceWaitForAsyncTask(&indexBuffer->base.base);
        if (resource->commitStamp < shaderStamp || resource->commitStamp < vertexStamp ||
            mesh->pipelineState == nullptr) {
            // Find takes the previous state; it either returns it or releases it and returns
            // another (+1).
            mesh->pipelineState = QYDX12PipelineStateFind(mesh->pipelineState, renderer, shader, vertexBuffer,
                                                          QYRenderMeshGetPrimitiveType(base));
            bound = QYDX12RendererBindMesh(renderer, mesh->pipelineState, vertexBuffer, indexBuffer, shader);
            // The validation result is cached. Later prepares in this and later passes use it
            // without validating again.
            mesh->submeshesValid = QYRenderMeshValidateSubmeshes(base) ? 1 : 0;
            resource->commitStamp = QYGraphicsDeviceNextUpdateStamp(resource->device);
        } else if (mesh->submeshesValid != 0) {
            bound = QYDX12RendererBindMesh(renderer, mesh->pipelineState, vertexBuffer, indexBuffer, shader);
        }
    } else {
        // A later prepare in the same pass, after another mesh was prepared. The commits are
        // skipped, but the submeshes are copied again because the other mesh overwrote the pass
        // cache.
        if (mesh->submeshesValid == 0) return false;
        const GPULock lock(resource);
        copySubmeshes(mesh, renderer);
        bound = QYDX12RendererBindMesh(renderer, mesh->pipelineState, vertexBuffer, indexBuffer, shader);
    }
    // A draw without a pipeline variant records nothing; the next draw of the mesh binds again.
    if (!bound) QYDX12RendererCurrentMesh(renderer) = nullptr;
    return mesh->submeshesValid != 0 && bound;
}

void QYDX12RenderMeshDrawSubmeshes(QYDX12RenderMesh* mesh, QYDX12Renderer* renderer, uint64_t mask) {
    // The stored count may exceed the copy's room, so it is clamped.
    const uint32_t copied = std::min(renderer->passCache.submeshCount, QYDX12MaxSubmeshes);
    for (uint32_t i = 0; i < copied; i++) {
        // Submeshes not selected by the instance's mask are skipped.
        if (((mask >> i) & 1) == 0) continue;
        const QYDX12Submesh& submesh = renderer->passCache.submeshes[i];
        drawSubmesh(mesh, renderer, {submesh.primitiveType, submesh.first, submesh.count});
    }
    // Past the copied records the mask bit turns round (submesh 64 uses bit 0 again); those
    // records are read from the mesh itself under its lock word.
    const uint32_t total = QYRenderMeshGetSubmeshCount(&mesh->base);
    // Everything fitted in the copy, so no lock is taken. For example, with copied 64 and total
    // 70, submeshes 64 to 69 use mask bits 0 to 5.
    if (total <= copied) return;
    const GPULock lock(&mesh->base.base);
    for (uint32_t i = copied; i < total; i++) {
        if (((mask >> (i % 64)) & 1) == 0) continue;
        drawSubmesh(mesh, renderer, QYRenderMeshGetSubmesh(&mesh->base, i));
    }
}

void QYDX12InstanceMeshDraw(void* object, void* rendererObject) {
    // Does nothing for a null instance, mesh or renderer, or for objects of another backend.
    auto* instance = static_cast<QYRenderMeshInstance*>(object);
    if (instance == nullptr || instance->mesh == nullptr || rendererObject == nullptr) return;
    if (!KZIsKindOfClass(rendererObject, QYDX12RendererClass()) ||
        !KZIsKindOfClass(instance->mesh, QYDX12RenderMeshClass()))
        return;
    auto* renderer = static_cast<QYDX12Renderer*>(rendererObject);
    auto* mesh = reinterpret_cast<QYDX12RenderMesh*>(instance->mesh);
    // With no open pass or a failed prepare, the draw records nothing, not even the begin/end
    // pair.
    if (renderer->passOpen == 0 || !QYDX12RenderMeshPrepare(mesh, renderer)) return;
    QYDX12RendererBeginDraw(renderer);
    // The constant buffers are those of the shader the instance's values are for.
    QYShader* instanceShader = QYShaderInstanceGetShader(instance->shaderInstance);
    // Uses the instance's shader when it is a Direct3D 12 shader, and otherwise the mesh's. Either
    // way, its root supplies the constant buffer tables.
    QYDX12Shader* shader = instanceShader != nullptr && KZIsKindOfClass(instanceShader, QYDX12ShaderClass())
                               ? rootShaderOf(reinterpret_cast<QYDX12Shader*>(instanceShader))
                               : rootShaderOf(shaderOf(mesh));
    QYDX12RendererSetConstantBuffers(renderer, shader->vertexConstantBuffers,
                                     shader->vertexConstantBufferCount, shader->fragmentConstantBuffers,
                                     shader->fragmentConstantBufferCount);
    QYShaderInstanceApply(instance->shaderInstance, &renderer->base);
    QYDX12RendererEndDraw(renderer);
    // Submeshes are issued after the end of the draw setup, with the bindings made above.
    QYDX12RenderMeshDrawSubmeshes(mesh, renderer, instance->submeshMask);
}
