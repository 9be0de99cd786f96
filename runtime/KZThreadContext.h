// Thread contexts: each thread that uses the runtime has one, reached through a thread-local
// pointer, with the thread's object, its dictionary and its autorelease pools. The main thread's
// context is a static record set up at start-up; other threads install one of their own.
#pragma once

#include "runtime/KZGenericArray.h"

#include <cstdint>

// Pools nest at most this deep (top 0-7). A macro, so that the requirement reports of push and pop
// quote it by name.
#define KZ_AUTORELEASE_POOL_STACK_SIZE 8

// Every autoreleased object not yet released, oldest first; marks[i] is the array's length when
// pool i was pushed.
struct KZAutoreleaseState {
    KZGenericArray objects;
    int64_t top; // the innermost pool, -1 with none pushed
    int64_t marks[KZ_AUTORELEASE_POOL_STACK_SIZE];
};

struct KZThreadContext {
    void* threadObject; // the thread's KZThread, retained; NULL until asked for
    void* dictionary;   // owned by the context; made on first use
    uint32_t options;   // bit 0: allocated by KZAllocThreadContext, freed by KZFreeThreadContext
    KZAutoreleaseState arp;
};

// Start-up step: the static main-thread context, installed for the calling thread. Once only.
void KZMainThreadContextInit();
void KZThreadContextInit(KZThreadContext* context, uint32_t options);
KZThreadContext* KZAllocThreadContext();
// Releases the thread object and dictionary and frees the array's storage; the objects still in
// it are not released. Every pool must have been popped.
void KZThreadContextFinalize(KZThreadContext* context);
// Finalizes, then frees a context made by KZAllocThreadContext. NULL is ignored.
void KZFreeThreadContext(KZThreadContext* context);
// NULL on a thread the runtime never set up.
KZThreadContext* KZGetCurrentThreadContext();
void KZSetCurrentThreadContext(KZThreadContext* context);
bool KZThreadContextExists();
KZThreadContext* KZGetMainThreadContext();
// The calling thread's own dictionary, an instance of KZMutableDictionaryClass made on the first
// call and owned by the context (borrowed by the caller).
void* KZGetCurrentThreadDictionary();

// The caller gives up one reference, which the innermost pool's drain releases. NULL and static
// objects come back unchanged and are not added.
void* KZAutorelease(void* object);
void KZPushAutoreleasePool();
// Releases the innermost pool's objects and closes it.
void KZPopAutoreleasePool();
// Releases the innermost pool's objects, or every object when no pool is open, including those
// autoreleased while it drains.
void KZDrainAutoreleasePool();
