// The Vulkan render mesh's preparation (commits under its GPU lock, the pipeline state of the
// shader build and vertex layout, binds that happen once per pass) and the instance draw that
// fills the descriptor sets and records the submesh draws.
#include "platform/graphics/vulkan/QYVulkanRenderMesh.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanCommandEncoder.h"
#include "platform/graphics/vulkan/QYVulkanConversion.h"
#include "platform/graphics/vulkan/QYVulkanIndexBuffer.h"
#include "platform/graphics/vulkan/QYVulkanPipelineState.h"
#include "platform/graphics/vulkan/QYVulkanRenderer.h"
#include "platform/graphics/vulkan/QYVulkanShader.h"
#include "platform/graphics/vulkan/QYVulkanVertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZMsgHandler.h"

#include <algorithm>

namespace {

// Storage for the lazily built mesh class; QYVulkanRenderMeshClass hands it to KZGetLazyClass
// together with its definition.
KZLazyClass meshClass;
// Storage for the lazily built instance class; QYVulkanInstanceMeshClass hands it to
// KZGetLazyClass.
KZLazyClass instanceClass;

// copySubmeshes writes the renderer's QYVulkanSubmesh array through a QYSubmesh pointer with a
// count of QYVulkanMaxSubmeshes, so the two records must have the same size or the copy would
// overrun or misalign the array.
static_assert(sizeof(QYVulkanSubmesh) == sizeof(QYSubmesh));

// A resource's GPU lock for one scope.
class GPULock {
public:
    // The lock is taken in the constructor and dropped in the destructor, so every return out of a
    // locked scope in QYVulkanRenderMeshPrepare unlocks. Copying is deleted so that one lock is
    // never released twice.
    explicit GPULock(QYGraphicsResource* resource) : resource_(resource) {
        QYGraphicsResourceLockForGPU(resource_);
    }
    ~GPULock() { QYGraphicsResourceUnlockGPU(resource_); }
    GPULock(const GPULock&) = delete;
    GPULock& operator=(const GPULock&) = delete;

private:
    QYGraphicsResource* resource_;
};

// Null both when the mesh has no shader and when its shader belongs to another class. The
// reinterpret_cast is reached only after the class check.
QYVulkanShader* shaderOf(QYVulkanRenderMesh* mesh) {
    QYShader* shader = mesh->base.shader;
    return shader != nullptr && KZIsKindOfClass(shader, QYVulkanShaderClass())
               ? reinterpret_cast<QYVulkanShader*>(shader)
               : nullptr;
}

// Null for a missing source vertex buffer as well as for one of a non-Vulkan class; Prepare
// refuses to draw in either case.
QYVulkanVertexBuffer* vertexBufferOf(QYVulkanRenderMesh* mesh) {
    QYVertexBuffer* buffer = QYRenderMeshGetSourceVertexBuffer(&mesh->base);
    return buffer != nullptr && KZIsKindOfClass(buffer, QYVulkanVertexBufferClass())
               ? reinterpret_cast<QYVulkanVertexBuffer*>(buffer)
               : nullptr;
}

// Null for both "no index buffer" and "a non-Vulkan index buffer"; Prepare tells these apart by
// asking for the source buffer again.
QYVulkanIndexBuffer* indexBufferOf(QYVulkanRenderMesh* mesh) {
    QYIndexBuffer* buffer = QYRenderMeshGetSourceIndexBuffer(&mesh->base);
    return buffer != nullptr && KZIsKindOfClass(buffer, QYVulkanIndexBufferClass())
               ? reinterpret_cast<QYVulkanIndexBuffer*>(buffer)
               : nullptr;
}

// Copies at most QYVulkanMaxSubmeshes records into the pass and stores how many were copied.
// QYVulkanRenderMeshDrawSubmeshes reads this copy, so it must belong to the mesh being drawn: each
// bind path in Prepare copies again, and the isLastDrawn shortcut reuses the copy this same mesh
// left.
void copySubmeshes(QYVulkanRenderMesh* mesh, QYVulkanRenderer* renderer) {
    renderer->pass.submeshCount = QYRenderMeshCopySubmeshes(
        &mesh->base, reinterpret_cast<QYSubmesh*>(renderer->pass.submeshes), QYVulkanMaxSubmeshes);
}

// Whether the mesh is the one last prepared in this pass with the state it was bound for: the
// state setters change the keys without a bind.
bool isLastDrawn(QYVulkanRenderMesh* mesh, QYVulkanRenderer* renderer) {
    if (renderer->pass.lastMesh != mesh) return false;
    const QYVulkanPipelineState* state = mesh->pipelineState;
    // A mesh with no pipeline state, or a state with no current variant, never counts as last
    // drawn, so its first draw always goes through the bind path.
    const QYVulkanPipelineVariant* variant = state != nullptr ? state->current : nullptr;
    return variant != nullptr && variant->passKey == QYVulkanRendererPassKey(renderer) &&
           variant->stateKey == QYVulkanRendererStateKey(renderer);
}

// Releases the pipeline state under the GPU lock and zeroes commitStamp. Prepare then sees the
// mesh as older than any nonzero commit stamp of its shader or vertex buffer, and fetches a state
// again.
void discardMesh(QYGraphicsResource* resource) {
    auto* mesh = reinterpret_cast<QYVulkanRenderMesh*>(resource);
    const GPULock lock(resource);
    mesh->pipelineState = static_cast<QYVulkanPipelineState*>(KZRelease(mesh->pipelineState));
    resource->commitStamp = 0;
}

// A mesh counts as resident exactly while it holds a pipeline state, which discard and evict
// release.
bool isMeshResident(QYGraphicsResource* resource) {
    return reinterpret_cast<QYVulkanRenderMesh*>(resource)->pipelineState != nullptr;
}

// Handler for QYNewRenderInstance: it allocates a QYVulkanInstanceMesh, initializes it for this
// mesh with the shader or shader instance argument, and returns it as the message result.
intptr_t newRenderInstance(void* mesh, KZSelector*, void* shaderOrInstance) {
    return reinterpret_cast<intptr_t>(QYRenderMeshInstanceInit(
        KZAlloc(QYVulkanInstanceMeshClass(), 0), static_cast<QYRenderMesh*>(mesh), shaderOrInstance));
}

// Discarding GPU data and eviction both use discardMesh, since the pipeline state is the mesh's
// only Vulkan-side data.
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

// Untracks the mesh from its device before releasing the pipeline state, mirroring the render
// target's finalizer.
void finalizeMesh(void* object) {
    auto* mesh = static_cast<QYVulkanRenderMesh*>(object);
    if (mesh->base.base.device != nullptr)
        QYGraphicsDeviceUntrackResource(mesh->base.base.device, &mesh->base.base);
    mesh->pipelineState = static_cast<QYVulkanPipelineState*>(KZRelease(mesh->pipelineState));
}

// The instance class installs only the render-instance draw slot.
void installInstanceInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderInstance());
    reinterpret_cast<QYRenderInstanceInterface*>(interface)->draw = QYVulkanInstanceMeshDraw;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

} // namespace

// The definition names the parent class getter, the instance size, the finalizer and the interface
// installer.
KZClass* QYVulkanRenderMeshClass() {
    static const KZClassDefinition definition{
        "QYVulkanRenderMesh", QYRenderMeshClass,    sizeof(QYVulkanRenderMesh), 0, nullptr,
        finalizeMesh,         installMeshInterfaces};
    return KZGetLazyClass(&meshClass, definition);
}

KZClass* QYVulkanInstanceMeshClass() {
    static const KZClassDefinition definition{"QYVulkanInstanceMesh",
                                              QYRenderMeshInstanceClass,
                                              sizeof(QYVulkanInstanceMesh),
                                              0,
                                              nullptr,
                                              nullptr,
                                              installInstanceInterfaces};
    return KZGetLazyClass(&instanceClass, definition);
}

// All the work is done by the shared render-mesh init; the cast holds because base is the first
// member of QYVulkanRenderMesh.
QYVulkanRenderMesh* QYVulkanRenderMeshInit(void* mesh, QYGraphicsDevice* device, uint32_t primitiveType,
                                           QYVertexBuffer* vertexBuffer, QYIndexBuffer* indexBuffer,
                                           QYShader* shader) {
    return reinterpret_cast<QYVulkanRenderMesh*>(
        QYRenderMeshInit(mesh, device, primitiveType, vertexBuffer, indexBuffer, shader));
}

void* QYVulkanGraphicsDeviceNewRenderMesh(QYGraphicsDevice* device, uint32_t primitiveType,
                                          void* vertexBuffer, void* indexBuffer, void* shader) {
    return QYVulkanRenderMeshInit(KZAlloc(QYVulkanRenderMeshClass(), 0), device, primitiveType,
                                  static_cast<QYVertexBuffer*>(vertexBuffer),
                                  static_cast<QYIndexBuffer*>(indexBuffer), static_cast<QYShader*>(shader));
}

// The pipeline layout is set before the state is bound, and steps run in order. The first failing
// step returns false and skips the rest, and having no index buffer counts as success.
bool QYVulkanRenderMeshBind(QYVulkanRenderer* renderer, QYVulkanPipelineState* state,
                            QYVulkanVertexBuffer* vertexBuffer, QYVulkanIndexBuffer* indexBuffer,
                            QYVulkanShader* shader) {
    if (state == nullptr) return false;
    QYVulkanRendererSetPipelineLayout(renderer, QYVulkanShaderGetPipelineLayout(shader));
    if (!QYVulkanPipelineStateBind(state, renderer, shader, vertexBuffer)) return false;
    if (!QYVulkanVertexBufferBind(vertexBuffer, renderer)) return false;
    return indexBuffer == nullptr || QYVulkanIndexBufferBind(indexBuffer, renderer);
}

bool QYVulkanRenderMeshPrepare(QYVulkanRenderMesh* mesh, QYVulkanRenderer* renderer) {
    QYRenderMesh* base = &mesh->base;
    if (QYRenderMeshHasNoShader(base)) {
        QYReport(QYReportLevelError, 4870, 0, "Trying to draw with a mesh prototype.");
        return false;
    }
    QYVulkanShader* shader = shaderOf(mesh);
    QYVulkanVertexBuffer* vertexBuffer = vertexBufferOf(mesh);
    QYVulkanIndexBuffer* indexBuffer = indexBufferOf(mesh);
    // Asked of the source directly: a source index buffer with no Vulkan counterpart must fail the
    // draw, not fall back to a non-indexed draw.
    const bool hasIndexBuffer = QYRenderMeshGetSourceIndexBuffer(base) != nullptr;
    if (shader == nullptr || vertexBuffer == nullptr || (hasIndexBuffer && indexBuffer == nullptr))
        return false;
    // A repeat draw of the same mesh under unchanged keys binds nothing and reports the validity
    // it found last time.
    if (isLastDrawn(mesh, renderer)) return mesh->valid != 0;
    renderer->pass.lastMesh = mesh;

    QYGraphicsResource* resource = &base->base;
    bool bound = false;
    // First use in this pass. For example, with passStamp 7 and passNumber 8 the mesh stamps 8,
    // marks itself used, waits for async tasks and commits. A later Prepare in pass 8, with
    // another mesh drawn in between, takes the else branch instead.
    if (mesh->passStamp < renderer->base.passNumber) {
        mesh->passStamp = renderer->base.passNumber;
        if (QYResidencyToken* token = renderer->frameToken) QYRenderMeshMarkUsed(base, token->serial);
        // The source mesh's and then this mesh's pending async tasks finish before anything is
        // committed or copied.
        if (base->source != nullptr) QYGraphicsResourceWaitForAsyncTask(&base->source->base);
        QYGraphicsResourceWaitForAsyncTask(resource);
        const GPULock lock(resource);
        copySubmeshes(mesh, renderer);
        const uint64_t shaderBuild = QYGraphicsResourceCommit(&shader->base.base);
        const uint64_t vertexStamp = QYGraphicsResourceCommit(&vertexBuffer->base.base);
        // The index buffer is committed, but its stamp is not compared: an index change alone does
        // not fetch a new pipeline state.
        if (indexBuffer != nullptr) QYGraphicsResourceCommit(&indexBuffer->base.base);
        // Say commitStamp is 40. A shader build or vertex commit of 52 fetches a new state and
        // revalidates the submeshes. If both are 40 or less, the old state is bound again only
        // when the mesh was valid.
        if (resource->commitStamp < shaderBuild || resource->commitStamp < vertexStamp) {
            mesh->pipelineState = QYVulkanPipelineStateGet(mesh->pipelineState, renderer, shader,
                                                           vertexBuffer, QYRenderMeshGetPrimitiveType(base));
            bound = QYVulkanRenderMeshBind(renderer, mesh->pipelineState, vertexBuffer, indexBuffer, shader);
            // valid is recomputed only here, whenever a new state is fetched; the other paths
            // reuse it.
            mesh->valid = QYRenderMeshValidateSubmeshes(base) ? 1 : 0;
            resource->commitStamp = QYGraphicsDeviceNextUpdateStamp(resource->device);
        } else if (mesh->valid != 0) {
            bound = QYVulkanRenderMeshBind(renderer, mesh->pipelineState, vertexBuffer, indexBuffer, shader);
        }
    } else {
        // Already prepared in this pass, but another mesh was bound since, so the buffers and
        // state are bound again and the submeshes copied again.
        if (mesh->valid == 0) return false;
        const GPULock lock(resource);
        copySubmeshes(mesh, renderer);
        bound = QYVulkanRenderMeshBind(renderer, mesh->pipelineState, vertexBuffer, indexBuffer, shader);
    }
    // A draw with nothing bound records nothing; the next draw of the mesh tries the binds again.
    if (!bound) renderer->pass.lastMesh = nullptr;
    return mesh->valid != 0 && bound;
}

void QYVulkanRenderMeshDrawSubmeshes(QYVulkanRenderMesh* mesh, QYVulkanRenderer* renderer, uint64_t mask) {
    const bool indexed = QYRenderMeshGetSourceIndexBuffer(&mesh->base) != nullptr;
    // A submesh with count 0 draws everything available: indices when indexed, else vertices.
    const uint32_t available = indexed ? renderer->pass.indexCount : renderer->pass.vertexCount;
    // Never reads past the renderer's submesh array, whatever count was stored.
    const uint32_t count = std::min(renderer->pass.submeshCount, QYVulkanMaxSubmeshes);
    // A pipeline fixes its topology, and the mesh's state has the topology of submesh 0: a submesh
    // of another topology (a shape's stroke strips after its fill triangles) binds the state of the
    // same build and layout for its own topology, and a later one of the first topology binds the
    // mesh's state again.
    QYVulkanShader* shader = shaderOf(mesh);
    QYVulkanVertexBuffer* vertexBuffer = vertexBufferOf(mesh);
    QYVulkanPipelineState* bound = mesh->pipelineState;
    QYVulkanPipelineState* other = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        if (((mask >> i) & 1) == 0) continue;
        const QYVulkanSubmesh& submesh = renderer->pass.submeshes[i];
        // Primitives are counted before the range check, so a skipped out-of-range submesh still
        // counts. For example, with 600 available, first 590 and count 20 gives 610 > 600: the
        // submesh is counted but not drawn.
        const uint32_t elements = submesh.count != 0 ? submesh.count : available;
        if (elements == 0) continue;
        QYRendererCountPrimitives(&renderer->base, submesh.primitiveType, elements);
        // Widened to 64 bits so that a large first plus elements cannot wrap around and pass the
        // check.
        if (uint64_t{submesh.first} + elements > available) continue;
        QYVulkanPipelineState* wanted = mesh->pipelineState;
        if (wanted != nullptr && shader != nullptr && vertexBuffer != nullptr &&
            wanted->topology !=
                static_cast<uint32_t>(QYVulkanPrimitiveTypeToTopology(submesh.primitiveType))) {
            // The previous other state is passed back in, so a run of submeshes of one foreign
            // topology reuses a single state. The last one is released after the loop.
            other = QYVulkanPipelineStateGet(other, renderer, shader, vertexBuffer, submesh.primitiveType);
            wanted = other;
        }
        // The pipeline is bound only when it changes. A submesh whose state is missing or fails to
        // bind is skipped, and the previous pipeline stays bound.
        if (wanted != bound) {
            if (wanted == nullptr || !QYVulkanPipelineStateBind(wanted, renderer, shader, vertexBuffer))
                continue;
            bound = wanted;
        }
        if (indexed)
            QYVulkanRenderCommandEncoderDrawIndexed(renderer->currentEncoder, submesh.first, elements, 0);
        else
            QYVulkanRenderCommandEncoderDraw(renderer->currentEncoder, submesh.first, elements);
    }
    // The encoder holds every state it bound.
    KZRelease(other);
    // Left with another state's pipeline bound, the next draw of the mesh binds its own again.
    if (bound != mesh->pipelineState) renderer->pass.lastMesh = nullptr;
}

void QYVulkanInstanceMeshDraw(void* object, void* rendererObject) {
    auto* instance = static_cast<QYRenderMeshInstance*>(object);
    // Null instances, meshes or renderers and objects of other classes are ignored silently.
    if (instance == nullptr || instance->mesh == nullptr || rendererObject == nullptr) return;
    if (!KZIsKindOfClass(rendererObject, QYVulkanRendererClass()) ||
        !KZIsKindOfClass(instance->mesh, QYVulkanRenderMeshClass()))
        return;
    auto* renderer = static_cast<QYVulkanRenderer*>(rendererObject);
    auto* mesh = reinterpret_cast<QYVulkanRenderMesh*>(instance->mesh);
    // Drawing happens only inside a pass, and Prepare must succeed first; it sets the pipeline
    // layout the descriptor sets use.
    if (renderer->inPass == 0 || !QYVulkanRenderMeshPrepare(mesh, renderer)) return;
    // shaderOf cannot be null here, since Prepare already refused a mesh without a Vulkan shader.
    // Sets are allocated before the shader instance writes its values into them.
    if (!QYVulkanRendererAllocateDescriptorSets(renderer, QYVulkanShaderGetLayout(shaderOf(mesh)))) return;
    QYShaderInstanceApply(instance->shaderInstance, &renderer->base);
    // A descriptor the shader reads but nothing wrote is undefined to the device: such a draw can
    // fault inside the driver, so it is left out.
    if (!QYVulkanRendererUpdateDescriptorSets(renderer)) return;
    QYVulkanRenderMeshDrawSubmeshes(mesh, renderer, instance->submeshMask);
}
