// The recording default's trace, its device, textures, shaders and camera, the resource rules
// every recording resource keeps, and the services table that names all recording entries. The
// render targets and renderer are in QYRecordingGraphicsTargets.cpp, the buffers and meshes in
// QYRecordingGraphicsMeshes.cpp.
#include "platform/QYRecordingGraphicsPrivate.h"

#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZString.h"
#include "sys/win32/base/Win32Threads.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Renderers of several threads may record at once, so the trace has its own lock.
std::mutex traceMutex;
// Every traced line builds up here, each ending in '\n', until QYRecordingGraphicsClearTrace runs.
// It is read and written only under traceMutex.
std::string traceText;

// Runtime object behind QYRecordingGraphicsNewCamera. The mapping drives both screen-to-world
// conversions, and failing makes both of them return false.
struct QYRecordingCamera {
    KZObject header;
    QYRecordingCameraMapping mapping;
    bool failing;
};

// Finalizer of the abstract resource class. It drops the device reference that
// QYRecordingNewResource took.
void resourceFinalize(void* object) {
    KZRelease(static_cast<QYRecordingResource*>(object)->device);
}

// Class records that are filled lazily, one for each class function below, passed to
// KZGetLazyClass.
KZLazyClass resourceClass;
KZLazyClass deviceClass;
KZLazyClass textureClass;
KZLazyClass shaderClass;
KZLazyClass cameraClass;

// Checked downcasts: each returns null for null or for an object of another class. That lets every
// entry below ignore foreign pointers.
QYRecordingCamera* asCamera(void* camera) {
    return QY_RECORDING_CAST(QYRecordingCamera, camera, QYRecordingRenderCameraClass());
}

QYRecordingDevice* asDevice(void* device) {
    return QY_RECORDING_CAST(QYRecordingDevice, device, QYRecordingGraphicsDeviceClass());
}

QYRecordingResource* asResource(void* resource) {
    return QY_RECORDING_CAST(QYRecordingResource, resource, QYRecordingGraphicsResourceClass());
}

// Starting mapping of new cameras. Scale 1 and offset 0 leave a point unchanged, so (3, 4) maps to
// (3, 4). Rays start at z 0 and point along -z.
const QYRecordingCameraMapping identityMapping{{1.0f, 1.0f}, {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, -1.0f}};

} // namespace

// Formats one trace line with printf rules. The formatting runs before the lock is taken, so only
// the append waits for other threads.
void QYRecordingTrace(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    // The first vsnprintf consumes its va_list, so the length is measured on a copy and the
    // original list is kept for the real write.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length from an encoding error, or a zero length, gives an empty line. That empty
    // line still adds a newline to the trace.
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size passed counts the terminator that vsnprintf writes, and std::string keeps room for
    // it past size(). For example, "a=%d" with 123 measures 5 and fills exactly the five
    // characters "a=123".
    if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    va_end(arguments);
    const std::lock_guard<std::mutex> guard(traceMutex);
    traceText += line;
    traceText += '\n';
}

// Runtime class name of object as a C string; every trace line uses it to identify its arguments.
const char* QYRecordingName(void* object) {
    return KZStringGetCStringPtr(KZGetClassName(object));
}

// Backs the checked downcasts. Null passes through as null with no check. Otherwise the object
// comes back only when KZCheckKindOfClass accepts it for cls, with operation naming the caller.
void* QYRecordingCast(const char* operation, void* object, KZClass* cls) {
    if (object == nullptr) return nullptr;
    return KZCheckKindOfClass(operation, object, cls) ? object : nullptr;
}

// Copies the trace under the lock, so a concurrent trace call cannot change it mid-copy. The
// caller owns the returned string.
KZString* QYRecordingGraphicsCopyTrace() {
    const std::lock_guard<std::mutex> guard(traceMutex);
    return KZStringInitWithBytes(KZAlloc(KZStringClass(), 0), traceText.data(),
                                 static_cast<int64_t>(traceText.size()));
}

void QYRecordingGraphicsClearTrace() {
    const std::lock_guard<std::mutex> guard(traceMutex);
    traceText.clear();
}

// Abstract base of the texture, shader, vertex buffer, index buffer and render mesh classes. Its
// finalizer releases the device each resource retained.
KZClass* QYRecordingGraphicsResourceClass() {
    static const KZClassDefinition definition{"QYRecordingGraphicsResource",
                                              KZObjectClass,
                                              sizeof(QYRecordingResource),
                                              KZClassAbstract,
                                              nullptr,
                                              resourceFinalize,
                                              nullptr};
    return KZGetLazyClass(&resourceClass, definition);
}

// Devices derive from KZObjectClass, not from the resource class. They hold the default scale and
// the render-target kind and have no finalizer.
KZClass* QYRecordingGraphicsDeviceClass() {
    static const KZClassDefinition definition{
        "QYRecordingGraphicsDevice", KZObjectClass, sizeof(QYRecordingDevice), 0, nullptr, nullptr, nullptr};
    return KZGetLazyClass(&deviceClass, definition);
}

KZClass* QYRecordingTextureClass() {
    static const KZClassDefinition definition{"QYRecordingTexture",
                                              QYRecordingGraphicsResourceClass,
                                              sizeof(QYRecordingTexture),
                                              0,
                                              nullptr,
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&textureClass, definition);
}

KZClass* QYRecordingShaderClass() {
    static const KZClassDefinition definition{"QYRecordingShader",
                                              QYRecordingGraphicsResourceClass,
                                              sizeof(QYRecordingResource),
                                              0,
                                              nullptr,
                                              nullptr,
                                              nullptr};
    return KZGetLazyClass(&shaderClass, definition);
}

// Cameras are not resources, so asResource rejects them: they carry no device and cannot be
// locked.
KZClass* QYRecordingRenderCameraClass() {
    static const KZClassDefinition definition{
        "QYRecordingRenderCamera", KZObjectClass, sizeof(QYRecordingCamera), 0, nullptr, nullptr, nullptr};
    return KZGetLazyClass(&cameraClass, definition);
}

// Shared constructor of every resource: the new object retains device, and resourceFinalize
// releases it. cls must derive from the resource class for the cast to hold.
void* QYRecordingNewResource(KZClass* cls, void* device) {
    auto* resource = static_cast<QYRecordingResource*>(KZInit(KZAlloc(cls, 0)));
    resource->device = KZRetain(device);
    return resource;
}

// Spin lock on lockWord. exchange writes 1 and returns the old value, so only the caller that saw
// 0 goes on; the others yield with SwitchToThread and retry. The holder must unlock before locking
// again, or it spins without end.
void QYRecordingLock(QYRecordingResource* resource, bool write) {
    std::atomic_ref<uint32_t> word(resource->lockWord);
    while (word.exchange(1, std::memory_order_acquire) != 0)
        SwitchToThread();
    // The flag is set only after the lock is acquired, so it belongs to the current holder and
    // tells unlock whether to commit.
    resource->writeLocked = write;
}

// A write lock commits before the lock word is released, so the commit runs while no other caller
// can hold the resource. The flag is cleared first, so a later read unlock does not commit again.
void QYRecordingUnlock(QYRecordingResource* resource) {
    if (resource->writeLocked) {
        resource->writeLocked = false;
        QYRecordingCommit(resource);
    }
    std::atomic_ref<uint32_t>(resource->lockWord).store(0, std::memory_order_release);
}

// Picks the commit by kind: render targets and vertex or index buffers have their own commits. Any
// other resource, such as a texture, records only "commit(QYRecordingTexture)".
void QYRecordingCommit(QYRecordingResource* resource) {
    if (KZIsKindOfClass(resource, QYRecordingRenderTargetClass())) {
        QYRecordingCommitRenderTarget(reinterpret_cast<QYRecordingRenderTarget*>(resource));
    } else if (KZIsKindOfClass(resource, QYRecordingVertexBufferClass()) ||
               KZIsKindOfClass(resource, QYRecordingIndexBufferClass())) {
        QYRecordingCommitBuffer(resource);
    } else {
        QYRecordingTrace("commit(%s)", QYRecordingName(resource));
    }
}

// Only the default scale and the Plain kind are set here. The kind stays Plain until
// QYRecordingGraphicsDeviceSetRenderTargetKind changes it.
void* QYRecordingGraphicsNewDevice(float defaultScale) {
    auto* device = static_cast<QYRecordingDevice*>(KZInit(KZAlloc(QYRecordingGraphicsDeviceClass(), 0)));
    device->defaultScale = defaultScale;
    device->targetKind = QYRecordingRenderTargetKind::Plain;
    return device;
}

void QYRecordingGraphicsDeviceSetRenderTargetKind(void* device, QYRecordingRenderTargetKind kind) {
    // Pointers that are not recording devices are ignored.
    if (QYRecordingDevice* recording = asDevice(device)) recording->targetKind = kind;
}

void* QYRecordingGraphicsNewTexture(void* device) {
    // Returns null unless device is a recording device; the new texture retains the device.
    if (asDevice(device) == nullptr) return nullptr;
    return QYRecordingNewResource(QYRecordingTextureClass(), device);
}

void* QYRecordingGraphicsNewShader(void* device) {
    if (asDevice(device) == nullptr) return nullptr;
    return QYRecordingNewResource(QYRecordingShaderClass(), device);
}

void* QYRecordingGraphicsNewCamera() {
    auto* camera = static_cast<QYRecordingCamera*>(KZInit(KZAlloc(QYRecordingRenderCameraClass(), 0)));
    camera->mapping = identityMapping;
    return camera;
}

void QYRecordingCameraSetMapping(void* camera, const QYRecordingCameraMapping* mapping) {
    QYRecordingCamera* recording = asCamera(camera);
    // A null mapping keeps the current one. The mapping is copied, so the caller's struct need not
    // outlive the call.
    if (recording != nullptr && mapping != nullptr) recording->mapping = *mapping;
}

void QYRecordingCameraSetFailing(void* camera, bool failing) {
    if (QYRecordingCamera* recording = asCamera(camera)) recording->failing = failing;
}

namespace recording {

void* QYGraphicsResourceGetDevice(void* resource) {
    // The trace line comes before the class check, so calls with foreign objects still leave a
    // line. The device is returned without a retain.
    QYRecordingTrace("QYGraphicsResourceGetDevice(%s)", QYRecordingName(resource));
    QYRecordingResource* recording = asResource(resource);
    return recording != nullptr ? recording->device : nullptr;
}

void QYGraphicsResourceSetExcludedFromBandwidth(void* resource, bool excluded) {
    QYRecordingTrace("QYGraphicsResourceSetExcludedFromBandwidth(%s, %d)", QYRecordingName(resource),
                     excluded);
    // The flag is only stored; it is traced but read by nothing here.
    if (QYRecordingResource* recording = asResource(resource)) recording->excludedFromBandwidth = excluded;
}

void QYGraphicsResourceLock(void* resource, bool write) {
    QYRecordingTrace("QYGraphicsResourceLock(%s, %s)", QYRecordingName(resource), write ? "write" : "read");
    // Foreign objects are traced and otherwise ignored. A write lock commits on the matching
    // unlock.
    if (QYRecordingResource* recording = asResource(resource)) QYRecordingLock(recording, write);
}

void QYGraphicsResourceUnlock(void* resource) {
    QYRecordingTrace("QYGraphicsResourceUnlock(%s)", QYRecordingName(resource));
    if (QYRecordingResource* recording = asResource(resource)) QYRecordingUnlock(recording);
}

KZClass* QYTextureClass() {
    return QYRecordingTextureClass();
}

KZClass* QYShaderClass() {
    return QYRecordingShaderClass();
}

bool QYRenderCameraScreenToWorldPoint(void* camera, Vector2 point, Vector2* out) {
    QYRecordingTrace("QYRenderCameraScreenToWorldPoint(%s, %g, %g)", QYRecordingName(camera), point.x,
                     point.y);
    QYRecordingCamera* recording = asCamera(camera);
    // A null, foreign or failing camera, or a null out, returns false and leaves out untouched.
    if (recording == nullptr || recording->failing || out == nullptr) return false;
    const QYRecordingCameraMapping& mapping = recording->mapping;
    *out =
        Vector2{point.x * mapping.scale.x + mapping.offset.x, point.y * mapping.scale.y + mapping.offset.y};
    return true;
}

bool QYRenderCameraScreenToWorldRay(void* camera, Vector2 point, Ray3* out) {
    QYRecordingTrace("QYRenderCameraScreenToWorldRay(%s, %g, %g)", QYRecordingName(camera), point.x, point.y);
    QYRecordingCamera* recording = asCamera(camera);
    if (recording == nullptr || recording->failing || out == nullptr) return false;
    const QYRecordingCameraMapping& mapping = recording->mapping;
    *out = Ray3{point.x * mapping.scale.x + mapping.offset.x,
                point.y * mapping.scale.y + mapping.offset.y,
                mapping.rayOriginZ,
                mapping.rayDirection.x,
                mapping.rayDirection.y,
                mapping.rayDirection.z};
    return true;
}

} // namespace recording

const QYGraphicsServices* QYRecordingGraphicsServices() {
// Each entry of QY_GRAPHICS_SERVICES expands to recording::name. Every entry it lists therefore
// needs a function of that name in namespace recording.
#define QY_RECORDING_ENTRY(name, result, parameters, arguments) recording::name,
    // Static, so the table is built on first call and the returned pointer stays valid for the
    // program's life.
    static const QYGraphicsServices services{QY_GRAPHICS_SERVICES(QY_RECORDING_ENTRY)};
#undef QY_RECORDING_ENTRY
    return &services;
}
