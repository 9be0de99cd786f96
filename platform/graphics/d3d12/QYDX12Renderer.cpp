// The Direct3D 12 renderer's class, its fourteen renderer slots and the per-draw operations that
// meshes, pipeline states and shader parameters call: descriptor blocks from the encoder's heaps,
// constant-buffer space from its 4 MB upload buffers, textures, samplers and the root tables.
#include "platform/graphics/d3d12/QYDX12Renderer.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevice.h"
#include "platform/graphics/d3d12/QYDX12GraphicsDevicePrivate.h"
#include "platform/graphics/d3d12/QYDX12IndexBuffer.h"
#include "platform/graphics/d3d12/QYDX12PipelineState.h"
#include "platform/graphics/d3d12/QYDX12RenderTarget.h"
#include "platform/graphics/d3d12/QYDX12RootSignature.h"
#include "platform/graphics/d3d12/QYDX12Shader.h"
#include "platform/graphics/d3d12/QYDX12ShaderParameter.h"
#include "platform/graphics/d3d12/QYDX12Texture.h"
#include "platform/graphics/d3d12/QYDX12VertexBuffer.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZLock.h"

#include <algorithm>

namespace {

// Storage for the class that QYDX12RendererClass builds from its definition through
// KZGetLazyClass.
KZLazyClass rendererClass;

// Locks a KZMutex for the lifetime of a scope and unlocks it on every exit path. Copying is
// deleted so each lock is matched by exactly one unlock. WaitUntilIdle uses it so the submitted
// token is taken under the submit lock and retired after the scope ends.
class MutexGuard {
public:
    explicit MutexGuard(KZMutex* mutex) : mutex_(mutex) { KZMutexLock(mutex_); }
    ~MutexGuard() { KZMutexUnlock(mutex_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    KZMutex* mutex_;
};

// The interface slots and the shader-parameter callback receive untyped objects. The class check
// is done by callers, such as the KZ_CHECK_KIND_OF_CLASS tests on targets, not here.
QYDX12Renderer* asRenderer(void* renderer) {
    return static_cast<QYDX12Renderer*>(renderer);
}

// base.device is the device given to QYDX12RendererInit, which had already passed
// QYDX12IsGraphicsDevice. That makes the cast to the Direct3D 12 device valid for every renderer
// this file creates.
QYDX12GraphicsDevice* d3dDeviceOf(QYDX12Renderer* renderer) {
    return reinterpret_cast<QYDX12GraphicsDevice*>(renderer->base.device);
}

QYDX12CommandEncoder* encoderBase(QYDX12RenderCommandEncoder* encoder) {
    return reinterpret_cast<QYDX12CommandEncoder*>(encoder);
}

// The list of currentEncoder, which is the one recording this frame. After EndFrame swaps the
// encoders, this is the other encoder's list.
ID3D12GraphicsCommandList* commandList(QYDX12Renderer* renderer) {
    return QYDX12CommandEncoderGetCommandList(encoderBase(renderer->currentEncoder));
}

// Statistics are added only while pauseCount is zero.
bool counting(QYDX12Renderer* renderer) {
    return renderer->base.pauseCount == 0;
}

// Commands go only into a list that is recording: state calls outside a frame are stored only.
bool recording(QYDX12Renderer* renderer) {
    return renderer->frameInProgress != 0 &&
           QYDX12CommandEncoderGetState(encoderBase(renderer->currentEncoder)) ==
               QYDX12CommandEncoderRecording;
}

QYDX12RenderTarget* asTarget(void* target) {
    return static_cast<QYDX12RenderTarget*>(target);
}

// Outside a frame, frameToken is null, so the serial is 0. Each call rebuilds the record, so the
// target always sees the encoder that is current at that moment.
QYDX12RenderTargetFrame targetFrame(QYDX12Renderer* renderer) {
    QYDX12RenderTargetFrame frame{};
    frame.renderer = &renderer->base;
    frame.encoder = renderer->currentEncoder;
    frame.frameSerial = renderer->frameToken != nullptr ? renderer->frameToken->serial : 0;
    return frame;
}

// Tokens are retired outside the renderer's locks: the device retires under its own mutex, which
// its eviction pass holds while it calls waitUntilIdle, and that takes the submit lock.
void retire(QYGraphicsDevice* device, QYResidencyToken* token) {
    // A null token is a no-op, so callers can pass a field that was already cleared.
    if (token == nullptr) return;
    QYGraphicsDeviceRetireResidencyToken(device, token);
    // Drops the reference the renderer held since QYGraphicsDeviceNewResidencyToken or since the
    // token moved into submittedToken.
    KZRelease(token);
}

// Restarts writing at the start of the encoder's constant buffer at index. The CPU pointer and GPU
// address start together and are advanced together by reserve, so a reservation's two views always
// name the same bytes.
void takeConstantBuffer(QYDX12Renderer* renderer, uint32_t index) {
    QYDX12ConstantBuffer* buffer =
        QYDX12RenderCommandEncoderGetConstantBuffer(renderer->currentEncoder, index);
    QYDX12FrameDrawState& draw = renderer->draw;
    draw.constantBufferIndex = index;
    draw.constantBytesUsed = 0;
    draw.constantPointer = static_cast<uint8_t*>(buffer->mapped);
    draw.constantAddress = buffer->resource->GetGPUVirtualAddress();
}

// Rounds up with a mask, which works only for a power-of-two alignment. With an alignment of 256,
// 100 becomes 256, 256 stays 256 and 257 becomes 512. A size of 0 stays 0.
uint32_t alignedConstantSize(uint32_t size) {
    return (size + QYDX12ConstantBufferAlignment - 1) & ~(QYDX12ConstantBufferAlignment - 1);
}

// Hands out aligned bytes, moving to the encoder's next buffer when they do not fit in this one.
uint8_t* reserve(QYDX12Renderer* renderer, uint32_t aligned, D3D12_GPU_VIRTUAL_ADDRESS* address) {
    QYDX12FrameDrawState& draw = renderer->draw;
    // The sum is widened to 64 bits so a large request cannot wrap. With a 4194304-byte buffer,
    // 4194048 bytes used and 512 asked, the sum is 4194560, so the next buffer is taken and the
    // bytes start at its offset 0.
    if (uint64_t{draw.constantBytesUsed} + aligned > QYDX12ConstantBufferSize)
        takeConstantBuffer(renderer, draw.constantBufferIndex + 1);
    uint8_t* pointer = draw.constantPointer;
    // Callers that need only the CPU bytes pass a null address.
    if (address != nullptr) *address = draw.constantAddress;
    draw.constantPointer += aligned;
    draw.constantAddress += aligned;
    draw.constantBytesUsed += aligned;
    // The statistic counts aligned bytes, so a 100-byte request adds the rounded size, not 100.
    if (counting(renderer)) renderer->base.currentStatistics.constantBufferBytes += aligned;
    return pointer;
}

// offset counts descriptors from the start of the current draw's block, not bytes. With a 32-byte
// increment, offset 3 is 96 bytes past blockCPUHandle.
D3D12_CPU_DESCRIPTOR_HANDLE blockSlot(QYDX12Renderer* renderer, int32_t offset) {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = renderer->draw.blockCPUHandle;
    handle.ptr += static_cast<SIZE_T>(offset) * renderer->descriptorSize;
    return handle;
}

// The state setters reach the GPU only through the pipeline variant of the next draw: a mesh
// drawn again in the same pass must bind again rather than count as bound.
void forgetMeshChoice(QYDX12Renderer* renderer) {
    renderer->passCache.mesh = nullptr;
    renderer->passCache.pipelineVariant = nullptr;
}

// Only meaningful while a pass is open; passTarget is null between passes.
Vector2 passTargetSize(QYDX12Renderer* renderer) {
    return QYRenderTargetGetPixelSize(renderer->passTarget);
}

// The stored viewport and scissor reach the pass's list at its begin: values set outside a pass,
// or in an earlier pass on a target of another size, are measured against this target. A
// viewport without area (never set) covers the whole target.
void applyViewportAndScissor(QYDX12Renderer* renderer) {
    const QYRendererState& state = renderer->base.state;
    const Vector2 size = passTargetSize(renderer);
    const float whole[4] = {0.0f, 0.0f, size.x, size.y};
    const bool hasArea = state.viewport[2] > 0.0f && state.viewport[3] > 0.0f;
    // Both the stored rectangle and the whole-target fallback go through the same bottom-up to
    // top-down flip against the target's height.
    const D3D12_VIEWPORT viewport = QYDX12RendererMakeViewport(hasArea ? state.viewport : whole, size.y);
    const D3D12_RECT scissor =
        QYDX12RendererMakeScissor(state.scissorEnabled, state.scissorRect, size.x, size.y);
    ID3D12GraphicsCommandList* list = commandList(renderer);
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
}

// Each of the following thunks adapts one interface slot, which takes an untyped object, to the
// typed renderer function of the same name.
bool beginFrame(void* object, void* target) {
    return QYDX12RendererBeginFrame(asRenderer(object), target);
}

void endFrame(void* object) {
    QYDX12RendererEndFrame(asRenderer(object));
}

bool beginPass(void* object, void* target, uint32_t flags, const QYRenderPassDescriptor* descriptor) {
    return QYDX12RendererBeginPass(asRenderer(object), target, flags, descriptor);
}

void endPass(void* object) {
    QYDX12RendererEndPass(asRenderer(object));
}

// The reserved query slot always answers false.
bool reservedQuery(void*) {
    return false;
}

void waitUntilIdle(void* object) {
    QYDX12RendererWaitUntilIdle(asRenderer(object));
}

// The reserved operation slot does nothing.
void reservedOperation(void*) {}

void readBackTexture(void* object, void* texture) {
    QYDX12RendererReadBackTexture(asRenderer(object), texture);
}

void setViewport(void* object, const float* rectangle) {
    QYDX12RendererSetViewport(asRenderer(object), rectangle);
}

void setScissorRect(void* object, bool enabled, const float* rectangle) {
    QYDX12RendererSetScissorRect(asRenderer(object), enabled, rectangle);
}

void setCullMode(void* object, uint32_t mode) {
    QYDX12RendererSetCullMode(asRenderer(object), mode);
}

void setDepthClipMode(void* object, uint32_t mode) {
    QYDX12RendererSetDepthClipMode(asRenderer(object), mode);
}

void setDepthMode(void* object, uint32_t mode, uint32_t compare) {
    QYDX12RendererSetDepthMode(asRenderer(object), mode, compare);
}

void setStencilModes(void* object, uint32_t front, uint32_t back) {
    QYDX12RendererSetStencilModes(asRenderer(object), front, back);
}

// Creates the QYRenderer interface, fills all fourteen slots and installs it on the class. The
// final KZRelease drops the reference this function got from KZNewInterface.
void installInterfaces(KZClass* cls) {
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

// The order matters. First the renderer leaves the device's list. Then it waits for submitted GPU
// work. Then it closes the current list, releases tokens and targets, unlocks a frame lock held by
// an unfinished frame, and only then releases the encoders both lists belong to.
void finalizeRenderer(void* object) {
    QYDX12Renderer* renderer = asRenderer(object);
    QYGraphicsDevice* device = renderer->base.device;
    // The device's eviction pass may wait on its renderers from another thread: leave its list
    // before the encoders that waiting reads go away.
    if (device != nullptr) QYGraphicsDeviceRemoveRenderer(device, renderer);
    // Init can fail before the locks exist, for example when an encoder cannot be created. The
    // wait is made only when the submit lock and a submitted encoder are both present.
    if (renderer->submitLock != nullptr && renderer->submittedEncoder != nullptr)
        QYDX12RendererWaitUntilIdle(renderer);
    if (renderer->currentEncoder != nullptr)
        QYDX12CommandEncoderFinish(encoderBase(renderer->currentEncoder));
    retire(device, renderer->frameToken);
    renderer->frameToken = nullptr;
    renderer->passTarget = static_cast<QYRenderTarget*>(KZRelease(renderer->passTarget));
    renderer->frameTarget = static_cast<QYRenderTarget*>(KZRelease(renderer->frameTarget));
    // BeginFrame holds frameLock until EndFrame. A renderer destroyed mid-frame must unlock it
    // before the mutex is released.
    if (renderer->frameInProgress != 0 && renderer->frameLock != nullptr) KZMutexUnlock(renderer->frameLock);
    renderer->frameLock = static_cast<KZMutex*>(KZRelease(renderer->frameLock));
    renderer->submitLock = static_cast<KZMutex*>(KZRelease(renderer->submitLock));
    renderer->currentEncoder = nullptr;
    renderer->submittedEncoder = nullptr;
    // currentEncoder and submittedEncoder only borrowed entries of this array and were cleared
    // above. The array holds the references that are dropped here.
    for (QYDX12RenderCommandEncoder*& encoder : renderer->encoders)
        encoder = static_cast<QYDX12RenderCommandEncoder*>(KZRelease(encoder));
}

} // namespace

// The class is sealed (KZClassNoSubclasses) and has QYRendererClass as its superclass. It uses
// finalizeRenderer as its finalizer and installInterfaces to add the renderer slots.
KZClass* QYDX12RendererClass() {
    static const KZClassDefinition definition{"QYDX12Renderer",    QYRendererClass, sizeof(QYDX12Renderer),
                                              KZClassNoSubclasses, nullptr,         finalizeRenderer,
                                              installInterfaces};
    return KZGetLazyClass(&rendererClass, definition);
}

QYDX12Renderer* QYDX12RendererInit(void* object, QYDX12GraphicsDevice* device, uint32_t flags) {
    // A null object means the allocation failed; there is nothing to release.
    if (object == nullptr) return nullptr;
    // Init owns the object it was given, so a wrong device releases it before answering null.
    if (!QYDX12IsGraphicsDevice(device, "QYDX12RendererInit")) {
        KZRelease(object);
        return nullptr;
    }
    auto* renderer = reinterpret_cast<QYDX12Renderer*>(QYRendererInit(object, &device->base, flags));
    if (renderer == nullptr) return nullptr;
    // The increment of a CBV/SRV/UAV descriptor, which blockSlot and EndDraw use to step through
    // the draw's descriptor block.
    renderer->descriptorSize =
        device->d3dDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    for (QYDX12RenderCommandEncoder*& encoder : renderer->encoders) {
        encoder = QYDX12RenderCommandEncoderInit(KZAlloc(QYDX12RenderCommandEncoderClass(), 0), device);
        if (encoder == nullptr) {
            // Releasing here runs finalizeRenderer while the locks are still null, which is why
            // that finalizer checks them.
            KZRelease(renderer);
            return nullptr;
        }
    }
    renderer->frameLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    // Encoder 0 records first and encoder 1 starts as the submitted one. EndFrame swaps the pair,
    // so one list can be recorded while the other's work is still on the GPU.
    renderer->currentEncoder = renderer->encoders[0];
    renderer->submitLock = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    renderer->submittedEncoder = renderer->encoders[1];
    // Shader parameters write constants wherever the renderers put the draw's buffers.
    QYDX12ShaderParameterSetConstantPointerFunction(QYDX12RendererGetConstantPointer);
    return renderer;
}

// Answers a new renderer with one reference, or null when allocation or init fails.
void* QYDX12GraphicsDeviceNewRenderer(QYGraphicsDevice* device, uint32_t flags) {
    return QYDX12RendererInit(KZAlloc(QYDX12RendererClass(), 0),
                              reinterpret_cast<QYDX12GraphicsDevice*>(device), flags);
}

bool QYDX12RendererBeginFrame(QYDX12Renderer* renderer, void* target) {
    if (target == nullptr || !KZ_CHECK_KIND_OF_CLASS(target, QYDX12RenderTargetClass())) return false;
    QYGraphicsDevice* device = renderer->base.device;
    // frameLock is held from here until EndFrame, or until the failure path below. A second
    // BeginFrame on another thread waits here until the open frame ends.
    KZMutexLock(renderer->frameLock);
    renderer->frameInProgress = 1;
    renderer->base.frameNumber = QYGraphicsDeviceNextFrameNumber(device);
    QYRendererResetStatistics(&renderer->base);
    // After the swap in EndFrame, the current encoder holds the list submitted two frames ago. Its
    // GPU work must finish before its list and upload buffers are reused.
    QYDX12CommandEncoderWait(encoderBase(renderer->currentEncoder));
    // With QYDX12RendererNoFrameOverlap, the frame submitted last is also waited for, so the CPU
    // never records while the GPU is still busy.
    if ((renderer->base.flags & QYDX12RendererNoFrameOverlap) != 0) QYDX12RendererWaitUntilIdle(renderer);
    QYGraphicsDeviceWaitForAllTasks(device);
    renderer->frameToken = QYGraphicsDeviceNewResidencyToken(device);
    QYDX12GraphicsDeviceDrainDebugMessages(d3dDeviceOf(renderer));

    const QYDX12RenderTargetFrame frame = targetFrame(renderer);
    // The encoder's list must be recording before the target's BeginFrame, because the target
    // records its transitions into that list.
    if (!QYDX12CommandEncoderBegin(encoderBase(renderer->currentEncoder)) ||
        !QYDX12RenderTargetBeginFrame(asTarget(target), &frame, &renderer->framePass)) {
        // A list that began records nothing more: close it so the encoder is left reusable.
        QYDX12CommandEncoderFinish(encoderBase(renderer->currentEncoder));
        // The token is detached while the frame lock is held. It is retired only after the unlock,
        // following the lock rule given at retire.
        QYResidencyToken* token = renderer->frameToken;
        renderer->frameToken = nullptr;
        renderer->frameInProgress = 0;
        KZMutexUnlock(renderer->frameLock);
        retire(device, token);
        return false;
    }

    // The new list has no root signature, pipeline or heaps bound. Clearing the cached draw state
    // makes the first draw of the frame set each of them instead of skipping them as unchanged.
    renderer->draw = QYDX12FrameDrawState{};
    // The target is kept alive until EndFrame, which presents it after the lists are swapped.
    renderer->frameTarget = static_cast<QYRenderTarget*>(KZRetain(target));
    // Both pools restart at index 0 of the current encoder. SelectDescriptorHeap also records
    // SetDescriptorHeaps, so this must follow the successful QYDX12CommandEncoderBegin.
    QYDX12RendererSelectDescriptorHeap(renderer, 0);
    takeConstantBuffer(renderer, 0);
    QYRendererCallEventHooks(&renderer->base, target, QYRenderEventBeginFrame);
    return true;
}

void QYDX12RendererEndFrame(QYDX12Renderer* renderer) {
    // EndFrame without a frame in progress does nothing, so a failed BeginFrame can be followed by
    // an EndFrame safely.
    if (renderer->frameInProgress == 0) return;
    QYRendererCallEventHooks(&renderer->base, renderer->frameTarget, QYRenderEventEndFrame);
    // A pass left open still holds its target's buffers in rendering states.
    if (renderer->passOpen != 0) QYDX12RendererEndPass(renderer);
    const QYDX12RenderTargetFrame frame = targetFrame(renderer);
    // The target resolves into the back buffer and moves it to the present state in this list,
    // before the list is closed.
    QYDX12RenderTargetEndFrame(asTarget(renderer->frameTarget), &frame, &renderer->framePass);
    const bool closed = QYDX12CommandEncoderClose(encoderBase(renderer->currentEncoder));
    QYRendererFinishFrameStatistics(&renderer->base);
    QYDX12GraphicsDeviceCommitResources(renderer->base.device, false);

    // The submit lock is taken before frameLock is released. WaitUntilIdle, which takes the submit
    // lock, therefore never sees the encoders half swapped or the tokens between fields.
    KZMutexLock(renderer->submitLock);
    // The list just recorded becomes the submitted one. The encoder submitted earlier becomes
    // current and is waited for at the next BeginFrame.
    std::swap(renderer->currentEncoder, renderer->submittedEncoder);
    // The token of the previously submitted frame is retired below, after both locks are released.
    // This frame's token now waits in submittedToken.
    QYResidencyToken* previousToken = renderer->submittedToken;
    renderer->submittedToken = renderer->frameToken;
    renderer->frameToken = nullptr;
    QYRenderTarget* target = renderer->frameTarget;
    renderer->frameTarget = nullptr;
    renderer->frameInProgress = 0;
    // Releasing frameLock here lets another thread begin the next frame while this one is executed
    // and presented under the submit lock.
    KZMutexUnlock(renderer->frameLock);

    QYDX12CommandEncoder* submitted = encoderBase(renderer->submittedEncoder);
    // When Close fails, nothing is executed, presented or signalled. The target is still released
    // and the token still moves to submittedToken.
    if (closed) {
        QYDX12CommandEncoderExecute(submitted);
        QYDX12RenderTargetPresent(asTarget(target));
        // The signal is recorded after Present, so waiting on this encoder later covers the
        // presentation's queue work as well.
        QYDX12CommandEncoderSignal(submitted);
    }
    KZRelease(target);
    KZMutexUnlock(renderer->submitLock);
    retire(renderer->base.device, previousToken);
}

bool QYDX12RendererBeginPass(QYDX12Renderer* renderer, void* target, uint32_t flags,
                             const QYRenderPassDescriptor* descriptor) {
    // A pass needs an open frame, because its transitions and clears go into the frame's list.
    if (renderer->frameInProgress == 0 || target == nullptr ||
        !KZ_CHECK_KIND_OF_CLASS(target, QYDX12RenderTargetClass()))
        return false;
    // A pass begun over an open one closes the open one first, so no target stays in rendering.
    if (renderer->passOpen != 0) QYDX12RendererEndPass(renderer);
    const QYDX12RenderTargetFrame frame = targetFrame(renderer);
    // The value passed in flags reaches the target as its slice argument. On failure no pass is
    // open, since any earlier one was already ended above.
    if (!QYDX12RenderTargetBeginPass(asTarget(target), &frame, flags, &renderer->pass)) return false;

    QYRenderer* base = &renderer->base;
    renderer->passOpen = 1;
    base->passNumber = QYGraphicsDeviceNextPassNumber(base->device);
    // The cleared cache forgets the mesh and variant of the previous pass, so the first draw on
    // this target chooses its variant again.
    renderer->passCache = QYDX12PassCache{};
    auto* platformTarget = static_cast<QYRenderTarget*>(target);
    base->screenPitch = QYRenderTargetGetAspectScale(platformTarget);
    base->screenPixelPitch = QYRenderTargetGetPixelPitch(platformTarget);
    base->screenPointPitch = QYRenderTargetGetPointPitch(platformTarget);
    // alphaID restarts at 0 in every pass.
    base->alphaID = 0;
    // The target stays retained until EndPass, which also needs it to resolve and transition its
    // buffers.
    renderer->passTarget = static_cast<QYRenderTarget*>(KZRetain(target));

    QYDX12PassDescriptor clears{};
    if (descriptor != nullptr) {
        // Only the low 16 bits of the descriptor's flags reach the encoder. Without a descriptor,
        // SetTargets receives null and no clear values.
        clears.flags = static_cast<uint16_t>(descriptor->flags);
        std::copy_n(descriptor->clearColor, 4, clears.clearColor);
        clears.clearDepth = descriptor->clearDepth;
        clears.clearStencil = descriptor->clearStencil;
    }
    QYDX12RenderCommandEncoderSetTargets(renderer->currentEncoder, &renderer->pass,
                                         descriptor != nullptr ? &clears : nullptr);
    // The variant key now describes this pass's attachments. The sample count, quality and depth
    // format are narrowed to bytes, and pipeline variants are chosen through
    // QYDX12RendererGetPipelineKey.
    QYDX12PipelineKey& key = renderer->passCache.key;
    key.colorFormat = renderer->pass.colorFormat;
    key.sampleCount = static_cast<uint8_t>(renderer->pass.sampleCount);
    key.sampleQuality = static_cast<uint8_t>(renderer->pass.sampleQuality);
    key.depthFormat = static_cast<uint8_t>(renderer->pass.depthFormat);
    // Must follow SetTargets and the retain above, because it measures the stored rectangles
    // against passTarget.
    applyViewportAndScissor(renderer);
    return true;
}

void QYDX12RendererEndPass(QYDX12Renderer* renderer) {
    // Ending with no open pass does nothing. This lets EndFrame and BeginPass call it without
    // checking first.
    if (renderer->passOpen == 0) return;
    const QYDX12RenderTargetFrame frame = targetFrame(renderer);
    QYDX12RenderTargetEndPass(asTarget(renderer->passTarget), &frame, &renderer->pass);
    renderer->passTarget = static_cast<QYRenderTarget*>(KZRelease(renderer->passTarget));
    renderer->passOpen = 0;
}

void QYDX12RendererWaitUntilIdle(QYDX12Renderer* renderer) {
    QYResidencyToken* token;
    {
        const MutexGuard guard(renderer->submitLock);
        QYDX12CommandEncoder* submitted = encoderBase(renderer->submittedEncoder);
        // Blocks until the submitted list's GPU work is complete.
        QYDX12CommandEncoderWait(submitted);
        // Only an idle encoder gives its resources back; a recording one is this frame's.
        if (QYDX12CommandEncoderGetState(submitted) == QYDX12CommandEncoderIdle)
            QYDX12CommandEncoderReleaseResources(submitted);
        // The token is detached under the lock and retired after it, so retiring never happens
        // while the submit lock is held.
        token = renderer->submittedToken;
        renderer->submittedToken = nullptr;
    }
    retire(renderer->base.device, token);
}

void QYDX12RendererReadBackTexture(QYDX12Renderer* renderer, void* texture) {
    // Objects that are not Direct3D 12 textures are ignored without a report.
    if (texture == nullptr || !KZ_CHECK_KIND_OF_CLASS(texture, QYDX12TextureClass())) return;
    QYDX12TextureReadback(static_cast<QYDX12Texture*>(texture), renderer);
}

// The rectangle is x, y, width, height with y measured from the bottom. Direct3D measures from the
// top. With a height of 600 and {10, 20, 100, 50}, TopLeftY is 600 - (20 + 50) = 530 and the size
// stays 100 by 50.
D3D12_VIEWPORT QYDX12RendererMakeViewport(const float rectangle[4], float targetHeight) {
    D3D12_VIEWPORT viewport{};
    viewport.TopLeftX = rectangle[0];
    viewport.TopLeftY = targetHeight - (rectangle[1] + rectangle[3]);
    viewport.Width = rectangle[2];
    viewport.Height = rectangle[3];
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    return viewport;
}

D3D12_RECT QYDX12RendererMakeScissor(bool enabled, const float rectangle[4], float targetWidth,
                                     float targetHeight) {
    // A disabled scissor covers the whole target, so the rectangle is not read.
    if (!enabled) return D3D12_RECT{0, 0, static_cast<LONG>(targetWidth), static_cast<LONG>(targetHeight)};
    // Same flip as the viewport. The casts truncate toward zero. With a height of 600 and {10.5,
    // 20, 100, 50}, top is 530, left is 10, right is 110 (from 110.5) and bottom is 580.
    const float top = targetHeight - (rectangle[1] + rectangle[3]);
    D3D12_RECT rect{};
    rect.left = static_cast<LONG>(rectangle[0]);
    rect.top = static_cast<LONG>(top);
    rect.right = static_cast<LONG>(rectangle[0] + rectangle[2]);
    rect.bottom = static_cast<LONG>(top + rectangle[3]);
    return rect;
}

void QYDX12RendererSetViewport(QYDX12Renderer* renderer, const float rectangle[4]) {
    // The rectangle is always stored, so the next BeginPass applies it even when nothing is
    // recorded now.
    std::copy_n(rectangle, 4, renderer->base.state.viewport);
    // Without a pass there is no target to measure the origin against: the value is kept only.
    if (renderer->passOpen == 0 || !recording(renderer)) return;
    const D3D12_VIEWPORT viewport = QYDX12RendererMakeViewport(rectangle, passTargetSize(renderer).y);
    commandList(renderer)->RSSetViewports(1, &viewport);
}

void QYDX12RendererSetScissorRect(QYDX12Renderer* renderer, bool enabled, const float rectangle[4]) {
    QYRendererState& state = renderer->base.state;
    state.scissorEnabled = enabled;
    std::copy_n(rectangle, 4, state.scissorRect);
    // The enabled flag and rectangle are stored in all cases. They reach the list now only inside
    // a recording pass; otherwise the next BeginPass applies them.
    if (renderer->passOpen == 0 || !recording(renderer)) return;
    const Vector2 size = passTargetSize(renderer);
    const D3D12_RECT scissor = QYDX12RendererMakeScissor(enabled, rectangle, size.x, size.y);
    commandList(renderer)->RSSetScissorRects(1, &scissor);
}

// Each of the four setters writes the value twice. It goes into the base state, which outlasts
// passes, and into the pass key, narrowed to a byte, which the next variant choice reads.
void QYDX12RendererSetCullMode(QYDX12Renderer* renderer, uint32_t mode) {
    forgetMeshChoice(renderer);
    renderer->base.state.cullMode = mode;
    renderer->passCache.key.cullMode = static_cast<uint8_t>(mode);
}

void QYDX12RendererSetDepthClipMode(QYDX12Renderer* renderer, uint32_t mode) {
    forgetMeshChoice(renderer);
    renderer->base.state.depthClipMode = mode;
    renderer->passCache.key.depthClipMode = static_cast<uint8_t>(mode);
}

void QYDX12RendererSetDepthMode(QYDX12Renderer* renderer, uint32_t mode, uint32_t compare) {
    forgetMeshChoice(renderer);
    renderer->base.state.depthMode = mode;
    renderer->base.state.depthCompare = compare;
    renderer->passCache.key.depthMode = static_cast<uint8_t>(mode);
    renderer->passCache.key.depthCompare = static_cast<uint8_t>(compare);
}

void QYDX12RendererSetStencilModes(QYDX12Renderer* renderer, uint32_t front, uint32_t back) {
    forgetMeshChoice(renderer);
    renderer->base.state.stencilFront = front;
    renderer->base.state.stencilBack = back;
    renderer->passCache.key.stencilFront = static_cast<uint8_t>(front);
    renderer->passCache.key.stencilBack = static_cast<uint8_t>(back);
}

// Moves the draw's descriptor block to the start of the encoder's heap at index. The sampler heap
// is set with it, because SetDescriptorHeaps replaces the whole set of bound heaps.
void QYDX12RendererSelectDescriptorHeap(QYDX12Renderer* renderer, uint32_t index) {
    ID3D12DescriptorHeap* heap = QYDX12RenderCommandEncoderGetDescriptorHeap(renderer->currentEncoder, index);
    QYDX12FrameDrawState& draw = renderer->draw;
    draw.descriptorHeapIndex = index;
    draw.descriptorsUsed = 0;
    // No draw is open in the new heap, so the count set by an earlier BeginDraw is dropped.
    // BeginDraw sets it again after calling this.
    draw.descriptorsPerDraw = 0;
    draw.blockCPUHandle = heap->GetCPUDescriptorHandleForHeapStart();
    draw.blockGPUHandle = heap->GetGPUDescriptorHandleForHeapStart();
    draw.descriptorHeaps[0] = heap;
    draw.descriptorHeaps[1] = QYDX12GraphicsDeviceGetSamplerHeap(d3dDeviceOf(renderer));
    draw.descriptorHeapCount = 2;
    commandList(renderer)->SetDescriptorHeaps(draw.descriptorHeapCount, draw.descriptorHeaps);
}

// Must run once per draw, after BindMesh has set the root signature and before descriptors are
// written. It keeps the draw's descriptor count so EndDraw can step past the block.
void QYDX12RendererBeginDraw(QYDX12Renderer* renderer) {
    QYDX12FrameDrawState& draw = renderer->draw;
    uint32_t descriptorCount = 0;
    if (draw.rootSignature != nullptr)
        QYDX12RootSignatureGetParameters(draw.rootSignature, nullptr, &descriptorCount);
    // A block never straddles two heaps. If a heap held 1000 descriptors with 995 used, a draw
    // needing 8 moves to the next heap and starts at its offset 0. A draw needing none never
    // switches heaps.
    if (descriptorCount != 0 && draw.descriptorsUsed + descriptorCount > QYDX12DescriptorsPerHeap)
        QYDX12RendererSelectDescriptorHeap(renderer, draw.descriptorHeapIndex + 1);
    draw.descriptorsPerDraw = descriptorCount;
}

// For each stage, gives every constant buffer its own aligned space and binds it. A root CBV
// parameter gets the address directly; otherwise a view is written into the current draw's block.
// The records let GetConstantPointer find the bytes by register until the next call.
void QYDX12RendererSetConstantBuffers(QYDX12Renderer* renderer, QYDX12ShaderConstantBuffer* vertexEntries,
                                      uint32_t vertexCount, QYDX12ShaderConstantBuffer* pixelEntries,
                                      uint32_t pixelCount) {
    QYDX12FrameDrawState& draw = renderer->draw;
    ID3D12GraphicsCommandList* list = commandList(renderer);
    ID3D12Device* device = d3dDeviceOf(renderer)->d3dDevice;
    struct Stage {
        QYDX12ShaderConstantBuffer* entries;
        uint32_t count;
        QYDX12DrawConstantBuffer* records;
        uint32_t* recordCount;
    };
    // Counts are clamped to QYDX12MaxDrawConstantBuffers. Later entries get neither space nor a
    // binding.
    const Stage stages[2] = {
        {vertexEntries, std::min(vertexCount, QYDX12MaxDrawConstantBuffers), draw.vertexConstants,
         &draw.vertexConstantCount},
        {pixelEntries, std::min(pixelCount, QYDX12MaxDrawConstantBuffers), draw.pixelConstants,
         &draw.pixelConstantCount},
    };
    for (const Stage& stage : stages) {
        *stage.recordCount = 0;
        for (uint32_t index = 0; index < stage.count; ++index) {
            QYDX12ShaderConstantBuffer* entry = &stage.entries[index];
            const uint32_t aligned = alignedConstantSize(entry->size);
            D3D12_GPU_VIRTUAL_ADDRESS address = 0;
            uint8_t* pointer = reserve(renderer, aligned, &address);
            stage.records[index] = QYDX12DrawConstantBuffer{pointer, address, entry};
            *stage.recordCount = index + 1;
            if (entry->rootParameterType == D3D12_ROOT_PARAMETER_TYPE_CBV) {
                // A negative root index means the buffer has no root descriptor; its space is
                // reserved but nothing is bound.
                if (entry->rootParameterIndex >= 0)
                    list->SetGraphicsRootConstantBufferView(static_cast<UINT>(entry->rootParameterIndex),
                                                            address);
            } else if (entry->descriptorOffset >= 0) {
                // The view uses the aligned size, so its size is a multiple of the constant-buffer
                // alignment. The slot belongs to this draw's block until EndDraw advances the
                // block.
                const D3D12_CONSTANT_BUFFER_VIEW_DESC view{address, aligned};
                device->CreateConstantBufferView(&view, blockSlot(renderer, entry->descriptorOffset));
            }
        }
    }
}

// This is the callback shader parameters call to find where a variable's bytes go in the current
// draw. It answers null for a null renderer, a stage other than vertex or pixel, a register with
// no record, or an offset past the entry's size.
uint8_t* QYDX12RendererGetConstantPointer(QYRenderer* object, uint32_t stage, uint32_t registerIndex,
                                          uint32_t offset) {
    if (object == nullptr) return nullptr;
    QYDX12FrameDrawState& draw = asRenderer(object)->draw;
    QYDX12DrawConstantBuffer* records;
    uint32_t count;
    if (stage == QYDX12RendererStageVertex) {
        records = draw.vertexConstants;
        count = draw.vertexConstantCount;
    } else if (stage == QYDX12RendererStagePixel) {
        records = draw.pixelConstants;
        count = draw.pixelConstantCount;
    } else {
        return nullptr;
    }
    for (uint32_t index = 0; index < count; ++index) {
        const QYDX12DrawConstantBuffer& record = records[index];
        if (record.entry->registerIndex != registerIndex) continue;
        // The parameter writes its variable's bytes from here: an offset past the buffer has none.
        if (offset >= record.entry->size) return nullptr;
        return record.cpuPointer + offset;
    }
    return nullptr;
}

void QYDX12RendererSetTexture(QYDX12Renderer* renderer, QYDX12ShaderParameter* parameter,
                              ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* view) {
    // A negative descriptor offset means the parameter has no slot in the block, so nothing is
    // retained or written.
    if (parameter->texture.descriptorOffset < 0) return;
    // The resource is held by the encoder until WaitUntilIdle releases an idle encoder's
    // resources. It therefore outlives the GPU's reads from this list.
    QYDX12CommandEncoderRetainResource(encoderBase(renderer->currentEncoder), resource);
    d3dDeviceOf(renderer)->d3dDevice->CreateShaderResourceView(
        resource, view, blockSlot(renderer, parameter->texture.descriptorOffset));
    if (counting(renderer)) ++renderer->base.currentStatistics.textureDescriptors;
}

void QYDX12RendererSetSampler(QYDX12Renderer* renderer, QYDX12ShaderParameter* parameter,
                              const QYDX12SamplerCacheEntry* sampler) {
    // Nothing is bound without sampler registers, without a root index or without a sampler.
    if (parameter->texture.samplerRegisterCount == 0 || parameter->texture.samplerRootParameterIndex < 0 ||
        sampler == nullptr)
        return;
    // The table points at the sampler's own descriptor in the device's sampler heap, so no
    // descriptor is copied into the draw's block.
    commandList(renderer)->SetGraphicsRootDescriptorTable(
        static_cast<UINT>(parameter->texture.samplerRootParameterIndex), sampler->gpuHandle);
    if (counting(renderer)) ++renderer->base.currentStatistics.samplerDescriptors;
}

// Binds each non-sampler descriptor table to consecutive places in the draw's block, in
// root-parameter order, and then moves the block past the draw. With tables of 3 and 2
// descriptors, the first is bound at block + 0 and the second at block + 3. The descriptorOffset
// values of parameters must follow the same layout.
void QYDX12RendererEndDraw(QYDX12Renderer* renderer) {
    QYDX12FrameDrawState& draw = renderer->draw;
    if (draw.rootSignature != nullptr) {
        const D3D12_ROOT_PARAMETER1* parameters = nullptr;
        const uint32_t count = QYDX12RootSignatureGetParameters(draw.rootSignature, &parameters, nullptr);
        D3D12_GPU_DESCRIPTOR_HANDLE handle = draw.blockGPUHandle;
        ID3D12GraphicsCommandList* list = commandList(renderer);
        for (uint32_t index = 0; index < count; ++index) {
            const D3D12_ROOT_PARAMETER1& parameter = parameters[index];
            if (parameter.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) continue;
            const D3D12_ROOT_DESCRIPTOR_TABLE1& table = parameter.DescriptorTable;
            // Sampler tables point into the device's sampler heap; SetSampler binds them.
            if (table.NumDescriptorRanges == 0 ||
                table.pDescriptorRanges[0].RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
                continue;
            list->SetGraphicsRootDescriptorTable(index, handle);
            uint64_t descriptors = 0;
            for (uint32_t range = 0; range < table.NumDescriptorRanges; ++range)
                descriptors += table.pDescriptorRanges[range].NumDescriptors;
            handle.ptr += descriptors * renderer->descriptorSize;
        }
    }
    // The block advances by the count BeginDraw took from the root signature, so the next draw's
    // descriptors cannot overwrite this draw's.
    draw.blockCPUHandle.ptr += SIZE_T{draw.descriptorsPerDraw} * renderer->descriptorSize;
    draw.blockGPUHandle.ptr += uint64_t{draw.descriptorsPerDraw} * renderer->descriptorSize;
    draw.descriptorsUsed += draw.descriptorsPerDraw;
}

bool QYDX12RendererBindMesh(QYDX12Renderer* renderer, QYDX12PipelineState* pipelineState,
                            QYDX12VertexBuffer* vertexBuffer, QYDX12IndexBuffer* indexBuffer,
                            QYDX12Shader* shader) {
    // The variant is chosen first: a draw without one records nothing, not even a root signature.
    bool changed = false;
    // A null pipeline state means no variant, so nothing is recorded and the answer is false.
    QYDX12PipelineVariant* variant =
        pipelineState != nullptr
            ? QYDX12PipelineStateChooseVariant(pipelineState, renderer, shader, vertexBuffer, &changed)
            : nullptr;
    if (variant == nullptr) return false;
    QYDX12FrameDrawState& draw = renderer->draw;
    QYDX12RootSignature* rootSignature = QYDX12ShaderGetRootSignature(shader);
    ID3D12RootSignature* d3dRootSignature = QYDX12RootSignatureGetD3DRootSignature(rootSignature);
    // The root signature is recorded only when it differs from the one last set in this list. The
    // encoder retains it while the list can still use it.
    if (d3dRootSignature != draw.d3dRootSignature) {
        QYDX12CommandEncoderRetainObject(encoderBase(renderer->currentEncoder), d3dRootSignature);
        commandList(renderer)->SetGraphicsRootSignature(d3dRootSignature);
        draw.d3dRootSignature = d3dRootSignature;
    }
    // The wrapper is stored even when unchanged, because BeginDraw and EndDraw read its
    // parameters.
    draw.rootSignature = rootSignature;
    // A newly chosen variant goes through the pipeline state's own binding. An unchanged one only
    // makes sure its pipeline object is the list's current one.
    if (changed)
        QYDX12PipelineStateBindVariant(renderer, variant);
    else
        QYDX12RendererSetPipelineState(renderer, variant->pipelineState);
    if (vertexBuffer != nullptr) QYDX12VertexBufferBind(vertexBuffer, renderer);
    if (indexBuffer != nullptr) QYDX12IndexBufferBind(indexBuffer, renderer);
    return true;
}

void QYDX12RendererSetPipelineState(QYDX12Renderer* renderer, ID3D12PipelineState* pipelineState) {
    // Setting the pipeline already recorded is skipped. The cache is cleared at each BeginFrame,
    // so a new list always gets its first pipeline.
    if (renderer->draw.pipelineState == pipelineState) return;
    QYDX12CommandEncoderRetainObject(encoderBase(renderer->currentEncoder), pipelineState);
    commandList(renderer)->SetPipelineState(pipelineState);
    renderer->draw.pipelineState = pipelineState;
}

// Reserves aligned constant space outside the per-draw records, so GetConstantPointer cannot find
// these bytes. The GPU address is written only when gpuAddress is not null.
uint8_t* QYDX12RendererReserveConstants(QYDX12Renderer* renderer, uint32_t size,
                                        D3D12_GPU_VIRTUAL_ADDRESS* gpuAddress) {
    return reserve(renderer, alignedConstantSize(size), gpuAddress);
}

void QYDX12RendererSetDescriptorHeaps(QYDX12Renderer* renderer, uint32_t count,
                                      ID3D12DescriptorHeap* const* heaps) {
    // Records the heaps only. The draw state's heaps and block handles still name the heap chosen
    // by SelectDescriptorHeap.
    commandList(renderer)->SetDescriptorHeaps(count, heaps);
}

QYDX12RenderCommandEncoder* QYDX12RendererGetEncoder(QYDX12Renderer* renderer) {
    return renderer->currentEncoder;
}

ID3D12GraphicsCommandList* QYDX12RendererGetCommandList(QYDX12Renderer* renderer) {
    return commandList(renderer);
}

const QYDX12PipelineKey* QYDX12RendererGetPipelineKey(QYDX12Renderer* renderer) {
    return &renderer->passCache.key;
}

// Answers a reference so the pipeline code can read and replace the pass's chosen variant, which
// forgetMeshChoice and BeginPass clear.
void*& QYDX12RendererCurrentVariant(QYDX12Renderer* renderer) {
    return renderer->passCache.pipelineVariant;
}

// Answers a reference to the pass's last bound mesh, cleared by the same calls as the variant.
void*& QYDX12RendererCurrentMesh(QYDX12Renderer* renderer) {
    return renderer->passCache.mesh;
}

void QYDX12RendererCountPipelineChange(QYDX12Renderer* renderer) {
    // A pipeline change is counted only while statistics are not paused.
    if (counting(renderer)) ++renderer->base.currentStatistics.pipelines;
}
