// The graphics device base: its class and interface defaults, counters, tracked resources and
// renderers, residency tokens, tasks, scale and capabilities. The budget, reservations and
// eviction are in QYGraphicsDeviceMemory.cpp.
#include "platform/graphics/QYGraphicsDevice.h"

#include "platform/QYGraphicsServices.h"
#include "platform/graphics/QYGraphicsDevicePrivate.h"
#include "platform/graphics/QYGraphicsResource.h"
#include "platform/graphics/QYResidencyToken.h"
#include "runtime/KZArray.h"
#include "runtime/KZClass.h"
#include "runtime/KZClassQueries.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZLock.h"
#include "runtime/KZSelector.h"
#include "runtime/KZThreadPool.h"

#include <atomic>
#include <cfloat>

namespace {

// Starting local and non-local limits set by QYGraphicsDeviceInit: 2^31 = 2147483648 bytes.
constexpr int64_t twoGiB = int64_t{1} << 31;
// Capacities passed to KZGenericArrayReserve in QYGraphicsDeviceInit, for the renderer array and
// the resource array.
constexpr int64_t rendererCapacity = 32;
constexpr int64_t resourceCapacity = 1024;

// Lazy storage, filled on the first call to QYGraphicsDeviceClass and to
// KZSelector_QYGraphicsDevice.
KZLazyClass deviceClass;
KZLazySelector deviceSelector;

// Looks up the device's QYGraphicsDevice interface. Every wrapper below calls a slot through it
// without checking that the slot is set, and installInterfaces here fills only the two memory
// slots.
QYGraphicsDeviceInterface* slots(QYGraphicsDevice* device) {
    return reinterpret_cast<QYGraphicsDeviceInterface*>(
        KZGetInterface(device, KZSelector_QYGraphicsDevice()));
}

// Default memory query: writes zeros to both the local [0] and non-local [1] entries.
// QYGraphicsDeviceUpdateMemoryBudget treats a budget not above 0 as no budget, so with this
// default the cap is unlimited and no over-budget bit is ever set.
void defaultGetVideoMemoryInfo(QYGraphicsDevice*, int64_t* usage, int64_t* budget) {
    usage[0] = usage[1] = 0;
    budget[0] = budget[1] = 0;
}

// Default statistics: reports zero records written and leaves records untouched, whatever capacity
// count held on entry.
void defaultGetMemoryStatistics(QYGraphicsDevice*, QYGraphicsMemoryStatistics*, uint64_t* count) {
    *count = 0;
}

// One no-op shared by both slots of the Locking interface.
void lockingNothing(void*) {}

// Builds the class's two interfaces: the device interface with only the memory defaults set, and
// Locking with the no-op pair. Each interface is released right after KZInstallInterface, so this
// function keeps no reference of its own.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsDevice());
    auto* deviceSlots = reinterpret_cast<QYGraphicsDeviceInterface*>(interface);
    deviceSlots->getVideoMemoryInfo = defaultGetVideoMemoryInfo;
    deviceSlots->getMemoryStatistics = defaultGetMemoryStatistics;
    KZInstallInterface(cls, interface);
    KZRelease(interface);

    KZInterface* locking = KZNewInterface(KZSelector_Locking());
    auto* lockingSlots = reinterpret_cast<KZLockingInterface*>(locking);
    lockingSlots->lock = lockingNothing;
    lockingSlots->unlock = lockingNothing;
    KZInstallInterface(cls, locking);
    KZRelease(locking);
}

// Init callback of the class definition, forwarding to QYGraphicsDeviceInit.
void* initDevice(void* object) {
    return QYGraphicsDeviceInit(object);
}

// Waits for the pool's queued tasks first, so none is still running when the device's arrays,
// tokens, mutex and pool are let go.
void finalizeDevice(void* object) {
    auto* device = static_cast<QYGraphicsDevice*>(object);
    KZThreadPoolWaitForAllTasks(device->taskPool);
    KZGenericArrayFinalize(&device->renderers);
    KZGenericArrayFinalize(&device->resources);
    device->tokens = static_cast<KZArray*>(KZRelease(device->tokens));
    device->mutex = static_cast<KZMutex*>(KZRelease(device->mutex));
    device->taskPool = static_cast<KZThreadPool*>(KZRelease(device->taskPool));
}

// Element view of a generic array; both device arrays were initialised with pointer-sized
// elements.
void** pointers(KZGenericArray* array) {
    return static_cast<void**>(array->data);
}

// Atomic view over a plain counter field: the struct stays plain data while increments, adds and
// exchanges on the field are atomic.
std::atomic_ref<uint64_t> counter(uint64_t& value) {
    return std::atomic_ref<uint64_t>(value);
}

} // namespace

// Abstract class on KZObject, sized for QYGraphicsDevice and wired to initDevice, finalizeDevice
// and installInterfaces; it is built once, on the first call.
KZClass* QYGraphicsDeviceClass() {
    static const KZClassDefinition definition{"QYGraphicsDevice", KZObjectClass, sizeof(QYGraphicsDevice),
                                              KZClassAbstract,    initDevice,    finalizeDevice,
                                              installInterfaces};
    return KZGetLazyClass(&deviceClass, definition);
}

// Selector sized for QYGraphicsDeviceInterface, the type that installInterfaces and slots cast the
// interface to; it is built once, on the first call.
KZSelector* KZSelector_QYGraphicsDevice() {
    static const KZSelectorDefinition definition{"QYGraphicsDevice", sizeof(QYGraphicsDeviceInterface),
                                                 nullptr, 0};
    return KZGetLazySelector(&deviceSelector, definition);
}

// Initialises the base first and answers null if that fails, before anything else is allocated.
QYGraphicsDevice* QYGraphicsDeviceInit(void* object) {
    auto* device = static_cast<QYGraphicsDevice*>(KZSuperInit(object, KZObjectClass()));
    if (device == nullptr) return nullptr;
    // Both scales start at 1.0, so QYGraphicsDeviceGetDefaultScale answers 1.0 until a scale is
    // set.
    device->defaultScale = 1.0f;
    device->fallbackScale = 1.0f;
    device->updateCounter = 0;
    device->frameCounter = 0;
    device->passCounter = 0;
    // Created before the QYDeviceMutexHold below, which takes the device.
    device->mutex = KZMutexInit(KZAlloc(KZMutexClass(), 0));
    KZGenericArrayInit(&device->renderers, sizeof(void*));
    KZGenericArrayReserve(&device->renderers, rendererCapacity);
    KZGenericArrayInit(&device->resources, sizeof(void*));
    KZGenericArrayReserve(&device->resources, resourceCapacity);
    // Index 0 holds a permanent null entry so that a trackingIndex of 0 can mean untracked. The
    // first tracked resource gets index 1, and every loop over resources starts at 1.
    void* nullEntry = nullptr;
    KZGenericArrayAppendElements(&device->resources, &nullEntry, 1);
    {
        // The limits and the fraction are written under the hold, the same way
        // QYGraphicsDeviceSetMemoryBudget writes them.
        const QYDeviceMutexHold hold(device);
        device->localLimit = twoGiB;
        device->nonLocalLimit = twoGiB;
        // 90/128 ≈ 0.703 of the OS budget. This equals what the 0.7 default of
        // QYGraphicsDeviceSetMemoryBudget rounds to (0.7 × 128 = 89.6 → 90).
        device->budgetFraction = 90;
    }
    // Empty mutable array of residency tokens, appended in serial order.
    device->tokens = KZArrayInitWithCArray(KZAlloc(KZMutableArrayClass(), 0), nullptr, 0);
    // Both start at 100. The first token gets serial 100, and until a retirement stores a new
    // horizon, only resources last used before 100 can be evicted.
    device->evictionHorizon = 100;
    device->nextTokenSerial = 100;
    return device;
}

// Each factory wrapper guards only the device. The slot itself has to be filled by the subclass,
// since installInterfaces sets none of the factory slots.
void* QYGraphicsDeviceNewRenderer(QYGraphicsDevice* device, uint32_t flags) {
    if (device == nullptr) return nullptr;
    return slots(device)->newRenderer(device, flags);
}

void* QYGraphicsDeviceNewRenderTarget(QYGraphicsDevice* device) {
    if (device == nullptr) return nullptr;
    return slots(device)->newRenderTarget(device);
}

void* QYGraphicsDeviceNewRenderMesh(QYGraphicsDevice* device, uint32_t primitiveType, void* vertexBuffer,
                                    void* indexBuffer, void* shader) {
    if (device == nullptr) return nullptr;
    return slots(device)->newRenderMesh(device, primitiveType, vertexBuffer, indexBuffer, shader);
}

// Uses the same slot as QYGraphicsDeviceNewRenderMesh, with a null shader.
void* QYGraphicsDeviceNewRenderMeshWithoutShader(QYGraphicsDevice* device, uint32_t primitiveType,
                                                 void* vertexBuffer, void* indexBuffer) {
    if (device == nullptr) return nullptr;
    return slots(device)->newRenderMesh(device, primitiveType, vertexBuffer, indexBuffer, nullptr);
}

void* QYGraphicsDeviceNewShader(QYGraphicsDevice* device) {
    if (device == nullptr) return nullptr;
    return slots(device)->newShader(device);
}

void* QYGraphicsDeviceNewTexture(QYGraphicsDevice* device, uint32_t flags) {
    if (device == nullptr) return nullptr;
    return slots(device)->newTexture(device, flags);
}

void* QYGraphicsDeviceNewIndexBuffer(QYGraphicsDevice* device, uint32_t flags) {
    if (device == nullptr) return nullptr;
    return slots(device)->newIndexBuffer(device, flags);
}

void* QYGraphicsDeviceNewVertexBuffer(QYGraphicsDevice* device, uint32_t flags) {
    if (device == nullptr) return nullptr;
    return slots(device)->newVertexBuffer(device, flags);
}

void QYGraphicsDeviceCommitResources(QYGraphicsDevice* device, bool wait) {
    if (device == nullptr) return;
    slots(device)->commitResources(device, wait);
}

// Both arrays need room for two entries; a null device leaves them unwritten.
void QYGraphicsDeviceGetVideoMemoryInfo(QYGraphicsDevice* device, int64_t* usage, int64_t* budget) {
    if (device == nullptr) return;
    slots(device)->getVideoMemoryInfo(device, usage, budget);
}

// A null device leaves count as it was, not set to 0.
void QYGraphicsDeviceGetMemoryStatistics(QYGraphicsDevice* device, QYGraphicsMemoryStatistics* records,
                                         uint64_t* count) {
    if (device == nullptr) return;
    slots(device)->getMemoryStatistics(device, records, count);
}

// fetch_add answers the old value, so adding 1 gives the new one. The first call answers 1, which
// leaves 0 free as the answer for a null device.
uint64_t QYGraphicsDeviceNextUpdateStamp(QYGraphicsDevice* device) {
    return device != nullptr ? counter(device->updateCounter).fetch_add(1) + 1 : 0;
}

uint64_t QYGraphicsDeviceNextFrameNumber(QYGraphicsDevice* device) {
    return device != nullptr ? counter(device->frameCounter).fetch_add(1) + 1 : 0;
}

uint64_t QYGraphicsDeviceNextPassNumber(QYGraphicsDevice* device) {
    return device != nullptr ? counter(device->passCounter).fetch_add(1) + 1 : 0;
}

void QYGraphicsDeviceTrackResource(QYGraphicsDevice* device, QYGraphicsResource* resource) {
    KZ_REQUIRE(device != NULL);
    if (resource == nullptr) return;
    const QYDeviceMutexHold hold(device);
    // A nonzero index means the resource is already tracked, so a duplicate call does nothing.
    if (resource->trackingIndex != 0) return;
    // The new slot is the current length: with only the null entry present, it is 1.
    resource->trackingIndex = static_cast<uint32_t>(device->resources.length);
    void* entry = resource;
    KZGenericArrayAppendElements(&device->resources, &entry, 1);
}

// Swap-remove: the last entry moves into the freed slot. Example: untracking A in [null, A, B, C]
// moves C to index 1 and shrinks the length to 3.
void QYGraphicsDeviceUntrackResource(QYGraphicsDevice* device, QYGraphicsResource* resource) {
    KZ_REQUIRE(device != NULL);
    if (resource == nullptr) return;
    const QYDeviceMutexHold hold(device);
    const uint32_t index = resource->trackingIndex;
    // Index 0 means the resource was never tracked or was already removed.
    if (index == 0) return;
    void** entries = pointers(&device->resources);
    const int64_t last = device->resources.length - 1;
    auto* moved = static_cast<QYGraphicsResource*>(entries[last]);
    entries[index] = moved;
    // When the resource is itself the last entry, moved is the resource. Its index is cleared only
    // after the shrink, so that case still ends untracked.
    moved->trackingIndex = index;
    KZGenericArraySetLength(&device->resources, last);
    resource->trackingIndex = 0;
}

// Appends without a duplicate check, so a renderer added twice is listed twice.
void QYGraphicsDeviceAddRenderer(QYGraphicsDevice* device, void* renderer) {
    KZ_REQUIRE(device != NULL);
    const QYDeviceMutexHold hold(device);
    KZGenericArrayAppendElements(&device->renderers, &renderer, 1);
}

// A linear search that removes only the first match and keeps the order of the others; a renderer
// that is not listed changes nothing.
void QYGraphicsDeviceRemoveRenderer(QYGraphicsDevice* device, void* renderer) {
    KZ_REQUIRE(device != NULL);
    const QYDeviceMutexHold hold(device);
    void** entries = pointers(&device->renderers);
    for (int64_t i = 0; i < device->renderers.length; i++) {
        if (entries[i] == renderer) {
            KZGenericArrayReplaceElements(&device->renderers, KZRange{i, 1}, nullptr, 0);
            return;
        }
    }
}

// Skips the null entry at index 0 and calls QYGraphicsResourceDiscardGPUData on each tracked
// resource while the hold is in place.
void QYGraphicsDeviceDiscardAllResources(QYGraphicsDevice* device) {
    if (device == nullptr) return;
    const QYDeviceMutexHold hold(device);
    void** entries = pointers(&device->resources);
    for (int64_t i = 1; i < device->resources.length; i++)
        QYGraphicsResourceDiscardGPUData(static_cast<QYGraphicsResource*>(entries[i]));
}

// Sums QYGraphicsResourceGetSize over the tracked resources, either all of them or only the
// resident ones; the uint64_t sum wraps on overflow.
uint64_t QYGraphicsDeviceGetResourceBytes(QYGraphicsDevice* device, bool residentOnly) {
    if (device == nullptr) return 0;
    const QYDeviceMutexHold hold(device);
    uint64_t bytes = 0;
    void** entries = pointers(&device->resources);
    for (int64_t i = 1; i < device->resources.length; i++) {
        auto* resource = static_cast<QYGraphicsResource*>(entries[i]);
        if (!residentOnly || QYGraphicsResourceIsResident(resource))
            bytes += QYGraphicsResourceGetSize(resource);
    }
    return bytes;
}

void QYGraphicsDevicePrintResources(QYGraphicsDevice* device) {
    if (device == nullptr) return;
    const QYDeviceMutexHold hold(device);
    // The count excludes the permanent null entry.
    KZPrintf("Tracking %d GPU Resources:\n", static_cast<int>(device->resources.length - 1));
    void** entries = pointers(&device->resources);
    for (int64_t i = 1; i < device->resources.length; i++) {
        auto* resource = static_cast<QYGraphicsResource*>(entries[i]);
        // A trailing * marks a resident resource.
        KZPrintf("  %@ %zu bytes %s\n", KZGetClassName(resource),
                 static_cast<size_t>(QYGraphicsResourceGetSize(resource)),
                 QYGraphicsResourceIsResident(resource) ? "*" : "");
    }
}

// Takes the hold, then runs the locked variant. Callers that already hold it, such as
// QYGraphicsDeviceEvictResources, call QYGraphicsDeviceWaitForRenderersLocked directly.
void QYGraphicsDeviceWaitForRenderers(QYGraphicsDevice* device) {
    if (device == nullptr) return;
    const QYDeviceMutexHold hold(device);
    QYGraphicsDeviceWaitForRenderersLocked(device);
}

// Expects a non-null device and a caller that holds it. Null renderer entries are skipped; each of
// the others is asked, through its QYRenderer interface, to wait until idle, one at a time in
// array order.
void QYGraphicsDeviceWaitForRenderersLocked(QYGraphicsDevice* device) {
    void** entries = pointers(&device->renderers);
    for (int64_t i = 0; i < device->renderers.length; i++) {
        if (entries[i] == nullptr) continue;
        auto* renderer =
            reinterpret_cast<QYRendererInterface*>(KZGetInterface(entries[i], KZSelector_QYRenderer()));
        renderer->waitUntilIdle(entries[i]);
    }
}

// The serial is taken and advanced under the hold, so serials increase along the tokens array,
// oldest first.
QYResidencyToken* QYGraphicsDeviceNewResidencyToken(QYGraphicsDevice* device) {
    if (device == nullptr) return nullptr;
    const QYDeviceMutexHold hold(device);
    QYResidencyToken* token =
        QYResidencyTokenInit(KZAlloc(QYResidencyTokenClass(), 0), device->nextTokenSerial);
    device->nextTokenSerial++;
    KZArrayAppendObject(device->tokens, token);
    return token;
}

// The compare-exchange from 0 to 1 lets exactly one retirement of a token proceed; a repeated or
// racing call returns before taking the hold.
void QYGraphicsDeviceRetireResidencyToken(QYGraphicsDevice* device, QYResidencyToken* token) {
    if (device == nullptr || token == nullptr) return;
    uint32_t live = 0;
    if (!std::atomic_ref<uint32_t>(token->retired).compare_exchange_strong(live, 1)) return;
    const QYDeviceMutexHold hold(device);
    const int64_t count = KZArrayGetCount(device->tokens);
    // Finds the first token not yet retired. Retired tokens behind a live one stay in the array
    // until that one retires.
    int64_t firstLive = 0;
    while (firstLive < count) {
        auto* held = static_cast<QYResidencyToken*>(KZArrayGetObjectAtIndex(device->tokens, firstLive));
        if (std::atomic_ref<uint32_t>(held->retired).load() == 0) break;
        firstLive++;
    }
    // The horizon is the oldest live serial or, with none live, one past the retiring token.
    // Example: with tokens 100 (retired), 101 (live) and 102 (retired), retiring 100 gives horizon
    // 101 and drops only token 100.
    const uint64_t horizon =
        firstLive < count
            ? static_cast<QYResidencyToken*>(KZArrayGetObjectAtIndex(device->tokens, firstLive))->serial
            : token->serial + 1;
    if (firstLive > 0) KZArrayReplaceRangeWithCArray(device->tokens, KZRange{0, firstLive}, nullptr, 0);
    // Stored atomically, matching the atomic loads in the eviction code.
    counter(device->evictionHorizon).store(horizon);
}

// Atomic so that uploads from several threads add up. QYGraphicsDeviceResetUploadBytes swaps in 0
// and answers the total since the previous reset.
void QYGraphicsDeviceAddUploadBytes(QYGraphicsDevice* device, uint64_t bytes) {
    if (device != nullptr) counter(device->uploadBytes).fetch_add(bytes);
}

uint64_t QYGraphicsDeviceResetUploadBytes(QYGraphicsDevice* device) {
    return device != nullptr ? counter(device->uploadBytes).exchange(0) : 0;
}

// Without a device or pool, the function runs synchronously on the calling thread and the handle
// is 0, which QYGraphicsDeviceWaitForTask ignores.
uint64_t QYGraphicsDeviceSubmitTask(QYGraphicsDevice* device, KZThreadFunction function, void* userData) {
    if (device == nullptr || device->taskPool == nullptr) {
        function(userData);
        return 0;
    }
    return KZThreadPoolAddTask(device->taskPool, function, userData);
}

// Same fallback as QYGraphicsDeviceSubmitTask, calling function with the resource as its target.
uint64_t QYGraphicsDeviceSubmitResourceTask(QYGraphicsDevice* device, QYGraphicsResource* resource,
                                            KZThreadCallback function, void* userData) {
    if (device == nullptr || device->taskPool == nullptr) {
        function(resource, userData);
        return 0;
    }
    return KZThreadPoolAddTaskWithTarget(device->taskPool, resource, function, userData);
}

// Handle 0 comes from an inline run that has already finished, so there is nothing to wait for.
void QYGraphicsDeviceWaitForTask(QYGraphicsDevice* device, uint64_t handle) {
    if (device != nullptr && handle != 0) KZThreadPoolWaitForGroup(device->taskPool, handle);
}

void QYGraphicsDeviceWaitForAllTasks(QYGraphicsDevice* device) {
    if (device != nullptr) KZThreadPoolWaitForAllTasks(device->taskPool);
}

// Setting the same pool does nothing. Otherwise the old pool's tasks finish first, and the new
// pool is retained before the old one is released. A null pool makes later tasks run inline.
void QYGraphicsDeviceSetThreadPool(QYGraphicsDevice* device, KZThreadPool* pool) {
    KZ_REQUIRE(device != NULL);
    if (device->taskPool == pool) return;
    KZThreadPoolWaitForAllTasks(device->taskPool);
    KZRetain(pool);
    KZRelease(device->taskPool);
    device->taskPool = pool;
}

KZThreadPool* QYGraphicsDeviceGetThreadPool(QYGraphicsDevice* device) {
    return device != nullptr ? device->taskPool : nullptr;
}

// Answers 0 threads when there is no pool, matching the inline path of the submit calls.
int32_t QYGraphicsDeviceGetTaskThreadCount(QYGraphicsDevice* device) {
    return device != nullptr && device->taskPool != nullptr ? KZThreadPoolGetThreadCount(device->taskPool)
                                                            : 0;
}

// A default scale at or below FLT_EPSILON, including 0 and negative values, falls back. After
// setting 0, the answer is fallbackScale, which is 1.0 from init.
float QYGraphicsDeviceGetDefaultScale(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->defaultScale > FLT_EPSILON ? device->defaultScale : device->fallbackScale;
}

// Stored unchecked; the getter deals with values too small to use.
void QYGraphicsDeviceSetDefaultScale(QYGraphicsDevice* device, float scale) {
    KZ_REQUIRE(device != NULL);
    device->defaultScale = scale;
}

float QYGraphicsDeviceGetFallbackScale(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->fallbackScale;
}

uint32_t QYGraphicsDeviceGetFlags(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->flags;
}

uint32_t QYGraphicsDeviceGetDepthRangeMode(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->depthRangeMode;
}

uint32_t QYGraphicsDeviceGetMaxTextureSize(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->maxTextureSize;
}

// An alignment of 0 answers 1, so callers can always round to the answer.
uint32_t QYGraphicsDeviceGetTextureAlignment(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->textureWidthAlignment != 0 ? device->textureWidthAlignment : 1;
}

uint32_t QYGraphicsDeviceGetReservedLimitA(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->reservedLimitA;
}

uint32_t QYGraphicsDeviceGetReservedLimitB(QYGraphicsDevice* device) {
    KZ_REQUIRE(device != NULL);
    return device->reservedLimitB;
}

// Generates one bool getter per capability field, each requiring a device.
#define QY_DEVICE_CAPABILITY(getter, field)                                                                  \
    bool getter(QYGraphicsDevice* device) {                                                                  \
        KZ_REQUIRE(device != NULL);                                                                          \
        return device->field;                                                                                \
    }
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsTearing, supportsTearing)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsMultisampling, supportsMultisampling)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsRGB8, supportsRGB8)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsBGRA8, supportsBGRA8)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsNonPowerOfTwo, supportsNonPowerOfTwo)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceGetReservedFlag, reservedFlag)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsBC, supportsBC)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceSupportsASTC, supportsASTC)
QY_DEVICE_CAPABILITY(QYGraphicsDeviceUsesLogicalTextureSize, usesLogicalTextureSize)
#undef QY_DEVICE_CAPABILITY
