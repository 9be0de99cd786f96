// The renderer base: its class, the event hooks, the matrices and their derived values, state
// blocks, the per-pass values shader built-ins read, the frame statistics and the empty frame.
// The fourteen interface slots belong to the back ends.
#include "platform/graphics/QYRenderer.h"

#include "platform/QYMatrix.h"
#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderCamera.h"
#include "runtime/KZClass.h"
#include "runtime/KZLock.h"

#include <algorithm>
#include <cstring>

namespace {

// The warning code QYRendererAddEventHook reports when every hook slot is in use.
constexpr uint32_t outOfHooksCode = 4010;
constexpr uint32_t primitiveCounters = 14;

KZLazyClass rendererClass;

// Looks up the QYRenderer interface on the object. The base class installs it empty, so the
// back-end class must supply the slots this file calls.
QYRendererInterface* slots(QYRenderer* renderer) {
    return reinterpret_cast<QYRendererInterface*>(KZGetInterface(renderer, KZSelector_QYRenderer()));
}

// Lock and unlock for renderers that need no locking.
void lockingNothing(void*) {}

// The renderer interface goes in without filled slots. The locking interface gets no-op lock and
// unlock, so generic code that locks any lockable object works on a renderer.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYRenderer());
    KZInstallInterface(cls, interface);
    KZRelease(interface);

    KZInterface* locking = KZNewInterface(KZSelector_Locking());
    auto* lockingSlots = reinterpret_cast<KZLockingInterface*>(locking);
    lockingSlots->lock = lockingNothing;
    lockingSlots->unlock = lockingNothing;
    KZInstallInterface(cls, locking);
    KZRelease(locking);
}

// Hooks are emptied first, so objects that hooks retained are released even when the renderer has
// no device.
void finalizeRenderer(void* object) {
    auto* renderer = static_cast<QYRenderer*>(object);
    QYRendererRemoveAllEventHooks(renderer);
    if (renderer->device == nullptr) return;
    QYGraphicsDeviceRemoveRenderer(renderer->device, renderer);
    renderer->device = static_cast<QYGraphicsDevice*>(KZRelease(renderer->device));
}

void emptyHook(QYRenderEventHook& hook) {
    // Only a hook added with the retain bit owns its object, so only that case releases it.
    if ((hook.mask & QYRenderEventRetainObject) != 0) KZRelease(hook.object);
    // A zero mask marks the slot free, which is what QYRendererAddEventHook searches for.
    hook = QYRenderEventHook{};
}

// The statistics block's fourteen counters, in order.
uint64_t* counters(QYRendererStatistics* block) {
    return &block->drawCalls;
}

// Budgets and usages are signed fields; the extremes compare them as unsigned numbers, so that
// the all-ones start of a minimum stays above every real budget.
void keepMaximum(int64_t& extreme, int64_t value) {
    extreme = static_cast<int64_t>(std::max(static_cast<uint64_t>(extreme), static_cast<uint64_t>(value)));
}

void keepMinimum(int64_t& extreme, int64_t value) {
    extreme = static_cast<int64_t>(std::min(static_cast<uint64_t>(extreme), static_cast<uint64_t>(value)));
}

// Usages keep their highest value and budgets their lowest. Each record copies its names from the
// current frame, keeps its highest value for counters 0, 1, 2 and 4, and keeps its lowest for
// counter 3.
void finishMemoryExtremes(QYGraphicsMemoryReport& extreme, const QYGraphicsMemoryReport& current) {
    keepMaximum(extreme.localUsage, current.localUsage);
    keepMaximum(extreme.nonLocalUsage, current.nonLocalUsage);
    keepMinimum(extreme.localBudget, current.localBudget);
    keepMinimum(extreme.nonLocalBudget, current.nonLocalBudget);
    // The current count is clamped to the record array's length, so a report claiming more records
    // than the array holds reads only those that fit.
    const uint64_t count = std::min<uint64_t>(current.recordCount, std::size(current.records));
    for (uint64_t i = 0; i < count; i++) {
        QYGraphicsMemoryStatistics& to = extreme.records[i];
        const QYGraphicsMemoryStatistics& from = current.records[i];
        to.name = from.name;
        to.shortName = from.shortName;
        for (const int k : {0, 1, 2, 4})
            to.counters[k] = std::max(to.counters[k], from.counters[k]);
        to.counters[3] = std::min(to.counters[3], from.counters[3]);
    }
    extreme.recordCount = count;
}

} // namespace

KZClass* QYRendererClass() {
    static const KZClassDefinition definition{"QYRenderer",     KZObjectClass, sizeof(QYRenderer),
                                              KZClassAbstract,  nullptr,       finalizeRenderer,
                                              installInterfaces};
    return KZGetLazyClass(&rendererClass, definition);
}

// The device is retained and registered, so finalizeRenderer can unregister and release it.
QYRenderer* QYRendererInit(void* object, QYGraphicsDevice* device, uint32_t flags) {
    auto* renderer = static_cast<QYRenderer*>(KZSuperInit(object, KZObjectClass()));
    if (renderer == nullptr) return nullptr;
    renderer->device = static_cast<QYGraphicsDevice*>(KZRetain(device));
    if (device != nullptr) QYGraphicsDeviceAddRenderer(device, renderer);
    renderer->flags = flags;
    QYGraphicsMemoryReport& extremes = renderer->extremeStatistics.memory;
    // A budget of −1 is all ones as an unsigned number, so keepMinimum takes the first real
    // budget; the record counter 3 starts at all ones for the same reason.
    extremes.localBudget = -1;
    extremes.nonLocalBudget = -1;
    for (QYGraphicsMemoryStatistics& record : extremes.records)
        record.counters[3] = ~uint64_t{0};
    return renderer;
}

void QYRendererAddEventHook(QYRenderer* renderer, uint32_t mask, QYRenderEventCallback callback,
                            void* object) {
    // The mask needs at least one event bit, since the retain bit alone makes no hook.
    if (renderer == nullptr || (mask & QYRenderEventMask) == 0 || callback == nullptr) return;
    // The first slot with a zero mask is taken. The same callback and object can fill several
    // slots if they are added more than once.
    for (QYRenderEventHook& hook : renderer->hooks) {
        if (hook.mask != 0) continue;
        hook.callback = callback;
        hook.object = (mask & QYRenderEventRetainObject) != 0 ? KZRetain(object) : object;
        hook.mask = mask;
        return;
    }
    // When the slots are full nothing is stored and nothing is retained, so the caller's object
    // keeps its own count.
    QYReport(QYReportLevelWarning, outOfHooksCode, 0,
             "Out of render event hooks - increase QYMaxRenderEventHooks.");
}

// Only event bits are cleared: the retain bit stays until the slot is emptied, so the object a
// hook retained is always released with it.
void QYRendererRemoveEventHook(QYRenderer* renderer, uint32_t events, QYRenderEventCallback callback,
                               void* object) {
    if (renderer == nullptr) return;
    // Every slot that matches both the callback and the object is trimmed, not just the first one.
    for (QYRenderEventHook& hook : renderer->hooks) {
        if (hook.mask == 0 || hook.callback != callback || hook.object != object) continue;
        hook.mask &= ~(events & QYRenderEventMask);
        if ((hook.mask & QYRenderEventMask) == 0) emptyHook(hook);
    }
}

void QYRendererRemoveAllEventHooks(QYRenderer* renderer) {
    if (renderer == nullptr) return;
    for (QYRenderEventHook& hook : renderer->hooks)
        emptyHook(hook);
}

void QYRendererCallEventHooks(QYRenderer* renderer, void* data, uint32_t events) {
    if (renderer == nullptr) return;
    for (int i = 0; i < QYMaxRenderEventHooks; i++) {
        // The hook is copied before its callback runs, so a callback that removes or replaces its
        // own hook still runs with the values it was found with.
        const QYRenderEventHook hook = renderer->hooks[i];
        if ((hook.mask & events & QYRenderEventMask) != 0) hook.callback(hook.object, events, renderer, data);
    }
}

void QYRendererSetViewAndProjection(QYRenderer* renderer, const Matrix4* view, const Matrix4* projection) {
    // The view is read into a local before the projection is stored, so a view pointer into the
    // renderer's own state still reads its old value.
    const Matrix4 newView = *view;
    renderer->state.projection = *projection;
    renderer->state.view = newView;
    // Every derived value is recomputed from the new pair: the inverse view, the view-projection
    // product, the frustum planes in the device's depth convention, the view position and the view
    // direction.
    QYMatrix4Invert(&renderer->state.view, &renderer->inverseView);
    QYMatrix4Multiply(&renderer->state.projection, &renderer->state.view, &renderer->viewProjection);
    QYMatrix4GetFrustumPlanes(&renderer->viewProjection, QYGraphicsDeviceGetDepthRangeMode(renderer->device),
                              renderer->frustumPlanes);
    const float* inverse = renderer->inverseView.m;
    // The translation column of the inverse view, elements 12 to 14, is the camera's position; the
    // negated third column, normalized, is its view direction.
    renderer->viewPosition = Vector3{inverse[12], inverse[13], inverse[14]};
    const Vector3 direction{-inverse[8], -inverse[9], -inverse[10]};
    QYVector3Normalize(&direction, &renderer->viewDirection);
}

void QYRendererSetViewMatrix(QYRenderer* renderer, const Matrix4* view) {
    // Copies the current projection so the unchanged matrix goes through the same path and the
    // derived values are refreshed.
    const Matrix4 projection = renderer->state.projection;
    QYRendererSetViewAndProjection(renderer, view, &projection);
}

void QYRendererSetProjectionMatrix(QYRenderer* renderer, const Matrix4* projection) {
    const Matrix4 view = renderer->state.view;
    QYRendererSetViewAndProjection(renderer, &view, projection);
}

void QYRendererSetCamera(QYRenderer* renderer, void* camera) {
    Matrix4 view;
    Matrix4 projection;
    QYRenderCameraGetViewMatrix(&view, camera);
    QYRenderCameraGetProjectionMatrix(&projection, camera);
    QYRendererSetViewAndProjection(renderer, &view, &projection);
    QYCameraRect visible;
    QYRenderCameraGetVisibleRect(&visible, camera);
    // The viewport comes from the camera's visible rectangle, which a render target gives in
    // pixels: a 2048 × 1536 target at scale 2 projects 1024 × 768 points into a 2048 × 1536
    // viewport.
    const float viewport[4] = {visible.x, visible.y, visible.width, visible.height};
    slots(renderer)->setViewport(renderer, viewport);
}

void QYRendererGetState(QYRenderer* renderer, QYRendererState* out) {
    *out = renderer->state;
}

void QYRendererApplyState(QYRenderer* renderer, uint32_t flags, const QYRendererState* block) {
    if (flags == 0) return;
    // Exactly one of the three matrix calls runs when any matrix bit is set, so the derived values
    // are computed once per call.
    const uint32_t matrices = flags & (QYRendererStateView | QYRendererStateProjection);
    if (matrices == QYRendererStateView) QYRendererSetViewMatrix(renderer, &block->view);
    if (matrices == QYRendererStateProjection) QYRendererSetProjectionMatrix(renderer, &block->projection);
    if (matrices == (QYRendererStateView | QYRendererStateProjection))
        QYRendererSetViewAndProjection(renderer, &block->view, &block->projection);
    // The remaining states go to the back end's slots one by one, each only when its bit is set.
    QYRendererInterface* renderSlots = slots(renderer);
    if ((flags & QYRendererStateViewport) != 0) renderSlots->setViewport(renderer, block->viewport);
    if ((flags & QYRendererStateScissor) != 0)
        renderSlots->setScissorRect(renderer, block->scissorEnabled, block->scissorRect);
    if ((flags & QYRendererStateCullMode) != 0) renderSlots->setCullMode(renderer, block->cullMode);
    if ((flags & QYRendererStateDepthClipMode) != 0)
        renderSlots->setDepthClipMode(renderer, block->depthClipMode);
    if ((flags & QYRendererStateDepthMode) != 0)
        renderSlots->setDepthMode(renderer, block->depthMode, block->depthCompare);
    if ((flags & QYRendererStateStencilModes) != 0)
        renderSlots->setStencilModes(renderer, block->stencilFront, block->stencilBack);
}

// NULL answers NULL and flags 0; the matrix and vector getters below require a renderer.
QYGraphicsDevice* QYRendererGetDevice(QYRenderer* renderer) {
    return renderer != nullptr ? renderer->device : nullptr;
}

uint32_t QYRendererGetFlags(QYRenderer* renderer) {
    return renderer != nullptr ? renderer->flags : 0;
}

// These point into the renderer itself, so they stay valid while the renderer lives and show each
// later matrix change in place.
const Matrix4* QYRendererGetViewMatrix(QYRenderer* renderer) {
    return &renderer->state.view;
}

const Matrix4* QYRendererGetProjectionMatrix(QYRenderer* renderer) {
    return &renderer->state.projection;
}

const Matrix4* QYRendererGetInverseViewMatrix(QYRenderer* renderer) {
    return &renderer->inverseView;
}

const Matrix4* QYRendererGetViewProjectionMatrix(QYRenderer* renderer) {
    return &renderer->viewProjection;
}

const Vector4* QYRendererGetFrustumPlanes(QYRenderer* renderer) {
    return renderer->frustumPlanes;
}

const Vector3* QYRendererGetViewPosition(QYRenderer* renderer) {
    return &renderer->viewPosition;
}

const Vector3* QYRendererGetViewDirection(QYRenderer* renderer) {
    return &renderer->viewDirection;
}

Vector2 QYRendererGetScreenPitch(QYRenderer* renderer) {
    return renderer->screenPitch;
}

Vector2 QYRendererGetScreenPixelPitch(QYRenderer* renderer) {
    return renderer->screenPixelPitch;
}

Vector2 QYRendererGetScreenPointPitch(QYRenderer* renderer) {
    return renderer->screenPointPitch;
}

uint8_t QYRendererNextAlphaID(QYRenderer* renderer) {
    // Steps by 11 modulo 256. A wrap to exactly 0 is replaced by 11, so the answer is never 0; for
    // example 245 + 11 wraps to 0 and answers 11.
    renderer->alphaID = static_cast<uint8_t>(renderer->alphaID + 11);
    if (renderer->alphaID == 0) renderer->alphaID = 11;
    return renderer->alphaID;
}

void QYRendererSetStatisticsEnabled(QYRenderer* renderer, uint32_t mode) {
    renderer->statisticsMode = mode;
}

// Only the current block is cleared; the extremes keep their values across resets.
void QYRendererResetStatistics(QYRenderer* renderer) {
    renderer->currentStatistics = QYRendererStatistics{};
}

// Strips too short to hold a primitive add none, rather than wrapping the unsigned counter.
void QYRendererCountPrimitives(QYRenderer* renderer, uint32_t primitiveType, uint32_t vertexCount) {
    // For example, 7 vertices add 3 lines as type 2, 6 lines as type 3, 2 triangles as type 4 and
    // 5 triangles as type 5; every type adds one draw call and 7 vertices.
    if (renderer->statisticsMode == QYRendererStatisticsOff) return;
    QYRendererStatistics& current = renderer->currentStatistics;
    current.drawCalls++;
    current.vertices += vertexCount;
    switch (primitiveType) {
    case 1:
        current.points += vertexCount;
        break;
    case 2:
        current.lines += vertexCount / 2;
        break;
    case 3:
        current.lines += vertexCount >= 1 ? vertexCount - 1 : 0;
        break;
    case 4:
        current.triangles += vertexCount / 3;
        break;
    case 5:
        current.triangles += vertexCount >= 2 ? vertexCount - 2 : 0;
        break;
    default:
        break;
    }
}

// Upload bytes are reset on the device each frame even when statistics are off. The device memory
// report is read only in memory mode.
void QYRendererFinishFrameStatistics(QYRenderer* renderer) {
    if (renderer->statisticsMode != QYRendererStatisticsOff) {
        QYRendererStatistics& current = renderer->currentStatistics;
        QYRendererStatistics& extreme = renderer->extremeStatistics;
        const bool memory = renderer->statisticsMode == QYRendererStatisticsMemory;
        if (memory) QYGraphicsDeviceGetMemoryReport(renderer->device, &current.memory);
        uint64_t* extremeCounters = counters(&extreme);
        const uint64_t* currentCounters = counters(&current);
        for (uint32_t i = 0; i < primitiveCounters; i++)
            extremeCounters[i] = std::max(extremeCounters[i], currentCounters[i]);
        // Upload bytes keep their highest value in every statistics mode, not only in memory mode.
        extreme.memory.uploadBytes = std::max(extreme.memory.uploadBytes, current.memory.uploadBytes);
        if (memory) finishMemoryExtremes(extreme.memory, current.memory);
    }
    QYGraphicsDeviceResetUploadBytes(renderer->device);
}

// At most one whole block is copied, whatever the count asks for.
bool QYRendererGetStatistics(QYRenderer* renderer, QYRendererStatistics* current,
                             QYRendererStatistics* extremes, size_t byteCount) {
    // With statistics off, nothing is copied and the call answers false; otherwise either
    // destination may be NULL.
    if (renderer->statisticsMode == QYRendererStatisticsOff) return false;
    const size_t length = std::min(byteCount, sizeof(QYRendererStatistics));
    if (current != nullptr) std::memcpy(current, &renderer->currentStatistics, length);
    if (extremes != nullptr) std::memcpy(extremes, &renderer->extremeStatistics, length);
    return true;
}

// The pause count goes up by one for true and down by one for false; the answer is the step
// applied, not the new count.
int32_t QYRendererPauseStatistics(QYRenderer* renderer, bool pause) {
    const int32_t step = pause ? 1 : -1;
    renderer->pauseCount += step;
    return step;
}

void QYRendererRenderEmptyFrame(QYRenderer* renderer, void* target) {
    if (renderer == nullptr) return;
    QYRendererInterface* renderSlots = slots(renderer);
    // A refused frame ends here without calling endFrame.
    if (!renderSlots->beginFrame(renderer, target)) return;
    const QYRenderPassDescriptor clears{QYRenderPassClearColor | QYRenderPassClearDepth |
                                            QYRenderPassClearStencil,
                                        {0.0f, 0.0f, 0.0f, 0.0f},
                                        1.0f,
                                        0};
    // Pass 0 clears color to transparent black, depth to 1 and stencil to 0. endPass runs only
    // when beginPass succeeded, while endFrame always closes a begun frame.
    if (renderSlots->beginPass(renderer, target, 0, &clears)) renderSlots->endPass(renderer);
    renderSlots->endFrame(renderer);
}
