// The recording renderer: the fourteen renderer slots by the frame protocol of a real back end
// (frame lock, frame and pass numbers, a residency token per frame, hooks, pitches, alpha id),
// without a GPU; every slot appends a line to the device's trace.
#include "platform/graphics/QYGraphicsDevice.h"
#include "platform/graphics/QYRenderTarget.h"
#include "platform/graphics/QYRenderer.h"
#include "platform/graphics/QYResidencyToken.h"
#include "platform/graphics/QYTexture.h"
#include "runtime/KZClass.h"
#include "tests/support/graphics/QYTestGraphicsDevice.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Held by pointer: runtime instances are zero-filled memory, never constructed.
struct TestRendererState {
    // Implements the fourteen renderer slots of the recording back end, each tracing a line to the
    // device instead of using a GPU. beginFrame takes frameLock and keeps it until endFrame, so a
    // beginFrame on another thread waits for the open frame to end. Each frame gets a residency
    // token from the device; endFrame moves it to the held slot, where it is retired at the next
    // endFrame or by waitUntilIdle. beginPass advances the pass number, records the target and
    // sets the pitches, while the state setters copy their values into the renderer's state.
    std::mutex frameLock; // from beginFrame to endFrame
    // Set only after a successful beginFrame; endFrame and the finalizer act on the frame only
    // while it is true.
    bool inFrame = false;
    void* target = nullptr; // retained for the frame
    std::mutex tokenLock;   // the tokens are also retired by waitUntilIdle from other threads
    // Read by the mesh's prepare through QYTestGraphicsRendererGetFrameToken to mark use, and null
    // outside a frame.
    QYResidencyToken* frameToken = nullptr;
    QYResidencyToken* heldToken = nullptr; // the previous frame's, until it is retired
    bool failBeginFrame = false;
    bool failBeginPass = false;
    std::mutex passLock;
    std::vector<void*> passTargets; // the targets of the passes begun, in order
};

struct TestRenderer {
    // Must stay first, because the slots cast the renderer object straight to QYRenderer and to
    // this struct.
    QYRenderer base;
    // Allocated by QYTestGraphicsRendererNew and deleted by the finalizer.
    TestRendererState* state;
};

KZLazyClass testRendererClass;

TestRendererState* stateOf(void* renderer) {
    return static_cast<TestRenderer*>(renderer)->state;
}

QYRenderer* asRenderer(void* renderer) {
    return static_cast<QYRenderer*>(renderer);
}

void trace(void* renderer, const std::string& line) {
    QYTestGraphicsTrace(asRenderer(renderer)->device, "QYTestGraphicsRenderer " + line);
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

std::string rectangle(const float* r) {
    return number(r[0]) + " " + number(r[1]) + " " + number(r[2]) + " " + number(r[3]);
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

// Tokens are retired outside the renderer's token lock: the device retires under its own mutex,
// which its eviction pass holds while it calls waitUntilIdle.
void retire(QYGraphicsDevice* device, QYResidencyToken* token) {
    // A null token is skipped; otherwise the device retires it and this renderer's reference is
    // released.
    if (token == nullptr) return;
    QYGraphicsDeviceRetireResidencyToken(device, token);
    KZRelease(token);
}

bool beginFrame(void* renderer, void* target) {
    TestRendererState* state = stateOf(renderer);
    QYRenderer* base = asRenderer(renderer);
    // Locked first and still held after a successful return, so another thread's beginFrame waits
    // until endFrame unlocks it.
    state->frameLock.lock();
    // The frame number and statistics advance, and a token is made, even when the frame then
    // fails; a failed frame's token is retired at once.
    base->frameNumber = QYGraphicsDeviceNextFrameNumber(base->device);
    QYRendererResetStatistics(base);
    QYResidencyToken* token = QYGraphicsDeviceNewResidencyToken(base->device);
    // A null target fails like a scripted failure, and inFrame stays false, so a following
    // endFrame does nothing.
    if (state->failBeginFrame || target == nullptr) {
        trace(renderer, "beginFrame frame=" + std::to_string(base->frameNumber) + " failed");
        retire(base->device, token);
        state->frameLock.unlock();
        return false;
    }
    {
        const std::lock_guard<std::mutex> guard(state->tokenLock);
        state->frameToken = token;
    }
    state->inFrame = true;
    // The target is retained until endFrame releases it, and the event hooks run with the frame
    // lock held.
    state->target = KZRetain(target);
    trace(renderer, "beginFrame frame=" + std::to_string(base->frameNumber) +
                        " token=" + std::to_string(token->serial));
    QYRendererCallEventHooks(base, target, QYRenderEventBeginFrame);
    return true;
}

void endFrame(void* renderer) {
    TestRendererState* state = stateOf(renderer);
    QYRenderer* base = asRenderer(renderer);
    // Without an open frame this returns at once and leaves frameLock alone.
    if (!state->inFrame) return;
    QYRendererCallEventHooks(base, state->target, QYRenderEventEndFrame);
    trace(renderer, "endFrame frame=" + std::to_string(base->frameNumber));
    QYRendererFinishFrameStatistics(base);
    QYGraphicsDeviceCommitResources(base->device, false);
    // Tokens rotate: this frame's token becomes the held one, and the previous held one is
    // retired. Example: token A is held after frame 1; at the end of frame 2, B is held and A is
    // retired.
    QYResidencyToken* previous = nullptr;
    {
        const std::lock_guard<std::mutex> guard(state->tokenLock);
        previous = state->heldToken;
        state->heldToken = state->frameToken;
        state->frameToken = nullptr;
    }
    retire(base->device, previous);
    state->target = KZRelease(state->target);
    state->inFrame = false;
    // Unlocked last, after the target is released and inFrame is cleared, so the next beginFrame
    // finds the frame closed.
    state->frameLock.unlock();
}

bool beginPass(void* renderer, void* target, uint32_t flags, const QYRenderPassDescriptor* pass) {
    TestRendererState* state = stateOf(renderer);
    QYRenderer* base = asRenderer(renderer);
    std::string clears = "none";
    // The clears are described even when the pass then fails, so the failed trace line shows them
    // too.
    if (pass != nullptr)
        clears = "{" + hex(pass->flags) + ", (" + number(pass->clearColor[0]) + ", " +
                 number(pass->clearColor[1]) + ", " + number(pass->clearColor[2]) + ", " +
                 number(pass->clearColor[3]) + "), " + number(pass->clearDepth) + ", " +
                 std::to_string(pass->clearStencil) + "}";
    if (state->failBeginPass || target == nullptr) {
        trace(renderer, "beginPass flags=" + hex(flags) + " clears=" + clears + " failed");
        return false;
    }
    // Advances only on success; the mesh's prepare commits once per new pass number.
    base->passNumber = QYGraphicsDeviceNextPassNumber(base->device);
    {
        const std::lock_guard<std::mutex> guard(state->passLock);
        state->passTargets.push_back(target);
    }
    auto* renderTarget = static_cast<QYRenderTarget*>(target);
    base->screenPitch = QYRenderTargetGetAspectScale(renderTarget);
    base->screenPixelPitch = QYRenderTargetGetPixelPitch(renderTarget);
    base->screenPointPitch = QYRenderTargetGetPointPitch(renderTarget);
    // The alpha id restarts at zero each pass.
    base->alphaID = 0;
    trace(renderer, "beginPass pass=" + std::to_string(base->passNumber) + " flags=" + hex(flags) +
                        " clears=" + clears);
    return true;
}

void endPass(void* renderer) {
    trace(renderer, "endPass");
}

bool reservedQuery(void*) {
    return false;
}

void reservedOperation(void*) {}

void waitUntilIdle(void* renderer) {
    TestRendererState* state = stateOf(renderer);
    QYResidencyToken* held = nullptr;
    {
        const std::lock_guard<std::mutex> guard(state->tokenLock);
        // Only the previous frame's token is retired here; the current frame's token stays until
        // endFrame.
        held = state->heldToken;
        state->heldToken = nullptr;
    }
    trace(renderer, "waitUntilIdle");
    retire(asRenderer(renderer)->device, held);
}

// The GPU copy goes back into each stored level it covers, under the GPU lock as a back end's
// copy would land.
void readBackTexture(void* renderer, void* object) {
    trace(renderer, "readBackTexture");
    if (object == nullptr) return;
    auto* texture = static_cast<QYTexture*>(object);
    const QYTestTextureUpload gpu = QYTestGraphicsTextureGetUpload(texture);
    QYGraphicsResourceLockForGPU(&texture->base);
    // Without storage nothing is copied, though the lock is still taken and released.
    if (texture->storage != nullptr) {
        for (size_t i = 0; i < gpu.levels.size(); i++) {
            // Level numbers start at gpu.firstLevel; level 0 is the base image and level k is
            // mipRecords[k - 1]. Example: with firstLevel 1, three levels and storedMipCount 2,
            // levels 1 and 2 are copied and the loop stops at 3.
            const uint64_t level = gpu.firstLevel + i;
            if (level > texture->storedMipCount) break;
            const QYImageRecord& record = level == 0 ? texture->baseImage : texture->mipRecords[level - 1];
            // Copies no more than the record's size times the layer count, and no more than the
            // GPU data holds.
            const uint64_t length =
                std::min<uint64_t>(uint64_t{record.byteSize} * texture->layerCount, gpu.levels[i].size());
            std::memcpy(record.data, gpu.levels[i].data(), length);
        }
    }
    QYGraphicsResourceUnlockGPU(&texture->base);
}

void setViewport(void* renderer, const float* r) {
    // Each setter stores its values in the renderer state before tracing.
    std::copy_n(r, 4, asRenderer(renderer)->state.viewport);
    trace(renderer, "setViewport " + rectangle(r));
}

void setScissorRect(void* renderer, bool enabled, const float* r) {
    QYRendererState& current = asRenderer(renderer)->state;
    current.scissorEnabled = enabled;
    std::copy_n(r, 4, current.scissorRect);
    trace(renderer, std::string("setScissorRect ") + (enabled ? "on " : "off ") + rectangle(r));
}

void setCullMode(void* renderer, uint32_t mode) {
    asRenderer(renderer)->state.cullMode = mode;
    trace(renderer, "setCullMode " + std::to_string(mode));
}

void setDepthClipMode(void* renderer, uint32_t mode) {
    asRenderer(renderer)->state.depthClipMode = mode;
    trace(renderer, "setDepthClipMode " + std::to_string(mode));
}

void setDepthMode(void* renderer, uint32_t mode, uint32_t compare) {
    QYRendererState& current = asRenderer(renderer)->state;
    current.depthMode = mode;
    current.depthCompare = compare;
    trace(renderer, "setDepthMode " + std::to_string(mode) + " " + std::to_string(compare));
}

void setStencilModes(void* renderer, uint32_t front, uint32_t back) {
    QYRendererState& current = asRenderer(renderer)->state;
    current.stencilFront = front;
    current.stencilBack = back;
    trace(renderer, "setStencilModes " + std::to_string(front) + " " + std::to_string(back));
}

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

// A frame left open is closed as a failed one would be: its token retired, the target let go.
void finalizeTestRenderer(void* object) {
    auto* renderer = static_cast<TestRenderer*>(object);
    TestRendererState* state = renderer->state;
    // A renderer whose state was never set or was already cleared needs nothing done.
    if (state == nullptr) return;
    QYGraphicsDevice* device = renderer->base.device;
    // The device's eviction pass may wait on its renderers from another thread: leave its list
    // before the state that waiting reads goes away (the base finalize's removal then finds nothing).
    if (device != nullptr) QYGraphicsDeviceRemoveRenderer(device, renderer);
    retire(device, state->frameToken);
    retire(device, state->heldToken);
    KZRelease(state->target);
    // A std::mutex must not be destroyed while locked, so a frame left open is unlocked before the
    // state is deleted.
    if (state->inFrame) state->frameLock.unlock();
    delete state;
    // Cleared so that a second call returns at the null check.
    renderer->state = nullptr;
}

} // namespace

KZClass* QYTestGraphicsRendererClass() {
    static const KZClassDefinition definition{
        "QYTestGraphicsRenderer", QYRendererClass,  sizeof(TestRenderer), 0, nullptr,
        finalizeTestRenderer,     installInterfaces};
    return KZGetLazyClass(&testRendererClass, definition);
}

void* QYTestGraphicsRendererNew(QYGraphicsDevice* device, uint32_t flags) {
    void* object = KZAlloc(QYTestGraphicsRendererClass(), 0);
    // The state is created before QYRendererInit, so the slots and the finalizer find it from the
    // start.
    static_cast<TestRenderer*>(object)->state = new TestRendererState;
    return QYRendererInit(object, device, flags);
}

void QYTestGraphicsRendererScriptFailures(QYRenderer* renderer, bool beginFrameFails, bool beginPassFails) {
    TestRendererState* state = stateOf(renderer);
    // Read by the next beginFrame and beginPass; a failing beginFrame still retires its token and
    // releases the frame lock.
    state->failBeginFrame = beginFrameFails;
    state->failBeginPass = beginPassFails;
}

std::vector<void*> QYTestGraphicsRendererTakePassTargets(QYRenderer* renderer) {
    TestRendererState* state = stateOf(renderer);
    const std::lock_guard<std::mutex> guard(state->passLock);
    std::vector<void*> targets;
    // Swapping leaves the list empty, so each call returns only the targets begun since the
    // previous call.
    targets.swap(state->passTargets);
    return targets;
}

QYResidencyToken* QYTestGraphicsRendererGetFrameToken(QYRenderer* renderer) {
    TestRendererState* state = stateOf(renderer);
    const std::lock_guard<std::mutex> guard(state->tokenLock);
    // Returned without a reference of its own, so it is usable only while the renderer still holds
    // it; null outside a frame.
    return state->frameToken;
}

QYResidencyToken* QYTestGraphicsRendererGetHeldToken(QYRenderer* renderer) {
    TestRendererState* state = stateOf(renderer);
    const std::lock_guard<std::mutex> guard(state->tokenLock);
    // Null before the first frame ends and after waitUntilIdle.
    return state->heldToken;
}
