// Render meshes and render mesh instances: init and finalize, shader variants along the source
// chain, the submesh records and their validation, the marks of use, and the render-instance
// slots that every back end's instance inherits, with the copies made through QYNewRenderInstance.
#include "platform/graphics/QYRenderMesh.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZAllocator.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZMsgHandler.h"
#include "runtime/KZProperty.h"
#include "runtime/KZString.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstring>

namespace {

// Meshes are graphics resources that hold vertex and index buffers, a shader, bounds and a submesh
// list. The list lives in an inline first record and moves to a heap array only when there is more
// than one submesh. A shader variant made by QYRenderMeshCopyWithShader points at the root through
// source and carries only its own shader. Buffer, submesh, primitive and bounds queries therefore
// walk to the root, and marking use climbs from a variant to its source. A mesh instance holds a
// retained mesh or variant plus a shader instance, reached through the render-instance interface
// its class installs.
constexpr uint32_t QYReportCodeRenderMeshWithoutShader = 4012;
constexpr uint32_t QYReportCodeSubmeshOutOfRange = 4013;
// The primitive type reported for a null mesh.
constexpr uint32_t trianglesPrimitive = 4;
// Six floats, the three minimums then the three maximums: the box a mesh has until its bounds are
// set.
constexpr float unitBounds[6] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// Minimums above maximums give a box that contains no point. It is returned for a null mesh or an
// instance without the interface.
constexpr float emptyBounds[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};

KZLazyClass renderMeshClass;
KZLazyClass renderMeshInstanceClass;

QYRenderMesh* rootOf(QYRenderMesh* mesh) {
    // Walks source links to the first mesh that has none. Variants made here always take the root
    // as their source, so from a variant the walk is one step.
    while (mesh->source != nullptr)
        mesh = mesh->source;
    return mesh;
}

// Back to the inline record alone; what it holds is left as it was.
void freeSubmeshArray(QYRenderMesh* mesh) {
    // The count goes back to 1 because the inline record always counts as the first submesh, even
    // when its range is empty.
    if (mesh->submeshes != &mesh->firstSubmesh) kz_free(mesh->submeshes);
    mesh->submeshes = &mesh->firstSubmesh;
    mesh->submeshCount = 1;
}

// A write lock and its unlock give a new mesh its first update stamp.
void stamp(QYRenderMesh* mesh) {
    QYGraphicsResourceLock(&mesh->base, true);
    QYGraphicsResourceUnlock(&mesh->base);
}

void finalizeMesh(void* object) {
    auto* mesh = static_cast<QYRenderMesh*>(object);
    mesh->vertexBuffer = static_cast<QYVertexBuffer*>(KZRelease(mesh->vertexBuffer));
    mesh->indexBuffer = static_cast<QYIndexBuffer*>(KZRelease(mesh->indexBuffer));
    mesh->source = static_cast<QYRenderMesh*>(KZRelease(mesh->source));
    mesh->shader = static_cast<QYShader*>(KZRelease(mesh->shader));
    // Skipped when the submesh pointer was never set, as for an object whose init stopped early.
    if (mesh->submeshes != nullptr) freeSubmeshArray(mesh);
}

// Null for a null instance or for one whose class lacks the interface. Each public
// QYRenderInstance function below treats that as nothing to do or an empty answer.
QYRenderInstanceInterface* renderInstanceSlots(void* instance) {
    KZInterface* interface = nullptr;
    if (instance == nullptr || !KZQueryInterface(instance, KZSelector_QYRenderInstance(), &interface))
        return nullptr;
    return reinterpret_cast<QYRenderInstanceInterface*>(interface);
}

// The three slot functions only cast the generic pointer and forward to the mesh-instance getters,
// so a null instance gets those getters' null answers.
void* renderObjectSlot(void* instance) {
    return QYRenderMeshInstanceGetMesh(static_cast<QYRenderMeshInstance*>(instance));
}

void boundsSlot(float* out, void* instance) {
    QYRenderMeshInstanceGetBounds(out, static_cast<QYRenderMeshInstance*>(instance));
}

void* shaderInstanceSlot(void* instance) {
    return QYRenderMeshInstanceGetShaderInstance(static_cast<QYRenderMeshInstance*>(instance));
}

// Passed as the class hook. It fills three slots of a new render-instance interface, leaving draw
// unset here, installs it and drops the local reference. It also exposes shaderInstance as the
// read-only property "shader".
void installInstanceInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderInstance());
    auto* slots = reinterpret_cast<QYRenderInstanceInterface*>(interface);
    slots->renderObject = renderObjectSlot;
    slots->bounds = boundsSlot;
    slots->shaderInstance = shaderInstanceSlot;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
    KZInstallObjectProperty(cls, KZStringGetConstantString("shader", true), nullptr, KZPropertyReadOnly,
                            offsetof(QYRenderMeshInstance, shaderInstance), nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr);
}

void finalizeInstance(void* object) {
    auto* instance = static_cast<QYRenderMeshInstance*>(object);
    instance->mesh = static_cast<QYRenderMesh*>(KZRelease(instance->mesh));
    instance->shaderInstance = static_cast<QYShaderInstance*>(KZRelease(instance->shaderInstance));
}

// The shader instance is allocated and initialised here, so the caller owns it without a further
// retain.
QYShaderInstance* newShaderInstance(QYShader* shader) {
    return QYShaderInstanceInit(KZAlloc(QYShaderInstanceClass(), 0), shader);
}

} // namespace

KZClass* QYRenderMeshClass() {
    static const KZClassDefinition definition{
        "QYRenderMesh", QYGraphicsResourceClass, sizeof(QYRenderMesh), KZClassAbstract, nullptr, finalizeMesh,
        nullptr};
    return KZGetLazyClass(&renderMeshClass, definition);
}

QYRenderMesh* QYRenderMeshInit(void* object, QYGraphicsDevice* device, uint32_t primitiveType,
                               QYVertexBuffer* vertexBuffer, QYIndexBuffer* indexBuffer, QYShader* shader) {
    auto* mesh = reinterpret_cast<QYRenderMesh*>(QYGraphicsResourceInit(object, device, 0));
    // If the resource init fails, nothing is retained and null is returned.
    if (mesh == nullptr) return nullptr;
    mesh->vertexBuffer = static_cast<QYVertexBuffer*>(KZRetain(vertexBuffer));
    mesh->indexBuffer = static_cast<QYIndexBuffer*>(KZRetain(indexBuffer));
    mesh->shader = static_cast<QYShader*>(KZRetain(shader));
    // One submesh with the given primitive and an empty range at 0; QYRenderMeshSetSubmeshes
    // replaces it.
    mesh->firstSubmesh = QYSubmesh{primitiveType, 0, 0};
    mesh->submeshes = &mesh->firstSubmesh;
    mesh->submeshCount = 1;
    // The bounds start as the unit box until QYRenderMeshSetBounds writes real ones.
    std::copy_n(unitBounds, 6, mesh->bounds);
    stamp(mesh);
    return mesh;
}

QYRenderMesh* QYRenderMeshCopyWithShader(QYRenderMesh* mesh, QYShader* shader) {
    if (mesh == nullptr) return nullptr;
    // A null shader warns and returns the mesh itself with an extra reference, so every non-null
    // answer is owned by the caller.
    if (shader == nullptr) {
        QYReport(QYReportLevelWarning, QYReportCodeRenderMeshWithoutShader, 0,
                 "Replacing a render mesh shader with nothing.");
        return static_cast<QYRenderMesh*>(KZRetain(mesh));
    }
    // Only the mesh and its sources are searched. A variant of the same root made by another call
    // is not found, so each miss allocates a new variant.
    for (QYRenderMesh* along = mesh; along != nullptr; along = along->source) {
        if (along->shader == shader) return static_cast<QYRenderMesh*>(KZRetain(along));
    }
    auto* variant = reinterpret_cast<QYRenderMesh*>(
        QYGraphicsResourceInit(KZAlloc(KZGetClass(mesh), 0), mesh->base.device, 0));
    if (variant == nullptr) return nullptr;
    // The variant keeps an empty inline submesh of primitive 0 and sets no buffers or bounds of
    // its own. Reads of these go through source to the root.
    variant->firstSubmesh = QYSubmesh{0, 0, 0};
    variant->submeshes = &variant->firstSubmesh;
    variant->submeshCount = 1;
    // Linked to the root rather than to mesh, so a chain made here never grows past one step.
    variant->source = static_cast<QYRenderMesh*>(KZRetain(rootOf(mesh)));
    variant->shader = static_cast<QYShader*>(KZRetain(shader));
    stamp(variant);
    return variant;
}

void QYRenderMeshCaluclateBounds(QYRenderMesh* mesh) {
    QYReport(QYReportLevelWarning, QYReportCodeNotImplemented, 0,
             "QYRenderMeshCaluclateBounds is not implemented.");
    // Writes the unit box after the warning; the bounds are not computed from the vertices.
    if (mesh != nullptr) std::copy_n(unitBounds, 6, mesh->bounds);
}

// Returns this mesh's own field. For a variant, QYRenderMeshGetSourceVertexBuffer reads the root's
// buffer instead.
QYVertexBuffer* QYRenderMeshGetVertexBuffer(QYRenderMesh* mesh) {
    return mesh != nullptr ? mesh->vertexBuffer : nullptr;
}

QYIndexBuffer* QYRenderMeshGetIndexBuffer(QYRenderMesh* mesh) {
    return mesh != nullptr ? mesh->indexBuffer : nullptr;
}

// Returns the mesh's own shader, not the root's; this is the field that tells variants apart.
QYShader* QYRenderMeshGetShader(QYRenderMesh* mesh) {
    return mesh != nullptr ? mesh->shader : nullptr;
}

bool QYRenderMeshHasNoShader(QYRenderMesh* mesh) {
    return QYRenderMeshGetShader(mesh) == nullptr;
}

QYVertexBuffer* QYRenderMeshGetSourceVertexBuffer(QYRenderMesh* mesh) {
    return mesh != nullptr ? rootOf(mesh)->vertexBuffer : nullptr;
}

QYIndexBuffer* QYRenderMeshGetSourceIndexBuffer(QYRenderMesh* mesh) {
    return mesh != nullptr ? rootOf(mesh)->indexBuffer : nullptr;
}

uint32_t QYRenderMeshGetPrimitiveType(QYRenderMesh* mesh) {
    // Read from the root's inline record. A null mesh answers trianglesPrimitive.
    return mesh != nullptr ? rootOf(mesh)->firstSubmesh.primitiveType : trianglesPrimitive;
}

uint32_t QYRenderMeshGetSubmeshCount(QYRenderMesh* mesh) {
    return mesh != nullptr ? rootOf(mesh)->submeshCount : 0;
}

QYSubmesh QYRenderMeshGetSubmesh(QYRenderMesh* mesh, uint32_t index) {
    if (mesh == nullptr) return QYSubmesh{0, 0, 0};
    QYRenderMesh* root = rootOf(mesh);
    // An out-of-range index returns the root's inline record instead of failing. With several
    // submeshes, that record still holds whatever it had before the array was set.
    return index < root->submeshCount ? root->submeshes[index] : root->firstSubmesh;
}

uint32_t QYRenderMeshCopySubmeshes(QYRenderMesh* mesh, QYSubmesh* out, uint32_t max) {
    if (mesh == nullptr) return 0;
    QYRenderMesh* root = rootOf(mesh);
    // Copies at most max records and returns how many it copied; max 0 copies nothing.
    const uint32_t copied = std::min(root->submeshCount, max);
    std::copy_n(root->submeshes, copied, out);
    return copied;
}

void QYRenderMeshGetBounds(float* out, QYRenderMesh* mesh) {
    std::copy_n(mesh != nullptr ? rootOf(mesh)->bounds : emptyBounds, 6, out);
}

bool QYRenderMeshIsEmpty(QYRenderMesh* mesh) {
    return QYVertexBufferGetVertexCount(QYRenderMeshGetSourceVertexBuffer(mesh)) == 0;
}

void QYRenderMeshSetBounds(QYRenderMesh* mesh, const float* bounds) {
    // Writes this mesh's own array, but QYRenderMeshGetBounds reads the root's, so on a variant
    // the new bounds are not what GetBounds returns.
    if (mesh != nullptr) std::copy_n(bounds, 6, mesh->bounds);
}

void QYRenderMeshSetSubmeshes(QYRenderMesh* mesh, const QYSubmesh* submeshes, uint32_t count) {
    if (mesh == nullptr) return;
    // The old heap array is freed first, so submeshes must not point into it.
    freeSubmeshArray(mesh);
    if (count == 0) {
        // Count 0 keeps the inline record's primitive type and only empties its range.
        mesh->firstSubmesh.first = 0;
        mesh->firstSubmesh.count = 0;
    } else if (count == 1) {
        mesh->firstSubmesh = submeshes[0];
    } else {
        // More than one record goes to a new heap array. The inline record is left as it was and
        // is no longer the one counted.
        auto* array = static_cast<QYSubmesh*>(kz_malloc(sizeof(QYSubmesh) * count));
        std::copy_n(submeshes, count, array);
        mesh->submeshes = array;
        mesh->submeshCount = count;
    }
}

// Every submesh is examined, not only as many as there are elements: a range past the data in a
// later submesh would otherwise reach the draw unchecked.
bool QYRenderMeshValidateSubmeshes(QYRenderMesh* mesh) {
    if (mesh == nullptr) return false;
    QYIndexBuffer* indices = QYRenderMeshGetSourceIndexBuffer(mesh);
    // With an index buffer the ranges count indices, otherwise vertices; both are read from the
    // root's buffers.
    const uint32_t available = indices != nullptr
                                   ? QYIndexBufferGetCount(indices)
                                   : QYVertexBufferGetVertexCount(QYRenderMeshGetSourceVertexBuffer(mesh));
    const char* range = indices != nullptr ? "index" : "vertex";
    const QYRenderMesh* root = rootOf(mesh);
    for (uint32_t i = 0; i < root->submeshCount; i++) {
        const QYSubmesh& submesh = root->submeshes[i];
        // The sum is taken in 64 bits. First 4294967290 with count 10 would wrap to 4 in 32 bits
        // and pass.
        if (uint64_t{submesh.first} + submesh.count <= available) continue;
        QYReport(QYReportLevelError, QYReportCodeSubmeshOutOfRange, 0,
                 "Submesh %d range [%d..%d] is outside the available %s range [0..%d].", static_cast<int>(i),
                 static_cast<int>(submesh.first), static_cast<int>(submesh.first + submesh.count - 1), range,
                 static_cast<int>(available));
        // Stops at the first bad range, so the report names only that submesh.
        return false;
    }
    // Even when every range fits, a mesh with no indices or vertices counts as invalid.
    return available != 0;
}

void QYRenderMeshMarkUsed(QYRenderMesh* mesh, uint64_t serial) {
    if (mesh == nullptr) return;
    // The source is marked first, then this mesh's own buffers and the mesh itself, so a variant
    // also stamps the root that holds the real buffers.
    QYRenderMeshMarkUsed(mesh->source, serial);
    QYGraphicsResourceMarkUsed(reinterpret_cast<QYGraphicsResource*>(mesh->vertexBuffer), serial);
    QYGraphicsResourceMarkUsed(reinterpret_cast<QYGraphicsResource*>(mesh->indexBuffer), serial);
    QYGraphicsResourceMarkUsed(&mesh->base, serial);
}

KZClass* QYRenderMeshInstanceClass() {
    static const KZClassDefinition definition{
        "QYRenderMeshInstance",   KZObjectClass, sizeof(QYRenderMeshInstance),
        KZClassAbstract,          nullptr,       finalizeInstance,
        installInstanceInterfaces};
    return KZGetLazyClass(&renderMeshInstanceClass, definition);
}

QYRenderMeshInstance* QYRenderMeshInstanceInit(void* object, QYRenderMesh* mesh, void* shaderOrInstance) {
    auto* instance = static_cast<QYRenderMeshInstance*>(KZSuperInit(object, KZObjectClass()));
    if (instance == nullptr) return nullptr;
    // A shader instance is retained as given, and the mesh is swapped for the variant that matches
    // its shader.
    if (shaderOrInstance != nullptr && KZIsKindOfClass(shaderOrInstance, QYShaderInstanceClass())) {
        auto* shaderInstance = static_cast<QYShaderInstance*>(shaderOrInstance);
        instance->shaderInstance = static_cast<QYShaderInstance*>(KZRetain(shaderInstance));
        instance->mesh = QYRenderMeshCopyWithShader(mesh, QYShaderInstanceGetShader(shaderInstance));
    } else if (shaderOrInstance != nullptr && KZIsKindOfClass(shaderOrInstance, QYShaderClass())) {
        auto* shader = static_cast<QYShader*>(shaderOrInstance);
        // A bare shader gets a variant and a new shader instance, which is owned here without a
        // retain.
        instance->mesh = QYRenderMeshCopyWithShader(mesh, shader);
        instance->shaderInstance = newShaderInstance(shader);
    } else {
        // Anything else, null included, keeps the mesh as given and makes a shader instance from
        // the mesh's own shader.
        instance->mesh = static_cast<QYRenderMesh*>(KZRetain(mesh));
        instance->shaderInstance = newShaderInstance(QYRenderMeshGetShader(mesh));
    }
    // The mask starts with all 64 bits set.
    instance->submeshMask = ~uint64_t{0};
    return instance;
}

QYRenderMesh* QYRenderMeshInstanceGetMesh(QYRenderMeshInstance* instance) {
    return instance != nullptr ? instance->mesh : nullptr;
}

void QYRenderMeshInstanceGetBounds(float* out, QYRenderMeshInstance* instance) {
    QYRenderMeshGetBounds(out, QYRenderMeshInstanceGetMesh(instance));
}

QYShaderInstance* QYRenderMeshInstanceGetShaderInstance(QYRenderMeshInstance* instance) {
    return instance != nullptr ? instance->shaderInstance : nullptr;
}

uint64_t QYRenderMeshInstanceGetSubmeshMask(QYRenderMeshInstance* instance) {
    // A null instance answers 0, with no bits set.
    return instance != nullptr ? instance->submeshMask : 0;
}

void QYRenderMeshInstanceSetSubmeshMask(QYRenderMeshInstance* instance, uint64_t mask) {
    if (instance != nullptr) instance->submeshMask = mask;
}

void QYRenderInstanceDraw(void* instance, void* renderer) {
    // Does nothing when the instance has no render-instance interface.
    if (QYRenderInstanceInterface* slots = renderInstanceSlots(instance)) slots->draw(instance, renderer);
}

void* QYRenderInstanceGetRenderObject(void* instance) {
    QYRenderInstanceInterface* slots = renderInstanceSlots(instance);
    return slots != nullptr ? slots->renderObject(instance) : nullptr;
}

void QYRenderInstanceGetBounds(float* out, void* instance) {
    if (QYRenderInstanceInterface* slots = renderInstanceSlots(instance)) {
        slots->bounds(out, instance);
    } else {
        // Without the interface, the bounds are the empty box.
        std::copy_n(emptyBounds, 6, out);
    }
}

QYShaderInstance* QYRenderInstanceGetShaderInstance(void* instance) {
    QYRenderInstanceInterface* slots = renderInstanceSlots(instance);
    return slots != nullptr ? static_cast<QYShaderInstance*>(slots->shaderInstance(instance)) : nullptr;
}

void* QYRenderObjectNewRenderInstance(void* object, void* shaderOrInstance) {
    if (object == nullptr) return nullptr;
    // Sends QYNewRenderInstance to the render object through its message handler, with the shader
    // or shader instance as the argument, and casts the result back to a pointer.
    KZMsgHandler* handler = KZGetMsgHandler(object, QYNewRenderInstance());
    return reinterpret_cast<void*>(handler->method(object, QYNewRenderInstance(), shaderOrInstance));
}

void* QYRenderInstanceCopyWithShader(void* instance, void* shaderOrInstance) {
    // Makes a new instance of the same render object. The source instance's parameter names are
    // then passed to the copy's shader instance through QYShaderInstanceSetValues.
    void* copy = QYRenderObjectNewRenderInstance(QYRenderInstanceGetRenderObject(instance), shaderOrInstance);
    if (copy == nullptr) return nullptr;
    QYShaderInstance* values = QYRenderInstanceGetShaderInstance(instance);
    QYShaderInstanceSetValues(QYRenderInstanceGetShaderInstance(copy),
                              QYShaderInstanceGetParameterNames(values));
    return copy;
}

void* QYRenderInstanceCopy(void* instance) {
    // Passes null, so the render object's factory receives no shader choice.
    return QYRenderInstanceCopyWithShader(instance, nullptr);
}
