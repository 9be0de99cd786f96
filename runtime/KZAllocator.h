// The runtime's allocator: every runtime allocation goes through these four functions, which
// call the hooks installed before start-up, or the C library's functions where none is set.
#pragma once

#include <cstddef>

typedef void* (*KZMallocFunction)(size_t size);
typedef void* (*KZReallocFunction)(void* pointer, size_t size);
typedef void* (*KZCallocFunction)(size_t count, size_t size);
typedef void (*KZFreeFunction)(void* pointer);

// Installs the four hooks (NULL leaves that function to the C library). Only allowed before
// KZRuntimeInit: afterwards it is a failed requirement.
void KZSetExternalAllocator(KZMallocFunction mallocFunction, KZReallocFunction reallocFunction,
                            KZCallocFunction callocFunction, KZFreeFunction freeFunction);

// These answer what the hook or the C library answers; their callers do not test for NULL.
void* kz_malloc(size_t size);
void* kz_calloc(size_t count, size_t size);
// A NULL answer is a failed requirement.
void* kz_realloc(void* pointer, size_t size);
// NULL is ignored without calling the hook.
void kz_free(void* pointer);
