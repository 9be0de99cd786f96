// The graphics layer's services table for the platform layer's seam: each entry is this layer's
// function of the same name, or a small adapter where the seam passes plain pointers, C text or
// signed levels, or lets a NULL object through that the function here requires.
#include "platform/graphics/QYGraphicsSeam.h"

#include "platform/QYGraphicsServices.h"
#include "platform/QYRecordingGraphics.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYIndexBuffer.h"
#include "platform/graphics/QYRenderCamera.h"
#include "platform/graphics/QYRenderMesh.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYShader.h"
#include "platform/graphics/QYShaderBinding.h"
#include "platform/graphics/QYShaderInstance.h"
#include "platform/graphics/QYTexture.h"
#include "platform/graphics/QYVertexBuffer.h"
#include "runtime/KZObject.h"
#include "runtime/KZString.h"

namespace {

// A name the seam passes as C text, as the string the functions here take, for one call.
class TemporaryName {
public:
    // Builds a runtime string from the seam's C text, so the functions here get the string type
    // they take; NULL text gives a NULL string rather than an empty one.
    explicit TemporaryName(const char* text)
        : string_(text != nullptr ? KZStringInitWithCString(KZAlloc(KZStringClass(), 0), text) : nullptr) {}
    // Drops the reference the constructor took when the wrapper leaves scope, which is after the
    // wrapped call has returned, because each wrapper is a local declared before that call.
    ~TemporaryName() { KZRelease(string_); }
    // Copying is deleted so that two wrappers can never release the same string.
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    // Returns the borrowed string; it is NULL when the C text was NULL, and it stays valid only
    // while this wrapper is alive.
    KZString* get() const { return string_; }

private:
    KZString* string_;
};

// These casters turn the seam's opaque pointers into this layer's types with an unchecked static
// cast, so the seam must pass an object of the named type or NULL; NULL stays NULL.
QYGraphicsDevice* device(void* object) {
    return static_cast<QYGraphicsDevice*>(object);
}

QYGraphicsResource* resource(void* object) {
    return static_cast<QYGraphicsResource*>(object);
}

QYRenderTarget* target(void* object) {
    return static_cast<QYRenderTarget*>(object);
}

QYRenderer* renderer(void* object) {
    return static_cast<QYRenderer*>(object);
}

QYRenderMesh* mesh(void* object) {
    return static_cast<QYRenderMesh*>(object);
}

QYVertexBuffer* vertices(void* object) {
    return static_cast<QYVertexBuffer*>(object);
}

QYIndexBuffer* indices(void* object) {
    return static_cast<QYIndexBuffer*>(object);
}

// The creation adapters only retype the device; the new object, or whatever the device function
// answers, goes back to the seam as a plain pointer.
void* newRenderer(void* object, uint32_t options) {
    return QYGraphicsDeviceNewRenderer(device(object), options);
}

void* newRenderTarget(void* object) {
    return QYGraphicsDeviceNewRenderTarget(device(object));
}

void* newVertexBuffer(void* object, uint32_t flags) {
    return QYGraphicsDeviceNewVertexBuffer(device(object), flags);
}

void* newIndexBuffer(void* object, uint32_t flags) {
    return QYGraphicsDeviceNewIndexBuffer(device(object), flags);
}

void* newRenderMesh(void* object, uint32_t primitiveType, void* vertexBuffer, void* indexBuffer,
                    void* shader) {
    return QYGraphicsDeviceNewRenderMesh(device(object), primitiveType, vertexBuffer, indexBuffer, shader);
}

// QYGraphicsResourceGetDevice requires a resource, so a NULL object is caught here and answers
// NULL instead of reaching it.
void* getDevice(void* object) {
    return object != nullptr ? QYGraphicsResourceGetDevice(resource(object)) : nullptr;
}

// Passes NULL straight through, since the resource functions that do not require a resource do
// nothing on NULL.
void setExcludedFromBandwidth(void* object, bool excluded) {
    QYGraphicsResourceSetExcludedFromBandwidth(resource(object), excluded);
}

// True asks for the write lock (3) and false for the read lock (1); either way the call spins,
// yielding, until the lock word is free.
void lock(void* object, bool write) {
    QYGraphicsResourceLock(resource(object), write);
}

// The seam's entry returns nothing, so Unlock's answer is dropped. That answer is the commit's
// stamp after a committing write unlock, or else the lock value taken out of the word.
void unlock(void* object) {
    QYGraphicsResourceUnlock(resource(object));
}

// The NULL check lives here, in the adapter, and not in the render-target function it calls.
void applySize(void* object, uint32_t width, uint32_t height, float scale) {
    if (object != nullptr) QYRenderTargetApplySize(target(object), width, height, scale);
}

// Unlike applySize, the object is passed through unchecked.
void setSize(void* object, uint32_t width, uint32_t height, float scale) {
    QYRenderTargetSetSize(target(object), width, height, scale);
}

Vector2 getPixelSize(void* object) {
    return QYRenderTargetGetPixelSize(target(object));
}

Vector2 getSize(void* object) {
    return QYRenderTargetGetSize(target(object));
}

// The texture arrives untyped and is cast to a texture; only the target is checked for NULL, and
// the texture pointer is passed as it came.
void setColorTexture(void* object, uint32_t format, void* texture) {
    if (object != nullptr)
        QYRenderTargetSetColorTexture(target(object), format, static_cast<QYTexture*>(texture));
}

void setDepthTexture(void* object, uint32_t format, void* texture) {
    if (object != nullptr)
        QYRenderTargetSetDepthTexture(target(object), format, static_cast<QYTexture*>(texture));
}

void setStencilTexture(void* object, uint32_t format, void* texture) {
    if (object != nullptr)
        QYRenderTargetSetStencilTexture(target(object), format, static_cast<QYTexture*>(texture));
}

// The levels the back ends know are 0 to 3; a negative level means none.
void setMultisampleLevel(void* object, int32_t level) {
    // Only a positive level passes as it is. For example, -1 and 0 both become 0 and 2 stays 2. A
    // positive value above 3 is also passed unchanged.
    if (object != nullptr)
        QYRenderTargetSetMultisampleLevel(target(object), level > 0 ? uint32_t(level) : 0u);
}

// The seam's third argument, a Vector4 pointer, is ignored; the renderer gets only the render
// target, untyped.
void renderEmptyFrame(void* object, void* renderTarget, const Vector4*) {
    QYRendererRenderEmptyFrame(renderer(object), renderTarget);
}

void setCamera(void* object, void* camera) {
    if (object != nullptr) QYRendererSetCamera(renderer(object), camera);
}

// A NULL renderer answers 0 without a call.
int32_t pauseStatistics(void* object, bool pause) {
    return object != nullptr ? QYRendererPauseStatistics(renderer(object), pause) : 0;
}

// A NULL renderer answers false, and the output structures are then left untouched. Otherwise the
// byte count goes through so the renderer can bound its writes.
bool getStatistics(void* object, QYRendererStatistics* current, QYRendererStatistics* extremes,
                   size_t byteCount) {
    return object != nullptr && QYRendererGetStatistics(renderer(object), current, extremes, byteCount);
}

// The instance is cast to a mesh instance, and the mesh comes back untyped.
void* instanceGetMesh(void* instance) {
    return QYRenderMeshInstanceGetMesh(static_cast<QYRenderMeshInstance*>(instance));
}

void* meshGetVertexBuffer(void* object) {
    return QYRenderMeshGetVertexBuffer(mesh(object));
}

void* meshGetIndexBuffer(void* object) {
    return QYRenderMeshGetIndexBuffer(mesh(object));
}

void meshSetSubmeshes(void* object, const QYSubmesh* submeshes, uint32_t count) {
    QYRenderMeshSetSubmeshes(mesh(object), submeshes, count);
}

uint32_t vertexCount(void* object) {
    return QYVertexBufferGetVertexCount(vertices(object));
}

void vertexSetSize(void* object, uint32_t streamCount, uint32_t vertexCount) {
    if (object != nullptr) QYVertexBufferSetSize(vertices(object), streamCount, vertexCount);
}

// The NULL check comes before the name is built, so no string is allocated for a missing buffer.
// The data pointer is cast to the runtime data type.
void vertexSetStreamData(void* object, uint32_t index, const char* name, uint32_t format, void* data) {
    if (object == nullptr) return;
    const TemporaryName streamName(name);
    QYVertexBufferSetStreamData(vertices(object), index, streamName.get(), format,
                                static_cast<KZData*>(data));
}

void* vertexMutableStreamData(void* object, uint32_t index) {
    return object != nullptr ? QYVertexBufferGetMutableStreamData(vertices(object), index) : nullptr;
}

uint32_t indexCount(void* object) {
    return QYIndexBufferGetCount(indices(object));
}

void indexSetData(void* object, uint32_t format, uint32_t count, void* data) {
    if (object != nullptr) QYIndexBufferSetData(indices(object), format, count, static_cast<KZData*>(data));
}

void* indexMutableData(void* object) {
    return object != nullptr ? QYIndexBufferGetMutableData(indices(object)) : nullptr;
}

// The instance is not checked here. The name string is built for every call and released after it
// returns, and the binder, bytes and encoding pass through as they came.
void setNumberValue(void* instance, const char* name, QYShaderBinder binder, const void* bytes,
                    uint32_t encoding) {
    const TemporaryName valueName(name);
    QYShaderInstanceSetNumberValue(static_cast<QYShaderInstance*>(instance), valueName.get(), binder, bytes,
                                   encoding);
}

void setTexture(void* instance, const char* name, void* texture) {
    const TemporaryName valueName(name);
    QYShaderInstanceSetTexture(static_cast<QYShaderInstance*>(instance), valueName.get(), texture);
}

// The table starts zeroed, so any entry not assigned below stays null. The class, shader-binding
// and camera entries are this layer's functions themselves, because their signatures already match
// the seam. The Direct3D 12 and Vulkan target entries start as the recording layer's until a back
// end replaces them.
QYGraphicsServices makeServices() {
    const QYGraphicsServices* recording = QYRecordingGraphicsServices();
    QYGraphicsServices services{};
    services.QYGraphicsDeviceNewRenderer = newRenderer;
    services.QYGraphicsDeviceNewRenderTarget = newRenderTarget;
    services.QYGraphicsDeviceNewVertexBuffer = newVertexBuffer;
    services.QYGraphicsDeviceNewIndexBuffer = newIndexBuffer;
    services.QYGraphicsDeviceNewRenderMesh = newRenderMesh;
    services.QYGraphicsResourceGetDevice = getDevice;
    services.QYGraphicsResourceSetExcludedFromBandwidth = setExcludedFromBandwidth;
    services.QYGraphicsResourceLock = lock;
    services.QYGraphicsResourceUnlock = unlock;
    services.QYTextureClass = QYTextureClass;
    services.QYShaderClass = QYShaderClass;
    services.QYRenderTargetApplySize = applySize;
    services.QYRenderTargetSetSize = setSize;
    services.QYRenderTargetGetPixelSize = getPixelSize;
    services.QYRenderTargetGetSize = getSize;
    services.QYRenderTargetSetColorTexture = setColorTexture;
    services.QYRenderTargetSetDepthTexture = setDepthTexture;
    services.QYRenderTargetSetStencilTexture = setStencilTexture;
    services.QYRenderTargetSetMultisampleLevel = setMultisampleLevel;
    services.QYRendererRenderEmptyFrame = renderEmptyFrame;
    services.QYRendererSetCamera = setCamera;
    services.QYRendererPauseStatistics = pauseStatistics;
    services.QYRendererGetStatistics = getStatistics;
    services.QYRenderMeshInstanceGetMesh = instanceGetMesh;
    services.QYRenderMeshGetVertexBuffer = meshGetVertexBuffer;
    services.QYRenderMeshGetIndexBuffer = meshGetIndexBuffer;
    services.QYRenderMeshSetSubmeshes = meshSetSubmeshes;
    services.QYVertexBufferGetVertexCount = vertexCount;
    services.QYVertexBufferSetSize = vertexSetSize;
    services.QYVertexBufferSetStreamData = vertexSetStreamData;
    services.QYVertexBufferGetMutableStreamData = vertexMutableStreamData;
    services.QYIndexBufferGetCount = indexCount;
    services.QYIndexBufferSetData = indexSetData;
    services.QYIndexBufferGetMutableData = indexMutableData;
    services.QYShaderInstanceSetNumberValue = setNumberValue;
    services.QYShaderInstanceSetTexture = setTexture;
    services.QYShaderBindMatrix = QYShaderBindMatrix;
    services.QYShaderBindModelViewMatrix = QYShaderBindModelViewMatrix;
    services.QYShaderBindModelViewProjectionMatrix = QYShaderBindModelViewProjectionMatrix;
    services.QYRenderCameraScreenToWorldPoint = QYRenderCameraScreenToWorldPoint;
    services.QYRenderCameraScreenToWorldRay = QYRenderCameraScreenToWorldRay;
    services.QYDX12RenderTargetClass = recording->QYDX12RenderTargetClass;
    services.QYDX12RenderTargetSetWindow = recording->QYDX12RenderTargetSetWindow;
    services.QYDX12RenderTargetSetFullscreen = recording->QYDX12RenderTargetSetFullscreen;
    services.QYDX12RenderTargetIsFullscreen = recording->QYDX12RenderTargetIsFullscreen;
    services.QYVulkanRenderTargetClass = recording->QYVulkanRenderTargetClass;
    services.QYVulkanRenderTargetSetWindow = recording->QYVulkanRenderTargetSetWindow;
    services.QYVulkanRenderTargetSetFullscreen = recording->QYVulkanRenderTargetSetFullscreen;
    services.QYVulkanRenderTargetIsFullscreen = recording->QYVulkanRenderTargetIsFullscreen;
    return services;
}

// Mutable so that the Direct3D 12 and Vulkan back ends can put their target calls in; the seam reads the
// table through the pointer it was given, so an installed table sees them at once.
QYGraphicsServices& layerServices() {
    // As a function-local static, the table is built once, on the first call. That first call is
    // therefore also when the recording services are first read, and every caller shares this one
    // instance.
    static QYGraphicsServices services = makeServices();
    return services;
}

} // namespace

// Returns the address of the single static table. The address stays the same for the life of the
// program, while the entries it points at can still be changed by the setters below.
const QYGraphicsServices* QYGraphicsLayerServices() {
    return &layerServices();
}

// Each non-null argument replaces its entry, and a NULL argument keeps the earlier one (at first
// the recording layer's). A back end can therefore install only the calls it has, and calling
// again overwrites the entries given.
void QYSetVulkanRenderTargetServices(KZClass* (*targetClass)(),
                                     void (*setWindow)(void* target, const QYVulkanWindowRecord* window),
                                     void (*setFullscreen)(void* target, bool on, bool topmost),
                                     bool (*isFullscreen)(void* target)) {
    QYGraphicsServices& services = layerServices();
    if (targetClass != nullptr) services.QYVulkanRenderTargetClass = targetClass;
    if (setWindow != nullptr) services.QYVulkanRenderTargetSetWindow = setWindow;
    if (setFullscreen != nullptr) services.QYVulkanRenderTargetSetFullscreen = setFullscreen;
    if (isFullscreen != nullptr) services.QYVulkanRenderTargetIsFullscreen = isFullscreen;
}

// Uses the same replacement rule as the Vulkan setter, here for the Direct3D 12 target entries,
// including the window handle setter.
void QYSetDX12RenderTargetServices(KZClass* (*targetClass)(),
                                   void (*setWindow)(void* target, Win32WindowHandle* window),
                                   void (*setFullscreen)(void* target, bool on, bool topmost),
                                   bool (*isFullscreen)(void* target)) {
    QYGraphicsServices& services = layerServices();
    if (targetClass != nullptr) services.QYDX12RenderTargetClass = targetClass;
    if (setWindow != nullptr) services.QYDX12RenderTargetSetWindow = setWindow;
    if (setFullscreen != nullptr) services.QYDX12RenderTargetSetFullscreen = setFullscreen;
    if (isFullscreen != nullptr) services.QYDX12RenderTargetIsFullscreen = isFullscreen;
}

// Hands the seam this layer's table by pointer, so back-end setters called before or after this
// call are both seen through it.
void QYInstallGraphicsServices() {
    QYInstallGraphicsServices(QYGraphicsLayerServices());
}
