// The metadata table and what is built on it. The table's spin flag is held only around the
// table itself, never while a record is allocated or released or a mutex entered; each record's
// own flag makes the final decrement of its object and the clearing of the weak target one step,
// so a weak reference never resolves to an object on its way out.
#include "runtime/KZMetadata.h"

#include "runtime/KZClass.h"
#include "runtime/KZComparison.h"
#include "runtime/KZGenericHashTable.h"
#include "runtime/KZLock.h"
#include "runtime/KZSpinLock.h"

#include <atomic>

namespace {

KZGenericHashTable metadataTable;
uint32_t metadataTableLock = 0;

KZMetadata* recordIn(const void* row) {
    return *static_cast<KZMetadata* const*>(row);
}

// A row is one pointer: a record, or one of the table's status markers.
KZRowStatus rowStatus(const void* row, void*) {
    const void* word = recordIn(row);
    if (word == KZRowStatusEmpty) return KZRowStatusEmpty;
    if (word == KZRowStatusDeleted) return KZRowStatusDeleted;
    return KZRowStatusActive;
}

uint64_t rowHash(const void* probe, void*) {
    return KZPointerHash(recordIn(probe)->object);
}

bool rowEqual(const void* row, const void* probe, void*) {
    return recordIn(row)->object == recordIn(probe)->object;
}

void rowInit(void* row, void*) {
    *static_cast<const void**>(row) = KZRowStatusEmpty;
}

void rowUpdate(void* row, const void* probe, void*) {
    *static_cast<KZMetadata**>(row) = recordIn(probe);
}

void rowDelete(void* row, void*) {
    *static_cast<const void**>(row) = KZRowStatusDeleted;
}

KZMetadata* findRecord(void* object) {
    KZMetadata key{};
    key.object = object;
    KZMetadata* probe = &key;
    void* row = KZGenericHashTableFind(&metadataTable, &probe);
    return row != nullptr ? recordIn(row) : nullptr;
}

} // namespace

void KZInitMetadataTable() {
    KZGenericHashTableInit(&metadataTable, sizeof(KZMetadata*), rowStatus, rowHash, rowEqual, rowInit,
                           rowUpdate, rowDelete, nullptr);
}

void KZMetadataFinalize(void* object) {
    KZMetadata* metadata = static_cast<KZMetadata*>(object);
    metadata->objectLock = static_cast<KZMutex*>(KZRelease(metadata->objectLock));
}

KZMetadata* KZGetMetadata(void* object) {
    if (object == nullptr) return nullptr;
    {
        const KZSpinLockGuard guard(&metadataTableLock);
        if (KZMetadata* found = findRecord(object)) return found;
    }
    KZMetadata* created = static_cast<KZMetadata*>(KZAlloc(KZMetadataClass(), 0));
    created->object = object;
    created->target = object;

    KZMetadata* result = nullptr;
    bool inserted = false;
    {
        const KZSpinLockGuard guard(&metadataTableLock);
        result = findRecord(object);
        if (result == nullptr) {
            KZMetadata* probe = created;
            KZGenericHashTableInsert(&metadataTable, &probe, KZInsertIfNotFound);
            std::atomic_ref<uint32_t>(static_cast<KZObject*>(object)->countWord)
                .fetch_or(KZObjectMetadataBit, std::memory_order_acq_rel);
            result = created;
            inserted = true;
        }
    }
    if (!inserted) KZRelease(created);
    return result;
}

void KZRemoveMetadata(KZMetadata* metadata) {
    if (metadata == nullptr) return;
    {
        const KZSpinLockGuard guard(&metadataTableLock);
        KZMetadata* probe = metadata;
        KZGenericHashTableRemove(&metadataTable, &probe);
        metadata->object = nullptr;
    }
    KZRelease(metadata);
}

KZMetadata* KZRetainWeak(void* object) {
    return static_cast<KZMetadata*>(KZRetain(KZGetMetadata(object)));
}

void* KZResolveWeak(KZMetadata* weak) {
    if (weak == nullptr) return nullptr;
    const KZSpinLockGuard guard(&weak->lock);
    return KZRetain(weak->target);
}

void KZLockObject(void* object) {
    if (object == nullptr) return;
    KZMetadata* metadata = KZGetMetadata(object);
    std::atomic_ref<KZMutex*> objectLock(metadata->objectLock);
    KZMutex* mutex = objectLock.load(std::memory_order_acquire);
    if (mutex == nullptr) {
        KZMutex* created = KZMutexInit(KZAlloc(KZMutexClass(), 0));
        if (objectLock.compare_exchange_strong(mutex, created, std::memory_order_acq_rel)) {
            mutex = created;
        } else {
            KZRelease(created);
        }
    }
    KZMutexLock(mutex);
}

void KZUnlockObject(void* object) {
    if (object == nullptr) return;
    KZMutexUnlock(
        std::atomic_ref<KZMutex*>(KZGetMetadata(object)->objectLock).load(std::memory_order_acquire));
}
