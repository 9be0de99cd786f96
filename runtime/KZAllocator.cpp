// The allocator hooks are plain globals: they are fixed before the runtime starts, so every
// thread reads the same values afterwards.
#include "runtime/KZAllocator.h"

#include "runtime/KZDiagnostics.h"
#include "runtime/KZRuntime.h"

#include <cstdlib>

namespace {

// A null hook sends that one function to the C library; each of the four is chosen on its own.
KZMallocFunction mallocHook = nullptr;
KZReallocFunction reallocHook = nullptr;
KZCallocFunction callocHook = nullptr;
KZFreeFunction freeHook = nullptr;

} // namespace

void KZSetExternalAllocator(KZMallocFunction mallocFunction, KZReallocFunction reallocFunction,
                            KZCallocFunction callocFunction, KZFreeFunction freeFunction) {
    KZ_REQUIRE(!KZRuntimeIsInitialized());
    mallocHook = mallocFunction;
    reallocHook = reallocFunction;
    callocHook = callocFunction;
    freeHook = freeFunction;
}

// The hook is tested on every call; with none set this is exactly std::malloc.
void* kz_malloc(size_t size) {
    return mallocHook != nullptr ? mallocHook(size) : std::malloc(size);
}

void* kz_calloc(size_t count, size_t size) {
    return callocHook != nullptr ? callocHook(count, size) : std::calloc(count, size);
}

void* kz_realloc(void* pointer, size_t size) {
    void* new_ptr = reallocHook != nullptr ? reallocHook(pointer, size) : std::realloc(pointer, size);
    // Unlike malloc and calloc, a failed reallocation is caught here, so callers can overwrite
    // their old pointer with the answer.
    KZ_REQUIRE(new_ptr != NULL);
    return new_ptr;
}

void kz_free(void* pointer) {
    if (pointer == nullptr) return;
    if (freeHook != nullptr) {
        freeHook(pointer);
    } else {
        std::free(pointer);
    }
}
