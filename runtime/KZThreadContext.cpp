// Thread contexts and autorelease pools. A context belongs to its thread, so nothing here takes a
// lock; the releases of a drain are the thread-safe KZRelease, since other threads may hold the
// same objects.
#include "runtime/KZThreadContext.h"

#include "runtime/KZAllocator.h"
#include "runtime/KZCollection.h"
#include "runtime/KZDiagnostics.h"
#include "runtime/KZObject.h"

#include <cstring>

namespace {

thread_local KZThreadContext* currentThreadContext = nullptr;
KZThreadContext mainThreadContext;
bool KZThreadContextKeyInitialized = false;

constexpr int64_t reservedAutoreleaseEntries = 256;

bool isStatic(void* object) {
    return (static_cast<KZObject*>(object)->countWord & KZObjectStaticBit) != 0;
}

KZThreadContext* requireCurrentThreadContext() {
    KZThreadContext* threadContext = currentThreadContext;
    KZ_REQUIRE(threadContext != NULL);
    return threadContext;
}

// Releases everything above the innermost pool's mark (or everything without a pool) in passes,
// oldest first: what the releases autorelease lands after the pass's range and is taken by the
// next pass. The storage is read afresh for every element, as a finalizer's append may move it.
void drain(KZThreadContext* threadContext) {
    KZAutoreleaseState& arp = threadContext->arp;
    for (;;) {
        const int64_t start = arp.top == -1 ? 0 : arp.marks[arp.top];
        const int64_t count = arp.objects.length - start;
        if (count <= 0) return;
        for (int64_t i = 0; i < count; i++) {
            void* object = static_cast<void**>(arp.objects.data)[start + i];
            if (object != nullptr) KZRelease(object);
        }
        KZGenericArrayReplaceElements(&arp.objects, KZRange{start, count}, nullptr, 0);
    }
}

} // namespace

void KZMainThreadContextInit() {
    KZ_REQUIRE(!KZThreadContextKeyInitialized);
    KZThreadContextKeyInitialized = true;
    KZThreadContextInit(&mainThreadContext, 0);
    KZSetCurrentThreadContext(&mainThreadContext);
}

void KZThreadContextInit(KZThreadContext* context, uint32_t options) {
    context->threadObject = nullptr;
    context->dictionary = nullptr;
    context->options = options;
    KZGenericArrayInit(&context->arp.objects, sizeof(void*));
    KZGenericArrayReserve(&context->arp.objects, reservedAutoreleaseEntries);
    context->arp.top = -1;
    std::memset(context->arp.marks, 0, sizeof context->arp.marks);
}

KZThreadContext* KZAllocThreadContext() {
    KZThreadContext* context = static_cast<KZThreadContext*>(kz_malloc(sizeof(KZThreadContext)));
    KZ_REQUIRE(context != NULL);
    KZThreadContextInit(context, 1);
    return context;
}

void KZThreadContextFinalize(KZThreadContext* threadContext) {
    threadContext->threadObject = KZRelease(threadContext->threadObject);
    threadContext->dictionary = KZRelease(threadContext->dictionary);
    KZ_REQUIRE(threadContext->arp.top == -1);
    KZGenericArrayFinalize(&threadContext->arp.objects);
}

void KZFreeThreadContext(KZThreadContext* context) {
    if (context == nullptr) return;
    KZThreadContextFinalize(context);
    if ((context->options & 1) != 0) kz_free(context);
}

KZThreadContext* KZGetCurrentThreadContext() {
    return currentThreadContext;
}

void KZSetCurrentThreadContext(KZThreadContext* context) {
    currentThreadContext = context;
}

bool KZThreadContextExists() {
    return currentThreadContext != nullptr;
}

KZThreadContext* KZGetMainThreadContext() {
    return &mainThreadContext;
}

void* KZGetCurrentThreadDictionary() {
    KZThreadContext* threadContext = requireCurrentThreadContext();
    // Owned by the context, not autoreleased: the context's finalize releases it.
    if (threadContext->dictionary == nullptr)
        threadContext->dictionary = KZInit(KZAlloc(KZMutableDictionaryClass(), 0));
    return threadContext->dictionary;
}

void* KZAutorelease(void* object) {
    if (object == nullptr || isStatic(object)) return object;
    KZThreadContext* threadContext = requireCurrentThreadContext();
    KZGenericArrayAppendElements(&threadContext->arp.objects, &object, 1);
    return object;
}

void KZPushAutoreleasePool() {
    KZThreadContext* threadContext = requireCurrentThreadContext();
    KZ_REQUIRE((threadContext->arp.top >= -1) &&
               (threadContext->arp.top < (KZ_AUTORELEASE_POOL_STACK_SIZE - 1)));
    threadContext->arp.top++;
    threadContext->arp.marks[threadContext->arp.top] = threadContext->arp.objects.length;
}

void KZPopAutoreleasePool() {
    KZThreadContext* threadContext = requireCurrentThreadContext();
    KZ_REQUIRE((threadContext->arp.top >= 0) && (threadContext->arp.top < KZ_AUTORELEASE_POOL_STACK_SIZE));
    drain(threadContext);
    threadContext->arp.top--;
}

void KZDrainAutoreleasePool() {
    KZThreadContext* threadContext = requireCurrentThreadContext();
    KZ_REQUIRE((threadContext->arp.top >= -1) && (threadContext->arp.top < KZ_AUTORELEASE_POOL_STACK_SIZE));
    drain(threadContext);
}
