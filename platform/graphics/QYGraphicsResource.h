// The abstract base of every object with a GPU copy, and the protocol by which CPU writers and the
// back ends share it: a lock word, update and commit stamps, a last-used serial for eviction,
// creation flags, an optional disk cache and tasks on the device's pool (QYGraphicsDevice.h).
#pragma once

#include "runtime/KZInterface.h"
#include "runtime/KZObject.h"
#include "runtime/KZThread.h"

#include <cstdint>

struct KZClass;
struct KZSelector;
struct QYGraphicsDevice;

// Creation bits (the creator's) and state bits (0x100000 and up, kept by the functions below).
enum : uint32_t {
    QYGraphicsResourceCPUWritable = 0x1,
    QYGraphicsResourceCPUReadable = 0x2,
    QYGraphicsResourceDoubleBuffered = 0x4,
    QYGraphicsResourceDropCPUData = 0x8,
    QYGraphicsResourceEvictable = 0x10,
    QYGraphicsResourceExcludedFromBandwidth = 0x100000,
    QYGraphicsResourceAsyncUpload = 0x200000,
    QYGraphicsResourceDeferredCommit = 0x400000,
    QYGraphicsResourceDiskCachePending = 0x800000,
    QYGraphicsResourceDataInDiskCache = 0x1000000,
};

// The lock word's values; every lock is exclusive.
enum : uint32_t {
    QYGraphicsResourceUnlocked = 0,
    QYGraphicsResourceReadLocked = 1,
    QYGraphicsResourceWriteLocked = 3,
    QYGraphicsResourceGPULocked = 4,
};

// Last-used serials: never evicted, evicted, evictable but never drawn.
constexpr uint64_t QYGraphicsResourcePinnedSerial = ~uint64_t{0};
constexpr uint64_t QYGraphicsResourceEvictedSerial = 0;
constexpr uint64_t QYGraphicsResourceUnusedSerial = 1;

struct QYGraphicsResource {
    KZObject header;
    QYGraphicsDevice* device; // retained
    void* diskCache;          // retained; implements "QYGraphicsResourceDiskCache", or NULL
    uint64_t updateStamp;     // device update counter at the last write unlock; 0 = never written
    uint64_t commitStamp;     // the update stamp the GPU copy holds; 0 = nothing uploaded
    uint64_t asyncTask;       // the task group kept by the Async submissions; 0 = none
    uint64_t lastUsedSerial;  // residency-token serial of the last frame that used it
    uint32_t lockWord;        // changed only by compare-and-swap or exchange
    uint32_t trackingIndex;   // place in the device's tracked-resource table; 0 = untracked
    uint32_t flags;
};

// The interface "QYGraphicsResource", on interface cache line 0. Each slot takes the resource.
struct QYGraphicsResourceInterface {
    KZInterface base;
    uint64_t (*getSize)(QYGraphicsResource* resource);    // default 0
    bool (*isResident)(QYGraphicsResource* resource);     // default true
    void (*didUpload)(QYGraphicsResource* resource);      // default nothing
    uint64_t (*commit)(QYGraphicsResource* resource);     // the commit stamp after it; default 0
    void (*discardGPUData)(QYGraphicsResource* resource); // default: commit stamp 0 under the GPU lock
    void (*evict)(QYGraphicsResource* resource);          // default: as discardGPUData
};

// The interface "QYGraphicsResourceDiskCache", each slot called as (cache, resource).
struct QYGraphicsResourceDiskCacheInterface {
    KZInterface base;
    bool (*load)(void* cache, QYGraphicsResource* resource); // the result is not read
    void (*store)(void* cache, QYGraphicsResource* resource);
};

// "QYGraphicsResource": abstract, on KZObject, with the interface above and Locking (lock takes
// the write lock, unlock is QYGraphicsResourceUnlock). Its finalize untracks the resource; a
// subclass whose finalize frees what evict touches untracks it first, so that an eviction pass
// cannot reach it half-finalized.
KZClass* QYGraphicsResourceClass();
KZSelector* KZSelector_QYGraphicsResource();
KZSelector* KZSelector_QYGraphicsResourceDiskCache();

// The initializer subclasses chain to: takes the device, applies the flag rules against the
// device's pool and flags, and tracks the resource. NULL when the object is NULL.
QYGraphicsResource* QYGraphicsResourceInit(void* resource, QYGraphicsDevice* device, uint32_t flags);

// Each function below accepts NULL and then does nothing and answers 0 or false, except those
// marked as requiring a resource. The platform layer reaches a few of them through its seam
// (platform/QYGraphicsServices.h), whose wrappers of the same names live in the namespace QYSeam.
QYGraphicsDevice* QYGraphicsResourceGetDevice(QYGraphicsResource* resource); // requires a resource

// The interface slots.
uint64_t QYGraphicsResourceGetSize(QYGraphicsResource* resource);
bool QYGraphicsResourceIsResident(QYGraphicsResource* resource);
void QYGraphicsResourceDidUpload(QYGraphicsResource* resource);
uint64_t QYGraphicsResourceCommit(QYGraphicsResource* resource);
void QYGraphicsResourceDiscardGPUData(QYGraphicsResource* resource);
void QYGraphicsResourceEvict(QYGraphicsResource* resource);

// Spins, yielding, until it turns a free lock word into the write (3) or read (1) lock.
void QYGraphicsResourceLock(QYGraphicsResource* resource, bool write);
void QYGraphicsResourceLockForWriting(QYGraphicsResource* resource);
// Ends any lock. A write lock takes a new update stamp and, without deferred commit, commits:
// the answer is then the commit's, else the lock value taken out of the word.
uint64_t QYGraphicsResourceUnlock(QYGraphicsResource* resource);
// Ends a write lock; unchanged only frees the word. Changed without the write lock reports the
// fatal 1003.
void QYGraphicsResourceUnlockChanged(QYGraphicsResource* resource, bool changed);
// The back ends' side of the lock word: spins from free to the GPU lock, and frees it.
void QYGraphicsResourceLockForGPU(QYGraphicsResource* resource);
void QYGraphicsResourceUnlockGPU(QYGraphicsResource* resource);

// Asynchronous upload only with a device pool; otherwise the bit is cleared.
void QYGraphicsResourceSetAsyncUpload(QYGraphicsResource* resource, bool on);
void QYGraphicsResourceSetDeferredCommit(QYGraphicsResource* resource, bool on);
void QYGraphicsResourceSetExcludedFromBandwidth(QYGraphicsResource* resource, bool on);
// Pinned, or not evictable, is all ones; otherwise 1.
void QYGraphicsResourceSetPinned(QYGraphicsResource* resource, bool pinned);
// Raises the last-used serial to the serial; a lower one changes nothing.
void QYGraphicsResourceMarkUsed(QYGraphicsResource* resource, uint64_t serial);
// Counts the bytes in the device's upload counter unless excluded; requires a resource.
void QYGraphicsResourceAddUploadBytes(QYGraphicsResource* resource, uint64_t bytes);

// Tasks on the device's pool, or at once on the calling thread without one (handle 0). The user
// data is a runtime object or NULL: the pool holds a reference to it until the task has run. The
// Async forms keep the handle in the resource, replacing an earlier one without waiting for it.
uint64_t QYGraphicsResourceSubmitTask(QYGraphicsResource* resource, KZThreadCallback function,
                                      void* userData);
void QYGraphicsResourceSubmitAsyncTask(QYGraphicsResource* resource, KZThreadCallback function,
                                       void* userData);
uint64_t QYGraphicsResourceSubmitDeviceTask(QYGraphicsResource* resource, KZThreadFunction function,
                                            void* userData);
void QYGraphicsResourceSubmitAsyncDeviceTask(QYGraphicsResource* resource, KZThreadFunction function,
                                             void* userData);
// Waits for the kept handle, if any, and clears it.
void QYGraphicsResourceWaitForAsyncTask(QYGraphicsResource* resource);

// The disk cache. Setting the object already set does nothing.
void QYGraphicsResourceSetDiskCache(QYGraphicsResource* resource, void* cache, bool pending);
// False without a cache object; requires a resource.
bool QYGraphicsResourceStoreToDiskCache(QYGraphicsResource* resource, bool dropData);
// Loads only when the data was dropped into the cache; error 4021 first when the entry was never
// stored. Requires a resource.
void QYGraphicsResourceLoadFromDiskCache(QYGraphicsResource* resource);
