// Metadata records: what an object carries outside its header once it is weakly referenced or
// locked, kept in one process-wide table keyed by the object. A weak reference is the object's
// record, retained by its holder; the per-object lock is a KZMutex the record makes on demand.
#pragma once

#include "runtime/KZObject.h"

#include <cstdint>

struct KZMutex;

struct KZMetadata {
    KZObject header;
    void* object;        // the table key, not retained; NULL once the record left the table
    void* target;        // the object while it lives, NULL from its count's reaching zero on
    uint32_t lock;       // spin flag over target and the described object's final decrement
    KZMutex* objectLock; // retained; made by the first KZLockObject
};

// The object's record, made and inserted when it has none (bit 31 of the count word is then
// set); borrowed from the table. Static objects get a record too.
KZMetadata* KZGetMetadata(void* object);
// Takes the record out of the table, clears its object and drops the table's reference.
void KZRemoveMetadata(KZMetadata* metadata);
// A weak reference to the object (+1): its record. NULL gives NULL.
KZMetadata* KZRetainWeak(void* object);
// The target retained for the caller (+1), or NULL once its count reached zero.
void* KZResolveWeak(KZMetadata* weak);

// The Locking interface of KZObject: the object's recursive per-object lock. NULL is ignored.
void KZLockObject(void* object);
void KZUnlockObject(void* object);

// The metadata class's finalizer and the table's start-up step (KZRuntimeInit).
void KZMetadataFinalize(void* object);
void KZInitMetadataTable();
