// The graphics resource base: its class with the default interface slots, the flag rules of its
// init, the lock word and the write protocol, residency marks, upload bytes, tasks submitted for
// it and its disk-cache bits.
#include "platform/graphics/QYGraphicsResource.h"

#include "platform/QYReport.h"
#include "platform/graphics/QYGraphicsDevice.h"
#include "runtime/KZClass.h"
#include "runtime/KZLock.h"
#include "runtime/KZSelector.h"
#include "sys/win32/base/Win32Threads.h"

#include <atomic>

namespace {

constexpr uint32_t QYReportCodeDiskCacheNeverStored = 4021;
// Set in the write value 3, clear in free, read and GPU.
constexpr uint32_t writeBit = 2;

// Filled on the first call of the class and selector getters below.
KZLazyClass resourceClass;
KZLazySelector resourceSelector;
KZLazySelector diskCacheSelector;

// These atomic views over the struct's plain fields let threads race on the lock word, the flags
// and the last-used serial.
std::atomic_ref<uint32_t> lockWord(QYGraphicsResource* resource) {
    return std::atomic_ref<uint32_t>(resource->lockWord);
}

std::atomic_ref<uint32_t> flagsWord(QYGraphicsResource* resource) {
    return std::atomic_ref<uint32_t>(resource->flags);
}

std::atomic_ref<uint64_t> lastUsed(QYGraphicsResource* resource) {
    return std::atomic_ref<uint64_t>(resource->lastUsedSerial);
}

// The exchange succeeds only from Unlocked, so any hold (read, write or GPU) excludes every other,
// including a second reader. A thread that already holds the word spins forever, so callers must
// not lock twice. Between tries the thread yields with SwitchToThread.
void spinLock(QYGraphicsResource* resource, uint32_t value) {
    for (;;) {
        uint32_t expected = QYGraphicsResourceUnlocked;
        if (lockWord(resource).compare_exchange_weak(expected, value, std::memory_order_acquire)) return;
        SwitchToThread();
    }
}

// Atomic read-modify-write, so concurrent changes to other flag bits are not lost.
void setFlag(QYGraphicsResource* resource, uint32_t flag, bool on) {
    if (on) {
        flagsWord(resource).fetch_or(flag, std::memory_order_relaxed);
    } else {
        flagsWord(resource).fetch_and(~flag, std::memory_order_relaxed);
    }
}

// The slot table is looked up through the resource's interface on every dispatch.
QYGraphicsResourceInterface* slots(QYGraphicsResource* resource) {
    return reinterpret_cast<QYGraphicsResourceInterface*>(
        KZGetInterface(resource, KZSelector_QYGraphicsResource()));
}

// Base defaults for the resource interface: size 0, always resident, no upload hook and a commit
// that returns 0.
uint64_t defaultGetSize(QYGraphicsResource*) {
    return 0;
}

bool defaultIsResident(QYGraphicsResource*) {
    return true;
}

void defaultDidUpload(QYGraphicsResource*) {}

uint64_t defaultCommit(QYGraphicsResource*) {
    return 0;
}

// Installed both as discardGPUData and as evict; it zeroes commitStamp under the GPU hold.
void defaultDiscard(QYGraphicsResource* resource) {
    QYGraphicsResourceLockForGPU(resource);
    resource->commitStamp = 0;
    QYGraphicsResourceUnlockGPU(resource);
}

// A generic KZ lock takes the write hold, and the generic unlock runs the full unlock, so it
// commits.
void lockingLock(void* resource) {
    QYGraphicsResourceLockForWriting(static_cast<QYGraphicsResource*>(resource));
}

void lockingUnlock(void* resource) {
    QYGraphicsResourceUnlock(static_cast<QYGraphicsResource*>(resource));
}

// The device is untracked while the resource still holds its reference, and only then released.
void finalizeResource(void* object) {
    auto* resource = static_cast<QYGraphicsResource*>(object);
    QYGraphicsDeviceUntrackResource(resource->device, resource);
    resource->device = static_cast<QYGraphicsDevice*>(KZRelease(resource->device));
    resource->diskCache = KZRelease(resource->diskCache);
}

// Each interface is released after install, so the class keeps what remains.
void installInterfaces(KZClass* cls) {
    KZInterface* interface = KZNewInterface(KZSelector_QYGraphicsResource());
    auto* resourceSlots = reinterpret_cast<QYGraphicsResourceInterface*>(interface);
    resourceSlots->getSize = defaultGetSize;
    resourceSlots->isResident = defaultIsResident;
    resourceSlots->didUpload = defaultDidUpload;
    resourceSlots->commit = defaultCommit;
    resourceSlots->discardGPUData = defaultDiscard;
    resourceSlots->evict = defaultDiscard;
    KZInstallInterface(cls, interface);
    KZRelease(interface);

    KZInterface* locking = KZNewInterface(KZSelector_Locking());
    auto* lockingSlots = reinterpret_cast<KZLockingInterface*>(locking);
    lockingSlots->lock = lockingLock;
    lockingSlots->unlock = lockingUnlock;
    KZInstallInterface(cls, locking);
    KZRelease(locking);
}

// Steps 2 to 4 of the write protocol: a new stamp, the word freed, then the commit unless
// deferred. An evicted resource that is written becomes evictable again before it commits.
uint64_t finishWrite(QYGraphicsResource* resource) {
    // The new stamp is written while the write hold is still held, so the next holder sees it.
    resource->updateStamp = QYGraphicsDeviceNextUpdateStamp(resource->device);
    const uint32_t flags = flagsWord(resource).load(std::memory_order_relaxed);
    const uint32_t old = lockWord(resource).exchange(QYGraphicsResourceUnlocked, std::memory_order_release);
    // A zero write bit means the caller held read, GPU or nothing, yet asked for a write to
    // finish.
    if ((old & writeBit) == 0) {
        QYReport(QYReportLevelFatal, QYReportCodeLockingMisuse, 0,
                 "Updating a graphics resource without a read-write lock.");
    }
    // A deferred resource returns the old lock word instead of a commit result, and commits later
    // through QYGraphicsResourceCommit.
    if ((flags & QYGraphicsResourceDeferredCommit) != 0) return old;
    // The reset happens only if the serial is exactly the evicted mark; pinned or real serials
    // stay as they are.
    uint64_t evicted = QYGraphicsResourceEvictedSerial;
    lastUsed(resource).compare_exchange_strong(evicted, QYGraphicsResourceUnusedSerial,
                                               std::memory_order_relaxed);
    // Commit runs with the word already unlocked.
    return slots(resource)->commit(resource);
}

} // namespace

KZClass* QYGraphicsResourceClass() {
    // Abstract class that finalizes with finalizeResource and installs the default slots through
    // installInterfaces.
    static const KZClassDefinition definition{"QYGraphicsResource", KZObjectClass, sizeof(QYGraphicsResource),
                                              KZClassAbstract,      nullptr,       finalizeResource,
                                              installInterfaces};
    return KZGetLazyClass(&resourceClass, definition);
}

KZSelector* KZSelector_QYGraphicsResource() {
    static const KZSelectorDefinition definition{"QYGraphicsResource", sizeof(QYGraphicsResourceInterface),
                                                 nullptr, 0};
    return KZGetLazySelector(&resourceSelector, definition);
}

KZSelector* KZSelector_QYGraphicsResourceDiskCache() {
    static const KZSelectorDefinition definition{"QYGraphicsResourceDiskCache",
                                                 sizeof(QYGraphicsResourceDiskCacheInterface), nullptr, -1};
    return KZGetLazySelector(&diskCacheSelector, definition);
}

// Example: on a budget-tracking device with no thread pool, flags
// Evictable|DropCPUData|CPUWritable lose DropCPUData, gain DeferredCommit and start at the unused
// serial.
QYGraphicsResource* QYGraphicsResourceInit(void* object, QYGraphicsDevice* device, uint32_t flags) {
    // A failed superclass init returns null before any field or tracking is touched.
    auto* resource = static_cast<QYGraphicsResource*>(KZSuperInit(object, KZObjectClass()));
    if (resource == nullptr) return nullptr;
    resource->device = static_cast<QYGraphicsDevice*>(KZRetain(device));
    resource->updateStamp = 0;
    resource->commitStamp = 0;
    resource->lockWord = QYGraphicsResourceUnlocked;
    // Async upload is forced on whenever the device has a thread pool, whatever the caller passed.
    if (QYGraphicsDeviceGetThreadPool(device) != nullptr) flags |= QYGraphicsResourceAsyncUpload;
    const uint32_t deviceFlags = QYGraphicsDeviceGetFlags(device);
    // A CPU-readable resource keeps its CPU data and is never evictable.
    if ((flags & QYGraphicsResourceCPUReadable) != 0)
        flags &= ~(QYGraphicsResourceDropCPUData | QYGraphicsResourceEvictable);
    if ((deviceFlags & QYGraphicsDeviceEvictionOnly) != 0) flags &= ~QYGraphicsResourceDropCPUData;
    bool deferred = false;
    // Budget tracking defers every resource; otherwise only CPU-writable or CPU-readable ones are
    // deferred.
    if ((deviceFlags & QYGraphicsDeviceBudgetTracking) != 0) {
        if ((flags & QYGraphicsResourceEvictable) != 0) flags &= ~QYGraphicsResourceDropCPUData;
        deferred = true;
    } else {
        deferred = (flags & (QYGraphicsResourceCPUWritable | QYGraphicsResourceCPUReadable)) != 0;
    }
    // Double-buffered resources never get DeferredCommit.
    if (deferred && (flags & QYGraphicsResourceDoubleBuffered) == 0)
        flags |= QYGraphicsResourceDeferredCommit;
    resource->flags = flags;
    resource->lastUsedSerial = (flags & QYGraphicsResourceEvictable) != 0 ? QYGraphicsResourceUnusedSerial
                                                                          : QYGraphicsResourcePinnedSerial;
    // Tracking comes last, once every field is set.
    QYGraphicsDeviceTrackResource(device, resource);
    return resource;
}

QYGraphicsDevice* QYGraphicsResourceGetDevice(QYGraphicsResource* resource) {
    KZ_REQUIRE(resource != NULL);
    return resource->device;
}

// These dispatchers give 0, false or nothing for a null resource.
uint64_t QYGraphicsResourceGetSize(QYGraphicsResource* resource) {
    return resource != nullptr ? slots(resource)->getSize(resource) : 0;
}

bool QYGraphicsResourceIsResident(QYGraphicsResource* resource) {
    return resource != nullptr && slots(resource)->isResident(resource);
}

void QYGraphicsResourceDidUpload(QYGraphicsResource* resource) {
    if (resource != nullptr) slots(resource)->didUpload(resource);
}

uint64_t QYGraphicsResourceCommit(QYGraphicsResource* resource) {
    return resource != nullptr ? slots(resource)->commit(resource) : 0;
}

void QYGraphicsResourceDiscardGPUData(QYGraphicsResource* resource) {
    if (resource != nullptr) slots(resource)->discardGPUData(resource);
}

void QYGraphicsResourceEvict(QYGraphicsResource* resource) {
    if (resource != nullptr) slots(resource)->evict(resource);
}

void QYGraphicsResourceLock(QYGraphicsResource* resource, bool write) {
    if (resource != nullptr)
        spinLock(resource, write ? QYGraphicsResourceWriteLocked : QYGraphicsResourceReadLocked);
}

void QYGraphicsResourceLockForWriting(QYGraphicsResource* resource) {
    QYGraphicsResourceLock(resource, true);
}

// A read or GPU hold is just released, and its previous word is returned. A write hold goes
// through finishWrite, which returns that word when the commit is deferred or the commit's result
// otherwise.
uint64_t QYGraphicsResourceUnlock(QYGraphicsResource* resource) {
    if (resource == nullptr) return 0;
    if ((lockWord(resource).load(std::memory_order_relaxed) & writeBit) == 0)
        return lockWord(resource).exchange(QYGraphicsResourceUnlocked, std::memory_order_release);
    return finishWrite(resource);
}

void QYGraphicsResourceUnlockChanged(QYGraphicsResource* resource, bool changed) {
    if (resource == nullptr) return;
    // Passing changed=true always runs finishWrite, which reports misuse if the hold was not a
    // write. An unchanged write is released with no new stamp and no commit.
    if (changed) {
        finishWrite(resource);
    } else {
        lockWord(resource).exchange(QYGraphicsResourceUnlocked, std::memory_order_release);
    }
}

void QYGraphicsResourceLockForGPU(QYGraphicsResource* resource) {
    if (resource != nullptr) spinLock(resource, QYGraphicsResourceGPULocked);
}

void QYGraphicsResourceUnlockGPU(QYGraphicsResource* resource) {
    // The store is unconditional, so it frees whatever hold the word has.
    if (resource != nullptr) lockWord(resource).store(QYGraphicsResourceUnlocked, std::memory_order_release);
}

void QYGraphicsResourceSetAsyncUpload(QYGraphicsResource* resource, bool on) {
    if (resource == nullptr) return;
    // Stays off when the device has no thread pool, as in init.
    setFlag(resource, QYGraphicsResourceAsyncUpload,
            on && QYGraphicsDeviceGetThreadPool(resource->device) != nullptr);
}

void QYGraphicsResourceSetDeferredCommit(QYGraphicsResource* resource, bool on) {
    if (resource != nullptr) setFlag(resource, QYGraphicsResourceDeferredCommit, on);
}

void QYGraphicsResourceSetExcludedFromBandwidth(QYGraphicsResource* resource, bool on) {
    if (resource != nullptr) setFlag(resource, QYGraphicsResourceExcludedFromBandwidth, on);
}

void QYGraphicsResourceSetPinned(QYGraphicsResource* resource, bool pinned) {
    if (resource == nullptr) return;
    const bool evictable =
        (flagsWord(resource).load(std::memory_order_relaxed) & QYGraphicsResourceEvictable) != 0;
    // Pinning, or a resource that is not evictable, gets the pinned serial. Unpinning resets to
    // the unused serial, so any earlier use serial is lost.
    lastUsed(resource).store(pinned || !evictable ? QYGraphicsResourcePinnedSerial
                                                  : QYGraphicsResourceUnusedSerial,
                             std::memory_order_relaxed);
}

void QYGraphicsResourceMarkUsed(QYGraphicsResource* resource, uint64_t serial) {
    if (resource == nullptr) return;
    uint64_t stored = lastUsed(resource).load(std::memory_order_relaxed);
    // Keeps the maximum: a failed weak exchange reloads stored, and the loop ends once stored is
    // at least serial.
    while (stored < serial &&
           !lastUsed(resource).compare_exchange_weak(stored, serial, std::memory_order_relaxed)) {
    }
}

void QYGraphicsResourceAddUploadBytes(QYGraphicsResource* resource, uint64_t bytes) {
    KZ_REQUIRE(resource != NULL);
    // Bytes are added to the device only when the resource is not excluded from bandwidth.
    if ((flagsWord(resource).load(std::memory_order_relaxed) & QYGraphicsResourceExcludedFromBandwidth) == 0)
        QYGraphicsDeviceAddUploadBytes(resource->device, bytes);
}

uint64_t QYGraphicsResourceSubmitTask(QYGraphicsResource* resource, KZThreadCallback function,
                                      void* userData) {
    if (resource == nullptr) return 0;
    return QYGraphicsDeviceSubmitResourceTask(resource->device, resource, function, userData);
}

void QYGraphicsResourceSubmitAsyncTask(QYGraphicsResource* resource, KZThreadCallback function,
                                       void* userData) {
    if (resource == nullptr) return;
    // A later submit replaces the stored id, so a wait covers only the latest task.
    resource->asyncTask = QYGraphicsDeviceSubmitResourceTask(resource->device, resource, function, userData);
}

uint64_t QYGraphicsResourceSubmitDeviceTask(QYGraphicsResource* resource, KZThreadFunction function,
                                            void* userData) {
    if (resource == nullptr) return 0;
    return QYGraphicsDeviceSubmitTask(resource->device, function, userData);
}

void QYGraphicsResourceSubmitAsyncDeviceTask(QYGraphicsResource* resource, KZThreadFunction function,
                                             void* userData) {
    if (resource == nullptr) return;
    resource->asyncTask = QYGraphicsDeviceSubmitTask(resource->device, function, userData);
}

void QYGraphicsResourceWaitForAsyncTask(QYGraphicsResource* resource) {
    if (resource == nullptr || resource->asyncTask == 0) return;
    // The id is cleared after the wait, so a second call returns at once.
    QYGraphicsDeviceWaitForTask(resource->device, resource->asyncTask);
    resource->asyncTask = 0;
}

void QYGraphicsResourceSetDiskCache(QYGraphicsResource* resource, void* cache, bool pending) {
    // Setting the same cache returns without touching the pending flag; passing null drops the
    // current cache. The new cache is retained before the old one is released.
    if (resource == nullptr || resource->diskCache == cache) return;
    KZRetain(cache);
    KZRelease(resource->diskCache);
    resource->diskCache = cache;
    setFlag(resource, QYGraphicsResourceDiskCachePending, pending);
}

bool QYGraphicsResourceStoreToDiskCache(QYGraphicsResource* resource, bool dropData) {
    KZ_REQUIRE(resource != NULL);
    // Returns false with no cache. Otherwise it stores, clears pending, and only records
    // DataInDiskCache when dropData is set.
    if (resource->diskCache == nullptr) return false;
    auto* cache = reinterpret_cast<QYGraphicsResourceDiskCacheInterface*>(
        KZGetInterface(resource->diskCache, KZSelector_QYGraphicsResourceDiskCache()));
    cache->store(resource->diskCache, resource);
    setFlag(resource, QYGraphicsResourceDiskCachePending, false);
    if (dropData) setFlag(resource, QYGraphicsResourceDataInDiskCache, true);
    return true;
}

void QYGraphicsResourceLoadFromDiskCache(QYGraphicsResource* resource) {
    KZ_REQUIRE(resource != NULL);
    const uint32_t flags = flagsWord(resource).load(std::memory_order_relaxed);
    // Loads only when there is a cache and the data was recorded as in it. A pending entry is
    // reported but still loaded, and the flag is cleared afterwards.
    if (resource->diskCache == nullptr || (flags & QYGraphicsResourceDataInDiskCache) == 0) return;
    if ((flags & QYGraphicsResourceDiskCachePending) != 0) {
        QYReport(QYReportLevelError, QYReportCodeDiskCacheNeverStored, 0,
                 "Trying to load a graphics resource disk cache entry that was never stored.");
    }
    auto* cache = reinterpret_cast<QYGraphicsResourceDiskCacheInterface*>(
        KZGetInterface(resource->diskCache, KZSelector_QYGraphicsResourceDiskCache()));
    cache->load(resource->diskCache, resource);
    setFlag(resource, QYGraphicsResourceDataInDiskCache, false);
}
