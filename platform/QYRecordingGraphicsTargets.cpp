// The recording render targets (plain, and the two back-end kinds the window controller tells
// apart by class), the recording renderer with its fourteen interface slots and statistics, and
// the device entries that make them.
#include "platform/QYRecordingGraphicsPrivate.h"

#include "platform/QYVector.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZInterface.h"

#include <cstring>

namespace {

// Scales not above this are taken as "none given".
constexpr float scaleEpsilon = 1.1920929e-7f;

struct QYRecordingRenderer {
    KZObject header;
    void* device; // retained
    void* camera; // retained
    uint32_t options;
    int32_t pauseCount;
    QYRendererStatistics current;
    QYRendererStatistics extremes;
};

// The renderer object behind the QYRenderer interface. Its device and camera are retained. current
// holds the counters of the frame in progress and is zeroed by each beginFrame. extremes keeps,
// counter by counter, the largest value any finished frame reached, folded in by endFrame.
void renderTargetFinalize(void* object) {
    auto* target = static_cast<QYRecordingRenderTarget*>(object);
    for (void*& texture : target->textures)
        texture = KZRelease(texture);
}

// The renderer class derives from KZObjectClass rather than the resource base, so it must release
// its own camera and device.
void rendererFinalize(void* object) {
    auto* renderer = static_cast<QYRecordingRenderer*>(object);
    renderer->camera = KZRelease(renderer->camera);
    renderer->device = KZRelease(renderer->device);
}

// The three target casts differ only in the class they require. The window and fullscreen entries
// use the back-end casts, so a plain target is refused and reported there.
QYRecordingRenderTarget* asTarget(void* target) {
    return QY_RECORDING_CAST(QYRecordingRenderTarget, target, QYRecordingRenderTargetClass());
}

QYRecordingRenderTarget* asVulkanTarget(void* target) {
    return QY_RECORDING_CAST(QYRecordingRenderTarget, target, QYRecordingVulkanRenderTargetClass());
}

QYRecordingRenderTarget* asDX12Target(void* target) {
    return QY_RECORDING_CAST(QYRecordingRenderTarget, target, QYRecordingDX12RenderTargetClass());
}

QYRecordingRenderer* asRenderer(void* renderer) {
    return QY_RECORDING_CAST(QYRecordingRenderer, renderer, QYRecordingRendererClass());
}

// A target with no device falls back to a scale of 1.
float defaultScaleOf(QYRecordingRenderTarget* target) {
    auto* device = static_cast<QYRecordingDevice*>(target->resource.device);
    return device != nullptr ? device->defaultScale : 1.0f;
}

// A texture given to a target takes the target's pixel size.
void sizeTexture(void* texture, const QYRecordingRenderTarget* target) {
    // Only recording textures are resized. NULL and objects of any other class are skipped without
    // a report.
    if (texture == nullptr || !KZIsKindOfClass(texture, QYRecordingTextureClass())) return;
    auto* recording = static_cast<QYRecordingTexture*>(texture);
    recording->width = target->width;
    recording->height = target->height;
}

// A scale at or below scaleEpsilon (0 or negative) takes the device default. For example, (800,
// 600, 0) on a device whose default is 2 stores scale 2. The textures are resized last because
// sizeTexture reads the width and height just stored.
void applySize(QYRecordingRenderTarget* target, uint32_t width, uint32_t height, float scale) {
    target->width = width;
    target->height = height;
    target->scale = scale > scaleEpsilon ? scale : defaultScaleOf(target);
    for (void* texture : target->textures)
        sizeTexture(texture, target);
}

// The slot index is 0 for colour, 1 for depth and 2 for stencil. The trace line is written before
// the class check, so a refused call still shows. The new texture is retained before the old one
// is released, so setting the same texture again cannot free it. The attached texture then takes
// the target's current size.
void setAttachment(void* target, const char* operation, size_t index, uint32_t format, void* texture) {
    QYRecordingTrace("%s(%s, %u, %s)", operation, QYRecordingName(target), format, QYRecordingName(texture));
    QYRecordingRenderTarget* recording = asTarget(target);
    if (recording == nullptr) return;
    recording->formats[index] = format;
    KZRetain(texture);
    KZRelease(recording->textures[index]);
    recording->textures[index] = texture;
    sizeTexture(texture, recording);
}

// Answers true even when the receiver is not a recording renderer, so callers always go on to
// draw.
bool beginFrame(void* renderer, void* target) {
    QYRecordingTrace("beginFrame(%s)", QYRecordingName(target));
    if (QYRecordingRenderer* recording = asRenderer(renderer)) recording->current = QYRendererStatistics{};
    return true;
}

// A call with no frame begun still folds the current counters into the extremes.
void endFrame(void* renderer) {
    QYRecordingTrace("endFrame");
    QYRecordingRenderer* recording = asRenderer(renderer);
    if (recording == nullptr) return;
    const QYRendererStatistics& current = recording->current;
    QYRendererStatistics& extremes = recording->extremes;
    // Keeps the maximum of each listed counter. Frames with 10 and then 4 draw calls leave
    // extremes.drawCalls at 10.
    for (uint64_t QYRendererStatistics::*counter :
         {&QYRendererStatistics::drawCalls, &QYRendererStatistics::vertices, &QYRendererStatistics::points,
          &QYRendererStatistics::lines, &QYRendererStatistics::triangles, &QYRendererStatistics::pipelines,
          &QYRendererStatistics::textures, &QYRendererStatistics::indexBuffers,
          &QYRendererStatistics::vertexBuffers, &QYRendererStatistics::constantBufferDescriptors,
          &QYRendererStatistics::constantBufferBytes, &QYRendererStatistics::textureDescriptors,
          &QYRendererStatistics::samplerDescriptors, &QYRendererStatistics::unused}) {
        if (current.*counter > extremes.*counter) extremes.*counter = current.*counter;
    }
}

// Only traces. It answers true so that callers go on to endPass.
bool beginPass(void*, void* target, uint32_t flags, const QYRenderPassDescriptor* pass) {
    if (pass == nullptr) {
        QYRecordingTrace("beginPass(%s, %u, null)", QYRecordingName(target), flags);
    } else {
        QYRecordingTrace("beginPass(%s, %u, clears 0x%x colour %g %g %g %g depth %g stencil %u)",
                         QYRecordingName(target), flags, pass->flags, pass->clearColor[0],
                         pass->clearColor[1], pass->clearColor[2], pass->clearColor[3], pass->clearDepth,
                         pass->clearStencil);
    }
    return true;
}

void endPass(void*) {
    QYRecordingTrace("endPass");
}

// Always answers false.
bool reservedQuery(void*) {
    QYRecordingTrace("reservedQuery");
    return false;
}

void waitUntilIdle(void*) {
    QYRecordingTrace("waitUntilIdle");
}

void reservedOperation(void*) {
    QYRecordingTrace("reservedOperation");
}

void readBackTexture(void*, void* texture) {
    QYRecordingTrace("readBackTexture(%s)", QYRecordingName(texture));
}

// The rectangle is four floats; NULL is traced as "(null)".
void traceRectangle(const char* operation, const float* rectangle) {
    if (rectangle == nullptr) {
        QYRecordingTrace("%s(null)", operation);
    } else {
        QYRecordingTrace("%s(%g, %g, %g, %g)", operation, rectangle[0], rectangle[1], rectangle[2],
                         rectangle[3]);
    }
}

void setViewport(void*, const float* rectangle) {
    traceRectangle("setViewport", rectangle);
}

// The enabled flag is folded into the operation name of the trace line.
void setScissorRect(void*, bool enabled, const float* rectangle) {
    traceRectangle(enabled ? "setScissorRect enabled" : "setScissorRect disabled", rectangle);
}

void setCullMode(void*, uint32_t mode) {
    QYRecordingTrace("setCullMode(%u)", mode);
}

void setDepthClipMode(void*, uint32_t mode) {
    QYRecordingTrace("setDepthClipMode(%u)", mode);
}

void setDepthMode(void*, uint32_t mode, uint32_t compare) {
    QYRecordingTrace("setDepthMode(%u, %u)", mode, compare);
}

void setStencilModes(void*, uint32_t front, uint32_t back) {
    QYRecordingTrace("setStencilModes(%u, %u)", front, back);
}

// Runs as the renderer class's install step (the last field of its definition). It fills every
// slot of a QYRenderer interface with this file's functions, installs it on the class, and then
// drops the reference that KZNewInterface returned.
void installRenderer(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderer());
    auto* slots = reinterpret_cast<QYRendererInterface*>(interface);
    slots->beginFrame = beginFrame;
    slots->endFrame = endFrame;
    slots->beginPass = beginPass;
    slots->endPass = endPass;
    slots->reservedQuery = reservedQuery;
    slots->waitUntilIdle = waitUntilIdle;
    slots->reservedOperation = reservedOperation;
    slots->readBackTexture = readBackTexture;
    slots->setViewport = setViewport;
    slots->setScissorRect = setScissorRect;
    slots->setCullMode = setCullMode;
    slots->setDepthClipMode = setDepthClipMode;
    slots->setDepthMode = setDepthMode;
    slots->setStencilModes = setStencilModes;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

// Each class is built once, on the first call of its accessor.
KZLazyClass renderTargetClass;
KZLazyClass vulkanRenderTargetClass;
KZLazyClass dx12RenderTargetClass;
KZLazyClass rendererClass;

// A NULL target, including one the back-end cast refused, is left untouched.
void setFullscreen(QYRecordingRenderTarget* target, bool on, bool topmost) {
    if (target == nullptr) return;
    target->fullscreen = on;
    target->topmost = topmost;
}

} // namespace

// Derives from the resource base, so targets get the shared lock word and commit-on-unlock. The
// record size covers the whole QYRecordingRenderTarget.
KZClass* QYRecordingRenderTargetClass() {
    static const KZClassDefinition definition{"QYRecordingRenderTarget",
                                              QYRecordingGraphicsResourceClass,
                                              sizeof(QYRecordingRenderTarget),
                                              0,
                                              nullptr,
                                              renderTargetFinalize,
                                              nullptr};
    return KZGetLazyClass(&renderTargetClass, definition);
}

// Size 0 adds no fields, so the casts read a back-end target as a plain QYRecordingRenderTarget
// record.
KZClass* QYRecordingVulkanRenderTargetClass() {
    static const KZClassDefinition definition{
        "QYRecordingVulkanRenderTarget", QYRecordingRenderTargetClass, 0, 0, nullptr, nullptr, nullptr};
    return KZGetLazyClass(&vulkanRenderTargetClass, definition);
}

KZClass* QYRecordingDX12RenderTargetClass() {
    static const KZClassDefinition definition{
        "QYRecordingDX12RenderTarget", QYRecordingRenderTargetClass, 0, 0, nullptr, nullptr, nullptr};
    return KZGetLazyClass(&dx12RenderTargetClass, definition);
}

// Not a resource: it has no lock word and nothing to commit.
KZClass* QYRecordingRendererClass() {
    static const KZClassDefinition definition{
        "QYRecordingRenderer", KZObjectClass,  sizeof(QYRecordingRenderer), 0, nullptr,
        rendererFinalize,      installRenderer};
    return KZGetLazyClass(&rendererClass, definition);
}

// Each call counts one draw call and all of its vertices. Triangles are counted only for type 4,
// by integer division: 8 vertices give 2 triangles and the remainder is dropped. Points and lines
// are never counted here.
void QYRecordingCountPrimitives(void* renderer, uint32_t primitiveType, uint32_t vertexCount) {
    QYRecordingRenderer* recording = asRenderer(renderer);
    if (recording == nullptr) return;
    QYRendererStatistics& current = recording->current;
    current.drawCalls += 1;
    current.vertices += vertexCount;
    if (primitiveType == 4) current.triangles += vertexCount / 3;
}

// Reached through QYRecordingCommit when a write-locked target is unlocked. It records the state
// that a real back end would rebuild.
void QYRecordingCommitRenderTarget(QYRecordingRenderTarget* target) {
    QYRecordingTrace("commit(%s, %ux%u, scale %g, formats %u %u %u, multisample %d)", QYRecordingName(target),
                     target->width, target->height, target->scale, target->formats[0], target->formats[1],
                     target->formats[2], target->multisampleLevel);
}

namespace recording {

// Returns NULL for anything that is not a recording device. Otherwise it returns a renderer at +1
// that retains the device and stores the options as given.
void* QYGraphicsDeviceNewRenderer(void* device, uint32_t options) {
    QYRecordingTrace("QYGraphicsDeviceNewRenderer(%s, %u)", QYRecordingName(device), options);
    if (QY_RECORDING_CAST(QYRecordingDevice, device, QYRecordingGraphicsDeviceClass()) == nullptr)
        return nullptr;
    auto* renderer = static_cast<QYRecordingRenderer*>(KZInit(KZAlloc(QYRecordingRendererClass(), 0)));
    renderer->device = KZRetain(device);
    renderer->options = options;
    return renderer;
}

// The device's targetKind chooses the class: Vulkan and DX12 get their back-end classes, and any
// other kind gets the plain class.
void* QYGraphicsDeviceNewRenderTarget(void* device) {
    QYRecordingTrace("QYGraphicsDeviceNewRenderTarget(%s)", QYRecordingName(device));
    auto* recording = QY_RECORDING_CAST(QYRecordingDevice, device, QYRecordingGraphicsDeviceClass());
    if (recording == nullptr) return nullptr;
    KZClass* cls = QYRecordingRenderTargetClass();
    if (recording->targetKind == QYRecordingRenderTargetKind::Vulkan)
        cls = QYRecordingVulkanRenderTargetClass();
    if (recording->targetKind == QYRecordingRenderTargetKind::DX12) cls = QYRecordingDX12RenderTargetClass();
    return QYRecordingNewResource(cls, device);
}

// Unlike QYRenderTargetSetSize, this takes no lock and commits nothing; it always applies the
// size.
void QYRenderTargetApplySize(void* target, uint32_t width, uint32_t height, float scale) {
    QYRecordingTrace("QYRenderTargetApplySize(%s, %u, %u, %g)", QYRecordingName(target), width, height,
                     scale);
    if (QYRecordingRenderTarget* recording = asTarget(target)) applySize(recording, width, height, scale);
}

// Nothing is recorded for an unchanged size: the window controller calls this on every resize
// message, and a commit would rebuild the swap chain. The scale argument itself is compared, so a
// scale of 0 always differs from the default scale that replaced it.
void QYRenderTargetSetSize(void* target, uint32_t width, uint32_t height, float scale) {
    QYRecordingRenderTarget* recording = asTarget(target);
    if (recording == nullptr) return;
    QYRecordingLock(&recording->resource, true);
    // The comparison runs under the lock, so it sees the size that the last committed change left.
    const bool changed =
        width != recording->width || height != recording->height || scale != recording->scale;
    if (changed) {
        QYRecordingTrace("QYRenderTargetSetSize(%s, %u, %u, %g)", QYRecordingName(target), width, height,
                         scale);
        applySize(recording, width, height, scale);
    }
    // Only a change is committed.
    recording->resource.writeLocked = changed;
    // The unlock commits only when writeLocked is true. For example, a target at 800x600 with
    // stored scale 2 that receives (800, 600, 2) records nothing.
    QYRecordingUnlock(&recording->resource);
}

// Answers the stored pixel size as floats, or (0, 0) for a non-target.
Vector2 QYRenderTargetGetPixelSize(void* target) {
    QYRecordingTrace("QYRenderTargetGetPixelSize(%s)", QYRecordingName(target));
    QYRecordingRenderTarget* recording = asTarget(target);
    return recording != nullptr
               ? Vector2{static_cast<float>(recording->width), static_cast<float>(recording->height)}
               : Vector2{0.0f, 0.0f};
}

// A target that was never sized has scale 0; it answers 0 rather than a division by zero.
Vector2 QYRenderTargetGetSize(void* target) {
    QYRecordingTrace("QYRenderTargetGetSize(%s)", QYRecordingName(target));
    QYRecordingRenderTarget* recording = asTarget(target);
    if (recording == nullptr || recording->scale <= scaleEpsilon) return Vector2{0.0f, 0.0f};
    // The division runs in double and is then narrowed. For example, 1600x1200 at scale 2 gives
    // (800, 600).
    const double scale = recording->scale;
    return Vector2{static_cast<float>(recording->width / scale),
                   static_cast<float>(recording->height / scale)};
}

void QYRenderTargetSetColorTexture(void* target, uint32_t format, void* texture) {
    setAttachment(target, "QYRenderTargetSetColorTexture", 0, format, texture);
}

void QYRenderTargetSetDepthTexture(void* target, uint32_t format, void* texture) {
    setAttachment(target, "QYRenderTargetSetDepthTexture", 1, format, texture);
}

void QYRenderTargetSetStencilTexture(void* target, uint32_t format, void* texture) {
    setAttachment(target, "QYRenderTargetSetStencilTexture", 2, format, texture);
}

// The level is stored as given; it appears only in the commit trace.
void QYRenderTargetSetMultisampleLevel(void* target, int32_t level) {
    QYRecordingTrace("QYRenderTargetSetMultisampleLevel(%s, %d)", QYRecordingName(target), level);
    if (QYRecordingRenderTarget* recording = asTarget(target)) recording->multisampleLevel = level;
}

// Works through the QYRenderer interface, so any renderer class that installs it is driven the
// same way. A false beginFrame skips everything. A false beginPass skips only endPass, and
// endFrame still runs. The clear uses colour zero, depth 1 and stencil 0.
void QYRendererRenderEmptyFrame(void* renderer, void* target, const Vector4*) {
    QYRecordingTrace("QYRendererRenderEmptyFrame(%s, %s)", QYRecordingName(renderer),
                     QYRecordingName(target));
    if (renderer == nullptr) return;
    KZInterface* found = nullptr;
    if (!KZQueryInterface(renderer, KZSelector_QYRenderer(), &found)) return;
    auto* slots = reinterpret_cast<QYRendererInterface*>(found);
    if (!slots->beginFrame(renderer, target)) return;
    const QYRenderPassDescriptor clears{0x111, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0};
    if (slots->beginPass(renderer, target, 0, &clears)) slots->endPass(renderer);
    slots->endFrame(renderer);
}

// Retaining before releasing keeps the call correct when the camera is unchanged. A NULL camera
// clears the slot.
void QYRendererSetCamera(void* renderer, void* camera) {
    QYRecordingTrace("QYRendererSetCamera(%s, %s)", QYRecordingName(renderer), QYRecordingName(camera));
    QYRecordingRenderer* recording = asRenderer(renderer);
    if (recording == nullptr) return;
    KZRetain(camera);
    KZRelease(recording->camera);
    recording->camera = camera;
}

// The answer is +1 for pause and -1 otherwise, for any receiver. The count changes only on a
// recording renderer.
int32_t QYRendererPauseStatistics(void* renderer, bool pause) {
    QYRecordingTrace("QYRendererPauseStatistics(%s, %d)", QYRecordingName(renderer), pause);
    const int32_t step = pause ? 1 : -1;
    if (QYRecordingRenderer* recording = asRenderer(renderer)) recording->pauseCount += step;
    return step;
}

// Copies at most one QYRendererStatistics. A smaller byteCount copies only that prefix: 16 gives
// the first 16 bytes. Either destination may be NULL and is then skipped.
bool QYRendererGetStatistics(void* renderer, QYRendererStatistics* current, QYRendererStatistics* extremes,
                             size_t byteCount) {
    QYRecordingTrace("QYRendererGetStatistics(%s, %zu)", QYRecordingName(renderer), byteCount);
    QYRecordingRenderer* recording = asRenderer(renderer);
    if (recording == nullptr) return false;
    const size_t bytes = byteCount < sizeof(QYRendererStatistics) ? byteCount : sizeof(QYRendererStatistics);
    if (current != nullptr) std::memcpy(current, &recording->current, bytes);
    if (extremes != nullptr) std::memcpy(extremes, &recording->extremes, bytes);
    return true;
}

// Returns the recording DX12 class, so class checks made against this entry match the targets this
// device makes.
KZClass* QYDX12RenderTargetClass() {
    return QYRecordingDX12RenderTargetClass();
}

// The handle is traced only as "window" or "null", so the trace lines do not depend on handle
// values.
void QYDX12RenderTargetSetWindow(void* target, HWND window) {
    QYRecordingTrace("QYDX12RenderTargetSetWindow(%s, %s)", QYRecordingName(target),
                     window ? "window" : "null");
    if (QYRecordingRenderTarget* recording = asDX12Target(target)) recording->window = window;
}

void QYDX12RenderTargetSetFullscreen(void* target, bool on, bool topmost) {
    QYRecordingTrace("QYDX12RenderTargetSetFullscreen(%s, %d, %d)", QYRecordingName(target), on, topmost);
    setFullscreen(asDX12Target(target), on, topmost);
}

// Answers false for NULL or for an object of any other class.
bool QYDX12RenderTargetIsFullscreen(void* target) {
    QYRecordingTrace("QYDX12RenderTargetIsFullscreen(%s)", QYRecordingName(target));
    QYRecordingRenderTarget* recording = asDX12Target(target);
    return recording != nullptr && recording->fullscreen;
}

KZClass* QYVulkanRenderTargetClass() {
    return QYRecordingVulkanRenderTargetClass();
}

// Copies the value, the instance and the window handle from the record. A NULL record leaves the
// target unchanged.
void QYVulkanRenderTargetSetWindow(void* target, const QYVulkanWindowRecord* window) {
    QYRecordingTrace("QYVulkanRenderTargetSetWindow(%s, %s)", QYRecordingName(target),
                     window != nullptr && window->window != nullptr ? "window" : "null");
    QYRecordingRenderTarget* recording = asVulkanTarget(target);
    if (recording == nullptr || window == nullptr) return;
    recording->windowValue = window->value;
    recording->instance = window->instance;
    recording->window = window->window;
}

void QYVulkanRenderTargetSetFullscreen(void* target, bool on, bool topmost) {
    QYRecordingTrace("QYVulkanRenderTargetSetFullscreen(%s, %d, %d)", QYRecordingName(target), on, topmost);
    setFullscreen(asVulkanTarget(target), on, topmost);
}

bool QYVulkanRenderTargetIsFullscreen(void* target) {
    QYRecordingTrace("QYVulkanRenderTargetIsFullscreen(%s)", QYRecordingName(target));
    QYRecordingRenderTarget* recording = asVulkanTarget(target);
    return recording != nullptr && recording->fullscreen;
}

} // namespace recording
