// The recording graphics device: its class on the device base, the capability profile, the
// scripted answers of the two memory queries, the recorded commit of resources and the trace.
#include "tests/support/graphics/QYTestGraphicsDevice.h"

#include "platform/QYGraphicsServices.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZClass.h"
#include "tests/support/graphics/QYTestGraphicsPrivate.h"

#include <algorithm>
#include <mutex>

namespace {

// Held by pointer: runtime instances are zero-filled memory, never constructed.
struct TestDeviceState {
    // This mutex guards every field here: the trace, the tracing switch and both scripts.
    std::mutex mutex; // the trace is written from pool threads too
    std::string trace;
    // The member initialisers take effect because the state is made with new, outside the
    // zero-filled instance.
    bool tracing = true;
    std::vector<QYTestVideoMemory> videoMemory;
    // This counts answered queries; it may run past the end of the script, and the read clamps it.
    size_t nextVideoMemory = 0;
    std::vector<QYGraphicsMemoryStatistics> statistics;
};

struct TestDevice {
    QYGraphicsDevice base;
    TestDeviceState* state;
};

KZLazyClass testDeviceClass;

TestDeviceState* stateOf(QYGraphicsDevice* device) {
    return reinterpret_cast<TestDevice*>(device)->state;
}

void commitResources(QYGraphicsDevice* device, bool wait) {
    // The trace line is written first, so it comes before any lines traced by the tasks being
    // waited for.
    QYTestGraphicsTrace(device, wait ? "QYTestGraphicsDevice commitResources wait"
                                     : "QYTestGraphicsDevice commitResources");
    // Only a waiting commit blocks on the device's tasks.
    if (wait) QYGraphicsDeviceWaitForAllTasks(device);
}

void getVideoMemoryInfo(QYGraphicsDevice* device, int64_t* usage, int64_t* budget) {
    TestDeviceState* state = stateOf(device);
    // With nothing scripted, both pairs answer zeros.
    QYTestVideoMemory answer{{0, 0}, {0, 0}};
    {
        const std::lock_guard<std::mutex> guard(state->mutex);
        if (!state->videoMemory.empty()) {
            // The index is clamped to the last answer: with two answers scripted, the third and
            // later calls read index 1.
            answer = state->videoMemory[std::min(state->nextVideoMemory, state->videoMemory.size() - 1)];
            state->nextVideoMemory++;
        }
    }
    // The trace is written after the guard is released, because the trace takes the same
    // std::mutex, which is not recursive.
    QYTestGraphicsTrace(device, "QYTestGraphicsDevice getVideoMemoryInfo");
    // Two entries are written to each array, local then non-local, so callers need room for two in
    // each.
    std::copy_n(answer.usage, 2, usage);
    std::copy_n(answer.budget, 2, budget);
}

void getMemoryStatistics(QYGraphicsDevice* device, QYGraphicsMemoryStatistics* records, uint64_t* count) {
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    // The caller's count goes in as its room and comes out as the number written: room for 4 with
    // 2 scripted copies 2 and sets the count to 2.
    const uint64_t written = std::min<uint64_t>(*count, state->statistics.size());
    std::copy_n(state->statistics.begin(), written, records);
    *count = written;
}

void installInterfaces(KZClass* cls) {
    // Each factory slot points at a recording implementation, so resources made through the device
    // get the recording commits.
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsDevice());
    auto* slots = reinterpret_cast<QYGraphicsDeviceInterface*>(interface);
    slots->newRenderer = QYTestGraphicsRendererNew;
    slots->newRenderTarget = QYTestGraphicsRenderTargetNew;
    slots->newTexture = QYTestGraphicsTextureNew;
    slots->newIndexBuffer = QYTestGraphicsIndexBufferNew;
    slots->newVertexBuffer = QYTestGraphicsVertexBufferNew;
    slots->newShader = QYTestGraphicsShaderNew;
    slots->newRenderMesh = QYTestGraphicsRenderMeshNew;
    slots->commitResources = commitResources;
    slots->getVideoMemoryInfo = getVideoMemoryInfo;
    slots->getMemoryStatistics = getMemoryStatistics;
    KZInstallInterface(cls, interface);
    KZRelease(interface);
}

void* initTestDevice(void* object) {
    // The base init runs first; if it fails, no state is made.
    auto* device = static_cast<TestDevice*>(KZSuperInit(object, QYGraphicsDeviceClass()));
    if (device == nullptr) return nullptr;
    // The state is made with new because the instance memory itself is never constructed.
    device->state = new TestDeviceState;
    return device;
}

void finalizeTestDevice(void* object) {
    auto* device = static_cast<TestDevice*>(object);
    delete device->state;
    device->state = nullptr;
}

} // namespace

void QYTestGraphicsTrace(QYGraphicsDevice* device, const std::string& line) {
    // The device passed here must be of this class, since the state is reached through its layout.
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    // While tracing is off, lines are dropped, not buffered.
    if (!state->tracing) return;
    state->trace += line;
    state->trace += '\n';
}

KZClass* QYTestGraphicsDeviceClass() {
    static const KZClassDefinition definition{
        "QYTestGraphicsDevice", QYGraphicsDeviceClass, sizeof(TestDevice), 0,
        initTestDevice,         finalizeTestDevice,    installInterfaces};
    return KZGetLazyClass(&testDeviceClass, definition);
}

QYGraphicsDevice* QYTestGraphicsDeviceNew(const QYTestGraphicsProfile& profile) {
    // The result of KZInit is returned with the profile applied, as the reference the caller owns.
    auto* device = static_cast<QYGraphicsDevice*>(KZInit(KZAlloc(QYTestGraphicsDeviceClass(), 0)));
    QYTestGraphicsDeviceSetProfile(device, profile);
    return device;
}

void QYTestGraphicsDeviceSetProfile(QYGraphicsDevice* device, const QYTestGraphicsProfile& profile) {
    device->flags = profile.deviceFlags;
    // Multisampling is reported as supported whatever the profile says.
    device->supportsMultisampling = true;
    device->supportsNonPowerOfTwo = profile.nonPowerOfTwo;
    device->supportsRGB8 = profile.rgb8;
    device->supportsBGRA8 = profile.bgra8;
    device->supportsBC = profile.bc;
    device->supportsASTC = profile.astc;
    device->usesLogicalTextureSize = profile.logicalTextureSize;
    device->textureWidthAlignment = profile.textureWidthAlignment;
    device->maxTextureSize = profile.maxTextureSize;
}

void QYTestGraphicsDeviceScriptVideoMemory(QYGraphicsDevice* device, std::vector<QYTestVideoMemory> answers) {
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    state->videoMemory = std::move(answers);
    // A new script starts again from its first answer.
    state->nextVideoMemory = 0;
}

void QYTestGraphicsDeviceScriptStatistics(QYGraphicsDevice* device,
                                          std::vector<QYGraphicsMemoryStatistics> records) {
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    // Statistics have no cursor, so every query reads from the start.
    state->statistics = std::move(records);
}

std::string QYTestGraphicsDeviceGetTrace(QYGraphicsDevice* device) {
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    // The trace is returned as a copy, so the caller's string does not change when later lines are
    // added.
    return state->trace;
}

void QYTestGraphicsDeviceClearTrace(QYGraphicsDevice* device) {
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    state->trace.clear();
}

void QYTestGraphicsDeviceSetTracing(QYGraphicsDevice* device, bool on) {
    TestDeviceState* state = stateOf(device);
    const std::lock_guard<std::mutex> guard(state->mutex);
    state->tracing = on;
}
