// The narrow interface through which the platform layer calls the graphics subsystem above it: a
// table of functions, one call wrapper per entry, and the selectors both layers share. The
// graphics subsystem installs its table at start-up; until then the recording default answers.
#pragma once

#include "runtime/KZInterface.h"
#include "sys/win32/base/Win32Types.h"

#include <cstddef>
#include <cstdint>

struct Ray3;
struct Vector2;
struct Vector4;

// A submesh: primitive type (4 = triangles), first element, element count.
struct QYSubmesh {
    uint32_t primitiveType;
    uint32_t first;
    uint32_t count;
};

// The clears of a pass: flags 0x1 colour, 0x10 depth, 0x100 stencil.
struct QYRenderPassDescriptor {
    uint32_t flags;
    float clearColor[4];
    float clearDepth;
    uint32_t clearStencil;
};

// One memory allocator of a back end: five counters, the fourth a free amount.
struct QYGraphicsMemoryStatistics {
    const char* name;
    const char* shortName;
    uint64_t counters[5];
};

struct QYGraphicsMemoryReport {
    int64_t localUsage;
    int64_t nonLocalUsage;
    int64_t localBudget;
    int64_t nonLocalBudget;
    uint64_t uploadBytes;
    QYGraphicsMemoryStatistics records[8];
    uint64_t recordCount;
};

// A renderer's frame statistics block: fourteen counters, then the memory report.
struct QYRendererStatistics {
    uint64_t drawCalls;
    uint64_t vertices;
    uint64_t points;
    uint64_t lines;
    uint64_t triangles;
    uint64_t pipelines;
    uint64_t textures;
    uint64_t indexBuffers;
    uint64_t vertexBuffers;
    uint64_t constantBufferDescriptors;
    uint64_t constantBufferBytes;
    uint64_t textureDescriptors;
    uint64_t samplerDescriptors;
    uint64_t unused;
    QYGraphicsMemoryReport memory;
};

// The record a Vulkan render target is given its window with.
struct QYVulkanWindowRecord {
    uint32_t value; // the window controller passes 0
    HINSTANCE instance;
    HWND window;
};

// Turns a shader binding's value into what the shader receives, at draw time.
typedef void (*QYShaderBinder)(void* binding, void* renderer);

// Every entry: X(name, result, parameters, arguments). Objects are runtime objects; a function
// named New hands back a reference the caller owns, the getters borrowed ones.
// clang-format off
#define QY_GRAPHICS_SERVICES(X) \
    /* Devices and resources. */ \
    X(QYGraphicsDeviceNewRenderer, void*, (void* device, uint32_t options), (device, options)) \
    X(QYGraphicsDeviceNewRenderTarget, void*, (void* device), (device)) \
    X(QYGraphicsDeviceNewVertexBuffer, void*, (void* device, uint32_t flags), (device, flags)) \
    X(QYGraphicsDeviceNewIndexBuffer, void*, (void* device, uint32_t flags), (device, flags)) \
    X(QYGraphicsDeviceNewRenderMesh, void*, \
      (void* device, uint32_t primitiveType, void* vertexBuffer, void* indexBuffer, void* shader), \
      (device, primitiveType, vertexBuffer, indexBuffer, shader)) \
    X(QYGraphicsResourceGetDevice, void*, (void* resource), (resource)) \
    X(QYGraphicsResourceSetExcludedFromBandwidth, void, (void* resource, bool excluded), (resource, excluded)) \
    /* Spins, yielding, until the lock word is free; null is ignored. */ \
    X(QYGraphicsResourceLock, void, (void* resource, bool write), (resource, write)) \
    /* After a write lock the resource commits its changes. */ \
    X(QYGraphicsResourceUnlock, void, (void* resource), (resource)) \
    X(QYTextureClass, KZClass*, (), ()) \
    X(QYShaderClass, KZClass*, (), ()) \
    /* Render targets. ApplySize needs the caller's write lock; SetSize takes its own and acts \
       only when a value differs; a scale not above 1.1920929e-7 means the device's default. */ \
    X(QYRenderTargetApplySize, void, (void* target, uint32_t width, uint32_t height, float scale), \
      (target, width, height, scale)) \
    X(QYRenderTargetSetSize, void, (void* target, uint32_t width, uint32_t height, float scale), \
      (target, width, height, scale)) \
    X(QYRenderTargetGetPixelSize, Vector2, (void* target), (target)) \
    /* In points: pixels divided by the scale. */ \
    X(QYRenderTargetGetSize, Vector2, (void* target), (target)) \
    X(QYRenderTargetSetColorTexture, void, (void* target, uint32_t format, void* texture), \
      (target, format, texture)) \
    X(QYRenderTargetSetDepthTexture, void, (void* target, uint32_t format, void* texture), \
      (target, format, texture)) \
    X(QYRenderTargetSetStencilTexture, void, (void* target, uint32_t format, void* texture), \
      (target, format, texture)) \
    X(QYRenderTargetSetMultisampleLevel, void, (void* target, int32_t level), (target, level)) \
    /* Renderers. The colour of an empty frame is not read: it clears to (0, 0, 0, 0). */ \
    X(QYRendererRenderEmptyFrame, void, (void* renderer, void* target, const Vector4* color), \
      (renderer, target, color)) \
    X(QYRendererSetCamera, void, (void* renderer, void* camera), (renderer, camera)) \
    /* Nests (true) or ends (false) a pause; answers +1 or -1. */ \
    X(QYRendererPauseStatistics, int32_t, (void* renderer, bool pause), (renderer, pause)) \
    /* Copies byteCount bytes of each block given; false while statistics are off. */ \
    X(QYRendererGetStatistics, bool, \
      (void* renderer, QYRendererStatistics* current, QYRendererStatistics* extremes, size_t byteCount), \
      (renderer, current, extremes, byteCount)) \
    /* Meshes, buffers and shader instances. */ \
    X(QYRenderMeshInstanceGetMesh, void*, (void* instance), (instance)) \
    X(QYRenderMeshGetVertexBuffer, void*, (void* mesh), (mesh)) \
    X(QYRenderMeshGetIndexBuffer, void*, (void* mesh), (mesh)) \
    X(QYRenderMeshSetSubmeshes, void, (void* mesh, const QYSubmesh* submeshes, uint32_t count), \
      (mesh, submeshes, count)) \
    X(QYVertexBufferGetVertexCount, uint32_t, (void* buffer), (buffer)) \
    X(QYVertexBufferSetSize, void, (void* buffer, uint32_t streamCount, uint32_t vertexCount), \
      (buffer, streamCount, vertexCount)) \
    X(QYVertexBufferSetStreamData, void, \
      (void* buffer, uint32_t index, const char* name, uint32_t format, void* data), \
      (buffer, index, name, format, data)) \
    X(QYVertexBufferGetMutableStreamData, void*, (void* buffer, uint32_t index), (buffer, index)) \
    X(QYIndexBufferGetCount, uint32_t, (void* buffer), (buffer)) \
    X(QYIndexBufferSetData, void, (void* buffer, uint32_t format, uint32_t count, void* data), \
      (buffer, format, count, data)) \
    X(QYIndexBufferGetMutableData, void*, (void* buffer), (buffer)) \
    X(QYShaderInstanceSetNumberValue, void, \
      (void* instance, const char* name, QYShaderBinder binder, const void* bytes, uint32_t encoding), \
      (instance, name, binder, bytes, encoding)) \
    X(QYShaderInstanceSetTexture, void, (void* instance, const char* name, void* texture), \
      (instance, name, texture)) \
    /* The matrix binders: unchanged, after the view, after the view-projection. */ \
    X(QYShaderBindMatrix, void, (void* binding, void* renderer), (binding, renderer)) \
    X(QYShaderBindModelViewMatrix, void, (void* binding, void* renderer), (binding, renderer)) \
    X(QYShaderBindModelViewProjectionMatrix, void, (void* binding, void* renderer), (binding, renderer)) \
    /* Cameras: window space to world; false for a null camera or an undefined conversion. */ \
    X(QYRenderCameraScreenToWorldPoint, bool, (void* camera, Vector2 point, Vector2* out), \
      (camera, point, out)) \
    X(QYRenderCameraScreenToWorldRay, bool, (void* camera, Vector2 point, Ray3* out), (camera, point, out)) \
    /* The back ends' window targets; null targets are ignored and answer false. */ \
    X(QYDX12RenderTargetClass, KZClass*, (), ()) \
    X(QYDX12RenderTargetSetWindow, void, (void* target, HWND window), (target, window)) \
    X(QYDX12RenderTargetSetFullscreen, void, (void* target, bool on, bool topmost), (target, on, topmost)) \
    X(QYDX12RenderTargetIsFullscreen, bool, (void* target), (target)) \
    X(QYVulkanRenderTargetClass, KZClass*, (), ()) \
    X(QYVulkanRenderTargetSetWindow, void, (void* target, const QYVulkanWindowRecord* window), \
      (target, window)) \
    X(QYVulkanRenderTargetSetFullscreen, void, (void* target, bool on, bool topmost), (target, on, topmost)) \
    X(QYVulkanRenderTargetIsFullscreen, bool, (void* target), (target))
// clang-format on

#define QY_GRAPHICS_SERVICE_MEMBER(name, result, parameters, arguments) result(*name) parameters;
struct QYGraphicsServices {
    QY_GRAPHICS_SERVICES(QY_GRAPHICS_SERVICE_MEMBER)
};
#undef QY_GRAPHICS_SERVICE_MEMBER

// Every wrapper calls the installed table's entry of the same name. The wrappers live in their
// own namespace: the graphics layer defines its real functions under the same names and installs
// them into the table, and both are linked into one program.
namespace QYSeam {
#define QY_GRAPHICS_SERVICE_WRAPPER(name, result, parameters, arguments) result name parameters;
QY_GRAPHICS_SERVICES(QY_GRAPHICS_SERVICE_WRAPPER)
#undef QY_GRAPHICS_SERVICE_WRAPPER
} // namespace QYSeam

// Installs a complete table, which must outlive its use; NULL goes back to the recording default.
void QYInstallGraphicsServices(const QYGraphicsServices* services);
const QYGraphicsServices* QYGetGraphicsServices();

// The renderer interface: fourteen operations on interface cache line 0, each taking the renderer
// first.
struct QYRendererInterface {
    KZInterface base;
    bool (*beginFrame)(void* renderer, void* target);
    void (*endFrame)(void* renderer);
    bool (*beginPass)(void* renderer, void* target, uint32_t flags, const QYRenderPassDescriptor* pass);
    void (*endPass)(void* renderer);
    bool (*reservedQuery)(void* renderer);
    void (*waitUntilIdle)(void* renderer);
    void (*reservedOperation)(void* renderer);
    void (*readBackTexture)(void* renderer, void* texture);
    void (*setViewport)(void* renderer, const float* rectangle); // x, y, width, height in pixels
    void (*setScissorRect)(void* renderer, bool enabled, const float* rectangle);
    void (*setCullMode)(void* renderer, uint32_t mode);
    void (*setDepthClipMode)(void* renderer, uint32_t mode);
    void (*setDepthMode)(void* renderer, uint32_t mode, uint32_t compare);
    void (*setStencilModes)(void* renderer, uint32_t front, uint32_t back);
};

// The render instance interface: four operations on interface cache line 0.
struct QYRenderInstanceInterface {
    KZInterface base;
    void (*draw)(void* instance, void* renderer);
    void* (*renderObject)(void* instance);
    void (*bounds)(float* outBounds, void* instance); // min x, y, z, max x, y, z
    void* (*shaderInstance)(void* instance);
};

// "QYRenderer", the interface of renderers.
KZSelector* KZSelector_QYRenderer();
// "QYRenderInstance", the interface of render instances.
KZSelector* KZSelector_QYRenderInstance();
// "QYNewRenderInstance", the message a render mesh answers with a new render instance (+1); its
// argument is a shader, a shader instance or NULL.
KZSelector* QYNewRenderInstance();
