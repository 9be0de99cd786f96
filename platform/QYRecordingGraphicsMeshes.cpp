// The recording vertex and index buffers with real storage, the render mesh that answers the
// new-render-instance message, its render instance and shader instance, the matrix binders, and
// the device entries that make buffers and meshes.
#include "platform/QYRecordingGraphicsPrivate.h"

#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZData.h"
#include "runtime/KZInterface.h"
#include "runtime/KZMsgHandler.h"

#include <string>
#include <vector>

namespace {

// One vertex stream: the name and format given by QYVertexBufferSetStreamData, plus its bytes. The
// bytes are either copied data or vertexCount elements allocated on the first request for writable
// bytes.
struct Stream {
    std::string name;
    uint32_t format = 0;
    std::vector<uint8_t> bytes;
};

// Shared by all streams of one buffer. vertexCount sizes each stream that is allocated lazily, and
// it starts at 0 with no streams.
struct VertexStorage {
    std::vector<Stream> streams;
    uint32_t vertexCount = 0;
};

// The resource header comes first, because QYRecordingNewResource and the commit path read the
// object as a QYRecordingResource. storage is created by QYGraphicsDeviceNewVertexBuffer and
// deleted in vertexBufferFinalize.
struct QYRecordingVertexBuffer {
    QYRecordingResource resource;
    VertexStorage* storage; // owned
};

// After QYIndexBufferSetData, bytes holds count * bytes-per-index bytes, with format and count
// stored as given or derived.
struct QYRecordingIndexBuffer {
    QYRecordingResource resource;
    std::vector<uint8_t>* bytes; // owned
    uint32_t format;
    uint32_t count;
};

// A mesh is created with exactly one submesh, and QYRenderMeshSetSubmeshes never leaves the list
// empty. So front() and drawInstance can rely on a first submesh.
struct QYRecordingRenderMesh {
    QYRecordingResource resource;
    void* vertexBuffer;                // retained
    void* indexBuffer;                 // retained
    void* shader;                      // retained
    std::vector<QYSubmesh>* submeshes; // owned, at least one
};

struct QYRecordingShaderInstance {
    KZObject header;
    void* shader; // retained
};

// The object QYNewRenderInstance hands out. Drawing walks the mesh's submeshes, and each branch of
// newRenderInstance sets shaderInstance.
struct QYRecordingRenderMeshInstance {
    KZObject header;
    void* mesh;           // retained
    void* shaderInstance; // retained
};

// The bytes of one element of a vertex format: the low byte is the scalar's type code, the next
// byte the component count.
uint32_t vertexFormatSize(uint32_t format) {
    // Type codes not listed leave scalarSize at 0, so the element size is 0 and a stream of that
    // format gets no bytes. For example, low byte 9 with count byte 3 (format 0x309) gives 2 * 3 =
    // 6 bytes.
    uint32_t scalarSize = 0;
    switch (format & 0xFF) {
    case 8:
    case 16:
        scalarSize = 1;
        break;
    case 9:
    case 17:
        scalarSize = 2;
        break;
    case 11:
    case 19:
    case 24:
        scalarSize = 4;
        break;
    case 15:
    case 23:
    case 25:
        scalarSize = 8;
        break;
    default:
        break;
    }
    return scalarSize * ((format >> 8) & 0xFF);
}

// The high 16 bits of an index format are its bytes per index.
uint32_t indexSize(uint32_t format) {
    // For example, format 0x20000 gives 2 bytes per index, and any format below 0x10000 gives 0.
    return format >> 16;
}

void vertexBufferFinalize(void* object) {
    auto* buffer = static_cast<QYRecordingVertexBuffer*>(object);
    // Deletes the storage made by QYGraphicsDeviceNewVertexBuffer and clears the pointer.
    delete buffer->storage;
    buffer->storage = nullptr;
}

void indexBufferFinalize(void* object) {
    auto* buffer = static_cast<QYRecordingIndexBuffer*>(object);
    delete buffer->bytes;
    buffer->bytes = nullptr;
}

void renderMeshFinalize(void* object) {
    auto* mesh = static_cast<QYRecordingRenderMesh*>(object);
    // Drops the three references taken in QYGraphicsDeviceNewRenderMesh, storing KZRelease's
    // result back in each field, then frees the submesh list.
    mesh->vertexBuffer = KZRelease(mesh->vertexBuffer);
    mesh->indexBuffer = KZRelease(mesh->indexBuffer);
    mesh->shader = KZRelease(mesh->shader);
    delete mesh->submeshes;
    mesh->submeshes = nullptr;
}

void shaderInstanceFinalize(void* object) {
    auto* instance = static_cast<QYRecordingShaderInstance*>(object);
    instance->shader = KZRelease(instance->shader);
}

void renderMeshInstanceFinalize(void* object) {
    auto* instance = static_cast<QYRecordingRenderMeshInstance*>(object);
    instance->mesh = KZRelease(instance->mesh);
    instance->shaderInstance = KZRelease(instance->shaderInstance);
}

// The checked downcasts of this file: null, or an object of another class, yields null.
QYRecordingVertexBuffer* asVertexBuffer(void* buffer) {
    return QY_RECORDING_CAST(QYRecordingVertexBuffer, buffer, QYRecordingVertexBufferClass());
}

QYRecordingIndexBuffer* asIndexBuffer(void* buffer) {
    return QY_RECORDING_CAST(QYRecordingIndexBuffer, buffer, QYRecordingIndexBufferClass());
}

QYRecordingRenderMesh* asMesh(void* mesh) {
    return QY_RECORDING_CAST(QYRecordingRenderMesh, mesh, QYRecordingRenderMeshClass());
}

QYRecordingRenderMeshInstance* asMeshInstance(void* instance) {
    return QY_RECORDING_CAST(QYRecordingRenderMeshInstance, instance, QYRecordingRenderMeshInstanceClass());
}

// The recording shader instance keeps no values: the trace is what tests read of a binding.
void checkShaderInstance(void* instance) {
    // Only the class check is made, and its result is discarded.
    QY_RECORDING_CAST(QYRecordingShaderInstance, instance, QYRecordingShaderInstanceClass());
}

// Names a binder for the trace by comparing function addresses with the three QYSeam matrix
// binders. Any other non-null binder prints as "binder".
const char* binderName(QYShaderBinder binder) {
    if (binder == QYSeam::QYShaderBindMatrix) return "QYShaderBindMatrix";
    if (binder == QYSeam::QYShaderBindModelViewMatrix) return "QYShaderBindModelViewMatrix";
    if (binder == QYSeam::QYShaderBindModelViewProjectionMatrix)
        return "QYShaderBindModelViewProjectionMatrix";
    return binder != nullptr ? "binder" : "null";
}

void* newShaderInstance(void* shader) {
    auto* instance =
        static_cast<QYRecordingShaderInstance*>(KZInit(KZAlloc(QYRecordingShaderInstanceClass(), 0)));
    // The instance retains shader, and shaderInstanceFinalize releases it.
    instance->shader = KZRetain(shader);
    return instance;
}

// The message handler of meshes: a new instance of the mesh (+1), with the shader instance given,
// or a new one of the shader given, or else of the mesh's own shader.
intptr_t newRenderInstance(void* object, KZSelector*, void* argument) {
    // The unchecked cast holds because installMeshMessages installs this handler only on the mesh
    // class.
    auto* mesh = static_cast<QYRecordingRenderMesh*>(object);
    QYRecordingTrace("QYNewRenderInstance(%s, %s)", QYRecordingName(mesh), QYRecordingName(argument));
    auto* instance =
        static_cast<QYRecordingRenderMeshInstance*>(KZInit(KZAlloc(QYRecordingRenderMeshInstanceClass(), 0)));
    instance->mesh = KZRetain(mesh);
    // The choices are tried in order. An existing shader instance is shared and retained, a shader
    // gets a fresh instance, and anything else, null included, falls back to the mesh's own
    // shader.
    if (argument != nullptr && KZIsKindOfClass(argument, QYRecordingShaderInstanceClass())) {
        instance->shaderInstance = KZRetain(argument);
    } else if (argument != nullptr && KZIsKindOfClass(argument, QYRecordingShaderClass())) {
        instance->shaderInstance = newShaderInstance(argument);
    } else {
        instance->shaderInstance = newShaderInstance(mesh->shader);
    }
    // The instance is returned through the handler's intptr_t result, and the caller owns that +1
    // reference.
    return reinterpret_cast<intptr_t>(instance);
}

void installMeshMessages(KZClass* cls) {
    // Binds the QYNewRenderInstance message to newRenderInstance on the class it is given; it is
    // the last entry of the mesh class definition.
    KZInstallMsgHandler(cls, QYNewRenderInstance(), newRenderInstance);
}

// Counts every submesh as a draw of its element count.
void drawInstance(void* instance, void* renderer) {
    auto* recording = static_cast<QYRecordingRenderMeshInstance*>(instance);
    QYRecordingTrace("draw(%s, %s)", QYRecordingName(instance), QYRecordingName(renderer));
    auto* mesh = static_cast<QYRecordingRenderMesh*>(recording->mesh);
    // A fresh mesh has one submesh with zeros beside its primitive type. Until
    // QYRenderMeshSetSubmeshes runs, it counts a single draw of count 0.
    for (const QYSubmesh& submesh : *mesh->submeshes)
        QYRecordingCountPrimitives(renderer, submesh.primitiveType, submesh.count);
}

void* instanceRenderObject(void* instance) {
    // Returns the mesh without a retain.
    return static_cast<QYRecordingRenderMeshInstance*>(instance)->mesh;
}

void instanceBounds(float* out, void*) {
    // Writes the six values -1, -1, -1, 1, 1, 1 whatever the instance is; out needs room for six
    // floats.
    const float bounds[6] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    for (size_t index = 0; index < 6; ++index)
        out[index] = bounds[index];
}

void* instanceShaderInstance(void* instance) {
    return static_cast<QYRecordingRenderMeshInstance*>(instance)->shaderInstance;
}

void installRenderInstance(KZClass* cls) {
    // Fills the render-instance interface slots with the four functions above and installs the
    // interface on the class. The local reference is released once the interface is installed.
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderInstance());
    auto* slots = reinterpret_cast<QYRenderInstanceInterface*>(interface);
    slots->draw = drawInstance;
    slots->renderObject = instanceRenderObject;
    slots->bounds = instanceBounds;
    slots->shaderInstance = instanceShaderInstance;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Class records filled lazily by the five class functions below.
KZLazyClass vertexBufferClass;
KZLazyClass indexBufferClass;
KZLazyClass renderMeshClass;
KZLazyClass renderMeshInstanceClass;
KZLazyClass shaderInstanceClass;

} // namespace

KZClass* QYRecordingVertexBufferClass() {
    // Derives from the resource class, so a vertex buffer can be locked and commits through
    // QYRecordingCommitBuffer when a write lock is released.
    static const KZClassDefinition definition{"QYRecordingVertexBuffer",
                                              QYRecordingGraphicsResourceClass,
                                              sizeof(QYRecordingVertexBuffer),
                                              0,
                                              nullptr,
                                              vertexBufferFinalize,
                                              nullptr};
    return KZGetLazyClass(&vertexBufferClass, definition);
}

KZClass* QYRecordingIndexBufferClass() {
    static const KZClassDefinition definition{"QYRecordingIndexBuffer",
                                              QYRecordingGraphicsResourceClass,
                                              sizeof(QYRecordingIndexBuffer),
                                              0,
                                              nullptr,
                                              indexBufferFinalize,
                                              nullptr};
    return KZGetLazyClass(&indexBufferClass, definition);
}

KZClass* QYRecordingRenderMeshClass() {
    // installMeshMessages, the last entry of the definition, adds the QYNewRenderInstance handler
    // to meshes.
    static const KZClassDefinition definition{"QYRecordingRenderMesh",
                                              QYRecordingGraphicsResourceClass,
                                              sizeof(QYRecordingRenderMesh),
                                              0,
                                              nullptr,
                                              renderMeshFinalize,
                                              installMeshMessages};
    return KZGetLazyClass(&renderMeshClass, definition);
}

KZClass* QYRecordingRenderMeshInstanceClass() {
    // Not a resource, so an instance has no device or lock. installRenderInstance attaches the
    // render-instance interface.
    static const KZClassDefinition definition{"QYRecordingRenderMeshInstance",
                                              KZObjectClass,
                                              sizeof(QYRecordingRenderMeshInstance),
                                              0,
                                              nullptr,
                                              renderMeshInstanceFinalize,
                                              installRenderInstance};
    return KZGetLazyClass(&renderMeshInstanceClass, definition);
}

KZClass* QYRecordingShaderInstanceClass() {
    static const KZClassDefinition definition{
        "QYRecordingShaderInstance", KZObjectClass, sizeof(QYRecordingShaderInstance), 0, nullptr,
        shaderInstanceFinalize,      nullptr};
    return KZGetLazyClass(&shaderInstanceClass, definition);
}

void QYRecordingCommitBuffer(QYRecordingResource* buffer) {
    // Only QYRecordingCommit calls this, for vertex or index buffers, so anything that is not a
    // vertex buffer is read as an index buffer. For example, two streams of 100 vertices record
    // "commit(QYRecordingVertexBuffer, 2 streams, 100 vertices)".
    if (KZIsKindOfClass(buffer, QYRecordingVertexBufferClass())) {
        const VertexStorage* storage = reinterpret_cast<QYRecordingVertexBuffer*>(buffer)->storage;
        QYRecordingTrace("commit(%s, %zu streams, %u vertices)", QYRecordingName(buffer),
                         storage->streams.size(), storage->vertexCount);
    } else {
        const auto* indices = reinterpret_cast<QYRecordingIndexBuffer*>(buffer);
        QYRecordingTrace("commit(%s, format 0x%x, %u indices)", QYRecordingName(buffer), indices->format,
                         indices->count);
    }
}

namespace recording {

void* QYGraphicsDeviceNewVertexBuffer(void* device, uint32_t flags) {
    // flags only appear in the trace. The storage starts with no streams and a vertex count of 0.
    QYRecordingTrace("QYGraphicsDeviceNewVertexBuffer(%s, %u)", QYRecordingName(device), flags);
    if (QY_RECORDING_CAST(QYRecordingDevice, device, QYRecordingGraphicsDeviceClass()) == nullptr)
        return nullptr;
    auto* buffer =
        static_cast<QYRecordingVertexBuffer*>(QYRecordingNewResource(QYRecordingVertexBufferClass(), device));
    buffer->storage = new VertexStorage;
    return buffer;
}

void* QYGraphicsDeviceNewIndexBuffer(void* device, uint32_t flags) {
    QYRecordingTrace("QYGraphicsDeviceNewIndexBuffer(%s, %u)", QYRecordingName(device), flags);
    if (QY_RECORDING_CAST(QYRecordingDevice, device, QYRecordingGraphicsDeviceClass()) == nullptr)
        return nullptr;
    auto* buffer =
        static_cast<QYRecordingIndexBuffer*>(QYRecordingNewResource(QYRecordingIndexBufferClass(), device));
    // Starts with an empty byte vector until QYIndexBufferSetData fills it.
    buffer->bytes = new std::vector<uint8_t>;
    return buffer;
}

void* QYGraphicsDeviceNewRenderMesh(void* device, uint32_t primitiveType, void* vertexBuffer,
                                    void* indexBuffer, void* shader) {
    QYRecordingTrace("QYGraphicsDeviceNewRenderMesh(%s, %u, %s, %s, %s)", QYRecordingName(device),
                     primitiveType, QYRecordingName(vertexBuffer), QYRecordingName(indexBuffer),
                     QYRecordingName(shader));
    if (QY_RECORDING_CAST(QYRecordingDevice, device, QYRecordingGraphicsDeviceClass()) == nullptr)
        return nullptr;
    auto* mesh =
        static_cast<QYRecordingRenderMesh*>(QYRecordingNewResource(QYRecordingRenderMeshClass(), device));
    // The three objects are retained as given, with no class checks. The mesh starts with one
    // submesh of primitiveType and zeros elsewhere.
    mesh->vertexBuffer = KZRetain(vertexBuffer);
    mesh->indexBuffer = KZRetain(indexBuffer);
    mesh->shader = KZRetain(shader);
    mesh->submeshes = new std::vector<QYSubmesh>{QYSubmesh{primitiveType, 0, 0}};
    return mesh;
}

void* QYRenderMeshInstanceGetMesh(void* instance) {
    QYRecordingTrace("QYRenderMeshInstanceGetMesh(%s)", QYRecordingName(instance));
    QYRecordingRenderMeshInstance* recording = asMeshInstance(instance);
    // Returns the mesh without a retain, or null for a foreign instance.
    return recording != nullptr ? recording->mesh : nullptr;
}

void* QYRenderMeshGetVertexBuffer(void* mesh) {
    QYRecordingTrace("QYRenderMeshGetVertexBuffer(%s)", QYRecordingName(mesh));
    QYRecordingRenderMesh* recording = asMesh(mesh);
    // Returns the buffer without a retain. The index-buffer getter below works the same way.
    return recording != nullptr ? recording->vertexBuffer : nullptr;
}

void* QYRenderMeshGetIndexBuffer(void* mesh) {
    QYRecordingTrace("QYRenderMeshGetIndexBuffer(%s)", QYRecordingName(mesh));
    QYRecordingRenderMesh* recording = asMesh(mesh);
    return recording != nullptr ? recording->indexBuffer : nullptr;
}

// A count of 0 leaves one empty submesh of the first one's primitive type.
void QYRenderMeshSetSubmeshes(void* mesh, const QYSubmesh* submeshes, uint32_t count) {
    QYRecordingTrace("QYRenderMeshSetSubmeshes(%s, %u)", QYRecordingName(mesh), count);
    QYRecordingRenderMesh* recording = asMesh(mesh);
    if (recording == nullptr) return;
    // A null array and a zero count both reset the list to one empty submesh that keeps the first
    // one's type. For example, three submeshes of type 4 become one of type 4 with count 0.
    if (count == 0 || submeshes == nullptr) {
        QYSubmesh& first = recording->submeshes->front();
        recording->submeshes->assign(1, QYSubmesh{first.primitiveType, 0, 0});
        return;
    }
    // Copies count submeshes, so the caller's array need not outlive the call.
    recording->submeshes->assign(submeshes, submeshes + count);
}

uint32_t QYVertexBufferGetVertexCount(void* buffer) {
    QYRecordingTrace("QYVertexBufferGetVertexCount(%s)", QYRecordingName(buffer));
    QYRecordingVertexBuffer* recording = asVertexBuffer(buffer);
    // Returns 0 for foreign objects as well as for empty buffers.
    return recording != nullptr ? recording->storage->vertexCount : 0;
}

// Nothing changes when both counts are the current ones; otherwise the old streams go. A stream
// count of 0 keeps the vertex count.
void QYVertexBufferSetSize(void* buffer, uint32_t streamCount, uint32_t vertexCount) {
    QYRecordingTrace("QYVertexBufferSetSize(%s, %u, %u)", QYRecordingName(buffer), streamCount, vertexCount);
    QYRecordingVertexBuffer* recording = asVertexBuffer(buffer);
    if (recording == nullptr) return;
    VertexStorage& storage = *recording->storage;
    // Suppose a buffer has 2 streams of 100 vertices. (2, 100) keeps all data, (3, 100) replaces
    // the streams with three empty ones, and (0, 50) drops the streams while vertexCount stays
    // 100.
    if (storage.streams.size() == streamCount && storage.vertexCount == vertexCount) return;
    storage.streams.assign(streamCount, Stream{});
    if (streamCount != 0) storage.vertexCount = vertexCount;
}

// Given data is copied into the stream; without it the stream's storage comes with the first
// request for writable bytes.
void QYVertexBufferSetStreamData(void* buffer, uint32_t index, const char* name, uint32_t format,
                                 void* data) {
    QYRecordingTrace("QYVertexBufferSetStreamData(%s, %u, %s, 0x%x, %s)", QYRecordingName(buffer), index,
                     name != nullptr ? name : "null", format, QYRecordingName(data));
    QYRecordingVertexBuffer* recording = asVertexBuffer(buffer);
    // An index at or past the stream count set by QYVertexBufferSetSize is ignored, so
    // QYVertexBufferSetSize must come first.
    if (recording == nullptr || index >= recording->storage->streams.size()) return;
    Stream& stream = recording->storage->streams[index];
    stream.name = name != nullptr ? name : "";
    stream.format = format;
    // The old bytes go even when data is null or not KZData. The stream then allocates on the next
    // request for writable bytes.
    stream.bytes.clear();
    if (data != nullptr && KZIsKindOfClass(data, KZDataClass())) {
        auto* object = static_cast<KZData*>(data);
        const auto* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(object, 0));
        if (bytes != nullptr) stream.bytes.assign(bytes, bytes + KZDataGetLength(object));
    }
}

void* QYVertexBufferGetMutableStreamData(void* buffer, uint32_t index) {
    QYRecordingTrace("QYVertexBufferGetMutableStreamData(%s, %u)", QYRecordingName(buffer), index);
    QYRecordingVertexBuffer* recording = asVertexBuffer(buffer);
    if (recording == nullptr || index >= recording->storage->streams.size()) return nullptr;
    Stream& stream = recording->storage->streams[index];
    // Allocates only when the stream is empty, so copied data is kept. For example, 100 vertices
    // of format 0x30B give 100 * 4 * 3 = 1200 bytes.
    if (stream.bytes.empty())
        stream.bytes.resize(static_cast<size_t>(recording->storage->vertexCount) *
                            vertexFormatSize(stream.format));
    // Zero vertices or an unlisted type code leave the stream empty, and the call returns null
    // rather than a pointer to nothing.
    return stream.bytes.empty() ? nullptr : stream.bytes.data();
}

uint32_t QYIndexBufferGetCount(void* buffer) {
    QYRecordingTrace("QYIndexBufferGetCount(%s)", QYRecordingName(buffer));
    QYRecordingIndexBuffer* recording = asIndexBuffer(buffer);
    return recording != nullptr ? recording->count : 0;
}

// A count of 0 with data follows from the data's length; given data is copied, otherwise count
// indices of zeros are allocated.
void QYIndexBufferSetData(void* buffer, uint32_t format, uint32_t count, void* data) {
    QYRecordingTrace("QYIndexBufferSetData(%s, 0x%x, %u, %s)", QYRecordingName(buffer), format, count,
                     QYRecordingName(data));
    QYRecordingIndexBuffer* recording = asIndexBuffer(buffer);
    if (recording == nullptr) return;
    auto* object =
        data != nullptr && KZIsKindOfClass(data, KZDataClass()) ? static_cast<KZData*>(data) : nullptr;
    const uint32_t bytesPerIndex = indexSize(format);
    // The count comes from the data length: format 0x20000 with 12 bytes of data gives 6 indices.
    // A zero bytes-per-index leaves count at 0.
    if (count == 0 && object != nullptr && bytesPerIndex != 0)
        count = static_cast<uint32_t>(KZDataGetLength(object) / bytesPerIndex);
    recording->format = format;
    recording->count = count;
    // The storage is resized and zeroed first. Data is then copied only up to the shorter length,
    // so extra data is dropped and a short copy leaves trailing zeros.
    recording->bytes->assign(static_cast<size_t>(count) * bytesPerIndex, 0);
    if (object == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(KZDataGetBytePtr(object, 0));
    const size_t length = static_cast<size_t>(KZDataGetLength(object));
    for (size_t index = 0; bytes != nullptr && index < length && index < recording->bytes->size(); ++index)
        (*recording->bytes)[index] = bytes[index];
}

void* QYIndexBufferGetMutableData(void* buffer) {
    QYRecordingTrace("QYIndexBufferGetMutableData(%s)", QYRecordingName(buffer));
    QYRecordingIndexBuffer* recording = asIndexBuffer(buffer);
    // Returns null when no bytes are allocated, as after a count of 0 or before any
    // QYIndexBufferSetData.
    if (recording == nullptr || recording->bytes->empty()) return nullptr;
    return recording->bytes->data();
}

void QYShaderInstanceSetNumberValue(void* instance, const char* name, QYShaderBinder binder, const void*,
                                    uint32_t encoding) {
    // The value pointer is never read; only the name, binder and encoding reach the trace before
    // the instance's class is checked.
    QYRecordingTrace("QYShaderInstanceSetNumberValue(%s, %s, %s, 0x%x)", QYRecordingName(instance),
                     name != nullptr ? name : "null", binderName(binder), encoding);
    checkShaderInstance(instance);
}

void QYShaderInstanceSetTexture(void* instance, const char* name, void* texture) {
    QYRecordingTrace("QYShaderInstanceSetTexture(%s, %s, %s)", QYRecordingName(instance),
                     name != nullptr ? name : "null", QYRecordingName(texture));
    // The texture is only named in the trace; neither it nor the name is kept.
    checkShaderInstance(instance);
}

void QYShaderBindMatrix(void* binding, void* renderer) {
    // The three matrix binders only record their call with the names of the binding and the
    // renderer.
    QYRecordingTrace("QYShaderBindMatrix(%s, %s)", QYRecordingName(binding), QYRecordingName(renderer));
}

void QYShaderBindModelViewMatrix(void* binding, void* renderer) {
    QYRecordingTrace("QYShaderBindModelViewMatrix(%s, %s)", QYRecordingName(binding),
                     QYRecordingName(renderer));
}

void QYShaderBindModelViewProjectionMatrix(void* binding, void* renderer) {
    QYRecordingTrace("QYShaderBindModelViewProjectionMatrix(%s, %s)", QYRecordingName(binding),
                     QYRecordingName(renderer));
}

} // namespace recording
