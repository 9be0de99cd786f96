// The abstract renderer that every back end subclasses: one command stream drawing frames into
// render targets. The base keeps what back ends and shader built-ins share: the matrices and the
// values derived from them, the state block, pass pitches, alpha id, event hooks and statistics.
#pragma once

#include "platform/QYGraphicsServices.h"
#include "platform/QYVector.h"
#include "runtime/KZObject.h"

#include <cstddef>
#include <cstdint>

struct KZClass;
struct QYGraphicsDevice;

// Flags of QYRendererApplyState: which fields of a state block to apply.
enum : uint32_t {
    QYRendererStateView = 0x1,
    QYRendererStateProjection = 0x2,
    QYRendererStateViewport = 0x4,
    QYRendererStateScissor = 0x8,
    QYRendererStateCullMode = 0x10,
    QYRendererStateDepthClipMode = 0x20,
    QYRendererStateDepthMode = 0x40,
    QYRendererStateStencilModes = 0x80,
};

// Clear flags of a pass descriptor.
enum : uint32_t {
    QYRenderPassClearColor = 0x1,
    QYRenderPassClearDepth = 0x10,
    QYRenderPassClearStencil = 0x100,
};

// Event hooks: the low byte of a mask holds events; QYRenderEventRetainObject keeps the object.
enum : uint32_t {
    QYRenderEventBeginFrame = 0x1, // after a successful beginFrame; data is the frame's target
    QYRenderEventEndFrame = 0x2,   // at the start of endFrame; data is the same target
    QYRenderEventMask = 0xFF,
    QYRenderEventRetainObject = 0x10000,
};

// Statistics modes.
enum : uint32_t {
    QYRendererStatisticsOff = 0,
    QYRendererStatisticsCounters = 1,
    QYRendererStatisticsMemory = 2, // counters and the device's memory report
};

constexpr int QYMaxRenderEventHooks = 8;

// The values last set through the interface; viewport and scissor are x, y, width, height in
// pixels with the origin at the target's bottom-left. The other values belong to the back ends.
struct QYRendererState {
    Matrix4 view;
    Matrix4 projection;
    float viewport[4];
    bool scissorEnabled;
    float scissorRect[4];
    uint32_t cullMode;
    uint32_t depthClipMode;
    uint32_t depthMode;
    uint32_t depthCompare;
    uint32_t stencilFront;
    uint32_t stencilBack;
};

struct QYRenderer;

typedef void (*QYRenderEventCallback)(void* object, uint32_t events, QYRenderer* renderer, void* data);

struct QYRenderEventHook {
    QYRenderEventCallback callback;
    void* object;  // retained when the mask has QYRenderEventRetainObject
    uint32_t mask; // 0: the slot is free
};

struct QYRenderer {
    KZObject header;
    QYGraphicsDevice* device; // retained
    uint32_t flags;           // creation flags, read by the back end
    QYRendererState state;
    Matrix4 inverseView;
    Matrix4 viewProjection;
    Vector4 frustumPlanes[6]; // left, right, bottom, top, near, far: a x + b y + c z + d
    Vector3 viewPosition;
    Vector3 viewDirection;
    Vector2 screenPitch; // set at beginPass from the target's aspect scale
    Vector2 screenPixelPitch;
    Vector2 screenPointPitch;
    uint8_t alphaID; // 0 at beginPass
    uint64_t frameNumber;
    uint64_t passNumber;
    QYRenderEventHook hooks[QYMaxRenderEventHooks];
    QYRendererStatistics currentStatistics;
    QYRendererStatistics extremeStatistics; // running maxima, and minima of budgets and free amounts
    uint32_t statisticsMode;
    int32_t pauseCount; // back ends count binds only while it is 0
};

// "QYRenderer": abstract, on KZObject, with the renderer interface (no slot set: each back end
// sets all fourteen) and Locking whose lock and unlock do nothing. Its finalize removes the hooks,
// leaves the device's renderer list and releases the device.
KZClass* QYRendererClass();
// Retains the device and joins its renderer list; stores the flags. NULL gives NULL.
QYRenderer* QYRendererInit(void* renderer, QYGraphicsDevice* device, uint32_t flags);

// Hooks; a null renderer does nothing. Adding needs an event bit and a callback; with every slot
// taken it reports warning 4010 and adds nothing.
void QYRendererAddEventHook(QYRenderer* renderer, uint32_t mask, QYRenderEventCallback callback,
                            void* object);
// Clears the events from every slot with that callback and object; a slot left without events is
// emptied and its object released.
void QYRendererRemoveEventHook(QYRenderer* renderer, uint32_t events, QYRenderEventCallback callback,
                               void* object);
void QYRendererRemoveAllEventHooks(QYRenderer* renderer);
// Calls, in slot order, every hook whose mask shares a bit with the events.
void QYRendererCallEventHooks(QYRenderer* renderer, void* data, uint32_t events);

// Matrices; the derived values are computed here, once per change.
void QYRendererSetViewAndProjection(QYRenderer* renderer, const Matrix4* view, const Matrix4* projection);
void QYRendererSetViewMatrix(QYRenderer* renderer, const Matrix4* view);
void QYRendererSetProjectionMatrix(QYRenderer* renderer, const Matrix4* projection);
// The camera's matrices (identity for NULL), then the viewport of its visible rectangle.
void QYRendererSetCamera(QYRenderer* renderer, void* camera);

// State blocks.
void QYRendererGetState(QYRenderer* renderer, QYRendererState* out);
void QYRendererApplyState(QYRenderer* renderer, uint32_t flags, const QYRendererState* block);

// Accessors for shader built-ins; the pointers point into the renderer.
QYGraphicsDevice* QYRendererGetDevice(QYRenderer* renderer); // NULL for NULL
uint32_t QYRendererGetFlags(QYRenderer* renderer);           // 0 for NULL
const Matrix4* QYRendererGetViewMatrix(QYRenderer* renderer);
const Matrix4* QYRendererGetProjectionMatrix(QYRenderer* renderer);
const Matrix4* QYRendererGetInverseViewMatrix(QYRenderer* renderer);
const Matrix4* QYRendererGetViewProjectionMatrix(QYRenderer* renderer);
// Left, right, bottom, top, near, far, as QYMatrix4GetFrustumPlanes (QYRenderCamera.h) gives them.
const Vector4* QYRendererGetFrustumPlanes(QYRenderer* renderer);
const Vector3* QYRendererGetViewPosition(QYRenderer* renderer);
const Vector3* QYRendererGetViewDirection(QYRenderer* renderer);
Vector2 QYRendererGetScreenPitch(QYRenderer* renderer);
Vector2 QYRendererGetScreenPixelPitch(QYRenderer* renderer);
Vector2 QYRendererGetScreenPointPitch(QYRenderer* renderer);
// Advances by 11 modulo 256, skipping 0: 11, 22, ..., 253, 8, 19, ...
uint8_t QYRendererNextAlphaID(QYRenderer* renderer);

// Statistics; with the mode off the calls do nothing and GetStatistics answers false.
void QYRendererSetStatisticsEnabled(QYRenderer* renderer, uint32_t mode);
void QYRendererResetStatistics(QYRenderer* renderer);
void QYRendererCountPrimitives(QYRenderer* renderer, uint32_t primitiveType, uint32_t vertexCount);
void QYRendererFinishFrameStatistics(QYRenderer* renderer);
bool QYRendererGetStatistics(QYRenderer* renderer, QYRendererStatistics* current,
                             QYRendererStatistics* extremes, size_t byteCount);
// +1 for a pause, -1 for its end; the pause count moves by that.
int32_t QYRendererPauseStatistics(QYRenderer* renderer, bool pause);

// One frame with one pass that clears colour to (0, 0, 0, 0), depth to 1 and stencil to 0.
void QYRendererRenderEmptyFrame(QYRenderer* renderer, void* target);
